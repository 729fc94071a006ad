/*
 * Checks the conversion between tracks of notes, timed in beats, and MIDI tracks, timed in ticks,
 * in both directions. Import tests write a track body as raw bytes, let fileOf() wrap and parse
 * it, and compare the items made from firstTrack() with a list of expected notes. Export tests
 * build a track with trackOf() and compare the encoded bytes, or read them back through the
 * import. The ticks per beat are passed in on both sides and must match for a round trip to keep
 * its times.
 */
#include "midi/MIDI.h"
#include "midi/MIDIEvent.h"
#include "midi/MIDIFile.h"
#include "midi/MIDIHeader.h"
#include "midi/MIDITrack.h"
#include "midi/MIDITrackEvent.h"
#include "midi/support/MIDIBytes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Time and duration are in beats, and velocity is on the project's scale of 0 to 100, not MIDI's 0
// to 127.
struct Expected {
    float time;
    int key;
    float duration;
    int velocity;
};

// Owns what a conversion hands over.
struct Items {
    explicit Items(QList<Track::Item*> list) : list(std::move(list)) {}
    ~Items() { qDeleteAll(list); }
    QList<Track::Item*> list;
};

void expectItems(const QList<Track::Item*>& items, const std::vector<Expected>& expected)
{
    // Stops a list of the wrong length before the loop indexes past its end. The assertion leaves
    // just this helper; the calling test carries on.
    ASSERT_EQ(size_t(items.size()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(items[int(i)]->time(), expected[i].time);
        EXPECT_EQ(items[int(i)]->note().key(), expected[i].key);
        EXPECT_FLOAT_EQ(items[int(i)]->note().duration(), expected[i].duration);
        EXPECT_EQ(items[int(i)]->note().velocity(), expected[i].velocity);
    }
}

// Adds the end-of-track event itself, so bodies leave it out. The result of readData() is not
// checked here; a body that fails to parse shows up in the comparisons that follow.
std::unique_ptr<MIDIFile> fileOf(const QByteArray& trackBody, int division = 96)
{
    auto file = std::make_unique<MIDIFile>();
    file->readData(header(0, 1, division) + chunk("MTrk", trackBody + endOfTrack()));
    return file;
}

// The reference points into the file, so the file must outlive it; callers therefore keep the
// result of fileOf() in a local. The fallback is static for the same reason: it has to remain
// valid after the return.
const MIDITrack& firstTrack(const MIDIFile& file)
{
    for (const MIDIChunk* chunk : file.chunks()) {
        if (const auto* track = dynamic_cast<const MIDITrack*>(chunk))
            return *track;
    }
    static const MIDITrack none("MTrk", 0, [] { return qint64(0); });
    return none;
}

Track trackOf(const std::vector<Expected>& notes)
{
    Track track;
    for (const Expected& n : notes)
        track.addItem(n.time, Note(n.key, n.duration, n.velocity));
    return track;
}

} // namespace

