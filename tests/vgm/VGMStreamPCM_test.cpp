// PCM notes mixed into one 8-bit stream, and how each device profile carries it.
#include "model/PCMChannelSettings.h"
#include "model/Project.h"
#include "model/Timing.h"
#include "vgm/VGMStream.h"
#include "vgm/support/RomFile.h"
#include "vgm/support/SongBuilder.h"
#include "vgm/support/StreamHelpers.h"
#include "vgm/support/VgmCommands.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vgmtest;

namespace {

struct PcmNote {
    float time;
    int channel;
    int key;
    float duration;
    int velocity;
};

// The mix of the notes (each with a note-off at its end) over a ROM of the given samples; key 36 + i plays
// sample i.
QByteArray mix(const QList<QByteArray>& samples, const std::vector<PcmNote>& notes, float end, int volume = 100)
{
    QTemporaryDir dir;
    Project project;
    project.setPCMFile(writeRom(dir.filePath("mix.rom"), samples));
    PCMChannelSettings settings;
    settings.setVolume(volume);
    for (int i = 0; i < samples.size(); ++i)
        settings.setSample(36 + i, i);
    Items items;
    for (const PcmNote& n : notes) {
        auto* on = items.note(n.time, Channel::PCM, n.channel, Note(n.key, n.duration, n.velocity), &settings);
        items.off(on, n.time + n.duration);
    }
    items.add(new VGMStream::StreamEndItem(end));
    VGMStream::sortItems(items.list);
    VGMStream stream(Vellophone_Studio::GenesisPreset);
    return stream.encodeStandardPCM(project, items.list, -1.0f, -1.0f);
}

} // namespace

TEST(PcmMix, LevelShiftsFromVolumeAndVelocity)
{
    struct LevelCase {
        int volume;
        int velocity;
        const char* bytes;
    };
    // The sample 00 40 80 C8 FF shifted right (arithmetically, about 128) by 0 to 4.
    const LevelCase cases[] = {
        {100, 100, "00 40 80 C8 FF"}, {100, 99, "00 40 80 C8 FF"}, {100, 75, "40 60 80 A4 BF"},
        {50, 100, "60 70 80 92 9F"},  {80, 50, "60 70 80 92 9F"},  {100, 25, "70 78 80 89 8F"},
        {100, 0, "78 7C 80 84 87"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << ", velocity " << c.velocity);
        EXPECT_EQ(hex(mix({bytes("00 40 80 C8 FF")}, {{0.0f, 0, 36, 1.0f, c.velocity}}, 1.0f, c.volume)), c.bytes);
    }
}

TEST(PcmMix, SumsSaturate)
{
    EXPECT_EQ(hex(mix({bytes("C8 00"), bytes("C8 00")}, {{0.0f, 0, 36, 1.0f, 100}, {0.0f, 1, 37, 1.0f, 100}}, 1.0f)),
              "FF 00");
}

TEST(PcmMix, OnlySoundingStretchesHaveBytes)
{
    // One beat (22050 samples) of a 30000-byte sample, a silent gap, then a 100-byte sample.
    const QByteArray longSample = ramp(30000, 3);
    const QByteArray out = mix({longSample, ramp(100, 200)}, {{0.0f, 0, 36, 1.0f, 100}, {3.0f, 0, 37, 0.25f, 100}}, 4.0f);
    ASSERT_EQ(out.size(), 22050 + 100);
    EXPECT_EQ(out.left(22050), longSample.left(22050));
    EXPECT_EQ(out.mid(22050), ramp(100, 200));
}

TEST(PcmMix, ANoteOnABusyChannelRestartsIt)
{
    const float second = 0.01f;
    const int split = Timing::beatsToSamples(second, 120);
    const QByteArray out = mix({ramp(1000), bytes("F0 F1 F2")}, {{0.0f, 0, 36, 1.0f, 100}, {second, 0, 37, 1.0f, 100}},
                               2.0f);
    ASSERT_EQ(out.size(), 1000);
    EXPECT_EQ(out.left(split), ramp(split));
    // The first sample stops with the second note's start; its note keeps the run going to its end.
    EXPECT_EQ(hex(out.mid(split, 4)), "F0 F1 F2 80");
}

TEST(PcmMix, NotesWithoutAVoiceAreNotMixed)
{
    EXPECT_EQ(hex(mix({bytes("C8 C8")}, {{0.0f, -1, 36, 1.0f, 100}}, 1.0f)), "");
    EXPECT_EQ(hex(mix({bytes("C8 C8")}, {{0.0f, 0, 40, 1.0f, 100}}, 1.0f)), ""); // key without a sample
}

