/*
 * Runs an import from file to table and from table to disk or project. A load, started by the open
 * dialog or a drop, reaches ensurePatch, which adds a row for each patch not yet listed; save,
 * save all and send then work by row number. A row is spread over parallel lists: the settings in
 * the typed subclass, the names and octaves here, changed in length only through the table model.
 * Adding, removing and clearing must therefore touch both halves, or names end up beside the wrong
 * patches.
 */
#include "ui/import/PatchImportWindow.h"

#include "commands/CommandHost.h"
#include "device/Application.h"
#include "model/BSON.h"
#include "ui/common/EditContext.h"
#include "ui/import/PatchFiles.h"
#include "ui/common/Drops.h"
#include "ui/common/SaveFileDialog.h"
#include "ui/widgets/TableView.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>

#include <algorithm>

// The model keeps references to names and octaves, so both must stay declared before it in the
// class: they are then built earlier and destroyed later.
PatchImportWindow::PatchImportWindow(QWidget* parent, const Files& files)
    : QMainWindow(parent)
    , fileTypes(files)
    , model(this, names, octaves)
{
    setAcceptDrops(true);
}

// The form pointers are null until this runs, and the slots and report use them unchecked. A
// subclass calls it once in its constructor.
void PatchImportWindow::connectForm(const Form& form)
{
    formParts = form;
    // Setting the model also gives the table the selection model that delete, save and send read.
    form.table->setModel(&model);
    form.table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    form.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(form.open, &QAction::triggered, this, &PatchImportWindow::openTriggered);
    connect(form.save, &QAction::triggered, this, &PatchImportWindow::saveTriggered);
    connect(form.saveAll, &QAction::triggered, this, &PatchImportWindow::saveAllTriggered);
    connect(form.close, &QAction::triggered, this, &QWidget::close);
    connect(form.table, &TableView::keyPressed, this, &PatchImportWindow::keyPressedOnTable);
    // Sends as soon as the button goes down, not on its release.
    connect(form.send, &QAbstractButton::pressed, this, &PatchImportWindow::sendTriggered);
    // Keeps the menu inside this window on platforms with a shared system menu bar.
    form.menuBar->setNativeMenuBar(false);
}

void PatchImportWindow::clear()
{
    // If only the model were cleared, ensurePatch would still find old keys and return rows that
    // no longer exist.
    clearPatches();
    model.clear();
}

int PatchImportWindow::appendRow(const QString& name)
{
    // The number is the row count before the insertion plus one, padded to three digits: the fifth
    // row becomes "Patch 005".
    model.insertRow(name.isEmpty() ? tr("Patch %1").arg(int(names.size()) + 1, 3, 10, QLatin1Char('0')) : name, {});
    return int(names.size()) - 1;
}

// The row must exist. A row with 3, 5 that is given 5, 4 ends as 3, 4, 5.
void PatchImportWindow::addOctaves(int row, const QList<int>& heard)
{
    QList<int>& octavesOfRow = octaves[row];
    for (int octave : heard) {
        if (!octavesOfRow.contains(octave))
            octavesOfRow.append(octave);
    }
    std::sort(octavesOfRow.begin(), octavesOfRow.end());
}

void PatchImportWindow::reportFound(const QString& path, qint64 maxBytes)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int count = int(names.size());
    QString reason;
    // A reason is sought only when nothing was found. The order matters: a missing file also fails
    // isFile, so existence is tested first.
    if (count == 0) {
        if (!info.exists())
            reason = tr("the file does not exist");
        else if (!info.isFile())
            reason = tr("not a regular file");
        else if (maxBytes > 0 && info.size() > maxBytes)
            reason = tr("larger than %1 MiB").arg(maxBytes >> 20);
        else if (!info.isReadable())
            reason = tr("the file cannot be read");
    }
    if (!reason.isEmpty())
        report(tr("0 patches found in %1: %2.").arg(name, reason));
    else
        report(count == 1 ? tr("1 patch found in %1.").arg(name)
                          : tr("%1 patches found in %2.").arg(count).arg(name));
}

void PatchImportWindow::openTriggered()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), QString(), fileTypes.openFilter, nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        load(path);
}

void PatchImportWindow::saveTriggered()
{
    // The user has already been told when this is negative.
    const int row = selectedRow();
    if (row < 0)
        return;
    const QString path = chooseSaveFile(this, tr("Save patch"), names[row] + QLatin1Char('.') + fileTypes.patchSuffix,
                                        fileTypes.patchFilter);
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    QString failed;
    const bool saved = PatchFiles::write(path, patchDocument(row), &failed);
    report(saved ? tr("Saved %1.").arg(name) : tr("Could not save %1: %2").arg(name, failed));
}

