/*
 * Turns stored settings and device names into a Profile. profileFromSettings reads the four
 * profile keys, passing the strategy text through pcmStrategyFromString, while presetForDevice
 * maps a name to a fixed preset without touching the store. Missing keys and unknown names both
 * lead to the Apex preset's values, so neither path reports an error.
 */
#include "settings/VellophoneStudio.h"

#include <QSettings>

namespace Vellophone_Studio {

PCMStrategy pcmStrategyFromString(const QString& text)
{
    // None here is the stored name, a QString; the enumerator of the same name needs its
    // PCMStrategy prefix.
    if (text == None)
        return PCMStrategy::None;
    if (text == Inline)
        return PCMStrategy::Inline;
    if (text == Sequential)
        return PCMStrategy::Sequential;
    return PCMStrategy::Random;
}

QString pcmStrategyToString(PCMStrategy strategy)
{
    switch (strategy) {
    case PCMStrategy::None:
        return None;
    case PCMStrategy::Inline:
        return Inline;
    case PCMStrategy::Sequential:
        return Sequential;
    // Also catches a number cast to the enum that matches no enumerator.
    default:
        return Random;
    }
}

Profile profileFromSettings(const QSettings& settings)
{
    const Profile& fallback = VellophoneApexPreset;
    // Each key falls back on its own, so a partly filled store gives a mix of stored and Apex
    // values.
    const bool isVellophone = settings.value(IsVellophoneKey, fallback.isVellophone()).toBool();
    const bool discretePCM = settings.value(DiscretePCMKey, fallback.discretePCM()).toBool();
    const bool usePCMSRAM = settings.value(UsePCMSRAMKey, fallback.usePCMSRAM()).toBool();
    // The default is the preset's strategy as a number, whose text parses to Random like the preset.
    // Stored names are lower-cased first so that a hand-edited "Inline" still means Inline.
    const QString strategyText =
        settings.value(PCMStrategyKey, static_cast<int>(fallback.pcmStrategy())).toString().toLower();
    return Profile(pcmStrategyFromString(strategyText), isVellophone, discretePCM, usePCMSRAM);
}

Profile profileFromSettings()
{
    // These two names select the store; changing either makes the program read a different one.
    QSettings settings(Organization, Application);
    return profileFromSettings(settings);
}

Profile presetForDevice(const QString& deviceName)
{
    if (deviceName == VellophoneLumen)
        return VellophoneLumenPreset;
    if (deviceName == VellophoneLumenDirect)
        return VellophoneLumenDirectPreset;
    if (deviceName == VellophoneApexDirect)
        return VellophoneApexDirectPreset;
    if (deviceName == Genesis)
        return GenesisPreset;
    if (deviceName == MSX2)
        return MSX2Preset;
    return VellophoneApexPreset;
}

} // namespace Vellophone_Studio
