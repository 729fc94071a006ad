/*
 * Checks the audio output's mixing, device names, error messages and life cycle on a pumped
 * backend in place of real hardware. Tests draw the sound themselves by calling pump(), where 64
 * frames come back as 128 samples, two per frame. The output is one shared instance reached
 * through instance(), so the fixture sets it up and destroys it around each test.
 */
#include "device/AudioOutput.h"
#include "device/PumpedAudioBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hands out a settable level and counts how often it was asked.
class LevelProducer : public Producer<short>
{
public:
    explicit LevelProducer(short level = 0)
        : level(level)
    {
    }
    // The returned buffer belongs to the producer and holds until the next call, which may
    // reallocate it.
    const short* next(int count) override
    {
        ++calls;
        _samples.assign(size_t(count), level);
        return _samples.data();
    }
    short level;
    int calls = 0;

private:
    std::vector<short> _samples;
};

// A library whose devices all only record.
class RecordingOnlyBackend : public PumpedAudioBackend
{
public:
    using PumpedAudioBackend::PumpedAudioBackend;
    // Refuses every index whatever names are listed, so a listed microphone is no candidate for
    // output.
    bool canPlay(int) const override { return false; }
};

class AudioOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record of messages already printed outlives an instance and could hide one that this
        // test expects.
        AudioOutput<short>::forgetReportedErrors();
        PumpedAudioBackend::install();
        output = AudioOutput<short>::instance();
    }
    void TearDown() override
    {
        // Asks for the instance again, because a test may have destroyed the one that output
        // points to. The backend is uninstalled only after that.
        AudioOutput<short>::instance()->destroy();
        PumpedAudioBackend::uninstall();
    }
    // Opened on the default device and started, 64 frames per buffer.
    PumpedAudioBackend& running()
    {
        output->init();
        output->open(output->defaultDevice(), 64);
        output->start();
        return *PumpedAudioBackend::current();
    }

    AudioOutput<short>* output = nullptr;
};

} // namespace

TEST_F(AudioOutputTest, SumsOfTwoProducersSaturateInsteadOfWrapping)
{
    struct SumCase { short a; short b; short expected; };
    // 30000 + 10000 is 40000, which has to stop at 32767 rather than wrap to -25536. 32767 + 1 is
    // the smallest step over the edge, and 1000 - 3000 shows that a sum in range stays exact.
    const SumCase cases[] = {
        {30000, 10000, 32767}, {-30000, -10000, -32768}, {1000, -3000, -2000}, {32767, 1, 32767}, {0, 0, 0},
    };
    PumpedAudioBackend& backend = running();
    LevelProducer a, b;
    output->producer(&a);
    output->producer(&b);
    for (const SumCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
        a.level = c.a;
        b.level = c.b;
        const std::vector<short> mixed = backend.pump(64);
        ASSERT_EQ(mixed.size(), 128u);
        for (short sample : mixed)
            ASSERT_EQ(sample, c.expected);
    }
}

TEST_F(AudioOutputTest, InactiveOrMissingProducersAreSilentAndNotAsked)
{
    PumpedAudioBackend& backend = running();
    LevelProducer a(500);
    output->producer(&a);
    EXPECT_EQ(output->producerB(), nullptr);
    EXPECT_EQ(backend.pump(64), std::vector<short>(128, 500));

    a.deactivate();
    const int callsBefore = a.calls;
    // The buffer keeps its full length and holds zeros; an empty result would mean a stopped
    // stream.
    EXPECT_EQ(backend.pump(64), std::vector<short>(128, 0));
    EXPECT_EQ(a.calls, callsBefore);
}

TEST_F(AudioOutputTest, AThirdProducerReplacesProducerB)
{
    LevelProducer a, b, c;
    output->producer(&a);
    output->producer(&b);
    // With both places taken, the newcomer goes to B and A stays.
    output->producer(&c);
    EXPECT_EQ(output->producerA(), &a);
    EXPECT_EQ(output->producerB(), &c);
}

