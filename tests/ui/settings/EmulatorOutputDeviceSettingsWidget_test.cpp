/*
 * Checks which devices the output page lists, which one it selects and when it explains an empty
 * list. listDevices sets up the pretend sound devices: their names, the index of the default one
 * or -1, and the indices that cannot play. That list and the stored name must be in place before
 * the page is built, because the page fills its combo box then; doUpdate lists and selects again.
 * One test checks that listing leaves the shared audio output in the state it had.
 */
#include "support/SettingsTestSupport.h"

#include "device/AudioOutput.h"
#include "settings/VellophoneStudio.h"
#include "ui/settings/EmulatorOutputDeviceSettingsWidget.h"

#include <QComboBox>
#include <QLabel>

#include <set>
#include <string>
#include <vector>

using namespace Vellophone_Studio;

namespace {

class OutputPageTest : public SettingsTest
{
protected:
    // Reads the combo box itself, since outputDevice tells just the selected name and says nothing
    // of order or duplicates.
    static QStringList listed(const EmulatorOutputDeviceSettingsWidget& page)
    {
        auto* box = page.findChild<QComboBox*>("outputDeviceComboBox");
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        return names;
    }
};

TEST_F(OutputPageTest, ListsOnlyDevicesThatPlayInTheLibrarysOrder)
{
    // Index 1 only records.
    listDevices({"Built-in Audio", "USB Microphone", "pulse", "default"}, 3, {1});
    EmulatorOutputDeviceSettingsWidget page;
    // Leaving out index 1 shifts the rows: "default" is device 3 but row 2, so a row is no device
    // index.
    EXPECT_EQ(listed(page), (QStringList{"Built-in Audio", "pulse", "default"}));
}

TEST_F(OutputPageTest, SelectsTheStoredDeviceElseTheDefaultElseTheFirst)
{
    struct SelectCase {
        QVariant stored;
        int defaultDevice;
        QString expected;
    };
    const SelectCase cases[] = {
        {QVariant(), 2, "default"},
        {"pulse", 2, "pulse"},
        // A device that went away: the first listed, which OK then stores.
        {"Gone Card", 2, "Built-in Audio"},
        // No default and nothing stored.
        {QVariant(), -1, "Built-in Audio"},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString() + " / " + std::to_string(c.defaultDevice));
        store().clear();
        // An invalid QVariant means the key is absent; storing it would create the key and test
        // something else.
        if (c.stored.isValid())
            store().setValue(OutputDeviceKey, c.stored);
        listDevices({"Built-in Audio", "pulse", "default"}, c.defaultDevice);
        EmulatorOutputDeviceSettingsWidget page;
        EXPECT_EQ(page.outputDevice(), c.expected);
    }
}

TEST_F(OutputPageTest, RepeatedNamesAreListedDistinctly)
{
    // The default is Speakers, so a selected "HDMI #2" can come from the store alone.
    listDevices({"HDMI", "HDMI", "Speakers"}, 2);
    store().setValue(OutputDeviceKey, "HDMI #2");
    EmulatorOutputDeviceSettingsWidget page;
    EXPECT_EQ(listed(page), (QStringList{"HDMI #1", "HDMI #2", "Speakers"}));
    EXPECT_EQ(page.outputDevice(), "HDMI #2");
}

TEST_F(OutputPageTest, NoDevicesGiveAnEmptyName)
{
    listDevices({}, -1);
    EmulatorOutputDeviceSettingsWidget page;
    EXPECT_TRUE(listed(page).isEmpty());
    EXPECT_EQ(page.outputDevice(), "");
}

// An empty list says why; a list with a device to play on says nothing more.
TEST_F(OutputPageTest, AnEmptyListSaysWhy)
{
    const QString why = QStringLiteral("No audio output was found: no sound card or sound server answered, so "
                                       "the emulator cannot be heard.");
    struct ListCase { const char* name; std::vector<std::string> devices; std::set<int> inputOnly; bool said; };
    const ListCase cases[] = {
        {"no device", {}, {}, true},
        {"a microphone only", {"USB Microphone"}, {0}, true},
        {"a device to play on", {"USB Microphone", "default"}, {0}, false},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        listDevices(c.devices, -1, c.inputOnly);
        EmulatorOutputDeviceSettingsWidget page;
        // isVisible needs the parent shown as well, so without this the label would count as
        // invisible in each case.
        page.show();
        auto* label = page.findChild<QLabel*>("noDeviceLabel");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->isVisible(), c.said);
        // The text is there even while the label is hidden; just its visibility changes.
        EXPECT_EQ(label->text(), why);
        EXPECT_EQ(label->wordWrap(), true);
    }

    // A device that turns up by the next listing takes the explanation away.
    listDevices({}, -1);
    EmulatorOutputDeviceSettingsWidget page;
    page.show();
    listDevices({"default"}, 0);
    page.doUpdate();
    EXPECT_EQ(listed(page), QStringList{"default"});
    EXPECT_FALSE(page.findChild<QLabel*>("noDeviceLabel")->isVisible());
}

TEST_F(OutputPageTest, LeavesTheAudioOutputAsItFoundIt)
{
    // Not running: brought up for the listing and released again.
    {
        EmulatorOutputDeviceSettingsWidget page;
        EXPECT_EQ(page.outputDevice(), "default");
        // Tested while the page still exists, so the release must come with the listing and not
        // with the page's destructor.
        EXPECT_EQ(PumpedAudioBackend::current(), nullptr) << "the listing left the library initialised";
    }
    // Running for an emulator: only read.
    AudioOutput<short>* output = AudioOutput<short>::instance();
    output->init();
    output->open("default", 256);
    output->start();
    {
        EmulatorOutputDeviceSettingsWidget page;
        page.doUpdate();
        EXPECT_EQ(page.outputDevice(), "default");
    }
    // The same pointer shows that the output was not replaced, the two flags that it was not shut
    // down or stopped.
    EXPECT_EQ(AudioOutput<short>::instance(), output);
    EXPECT_TRUE(output->isInited());
    EXPECT_TRUE(output->isStarted());
}

TEST_F(OutputPageTest, RefreshPutsTheStoredDeviceBack)
{
    store().setValue(OutputDeviceKey, "pulse");
    listDevices({"Built-in Audio", "pulse", "default"}, 2);
    EmulatorOutputDeviceSettingsWidget page;
    // Changes the page but not the store, which still says "pulse".
    page.findChild<QComboBox*>("outputDeviceComboBox")->setCurrentText("default");
    EXPECT_EQ(page.outputDevice(), "default");
    page.doUpdate();
    EXPECT_EQ(page.outputDevice(), "pulse");
    // The new listing replaces the old rows: three names, not six.
    EXPECT_EQ(listed(page).size(), 3);
}

} // namespace
