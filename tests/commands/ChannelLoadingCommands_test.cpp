/*
 * Exercises the commands that bring in channels from MIDI files, FM patches, PCM layouts and
 * recorded tracks, comparing the project after push, undo and redo. The MIDI inputs are put
 * together from small byte helpers and written to a temporary directory, so a test can state its
 * file in one expression. The fixture shares one host, one undo stack and one project that begins
 * with a single channel, which is why loaded channels are expected from index 1 on. Many checks
 * compare pointers, not values: redo has to bring back the same objects, because other commands,
 * such as note edits, are given pointers to them.
 */
#include "commands/ChannelLoadingCommands.h"
#include "commands/NoteCommands.h"
#include "commands/support/CountingHost.h"

#include "midi/MIDIFile.h"
#include "model/BSON.h"
#include "model/LoadCheck.h"
#include "model/Pattern.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// Standard MIDI file pieces, written byte by byte.
QByteArray bigEndian(quint32 value, int bytes)
{
    QByteArray out;
    // Counts down so that the highest byte goes out first: bigEndian(400000, 3), with 400000 being
    // 0x061A80, gives 06 1A 80. Bits above the requested number of bytes are left out.
    for (int i = bytes - 1; i >= 0; --i) {
        out.append(char((value >> (8 * i)) & 0xFF));
    }
    return out;
}

// The length field counts the body alone, not the eight bytes of type and length before it; a
// reader uses it to find the next chunk. Exactly four characters of type are copied, without the
// terminating zero.
QByteArray chunk(const char* type, const QByteArray& body)
{
    return QByteArray(type, 4) + bigEndian(quint32(body.size()), 4) + body;
}

// The body is six bytes, so the whole chunk takes 14. The track count is a mere claim: some tests
// pass a count that no track chunk follows. The default division of 96 ticks per quarter note
// matches the length that note() writes.
QByteArray header(int format, int tracks, int division = 96)
{
    return chunk("MThd", bigEndian(format, 2) + bigEndian(tracks, 2) + bigEndian(division, 2));
}

// Delta 0, then the end-of-track event with length 0. The MTrk bodies built in these tests end
// with it.
const QByteArray kEndOfTrack = QByteArray::fromHex("00ff2f00");

// One quarter note (96 ticks) of key on the MIDI channel, at delta 0.
QByteArray note(int channel, int key)
{
    // Eight bytes: a note on with velocity 100, then the note off 0x60 = 96 ticks later. The first
    // delta counts from the event before, so joined notes follow one another: in note(3, 50) +
    // note(1, 62) the second starts at tick 96. The channel goes into the low four bits of the
    // status byte and must be 0 to 15; the key must stay below 128.
    return QByteArray::fromHex("00") + char(0x90 | channel) + char(key) + char(100) + QByteArray::fromHex("60")
        + char(0x80 | channel) + char(key) + char(0);
}

// MIDI stores this length as a variable-length number, and the single byte written here covers
// names of up to 127 bytes.
QByteArray trackName(const QByteArray& name)
{
    return QByteArray::fromHex("00ff03") + char(name.size()) + name;
}

// Beats per minute are 60,000,000 divided by this value, so 400000 gives 150.
QByteArray tempo(quint32 microsecondsPerQuarter)
{
    return QByteArray::fromHex("00ff5103") + bigEndian(microsecondsPerQuarter, 3);
}

// The order of the members matters: the stack is declared after the host and so is destroyed
// before it, while the host and project that its commands refer to still exist.
struct ChannelLoadingCommandsTest : testing::Test {
    CountingHost host;
    QUndoStack stack;
    Project& project = host.project();
    QTemporaryDir dir;

    void SetUp() override
    {
        // A failed ASSERT in SetUp also skips the test body. The channel is then added to the
        // project directly, so the stack starts empty and no undo can take that channel away.
        ASSERT_TRUE(dir.isValid());
        project.addChannel();
    }
    // WriteOnly truncates, so writing to a name again replaces the old contents. The QFile closes
    // and flushes as it goes out of scope, which means the returned path names a finished file.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QStringList names() const
    {
        QStringList result;
        for (const Channel& channel : project.channels()) {
            result.append(channel.name());
        }
        return result;
    }
    // A channel and its track in the front pattern share one index, so keysOf(2) reads the notes
    // of the project's third channel, in the order the track holds them.
    QList<int> keysOf(int channel)
    {
        QList<int> keys;
        for (const Track::Item* item : project.getFrontPattern()->getTrack(channel)->items()) {
            keys.append(item->note().key());
        }
        return keys;
    }
};