TEST(PcmInStream, SequentialLoopSeeksToWhereTheMixStoodAtTheLoop)
{
    QTemporaryDir dir;
    SongBuilder song;
    const int pcm = song.channel(Channel::PCM);
    const int tone = song.channel(Channel::TONE);
    song.project.setPCMFile(writeRom(dir.filePath("drums.rom"), {ramp(30000)}));
    song.settings<PCMChannelSettings>(pcm).setSample(36, 0);
    song.note(0, pcm, 0.0f, 36, 1.0f);
    song.note(0, tone, 0.5f, 57, 0.5f);
    song.place(0, 0.0f);
    song.project.playlist().setLoopOffset(0.5f);
    VGMStream stream(Vellophone_Studio::VellophoneLumenPreset);
    int loop = 0;
    const QByteArray file = stream.compile(song.project, false, &loop, -1.0f, -1.0f, 0.0f, nullptr);
    EXPECT_EQ(decode(file.mid(loop, 5)), (Commands{"PCMPOS 0 11025"}));
    EXPECT_EQ(decode(file.mid(loop - 5, 5)), (Commands{"PCMTICKS 11025"}));
}

TEST(PcmInStream, ThePcmPartOfEveryStrategy)
{
    QTemporaryDir dir;
    SongBuilder song;
    const int pcm = song.channel(Channel::PCM);
    song.project.setPCMFile(writeRom(dir.filePath("drums.rom"), {ramp(10, 1)}));
    song.settings<PCMChannelSettings>(pcm).setSample(36, 0);
    song.note(0, pcm, 0.0f, 36, 1.0f);
    song.place(0, 0.0f);

    struct StrategyCase {
        const char* what;
        Vellophone_Studio::Profile profile;
        Commands commands;
    };
    Commands steps(10, "PCMSTEP");
    auto join = [](Commands head, const Commands& middle, const Commands& tail) {
        head.insert(head.end(), middle.begin(), middle.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const StrategyCase cases[] = {
        {"None: the mix in the bank, one DAC step per sample", Vellophone_Studio::MSX2Preset,
         join({"DATA 0 10", "OPN0 2B 80"}, steps, {"WAIT 65535", "WAIT 22655", "END"})},
        {"Sequential: the same with seeks", Vellophone_Studio::GenesisPreset,
         join({"DATA 0 10", "PCMPOS 0 0", "PCMPOS 0 0", "OPN0 2B 80"}, steps, {"WAIT 65535", "WAIT 22655", "END"})},
        {"Inline: the mix in the waits", Vellophone_Studio::VellophoneLumenDirectPreset,
         {"DACRUN 5", "WAIT 65535", "WAIT 22655", "END"}},
        {"Random: the ROM in the bank, the mixer plays the note", Vellophone_Studio::VellophoneApexPreset,
         {"DATA 0 19", "PCMSHIFT 0 0", "PCMLEN 0 10", "PCMPOS 0 9", "PCMTICKS 10", "PCMSTOP 0", "WAIT 65535",
          "WAIT 22655", "END"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VGMStream stream(c.profile);
        const QByteArray file = stream.compile(song.project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
        EXPECT_EQ(decode(body(file)), c.commands);
    }
}

TEST(PcmInStream, InlineStreamsUseUpExactlyTheMix)
{
    // Odd tempo, odd sample lengths and a play position inside a note: every gap the encoder converts must
    // be one the mix converted.
    QTemporaryDir dir;
    SongBuilder song;
    const int pcm = song.channel(Channel::PCM);
    song.channel(Channel::FM);
    song.project.setTempo(97);
    song.project.setPCMFile(writeRom(dir.filePath("drums.rom"), {ramp(333), ramp(30001)}));
    song.settings<PCMChannelSettings>(pcm).setSample(36, 0);
    song.settings<PCMChannelSettings>(pcm).setSample(38, 1);
    for (int i = 0; i < 7; ++i)
        song.note(0, pcm, i * 0.37f, i % 2 ? 36 : 38, 0.61f, 40 + i * 9);
    song.place(0, 0.0f);
    for (float from : {0.0f, 0.5f, 1.13f}) {
        SCOPED_TRACE(from);
        VGMStream stream(Vellophone_Studio::VellophoneLumenDirectPreset);
        const QByteArray file = stream.compile(song.project, false, nullptr, -1.0f, -1.0f, from, nullptr);
        EXPECT_TRUE(stream.pcmData().isEmpty());
        EXPECT_EQ(waitedSamples(body(file)), (long long)u32(file, 0x18));
    }
}
