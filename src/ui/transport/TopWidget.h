// The transport bar at the top of the main window: MIDI input and pads, pattern or song mode with the
// front pattern, the position display, the status line, the seek bar, tempo and time signature, and the
// record, play, stop and upload buttons. It owns no playback: every action leaves as a signal.
#ifndef TOPWIDGET_H
#define TOPWIDGET_H

#include "model/Project.h"

#include <QWidget>

class Application;
class MIDIInput;
class QAbstractButton;
class QLabel;
class SeekWidget;
class TimeDisplayWidget;
namespace Ui {
class TopWidget;
}

class TopWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TopWidget(QWidget* parent = nullptr, Application* app = nullptr);
    ~TopWidget() override;

    void setApplication(Application* app);
    // Shows the project's front pattern, tempo, time signature and mode without emitting anything.
    void updateFromProject(const Project& project);
    // Beats. full: the project may have changed (every refresh but the frame's).
    void doUpdate(float position, bool full = true);
    void setStatusMessage(const QString& text);
    QString statusMessage() const;
    // Checks the mode's button and emits playModeChanged, as a click would.
    void setPlayMode(Project::PlayMode mode);
    void showUploadButton(bool show);
    // True while the play button offers pause.
    bool isPlaying() const { return playing; }

    SeekWidget* seekWidget() const;
    TimeDisplayWidget* positionDisplay() const;

Q_SIGNALS:
    void play(bool record);
    void pause();
    void stop();
    void patternChanged(int);
    void tempoChanged(int);
    void beatsPerBarChanged(int);
    void playModeChanged(Project::PlayMode);
    void midiDeviceSet(int);
    void seekClicked(float pos);
    void uploadClicked();
    void padsClicked();

private Q_SLOTS:
    void playPauseClicked();
    void stopClicked();
    void patModeSelected();
    void songModeSelected();
    void vellophoneStopped();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The play button offers play, or pause while playing; its icon and spoken name follow.
    void showPlaying(bool playing);
    // The upload button belongs to a direct hardware link with the Apex Direct profile.
    static bool uploadButtonWanted();

    Ui::TopWidget* ui;
    Application* app = nullptr;
    MIDIInput* midiInput;
    bool playing = false;
    QMetaObject::Connection stoppedConnection;
};

#endif
