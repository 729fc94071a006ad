#pragma once

#include "model/Settings.h"

#include <QString>

// The instrument of one channel: the fields every channel type has, and the operations every channel
// type's settings class implements. One subclass per Channel::Type.
class ChannelSettings : public Settings
{
public:
    ChannelSettings() = default;
    ~ChannelSettings() override = default;

    // Copies volume, octave offset and pitch range; every subclass's assignment starts with it.
    ChannelSettings& operator=(const ChannelSettings& other);

    // Percentage of full level; the compiler scales the chip's attenuation with it.
    int volume() const { return m_volume; }
    void setVolume(int volume) { m_volume = volume; }
    // Octaves added to every note of the channel when it is compiled.
    int octaveOffset() const { return m_octaveOffset; }
    void setOctaveOffset(int octaveOffset) { m_octaveOffset = octaveOffset; }
    // Semitones bent by a full pitch change (1.0 or -1.0).
    int pitchRange() const { return m_pitchRange; }
    void setPitchRange(int pitchRange) { m_pitchRange = pitchRange; }

    // {"volume", "type", "pitchRange", "octaveOffset"}; subclasses append their keys after these.
    bson_t* toBSON() const override;
    // Reads "volume", "pitchRange" and "octaveOffset"; "type" is for the readers that pick the class.
    void fromBSON(bson_iter_t& iter) override;

    // The text form of the class's channel type ("TONE", "FM", ...).
    virtual QString type() const = 0;
    // A new object of the same class with equal values; the caller owns it.
    virtual ChannelSettings* copy() const = 0;
    virtual bool supportsPitchChanges() const = 0;

protected:
    ChannelSettings(const ChannelSettings&) = default;

private:
    int m_volume = 100;
    int m_octaveOffset = 0;
    int m_pitchRange = 2;
};
