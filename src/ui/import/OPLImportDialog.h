#pragma once

#include "model/OPLSettings.h"
#include "ui/import/PatchImportWindow.h"

namespace Ui {
class OPLImportDialog;
}

// "Import FM Patches" for the YM2413: the user tones a VGM file keys on, with their octaves, to rename,
// delete, save as ".opl" files or send to the project as the song's user tone.
class OPLImportDialog : public PatchImportWindowOf<OPLSettings>
{
    Q_OBJECT

public:
    explicit OPLImportDialog(QWidget* parent = nullptr);
    ~OPLImportDialog() override;

    void load(const QString& path) override;

protected:
    QUndoCommand* sendCommand(int row, CommandHost* host) override;

private:
    Ui::OPLImportDialog* ui;
};
