/*
 * Converts notes between project tracks, timed in beats with velocities 0 to 100, and MIDI tracks,
 * timed in ticks with velocities 0 to 127. For reading, toTrackItems and toTracks share
 * collectNotes, which pairs note-ons with note-offs and differs only in the list a channel goes
 * to; holdsNotes repeats that pairing without creating items, so the two must change together. For
 * writing, fromTrack adds a header and lets fromTrackItems fill the track with events sorted by
 * tick.
 */
#include "midi/MIDI.h"

#include "midi/MIDIEvent.h"
#include "midi/MIDIFile.h"
#include "midi/MIDIHeader.h"
#include "midi/MIDITrack.h"
#include "midi/MIDITrackEvent.h"
#include "midi/MetaEvent.h"
#include "midi/Util.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// The position is the program number, counted from 0, so inserting or removing a name would shift
// all that follow.
const QStringList MIDI_PROGRAMS = {
    QStringLiteral("Acoustic Grand Piano"), QStringLiteral("Bright Acoustic Piano"),
    QStringLiteral("Electric Grand Piano"), QStringLiteral("Honky-tonk Piano"), QStringLiteral("Electric Piano 1"),
    QStringLiteral("Electric Piano 2"), QStringLiteral("Harpsichord"), QStringLiteral("Clavinet"),
    QStringLiteral("Celesta"), QStringLiteral("Glockenspiel"), QStringLiteral("Music Box"),
    QStringLiteral("Vibraphone"), QStringLiteral("Marimba"), QStringLiteral("Xylophone"),
    QStringLiteral("Tubular Bells"), QStringLiteral("Dulcimer"), QStringLiteral("Drawbar Organ"),
    QStringLiteral("Percussive Organ"), QStringLiteral("Rock Organ"), QStringLiteral("Church Organ"),
    QStringLiteral("Reed Organ"), QStringLiteral("Accordion"), QStringLiteral("Harmonica"),
    QStringLiteral("Bandoneon"), QStringLiteral("Nylon Guitar"), QStringLiteral("Steel Guitar"),
    QStringLiteral("Jazz Guitar"), QStringLiteral("Electric Guitar"), QStringLiteral("Muted E. Guitar"),
    QStringLiteral("Overdrive E. Guitar"), QStringLiteral("Distortion E. Guitar"),
    QStringLiteral("Harmonic E. Guitar"), QStringLiteral("Acoustic Bass"), QStringLiteral("Finger Bass"),
    QStringLiteral("Picked Bass"), QStringLiteral("Fretless Bass"), QStringLiteral("Slap Bass 1"),
    QStringLiteral("Slap Bass 2"), QStringLiteral("Synth Bass 1"), QStringLiteral("Synth Bass 2"),
    QStringLiteral("Violin"), QStringLiteral("Viola"), QStringLiteral("Cello"), QStringLiteral("Contrabass"),
    QStringLiteral("Tremolo Strings"), QStringLiteral("Pizzicato Strings"), QStringLiteral("Orchestral Harp"),
    QStringLiteral("Timpani"), QStringLiteral("String Ensemble 1"), QStringLiteral("String Ensemble 2"),
    QStringLiteral("Synth Strings 1"), QStringLiteral("Synth Strings 2"), QStringLiteral("Choir Aahs"),
    QStringLiteral("Voice Oohs"), QStringLiteral("Synth Voice"), QStringLiteral("Orchestra Hit"),
    QStringLiteral("Trumpet"), QStringLiteral("Trombone"), QStringLiteral("Tuba"), QStringLiteral("Muted Trumpet"),
    QStringLiteral("French Horn"), QStringLiteral("Brass Section"), QStringLiteral("Synth Brass 1"),
    QStringLiteral("Synth Brass 2"), QStringLiteral("Soprano Sax"), QStringLiteral("Alto Sax"),
    QStringLiteral("Tenor Sax"), QStringLiteral("Baritone Sax"), QStringLiteral("Oboe"),
    QStringLiteral("English Horn"), QStringLiteral("Bassoon"), QStringLiteral("Clarinet"),
    QStringLiteral("Piccolo"), QStringLiteral("Flute"), QStringLiteral("Recorder"), QStringLiteral("Pan Flute"),
    QStringLiteral("Blown bottle"), QStringLiteral("Shakuhachi"), QStringLiteral("Whistle"),
    QStringLiteral("Ocarina"), QStringLiteral("Lead 1"), QStringLiteral("Lead 2"), QStringLiteral("Lead 3"),
    QStringLiteral("Lead 4"), QStringLiteral("Lead 5"), QStringLiteral("Lead 6"), QStringLiteral("Lead 7"),
    QStringLiteral("Lead 8"), QStringLiteral("Pad 1"), QStringLiteral("Pad 2"), QStringLiteral("Pad 3"),
    QStringLiteral("Pad 4"), QStringLiteral("Pad 5"), QStringLiteral("Pad 6"), QStringLiteral("Pad 7"),
    QStringLiteral("Pad 8"), QStringLiteral("FX 1"), QStringLiteral("FX 2"), QStringLiteral("FX 3"),
    QStringLiteral("FX 4"), QStringLiteral("FX 5"), QStringLiteral("FX 6"), QStringLiteral("FX 7"),
    QStringLiteral("FX 8"), QStringLiteral("Sitar"), QStringLiteral("Banjo"), QStringLiteral("Shamisen"),
    QStringLiteral("Koto"), QStringLiteral("Kalimba"), QStringLiteral("Bag pipe"), QStringLiteral("Fiddle"),
    QStringLiteral("Shanai"), QStringLiteral("Tinkle Bell"), QStringLiteral("Agogo"), QStringLiteral("Steel Drums"),
    QStringLiteral("Woodblock"), QStringLiteral("Taiko Drum"), QStringLiteral("Melodic Tom"),
    QStringLiteral("Synth Drum"), QStringLiteral("Reverse Cymbal"), QStringLiteral("Guitar Fret"),
    QStringLiteral("Breath"), QStringLiteral("Seashore"), QStringLiteral("Bird Tweet"),
    QStringLiteral("Telephone Ring"), QStringLiteral("Helicopter"), QStringLiteral("Applause"),
    QStringLiteral("Gunshot"),
};

