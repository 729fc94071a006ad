#pragma once

#include "model/Channel.h"
#include "model/OPLL.h"
#include "model/OPLSettings.h"
#include "model/Playlist.h"
#include "model/SSGEnvelopeSettings.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class Pattern;
class Track;

// The whole composition in memory. A plain value class: no signals, no locks. It lives on the user
// interface thread; compile workers read it while the interface leaves it unchanged.
//
// A channel's index in channels() is the key of its tracks in every pattern; a pattern's index in
// patterns() is the pattern field of its playlist items. The operations below keep both in step.
class Project
{
public:
    enum PlayMode : int {
        // Plays the front pattern.
        PATTERN = 0,
        // Plays the playlist.
        SONG = 1,
    };

    // Descriptive information, shown by the information dialogs and written into the GD3 tag.
    class Info
    {
    public:
        // The release date is the day the Info is made.
        Info();

        QString title() const { return m_title; }
        QString game() const { return m_game; }
        QString author() const { return m_author; }
        QDate releaseDate() const { return m_releaseDate; }
        QString notes() const { return m_notes; }
        void setTitle(const QString& title) { m_title = title; }
        void setGame(const QString& game) { m_game = game; }
        void setAuthor(const QString& author) { m_author = author; }
        void setReleaseDate(const QDate& releaseDate) { m_releaseDate = releaseDate; }
        void setNotes(const QString& notes) { m_notes = notes; }

    private:
        QString m_title;
        QString m_game;
        QString m_author;
        QDate m_releaseDate;
        QString m_notes;
    };

    Project();
    ~Project();
    // Takes every field but the OPLL type, which becomes STANDARD.
    Project(Project&& other) noexcept;
    // Installs a loaded project: frees this project's patterns and playlist contents, takes every field of
    // the other but the OPLL type (the project file does not store it), and leaves the other without
    // patterns.
    Project& operator=(Project&& other) noexcept;
    Project& operator=(const Project&) = delete;
    // A copy that shares nothing with this project: channels with settings objects of their own, patterns
    // with their tracks, the playlist with its changes, and every value, the OPLL type included. Compile
    // workers take one so that the user can go on editing.
    std::unique_ptr<Project> clone() const;

    // Channels.
    const QList<Channel>& channels() const { return m_channels; }
    int channelCount() const { return static_cast<int>(m_channels.size()); }
    // The index must be valid. The reference names a position: a swap, insertion or removal moves it.
    Channel& getChannel(int index) { return m_channels[index]; }
    const Channel& getChannel(int index) const { return m_channels[index]; }
    // Appends a default TONE channel named "Channel <new count>".
    void addChannel();
    // Inserts a copy of the channel (sharing its settings object) at index (clamped to 0..count); the
    // tracks of index and above move up by one, so every channel keeps its tracks. When tracks are given
    // (pattern -> track, as removeChannel handed them out) they return under index in their patterns;
    // the project takes them over, and a track whose pattern is no longer in the project is deleted.
    void addChannel(int index, const Channel& channel, const QMap<Pattern*, Track*>& tracks = {});
    // Removes the channel at index and its track from every pattern (the tracks above move down). Returns
    // the removed channel. Its tracks are handed to the caller through tracks when given (pattern ->
    // track, for undo); otherwise they are deleted. An invalid index changes nothing.
    Channel removeChannel(int index, QMap<Pattern*, Track*>* tracks = nullptr);
    // Nothing for the first (last) index.
    void moveChannelUp(int index);
    void moveChannelDown(int index);
    // The channels and their tracks in every pattern trade places.
    void swapChannels(int a, int b);
    // The index of that very channel object (identity, not value); -1 when it is not one of ours.
    int indexOfChannel(const Channel& channel) const;

    bool hasPCM() const;
    bool usesOPN() const;
    bool usesSSG() const;
    // MELODY or RHYTHM.
    bool usesOPL() const;
    bool usesRhythm() const;

