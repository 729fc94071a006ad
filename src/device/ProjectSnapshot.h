// A compile worker's own copy of the project: the user goes on editing the original while the copy is
// compiled as it was when play was pressed.
#ifndef PROJECT_SNAPSHOT_H
#define PROJECT_SNAPSHOT_H

#include "model/Project.h"

#include <memory>

class ProjectSnapshot
{
public:
    // A deep copy of everything a compile reads (Project::clone): channels with their own settings
    // objects, patterns with their tracks, the playlist with its changes, and the song-wide values.
    // Shares nothing with the original.
    static std::unique_ptr<Project> take(const Project& project);

    ProjectSnapshot() = delete;
};

#endif
