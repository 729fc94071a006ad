// A source of interleaved stereo samples for the audio output.
#ifndef PRODUCER_H
#define PRODUCER_H

#include <atomic>

template <typename T>
class Producer
{
public:
    Producer() = default;
    virtual ~Producer() = default;
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    // count consecutive samples (left, right, ...) valid until the next call, or null for silence. Called
    // by the audio callback only: it must not block.
    virtual const T* next(int count) = 0;

    // Written by other threads while the callback reads it; sequentially consistent, so that a producer
    // can tell for sure when the callback has stopped using it.
    void activate() { _active.store(true); }
    void deactivate() { _active.store(false); }
    bool active() const { return _active.load(); }

private:
    std::atomic<bool> _active{true};
};

#endif
