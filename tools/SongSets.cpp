/*
 * Builds a set of MIDI files in memory, pairing relative paths with bytes, and a Qt resource list
 * naming them. Progressions, melodies and drum patterns start from constant tables, become lists
 * of timed note events, and pass through one writer that sorts them and encodes a track.
 * Progressions and melodies vary through a seeded generator created per file, so one file's
 * content does not depend on which others were built before it. Within a file the order of draws
 * is part of the result: adding, dropping or moving a draw changes what follows it.
 */
#include "tools/SongSets.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace {

// --- standard MIDI files ---------------------------------------------------------------------------------

// A small deterministic generator, the same on every platform (std's distributions are not).
class Dice
{
public:
    // The multiplication spreads neighbouring seeds far apart, so files seeded 0, 1, 2 do not
    // start from nearly equal states. Unsigned arithmetic wraps by definition, which keeps the
    // sequence the same everywhere.
    explicit Dice(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    // Returns 0 to n - 1; n must be positive, since it is the divisor.
    int below(int n)
    {
        state_ = state_ * 1664525u + 1013904223u;
        // The lowest bits of a generator with a power-of-two modulus repeat after short cycles, so
        // eight of them are dropped before the remainder is taken.
        return int((state_ >> 8) % uint32_t(n));
    }

private:
    uint32_t state_;
};

// Writes a MIDI variable-length number: seven bits per byte, highest group first, the top bit set
// on all but the last byte. 480 splits into 0x60 and 0x03 and is written as 83 60.
void appendQuantity(QByteArray& bytes, uint32_t value)
{
    // Five groups of seven bits are enough for a 32-bit value.
    uint8_t groups[5];
    int count = 0;
    // The test comes after the body so that zero still yields one group, the single byte 00 that a
    // delta time of zero needs.
    do {
        groups[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value);
    while (count > 1) {
        bytes.append(char(groups[--count] | 0x80));
    }
    bytes.append(char(groups[0]));
}

// Size is the number of bytes written, 1 to 4; higher bits of the value are dropped. The value 6
// in four bytes gives 00 00 00 06.
void appendBigEndian(QByteArray& bytes, uint32_t value, int size)
{
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
        bytes.append(char((value >> shift) & 0xFF));
    }
}

struct NoteEvent {
    // Absolute time from the start of the file; midiFile turns it into the distance from the
    // previous event.
    int tick;
    bool on;
    int key;
    // Used for note-on only; midiFile writes a fixed 64 for a note-off.
    int velocity;
    int order; // keeps simultaneous events in the order they were made
};

// One format-1 file with a single track: its name, the tempo (120 per minute), the notes on the channel.
QByteArray midiFile(const QString& name, std::vector<NoteEvent> events, int channel)
{
    // Delta times cannot be negative, so events must be in time order before they are written. The
    // callers append a note's end right after its start, or a whole chord at once, which is not
    // that order.
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        if (a.tick != b.tick) {
            return a.tick < b.tick;
        }
        // Repeated notes on one key touch end to start. Were the new note-on written first, the
        // old note-off at the same tick would silence it.
        if (a.on != b.on) {
            return !a.on; // a note ends before the next one at the same tick begins
        }
        return a.order < b.order;
    });
    // The track gets its own buffer because its byte length has to stand in the header before it.
    QByteArray track;
    const QByteArray title = name.toUtf8();
    track.append('\0');
    // Event literals are appended with an explicit length, so that a zero byte inside one, as in
    // the end-of-track event below, is not taken for the end of the string.
    track.append("\xFF\x03", 2);
    // The length counts UTF-8 bytes, not characters.
    appendQuantity(track, uint32_t(title.size()));
    track.append(title);
    track.append('\0');
    track.append("\xFF\x51\x03\x07\xA1\x20", 6); // 500,000 µs per beat
    int tick = 0;
    for (const NoteEvent& event : events) {
        appendQuantity(track, uint32_t(event.tick - tick));
        tick = event.tick;
        // The channel fills the low four bits of the status byte and counts from zero: 9 gives
        // 0x99 for a note-on, the General MIDI percussion channel.
        track.append(char((event.on ? 0x90 : 0x80) | channel));
        track.append(char(event.key));
        track.append(char(event.on ? event.velocity : 64));
    }
    track.append('\0');
    track.append("\xFF\x2F\x00", 3);

    QByteArray file("MThd");
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 1, 2); // format 1
    appendBigEndian(file, 1, 2); // one track
    appendBigEndian(file, SongSets::kTicksPerBeat, 2);
    file.append("MTrk");
    appendBigEndian(file, uint32_t(track.size()), 4);
    file.append(track);
    return file;
}

