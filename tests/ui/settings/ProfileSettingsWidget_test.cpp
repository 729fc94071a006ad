/*
 * Checks how the profile page turns a device and a PCM strategy into a profile. Choosing a device
 * loads its preset and the strategies it offers; the strategy then decides which check boxes show
 * and may clear one. The stored profile is read when the page is built, so the tests write the
 * store before make(). A hidden box still contributes its checked state to profile(), which is why
 * the expectations name both shown and checked.
 */
#include "support/SettingsTestSupport.h"

#include "settings/VellophoneStudio.h"
#include "ui/settings/ProfileSettingsWidget.h"

#include <QCheckBox>
#include <QComboBox>

// Readable failures for profiles.
namespace Vellophone_Studio {
// GoogleTest finds this function by argument-dependent lookup, so it has to stand in the namespace
// of Profile. The flags print as 1 or 0.
void PrintTo(const Profile& profile, std::ostream* out)
{
    *out << "Profile(" << pcmStrategyToString(profile.pcmStrategy()).toStdString() << ", " << profile.isVellophone()
         << ", " << profile.discretePCM() << ", " << profile.usePCMSRAM() << ")";
}
} // namespace Vellophone_Studio

using namespace Vellophone_Studio;

namespace {

// Shown and checked, per check box.
struct Box {
    bool shown;
    bool checked;
};

class ProfilePageTest : public SettingsTest
{
protected:
    // Replaces the page by a new one that reads the store as it is now; pointers to the old page's
    // widgets are invalid afterwards.
    void make() { page = std::make_unique<ProfileSettingsWidget>(); }

    QComboBox* devices() const { return page->findChild<QComboBox*>("deviceComboBox"); }
    QComboBox* strategies() const { return page->findChild<QComboBox*>("pcmStrategyComboBox"); }
    QStringList offered() const
    {
        QStringList texts;
        for (int i = 0; i < strategies()->count(); ++i)
            texts << strategies()->itemText(i);
        return texts;
    }
    void expectBox(const char* name, Box expected) const
    {
        const auto* box = page->findChild<QCheckBox*>(name);
        // isHidden works without showing the page; it tells whether the box itself was hidden.
        EXPECT_EQ(!box->isHidden(), expected.shown) << name << " shown";
        EXPECT_EQ(box->isChecked(), expected.checked) << name << " checked";
    }
    void expectBoxes(Box vellophone, Box discrete, Box sram) const
    {
        expectBox("vellophoneCheckBox", vellophone);
        expectBox("discretePCMCheckBox", discrete);
        expectBox("pcmSRAMCheckBox", sram);
    }

