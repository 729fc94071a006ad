/*
 * Checks how Standard MIDI Files are parsed, refused and written back. Inputs are byte arrays put
 * together from small chunk helpers, so that a test can damage a chosen field; most pass through
 * one reading helper and are then inspected through typed lookups of chunks and events. A shared
 * two-track fixture serves the plain reading tests as well as those that cut it, corrupt it or
 * encode it again. Tests about the file system work on paths in a temporary directory, because the
 * kind of file and its size are judged there too.
 */
#include "midi/MIDIEvent.h"
#include "midi/MIDIFile.h"
#include "midi/MIDIHeader.h"
#include "midi/MIDITrack.h"
#include "midi/MIDITrackEvent.h"
#include "midi/MetaEvent.h"
#include "midi/SysexEvent.h"
#include "midi/Util.h"
#include "midi/support/MIDIBytes.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

namespace {

// Looks at the first chunk alone and gives null when it is no header. The pointer leads into the
// file object, which must outlive it.
const MIDIHeader* headerOf(const MIDIFile& file)
{
    return file.chunks().isEmpty() ? nullptr : dynamic_cast<const MIDIHeader*>(file.chunks().first());
}

// The index counts all kept chunks, so with a header in front the first track is 1. An index past
// the end or a chunk of another kind gives null; a negative index is not caught.
const MIDITrack* trackAt(const MIDIFile& file, int chunkIndex)
{
    if (chunkIndex >= file.chunks().size())
        return nullptr;
    return dynamic_cast<const MIDITrack*>(file.chunks().at(chunkIndex));
}

// A copy of the channel message at index; null when the event is of another kind.
std::unique_ptr<MIDIEvent> messageAt(const MIDITrack& track, int index)
{
    // The track event comes as a value, so it is held in a local while its payload is looked at,
    // and the three message bytes are copied before it goes.
    const MIDITrackEvent trackEvent = track.event(index);
    const auto* message = dynamic_cast<const MIDIEvent*>(trackEvent.event());
    if (!message)
        return nullptr;
    return std::make_unique<MIDIEvent>(message->status(), message->data1(), message->data2());
}

// Two tracks of format 1: a tempo track with a name and a text event, and a note track in running status with a
// program change, a system-exclusive message and a meta event in the middle.
QByteArray fixture()
{
    // The tempos are 0x07A120 = 500,000 and 0x0F4240 = 1,000,000 microseconds per quarter note.
    // The delta time 83 60 between them is 3 * 128 + 96 = 480 ticks.
    const QByteArray tempoTrack = bytes({0x00, 0xFF, 0x03, 0x05, 'T', 'e', 'm', 'p', 'o', //
                                         0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,         //
                                         0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40})
        + endOfTrack();
    // With its end-of-track event this track has 8 events, the number the tests below rely on. The
    // delta time 81 40 is 128 + 64 = 192 ticks, two quarter notes at division 96. Both notes end
    // by a note-on with velocity 0, which keeps running status usable.
    const QByteArray noteTrack = bytes({0x00, 0xC0, 0x05,                   // program change, one data byte
                                        0x00, 0x90, 0x3C, 0x64,             // note on 60
                                        0x60, 0x3E, 0x50,                   // running status: note on 62
                                        0x00, 0xF0, 0x03, 0x43, 0x12, 0xF7, // system exclusive
                                        0x81, 0x40, 0x3C, 0x00,             // running status after sysex
                                        0x00, 0xFF, 0x01, 0x02, 'h', 'i',   // text
                                        0x30, 0x3E, 0x00})                  // running status after meta
        + endOfTrack();
    return header(1, 2, 96) + chunk("MTrk", tempoTrack) + chunk("MTrk", noteTrack);
}

// Returns the file object even when the data was refused, so a test can check what is left in it.
std::unique_ptr<MIDIFile> read(const QByteArray& data, bool* accepted = nullptr)
{
    auto file = std::make_unique<MIDIFile>();
    const bool ok = file->readData(data);
    if (accepted)
        *accepted = ok;
    return file;
}

} // namespace

