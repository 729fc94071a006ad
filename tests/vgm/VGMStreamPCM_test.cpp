// PCM notes mixed into one 8-bit stream, and how each device profile carries it.
#include "model/PCMChannelSettings.h"
#include "model/Project.h"
#include "model/ROM.h"
#include "model/Timing.h"
#include "vgm/PCMMix.h"
#include "vgm/VGMStream.h"
#include "vgm/support/RomFile.h"
#include "vgm/support/SongBuilder.h"
#include "vgm/support/StreamHelpers.h"
#include "vgm/support/VgmCommands.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vgmtest;

namespace {

// The tests write small sample ROMs, place PCM notes as stream items or song notes, and compare
// the resulting 8-bit mix byte by byte. Direct tests go through mix() or a PCMMix::Reader, which
// need the item list sorted and closed by an end item before encoding. The stream tests compile a
// whole song for a device profile and find the same mix again in a data block, in DAC runs between
// waits or in single DAC steps. There dacLevels() turns a stream body back into levels, so an
// inlined mix can be checked against one stored whole.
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
    // Declared first so that it is destroyed last: the ROM file in it has to exist until the
    // encode below has read it.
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
    // Each note-off was appended right after its own note, so overlapping notes leave the list out
    // of time order. Notes at 0 and 0.01, each a beat long, arrive as 0, 1, 0.01, 1.01.
    VGMStream::sortItems(items.list);
    VGMStream stream(Vellophone_Studio::GenesisPreset);
    return stream.encodeStandardPCM(project, items.list, -1.0f, -1.0f);
}

// The DAC levels of a Lumen Direct body in order, each with how many mix bytes it stands for: a run level
// two, a single DAC write one. Only runs, DAC writes and waits are expected.
struct DacLevels {
    QByteArray levels;
    std::vector<int> spans;
    bool unexpected = false;
};

// Walks the body command by command, stepping over each by its exact length, since one wrong step
// would read data bytes as commands. A command outside the expected set, or a header cut off by
// the end of the body, sets the flag and stops the walk, because its length is unknown.
DacLevels dacLevels(const QByteArray& body)
{
    DacLevels out;
    const auto at = [&](qsizetype i) { return quint8(body.at(i)); };
    for (qsizetype p = 0; p < body.size();) {
        const quint8 command = at(p);
        if (command == 0x97 && p + 6 <= body.size()) {
            // The run's length is a 32-bit number after the command and one further byte, so the
            // levels start six bytes in.
            const quint32 n = u32(body, int(p + 2));
            out.levels += body.mid(p + 6, n);
            out.spans.insert(out.spans.end(), n, 2);
            // Steps over the header and the levels together. A run of 5 levels takes 11 bytes and
            // stands for 10 mix bytes.
            p += 6 + n;
        } else if (command == 0x52 && p + 3 <= body.size() && at(p + 1) == 0x2A) {
            out.levels += body.at(p + 2);
            out.spans.push_back(1);
            p += 3;
        } else if (command == 0x61) {
            p += 3;
        } else if (command == 0x62 || command == 0x63 || (command >= 0x70 && command <= 0x7F)) {
            p += 1;
        } else if (command == 0x66) {
            break;
        } else {
            out.unexpected = true;
            break;
        }
    }
    return out;
}

} // namespace

