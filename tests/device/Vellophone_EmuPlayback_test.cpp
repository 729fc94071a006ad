/*
 * Plays scripted songs through an emulated device and checks the samples that reach the output,
 * the position reported and the moments at which playback stops. A test builds the device and its
 * output with makeDevice, starts a song, then pumps buffers by hand, so song time advances by a
 * known number of frames instead of by the clock. The scripted engine's samples climb by one per
 * frame, which lets a test spot a skipped, repeated or foreign frame from the values alone. The
 * engine writes what it was asked to do into a shared Calls record, whose plain fields are read
 * under its mutex. Two tests at the end need no output and check how stored settings become buffer
 * sizes and equalizer values.
 */
#include "device/AudioOutput.h"
#include "device/PumpedAudioBackend.h"
#include "settings/VellophoneStudio.h"
#include "device/Vellophone_Emu.h"
#include "model/Project.h"
#include "device/support/DeviceTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using Vellophone_Studio::VellophoneApexPreset;

namespace {

// At 44,100 frames a second, 100 of these buffers make one second.
constexpr int kFrames = 441; // audio buffer: 441,000 frames are exactly 1000 buffers

// One emulated device with a scripted engine, the only producer of a hand-pumped output.
class EmuPlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        AudioOutput<short>::forgetReportedErrors();
        PumpedAudioBackend::install();
        // Has to be stored before makeDevice, since the device sizes its halves from this setting
        // when it is built.
        settings.set(Vellophone_Studio::AudioBufferSizeKey, kFrames);
    }
    void TearDown() override
    {
        // The output holds a plain pointer to the device as its producer, so it goes first. It is
        // null in a test that built a device without makeDevice.
        if (output)
            output->destroy();
        delete device;
        PumpedAudioBackend::uninstall();
    }
    // Lengths are in milliseconds: whole stream, intro, loop. A loop of 0 means the stream ends.
    void makeDevice(EmuEngine::TrackLengths lengths, int readBufferSize = 1)
    {
        // The device owns the engine, but the Calls record belongs to the fixture, so a test can
        // read it for as long as the device lives and beyond.
        device = new Vellophone_Emu(project, readBufferSize, std::make_unique<ScriptedEngine>(lengths, &calls));
        output = AudioOutput<short>::instance();
        output->init();
        output->open(output->defaultDevice(), kFrames);
        output->producer(device);
        output->start();
        backend = PumpedAudioBackend::current();
    }
    // Needs makeDevice first, for the backend. The result is interleaved stereo, so one buffer
    // gives 882 values.
    std::vector<short> pump(int buffers) { return pumpBuffers(*backend, {device}, buffers); }
    // Pumps until the engine's sound reaches the output (a restart may cost a buffer or two of silence).
    void pumpUntilSounding()
    {
        // Bounded, so a device that stays silent fails the test instead of hanging it.
        for (int i = 0; i < 8; ++i) {
            // The first sounding buffer is consumed here and not handed back. Position checks
            // after this call therefore start from one buffer already played, while the silent
            // buffers before it do not count.
            const std::vector<short> mixed = pump(1);
            if (!mixed.empty() && mixed.back() != 0)
                return;
        }
        // FAIL leaves this helper alone; the calling test runs on and reports its own failures
        // too.
        FAIL() << "no sound after play";
    }

    IsolatedSettings settings;
    Project project;
    ScriptedEngine::Calls calls;
    Vellophone_Emu* device = nullptr;
    AudioOutput<short>* output = nullptr;
    PumpedAudioBackend* backend = nullptr;
};

} // namespace