TEST(VariableLengthQuantity, WritesAndReadsBackTheStandardExamples)
{
    struct Case {
        quint32 value;
        QByteArray encoded;
    };
    // Each byte carries 7 bits, and a set top bit says that another follows: 81 00 is 1 * 128 + 0.
    // The values sit on both sides of each change in length tested, and 0x0FFFFFFF is the largest
    // that four bytes hold.
    const Case cases[] = {{0, bytes({0x00})},
                          {127, bytes({0x7F})},
                          {128, bytes({0x81, 0x00})},
                          {16383, bytes({0xFF, 0x7F})},
                          {16384, bytes({0x81, 0x80, 0x00})},
                          {0x0FFFFFFF, bytes({0xFF, 0xFF, 0xFF, 0x7F})}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Util::toVariableLengthQuantity(c.value), c.encoded);
        // The extra byte stands for whatever follows in a file: reading one byte too many or too
        // few would leave something else to be read next.
        QByteArray data = c.encoded + bytes({0x55});
        QDataStream in(&data, QIODevice::ReadOnly);
        EXPECT_EQ(Util::getVariableLengthQuantity(in), c.value);
        EXPECT_EQ(in.status(), QDataStream::Ok);
        quint8 next = 0;
        in >> next;
        EXPECT_EQ(next, 0x55) << "the quantity must consume exactly its own bytes";
    }
}

TEST(VariableLengthQuantity, RefusesAFifthByteAndStopsAtTheEndOfData)
{
    // The fourth byte still announces another, which is corrupt data even though a fifth is there.
    // The second case announces a byte that the data lacks. The stream status tells the two apart,
    // so callers have to check it and not just the returned number.
    QByteArray tooLong = bytes({0x81, 0x80, 0x80, 0x80, 0x00});
    QDataStream in(&tooLong, QIODevice::ReadOnly);
    Util::getVariableLengthQuantity(in);
    EXPECT_EQ(in.status(), QDataStream::ReadCorruptData);

    QByteArray cut = bytes({0x81, 0x80});
    QDataStream cutIn(&cut, QIODevice::ReadOnly);
    Util::getVariableLengthQuantity(cutIn);
    EXPECT_EQ(cutIn.status(), QDataStream::ReadPastEnd);
}

TEST(MIDIFileReading, ReadsHeaderTracksAndEveryKindOfEvent)
{
    bool accepted = false;
    const auto file = read(fixture(), &accepted);
    ASSERT_TRUE(accepted);
    ASSERT_EQ(file->chunks().size(), 3);
    const MIDIHeader* header = headerOf(*file);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->chunkType(), "MThd");
    EXPECT_EQ(header->length(), 6u);
    EXPECT_EQ(header->format(), 1);
    EXPECT_EQ(header->numTracks(), 2);
    EXPECT_EQ(header->division(), 96);

    const MIDITrack* notes = trackAt(*file, 2);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->chunkType(), "MTrk");
    // Seven events from the fixture and the end-of-track event, which is kept like the others.
    ASSERT_EQ(notes->events(), 8);

    EXPECT_EQ(messageAt(*notes, 0)->status(), 0xC0);
    EXPECT_EQ(messageAt(*notes, 0)->data1(), 0x05);
    // This event has no status byte in the file: 60 is its delta time, and 3E 50 are its data. The
    // 0x90 expected next is taken over from the event before.
    EXPECT_EQ(notes->event(2).deltaTime(), 0x60u);
    EXPECT_EQ(messageAt(*notes, 2)->status(), 0x90);
    EXPECT_EQ(messageAt(*notes, 2)->data1(), 0x3E);
    EXPECT_EQ(messageAt(*notes, 2)->data2(), 0x50);

    const MIDITrackEvent sysexEvent = notes->event(3);
    const auto* sysex = dynamic_cast<const SysexEvent*>(sysexEvent.event());
    ASSERT_NE(sysex, nullptr);
    EXPECT_EQ(sysex->type(), 0xF0);
    // The length includes the closing F7, which stays part of the data.
    EXPECT_EQ(sysex->length(), 3u);
    EXPECT_EQ(sysex->data(), bytes({0x43, 0x12, 0xF7}));

    // Running status carries across system-exclusive and meta events.
    EXPECT_EQ(notes->event(4).deltaTime(), 0xC0u);
    EXPECT_EQ(messageAt(*notes, 4)->status(), 0x90);
    EXPECT_EQ(messageAt(*notes, 4)->data1(), 0x3C);
    const MIDITrackEvent textEvent = notes->event(5);
    const auto* text = dynamic_cast<const MetaEvent*>(textEvent.event());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->type(), 0x01);
    EXPECT_EQ(text->data(), QByteArray("hi"));
    EXPECT_EQ(messageAt(*notes, 6)->status(), 0x90);
    EXPECT_EQ(messageAt(*notes, 6)->data1(), 0x3E);
    EXPECT_EQ(messageAt(*notes, 6)->data2(), 0x00);
    EXPECT_EQ(notes->event(6).runningStatus(), 0x90);
}

