// Every reader of a file treats it as hostile: whatever the bytes, it either reads them or fails with its
// documented error, and never crashes, hangs or trips the sanitizers.

#include "model/BSON.h"
#include "model/BSONFrame.h"
#include "model/LoadCheck.h"
#include "model/FMChannelSettings.h"
#include "model/OPLSettings.h"
#include "model/OPM.h"
#include "model/PCMChannelSettings.h"
#include "model/ROM.h"
#include "model/support/BsonFixture.h"
#include "model/support/NestedDocument.h"
#include "model/support/ScratchFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

// A small project touching every kind of sub-document, so that damage lands in each reader.
QByteArray smallProject()
{
    Project project;
    project.addChannel();
    project.getChannel(0).setType(Channel::FM);
    project.addChannel();
    project.getChannel(1).setType(Channel::NOISE);
    project.addChannel();
    project.getChannel(2).setType(Channel::PCM);
    static_cast<PCMChannelSettings*>(project.getChannel(2).settings())->setSample(36, 0);
    Track* track = project.getPattern(0)->getTrack(0);
    track->addItem(0.0f, Note(60, 1.0f, 100));
    track->addPitchChange(0.5f, 0.5f);
    track->addSettingsChange(1.0f, project.getChannel(0).settings()->copy());
    project.getPattern(1)->setName("B");
    project.playlist().addItem(0.0f, 1);
    project.playlist().addLFOChange(1.0f, 2);
    project.playlist().addUserToneChange(2.0f, OPLSettings());
    project.info().setTitle("t");
    return BSON::encode(project);
}

enum class Outcome { Reads, Fails };

// Runs one document reader over the bytes in a file; "Fails" only with the documented error text.
using Reader = std::function<void(const QString&)>;

Outcome attempt(const Reader& read, const QString& path)
{
    try {
        read(path);
        return Outcome::Reads;
    } catch (const char* error) {
        EXPECT_EQ(std::string(error).rfind("error decoding file", 0), 0u) << error;
        return Outcome::Fails;
    }
}

struct NamedReader {
    const char* name;
    Reader read;
};

const NamedReader kReaders[] = {
    {"project", [](const QString& path) { BSON::decode(path); }},
    {"opn", [](const QString& path) { std::unique_ptr<FMChannelSettings>(BSON::decodeOPNPatch(path)); }},
    {"opl", [](const QString& path) { std::unique_ptr<OPLSettings>(BSON::decodeOPLPatch(path)); }},
    {"lay", [](const QString& path) { std::unique_ptr<PCMChannelSettings>(BSON::decodePCMLayout(path)); }},
};

class HostileFile : public ScratchFilesTest
{
protected:
    QString write(const QByteArray& bytes) { return ScratchFilesTest::write(QStringLiteral("hostile.bin"), bytes); }

    QString path = dir.filePath("hostile.bin");
};

QByteArray le32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

TEST_F(HostileFile, BrokenFramingFailsWithTheDecodeError)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const QByteArray good = smallProject();
    QByteArray lastByteNotZero = good;
    lastByteNotZero[lastByteNotZero.size() - 1] = 'x';
    const Case cases[] = {
        {"empty", QByteArray()},
        {"4 bytes", le32(4)},
        {"prefix below 5", le32(4) + QByteArray(8, '\0')},
        {"negative prefix", le32(-20) + QByteArray(30, '\0')},
        {"prefix beyond the size", le32(good.size() + 1) + good.mid(4)},
        {"huge prefix", le32(0x7FFFFFFF) + good.mid(4)},
        {"last byte not 0", lastByteNotZero},
        {"text", "not a document at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.bytes);
        for (const NamedReader& reader : kReaders) {
            SCOPED_TRACE(reader.name);
            EXPECT_EQ(attempt(reader.read, path), Outcome::Fails);
        }
        EXPECT_THROW(BSON::decodeData(c.bytes), const char*);
    }
    for (const NamedReader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        EXPECT_EQ(attempt(reader.read, dir.filePath("missing")), Outcome::Fails);
        EXPECT_EQ(attempt(reader.read, dir.path()), Outcome::Fails) << "a folder";
        EXPECT_EQ(attempt(reader.read, "/dev/zero"), Outcome::Fails) << "not a regular file";
    }
}