TEST_F(EmuPlaybackTest, PositionsFoldOverTheLoopAfterTheIntro)
{
    makeDevice({6000, 2000, 4000}); // intro 2 s, loop 4 s
    device->play(QByteArray("song"), VellophoneApexPreset, 0, 0, false);
    pumpUntilSounding();
    uint32_t previous = device->position();
    EXPECT_EQ(previous, uint32_t(kFrames));
    // 264,600 frames are 600 buffers; run 300 buffers past the first turn.
    std::vector<uint32_t> seen;
    // One buffer was played above, so these 899 bring the total to 900.
    for (int i = 1; i < 900; ++i) {
        pump(1);
        seen.push_back(device->position());
    }
    uint32_t highest = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The first entry was read after the second sounding buffer, hence i + 2. Entry 598 stands
        // for 600 buffers, 264,600 frames, and gives 88,200 + 176,400 % 176,400 = 88,200.
        const uint32_t frames = uint32_t(kFrames) * uint32_t(i + 2);
        const uint32_t expected = frames < 264600 ? frames : 88200 + (frames - 88200) % 176400;
        ASSERT_EQ(seen[i], expected) << "after " << frames << " frames";
        highest = std::max(highest, seen[i]);
    }
    EXPECT_LE(highest, 264599u);
    EXPECT_EQ(seen[598], 88200u); // 264,600 frames in: back at the loop start
}

TEST_F(EmuPlaybackTest, AStreamWithoutLoopStopsItselfAtItsEnd)
{
    // Ten seconds are 441,000 frames, so the end falls exactly on the edge of buffer 1000.
    makeDevice({10000, 10000, 0});
    QSignalSpy stopped(device, &Vellophone::stopped);
    device->play(QByteArray("song"), VellophoneApexPreset, 0, 0, false);
    pumpUntilSounding();
    pump(998); // 999 buffers: 440,559 frames
    EXPECT_TRUE(device->isPlaying());
    EXPECT_EQ(device->position(), 440559u);
    // The buffer that completes the stream also ends it; no further callback is needed for the
    // state to change.
    pump(1);
    EXPECT_FALSE(device->isPlaying());
    EXPECT_FALSE(device->active());
    EXPECT_EQ(device->position(), 0u);
    // The state changes during the pump, but the signal may reach this thread later, so the test
    // waits for it.
    ASSERT_TRUE(waitFor([&] { return stopped.count() == 1; }));
    EXPECT_EQ(device->position(), 0u);
    // The output goes on without the device's samples.
    EXPECT_EQ(backend->pump(kFrames), std::vector<short>(2 * kFrames, 0));
}

// A stream with no samples (a song with nothing in it) has neither length nor loop: it is over at once.
TEST_F(EmuPlaybackTest, AStreamWithNoLengthStopsItselfAtOnce)
{
    // Negative lengths must not be taken for a stream that runs on without end.
    makeDevice({-1, -1, -1});
    QSignalSpy stopped(device, &Vellophone::stopped);
    device->play(QByteArray("song"), VellophoneApexPreset, 0, 0, false);
    pump(1);
    EXPECT_FALSE(device->isPlaying());
    EXPECT_FALSE(device->active());
    ASSERT_TRUE(waitFor([&] { return stopped.count() == 1; }));
    EXPECT_EQ(device->position(), 0u);
}

TEST_F(EmuPlaybackTest, SoundNotRenderedInTimeIsACountedGapAndTheSongGoesOnAfterIt)
{
    makeDevice({100000, 100000, 0});
    device->play(QByteArray("song"), VellophoneApexPreset, 0, 0, false);
    pumpUntilSounding();
    std::vector<short> heard = pump(2);
    // The wait for the song's first half is no gap.
    EXPECT_EQ(device->lateRenders(), 0);

    std::vector<short> held;
    {
        // While this thread holds the gate the engine cannot render, so the callbacks below find
        // at most one finished half. The inner block releases it before pumping goes on; otherwise
        // the song could not recover.
        std::lock_guard<std::mutex> hold(calls.renderGate);
        for (int i = 0; i < 4; ++i) {
            const std::vector<short> chunk = backend->pump(kFrames);
            held.insert(held.end(), chunk.begin(), chunk.end());
        }
    }
    // At most the half rendered before the hold is heard; every later callback is a gap of silence.
    EXPECT_GE(device->lateRenders(), 3);
    // Ties the counter to what was heard: with 3 late callbacks, 3 * 882 = 2,646 values are zero
    // and the remaining 882 are song.
    EXPECT_EQ(std::count(held.begin(), held.end(), short(0)), 2 * kFrames * device->lateRenders());
    heard.insert(heard.end(), held.begin(), held.end());
    const std::vector<short> after = pump(3);
    heard.insert(heard.end(), after.begin(), after.end());

    // Nothing of the song was skipped: the frames heard follow each other across the gap.
    std::vector<short> frames;
    // Takes the left channel and drops the gap's zeros, leaving just the song's own frames to
    // compare.
    for (size_t i = 0; i < heard.size(); i += 2) {
        if (heard[i] != 0)
            frames.push_back(heard[i]);
    }
    // Makes sure there is enough sound on both sides of the gap; a nearly empty list would pass
    // the next loop without proving anything.
    ASSERT_GT(frames.size(), size_t(4 * kFrames));
    for (size_t i = 1; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], frames[i - 1] + 1) << i;
}

