/*
 * Checks how the layout settings page turns stored values and box choices into visible rows, box
 * entries, info text and the values its getters return. A test fills the settings store first and
 * then calls make(), which builds the page that reads it; later choices go straight to the combo
 * boxes, found by object name. The tests on changes also count the page's changed signal. Two
 * rules recur: only the rows for the current number of devices are shown, and the two slots never
 * hold the direct connection together.
 */
#include "support/SettingsTestSupport.h"

#include "settings/VellophoneStudio.h"
#include "ui/settings/VellophoneLayoutWidget.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>

using namespace Vellophone_Studio;

namespace {

class LayoutPageTest : public SettingsTest
{
protected:
    // Looks the box up anew on each call, so it works on whichever page make() built last. A wrong
    // name gives null, and the callers use the result unchecked.
    QComboBox* box(const char* name) const { return page->findChild<QComboBox*>(name); }
    // Asks for the hidden flag rather than isVisible(): the page itself is not shown in these
    // tests, so isVisible() would be false for every child.
    bool shown(const char* name) const { return !page->findChild<QWidget*>(name)->isHidden(); }
    QStringList items(const char* name) const
    {
        QStringList texts;
        for (int i = 0; i < box(name)->count(); ++i)
            texts << box(name)->itemText(i);
        return texts;
    }
    QString info() const { return page->findChild<QLabel*>("infoLabel")->text(); }

    // Kept out of SetUp so that a test can fill the store beforehand. A second call replaces the
    // page, which is how one test goes through several stored states.
    void make() { page = std::make_unique<VellophoneLayoutWidget>(); }

