// The patch readers of VGM files, on hand-made command streams of a few dozen bytes: what a song keys on
// becomes one row per distinct patch with its octaves, whatever the file holds or where it ends.
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/OPLSettings.h"
#include "model/PCMChannelSettings.h"
#include "vgm/VGMPatchReader.h"
#include "vgm/VGMStream.h"
#include "vgm/VGMWriter.h"
#include "vgm/YM2612Encoder.h"
#include "vgm/support/DeviceProfiles.h"
#include "vgm/support/RomFile.h"
#include "vgm/support/SongBuilder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A VGM file: the 0x40-byte header with the data offset at 0x34, filler up to where that offset points,
// then the commands.
QByteArray vgmFile(const QByteArray& commands, quint32 dataOffset = 0x0C, char filler = 0)
{
    QByteArray file("Vgm ", 4);
    file.append(QByteArray(0x40 - 4, 0));
    for (int i = 0; i < 4; ++i)
        file[0x34 + i] = char(dataOffset >> (8 * i));
    const qint64 start = std::max<qint64>(0x40, 0x34 + qint64(dataOffset));
    file.append(QByteArray(start - 0x40, filler));
    return file + commands + QByteArray(1, char(0x66));
}

QByteArray opn(int port, int reg, int value)
{
    const char bytes[3] = {char(0x52 + port), char(reg), char(value)};
    return QByteArray(bytes, 3);
}

// The chip's voice codes: 0-2 on port 0, 4-6 on port 1.
int code(int voice)
{
    return voice < 3 ? voice : voice + 1;
}

QByteArray keyOn(int voice)
{
    return opn(0, 0x28, 0xF0 | code(voice));
}

QByteArray block(int voice, int octave)
{
    return opn(voice < 3 ? 0 : 1, 0xA4 + voice % 3, octave << 3);
}

// A patch on a voice, as the compiler writes it (full volume and velocity leave the carriers' levels alone).
QByteArray instrument(int voice, const FMChannelSettings& patch)
{
    QByteArray out;
    YM2612Encoder::writeInstrument(out, voice, patch, 100, 100);
    return out;
}

FMChannelSettings brass()
{
    FMChannelSettings patch;
    patch.algorithm().setAlgorithm(2);
    patch.algorithm().setFeedback(5);
    patch.lfo().setAMS(2);
    patch.lfo().setFMS(6);
    for (int i = 0; i < 4; ++i) {
        OPNOperatorSettings& op = patch.operators()[i];
        op.setMul(i + 1);
        op.setDt(i + 2);
        op.setRs(i % 4);
        op.setAm(i % 2 == 1);
        OPNEnvelopeSettings& e = op.envelopeSettings();
        e.setAr(31 - i);
        e.setD1r(10 + i);
        e.setD2r(3 + i);
        e.setRr(7 + i);
        e.setT2l(2 + i);
        e.setT1l(20 + 9 * i);
    }
    return patch;
}

QByteArray opl(int reg, int value)
{
    const char bytes[3] = {char(0x51), char(reg), char(value)};
    return QByteArray(bytes, 3);
}

// Voice 0 plays the user tone (instrument nibble 0) and is keyed on at a block.
QByteArray oplKeyOn(int voice, int octave, int instrument = 0)
{
    return opl(0x30 + voice, instrument << 4) + opl(0x20 + voice, 0x10 | (octave << 1));
}

QByteArray userTone(const quint8 (&registers)[8])
{
    QByteArray out;
    for (int r = 0; r < 8; ++r)
        out += opl(r, registers[r]);
    return out;
}

constexpr quint8 kTone[8] = {0x21, 0x93, 0x8A, 0x5D, 0xF2, 0x83, 0x47, 0x1C};

// A 1.51 file with a 0x100-byte header, the given chip clocked (clockField 0: none), and the commands.
QByteArray vgm151(const QByteArray& commands, int clockField)
{
    QByteArray file = vgmFile(commands, 0x100 - 0x34);
    file[0x08] = char(0x51);
    file[0x09] = char(0x01);
    if (clockField != 0)
        file[clockField + 2] = char(0x40); // about 4 MHz
    return file;
}