// The first file track has a tempo but no notes, so it sets the tempo and gives no channel.
// Unnamed tracks are numbered among themselves: Bass stands between two of them and uses up no
// number. Three new channels and the tempo together make one undo step.
TEST_F(ChannelLoadingCommandsTest, FormatOneFileGivesAChannelPerNoteTrackInOneStep)
{
    const QString path = write("song.mid",
                               header(1, 4) + chunk("MTrk", tempo(400000) + kEndOfTrack)
                                   + chunk("MTrk", note(0, 60) + kEndOfTrack)
                                   + chunk("MTrk", trackName("Bass") + note(1, 40) + kEndOfTrack)
                                   + chunk("MTrk", note(2, 72) + kEndOfTrack));
    stack.push(new LoadMultiTrackMIDICommand(&host, path));
    EXPECT_EQ(names(), (QStringList {"Channel 1", "Track #1", "Bass", "Track #2"}));
    EXPECT_EQ(keysOf(2), QList<int> {40});
    EXPECT_TRUE(project.getFrontPattern()->getTrack(3)->doesUsePianoRoll());
    EXPECT_EQ(project.tempo(), 150);
    // Both pointers are kept for the checks after redo, where notes or settings rebuilt with equal
    // values would have other addresses.
    Track::Item* bassNote = project.getFrontPattern()->getTrack(2)->items().first();
    ChannelSettings* bassSettings = project.getChannel(2).settings();
    EXPECT_EQ(stack.count(), 1);

    stack.undo();
    EXPECT_EQ(names(), QStringList {"Channel 1"});
    EXPECT_EQ(project.tempo(), 120);

    // The file is read once: its channels come back after it is gone, as the same objects.
    ASSERT_TRUE(QFile::remove(path));
    stack.redo();
    EXPECT_EQ(names(), (QStringList {"Channel 1", "Track #1", "Bass", "Track #2"}));
    EXPECT_EQ(project.getFrontPattern()->getTrack(2)->items(), QList<Track::Item*> {bassNote});
    EXPECT_EQ(project.getChannel(2).settings(), bassSettings);
    EXPECT_EQ(project.tempo(), 150);
}

// Format 0 keeps all MIDI channels in one track, so the notes are split by channel. Channel 3
// comes first in the file, yet the lower channel 1 becomes Track #1 with key 62, and channel 3
// becomes Track #2 with key 50.
TEST_F(ChannelLoadingCommandsTest, OtherFormatsGiveAChannelPerMidiChannelLowestFirst)
{
    const QString path = write("zero.mid", header(0, 1) + chunk("MTrk", note(3, 50) + note(1, 62) + kEndOfTrack));
    stack.push(new LoadMultiTrackMIDICommand(&host, path));
    EXPECT_EQ(names(), (QStringList {"Channel 1", "Track #1", "Track #2"}));
    EXPECT_EQ(keysOf(1), QList<int> {62});
    EXPECT_EQ(keysOf(2), QList<int> {50});
}

TEST_F(ChannelLoadingCommandsTest, TempoIsTakenOnlyWithinItsRange)
{
    struct TempoCase {
        quint32 microseconds;
        int expected;
    };
    // 20, 60, 320 and 600 quarter notes per minute.
    const TempoCase cases[] = {{3000000, 120}, {1000000, 60}, {187500, 320}, {100000, 120}};
    // The tempos 60 and 320 reach the project, while 20 and 600 leave it at the 120 set at the
    // start of the round.
    for (const TempoCase& c : cases) {
        SCOPED_TRACE(c.microseconds);
        project.setTempo(120);
        const QString path = write("tempo.mid", header(1, 1) + chunk("MTrk", tempo(c.microseconds) + note(0, 60) + kEndOfTrack));
        stack.push(new LoadMultiTrackMIDICommand(&host, path));
        EXPECT_EQ(project.tempo(), c.expected);
        // This also takes the loaded channel out, so the next round starts from the same project.
        stack.undo();
        EXPECT_EQ(project.tempo(), 120);
    }
}

