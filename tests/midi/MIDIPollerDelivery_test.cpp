// The poller's signals as the main window receives them: queued to the thread of the receiver, in order.
// (Qt's event queue is not built for ThreadSanitizer, so this runs with the plain sanitizers only.)
#include "midi/FakeMIDIBackend.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIPoller.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr long kSync = -1;

class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app = new QCoreApplication(argc, argv); }
    void TearDown() override { delete app; }

private:
    int argc = 1;
    char name[9] = "delivery";
    char* argv[2] = {name, nullptr};
    QCoreApplication* app = nullptr;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

// Runs this thread's event loop until `done` holds; the queued signals arrive meanwhile.
bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

TEST(MIDIPollerDelivery, ChordArrivesOnTheReceiversThreadThenOneSync)
{
    auto* backend = new FakeMIDIBackend;
    backend->addDevice("Keys", true);
    MIDIInput::setBackend(backend);
    MIDIInput::instance()->init();
    {
        MIDIPoller poller;
        QObject window;
        QList<long> seen;
        bool onWindowThread = true;
        QObject::connect(&poller, &MIDIPoller::receivedMessage, &window, [&](long msg) {
            onWindowThread = onWindowThread && QThread::currentThread() == window.thread();
            seen.append(msg);
        });
        QObject::connect(&poller, &MIDIPoller::sync, &window, [&] { seen.append(kSync); });
        poller.start(QThread::InheritPriority);
        const QList<long> chord = {0x643C90, 0x644090, 0x644390};
        backend->push(chord);
        ASSERT_TRUE(waitUntil([&] { return seen.contains(kSync); }));
        EXPECT_EQ(seen, chord + QList<long>({kSync}));
        EXPECT_TRUE(onWindowThread);
        poller.stop();
        poller.quit();
        EXPECT_TRUE(poller.wait(10000));
    }
    MIDIInput::destroy();
}
