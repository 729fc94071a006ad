#pragma once

#include <QWidget>

class Application;
class CommandHost;
class RhythmChannelSettings;

namespace Ui {
class RhythmWidget;
}

// The editor of a YM2413 rhythm channel: which of the chip's five drums it plays. A choice is an undoable
// edit of the channel's settings.
class RhythmWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RhythmWidget(QWidget* parent = nullptr, Application* application = nullptr);
    ~RhythmWidget() override;

    void setApplication(Application* application) { m_application = application; }
    void setCommandHost(CommandHost* host) { m_host = host; }
    // Not owned; shows the channel's drum without making an edit.
    void setSettings(RhythmChannelSettings* settings);
    RhythmChannelSettings* settings() const { return m_settings; }
    void doUpdate();

private Q_SLOTS:
    void selectionChanged(int index);

private:
    Ui::RhythmWidget* ui;
    Application* m_application = nullptr;
    CommandHost* m_host = nullptr;
    RhythmChannelSettings* m_settings = nullptr;
};
