#pragma once

#include "ui/common/EditContext.h"

#include <QWidget>

class MelodyChannelSettings;

namespace Ui {
class MelodyWidget;
}

// The editor of a YM2413 melody channel: which of the sixteen instruments of the project's patch set it
// plays (0 the song's user tone). A choice is an undoable edit of the channel's settings.
class MelodyWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    explicit MelodyWidget(QWidget* parent = nullptr, EditContext* context = nullptr);
    // Shows the names of the context's project's patch set.
    void setEditContext(EditContext* context) override;
    ~MelodyWidget() override;

    // For a widget built without an application: fills in the names of the project's patch set.
    // Not owned; shows the channel's instrument without making an edit.
    void setSettings(MelodyChannelSettings* settings);
    MelodyChannelSettings* settings() const { return m_settings; }
    // The names of the current patch set again (they follow a change of set), then the settings.
    void doUpdate();

private Q_SLOTS:
    void selectionChanged(int index);

private:
    void fillNames();

    Ui::MelodyWidget* ui;
    MelodyChannelSettings* m_settings = nullptr;
};
