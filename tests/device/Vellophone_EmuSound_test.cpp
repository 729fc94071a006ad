// The emulated device with the real engine, drained through the hand-pumped output.
#include "device/AudioOutput.h"
#include "device/PumpedAudioBackend.h"
#include "settings/VellophoneStudio.h"
#include "device/Vellophone_Emu.h"
#include "model/PCMChannelSettings.h"
#include "model/Project.h"
#include "vgm/VGMStream.h"
#include "device/support/DeviceTestSupport.h"
#include "device/support/SoundCheck.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>

using namespace Vellophone_Studio;

namespace {

constexpr int kFrames = 1024;

// The output, on the hand-pumped backend, pulling from the device alone.
AudioOutput<short>* startOutput(Vellophone_Emu* device)
{
    AudioOutput<short>* output = AudioOutput<short>::instance();
    output->init();
    output->open(output->defaultDevice(), kFrames);
    output->producer(device);
    output->start();
    return output;
}

class EmuSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        AudioOutput<short>::forgetReportedErrors();
        PumpedAudioBackend::install();
        device = new Vellophone_Emu(project, 1);
        output = startOutput(device);
        backend = PumpedAudioBackend::current();
    }
    void TearDown() override
    {
        output->destroy();
        delete device;
        PumpedAudioBackend::uninstall();
    }
    std::vector<short> pumpSeconds(double seconds)
    {
        return pumpBuffers(*backend, {device}, int(seconds * 44100 / kFrames) + 1);
    }

    IsolatedSettings settings;
    Project project;
    Vellophone_Emu* device = nullptr;
    AudioOutput<short>* output = nullptr;
    PumpedAudioBackend* backend = nullptr;
};

} // namespace

TEST_F(EmuSoundTest, AOneNoteSongSoundsAtItsPitchForItsLengthAndThenStops)
{
    const QByteArray song = oneNoteFMSong(project);
    QSignalSpy stopped(device, &Vellophone::stopped);
    device->play(song, VellophoneApexPreset, 0, 0, false);
    const std::vector<short> heard = pumpSeconds(2.5);

    const SoundRegion note = firstSound(heard);
    ASSERT_TRUE(note.found);
    EXPECT_LT(note.firstFrame, size_t(3 * kFrames)) << "the note starts with the song";
    const double seconds = double(note.lastFrame - note.firstFrame) / 44100.0;
    EXPECT_NEAR(seconds, 1.0, 0.1);
    const double hz = measuredFrequency(heard, note.firstFrame + 4410, 22050, 440.0);
    EXPECT_NEAR(centsBetween(hz, 440.0), 0.0, 5.0) << hz << " Hz";

    // The song is 2 s long and does not loop.
    EXPECT_TRUE(waitFor([&] { return stopped.count() == 1; }));
    EXPECT_FALSE(device->isPlaying());
}

