#pragma once

#include "ui/common/EditContext.h"

#include <QWidget>

#include <memory>

class ChannelSettings;
class SettingsChangeFooterWidget;

namespace Ui {
class SettingsChangeWidget;
}

// The editor of one settings change of a track: a page per settings type holding that type's channel
// editor, over a footer with the volume and "Remove" / "Done". The editors change the settings change's
// own settings object as they change a channel's.
class SettingsChangeWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    // The page of each settings type; not the order of the channel types.
    enum Page { EmptyPage = 0, FMPage = 1, NoisePage = 2, SSGPage = 3, MelodyPage = 4, RhythmPage = 5, PCMPage = 6 };

    explicit SettingsChangeWidget(QWidget* parent = nullptr);
    ~SettingsChangeWidget() override;

    // Every page's editor edits through the same context.
    void setEditContext(EditContext* context) override;

    // Shows the page of the settings' type with its editor bound to them; the footer is bound in every case.
    void setSettings(ChannelSettings& settings);
    // Lets go of every settings object: the owner calls it before the settings change can go away.
    void unbind();
    // Shows the editor of page 1..6 and hides the others; any other index hides all six.
    void showAndHideOthers(int index);
    void pressKey(int key);
    void releaseKey(int key);
    void doUpdate();

    int currentPage() const;
    // The editor on a page, null for the empty page and for an editor this build does not have.
    QWidget* editor(int page) const;
    SettingsChangeFooterWidget* footer() const;

signals:
    void removeClicked();
    void doneClicked();
    void keyOn(int key, int velocity);
    void keyOff(int key);

private:
    std::unique_ptr<Ui::SettingsChangeWidget> ui;
    QWidget* m_editors[7] = {};
};
