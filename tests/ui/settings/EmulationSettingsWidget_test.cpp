/*
 * Checks the emulation page of the settings by itself, without the dialog around it. The tests
 * fill the store first and build the page afterwards, then compare what its getters report. They
 * cover the defaults, the limits put on stored numbers, the wording and rows for one or two
 * devices, and that values entered in the spin boxes stay in the page.
 */
#include "support/SettingsTestSupport.h"

#include "settings/VellophoneStudio.h"
#include "ui/settings/EmulationSettingsWidget.h"

#include <QLabel>
#include <QSpinBox>

using namespace Vellophone_Studio;

namespace {

using EmulationPageTest = SettingsTest;

TEST_F(EmulationPageTest, StoredDefaultsReadBack)
{
    EmulationSettingsWidget page;
    EXPECT_EQ(page.bass(), 0);
    EXPECT_EQ(page.treble(), 0);
    EXPECT_EQ(page.audioBufferSize(), 1024);
    EXPECT_EQ(page.readBufferSize(), 1);
    EXPECT_EQ(page.interactiveReadBufferSize(), 1);
}

TEST_F(EmulationPageTest, StoredValuesOutsideTheRangesAreClamped)
{
    struct ClampCase {
        const QString& key;
        QVariant stored;
        // Pointer to the getter under test, so that one loop serves settings with different
        // getters.
        int (EmulationSettingsWidget::*read)() const;
        int expected;
    };
    // A number out of range reads as the nearest limit: a stored treble of -500 gives -100, a read
    // buffer of 0 gives 1.
    const ClampCase cases[] = {
        {EqualizerBassKey, 150, &EmulationSettingsWidget::bass, 100},
        {EqualizerTrebleKey, -500, &EmulationSettingsWidget::treble, -100},
        {ReadBufferSizeKey, 0, &EmulationSettingsWidget::readBufferSize, 1},
        {AudioBufferSizeKey, 50000, &EmulationSettingsWidget::audioBufferSize, 44100},
        {InteractiveReadBufferSizeKey, 5000, &EmulationSettingsWidget::interactiveReadBufferSize, 1000},
        // Text that is no number reads as 0, then clamps.
        {ReadBufferSizeKey, "lots", &EmulationSettingsWidget::readBufferSize, 1},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE((c.key + "=" + c.stored.toString()).toStdString());
        // The cases share one store, so the key of the case before must go.
        store().clear();
        store().setValue(c.key, c.stored);
        EmulationSettingsWidget page;
        EXPECT_EQ((page.*c.read)(), c.expected);
    }
}

TEST_F(EmulationPageTest, DualFormNamesThePlaybackBufferAndShowsTheInteractiveRow)
{
    EmulationSettingsWidget page;
    auto* first = page.findChild<QLabel*>("playbackReadBufferSizeLabel");
    const char* interactiveRow[] = {"interactiveReadBufferSizeLabel", "interactiveReadBufferSizeSpinBox",
                                    "interactiveAudioBuffersLabel"};
    // Before the first call: the one-device name, the interactive row present.
    EXPECT_EQ(first->text(), "Read buffer size:");

    page.setDual(true);
    EXPECT_EQ(first->text(), "Playback read buffer size:");
    // The page is not shown here, so isVisible would be false in both forms; isHidden tells just
    // what setDual hid.
    for (const char* name : interactiveRow)
        EXPECT_FALSE(page.findChild<QWidget*>(name)->isHidden()) << name;

    page.setDual(false);
    EXPECT_EQ(first->text(), "Read buffer size:");
    for (const char* name : interactiveRow)
        EXPECT_TRUE(page.findChild<QWidget*>(name)->isHidden()) << name;
}

TEST_F(EmulationPageTest, TypedValuesReadBack)
{
    EmulationSettingsWidget page;
    page.findChild<QSpinBox*>("bassSpinBox")->setValue(-30);
    page.findChild<QSpinBox*>("audioBufferSizeSpinBox")->setValue(512);
    page.findChild<QSpinBox*>("interactiveReadBufferSizeSpinBox")->setValue(4);
    EXPECT_EQ(page.bass(), -30);
    EXPECT_EQ(page.audioBufferSize(), 512);
    EXPECT_EQ(page.interactiveReadBufferSize(), 4);
    // Entering values writes nothing; that is left to the dialog's OK.
    EXPECT_TRUE(store().allKeys().isEmpty());
}

} // namespace
