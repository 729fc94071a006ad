// The encode loops: waits between items, loop and current marks, PCM that sounds through the waits, and
// pitch changes that follow their track.
#include "model/FMChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/Project.h"
#include "model/ToneChannelSettings.h"
#include "model/Track.h"
#include "vgm/VGMStream.h"
#include "vgm/support/RomFile.h"
#include "vgm/support/StreamHelpers.h"
#include "vgm/support/VgmCommands.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vgmtest;
using Vellophone_Studio::Profile;

namespace {

struct Loop {
    int total = 0;
    int loopOffset = -7;
    int currentOffset = -7;
    QByteArray out;
};

Loop run(VGMStream& stream, const Project& project, const QList<VGMStream::StreamItem*>& items, float loopTime = 0.0f,
         float currentTime = 0.0f, bool rangeMode = false)
{
    Loop loop;
    loop.total = stream.encode(project, items, loop.out, loopTime, &loop.loopOffset, currentTime, &loop.currentOffset,
                               rangeMode);
    return loop;
}

} // namespace

TEST(EncodeLoop, GapsBecomeExactWaitsTruncatedTowardZero)
{
    struct TempoCase {
        int tempo;
        int samples;
    };
    // One beat at 100 is 0.6 s, 26,460 samples exactly; at 128 it is 20,671.875.
    const TempoCase cases[] = {{120, 22050}, {100, 26460}, {128, 20671}, {60, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tempo);
        Project project;
        project.setTempo(c.tempo);
        Items items;
        items.add(new VGMStream::StreamEndItem(1.0f));
        VGMStream stream(Vellophone_Studio::MSX2Preset);
        const Loop loop = run(stream, project, items.list);
        EXPECT_EQ(loop.total, c.samples);
        EXPECT_EQ(decode(loop.out), (Commands{"WAIT " + std::to_string(c.samples), "END"}));
    }
    Project project;
    Items items;
    items.add(new VGMStream::StreamEndItem(1.0f));
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    EXPECT_EQ(hex(run(stream, project, items.list).out), "61 22 56 66");
}

TEST(EncodeLoop, ItemsAtOneTimeShareOneWaitAndEachGapIsConvertedAlone)
{
    // Gaps of 0.1 and 0.2 beats at tempo 120.
    Project project;
    Items items;
    items.add(new VGMStream::StreamLFOItem(0.0f, 1));
    items.add(new VGMStream::StreamLFOItem(0.0f, 2));
    items.add(new VGMStream::StreamLFOItem(0.1f, 3));
    items.add(new VGMStream::StreamLFOItem(0.1f, 4));
    items.add(new VGMStream::StreamEndItem(0.3f));
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    const Loop loop = run(stream, project, items.list);
    EXPECT_EQ(decode(loop.out), (Commands{"OPN0 22 08", "OPN0 22 09", "WAIT 2205", "OPN0 22 0A", "OPN0 22 0B",
                                          "WAIT 4410", "END"}));
    EXPECT_EQ(loop.total, 6615);
    EXPECT_EQ(waitedSamples(loop.out), loop.total);
}

TEST(EncodeLoop, LoopAndCurrentMarks)
{
    Project project;
    Items items;
    items.add(new VGMStream::StreamLFOItem(0.0f, 1));
    items.add(new VGMStream::StreamLFOItem(4.0f, 2));
    items.add(new VGMStream::StreamEndItem(8.0f));

    // The data bank player rewinds at the loop point (Sequential); the current offset lies after that seek.
    VGMStream sequential(Vellophone_Studio::VellophoneLumenPreset);
    const Loop loop = run(sequential, project, items.list, 4.0f, 4.0f);
    const QByteArray before = bytes("52 22 08 61 FF FF 61 89 58"); // 88200 samples
    EXPECT_EQ(loop.out.left(before.size()), before);
    EXPECT_EQ(loop.loopOffset, before.size());
    EXPECT_EQ(hex(loop.out.mid(loop.loopOffset, 5)), "E0 00 00 00 00");
    EXPECT_EQ(loop.currentOffset, before.size() + 5);
    EXPECT_EQ(hex(loop.out.mid(loop.currentOffset, 3)), "52 22 09");

    // Without Sequential there is no seek; marks at the item's first command.
    VGMStream plain(Vellophone_Studio::MSX2Preset);
    const Loop plainLoop = run(plain, project, items.list, 4.0f, 4.0f);
    EXPECT_EQ(plainLoop.loopOffset, before.size());
    EXPECT_EQ(plainLoop.currentOffset, before.size());

    // Marks never reached leave the caller's values.
    VGMStream late(Vellophone_Studio::MSX2Preset);
    const Loop lateLoop = run(late, project, items.list, 9.0f, 9.0f);
    EXPECT_EQ(lateLoop.loopOffset, -7);
    EXPECT_EQ(lateLoop.currentOffset, -7);
}

