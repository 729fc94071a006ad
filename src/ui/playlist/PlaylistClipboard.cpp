/*
 * Turns clipboard bytes into new playlist items in two stages. First the bytes have to pass as one
 * BSON document with a "playlistItems" array, or the result is empty; then each element is judged
 * by itself, and a bad one does not affect the rest. An item is created only after its element has
 * passed every check, so no early exit has anything to free.
 */
#include "ui/playlist/PlaylistClipboard.h"

#include "model/BSONFrame.h"
#include "model/LoadCheck.h"
#include "model/Project.h"

#include <QtEndian>

#include <bson/bson.h>

#include <cmath>
#include <cstring>

namespace PlaylistClipboard {

QList<Playlist::Item*> decode(const QByteArray& data, Project& project, int room)
{
    QList<Playlist::Item*> items;
    // Exactly one document and nothing after it, whole and well formed.
    if (data.size() < 5)
        return items;
    // A document begins with its own total size, little-endian and counting itself; memcpy avoids
    // an unaligned read. With 40 bytes of data and a declared 38, the two extra bytes reject the
    // whole input.
    qint32 declared = 0;
    std::memcpy(&declared, data.constData(), sizeof declared);
    declared = qFromLittleEndian(declared);
    if (declared != data.size())
        return items;
    // Refers to the bytes in data without copying them, so they have to stay in place while the
    // iterators are used.
    bson_t document;
    if (!bson_init_static(&document, reinterpret_cast<const uint8_t*>(data.constData()),
                          static_cast<size_t>(data.size())))
        return items;
    // Checked without recursion: clipboard data nested a million levels deep must not reach the call
    // stack.
    if (BSONFrame::problem(&document))
        return items;
    bson_iter_t iterator;
    if (!bson_iter_init_find(&iterator, &document, "playlistItems") || !BSON_ITER_HOLDS_ARRAY(&iterator))
        return items;
    bson_iter_t elements;
    if (!bson_iter_recurse(&iterator, &elements))
        return items;

    const int patterns = static_cast<int>(project.patterns().size());
    // Skipped elements do not count against room, and a room of 0 or less reads none.
    while (bson_iter_next(&elements) && items.size() < room) {
        if (!BSON_ITER_HOLDS_DOCUMENT(&elements))
            continue;
        bson_iter_t fields;
        if (!bson_iter_recurse(&elements, &fields))
            continue;
        // Fields may come in any order, and a repeated one overwrites the earlier. A value of
        // another type counts as absent: a "time" stored as an integer leaves hasTime false.
        bool hasTime = false;
        bool hasPattern = false;
        double time = 0.0;
        int pattern = 0;
        while (bson_iter_next(&fields)) {
            const char* key = bson_iter_key(&fields);
            if (std::strcmp(key, "time") == 0 && BSON_ITER_HOLDS_DOUBLE(&fields)) {
                time = bson_iter_double(&fields);
                hasTime = true;
            } else if (std::strcmp(key, "pattern") == 0 && BSON_ITER_HOLDS_INT32(&fields)) {
                pattern = bson_iter_int32(&fields);
                hasPattern = true;
            }
        }
        // An element that is not a placement of one of this project's patterns is skipped.
        if (!hasTime || !hasPattern || !std::isfinite(time) || time < 0.0 || time > LoadCheck::kMaxBeats
            || pattern < 0 || pattern >= patterns)
            continue;
        items.append(new Playlist::Item(&project, static_cast<float>(time), pattern));
    }
    return items;
}

} // namespace PlaylistClipboard
