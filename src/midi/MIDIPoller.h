// Reads the MIDI input on its own thread and hands every message to the GUI thread, then one sync per burst.
#ifndef VELLO_MIDI_MIDIPOLLER_H
#define VELLO_MIDI_MIDIPOLLER_H

#include <QThread>
#include <condition_variable>
#include <mutex>

class MIDIInput;

class MIDIPoller : public QThread {
    Q_OBJECT

public:
    // While a burst lasts the input is read again after this pause, so that a chord arrives whole.
    static constexpr int kBurstPauseMs = 5;
    // With nothing arriving the thread sleeps this long between reads instead of spinning. With no input
    // open it does not read at all: it waits to be stopped, since the owner opens a device only while the
    // thread is stopped.
    static constexpr int kIdlePauseMs = 2;

    // Polls MIDIInput::instance().
    explicit MIDIPoller(QObject* parent = nullptr);
    // Stops and joins the thread when the owner has not.
    ~MIDIPoller() override;

    // Asks the thread to end; it wakes from any pause at once, so the owner's wait is short.
    void stop();

public Q_SLOTS:
    void start(QThread::Priority priority = QThread::InheritPriority);

Q_SIGNALS:
    void receivedMessage(long msg);
    void sync();

protected:
    void run() override;

private:
    // Sleeps up to `ms` unless asked to stop; true when the thread must end.
    bool pauseUnlessStopped(int ms);
    // With no input open, waits for the stop and answers true; otherwise false at once.
    bool waitForStopUnlessOpen();

    MIDIInput* input_;
    // Standard primitives rather than Qt's, so that ThreadSanitizer sees every hand-over.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool inputOpen_ = false;
};

#endif