// --- chord progressions ----------------------------------------------------------------------------------

const int kMajorScale[7] = {0, 2, 4, 5, 7, 9, 11};
// The natural minor; makeChord raises the seventh degree itself where the dominant calls for it.
const int kMinorScale[7] = {0, 2, 3, 5, 7, 8, 10};
const char* const kMajorKeys[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
// The relative minor of the major key at the same index, nine semitones up: index 0 pairs C with
// A.
const char* const kMinorKeys[12] = {"A", "Bb", "B", "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#"};
const char* const kNumerals[7] = {"I", "II", "III", "IV", "V", "VI", "VII"};

// Scale degrees from 1; in minor, 5 is the dominant with its leading tone and -5 the natural minor v.
const std::vector<std::vector<int>> kMajorProgressions = {
    {1, 5, 6, 4}, {1, 4, 5, 1}, {1, 6, 4, 5}, {2, 5, 1, 1}, {1, 4, 6, 5}, {6, 4, 1, 5},
    {1, 3, 4, 5}, {1, 5, 4, 5}, {4, 5, 3, 6}, {1, 2, 5, 1}, {1, 6, 2, 5}, {1, 4, 1, 5},
    {3, 6, 2, 5}, {1, 5, 6, 3, 4, 1, 4, 5}, {4, 1, 5, 6}, {1, 4, 2, 5}, {6, 2, 5, 1}, {1, 3, 6, 4},
    {2, 4, 5, 1}, {1, 5, 2, 4}, {4, 5, 1, 6}, {1, 6, 3, 4}, {5, 4, 1, 1}, {1, 2, 3, 4, 5, 6, 5, 1},
};
const std::vector<std::vector<int>> kMinorProgressions = {
    {1, 6, 3, 7}, {1, 4, -5, 1}, {1, 7, 6, 5}, {1, 4, 7, 3}, {1, 6, 4, 5}, {4, -5, 1, 1},
    {1, 3, 7, 4}, {6, 7, 1, 1}, {1, -5, 6, 4}, {1, 4, 1, 5}, {2, 5, 1, 1}, {1, 7, 4, 1},
    {1, 6, 7, 1}, {3, 7, 1, -5}, {1, 4, 6, 5}, {6, 4, 1, 5}, {1, 3, 4, 6}, {1, -5, 4, 1},
    {4, 7, 3, 6}, {1, 6, 3, 4}, {1, 7, 6, 7}, {1, 2, 5, 1}, {6, 3, 7, 1}, {1, 4, 7, 3, 6, 2, 5, 1},
};

// Chord lengths in ticks, by bar plan: one per chord, repeated over the progression.
const std::vector<std::vector<int>> kRhythms = {
    {1920}, {960}, {1440, 480}, {960, 960, 1920}, {1920, 960, 960}, {1440, 1440, 960}, {2880, 960}, {480, 1440},
};

// A chord ready to be written: absolute MIDI keys, and the numeral that goes into the file name.
struct Chord {
    std::vector<int> keys; // lowest first
    QString numeral;
};

// Builds a chord on a scale degree, voices it and names it. The degree's magnitude must be 1 to 7,
// as it indexes the scale. The dice choose the triad's doubled note and the inversion, so repeated
// calls for one degree can differ in voicing but not in numeral.
Chord makeChord(int tonic, bool minor, int degree, bool advanced, bool ninth, Dice& dice)
{
    const int* scale = minor ? kMinorScale : kMajorScale;
    const int index = std::abs(degree) - 1;
    // Stacked thirds on the degree; a minor key's dominant (5) takes the raised seventh.
    auto tone = [&](int step) {
        // Positions past the seventh note wrap into the next octave: in major, degree 5 with step
        // 4 is position 8, which gives scale[1] + 12 = 14, a fifth above the root at 7.
        const int position = index + step;
        int pitch = scale[position % 7] + 12 * (position / 7);
        // In minor, degree 5 has its third at position 6, raised from 10 to 11. That is four
        // semitones above the root at 7, so the numeral is V; degree -5 keeps 10, three semitones,
        // and becomes v.
        if (minor && degree == 5 && position % 7 == 6) {
            pitch += 1;
        }
        return pitch;
    };
    const int root = tone(0);
    const int third = tone(2) - root;
    const int fifth = tone(4) - root;
    QString numeral = kNumerals[index];
    // The case of the numeral follows the measured third, three semitones being minor, so the
    // tables need not state chord quality.
    if (third == 3) {
        numeral = numeral.toLower();
    }
    // A fifth of six semitones is diminished: degree 2 in minor has 2, 5 and 8 and is named iio.
    if (fifth == 6) {
        numeral += "o";
    }
    // Root, third and fifth stand in this order because the inversion below raises entries by
    // index; sorting has to wait until after it.
    std::vector<int> stack = {tone(0), tone(2), tone(4)};
    if (advanced) {
        stack.push_back(tone(6));
        if (ninth) {
            stack.push_back(tone(8));
        } else {
            stack.push_back(tone(0) + 12); // the root doubled above the seventh
        }
        numeral += ninth ? "9" : "7";
    } else {
        // A triad with one note doubled: mostly the root, sometimes the fifth.
        stack.push_back(dice.below(4) == 0 ? tone(4) + 12 : tone(0) + 12);
    }
    // Inversion: the bass is the root, third or fifth, moved up an octave below what it skips.
    const int inversion = dice.below(5) < 3 ? 0 : 1 + dice.below(2);
    // Inversion 1 raises the root, inversion 2 the root and the third, leaving the third or the
    // fifth as the lowest chord tone.
    for (int i = 0; i < inversion; ++i) {
        stack[size_t(i)] += 12;
    }
    std::sort(stack.begin(), stack.end());
    const int base = 48 + tonic % 12; // the bass around C3
    Chord chord;
    for (int pitch : stack) {
        int key = base + pitch;
        // Folds high notes down by octaves to keep keys at 84 or below. In B minor, degree 7 in
        // second inversion has its third at 59 + 26 = 85, which becomes 73.
        while (key > 84) {
            key -= 12;
        }
        chord.keys.push_back(key);
    }
    // Sorted again because folding can reorder notes: that 73 now lies below the chord's fifth at
    // 76.
    std::sort(chord.keys.begin(), chord.keys.end());
    chord.numeral = numeral;
    return chord;
}

// Plays the chords back to back as blocks, with all notes of a chord sharing one start and one
// end. Lengths needs at least as many entries as chords.
QByteArray progressionFile(const QString& name, const std::vector<Chord>& chords, const std::vector<int>& lengths)
{
    std::vector<NoteEvent> events;
    int tick = 0;
    int order = 0;
    for (size_t i = 0; i < chords.size(); ++i) {
        for (int key : chords[i].keys) {
            events.push_back({tick, true, key, 96, order++});
        }
        for (int key : chords[i].keys) {
            events.push_back({tick + lengths[i], false, key, 0, order++});
        }
        tick += lengths[i];
    }
    return midiFile(name, events, 0);
}

// --- melodies --------------------------------------------------------------------------------------------

struct MelodyPlan {
    const char* name;
    int tonic; // pitch class
    bool minor;
};

// The position in this table sets both the file number and the seed, so reordering entries changes
// their tunes.
const MelodyPlan kMelodies[12] = {
    {"Morning Walk", 0, false}, {"River Song", 7, false},  {"Lantern", 9, true},    {"Harbour", 2, false},
    {"Ember", 4, true},         {"Kite", 5, false},        {"Nightfall", 2, true},  {"Meadow", 10, false},
    {"Clockwork", 11, true},    {"Sunday", 3, false},      {"Drift", 7, true},      {"Homecoming", 9, false},
};

// Rhythm cells of one run of notes in one direction: two to four notes, never more than two beats in all,
// so that every melodic segment fits the phrase network's classes.
const std::vector<std::vector<int>> kRunRhythms = {
    {480, 480}, {720, 240}, {240, 240}, {360, 120}, {240, 480},
    {240, 240, 480}, {240, 240, 240}, {480, 240, 240}, {120, 120, 240}, {360, 120, 480},
    {240, 240, 240, 240}, {120, 120, 240, 480}, {240, 120, 120, 480},
};

// Walks up and down the scale in short runs until eight bars are filled, then ends on the tonic.
// Degrees here count from zero with seven to the octave, so 7 and 14 are tonics; the walk stays
// within 2 to 16.
QByteArray melodyFile(const MelodyPlan& plan, uint32_t seed)
{
    Dice dice(seed);
    const int* scale = plan.minor ? kMinorScale : kMajorScale;
    // The tonic's octave is chosen to keep every melody between about G3 and E6.
    const int base = 48 + plan.tonic - (plan.tonic > 6 ? 12 : 0);
    // In C major, degree 9 is 48 + 12 + scale[2] = 64. The degree must not be negative, as it
    // indexes the scale.
    auto pitchOf = [&](int degree) { return base + 12 * (degree / 7) + scale[degree % 7]; };

    std::vector<NoteEvent> events;
    int tick = 0;
    int order = 0;
    int degree = 7 + dice.below(5); // around the tonic an octave above the base
    int direction = 1;
    // Sounds the current degree, read by reference, so callers set it before the call. The rest
    // delays the start, and one draw sets a velocity of 80 to 109.
    auto play = [&](int length, int rest) {
        tick += rest;
        events.push_back({tick, true, pitchOf(degree), 80 + dice.below(30), order++});
        events.push_back({tick + length, false, pitchOf(degree), 0, order++});
        tick += length;
    };
    const int end = 8 * 4 * SongSets::kTicksPerBeat; // eight bars
    int runs = 0;
    // Tested between runs only, so the last run may pass the eight-bar mark; the closing note
    // starts wherever it ended.
    while (tick < end) {
        const std::vector<int>& rhythm = kRunRhythms[size_t(dice.below(int(kRunRhythms.size())))];
        // The note that opens a run turns away from the run before.
        if (runs > 0) {
            // After a level run the step is one degree toward the middle; otherwise it is one or
            // two degrees against the last direction. Having climbed to 10, a draw of 1 gives a
            // turn of -2 and opens the run on 8.
            const int turn = direction == 0 ? (degree > 9 ? -1 : 1) : -direction * (1 + dice.below(2));
            degree = std::clamp(degree + turn, 2, 16);
        }
        // Now the run's own direction: back toward the middle near the ends, level now and then.
        if (degree <= 4) {
            direction = 1;
        } else if (degree >= 14) {
            direction = -1;
        } else {
            const int roll = dice.below(8);
            // Of eight rolls, one gives a level run, three a rising one and four a falling one.
            direction = roll == 0 ? 0 : roll < 4 ? 1 : -1;
        }
        // A rest before every fourth run lets the melody breathe; no reader takes it for a length.
        const int rest = runs > 0 && runs % 4 == 0 ? 240 * dice.below(2) : 0;
        for (size_t i = 0; i < rhythm.size(); ++i) {
            if (i > 0) {
                // The opening note was placed by the turn, so movement starts with the second.
                // Draws 0 and 1 move one degree and 2 moves two; a level run repeats its note but
                // still uses up the draw.
                degree = std::clamp(degree + direction * (1 + dice.below(3) / 2), 2, 16);
            }
            play(rhythm[i], i == 0 ? rest : 0);
        }
        ++runs;
    }
    // Close on the tonic.
    degree = degree >= 11 ? 14 : 7;
    // Both possible closing degrees, 7 and 14, are tonics; the choice takes the nearer octave,
    // with 11 and above going up.
    play(720, 0);
    return midiFile(plan.name, events, 0);
}

// --- drum patterns ---------------------------------------------------------------------------------------

// General MIDI percussion keys.
constexpr int kKick = 36, kSnare = 38, kClap = 39, kClosedHat = 42, kOpenHat = 46, kCrash = 49, kRide = 51,
              kLowTom = 45, kMidTom = 47, kHighTom = 50;

struct Lane {
    int key;
    // Must hold sixteen characters, since drumFile reads indices 0 to 15 without checking the
    // length.
    const char* steps; // one bar of sixteenths: 'x' accented, 'o' plain, '.' rest
};

struct DrumPlan {
    const char* name;
    std::vector<Lane> bar;  // bars one to three
    std::vector<Lane> fill; // bar four
};

const DrumPlan kDrums[5] = {
    {"Crown",
     {{kKick, "x.......x.o....."}, {kSnare, "....x.......x..."}, {kClosedHat, "o.o.o.o.o.o.o.o."}},
     {{kKick, "x.......x......."}, {kSnare, "....x.....o.xooo"}, {kClosedHat, "o.o.o.o.o.o....."},
      {kCrash, "x..............."}}},
    {"Deity",
     {{kKick, "x..x..x...x....."}, {kSnare, "....x.......x..."}, {kRide, "x.o.x.o.x.o.x.o."}},
     {{kKick, "x..x..x........."}, {kSnare, "....x..........."}, {kHighTom, "........xo......"},
      {kMidTom, "..........xo...."}, {kLowTom, "............xoxo"}}},
    {"Prevail",
     {{kKick, "x...x...x...x..."}, {kClap, "....x.......x..."}, {kClosedHat, "..o...o...o...o."},
      {kOpenHat, "..............x."}},
     {{kKick, "x...x...x...x..."}, {kClap, "....x.......x.x."}, {kClosedHat, "..o...o...o...oo"}}},
    {"Savage",
     {{kKick, "x.x...x.x.x....."}, {kSnare, "....x..o....x..o"}, {kClosedHat, "oooooooooooooooo"}},
     {{kKick, "x.x...x.x......."}, {kSnare, "....x..o..oooxxx"}, {kClosedHat, "oooooooooo......"},
      {kCrash, "...............x"}}},
    {"Truth",
     {{kKick, "x.........x....."}, {kSnare, "........x......."}, {kClosedHat, "x.o.x.o.x.o.x.o."}},
     {{kKick, "x.........x....."}, {kSnare, "........x...o.oo"}, {kClosedHat, "x.o.x.o.x.o.x.o."},
      {kOpenHat, "...............x"}}},
};

// Writes four bars, three of the plain pattern and one fill, turning marks into notes a sixteenth
// long.
QByteArray drumFile(const DrumPlan& plan)
{
    constexpr int kSixteenth = SongSets::kTicksPerBeat / 4;
    std::vector<NoteEvent> events;
    int order = 0;
    for (int bar = 0; bar < 4; ++bar) {
        const std::vector<Lane>& lanes = bar == 3 ? plan.fill : plan.bar;
        for (int step = 0; step < 16; ++step) {
            for (const Lane& lane : lanes) {
                const char mark = lane.steps[step];
                if (mark == '.') {
                    continue;
                }
                // Steps count from the start of the file: step 8 of the fourth bar is 3 * 16 + 8 =
                // 56 sixteenths in.
                const int tick = (bar * 16 + step) * kSixteenth;
                events.push_back({tick, true, lane.key, mark == 'x' ? 112 : 84, order++});
                // Hits on neighbouring steps meet at one tick and rely on midiFile placing the end
                // of the first before the start of the second.
                events.push_back({tick + kSixteenth, false, lane.key, 0, order++});
            }
        }
    }
    return midiFile(plan.name, events, 9);
}

// Pads with a zero so that names sort in numeric order as text: 7 becomes 07, while 12 is
// unchanged.
QString twoDigits(int number)
{
    return QString::number(number).rightJustified(2, '0');
}

} // namespace