TEST(EncodeLoop, RangeModeCountsTimeFromTheLoopStart)
{
    Project project;
    Items items;
    items.add(new VGMStream::StreamLFOItem(2.0f, 1));
    items.add(new VGMStream::StreamEndItem(3.0f));
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    const Loop loop = run(stream, project, items.list, 2.0f, 2.0f, true);
    EXPECT_EQ(decode(loop.out), (Commands{"OPN0 22 08", "WAIT 22050", "END"}));
    EXPECT_EQ(loop.loopOffset, 0);
    EXPECT_EQ(loop.total, 22050);
}

TEST(EncodeLoop, PcmSoundsThroughTheWaitsInEachProfilesForm)
{
    // One PCM note on a 1000-byte sample, one beat long (so the sample's end ends it); the next item a
    // quarter beat (5512 samples) later at tempo 120.
    QTemporaryDir dir;
    Project project;
    project.setPCMFile(writeRom(dir.filePath("pcm.rom"), {ramp(1000, 1)}));
    PCMChannelSettings drums;
    drums.setSample(36, 0);

    struct PcmCase {
        const char* what;
        Profile profile;
        Commands expected;
        int pcmConsumed;
    };
    // Sequential: the loop point (0 here) rewinds the data bank player.
    Commands genesis{"PCMPOS 0 0"};
    genesis.insert(genesis.end(), 1000, "PCMSTEP");
    genesis.push_back("WAIT 4512");
    genesis.push_back("END");
    const PcmCase cases[] = {
        {"Apex: mixer commands, then device ticks", Vellophone_Studio::VellophoneApexPreset,
         {"PCMSHIFT 0 0", "PCMLEN 0 1000", "PCMPOS 0 9", "PCMTICKS 1000", "WAIT 4512", "END"}, 0},
        {"Lumen Direct: levels in the stream", Vellophone_Studio::VellophoneLumenDirectPreset,
         {"DACRUN 500", "WAIT 4512", "END"}, 1000},
        {"Genesis: one bank step per sample", Vellophone_Studio::GenesisPreset, genesis, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        items.note(0.0f, Channel::PCM, 0, Note(36, 1.0f, 100), &drums);
        items.add(new VGMStream::StreamEndItem(0.25f));
        VGMStream stream(c.profile);
        stream.pcmData() = ramp(1200, 1);
        const Loop loop = run(stream, project, items.list);
        EXPECT_EQ(decode(loop.out), c.expected);
        EXPECT_EQ(loop.total, 5512);
        EXPECT_EQ(waitedSamples(loop.out), 5512);
        EXPECT_EQ(stream.pcmData().size(), 1200 - c.pcmConsumed);
    }

    // The levels in the stream are every second byte of the mix.
    Items items;
    items.note(0.0f, Channel::PCM, 0, Note(36, 1.0f, 100), &drums);
    items.add(new VGMStream::StreamEndItem(0.25f));
    VGMStream direct(Vellophone_Studio::VellophoneLumenDirectPreset);
    direct.pcmData() = ramp(1200, 1);
    const QByteArray out = run(direct, project, items.list).out;
    EXPECT_EQ(hex(out.left(9)), "97 FE F4 01 00 00 01 03 05");
}

TEST(EncodeLoop, PcmRunEndsWithTheLatestNoteAndOddLengthsKeepEverySample)
{
    // Two overlapping PCM notes: 999 bytes from 0, 301 bytes from 2205 samples (0.1 beat) to 2506.
    QTemporaryDir dir;
    Project project;
    project.setPCMFile(writeRom(dir.filePath("pcm.rom"), {ramp(999), ramp(301)}));
    PCMChannelSettings drums;
    drums.setSample(36, 0);
    drums.setSample(38, 1);
    Items items;
    items.note(0.0f, Channel::PCM, 0, Note(36, 1.0f, 100), &drums);
    items.note(0.1f, Channel::PCM, 1, Note(38, 1.0f, 100), &drums);
    items.add(new VGMStream::StreamEndItem(0.25f));
    VGMStream stream(Vellophone_Studio::VellophoneLumenDirectPreset);
    stream.pcmData() = ramp(1300);
    const Loop loop = run(stream, project, items.list);
    // 999 played before the second note (the gap is 2205), then 301 of the second: the run is 1300 long.
    EXPECT_EQ(decode(loop.out), (Commands{"DACRUN 499", "OPN0 2A E6", "WAIT 1", "WAIT 1206", "DACRUN 150",
                                          "OPN0 2A 13", "WAIT 1", "WAIT 3006", "END"}));
    EXPECT_EQ(loop.total, 5512);
    EXPECT_EQ(waitedSamples(loop.out), loop.total);
    EXPECT_TRUE(stream.pcmData().isEmpty());
}

TEST(EncodeLoop, PitchChangesBendTheSoundingNoteAndLaterNotesOfTheirTrack)
{
    Project project;
    ToneChannelSettings tone;
    Track lead, bass;
    Items items;
    // A bend before any note of the track writes nothing...
    auto* early = items.add(new VGMStream::StreamPitchItem(0.0f, Channel::TONE, &lead, 1.0f, 2, 0));
    early->setChannel(0);
    // ...but the track's next note starts bent (key 57 up 2: period 226), the other track's does not.
    auto* bent = items.note(0.0f, Channel::TONE, 0, Note(57, 1.0f, 100), &tone, &lead);
    items.note(0.0f, Channel::TONE, 1, Note(57, 1.0f, 100), &tone, &bass);
    // A new bend of the track moves the note sounding on its voice.
    auto* back = items.add(new VGMStream::StreamPitchItem(0.5f, Channel::TONE, &lead, 0.0f, 2, 0));
    back->setChannel(0);
    // The note-off writes the bend in force (none, now) before the attenuation.
    items.off(bent, 1.0f);
    // After the note-off a bend on that voice has nothing to move.
    auto* after = items.add(new VGMStream::StreamPitchItem(1.0f, Channel::TONE, &lead, -1.0f, 2, 0));
    after->setChannel(0);
    items.add(new VGMStream::StreamEndItem(1.0f));

    VGMStream stream(Vellophone_Studio::MSX2Preset);
    const Loop loop = run(stream, project, items.list);
    EXPECT_EQ(decode(loop.out), (Commands{"SN 82", "SN 0E", "SN 90", "SN AE", "SN 0F", "SN B0", "WAIT 11025",
                                          "SN 8E", "SN 0F", "WAIT 11025", "SN 8E", "SN 0F", "SN 9F", "END"}));
}

TEST(EncodeLoop, NotesWithoutAVoiceWriteNothing)
{
    Project project;
    FMChannelSettings patch;
    Track track;
    Items items;
    auto* pitch = items.add(new VGMStream::StreamPitchItem(0.0f, Channel::FM, &track, 1.0f, 2, 0));
    pitch->setChannel(-1);
    auto* dropped = items.note(0.0f, Channel::FM, -1, Note(60, 1.0f, 100), &patch, &track);
    items.off(dropped, 1.0f);
    items.add(new VGMStream::StreamEndItem(1.0f));
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    EXPECT_EQ(decode(run(stream, project, items.list).out), (Commands{"WAIT 22050", "END"}));
}

TEST(EncodeLoop, LiveEncodingWritesCommandsOnly)
{
    Project project;
    ToneChannelSettings tone;
    Track track;
    Items items;
    items.add(new VGMStream::StreamLFOItem(0.0f, 0));
    items.add(new VGMStream::StreamSettingsItem(0.0f, 2, &tone, 100));
    // The device writes a wheel move itself; in the list it only bends the track's later notes.
    auto* wheel = items.add(new VGMStream::StreamPitchItem(0.0f, Channel::TONE, &track, 1.0f, 2, 0));
    wheel->setChannel(2);
    auto* note = items.note(5.0f, Channel::TONE, 2, Note(57, 0.0f, 100), &tone, &track);
    items.off(note, 9.0f);

    VGMStream stream(Vellophone_Studio::MSX2Preset);
    QByteArray out;
    stream.encode(project, items.list, out);
    EXPECT_EQ(decode(out), (Commands{"OPN0 22 00", "SN D0", "SN C2", "SN 0E", "SN D0", "SN C2", "SN 0E", "SN DF"}));
}
