#pragma once

#include "model/FMChannelSettings.h"
#include "ui/import/PatchImportWindow.h"

namespace Ui {
class OPNImportDialog;
}

// "Import FM Patches" for the YM2612: the distinct patches a VGM file keys on (with their octaves) or the
// patches of an OPM bank, to rename, delete, save as ".opn" files or send to a channel of the project.
class OPNImportDialog : public PatchImportWindowOf<FMChannelSettings>
{
    Q_OBJECT

public:
    explicit OPNImportDialog(QWidget* parent = nullptr);
    ~OPNImportDialog() override;

    // A path ending in "vgm" or "opm"; anything else is ignored.
    void load(const QString& path) override;
    void loadVGM(const QString& path);
    void loadOPM(const QString& path);

protected:
    QUndoCommand* sendCommand(int row, CommandHost* host) override;

private:
    Ui::OPNImportDialog* ui;
};
