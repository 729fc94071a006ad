// Conversions between project tracks and MIDI tracks, and the names of the General MIDI programs.
#ifndef VELLO_MIDI_MIDI_H
#define VELLO_MIDI_MIDI_H

#include "model/Track.h"

#include <QList>
#include <QString>
#include <QStringList>

class MIDIFile;
class MIDITrack;

// The 128 General MIDI program names, by program number.
extern const QStringList MIDI_PROGRAMS;

class MIDI {
public:
    MIDI() = delete;

    // Empty outside 0 to 127.
    static QString programName(int program);

    // The notes of every channel as new items (the caller owns them), sorted by time. `division` is the
    // header's ticks per quarter note; with none (0 or less) there are no notes.
    static QList<Track::Item*> toTrackItems(const MIDITrack& track, int division);
    // The same split by MIDI channel: sixteen lists, index = channel, empty ones included.
    static QList<QList<Track::Item*>> toTracks(const MIDITrack& track, int division);
    // Whether toTrackItems would give the track any note, found without making one.
    static bool holdsNotes(const MIDITrack& track, int division);
    // Appends the track's notes to `out` as note-ons and note-offs on MIDI channel 1, then End of Track.
    static void fromTrackItems(const Track& track, MIDITrack& out, int division);
    // Appends a format 1 header of one track and that track, made from `track`.
    static void fromTrack(const Track& track, MIDIFile& file, int division);
};

#endif