void PatchImportWindow::saveAllTriggered()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Save all patches"), QString(),
                                                             QFileDialog::ShowDirsOnly
                                                                 | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty())
        return;
    QList<PatchFiles::Entry> entries;
    // Entries follow the table order, which also decides which of two equal names gets a number.
    for (int i = 0; i < names.size(); ++i)
        entries.append({names[i], patchDocument(i), octaves[i]});
    const PatchFiles::Result result = PatchFiles::writeAll(folder, entries, fileTypes.patchSuffix);
    if (result.failed.isEmpty())
        report((result.written == 1 ? tr("Saved 1 patch and the manifest in %2.")
                                    : tr("Saved %1 patches and the manifest in %2."))
                   .arg(result.written)
                   .arg(QDir(folder).dirName()));
    else
        report(tr("Could not save %1: %2").arg(result.failed.join(QStringLiteral(", ")), result.reason));
}

// Unlike save and send, delete does nothing and shows no message when no row is selected. With
// several rows selected, only that of the first index goes.
void PatchImportWindow::keyPressedOnTable(int key)
{
    if (key != Qt::Key_Delete)
        return;
    const QModelIndexList selected = formParts.table->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    if (row < 0 || row >= names.size())
        return;
    // Both calls are needed: the first drops the settings and renumbers the lookup, the second
    // drops the name and octaves and tells the view.
    removePatch(row);
    model.removeRow(row);
}

void PatchImportWindow::sendTriggered()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    CommandHost* host = commandHost();
    // sendCommand relies on this check and uses the application without one of its own.
    if (!application() || !host)
        return;
    // Null means the patch cannot be sent, and nothing goes on the undo stack.
    if (QUndoCommand* command = sendCommand(row, host))
        pushCommand(command);
}

void PatchImportWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the kind of data is checked while dragging; the file's ending is looked at on the drop.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void PatchImportWindow::dropEvent(QDropEvent* event)
{
    const QString path = firstDroppedFile(event->mimeData());
    if (!path.isEmpty() && fileTypes.dropSuffixes.contains(QFileInfo(path).suffix()))
        load(path);
}

void PatchImportWindow::closeEvent(QCloseEvent* event)
{
    // In an MDI area the frame is a widget of its own; it is closed along with the window so that
    // no empty frame stays behind.
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget()))
        window->close();
    QMainWindow::closeEvent(event);
}

int PatchImportWindow::selectedRow()
{
    QItemSelectionModel* selection = formParts.table->selectionModel();
    // A table has no selection model before it is given a model.
    const QModelIndexList selected = selection ? selection->selectedIndexes() : QModelIndexList();
    if (selected.isEmpty() || selected.first().row() >= names.size()) {
        QMessageBox box(QMessageBox::NoIcon, QString(), tr("Please select a patch."), QMessageBox::Ok);
        box.exec();
        return -1;
    }
    return selected.first().row();
}

void PatchImportWindow::report(const QString& message)
{
    formParts.statusBar->showMessage(message);
}

template <typename Settings>
int PatchImportWindowOf<Settings>::ensurePatch(const Settings& settings, const QString& name)
{
    // Patches count as equal when their keys match; the name plays no part. An equal patch keeps
    // the name of its existing row.
    const QByteArray key = VGMPatchReader::key(settings);
    const auto found = rows.constFind(key);
    if (found != rows.constEnd())
        return found.value();
    // The settings and the row are both appended at the end, so the row number is also the index
    // in patches: with 4 patches listed, the new one gets 4 in both.
    patches.append(settings);
    const int row = appendRow(name);
    rows.insert(key, row);
    return row;
}

template <typename Settings>
void PatchImportWindowOf<Settings>::loadFound(const QList<VGMPatchReader::Found<Settings>>& found,
                                              const QString& path)
{
    clear();
    // Entries with equal patches share a row and their octaves are merged: octave 3 from one and 4
    // from another show as "3, 4".
    for (const auto& entry : found)
        addOctaves(ensurePatch(entry.patch), entry.octaves);
    reportFound(path);
}

template <typename Settings>
QByteArray PatchImportWindowOf<Settings>::patchDocument(int row) const
{
    // Only the settings are passed on; the row's name is used for the file name.
    return BSON::encodeSettings(&patches[row]);
}

// The row must be in range. Names and octaves are left to the caller, which removes the same row
// from the model.
template <typename Settings>
void PatchImportWindowOf<Settings>::removePatch(int row)
{
    patches.removeAt(row);
    // Later rows move up by one.
    rows.clear();
    // With patches A, B, C in rows 0, 1, 2, removing A must leave B at 0 and C at 1. Stale numbers
    // would make ensurePatch return the wrong row.
    for (int i = 0; i < patches.size(); ++i)
        rows.insert(VGMPatchReader::key(patches[i]), i);
}

template <typename Settings>
void PatchImportWindowOf<Settings>::clearPatches()
{
    patches.clear();
    rows.clear();
}

// The template bodies are in this source file, so each settings type needs an instantiation here,
// matched by the extern line in the header; otherwise its users fail to link.
template class PatchImportWindowOf<FMChannelSettings>;
template class PatchImportWindowOf<OPLSettings>;
