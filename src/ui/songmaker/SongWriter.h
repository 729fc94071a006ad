#pragma once

// Writing a generated song into the project: the chords voiced into a piano-roll track, the melody, the
// drum track of a MIDI file, the three channels with their sounds and the playlist. No widgets and no
// tensors: the songmaker window hands over plain values, and tests drive this on a bare project.

#include "model/Project.h"
#include "model/Track.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

class CommandHost;
class QUndoStack;

// What the song is written into: the command host whose project the commands edit, its undo stack, and
// the two operations that are not plain commands.
struct SongTarget {
    CommandHost* host = nullptr;
    QUndoStack* undoStack = nullptr;
    // Replaces the project by the empty template (no channels, 33 empty patterns); false when it could not.
    std::function<bool()> loadEmptyProject;
    // As the transport's mode buttons: an undoable change of the play mode.
    std::function<void(Project::PlayMode)> setPlayMode;
};

// One generated chord: root key, major or minor, rotation 0–3 and length in ticks.
struct GeneratedChord {
    int root = 0;
    bool major = true;
    int rotation = 0;
    int length = 0;
};

// One melody note: key and length in ticks; the notes follow one another.
struct MelodyNote {
    int key = 0;
    int length = 0;
};

// A pattern placed on the playlist at a time in beats.
struct Placement {
    float time = 0.0f;
    int pattern = 0;

    bool operator==(const Placement& other) const { return time == other.time && pattern == other.pattern; }
};

class SongWriter
{
public:
    static constexpr int kTicksPerBeat = 480;
    static constexpr int kVelocity = 100;
    // Chords under the melody under the drums. The FM volume scales the carriers' total level, a scale in
    // decibels: 40 and 60 put the chords near -57 dB and the melody near -42 dB, under the drums' noise.
    static constexpr int kChordsVolume = 90;
    static constexpr int kMelodyVolume = 95;

    // Channel names and their sounds.
    static const QString kChordsName;
    static const QString kMelodyName;
    static const QString kDrumsName;
    static const QString kChordsBank;
    static const char* const kChordsPatch;
    static const QString kMelodyBank;
    static const char* const kMelodyPatch;
    static const QString kDrumRom;
    static const QString kDrumLayout;

    explicit SongWriter(SongTarget target);

    // The four notes of a chord, lowest first: its triad turned by the rotation, topped by the first note
    // an octave up.
    static std::vector<int> voicing(const GeneratedChord& chord);
    // The chords as track items on whole beats, each voicing led toward the one before it. A root-position
    // chord whose bass moves an octave takes the moved root along (the melody builds on it).
    static QList<Track::Item*> voiceChords(std::vector<GeneratedChord>& chords);
    // The melody's notes one after the other from beat 0.
    static QList<Track::Item*> melodyItems(const std::vector<MelodyNote>& notes);
    // The notes of the first track of a MIDI file (the header's division); none when the file cannot be
    // read or lacks a header or a track. The caller owns the items.
    static QList<Track::Item*> drumItems(const QString& path);
    // The end of the last note in whole beats (0 for none).
    static int lengthInBeats(const QList<Track::Item*>& items);
    // Patterns 0 and 1 (chords, melody) and 2 (drums) repeated so the shorter part fills the longer one.
    // A part shorter than one beat is not repeated; drums of less than a beat are not placed at all. The
    // repeats stop at the project reader's ceiling of playlist items.
    static std::vector<Placement> playlist(int melodyBeats, int drumBeats);

    // A new project from the empty template with the "Chords" channel and its track (takes the items).
    // False, with the items deleted and the project untouched, when the template could not be loaded.
    bool writeChords(const QList<Track::Item*>& chordItems);
    // The "Melody" and "Drums" channels, their tracks, the playlist, its loop and SONG mode (takes the
    // melody items).
    void writeMelodyAndDrums(const QList<Track::Item*>& melodyItems, const QString& drumFile);

private:
    void push(class QUndoCommand* command);
    // Adds a channel of that name and type at the end; returns its index.
    int addChannel(const QString& name, Channel::Type type);
    void setFMPatch(int channel, const QString& bank, const char* patch);
    void setTrack(int pattern, int channel, const QList<Track::Item*>& items);

    SongTarget target;
};
