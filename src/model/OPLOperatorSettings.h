#pragma once

#include "model/OPLEnvelopeSettings.h"

// One of the two operators of the YM2413 user tone.
class OPLOperatorSettings : public Settings
{
public:
    OPLOperatorSettings() = default;
    OPLOperatorSettings(const OPLOperatorSettings&) = default;
    OPLOperatorSettings(OPLOperatorSettings&&) = default;
    OPLOperatorSettings& operator=(const OPLOperatorSettings&) = default;
    OPLOperatorSettings& operator=(OPLOperatorSettings&&) = default;
    ~OPLOperatorSettings() override = default;

    OPLEnvelopeSettings& envelopeSettings() { return m_envelope; }
    const OPLEnvelopeSettings& envelopeSettings() const { return m_envelope; }
    void setEnvelopeSettings(const OPLEnvelopeSettings& envelope) { m_envelope = envelope; }

    // Tremolo.
    bool am() const { return m_am; }
    // Vibrato.
    bool vib() const { return m_vib; }
    // Key scale rate.
    bool ksr() const { return m_ksr; }
    // Frequency multiplier, the chip's MULTI field, 0-15.
    int multi() const { return m_multi; }
    // Key scale level, 0-3.
    int ksl() const { return m_ksl; }
    // Rectified half sine instead of the full sine (DM for the modulator, DC for the carrier).
    bool d() const { return m_d; }

    void setAm(bool am) { m_am = am; }
    void setVib(bool vib) { m_vib = vib; }
    void setKsr(bool ksr) { m_ksr = ksr; }
    void setMulti(int multi) { m_multi = multi; }
    void setKsl(int ksl) { m_ksl = ksl; }
    void setD(bool d) { m_d = d; }

    bool operator==(const OPLOperatorSettings& other) const;
    bool operator!=(const OPLOperatorSettings& other) const { return !(*this == other); }

    bson_t* toBSON() const override;
    void fromBSON(bson_iter_t& iter) override;

private:
    OPLEnvelopeSettings m_envelope;
    bool m_am = false;
    bool m_vib = false;
    bool m_ksr = false;
    int m_multi = 1;
    int m_ksl = 0;
    bool m_d = false;
};