OPLSettings tone(int multi, int feedback)
{
    OPLSettings tone;
    tone.operators()[0].setMulti(multi);
    tone.operators()[0].envelopeSettings().setAr(15);
    tone.operators()[1].envelopeSettings().setAr(12);
    tone.operators()[1].envelopeSettings().setRr(5);
    tone.setTl(20);
    tone.setFb(feedback);
    return tone;
}

} // namespace

TEST(VGMPatchReader, OnePatchKeyedAtBlocksFourTwoFourIsOneRowWithTwoOctaves)
{
    const QByteArray commands = instrument(0, brass()) + block(0, 4) + keyOn(0) + block(0, 2) + keyOn(0)
        + block(0, 4) + keyOn(0);
    const auto found = VGMPatchReader::readOPNData(vgmFile(commands));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].octaves, (QList<int>{2, 4}));
    EXPECT_EQ(found[0].patch, brass()) << "a patch comes back as the compiler wrote it";
}

TEST(VGMPatchReader, EqualPatchesOnTwoVoicesAreOneRowAndOneBitMoreIsASecond)
{
    FMChannelSettings other = brass();
    other.operators()[2].setAm(!other.operators()[2].am());
    const QByteArray commands = instrument(1, brass()) + keyOn(1) + instrument(4, brass()) + block(4, 6) + keyOn(4)
        + instrument(5, other) + keyOn(5);
    const auto found = VGMPatchReader::readOPNData(vgmFile(commands));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].patch, brass());
    EXPECT_EQ(found[0].octaves, (QList<int>{0, 6}));
    EXPECT_EQ(found[1].patch, other);
}

TEST(VGMPatchReader, KeyOffsPortOneWritesAndVoiceCodesWithoutVoiceAddNothing)
{
    const QByteArray base = instrument(0, brass());
    const QByteArray notKeyOns[] = {
        opn(0, 0x28, 0x00), opn(0, 0x28, 0x0F), opn(1, 0x28, 0xF0),
        opn(0, 0x28, 0xF3), opn(0, 0x28, 0xF7), opn(0, 0x28, 0xF8), opn(0, 0x28, 0xFF),
    };
    for (const QByteArray& write : notKeyOns) {
        SCOPED_TRACE(write.toHex().toStdString());
        EXPECT_TRUE(VGMPatchReader::readOPNData(vgmFile(base + write)).isEmpty());
    }
    // One operator keyed is a key-on.
    EXPECT_EQ(VGMPatchReader::readOPNData(vgmFile(base + opn(0, 0x28, 0x10))).size(), 1);
}