    // Patterns.
    const QList<Pattern*>& patterns() const { return m_patterns; }
    // Appends empty patterns until index exists; index must not be negative.
    Pattern* getPattern(int index);
    // The existing pattern at index, or null when there is none.
    Pattern* getPattern(int index) const;
    int frontPattern() const { return m_values.frontPattern; }
    // Stored unchecked.
    void setFrontPattern(int frontPattern) { m_values.frontPattern = frontPattern; }
    // getPattern(frontPattern), creating it when missing (a negative index counts as 0).
    Pattern* getFrontPattern();
    // The existing front pattern, or null.
    Pattern* getFrontPattern() const;
    // The pattern's length rounded up to whole bars, in beats; 0 for an empty pattern or a missing index.
    int getPatternBarLength(int index) const;
    int getPatternBarLength(const Pattern& pattern) const;
    // The patterns trade places; the front pattern follows its pattern; playlist items are not touched.
    void swapPatterns(int a, int b);
    // Swap with the neighbour, the playlist items following their patterns so the song sounds the same.
    // Nothing for the first (last) index.
    void movePatternUp(int index);
    void movePatternDown(int index);
    // Inserts pattern (a new empty one when null; ownership taken) at index (clamped to 0..count); the
    // playlist items and the front pattern keep naming the patterns they named.
    void insertPattern(int index, Pattern* pattern);
    // Deletes the pattern at index and returns the playlist items that placed it, taken out of the
    // playlist (the caller owns them). The later items are renumbered; the front pattern stays on its
    // pattern, or on the nearest one when it was the deleted one. With fewer than two patterns (a project
    // keeps one) or an invalid index nothing happens and the list is empty.
    QList<Playlist::Item*> deletePattern(int index);
    // The same, but the pattern is handed to the caller instead of deleted, for undo to put back. Null
    // (and items empty) when refused.
    [[nodiscard]] Pattern* takePattern(int index, QList<Playlist::Item*>& items);

    // Playlist and timing.
    Playlist& playlist() { return m_playlist; }
    const Playlist& playlist() const { return m_playlist; }
    // The song length in beats.
    float getLength() const { return m_playlist.getLength(); }
    // Beats per minute.
    int tempo() const { return m_values.tempo; }
    void setTempo(int tempo) { m_values.tempo = tempo; }
    int beatsPerBar() const { return m_values.beatsPerBar; }
    void setBeatsPerBar(int beatsPerBar) { m_values.beatsPerBar = beatsPerBar; }
    PlayMode playMode() const { return m_values.playMode; }
    void setPlayMode(PlayMode playMode) { m_values.playMode = playMode; }

    // Song-wide chip settings at the start of the song; the playlist's changes take over from them.
    // YM2612 LFO: 0 off, 1-8 the eight rates.
    int lfoMode() const { return m_values.lfoMode; }
    void setLFOMode(int lfoMode) { m_values.lfoMode = lfoMode; }
    SSGEnvelopeSettings& ssgEnvelopeShape() { return m_values.ssgEnvelopeShape; }
    const SSGEnvelopeSettings& ssgEnvelopeShape() const { return m_values.ssgEnvelopeShape; }
    void setSSGEnvelopeSettings(const SSGEnvelopeSettings& shape) { m_values.ssgEnvelopeShape = shape; }
    int ssgEnvelopeFrequency() const { return m_values.ssgEnvelopeFrequency; }
    void setSSGEnvelopeFrequency(int frequency) { m_values.ssgEnvelopeFrequency = frequency; }
    int ssgNoiseFrequency() const { return m_values.ssgNoiseFrequency; }
    void setSSGNoiseFrequency(int frequency) { m_values.ssgNoiseFrequency = frequency; }
    // The YM2413 user instrument; its address stays the same while the project lives.
    OPLSettings& userTone() { return m_values.userTone; }
    const OPLSettings& userTone() const { return m_values.userTone; }
    // Which patch set the melody channels' instrument numbers refer to.
    OPLL::Type opllType() const { return m_values.opllType; }
    void setOpllType(OPLL::Type opllType) { m_values.opllType = opllType; }

    // Files and information.
    QString path() const { return m_values.path; }
    void setPath(const QString& path) { m_values.path = path; }
    // The stored PCM ROM file; a relative name is resolved against the project file's folder.
    QString pcmFile() const;
    // Stores the bare file name when the file lies in the project file's folder, so that a ROM beside
    // the project travels with it; otherwise the path as given.
    void setPCMFile(const QString& file);
    // The stored value, unresolved (what the project file writes).
    QString storedPCMFile() const { return m_values.pcmFile; }
    Info& info() { return m_values.info; }
    const Info& info() const { return m_values.info; }
    bool showInfoOnOpen() const { return m_values.showInfoOnOpen; }
    void showInfoOnOpen(bool show) { m_values.showInfoOnOpen = show; }

private:
    // The plain values, copied and moved as one block: a field added here cannot be left out of a copy.
    struct Values {
        QString path;
        int frontPattern = 0;
        PlayMode playMode = PATTERN;
        Info info;
        bool showInfoOnOpen = false;
        int tempo = 120;
        int beatsPerBar = 4;
        int lfoMode = 0;
        SSGEnvelopeSettings ssgEnvelopeShape;
        int ssgEnvelopeFrequency = 0;
        int ssgNoiseFrequency = 0;
        OPLSettings userTone;
        OPLL::Type opllType = OPLL::STANDARD;
        QString pcmFile;
    };

    // A deep copy; clone() hands it out.
    Project(const Project& other);
    void takeFieldsFrom(Project& other);
    void clampFrontPattern();

    Values m_values;
    // What the project owns: copied object by object, moved by taking the objects over.
    QList<Channel> m_channels;
    QList<Pattern*> m_patterns;
    Playlist m_playlist;
};
