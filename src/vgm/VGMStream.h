#pragma once

#include "model/ROM.h"
#include "settings/VellophoneStudio.h"
#include "vgm/AY8910Encoder.h"
#include "vgm/ItemArena.h"
#include "vgm/LargeMemory.h"
#include "vgm/PCMMix.h"
#include "vgm/StreamItem.h"
#include "vgm/VoicePools.h"
#include "vgm/YM2413Encoder.h"
#include "vgm/YM2612Encoder.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class ChannelSettings;
class PCMChannelSettings;
class Pattern;
class Project;
class Track;

// The compiler: turns a whole song, one pattern or notes played live into the command bytes of a VGM
// stream for one device profile.
//
// One object serves one compilation (or, kept by the emulator device, one run of live notes between two
// resets). It has no threads or locks; its caller serialises every use.
class VGMStream
{
public:
    using PhysicalChannel = vgm::PhysicalChannel;
    using ToneChannel = vgm::ToneChannel;
    using PCMChannel = vgm::PCMChannel;
    using NoiseChannel = vgm::NoiseChannel;
    using FMChannel = vgm::FMChannel;
    using SSGChannel = vgm::SSGChannel;
    using MelodyChannel = vgm::MelodyChannel;
    using RhythmChannel = vgm::RhythmChannel;

    using StreamItem = vgm::StreamItem;
    using StreamNoteItem = vgm::StreamNoteItem;
    using StreamSettingsItem = vgm::StreamSettingsItem;
    using StreamPitchItem = vgm::StreamPitchItem;
    using StreamEndItem = vgm::StreamEndItem;
    using StreamLFOItem = vgm::StreamLFOItem;
    using StreamNoiseFrequencyItem = vgm::StreamNoiseFrequencyItem;
    using StreamEnvelopeFrequencyItem = vgm::StreamEnvelopeFrequencyItem;
    using StreamEnvelopeShapeItem = vgm::StreamEnvelopeShapeItem;
    using StreamUserToneItem = vgm::StreamUserToneItem;

    // The item as its concrete class, or null when it is another kind.
    template <class Item>
    static const Item* itemAs(const StreamItem* item)
    {
        return vgm::itemAs<Item>(item);
    }
    template <class Item>
    static Item* itemAs(StreamItem* item)
    {
        return vgm::itemAs<Item>(item);
    }

    static constexpr int kFMChannels = vgm::VoicePools::kFMChannels;
    static constexpr int kToneChannels = vgm::VoicePools::kToneChannels;
    static constexpr int kNoiseChannels = vgm::VoicePools::kNoiseChannels;
    static constexpr int kSSGChannels = vgm::VoicePools::kSSGChannels;
    static constexpr int kMelodyChannels = vgm::VoicePools::kMelodyChannels;
    static constexpr int kRhythmChannels = vgm::VoicePools::kRhythmChannels;
    static constexpr int kPCMChannels = vgm::VoicePools::kPCMChannels;

    // Octave-0 pitches in Hz and block-0 F-numbers, C first. The YM2612 table is equal-tempered for the
    // header's clock (7.68 MHz).
    static const std::array<float, 12>& frequencies;
    static const std::array<int, 12>& ym2612_frequencies;
    static const std::array<int, 12>& ym2413_frequencies;
    // Carrier operators (0-based, operator 1 first) of each YM2612 algorithm.
    static const std::array<std::vector<int>, 8>& slotsByAlg;
    // Register offset of each operator (1 to 4) within a channel's block: operators 2 and 3 are crossed.
    static constexpr std::array<int, 4> kOperatorSlot = YM2612Encoder::kOperatorSlot;

    explicit VGMStream(Vellophone_Studio::Profile profile);
    ~VGMStream();
    VGMStream(const VGMStream&) = delete;
    VGMStream& operator=(const VGMStream&) = delete;

    const Vellophone_Studio::Profile& profile() const { return m_profile; }

    // Every voice free and never used, every remembered instrument and register shadow back to its
    // default. pcmData is kept.
    void reset();

