// Every reader of a file treats it as hostile: whatever the bytes, it either reads them or fails with its
// documented error, and never crashes, hangs or trips the sanitizers.

#include "model/BSON.h"
#include "model/LoadCheck.h"
#include "model/FMChannelSettings.h"
#include "model/OPLSettings.h"
#include "model/OPM.h"
#include "model/PCMChannelSettings.h"
#include "model/ROM.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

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
        EXPECT_STREQ(error, "error decoding file");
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

class HostileFile : public ::testing::Test
{
protected:
    QString write(const QByteArray& bytes)
    {
        // A fresh file each time: truncating one in place makes some file systems flush it on close.
        QFile::remove(path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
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
                        EXPECT_STREQ(error, "error decoding file");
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