TEST(VGMPatchReader, TheDataOffsetDecidesWhereCommandsStart)
{
    const QByteArray song = instrument(0, brass()) + keyOn(0);
    // A key-on of another patch in the filler would be found if the filler were read as commands.
    struct Case {
        quint32 offset;
        int rows;
    };
    const Case cases[] = {{0, 1}, {4, 1}, {0x0C, 1}, {0x2C, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        QByteArray file = vgmFile(song, c.offset, char(0x62));
        // A key-on of a silent voice inside the header, found only if the header were read as commands.
        file[0x38] = char(0x52);
        file[0x39] = char(0x28);
        file[0x3A] = char(0xF1);
        EXPECT_EQ(VGMPatchReader::readOPNData(file).size(), c.rows);
    }
    // Offset 0 reads from 0x40, not from 0x34 + 0 (the offset field itself, which would read as commands).
    QByteArray zero = vgmFile(song, 0);
    ASSERT_EQ(zero.mid(0x40, 3), song.left(3));
    // Commands past the end of the file: nothing.
    for (quint32 offset : {0x7FFFFFF0u, 0xFFFFFFFFu}) {
        QByteArray beyond = vgmFile(song);
        for (int i = 0; i < 4; ++i)
            beyond[0x34 + i] = char(offset >> (8 * i));
        EXPECT_TRUE(VGMPatchReader::readOPNData(beyond).isEmpty()) << offset;
    }
}

TEST(VGMPatchReader, ValuesAreCutToTheirRegisterWidths)
{
    QByteArray commands;
    for (int reg = 0x30; reg < 0xB8; ++reg)
        commands += opn(0, reg, 0xFF);
    const auto found = VGMPatchReader::readOPNData(vgmFile(commands + keyOn(0)));
    ASSERT_EQ(found.size(), 1);
    const FMChannelSettings& patch = found[0].patch;
    EXPECT_EQ(patch.algorithm().algorithm(), 7);
    EXPECT_EQ(patch.algorithm().feedback(), 7);
    EXPECT_EQ(patch.lfo().ams(), 3);
    EXPECT_EQ(patch.lfo().fms(), 7);
    for (const OPNOperatorSettings& op : patch.operators()) {
        EXPECT_EQ(op.envelopeSettings().t1l(), 127);
        EXPECT_EQ(op.envelopeSettings().d2r(), 31);
        EXPECT_EQ(op.envelopeSettings().ar(), 31);
        EXPECT_EQ(op.dt(), 7);
        EXPECT_EQ(op.mul(), 15);
    }
    EXPECT_EQ(found[0].octaves, (QList<int>{7}));
}

TEST(VGMPatchReader, OtherChipsCommandsAndDataBlocksAreSteppedOver)
{
    // Writes of other chips whose bytes would read as key-ons if taken one by one.
    const QByteArray other = QByteArray("\x50\x28", 2) + QByteArray("\xA0\x52\x28", 3) + QByteArray("\x51\x52\x28", 3)
        + QByteArray("\x61\x52\x28", 3) + QByteArray("\xE0\x52\x28\xF0\x00", 5)
        + QByteArray("\x67\x66\x00\x03\x00\x00\x00\x52\x28\xF0", 10);
    const QByteArray commands = instrument(0, brass()) + other + keyOn(1);
    const auto found = VGMPatchReader::readOPNData(vgmFile(commands));
    ASSERT_EQ(found.size(), 1) << "only the real key-on of voice 1";
    const QByteArray silent(256, 0);
    EXPECT_EQ(found[0].patch, VGMPatchReader::opnPatch(reinterpret_cast<const quint8*>(silent.constData()), 1));
}

TEST(VGMPatchReader, EveryTruncationOfTheFixturesIsReadWithoutHarm)
{
    const QByteArray opnFile = vgmFile(instrument(0, brass()) + block(0, 3) + keyOn(0) + QByteArray("\x67\x66\x00\xFF\xFF\xFF\x7F", 7));
    const QByteArray oplFile = vgmFile(userTone(kTone) + oplKeyOn(0, 3) + opl(0x7F, 0xFF) + oplKeyOn(1, 5));
    ASSERT_LT(opnFile.size(), 1024);
    ASSERT_LT(oplFile.size(), 1024);
    for (int length = 0; length <= opnFile.size(); ++length)
        EXPECT_LE(VGMPatchReader::readOPNData(opnFile.left(length)).size(), 1) << length;
    for (int length = 0; length <= oplFile.size(); ++length)
        EXPECT_LE(VGMPatchReader::readOPLData(oplFile.left(length)).size(), 1) << length;
    // Shorter than the header: nothing.
    EXPECT_TRUE(VGMPatchReader::readOPNData(opnFile.left(0x37)).isEmpty());
}

TEST(VGMPatchReader, FilesThatAreNotRegularOrMissingGiveNothing)
{
    QTemporaryDir dir;
    EXPECT_TRUE(VGMPatchReader::readOPN(dir.path()).isEmpty());
    EXPECT_TRUE(VGMPatchReader::readOPN(dir.filePath("missing.vgm")).isEmpty());
    EXPECT_TRUE(VGMPatchReader::readOPL(QStringLiteral("/dev/zero")).isEmpty());
    const QString path = dir.filePath("song.vgm");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(vgmFile(instrument(2, brass()) + keyOn(2)));
    file.close();
    EXPECT_EQ(VGMPatchReader::readOPN(path).size(), 1);
}

TEST(VGMPatchReader, TheUserToneIsBuiltFromItsEightRegisters)
{
    const auto found = VGMPatchReader::readOPLData(vgmFile(userTone(kTone) + oplKeyOn(2, 4)));
    ASSERT_EQ(found.size(), 1);
    const OPLSettings& tone = found[0].patch;
    const OPLOperatorSettings& modulator = tone.operators()[0];
    const OPLOperatorSettings& carrier = tone.operators()[1];
    // 0x21: sustained, MULTI 1.
    EXPECT_EQ(modulator.envelopeSettings().type(), int(OPLEnvelopeSettings::SUSTAINED));
    EXPECT_EQ(modulator.multi(), 1);
    EXPECT_FALSE(modulator.am());
    // 0x93: AM, percussive, KSR, MULTI 3.
    EXPECT_TRUE(carrier.am());
    EXPECT_FALSE(carrier.vib());
    EXPECT_TRUE(carrier.ksr());
    EXPECT_EQ(carrier.envelopeSettings().type(), int(OPLEnvelopeSettings::PERCUSSIVE));
    EXPECT_EQ(carrier.multi(), 3);
    // 0x8A: KSL 2, TL 10 in both envelopes. 0x5D: KSL 1, DC on, DM on, FB 5.
    EXPECT_EQ(modulator.ksl(), 2);
    EXPECT_EQ(tone.tl(), 10);
    EXPECT_EQ(modulator.envelopeSettings().tl(), 10);
    EXPECT_EQ(carrier.envelopeSettings().tl(), 10);
    EXPECT_EQ(carrier.ksl(), 1);
    EXPECT_TRUE(carrier.d());
    EXPECT_TRUE(modulator.d());
    EXPECT_EQ(tone.fb(), 5);
    // 0xF2 / 0x83: AR, DR. 0x47 / 0x1C: SL, RR.
    EXPECT_EQ(modulator.envelopeSettings().ar(), 15);
    EXPECT_EQ(modulator.envelopeSettings().dr(), 2);
    EXPECT_EQ(carrier.envelopeSettings().ar(), 8);
    EXPECT_EQ(carrier.envelopeSettings().dr(), 3);
    EXPECT_EQ(modulator.envelopeSettings().sl(), 4);
    EXPECT_EQ(modulator.envelopeSettings().rr(), 7);
    EXPECT_EQ(carrier.envelopeSettings().sl(), 1);
    EXPECT_EQ(carrier.envelopeSettings().rr(), 12);
    EXPECT_EQ(found[0].octaves, (QList<int>{4}));
}

TEST(VGMPatchReader, OnlyUserToneKeyOnsCountAndEqualTonesShareARow)
{
    quint8 changed[8];
    std::copy(std::begin(kTone), std::end(kTone), changed);
    changed[7] ^= 0x01;
    const QByteArray commands = userTone(kTone) + oplKeyOn(0, 4) + oplKeyOn(1, 2) + oplKeyOn(3, 4)
        + oplKeyOn(4, 6, 1) + oplKeyOn(5, 7, 15) + opl(0x26, 0x0E) + userTone(changed) + oplKeyOn(2, 1);
    const auto found = VGMPatchReader::readOPLData(vgmFile(commands));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].octaves, (QList<int>{2, 4})) << "built-in instruments and key-offs add nothing";
    EXPECT_EQ(found[1].octaves, (QList<int>{1}));
    EXPECT_EQ(found[1].patch.operators()[1].envelopeSettings().rr(), 13);
}

