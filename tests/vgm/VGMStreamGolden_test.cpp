// Exact bytes of every kind of register write the compiler makes: notes of the seven channel types,
// instruments, and the song-wide changes. FM frequencies follow the equal-tempered table of the 7.68 MHz
// clock (C = 643 in block 0).
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/Project.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "model/ToneChannelSettings.h"
#include "vgm/VGMStream.h"
#include "vgm/support/RomFile.h"
#include "vgm/support/StreamHelpers.h"
#include "vgm/support/VgmCommands.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace vgmtest;
using Vellophone_Studio::Profile;

namespace {

// Encodes single song events and compares the register writes, as hex text, with fixed strings.
// Each table row pairs a device profile with a lambda that may first adjust the settings and then
// encodes one or more events through the stream it is given. The loop at the end gives every row a
// new project, set of instruments and stream, so neither changed settings nor remembered register
// values reach the next row. Within a row the calls share one stream, and their order matters
// where a register holds the state of several events, as with the YM2413 volume and rhythm
// registers.
struct Instruments {
    ToneChannelSettings tone;
    NoiseChannelSettings noise;
    FMChannelSettings fm;
    SSGChannelSettings ssg;
    MelodyChannelSettings melody;
    RhythmChannelSettings bassDrum;
    RhythmChannelSettings highHat;
    PCMChannelSettings pcm;
};

// A patch whose every field differs, so a value written to the wrong operator slot shows.
FMChannelSettings distinctPatch()
{
    FMChannelSettings patch;
    for (int i = 0; i < 4; ++i) {
        // The index is the operator number less one, not the register order: index 1 goes to slot
        // offset 8 and index 2 to offset 4. The levels 10, 20, 30 and 40 make a swap of the two
        // visible.
        OPNOperatorSettings& op = patch.operators()[i];
        op.setDt(i);
        op.setMul(i + 1);
        op.setRs(i);
        // Only operator 3 has this flag, which sets bit 7 above its first decay rate: 7 becomes 87
        // in the expected bytes.
        op.setAm(i == 2);
        OPNEnvelopeSettings& env = op.envelopeSettings();
        env.setT1l(10 * (i + 1));
        env.setAr(i + 2);
        env.setD1r(i + 5);
        env.setD2r(i + 6);
        env.setT2l(i + 7);
        env.setRr(i + 8);
    }
    patch.algorithm().setAlgorithm(4);
    patch.algorithm().setFeedback(5);
    patch.lfo().setAMS(2);
    patch.lfo().setFMS(3);
    return patch;
}

// Gives the two operators different values, so swapped operators or nibbles change the bytes.
// Index 0 is the modulator, which fills registers 0, 2, 4 and 6; index 1 is the carrier, in 1, 3,
// 5 and 7. Register 3 also takes the feedback.
OPLSettings distinctUserTone()
{
    OPLSettings tone;
    OPLOperatorSettings& m = tone.operators()[0];
    OPLOperatorSettings& k = tone.operators()[1];
    m.setAm(true);
    m.setKsr(true);
    m.setMulti(3);
    m.setKsl(2);
    m.envelopeSettings().setType(OPLEnvelopeSettings::SUSTAINED);
    m.envelopeSettings().setAr(10);
    m.envelopeSettings().setDr(3);
    m.envelopeSettings().setSl(2);
    m.envelopeSettings().setRr(9);
    k.setVib(true);
    k.setMulti(5);
    k.setKsl(1);
    k.setD(true);
    k.envelopeSettings().setType(OPLEnvelopeSettings::PERCUSSIVE);
    k.envelopeSettings().setAr(5);
    k.envelopeSettings().setDr(7);
    k.envelopeSettings().setSl(4);
    k.envelopeSettings().setRr(14);
    // Total level and feedback belong to the whole tone and share bytes with operator fields: 2 in
    // the top bits with 0x15 gives 95 in register 2; 1 in the top bits, the carrier's wave bit
    // 0x10 and feedback 6 give 56 in register 3.
    tone.setTl(0x15);
    tone.setFb(6);
    return tone;
}

// One row of the table. The lambda receives the objects made for its row by reference, so it can
// change the instruments before encoding. An empty byte string means that nothing may be written.
struct Golden {
    const char* what;
    Profile profile;
    std::function<QByteArray(VGMStream&, const Project&, Instruments&)> encode;
    const char* bytes;
};

// Joins the output of several encoder calls. The elements of a braced list are evaluated from left
// to right, so the calls passed here reach the stream in the order written, which the rows about
// remembered registers depend on.
QByteArray concat(std::initializer_list<QByteArray> parts)
{
    QByteArray all;
    for (const QByteArray& part : parts)
        all += part;
    return all;
}

// Builds an item at time 0 from the remaining arguments and hands it straight to the given encoder
// member, without a song or a channel. The item lives on the stack, so the encoder can use it only
// during the call.
template <class Item, class... Args>
QByteArray songWide(void (VGMStream::*encoder)(const Item*, QByteArray&), VGMStream& stream, Args... args)
{
    Item item(0.0f, args...);
    QByteArray out;
    (stream.*encoder)(&item, out);
    return out;
}

} // namespace

