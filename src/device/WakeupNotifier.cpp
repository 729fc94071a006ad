/*
 * An eventfd counter carries each wake-up: post() adds one, the notifier fires in the owner's
 * event loop, and drain() empties it and emits woken().
 */
#include "device/WakeupNotifier.h"

#include <QSocketNotifier>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

WakeupNotifier::WakeupNotifier(QObject* parent)
    : QObject(parent)
    , _fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (_fd < 0)
        return;
    _notifier = new QSocketNotifier(qintptr(_fd), QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &WakeupNotifier::drain);
}

WakeupNotifier::~WakeupNotifier()
{
    // Goes before the close, so the notifier never watches a closed descriptor.
    delete _notifier;
    if (_fd >= 0)
        ::close(_fd);
}

void WakeupNotifier::post()
{
    if (_fd < 0)
        return;
    const uint64_t one = 1;
    // Only fails when the counter is full, and then a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t written = ::write(_fd, &one, sizeof one);
}

void WakeupNotifier::drain()
{
    uint64_t count = 0;
    // One read resets the counter: three posts read as 3 and emit once.
    if (::read(_fd, &count, sizeof count) == ssize_t(sizeof count) && count > 0)
        Q_EMIT woken();
}
