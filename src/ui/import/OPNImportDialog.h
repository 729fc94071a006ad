#pragma once

#include "model/FMChannelSettings.h"
#include "ui/import/PatchImportWindow.h"

#include <QHash>

namespace Ui {
class OPNImportDialog;
}

// "Import FM Patches" for the YM2612: the distinct patches a VGM file keys on (with their octaves) or the
// patches of an OPM bank, to rename, delete, save as ".opn" files or send to a channel of the project.
class OPNImportDialog : public PatchImportWindow
{
    Q_OBJECT

public:
    explicit OPNImportDialog(QWidget* parent = nullptr);
    ~OPNImportDialog() override;

    // A path ending in "vgm" or "opm"; anything else is ignored.
    void load(const QString& path);
    void loadVGM(const QString& path);
    void loadOPM(const QString& path);
    void clear();
    // The row of the first equal patch, or of a new row named name ("Patch 001" ... when empty).
    int ensurePatch(const FMChannelSettings& settings, const QString& name);

    const QList<FMChannelSettings>& patchList() const { return patches; }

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
    Ui::OPNImportDialog* ui;
    QList<FMChannelSettings> patches;
    // Patch fields to row: finding an equal patch stays fast in a bank of thousands.
    QHash<QByteArray, int> rows;
};
