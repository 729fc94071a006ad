/*
 * Turns the project's time into the rack's step grid and looks up what the front pattern holds
 * there. positionInFrontPattern underlies playStep, and frontTrack with itemStartingAt underlies
 * stepValues, so the widgets that use them agree on where a step lies. The lookups only read the
 * project. The rest supplies gesture texts and reads dropped MIDI files.
 */
#include "ui/rack/RackSupport.h"

#include "device/Application.h"
#include "midi/MIDI.h"
#include "midi/MIDIFile.h"
#include "midi/MIDIHeader.h"
#include "model/Pattern.h"
#include "model/Project.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace Rack {

// 4 beats per bar give 16 steps; a value of 0 counts as one beat and gives 4.
int stepCount(const Project& project)
{
    return std::max(1, project.beatsPerBar()) * kStepsPerBeat;
}

// 16 steps take 15 × 22 + 19 = 349 px.
int rowWidth(const Project& project)
{
    return (stepCount(project) - 1) * kStepPitch + 16 + 3;
}

// On false inPattern is left unwritten, so callers set it beforehand.
bool positionInFrontPattern(const Project& project, float position, float* inPattern)
{
    if (project.playMode() == Project::PATTERN) {
        *inPattern = position;
        return true;
    }
    const QMap<int, float> placements = project.playlist().activePatternsAtTime(position);
    const auto placement = placements.constFind(project.frontPattern());
    if (placement == placements.cend())
        return false;
    *inPattern = position - placement.value();
    // With the placement starting at 8, song position 9.5 is 1.5 into the pattern.
    return true;
}

// Position 1.5 in the pattern is step 6. Nothing limits the result to the bar: position 5 gives
// step 20 even where the bar has 16, so a caller that indexes by step must check it.
int playStep(const Project& project, float position)
{
    float inPattern = 0;
    if (!positionInFrontPattern(project, position, &inPattern))
        return -1;
    return static_cast<int>(inPattern / kBeatsPerStep);
}

const Track* frontTrack(const Project& project, int channel)
{
    const int front = project.frontPattern();
    if (front < 0 || front >= project.patterns().size())
        return nullptr;
    const Pattern* pattern = project.patterns().at(front);
    if (!pattern->hasTrack(channel))
        return nullptr;
    return pattern->getTrack(channel);
}

Track::Item* itemStartingAt(const Track& track, int step)
{
    // Steps are multiples of 0.25, which a float holds exactly, so the equality below is reliable:
    // step 3 is 0.75, and a note at 0.8 does not match it. Of several notes with the same start
    // the first in the list wins.
    const float time = step * kBeatsPerStep;
    for (Track::Item* item : track.items()) {
        if (item->time() == time)
            return item;
    }
    return nullptr;
}

// Per step, the key of the note starting there, or −1.
std::vector<int> stepValues(Application* application, int channel, bool velocities)
{
    if (!application)
        return {};
    const Project& project = application->project();
    std::vector<int> values(Rack::stepCount(project), -1);
    if (const Track* track = Rack::frontTrack(project, channel)) {
        for (int step = 0; step < static_cast<int>(values.size()); ++step) {
            if (const Track::Item* item = Rack::itemStartingAt(*track, step))
                values[step] = velocities ? item->note().velocity() : item->note().key();
        }
    }
    return values;
}

void describeGesture(QWidget* control, const QString& gesture)
{
    control->setToolTip(gesture);
    control->setAccessibleDescription(gesture);
}

QList<Track::Item*> droppedMIDINotes(const QString& path, QString& refusal)
{
    QFile file(path);
    MIDIFile midi;
    if (!midi.readFile(file)) {
        refusal = midi.errorString();
        return {};
    }
    // This comes before firstTrack() and header() are dereferenced below, since either chunk may
    // be missing. It also leaves refusal empty when the file is accepted.
    refusal = midi.missingChunkError();
    if (!refusal.isEmpty())
        return {};
    QList<Track::Item*> items = MIDI::toTrackItems(*midi.firstTrack(), midi.header()->division());
    if (items.isEmpty())
        refusal = QCoreApplication::translate("Rack", "Nothing loaded: %1 holds no notes.").arg(QFileInfo(path).fileName());
    return items;
}

QString notLoadableText(const QString& path)
{
    return QCoreApplication::translate("Rack", "Nothing loaded: %1 is not a patch (.opn) or a MIDI file (.mid).")
        .arg(QFileInfo(path).fileName());
}

} // namespace Rack
