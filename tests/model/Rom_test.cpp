#include "model/Project.h"
#include "model/ROM.h"
#include "model/support/ScratchFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct Sample {
    QByteArray name; // UTF-8
    QByteArray bytes;
};

void appendU32(QByteArray& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.append(char((value >> shift) & 0xFF));
    }
}

// A ROM file as the builder writes it: header, then the samples back to back.
QByteArray romBytes(const std::vector<Sample>& samples)
{
    int headerBytes = 2;
    for (const Sample& sample : samples) {
        headerBytes += 4 + sample.name.size() + 1;
    }
    QByteArray bytes;
    bytes.append(char(samples.size() & 0xFF));
    bytes.append(char(samples.size() >> 8));
    uint32_t offset = uint32_t(headerBytes);
    for (const Sample& sample : samples) {
        appendU32(bytes, offset);
        bytes += sample.name;
        bytes += '\0';
        offset += uint32_t(sample.bytes.size());
    }
    for (const Sample& sample : samples) {
        bytes += sample.bytes;
    }
    return bytes;
}

QByteArray filled(int size, char value) { return QByteArray(size, value); }

// The three samples of 100, 200 and 300 bytes with names of 5, 6 and 7 bytes.
std::vector<Sample> threeSamples()
{
    return {{"kick1", filled(100, 'a')}, {"snare2", filled(200, 'b')}, {"hihat03", filled(300, 'c')}};
}

using RomFile = ScratchFilesTest;

} // namespace

TEST_F(RomFile, ThreeSamplesGiveTheirOffsetsSizesAndHeader)
{
    const QByteArray bytes = romBytes(threeSamples());
    const ROM rom(write("three.rom", bytes));
    EXPECT_EQ(rom.names(), QStringList({"kick1", "snare2", "hihat03"}));
    EXPECT_EQ(rom.offsets(), QList<uint32_t>({35, 135, 335}));
    EXPECT_EQ(rom.fileSize(), 635u);
    EXPECT_EQ(rom.size(0), 100);
    EXPECT_EQ(rom.size(1), 200);
    EXPECT_EQ(rom.size(2), 300);
    EXPECT_EQ(rom.header(), bytes.left(35));
}

TEST_F(RomFile, RemoveShrinksHeaderAndDataAndSaveWritesThatFile)
{
    const QString path = write("three.rom", romBytes(threeSamples()));
    ROM rom(path);
    rom.remove(0);
    // The header loses 4 + 5 + 1 bytes, the data the 100 bytes of the first sample.
    EXPECT_EQ(rom.header().size(), 25);
    EXPECT_EQ(rom.offsets(), QList<uint32_t>({25, 225}));
    EXPECT_EQ(rom.fileSize(), 525u);
    EXPECT_EQ(rom.size(0), 200);
    EXPECT_EQ(rom.size(1), 300);
    EXPECT_EQ(read(path).size(), 635) << "remove must not touch the file";

    const QString target = dir.filePath("trimmed.rom");
    ASSERT_TRUE(rom.save(target));
    EXPECT_EQ(rom.path(), target);
    const QByteArray written = read(target);
    EXPECT_EQ(written, romBytes({threeSamples()[1], threeSamples()[2]}));
    EXPECT_EQ(written.size(), 525);
    const ROM reread(target);
    EXPECT_EQ(reread.offsets(), rom.offsets());
    EXPECT_EQ(reread.names(), rom.names());

    // The same over the ROM's own file.
    ROM inPlace(path);
    inPlace.remove(0);
    ASSERT_TRUE(inPlace.save(path));
    EXPECT_EQ(read(path), written);
    EXPECT_EQ(ROM(path).offsets(), QList<uint32_t>({25, 225}));
}

