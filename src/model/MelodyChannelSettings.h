#pragma once

#include "model/ChannelSettings.h"

// The instrument of a YM2413 melody channel: an instrument number of the project's patch set.
class MelodyChannelSettings : public ChannelSettings
{
public:
    MelodyChannelSettings() = default;
    MelodyChannelSettings(const MelodyChannelSettings&) = default;
    MelodyChannelSettings& operator=(const MelodyChannelSettings&) = default;
    ~MelodyChannelSettings() override = default;

    // 0-15: 0 is the song's user tone, 1-15 the built-in instruments (high nibble of registers 0x30-0x38).
    int patch() const { return m_patch; }
    void setPatch(int patch) { m_patch = patch; }

    // The sound alone: the base fields take no part.
    bool operator==(const MelodyChannelSettings& other) const { return m_patch == other.m_patch; }
    bool operator!=(const MelodyChannelSettings& other) const { return !(*this == other); }

    QString type() const override;
    ChannelSettings* copy() const override;
    bool supportsPitchChanges() const override { return true; }

    bson_t* toBSON() const override;
    void fromBSON(bson_iter_t& iter) override;

private:
    // A built-in instrument (piano in the standard set): the user tone is silent until it is edited.
    int m_patch = 3;
};
