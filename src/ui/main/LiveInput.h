// Live MIDI in the main window: the input with its polling thread, which channel a key, drum pad or bend
// is meant for, the count-off before a recording, and the take turned into one edit command.
#ifndef LIVEINPUT_H
#define LIVEINPUT_H

#include "midi/MIDIPoller.h"

#include <QHash>
#include <QObject>
#include <QTimer>

class Application;
class MainWindow;
class MIDIInput;
class MIDIPadsDialog;

class LiveInput : public QObject
{
    Q_OBJECT

public:
    // Opens the MIDI input (its first device, when there is one); the poller starts with start().
    LiveInput(MainWindow& window, Application* app);
    // Stops and joins the poller before the input is closed: no message is read after that.
    ~LiveInput() override;

    void start();
    // Stops and joins the poller, then closes the input; live keys still sound afterwards.
    void closeInput();
    // Stops the poller, changes the device and starts the poller again.
    void setMIDIDevice(int device);

    // The count-off before a recording starts at the next turn of the event loop.
    void startCountoff() { countoffTimer.start(0); }
    void cancelCountoff();
    bool countingOff() const { return countoffTimer.isActive(); }

    // A take that is not empty becomes one edit command.
    void takeRecording();

public Q_SLOTS:
    void handleMIDIMessage(long msg);
    void handleMIDISync();
    void keyOn(int key, int velocity);
    void keyOff(int key);
    void keyOnWithSync(int key, int velocity);
    void keyOffWithSync(int key);
    void padOn(int pad, int velocity);
    void padOff(int pad);
    void pitchChange(int pitch);
    void showPadsDialog();
    void storeMIDIPads();
    void countoffTimeout();

private:
    void stopPoller();
    // The status says so when the keys go to an audio output that was not found.
    void sayIfUnheard();
    // The channel a live key is meant for, or -1 when there is none.
    int liveChannel();

    MainWindow& mainWindow;
    Application* app;
    MIDIInput* midiInput;
    MIDIPoller midiPoller;
    QTimer countoffTimer;
    // Seconds of the count-off still to show.
    int countoffCounter = 3;
    MIDIPadsDialog* midiPadsDialog = nullptr;
    // Per live key held down, the channel it sounds on: it goes off there, whatever is in front by then.
    QHash<int, int> liveKeyChannels;
};

#endif
