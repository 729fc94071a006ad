#pragma once

#include "model/AlgorithmSettings.h"
#include "model/ChannelSettings.h"
#include "model/LFOSettings.h"
#include "model/OPNOperatorSettings.h"

#include <array>

// A YM2612 patch: four operators, algorithm and feedback, and LFO sensitivities.
class FMChannelSettings : public ChannelSettings
{
public:
    static constexpr int kOperatorCount = 4;
    using Operators = std::array<OPNOperatorSettings, kOperatorCount>;

    // A plain electric-piano patch (algorithm 4: two modulator-carrier pairs, carriers with full attack at a
    // moderate level), so that a new channel sounds before an instrument is chosen.
    FMChannelSettings();
    FMChannelSettings(const FMChannelSettings&) = default;
    FMChannelSettings& operator=(const FMChannelSettings&) = default;
    ~FMChannelSettings() override = default;

    // In the numbering of the chip's algorithm diagrams: index 0 is operator 1 ... index 3 operator 4.
    // The registers hold the operators in another order; the compiler maps between the two.
    Operators& operators() { return m_operators; }
    const Operators& operators() const { return m_operators; }
    AlgorithmSettings& algorithm() { return m_algorithm; }
    const AlgorithmSettings& algorithm() const { return m_algorithm; }
    LFOSettings& lfo() { return m_lfo; }
    const LFOSettings& lfo() const { return m_lfo; }

    // The sound alone: volume, octave offset and pitch range take no part, so that the compiler's voice
    // pool reuses a voice holding the same sound.
    bool operator==(const FMChannelSettings& other) const;
    bool operator!=(const FMChannelSettings& other) const { return !(*this == other); }

    QString type() const override;
    ChannelSettings* copy() const override;
    bool supportsPitchChanges() const override { return true; }

    bson_t* toBSON() const override;
    void fromBSON(bson_iter_t& iter) override;

private:
    Operators m_operators;
    AlgorithmSettings m_algorithm;
    LFOSettings m_lfo;
};