// One folder per major key with its relative minor, such as "01 - C Major - A Minor". The index is
// the major tonic's pitch class, which progressions() relies on.
QStringList SongSets::keyFolders()
{
    QStringList folders;
    for (int key = 0; key < 12; ++key) {
        folders << QString("%1 - %2 Major - %3 Minor").arg(twoDigits(key + 1), kMajorKeys[key], kMinorKeys[key]);
    }
    return folders;
}

// Makes a file for each combination of key folder, chord style, mode and table entry. Draws run in
// a fixed order: ninths, then chord voicings, then the rhythm.
std::vector<SongSets::File> SongSets::progressions()
{
    std::vector<File> files;
    const QStringList folders = keyFolders();
    for (int key = 0; key < 12; ++key) {
        for (const bool advanced : {false, true}) {
            for (const bool minor : {false, true}) {
                const auto& progressions = minor ? kMinorProgressions : kMajorProgressions;
                // The minor tonic lies nine semitones above the major one of the same folder: key
                // 0 gives 9, which is A.
                const int tonic = minor ? (key + 9) % 12 : key;
                for (size_t p = 0; p < progressions.size(); ++p) {
                    // The seed is unique to the file as long as a table has at most 100 entries;
                    // beyond that, major entries would share seeds with minor ones.
                    Dice dice(uint32_t(key * 1000 + advanced * 500 + minor * 100 + int(p)));
                    const std::vector<int>& degrees = progressions[p];
                    std::vector<bool> ninths;
                    for (size_t i = 0; i < degrees.size(); ++i) {
                        // Settled once per degree, before any chord is made, so that repeats of
                        // the progression keep the same ninths and match the numerals in the name.
                        // Plain triads make no draw here.
                        ninths.push_back(advanced && dice.below(3) == 0);
                    }
                    std::vector<Chord> chords;
                    QStringList numerals;
                    // Played through until a dozen or more chords have sounded, inverted afresh each time.
                    while (chords.size() < 12) {
                        // Whole passes only: four degrees give 12 chords in three passes, eight
                        // give 16 in two.
                        for (size_t i = 0; i < degrees.size(); ++i) {
                            chords.push_back(makeChord(tonic, minor, degrees[i], advanced, ninths[i], dice));
                            // Only the first pass supplies numerals, so the name shows the
                            // progression once.
                            if (numerals.size() < int(degrees.size())) {
                                numerals << chords.back().numeral;
                            }
                        }
                    }
                    const std::vector<int>& rhythm = kRhythms[size_t(dice.below(int(kRhythms.size())))];
                    std::vector<int> lengths;
                    for (size_t i = 0; i < chords.size(); ++i) {
                        // The rhythm runs on across passes without restarting, so a three-length
                        // plan shifts against a four-chord progression.
                        lengths.push_back(rhythm[i % rhythm.size()]);
                    }
                    // A final chord of 1920 ticks becomes 3840, which is under the limit of 4320.
                    lengths.back() = std::min(4320, lengths.back() * 2); // the last chord rings on
                    // For the first major entry as plain triads this gives "01 - I-V-vi-IV".
                    const QString name = twoDigits(int(p) + 1) + " - " + numerals.join('-');
                    const QString path = QString("progressions/%1/%2/%3/%4.mid")
                                             .arg(folders[key], advanced ? "advanced" : "diatonic triads",
                                                  minor ? "minor" : "major", name);
                    files.push_back({path, progressionFile(name, chords, lengths)});
                }
            }
        }
    }
    return files;
}

