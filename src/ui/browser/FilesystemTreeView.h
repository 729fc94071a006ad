// The file browser left of the editor area: the home folder limited to the program's file kinds. Files
// leave it by dragging; its context menu makes folders, renames, deletes (to the trash) and reveals
// items in the desktop's file manager.
#ifndef FILESYSTEMTREEVIEW_H
#define FILESYSTEMTREEVIEW_H

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QTreeView>

#include <memory>

class FileRevealer;
class FilesystemModel;
class SortFilterProxyModel;

class FilesystemTreeView : public QTreeView
{
public:
    explicit FilesystemTreeView(QWidget* parent = nullptr);
    ~FilesystemTreeView() override;

    // Shows `home` through the proxy over the model, with the browser's filters, columns and order.
    void setUp(FilesystemModel& model, SortFilterProxyModel& proxy, const QString& home);
    // Takes the revealer over (the D-Bus one by default).
    void setRevealer(std::unique_ptr<FileRevealer> revealer);

    // Fills the context menu for the item at `pos` (the home folder on empty space) without showing it.
    void prepareMenu(const QPoint& pos);
    QMenu& menu() { return contextMenu; }
    // The item the last menu was for.
    QFileInfo menuItem() const { return fileInfo; }

    void contextMenuRequested(const QPoint& pos);
    void newFolderTriggered();
    void renameTriggered();
    void deleteTriggered();
    void revealTriggered();

protected:
    // Questions and reports; tests answer them in place of a person.
    virtual bool askFolderName(QString* name);
    virtual bool confirm(const QString& title, const QString& text);
    virtual void reportFailure(const QString& text);

private:
    QFileInfo infoAt(const QModelIndex& proxyIndex) const;
    bool isRoot(const QModelIndex& proxyIndex) const;

    QMenu contextMenu;
    QAction newFolderAction;
    QAction renameAction;
    QAction deleteAction;
    QAction revealAction;
    QPersistentModelIndex menuIndex;
    QFileInfo fileInfo;
    std::unique_ptr<FileRevealer> revealer;
};

#endif
