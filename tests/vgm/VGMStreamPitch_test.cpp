// Pitch bends: the frequency registers written for a bent note, within a block and across block
// boundaries, and how bends reach the notes of a track.
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/Project.h"
#include "model/SSGChannelSettings.h"
#include "model/ToneChannelSettings.h"
#include "vgm/VGMStream.h"
#include "vgm/support/StreamHelpers.h"
#include "vgm/support/VgmCommands.h"

#include <gtest/gtest.h>

using namespace vgmtest;

namespace {

QByteArray bend(Channel::Type type, int key, int range, float pitch, int channel = 0, int octaveOffset = 0)
{
    VGMStream stream(Vellophone_Studio::GenesisPreset);
    VGMStream::StreamPitchItem item(0.0f, type, nullptr, pitch, range, octaveOffset);
    item.setChannel(channel);
    QByteArray out;
    stream.encodePitchItem(&item, Note(key, 1.0f, 100), out);
    return out;
}

// The frequency writes of the two FM chips for channel 0, in their register layout.
std::string fm(int block, int fnumber)
{
    const int value = block << 11 | fnumber;
    return hex(bytes("52 A4") + char(value >> 8) + bytes("52 A0") + char(value & 0xFF));
}

std::string melody(int block, int fnumber)
{
    return hex(bytes("51 10") + char(fnumber & 0xFF) + bytes("51 20") + char(block << 1 | fnumber >> 8 | 0x10));
}

struct BendCase {
    const char* what;
    Channel::Type type;
    int key;
    int range;
    float pitch;
    std::string bytes;
};

} // namespace

