#pragma once

#include "model/ChannelSettings.h"

// The instrument of a YM2413 rhythm channel: one of the five fixed drums.
class RhythmChannelSettings : public ChannelSettings
{
public:
    enum Instrument : int {
        BassDrum = 0,
        SnareDrum = 1,
        TomTom = 2,
        TopCymbal = 3,
        HighHat = 4,
    };

    RhythmChannelSettings() = default;
    RhythmChannelSettings(const RhythmChannelSettings&) = default;
    RhythmChannelSettings& operator=(const RhythmChannelSettings&) = default;
    ~RhythmChannelSettings() override = default;

    Instrument instrument() const { return m_instrument; }
    void setInstrument(Instrument instrument) { m_instrument = instrument; }

    // "BassDrum" for 0 and for every value outside the five.
    static QString instrumentToString(Instrument instrument);
    // Exact, case-sensitive match; any other text gives BassDrum.
    static Instrument instrumentFromString(const QString& text);

    // The sound alone: the base fields take no part.
    bool operator==(const RhythmChannelSettings& other) const { return m_instrument == other.m_instrument; }
    bool operator!=(const RhythmChannelSettings& other) const { return !(*this == other); }

    QString type() const override;
    ChannelSettings* copy() const override;
    bool supportsPitchChanges() const override { return false; }

    bson_t* toBSON() const override;
    void fromBSON(bson_iter_t& iter) override;

private:
    Instrument m_instrument = BassDrum;
};
