#pragma once

#include <QList>
#include <QSet>
#include <QString>

class CommandHost;
class PCMChannelSettings;
class Project;
class QUndoStack;

// Shrinks a project's PCM sample ROM to the samples its PCM notes can play.
namespace ROMOptimizer {

// The sample indexes that some note of a PCM channel plays, in any pattern (used by the playlist or not),
// through the settings in force at the note: the latest-added settings change at or before the note, else
// the channel's own settings.
QSet<int> usedSamples(const Project& project);

// The mapping with every sample in unneeded (ascending) dropped and every other index lowered by the
// number of unneeded indexes below it.
PCMChannelSettings renumbered(const PCMChannelSettings& settings, const QList<int>& unneeded);

struct Result
{
    bool ok = false;
    QString message; // why nothing changed, when !ok
    QString saveError; // why the new ROM could not be saved, when that was the failure
};

// Writes the ROM of the used samples at target (never over the ROM it reads), then, only once the file is
// in place, points the project at it and renumbers the mappings of every PCM channel and of every
// settings change in their tracks, as one undo step on stack. On any failure nothing changes.
Result optimize(CommandHost* host, Project& project, QUndoStack& stack, const QString& target);

} // namespace ROMOptimizer
