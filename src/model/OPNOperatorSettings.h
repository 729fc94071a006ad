#pragma once

#include "model/OPNEnvelopeSettings.h"

// One of the four operators of a YM2612 patch.
class OPNOperatorSettings : public Settings
{
public:
    OPNOperatorSettings() = default;
    OPNOperatorSettings(const OPNOperatorSettings&) = default;
    OPNOperatorSettings& operator=(const OPNOperatorSettings&) = default;
    ~OPNOperatorSettings() override = default;

    OPNEnvelopeSettings& envelopeSettings() { return m_envelope; }
    const OPNEnvelopeSettings& envelopeSettings() const { return m_envelope; }
    void setEnvelopeSettings(const OPNEnvelopeSettings& envelope) { m_envelope = envelope; }

    // Frequency multiplier as the chip's MUL field, 0-15 (0 means one half).
    int mul() const { return m_mul; }
    // The chip's raw 3-bit DT1 code: 0-3 detune up, 5-7 down by 1-3 steps, 4 is the negative zero.
    int dt() const { return m_dt; }
    // Rate scaling, 0-3.
    int rs() const { return m_rs; }
    // Follows the channel's amplitude modulation.
    bool am() const { return m_am; }

    void setMul(int mul) { m_mul = mul; }
    void setDt(int dt) { m_dt = dt; }
    void setRs(int rs) { m_rs = rs; }
    void setAm(bool am) { m_am = am; }

    bool operator==(const OPNOperatorSettings& other) const;
    bool operator!=(const OPNOperatorSettings& other) const { return !(*this == other); }

    bson_t* toBSON() const override;
    void fromBSON(bson_iter_t& iter) override;

private:
    OPNEnvelopeSettings m_envelope;
    int m_mul = 1;
    int m_dt = 0;
    int m_rs = 0;
    bool m_am = false;
};