TEST(VGMPatchReader, RegistersAboveTheChipsSixtyFourAreIgnored)
{
    QByteArray commands = userTone(kTone);
    // Writes that would land past a 64-entry shadow, including ones that look like key-on registers.
    for (int reg = 0x40; reg <= 0xFF; ++reg)
        commands += opl(reg, 0xFF);
    commands += oplKeyOn(0, 3);
    const auto found = VGMPatchReader::readOPLData(vgmFile(commands));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].patch, VGMPatchReader::readOPLData(vgmFile(userTone(kTone) + oplKeyOn(0, 3)))[0].patch);
}

// The device's PCM commands, as each device profile compiles them, sit between the FM writes of this
// program's files; a reader that steps over them by other lengths loses its place at the first PCM note.
TEST(VGMPatchReader, FilesCompiledForEveryProfileGiveBackThePatchesPlayedAmongPCMNotes)
{
    QTemporaryDir dir;
    // A sample whose bytes read as key-ons and register writes when taken for commands.
    QByteArray sample;
    for (int i = 0; i < 400; ++i)
        sample += QByteArray("\x52\x28\xF2\x53\xB1\x3F\xF0\xD0\x97", 9);
    // 0x2852 bytes: its length command reads as a key-on when the reader is one byte out of step.
    const QString romPath = vgmtest::writeRom(dir.filePath("drums.rom"), {sample, sample.repeated(3).left(0x2852)});
    FMChannelSettings other = brass();
    other.algorithm().setAlgorithm(6);
    other.operators()[3].envelopeSettings().setRr(2);
    const OPLSettings firstTone = tone(3, 5);
    const OPLSettings secondTone = tone(7, 1);

    for (const vgmtest::NamedProfile& c : vgmtest::kDeviceProfiles) {
        for (const bool opll : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (opll ? ", YM2413" : ", YM2612"));
            vgmtest::SongBuilder song;
            const int drums = song.channel(Channel::PCM);
            song.project.setPCMFile(romPath);
            song.settings<PCMChannelSettings>(drums).setSample(38, 1);
            // PCM notes on two voices, the FM notes starting while they sound and between them. A volume
            // change on one PCM voice as a note starts on the other puts a shift right before a length.
            const int toms = song.channel(Channel::PCM);
            song.settings<PCMChannelSettings>(toms).setSample(36, 0);
            song.note(0, toms, 0.0f, 36, 0.1f, 80);
            auto* quieter = new PCMChannelSettings(song.settings<PCMChannelSettings>(toms));
            quieter->setVolume(40);
            song.track(0, toms)->settingsChanges().append(new Track::SettingsChange(0.03f, quieter));
            song.note(0, drums, 0.03f, 38, 0.05f);
            song.note(0, drums, 0.2f, 38, 0.1f, 60);
            if (opll) {
                const int lead = song.channel(Channel::MELODY);
                song.settings<MelodyChannelSettings>(lead).setPatch(0);
                song.project.userTone() = firstTone;
                song.project.playlist().addUserToneChange(0.15f, secondTone);
                song.note(0, lead, 0.05f, 60, 0.05f);
                song.note(0, lead, 0.25f, 48, 0.05f);
            } else {
                const int lead = song.channel(Channel::FM);
                const int bass = song.channel(Channel::FM);
                song.settings<FMChannelSettings>(lead) = brass();
                song.settings<FMChannelSettings>(bass) = other;
                song.note(0, lead, 0.05f, 60, 0.05f);
                song.note(0, bass, 0.25f, 36, 0.05f);
                song.note(0, lead, 0.3f, 72, 0.05f);
            }
            song.place(0, 0.0f);
            VGMStream stream(c.profile);
            const QByteArray file = stream.compile(song.project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
            if (opll) {
                const auto found = VGMPatchReader::readOPLData(file);
                ASSERT_EQ(found.size(), 2);
                EXPECT_EQ(found[0].patch, firstTone);
                EXPECT_EQ(found[1].patch, secondTone);
                EXPECT_NE(found[0].octaves, found[1].octaves);
            } else {
                const auto found = VGMPatchReader::readOPNData(file);
                ASSERT_EQ(found.size(), 2);
                EXPECT_EQ(found[0].patch, brass());
                EXPECT_EQ(found[1].patch, other);
                EXPECT_EQ(found[0].octaves.size(), 2) << "both notes of the lead";
            }
        }
    }
}