TEST_F(RomFile, SaveInPlaceAfterRemovingAMiddleSample)
{
    const QString path = write("three.rom", romBytes(threeSamples()));
    ROM rom(path);
    rom.remove(1);
    EXPECT_EQ(rom.offsets(), QList<uint32_t>({24, 124}));
    EXPECT_EQ(rom.fileSize(), 424u);
    ASSERT_TRUE(rom.save(path));
    EXPECT_EQ(read(path), romBytes({threeSamples()[0], threeSamples()[2]}));
    // And once more on the rewritten file.
    rom.remove(0);
    ASSERT_TRUE(rom.save(path));
    EXPECT_EQ(read(path), romBytes({threeSamples()[2]}));
    EXPECT_EQ(ROM(path).offsets(), QList<uint32_t>({14}));
}

TEST_F(RomFile, SamplesAreCopiedByPlaceNotByName)
{
    // Two samples share a name; each keeps its own bytes.
    const std::vector<Sample> samples = {{"tom", filled(10, 'x')}, {"tom", filled(20, 'y')}, {"end", filled(5, 'z')}};
    const QString path = write("same.rom", romBytes(samples));
    ROM rom(path);
    rom.remove(0);
    ASSERT_TRUE(rom.save(dir.filePath("out.rom")));
    EXPECT_EQ(read(dir.filePath("out.rom")), romBytes({samples[1], samples[2]}));
}

TEST_F(RomFile, NonAsciiNamesSurviveSave)
{
    const QString name = QString::fromUtf8("Caj\xC3\xB3n \xE5\xA4\xAA\xE9\xBC\x93");
    const QString path = write("names.rom", romBytes({{name.toUtf8(), filled(8, 'q')}}));
    ROM rom(path);
    ASSERT_EQ(rom.names(), QStringList({name}));
    ASSERT_TRUE(rom.save(dir.filePath("copy.rom")));
    EXPECT_EQ(ROM(dir.filePath("copy.rom")).names(), QStringList({name}));
}

