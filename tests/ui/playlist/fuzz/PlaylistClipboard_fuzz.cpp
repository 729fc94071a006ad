// Feeds arbitrary bytes to the playlist editor's clipboard reader: it reads at most the room given, and
// only placements of the project's patterns at finite times from 0.
#include "model/BSON.h"
#include "model/LoadCheck.h"
#include "model/Project.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Project project;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The room follows the size, so that inputs reach the limit as well as fall short of it.
    const int room = int(size % 16);
    const QList<Playlist::Item*> items = BSON::decodePlaylistClipboard(bytes, &project, int(project.patterns().size()), room);
    if (items.size() > room)
        std::abort();
    for (const Playlist::Item* item : items) {
        if (!std::isfinite(item->time()) || item->time() < 0.0f || item->time() > LoadCheck::kMaxBeats
            || item->pattern() < 0 || item->pattern() >= int(project.patterns().size()))
            std::abort();
    }
    qDeleteAll(items);
    return 0;
}
