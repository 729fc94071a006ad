#include "midi/FakeMIDIBackend.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIPoller.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr long kSync = -1;
constexpr int kGenerousMs = 10000;

long noteOn(int key)
{
    return long(0x90 | (key << 8) | (100 << 16));
}

// Runs the test thread's event loop until `done` holds; the poller's queued signals arrive meanwhile.
bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(kGenerousMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

class MIDIPollerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend = new FakeMIDIBackend;
        backend->addDevice("Keys", true);
        MIDIInput::setBackend(backend);
        MIDIInput::instance()->init();
        poller = new MIDIPoller;
        // What the window's slots would see, in the order they see it, on this thread.
        QObject::connect(poller, &MIDIPoller::receivedMessage, &receiver, [this](long msg) { seen.append(msg); },
                         Qt::QueuedConnection);
        QObject::connect(poller, &MIDIPoller::sync, &receiver, [this] { seen.append(kSync); },
                         Qt::QueuedConnection);
    }
    void TearDown() override
    {
        poller->stop();
        poller->wait();
        delete poller;
        MIDIInput::destroy();
    }

    int syncs() const { return int(seen.count(kSync)); }

    FakeMIDIBackend* backend = nullptr;
    MIDIPoller* poller = nullptr;
    QObject receiver;
    QList<long> seen;
};

} // namespace

TEST_F(MIDIPollerTest, ABurstGivesEveryMessageInOrderThenOneSync)
{
    poller->start(QThread::InheritPriority);
    backend->push({noteOn(60), noteOn(64), noteOn(67)});
    ASSERT_TRUE(waitUntil([this] { return syncs() == 1; }));
    EXPECT_EQ(seen, QList<long>({noteOn(60), noteOn(64), noteOn(67), kSync}));

    backend->push({noteOn(72)});
    ASSERT_TRUE(waitUntil([this] { return syncs() == 2; }));
    EXPECT_EQ(seen, QList<long>({noteOn(60), noteOn(64), noteOn(67), kSync, noteOn(72), kSync}));
}

TEST_F(MIDIPollerTest, ABurstLongerThanOneReadStillEndsInASingleSync)
{
    QList<long> burst;
    for (int i = 0; i < 300; ++i)
        burst.append(noteOn(i % 128) + (long(i / 128) << 16));
    backend->push(burst);
    poller->start(QThread::InheritPriority);
    ASSERT_TRUE(waitUntil([this] { return syncs() == 1; }));
    QList<long> expected = burst;
    expected.append(kSync);
    EXPECT_EQ(seen, expected);
}

TEST_F(MIDIPollerTest, StopEndsTheThreadAndAStartedBurstStillSyncs)
{
    QList<long> burst;
    for (int i = 0; i < 10000; ++i)
        burst.append(noteOn(i % 128));
    backend->push(burst);
    QObject::connect(poller, &MIDIPoller::receivedMessage, &receiver, [this] { poller->stop(); },
                     Qt::QueuedConnection);
    poller->start(QThread::InheritPriority);
    ASSERT_TRUE(waitUntil([this] { return !seen.isEmpty(); }));
    ASSERT_TRUE(poller->wait(kGenerousMs));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_LT(seen.count() - 1, burst.size()) << "the thread must not drain the whole burst before stopping";
    EXPECT_EQ(seen.last(), kSync);
    EXPECT_EQ(syncs(), 1);
}

TEST_F(MIDIPollerTest, StartsAgainAfterAStop)
{
    poller->start(QThread::InheritPriority);
    poller->stop();
    ASSERT_TRUE(poller->wait(kGenerousMs));
    EXPECT_TRUE(seen.isEmpty());

    poller->start(QThread::InheritPriority);
    backend->push({noteOn(48)});
    ASSERT_TRUE(waitUntil([this] { return syncs() == 1; }));
    EXPECT_EQ(seen, QList<long>({noteOn(48), kSync}));
}

TEST_F(MIDIPollerTest, DestroyingARunningPollerJoinsIt)
{
    poller->start(QThread::InheritPriority);
    delete poller;
    poller = new MIDIPoller;
    EXPECT_FALSE(poller->isRunning());
}