    // Gives the note a physical channel of its type for [time, time + duration) (for good when the
    // duration is 0), or -1 when none is free. May append one settings item to items (never the note).
    void assignChannel(const Project& project, StreamNoteItem* item, QList<StreamItem*>& items);
    // Frees a channel taken by a held (live) note. Unknown types and indexes outside the pool do nothing.
    void releaseChannel(Channel::Type type, int channel);

    int acquireToneChannel(float time, float duration);
    int acquireNoiseChannel(float time, float duration, const NoiseChannelSettings* settings,
                            QList<StreamItem*>& items);
    int acquireFMChannel(float time, float duration, const FMChannelSettings* settings, QList<StreamItem*>& items);
    int acquireSSGChannel(float time, float duration, const SSGChannelSettings* settings, QList<StreamItem*>& items);
    int acquireMelodyChannel(float time, float duration, const MelodyChannelSettings* settings,
                             QList<StreamItem*>& items);
    int acquireRhythmChannel(float time, float duration, const RhythmChannelSettings* settings,
                             QList<StreamItem*>& items);
    int acquirePCMChannel(const Project& project, float time, float duration, const PCMChannelSettings* settings);

    // Register writes that start or stop one note. pitch, when given, is the bend in force on the
    // note's track: the bent frequency is written instead of the plain one.
    void encodeNoteItem(const Project& project, const StreamNoteItem* item, bool writeFrequency, QByteArray& out,
                        const StreamPitchItem* pitch);
    // Loads the item's instrument into its physical channel.
    void encodeSettingsItem(const Project& project, const StreamSettingsItem* item, QByteArray& out);
    void encodeLFOItem(const StreamLFOItem* item, QByteArray& out);
    void encodeNoiseFrequencyItem(const StreamNoiseFrequencyItem* item, QByteArray& out);
    void encodeEnvelopeFrequencyItem(const StreamEnvelopeFrequencyItem* item, QByteArray& out);
    void encodeEnvelopeShapeItem(const StreamEnvelopeShapeItem* item, QByteArray& out);
    void encodeUserToneItem(const StreamUserToneItem* item, QByteArray& out);

    // The timed loop: commands and waits for items sorted by time, then 0x66. Returns the samples of all
    // waits written (at most INT_MAX; the file's header takes the exact count). loopOffsetOut and currentOffsetOut (may be null) receive the byte offsets in out of
    // the first item at or after loopTime and currentTime; rangeMode counts time from loopTime.
    int encode(const Project& project, const QList<StreamItem*>& items, QByteArray& out, float loopTime,
               int* loopOffsetOut, float currentTime, int* currentOffsetOut, bool rangeMode);
    // The live variant: every item's commands in list order, no waits, no marks, no end command.
    void encode(const Project& project, QList<StreamItem*>& items, QByteArray& out);
    // A gap of samples as wait commands; with pcm the gap plays PCM in the profile's way. Returns samples.
    unsigned int encodeDelay(unsigned int samples, QByteArray& out, bool pcm);
    // Frequency writes that bend note, sounding on the pitch item's channel, by the item's amount.
    void encodePitchItem(const StreamPitchItem* pitch, const Note& note, QByteArray& out);

    // Whole VGM files: the song (the playlist), or one pattern, which always loops. start and end are a
    // range in beats (both -1: everything); currentOffset is where playback will start. The outputs, when
    // given, receive byte offsets in the file of the loop point and of currentOffset.
    QByteArray compile(Project& project, bool gd3, int* loopOffsetOut, float start, float end, float currentOffset,
                       int* currentOffsetOut);
    QByteArray compile(Project& project, const Pattern& pattern, bool gd3, int* loopOffsetOut, float start,
                       float end, float currentOffset, int* currentOffsetOut);
    // What the last compile did with the project's PCM ROM, for the status line: "PCM ROM drums.rom
    // included." or why no PCM data went in. Empty when the project plays no PCM or names no ROM.
    const QString& pcmStatus() const { return m_pcmStatus; }
    // Notes the last compile left out because every voice of their type was sounding.
    int notesWithoutVoice() const { return m_notesWithoutVoice; }
    // "%1 notes had no free voice." for the status line; empty when every note found one.
    QString voiceStatus() const;
    // Why some of the project's channels cannot sound on any target, for the status line; empty when all can.
    // One FM chip is driven at a time: with OPLL channels in the project the YM2612 is left out.
    static QString chipStatus(const Project& project);
    static bool silencesFM(const Project& project);
    static QString fmSilenceText();