QString MIDI::programName(int program)
{
    if (program < 0 || program >= MIDI_PROGRAMS.size())
        return QString();
    return MIDI_PROGRAMS.at(program);
}

namespace {

constexpr int kKeys = 128;
constexpr int kChannels = 16;
// The largest division that leaves bit 15 of the header field clear; with that bit set it would
// mean SMPTE frames.
constexpr int kMaxDivision = 0x7FFF;
constexpr float kMIDIVelocityMax = 127.0f;
constexpr float kNoteVelocityMax = 100.0f;

// State of one key while a track is read: filled by the note-on, released by the note-off and then
// used again for the key's next note.
struct OpenNote {
    bool open = false;
    quint64 startTick = 0;
    int velocity = 0;
    // The note-on's place in the track.
    int order = 0;
};
// A finished note with its note-on's place. Notes are finished in the order they end, so the place
// is needed to list them in the order they begin.
struct Placed {
    int order;
    Track::Item* item;
};
using OpenNotes = std::array<OpenNote, kKeys>;

int toNoteVelocity(int midiVelocity)
{
    // The cast rounds down: 127 gives 100, 64 gives 50 (from 50.39) and 1 gives 0.
    return int(float(midiVelocity) / kMIDIVelocityMax * kNoteVelocityMax);
}

// Never 0: a note-on of velocity 0 would be read as the note's end. Rounded up, so that reading back
// (which rounds down) gives every velocity 0 to 100 as it was written.
int toMIDIOnVelocity(int noteVelocity)
{
    const int velocity = std::clamp(noteVelocity, 0, int(kNoteVelocityMax));
    // Adding 99 before the division rounds up: 50 gives 6449 / 100 = 64, which reads back as 50.
    // Velocity 0 gives 0, is lifted to 1, and reads back as 0.
    return std::clamp((velocity * int(kMIDIVelocityMax) + int(kNoteVelocityMax) - 1) / int(kNoteVelocityMax), 1, 127);
}

// Ticks are counted from the start of the track, so that rounding never adds up along it.
quint64 toTicks(float beats, int division)
{
    const double ticks = double(beats) * division;
    // Written as a negation so that NaN, for which every comparison is false, also ends up at tick
    // 0 along with negative times.
    if (!(ticks > 0.0))
        return 0;
    // Far beyond any song; keeps the conversion defined for absurd times.
    constexpr double kMaxTicks = double(quint64(1) << 52);
    if (ticks >= kMaxTicks)
        return quint64(kMaxTicks);
    // Nearest, not down: 0.7 beats is stored as a float slightly below 0.7, and at 480 ticks per
    // beat truncation would give 335 instead of 336.
    return quint64(std::llround(ticks));
}

void sortByTime(QList<Track::Item*>& items)
{
    // Stable, so that items starting together keep the order they had in the list.
    std::stable_sort(items.begin(), items.end(),
                     [](const Track::Item* a, const Track::Item* b) { return a->time() < b->time(); });
}

// One pass over the track; `channelOf` gives the list a message's notes go to, or -1 to pass it over.
template <typename ChannelOf>
void collectNotes(const MIDITrack& track, int division, QList<QList<Track::Item*>>& lists, ChannelOf channelOf)
{
    // One set of 128 keys per list: channels sent to different lists can hold the same key at
    // once, while channels sharing a list also share its keys.
    std::vector<OpenNotes> open(size_t(lists.size()));
    std::vector<std::vector<Placed>> placed(size_t(lists.size()));
    const float ticksPerBeat = float(division);
    quint64 tick = 0;
    for (int i = 0; i < track.events(); ++i) {
        const MIDITrackEvent trackEvent = track.event(i);
        // Added before anything is filtered out, because the events passed over take up time too;
        // otherwise later notes would start early.
        tick += trackEvent.deltaTime();
        const auto* message = dynamic_cast<const MIDIEvent*>(trackEvent.event());
        if (!message)
            continue;
        // The high half of the status is the kind of message (0x90 note-on, 0x80 note-off), the
        // low half the channel.
        const int kind = message->status() & 0xF0;
        if (kind != 0x90 && kind != 0x80)
            continue;
        const int list = channelOf(message->status() & 0x0F);
        if (list < 0)
            continue;
        // A file may carry stray bytes with bit 7 where data belongs.
        const int key = message->data1() & 0x7F;
        const int velocity = message->data2() & 0x7F;
        OpenNote& note = open[size_t(list)][size_t(key)];
        if (kind == 0x90 && velocity > 0) {
            // A second note-on of a sounding key is not a new note.
            if (!note.open)
                note = OpenNote{true, tick, toNoteVelocity(velocity), i};
            // Reached also when the key was already sounding: the first note keeps its start and
            // velocity, and the next note-off ends it. A note-on of velocity 0 does not come here
            // but goes on as a note-off.
            continue;
        }
        // A note-off for a key that is not sounding has nothing to end.
        if (!note.open)
            continue;
        // At 480 ticks per beat, a note from tick 960 to tick 1200 starts at beat 2 and lasts 0.5.
        const float start = float(note.startTick) / ticksPerBeat;
        const float duration = float(tick - note.startTick) / ticksPerBeat;
        placed[size_t(list)].push_back({note.order, new Track::Item(start, Note(key, duration, note.velocity))});
        note.open = false;
    }
    // Notes still open when the events run out are dropped, since an item is created only at a
    // note's end.
    for (size_t list = 0; list < placed.size(); ++list) {
        std::vector<Placed>& notes = placed[list];
        // Ticks only grow along a track, so note-on order is time order.
        std::sort(notes.begin(), notes.end(), [](const Placed& a, const Placed& b) { return a.order < b.order; });
        QList<Track::Item*>& items = lists[qsizetype(list)];
        items.reserve(qsizetype(notes.size()));
        for (const Placed& note : notes)
            items.append(note.item);
    }
}

} // namespace

