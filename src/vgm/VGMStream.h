#pragma once

#include "settings/VellophoneStudio.h"
#include "model/Channel.h"
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/Note.h"
#include "model/OPLSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "model/SSGEnvelopeSettings.h"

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
class ROM;
class Track;

// The compiler: turns a whole song, one pattern or notes played live into the command bytes of a VGM
// stream for one device profile.
//
// One object serves one compilation (or, kept by the emulator device, one run of live notes between two
// resets). It has no threads or locks; its caller serialises every use.
class VGMStream
{
public:
    // A hardware voice. Busy for the half-open interval [start, start + duration) when a note with a
    // duration took it; held until release() when a note without one (a live note) took it.
    class PhysicalChannel
    {
    public:
        virtual ~PhysicalChannel() = default;

        // Takes the channel for [time, time + duration) when it is free then. firstUse tells (on every
        // call, also a refused one) whether the channel had never been taken since the last reset, so
        // nothing of its instrument has reached the chip yet.
        bool acquire(float time, float duration, bool& firstUse);
        void release();
        virtual void reset();

        float start() const { return m_start; }
        float duration() const { return m_duration; }
        bool held() const { return m_held; }
        bool used() const { return m_used; }

    private:
        float m_start = 0.0f;
        float m_duration = 0.0f;
        bool m_held = false;
        bool m_used = false;
    };

    // A voice that remembers the instrument last loaded into it, so an equal one needs no register writes.
    template <class Settings>
    class InstrumentChannel : public PhysicalChannel
    {
    public:
        Settings& settings() { return m_settings; }
        const Settings& settings() const { return m_settings; }
        void reset() override
        {
            PhysicalChannel::reset();
            m_settings = Settings();
        }

    private:
        Settings m_settings;
    };

    class ToneChannel : public PhysicalChannel
    {
    };
    class PCMChannel : public PhysicalChannel
    {
    };
    using NoiseChannel = InstrumentChannel<NoiseChannelSettings>;
    using FMChannel = InstrumentChannel<FMChannelSettings>;
    using SSGChannel = InstrumentChannel<SSGChannelSettings>;
    using MelodyChannel = InstrumentChannel<MelodyChannelSettings>;
    using RhythmChannel = InstrumentChannel<RhythmChannelSettings>;

    // Something that happens at a time (beats from the start of the compiled range or song). Items are
    // told apart by their dynamic type.
    class StreamItem
    {
    public:
        // The concrete class, so the encode loop can tell items apart without a run-time type search per
        // item (songs have hundreds of thousands).
        enum class Type { Other, Note, Settings, Pitch, End, LFO, NoiseFrequency, EnvelopeFrequency, EnvelopeShape,
                          UserTone };

        explicit StreamItem(float time)
            : m_time(time)
        {
        }
        virtual ~StreamItem() = default;
        float time() const { return m_time; }
        void setTime(float time) { m_time = time; }
        Type itemType() const { return m_type; }

    protected:
        StreamItem(float time, Type type)
            : m_time(time)
            , m_type(type)
        {
        }
        StreamItem(const StreamItem&) = default;
        StreamItem& operator=(const StreamItem&) = default;

    private:
        float m_time;
        Type m_type = Type::Other;
    };

    // The item as its concrete class, or null when it is another kind.
    template <class Item>
    static const Item* itemAs(const StreamItem* item)
    {
        return item && item->itemType() == Item::kType ? static_cast<const Item*>(item) : nullptr;
    }
    template <class Item>
    static Item* itemAs(StreamItem* item)
    {
        return item && item->itemType() == Item::kType ? static_cast<Item*>(item) : nullptr;
    }

    // A note-on, or (with on false) its note-off twin.
    class StreamNoteItem : public StreamItem
    {
    public:
        static constexpr Type kType = Type::Note;
        StreamNoteItem(float time, Channel::Type type, const Track* track, const Note& note,
                       const ChannelSettings* channelSettings);
        StreamNoteItem(const StreamNoteItem&) = default;
        StreamNoteItem& operator=(const StreamNoteItem&) = default;

        Channel::Type type() const { return m_type; }
        // Null for live notes.
        const Track* track() const { return m_track; }
        // Physical channel in the pool of the type; -1 when no voice was free.
        int channel() const { return m_channel; }
        void setChannel(int channel) { m_channel = channel; }
        const Note& note() const { return m_note; }
        // Borrowed; must outlive the item.
        const ChannelSettings* channelSettings() const { return m_channelSettings; }
        void setChannelSettings(const ChannelSettings* channelSettings) { m_channelSettings = channelSettings; }
        bool on() const { return m_on; }
        void setOn(bool on) { m_on = on; }
        // Beats at which the note's pattern instance starts, so that a pattern placed twice keeps its
        // instances apart.
        float placement() const { return m_placement; }
        void setPlacement(float placement) { m_placement = placement; }

    private:
        Channel::Type m_type;
        const Track* m_track;
        int m_channel = -1;
        Note m_note;
        const ChannelSettings* m_channelSettings;
        bool m_on = true;
        float m_placement = 0.0f;
    };

