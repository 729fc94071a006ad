#include "ui/common/Drops.h"

#include <QMimeData>
#include <QUrl>

QString firstDroppedFile(const QMimeData* data)
{
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    for (const QUrl& url : urls) {
        // The comment and blank lines a uri-list may hold come through as relative URLs: no link.
        if (url.isRelative())
            continue;
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    return QString();
}

QStringList droppedFiles(const QMimeData* data)
{
    QStringList paths;
    if (!data)
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}