TEST(MIDIFileReading, RunningStatusAfterAProgramChangeTakesOneDataByte)
{
    // The second program change is just 00 06. If two data bytes were taken for it, the zero delta
    // time of the note would be swallowed and its status 0x90 read as a delta time, so the event
    // count and the note's pitch guard against that.
    const QByteArray track = bytes({0x00, 0xC3, 0x05, 0x00, 0x06, 0x00, 0x90, 0x3C, 0x40}) + endOfTrack();
    const auto file = read(header(0, 1, 96) + chunk("MTrk", track));
    const MIDITrack* events = trackAt(*file, 1);
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->events(), 4);
    EXPECT_EQ(messageAt(*events, 1)->status(), 0xC3);
    EXPECT_EQ(messageAt(*events, 1)->data1(), 0x06);
    EXPECT_EQ(messageAt(*events, 2)->data1(), 0x3C);
}

TEST(MIDIFileReading, FirstEventInRunningStatusHasStatusZero)
{
    // With no earlier status to repeat, the two bytes are still consumed as data, which keeps the
    // reader in step with the end-of-track event behind them. Status 0 keeps the message from
    // passing as a note.
    const QByteArray track = bytes({0x00, 0x3C, 0x40}) + endOfTrack();
    const auto file = read(header(0, 1, 96) + chunk("MTrk", track));
    const MIDITrack* events = trackAt(*file, 1);
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->events(), 2);
    EXPECT_EQ(messageAt(*events, 0)->status(), 0);
    EXPECT_EQ(messageAt(*events, 0)->data1(), 0x3C);
    EXPECT_EQ(messageAt(*events, 0)->data2(), 0x40);
    EXPECT_FALSE(messageAt(*events, 0)->isKeyOn());
}

TEST(MIDIFileReading, SkipsChunksOfOtherTypesAndTheSurplusOfALongerHeader)
{
    // The header states 8 bytes where the fields need 6. AA BB must be stepped over by the stated
    // length, or the next chunk type would be read from the wrong place.
    const QByteArray longHeader = chunk("MThd", bytes({0, 1, 0, 1, 0, 96, 0xAA, 0xBB}));
    const QByteArray track = bytes({0x00, 0x90, 0x3C, 0x40}) + endOfTrack();
    const auto file = read(longHeader + chunk("XFIH", QByteArray(10, 'x')) + chunk("MTrk", track)
                           + chunk("junk", QByteArray(3, 'y')));
    // The header and the track; chunks of unknown type leave no object behind.
    ASSERT_EQ(file->chunks().size(), 2);
    EXPECT_EQ(headerOf(*file)->division(), 96);
    const MIDITrack* events = trackAt(*file, 1);
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->events(), 2);
}

TEST(MIDIFileReading, ReadsFormatZeroWithOneTrack)
{
    const QByteArray track = bytes({0x00, 0x90, 0x3C, 0x40, 0x00, 0x91, 0x40, 0x40}) + endOfTrack();
    const auto file = read(header(0, 1, 480) + chunk("MTrk", track));
    ASSERT_EQ(file->chunks().size(), 2);
    EXPECT_EQ(headerOf(*file)->format(), 0);
    EXPECT_EQ(headerOf(*file)->division(), 480);
    // Event 1 has status 0x91. Given a channel, the note-on test must match it as well, with
    // channels counted from 0.
    EXPECT_TRUE(messageAt(*trackAt(*file, 1), 1)->isKeyOn(1));
    EXPECT_FALSE(messageAt(*trackAt(*file, 1), 1)->isKeyOn(0));
}

