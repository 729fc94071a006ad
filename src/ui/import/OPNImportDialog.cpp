#include "ui/import/OPNImportDialog.h"

#include "commands/ChannelLoadingCommands.h"
#include "commands/CommandHost.h"
#include "device/Application.h"
#include "model/BSON.h"
#include "model/OPM.h"
#include "ui/import/PatchFiles.h"
#include "ui_OPNImportDialog.h"
#include "vgm/VGMPatchReader.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>

#include <algorithm>

OPNImportDialog::OPNImportDialog(QWidget* parent)
    : PatchImportWindow(parent)
    , ui(new Ui::OPNImportDialog)
{
    ui->setupUi(this);
    setAcceptDrops(true);
    ui->patchTableView->setModel(&model);
    ui->patchTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->patchTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->channelRadioButton->setChecked(true);
    connect(ui->actionOpen, &QAction::triggered, this, &OPNImportDialog::openTriggered);
    connect(ui->actionSave, &QAction::triggered, this, &OPNImportDialog::saveTriggered);
    connect(ui->actionSaveAll, &QAction::triggered, this, &OPNImportDialog::saveAllTriggered);
    connect(ui->actionClose, &QAction::triggered, this, &QWidget::close);
    connect(ui->patchTableView, &TableView::keyPressed, this, &OPNImportDialog::keyPressedOnTable);
    connect(ui->sendButton, &QPushButton::pressed, this, &OPNImportDialog::sendTriggered);
    ui->menubar->setNativeMenuBar(false);
}

OPNImportDialog::~OPNImportDialog()
{
    delete ui;
}

void OPNImportDialog::load(const QString& path)
{
    if (path.endsWith(QLatin1String("vgm")))
        loadVGM(path);
    else if (path.endsWith(QLatin1String("opm")))
        loadOPM(path);
}

void OPNImportDialog::clear()
{
    patches.clear();
    rows.clear();
    model.clear();
}

int OPNImportDialog::ensurePatch(const FMChannelSettings& settings, const QString& name)
{
    const QByteArray key = VGMPatchReader::key(settings);
    const auto found = rows.constFind(key);
    if (found != rows.constEnd())
        return found.value();
    patches.append(settings);
    const int row = int(patches.size()) - 1;
    rows.insert(key, row);
    model.insertRow(name.isEmpty() ? defaultName(int(patches.size())) : name, {});
    return row;
}

void OPNImportDialog::loadVGM(const QString& path)
{
    clear();
    const VGMPatchReader::OPNPatches found = VGMPatchReader::readOPN(path);
    for (const auto& entry : found) {
        QList<int>& heard = octaves[ensurePatch(entry.patch, QString())];
        for (int octave : entry.octaves) {
            if (!heard.contains(octave))
                heard.append(octave);
        }
        std::sort(heard.begin(), heard.end());
    }
    report(ui->statusbar, foundMessage(int(patches.size()), path));
}

void OPNImportDialog::loadOPM(const QString& path)
{
    clear();
    const QList<OPM::NamedPatch> bank = OPM::readPatchList(path);
    for (const OPM::NamedPatch& entry : bank)
        ensurePatch(entry.patch, entry.name);
    report(ui->statusbar, foundMessage(int(patches.size()), path));
}

void OPNImportDialog::openTriggered()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), QString(),
                                                      tr("VGM files (*.vgm);;OPM files (*.opm)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        load(path);
}

void OPNImportDialog::saveTriggered()
{
    const int row = selectedRow(ui->patchTableView);
    if (row < 0)
        return;
    const QString path = QFileDialog::getSaveFileName(this, tr("Save patch"), QStringLiteral("%1.opn").arg(names[row]),
                                                      tr("YM2612 Patch (*.opn)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    const bool saved = PatchFiles::write(path, BSON::encodeSettings(&patches[row]));
    report(ui->statusbar, saved ? tr("Saved %1.").arg(name) : tr("Could not save %1.").arg(name));
}

void OPNImportDialog::saveAllTriggered()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Save all patches"), QString(),
                                                             QFileDialog::ShowDirsOnly
                                                                 | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty())
        return;
    QList<PatchFiles::Entry> entries;
    for (int i = 0; i < patches.size(); ++i)
        entries.append({names[i], BSON::encodeSettings(&patches[i]), octaves[i]});
    const PatchFiles::Result result = PatchFiles::writeAll(folder, entries, QStringLiteral("opn"));
    reportSaveAll(ui->statusbar, folder, result.written, result.failed);
}

void OPNImportDialog::keyPressedOnTable(int key)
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
    // Later rows moved up by one.
    rows.clear();
    for (int i = 0; i < patches.size(); ++i)
        rows.insert(VGMPatchReader::key(patches[i]), i);
}

void OPNImportDialog::sendTriggered()
{
    const int row = selectedRow(ui->patchTableView);
    if (row < 0)
        return;
    CommandHost* host = commandHost();
    if (!m_application || !host)
        return;
    Project& project = m_application->project();
    const int index = ui->channelSpinBox->value() - 1;
    QUndoCommand* command = nullptr;
    if (ui->channelRadioButton->isChecked() && index < project.channelCount())
        command = new SetFMChannelCommand(host, project.getChannel(index), patches[row], names[row]);
    else
        command = new AddFMChannelCommand(host, patches[row], names[row]);
    m_application->undoStack()->push(command);
}

void OPNImportDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void OPNImportDialog::dropEvent(QDropEvent* event)
{
    const QString path = droppedFile(event);
    const QString suffix = QFileInfo(path).suffix();
    if (!path.isEmpty() && (suffix == QLatin1String("vgm") || suffix == QLatin1String("opm")))
        load(path);
}