TEST(PitchBend, FrequencyRegistersWithinAndAcrossBlocks)
{
    // Equal-tempered YM2612 block F-numbers: C 643, C# 681, D 722, A 1081, A# 1146, B 1214.
    // YM2413: C 345, D 387, F# 488 a block below their octave; G# 274, A 290, A# 307, B 326 in it.
    const BendCase cases[] = {
        {"FM within the block, full up", Channel::FM, 60, 2, 1.0f, fm(5, 722)},
        {"FM within the block, half up (linear in F)", Channel::FM, 60, 2, 0.5f, fm(5, 682)},
        {"FM no bend: the note itself", Channel::FM, 60, 2, 0.0f, fm(5, 643)},
        // Across a block boundary the bend runs in the target's block from the note's own F carried there.
        {"FM A# up 2 reaches C of the next block", Channel::FM, 58, 2, 1.0f, fm(5, 643)},
        {"FM A# up 2 starts at its own pitch", Channel::FM, 58, 2, 0.0f, fm(5, 1146 >> 1)},
        {"FM A# up 2, halfway", Channel::FM, 58, 2, 0.5f, fm(5, 608)},
        {"FM C down 2 reaches A# of the block below", Channel::FM, 60, 2, -1.0f, fm(4, 1146)},
        {"FM C down 2, halfway", Channel::FM, 60, 2, -0.5f, fm(4, 1216)},
        {"FM range 1: B up reaches C", Channel::FM, 59, 1, 1.0f, fm(5, 643)},
        {"FM range 1: C down reaches B", Channel::FM, 60, 1, -1.0f, fm(4, 1214)},
        {"FM range 1: C down starts at C", Channel::FM, 60, 1, -0.001f, fm(4, 1285)},
        {"FM range 12: an octave up", Channel::FM, 57, 12, 1.0f, fm(5, 1081)},
        {"FM range 12: an octave down", Channel::FM, 57, 12, -1.0f, fm(3, 1081)},
        // Twice 1081 does not fit 11 bits, so the start is written in the note's own block.
        {"FM range 12 down starts at its own pitch", Channel::FM, 57, 12, -0.0001f, fm(4, 1080)},
        {"FM range 12 down, halfway", Channel::FM, 57, 12, -0.5f, fm(3, 1621)},
        {"FM range 24: two octaves up", Channel::FM, 57, 24, 1.0f, fm(6, 1081)},
        {"melody within the block", Channel::MELODY, 48, 2, 1.0f, melody(3, 387)},
        {"melody A# up 2 reaches C, which sits in the same block", Channel::MELODY, 46, 2, 1.0f, melody(3, 345)},
        {"melody A# up 2 starts at its own pitch", Channel::MELODY, 46, 2, 0.0f, melody(3, 307)},
        {"melody F# up 2 reaches G# of the next block", Channel::MELODY, 54, 2, 1.0f, melody(4, 274)},
        {"melody F# up 2 starts at its own pitch", Channel::MELODY, 54, 2, 0.0f, melody(4, 488 >> 1)},
        {"melody range 1: C down reaches B", Channel::MELODY, 48, 1, -1.0f, melody(3, 326)},
        {"melody range 12 up", Channel::MELODY, 57, 12, 1.0f, melody(5, 290)},
        {"melody range 12 down", Channel::MELODY, 57, 12, -1.0f, melody(3, 290)},
        {"melody range 12 down starts at its own pitch", Channel::MELODY, 57, 12, -0.0001f, melody(4, 289)},
        // PSG: linear in hertz; N = clock / (32 f), rounded. A 440 Hz: 254; B 493.92 Hz: 226; G 392 Hz: 285.
        {"tone no bend: the note's own period", Channel::TONE, 57, 2, 0.0f, "50 8E 50 0F"},
        {"tone full up", Channel::TONE, 57, 2, 1.0f, "50 82 50 0E"},
        {"tone full down", Channel::TONE, 57, 2, -1.0f, "50 8D 50 11"},
        {"SSG full up", Channel::SSG, 57, 2, 1.0f, "A0 00 E2 A0 01 00"},
        {"SSG range 12 down", Channel::SSG, 57, 12, -1.0f, "A0 00 FC A0 01 01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hex(bend(c.type, c.key, c.range, c.pitch)), c.bytes);
    }
}

TEST(PitchBend, FullBendLandsExactlyOnTheNoteRangeAway)
{
    Project project;
    const ToneChannelSettings tone;
    const SSGChannelSettings ssg;
    const FMChannelSettings fmPatch;
    const MelodyChannelSettings melodyPatch;
    struct Chip {
        Channel::Type type;
        const ChannelSettings* settings;
        int skip; // bytes of the note-on before its frequency writes
        int length;
    };
    const Chip chips[] = {
        {Channel::TONE, &tone, 0, 4},
        {Channel::SSG, &ssg, 0, 6},
        {Channel::FM, &fmPatch, 0, 6},
        {Channel::MELODY, &melodyPatch, 3, 6},
    };
    for (const Chip& chip : chips) {
        for (int range : {1, 2, 5, 12}) {
            for (int key = 36; key <= 84; ++key) {
                for (int sign : {1, -1}) {
                    SCOPED_TRACE(testing::Message() << "type " << chip.type << " key " << key << " range "
                                                    << sign * range);
                    VGMStream stream(Vellophone_Studio::GenesisPreset);
                    const QByteArray target = encodeNote(stream, project, chip.type, 0,
                                                         Note(key + sign * range, 1.0f, 100), chip.settings);
                    EXPECT_EQ(hex(bend(chip.type, key, range, float(sign))),
                              hex(target.mid(chip.skip, chip.length)));
                }
            }
        }
    }
}

TEST(PitchBend, VoicesWithoutPitchWriteNothing)
{
    EXPECT_TRUE(bend(Channel::NOISE, 60, 2, 1.0f).isEmpty());
    EXPECT_TRUE(bend(Channel::RHYTHM, 60, 2, 1.0f).isEmpty());
    EXPECT_TRUE(bend(Channel::PCM, 60, 2, 1.0f).isEmpty());
    EXPECT_TRUE(bend(Channel::FM, 60, 2, 1.0f, -1).isEmpty());
}

TEST(PitchBend, ChannelAddressing)
{
    EXPECT_EQ(hex(bend(Channel::FM, 60, 2, 1.0f, 5)), "53 A6 2A 53 A2 D2");
    EXPECT_EQ(hex(bend(Channel::TONE, 57, 2, 0.0f, 2)), "50 CE 50 0F");
    EXPECT_EQ(hex(bend(Channel::SSG, 57, 2, 0.0f, 2)), "A0 04 FE A0 05 00");
    EXPECT_EQ(hex(bend(Channel::MELODY, 48, 2, 0.0f, 8)), "51 18 59 51 28 17");
    // The octave offset of the pitch item moves the bend as it moves the note.
    EXPECT_EQ(hex(bend(Channel::FM, 60, 2, 0.0f, 0, -1)), fm(4, 643));
}

TEST(PitchBend, NoteOnWithABendInForceWritesTheBentFrequencyInstead)
{
    Project project;
    MelodyChannelSettings melodyPatch;
    VGMStream stream(Vellophone_Studio::GenesisPreset);
    VGMStream::StreamNoteItem note(0.0f, Channel::MELODY, nullptr, Note(48, 1.0f, 100), &melodyPatch);
    note.setChannel(3);
    // The pitch item belongs to another voice: the note's own channel is used.
    VGMStream::StreamPitchItem pitch(0.0f, Channel::MELODY, nullptr, 1.0f, 2, 0);
    pitch.setChannel(7);
    QByteArray out;
    stream.encodeNoteItem(project, &note, true, out, &pitch);
    // The bend keys the voice on; the note adds only its volume.
    EXPECT_EQ(decode(out), (Commands{"OPLL 13 83", "OPLL 23 17", "OPLL 33 00"}));
    EXPECT_EQ(pitch.channel(), 7);

    FMChannelSettings fmPatch;
    VGMStream::StreamNoteItem fmNote(0.0f, Channel::FM, nullptr, Note(60, 1.0f, 100), &fmPatch);
    fmNote.setChannel(1);
    VGMStream::StreamPitchItem fmPitch(0.0f, Channel::FM, nullptr, 1.0f, 2, 0);
    QByteArray fmOut;
    stream.encodeNoteItem(project, &fmNote, true, fmOut, &fmPitch);
    EXPECT_EQ(decode(fmOut), (Commands{"OPN0 A5 2A", "OPN0 A1 D2", "OPN0 49 10", "OPN0 4D 10", "OPN0 28 F1"}));
}
