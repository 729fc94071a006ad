/*
 * Makes play requests overlap with the worker that compiles them, with device setup and with
 * shutdown. AudioThread keeps pulling sound in the background, while CompileGate holds a worker at
 * the start of its compile so that the overlap happens on every run. The tests then check which
 * request won, or that the output is gone.
 */
#include "support/AppTest.h"

#include "device/PumpedAudioBackend.h"
#include "model/Pattern.h"

#include <atomic>
#include <thread>

namespace {

// PortAudio's thread, played by hand: pulls from the output until told to stop.
class AudioThread
{
public:
    // The thread starts inside the initializer and reads _running at once, so _running has to be
    // declared before _thread.
    AudioThread()
        : _thread([this] {
            while (_running.load())
                if (PumpedAudioBackend* backend = PumpedAudioBackend::current(); backend && backend->pump(256).empty())
                    std::this_thread::yield();
        })
    {
    }
    ~AudioThread()
    {
        // The flag must fall before the join, or the loop would never end and the join would never
        // return.
        _running.store(false);
        _thread.join();
    }

private:
    std::atomic<bool> _running{true};
    std::thread _thread;
};

class WorkerTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Both roles emulated: two devices, two producers, one callback.
        store().setValue(Vellophone_Studio::NumberOfVellophonesKey, 2);
        makeApp();
        fillSixteenBeatSong(app->project());
    }
};

} // namespace

TEST_F(WorkerTest, RapidRequestsLeaveTheLastOneInForce)
{
    Pattern* pattern = app->project().getPattern(0);
    {
        // The inner block ends the audio thread before the final state is checked.
        AudioThread audio;
        for (int request = 0; request < 20; ++request) {
            switch (request % 6) {
            case 0:
                app->play();
                break;
            case 1:
                // Requests 1, 7, 13 and 19 seek to beats 1, 7, 13 and 3 (19 % 16).
                app->setPosition(float(request % 16));
                break;
            case 2:
                app->play(*pattern, 4.0f, 8.0f);
                break;
            case 3:
                app->stop();
                break;
            case 4:
                app->play(2.0f, 6.0f);
                app->keyOn(app->project().getChannel(0), 60, 100);
                app->midiSync();
                break;
            case 5:
                app->pause();
                break;
            }
            QCoreApplication::processEvents();
            (void)app->position();
        }
        // The twentieth request was a range of the pattern (request 19 % 6 == 1 is a seek, 18 a play).
        app->waitForWorkers();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->isPlaying());
    EXPECT_FALSE(app->paused());
}

TEST_F(WorkerTest, ASetupDuringACompileWaitsAndDropsIt)
{
    CompileGate gate(*app);
    app->play();
    gate.waitForWorker();
    // setupVellophone() waits for the worker, which waits at the gate. Opening it from this thread
    // after the call would never be reached, so another thread does it.
    std::thread opener([&gate] { gate.open(); });
    app->setupVellophone();
    opener.join();
    EXPECT_FALSE(app->isPlaying());

    // The new devices play.
    AudioThread audio;
    app->play();
    app->waitForWorkers();
    EXPECT_TRUE(app->isPlaying());
}

TEST_F(WorkerTest, QuittingDuringACompileEndsCleanly)
{
    // On the heap so that it can be stopped before the application and its output are destroyed,
    // while the gate declared after it still stands.
    AudioThread* audio = new AudioThread;
    CompileGate gate(*app);
    app->play(*app->project().getPattern(0), 0.0f, 8.0f);
    gate.waitForWorker();
    std::thread opener([&gate] { gate.open(); });
    delete audio;
    app.reset();
    opener.join();
    EXPECT_EQ(output(), nullptr);
}
