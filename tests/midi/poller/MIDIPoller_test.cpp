/*
 * Runs a MIDIPoller thread against a fake backend and checks the exact sequence of messages and
 * syncs it emits. The fixture sets up the backend and the input before it creates the poller, then
 * connects both signals directly, so that a Collector records them on the thread that emits them.
 * A test pushes messages, blocks on the Collector until enough has arrived and compares a snapshot
 * of the whole record. The waits for signals have a time limit, so a silent poller fails the test
 * instead of hanging it there.
 */
#include "midi/FakeMIDIBackend.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIPoller.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Marks a sync in the recorded list. The values from noteOn are positive, so -1 cannot be taken
// for a message.
constexpr long kSync = -1;
// Reached only when a test fails: a wait returns as soon as its condition holds.
constexpr auto kGenerous = std::chrono::seconds(10);

// Status in the low byte, then the key, then velocity 100: noteOn(60) is 0x643C90.
long noteOn(int key)
{
    return long(0x90 | (key << 8) | (100 << 16));
}

// Records the signals on the poller thread itself, in the order they are emitted. (The window receives them
// queued, which keeps that order; collecting them here keeps the test free of Qt's unseen locks, so that
// ThreadSanitizer judges only the poller.)
class Collector {
public:
    void add(long msg)
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.append(msg);
        changed.notify_all();
    }
    bool waitForSyncs(int count)
    {
        // wait_for gives up the mutex while it blocks, so add() can get in. It also tests the
        // condition before blocking, so signals that came before this call count.
        std::unique_lock<std::mutex> lock(mutex);
        // Counts from the start of the test, not from the last call: a second burst waits for 2.
        return changed.wait_for(lock, kGenerous, [&] { return seen.count(kSync) >= count; });
    }
    bool waitForAny()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kGenerous, [&] { return !seen.isEmpty(); });
    }
    // Returns a copy made under the lock, since the poller thread may append while the test
    // compares.
    QList<long> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    QList<long> seen;
};

class MIDIPollerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend = new FakeMIDIBackend;
        // The device is there before init() runs, so that init() finds an input to open.
        backend->addDevice("Keys", true);
        MIDIInput::setBackend(backend);
        MIDIInput::instance()->init();
        poller = new MIDIPoller;
        // The context object lives on the test's thread, so a default connection would queue the
        // call for an event loop. A direct one runs it inside the emit.
        QObject::connect(poller, &MIDIPoller::receivedMessage, poller, [this](long msg) { collector.add(msg); },
                         Qt::DirectConnection);
        QObject::connect(poller, &MIDIPoller::sync, poller, [this] { collector.add(kSync); },
                         Qt::DirectConnection);
    }
    void TearDown() override
    {
        // The thread has to be joined before the poller goes, and before the input it reads from
        // is destroyed.
        poller->stop();
        poller->wait();
        delete poller;
        MIDIInput::destroy();
    }

    FakeMIDIBackend* backend = nullptr;
    MIDIPoller* poller = nullptr;
    Collector collector;
};

} // namespace

TEST_F(MIDIPollerTest, ABurstGivesEveryMessageInOrderThenOneSync)
{
    poller->start(QThread::InheritPriority);
    backend->push({noteOn(60), noteOn(64), noteOn(67)});
    ASSERT_TRUE(collector.waitForSyncs(1));
    EXPECT_EQ(collector.snapshot(), QList<long>({noteOn(60), noteOn(64), noteOn(67), kSync}));

    backend->push({noteOn(72)});
    ASSERT_TRUE(collector.waitForSyncs(2));
    EXPECT_EQ(collector.snapshot(), QList<long>({noteOn(60), noteOn(64), noteOn(67), kSync, noteOn(72), kSync}));
}

TEST_F(MIDIPollerTest, ABurstLongerThanOneReadStillEndsInASingleSync)
{
    QList<long> burst;
    // The added term raises the velocity every 128 messages, so repeated keys still differ: i =
    // 130 gives key 2 with velocity 101. A lost or swapped message therefore shows.
    for (int i = 0; i < 300; ++i)
        burst.append(noteOn(i % 128) + (long(i / 128) << 16));
    // Pushed before the start, so the whole burst is already waiting at the first read.
    backend->push(burst);
    poller->start(QThread::InheritPriority);
    ASSERT_TRUE(collector.waitForSyncs(1));
    QList<long> expected = burst;
    expected.append(kSync);
    EXPECT_EQ(collector.snapshot(), expected);
}

