/*
 * Stateless calculations in beats, key numbers, velocities and pixels; nothing is remembered
 * between calls. A drag passes through three of them in order: classifyChange settles the kind
 * from the first reported change, dragBounds measures the group once from its starting spans, and
 * clampedChange uses both to turn each request into a permitted span. The lane readings come in
 * pairs, from y to value and from value to y.
 */
#include "ui/pianoroll/PianoRollOperations.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace PianoRoll {

float gridStep(int denominator)
{
    // The dialog admits only 4..128; anything else falls back to its default of sixteenths.
    if (denominator <= 0)
        denominator = 16;
    return 4.0f / float(denominator);
}

float quantizeTime(float time, float grid)
{
    // The negated test also catches a NaN grid. Without a usable grid the time passes unrounded,
    // and a non-finite time becomes 0.
    if (!(grid > 0.0f) || !std::isfinite(time))
        return std::max(0.0f, std::isfinite(time) ? time : 0.0f);
    return std::max(0.0f, std::round(time / grid) * grid);
}

float quantizeDuration(float duration, float grid)
{
    if (!(grid > 0.0f))
        return duration;
    if (!std::isfinite(duration))
        return grid;
    // At a grid of 0.25, a duration of 0.05 rounds to 0 and would vanish, so the floor lifts it to
    // 0.25.
    return std::max(grid, std::round(duration / grid) * grid);
}

QList<Track::Item*> quantizedItems(const QList<Track::Item*>& targets, float grid, bool withDuration)
{
    QList<Track::Item*> items;
    items.reserve(targets.size());
    for (const Track::Item* target : targets) {
        Note note = target->note();
        if (withDuration)
            note.setDuration(quantizeDuration(note.duration(), grid));
        items.append(new Track::Item(quantizeTime(target->time(), grid), note));
    }
    return items;
}

int applyVelocity(VelocityOperation operation, int velocity, int value, double factor)
{
    // Working in double keeps the sum of two large ints from overflowing, and the clamp comes
    // before the conversion back to int. Scaling 75 by 0.5 gives 37.5, cut to 37.
    double result = velocity;
    switch (operation) {
    case VelocityOperation::Set:
        result = value;
        break;
    case VelocityOperation::Scale:
        result = std::isfinite(factor) ? std::trunc(factor * double(velocity)) : velocity;
        break;
    case VelocityOperation::Add:
        result = double(velocity) + double(value);
        break;
    }
    return int(std::clamp(result, 0.0, 100.0));
}

DragKind classifyChange(const NoteSpan& current, float toTime, int toRow, float toDuration)
{
    // Exact comparison: a value the drag leaves alone has to come back bit for bit, or it counts
    // as changed.
    const bool timeMoves = toTime != current.time;
    const bool rowMoves = toRow != current.key;
    const bool durationChanges = toDuration != current.duration;
    if (!durationChanges)
        return timeMoves || rowMoves ? DragKind::Move : DragKind::None;
    // Dragging the left edge changes start and length together, so the length is tested first and
    // a changed start then tells the two edges apart.
    if (timeMoves)
        return DragKind::ResizeStart;
    return DragKind::ResizeEnd;
}

float minimumDuration(float originalDuration, float cell)
{
    const float step = cell > 0.0f ? cell : 0.25f;
    if (originalDuration > 0.0f)
        return std::min(step, originalDuration);
    return step;
}

DragBounds dragBounds(const QList<NoteSpan>& originals, float cell)
{
    DragBounds bounds;
    if (originals.isEmpty())
        return bounds;
    bounds.earliestTime = std::numeric_limits<float>::max();
    bounds.lowestKey = std::numeric_limits<int>::max();
    bounds.highestKey = std::numeric_limits<int>::min();
    bounds.shortestSlack = std::numeric_limits<float>::max();
    for (const NoteSpan& span : originals) {
        bounds.earliestTime = std::min(bounds.earliestTime, span.time);
        bounds.lowestKey = std::min(bounds.lowestKey, span.key);
        bounds.highestKey = std::max(bounds.highestKey, span.key);
        // With a cell of 1, notes of length 2 and 0.5 have slacks 1 and 0, so the shared slack is
        // 0 and the group cannot shrink.
        bounds.shortestSlack = std::min(bounds.shortestSlack, span.duration - minimumDuration(span.duration, cell));
    }
    return bounds;
}

