#include "midi/MIDIPoller.h"

#include "midi/MIDIInput.h"

#include <chrono>

MIDIPoller::MIDIPoller(QObject* parent) : QThread(parent), input_(MIDIInput::instance()) {}

MIDIPoller::~MIDIPoller()
{
    stop();
    wait();
    // QThread::wait() joins through Qt's own lock; taking ours once more also orders the thread's last use of
    // the wake-up condition before its destruction for tools that only see standard primitives.
    std::lock_guard<std::mutex> lock(mutex_);
}

void MIDIPoller::start(QThread::Priority priority)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
        // Taken here, on the owner's thread: the input changes only while the thread is stopped.
        inputOpen_ = input_->isOpen();
    }
    QThread::start(priority);
}

void MIDIPoller::stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    wake_.notify_all();
}

bool MIDIPoller::pauseUnlessStopped(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
    return stop_;
}

bool MIDIPoller::waitForStopUnlessOpen()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (inputOpen_)
        return false;
    wake_.wait(lock, [this] { return stop_; });
    return true;
}

void MIDIPoller::run()
{
    // Nothing can arrive: reading again and again would only keep a core awake.
    if (waitForStopUnlessOpen())
        return;
    // Whether every message handed over has been followed by a sync; a run of the thread of its own.
    bool synced = true;
    bool stopping = pauseUnlessStopped(0);
    while (!stopping) {
        const QList<long> messages = input_->read();
        if (!messages.isEmpty()) {
            synced = false;
            for (long message : messages)
                Q_EMIT receivedMessage(message);
            stopping = pauseUnlessStopped(kBurstPauseMs);
            continue;
        }
        if (!synced) {
            Q_EMIT sync();
            synced = true;
        }
        stopping = pauseUnlessStopped(kIdlePauseMs);
    }
    // Keys already handed over must still reach the sound.
    if (!synced) {
        Q_EMIT sync();
        synced = true;
    }
}