// Reads one mix with readers of very different buffer sizes and expects the bytes of the single
// encode each time. A reader therefore has to carry voice positions, restarts and gaps across any
// cut between two reads.
TEST(PcmMix, ReadInAnyPiecesItIsTheSameMix)
{
    // Three voices over samples of a few thousand bytes, notes cut short, a restart and a silent gap.
    QTemporaryDir dir;
    Project project;
    project.setPCMFile(writeRom(dir.filePath("mix.rom"), {ramp(5000, 3), ramp(7001, 90), ramp(3333, 200)}));
    PCMChannelSettings settings;
    for (int i = 0; i < 3; ++i)
        settings.setSample(36 + i, i);
    Items items;
    const PcmNote notes[] = {{0.0f, 0, 36, 0.5f, 100}, {0.1f, 1, 37, 0.3f, 60},  {0.12f, 2, 38, 1.0f, 30},
                             {0.2f, 1, 36, 0.05f, 90}, {1.5f, 0, 37, 0.25f, 100}, {1.6f, 3, 38, 1.0f, 100}};
    for (const PcmNote& n : notes) {
        auto* on = items.note(n.time, Channel::PCM, n.channel, Note(n.key, n.duration, n.velocity), &settings);
        items.off(on, n.time + n.duration);
    }
    items.add(new VGMStream::StreamEndItem(2.0f));
    VGMStream::sortItems(items.list);
    VGMStream stream(Vellophone_Studio::GenesisPreset);
    const QByteArray whole = stream.encodeStandardPCM(project, items.list, -1.0f, -1.0f);
    // Guards the test itself: with a mix this long, pieces of 4095 and 4097 bytes have to cut it
    // more than once.
    ASSERT_GT(whole.size(), 10000);

    const ROM::File loaded = ROM::load(project.pcmFile());
    const ROM& rom = loaded.rom;
    const QByteArray& file = loaded.bytes;
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4095), qsizetype(4097), qsizetype(65536)}) {
        SCOPED_TRACE(piece);
        // A new reader for each size, because reading moves it forward. The item list is shared
        // with the encode and the other readers, so it has to come through a read unchanged.
        PCMMix::Reader reader(file, rom, project.tempo(), items.list, 0.0f);
        QByteArray read;
        QByteArray buffer(piece, '\0');
        // A read of zero bytes ends the mix. The last piece may be short, so just the n bytes
        // reported are kept. The song is 2 beats, 44100 samples, so a piece of 65536 has room for
        // the whole mix.
        while (const qsizetype n = reader.read(buffer.data(), piece))
            read += buffer.left(n);
        EXPECT_EQ(read, whole);
    }
}

TEST(PcmInStream, InlineRunsCarryTheMixAcrossManyWindows)
{
    // Back-to-back notes of long samples make a mix of well over a megabyte, which the waits of an Inline
    // stream read a piece at a time; the Sequential stream of the same song holds the whole mix in its
    // data block.
    QTemporaryDir dir;
    SongBuilder song;
    const int pcm = song.channel(Channel::PCM);
    const QList<QByteArray> samples = {ramp(65000, 11), ramp(40001, 77), ramp(333, 5)};
    song.project.setPCMFile(writeRom(dir.filePath("drums.rom"), samples));
    for (int i = 0; i < 3; ++i)
        song.settings<PCMChannelSettings>(pcm).setSample(36 + i, i);
    float time = 0.0f;
    // Each note outlasts its sample by 17 * i samples, so the samples play to their ends. Ten
    // rounds of 65000 + 40001 + 333 bytes make 1053340, just above the 1048576 asked for below;
    // shorter samples or fewer notes would fail that check.
    for (int i = 0; i < 30; ++i) {
        const int index = i % 3;
        const float beats = float(samples[index].size() + 17 * i) / 22050.0f;
        song.note(0, pcm, time, 36 + index, beats, 100 - i);
        time += beats + 0.001f;
    }
    song.place(0, 0.0f);

    VGMStream sequential(Vellophone_Studio::VellophoneLumenPreset);
    const QByteArray whole = body(sequential.compile(song.project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr));
    ASSERT_EQ(whole.left(2), bytes("67 66"));
    // The data block starts with 67 66 and a type byte, then the 32-bit size at offset 3, and the
    // mix itself from offset 7.
    const QByteArray mix = whole.mid(7, qsizetype(u32(whole, 3)));
    ASSERT_GT(mix.size(), 1 << 20);

    VGMStream inlined(Vellophone_Studio::VellophoneLumenDirectPreset);
    const QByteArray file = inlined.compile(song.project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
    const DacLevels dac = dacLevels(body(file));
    ASSERT_FALSE(dac.unexpected);
    qsizetype cursor = 0;
    // The cursor counts mix bytes while i counts levels. A run level moves the cursor by two but
    // is compared with the first of its two bytes only. The bound is asserted before the access,
    // and the first mismatch ends the test instead of reporting every later level.
    for (size_t i = 0; i < dac.spans.size(); ++i) {
        ASSERT_LT(cursor, mix.size());
        ASSERT_EQ(dac.levels.at(qsizetype(i)), mix.at(cursor)) << "level " << i << ", mix byte " << cursor;
        cursor += dac.spans[i];
    }
    // Without this check a stream that stopped early would pass, since the loop compares no more
    // levels than it was given.
    EXPECT_EQ(cursor, mix.size());
    EXPECT_TRUE(inlined.pcmData().isEmpty());
}

// Volume and velocity act together: 80 with 50 gives the same shift of 2 as 50 with 100. For C8,
// which is 72 above the midline, a shift of 2 leaves 18, hence 92. Velocity 0 is the largest
// shift, 4, and not silence.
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

// The voices are summed as distances from 128 and the sum is clamped. Twice C8 is 72 + 72 above
// the midline, 272 in all, held at FF; twice 00 falls to -128 and is held at 00. The notes need
// different channels, as on one channel the second would restart the first.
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
    // The two beats between the notes add nothing, so the second sample follows directly on the
    // first. The second note lasts longer than its 100 bytes, and the stretch ends with the
    // sample.
    ASSERT_EQ(out.size(), 22050 + 100);
    EXPECT_EQ(out.left(22050), longSample.left(22050));
    EXPECT_EQ(out.mid(22050), ramp(100, 200));
}

