// Whole VGM files: header, set-up bytes, data block, loop point and current offset.
#include "model/FMChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "vgm/VGMStream.h"
#include "vgm/support/RomFile.h"
#include "vgm/support/SongBuilder.h"
#include "vgm/support/StreamHelpers.h"
#include "vgm/support/VgmCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace vgmtest;
using Vellophone_Studio::PCMStrategy;
using Vellophone_Studio::Profile;

namespace {

// Pairs a profile with the type byte its data block must carry. The type is checked only for songs
// with a PCM channel, since other songs must have no block.
struct NamedProfile {
    const char* name;
    Profile profile;
    int blockType; // -1: no data block
};

const NamedProfile kProfiles[] = {
    {"Lumen", Vellophone_Studio::VellophoneLumenPreset, 1},
    {"Lumen Direct", Vellophone_Studio::VellophoneLumenDirectPreset, -1},
    {"Apex", Vellophone_Studio::VellophoneApexPreset, 0},
    {"Apex Direct", Vellophone_Studio::VellophoneApexDirectPreset, 0},
    {"Genesis", Vellophone_Studio::GenesisPreset, 0},
    {"MSX2", Vellophone_Studio::MSX2Preset, 0},
};

// The commands of a compiled file, without its GD3 tag.
Commands commandsOf(const QByteArray& file)
{
    // The header field at 0x14 holds the tag's distance from 0x14 itself, while body() starts
    // after the 0x80-byte header, so both shifts are needed. A tag at 0x200 is stored as 0x1EC,
    // and the commands are cut at 0x200 - 0x80 = 0x180. Zero means that there is no tag and
    // nothing to cut.
    QByteArray commands = body(file);
    if (u32(file, 0x14) != 0)
        commands.truncate(int(0x14 + u32(file, 0x14)) - 0x80);
    return decode(commands);
}

// Returns the position of the first exact match, or -1 when the command does not occur. The PCM
// layout test relies on -1 to show that the DAC is not switched on.
int indexOf(const Commands& commands, const std::string& command)
{
    const auto found = std::find(commands.begin(), commands.end(), command);
    return found == commands.end() ? -1 : int(found - commands.begin());
}

} // namespace

