// Measures what a device played: one-note songs compiled for the tests, where the sound starts and
// stops, and its pitch.
#ifndef SOUND_CHECK_H
#define SOUND_CHECK_H

#include <QByteArray>

#include <cstddef>
#include <vector>

class Project;

// Makes channel index an FM channel with a plain sine: operator 1 alone (algorithm 7, the others at
// full attenuation), instant attack, full sustain, fastest release.
void makeSineFMChannel(Project& project, int index);

// Fills an empty project with one FM channel playing key 57 (440 Hz) for 2 beats at tempo 120 (1 s),
// in a song of one 4-beat bar without loop, and returns the compiled song.
QByteArray oneNoteFMSong(Project& project);

struct SoundRegion {
    bool found = false;
    size_t firstFrame = 0;
    size_t lastFrame = 0; // the last frame above the threshold before a gap of at least gapFrames
};

// The first stretch of the left channel louder than threshold.
SoundRegion firstSound(const std::vector<short>& stereo, int threshold = 300, size_t gapFrames = 2205);

// Frames of the left channel from first to last that lie in sound: quiet stretches longer than
// gapFrames inside (a host that fell behind inserts them) are not counted.
size_t soundingFrames(const std::vector<short>& stereo, size_t first, size_t last, int threshold = 300,
                      size_t gapFrames = 220);

// The longest stretch of the left channel within [first, last] whose quiet dips are no longer than
// gapFrames: where a host that fell behind left no gap.
SoundRegion longestSteadyStretch(const std::vector<short>& stereo, size_t first, size_t last, int threshold = 300,
                                 size_t gapFrames = 220);

// The fundamental of the left channel over frames [first, first + count), searched within 3% of
// expectedHz (measured over ten periods, so a fraction of a cent shows).
double measuredFrequency(const std::vector<short>& stereo, size_t first, size_t count, double expectedHz);

double centsBetween(double hz, double referenceHz);

#endif