    std::unique_ptr<VellophoneLayoutWidget> page;
};

// Each box is listed with its label, so a row that is only half switched fails, and the name
// streamed after the check tells which half.
const char* const kOneDeviceRows[] = {"implementationComboBox", "implementationLabel"};
const char* const kTwoDeviceRows[] = {"playbackComboBox", "playbackLabel", "interactiveComboBox", "interactiveLabel"};

TEST_F(LayoutPageTest, StoredDefaultsShowTheOneDeviceLayout)
{
    make();
    EXPECT_EQ(box("numberOfComboBox")->currentText(), "1");
    EXPECT_EQ(box("implementationComboBox")->currentText(), "Emulator");
    for (const char* name : kOneDeviceRows)
        EXPECT_TRUE(shown(name)) << name;
    for (const char* name : kTwoDeviceRows)
        EXPECT_FALSE(shown(name)) << name;
    EXPECT_TRUE(info().contains("One Vellophone cannot play the song and MIDI at the same time."));
    EXPECT_EQ(page->quantity(), 1);
    EXPECT_EQ(page->vellophone1(), "emulator");
    // The second getter answers even in the one-device layout, with the emulator when nothing is
    // stored.
    EXPECT_EQ(page->vellophone2(), "emulator");
}

TEST_F(LayoutPageTest, EveryBoxOffersTheDirectConnectionAndShowsAStoredOne)
{
    struct Case {
        const char* name;
        // A default-made QVariant stands for a key that is not in the store, which is different
        // from a stored Emulator.
        QVariant quantity, first, second;
        QStringList implementation, playback, interactive;
        QString shownImplementation, shownPlayback, shownInteractive;
        QString vellophone1, vellophone2;
    };
    const QStringList one{"Emulator"};
    const QStringList two{"Emulator", "Vellophone Direct"};
    const QString emulator = "Emulator";
    const QString direct = "Vellophone Direct";
    // In "both direct" the store asks for the direct connection twice. The playback box offers
    // both entries and shows the direct one, the interactive box is left with Emulator alone, and
    // vellophone2() returns Emulator although the stored second value says otherwise.
    const Case cases[] = {
        {"fresh", {}, {}, {}, two, two, two, emulator, emulator, emulator, Emulator, Emulator},
        {"one direct device", 1, VellophoneDirect, {}, two, two, one, direct, direct, emulator, VellophoneDirect,
         Emulator},
        {"direct playback", 2, VellophoneDirect, Emulator, two, two, one, direct, direct, emulator, VellophoneDirect,
         Emulator},
        {"direct interactive", 2, Emulator, VellophoneDirect, two, one, two, emulator, emulator, direct, Emulator,
         VellophoneDirect},
        // Only one direct connection: the playback slot keeps it.
        {"both direct", 2, VellophoneDirect, VellophoneDirect, two, two, one, direct, direct, emulator,
         VellophoneDirect, Emulator},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store. Without clearing, a key that a case leaves unset would still
        // hold the value of the case before it.
        store().clear();
        const std::pair<QString, QVariant> stored[] = {
            {NumberOfVellophonesKey, c.quantity}, {Vellophone1Key, c.first}, {Vellophone2Key, c.second}};
        for (const auto& [key, value] : stored) {
            // Invalid values are skipped rather than written, so that the key stays absent.
            if (value.isValid())
                store().setValue(key, value);
        }
        make();
        EXPECT_EQ(items("implementationComboBox"), c.implementation);
        EXPECT_EQ(items("playbackComboBox"), c.playback);
        EXPECT_EQ(items("interactiveComboBox"), c.interactive);
        EXPECT_EQ(box("implementationComboBox")->currentText(), c.shownImplementation);
        EXPECT_EQ(box("playbackComboBox")->currentText(), c.shownPlayback);
        EXPECT_EQ(box("interactiveComboBox")->currentText(), c.shownInteractive);
        EXPECT_EQ(page->vellophone1(), c.vellophone1);
        EXPECT_EQ(page->vellophone2(), c.vellophone2);
    }

    // From a fresh page the direct connection is chosen in the one-device box as a user does.
    store().clear();
    make();
    // findText returns -1 when the entry is missing; that would deselect the box, and the check
    // below would fail.
    box("implementationComboBox")->setCurrentIndex(box("implementationComboBox")->findText(direct));
    EXPECT_EQ(page->vellophone1(), VellophoneDirect);
}

TEST_F(LayoutPageTest, ChoosingTwoDevicesSwitchesRowsAndTellsTheDialog)
{
    make();
    // Attached after make(), so signals sent while the page was being built are not counted.
    QSignalSpy changed(page.get(), &VellophoneLayoutWidget::changed);
    // Index 1 is the entry for two devices, as quantity() confirms below.
    box("numberOfComboBox")->setCurrentIndex(1);

    EXPECT_EQ(changed.count(), 1);
    for (const char* name : kOneDeviceRows)
        EXPECT_FALSE(shown(name)) << name;
    for (const char* name : kTwoDeviceRows)
        EXPECT_TRUE(shown(name)) << name;
    EXPECT_TRUE(info().contains("No more than one Vellophone Direct is supported."));
    EXPECT_EQ(page->quantity(), 2);

    // vellophone1 now follows the playback box, not the one-device box.
    box("implementationComboBox")->setCurrentIndex(-1);
    EXPECT_EQ(page->vellophone1(), "emulator");
}

TEST_F(LayoutPageTest, ExchangeRuleOffersTheDirectConnectionInOneBoxAtMost)
{
    // A stored direct playback slot: shown chosen, and the interactive box does not offer it.
    store().setValue(NumberOfVellophonesKey, 2);
    store().setValue(Vellophone1Key, VellophoneDirect);
    make();
    EXPECT_EQ(box("playbackComboBox")->currentText(), "Vellophone Direct");
    EXPECT_EQ(page->vellophone1(), "vellophoneDirect");

    struct Step {
        const char* box;
        // Position in the box's current list: 0 is Emulator and 1 is Vellophone Direct. Index 1
        // exists only while the box offers both, so a step may use it only after the other box has
        // let the direct connection go.
        int index;
        QStringList playback;
        QStringList interactive;
        QString vellophone1;
        QString vellophone2;
    };
    const QStringList one{"Emulator"};
    const QStringList two{"Emulator", "Vellophone Direct"};
    // The steps run on one page and each starts from the state the last one left, so their order
    // matters. At the start playback is direct and the interactive box has one entry; step one
    // sets playback to Emulator, the interactive box grows to two entries, and only then can step
    // two choose its index 1.
    const Step steps[] = {
        // Emulator for playback frees the direct connection for the interactive slot.
        {"playbackComboBox", 0, two, two, Emulator, Emulator},
        {"interactiveComboBox", 1, one, two, Emulator, VellophoneDirect},
        {"interactiveComboBox", 0, two, two, Emulator, Emulator},
        // Direct for playback takes it away from the interactive box.
        {"playbackComboBox", 1, two, one, VellophoneDirect, Emulator},
        {"playbackComboBox", 0, two, two, Emulator, Emulator},
        // Direct chosen in the interactive box: the playback box loses it.
        {"interactiveComboBox", 1, one, two, Emulator, VellophoneDirect},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.box) + " " + std::to_string(step.index));
        // A new spy for each step counts that step's signals alone.
        QSignalSpy changed(page.get(), &VellophoneLayoutWidget::changed);
        box(step.box)->setCurrentIndex(step.index);
        // At least one rather than exactly one, since a choice may also alter the entries of the
        // other box.
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(items("playbackComboBox"), step.playback);
        EXPECT_EQ(items("interactiveComboBox"), step.interactive);
        EXPECT_EQ(page->vellophone1(), step.vellophone1);
        EXPECT_EQ(page->vellophone2(), step.vellophone2);
    }
}

TEST_F(LayoutPageTest, StoredCountOutsideOneAndTwoReadsAsOne)
{
    // Covers numbers just below and just above the range, a negative one, and text that is no
    // number. Each write replaces the same key, so nothing needs clearing in between.
    for (const QVariant& stored : {QVariant(0), QVariant(3), QVariant(-7), QVariant("two")}) {
        SCOPED_TRACE(stored.toString().toStdString());
        store().setValue(NumberOfVellophonesKey, stored);
        make();
        EXPECT_EQ(page->quantity(), 1);
        EXPECT_TRUE(shown("implementationComboBox"));
        EXPECT_FALSE(shown("playbackComboBox"));
        EXPECT_TRUE(info().contains("One Vellophone"));
    }
}

TEST_F(LayoutPageTest, ReadsTheStoreOnceAndNeverWritesIt)
{
    make();
    box("numberOfComboBox")->setCurrentIndex(1);
    // The store starts empty in its own folder, so a single key here would mean that building the
    // page or changing a box had saved something.
    EXPECT_TRUE(store().allKeys().isEmpty());
}

} // namespace
