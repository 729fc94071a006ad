#pragma once

#include "model/ChannelSettings.h"

// The instrument of a channel on the SN76489 noise generator.
class NoiseChannelSettings : public ChannelSettings
{
public:
    // The noise register's feedback bit.
    enum NoiseType : int {
        PERIODIC = 0,
        WHITE = 1,
    };
    // The noise register's rate bits: the generator's clock divided by 512, 1024 or 2048. (Noise clocked
    // by tone channel 3 is not offered.)
    enum ShiftRate : int {
        RATE_512 = 0,
        RATE_1024 = 1,
        RATE_2048 = 2,
    };

    NoiseChannelSettings() = default;
    NoiseChannelSettings(const NoiseChannelSettings&) = default;
    NoiseChannelSettings& operator=(const NoiseChannelSettings&) = default;
    ~NoiseChannelSettings() override = default;

    NoiseType noiseType() const { return m_noiseType; }
    void setNoiseType(NoiseType noiseType) { m_noiseType = noiseType; }
    ShiftRate shiftRate() const { return m_shiftRate; }
    void setShiftRate(ShiftRate shiftRate) { m_shiftRate = shiftRate; }

    // "PERIODIC", "WHITE", otherwise "INVALID".
    static QString noiseTypeToString(NoiseType noiseType);
    // "1/512", "1/1024", "1/2048", otherwise "INVALID".
    static QString shiftRateToString(ShiftRate shiftRate);
    // WHITE for exactly "WHITE", otherwise PERIODIC.
    static NoiseType noiseTypeFromString(const QString& text);
    // 1 for "1/1024", 2 for "1/2048", otherwise 0.
    static ShiftRate shiftRateFromString(const QString& text);

    // The sound alone: the base fields take no part.
    bool operator==(const NoiseChannelSettings& other) const;
    bool operator!=(const NoiseChannelSettings& other) const { return !(*this == other); }

    QString type() const override;
    ChannelSettings* copy() const override;
    bool supportsPitchChanges() const override { return false; }

    // The base keys, then "type" a second time (the noise type) and "shiftRate".
    bson_t* toBSON() const override;
    void fromBSON(bson_iter_t& iter) override;

private:
    NoiseType m_noiseType = PERIODIC;
    ShiftRate m_shiftRate = RATE_512;
};