TEST_F(EmuSoundTest, ACompiledSongWithALoopFoldsItsPositions)
{
    // Three one-bar placements at tempo 120 (2 s each), looping from the second: intro 2 s, loop 4 s.
    oneNoteFMSong(project);
    project.playlist().addItem(4.0f, 0);
    project.playlist().addItem(8.0f, 0);
    project.playlist().setLoopOffset(4.0f);
    VGMStream compiler(VellophoneApexPreset);
    const QByteArray song = compiler.compile(project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
    device->play(song, VellophoneApexPreset, 0, 0, false);

    uint32_t frames = 0;
    uint32_t highest = 0;
    bool folded = false;
    for (int i = 0; i < 350; ++i) {
        const std::vector<short> heard = pumpBuffers(*backend, {device}, 1);
        if (device->position() == 0 && frames == 0)
            continue; // the stream had not reached the output yet
        frames += kFrames;
        const uint32_t expected = frames < 264600 ? frames : 88200 + (frames - 88200) % 176400;
        ASSERT_EQ(device->position(), expected) << "after " << frames << " frames";
        highest = std::max(highest, expected);
        folded = folded || frames >= 264600;
    }
    EXPECT_TRUE(folded);
    EXPECT_LE(highest, 264599u);
    EXPECT_TRUE(device->isPlaying());
}

TEST_F(EmuSoundTest, ALiveKeySoundsUntilItIsReleased)
{
    makeSineFMChannel(project, 0);
    device->keyOn(project, Channel::FM, *project.getChannel(0).settings(), 57, 100);
    device->sync();
    const std::vector<short> held = pumpSeconds(0.5);
    const SoundRegion note = firstSound(held);
    ASSERT_TRUE(note.found);
    EXPECT_NEAR(centsBetween(measuredFrequency(held, note.firstFrame + 2205, 8820, 440.0), 440.0), 0.0, 5.0);
    EXPECT_GE(note.lastFrame + 100, held.size() / 2) << "still sounding while held";

    device->keyOff(57);
    device->sync();
    pumpSeconds(0.5);
    const std::vector<short> after = pumpSeconds(0.2);
    EXPECT_FALSE(firstSound(after).found) << "silent after the release";
}

TEST(EmuSmallBufferTest, KeysOnARunningLiveStreamSoundInTheNextBufferButOne)
{
    // At 256 frames the engine must read appended keys at every buffer it renders: a key pressed while one
    // buffer plays sounds at the latest in the buffer after the one already rendered.
    constexpr int kSmallFrames = 256;
    ensureCoreApplication();
    AudioOutput<short>::forgetReportedErrors();
    IsolatedSettings settings;
    settings.set(AudioBufferSizeKey, kSmallFrames);
    Project project;
    makeSineFMChannel(project, 0);
    PumpedAudioBackend::install();
    auto* device = new Vellophone_Emu(project, 1);
    AudioOutput<short>* output = AudioOutput<short>::instance();
    output->init();
    output->open(output->defaultDevice(), kSmallFrames);
    output->producer(device);
    output->start();
    PumpedAudioBackend& backend = *PumpedAudioBackend::current();
    const ChannelSettings& fm = *project.getChannel(0).settings();

    // The first key starts the live stream; the keys after it are appended to it, at every phase of the
    // engine's own frames that a longer frame would have.
    device->keyOn(project, Channel::FM, fm, 57, 100);
    device->sync();
    ASSERT_TRUE(firstSound(pumpBuffers(backend, {device}, 4)).found);
    device->keyOff(57);
    device->sync();
    for (int key = 0; key < 12; ++key) {
        SCOPED_TRACE(key);
        const std::vector<short> released = pumpBuffers(backend, {device}, 8 + key % 5);
        ASSERT_FALSE(firstSound(std::vector<short>(released.end() - 2 * kSmallFrames, released.end())).found)
            << "the last key was let go";
        device->keyOn(project, Channel::FM, fm, 57, 100);
        device->sync();
        EXPECT_TRUE(firstSound(pumpBuffers(backend, {device}, 2)).found);
        device->keyOff(57);
        device->sync();
    }

    output->destroy();
    delete device;
    PumpedAudioBackend::uninstall();
}

namespace {

// Amplitude of the left channel's component at hz over frames [first, first + count), Hann-windowed so
// that a loud partial a few hundred hertz away does not leak in.
double levelAt(const std::vector<short>& stereo, size_t first, size_t count, double hz)
{
    const double pi = 3.14159265358979323846;
    double re = 0;
    double im = 0;
    for (size_t i = 0; i < count && 2 * (first + i) < stereo.size(); ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * pi * double(i) / double(count));
        const double phase = 2 * pi * hz * double(i) / 44100.0;
        const double s = stereo[2 * (first + i)] * window;
        re += s * std::cos(phase);
        im += s * std::sin(phase);
    }
    return 4 * std::sqrt(re * re + im * im) / double(count);
}

// A drum whose sound is a loud 1378.125 Hz sawtooth (period 32 samples), as long as a sample can be.
constexpr double kDrumHz = 44100.0 / 32;
constexpr double kToneHz = 440.0;

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QString writeDrumROM(const QTemporaryDir& dir)
{
    QByteArray rom("\x01\x00\x08\x00\x00\x00s\0", 8); // one sample at offset 8, named "s"
    for (int i = 0; i < 65535; ++i)
        rom.append(char(0x40 + (i % 32) * 4));
    return writeFile(dir, "drum.rom", rom);
}

const Profile& profileNamed(const std::string& name)
{
    if (name == "Lumen")
        return VellophoneLumenPreset;
    if (name == "LumenDirect")
        return VellophoneLumenDirectPreset;
    if (name == "Apex")
        return VellophoneApexPreset;
    return GenesisPreset;
}

class EmuLivePCMSoundTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        AudioOutput<short>::forgetReportedErrors();
        PumpedAudioBackend::install();
    }
    void TearDown() override
    {
        if (output)
            output->destroy();
        delete device;
        PumpedAudioBackend::uninstall();
    }
    // Channel 0 plays the ROM's samples, at tempo 120.
    PCMChannelSettings* addPCMChannel(const QString& rom)
    {
        project.setTempo(120);
        project.setPCMFile(rom);
        project.addChannel();
        project.getChannel(0).setType(Channel::PCM);
        return static_cast<PCMChannelSettings*>(project.getChannel(0).settings());
    }
    // Channel 0 plays the two pads of writeTwoSampleROM: key 60 the high one, key 62 the low one.
    PCMChannelSettings* addTwoPads();
    // The device of the parameter's profile on the hand-pumped output, built over the project as it stands.
    PumpedAudioBackend* startDevice()
    {
        const Profile& profile = profileNamed(GetParam());
        settings.set(IsVellophoneKey, profile.isVellophone());
        settings.set(DiscretePCMKey, profile.discretePCM());
        settings.set(UsePCMSRAMKey, profile.usePCMSRAM());
        settings.set(PCMStrategyKey, pcmStrategyToString(profile.pcmStrategy()));
        device = new Vellophone_Emu(project, 1);
        output = startOutput(device);
        return PumpedAudioBackend::current();
    }

    IsolatedSettings settings;
    QTemporaryDir dir;
    Project project;
    Vellophone_Emu* device = nullptr;
    AudioOutput<short>* output = nullptr;
};

} // namespace