TEST(VGMPatchReader, ACutInsideOrAfterAnyDeviceCommandKeepsWhatCameBefore)
{
    // Voice 0 keyed, the device's commands (the DAC run's levels read as a key-on of voice 2 if taken for
    // commands), then voice 1 keyed.
    const QByteArray first = instrument(0, brass()) + keyOn(0);
    const QByteArray deviceCommands[] = {
        QByteArray("\xD1\x34\x12", 3),         QByteArray("\xE1\x78\x56\x34\x12", 5),
        QByteArray("\xE1\xFF\xFF\xFF\xFF", 5), QByteArray("\xF1\x02", 2),
        QByteArray("\x96\xE8\x03\x00\x00", 5), QByteArray("\x97\xFE\x03\x00\x00\x00\x52\x28\xF2", 9),
        QByteArray("\x97\xFE\x00\x00\x00\x00", 6),
    };
    const QByteArray second = block(1, 5) + keyOn(1);
    for (const QByteArray& command : deviceCommands) {
        SCOPED_TRACE(command.toHex(' ').toStdString());
        const QByteArray file = vgmFile(first + command + second);
        const int firstEnd = 0x40 + int(first.size());
        const int secondEnd = firstEnd + int(command.size() + second.size());
        for (int length = firstEnd - 1; length <= file.size(); ++length) {
            const auto found = VGMPatchReader::readOPNData(file.left(length));
            const int rows = length < firstEnd ? 0 : length < secondEnd ? 1 : 2;
            ASSERT_EQ(found.size(), rows) << "cut at " << length;
            if (rows == 2) {
                EXPECT_EQ(found[1].octaves, (QList<int>{5}));
            }
        }
    }
    // A DAC run that claims more levels than the file holds ends the reading.
    const QByteArray endless = vgmFile(first + QByteArray("\x97\xFE\xFF\xFF\xFF\xFF\x52\x28\xF2", 9) + second);
    EXPECT_EQ(VGMPatchReader::readOPNData(endless).size(), 1);
}