    std::unique_ptr<ProfileSettingsWidget> page;
};

constexpr Box kShownOn{true, true};
// Hidden but still on, so the profile keeps the flag although the user cannot change it.
constexpr Box kHiddenOn{false, true};
constexpr Box kHiddenOff{false, false};
constexpr Box kShownOff{true, false};

TEST_F(ProfilePageTest, EmptyStoreShowsApexWithRandom)
{
    make();
    EXPECT_EQ(devices()->currentText(), "Vellophone Apex");
    EXPECT_EQ(offered(), (QStringList{"Inline", "Sequential", "Random"}));
    EXPECT_EQ(strategies()->currentText(), "Random");
    expectBoxes(kShownOn, kShownOn, kHiddenOn);
    EXPECT_EQ(page->device(), "apex");
    // The last flag is true although the PCM SRAM box is hidden, because that box is still
    // checked.
    EXPECT_EQ(page->profile(), Profile(PCMStrategy::Random, true, true, true));
}

TEST_F(ProfilePageTest, ChoosingADeviceLoadsItsPresetAndStrategies)
{
    struct DeviceCase {
        QString text;
        QString name;
        QStringList offered;
        QString strategy;
        Box vellophone, discrete, sram;
        Profile profile;
    };
    const DeviceCase cases[] = {
        {"Vellophone Lumen", "lumen", {"Inline", "Sequential"}, "Sequential", kShownOn, kHiddenOn, kHiddenOff,
         VellophoneLumenPreset},
        {"Vellophone Lumen Direct", "lumenDirect", {"Inline"}, "Inline", kHiddenOn, kHiddenOn, kHiddenOff,
         VellophoneLumenDirectPreset},
        {"Vellophone Apex", "apex", {"Inline", "Sequential", "Random"}, "Random", kShownOn, kShownOn, kHiddenOn,
         VellophoneApexPreset},
        {"Vellophone Apex Direct", "apexDirect", {"Inline", "Sequential", "Random"}, "Random", kShownOn, kShownOn,
         kHiddenOn, VellophoneApexDirectPreset},
        {"SEGA Genesis", "genesis", {"Sequential"}, "Sequential", kHiddenOff, kHiddenOff, kHiddenOff, GenesisPreset},
        {"ASCII MSX2", "msx2", {"None"}, "None", kHiddenOff, kHiddenOff, kHiddenOff, MSX2Preset},
    };
    // Each device from a page that shows another one, so every preset is really loaded.
    for (const DeviceCase& c : cases) {
        // A new page starts on Apex, and choosing the device already shown changes nothing. For
        // Apex just the start from MSX2 tests the preset, for MSX2 just the start from Apex.
        for (const char* from : {"ASCII MSX2", "Vellophone Apex"}) {
            SCOPED_TRACE(c.text.toStdString() + " from " + from);
            make();
            devices()->setCurrentText(from);
            devices()->setCurrentText(c.text);
            // On a combo box that cannot be edited, setCurrentText ignores an unknown text, so a
            // misspelt name would leave the old device selected.
            ASSERT_EQ(devices()->currentText(), c.text);
            EXPECT_EQ(page->device(), c.name);
            EXPECT_EQ(offered(), c.offered);
            EXPECT_EQ(strategies()->currentText(), c.strategy);
            expectBoxes(c.vellophone, c.discrete, c.sram);
            EXPECT_EQ(page->profile(), c.profile);
        }
    }
}

TEST_F(ProfilePageTest, StrategyDecidesWhichSwitchesShow)
{
    struct StrategyStep {
        QString strategy;
        Box vellophone, discrete, sram;
    };
    struct StrategyCase {
        QString device;
        // Run in order on one page, so a step starts from the boxes the step before left.
        std::vector<StrategyStep> steps;
    };
    // PCM SRAM on Apex shows why the order matters: Sequential shows it on, Inline clears it, the
    // second Sequential shows it off, and Random hides it still off. On Apex Direct the box stays
    // hidden under both strategies tried.
    const StrategyCase cases[] = {
        {"Vellophone Apex",
         {{"Sequential", kShownOn, kShownOn, kShownOn},
          // Inline hides and clears PCM SRAM, and hides the shorthand box, which stays checked.
          {"Inline", kHiddenOn, kShownOn, kHiddenOff},
          {"Sequential", kShownOn, kShownOn, kShownOff},
          {"Random", kShownOn, kShownOn, kHiddenOff}}},
        {"Vellophone Apex Direct",
         {{"Sequential", kShownOn, kShownOn, kHiddenOn}, {"Inline", kHiddenOn, kShownOn, kHiddenOff}}},
        {"Vellophone Lumen", {{"Inline", kHiddenOn, kHiddenOn, kHiddenOff}, {"Sequential", kShownOn, kHiddenOn, kHiddenOff}}},
    };
    for (const StrategyCase& c : cases) {
        make();
        devices()->setCurrentText(c.device);
        for (const StrategyStep& step : c.steps) {
            SCOPED_TRACE((c.device + " " + step.strategy).toStdString());
            strategies()->setCurrentText(step.strategy);
            ASSERT_EQ(strategies()->currentText(), step.strategy);
            expectBoxes(step.vellophone, step.discrete, step.sram);
        }
    }
    // A hidden box still counts: Lumen with Inline keeps the shorthand commands.
    make();
    devices()->setCurrentText("Vellophone Lumen");
    strategies()->setCurrentText("Inline");
    // Discrete PCM is hidden on Lumen too and counts as on, while PCM SRAM is off from the preset.
    EXPECT_EQ(page->profile(), Profile(PCMStrategy::Inline, true, true, false));
}

TEST_F(ProfilePageTest, StoredProfileLiesOverThePreset)
{
    struct StoredCase {
        const char* what;
        // Keys left out here are absent from the store.
        QMap<QString, QVariant> stored;
        QString device;
        QString strategy;
        Profile profile;
    };
    // A flag that is not stored reads as on, whatever the preset says: Lumen's preset has PCM SRAM
    // off, yet the stored Lumen case gives true. Loading also differs from choosing by hand, since
    // a stored PCM SRAM stays on with Inline, while choosing Inline clears it.
    const StoredCase cases[] = {
        {"a strategy the device does not offer keeps the preset's",
         {{DeviceKey, "genesis"}, {PCMStrategyKey, "random"}}, "SEGA Genesis", "Sequential",
         Profile(PCMStrategy::Sequential, true, true, true)},
        {"a stored SRAM off survives", {{DeviceKey, "apex"}, {UsePCMSRAMKey, false}}, "Vellophone Apex", "Random",
         Profile(PCMStrategy::Random, true, true, false)},
        {"a stored SRAM on survives Inline", {{DeviceKey, "apex"}, {PCMStrategyKey, "inline"}, {UsePCMSRAMKey, true}},
         "Vellophone Apex", "Inline", Profile(PCMStrategy::Inline, true, true, true)},
        {"stored names are read in any letter case", {{DeviceKey, "lumen"}, {PCMStrategyKey, "Inline"}},
         "Vellophone Lumen", "Inline", Profile(PCMStrategy::Inline, true, true, true)},
        {"a stored number is Random", {{DeviceKey, "apexDirect"}, {PCMStrategyKey, 1}}, "Vellophone Apex Direct",
         "Random", Profile(PCMStrategy::Random, true, true, true)},
        {"an unknown device reads as Apex", {{DeviceKey, "zx81"}, {PCMStrategyKey, "sequential"}}, "Vellophone Apex",
         "Sequential", Profile(PCMStrategy::Sequential, true, true, true)},
        {"MSX2 as OK writes it",
         {{DeviceKey, "msx2"}, {PCMStrategyKey, "none"}, {IsVellophoneKey, false}, {DiscretePCMKey, false},
          {UsePCMSRAMKey, false}},
         "ASCII MSX2", "None", MSX2Preset},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.what);
        store().clear();
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
            store().setValue(it.key(), it.value());
        make();
        EXPECT_EQ(devices()->currentText(), c.device);
        EXPECT_EQ(strategies()->currentText(), c.strategy);
        EXPECT_EQ(page->profile(), c.profile);
    }
}

TEST_F(ProfilePageTest, ReadsTheStoreAndNeverWritesIt)
{
    make();
    // Loads another preset into the page, so there would be something to write.
    devices()->setCurrentText("SEGA Genesis");
    EXPECT_TRUE(store().allKeys().isEmpty());
}

} // namespace