NoteSpan clampedChange(DragKind kind, const NoteSpan& original, const NoteSpan& requested, const DragBounds& bounds)
{
    NoteSpan result = original;
    // A group already partly out of range is not pushed further out, nor forced back in.
    const float earliestShift = -std::max(0.0f, bounds.earliestTime);
    switch (kind) {
    case DragKind::None:
        break;
    case DragKind::Move: {
        float shift = requested.time - original.time;
        if (!std::isfinite(shift))
            shift = 0.0f;
        shift = std::max(shift, earliestShift);
        // Both limits include 0, so the clamp's range is valid even for a group outside the roll.
        // A highest key of 105 allows at most 2 rows up.
        const int lowest = -std::max(0, bounds.lowestKey);
        const int highest = std::max(0, kHighestKey - bounds.highestKey);
        const int keyShift = std::clamp(requested.key - original.key, lowest, highest);
        result.time = std::max(0.0f, original.time + shift);
        result.key = original.key + keyShift;
        break;
    }
    case DragKind::ResizeStart: {
        float shift = requested.time - original.time;
        if (!std::isfinite(shift))
            shift = 0.0f;
        shift = std::clamp(shift, earliestShift, std::max(0.0f, bounds.shortestSlack));
        result.time = std::max(0.0f, original.time + shift);
        // The end stays put: time 4 and length 2 shifted by 0.5 become 4.5 and 1.5.
        result.duration = original.duration - shift;
        break;
    }
    case DragKind::ResizeEnd: {
        float change = requested.duration - original.duration;
        if (!std::isfinite(change))
            change = 0.0f;
        change = std::max(change, -std::max(0.0f, bounds.shortestSlack));
        result.duration = original.duration + change;
        break;
    }
    }
    if (!(result.duration > 0.0f))
        result.duration = original.duration > 0.0f ? original.duration : minimumDuration(0.0f, 0.0f);
    return result;
}

int velocityAtY(int y, int height)
{
    // At height 128 there are 112 usable pixels: y 72 reads as 56 / 112, velocity 50, and y 16 or
    // higher up reads as 100.
    const int usable = height - 16;
    if (usable <= 0)
        return 100;
    const double velocity = std::trunc(double(height - y) / double(usable) * 100.0);
    return int(std::clamp(velocity, 0.0, 100.0));
}

int velocityBarTop(int velocity, int height)
{
    return int(std::trunc(double(height) + double(height - 16) * double(velocity) / -100.0));
}

float pitchAtY(int y, int height)
{
    if (height <= 0)
        return 0.0f;
    return std::clamp(1.0f - 2.0f * float(y) / float(height), -1.0f, 1.0f);
}

int pitchY(float pitch, int height)
{
    const float half = float(height) / 2.0f;
    // The 8 pixel margin keeps points at the extremes whole: at height 128, pitch 1 lands on y 8
    // and pitch -1 on y 120.
    return int(std::trunc(half - (half - 8.0f) * pitch));
}

float snapTime(float time, float cellBeats)
{
    if (!(cellBeats > 0.0f))
        return time;
    return std::trunc(time / cellBeats) * cellBeats;
}

int keyAt(int x, int y, int width, int rows, int rowHeight, int scroll)
{
    if (rowHeight <= 0 || rows <= 0)
        return -1;
    // Pixels counted upwards from the bottom edge of key 0, since keys rise while y falls.
    const int v = rows * rowHeight - scroll - 1 - y;
    if (v < 0)
        return -1;
    const int octaveHeight = 12 * rowHeight;
    const int whiteHeight = std::max(1, octaveHeight / 7);
    const int octave = v / octaveHeight;
    const int within = v % octaveHeight;
    int key = 0;
    if (x < width / 2) {
        key = octave * 12 + within / rowHeight;
    } else {
        // Seven white keys rarely fill the octave exactly; the few rows left over belong to the B.
        const int white = std::min(6, within / whiteHeight);
        // White keys 0 to 2 are semitones 0, 2 and 4; from the fourth on, the missing black key
        // takes one off: 5, 7, 9, 11.
        key = octave * 12 + (2 * white < 6 ? 2 * white : 2 * white - 1);
    }
    return key < rows ? key : -1;
}

QString droppedFile(const QMimeData& data)
{
    if (!data.hasUrls())
        return {};
    const QList<QUrl> urls = data.urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

bool isMIDIFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).suffix() == QLatin1String("mid");
}

} // namespace PianoRoll
