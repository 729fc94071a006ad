#pragma once

#include "model/Settings.h"

// The envelope of one YM2612 operator, in the chip's register units.
class OPNEnvelopeSettings : public Settings
{
public:
    OPNEnvelopeSettings() = default;
    OPNEnvelopeSettings(const OPNEnvelopeSettings&) = default;
    OPNEnvelopeSettings& operator=(const OPNEnvelopeSettings&) = default;
    ~OPNEnvelopeSettings() override = default;

    // Attack rate, 0-31.
    int ar() const { return m_ar; }
    // Total level, 0-127 (attenuation: 0 is loudest).
    int t1l() const { return m_t1l; }
    // First decay rate, 0-31.
    int d1r() const { return m_d1r; }
    // Sustain level where the second decay begins, 0-15.
    int t2l() const { return m_t2l; }
    // Second decay rate, 0-31.
    int d2r() const { return m_d2r; }
    // Release rate, 0-15.
    int rr() const { return m_rr; }

    // Fractions of the register ranges for the envelope display: divided by the largest value, not the
    // field's size.
    float arf() const { return static_cast<float>(m_ar) / 31.0f; }
    float t1lf() const { return static_cast<float>(m_t1l) / 127.0f; }
    float d1rf() const { return static_cast<float>(m_d1r) / 31.0f; }
    float t2lf() const { return static_cast<float>(m_t2l) / 15.0f; }
    float d2rf() const { return static_cast<float>(m_d2r) / 31.0f; }
    float rrf() const { return static_cast<float>(m_rr) / 15.0f; }

    void setAr(int ar) { m_ar = ar; }
    void setT1l(int t1l) { m_t1l = t1l; }
    void setD1r(int d1r) { m_d1r = d1r; }
    void setT2l(int t2l) { m_t2l = t2l; }
    void setD2r(int d2r) { m_d2r = d2r; }
    void setRr(int rr) { m_rr = rr; }

    bool operator==(const OPNEnvelopeSettings& other) const;
    bool operator!=(const OPNEnvelopeSettings& other) const { return !(*this == other); }

    bson_t* toBSON() const override;
    void fromBSON(bson_iter_t& iter) override;

private:
    int m_ar = 0;
    int m_t1l = 0;
    int m_d1r = 0;
    int m_t2l = 0;
    int m_d2r = 0;
    int m_rr = 15;
};