// All channels share one list, so a key sounding on two channels at once counts as one note, ended
// by the first note-off from either.
QList<Track::Item*> MIDI::toTrackItems(const MIDITrack& track, int division)
{
    QList<QList<Track::Item*>> lists(1);
    // The division becomes a divisor in collectNotes, so 0 must not get there.
    if (division <= 0)
        return lists.first();
    collectNotes(track, division, lists, [](int) { return 0; });
    return lists.first();
}

QList<QList<Track::Item*>> MIDI::toTracks(const MIDITrack& track, int division)
{
    // Sized beforehand, because collectNotes uses the channel number directly as an index.
    QList<QList<Track::Item*>> lists(kChannels);
    if (division <= 0)
        return lists;
    collectNotes(track, division, lists, [](int channel) { return channel; });
    return lists;
}

bool MIDI::holdsNotes(const MIDITrack& track, int division)
{
    if (division <= 0)
        return false;
    // As toTrackItems reads it: every channel's keys together, a note once a sounding key ends.
    std::array<bool, kKeys> sounding {};
    for (int i = 0; i < track.events(); ++i) {
        const MIDITrackEvent trackEvent = track.event(i);
        const auto* message = dynamic_cast<const MIDIEvent*>(trackEvent.event());
        if (!message)
            continue;
        const int kind = message->status() & 0xF0;
        if (kind != 0x90 && kind != 0x80)
            continue;
        const int key = message->data1() & 0x7F;
        if (kind == 0x90 && (message->data2() & 0x7F) > 0)
            sounding[size_t(key)] = true;
        else if (sounding[size_t(key)])
            return true;
    }
    // Also the answer when keys are struck but none is ever released, matching the notes
    // collectNotes drops.
    return false;
}