TEST(GoldenBytes, EveryChannelTypeAndSongWideChange)
{
    const Profile apex = Vellophone_Studio::VellophoneApexPreset; // Random: PCM notes by command
    const Profile genesis = Vellophone_Studio::GenesisPreset;
    const Note a4(57, 1.0f, 100);

    const Golden cases[] = {
        // SN76489 tone: period 254 for 440 Hz, latch + data, then the attenuation latch.
        {"tone note-on, channel 1, key 57", genesis,
         [&](VGMStream& s, const Project& p, Instruments& i) { return encodeNote(s, p, Channel::TONE, 1, a4, &i.tone); },
         "50 AE 50 0F 50 B0"},
        {"tone note-off", genesis,
         [&](VGMStream& s, const Project& p, Instruments& i) {
             // The final false asks for the note-off. BF is the attenuation latch of channel 1
             // with 15, which is silence; the period is not written again.
             return encodeNote(s, p, Channel::TONE, 1, a4, &i.tone, false);
         },
         "50 BF"},
        {"tone instrument, channel 2, volume 50", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             i.tone.setVolume(50);
             // D7 is the latch 0x90, plus channel 2 shifted left by 5, plus attenuation 7.
             return encodeSettings(s, p, 2, &i.tone);
         },
         "50 D7"},
        {"noise note-on, velocity 50", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             return encodeNote(s, p, Channel::NOISE, 0, Note(60, 1.0f, 50), &i.noise);
         },
         "50 F7"},
        {"noise note-off", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             return encodeNote(s, p, Channel::NOISE, 0, Note(60, 1.0f, 50), &i.noise, false);
         },
         "50 FF"},
        {"noise instrument: white, rate 2", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             i.noise.setNoiseType(NoiseChannelSettings::WHITE);
             i.noise.setShiftRate(NoiseChannelSettings::RATE_2048);
             // E6 joins the noise latch E0, the white bit 4 and rate 2; F0 then sets attenuation
             // 0.
             return encodeSettings(s, p, 0, &i.noise);
         },
         "50 E6 50 F0"},
        // FM channel 4 = port 1, c = 1. Key 60: block 5, F 643 = 0x2A83; carriers of algorithm 4 are
        // operators 2 and 4 at slots 8 and 12; key code 5.
        {"FM note-on, channel 4, key 60, algorithm 4", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             i.fm = distinctPatch();
             // 2A is block 5 shifted left by 3 plus the top bits, 2, of 0x283. The high byte goes
             // first because the chip takes the frequency over when the low byte is written.
             // Levels 14 and 28 are the patch's 20 and 40 unchanged at full velocity. Key-on goes
             // through port 0 even for a channel of port 1.
             return encodeNote(s, p, Channel::FM, 4, Note(60, 1.0f, 100), &i.fm);
         },
         "53 A5 2A 53 A1 83 53 49 14 53 4D 28 52 28 F5"},
        {"FM note-off, channel 4", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             return encodeNote(s, p, Channel::FM, 4, Note(60, 1.0f, 100), &i.fm, false);
         },
         "52 28 05"},
        {"FM velocity 0 silences every carrier", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             i.fm = distinctPatch();
             // Key 57 is block 4 with F 0x439, hence 24 and 39. Both carriers get 7F, the greatest
             // attenuation, but the key-on is still sent.
             return encodeNote(s, p, Channel::FM, 0, Note(57, 1.0f, 0), &i.fm);
         },
         "52 A4 24 52 A0 39 52 48 7F 52 4C 7F 52 28 F0"},
        // Channel 5: port 1, c = 2; operator 2's registers at +8, operator 3's at +4.
        {"FM instrument, channel 5", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             i.fm = distinctPatch();
             // The modulators' levels (0A and 1E) come within their operator's group, while the
             // carriers' levels follow after all four operators. B2 holds feedback 5 shifted left
             // by 3 plus algorithm 4, so 2C. B6 holds both output bits C0, AMS 2 shifted left by 4
             // and FMS 3, so E3.
             return encodeSettings(s, p, 5, &i.fm);
         },
         "53 32 01 53 42 0A 53 52 02 53 62 05 53 72 06 53 82 78 "
         "53 3A 12 53 5A 43 53 6A 06 53 7A 07 53 8A 89 "
         "53 36 23 53 46 1E 53 56 84 53 66 87 53 76 08 53 86 9A "
         "53 3E 34 53 5E C5 53 6E 08 53 7E 09 53 8E AB "
         "53 4A 14 53 4E 28 53 B2 2C 53 B6 E3"},
        // AY: period 254 in registers 0 and 1, level 15 with the envelope bit.
        {"SSG note-on with envelope, channel 0", genesis,
         [&](VGMStream& s, const Project& p, Instruments& i) {
             i.ssg.setEnvelope(true);
             return encodeNote(s, p, Channel::SSG, 0, a4, &i.ssg);
         },
         "A0 00 FE A0 01 00 A0 08 1F"},
        {"SSG note-off clears level and envelope bit", genesis,
         [&](VGMStream& s, const Project& p, Instruments& i) {
             i.ssg.setEnvelope(true);
             return encodeNote(s, p, Channel::SSG, 0, a4, &i.ssg, false);
         },
         "A0 08 00"},
        {"SSG instrument: channel B tone on, noise off", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             i.ssg.setTone(true);
             // In the mixer register a set bit turns a source off. 10 sets the noise bit of
             // channel B and leaves its tone bit clear.
             return encodeSettings(s, p, 1, &i.ssg);
         },
         "A0 07 10 A0 09 00"},
        // YM2413: instrument 5 loaded, then key 48: F 345 = 0x159 in block 3, key on.
        {"melody instrument then note-on, channel 2, key 48", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             i.melody.setPatch(5);
             // The instrument sits in the high nibble of register 32 and the volume in the low
             // one, so the note-on writes 50 again with its own volume 0. In 17, 0x10 is key-on,
             // block 3 gives 6 and the ninth bit of F gives 1.
             return concat({encodeSettings(s, p, 2, &i.melody),
                            encodeNote(s, p, Channel::MELODY, 2, Note(48, 1.0f, 100), &i.melody)});
         },
         "51 32 50 51 32 50 51 12 59 51 22 17"},
        {"melody note-off keeps block and F-number", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             // The note-on has to come first. The note-off rewrites 17 as 07, dropping only the
             // key bit, so the release keeps its pitch.
             return concat({encodeNote(s, p, Channel::MELODY, 2, Note(48, 1.0f, 100), &i.melody),
                            encodeNote(s, p, Channel::MELODY, 2, Note(48, 1.0f, 100), &i.melody, false)});
         },
         "51 32 00 51 12 59 51 22 17 51 22 07"},
        {"melody instrument 3 keeps the volume nibble", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             i.melody.setPatch(3);
             // Velocity 65 gives the volume nibble 5.
             return concat({encodeNote(s, p, Channel::MELODY, 0, Note(48, 1.0f, 65), &i.melody),
                            encodeSettings(s, p, 0, &i.melody)});
         },
         "51 30 05 51 10 59 51 20 17 51 30 35"},
        {"rhythm: bass drum, hi-hat, then both off", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             i.highHat.setInstrument(RhythmChannelSettings::HighHat);
             const Note hit(36, 1.0f, 100);
             // All drums share register 0E, so each write must carry the state of the others: 30
             // is rhythm mode 20 plus bass drum 10, 31 adds the hi-hat, 21 removes only the bass
             // drum and 20 leaves the mode on with no drum.
             return concat({encodeNote(s, p, Channel::RHYTHM, 0, hit, &i.bassDrum),
                            encodeNote(s, p, Channel::RHYTHM, 1, hit, &i.highHat),
                            encodeNote(s, p, Channel::RHYTHM, 0, hit, &i.bassDrum, false),
                            encodeNote(s, p, Channel::RHYTHM, 1, hit, &i.highHat, false)});
         },
         "51 36 00 51 0E 30 51 37 00 51 0E 31 51 0E 21 51 0E 20"},
        {"rhythm instrument writes nothing", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) { return encodeSettings(s, p, 0, &i.bassDrum); }, ""},
        // PCM by command (Random): shift, 16-bit length, 32-bit ROM offset of sample 1 (300 bytes at 116).
        {"PCM note-on, channel 1", apex,
         [](VGMStream& s, const Project& p, Instruments& i) {
             return encodeNote(s, p, Channel::PCM, 1, Note(36, 1.0f, 100), &i.pcm);
         },
         "F1 00 D1 2C 01 E1 74 00 00 00"},
        {"PCM note-off, channel 1", apex,
         [](VGMStream& s, const Project& p, Instruments& i) {
             // A note-off is an offset command with all bits set, sent without shift or length.
             return encodeNote(s, p, Channel::PCM, 1, Note(36, 1.0f, 100), &i.pcm, false);
         },
         "E1 FF FF FF FF"},
        {"PCM note of an unmapped key writes nothing", apex,
         [](VGMStream& s, const Project& p, Instruments& i) {
             return encodeNote(s, p, Channel::PCM, 1, Note(37, 1.0f, 100), &i.pcm);
         },
         ""},
        {"PCM note without the mixer commands writes nothing", genesis,
         [](VGMStream& s, const Project& p, Instruments& i) {
             return encodeNote(s, p, Channel::PCM, 1, Note(36, 1.0f, 100), &i.pcm);
         },
         ""},
        {"PCM instrument, volume 50: shift 2", apex,
         [](VGMStream& s, const Project& p, Instruments& i) {
             i.pcm.setVolume(50);
             return encodeSettings(s, p, 2, &i.pcm);
         },
         "F2 02"},
        {"LFO off", genesis,
         [](VGMStream& s, const Project&, Instruments&) {
             return songWide<VGMStream::StreamLFOItem>(&VGMStream::encodeLFOItem, s, 0);
         },
         "52 22 00"},
        {"LFO mode 8", genesis,
         [](VGMStream& s, const Project&, Instruments&) {
             // Modes count from 1 while the rate field counts from 0: mode 8 gives the enable bit
             // 8 plus rate 7, so 0F.
             return songWide<VGMStream::StreamLFOItem>(&VGMStream::encodeLFOItem, s, 8);
         },
         "52 22 0F"},
        {"SSG noise period", genesis,
         [](VGMStream& s, const Project&, Instruments&) {
             return songWide<VGMStream::StreamNoiseFrequencyItem>(&VGMStream::encodeNoiseFrequencyItem, s, 0x1F);
         },
         "A0 06 1F"},
        {"SSG envelope period 0x1234", genesis,
         [](VGMStream& s, const Project&, Instruments&) {
             return songWide<VGMStream::StreamEnvelopeFrequencyItem>(&VGMStream::encodeEnvelopeFrequencyItem, s,
                                                                     0x1234);
         },
         "A0 0B 34 A0 0C 12"},
        {"SSG envelope shape: continue, alternate", genesis,
         [](VGMStream& s, const Project&, Instruments&) {
             SSGEnvelopeSettings shape;
             shape.setCont(true);
             shape.setAlt(true);
             // Continue is bit 3 and alternate bit 1, so 8 + 2 = 0A.
             return songWide<VGMStream::StreamEnvelopeShapeItem>(&VGMStream::encodeEnvelopeShapeItem, s, shape);
         },
         "A0 0D 0A"},
        {"YM2413 user tone into registers 0 to 7", genesis,
         [](VGMStream& s, const Project&, Instruments&) {
             return songWide<VGMStream::StreamUserToneItem>(&VGMStream::encodeUserToneItem, s,
                                                            distinctUserTone());
         },
         "51 00 B3 51 01 45 51 02 95 51 03 56 51 04 A3 51 05 57 51 06 29 51 07 4E"},
    };

    // Has to outlive the loop, since its destructor deletes the directory with the ROM that every
    // project is pointed to.
    QTemporaryDir dir;
    // Sample 1 is used because its offset is not zero and its length, 300 or 0x012C, needs both
    // length bytes.
    const QString romPath = writeRom(dir.filePath("golden.rom"), {ramp(100), ramp(300)});
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.what);
        Project project;
        project.setPCMFile(romPath);
        Instruments instruments;
        // Maps only key 36; the row with key 37 relies on that key having no sample.
        instruments.pcm.setSample(36, 1);
        VGMStream stream(c.profile);
        EXPECT_EQ(hex(c.encode(stream, project, instruments)), c.bytes);
    }
}
