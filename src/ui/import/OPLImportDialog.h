#pragma once

#include "model/OPLSettings.h"
#include "ui/import/PatchImportWindow.h"

#include <QHash>

namespace Ui {
class OPLImportDialog;
}

// "Import FM Patches" for the YM2413: the user tones a VGM file keys on, with their octaves, to rename,
// delete, save as ".opl" files or send to the project as the song's user tone.
class OPLImportDialog : public PatchImportWindow
{
    Q_OBJECT

public:
    explicit OPLImportDialog(QWidget* parent = nullptr);
    ~OPLImportDialog() override;

    void load(const QString& path);
    void clear();
    // The row of the first equal tone, or of a new row "Patch 001" ...
    int ensurePatch(const OPLSettings& settings);

    const QList<OPLSettings>& patchList() const { return patches; }

public Q_SLOTS:
    void openTriggered();
    void saveTriggered();
    void saveAllTriggered();
    void keyPressedOnTable(int key);
    void sendTriggered();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Ui::OPLImportDialog* ui;
    QList<OPLSettings> patches;
    QHash<QByteArray, int> rows;
};
