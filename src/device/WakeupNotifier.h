// Wakes the thread that owns it from any other thread: post() from anywhere, woken() on the owner's
// thread. It goes through a kernel counter rather than Qt's event queue, so a thread that is not Qt's
// (the render thread) allocates nothing and nothing crosses threads inside Qt; ThreadSanitizer sees the
// hand-over.
#ifndef WAKEUP_NOTIFIER_H
#define WAKEUP_NOTIFIER_H

#include <QObject>

class QSocketNotifier;

class WakeupNotifier : public QObject
{
    Q_OBJECT

public:
    explicit WakeupNotifier(QObject* parent = nullptr);
    ~WakeupNotifier() override;

    // Any thread; posts made before the owner wakes are delivered as one woken().
    void post();

Q_SIGNALS:
    void woken();

private:
    void drain();

    int _fd = -1;
    QSocketNotifier* _notifier = nullptr;
};

#endif
