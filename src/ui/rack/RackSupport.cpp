#include "ui/rack/RackSupport.h"

#include "device/Application.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "ui/common/CommandHostOf.h"

#include <QMimeData>
#include <QUndoStack>
#include <QUrl>

#include <algorithm>

namespace Rack {

int stepCount(const Project& project)
{
    return std::max(1, project.beatsPerBar()) * kStepsPerBeat;
}

int rowWidth(const Project& project)
{
    return (stepCount(project) - 1) * kStepPitch + 16 + 3;
}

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
    return true;
}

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

QStringList droppedPaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime)
        return paths;
    const QList<QUrl> urls = mime->urls();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}

CommandHost* host(Application* application)
{
    return commandHostOf(application);
}

void push(Application* application, QUndoCommand* command)
{
    application->undoStack()->push(command);
}

} // namespace Rack
