// The edit arithmetic of the piano roll, kept free of widgets: quantizing, clamping what a mouse drag asks
// for, velocity operations, the lanes' coordinate readings and the reading of dropped files.
#pragma once

#include "model/Track.h"

#include <QList>
#include <QString>

class QMimeData;

namespace PianoRoll {

// The roll shows keys 0 to 107, one row each.
constexpr int kRows = 108;
constexpr int kHighestKey = kRows - 1;

// Grid step in beats for a quantize division of 1/n notes (a whole note is four beats).
float gridStep(int denominator);

// A start taken to the nearest grid line, halves away from zero; never before 0.
float quantizeTime(float time, float grid);
// A duration taken to the nearest grid multiple, but never below one grid step.
float quantizeDuration(float duration, float grid);
// New items (the caller owns them) with quantized starts, and durations too when withDuration is set.
QList<Track::Item*> quantizedItems(const QList<Track::Item*>& targets, float grid, bool withDuration);

// The velocity dialog's operations, numbered as the dialog numbers them.
enum class VelocityOperation { Set = 0, Scale = 1, Add = 2 };
// The new velocity, clamped to 0..100: Set takes value, Scale multiplies by factor (truncated), Add adds value.
int applyVelocity(VelocityOperation operation, int velocity, int value, double factor);

// Where a note is, as the timeline's items report it.
struct NoteSpan {
    float time = 0.0f;
    int key = 0;
    float duration = 0.0f;
};

// What one drag of the timeline does to its notes; fixed for the whole drag by the part that was grabbed.
enum class DragKind { None, Move, ResizeStart, ResizeEnd };
// Reads the kind from the first change a drag reports for a note as it stands now.
DragKind classifyChange(const NoteSpan& current, float toTime, int toRow, float toDuration);

// The limits of a dragged group, taken from the notes as they were when the drag began. The group moves as
// one, so the note that would first leave the roll stops all of them.
struct DragBounds {
    float earliestTime = 0.0f;
    int lowestKey = 0;
    int highestKey = 0;
    // The least any note may lose in length before it becomes shorter than it is allowed to be.
    float shortestSlack = 0.0f;
};
// The shortest length a resize leaves: one grid cell, or the note's own length when that is shorter already.
float minimumDuration(float originalDuration, float cell);
DragBounds dragBounds(const QList<NoteSpan>& originals, float cell);
// Where the note that started at `original` ends up when the drag asks for `requested`: times >= 0,
// durations > 0, keys inside the roll, every note of the group shifted by the same clamped amount.
NoteSpan clampedChange(DragKind kind, const NoteSpan& original, const NoteSpan& requested, const DragBounds& bounds);

// The velocity lane: the velocity a press at y sets in a lane of that height (16 px headroom on top).
int velocityAtY(int y, int height);
// The top of a velocity bar in a lane of that height.
int velocityBarTop(int velocity, int height);
// The pitch lane: the pitch a point at y reads as (1 at the top, -1 at the bottom), and the y of a pitch.
float pitchAtY(int y, int height);
int pitchY(float pitch, int height);
// Down to the cell grid.
float snapTime(float time, float cellBeats);

// The keys column: the key under a point, the right half always a white key.
int keyAt(int x, int y, int width, int rows, int rowHeight, int scroll);

// The first local file a drop names, or empty; other URLs (and non-file schemes) are not files to open.
QString droppedFile(const QMimeData& data);
// A MIDI file by its suffix: exactly "mid", lower case.
bool isMIDIFile(const QString& path);

} // namespace PianoRoll