TEST_F(RomFile, EmptyAndUnreadableFilesGiveNoSamples)
{
    struct Case {
        const char* what;
        QString path;
        uint32_t size;
    };
    const Case cases[] = {
        {"empty path", QString(), 0},
        {"missing file", dir.filePath("missing.rom"), 0},
        {"a folder", dir.path(), 0},
        {"not a regular file", "/dev/zero", 0},
        {"count 0", write("zero.rom", QByteArray(2, '\0')), 2},
        {"zero-length file", write("nothing.rom", QByteArray()), 0},
        {"one byte", write("one.rom", QByteArray(1, '\x01')), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ROM rom(c.path);
        EXPECT_EQ(rom.count(), 0);
        EXPECT_EQ(rom.fileSize(), c.size);
        EXPECT_EQ(rom.path(), c.path);
    }
}

TEST_F(RomFile, AHeaderCutShortKeepsTheEntriesReadInFull)
{
    const QByteArray bytes = romBytes(threeSamples());
    // Entries end after 2 + 10, 2 + 10 + 11 and 35 bytes.
    for (int length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const ROM rom(write("cut.rom", bytes.left(length)));
        const int expected = length >= 35 ? 3 : length >= 23 ? 2 : length >= 12 ? 1 : 0;
        ASSERT_EQ(rom.count(), expected);
        EXPECT_EQ(rom.offsets().size(), rom.names().size());
        EXPECT_EQ(rom.fileSize(), uint32_t(length));
    }
}

// The header checks that decide whether a file's bytes may be used as samples at all.
TEST_F(RomFile, OnlyAHeaderLaidOutAsARomWritesItPassesAsASampleRom)
{
    auto withOffset = [](QByteArray bytes, int entryStart, uint32_t offset) {
        for (int i = 0; i < 4; ++i) {
            bytes[entryStart + i] = char((offset >> (8 * i)) & 0xFF);
        }
        return bytes;
    };
    const QByteArray three = romBytes(threeSamples()); // header 35 bytes; entries at 2, 12 and 23
    struct Case {
        const char* what;
        QByteArray bytes;
        bool sampleROM;
    };
    const Case cases[] = {
        {"three samples", three, true},
        {"count 0 alone", QByteArray(2, '\0'), true},
        {"a last sample of 70,000 bytes", romBytes({{"long", filled(70000, 'l')}}), true},
        {"an empty first sample", withOffset(three, 12, 35), true},
        {"empty samples at the end", romBytes({{"a", filled(3, 'a')}, {"b", QByteArray()}}), true},
        {"count 0 with bytes after it", QByteArray(2, '\0') + "secret", false},
        {"first sample inside the header", withOffset(three, 2, 30), false},
        {"gap after the header", withOffset(three, 2, 36), false},
        {"starts out of order", withOffset(three, 23, 100), false},
        {"a start past the end", withOffset(three, 23, 700), false},
        {"header cut short", three.left(30), false},
        {"empty file", QByteArray(), false},
        {"text", "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write("check.rom", c.bytes);
        EXPECT_EQ(ROM(path).isSampleROM(), c.sampleROM);
        const ROM::File file = ROM::load(path);
        EXPECT_EQ(file.usable(), c.sampleROM);
        EXPECT_EQ(file.problem, c.sampleROM ? ROM::Problem::None : ROM::Problem::NotSampleROM);
        // Bytes and samples only from a sample ROM, and then exactly the file.
        EXPECT_EQ(file.bytes, c.sampleROM ? c.bytes : QByteArray());
        EXPECT_EQ(file.rom.count(), c.sampleROM ? ROM(path).count() : 0);
    }
}

TEST_F(RomFile, LoadNamesWhatBecameOfTheFile)
{
    struct Case {
        QString path;
        ROM::Problem problem;
        QString status;
    };
    const Case cases[] = {
        {QString(), ROM::Problem::NoFile, QString()},
        {dir.filePath("missing.rom"), ROM::Problem::Missing, "PCM ROM missing.rom not found: no PCM data included."},
        {dir.path(), ROM::Problem::NotRegular,
         QString("PCM ROM %1 is not a regular file: no PCM data included.").arg(QFileInfo(dir.path()).fileName())},
        {"/dev/zero", ROM::Problem::NotRegular, "PCM ROM zero is not a regular file: no PCM data included."},
        {write("drums.rom", romBytes(threeSamples())), ROM::Problem::None, "PCM ROM drums.rom included."},
        {write("notes.txt", "just text"), ROM::Problem::NotSampleROM, "notes.txt is not a PCM sample ROM: no PCM data included."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ROM::File file = ROM::load(c.path);
        EXPECT_EQ(file.problem, c.problem);
        EXPECT_EQ(file.status(), c.status);
        EXPECT_EQ(file.path, c.path);
    }
}

// The stored name is found beside the project, wherever the program runs from.
TEST_F(RomFile, AProjectsBareRomNameIsFoundInItsFolder)
{
    write("drums.rom", romBytes(threeSamples()));
    Project project;
    project.setPath(dir.filePath("song.vlp"));
    project.setPCMFile("drums.rom");
    const ROM::File file = ROM::load(project);
    EXPECT_TRUE(file.usable());
    EXPECT_EQ(file.path, dir.filePath("drums.rom"));
    EXPECT_EQ(file.rom.count(), 3);
}

TEST_F(RomFile, ALastSampleOverSixtyFourKilobytesWrapsItsSize)
{
    const ROM rom(write("long.rom", romBytes({{"long", filled(70000, 'l')}})));
    EXPECT_EQ(rom.size(0), 70000 - 65536);
}

TEST_F(RomFile, SampleRunningPastTheEndIsCutOnSave)
{
    // The second entry claims an offset beyond the end of the file.
    QByteArray bytes = romBytes({{"a", filled(4, 'a')}, {"b", filled(4, 'b')}});
    bytes[2 + 4 + 2] = char(0xF0); // the offset of "b" becomes 240 in a 22-byte file
    const QString path = write("past.rom", bytes);
    ROM rom(path);
    ASSERT_EQ(rom.count(), 2);
    ASSERT_GT(rom.offsets()[1], rom.fileSize());
    ASSERT_TRUE(rom.save(dir.filePath("cut.rom")));
    const ROM saved(dir.filePath("cut.rom"));
    ASSERT_EQ(saved.count(), 2);
    // Everything from "a"'s start to the end of the file is "a" now; "b" had no bytes.
    EXPECT_EQ(saved.offsets()[1], saved.fileSize());
    EXPECT_EQ(saved.size(1), 0);
}

TEST_F(RomFile, FailedSaveReportsAndChangesNothing)
{
    const QString path = write("three.rom", romBytes(threeSamples()));
    ROM rom(path);
    rom.remove(2);
    const QList<uint32_t> offsets = rom.offsets();

    EXPECT_FALSE(rom.save(dir.filePath("no/such/folder/out.rom")));
    EXPECT_EQ(rom.path(), path);
    EXPECT_EQ(rom.offsets(), offsets);
    EXPECT_EQ(rom.fileSize(), 635u - 300u - 12u);

    // The source file is gone: nothing to copy from, and the target is left as it was.
    const QString target = write("keep.rom", "old");
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(rom.save(target));
    EXPECT_EQ(read(target), QByteArray("old"));
    EXPECT_EQ(rom.path(), path);
}

TEST_F(RomFile, CopiesAndMovesCarryEverything)
{
    ROM rom(write("three.rom", romBytes(threeSamples())));
    ROM copy(rom);
    rom.remove(0);
    EXPECT_EQ(copy.count(), 3);
    ROM moved;
    moved = std::move(copy);
    EXPECT_EQ(moved.offsets(), QList<uint32_t>({35, 135, 335}));
    EXPECT_EQ(moved.fileSize(), 635u);
    ASSERT_TRUE(moved.save(dir.filePath("moved.rom")));
    EXPECT_EQ(read(dir.filePath("moved.rom")), romBytes(threeSamples()));
}

// A name may not run past the start of the first sample: an arbitrary file is not pulled into memory as one
// endless name, and entries read before it are still kept.
TEST_F(RomFile, ANameRunningPastTheFirstSampleEndsTheHeader)
{
    QByteArray bytes;
    bytes.append(char(2));
    bytes.append(char(0));
    appendU32(bytes, 2 + 4 + 5 + 1 + 4 + 5 + 1);
    bytes += "kick1";
    bytes += '\0';
    appendU32(bytes, 100);
    bytes += QByteArray(4096, 'n'); // where the header should have ended
    bytes += '\0';
    bytes += filled(200, 's');
    const QString path = write("long.rom", bytes);
    const ROM rom(path);
    EXPECT_FALSE(rom.isSampleROM());
    EXPECT_EQ(rom.names(), QStringList{"kick1"});
    EXPECT_EQ(ROM::load(path).problem, ROM::Problem::NotSampleROM);
}

// A large file that is no ROM is refused from its header; a sample ROM just as large is still read.
TEST_F(RomFile, ALargeFileIsJudgedByItsHeader)
{
    constexpr qint64 kSize = qint64(200) << 20;
    struct Case {
        const char* what;
        QByteArray start;
        ROM::Problem problem;
    };
    QByteArray oneSample(2, '\0');
    oneSample[0] = char(1);
    appendU32(oneSample, 2 + 4 + 3 + 1);
    oneSample += "big";
    oneSample += '\0';
    QByteArray endlessName(2, '\0');
    endlessName[0] = char(1);
    appendU32(endlessName, uint32_t(kSize - 1));
    endlessName += filled(64 * 1024, 'x');
    const Case cases[] = {
        {"zeros", QByteArray(), ROM::Problem::NotSampleROM},
        {"a name running on", endlessName, ROM::Problem::NotSampleROM},
        {"a sample ROM", oneSample, ROM::Problem::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write("large.rom", c.start);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(kSize)); // sparse: costs no disk
        }
        ROM::File file = ROM::load(path);
        EXPECT_EQ(file.problem, c.problem);
        EXPECT_EQ(file.bytes.size(), c.problem == ROM::Problem::None ? kSize : 0);
        file = ROM::File();
        QFile::remove(path);
    }
}
