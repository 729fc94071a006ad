#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The ROM builder's rows: Offset, Name, File, over the builder's own name and path lists. Each row's
// contributed size is cached, so repaints do not touch the disk.
class ROMBuilderTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    ROMBuilderTableModel(QObject* parent, QList<QString>& names, QList<QString>& files);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    uint32_t offsetOf(int row) const;
    // The sum of what the rows contribute (the header not counted).
    uint32_t totalBytes() const;

    void insertRow(const QString& name, const QString& file);
    void removeRow(int row);
    void clear();
    void moveUp(int row);
    void moveDown(int row);

private:
    QList<QString>& _names;
    QList<QString>& _files;
    QList<qint64> _sizes;
};
