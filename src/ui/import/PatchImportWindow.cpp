#include "ui/import/PatchImportWindow.h"

#include "commands/CommandHost.h"
#include "ui/opl/CommandHostOf.h"

#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QTableView>

PatchImportWindow::PatchImportWindow(QWidget* parent)
    : QMainWindow(parent)
    , model(this, names, octaves)
{
}

int PatchImportWindow::selectedRow(QTableView* table)
{
    const QModelIndexList selected = table->selectionModel() ? table->selectionModel()->selectedIndexes()
                                                             : QModelIndexList();
    if (selected.isEmpty() || selected.first().row() >= names.size()) {
        QMessageBox box(QMessageBox::NoIcon, QString(), tr("Please select a patch."), QMessageBox::Ok);
        box.exec();
        return -1;
    }
    return selected.first().row();
}

QString PatchImportWindow::droppedFile(const QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return QString();
    return urls.first().toLocalFile();
}

QString PatchImportWindow::foundMessage(int count, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return count == 1 ? tr("1 patch found in %1.").arg(name) : tr("%1 patches found in %2.").arg(count).arg(name);
}

QString PatchImportWindow::defaultName(int number)
{
    return tr("Patch %1").arg(number, 3, 10, QLatin1Char('0'));
}

CommandHost* PatchImportWindow::commandHost() const
{
    return m_host ? m_host : commandHostOf(this);
}

void PatchImportWindow::report(QStatusBar* bar, const QString& message)
{
    bar->showMessage(message);
}

void PatchImportWindow::reportSaveAll(QStatusBar* bar, const QString& folder, int written,
                                      const QStringList& failed)
{
    if (failed.isEmpty())
        report(bar, (written == 1 ? tr("Saved 1 patch and the manifest in %2.")
                                  : tr("Saved %1 patches and the manifest in %2."))
                        .arg(written)
                        .arg(QDir(folder).dirName()));
    else
        report(bar, tr("Could not save %1.").arg(failed.join(QStringLiteral(", "))));
}

void PatchImportWindow::closeEvent(QCloseEvent* event)
{
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget()))
        window->close();
    QMainWindow::closeEvent(event);
}
