/*
 * Shows the samples of a ROM, held by reference, as a flat two-column table. The model cannot
 * notice changes to the ROM, so whoever changes it must call doUpdate, and the ROM must outlive
 * the model.
 */
#include "ui/pcm/ROMTableModel.h"

#include "model/ROM.h"

ROMTableModel::ROMTableModel(QObject* parent, const ROM& rom)
    : QAbstractTableModel(parent)
    , _rom(rom)
{
}

int ROMTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : _rom.count();
}

int ROMTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ROMTableModel::data(const QModelIndex& index, int role) const
{
    // Keeps a row that the current ROM no longer has from reaching the lookups below.
    if (!index.isValid() || index.row() >= _rom.count())
        return {};
    if (role == Qt::DisplayRole) {
        if (index.column() == 0)
            return uint(_rom.offsets()[index.row()]);
        if (index.column() == 1)
            return _rom.names()[index.row()];
        return {};
    }
    if (role == Qt::TextAlignmentRole && index.column() == 0)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant ROMTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return tr("Offset");
    if (section == 1)
        return tr("Name");
    return QString();
}

void ROMTableModel::doUpdate()
{
    // Nothing stands between the two calls because the ROM has already changed; the pair alone
    // makes views drop their indexes and selection and query again.
    beginResetModel();
    endResetModel();
}
