// The file tree of the browser. Names are editable, so that renaming in the view renames on disk.
#ifndef FILESYSTEMMODEL_H
#define FILESYSTEMMODEL_H

#include <QFileSystemModel>

class FilesystemModel : public QFileSystemModel
{
    Q_OBJECT

public:
    explicit FilesystemModel(QObject* parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The program's file kinds, in the browser's filter order.
    static QStringList nameFilters();
};

#endif