TEST(PcmMix, ANoteOnABusyChannelRestartsIt)
{
    const float second = 0.01f;
    // The same conversion at the tempo of 120 finds the boundary, because 0.01 beats are 220.5
    // samples and a hand-rounded number could be off by one.
    const int split = Timing::beatsToSamples(second, 120);
    const QByteArray out = mix({ramp(1000), bytes("F0 F1 F2")}, {{0.0f, 0, 36, 1.0f, 100}, {second, 0, 37, 1.0f, 100}},
                               2.0f);
    // The second sample takes over part of the first note's stretch and adds no length of its own.
    ASSERT_EQ(out.size(), 1000);
    EXPECT_EQ(out.left(split), ramp(split));
    // The first sample stops with the second note's start; its note keeps the run going to its end.
    EXPECT_EQ(hex(out.mid(split, 4)), "F0 F1 F2 80");
}

// A note on channel -1 or on a key without a sample leaves the mix empty; it does not even open a
// stretch of midline bytes.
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
    // Half a beat is 11025 samples, which puts the loop point in the middle of the one-beat PCM
    // note and at the start of the tone.
    song.project.playlist().setLoopOffset(0.5f);
    VGMStream stream(Vellophone_Studio::VellophoneLumenPreset);
    int loop = 0;
    const QByteArray file = stream.compile(song.project, false, &loop, -1.0f, -1.0f, 0.0f, nullptr);
    // On a repeat the bank position has moved past the loop point, so the looped part has to open
    // with a seek back to byte 11025. The ticks that play the first 11025 bytes end right before
    // it, outside the loop.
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
    // One step for each of the ten mix bytes.
    Commands steps(10, "PCMSTEP");
    auto join = [](Commands head, const Commands& middle, const Commands& tail) {
        head.insert(head.end(), middle.begin(), middle.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // Every case lasts 88200 samples, four beats: ten under the sample, then 65535 + 22655, split
    // because one wait holds 16 bits. The inline run needs 5 levels for the ten, at two samples
    // each. The last case stores the 19-byte ROM instead of the mix, so its sample starts at byte
    // 9 with length 10.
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
    // At this tempo a beat is about 27278.35 samples, so note times fall between samples and the
    // rounding counts. At 120 a beat is exactly 22050.
    song.project.setTempo(97);
    song.project.setPCMFile(writeRom(dir.filePath("drums.rom"), {ramp(333), ramp(30001)}));
    song.settings<PCMChannelSettings>(pcm).setSample(36, 0);
    song.settings<PCMChannelSettings>(pcm).setSample(38, 1);
    for (int i = 0; i < 7; ++i)
        song.note(0, pcm, i * 0.37f, i % 2 ? 36 : 38, 0.61f, 40 + i * 9);
    song.place(0, 0.0f);
    // The notes start every 0.37 beats and last 0.61, so 0.5 and 1.13 each lie inside two sounding
    // notes.
    for (float from : {0.0f, 0.5f, 1.13f}) {
        SCOPED_TRACE(from);
        VGMStream stream(Vellophone_Studio::VellophoneLumenDirectPreset);
        const QByteArray file = stream.compile(song.project, false, nullptr, -1.0f, -1.0f, from, nullptr);
        EXPECT_TRUE(stream.pcmData().isEmpty());
        // The waits in the body have to add up to the total sample count in the header, at offset
        // 0x18. A gap rounded differently in the two places would show here, or as mix bytes left
        // over in the check above.
        EXPECT_EQ(waitedSamples(body(file)), (long long)u32(file, 0x18));
    }
}
