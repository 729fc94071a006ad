/*
 * Presents two string lists owned elsewhere, plus a private cache of sizes, as a three-column
 * table, and works out where each sample starts in the ROM. The three lists run in parallel: one
 * row is the same index in each, so inserting, removing, clearing and moving change all three
 * between Qt's begin and end calls. Offsets are not stored but summed on demand, which is why a
 * change of names or order is followed by dataChanged over the offset column.
 */
#include "ui/pcm/ROMBuilderTableModel.h"

#include "ui/pcm/ROMBuilderCore.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

// The lists are kept by reference, so they must be constructed before the model and outlive it.
ROMBuilderTableModel::ROMBuilderTableModel(QObject* parent, QList<QString>& names, QList<QString>& files)
    : QAbstractTableModel(parent)
    , _names(names)
    , _files(files)
{
    // The lists may already hold rows, so the cache is filled to match them index for index.
    for (const QString& file : _files) {
        _sizes.append(ROMBuilderCore::sourceBytes(file));
    }
}

int ROMBuilderTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(_names.size());
}

int ROMBuilderTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ROMBuilderTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _names.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return offsetOf(index.row());
        case 1:
            return _names[index.row()];
        case 2:
            return QFileInfo(_files[index.row()]).fileName();
        default:
            return {};
        }
    }
    // The editor opens with the current name instead of an empty field.
    if (role == Qt::EditRole && index.column() == 1) {
        return _names[index.row()];
    }
    if (role == Qt::TextAlignmentRole && index.column() == 0) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    return {};
}

bool ROMBuilderTableModel::setData(const QModelIndex& index, const QVariant& value, int)
{
    if (!index.isValid() || index.column() != 1 || index.row() >= _names.size()) {
        return false;
    }
    _names[index.row()] = value.toString();
    // A new name length moves every offset.
    emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, 1));
    return true;
}

QVariant ROMBuilderTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case 0:
        return tr("Offset");
    case 1:
        return tr("Name");
    case 2:
        return tr("File");
    default:
        return QString();
    }
}

QStringList ROMBuilderTableModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* ROMBuilderTableModel::mimeData(const QModelIndexList& indexes) const
{
    // One URL per cell, so a dragged row names its file once per column.
    QList<QUrl> urls;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && index.row() < _files.size()) {
            urls.append(QUrl::fromLocalFile(_files[index.row()]));
        }
    }
    // The caller takes ownership of the returned object; setUrls stores the list under the
    // text/uri-list type that mimeTypes announces.
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

Qt::ItemFlags ROMBuilderTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
    if (index.column() == 1) {
        result |= Qt::ItemIsEditable;
    }
    return result;
}

uint32_t ROMBuilderTableModel::offsetOf(int row) const
{
    // The header size depends on the names, so it comes first, then the sizes of the rows above.
    // With a header of 100 bytes and sizes 40, 60 and 10, row 2 starts at 100 + 40 + 60 = 200.
    qint64 offset = ROMBuilderCore::headerBytes(_names);
    for (int i = 0; i < row && i < _sizes.size(); ++i) {
        offset += _sizes[i];
    }
    return uint32_t(offset);
}

uint32_t ROMBuilderTableModel::totalBytes() const
{
    qint64 total = 0;
    for (qint64 size : _sizes) {
        total += size;
    }
    return uint32_t(total);
}

void ROMBuilderTableModel::insertRow(const QString& name, const QString& file)
{
    const int row = int(_names.size());
    beginInsertRows(QModelIndex(), row, row);
    _names.append(name);
    _files.append(file);
    _sizes.append(ROMBuilderCore::sourceBytes(file));
    endInsertRows();
    // The new name can change the header size and so move the rows above it; the new row itself is
    // announced by the insertion. The first row has none above.
    if (row > 0) {
        emit dataChanged(index(0, 0), index(row - 1, 0));
    }
}

void ROMBuilderTableModel::removeRow(int row)
{
    if (row < 0 || row >= _names.size()) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    _names.removeAt(row);
    _files.removeAt(row);
    _sizes.removeAt(row);
    endRemoveRows();
    // Both the header and the rows below may have shifted. An empty table has no last row to name
    // in the signal.
    if (!_names.isEmpty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
    }
}

void ROMBuilderTableModel::clear()
{
    // Qt requires the last removed row not to precede the first, which an empty list would break
    // with 0 to -1.
    if (_names.isEmpty()) {
        return;
    }
    beginRemoveRows(QModelIndex(), 0, int(_names.size()) - 1);
    _names.clear();
    _files.clear();
    _sizes.clear();
    endRemoveRows();
}

void ROMBuilderTableModel::moveUp(int row)
{
    if (row < 1 || row >= _names.size()) {
        return;
    }
    beginMoveRows(QModelIndex(), row, row, QModelIndex(), row - 1);
    _names.swapItemsAt(row - 1, row);
    _files.swapItemsAt(row - 1, row);
    _sizes.swapItemsAt(row - 1, row);
    endMoveRows();
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

void ROMBuilderTableModel::moveDown(int row)
{
    if (row < 0 || row > _names.size() - 2) {
        return;
    }
    // Qt counts the destination as the row to insert before, in the numbering before the move.
    // Moving row 1 down means inserting before row 3, so it ends up as row 2; row + 1 would mean
    // no move, which Qt refuses.
    beginMoveRows(QModelIndex(), row, row, QModelIndex(), row + 2);
    _names.swapItemsAt(row, row + 1);
    _files.swapItemsAt(row, row + 1);
    _sizes.swapItemsAt(row, row + 1);
    endMoveRows();
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}