// Checking what a file holds must cost time in step with its size: a file of many elements that the
// checks drop (interleaved with ones they keep) must not stall the reader.
TEST_F(HostileFile, ManyDroppedElementsAreCheckedInOnePass)
{
    constexpr int kCount = 100000;
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    char keyBuffer[16];
    const char* key = nullptr;
    auto index = [&](int i) {
        bson_uint32_to_string(uint32_t(i), &key, keyBuffer, sizeof keyBuffer);
        return key;
    };

    bson_t document;
    bson_init(&document);
    bson_t channels, channel, patterns, pattern, tracks, track, items, item, note, empty;
    bson_append_array_begin(&document, "channels", -1, &channels);
    bson_append_document_begin(&channels, "0", -1, &channel);
    bson_append_document_end(&channels, &channel);
    bson_append_array_end(&document, &channels);

    bson_append_array_begin(&document, "patterns", -1, &patterns);
    bson_append_document_begin(&patterns, "0", -1, &pattern);
    bson_append_document_begin(&pattern, "tracks", -1, &tracks);
    // Channel 0 holds notes, every other one with a time that is not a number.
    bson_append_document_begin(&tracks, "0", -1, &track);
    bson_append_array_begin(&track, "items", -1, &items);
    for (int i = 0; i < kCount; ++i) {
        bson_append_document_begin(&items, index(i), -1, &item);
        bson_append_double(&item, "time", -1, i % 2 ? notANumber : double(i));
        bson_append_document_begin(&item, "note", -1, &note);
        bson_append_int32(&note, "key", -1, 60);
        bson_append_double(&note, "duration", -1, 1.0);
        bson_append_document_end(&item, &note);
        bson_append_document_end(&items, &item);
    }
    bson_append_array_end(&track, &items);
    bson_append_document_end(&tracks, &track);
    // Tracks of channels the project does not have, as many as a pattern may hold.
    for (int i = 1; i < LoadCheck::kMaxChannels; ++i) {
        bson_append_document_begin(&tracks, index(i), -1, &empty);
        bson_append_document_end(&tracks, &empty);
    }
    bson_append_document_end(&pattern, &tracks);
    bson_append_document_end(&patterns, &pattern);
    bson_append_array_end(&document, &patterns);

    bson_t playlist, playlistItems, playlistItem;
    bson_append_document_begin(&document, "playlist", -1, &playlist);
    bson_append_array_begin(&playlist, "items", -1, &playlistItems);
    // Every other item places a pattern the project lacks.
    for (int i = 0; i < kCount; ++i) {
        bson_append_document_begin(&playlistItems, index(i), -1, &playlistItem);
        bson_append_double(&playlistItem, "time", -1, double(i));
        bson_append_int32(&playlistItem, "pattern", -1, i % 2);
        bson_append_document_end(&playlistItems, &playlistItem);
    }
    bson_append_array_end(&playlist, &playlistItems);
    bson_append_document_end(&document, &playlist);
    const QByteArray bytes(reinterpret_cast<const char*>(bson_get_data(&document)), int(document.len));
    bson_destroy(&document);

    const Project project = BSON::decodeData(bytes);
    ASSERT_EQ(project.patterns().size(), 1);
    EXPECT_EQ(project.patterns()[0]->tracks().keys(), QList<int>({0}));
    const Track& kept = *project.patterns()[0]->tracks().value(0);
    ASSERT_EQ(kept.items().size(), kCount / 2);
    EXPECT_EQ(kept.items()[1]->time(), 2.0f) << "the kept notes stay in file order";
    ASSERT_EQ(project.playlist().items().size(), kCount / 2);
    EXPECT_EQ(project.playlist().items()[1]->time(), 2.0f);
}

TEST_F(HostileFile, SpareBytesAfterTheDocumentAreIgnored)
{
    const QByteArray good = smallProject();
    write(good + QByteArray(1000, '\xA5'));
    const Project project = BSON::decode(path);
    EXPECT_EQ(project.channelCount(), 3);
    EXPECT_EQ(project.info().title(), "t");
}

TEST_F(HostileFile, EveryTruncationFails)
{
    // A cut file is shorter than its length prefix says.
    const QByteArray good = smallProject();
    for (int length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_THROW(BSON::decodeData(good.left(length)), const char*);
        write(good.left(length));
        for (const NamedReader& reader : kReaders) {
            EXPECT_EQ(attempt(reader.read, path), Outcome::Fails) << reader.name;
        }
    }
}

