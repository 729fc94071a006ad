#pragma once

#include "model/Settings.h"

// A channel's sensitivity to the song-wide YM2612 LFO (whether it runs is the project's business).
class LFOSettings : public Settings
{
public:
    LFOSettings() = default;
    LFOSettings(const LFOSettings&) = default;
    LFOSettings& operator=(const LFOSettings&) = default;
    ~LFOSettings() override = default;

    // Amplitude modulation sensitivity, 0-3.
    int ams() const { return m_ams; }
    // Frequency modulation sensitivity, 0-7.
    int fms() const { return m_fms; }
    void setAMS(int ams) { m_ams = ams; }
    void setFMS(int fms) { m_fms = fms; }

    bool operator==(const LFOSettings& other) const { return m_ams == other.m_ams && m_fms == other.m_fms; }
    bool operator!=(const LFOSettings& other) const { return !(*this == other); }

    bson_t* toBSON() const override;
    // int32 elements only.
    void fromBSON(bson_iter_t& iter) override;

private:
    int m_ams = 0;
    int m_fms = 0;
};
