/*
 * Shows a folder as a tree and runs the file operations of its context menu. setUp() chains file
 * model, proxy and view; from then on the view's indexes belong to the proxy, and infoAt() maps
 * them back to files. A right-click goes through contextMenuRequested() to prepareMenu(), which
 * stores the clicked item in menuIndex and fileInfo. The action handlers run later and work on
 * that stored item, not on the selection, so prepareMenu() has to come first.
 */
#include "ui/browser/FilesystemTreeView.h"

#include "ui/browser/FileRevealer.h"
#include "ui/browser/FilesystemModel.h"
#include "ui/browser/SortFilterProxyModel.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>

namespace {

constexpr int kNameColumnWidth = 192;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

} // namespace

FilesystemTreeView::FilesystemTreeView(QWidget* parent)
    : QTreeView(parent)
    , newFolderAction(tr("New folder..."))
    , renameAction(tr("Rename"))
    , deleteAction(tr("Delete"))
    , revealAction(tr("Reveal"))
    , revealer(std::make_unique<DBusFileRevealer>())
{
    setAccessibleName(tr("Files"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { contextMenuRequested(pos); });
    connect(&newFolderAction, &QAction::triggered, this, [this] { newFolderTriggered(); });
    connect(&renameAction, &QAction::triggered, this, [this] { renameTriggered(); });
    connect(&deleteAction, &QAction::triggered, this, [this] { deleteTriggered(); });
    connect(&revealAction, &QAction::triggered, this, [this] { revealTriggered(); });
}

// Defined here because the unique_ptr needs the complete FileRevealer to delete it, and the header
// only declares that class.
FilesystemTreeView::~FilesystemTreeView() = default;

void FilesystemTreeView::setUp(FilesystemModel& model, SortFilterProxyModel& proxy, const QString& home)
{
    model.setNameFilters(FilesystemModel::nameFilters());
    model.setNameFilterDisables(false);
    model.setRootPath(QDir::currentPath());
    proxy.setSourceModel(&model);
    setModel(&proxy);
    // Set after setModel(), which resets the root index, and mapped because the view accepts only
    // indexes of its own model.
    setRootIndex(proxy.mapFromSource(model.index(home)));
    hideColumn(kTypeColumn);
    hideColumn(kDateColumn);
    // Sorts at once by the header's indicator, which starts out descending, the order
    // SortFilterProxyModel::lessThan() is written for.
    setSortingEnabled(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setColumnWidth(0, kNameColumnWidth);
}

void FilesystemTreeView::setRevealer(std::unique_ptr<FileRevealer> newRevealer)
{
    revealer = std::move(newRevealer);
}

QFileInfo FilesystemTreeView::infoAt(const QModelIndex& proxyIndex) const
{
    const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(model());
    const auto* files = proxy ? qobject_cast<const QFileSystemModel*>(proxy->sourceModel()) : nullptr;
    // Without the proxy and file model in place the empty QFileInfo neither exists nor is a
    // directory, so the handlers that test it do nothing.
    if (!files)
        return QFileInfo();
    return files->fileInfo(proxy->mapToSource(proxyIndex));
}

bool FilesystemTreeView::isRoot(const QModelIndex& proxyIndex) const
{
    return !proxyIndex.isValid() || proxyIndex == rootIndex();
}

void FilesystemTreeView::prepareMenu(const QPoint& pos)
{
    QModelIndex index = indexAt(pos);
    // Empty space stands for the root folder. A click on the size column is moved to column 0, the
    // only one renameTriggered() can edit.
    if (!index.isValid())
        index = rootIndex();
    else
        index = index.siblingAtColumn(0);
    menuIndex = index;
    fileInfo = infoAt(index);

    // clear() deletes only actions the menu owns; these are members of the view, so they can be
    // added again for the next menu.
    contextMenu.clear();
    const bool root = isRoot(index);
    if (fileInfo.isDir()) {
        contextMenu.addAction(&newFolderAction);
        contextMenu.addSeparator();
    }
    // The home folder itself is neither renamed nor deleted from here.
    if (!root) {
        contextMenu.addAction(&renameAction);
        contextMenu.addAction(&deleteAction);
        contextMenu.addSeparator();
    }
    contextMenu.addAction(&revealAction);
}

void FilesystemTreeView::contextMenuRequested(const QPoint& pos)
{
    prepareMenu(pos);
    // popup() returns at once, so the handlers run after this method has ended.
    contextMenu.popup(viewport()->mapToGlobal(pos));
}

bool FilesystemTreeView::askFolderName(QString* name)
{
    bool ok = false;
    *name = QInputDialog::getText(this, tr("New Folder"), tr("Name:"), QLineEdit::Normal, QString(), &ok);
    return ok;
}

bool FilesystemTreeView::confirm(const QString& title, const QString& text)
{
    return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        == QMessageBox::Yes;
}

void FilesystemTreeView::reportFailure(const QString& text)
{
    QMessageBox::warning(this, tr("Delete"), text);
}

void FilesystemTreeView::newFolderTriggered()
{
    if (!fileInfo.isDir())
        return;
    QString name;
    if (!askFolderName(&name) || name.isEmpty())
        return;
    // A name with a separator or one that exists fails quietly, as a file manager's would not let it be.
    if (name.contains(QLatin1Char('/')))
        return;
    QDir(fileInfo.absoluteFilePath()).mkdir(name);
}

void FilesystemTreeView::renameTriggered()
{
    // The persistent index turns invalid if its row is removed while the menu is open.
    if (!menuIndex.isValid() || isRoot(menuIndex))
        return;
    // The inline editor hands the new name through the proxy to FilesystemModel, which renames on
    // disk.
    edit(menuIndex);
}

void FilesystemTreeView::deleteTriggered()
{
    if (!menuIndex.isValid() || isRoot(menuIndex) || !fileInfo.exists())
        return;
    const QString name = fileInfo.fileName();
    const QString question = fileInfo.isDir() ? tr("Delete %1 and everything in it?").arg(name)
                                              : tr("Delete %1?").arg(name);
    if (!confirm(tr("Confirm"), question))
        return;
    // To the trash, so that a slip of the mouse costs nothing; where there is no trash, nothing is lost.
    if (!QFile::moveToTrash(fileInfo.absoluteFilePath()))
        reportFailure(tr("Could not delete %1.").arg(name));
}

void FilesystemTreeView::revealTriggered()
{
    if (revealer && fileInfo.exists())
        revealer->reveal(fileInfo.absoluteFilePath());
}
