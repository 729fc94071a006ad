/*
 * Fills the shared import window with YM2413 patches from a VGM file and sends the chosen one as
 * an undoable edit of the project's user tone.
 */
#include "ui/import/OPLImportDialog.h"

#include "commands/ChannelSettingsCommands.h"
#include "device/Application.h"
#include "ui_OPLImportDialog.h"

OPLImportDialog::OPLImportDialog(QWidget* parent)
    : PatchImportWindowOf(parent, {QStringLiteral("opl"), tr("YM2413 Patch (*.opl)"), tr("VGM file (*.vgm)"),
                                   {QStringLiteral("vgm")}})
    , ui(new Ui::OPLImportDialog)
{
    ui->setupUi(this);
    // The widget pointers exist only after setupUi, so this call has to follow it.
    connectForm({ui->patchTableView, ui->statusbar, ui->menubar, ui->actionOpen, ui->actionSave, ui->actionSaveAll,
                 ui->actionClose, ui->sendButton});
}

OPLImportDialog::~OPLImportDialog()
{
    // Frees the struct of pointers; the widgets are children of the window.
    delete ui;
}

void OPLImportDialog::load(const QString& path)
{
    loadFound(VGMPatchReader::readOPL(path), path);
}

QUndoCommand* OPLImportDialog::sendCommand(int row, CommandHost* host)
{
    return new EditOPLSettingsCommand(host, application()->project().userTone(), patches[row]);
}