TEST_F(HostileFile, EveryFlippedByteReadsOrFails)
{
    FMChannelSettings patch;
    patch.operators()[2].setAm(true);
    OPLSettings tone;
    PCMChannelSettings layout;
    layout.setSample(35, 0);
    layout.setSample(40, 2);
    struct Fixture {
        const NamedReader& reader;
        QByteArray bytes;
    };
    const Fixture fixtures[] = {
        {kReaders[0], smallProject()},
        {kReaders[1], BSON::encodeSettings(&patch)},
        {kReaders[2], BSON::encodeSettings(&tone)},
        {kReaders[3], BSON::encodeSettings(&layout)},
    };
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.reader.name);
        int reads = 0;
        for (int position = 0; position < fixture.bytes.size(); ++position) {
            for (const char mask : {char(0x01), char(0x80), char(0xFF)}) {
                SCOPED_TRACE(testing::Message() << "byte " << position << " ^ " << int(uint8_t(mask)));
                QByteArray damaged = fixture.bytes;
                damaged[position] = char(damaged[position] ^ mask);
                if (&fixture.reader == &kReaders[0]) {
                    // The project reader on the same bytes in memory: the framing is the same code.
                    try {
                        BSON::decodeData(damaged);
                        ++reads;
                    } catch (const char* error) {
                        EXPECT_EQ(std::string(error).rfind("error decoding file", 0), 0u) << error;
                    }
                } else {
                    write(damaged);
                    reads += attempt(fixture.reader.read, path) == Outcome::Reads;
                }
            }
        }
        // Damage inside a document mostly reads, keeping what stood before it.
        EXPECT_GT(reads, 0);
    }
}

TEST_F(HostileFile, RomHeadersOfAnyShapeStayInsideTheFile)
{
    // A 3-sample ROM, then the same with every byte flipped in turn and cut at every length.
    QByteArray rom;
    rom += QByteArray("\x03\x00", 2);
    rom += le32(23) + "a" + '\0';
    rom += le32(25) + "b" + '\0';
    rom += le32(27) + "c" + '\0';
    rom += "AABBCC";
    for (int position = 0; position < rom.size(); ++position) {
        for (int length : {position, int(rom.size())}) {
            QByteArray damaged = rom.left(length);
            if (position < length) {
                damaged[position] = char(damaged[position] ^ 0xFF);
            }
            ROM read(write(damaged));
            ASSERT_LE(read.count(), 3);
            for (int i = 0; i < read.count(); ++i) {
                (void)read.size(i);
            }
            const QString target = dir.filePath("saved.rom");
            if (read.save(target)) {
                const ROM saved(target);
                EXPECT_EQ(saved.count(), read.count());
                EXPECT_EQ(saved.fileSize(), read.fileSize());
            }
        }
    }
}

TEST_F(HostileFile, OpmTextOfAnyShapeParses)
{
    const QByteArray text = "@:0 A\nLFO: 1\nCH: 64 99999999999999 -7 x 4\nM1: -1 2147483648 3\n";
    for (int length = 0; length <= text.size(); ++length) {
        write(text.left(length));
        const auto patches = OPM::parseOPM(path);
        for (const auto& entry : patches) {
            EXPECT_GE(entry.second.algorithm().algorithm(), 0);
            EXPECT_LE(entry.second.algorithm().algorithm(), 7);
        }
    }
    write(QByteArray("\xFF\xFE\x00\x01@:0 \xC3\x28\n", 11));
    EXPECT_LE(OPM::parseOPM(path).size(), 1u);
}

namespace {

// A project document whose channel array holds count empty documents: a few bytes each in the file,
// a whole channel each in memory. Built byte by byte, since millions of elements are the point.
QByteArray manyEmptyChannels(int count)
{
    QByteArray elements(qsizetype(count) * 14, '\0');
    char* out = elements.data();
    for (int i = 0; i < count; ++i) {
        *out++ = '\x03';
        out += std::snprintf(out, 12, "%d", i) + 1; // the key and its terminating zero
        *out = '\x05';
        out += 5;
    }
    elements.truncate(out - elements.constData());
    const QByteArray array = le32(qint32(4 + elements.size() + 1)) + elements + '\0';
    const QByteArray body = QByteArray("\x04" "channels\0", 10) + array;
    return le32(qint32(4 + body.size() + 1)) + body + '\0';
}

} // namespace

// Files a user may be handed. Each reader refuses what is no document of its kind, quickly and without
// building what the file asks for.
TEST_F(HostileFile, CraftedFilesAreRefusedByEveryDocumentReader)
{
    const QString fifo = dir.filePath("song.vlp");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath("channels.vlp");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(manyEmptyChannels(5000000));
    }
    Project project;
    project.addChannel();
    project.getChannel(0).setType(Channel::FM);
    const QString projectFile = dir.filePath("project.vlp");
    {
        QFile file(projectFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(BSON::encode(project));
    }

    struct Case {
        const char* what;
        QString path;
        bool projectReads; // the one reader that takes it
    };
    const Case cases[] = {
        {"a FIFO without a writer", fifo, false},
        {"a folder", dir.path(), false},
        {"/dev/zero", "/dev/zero", false},
        {"a project of 5 million empty channels", huge, false},
        {"a project file", projectFile, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const NamedReader& reader : kReaders) {
            SCOPED_TRACE(reader.name);
            const bool isProjectReader = &reader == &kReaders[0];
            EXPECT_EQ(attempt(reader.read, c.path), isProjectReader && c.projectReads ? Outcome::Reads : Outcome::Fails);
        }
        EXPECT_FALSE(ROM::load(c.path).usable());
        if (!QFileInfo(c.path).isFile()) {
            EXPECT_EQ(ROM(c.path).count(), 0);
            EXPECT_TRUE(OPM::parseOPM(c.path).empty());
        }
    }
}

