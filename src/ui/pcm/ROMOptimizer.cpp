/*
 * Works out which samples the PCM notes reach, writes a ROM holding just those, and moves the
 * project onto it through undoable commands. One ascending list of unneeded indexes ties the steps
 * together: optimize fills it, removes those samples from the ROM, and hands the same list to
 * renumbered for each settings object. The checks and the file write come before the first
 * command, so an early return leaves the project and the undo stack as they were.
 */
#include "ui/pcm/ROMOptimizer.h"

#include "commands/ChannelSettingsCommands.h"
#include "commands/CommandHost.h"
#include "commands/ProjectCommands.h"
#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/ROM.h"
#include "model/Track.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUndoStack>

#include <algorithm>

namespace ROMOptimizer {

namespace {

// Free functions have no tr of their own; the texts are looked up under the PCMGlobalsWindow
// context, so translations must be filed there.
QString tr(const char* text)
{
    return QCoreApplication::translate("PCMGlobalsWindow", text);
}

// Settings of a change that are not PCM settings (or none) say nothing about samples: they are passed over.
const PCMChannelSettings* pcmSettings(const ChannelSettings* settings)
{
    return dynamic_cast<const PCMChannelSettings*>(settings);
}

// Searches from the back of the list, so the order of adding decides, not the later time. If a
// change at time 4 was added first and one at time 2 second, a note at time 5 gets the one at time
// 2. The result may be null when channel is null.
const PCMChannelSettings* settingsInForce(const Track& track, float time, const PCMChannelSettings* channel)
{
    const QList<Track::SettingsChange*>& changes = track.settingsChanges();
    for (qsizetype i = changes.size() - 1; i >= 0; --i) {
        if (changes[i]->time() <= time) {
            if (const PCMChannelSettings* settings = pcmSettings(changes[i]->settings())) {
                return settings;
            }
        }
    }
    return channel;
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    // Canonical paths see through symbolic links but are empty for a missing file, so two
    // different missing files would compare equal. Unless both exist, the absolute paths are
    // compared instead.
    if (first.exists() && second.exists()) {
        return first.canonicalFilePath() == second.canonicalFilePath();
    }
    return first.absoluteFilePath() == second.absoluteFilePath();
}

bool readable(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile()) {
        return false;
    }
    // Opening the file is the actual test; the handle closes again when file goes out of scope.
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

} // namespace

QSet<int> usedSamples(const Project& project)
{
    // One set serves all channels, because they share the project's single ROM and a sample must
    // stay if any of them plays it.
    QSet<int> used;
    for (int c = 0; c < project.channelCount(); ++c) {
        const Channel& channel = project.getChannel(c);
        if (channel.type() != Channel::PCM) {
            continue;
        }
        const PCMChannelSettings* own = pcmSettings(channel.settings());
        for (const Pattern* pattern : project.patterns()) {
            if (!pattern->hasTrack(c)) {
                continue;
            }
            const Track* track = pattern->getTrack(c);
            for (const Track::Item* item : track->items()) {
                const PCMChannelSettings* settings = settingsInForce(*track, item->time(), own);
                if (!settings) {
                    continue;
                }
                // A key without a mapping plays no sample, so the note adds nothing.
                const auto mapping = settings->keySampleMappings().constFind(item->note().key());
                if (mapping != settings->keySampleMappings().constEnd()) {
                    used.insert(mapping.value());
                }
            }
        }
    }
    return used;
}

PCMChannelSettings renumbered(const PCMChannelSettings& settings, const QList<int>& unneeded)
{
    PCMChannelSettings result(settings);
    QMap<int, int>& mappings = result.keySampleMappings();
    for (auto it = mappings.begin(); it != mappings.end();) {
        // The binary search needs unneeded in ascending order, and its position is also the number
        // of removed samples below this one. With unneeded 1 and 4, sample 1 is dropped, sample 2
        // becomes 1 and sample 5 becomes 3.
        const auto below = std::lower_bound(unneeded.begin(), unneeded.end(), it.value());
        if (below != unneeded.end() && *below == it.value()) {
            // Erasing returns the next entry, so the loop must not advance again.
            it = mappings.erase(it);
            continue;
        }
        it.value() -= int(below - unneeded.begin());
        ++it;
    }
    return result;
}

Result optimize(CommandHost* host, Project& project, QUndoStack& stack, const QString& target)
{
    // ok starts out false, so the early returns below need only set a message.
    Result result;
    const QString source = project.pcmFile();
    if (source.isEmpty()) {
        result.message = tr("The project has no PCM sample ROM to optimize.");
        return result;
    }
    if (!readable(source)) {
        result.message = tr("The PCM sample ROM %1 cannot be read.").arg(source);
        return result;
    }
    if (target.isEmpty() || sameFile(source, target)) {
        result.message = tr("The optimized ROM needs a file of its own; it cannot replace %1.").arg(source);
        return result;
    }

    const QSet<int> used = usedSamples(project);
    ROM rom(source);
    QList<int> unneeded;
    // Counting upwards leaves the list ascending, as renumbered requires.
    for (int index = 0; index < rom.count(); ++index) {
        if (!used.contains(index)) {
            unneeded.append(index);
        }
    }
    // Highest first, so the indexes still to go stay valid.
    for (auto it = unneeded.crbegin(); it != unneeded.crend(); ++it) {
        rom.remove(*it);
    }
    if (!rom.save(target, &result.saveError)) {
        result.message = tr("The optimized ROM cannot be written to %1: %2").arg(target, result.saveError);
        return result;
    }

    // A push runs the command at once. The macro joins them all, so that a single undo brings back
    // the old file and the old mappings together; one without the other would play wrong samples.
    stack.beginMacro(tr("optimize PCM sample ROM"));
    stack.push(new SetProjectPCMFileCommand(host, project, target));
    for (int c = 0; c < project.channelCount(); ++c) {
        Channel& channel = project.getChannel(c);
        if (channel.type() != Channel::PCM) {
            continue;
        }
        if (auto* own = dynamic_cast<PCMChannelSettings*>(channel.settings())) {
            stack.push(new SetPCMChannelSettingsCommand(host, *own, renumbered(*own, unneeded), true));
        }
        for (Pattern* pattern : project.patterns()) {
            if (!pattern->hasTrack(c)) {
                continue;
            }
            // Each settings change carries a mapping of its own, which would still hold the old
            // indexes if only the channel's settings were renumbered.
            for (Track::SettingsChange* change : pattern->getTrack(c)->settingsChanges()) {
                if (auto* settings = dynamic_cast<PCMChannelSettings*>(change->settings())) {
                    stack.push(new SetPCMChannelSettingsCommand(host, *settings, renumbered(*settings, unneeded),
                                                                true));
                }
            }
        }
    }
    stack.endMacro();
    result.ok = true;
    return result;
}

} // namespace ROMOptimizer