// Without a track that holds notes nothing is taken over, not even a tempo: the third case carries
// 400000, which would mean 150, and the project stays at 120. In the last case the header takes 14
// bytes, so left(20) ends after MTrk and two of its four length bytes.
TEST_F(ChannelLoadingCommandsTest, FilesWithoutTracksLoadNothing)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"header only, format 0", header(0, 1)},
        {"header only, format 1", header(1, 2)},
        {"tracks without notes", header(1, 1) + chunk("MTrk", tempo(400000) + kEndOfTrack)},
        {"format 0 with an unknown chunk after the header", header(0, 1) + chunk("XXXX", "abc")},
        {"no header", chunk("MTrk", note(0, 60) + kEndOfTrack)},
        {"not MIDI", "hello"},
        {"empty", QByteArray()},
        {"cut in the track", (header(1, 1) + chunk("MTrk", note(0, 60) + kEndOfTrack)).left(20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write("bad.mid", c.bytes);
        stack.push(new LoadMultiTrackMIDICommand(&host, path));
        EXPECT_EQ(project.channelCount(), 1);
        EXPECT_EQ(project.tempo(), 120);
        // Nothing changed: no undo step.
        EXPECT_EQ(stack.count(), 0);
        // On an empty QUndoStack these calls do nothing. A command still in the history would be
        // run by them.
        stack.undo();
        stack.redo();
        EXPECT_EQ(project.channelCount(), 1);
    }
    // Nothing was written under this name, so this covers a file that cannot be opened.
    stack.push(new LoadMultiTrackMIDICommand(&host, dir.filePath("missing.mid")));
    EXPECT_EQ(project.channelCount(), 1);
}

// What a MIDI file adds saves as a project that opens again: no track holds more notes than the project
// reader takes, and times far past any song come in as the reader would bring them in.
TEST_F(ChannelLoadingCommandsTest, LoadedTracksStayWithinWhatTheProjectReaderTakes)
{
    const QByteArray one = note(0, 60);
    QByteArray notes;
    // Reserving the full size, eight bytes for each note, spares the loop repeated regrowth. The
    // cast makes the product a qsizetype.
    notes.reserve(qsizetype(LoadCheck::kMaxTrackItems + 5) * one.size());
    for (int i = 0; i < LoadCheck::kMaxTrackItems + 5; ++i) {
        notes += one;
    }
    // At one tick per quarter note, a note some 268 million beats in.
    const QByteArray late = QByteArray::fromHex("ffffff7f903c64") + QByteArray::fromHex("01803c00");
    const QString path = write("long.mid", header(1, 2, 96) + chunk("MTrk", notes + kEndOfTrack));
    // reportTo comes before push because push runs the command's redo at once, and the outcome is
    // read right after it. From the push on the stack owns the command.
    auto* load = new LoadMultiTrackMIDICommand(&host, path);
    LoadMultiTrackMIDICommand::Outcome outcome;
    load->reportTo(&outcome);
    stack.push(load);
    ASSERT_EQ(project.channelCount(), 2);
    EXPECT_EQ(project.getFrontPattern()->getTrack(1)->items().size(), LoadCheck::kMaxTrackItems);
    // What was left out is counted for the status line.
    EXPECT_EQ(outcome.tracks, 1);
    // Five more notes went in than a track may hold. The track itself was loaded, so it does not
    // count as left out.
    EXPECT_EQ(outcome.notesLeftOut, 5);
    EXPECT_EQ(outcome.tracksLeftOut, 0);

    // With a division of 1 a tick is a beat. The delta ff ff ff 7f is the largest four-byte
    // variable-length number, 0x0FFFFFFF or 268,435,455, and the note is brought back to kMaxBeats
    // rather than dropped.
    stack.push(new LoadMultiTrackMIDICommand(&host, write("late.mid", header(1, 1, 1) + chunk("MTrk", late + kEndOfTrack))));
    ASSERT_EQ(project.channelCount(), 3);
    const QList<Track::Item*>& items = project.getFrontPattern()->getTrack(2)->items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->time(), LoadCheck::kMaxBeats);
}

