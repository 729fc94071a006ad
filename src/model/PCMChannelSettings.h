#pragma once

#include "model/ChannelSettings.h"

#include <QMap>

// The instrument of a PCM channel: which sample of the project's PCM ROM each note key plays. A note
// whose key is not bound plays nothing.
class PCMChannelSettings : public ChannelSettings
{
public:
    PCMChannelSettings() = default;
    PCMChannelSettings(const PCMChannelSettings&) = default;
    PCMChannelSettings(PCMChannelSettings&&) = default;
    PCMChannelSettings& operator=(const PCMChannelSettings&) = default;
    PCMChannelSettings& operator=(PCMChannelSettings&&) = default;
    ~PCMChannelSettings() override = default;

    // Note key -> sample index in the ROM's order. Keys may be negative (below the lowest C); sample
    // indices are not checked against the ROM here.
    QMap<int, int>& keySampleMappings() { return m_keySampleMappings; }
    const QMap<int, int>& keySampleMappings() const { return m_keySampleMappings; }
    // Binds key to sample, replacing an earlier binding of the key.
    void setSample(int key, int sample) { m_keySampleMappings[key] = sample; }

    // The mapping alone: the base fields take no part.
    bool operator==(const PCMChannelSettings& other) const
    {
        return m_keySampleMappings == other.m_keySampleMappings;
    }
    bool operator!=(const PCMChannelSettings& other) const { return !(*this == other); }

    QString type() const override;
    ChannelSettings* copy() const override;
    bool supportsPitchChanges() const override { return false; }

    // The base keys, then "keySampleMappings": {"<key in decimal>": sample, ...} in ascending key order.
    bson_t* toBSON() const override;
    // Adds to the mapping what the document holds; entries already present stay unless replaced.
    void fromBSON(bson_iter_t& iter) override;

private:
    QMap<int, int> m_keySampleMappings;
};
