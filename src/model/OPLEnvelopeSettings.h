#pragma once

#include "model/Settings.h"

#include <QString>

// The envelope of one operator of the YM2413 user tone, in the chip's register units.
class OPLEnvelopeSettings : public Settings
{
public:
    // The operator's EG bit.
    enum EGType : int {
        // After the decay the level keeps falling while the key is down.
        PERCUSSIVE = 0,
        // The level holds at the sustain level while the key is down.
        SUSTAINED = 1,
    };

    OPLEnvelopeSettings() = default;
    OPLEnvelopeSettings(const OPLEnvelopeSettings&) = default;
    OPLEnvelopeSettings(OPLEnvelopeSettings&&) = default;
    OPLEnvelopeSettings& operator=(const OPLEnvelopeSettings&) = default;
    OPLEnvelopeSettings& operator=(OPLEnvelopeSettings&&) = default;
    ~OPLEnvelopeSettings() override = default;

    int type() const { return m_type; }
    // Attack, decay, sustain level and release, each 0-15; total level 0-63 (0 loudest).
    int ar() const { return m_ar; }
    int dr() const { return m_dr; }
    int sl() const { return m_sl; }
    int rr() const { return m_rr; }
    int tl() const { return m_tl; }

    // Fractions of the register ranges for the envelope display.
    float arf() const { return static_cast<float>(m_ar) / 15.0f; }
    float drf() const { return static_cast<float>(m_dr) / 15.0f; }
    float slf() const { return static_cast<float>(m_sl) / 15.0f; }
    float rrf() const { return static_cast<float>(m_rr) / 15.0f; }
    float tlf() const { return static_cast<float>(m_tl) / 63.0f; }

    void setType(EGType type) { m_type = type; }
    void setAr(int ar) { m_ar = ar; }
    void setDr(int dr) { m_dr = dr; }
    void setSl(int sl) { m_sl = sl; }
    void setRr(int rr) { m_rr = rr; }
    void setTl(int tl) { m_tl = tl; }

    // "Percussive" for 0, "Sustained" for every other value.
    static QString egTypeToString(int type);

    bool operator==(const OPLEnvelopeSettings& other) const;
    bool operator!=(const OPLEnvelopeSettings& other) const { return !(*this == other); }

    bson_t* toBSON() const override;
    void fromBSON(bson_iter_t& iter) override;

private:
    int m_type = SUSTAINED;
    int m_ar = 0;
    int m_dr = 0;
    int m_sl = 0;
    int m_rr = 15;
    int m_tl = 0;
};