// Tracks (or MIDI channels) with notes that find no room in the project are counted, whatever the format;
// tracks without notes are not.
TEST_F(ChannelLoadingCommandsTest, TracksThatFindNoRoomAreCounted)
{
    // Both files offer three sources of notes for one free place, so one is loaded and two are
    // counted. In the first, two of the five tracks hold just a tempo; in the second the sources
    // are MIDI channels 0, 1 and 2.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"format 1", header(1, 5) + chunk("MTrk", note(0, 60) + kEndOfTrack) + chunk("MTrk", tempo(400000) + kEndOfTrack)
                         + chunk("MTrk", note(0, 62) + kEndOfTrack) + chunk("MTrk", note(0, 64) + kEndOfTrack)
                         + chunk("MTrk", tempo(500000) + kEndOfTrack)},
        {"format 0", header(0, 1) + chunk("MTrk", note(0, 60) + note(1, 62) + note(2, 64) + kEndOfTrack)},
    };
    // Filling the project directly keeps these channels out of the history, so the undo below
    // removes just the loaded one.
    while (project.channelCount() < LoadCheck::kMaxChannels - 1) {
        project.addChannel();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* load = new LoadMultiTrackMIDICommand(&host, write("full.mid", c.bytes));
        LoadMultiTrackMIDICommand::Outcome outcome;
        load->reportTo(&outcome);
        stack.push(load);
        EXPECT_EQ(project.channelCount(), LoadCheck::kMaxChannels);
        EXPECT_EQ(outcome.tracks, 1);
        EXPECT_EQ(outcome.tracksLeftOut, 2);
        EXPECT_EQ(outcome.notesLeftOut, 0);
        // Frees the last place again; otherwise the second case would find the project full.
        stack.undo();
    }
}

// The patch passes through encodeSettings and decodeOPNPatch, so the 4 and the 7 checked below
// have survived the file form. Changing the type swaps the settings object: undo must put the old
// tone object back, and redo the FM object of the first run.
TEST_F(ChannelLoadingCommandsTest, FmPatchFileOntoAToneChannelAndBack)
{
    FMChannelSettings patch;
    patch.algorithm().setAlgorithm(4);
    patch.operators()[2].setMul(7);
    const QString path = write("brass.opn", BSON::encodeSettings(&patch));
    std::unique_ptr<FMChannelSettings> loaded(BSON::decodeOPNPatch(path));

    // Must be read before the push, while the channel still has its tone settings.
    ChannelSettings* toneSettings = project.getChannel(0).settings();
    stack.push(new SetFMChannelCommand(&host, project.getChannel(0), *loaded, "Brass"));
    EXPECT_EQ(project.getChannel(0).type(), Channel::FM);
    EXPECT_EQ(project.getChannel(0).name(), "Brass");
    const auto* fm = static_cast<const FMChannelSettings*>(project.getChannel(0).settings());
    EXPECT_EQ(fm->algorithm().algorithm(), 4);
    EXPECT_EQ(fm->operators()[2].mul(), 7);
    stack.undo();
    EXPECT_EQ(project.getChannel(0).type(), Channel::TONE);
    EXPECT_EQ(project.getChannel(0).name(), "Channel 1");
    EXPECT_EQ(project.getChannel(0).settings(), toneSettings);
    stack.redo();
    EXPECT_EQ(project.getChannel(0).settings(), fm);
}