TEST_F(EmuPlaybackTest, PositionOnlyPlayCountsFromTheOffsetAndLoopsOverTheRange)
{
    makeDevice({1000, 0, 1000}); // a range stream looping from its start over 1 s
    device->play(QByteArray("range"), VellophoneApexPreset, 44100, 0, true);
    // With the last argument true, the data already begins at the range, so 44,100 moves the
    // reported position and the engine skips nothing.
    EXPECT_EQ(calls.skippedSamples.load(), 0);
    pumpUntilSounding();
    EXPECT_EQ(device->position(), 44100u + kFrames);
    pump(98); // 99 buffers: 43,659 frames
    EXPECT_EQ(device->position(), 44100u + 43659u);
    pump(1); // 44,100 frames: back to the start of the range
    EXPECT_EQ(device->position(), 44100u);
}

TEST_F(EmuPlaybackTest, PlayFromAnOffsetSkipsTheEngineThereAndCountsFromIt)
{
    makeDevice({60000, 60000, 0});
    device->play(QByteArray("song"), VellophoneApexPreset, 88200, 0, false);
    // Skips are counted in samples, two to a frame: 88,200 frames make 176,400.
    EXPECT_EQ(calls.skippedSamples.load(), 2 * 88200);
    const std::vector<short> first = pump(1);
    std::vector<short> sound = first;
    // The first buffer may still be silent. It adds nothing to the position, so the expected value
    // below is the same either way.
    if (sound.back() == 0)
        sound = pump(1);
    EXPECT_EQ(sound[0], ScriptedEngine::sampleAt(88200));
    EXPECT_EQ(device->position(), 88200u + kFrames);

    // Played again while playing (no seek in between): positions follow the new start.
    device->play(QByteArray("song"), VellophoneApexPreset, 44100, 0, false);
    pumpUntilSounding();
    EXPECT_EQ(device->position(), 44100u + kFrames);
}

TEST_F(EmuPlaybackTest, NothingOfTheOldSongIsHeardAfterANewPlay)
{
    makeDevice({60000, 60000, 0});
    device->play(QByteArray("first"), VellophoneApexPreset, 100000, 0, false);
    pumpUntilSounding();
    pump(3);
    device->play(QByteArray("second"), VellophoneApexPreset, 0, 0, false);
    // Six buffers hold at most 2,646 frames of the second song, so its climbing samples stay far
    // below the 10,000 used as the limit below.
    std::vector<short> heard = pump(6);
    const auto firstSound = std::find_if(heard.begin(), heard.end(), [](short s) { return s != 0; });
    ASSERT_NE(firstSound, heard.end());
    EXPECT_EQ(*firstSound, ScriptedEngine::sampleAt(0));
    for (auto it = firstSound; it != heard.end(); it += 2)
        ASSERT_LT(*it, 10000) << "a sample of the first song";
}

TEST_F(EmuPlaybackTest, TheEngineTakesThePCMModeOfTheProfilePlayed)
{
    makeDevice({60000, 60000, 0});
    // Two profiles in a row show that the mode is set anew by each play, not once when the device
    // is built. No buffer is pumped: the engine has the mode by the time play returns.
    device->play(QByteArray("song"), Vellophone_Studio::GenesisPreset, 0, 0, false);
    EXPECT_FALSE(calls.pcmDiscrete.load());
    device->play(QByteArray("song"), VellophoneApexPreset, 0, 0, false);
    EXPECT_TRUE(calls.pcmDiscrete.load());
}