TEST(MIDIFileReading, RefusesTimingItCannotUse)
{
    const QByteArray track = chunk("MTrk", bytes({0x00, 0x90, 0x3C, 0x40}) + endOfTrack());
    struct Case {
        const char* what;
        QByteArray data;
    };
    // Division 0xE728 has its top bit set, which marks SMPTE timing: 0xE7 is -25 for 25 frames a
    // second, and 0x28 is 40 ticks a frame. The 4-byte header ends before its division. In the
    // last case a good header and a track have already been read when the bad header comes, and
    // they must be discarded too.
    const Case cases[] = {
        {"division 0", header(1, 1, 0) + track},
        {"SMPTE frames", header(1, 1, 0xE728) + track},
        {"header too short for its fields", chunk("MThd", bytes({0, 1, 0, 1})) + track},
        {"a second header with division 0", header(1, 1, 96) + track + header(1, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true so that the false expected below has to come from the reader.
        bool accepted = true;
        const auto file = read(c.data, &accepted);
        EXPECT_FALSE(accepted);
        EXPECT_TRUE(file->chunks().isEmpty());
    }
}

TEST(MIDIFileReading, AFileThatCannotBeOpenedHasNoChunks)
{
    QTemporaryDir dir;
    QFile missing(dir.filePath("missing.mid"));
    MIDIFile file(missing);
    EXPECT_TRUE(file.chunks().isEmpty());

    QFile present(dir.filePath("song.mid"));
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.write(fixture());
    // Closing flushes the data to disk, so that the constructor below finds the whole file.
    present.close();
    MIDIFile read(present);
    EXPECT_EQ(read.chunks().size(), 3);
    // Reading opens the device itself and must leave it closed again.
    EXPECT_FALSE(present.isOpen());
}

// Files a user may be handed: what is no regular file is not opened (a pipe would wait for a writer), and a
// file above the ceiling is refused whole rather than read in part.
TEST(MIDIFileReading, WhatIsNoFileOrTooLargeIsRefused)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.mid");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A valid file padded with an unknown chunk to one byte past the ceiling.
    const QByteArray song = fixture();
    // The 8 is the type and length field of the padding chunk, so song, chunk header and padding
    // together come to the ceiling plus one. The length is then appended by hand, high byte first.
    const qint64 padding = MIDIFile::kMaxFileBytes + 1 - song.size() - 8;
    QByteArray large = song + "XXXX";
    large.append(char(padding >> 24)).append(char(padding >> 16)).append(char(padding >> 8)).append(char(padding));
    large.append(QByteArray(padding, '\0'));
    const QString largePath = dir.filePath("large.mid");
    {
        // The inner scope closes the file, so its full size is on disk before it is read.
        QFile out(largePath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(large);
        out.write(QByteArray());
    }
    for (const QString& path : {fifo, dir.path(), QString("/dev/zero"), largePath}) {
        SCOPED_TRACE(path.toStdString());
        QFile device(path);
        MIDIFile file;
        EXPECT_FALSE(file.readFile(device));
        EXPECT_TRUE(file.chunks().isEmpty());
    }
    // At the ceiling the same file reads.
    large.chop(1);
    // One byte less of padding needs a stated length one smaller. Its low byte is at offset 4 + 3
    // of the chunk; changing that byte alone works as long as it is not 0, since nothing is
    // borrowed from the next.
    large[song.size() + 7] = char(large[song.size() + 7] - 1);
    MIDIFile atCeiling;
    EXPECT_TRUE(atCeiling.readData(large));
    EXPECT_EQ(atCeiling.chunks().size(), 3);
    // The ceiling itself is allowed and one byte more is not, for data in memory as for files.
    EXPECT_FALSE(MIDIFile().readData(large + '\0'));

    // A stream is read in pieces and refused once it passes the ceiling.
    QBuffer stream;
    // A buffer has no path to examine, so here the limit must be enforced on the bytes themselves;
    // there are four too many.
    stream.setData(large + "more");
    MIDIFile streamed;
    EXPECT_FALSE(streamed.readFile(stream));
}

TEST(MIDIFileReading, EveryTruncationKeepsTheEventsBeforeTheCut)
{
    const QByteArray whole = fixture();
    const auto full = read(whole);
    const MIDITrack* fullNotes = trackAt(*full, 2);
    // Covers each length from nothing to one byte short. Very short cuts yield no track at all,
    // and the inner loop then has nothing to check.
    for (int size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        const auto cut = read(whole.left(size));
        for (int chunkIndex = 1; chunkIndex < cut->chunks().size(); ++chunkIndex) {
            const MIDITrack* track = trackAt(*cut, chunkIndex);
            ASSERT_NE(track, nullptr);
            const MIDITrack* original = trackAt(*full, chunkIndex);
            // A cut may cost events but must not invent or alter any: those left have to encode to
            // the same bytes as in the uncut file.
            ASSERT_LE(track->events(), original->events());
            for (int i = 0; i < track->events(); ++i)
                EXPECT_EQ(track->event(i).encode(), original->event(i).encode());
        }
        // The note track comes last, so any cut that still leaves it must have taken at least its
        // end-of-track event.
        if (cut->chunks().size() == 3) {
            EXPECT_LT(trackAt(*cut, 2)->events(), fullNotes->events());
        }
    }
}

TEST(MIDIFileReading, CorruptLengthsAndBytesEndTheReadWithoutHarm)
{
    const QByteArray track = bytes({0x00, 0x90, 0x3C, 0x40});
    struct Case {
        const char* what;
        QByteArray data;
        int trackEvents; // -1: no track chunk
    };
    // The base track is a single note without an end-of-track event, so 1 means that the note
    // survived and the damaged event was dropped. The sysex states 8F 00 = 15 * 128 = 1920 bytes
    // and has one. A track length of 4 GiB is limited to the data present, giving the note and the
    // end of track. The same length on an unknown chunk or on the header swallows the track behind
    // it, hence -1.
    const Case cases[] = {
        {"meta length of 256 MiB", header(0, 1, 96) + chunk("MTrk", track + bytes({0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})), 1},
        {"sysex length past the end", header(0, 1, 96) + chunk("MTrk", track + bytes({0x00, 0xF0, 0x8F, 0x00, 0x01})), 1},
        {"delta time of five bytes", header(0, 1, 96) + chunk("MTrk", track + bytes({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40})), 1},
        {"track length of 4 GiB", header(0, 1, 96) + QByteArray("MTrk\xFF\xFF\xFF\xFF", 8) + track + endOfTrack(), 2},
        {"unknown chunk of 4 GiB", header(0, 1, 96) + QByteArray("JUNK\xFF\xFF\xFF\xFF", 8) + chunk("MTrk", track), -1},
        {"header length of 4 GiB", QByteArray("MThd\xFF\xFF\xFF\xFF", 8) + bytes({0, 0, 0, 1, 0, 96}) + chunk("MTrk", track), -1},
        {"message cut after its status", header(0, 1, 96) + chunk("MTrk", track + bytes({0x00, 0x90})), 1},
        {"chunk header cut short", header(0, 1, 96) + QByteArray("MTr", 3), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool accepted = false;
        const auto file = read(c.data, &accepted);
        // Damage behind a usable header is not a refusal: the file is accepted with what could be
        // read.
        EXPECT_TRUE(accepted);
        ASSERT_NE(headerOf(*file), nullptr);
        const MIDITrack* events = trackAt(*file, 1);
        if (c.trackEvents < 0) {
            EXPECT_EQ(events, nullptr);
            continue;
        }
        ASSERT_NE(events, nullptr);
        EXPECT_EQ(events->events(), c.trackEvents);
    }
}

TEST(MIDIFileReading, EverySingleByteCorruptionOfTheFixtureIsSurvived)
{
    const QByteArray whole = fixture();
    for (int position = 0; position < whole.size(); ++position) {
        // The values lie at the edges that the parser tells apart: smallest and largest data byte,
        // smallest byte with the top bit set, system exclusive and meta event.
        for (int value : {0x00, 0x7F, 0x80, 0xF0, 0xFF}) {
            SCOPED_TRACE(QString("byte %1 set to %2").arg(position).arg(value).toStdString());
            QByteArray data = whole;
            data[position] = char(value);
            const auto file = read(data);
            // Encoding what was read also exercises the events made from damaged bytes. Whether
            // the data was accepted is left open, since a hit in the header may rightly refuse it.
            // The size limit leaves room for written-out status bytes but catches a false length
            // that turns into output.
            const QByteArray again = file->encode();
            EXPECT_LE(again.size(), 2 * whole.size());
        }
    }
}

TEST(MIDIFileWriting, WritesEveryChannelMessageWithItsStatus)
{
    const auto file = read(fixture());
    // The file is read, encoded and read again, so the checks below see what the writer produced
    // and not the fixture's own bytes.
    const auto again = read(file->encode());
    ASSERT_EQ(again->chunks().size(), 3);
    const MIDITrack* notes = trackAt(*again, 2);
    ASSERT_EQ(notes->events(), 8);
    EXPECT_EQ(notes->event(0).encode(), bytes({0x00, 0xC0, 0x05}));
    // The fixture has 60 3E 50 here; the writer puts the running status back in, so its output can
    // be longer than its input.
    EXPECT_EQ(notes->event(2).encode(), bytes({0x60, 0x90, 0x3E, 0x50}));
    EXPECT_EQ(notes->event(3).encode(), bytes({0x00, 0xF0, 0x03, 0x43, 0x12, 0xF7}));
    EXPECT_EQ(notes->event(5).encode(), bytes({0x00, 0xFF, 0x01, 0x02, 'h', 'i'}));
    // Once statuses are written out, another round changes nothing.
    EXPECT_EQ(again->encode(), file->encode());
}

TEST(MIDIFileWriting, BuildsAFileFromChunksAndEvents)
{
    MIDIFile file;
    file.addChunk(new MIDIHeader(0, 1, 96));
    auto* track = new MIDITrack("MTrk", 0, [] { return qint64(0); });
    // Status 0xD2 takes a single data byte, so it is built with one argument fewer than the
    // controller message after it, and a single byte must be written.
    track->addEvent(new MIDITrackEvent(0, new MIDIEvent(0xD2, 0x40)));
    track->addEvent(new MIDITrackEvent(200, new MIDIEvent(0xB0, 0x07, 0x64)));
    track->addEvent(new MIDITrackEvent(0, new MetaEvent(MetaEvent::kEndOfTrack)));
    file.addChunk(track);
    // The delta time of 200 must come out as 81 48, that is 128 + 72, and the chunk length must
    // follow from the events added.
    EXPECT_EQ(file.encode(), header(0, 1, 96)
                                 + chunk("MTrk", bytes({0x00, 0xD2, 0x40, 0x81, 0x48, 0xB0, 0x07, 0x64}) + endOfTrack()));
}

TEST(MIDIFileTempo, FirstSetTempoOfTheFirstTrack)
{
    auto tempoTrack = [](const QByteArray& body) { return chunk("MTrk", body + endOfTrack()); };
    const QByteArray note = bytes({0x00, 0x90, 0x3C, 0x40});
    struct Case {
        const char* what;
        QByteArray tracks;
        int tempo;
    };
    // The result is 60,000,000 divided by the microseconds per quarter note, with the fraction cut
    // off: 458,752 gives 130.79 and so 130. A result of 0 means no tempo. The search passes over
    // unusable tempo events but does not go on into the second track.
    const Case cases[] = {
        {"500,000 us", tempoTrack(bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})), 120},
        {"1,000,000 us", tempoTrack(bytes({0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40})), 60},
        {"458,752 us", tempoTrack(bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0x00, 0x00})), 130},
        {"several changes: the first counts",
         tempoTrack(bytes({0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x60, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})), 60},
        {"no tempo", tempoTrack(note), 0},
        {"tempo only in the second track", tempoTrack(note) + tempoTrack(bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})), 0},
        {"0 us is passed over",
         tempoTrack(bytes({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})), 120},
        {"too short to be a tempo", tempoTrack(bytes({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The header announces two tracks even where a case has one; fewer than announced is
        // accepted.
        EXPECT_EQ(read(header(1, 2, 96) + c.tracks)->tempo(), c.tempo);
    }
    EXPECT_EQ(MIDIFile().tempo(), 0);
}

TEST(MIDITrackName, NameEventOrProgramOfTheChannel)
{
    struct Case {
        const char* what;
        QByteArray body;
        int channel;
        QString name;
    };
    // A name event counts whatever channel is asked for, as the UTF-8 case with channel 3 shows. A
    // program counts for its own channel, and in the second case it wins over the name event that
    // stands after it. Programs 0x6C and 0x6D are Kalimba and Bag pipe when counted from 0.
    // Channel 16 gives an empty name instead of reaching past the 16 channels.
    const Case cases[] = {
        {"name event", bytes({0x00, 0xFF, 0x03, 0x04, 'B', 'a', 's', 's'}), 0, "Bass"},
        {"program then note", bytes({0x00, 0xC1, 0x6C, 0x00, 0x91, 0x3C, 0x40, 0x00, 0xFF, 0x03, 0x01, 'x'}), 1, "Kalimba"},
        {"program without note", bytes({0x00, 0xC0, 0x6D}), 0, "Bag pipe"},
        {"program of another channel", bytes({0x00, 0xC1, 0x6D, 0x00, 0x90, 0x3C, 0x40}), 0, ""},
        {"nothing", bytes({0x00, 0x90, 0x3C, 0x40}), 0, ""},
        {"UTF-8 name", bytes({0x00, 0xFF, 0x03, 0x02, 0xC3, 0xA9}), 3, QString::fromUtf8("\xC3\xA9")},
        {"channel out of range", bytes({0x00, 0xC0, 0x6D}), 16, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = read(header(0, 1, 96) + chunk("MTrk", c.body + endOfTrack()));
        ASSERT_NE(trackAt(*file, 1), nullptr);
        EXPECT_EQ(trackAt(*file, 1)->name(c.channel), c.name);
    }
}

TEST(MIDIFileReading, DataBytesAreSevenBitsWhateverTheFileHolds)
{
    struct Case {
        const char* what;
        QByteArray body;
        int status;
        int data1;
        int data2;
    };
    // The top bit is masked off: 0xBC becomes 0x3C, 0xFF becomes 0x7F and 0x85 becomes 0x05. In
    // the last case F8 stands where a status could be, but it is taken as data of a message with
    // status 0 and so becomes 0x78.
    const Case cases[] = {
        {"bit 7 in both data bytes", bytes({0x00, 0x90, 0xBC, 0xFF}), 0x90, 0x3C, 0x7F},
        {"bit 7 in a program", bytes({0x00, 0xC0, 0x85}), 0xC0, 0x05, 0x00},
        {"a system byte where running status expects data", bytes({0x00, 0xF8, 0x40}), 0x00, 0x78, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = read(header(0, 1, 96) + chunk("MTrk", c.body + endOfTrack()));
        const MIDITrack* events = trackAt(*file, 1);
        ASSERT_NE(events, nullptr);
        ASSERT_GE(events->events(), 1);
        const auto message = messageAt(*events, 0);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->status(), c.status);
        EXPECT_EQ(message->data1(), c.data1);
        EXPECT_EQ(message->data2(), c.data2);
    }
}

TEST(MIDIFileReading, TracksAndPayloadsAreReachedThroughPlainPointers)
{
    // The way the importers walk a file: chunk, track event (a value), payload, each by a type test on a plain
    // pointer.
    const auto file = read(fixture());
    MIDITrack* notes = nullptr;
    // The loop does not stop at the first match, so notes ends up as the last track, the one with
    // the notes.
    for (MIDIChunk* chunk : file->chunks()) {
        if (auto* track = dynamic_cast<MIDITrack*>(chunk))
            notes = track;
    }
    ASSERT_NE(notes, nullptr);
    // Kept in a named local because the payload pointer is taken from this value and used in the
    // lines below.
    MIDITrackEvent trackEvent = notes->event(1);
    Event* payload = trackEvent.event();
    auto* message = dynamic_cast<MIDIEvent*>(payload);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isKeyOn());
    EXPECT_EQ(message->data1(), 0x3C);
    const MIDITrackEvent sysex = notes->event(3);
    EXPECT_EQ(dynamic_cast<SysexEvent*>(sysex.event())->type(), 0xF0);
}

// A file of millions of empty chunks must not become millions of objects: track chunks count against the
// header's track count, and only tracks with events are kept.
TEST(MIDIFileReading, TrackChunksCountAgainstTheHeaderAndEmptyOnesLeaveNothing)
{
    const QByteArray noteTrack = chunk("MTrk", bytes({0x00, 0x90, 0x3C, 0x40}) + endOfTrack());
    const QByteArray emptyTrack = chunk("MTrk", QByteArray());
    // The header's track count has 16 bits and cannot exceed 65535. With 70000 empty chunks in
    // front, the note track lies beyond any count a header can state.
    QByteArray manyEmpty;
    for (int i = 0; i < 70000; ++i)
        manyEmpty += emptyTrack;
    struct Case {
        const char* what;
        QByteArray data;
        int tracksKept;
    };
    // In the second case the three announced tracks are empty, note and empty, so one is kept and
    // the second note track is no longer reached. The lone 00 in the third is a delta time without
    // an event; it uses up a place as well. Unknown chunks use none, so both note tracks remain.
    const Case cases[] = {
        {"three tracks announced, five present", header(1, 3, 96) + noteTrack + noteTrack + noteTrack + noteTrack + noteTrack, 3},
        {"empty chunks count but are not kept", header(1, 3, 96) + emptyTrack + noteTrack + emptyTrack + noteTrack, 1},
        {"a track of bytes but no event is not kept", header(1, 2, 96) + chunk("MTrk", bytes({0x00})) + noteTrack, 1},
        {"no track announced", header(0, 0, 96) + noteTrack, 0},
        {"more empty chunks than any header announces", header(1, 65535, 96) + manyEmpty + noteTrack, 0},
        {"unknown chunks between tracks do not count", header(1, 2, 96) + chunk("XFIH", QByteArray(4, 'x')) + noteTrack + chunk("XFIH", {}) + noteTrack, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool accepted = false;
        const auto file = read(c.data, &accepted);
        EXPECT_TRUE(accepted);
        ASSERT_NE(headerOf(*file), nullptr);
        // The added 1 is the header chunk.
        EXPECT_EQ(file->chunks().size(), 1 + c.tracksKept);
        for (int i = 1; i < file->chunks().size(); ++i)
            EXPECT_EQ(trackAt(*file, i)->events(), 2);
    }
}

// A refusal tells the user why, after the text every reader gives.
TEST(MIDIFileReading, ARefusalSaysWhy)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.mid");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = dir.filePath("large.mid");
    {
        QFile out(large);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Sets the size without writing any content, which is enough because the refusal is about
        // the size.
        ASSERT_TRUE(out.resize(MIDIFile::kMaxFileBytes + 1));
    }
    const QString unreadable = dir.filePath("locked.mid");
    {
        QFile out(unreadable);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(fixture());
    }
    ASSERT_EQ(chmod(QFile::encodeName(unreadable).constData(), 0), 0);
    // Removing all permissions does not stop root from reading. The attempt made here decides
    // which outcome the last case expects, so the test holds for both kinds of user.
    const bool rootReadsAnyway = QFile(unreadable).open(QIODevice::ReadOnly);

    struct Case {
        QString path;
        const char* error;
    };
    const Case cases[] = {
        {fifo, "error decoding file: not a regular file."},
        {dir.path(), "error decoding file: not a regular file."},
        {QStringLiteral("/dev/zero"), "error decoding file: not a regular file."},
        {large, "error decoding file: larger than 16 MiB."},
        {dir.filePath("missing.mid"), "error decoding file: the file does not exist."},
        {unreadable, rootReadsAnyway ? "" : "error decoding file: the file cannot be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QFile device(c.path);
        MIDIFile file;
        // An empty message in the table stands for success, so the return value and the message
        // are checked against each other.
        EXPECT_EQ(file.readFile(device), *c.error == '\0');
        EXPECT_EQ(file.errorString().toStdString(), c.error);
    }

    const std::pair<QByteArray, const char*> data[] = {
        {header(1, 1, 0), "error decoding file: the header gives 0 ticks per quarter note."},
        {header(1, 1, 0xE728), "error decoding file: time in SMPTE frames is not supported."},
        {chunk("MThd", bytes({0, 1, 0, 1})), "error decoding file: the header is cut short."},
        {fixture(), ""},
    };
    // Each case gets a new file object, so a message cannot be left over from the case before. The
    // fixture at the end shows that a successful read leaves the message empty.
    for (const auto& [bytesOfFile, error] : data) {
        SCOPED_TRACE(error);
        MIDIFile file;
        file.readData(bytesOfFile);
        EXPECT_EQ(file.errorString().toStdString(), error);
    }
}

// The importers take the first header and the first track, whatever order the chunks come in.
TEST(MIDIFileChunks, HeaderAndFirstTrackAreFoundWhereverTheyStand)
{
    // A file that has read nothing answers with null for both, so callers must check before use.
    const MIDIFile empty;
    EXPECT_EQ(empty.header(), nullptr);
    EXPECT_EQ(empty.firstTrack(), nullptr);

    const QByteArray named = bytes({0x00, 0xFF, 0x03, 0x01, 'a'}) + endOfTrack();
    const QByteArray other = bytes({0x00, 0xFF, 0x03, 0x01, 'b'}) + endOfTrack();
    MIDIFile file;
    // The first track comes before the header that announces it and is kept all the same. The
    // chunks stay in file order, which puts the header at index 1.
    ASSERT_TRUE(file.readData(chunk("MTrk", named) + header(1, 3, 48) + chunk("MTrk", other)));
    ASSERT_EQ(file.chunks().size(), 3);
    // Both sides are compared as pointers to the base class: the result must be the very object in
    // the list, not a copy with equal content.
    EXPECT_EQ(static_cast<const MIDIChunk*>(file.header()), file.chunks().at(1));
    EXPECT_EQ(static_cast<const MIDIChunk*>(file.firstTrack()), file.chunks().at(0));

    MIDIFile headerOnly;
    // A header alone is accepted as a file, so success does not promise that there is a track.
    ASSERT_TRUE(headerOnly.readData(header(0, 1, 96)));
    EXPECT_NE(headerOnly.header(), nullptr);
    EXPECT_EQ(headerOnly.firstTrack(), nullptr);
}