TEST(MIDIExport, OneNoteTrackGivesTheKnownBytesAndReadsBack)
{
    const Track track = trackOf({{0.0f, 60, 1.0f, 100}});
    MIDIFile file;
    MIDI::fromTrack(track, file, 480);
    // Division 480 is 0x01E0. The note-off comes 480 ticks later, written as the variable-length
    // 0x83 0x60 (3 * 128 + 96), and velocity 100 becomes 0x7F. The track length 0x0D covers 4
    // bytes of note-on, 5 of note-off and 4 of end of track.
    const QByteArray expected = bytes({0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x01, 0x01,
                                       0xE0, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x90, 0x3C, 0x7F,
                                       0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    EXPECT_EQ(file.encode(), expected);

    MIDIFile read;
    ASSERT_TRUE(read.readData(file.encode()));
    const auto* header = dynamic_cast<const MIDIHeader*>(read.chunks().first());
    ASSERT_NE(header, nullptr);
    Items items(MIDI::toTrackItems(firstTrack(read), header->division()));
    expectItems(items.list, {{0.0f, 60, 1.0f, 100}});
}

TEST(MIDIImport, NotesFromNoteOnAndNoteOffPairs)
{
    struct Case {
        const char* what;
        QByteArray body;
        std::vector<Expected> notes;
    };
    // The first byte of each event is its delta time: at division 96, 0x60 is one beat and 0x30
    // half a beat. In the meta and sysex case the two deltas of 0x30 put the note at beat 1, and
    // the two of 0x18 around the controller message make it half a beat long. Where a status byte
    // is left out after a delta, the last channel status applies.
    const Case cases[] = {
        {"ticks to beats at division 96", bytes({0x60, 0x90, 0x3C, 0x7F, 0x30, 0x80, 0x3C, 0x40}), {{1.0f, 60, 0.5f, 100}}},
        {"second note-on of a sounding key is ignored",
         bytes({0x00, 0x90, 0x3C, 0x40, 0x30, 0x90, 0x3C, 0x7F, 0x30, 0x80, 0x3C, 0x00}), {{0.0f, 60, 1.0f, 50}}},
        {"note-on of velocity 0 ends the note", bytes({0x00, 0x90, 0x3C, 0x01, 0x60, 0x3C, 0x00}), {{0.0f, 60, 1.0f, 0}}},
        {"note-off without a note and a note never ended are dropped",
         bytes({0x00, 0x80, 0x3C, 0x00, 0x00, 0x90, 0x3E, 0x40}), {}},
        {"overlapping keys sorted by start",
         bytes({0x00, 0x90, 0x3C, 0x7F, 0x30, 0x90, 0x40, 0x7F, 0x30, 0x80, 0x40, 0x00, 0x30, 0x80, 0x3C, 0x00}),
         {{0.0f, 60, 1.5f, 100}, {0.5f, 64, 0.5f, 100}}},
        {"the same key played again after it ended",
         bytes({0x00, 0x90, 0x3C, 0x7F, 0x60, 0x80, 0x3C, 0x00, 0x00, 0x90, 0x3C, 0x7F, 0x30, 0x80, 0x3C, 0x00}),
         {{0.0f, 60, 1.0f, 100}, {1.0f, 60, 0.5f, 100}}},
        {"delta times of meta, sysex and other messages count",
         bytes({0x30, 0xFF, 0x01, 0x00, 0x30, 0xF0, 0x01, 0xF7, 0x00, 0x90, 0x3C, 0x7F, 0x18, 0xB0, 0x07, 0x64,
                0x18, 0x80, 0x3C, 0x00}),
         {{1.0f, 60, 0.5f, 100}}},
        {"running status across a meta event",
         bytes({0x00, 0x91, 0x3C, 0x40, 0x60, 0xFF, 0x01, 0x01, 'x', 0x00, 0x3C, 0x00}), {{0.0f, 60, 1.0f, 50}}},
        {"notes of every channel", bytes({0x00, 0x90, 0x3C, 0x7F, 0x00, 0x99, 0x24, 0x7F, 0x60, 0x89, 0x24, 0x00, 0x00, 0x80, 0x3C, 0x00}),
         {{0.0f, 60, 1.0f, 100}, {0.0f, 36, 1.0f, 100}}},
        {"stray bit 7 in data bytes", bytes({0x00, 0x90, 0xBC, 0xFF, 0x60, 0x80, 0xBC, 0x00}), {{0.0f, 60, 1.0f, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = fileOf(c.body);
        Items items(MIDI::toTrackItems(firstTrack(*file), 96));
        expectItems(items.list, c.notes);
    }
}

TEST(MIDIImport, TempoChangesDoNotMoveNotes)
{
    // Beats come from ticks alone; tempo is the project's single value.
    const auto file = fileOf(bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 0x3C, 0x7F, 0x60, 0xFF,
                                    0x51, 0x03, 0x0F, 0x42, 0x40, 0x60, 0x80, 0x3C, 0x00}));
    EXPECT_EQ(file->tempo(), 120);
    Items items(MIDI::toTrackItems(firstTrack(*file), 96));
    expectItems(items.list, {{0.0f, 60, 2.0f, 100}});
}

TEST(MIDIImport, VelocitiesScaleTo100)
{
    // The scaling rounds down: 100 * 100 / 127 is 78.7 and gives 78, and velocity 1 gives 0 though
    // the note is kept.
    const int cases[][2] = {{127, 100}, {64, 50}, {1, 0}, {100, 78}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        const auto file = fileOf(bytes({0x00, 0x90, 0x3C, c[0], 0x60, 0x80, 0x3C, 0x00}));
        Items items(MIDI::toTrackItems(firstTrack(*file), 96));
        ASSERT_EQ(items.list.size(), 1);
        EXPECT_EQ(items.list.first()->note().velocity(), c[1]);
    }
}

TEST(MIDIImport, WithoutADivisionThereAreNoNotes)
{
    const auto file = fileOf(bytes({0x00, 0x90, 0x3C, 0x7F, 0x60, 0x80, 0x3C, 0x00}));
    EXPECT_TRUE(Items(MIDI::toTrackItems(firstTrack(*file), 0)).list.isEmpty());
    // All 16 channel lists come back even when no time can be computed, so a caller can index by
    // channel without checking the division.
    const QList<QList<Track::Item*>> lists = MIDI::toTracks(firstTrack(*file), -96);
    EXPECT_EQ(lists.size(), 16);
    for (const auto& list : lists)
        EXPECT_TRUE(list.isEmpty());
}

TEST(MIDIImport, SplitsByChannelAndPairsOnlyWithinAChannel)
{
    // Channel 1 note 60 is not ended by channel 2's note-off of 60; channel 10 plays a drum.
    const auto file = fileOf(bytes({0x00, 0x90, 0x3C, 0x7F, 0x00, 0x99, 0x24, 0x40, 0x30, 0x81, 0x3C, 0x00, 0x30,
                                    0x89, 0x24, 0x00, 0x60, 0x80, 0x3C, 0x00, 0x00, 0x92, 0x40, 0x7F}));
    QList<QList<Track::Item*>> lists = MIDI::toTracks(firstTrack(*file), 96);
    ASSERT_EQ(lists.size(), 16);
    expectItems(lists[0], {{0.0f, 60, 2.0f, 100}});
    expectItems(lists[9], {{0.0f, 36, 1.0f, 50}});
    for (int channel : {1, 2, 3, 15})
        EXPECT_TRUE(lists[channel].isEmpty()) << channel;
    // toTracks() hands over raw pointers in nested lists, which Items does not cover, so they are
    // deleted by hand.
    for (auto& list : lists)
        qDeleteAll(list);

    // Merged into one list, notes pair by key alone: channel 2's note-off at tick 48 now ends the
    // note of channel 1 at 0.5 beats, and the real note-off at tick 192 finds nothing to end.
    Items all(MIDI::toTrackItems(firstTrack(*file), 96));
    expectItems(all.list, {{0.0f, 60, 0.5f, 100}, {0.0f, 36, 1.0f, 50}});
}

TEST(MIDIExport, OrdersEventsByTimeWithEndsBeforeBeginnings)
{
    // Items out of order; one note ends where the next of its key begins; one note has no length.
    const Track track = trackOf({{1.0f, 60, 1.0f, 50}, {0.0f, 60, 1.0f, 100}, {2.0f, 64, 0.0f, 0}});
    MIDITrack out("MTrk", 0, [] { return qint64(0); });
    MIDI::fromTrackItems(track, out, 96);
    QByteArray body;
    for (int i = 0; i < out.events(); ++i)
        body.append(out.event(i).encode());
    // At tick 96 the note-off precedes the note-on of the same key; the other way round, a reader
    // would ignore the second note-on. The note without length is the exception and keeps its
    // beginning before its end. Velocity 50 is 63.5 and rounds up to 0x40, while 0 is raised to 1,
    // since a note-on of velocity 0 would mean an end.
    EXPECT_EQ(body, bytes({0x00, 0x90, 0x3C, 0x7F, 0x60, 0x80, 0x3C, 0x00, 0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C,
                           0x00, 0x00, 0x90, 0x40, 0x01, 0x00, 0x80, 0x40, 0x00})
                        + endOfTrack());
}

// Both notes survive only if the empty one is begun and ended before the long one begins. With
// both begun first, the import would ignore the second note-on and the early note-off would cut
// the remaining note to nothing.
TEST(MIDIExport, AnEmptyNoteAtTheStartOfANoteOfItsKeyKeepsBoth)
{
    const Track track = trackOf({{2.0f, 60, 1.0f, 100}, {2.0f, 60, 0.0f, 100}});
    MIDIFile file;
    MIDI::fromTrack(track, file, 96);
    MIDIFile read;
    ASSERT_TRUE(read.readData(file.encode()));
    Items items(MIDI::toTrackItems(firstTrack(read), 96));
    ASSERT_EQ(items.list.size(), 2);
    QList<float> durations = {items.list[0]->note().duration(), items.list[1]->note().duration()};
    // Both items start at beat 2, so their order in the list is left open and the durations are
    // sorted before comparing.
    std::sort(durations.begin(), durations.end());
    EXPECT_EQ(durations, QList<float>({0.0f, 1.0f}));
    for (const Track::Item* item : items.list)
        EXPECT_FLOAT_EQ(item->time(), 2.0f);
}

TEST(MIDIExport, KeepsTicksOnTheGridOverALongTrack)
{
    // Triplets: a third of a beat is not exact in binary, but no tick may be lost along the track.
    std::vector<Expected> notes;
    for (int i = 0; i < 3000; ++i)
        notes.push_back({float(i) / 3.0f, 60 + i % 12, 1.0f / 3.0f, 100});
    const Track track = trackOf(notes);
    MIDIFile file;
    MIDI::fromTrack(track, file, 480);
    const MIDITrack& out = firstTrack(file);
    quint64 tick = 0;
    int noteOns = 0;
    for (int i = 0; i < out.events(); ++i) {
        const MIDITrackEvent trackEvent = out.event(i);
        // Deltas are summed as a reader would do it, so one wrong tick would shift every later
        // note. A third of a beat at 480 is 160 ticks, which puts note n at exactly n * 160.
        tick += trackEvent.deltaTime();
        const auto* message = dynamic_cast<const MIDIEvent*>(trackEvent.event());
        // The cast gives null for events that are not channel messages, such as the end of track.
        if (message && message->isKeyOn()) {
            ASSERT_EQ(tick, quint64(noteOns) * 160) << "note " << noteOns;
            ++noteOns;
        }
    }
    EXPECT_EQ(noteOns, 3000);

    MIDIFile read;
    ASSERT_TRUE(read.readData(file.encode()));
    Items items(MIDI::toTrackItems(firstTrack(read), 480));
    ASSERT_EQ(items.list.size(), 3000);
    // A step of 499 samples the whole length in seven notes, each with a different key.
    for (int i = 0; i < 3000; i += 499) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(items.list[i]->time() * 3.0f, float(i));
        EXPECT_EQ(items.list[i]->note().key(), 60 + i % 12);
    }
}

TEST(MIDIExport, ValuesOutsideTheirRangesAreClamped)
{
    const Track track = trackOf({{-1.0f, 200, 1.0f, 150}, {0.5f, -5, -1.0f, -20}});
    MIDITrack out("MTrk", 0, [] { return qint64(0); });
    MIDI::fromTrackItems(track, out, 96);
    QByteArray body;
    for (int i = 0; i < out.events(); ++i)
        body.append(out.event(i).encode());
    // The first note's end is taken from its unclamped start, -1 + 1 = 0, so it begins and ends at
    // tick 0; key 200 and velocity 150 both become 0x7F. The second starts at tick 48 (0x30), and
    // its negative length is cut to zero so that the end does not precede the beginning. Its
    // velocity is raised to 1 to stay a note-on.
    EXPECT_EQ(body, bytes({0x00, 0x90, 0x7F, 0x7F, 0x00, 0x80, 0x7F, 0x00, 0x30, 0x90, 0x00, 0x01, 0x00, 0x80, 0x00,
                           0x00})
                        + endOfTrack());
}

TEST(MIDIPrograms, GeneralMIDINames)
{
    // Programs count from 0, so 127 is the last, and a number on either side of the range gives an
    // empty name instead of reading outside the table.
    const std::pair<int, const char*> cases[] = {{0, "Acoustic Grand Piano"}, {80, "Lead 1"}, {108, "Kalimba"},
                                                 {109, "Bag pipe"},           {127, "Gunshot"}, {-1, ""},
                                                 {128, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(MIDI::programName(c.first), QString(c.second));
    }
    EXPECT_EQ(MIDI_PROGRAMS.size(), 128);
}
