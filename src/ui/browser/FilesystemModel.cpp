/*
 * Adds renaming to Qt's file model and lists the file kinds to show.
 */
#include "ui/browser/FilesystemModel.h"

FilesystemModel::FilesystemModel(QObject* parent)
    : QFileSystemModel(parent)
{
}

Qt::ItemFlags FilesystemModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QFileSystemModel::flags(index);
    // Qt's model keeps names uneditable while it is read-only, its default, and setData() refuses
    // a rename without this flag.
    if (index.isValid() && index.column() == 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList FilesystemModel::nameFilters()
{
    return {QStringLiteral("*.vlp"), QStringLiteral("*.opn"), QStringLiteral("*.opl"), QStringLiteral("*.opm"),
            QStringLiteral("*.mid"), QStringLiteral("*.pcm"), QStringLiteral("*.vgm"), QStringLiteral("*.rom"),
            QStringLiteral("*.lay"), QStringLiteral("*.mdl")};
}
