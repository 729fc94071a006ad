// Holds the two producers that the audio output sums.
#ifndef CONSUMER_H
#define CONSUMER_H

#include "device/Producer.h"

#include <atomic>

template <typename T>
class Consumer
{
public:
    Consumer() = default;
    virtual ~Consumer() = default;
    Consumer(const Consumer&) = delete;
    Consumer& operator=(const Consumer&) = delete;

    // The first becomes producer A; every later one producer B, replacing an earlier B.
    void producer(Producer<T>* producer)
    {
        if (!_producerA.load(std::memory_order_acquire))
            _producerA.store(producer, std::memory_order_release);
        else
            _producerB.store(producer, std::memory_order_release);
    }

    Producer<T>* producerA() const { return _producerA.load(std::memory_order_acquire); }
    Producer<T>* producerB() const { return _producerB.load(std::memory_order_acquire); }

    const T* consumeA(int count) const { return consume(producerA(), count); }
    const T* consumeB(int count) const { return consume(producerB(), count); }

protected:
    void clearProducers()
    {
        _producerA.store(nullptr, std::memory_order_release);
        _producerB.store(nullptr, std::memory_order_release);
    }

private:
    static const T* consume(Producer<T>* producer, int count) { return producer ? producer->next(count) : nullptr; }

    // Read by the audio callback.
    std::atomic<Producer<T>*> _producerA{nullptr};
    std::atomic<Producer<T>*> _producerB{nullptr};
};

#endif
