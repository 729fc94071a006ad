#pragma once

#include "model/ChannelSettings.h"

// The instrument of a channel on one AY-3-8910 (SSG) voice.
class SSGChannelSettings : public ChannelSettings
{
public:
    SSGChannelSettings() = default;
    SSGChannelSettings(const SSGChannelSettings&) = default;
    SSGChannelSettings& operator=(const SSGChannelSettings&) = default;
    ~SSGChannelSettings() override = default;

    // Mixes in the song-wide noise generator (clears the voice's noise-disable bit of register 7).
    bool noise() const { return m_noise; }
    // Mixes in the voice's own tone generator (clears its tone-disable bit of register 7).
    bool tone() const { return m_tone; }
    // The level follows the song-wide envelope generator (bit 4 of the voice's amplitude register).
    bool envelope() const { return m_envelope; }
    void setNoise(bool noise) { m_noise = noise; }
    void setTone(bool tone) { m_tone = tone; }
    void setEnvelope(bool envelope) { m_envelope = envelope; }

    // The sound alone: the base fields take no part.
    bool operator==(const SSGChannelSettings& other) const
    {
        return m_envelope == other.m_envelope && m_noise == other.m_noise && m_tone == other.m_tone;
    }
    bool operator!=(const SSGChannelSettings& other) const { return !(*this == other); }

    QString type() const override;
    ChannelSettings* copy() const override;
    bool supportsPitchChanges() const override { return true; }

    // The base keys, then "envelope", "noise", "tone" (not the order of the fields).
    bson_t* toBSON() const override;
    void fromBSON(bson_iter_t& iter) override;

private:
    bool m_noise = false;
    // Tone on, so that a new channel sounds.
    bool m_tone = true;
    bool m_envelope = false;
};
