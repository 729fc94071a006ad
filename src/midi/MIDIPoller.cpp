#include "midi/MIDIPoller.h"

#include "midi/MIDIInput.h"

#include <chrono>

MIDIPoller::MIDIPoller(QObject* parent) : QThread(parent), input_(MIDIInput::instance()) {}

MIDIPoller::~MIDIPoller()
{
    stop();
    wait();
}

void MIDIPoller::start(QThread::Priority priority)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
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

void MIDIPoller::run()
{
    bool stopping = pauseUnlessStopped(0);
    while (!stopping) {
        const QList<long> messages = input_->read();
        if (!messages.isEmpty()) {
            synced_ = false;
            for (long message : messages)
                Q_EMIT receivedMessage(message);
            stopping = pauseUnlessStopped(kBurstPauseMs);
            continue;
        }
        if (!synced_) {
            Q_EMIT sync();
            synced_ = true;
        }
        stopping = pauseUnlessStopped(kIdlePauseMs);
    }
    // Keys already handed over must still reach the sound.
    if (!synced_) {
        Q_EMIT sync();
        synced_ = true;
    }
}
