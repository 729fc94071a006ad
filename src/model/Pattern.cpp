/*
 * Holds a sparse, channel-ordered map of owned tracks and re-keys it when channels are swapped,
 * removed or inserted. Re-keying moves pointers only, so a Track that stays in the pattern keeps
 * its address. Project calls these methods on its patterns together with its own channel list,
 * which keeps map keys equal to channel indices. Length and activity are worked out afresh from
 * the notes on each call.
 */
#include "model/Pattern.h"

#include "model/Track.h"

#include <algorithm>
#include <limits>

Pattern::~Pattern()
{
    qDeleteAll(m_tracks);
}

Pattern::Pattern(Pattern&& other) noexcept
    : m_name(std::move(other.m_name))
    , m_tracks(std::move(other.m_tracks))
{
    // The source must end up empty, or its destructor would delete the tracks taken over here.
    other.m_tracks.clear();
}

Pattern& Pattern::operator=(Pattern&& other) noexcept
{
    // Without this test a self-move would delete the tracks and then keep pointers to them.
    if (this != &other) {
        qDeleteAll(m_tracks);
        m_name = std::move(other.m_name);
        m_tracks = std::move(other.m_tracks);
        other.m_tracks.clear();
    }
    return *this;
}

Track* Pattern::getTrack(int channel)
{
    auto it = m_tracks.find(channel);
    if (it == m_tracks.end()) {
        it = m_tracks.insert(channel, new Track);
    }
    return it.value();
}

Track* Pattern::getTrack(int channel) const
{
    return m_tracks.value(channel, nullptr);
}

Track* Pattern::addTrack(int channel)
{
    auto* track = new Track;
    setTrack(channel, track);
    return track;
}

void Pattern::setTrack(int channel, Track* track)
{
    Track* previous = m_tracks.value(channel, nullptr);
    // Storing the same pointer again must not reach the delete below, which would leave a dangling
    // track in the map.
    if (previous == track) {
        return;
    }
    // A replaced track would otherwise be lost; nobody else holds it.
    delete previous;
    m_tracks.insert(channel, track);
}

float Pattern::getLength() const
{
    float length = 0.0f;
    for (const Track* track : m_tracks) {
        if (!track->items().isEmpty()) {
            length = std::max(length, track->length());
        }
    }
    return length;
}

QList<int> Pattern::activeTracksAtTime(float time) const
{
    QList<int> channels;
    for (auto it = m_tracks.cbegin(); it != m_tracks.cend(); ++it) {
        for (const Track::Item* item : it.value()->items()) {
            if (item->time() <= time && time <= item->time() + item->duration()) {
                channels.append(it.key());
                // One sounding note is enough; going on could list the channel twice.
                break;
            }
        }
    }
    return channels;
}

void Pattern::swapChannels(int a, int b)
{
    if (a == b) {
        return;
    }
    // Both tracks leave the map before either is put back, since inserting first would overwrite
    // the other. With only channel 1 filled, swapping 1 and 3 leaves key 1 absent.
    Track* trackA = m_tracks.take(a);
    Track* trackB = m_tracks.take(b);
    if (trackA) {
        m_tracks.insert(b, trackA);
    }
    if (trackB) {
        m_tracks.insert(a, trackB);
    }
}

Track* Pattern::removeChannel(int channel)
{
    Track* removed = m_tracks.take(channel);
    QMap<int, Track*> kept;
    for (auto it = m_tracks.cbegin(); it != m_tracks.cend(); ++it) {
        // Removing channel 2 from keys 0, 2, 3, 5 leaves 0, 2, 4. The shift happens even when the
        // channel had no track.
        kept.insert(it.key() > channel ? it.key() - 1 : it.key(), it.value());
    }
    m_tracks = kept;
    return removed;
}

void Pattern::insertChannel(int channel, Track* track)
{
    QMap<int, Track*> moved;
    for (auto it = m_tracks.cbegin(); it != m_tracks.cend(); ++it) {
        if (it.key() == std::numeric_limits<int>::max()) {
            // No index above the largest int: a track there (only a damaged file puts one) cannot move.
            delete it.value();
            continue;
        }
        // Filling a second map keeps shifted entries out of the walk. Inserting at 2 turns keys 0,
        // 2, 3 into 0, 3, 4, leaving 2 free.
        moved.insert(it.key() >= channel ? it.key() + 1 : it.key(), it.value());
    }
    if (track) {
        moved.insert(channel, track);
    }
    m_tracks = moved;
}

Pattern* Pattern::copy() const
{
    auto* pattern = new Pattern;
    pattern->m_name = m_name;
    for (auto it = m_tracks.cbegin(); it != m_tracks.cend(); ++it) {
        pattern->m_tracks.insert(it.key(), it.value()->copy());
    }
    return pattern;
}