TEST_F(EmuPlaybackTest, PauseKeepsThePlaceAndResumeGoesOnFromIt)
{
    makeDevice({60000, 60000, 0});
    device->play(QByteArray("song"), VellophoneApexPreset, 0, 0, false);
    pumpUntilSounding();
    pump(4);
    const std::vector<short> before = pump(1);
    const uint32_t position = device->position();
    device->pause();
    EXPECT_TRUE(device->isPaused());
    EXPECT_FALSE(device->isPlaying());
    // A paused device adds silence to the mix, and those frames must not move its position.
    EXPECT_EQ(backend->pump(kFrames), std::vector<short>(2 * kFrames, 0));
    EXPECT_EQ(device->position(), position);

    // Without arguments, play continues the paused song. Rendered sound has to survive the pause,
    // as the very next buffer must begin one step after the last sample heard.
    device->play();
    EXPECT_TRUE(device->isPlaying());
    const std::vector<short> after = pump(1);
    EXPECT_EQ(after[0], short(before.back() + 1));
    EXPECT_EQ(device->position(), position + kFrames);
}

TEST_F(EmuPlaybackTest, StopReturnsToZeroAndSaysSo)
{
    makeDevice({60000, 60000, 0});
    QSignalSpy stopped(device, &Vellophone::stopped);
    device->play(QByteArray("song"), VellophoneApexPreset, 0, 0, false);
    pumpUntilSounding();
    device->stop();
    // Unlike the end of a stream, a stop called from this thread has already sent its signal when
    // it returns.
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_FALSE(device->isPlaying());
    EXPECT_FALSE(device->active());
    EXPECT_EQ(device->position(), 0u);
}

TEST_F(EmuPlaybackTest, AnEndSeenBeforeANewPlayDoesNotStopTheNewSong)
{
    makeDevice({1000, 1000, 0});
    QSignalSpy stopped(device, &Vellophone::stopped);
    device->play(QByteArray("short"), VellophoneApexPreset, 0, 0, false);
    pumpUntilSounding();
    // The song lasts 100 buffers and one has been played, so this runs just past its end.
    pump(100);
    ASSERT_FALSE(device->isPlaying());
    // The end is still on its way to this thread when the next song starts.
    device->play(QByteArray("next"), VellophoneApexPreset, 0, 0, true);
    // The condition is never true, so the full wait passes and the pending end gets its chance to
    // arrive. Nothing is pumped meanwhile, so the new song cannot reach an end of its own.
    waitFor([] { return false; }, 200);
    EXPECT_TRUE(device->isPlaying());
    EXPECT_EQ(stopped.count(), 0);
}

TEST_F(EmuPlaybackTest, SeekSetsTheBaseAtTheProjectTempo)
{
    makeDevice({});
    project.setTempo(120);
    // The argument counts beats: 8 beats at 120 a minute last 4 s, which is 176,400 frames. The
    // tempo has to be set before the seek.
    device->setPosition(8);
    EXPECT_EQ(device->position(), 176400u);
}

TEST_F(EmuPlaybackTest, ANewDeviceHandsOutSilenceAndStaysAtZero)
{
    makeDevice({});
    // A device that has not played yet is active, whereas one that was stopped or failed to load
    // is not.
    EXPECT_TRUE(device->active());
    EXPECT_EQ(device->framesPerHalf(), kFrames);
    EXPECT_EQ(pump(4), std::vector<short>(8 * kFrames, 0));
    EXPECT_EQ(device->position(), 0u);
}