    // The 128-byte header for body (every byte between header and GD3 tag). totalSamples -1 means an
    // endless live stream; loopOffset is from the start of the file, 0 for none; gd3Length 0 for no tag.
    static QByteArray generateHeader(const Project& project, const QByteArray& body, int totalSamples, int loopOffset,
                                     int gd3Length, bool range);
    // The same for a given device profile (the Genesis PSG's noise differs) and loop length in samples.
    static QByteArray generateHeader(const Project& project, const QByteArray& body, int totalSamples, int loopOffset,
                                     int gd3Length, bool range, const Vellophone_Studio::Profile& profile,
                                     int loopSamples);

    // The compile pipeline, in the order compile runs it.
    void processProject(const Project& project, QList<StreamItem*>& items, float start, float end);
    void processPattern(float placement, const Project& project, const Pattern& pattern, QList<StreamItem*>& items,
                        float start, float end);
    void processTrack(float placement, const Channel& channel, const Track* track, QList<StreamItem*>& items,
                      float start, float end);
    void applySettingsChanges(const Project& project, QList<StreamItem*>& items);
    void applySettingsChanges(float placement, const Pattern& pattern, QList<StreamItem*>& items);
    void assignChannelsAndExpand(const Project& project, QList<StreamItem*>& items, int tempo);
    void applySettingsChanges2(const Project& project, QList<StreamItem*>& items);
    void applySettingsChanges2(float placement, const Pattern& pattern, QList<StreamItem*>& items);
    // Time order; at one time: song-wide changes, reloads, instruments, pitch changes, note-offs, note-ons
    // (lower voice first), the end. Otherwise list order is kept, so a project always gives the same bytes.
    static void sortItems(QList<StreamItem*>& items);
    void addSettingsAtCurrentOffset(QList<StreamItem*>& items, float currentOffset);
    // Every PCM note of the sorted list mixed into one 8-bit unsigned stream, one byte per sample while a
    // PCM note sounds. The range arguments are not used.
    QByteArray encodeStandardPCM(const Project& project, QList<StreamItem*>& items, float start, float end);
    static void pad(QList<StreamItem*>& items, float time);
    // Puts extra items into a list sorted by sortItems, where a full sort would: before (or after) the items
    // of the same key already there, in their own order among themselves.
    static void mergeSorted(QList<StreamItem*>& items, QList<StreamItem*> extra, bool beforeEqual);

    // The 8-bit unsigned PCM that PCM-playing waits play (Inline takes it off the front as it goes).
    QByteArray& pcmData()
    {
        compactPcm();
        return m_pcmData;
    }
    const QByteArray& pcmData() const
    {
        compactPcm();
        return m_pcmData;
    }


private:
    // A new item: in the running compile's arena, else on the heap for the caller to delete.
    template <class Item, class... Args>
    Item* makeItem(Args&&... args)
    {
        return vgm::createItem<Item>(m_arena, std::forward<Args>(args)...);
    }
    // Makes every item in arena until it goes out of scope.
    class ArenaScope;

    // Note items by pattern instance (track, placement), each instance's in list order. All of them in one
    // array, counted out before it is filled: a list per instance growing with the song would take fresh
    // memory piece by piece.
    class NotesByInstance
    {
    public:
        struct Span {
            StreamNoteItem* const* data = nullptr;
            size_t count = 0;
            StreamNoteItem* const* begin() const { return data; }
            StreamNoteItem* const* end() const { return data + count; }
            size_t size() const { return count; }
            StreamNoteItem* operator[](size_t i) const { return data[i]; }
            StreamNoteItem* first() const { return data[0]; }
        };
        // The instance's notes; none for an instance without notes.
        Span find(const Track* track, float placement) const
        {
            const auto found = ranges.find({track, placement});
            if (found == ranges.end())
                return {};
            return {notes.data() + found->second.first, found->second.second - found->second.first};
        }