// Compiles one short song for each pairing of profile and channel type, because some header fields
// follow the profile (noise feedback, shift width) and others the channel type (version, FM chip
// clocks).
TEST(CompiledFile, HeaderOfAOneNoteSongForEveryProfileAndChannelType)
{
    QTemporaryDir dir;
    // 30000 samples outlast the one-beat note, which takes 22050 at 44100 Hz. The mixed data block
    // is therefore cut by the note's length and not by the end of the sample.
    const QString romPath = writeRom(dir.filePath("drums.rom"), {ramp(30000, 7)});
    const Channel::Type types[] = {Channel::TONE, Channel::NOISE, Channel::FM,    Channel::SSG,
                                   Channel::MELODY, Channel::RHYTHM, Channel::PCM};
    for (const NamedProfile& p : kProfiles) {
        for (Channel::Type type : types) {
            SCOPED_TRACE(testing::Message() << p.name << ", " << qPrintable(Channel::channelTypeToString(type)));
            SongBuilder song;
            const int channel = song.channel(type);
            if (type == Channel::PCM) {
                song.project.setPCMFile(romPath);
                // Key 60 has to be mapped, as it is the key that the note below plays.
                song.settings<PCMChannelSettings>(channel).setSample(60, 0);
            }
            song.note(0, channel, 0.0f, 60, 1.0f);
            song.place(0, 0.0f);
            song.project.info().setTitle(QStringLiteral("One note"));

            VGMStream stream(p.profile);
            // The true asks for the GD3 tag, the two -1 values stand for no range limits, and the
            // null pointers decline the loop and playback offsets.
            const QByteArray file = stream.compile(song.project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
            const bool opl = type == Channel::MELODY || type == Channel::RHYTHM;
            const bool genesis = p.profile == Vellophone_Studio::GenesisPreset;
            ASSERT_GT(file.size(), 0x80);
            EXPECT_EQ(file.left(4), QByteArray("Vgm "));
            // Offsets in this header count from their own field, so the end of the file is stored
            // as its size less 4.
            EXPECT_EQ(u32(file, 0x04), quint32(file.size() - 4));
            // The version is BCD. Only the SSG song needs 1.51, the version that defines the
            // AY8910 clock at 0x74, although that clock is filled in for the other songs too.
            EXPECT_EQ(u32(file, 0x08), type == Channel::SSG ? 0x151u : 0x150u);
            EXPECT_EQ(u32(file, 0x0C), 3579545u);
            // A clock of 0 tells a player that the chip is absent. The YM2413 here and the YM2612
            // at 0x2C exclude each other, so exactly one of the two fields is non-zero.
            EXPECT_EQ(u32(file, 0x10), opl ? 3579545u : 0u);
            EXPECT_EQ(file.mid(int(0x14 + u32(file, 0x14)), 4), QByteArray("Gd3 "));
            EXPECT_EQ(u32(file, 0x18), 88200u); // one bar of 4 beats at 120 bpm
            EXPECT_EQ(u32(file, 0x1C), 0u);     // the song does not loop
            EXPECT_EQ(u32(file, 0x20), 0u);
            // The mask keeps the 16-bit noise feedback pattern apart from the shift register
            // width, which sits in the next byte, 0x2A. Both must fit the PSG variant, or noise
            // channels sound different.
            EXPECT_EQ(u32(file, 0x28) & 0xFFFF, genesis ? 0x0009u : 0x0003u);
            EXPECT_EQ(quint8(file.at(0x2A)), genesis ? 16 : 15);
            EXPECT_EQ(u32(file, 0x2C), opl ? 0u : 7680000u);
            // 0x34 + 0x4C = 0x80, the first byte after the header.
            EXPECT_EQ(u32(file, 0x34), 0x4Cu);
            EXPECT_EQ(u32(file, 0x74), 1789773u);

            const Commands commands = commandsOf(file);
            ASSERT_FALSE(commands.empty());
            EXPECT_EQ(commands.back(), "END");
            if (type == Channel::PCM && p.blockType >= 0) {
                // With the Random strategy the block is the whole ROM file. The other strategies
                // store the rendered mix, one byte per output sample, so a one-beat note gives
                // 22050 bytes.
                const std::string blockLength =
                    p.profile.pcmStrategy() == PCMStrategy::Random ? std::to_string(QFileInfo(romPath).size())
                                                                   : "22050";
                EXPECT_EQ(commands.front(), "DATA " + std::to_string(p.blockType) + " " + blockLength);
            } else {
                // Searching backwards from position 0 can match only at the start of the string,
                // so this is a "does not begin with DATA" test.
                EXPECT_EQ(commands.front().rfind("DATA", 0), std::string::npos);
            }
            // The waits in the stream must add up to the total in the header. Any drift between
            // the two would make a player's time display or loop wrong. The tag is cut off first
            // so that its bytes are not taken for commands.
            QByteArray commandBytes = body(file);
            commandBytes.truncate(int(0x14 + u32(file, 0x14)) - 0x80);
            EXPECT_EQ(waitedSamples(commandBytes), 88200);
        }
    }
}

TEST(CompiledFile, EmptyProjectGivesAStreamThatEnds)
{
    Project project;
    VGMStream song(Vellophone_Studio::MSX2Preset);
    // -5 is not a possible file offset, so finding 0x80 in current later shows that compile()
    // wrote it.
    int loop = -5, current = -5;
    const QByteArray file = song.compile(project, false, &loop, -1.0f, -1.0f, 0.0f, &current);
    // The 0x80-byte header and the single end command.
    EXPECT_EQ(file.size(), 0x81);
    EXPECT_EQ(commandsOf(file), (Commands{"END"}));
    EXPECT_EQ(u32(file, 0x18), 0u);
    EXPECT_EQ(u32(file, 0x1C), 0u);
    EXPECT_EQ(current, 0x80);

    // A pattern always loops, except one that lasts no time: a player would spin on it.
    VGMStream pattern(Vellophone_Studio::GenesisPreset);
    const QByteArray patternFile = pattern.compile(project, *project.getFrontPattern(), false, nullptr, -1.0f, -1.0f,
                                                   0.0f, nullptr);
    EXPECT_EQ(u32(patternFile, 0x18), 0u);
    EXPECT_EQ(u32(patternFile, 0x1C), 0u);
    EXPECT_EQ(u32(patternFile, 0x20), 0u);
}

TEST(CompiledFile, PatternsLoopOverTheirWholeLength)
{
    SongBuilder song;
    const int fm = song.channel(Channel::FM);
    song.note(0, fm, 1.0f, 60, 4.0f); // ends at 5: two bars of 4 beats
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    int loop = 0;
    const QByteArray file = stream.compile(song.project, *song.project.getPattern(0), false, &loop, -1.0f, -1.0f,
                                           0.0f, nullptr);
    // Eight beats of 22050 samples each: the length is rounded up to whole bars, not cut at the
    // note's end on beat 5.
    EXPECT_EQ(u32(file, 0x18), 176400u);
    EXPECT_EQ(u32(file, 0x20), 176400u);
    // The returned loop offset counts from the start of the file, whereas the header stores it
    // relative to 0x1C, here as 0x64.
    EXPECT_EQ(loop, 0x80);
    EXPECT_EQ(u32(file, 0x1C) + 0x1C, 0x80u);
}

TEST(CompiledFile, LoopingSongPointsAtTheFirstCommandOfTheLoop)
{
    SongBuilder song;
    const int tone = song.channel(Channel::TONE);
    // Key 57 gives the tone period 0x0FE: low nibble E in SN 8E, the upper bits in SN 0F. That is
    // 3579545 / (32 * 254), about 440 Hz. SN 90 then sets full volume.
    song.note(0, tone, 0.0f, 57, 1.0f);
    song.place(0, 0.0f);
    song.place(0, 4.0f);
    song.project.playlist().setLoopOffset(4.0f);
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    int loop = 0;
    const QByteArray file = stream.compile(song.project, false, &loop, -1.0f, -1.0f, 0.0f, nullptr);
    EXPECT_EQ(u32(file, 0x18), 176400u);
    EXPECT_EQ(u32(file, 0x1C) + 0x1C, quint32(loop));
    // The loop covers the waits after its mark: the second bar.
    EXPECT_EQ(u32(file, 0x20), 88200u);
    // At the loop point the second placement's note starts again.
    EXPECT_EQ(decode(file.mid(loop, 6)), (Commands{"SN 8E", "SN 0F", "SN 90"}));
    // The first note ends at beat 1, leaving three beats, or 66150 samples, before the loop. One
    // wait command holds at most 65535, so the rest, 615, needs a second one. Each takes three
    // bytes, and both must lie before the loop point or they would be repeated.
    EXPECT_EQ(decode(file.mid(loop - 6, 6)), (Commands{"WAIT 65535", "WAIT 615"}));
}

TEST(CompiledFile, RhythmSetUpComesFirstAndMovesTheOffsets)
{
    SongBuilder song;
    const int drums = song.channel(Channel::RHYTHM);
    song.note(0, drums, 0.0f, 36, 1.0f);
    song.note(0, drums, 2.0f, 36, 1.0f);
    song.place(0, 0.0f);
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    int current = 0;
    // The playback position is beat 2, where the second hit starts. Its offset has to include the
    // set-up bytes at the front of the stream.
    const QByteArray file = stream.compile(song.project, false, nullptr, -1.0f, -1.0f, 2.0f, &current);
    // Six writes of three bytes each set the frequency registers of the last three voices, 0x16 to
    // 0x18 and 0x26 to 0x28, which the drums use.
    EXPECT_EQ(hex(body(file).left(18)), "51 16 20 51 17 50 51 18 C0 51 26 05 51 27 05 51 28 01");
    // Playback from beat 2 starts with the user tone in force there, then the second drum hit: its volume,
    // then rhythm mode with the bass drum.
    EXPECT_EQ(decode(file.mid(current, 30)),
              (Commands{"OPLL 00 21", "OPLL 01 21", "OPLL 02 00", "OPLL 03 00", "OPLL 04 00", "OPLL 05 00",
                        "OPLL 06 0F", "OPLL 07 0F", "OPLL 36 00", "OPLL 0E 30"}));
    // The offset lies just behind the wait that leads to beat 2, so playback starts with the hit
    // and not with a beat of silence.
    EXPECT_EQ(decode(file.mid(current - 3, 3)), (Commands{"WAIT 22050"}));
}

TEST(CompiledFile, WithRhythmChannelsMelodyNotesKeepOffTheDrumVoices)
{
    // In rhythm mode the YM2413's melody voices 7 to 9 make the drums: a melody note there would be silent
    // and would overwrite the drums' frequencies and volumes. Seven melody notes at once with a drum: six
    // play, on voices 1 to 6; without rhythm channels all seven do.
    for (const bool drums : {true, false}) {
        SCOPED_TRACE(drums ? "with rhythm" : "melody only");
        SongBuilder song;
        // Each note gets a channel of its own and a different key, so all seven compete for voices
        // at the same moment.
        for (int i = 0; i < 7; ++i)
            song.note(0, song.channel(Channel::MELODY), 0.0f, 60 + i, 1.0f);
        if (drums)
            song.note(0, song.channel(Channel::RHYTHM), 0.0f, 36, 1.0f);
        song.place(0, 0.0f);
        VGMStream stream(Vellophone_Studio::MSX2Preset);
        const Commands commands = commandsOf(stream.compile(song.project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr));
        int keyOns = 0;
        std::set<int> voices;
        // Skips the six set-up writes, which touch the very registers that the check below
        // forbids.
        for (size_t i = drums ? 6 : 0; i < commands.size(); ++i) {
            int reg = 0, value = 0;
            // Commands for other chips do not match the OPLL format and are passed over.
            if (std::sscanf(commands[i].c_str(), "OPLL %x %x", &reg, &value) != 2)
                continue;
            // Bit 4 of registers 0x20 to 0x28 is the key-on bit. Drum hits go through register
            // 0x0E and are not counted here.
            if (reg >= 0x20 && reg <= 0x28 && (value & 0x10)) {
                ++keyOns;
                voices.insert(reg - 0x20);
            }
            if (drums) {
                // After the set-up the drums' frequency registers are left alone.
                EXPECT_FALSE((reg >= 0x16 && reg <= 0x18) || (reg >= 0x26 && reg <= 0x28)) << commands[i];
            }
        }
        EXPECT_EQ(keyOns, drums ? 6 : 7);
        // Voices are counted from 0 here, so the highest is 5 beside drums and 6 without them.
        EXPECT_EQ(*voices.rbegin(), drums ? 5 : 6);
    }
}

TEST(CompiledFile, PcmDataBlockSeekAndDacFollowTheProfile)
{
    QTemporaryDir dir;
    const QString romPath = writeRom(dir.filePath("drums.rom"), {ramp(500, 1)});
    SongBuilder song;
    const int pcm = song.channel(Channel::PCM);
    const int tone = song.channel(Channel::TONE);
    song.project.setPCMFile(romPath);
    song.settings<PCMChannelSettings>(pcm).setSample(36, 0);
    // The PCM note comes a beat after the tone, so the seek and DAC commands expected at the head
    // are there as set-up and not because a PCM note starts there.
    song.note(0, pcm, 1.0f, 36, 1.0f);
    song.note(0, tone, 0.0f, 57, 0.5f);
    song.place(0, 0.0f);

    struct LayoutCase {
        const char* what;
        Profile profile;
        // The commands the stream must begin with. What follows them is not compared, and an empty
        // list checks nothing.
        Commands head;
    };
    // The last two profiles are built by hand to reach block types 3 and 2, which none of the
    // presets in kProfiles produces.
    const LayoutCase cases[] = {
        // The loop mark (the first item, in a song that does not loop) seeks again, and playback starts
        // after that seek.
        {"Genesis: bank of the mix, seek to 0, DAC on where playback starts", Vellophone_Studio::GenesisPreset,
         {"DATA 0 500", "PCMPOS 0 0", "PCMPOS 0 0", "OPN0 2B 80"}},
        {"MSX2: no seek", Vellophone_Studio::MSX2Preset, {"DATA 0 500", "OPN0 2B 80"}},
        {"Lumen: discrete PCM, no DAC", Vellophone_Studio::VellophoneLumenPreset,
         {"DATA 1 500", "PCMPOS 0 0", "PCMPOS 0 0"}},
        {"Lumen Direct: the mix travels in the waits", Vellophone_Studio::VellophoneLumenDirectPreset, {}},
        {"Apex: the whole ROM file", Vellophone_Studio::VellophoneApexPreset, {"DATA 0 509"}},
        {"Vellophone with neither flag: type 3", Profile(PCMStrategy::Sequential, true, false, false),
         {"DATA 3 500", "PCMPOS 0 0", "PCMPOS 0 0", "OPN0 2B 80"}},
        {"Vellophone on the YM2612 DAC with SRAM: type 2", Profile(PCMStrategy::Sequential, true, false, true),
         {"DATA 2 500", "PCMPOS 0 0", "PCMPOS 0 0", "OPN0 2B 80"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VGMStream stream(c.profile);
        int current = 0;
        const QByteArray file = stream.compile(song.project, false, nullptr, -1.0f, -1.0f, 0.0f, &current);
        const Commands commands = commandsOf(file);
        // Must stop the test on failure, since the comparison below steps head.size() commands
        // into the list.
        ASSERT_GE(commands.size(), c.head.size());
        EXPECT_EQ(Commands(commands.begin(), commands.begin() + c.head.size()), c.head);
        // Bit 7 of YM2612 register 2B turns the DAC on. A player that starts at the current offset
        // misses everything before it, so the command has to be found exactly there. Discrete PCM
        // does not use the DAC, and the command must then be absent altogether.
        if (!c.profile.discretePCM())
            EXPECT_EQ(hex(file.mid(current, 3)), "52 2B 80");
        else
            EXPECT_EQ(indexOf(commands, "OPN0 2B 80"), -1);
    }

    // The Random block is the ROM file byte for byte.
    VGMStream apex(Vellophone_Studio::VellophoneApexPreset);
    const QByteArray file = apex.compile(song.project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
    QFile rom(romPath);
    ASSERT_TRUE(rom.open(QIODevice::ReadOnly));
    // The first 7 bytes are the block's own header: 67 66, the type and a four-byte length. The
    // 500-byte sample makes a ROM file of 509 bytes.
    EXPECT_EQ(body(file).mid(7, 509), rom.readAll());
}

// Mixes many kinds of event so that any dependence on leftover state, memory addresses or
// container order has a chance to show up as differing bytes.
TEST(CompiledFile, SameProjectGivesTheSameBytes)
{
    QTemporaryDir dir;
    SongBuilder song;
    const int pcm = song.channel(Channel::PCM);
    song.project.setPCMFile(writeRom(dir.filePath("drums.rom"), {ramp(3000), ramp(2000, 9)}));
    song.settings<PCMChannelSettings>(pcm).setSample(36, 0);
    song.settings<PCMChannelSettings>(pcm).setSample(38, 1);
    std::vector<int> channels;
    for (Channel::Type type : {Channel::TONE, Channel::NOISE, Channel::FM, Channel::FM, Channel::SSG, Channel::MELODY,
                               Channel::RHYTHM})
        channels.push_back(song.channel(type));
    for (int step = 0; step < 16; ++step) {
        const float t = step * 0.5f;
        song.note(0, pcm, t, step % 2 ? 36 : 38, 0.5f);
        // Notes last a whole beat but start every half beat, so neighbours on a channel overlap.
        // Keys stay within 48 to 71, and velocity climbs from 50 to 95.
        for (int channel : channels)
            song.note(0, channel, t, 48 + (step * 5 + channel) % 24, 1.0f, 50 + step * 3);
    }
    // Indexes follow the list of types above: 0 is the TONE channel and 2 the first FM channel.
    // Reordering that list would send these changes to other channels.
    song.track(0, channels[0])->addPitchChange(1.25f, 0.5f);
    song.track(0, channels[2])->addSettingsChange(2.25f, new FMChannelSettings());
    song.place(0, 0.0f);
    song.place(0, 8.0f);
    song.project.playlist().addLFOChange(4.0f, 3);
    song.project.playlist().setLoopOffset(2.0f);

    for (const NamedProfile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        // Two separate streams compile the same project, so the first compile must not change the
        // project in a way that affects the second.
        VGMStream first(p.profile), second(p.profile);
        const QByteArray a = first.compile(song.project, true, nullptr, -1.0f, -1.0f, 3.0f, nullptr);
        const QByteArray b = second.compile(song.project, true, nullptr, -1.0f, -1.0f, 3.0f, nullptr);
        EXPECT_EQ(a, b);
        EXPECT_EQ(commandsOf(a).back(), "END");
    }
}

TEST(CompiledFile, RangeCompileLoopsOverTheRange)
{
    SongBuilder song;
    const int tone = song.channel(Channel::TONE);
    // The range below runs from beat 4 to 8. The first note is already sounding when it begins and
    // is left out, the second lies wholly inside, and the third would last until beat 9.
    for (float start : {3.0f, 5.0f, 7.0f})
        song.note(0, tone, start, 57, 2.0f);
    song.place(0, 0.0f);
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    int loop = 0, current = 0;
    const QByteArray file = stream.compile(song.project, false, &loop, 4.0f, 8.0f, 4.0f, &current);
    EXPECT_EQ(u32(file, 0x18), 88200u);
    EXPECT_EQ(u32(file, 0x20), 88200u);
    // The loop begins at the range start, before the three-byte wait, while the playback offset
    // below lies after it. Looping to the latter would lose a beat on each pass.
    EXPECT_EQ(loop, 0x80);
    // Playback starts at the first item in the range, after the wait that leads to it.
    EXPECT_EQ(current, 0x83);
    // Time counts from the range start: the note at 5 comes one beat in; the note at 7 is cut at 8.
    EXPECT_EQ(commandsOf(file), (Commands{"WAIT 22050", "SN 8E", "SN 0F", "SN 90", "WAIT 44100", "SN 9F", "SN 8E",
                                          "SN 0F", "SN 90", "WAIT 22050", "SN 9F", "END"}));
}

TEST(CompiledFile, LoopStartAfterEveryItemLoopsTheWholeSong)
{
    SongBuilder song;
    const int tone = song.channel(Channel::TONE);
    song.note(0, tone, 0.0f, 57, 1.0f);
    song.place(0, 0.0f);
    // No item lies at or after beat 9 to carry the loop mark, so the loop falls back to the first
    // command and covers the full length.
    song.project.playlist().setLoopOffset(9.0f); // the song ends at 4
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    int loop = 0;
    const QByteArray file = stream.compile(song.project, false, &loop, -1.0f, -1.0f, 0.0f, nullptr);
    EXPECT_EQ(loop, 0x80);
    EXPECT_EQ(u32(file, 0x1C) + 0x1C, 0x80u);
    EXPECT_EQ(u32(file, 0x20), u32(file, 0x18));
}

TEST(CompiledFile, PatternRangeStartsWithTheSongWideBaseValuesAndEndsAtTheRangeEnd)
{
    SongBuilder song;
    const int fm = song.channel(Channel::FM);
    // Starts before the range and ends after it, so it must not stretch the result beyond beat 3.
    song.note(0, fm, 0.0f, 60, 8.0f);
    song.note(0, fm, 2.5f, 62, 0.5f);
    // Mode 4 becomes 0x0B in register 22: the enable bit 0x08 plus rate 3, one less than the mode.
    // Had the playlist's mode 8 been applied, the value would be 0x0F.
    song.project.setLFOMode(4);
    song.project.playlist().addLFOChange(0.0f, 8); // the playlist is not the pattern's business
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    const QByteArray file = stream.compile(song.project, *song.project.getPattern(0), false, nullptr, 2.0f, 3.0f,
                                           2.0f, nullptr);
    const Commands commands = commandsOf(file);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "OPN0 22 0B");
    // One beat, from 2 to 3, is both the total and the loop length.
    EXPECT_EQ(u32(file, 0x18), 22050u);
    EXPECT_EQ(u32(file, 0x20), 22050u);
}
