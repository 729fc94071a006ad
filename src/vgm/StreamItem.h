#pragma once

#include "model/Channel.h"
#include "model/Note.h"
#include "model/OPLSettings.h"
#include "model/SSGEnvelopeSettings.h"

class ChannelSettings;
class Track;

// The timed items the compile pipeline gathers and the encoders turn into commands. Time is in beats from
// the start of the compiled range or song; the encode loop alone converts it to samples. The compiler
// names them VGMStream::StreamItem, VGMStream::StreamNoteItem and so on.
namespace vgm {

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
const Item* itemAs(const StreamItem* item)
{
    return item && item->itemType() == Item::kType ? static_cast<const Item*>(item) : nullptr;
}
template <class Item>
Item* itemAs(StreamItem* item)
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

} // namespace vgm