// A channel that is already FM keeps its settings object and takes the new values in place, so
// undo restores values instead of swapping objects. The null name leaves the channel's name alone.
TEST_F(ChannelLoadingCommandsTest, FmPatchWithoutANameOntoAnFmChannelChangesOnlyTheSettings)
{
    project.getChannel(0).setType(Channel::FM);
    ChannelSettings* settings = project.getChannel(0).settings();
    const int feedback = static_cast<FMChannelSettings*>(settings)->algorithm().feedback();
    FMChannelSettings patch;
    // Picks a feedback that differs from the current one: 6, or 5 if it is 6 already. With an
    // equal value, a command that did nothing would pass.
    patch.algorithm().setFeedback(feedback == 6 ? 5 : 6);
    stack.push(new SetFMChannelCommand(&host, project.getChannel(0), patch, QString()));
    EXPECT_EQ(project.getChannel(0).settings(), settings);
    EXPECT_EQ(static_cast<FMChannelSettings*>(settings)->algorithm().feedback(), patch.algorithm().feedback());
    EXPECT_EQ(project.getChannel(0).name(), "Channel 1");
    stack.undo();
    EXPECT_EQ(static_cast<FMChannelSettings*>(settings)->algorithm().feedback(), feedback);
}

// The new channel goes to the end, at index 1. Redo has to return the same settings object, still
// holding the algorithm read from the file.
TEST_F(ChannelLoadingCommandsTest, AddFmChannelFromAPatchFile)
{
    FMChannelSettings patch;
    patch.algorithm().setAlgorithm(2);
    const QString path = write("lead.opn", BSON::encodeSettings(&patch));
    std::unique_ptr<FMChannelSettings> loaded(BSON::decodeOPNPatch(path));
    stack.push(new AddFMChannelCommand(&host, *loaded, "lead"));
    ASSERT_EQ(project.channelCount(), 2);
    EXPECT_EQ(project.getChannel(1).type(), Channel::FM);
    EXPECT_EQ(project.getChannel(1).name(), "lead");
    ChannelSettings* settings = project.getChannel(1).settings();
    stack.undo();
    EXPECT_EQ(project.channelCount(), 1);
    stack.redo();
    EXPECT_EQ(project.getChannel(1).settings(), settings);
    EXPECT_EQ(static_cast<FMChannelSettings*>(settings)->algorithm().algorithm(), 2);
}

TEST_F(ChannelLoadingCommandsTest, PcmLayoutFileOntoAChannelAndAsANewOne)
{
    PCMChannelSettings layout;
    layout.setSample(36, 0);
    layout.setSample(38, 3);
    const QString path = write("drums.lay", BSON::encodeSettings(&layout));
    std::unique_ptr<PCMChannelSettings> loaded(BSON::decodePCMLayout(path));

    stack.push(new AddPCMChannelCommand(&host, *loaded, "drums"));
    ASSERT_EQ(project.channelCount(), 2);
    EXPECT_EQ(project.getChannel(1).type(), Channel::PCM);
    EXPECT_TRUE(*static_cast<PCMChannelSettings*>(project.getChannel(1).settings()) == layout);

    // Works on channel 0 while the channel added before stays at index 1, which gives the names
    // kit and drums in that order.
    stack.push(new SetPCMChannelCommand(&host, project.getChannel(0), *loaded, "kit"));
    EXPECT_EQ(project.getChannel(0).type(), Channel::PCM);
    EXPECT_EQ(names(), (QStringList {"kit", "drums"}));
    // Undone and then dropped from the history by a new push: each child goes once (AddressSanitizer).
    stack.undo();
    EXPECT_EQ(project.getChannel(0).type(), Channel::TONE);
    stack.push(new SetPCMChannelCommand(&host, project.getChannel(0), *loaded, QString()));
    EXPECT_EQ(project.getChannel(0).name(), "Channel 1");
}

