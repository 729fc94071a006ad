#pragma once

#include "model/ChannelSettings.h"

// An SN76489 tone channel: nothing beyond the base.
class ToneChannelSettings : public ChannelSettings
{
public:
    ToneChannelSettings() = default;
    ToneChannelSettings(const ToneChannelSettings&) = default;
    ToneChannelSettings& operator=(const ToneChannelSettings&) = default;

    // Nothing of its own to compare: every tone instrument sounds alike.
    bool operator==(const ToneChannelSettings&) const { return true; }
    bool operator!=(const ToneChannelSettings& other) const { return !(*this == other); }

    QString type() const override;
    ChannelSettings* copy() const override;
    bool supportsPitchChanges() const override { return true; }
};