TEST_F(AudioOutputTest, DeviceNamesAreMadeDistinct)
{
    struct NamesCase { std::vector<std::string> listed; std::vector<std::string> shown; };
    // Repeated names are numbered in list order, and B, which has no double, neither gets nor uses
    // up a number. O is the start of Out and is numbered with it, although the two differ.
    const NamesCase cases[] = {
        {{"X", "X", "X"}, {"X #1", "X #2", "X #3"}},
        {{"Out", "O"}, {"Out #1", "O #2"}},
        {{"Speakers", "Headphones"}, {"Speakers", "Headphones"}},
        {{"A", "B", "A"}, {"A #1", "B", "A #2"}},
    };
    for (const NamesCase& c : cases) {
        // The factory is replaced before the old instance goes, so the next one finds this case's
        // list. Index 0 is the default device, which is reported under its numbered name.
        AudioOutput<short>::setBackendFactory([&] { return std::make_unique<PumpedAudioBackend>(c.listed, 0); });
        AudioOutput<short>::instance()->destroy();
        AudioOutput<short>* fresh = AudioOutput<short>::instance();
        fresh->init();
        EXPECT_EQ(fresh->devices(), c.shown);
        EXPECT_EQ(fresh->defaultDevice(), c.shown.front());
    }
}

// A machine with nothing to play on (no device at all, or only a microphone) is told so in the program's own
// words, not in the library's "Invalid device", and once, not at every set-up.
TEST_F(AudioOutputTest, WithNoDeviceThatPlaysOpeningSaysSoOnceInTheProgramsWords)
{
    struct NoOutputCase { const char* name; std::vector<std::string> listed; int defaultDevice; };
    const NoOutputCase cases[] = {
        {"no device", {}, -1},
        {"a microphone only", {"USB Microphone"}, -1},
    };
    for (const NoOutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would print nothing, as the first has used up the one
        // message.
        AudioOutput<short>::forgetReportedErrors();
        AudioOutput<short>::setBackendFactory(
            [&] { return std::make_unique<RecordingOnlyBackend>(c.listed, c.defaultDevice); });
        output->destroy();
        output = AudioOutput<short>::instance();
        output->init();
        EXPECT_EQ(output->defaultDevice(), "");

        testing::internal::CaptureStderr();
        output->open(output->defaultDevice(), 1024);
        output->start();
        output->stop();
        output->destroy();
        // A second set-up within the same capture: one message is expected for both, although the
        // instance was destroyed in between.
        output = AudioOutput<short>::instance();
        output->init();
        output->open(output->defaultDevice(), 1024);
        output->start();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, std::string(AudioOutput<short>::kNoOutputMessage) + "\n");
        EXPECT_EQ(printed.find("PortAudio error"), std::string::npos);
        EXPECT_FALSE(output->isOpen());
        EXPECT_FALSE(output->isStarted());
    }
}

TEST_F(AudioOutputTest, AnUnknownDeviceNameIsRejectedAndNothingStarts)
{
    output->init();
    testing::internal::CaptureStderr();
    output->open("No such device", 1024);
    output->start();
    // One line for both calls: open() reports the name, and start() on the unopened output adds
    // nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "PortAudio error: Invalid device\n");
    EXPECT_FALSE(output->isStarted());
    EXPECT_TRUE(PumpedAudioBackend::current()->pump(64).empty());
}

TEST_F(AudioOutputTest, StoppingAStoppedStreamPrintsTheLibraryError)
{
    running();
    // This stop ends a running stream and comes before the capture, so only the second one is
    // checked for output.
    output->stop();
    testing::internal::CaptureStderr();
    output->stop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "PortAudio error: Stream is stopped\n");
}

TEST_F(AudioOutputTest, DestroyDropsProducersAndTheNextInstanceIsFresh)
{
    running();
    LevelProducer a;
    output->producer(&a);
    output->destroy();
    AudioOutput<short>* fresh = AudioOutput<short>::instance();
    EXPECT_EQ(fresh->producerA(), nullptr);
    EXPECT_FALSE(fresh->isInited());
    EXPECT_FALSE(fresh->isOpen());
    output = fresh;
}

TEST_F(AudioOutputTest, StopHaltsTheCallbackAndStartResumesIt)
{
    PumpedAudioBackend& backend = running();
    LevelProducer a(7);
    output->producer(&a);
    EXPECT_EQ(backend.pump(64).size(), 128u);
    output->stop();
    EXPECT_FALSE(output->isStarted());
    EXPECT_TRUE(backend.pump(64).empty());
    output->start();
    // 128 frames span two buffers of 64, and both have to be filled, which makes 256 samples.
    EXPECT_EQ(backend.pump(128), std::vector<short>(256, 7));
    EXPECT_EQ(backend.framesPerBuffer(), 64);
}
