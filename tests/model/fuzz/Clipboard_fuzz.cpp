// Any bytes given to the clipboard readers of the piano roll ("trackItems") and the playlist editor
// ("playlistItems") either read as items within range or as nothing; what was read writes a document that
// reads back to as many items.
#include "model/BSON.h"
#include "model/Playlist.h"
#include "model/Project.h"
#include "model/Track.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const QList<Track::Item*> notes = BSON::decodeTrackClipboard(bytes);
    for (const Track::Item* item : notes) {
        const Note& note = item->note();
        if (!std::isfinite(item->time()) || item->time() < 0.0f || note.key() < 0 || note.key() > 127
            || !(note.duration() > 0.0f) || note.velocity() < 0 || note.velocity() > 100)
            std::abort();
    }
    const QList<Track::Item*> notesAgain = BSON::decodeTrackClipboard(BSON::encodeTrackClipboard(notes));
    if (notesAgain.size() != notes.size())
        std::abort();
    qDeleteAll(notes);
    qDeleteAll(notesAgain);

    static Project project;
    constexpr int kPatterns = 3;
    const QList<Playlist::Item*> placements = BSON::decodePlaylistClipboard(bytes, &project, kPatterns);
    for (const Playlist::Item* item : placements) {
        if (!std::isfinite(item->time()) || item->time() < 0.0f || item->pattern() < 0 || item->pattern() >= kPatterns)
            std::abort();
    }
    const QList<Playlist::Item*> placementsAgain =
        BSON::decodePlaylistClipboard(BSON::encodePlaylistClipboard(placements), &project, kPatterns);
    if (placementsAgain.size() != placements.size())
        std::abort();
    qDeleteAll(placements);
    qDeleteAll(placementsAgain);
    return 0;
}