    // Loads an instrument into a physical channel; velocity (percent) enters the level formulas.
    class StreamSettingsItem : public StreamItem
    {
    public:
        static constexpr Type kType = Type::Settings;
        // Why the item is there. A reload puts back, at the point playback starts, what an earlier part of
        // the stream loaded; a silent reload does so for a voice with no note sounding, and leaves it
        // silent.
        enum Kind { Load, Reload, SilentReload };

        StreamSettingsItem(float time, int channel, const ChannelSettings* channelSettings, int velocity,
                           Kind kind = Load)
            : StreamItem(time, kType)
            , m_channel(channel)
            , m_channelSettings(channelSettings)
            , m_velocity(velocity)
            , m_kind(kind)
        {
        }
        int channel() const { return m_channel; }
        const ChannelSettings* channelSettings() const { return m_channelSettings; }
        int velocity() const { return m_velocity; }
        Kind kind() const { return m_kind; }

    private:
        int m_channel;
        const ChannelSettings* m_channelSettings;
        int m_velocity;
        Kind m_kind;
    };

    // A pitch bend of a track's voice: pitch -1..1 of pitchRange semitones.
    class StreamPitchItem : public StreamItem
    {
    public:
        static constexpr Type kType = Type::Pitch;
        StreamPitchItem(float time, Channel::Type type, const Track* track, float pitch, int pitchRange,
                        int octaveOffset)
            : StreamItem(time, kType)
            , m_type(type)
            , m_track(track)
            , m_pitch(pitch)
            , m_pitchRange(pitchRange)
            , m_octaveOffset(octaveOffset)
        {
        }
        StreamPitchItem(const StreamPitchItem&) = default;
        StreamPitchItem& operator=(const StreamPitchItem&) = default;

        Channel::Type type() const { return m_type; }
        const Track* track() const { return m_track; }
        int channel() const { return m_channel; }
        void setChannel(int channel) { m_channel = channel; }
        float pitch() const { return m_pitch; }
        int pitchRange() const { return m_pitchRange; }
        int octaveOffset() const { return m_octaveOffset; }
        // Beats at which the item's pattern instance starts.
        float placement() const { return m_placement; }
        void setPlacement(float placement) { m_placement = placement; }

    private:
        Channel::Type m_type;
        const Track* m_track;
        int m_channel = -1;
        float m_pitch;
        int m_pitchRange;
        int m_octaveOffset;
        float m_placement = 0.0f;
    };

    // Marks the end of the song or range: its time produces the last wait.
    class StreamEndItem : public StreamItem
    {
    public:
        static constexpr Type kType = Type::End;
        explicit StreamEndItem(float time)
            : StreamItem(time, kType)
        {
        }
    };

    // YM2612 LFO: 0 off, 1..8 on at frequency 0..7.
    class StreamLFOItem : public StreamItem
    {
    public:
        static constexpr Type kType = Type::LFO;
        StreamLFOItem(float time, int mode)
            : StreamItem(time, kType)
            , m_mode(mode)
        {
        }
        int mode() const { return m_mode; }

    private:
        int m_mode;
    };

    // AY noise period.
    class StreamNoiseFrequencyItem : public StreamItem
    {
    public:
        static constexpr Type kType = Type::NoiseFrequency;
        StreamNoiseFrequencyItem(float time, int freq)
            : StreamItem(time, kType)
            , m_freq(freq)
        {
        }
        int freq() const { return m_freq; }

    private:
        int m_freq;
    };

    // AY envelope period (16 bits).
    class StreamEnvelopeFrequencyItem : public StreamItem
    {
    public:
        static constexpr Type kType = Type::EnvelopeFrequency;
        StreamEnvelopeFrequencyItem(float time, int freq)
            : StreamItem(time, kType)
            , m_freq(freq)
        {
        }
        int freq() const { return m_freq; }

    private:
        int m_freq;
    };

    class StreamEnvelopeShapeItem : public StreamItem
    {
    public:
        static constexpr Type kType = Type::EnvelopeShape;
        StreamEnvelopeShapeItem(float time, const SSGEnvelopeSettings& settings)
            : StreamItem(time, kType)
            , m_settings(settings)
        {
        }
        const SSGEnvelopeSettings& settings() const { return m_settings; }

    private:
        SSGEnvelopeSettings m_settings;
    };

    // The YM2413 user tone (instrument 0).
    class StreamUserToneItem : public StreamItem
    {
    public:
        static constexpr Type kType = Type::UserTone;
        StreamUserToneItem(float time, const OPLSettings& settings)
            : StreamItem(time, kType)
            , m_settings(settings)
        {
        }
        const OPLSettings& settings() const { return m_settings; }

    private:
        OPLSettings m_settings;
    };

    static constexpr int kFMChannels = 6;
    static constexpr int kToneChannels = 3;
    static constexpr int kNoiseChannels = 1;
    static constexpr int kSSGChannels = 3;
    static constexpr int kMelodyChannels = 9;
    static constexpr int kRhythmChannels = 5;
    static constexpr int kPCMChannels = 4;

    static constexpr int kSampleRate = 44100;

