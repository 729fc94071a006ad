#pragma once

#include "ui/common/EditContext.h"

#include <QMainWindow>

class OPLSettings;

namespace Ui {
class MelodyGlobalsWidget;
}

// The song-wide YM2413 settings: the patch set and the user tone, each change an undoable step, with a
// File menu that makes, opens and saves user tones.
class MelodyGlobalsWidget : public QMainWindow, public EditContextUser
{
    Q_OBJECT

public:
    explicit MelodyGlobalsWidget(QWidget* parent = nullptr, EditContext* context = nullptr);
    ~MelodyGlobalsWidget() override;

    // The project's user tone (not owned).
    void setSettings(OPLSettings* tone);
    // The tone and the patch set as the project holds them now.
    void doUpdate();

private Q_SLOTS:
    void patchsetChanged();
    void fmChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:

    Ui::MelodyGlobalsWidget* ui;
    OPLSettings* m_settings = nullptr;
};