TEST_F(EmuPlaybackTest, ALoadErrorIsPrintedAndLeavesTheDeviceSilent)
{
    auto engine = std::make_unique<ScriptedEngine>(EmuEngine::TrackLengths{1000, 1000, 0}, &calls);
    // Set before the move below, after which the engine belongs to the device. No output is
    // opened, since the failure shows within play itself.
    engine->failLoad = "Wrong file type for this emulator";
    device = new Vellophone_Emu(project, 1, std::move(engine));
    testing::internal::CaptureStderr();
    device->play(QByteArray("junk"), VellophoneApexPreset, 0, 0, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Wrong file type for this emulator\n");
    EXPECT_FALSE(device->isPlaying());
    EXPECT_FALSE(device->active());
}

TEST(EmuBufferSizes, HalvesFollowTheStoredSizes)
{
    ensureCoreApplication();
    struct SizeCase { QVariant audio; int readBuffers; int framesPerHalf; };
    // The expected half is the audio size times the read buffers. An unset, zero or negative size
    // falls back to 1,024, so -5 with 2 gives 2,048; a count of 0 works as 1, so 512 stays 512.
    const SizeCase cases[] = {
        {QVariant(), 1, 1024}, {256, 4, 1024}, {0, 1, 1024}, {-5, 2, 2048}, {512, 0, 512},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.audio.toString().toStdString());
        IsolatedSettings settings;
        // The first case leaves the key out of the settings altogether, which is not the same as
        // storing an empty value.
        if (c.audio.isValid())
            settings.set(Vellophone_Studio::AudioBufferSizeKey, c.audio);
        Project project;
        Vellophone_Emu device(project, c.readBuffers, std::make_unique<ScriptedEngine>(EmuEngine::TrackLengths{}));
        EXPECT_EQ(device.framesPerHalf(), c.framesPerHalf);
    }
}

TEST(EmuEqualizer, SettingsMapToBassCutOffAndTrebleGain)
{
    ensureCoreApplication();
    struct EqualizerCase { int bass; int treble; double bassHz; double trebleDb; };
    // More bass means a lower cut-off: 8,194 Hz at -100, 92 Hz at 0, 3 Hz at 100. Treble is
    // lopsided, reaching 5 dB upwards but -50 dB downwards, where -50 gives -25. Values beyond the
    // range are held at its edge, so 400 acts as 100.
    const EqualizerCase cases[] = {
        {0, 0, 92, 0}, {100, 100, 3, 5}, {-100, -100, 8194, -50}, {50, -50, 11, -25}, {400, 400, 3, 5},
    };
    for (const EqualizerCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bass) + "/" + std::to_string(c.treble));
        IsolatedSettings settings;
        settings.set(Vellophone_Studio::EqualizerBassKey, c.bass);
        settings.set(Vellophone_Studio::EqualizerTrebleKey, c.treble);
        Project project;
        // Declared before the device so that it is destroyed after it; the engine inside keeps a
        // pointer to this record.
        ScriptedEngine::Calls calls;
        Vellophone_Emu device(project, 1, std::make_unique<ScriptedEngine>(EmuEngine::TrackLengths{}, &calls));
        std::lock_guard<std::mutex> lock(calls.mutex);
        // Nothing has been played, so the equalizer must already be applied when the device is
        // built.
        EXPECT_EQ(calls.bassHz, c.bassHz);
        EXPECT_EQ(calls.trebleDb, c.trebleDb);
    }
}

// A song compiled again while it plays (a channel muted or turned) carries on where the old one was.
TEST_F(EmuPlaybackTest, ResumeCarriesOnWhereTheSongWas)
{
    makeDevice({60000, 60000, 0});
    device->play(QByteArray("song"), VellophoneApexPreset, 0, 0, false);
    pumpUntilSounding();
    pump(20);
    const uint32_t reached = device->position();
    // The fourth argument is the place to carry on from, counted from the offset in the third.
    // With an offset of 0 it equals the position itself.
    device->resume(QByteArray("remixed"), VellophoneApexPreset, 0, int(reached), false);
    {
        std::lock_guard<std::mutex> lock(calls.mutex);
        EXPECT_EQ(calls.loads.back(), QByteArray("remixed"));
    }
    // Checked before any pump: the position must not dip to the start while the new stream is
    // prepared.
    EXPECT_EQ(device->position(), reached);
    const std::vector<short> heard = pump(2);
    const auto first = std::find_if(heard.begin(), heard.end(), [](short s) { return s != 0; });
    ASSERT_NE(first, heard.end());
    EXPECT_EQ(*first, ScriptedEngine::sampleAt(reached));
    EXPECT_TRUE(device->isPlaying());
}