void MIDI::fromTrackItems(const Track& track, MIDITrack& out, int division)
{
    // At least 1 so that time still advances, at most 0x7FFF so that the division stays a tick
    // count.
    division = std::clamp(division, 1, kMaxDivision);
    // Sorting works on this local list of pointers and leaves the track's own order alone.
    QList<Track::Item*> items = track.items();
    sortByTime(items);

    // At one tick, notes that end come before notes that begin, so that a note ending where the next of its
    // key begins keeps both. A note of no length begins and ends before the others begin: between the two
    // events of a longer note of its key it would end that note.
    enum Order { EndOfEarlierNote, EmptyNote, Begin };
    // Ticks here are absolute; they become deltas only after sorting, when each event's
    // predecessor is known.
    struct Entry {
        quint64 tick;
        Order order;
        quint8 status;
        quint8 key;
        quint8 velocity;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(items.size()) * 2);
    for (const Track::Item* item : items) {
        const auto key = quint8(std::clamp(item->note().key(), 0, 127));
        const quint64 begin = toTicks(item->time(), division);
        // Rounded from the absolute end, not as a rounded duration added to begin, so errors do
        // not pile up. The max turns a negative duration into an empty note instead of an end
        // before its beginning.
        const quint64 end = std::max(begin, toTicks(item->time() + item->note().duration(), division));
        // The stable sort keeps an empty note's begin before its end.
        const bool empty = end == begin;
        const auto velocity = quint8(toMIDIOnVelocity(item->note().velocity()));
        entries.push_back({begin, empty ? EmptyNote : Begin, 0x90, key, velocity});
        entries.push_back({end, empty ? EmptyNote : EndOfEarlierNote, 0x80, key, 0});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Compares the enumerators by value, so their declared order is the order of events within
        // a tick.
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    quint64 previous = 0;
    for (const Entry& entry : entries) {
        // The sort keeps this difference from going below 0: ticks 480 and 720 give deltas 480 and
        // 240. A gap too long for the file's variable-length form is cut to the limit; previous
        // still takes the true tick, so later gaps keep their length.
        const quint64 delta = std::min<quint64>(entry.tick - previous, Util::kMaxVariableLengthQuantity);
        previous = entry.tick;
        out.addEvent(new MIDITrackEvent(quint32(delta), new MIDIEvent(entry.status, entry.key, entry.velocity)));
    }
    // Added even when the track has no notes.
    out.addEvent(new MIDITrackEvent(0, new MetaEvent(MetaEvent::kEndOfTrack)));
}

void MIDI::fromTrack(const Track& track, MIDIFile& file, int division)
{
    // Clamped here as well, so that the header states the same division the ticks are computed
    // with.
    division = std::clamp(division, 1, kMaxDivision);
    // Goes in before the track, because the file encodes its chunks in the order they were added.
    file.addChunk(new MIDIHeader(1, 1, quint16(division)));
    // This track is built rather than read from a stream, so its position function has nothing to
    // report and returns 0.
    auto* out = new MIDITrack(QStringLiteral("MTrk"), 0, [] { return qint64(0); });
    fromTrackItems(track, *out, division);
    // The file deletes its chunks when destroyed, so the track now belongs to it.
    file.addChunk(out);
}