// A drum played live must not hold back the keys pressed while it sounds, nor be cut by them.
TEST_P(EmuLivePCMSoundTest, AToneKeyDuringADrumSoundsAtOnceAndTheDrumPlaysOn)
{
    addPCMChannel(writeDrumROM(dir))->setSample(60, 0);
    makeSineFMChannel(project, 1);

    PumpedAudioBackend* backend = startDevice();
    ASSERT_NE(backend, nullptr);

    device->keyOn(project, Channel::PCM, *project.getChannel(0).settings(), 60, 100);
    device->sync();
    const std::vector<short> before = pumpBuffers(*backend, {device}, int(0.1 * 44100 / kFrames) + 1);
    const SoundRegion drum = firstSound(before);
    ASSERT_TRUE(drum.found) << "the drum sounds";

    device->keyOn(project, Channel::FM, *project.getChannel(1).settings(), 57, 100);
    device->sync();
    const std::vector<short> after = pumpBuffers(*backend, {device}, int(0.5 * 44100 / kFrames) + 1);

    constexpr size_t kBlock = 256;
    const size_t bound = size_t(backend->framesPerBuffer() + device->framesPerHalf());
    size_t toneAt = after.size();
    for (size_t first = 0; first + kBlock <= after.size() / 2; first += kBlock / 4) {
        if (levelAt(after, first, kBlock, kToneHz) > 1000) {
            toneAt = first;
            break;
        }
    }
    EXPECT_LE(toneAt, bound) << "the tone key waited " << toneAt << " frames";
    // The drum (1.49 s) still sounds well after the tone came in, and the tone does not drown in it.
    const size_t later = bound + 4410;
    EXPECT_GT(levelAt(after, later, 4096, kDrumHz), 1000) << "the drum was cut";
    EXPECT_GT(levelAt(after, later, 4096, kToneHz), 1000);
}

