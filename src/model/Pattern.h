#pragma once

#include <QList>
#include <QMap>
#include <QString>

class Track;

// A named section of music: one Track per channel, keyed by the channel's index in the project. Tracks
// are made on demand; a channel that never had a note here has none. The pattern owns its tracks.
class Pattern
{
public:
    Pattern() = default;
    ~Pattern();
    Pattern(Pattern&& other) noexcept;
    Pattern& operator=(Pattern&& other) noexcept;
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    bool hasTrack(int channel) const { return m_tracks.contains(channel); }
    // Never null: a new empty track is stored first when the channel has none.
    Track* getTrack(int channel);
    // The stored track, or null; creates nothing (test hasTrack first).
    Track* getTrack(int channel) const;
    // Stores a new empty track under the channel and returns it (for a channel without one; a track that
    // was there is deleted).
    Track* addTrack(int channel);
    // Stores the given track under the channel (ownership taken); a track that was there is deleted.
    void setTrack(int channel, Track* track);
    // The map by value; the tracks are not duplicated.
    QMap<int, Track*> tracks() const { return m_tracks; }

    // The longest Track::length() among the tracks holding a note; 0 when none does.
    float getLength() const;
    // Ascending channel indices whose track has a note sounding at the time (both ends included).
    QList<int> activeTracksAtTime(float time) const;

    // The tracks of a and b trade places; a lone track moves to the other index.
    void swapChannels(int a, int b);
    // Takes the channel's track out (returned, the caller owns it; null when there was none) and moves
    // the tracks above it down by one, so that tracks stay with their channels.
    [[nodiscard]] Track* removeChannel(int channel);
    // Takes the channel's track out of the map (returned, the caller owns it; null when there was none);
    // the other tracks stay where they are.
    [[nodiscard]] Track* takeTrack(int channel) { return m_tracks.take(channel); }
    // Moves the tracks of channel and above up by one (highest first, so none overwrites another) and
    // stores track, when given, under channel.
    void insertChannel(int channel, Track* track = nullptr);

    // Same name and a Track::copy() of every track; shares nothing. The caller owns it.
    Pattern* copy() const;

private:
    QString m_name;
    QMap<int, Track*> m_tracks;
};