TEST_F(MIDIPollerTest, StopEndsTheThreadWithinABurstAndStillSyncs)
{
    QList<long> burst;
    for (int i = 0; i < 1000; ++i)
        burst.append(noteOn(i % 128));
    backend->push(burst);
    // Connected after the Collector's slot, so the first message is recorded before the stop. The
    // stop comes from the poller's own thread, and again with each further message it emits.
    QObject::connect(poller, &MIDIPoller::receivedMessage, poller, [this] { poller->stop(); },
                     Qt::DirectConnection);
    poller->start(QThread::InheritPriority);
    ASSERT_TRUE(collector.waitForAny());
    ASSERT_TRUE(poller->wait(QDeadlineTimer(std::chrono::duration_cast<std::chrono::milliseconds>(kGenerous))));
    const QList<long> seen = collector.snapshot();
    EXPECT_EQ(seen.size(), MIDIInput::kBufferSize + 1) << "one read is handed over, then the thread ends";
    EXPECT_EQ(seen.last(), kSync);
    EXPECT_EQ(seen.count(kSync), 1);
    // The rest of the 1000 messages stay with the backend.
    EXPECT_GT(backend->pending(), 0);
}

TEST_F(MIDIPollerTest, StartsAgainAfterAStop)
{
    poller->start(QThread::InheritPriority);
    // May come before the new thread has begun to run, and must still end it.
    poller->stop();
    ASSERT_TRUE(poller->wait(QDeadlineTimer(std::chrono::duration_cast<std::chrono::milliseconds>(kGenerous))));
    EXPECT_TRUE(collector.snapshot().isEmpty());

    // The earlier stop must not carry over, or this run would end before it delivers the message.
    poller->start(QThread::InheritPriority);
    backend->push({noteOn(48)});
    ASSERT_TRUE(collector.waitForSyncs(1));
    EXPECT_EQ(collector.snapshot(), QList<long>({noteOn(48), kSync}));
}

TEST_F(MIDIPollerTest, DestroyingARunningPollerJoinsIt)
{
    poller->start(QThread::InheritPriority);
    backend->push({noteOn(60)});
    ASSERT_TRUE(collector.waitForSyncs(1));
    // No stop first: Qt aborts the program when a running QThread is destroyed, so the destructor
    // has to end and join the thread itself.
    delete poller;
    // Gives TearDown a valid poller to stop and delete.
    poller = new MIDIPoller;
    EXPECT_FALSE(poller->isRunning());
}

// With no input open nothing can arrive: the thread must not read (and wake a core) over and over, yet a stop
// still ends it at once.
TEST(MIDIPollerWithoutDevice, WaitsForTheStopWithoutReading)
{
    for (const bool openFails : {false, true}) {
        SCOPED_TRACE(openFails ? "the device would not open" : "no input device");
        auto* backend = new FakeMIDIBackend;
        if (openFails) {
            backend->addDevice("Keys", true);
            backend->setOpenFails(true);
        }
        MIDIInput::setBackend(backend);
        MIDIInput::instance()->init();
        ASSERT_FALSE(MIDIInput::instance()->isOpen());
        {
            // The inner scope destroys the poller before the input is destroyed.
            MIDIPoller poller;
            poller.start(QThread::InheritPriority);
            // An idle poller reads every few milliseconds; this one must not read at all.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            // Ends early at the first read, so a failure does not take the full 300 ms.
            while (backend->readCount() == 0 && std::chrono::steady_clock::now() < until)
                QThread::yieldCurrentThread();
            EXPECT_EQ(backend->readCount(), 0);
            EXPECT_TRUE(poller.isRunning());
            poller.stop();
            ASSERT_TRUE(poller.wait(QDeadlineTimer(std::chrono::duration_cast<std::chrono::milliseconds>(kGenerous))));
        }
        // Checked again because shutting down must not read either.
        EXPECT_EQ(backend->readCount(), 0);
        MIDIInput::destroy();
    }
}
