#pragma once

#include <QWidget>

class Application;
class CommandHost;
class MelodyChannelSettings;

namespace Ui {
class MelodyWidget;
}

// The editor of a YM2413 melody channel: which of the sixteen instruments of the project's patch set it
// plays (0 the song's user tone). A choice is an undoable edit of the channel's settings.
class MelodyWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MelodyWidget(QWidget* parent = nullptr, Application* application = nullptr);
    ~MelodyWidget() override;

    // For a widget built without an application: fills in the names of the project's patch set.
    void setApplication(Application* application);
    void setCommandHost(CommandHost* host) { m_host = host; }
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
    Application* m_application = nullptr;
    CommandHost* m_host = nullptr;
    MelodyChannelSettings* m_settings = nullptr;
};
