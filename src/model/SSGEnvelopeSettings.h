#pragma once

#include "model/Settings.h"

// The shape of the AY-3-8910's single envelope generator: the four bits of register 13, written as
// cont = bit 3, att = bit 2, alt = bit 1, hold = bit 0. It belongs to the song, not to a channel.
class SSGEnvelopeSettings : public Settings
{
public:
    SSGEnvelopeSettings() = default;
    SSGEnvelopeSettings(const SSGEnvelopeSettings&) = default;
    SSGEnvelopeSettings& operator=(const SSGEnvelopeSettings&) = default;
    ~SSGEnvelopeSettings() override = default;

    bool cont() const { return m_cont; }
    bool att() const { return m_att; }
    bool alt() const { return m_alt; }
    bool hold() const { return m_hold; }
    void setCont(bool cont) { m_cont = cont; }
    void setAtt(bool att) { m_att = att; }
    void setAlt(bool alt) { m_alt = alt; }
    void setHold(bool hold) { m_hold = hold; }

    bool operator==(const SSGEnvelopeSettings& other) const
    {
        return m_cont == other.m_cont && m_att == other.m_att && m_alt == other.m_alt && m_hold == other.m_hold;
    }
    bool operator!=(const SSGEnvelopeSettings& other) const { return !(*this == other); }

    bson_t* toBSON() const override;
    void fromBSON(bson_iter_t& iter) override;

private:
    bool m_cont = false;
    bool m_att = false;
    bool m_alt = false;
    bool m_hold = false;
};
