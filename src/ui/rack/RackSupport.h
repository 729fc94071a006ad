// What the rack's widgets share: the step grid (a quarter beat per step, 22 px per step), where the play
// position lies in the front pattern and the dropped-file list.
#pragma once

#include "model/Track.h"

#include <QStringList>

#include <vector>

class Application;
class Project;
class QString;
class QWidget;

namespace Rack {

constexpr float kBeatsPerStep = 0.25f;
constexpr int kStepsPerBeat = 4;
// Horizontal pitch of a step; its body is 17 px wide, its light 8 px.
constexpr int kStepPitch = 22;
constexpr int kStepBodyWidth = 17;
constexpr int kMinimumHeight = 8;

// One bar of steps; a project never has fewer than one beat per bar.
int stepCount(const Project& project);
// (steps − 1) × 22 + 16 + 3: the last step's body and its outline.
int rowWidth(const Project& project);

// The play position measured from the start of the front pattern: the position itself in pattern mode, in
// song mode the distance from the start of the front pattern's placement that covers it. False when the
// song is elsewhere.
bool positionInFrontPattern(const Project& project, float position, float* inPattern);
// The step sounding at the position, or −1 when the front pattern is not playing there.
int playStep(const Project& project, float position);

// The channel's track in the front pattern, or null; creates nothing.
const Track* frontTrack(const Project& project, int channel);
// The first item of the track whose start is exactly the step's time; null when none.
Track::Item* itemStartingAt(const Track& track, int step);

// Per step of the front pattern's bar, the key (or velocity) of the channel's note that starts there; −1
// for a step without one.
std::vector<int> stepValues(Application* application, int channel, bool velocities);


// Says what the mouse does with a control, to the eye (tool tip) and to a screen reader (description).
void describeGesture(QWidget* control, const QString& gesture);

// The notes of a MIDI file dropped on the rack (its first track's, new and the caller's); none, with the
// status text that says why in refusal, when the reader refuses the file, it lacks a header or a track,
// or the track holds no note.
QList<Track::Item*> droppedMIDINotes(const QString& path, QString& refusal);
// What the status says of a dropped file the rack does not take.
QString notLoadableText(const QString& path);

} // namespace Rack