TEST_F(EmuPlaybackTest, ResumeOfARangeKeepsCountingFromTheRangeStart)
{
    makeDevice({1000, 0, 1000}); // a range stream looping over 1 s
    device->play(QByteArray("range"), VellophoneApexPreset, 44100, 0, true);
    pumpUntilSounding();
    pump(50);
    const uint32_t reached = device->position();
    ASSERT_GT(reached, 44100u);
    // After 51 buffers the position is 44,100 + 22,491 = 66,591. The range's stream starts at its
    // own frame 0, so the place within it is 22,491, and that frame's sample is the one expected
    // next.
    const int into = int(reached) - 44100;
    device->resume(QByteArray("remixed range"), VellophoneApexPreset, 44100, into, true);
    EXPECT_EQ(device->position(), reached);
    const std::vector<short> heard = pump(2);
    const auto first = std::find_if(heard.begin(), heard.end(), [](short s) { return s != 0; });
    ASSERT_NE(first, heard.end());
    EXPECT_EQ(*first, ScriptedEngine::sampleAt(into));
    // Still a range: it folds back to its start after its own length.
    const uint32_t now = device->position();
    // Runs two buffers past the fold. If both buffers above sounded, now is 67,473: 47 buffers
    // lead to 88,200, and the two after it end at 44,982, below now but still inside the range.
    pump(int((88200u - now) / kFrames) + 2);
    EXPECT_LT(device->position(), now);
    EXPECT_GE(device->position(), 44100u);
}

// A mix change while the song plays (a dial turned notch by notch) is heard with no sample of silence the
// song does not have: the output that asks for sound while the new stream is being loaded and run to the
// place still gets the song, and the new stream follows on from it, frame after frame.
TEST_F(EmuPlaybackTest, MixChangesWhilePlayingLeaveNoSilenceAndSkipNothing)
{
    struct MixCase {
        const char* name;
        int offset;
        bool positionOnly;
    };
    const MixCase cases[] = {{"song", 0, false}, {"looped range", 44100, true}};
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Either stream lasts 100 s, far longer than the test plays, so no end or fold disturbs
        // the comparison.
        makeDevice({100000, c.positionOnly ? 0 : 100000, c.positionOnly ? 100000 : 0});
        device->play(QByteArray("song"), VellophoneApexPreset, c.offset, 0, c.positionOnly);
        pumpUntilSounding();
        std::vector<short> heard = pump(2);
        const auto hear = [&heard](const std::vector<short>& chunk) {
            heard.insert(heard.end(), chunk.begin(), chunk.end());
        };
        for (int change = 0; change < 20; ++change) {
            // A half must be ready before the change; otherwise a late render caused by the test's
            // own pace would be counted against the device.
            ASSERT_TRUE(device->waitUntilReadable(20000));
            {
                std::lock_guard<std::mutex> lock(calls.mutex);
                // Pumps a buffer in the middle of the engine's skip, when the new stream is not
                // ready yet. The place passed to resume below is then already one buffer old, and
                // the new stream still has to join without repeating that buffer.
                calls.duringSkip = [&] { hear(backend->pump(kFrames)); };
            }
            const int reached = int(device->position());
            device->resume(QByteArray("remixed"), VellophoneApexPreset, c.offset, reached - c.offset, c.positionOnly);
            // One to three buffers between changes, so that they do not come at one fixed
            // distance.
            hear(pump(1 + change % 3));
        }
        EXPECT_EQ(std::count(heard.begin(), heard.end(), short(0)), 0);
        EXPECT_EQ(device->lateRenders(), 0);
        // Each sample doubles as the index of the frame after it, so a lost or repeated frame at a
        // join breaks the chain at that spot.
        for (size_t i = 2; i < heard.size(); i += 2)
            ASSERT_EQ(heard[i], ScriptedEngine::sampleAt(heard[i - 2])) << "frame " << i / 2;
        // The extra buffer is the one pumpUntilSounding consumed, which is not in heard.
        EXPECT_EQ(device->position(), uint32_t(c.offset) + uint32_t(heard.size() / 2) + kFrames);
        EXPECT_TRUE(device->isPlaying());
        // The next case calls makeDevice again, which overwrites both pointers. They are cleared
        // so that TearDown does not release them a second time if that case fails early or the
        // loop ends.
        output->destroy();
        output = nullptr;
        delete device;
        device = nullptr;
    }
}