namespace {

// Two square-wave samples of 0.3 s: sample 0 at 1378.125 Hz for key 60, sample 1 at 918.75 Hz for key 62.
QString writeTwoSampleROM(const QTemporaryDir& dir)
{
    constexpr int kLength = 13230;
    QByteArray rom("\x02\x00", 2);
    const quint32 first = 2 + 2 * 6;
    const quint32 second = first + kLength;
    rom.append(reinterpret_cast<const char*>(&first), 4).append("a\0", 2);
    rom.append(reinterpret_cast<const char*>(&second), 4).append("b\0", 2);
    for (int period : {32, 48}) {
        for (int i = 0; i < kLength; ++i)
            rom.append(char((i % period) < period / 2 ? 0xC0 : 0x40));
    }
    return writeFile(dir, "pads.rom", rom);
}

constexpr double kHighPadHz = 44100.0 / 32;
constexpr double kLowPadHz = 44100.0 / 48;

} // namespace

PCMChannelSettings* EmuLivePCMSoundTest::addTwoPads()
{
    PCMChannelSettings* pads = addPCMChannel(writeTwoSampleROM(dir));
    pads->setSample(60, 0);
    pads->setSample(62, 1);
    return pads;
}

// A pad is tapped, not held: a key let go at once still plays its sample out, and the next pad plays its own.
TEST_P(EmuLivePCMSoundTest, TappedPadsEachPlayTheirWholeSample)
{
    PCMChannelSettings* pads = addTwoPads();

    PumpedAudioBackend* backend = startDevice();
    ASSERT_NE(backend, nullptr);

    const auto tap = [&](int key) {
        device->keyOn(project, Channel::PCM, *pads, key, 100);
        device->sync();
        std::vector<short> heard = pumpBuffers(*backend, {device}, 1);
        device->keyOff(key);
        device->sync();
        const std::vector<short> rest = pumpBuffers(*backend, {device}, int(0.6 * 44100 / kFrames));
        heard.insert(heard.end(), rest.begin(), rest.end());
        return heard;
    };
    for (const auto& [key, hz, otherHz] :
         {std::tuple{60, kHighPadHz, kLowPadHz}, std::tuple{62, kLowPadHz, kHighPadHz}}) {
        SCOPED_TRACE(key);
        const std::vector<short> heard = tap(key);
        const SoundRegion pad = firstSound(heard);
        ASSERT_TRUE(pad.found) << "the tapped pad is heard";
        const double seconds = double(pad.lastFrame - pad.firstFrame) / 44100.0;
        EXPECT_GT(seconds, 0.25) << "the sample plays out after the key is let go";
        const size_t middle = pad.firstFrame + (pad.lastFrame - pad.firstFrame) / 2 - 2048;
        EXPECT_GT(levelAt(heard, middle, 4096, hz), 1000) << "its own sample";
        EXPECT_LT(levelAt(heard, middle, 4096, otherHz), levelAt(heard, middle, 4096, hz) / 4);
    }
}

namespace {

// The first frame, in steps of a quarter block, from which the left channel carries hz louder than 1000.
size_t onsetOf(const std::vector<short>& heard, double hz, size_t from = 0)
{
    constexpr size_t kBlock = 1024;
    for (size_t first = from; first + kBlock <= heard.size() / 2; first += kBlock / 4) {
        if (levelAt(heard, first, kBlock, hz) > 1000)
            return first;
    }
    return heard.size() / 2;
}

} // namespace