TEST(VGMPatchReader, FilesThatClockAChipOfTheSharedCommandsReadThemTheStandardWay)
{
    // Voice 1 sits at block 1, voice 2 at block 2. Read the device's way, each sequence keys voice 1, then
    // voice 2; read the standard way, the first command swallows the key-on of voice 1.
    const QByteArray blocks = block(1, 1) + block(2, 2);
    const QByteArray tail = QByteArray("\x52\x28\xF1\x00\x00\x00\x00\x52\x28\xF2", 10);
    const QByteArray lengthCommand = QByteArray("\xD0\x00\x00", 3) + tail;
    const QByteArray shiftCommand = QByteArray("\xF0\x00", 2) + tail;
    const QList<int> device{1, 2};
    const QList<int> standard{2};
    struct Case {
        const char* file;
        QByteArray bytes;
        QList<int> octaves;
    };
    QByteArray olderVersion = vgm151(blocks + lengthCommand, 0x60);
    olderVersion[0x08] = char(0x50);
    // The OPL4's clock field falls on the first command when the commands start at 0x60.
    QByteArray shortHeader = vgmFile(blocks + lengthCommand, 0x60 - 0x34);
    shortHeader[0x08] = char(0x51);
    shortHeader[0x09] = char(0x01);
    const Case cases[] = {
        {"no such chip, length", vgm151(blocks + lengthCommand, 0), device},
        {"no such chip, shift", vgm151(blocks + shiftCommand, 0), device},
        {"40-byte header", vgmFile(blocks + lengthCommand), device},
        {"OPL4, length", vgm151(blocks + lengthCommand, 0x60), standard},
        {"OPL4, shift", vgm151(blocks + shiftCommand, 0x60), standard},
        {"OPX", vgm151(blocks + lengthCommand, 0x64), standard},
        {"SCC", vgm151(blocks + lengthCommand, 0x9C), standard},
        {"ES5506", vgm151(blocks + lengthCommand, 0xD0), standard},
        {"clock field past the header", shortHeader, device},
        {"clock field unknown to version 1.50", olderVersion, device},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto found = VGMPatchReader::readOPNData(c.bytes);
        ASSERT_EQ(found.size(), 1) << "voices 1 and 2 hold the same silent patch";
        EXPECT_EQ(found[0].octaves, c.octaves);
    }
}