std::vector<SongSets::File> SongSets::melodies()
{
    std::vector<File> files;
    for (int i = 0; i < 12; ++i) {
        const QString name = twoDigits(i + 1) + " - " + kMelodies[i].name;
        // Seeds depend on the position alone, spaced by a constant, so a melody can be regenerated
        // independently of the rest.
        files.push_back({"melodies/" + name + ".mid", melodyFile(kMelodies[i], uint32_t(7919 * (i + 1)))});
    }
    return files;
}

std::vector<SongSets::File> SongSets::drumkits()
{
    std::vector<File> files;
    for (const DrumPlan& plan : kDrums) {
        files.push_back({QString("drumkits/%1.mid").arg(plan.name), drumFile(plan)});
    }
    return files;
}

// Joins the three sets in a fixed order, which is also the order of entries in the resource list.
std::vector<SongSets::File> SongSets::all()
{
    std::vector<File> files = progressions();
    for (auto* part : {&SongSets::melodies, &SongSets::drumkits}) {
        // The returned vector lives until the loop ends, so its files can be moved out instead of
        // copying their bytes.
        for (File& file : part()) {
            files.push_back(std::move(file));
        }
    }
    return files;
}

// Lists the paths that all() produces, so the list and the files cannot drift apart; the files are
// generated in full just to read their paths.
QByteArray SongSets::resourceFile()
{
    QByteArray qrc = "<!DOCTYPE RCC>\n<!-- Written by tools/make_resources with the files it lists. -->\n"
                     "<RCC version=\"1.0\">\n  <qresource prefix=\"/rozevu\">\n";
    for (const File& file : all()) {
        const QByteArray path = file.path.toUtf8();
        // The alias leaves out the rozevu/ folder because the resource prefix already supplies it.
        // Paths go into the XML unescaped, so names in the tables must not contain &, < or double
        // quotes.
        qrc += "    <file alias=\"" + path + "\">rozevu/" + path + "</file>\n";
    }
    qrc += "  </qresource>\n</RCC>\n";
    return qrc;
}