    // Octave-0 pitches in Hz and block-0 F-numbers, C first. The YM2612 table is equal-tempered for the
    // header's clock (7.68 MHz).
    static const std::array<float, 12>& frequencies;
    static const std::array<int, 12>& ym2612_frequencies;
    static const std::array<int, 12>& ym2413_frequencies;
    // Carrier operators (0-based, operator 1 first) of each YM2612 algorithm.
    static const std::array<std::vector<int>, 8> slotsByAlg;
    // Register offset of each operator (1 to 4) within a channel's block: operators 2 and 3 are crossed.
    static constexpr std::array<int, 4> kOperatorSlot = {0, 8, 4, 12};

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

    // The pools, for callers that inspect voices (and for tests).
    const std::array<FMChannel, kFMChannels>& fmChannels() const { return m_fmChannels; }
    const std::array<ToneChannel, kToneChannels>& toneChannels() const { return m_toneChannels; }
    const std::array<NoiseChannel, kNoiseChannels>& noiseChannels() const { return m_noiseChannels; }
    const std::array<SSGChannel, kSSGChannels>& ssgChannels() const { return m_ssgChannels; }
    const std::array<MelodyChannel, kMelodyChannels>& melodyChannels() const { return m_melodyChannels; }
    const std::array<RhythmChannel, kRhythmChannels>& rhythmChannels() const { return m_rhythmChannels; }
    const std::array<PCMChannel, kPCMChannels>& pcmChannels() const { return m_pcmChannels; }

    // Samples from beats at a tempo, truncated in single precision as every gap of the stream is.
    static uint32_t beatsToSamples(float beats, int tempo);

private:
    // Note items by pattern instance: (track, placement).
    using NotesByInstance = std::map<std::pair<const Track*, float>, QList<StreamNoteItem*>>;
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

    template <class Pool, class Settings>
    int acquireWithInstrument(Pool& pool, float time, float duration, const Settings* settings,
                              QList<StreamItem*>& items);
    // The ROM of the project's PCM file, read once per path until the next reset.
    const ROM& rom(const Project& project);
    // Offset and size of the sample the settings bind to key, when the ROM holds it.
    bool pcmSample(const ROM& rom, const PCMChannelSettings* settings, int key, uint32_t& offset, uint16_t& size);
    void writeToneLatch(QByteArray& out, int channel, int period);
    void writeSsgPeriod(QByteArray& out, int channel, int period);
    void writeFMFrequency(QByteArray& out, int channel, int block, int fnumber);
    void writeMelodyFrequency(QByteArray& out, int channel, int block, int fnumber);
    // One PCM-playing sample written as a DAC level and a wait of 1 (the Inline form of plain targets).
    void writeInlineSample(QByteArray& out);
    // The song-wide items in force at time T, put at the front of the list.
    void addSongWideItems(const Project& project, QList<StreamItem*>& items, float time, bool fromPlaylist);
    static QByteArray buildHeader(const Project& project, qsizetype bodySize, int64_t totalSamples, int loopOffset,
                                  int gd3Length, const Vellophone_Studio::Profile& profile, int64_t loopSamples);
    // Puts set-up bytes, data block and header around encoded commands.
    // loopSamples: the samples the loop covers (the waits after the loop point).
    QByteArray assemble(Project& project, QByteArray commands, int64_t total, bool gd3, bool loops, int loopOffset,
                        int64_t loopSamples, int currentOffset, int* loopOffsetOut, int* currentOffsetOut);

    Vellophone_Studio::Profile m_profile;
    std::array<FMChannel, kFMChannels> m_fmChannels;
    std::array<ToneChannel, kToneChannels> m_toneChannels;
    std::array<NoiseChannel, kNoiseChannels> m_noiseChannels;
    std::array<SSGChannel, kSSGChannels> m_ssgChannels;
    std::array<MelodyChannel, kMelodyChannels> m_melodyChannels;
    std::array<RhythmChannel, kRhythmChannels> m_rhythmChannels;
    std::array<PCMChannel, kPCMChannels> m_pcmChannels;

    // Shadows of registers the encoders change field by field.
    uint8_t m_ssgMixer = 0;                // AY register 7
    std::array<uint8_t, 3> m_ssgLevels{};  // AY registers 8..10
    std::array<uint8_t, 9> m_oplInstrumentVolume{}; // YM2413 0x30..0x38
    uint8_t m_oplRhythm = 0;               // keyed drum bits of YM2413 0x0E
    std::array<uint8_t, 9> m_oplBlock{};   // YM2413 0x20..0x28 as last written, so key-off keeps the pitch

    // Drops the bytes the waits have played from the front of pcmData.
    void compactPcm() const;
    // The next byte the waits play, or silence past the end of pcmData.
    uint8_t nextPcmByte();

    // Played bytes are counted, not removed one wait at a time: that would move the whole buffer per wait.
    mutable QByteArray m_pcmData;
    mutable int m_pcmConsumed = 0;
    // Samples of the waits before the loop mark, and of all waits, in the last timed encode.
    int64_t m_samplesBeforeLoop = 0;
    int64_t m_samplesWritten = 0;

    std::unique_ptr<ROM> m_rom;
    QString m_romPath;
};
