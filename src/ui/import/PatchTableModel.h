#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The rows of a patch import window: a name (editable) and the octaves at which the patch was heard. The
// model shows and edits the window's own lists; rows come and go only through it.
class PatchTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    PatchTableModel(QObject* parent, QList<QString>& names, QList<QList<int>>& octaves);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void insertRow(const QString& name, const QList<int>& octaves);
    void removeRow(int row);
    void clear();

private:
    QList<QString>& nameList;
    QList<QList<int>>& octaveLists;
};
