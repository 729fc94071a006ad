#include "ui/import/OPLImportDialog.h"

#include "commands/ChannelSettingsCommands.h"
#include "commands/CommandHost.h"
#include "device/Application.h"
#include "model/BSON.h"
#include "ui/import/PatchFiles.h"
#include "ui_OPLImportDialog.h"
#include "vgm/VGMPatchReader.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>

#include <algorithm>

OPLImportDialog::OPLImportDialog(QWidget* parent)
    : PatchImportWindow(parent)
    , ui(new Ui::OPLImportDialog)
{
    ui->setupUi(this);
    setAcceptDrops(true);
    ui->patchTableView->setModel(&model);
    ui->patchTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->patchTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(ui->actionOpen, &QAction::triggered, this, &OPLImportDialog::openTriggered);
    connect(ui->actionSave, &QAction::triggered, this, &OPLImportDialog::saveTriggered);
    connect(ui->actionSaveAll, &QAction::triggered, this, &OPLImportDialog::saveAllTriggered);
    connect(ui->actionClose, &QAction::triggered, this, &QWidget::close);
    connect(ui->patchTableView, &TableView::keyPressed, this, &OPLImportDialog::keyPressedOnTable);
    connect(ui->sendButton, &QPushButton::pressed, this, &OPLImportDialog::sendTriggered);
    ui->menubar->setNativeMenuBar(false);
}

OPLImportDialog::~OPLImportDialog()
{
    delete ui;
}

void OPLImportDialog::clear()
{
    patches.clear();
    rows.clear();
    model.clear();
}

int OPLImportDialog::ensurePatch(const OPLSettings& settings)
{
    const QByteArray key = VGMPatchReader::key(settings);
    const auto found = rows.constFind(key);
    if (found != rows.constEnd())
        return found.value();
    patches.append(settings);
    const int row = int(patches.size()) - 1;
    rows.insert(key, row);
    model.insertRow(defaultName(int(patches.size())), {});
    return row;
}

void OPLImportDialog::load(const QString& path)
{
    clear();
    const VGMPatchReader::OPLPatches found = VGMPatchReader::readOPL(path);
    for (const auto& entry : found) {
        QList<int>& heard = octaves[ensurePatch(entry.patch)];
        for (int octave : entry.octaves) {
            if (!heard.contains(octave))
                heard.append(octave);
        }
        std::sort(heard.begin(), heard.end());
    }
    report(ui->statusbar, foundMessage(int(patches.size()), path));
}

void OPLImportDialog::openTriggered()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), QString(), tr("VGM file (*.vgm)"),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        load(path);
}

void OPLImportDialog::saveTriggered()
{
    const int row = selectedRow(ui->patchTableView);
    if (row < 0)
        return;
    const QString path = QFileDialog::getSaveFileName(this, tr("Save patch"), QStringLiteral("%1.opl").arg(names[row]),
                                                      tr("YM2413 Patch (*.opl)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    const bool saved = PatchFiles::write(path, BSON::encodeSettings(&patches[row]));
    report(ui->statusbar, saved ? tr("Saved %1.").arg(name) : tr("Could not save %1.").arg(name));
}

void OPLImportDialog::saveAllTriggered()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Save all patches"), QString(),
                                                             QFileDialog::ShowDirsOnly
                                                                 | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty())
        return;
    QList<PatchFiles::Entry> entries;
    for (int i = 0; i < patches.size(); ++i)
        entries.append({names[i], BSON::encodeSettings(&patches[i]), octaves[i]});
    const PatchFiles::Result result = PatchFiles::writeAll(folder, entries, QStringLiteral("opl"));
    reportSaveAll(ui->statusbar, folder, result.written, result.failed);
}

void OPLImportDialog::keyPressedOnTable(int key)
{
    if (key != Qt::Key_Delete)
        return;
    const QModelIndexList selected = ui->patchTableView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    if (row < 0 || row >= patches.size())
        return;
    patches.removeAt(row);
    model.removeRow(row);
    rows.clear();
    for (int i = 0; i < patches.size(); ++i)
        rows.insert(VGMPatchReader::key(patches[i]), i);
}

void OPLImportDialog::sendTriggered()
{
    const int row = selectedRow(ui->patchTableView);
    if (row < 0)
        return;
    CommandHost* host = commandHost();
    if (!m_application || !host)
        return;
    m_application->undoStack()->push(
        new EditOPLSettingsCommand(host, m_application->project().userTone(), patches[row]));
}

void OPLImportDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void OPLImportDialog::dropEvent(QDropEvent* event)
{
    const QString path = droppedFile(event);
    if (!path.isEmpty() && QFileInfo(path).suffix() == QLatin1String("vgm"))
        load(path);
}