// Below the ceilings a document reads as before; one element more and the whole read fails.
TEST_F(HostileFile, ProjectCeilingsAreCountedBeforeAnythingIsMade)
{
    write(manyEmptyChannels(LoadCheck::kMaxChannels));
    EXPECT_EQ(BSON::decode(path).channelCount(), LoadCheck::kMaxChannels);
    write(manyEmptyChannels(LoadCheck::kMaxChannels + 1));
    EXPECT_EQ(attempt(kReaders[0].read, path), Outcome::Fails);

    auto playlistOf = [](int items) {
        Project project;
        project.getPattern(0);
        QList<Playlist::Item*> list;
        for (int i = 0; i < items; ++i) {
            list.append(new Playlist::Item(&project, float(i), 0));
        }
        project.playlist().addItems(list);
        return BSON::encode(project);
    };
    EXPECT_EQ(BSON::decodeData(playlistOf(LoadCheck::kMaxPlaylistItems)).playlist().items().size(),
              LoadCheck::kMaxPlaylistItems);
    EXPECT_THROW(BSON::decodeData(playlistOf(LoadCheck::kMaxPlaylistItems + 1)), const char*);
}

TEST_F(HostileFile, OpmTextAboveItsCeilingIsNotRead)
{
    const QByteArray patch = "@:0 A\nLFO: 0 0 0 0 0\nCH: 64 5 2 0 0 120 0\nM1: 24 1 1 3 15 41 1 1 2 0 0\n\n\n\n";
    write(patch + QByteArray(OPM::kMaxTextBytes - patch.size(), ' '));
    EXPECT_EQ(OPM::parseOPM(path).size(), 1u);
    write(patch + QByteArray(OPM::kMaxTextBytes - patch.size() + 1, ' '));
    EXPECT_TRUE(OPM::parseOPM(path).empty());
}

// The clipboard decoders: exactly one document of the right kind, each element checked.
TEST_F(HostileFile, ClipboardDocumentsAreCheckedElementByElement)
{
    Track track;
    track.addItem(0.0f, Note(60, 1.0f, 100));
    track.addItem(1.0f, Note(62, 0.5f, 80));
    const QByteArray notes = BSON::encodeTrackClipboard(track.items());
    const QList<Track::Item*> read = BSON::decodeTrackClipboard(notes);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[1]->note().key(), 62);
    EXPECT_EQ(read[1]->time(), 1.0f);
    qDeleteAll(read);

    // Bad elements are skipped, good ones kept.
    Track bad;
    bad.addItem(-2.0f, Note(60, 1.0f, 100));                                   // time clamped to 0
    bad.addItem(std::numeric_limits<float>::quiet_NaN(), Note(60, 1.0f, 100)); // skipped
    bad.addItem(0.0f, Note(200, 1.0f, 100));                                   // skipped: key
    bad.addItem(0.0f, Note(60, 0.0f, 100));                                    // skipped: duration
    bad.addItem(0.0f, Note(60, 1.0f, 101));                                    // skipped: velocity
    const QList<Track::Item*> checked = BSON::decodeTrackClipboard(BSON::encodeTrackClipboard(bad.items()));
    ASSERT_EQ(checked.size(), 1);
    EXPECT_EQ(checked[0]->time(), 0.0f);
    qDeleteAll(checked);

    Project project;
    project.getPattern(2);
    QList<Playlist::Item*> placements = {new Playlist::Item(&project, 1.0f, 2), new Playlist::Item(&project, 0.0f, 3)};
    const QByteArray playlist = BSON::encodePlaylistClipboard(placements);
    qDeleteAll(placements);
    const QList<Playlist::Item*> placed = BSON::decodePlaylistClipboard(playlist, &project, 3);
    ASSERT_EQ(placed.size(), 1) << "pattern 3 is not in the list";
    EXPECT_EQ(placed[0]->pattern(), 2);
    qDeleteAll(placed);

    // Anything but exactly one document of the right kind pastes nothing.
    const QByteArray wrong[] = {QByteArray(), notes + '\0', notes.left(notes.size() - 1), BSON::encode(project),
                                playlist};
    for (const QByteArray& data : wrong) {
        EXPECT_TRUE(BSON::decodeTrackClipboard(data).isEmpty());
    }
    EXPECT_TRUE(BSON::decodePlaylistClipboard(notes, &project, 3).isEmpty());
}