        // Begin and end in notes of each instance.
        std::map<std::pair<const Track*, float>, std::pair<size_t, size_t>> ranges;
        std::vector<StreamNoteItem*, vgm::LargeAllocator<StreamNoteItem*>> notes;
    };
    static NotesByInstance indexNotes(const QList<StreamItem*>& items);
    void applySettingsChanges(float placement, const Pattern& pattern, const NotesByInstance& index);
    // An instrument loaded into a voice in the middle of a note.
    struct MidNoteLoad {
        Channel::Type type;
        int channel;
        float time;
    };
    void applySettingsChanges2(float placement, const Pattern& pattern, const NotesByInstance& index,
                               QList<StreamItem*>& items, std::vector<MidNoteLoad>& loads);
    void reloadAfterMidNoteChanges(QList<StreamItem*>& items, const std::vector<MidNoteLoad>& loads);

    // The project's PCM ROM file, read once per path until the next reset; a file that is not a sample
    // ROM gives no samples and no bytes.
    const ROM::File& romFile(const Project& project);
    const ROM& rom(const Project& project) { return romFile(project).rom; }
    // One PCM-playing sample written as a DAC level and a wait of 1 (the Inline form of plain targets).
    void writeInlineSample(QByteArray& out);
    // The song-wide items in force at time T, put at the front of the list.
    void addSongWideItems(const Project& project, QList<StreamItem*>& items, float time, bool fromPlaylist);
    // Encodes the sorted items into a whole file: set-up, commands from loopTime (the origin too in rangeMode;
    // with markLoop the loop point is the first item there, else the first command), header and tag;
    // with mixPcm the PCM mix goes straight into the data block, else pcmData does.
    QByteArray writeFile(const Project& project, const QList<StreamItem*>& items, bool gd3, float loopTime,
                         bool loops, bool markLoop, float currentTime, bool rangeMode, bool mixPcm,
                         int* loopOffsetOut, int* currentOffsetOut);
    // The project's PCM is mixed into the file's data block, not into pcmData.
    bool mixesIntoFile(const Project& project) const;
    // What the waits and the data block play: the ROM file for the Random strategy, else the mix of the
    // sorted items, read as the waits take it unless it goes into the file.
    void loadPcm(const Project& project, const QList<StreamItem*>& items, bool mixInFile, float origin);

    Vellophone_Studio::Profile m_profile;
    vgm::VoicePools m_voices;
    // One register encoder per chip; those with register shadows start from 0 at every reset.
    AY8910Encoder m_ay8910;
    YM2413Encoder m_ym2413;

    // Drops the bytes the waits have played from the front of pcmData.
    void compactPcm() const;
    // The next byte the waits play, or silence past the end of pcmData (and of the mix being read).
    uint8_t nextPcmByte();
    // The next window of the mix being read into pcmData; false at its end.
    bool refillPcm();
    // Reads what is left of the mix into pcmData and lets go of it (before the items it reads go).
    void endPcmSource();

    // Played bytes are counted, not removed one wait at a time: that would move the whole buffer per wait.
    mutable QByteArray m_pcmData;
    mutable int m_pcmConsumed = 0;
    // The Inline strategy's mix, read a window at a time while a compile encodes its waits: the waits take
    // it front to back once, so the whole of it is never held.
    std::unique_ptr<PCMMix::Reader> m_pcmSource;
    // Samples of the waits before the loop mark, and of all waits, in the last timed encode.
    int64_t m_samplesBeforeLoop = 0;
    int64_t m_samplesWritten = 0;
    // The timed encode switches the YM2612 DAC on where playback starts (whole files that play PCM through it).
    bool m_dacSwitchAtCurrent = false;

    std::unique_ptr<ROM::File> m_romFile;
    QString m_pcmStatus;
    int m_notesWithoutVoice = 0;
    // Set while a compile runs: its items live in the arena and go with it.
    vgm::ItemArena* m_arena = nullptr;
};
