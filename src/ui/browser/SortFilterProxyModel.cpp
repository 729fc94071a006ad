/*
 * Sits between the file model and the tree view and decides the order of items, which of them can
 * be dragged and what a drag carries. flags() lets files but not folders start a drag, and
 * mimeData() turns the dragged rows into URLs. Both need a FilesystemModel as the source.
 */
#include "ui/browser/SortFilterProxyModel.h"

#include "ui/browser/FilesystemModel.h"

#include <QMimeData>
#include <QUrl>

SortFilterProxyModel::SortFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool SortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (const auto* files = qobject_cast<const FilesystemModel*>(sourceModel())) {
        // Both arguments are source indexes already, so they are not mapped as in flags().
        const bool leftIsFolder = files->isDir(left);
        const bool rightIsFolder = files->isDir(right);
        if (leftIsFolder && !rightIsFolder)
            return false;
        if (!leftIsFolder && rightIsFolder)
            return true;
    }
    // Negated because a descending sort puts the greater item first: the base finds a.mid less
    // than b.mid, this returns false, and a.mid comes out above.
    return !QSortFilterProxyModel::lessThan(left, right);
}

Qt::ItemFlags SortFilterProxyModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    const auto* files = qobject_cast<const FilesystemModel*>(sourceModel());
    if (index.isValid() && files && !files->isDir(mapToSource(index)))
        flags |= Qt::ItemIsDragEnabled;
    else
        flags &= ~Qt::ItemIsDragEnabled;
    return flags;
}

QStringList SortFilterProxyModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* SortFilterProxyModel::mimeData(const QModelIndexList& indexes) const
{
    auto* data = new QMimeData;
    const auto* files = qobject_cast<const FilesystemModel*>(sourceModel());
    QList<QUrl> urls;
    for (const QModelIndex& index : indexes) {
        // A selected row hands in one index per column: each file once.
        if (!index.isValid() || index.column() != 0 || !files)
            continue;
        urls.append(QUrl::fromLocalFile(files->filePath(mapToSource(index))));
    }
    data->setUrls(urls);
    return data;
}

Qt::DropActions SortFilterProxyModel::supportedDropActions() const
{
    return Qt::IgnoreAction;
}