// A text with a NUL inside reads up to the NUL, as the writer stores it: the project saves as it was read,
// and saving it again writes the same document.
TEST_F(HostileFile, TextsWithANulReadUpToIt)
{
    Project project;
    project.addChannel();
    project.getChannel(0).setName("Lead+tail");
    project.getPattern(1)->setName("Qz");
    project.info().setTitle("Song!x");
    QByteArray bytes = BSON::encode(project);
    const auto plant = [&bytes](const QByteArray& text, int at) {
        const qsizetype found = bytes.indexOf(text);
        ASSERT_GE(found, 0);
        bytes[found + at] = '\0';
    };
    plant("Lead+tail", 4);
    plant(QByteArray("Qz\0", 3), 0);
    plant("Song!x", 4);

    const Project read = BSON::decodeData(bytes);
    EXPECT_EQ(read.getChannel(0).name(), QStringLiteral("Lead"));
    EXPECT_EQ(read.patterns().at(1)->name(), QString());
    EXPECT_EQ(read.info().title(), QStringLiteral("Song"));
    const QByteArray saved = BSON::encode(read);
    EXPECT_EQ(BSON::encode(BSON::decodeData(saved)), saved);
}

namespace {

// The document the reader read, or the text of its refusal.
std::string outcomeOf(const std::function<void()>& read)
{
    try {
        read();
        return "reads";
    } catch (const char* error) {
        return error;
    }
}

QByteArray jsonDocument(const char* json)
{
    const std::vector<uint8_t> bytes = BsonDoc::fromJson(json).bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

const char* const kTooDeep = "error decoding file: the document is nested too deeply.";
const char* const kDamaged = "error decoding file: the document is damaged.";
const char* const kNotAProject = "error decoding file: the document is not a project.";

} // namespace

// Nesting deep enough to exhaust the call stack of any recursive walk is refused by every reader, at
// the same small depth, before anything reads it.
TEST_F(HostileFile, DeepNestingIsRefusedByEveryReaderWithoutRecursion)
{
    for (int levels : {10000, 1000000}) {
        SCOPED_TRACE(levels);
        const QByteArray patterns = nestedArrays("patterns", levels);
        bson_t document;
        ASSERT_TRUE(BSONFrame::view(patterns, &document));
        EXPECT_EQ(BSONFrame::problem(&document), BSONFrame::kTooDeep);

        EXPECT_EQ(outcomeOf([&] { BSON::decodeData(patterns); }), kTooDeep);
        write(patterns);
        EXPECT_EQ(outcomeOf([&] { BSON::decode(path); }), kTooDeep);
        // Patches and layouts are refused above 1 MiB anyway; the nesting is kept within that.
        const int patchLevels = std::min(levels, 100000);
        const QByteArray operators = nestedArrays("operators", patchLevels);
        EXPECT_EQ(outcomeOf([&] { delete BSON::decodeOPNPatchData(operators); }), kTooDeep);
        EXPECT_EQ(outcomeOf([&] { delete BSON::decodeOPLPatchData(operators); }), kTooDeep);
        EXPECT_EQ(outcomeOf([&] { delete BSON::decodePCMLayoutData(nestedArrays("keySampleMappings", patchLevels)); }),
                  kTooDeep);
        EXPECT_TRUE(BSON::decodeTrackClipboard(nestedArrays("trackItems", levels)).isEmpty());
        Project project;
        EXPECT_TRUE(BSON::decodePlaylistClipboard(nestedArrays("playlistItems", levels), &project, 1).isEmpty());
    }
    // Within the ceiling the walk goes to the bottom: a damaged innermost level is found.
    QByteArray shallow = nestedArrays("patterns", BSONFrame::kMaxDepth - 1);
    bson_t document;
    ASSERT_TRUE(BSONFrame::view(shallow, &document));
    EXPECT_EQ(BSONFrame::problem(&document), nullptr);
    shallow[shallow.size() - BSONFrame::kMaxDepth - 4] = 1; // the innermost array's length: 5 becomes 1
    ASSERT_TRUE(BSONFrame::view(shallow, &document));
    EXPECT_EQ(BSONFrame::problem(&document), BSONFrame::kDamaged);
}

// A document that is not a readable project is refused with the reason, never opened as a partial or
// empty project.
TEST_F(HostileFile, DocumentsThatAreNoProjectAreRefusedWithTheReason)
{
    // 21 bytes: {"pcmFile": <a string of length -2^31>}.
    const QByteArray negativeLength =
        le32(21) + QByteArray("\x02" "pcmFile\0", 9) + le32(std::numeric_limits<qint32>::min()) + QByteArray("ab\0\0", 4);
    ASSERT_EQ(negativeLength.size(), 21);
    // One type byte zeroed in the middle: the note's "velocity" element loses its type.
    QByteArray zeroedType = smallProject();
    const qsizetype velocity = zeroedType.indexOf(QByteArray("velocity\0", 9));
    ASSERT_GT(velocity, 0);
    zeroedType[velocity - 1] = '\0';
    const std::unique_ptr<FMChannelSettings> patch(new FMChannelSettings);

    struct Case {
        const char* what;
        QByteArray bytes;
        std::string outcome;
    };
    const Case cases[] = {
        {"a string of negative length", negativeLength, kDamaged},
        {"a zeroed type byte", zeroedType, kDamaged},
        {"a patch", BSON::encodeSettings(patch.get()), kNotAProject},
        {"a model document", jsonDocument(R"({"chords": {"W1": [[[1.0]]], "classes": [[2.0]]}})"),
         kNotAProject},
        {"an empty document", jsonDocument("{}"), kNotAProject},
        {"a number for the patterns", jsonDocument(R"({"channels": [], "patterns": 1.5})"),
         kNotAProject},
        {"not-a-number patterns", jsonDocument(R"({"patterns": [{"$numberDouble": "NaN"}]})"),
         kNotAProject},
        {"infinite patterns", jsonDocument(R"({"patterns": [{"$numberDouble": "Infinity"}]})"),
         kNotAProject},
        {"negative channels", jsonDocument(R"({"channels": [-1, -2]})"), kNotAProject},
        {"arrays for tracks", jsonDocument(R"({"patterns": [{"tracks": {"0": [[]]}}]})"), kNotAProject},
        {"numbers for notes", jsonDocument(R"({"patterns": [{"tracks": {"0": {"items": [1, 2]}}}]})"),
         kNotAProject},
        {"a number for a placement", jsonDocument(R"({"playlist": {"items": [0]}})"), kNotAProject},
        {"a million nested patterns", nestedArrays("patterns", 1000000), kTooDeep},
        {"one channel over the ceiling", manyEmptyChannels(LoadCheck::kMaxChannels + 1),
         "error decoding file: more than 1,024 channels."},
        {"the project itself", smallProject(), "reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcomeOf([&] { BSON::decodeData(c.bytes); }), c.outcome);
        write(c.bytes);
        EXPECT_EQ(outcomeOf([&] { BSON::decode(path); }), c.outcome);
    }
}

// A refused file names why, after the text every reader gives: what kind of file it is, its size, or what
// the document holds instead of what the reader wants.
TEST_F(HostileFile, EveryRefusalNamesItsReason)
{
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // Sparse: the size is refused before a byte is read.
    auto sized = [this](const char* name, qint64 size) {
        const QString file = dir.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        EXPECT_TRUE(out.resize(size));
        return file;
    };
    const QString largeProject = sized("large.vlp", BSON::kMaxProjectBytes + 1);
    const QString largePatch = sized("large.opn", BSON::kMaxSettingsBytes + 1);
    const QString empty = sized("empty.bin", 0);
    const FMChannelSettings fm;
    const OPLSettings tone;
    const PCMChannelSettings layout;
    const QString project = ScratchFilesTest::write("project.bin", smallProject());
    const QString fmPatch = ScratchFilesTest::write("fm.bin", BSON::encodeSettings(&fm));
    const QString tonePatch = ScratchFilesTest::write("tone.bin", BSON::encodeSettings(&tone));
    const QString layoutFile = ScratchFilesTest::write("layout.bin", BSON::encodeSettings(&layout));
    const QString text = ScratchFilesTest::write("text.bin", "not a document at all");
    const QString other = ScratchFilesTest::write("other.bin", jsonDocument(R"({"name": "x"})"));

    const std::string notRegular = "error decoding file: not a regular file.";
    const std::string missing = "error decoding file: the file does not exist.";
    const std::string isEmpty = "error decoding file: the file is empty.";
    const std::string noDocument = "error decoding file: not a document.";
    const std::string notFM = "error decoding file: the document is not an FM patch.";
    const std::string notOPL = "error decoding file: the document is not an OPL patch.";
    const std::string notLayout = "error decoding file: the document is not a PCM layout.";
    struct Case {
        const char* what;
        QString path;
        std::string project, opn, opl, lay;
    };
    const Case cases[] = {
        {"a FIFO", fifo, notRegular, notRegular, notRegular, notRegular},
        {"a folder", folder, notRegular, notRegular, notRegular, notRegular},
        {"a missing file", dir.filePath("missing"), missing, missing, missing, missing},
        {"an empty file", empty, isEmpty, isEmpty, isEmpty, isEmpty},
        {"text", text, noDocument, noDocument, noDocument, noDocument},
        {"a file over the project ceiling", largeProject, "error decoding file: larger than 256 MiB.",
         "error decoding file: larger than 1 MiB.", "error decoding file: larger than 1 MiB.",
         "error decoding file: larger than 1 MiB."},
        {"a file over the patch ceiling", largePatch, noDocument, "error decoding file: larger than 1 MiB.",
         "error decoding file: larger than 1 MiB.", "error decoding file: larger than 1 MiB."},
        {"other BSON", other, kNotAProject, notFM, notOPL, notLayout},
        {"a project", project, "reads", notFM, notOPL, notLayout},
        {"an FM patch", fmPatch, kNotAProject, "reads", notOPL, notLayout},
        {"an OPL patch", tonePatch, kNotAProject, notFM, "reads", notLayout},
        {"a PCM layout", layoutFile, kNotAProject, notFM, notOPL, "reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcomeOf([&] { BSON::decode(c.path); }), c.project);
        EXPECT_EQ(outcomeOf([&] { delete BSON::decodeOPNPatch(c.path); }), c.opn);
        EXPECT_EQ(outcomeOf([&] { delete BSON::decodeOPLPatch(c.path); }), c.opl);
        EXPECT_EQ(outcomeOf([&] { delete BSON::decodePCMLayout(c.path); }), c.lay);
    }

    // The same documents in memory, as a dropped file's bytes or a template arrive.
    EXPECT_EQ(outcomeOf([&] { BSON::decodeData(QByteArray()); }), isEmpty);
    EXPECT_EQ(outcomeOf([&] { BSON::decodeData("not a document at all"); }), noDocument);
    EXPECT_EQ(outcomeOf([&] { delete BSON::decodeOPNPatchData(smallProject()); }), notFM);
    EXPECT_EQ(outcomeOf([&] { delete BSON::decodeOPLPatchData(BSON::encodeSettings(&fm)); }), notOPL);
    EXPECT_EQ(outcomeOf([&] { delete BSON::decodePCMLayoutData(BSON::encodeSettings(&tone)); }), notLayout);
    EXPECT_EQ(outcomeOf([&] { delete BSON::decodePCMLayoutData(QByteArray(BSON::kMaxSettingsBytes + 1, '\0')); }),
              "error decoding file: larger than 1 MiB.");
}

// Elements the checks drop on opening are counted, so that the window can say what did not open.
TEST_F(HostileFile, DroppedElementsAreCounted)
{
    Project project;
    project.addChannel();
    Track* track = project.getPattern(0)->getTrack(0);
    for (int i = 0; i < 56; ++i) {
        const bool damaged = i == 7 || i == 30 || i == 55;
        track->addItem(damaged ? std::numeric_limits<float>::quiet_NaN() : float(i), Note(60, 1.0f, 100));
    }
    track->addPitchChange(std::numeric_limits<float>::infinity(), 0.5f);
    project.playlist().addItem(0.0f, 0);
    LoadCheck::Dropped dropped;
    const Project read = BSON::decodeData(BSON::encode(project), &dropped);
    EXPECT_EQ(read.patterns()[0]->tracks().value(0)->items().size(), 53);
    EXPECT_EQ(dropped.notes, 3);
    EXPECT_EQ(dropped.others, 1);

    LoadCheck::Dropped none;
    BSON::decodeData(smallProject(), &none);
    EXPECT_FALSE(none.any());
}

namespace {

struct GeneratedProject {
    const char* what;
    std::function<void(Project&)> build;
};

// Fills a project with random channels, notes, changes and texts, extreme values included.
void randomProject(Project& project, std::mt19937& random)
{
    const float extremes[] = {0.0f, -1.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), 65536.5f};
    auto anyFloat = [&] {
        return random() % 4 == 0 ? extremes[random() % std::size(extremes)]
                                 : std::uniform_real_distribution<float>(0.0f, 64.0f)(random);
    };
    auto anyText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            text += QChar(char16_t(random() % 3 == 0 ? 0x4E00 + random() % 64 : 'a' + random() % 26));
        }
        return text;
    };
    const int channels = 1 + int(random() % 12);
    for (int i = 0; i < channels; ++i) {
        project.addChannel();
        project.getChannel(i).setType(Channel::Type(random() % 7));
        project.getChannel(i).setName(anyText(int(random() % 6000)));
    }
    for (int p = 0; p < 1 + int(random() % 4); ++p) {
        Pattern* pattern = project.getPattern(p);
        pattern->setName(anyText(int(random() % 20)));
        for (int t = 0; t < 3; ++t) {
            Track* track = pattern->getTrack(int(random() % uint32_t(channels)));
            for (int n = 0; n < int(random() % 40); ++n) {
                track->addItem(anyFloat(), Note(int(random() % 300) - 50, anyFloat(), int(random() % 300) - 50));
            }
            track->addPitchChange(anyFloat(), anyFloat());
        }
        project.playlist().addItem(anyFloat(), int(random() % 6));
    }
    project.setTempo(int(random() % 2000) - 500);
    project.info().setTitle(anyText(int(random() % 5000)));
    project.info().setNotes(anyText(int(random() % 1000)));
}

} // namespace

