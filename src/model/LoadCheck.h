#pragma once

#include "model/Playlist.h"
#include "model/Track.h"

class ChannelSettings;
class FMChannelSettings;
class OPLSettings;
class Project;

// Checks on values read from files and the clipboard before the model, the compiler or the chips use
// them as indices, counts, shifts or divisors. The readers themselves take every value as stored; these
// run once the value is read. Out-of-range numbers are clamped to their valid range; an element with no
// sensible value (a time that is not a number, a playlist item of a pattern the project lacks) is
// dropped.
class LoadCheck
{
public:
    // Beats beyond this are taken for damage, not music (over nine hours at 120 beats per minute).
    static constexpr float kMaxBeats = 65536.0f;

    // Ceilings no real project approaches. A document holding more is refused as a whole before the
    // elements are made, so a small file cannot make the reader build millions of objects.
    static constexpr int kMaxChannels = 1024;
    static constexpr int kMaxPatterns = 999;
    // Notes of a track; each of its change lists has the same ceiling.
    static constexpr int kMaxTrackItems = 1000000;
    // Placements of the playlist; each of its change lists has the same ceiling.
    static constexpr int kMaxPlaylistItems = 100000;

    // Volume 0-100, pitch range -48..48 semitones, octave offset -10..10, and each type's register fields
    // (FM and OPL envelope rates and levels, algorithm, feedback, LFO sensitivities, noise type and
    // rate, melody patch 0-15, rhythm instrument 0-4). PCM mappings to a negative sample are dropped.
    static void settings(ChannelSettings& settings);
    static void settings(FMChannelSettings& settings);
    static void userTone(OPLSettings& userTone);

    // A time is usable when it is a finite number; a negative one becomes 0, a huge one kMaxBeats.
    static bool time(float& beats);

    // Key 0-127, velocity 0-100, duration 0..kMaxBeats; false (drop it) when time or duration is not a
    // number.
    static bool noteItem(Track::Item& item);
    // Pitch -1..1; false when time or pitch is not a number.
    static bool pitchChange(Track::PitchChange& change);
    // The pattern must exist; false otherwise or when the time is not a number.
    static bool playlistItem(Playlist::Item& item, int patternCount);

    // What a check dropped: notes, and the other elements (changes, placements, tracks of no channel).
    struct Dropped {
        int notes = 0;
        int others = 0;
        bool any() const { return notes > 0 || others > 0; }
    };

    // Every element of a track, a playlist (items against the pattern count), a whole project.
    static Dropped track(Track& track);
    static int playlist(Playlist& playlist, int patternCount);
    static Dropped project(Project& project);
};
