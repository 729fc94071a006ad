#pragma once

#include <QAbstractTableModel>

class ROM;

// The samples of a ROM (Offset, Name), read-only, read from the ROM at every query.
class ROMTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    ROMTableModel(QObject* parent, const ROM& rom);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The ROM was replaced: views read every row again.
    void doUpdate();

private:
    const ROM& _rom;
};