// The writer never writes a project its reader refuses: a project within the reader's ceilings opens again
// whatever it holds, and one beyond them is named as such before anything is written.
TEST_F(HostileFile, WhatTheWriterWritesTheReaderOpens)
{
    auto channels = [](int count) { return [count](Project& project) { for (int i = 0; i < count; ++i) project.addChannel(); }; };
    auto patterns = [](int count) { return [count](Project& project) { project.getPattern(count - 1); }; };
    auto placements = [](int count) {
        return [count](Project& project) {
            project.getPattern(0);
            QList<Playlist::Item*> items;
            for (int i = 0; i < count; ++i) {
                items.append(new Playlist::Item(&project, float(i), 0));
            }
            project.playlist().addItems(items);
        };
    };
    const GeneratedProject generated[] = {
        {"1,024 channels", channels(LoadCheck::kMaxChannels)},
        {"1,025 channels", channels(LoadCheck::kMaxChannels + 1)},
        {"999 patterns", patterns(LoadCheck::kMaxPatterns)},
        {"1,000 patterns", patterns(LoadCheck::kMaxPatterns + 1)},
        {"100,000 placements", placements(LoadCheck::kMaxPlaylistItems)},
        {"100,001 placements", placements(LoadCheck::kMaxPlaylistItems + 1)},
        {"texts beyond their ceilings",
         [](Project& project) {
             project.addChannel();
             project.getChannel(0).setName(QString(5000, QChar(0x00E9)));
             project.info().setTitle(QString(5000, QLatin1Char('t')));
             project.info().setNotes(QString((1 << 20) + 10, QLatin1Char('n')));
         }},
    };
    for (const GeneratedProject& g : generated) {
        SCOPED_TRACE(g.what);
        Project project;
        g.build(project);
        const QByteArray written = BSON::encode(project);
        const char* reason = BSON::beyondCeilings(project);
        const std::string outcome = outcomeOf([&] { BSON::decodeData(written); });
        EXPECT_EQ(outcome, reason ? "error decoding file: " + std::string(reason) : "reads");
    }

    std::mt19937 random(38);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        Project project;
        randomProject(project, random);
        ASSERT_EQ(BSON::beyondCeilings(project), nullptr);
        const QByteArray written = BSON::encode(project);
        EXPECT_EQ(outcomeOf([&] { BSON::decodeData(written); }), "reads");
        // What opened saves again as it opened, and opens once more.
        const QByteArray again = BSON::encode(BSON::decodeData(written));
        EXPECT_EQ(BSON::encode(BSON::decodeData(again)), again);
    }

    // Texts are cut to their ceilings at a character's start.
    Project project;
    generated[6].build(project);
    const Project read = BSON::decodeData(BSON::encode(project));
    EXPECT_EQ(read.getChannel(0).name(), QString(2048, QChar(0x00E9)));
    EXPECT_EQ(read.info().title().size(), 4096);
    EXPECT_EQ(read.info().notes().size(), 1 << 20);
}

