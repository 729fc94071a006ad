#pragma once

#include "model/OPLOperatorSettings.h"

#include <array>

// The YM2413 user tone (instrument 0): modulator, carrier, the modulator's total level and feedback.
class OPLSettings : public Settings
{
public:
    static constexpr int kOperatorCount = 2;
    using Operators = std::array<OPLOperatorSettings, kOperatorCount>;

    OPLSettings() = default;
    OPLSettings(const OPLSettings&) = default;
    OPLSettings(OPLSettings&&) = default;
    OPLSettings& operator=(const OPLSettings&) = default;
    OPLSettings& operator=(OPLSettings&&) = default;
    ~OPLSettings() override = default;

    // Index 0 is the modulator (registers 0, 4, 6), index 1 the carrier (registers 1, 5, 7).
    Operators& operators() { return m_operators; }
    const Operators& operators() const { return m_operators; }

    // The modulator's total level, 0-63: the level the chip uses (low six bits of register 2).
    int tl() const { return m_tl; }
    // The modulator's feedback, 0-7 (low three bits of register 3).
    int fb() const { return m_fb; }
    // Also sets both envelopes' tl, so that both envelope displays start at the patch's level.
    void setTl(int tl);
    void setFb(int fb) { m_fb = fb; }

    bool operator==(const OPLSettings& other) const;
    bool operator!=(const OPLSettings& other) const { return !(*this == other); }

    // The whole content of a .opl file: no channel base keys.
    bson_t* toBSON() const override;
    void fromBSON(bson_iter_t& iter) override;

private:
    Operators m_operators;
    int m_tl = 0;
    int m_fb = 0;
};