// A kick rings under the hi-hat: a pad tapped while an earlier pad's sample sounds does not cut that sample,
// which plays on from where it was and ends where it would have ended alone.
TEST_P(EmuLivePCMSoundTest, ASecondPadTappedDuringTheFirstLetsTheFirstRingOn)
{
    PCMChannelSettings* pads = addTwoPads();

    PumpedAudioBackend* backend = startDevice();
    ASSERT_NE(backend, nullptr);

    std::vector<short> heard;
    const auto pump = [&](int buffers) {
        const std::vector<short> more = pumpBuffers(*backend, {device}, buffers);
        heard.insert(heard.end(), more.begin(), more.end());
    };
    const auto tap = [&](int key) {
        device->keyOn(project, Channel::PCM, *pads, key, 100);
        device->sync();
        pump(1);
        device->keyOff(key);
        device->sync();
    };
    tap(60);
    pump(3);
    tap(62);
    pump(int(0.6 * 44100 / kFrames));

    const size_t first = onsetOf(heard, kHighPadHz);
    const size_t second = onsetOf(heard, kLowPadHz);
    ASSERT_LT(first, heard.size() / 2) << "the first pad is heard";
    ASSERT_LT(second, heard.size() / 2) << "the second pad is heard";
    ASSERT_GT(second, first + 2048) << "the second pad came in later";

    // Both samples sound together after the second pad came in (the first sample lasts 0.3 s).
    const size_t together = second + 1024;
    ASSERT_LT(together + 4096, first + 13230 - 1024);
    EXPECT_GT(levelAt(heard, together, 4096, kHighPadHz), 1000) << "the second pad cut the first";
    EXPECT_GT(levelAt(heard, together, 4096, kLowPadHz), 1000);

    // The first sample goes on from where it was: it ends 0.3 s after it began, not 0.3 s after the second.
    EXPECT_GT(levelAt(heard, first + 13230 - 3072, 2048, kHighPadHz), 1000) << "the first pad stopped early";
    EXPECT_LT(levelAt(heard, first + 13230 + 1024, 2048, kHighPadHz), 200) << "the first pad started over";
    EXPECT_GT(levelAt(heard, first + 13230 + 1024, 2048, kLowPadHz), 1000) << "the second pad plays on alone";
}

// Pads tapped fast, one after the other, all ring together; none of them cuts the first. Where the chip's
// own four voices play the samples, a fifth pad takes the oldest voice, so there three taps follow.
TEST_P(EmuLivePCMSoundTest, ManyPadsTappedFastAllRingUnderEachOther)
{
    const int taps = std::string(GetParam()) == "Apex" ? 3 : 6;
    PCMChannelSettings* pads = addTwoPads();
    // Quieter pads, so that seven of them summed stay clear of clipping.
    pads->setVolume(50);

    PumpedAudioBackend* backend = startDevice();
    ASSERT_NE(backend, nullptr);

    std::vector<short> heard;
    const auto pump = [&](int buffers) {
        const std::vector<short> more = pumpBuffers(*backend, {device}, buffers);
        heard.insert(heard.end(), more.begin(), more.end());
    };
    device->keyOn(project, Channel::PCM, *pads, 60, 100);
    device->sync();
    pump(1);
    device->keyOff(60);
    device->sync();
    // Taps of the other pad about a buffer (23 ms) apart; every third comes in the same buffer as the one
    // before it, before the engine has run the commands of that one.
    size_t lastTap = 0;
    for (int i = 0; i < taps; ++i) {
        // The tone of one pad a buffer (a third of its period) apart, three times, sums to nothing: each tap
        // waits for the half in flight, so that the buffer it lands in, and with it the sum, is always the same.
        ASSERT_TRUE(device->waitUntilReadable(20000));
        lastTap = heard.size() / 2;
        device->keyOn(project, Channel::PCM, *pads, 62, 100);
        device->sync();
        device->keyOff(62);
        device->sync();
        if (i % 3 != 1)
            pump(1);
    }
    pump(int(0.6 * 44100 / kFrames));

    const size_t first = onsetOf(heard, kHighPadHz);
    ASSERT_LT(first, heard.size() / 2) << "the first pad is heard";
    // The last tap sounds at most two buffers after its sync; the first sample lasts 0.3 s.
    const size_t afterTheTaps = lastTap + 2 * kFrames;
    ASSERT_LT(afterTheTaps + 4096, first + 13230 - 1024);
    EXPECT_GT(levelAt(heard, afterTheTaps, 4096, kHighPadHz), 500) << "the taps cut the first pad";
    EXPECT_GT(levelAt(heard, afterTheTaps, 4096, kLowPadHz), 500);
    EXPECT_LT(levelAt(heard, first + 13230 + 1024, 2048, kHighPadHz), 200) << "the first pad ends on time";
}

INSTANTIATE_TEST_SUITE_P(Profiles, EmuLivePCMSoundTest, ::testing::Values("Lumen", "LumenDirect", "Apex", "Genesis"));
