/*
 * Checks the three ways a Profile comes about: read from QSettings, parsed from strategy text, and
 * looked up by device name. Each settings test writes keys into its own SettingsFile, passes the
 * QSettings to profileFromSettings and compares the result. What is absent or unrecognised falls
 * back: empty settings and an unknown device to VellophoneApexPreset, unknown strategy text to
 * Random.
 */
#include "settings/VellophoneStudio.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Vellophone_Studio;

namespace {

// A settings file of its own per test, so nothing depends on the machine's settings store.
struct SettingsFile {
    QTemporaryDir dir;
    // Declared after dir because its initialiser needs dir's path, and so destroyed before it: the
    // QSettings can still write its file when it goes.
    QSettings settings{dir.filePath("settings.ini"), QSettings::IniFormat};
};

} // namespace

TEST(ProfileSettings, EmptySettingsGiveTheApexPreset)
{
    SettingsFile file;
    EXPECT_EQ(profileFromSettings(file.settings), VellophoneApexPreset);
    EXPECT_EQ(profileFromSettings(file.settings).pcmStrategy(), PCMStrategy::Random);
}

TEST(ProfileSettings, ReadsTheFourProfileKeysNotTheDeviceName)
{
    SettingsFile file;
    // Genesis has a preset of its own with the Sequential strategy, so reading Inline below shows
    // that the stored device name does not choose the profile.
    file.settings.setValue(DeviceKey, Genesis);
    file.settings.setValue(IsVellophoneKey, false);
    file.settings.setValue(DiscretePCMKey, false);
    file.settings.setValue(UsePCMSRAMKey, true);
    file.settings.setValue(PCMStrategyKey, Inline);
    const Profile profile = profileFromSettings(file.settings);
    EXPECT_EQ(profile, Profile(PCMStrategy::Inline, false, false, true));
}

TEST(ProfileSettings, StoredStrategyNamesAreReadWithoutRegardToCase)
{
    SettingsFile file;
    // The exact parser would turn this spelling into Random, so profileFromSettings has to deal
    // with the case first.
    file.settings.setValue(PCMStrategyKey, "Inline");
    EXPECT_EQ(profileFromSettings(file.settings).pcmStrategy(), PCMStrategy::Inline);
    file.settings.setValue(PCMStrategyKey, "SEQUENTIAL");
    EXPECT_EQ(profileFromSettings(file.settings).pcmStrategy(), PCMStrategy::Sequential);
}

TEST(PCMStrategyNames, RoundTripAndFallBackToRandom)
{
    // back differs from text where the text is not recognised: "3" parses to Random and is written
    // as "random".
    struct Case { QString text; PCMStrategy strategy; QString back; };
    const Case cases[] = {
        {"none", PCMStrategy::None, "none"},
        {"inline", PCMStrategy::Inline, "inline"},
        {"sequential", PCMStrategy::Sequential, "sequential"},
        {"random", PCMStrategy::Random, "random"},
        {"Inline", PCMStrategy::Random, "random"}, // the parser itself is exact
        {"3", PCMStrategy::Random, "random"},
        {"", PCMStrategy::Random, "random"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(pcmStrategyFromString(c.text), c.strategy);
        EXPECT_EQ(pcmStrategyToString(pcmStrategyFromString(c.text)), c.back);
    }
}

TEST(Presets, MatchTheirDevices)
{
    struct Case { QString name; Profile preset; };
    const Case cases[] = {
        {VellophoneLumen, Profile(PCMStrategy::Sequential, true, true, false)},
        {VellophoneLumenDirect, Profile(PCMStrategy::Inline, true, true, false)},
        {VellophoneApex, Profile(PCMStrategy::Random, true, true, true)},
        {VellophoneApexDirect, Profile(PCMStrategy::Random, true, true, true)},
        {Genesis, Profile(PCMStrategy::Sequential, false, false, false)},
        {MSX2, Profile(PCMStrategy::None, false, false, false)},
        {"unknown", VellophoneApexPreset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(presetForDevice(c.name), c.preset);
    }
}