// A project that opened within every ceiling can still make a document past the reader's size ceiling:
// 4,000,000 notes, each saved with every field, make some 310 MB. It is refused with the reason and no
// bytes, as soon as the document is past the ceiling, long before libbson's own limit (whose refused
// appends must not abort the program). The tracks list one note many times: the writer only reads them,
// and the test stays small in memory.
TEST_F(HostileFile, ADocumentPastTheReadersSizeCeilingIsRefusedWithTheReason)
{
    Project project;
    const auto note = std::make_unique<Track::Item>(0.0f, Note(60, 1.0f, 100));
    struct TakeOut {
        Pattern* pattern;
        ~TakeOut()
        {
            for (Track* track : pattern->tracks()) {
                track->clear();
            }
        }
    } takeOut{project.getPattern(0)};
    for (int channel = 0; channel < 4; ++channel) {
        project.addChannel();
        project.getPattern(0)->getTrack(channel)->items().fill(note.get(), LoadCheck::kMaxTrackItems);
    }
    ASSERT_EQ(BSON::beyondCeilings(project), nullptr);
    const char* refused = nullptr;
    const QByteArray bytes = BSON::encode(project, &refused);
    EXPECT_STREQ(refused, "the project would be larger than 256 MiB.");
    EXPECT_TRUE(bytes.isEmpty());
}
