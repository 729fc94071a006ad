/*
 * Keeps a channel's type and its settings object in step from either side. Choosing a type builds
 * the settings class that belongs to it, while installing a settings object takes the type from
 * the text that object reports. Both constructors go through the first path, so a channel has
 * settings from the start. A new type needs a case in both switches and a place within the range
 * checked here.
 */
#include "model/Channel.h"

#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "model/ToneChannelSettings.h"

namespace {

bool isKnownType(int type)
{
    return type >= Channel::TONE && type <= Channel::PCM;
}

}

Channel::Channel()
    : Channel(QStringLiteral("Channel"))
{
}

Channel::Channel(const QString& name)
    : m_name(name)
{
    setType(TONE);
}

void Channel::setType(Type type)
{
    // A type outside the seven would leave the settings class and the type disagreeing.
    m_type = isKnownType(type) ? type : TONE;
    // The old object stays in place until its volume is copied; other channels sharing it keep it
    // unchanged. During construction there is none, so the class's default volume stands.
    std::shared_ptr<ChannelSettings> settings(newSettings(m_type));
    if (m_settings) {
        settings->setVolume(m_settings->volume());
    }
    m_settings = std::move(settings);
}

void Channel::setSettings(ChannelSettings* settings)
{
    if (settings) {
        setSettings(std::shared_ptr<ChannelSettings>(settings));
    }
}

void Channel::setSettings(const std::shared_ptr<ChannelSettings>& settings)
{
    if (!settings) {
        return;
    }
    // Nothing is carried over from the previous settings here, not even the volume.
    m_type = channelTypeFromString(settings->type());
    m_settings = settings;
}

QString Channel::channelTypeToString(Type type)
{
    switch (type) {
    case NOISE:
        return QStringLiteral("NOISE");
    case FM:
        return QStringLiteral("FM");
    case SSG:
        return QStringLiteral("SSG");
    case MELODY:
        return QStringLiteral("MELODY");
    case RHYTHM:
        return QStringLiteral("RHYTHM");
    case PCM:
        return QStringLiteral("PCM");
    case TONE:
    default:
        return QStringLiteral("TONE");
    }
}

Channel::Type Channel::channelTypeFromString(const QString& text)
{
    // Searching through channelTypeToString keeps the names in one place, but needs the
    // enumerators to run without gaps from TONE to PCM.
    for (int type = TONE; type <= PCM; ++type) {
        if (text == channelTypeToString(static_cast<Type>(type))) {
            return static_cast<Type>(type);
        }
    }
    return TONE;
}

ChannelSettings* Channel::newSettings(Type type)
{
    switch (type) {
    case NOISE:
        return new NoiseChannelSettings;
    case FM:
        return new FMChannelSettings;
    case SSG:
        return new SSGChannelSettings;
    case MELODY:
        return new MelodyChannelSettings;
    case RHYTHM:
        return new RhythmChannelSettings;
    case PCM:
        return new PCMChannelSettings;
    case TONE:
    default:
        return new ToneChannelSettings;
    }
}
