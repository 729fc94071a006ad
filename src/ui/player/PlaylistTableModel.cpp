/*
 * Presents a list of playlist entries as a read-only table, one row per entry, and packs dragged
 * rows into file URLs. The list is held by reference and belongs to someone else, so its rows
 * should be changed through this model: its methods wrap each change in the begin/end calls or the
 * signal that attached views depend on. A change made straight to the list would leave those views
 * with a stale row count or stale cells.
 */
#include "ui/player/PlaylistTableModel.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QStyle>
#include <QUrl>

namespace {

// The values are the table's column numbers, so they have to run from 0 without gaps for
// ColumnCount to be the number of columns.
enum Column { TitleColumn = 0, ArtistColumn = 1, AlbumColumn = 2, LengthColumn = 3, ColumnCount = 4 };

} // namespace

PlaylistTableModel::PlaylistTableModel(QObject* parent, QList<PlaylistItem>& items)
    : QAbstractTableModel(parent)
    , items(items)
{
}

int PlaylistTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children, so only the
    // invisible root has rows.
    return parent.isValid() ? 0 : int(items.size());
}

int PlaylistTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString PlaylistTableModel::formatLength(qint64 seconds)
{
    // 75 seconds give "1:15" and 3605 give "60:05"; the seconds are padded to two digits.
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QVariant PlaylistTableModel::data(const QModelIndex& index, int role) const
{
    // A valid index has no negative row, so only the upper bound needs testing.
    if (!index.isValid() || index.row() >= items.size())
        return {};
    const PlaylistItem& item = items.at(index.row());
    switch (role) {
    case Qt::TextAlignmentRole:
        return index.column() == LengthColumn ? int(Qt::AlignRight | Qt::AlignVCenter)
                                              : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::DisplayRole:
        switch (index.column()) {
        case TitleColumn:
            // A failed entry says why, under its file name when it has no title to show.
            if (item.failed()) {
                const QString name = item.title().isEmpty() ? QFileInfo(item.path()).fileName() : item.title();
                return QStringLiteral("%1 (%2)").arg(name, item.error());
            }
            return item.title();
        case ArtistColumn:
            return item.artist();
        case AlbumColumn:
            return item.album();
        case LengthColumn:
            return formatLength(item.length());
        default:
            return {};
        }
    case Qt::DecorationRole:
        if (index.column() == TitleColumn && item.failed())
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return {};
    case Qt::ToolTipRole:
        if (item.failed())
            return QStringLiteral("%1: %2").arg(item.path(), item.error());
        return item.path();
    default:
        return {};
    }
}

QVariant PlaylistTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    switch (section) {
    case TitleColumn:
        return QStringLiteral("Title");
    case ArtistColumn:
        return QStringLiteral("Artist");
    case AlbumColumn:
        return QStringLiteral("Album");
    case LengthColumn:
        return QStringLiteral("Length");
    default:
        return QString();
    }
}

QStringList PlaylistTableModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* PlaylistTableModel::mimeData(const QModelIndexList& indexes) const
{
    // A row selected in the table comes as one index per column; a drop target wants each file once.
    QList<QUrl> urls;
    QSet<int> rows;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || index.row() >= items.size() || rows.contains(index.row()))
            continue;
        rows.insert(index.row());
        urls << QUrl::fromLocalFile(items.at(index.row()).path());
    }
    // Created without an owner; the caller takes it over, as Qt expects of mimeData().
    auto* data = new QMimeData;
    data->setUrls(urls);
    // Present, if empty, when nothing was dragged.
    if (urls.isEmpty())
        data->setData(QStringLiteral("text/uri-list"), QByteArray());
    return data;
}

Qt::ItemFlags PlaylistTableModel::flags(const QModelIndex& index) const
{
    // The base class does not make cells draggable, and without this flag a view starts no drag.
    return QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
}

// Always appends, and hides QAbstractItemModel's own insertRow(), which takes a position.
void PlaylistTableModel::insertRow(const PlaylistItem& item)
{
    const int row = int(items.size());
    // The range names the new row's position after the insertion: with three entries it is 3 to 3.
    beginInsertRows(QModelIndex(), row, row);
    items.append(item);
    endInsertRows();
}

void PlaylistTableModel::removeRow(int row)
{
    // Tested before the begin call, which must be followed by a real removal.
    if (row < 0 || row >= items.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    items.removeAt(row);
    endRemoveRows();
}

void PlaylistTableModel::clear()
{
    // An empty list would make the last row -1, a range that beginRemoveRows() does not accept.
    if (items.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(items.size()) - 1);
    items.clear();
    endRemoveRows();
}

void PlaylistTableModel::setError(int row, const QString& error)
{
    // Setting the same reason again emits nothing, so views are not refreshed needlessly.
    if (row < 0 || row >= items.size() || items.at(row).error() == error)
        return;
    items[row] = items.at(row).withError(error);
    // The whole row is announced because the tooltip of each cell contains the error, not just the
    // title cell's text and icon.
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
