/*
 * Reports the type name TONE and clones the settings for the caller to own.
 */
#include "model/ToneChannelSettings.h"

QString ToneChannelSettings::type() const
{
    return QStringLiteral("TONE");
}

ChannelSettings* ToneChannelSettings::copy() const
{
    auto* settings = new ToneChannelSettings;
    *settings = *this;
    return settings;
}