TEST_F(ChannelLoadingCommandsTest, AddedTrackComesBackAsTheLastChannelWithTheSameItems)
{
    const QList<Track::Item*> items {new Track::Item(0.0f, Note(60, 1.0f, 100)),
                                     new Track::Item(1.0f, Note(64, 1.0f, 100))};
    // The command takes over the raw pointers and puts those very objects into the new track, so
    // the list comparisons below are by address.
    stack.push(new AddTrackCommand(&host, items, {new Track::PitchChange(0.5f, 0.25f)}, "Recorded"));
    EXPECT_EQ(names(), (QStringList {"Channel 1", "Recorded"}));
    Track* track = project.getFrontPattern()->getTrack(1);
    EXPECT_EQ(track->items(), items);
    EXPECT_EQ(track->pitchChanges().size(), 1);
    EXPECT_TRUE(track->doesUsePianoRoll());
    stack.undo();
    EXPECT_EQ(project.channelCount(), 1);
    // Undo takes the track itself out of the pattern, not just its notes, and redo must return
    // that same Track.
    EXPECT_FALSE(project.getFrontPattern()->hasTrack(1));
    stack.redo();
    EXPECT_EQ(names(), (QStringList {"Channel 1", "Recorded"}));
    EXPECT_EQ(project.getFrontPattern()->getTrack(1), track);
    EXPECT_EQ(track->items(), items);

    // Never pushed: the handed-over items go with the command (AddressSanitizer).
    delete new AddTrackCommand(&host, {new Track::Item(0.0f, Note(60, 1.0f, 100))}, "x");
}

// Undoing a drop takes every note of its tracks out again, and redoing puts the same objects back in their
// order; the track the project had is left as it was.
TEST_F(ChannelLoadingCommandsTest, UndoAndRedoOfALargeDropKeepTheNotesAndTheirOrder)
{
    constexpr int kNotes = 20000;
    QByteArray events;
    for (int i = 0; i < kNotes; ++i) {
        // Note i starts at beat i with key 36 + i % 48. The keys repeat from 36 to 83, so it is
        // the pointer comparison below that proves the order of all the notes.
        events += note(0, 36 + i % 48);
    }
    Track* own = project.getFrontPattern()->getTrack(0);
    own->addItem(0.0f, Note(60, 1.0f, 100));
    const QList<Track::Item*> ownItems = own->items();
    stack.push(new LoadMultiTrackMIDICommand(&host, write("long.mid", header(0, 1) + chunk("MTrk", events + kEndOfTrack))));
    ASSERT_EQ(project.channelCount(), 2);
    Track* loaded = project.getFrontPattern()->getTrack(1);
    // A copy, not a reference: undo empties the track's own list, and a reference would then be
    // empty too.
    const QList<Track::Item*> items = loaded->items();
    ASSERT_EQ(items.size(), kNotes);
    EXPECT_EQ(keysOf(1).mid(0, 3), (QList<int> {36, 37, 38}));

    stack.undo();
    EXPECT_EQ(project.channelCount(), 1);
    // The Track object outlives the undo although its channel is gone, so it can still be asked
    // for its items.
    EXPECT_TRUE(loaded->items().isEmpty());
    EXPECT_EQ(own->items(), ownItems);
    stack.redo();
    EXPECT_EQ(project.getFrontPattern()->getTrack(1), loaded);
    EXPECT_EQ(loaded->items(), items);
    // A second round checks that the first redo left the command able to undo and redo again.
    stack.undo();
    stack.redo();
    EXPECT_EQ(loaded->items(), items);
}

} // namespace

// A file read and checked by the caller loads as it was read, whatever became of it since.
TEST_F(ChannelLoadingCommandsTest, AFileReadByTheCallerLoadsAsItWasRead)
{
    const QString path = write("read.mid", header(1, 2) + chunk("MTrk", trackName("Lead") + note(0, 72) + kEndOfTrack)
                                               + chunk("MTrk", note(1, 40) + kEndOfTrack));
    QFile file(path);
    auto midi = std::make_unique<MIDIFile>();
    ASSERT_TRUE(midi->readFile(file));
    // The same path now holds a single track called Other. A command that read the path again, on
    // push or on redo, would give two channels instead of three.
    write("read.mid", header(1, 1) + chunk("MTrk", trackName("Other") + note(0, 50) + kEndOfTrack));
    // The parsed file moves into the command, which can then load without a path.
    stack.push(new LoadMultiTrackMIDICommand(&host, std::move(midi)));
    EXPECT_EQ(names(), (QStringList {"Channel 1", "Lead", "Track #1"}));
    EXPECT_EQ(keysOf(1), QList<int> {72});
    stack.undo();
    stack.redo();
    EXPECT_EQ(names(), (QStringList {"Channel 1", "Lead", "Track #1"}));
}
