#pragma once

#include "model/Playlist.h"

#include <QByteArray>
#include <QList>

class Project;

namespace PlaylistClipboard {

// The placements in the playlist editor's clipboard data ("application/bson"): exactly one whole, well-formed
// document and nothing after it, holding the array "playlistItems". An element that is not a placement of
// one of the project's patterns at a finite time from 0 to the longest song is skipped, and no more than
// room placements are read. The items are new, made for the project, and belong to the caller.
QList<Playlist::Item*> decode(const QByteArray& data, Project& project, int room);

} // namespace PlaylistClipboard
