/*
 * Lists YM2612 patches from a VGM file or an OPM bank and turns the chosen row into an undoable
 * command on the project. The ending of the path picks the reader, and both readers empty the
 * table before they add rows. Sending overwrites an existing channel or adds a new one.
 */
#include "ui/import/OPNImportDialog.h"

#include "commands/ChannelCommands.h"
#include "commands/ChannelLoadingCommands.h"
#include "device/Application.h"
#include "model/OPM.h"
#include "ui_OPNImportDialog.h"

OPNImportDialog::OPNImportDialog(QWidget* parent)
    : PatchImportWindowOf(parent, {QStringLiteral("opn"), tr("YM2612 Patch (*.opn)"),
                                   tr("VGM files (*.vgm);;OPM files (*.opm)"),
                                   {QStringLiteral("vgm"), QStringLiteral("opm")}})
    , ui(new Ui::OPNImportDialog)
{
    ui->setupUi(this);
    connectForm({ui->patchTableView, ui->statusbar, ui->menubar, ui->actionOpen, ui->actionSave, ui->actionSaveAll,
                 ui->actionClose, ui->sendButton});
    ui->channelRadioButton->setChecked(true);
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

void OPNImportDialog::loadVGM(const QString& path)
{
    loadFound(VGMPatchReader::readOPN(path), path);
}

void OPNImportDialog::loadOPM(const QString& path)
{
    clear();
    const QList<OPM::NamedPatch> bank = OPM::readPatchList(path);
    // An entry equal to an earlier one adds no row and its name is dropped. Octaves stay empty for
    // a bank.
    for (const OPM::NamedPatch& entry : bank)
        ensurePatch(entry.patch, entry.name);
    reportFound(path, OPM::kMaxTextBytes);
}

QUndoCommand* OPNImportDialog::sendCommand(int row, CommandHost* host)
{
    Project& project = application()->project();
    const int index = ui->channelSpinBox->value() - 1;
    // The spin box counts from 1: with 6 channels, 6 gives index 5 and replaces that channel,
    // while 7 gives index 6 and falls through to adding one.
    if (ui->channelRadioButton->isChecked() && index < project.channelCount())
        return new SetFMChannelCommand(host, project.getChannel(index), patches[row], patchNames()[row]);
    if (!roomForChannels(host)) {
        // On null the caller pushes nothing, so the reason is shown here.
        report(channelCeilingText());
        return nullptr;
    }
    return new AddFMChannelCommand(host, patches[row], patchNames()[row]);
}
