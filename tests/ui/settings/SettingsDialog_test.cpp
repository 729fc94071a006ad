/*
 * Checks the settings dialog as a whole: its pages together, the changes one page causes in
 * another, and what OK, Cancel and closing do to the store. The dialog takes its values from the
 * store when it is built, so the tests store first and call make() afterwards. OK writes the
 * values of the pages, then emits done; Cancel and closing write nothing. The layout decides
 * whether the emulator pages show and whether they use the form for two devices.
 */
#include "support/SettingsTestSupport.h"

#include "settings/VellophoneStudio.h"
#include "ui/settings/SettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace Vellophone_Studio;

namespace {

class SettingsDialogTest : public SettingsTest
{
protected:
    // Shows the dialog because the tests click its buttons and look at isVisible. Calling it again
    // deletes the previous dialog and its widgets.
    void make()
    {
        dialog = std::make_unique<SettingsDialog>();
        dialog->show();
    }
    // Asks for the widget's own hidden flag, so the result does not depend on the dialog being
    // open.
    bool shown(const char* name) const { return !dialog->findChild<QWidget*>(name)->isHidden(); }
    template <typename T>
    T* child(const char* name) const
    {
        T* widget = dialog->findChild<T*>(name);
        // EXPECT rather than ASSERT, because ASSERT leaves with a plain return and this function
        // returns a value. After a failure the caller gets null.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void press(QDialogButtonBox::StandardButton which)
    {
        QTest::mouseClick(child<QDialogButtonBox>("buttonBox")->button(which), Qt::LeftButton);
    }
    // The stored text of a key: a bool reads "true", a number its digits, text itself.
    static QString stored(const QString& key) { return store().value(key).toString(); }

    std::unique_ptr<SettingsDialog> dialog;
};

TEST_F(SettingsDialogTest, Form)
{
    make();
    EXPECT_EQ(dialog->windowTitle(), "Settings");
    EXPECT_EQ(child<QGroupBox>("playbackGroupBox")->title(), "VGM Device Profile");
    EXPECT_EQ(child<QGroupBox>("layoutGroupBox")->title(), "Vellophone Layout");
    EXPECT_EQ(child<QGroupBox>("outputDeviceGroupBox")->title(), "Emulator Output Device");
    EXPECT_EQ(child<QGroupBox>("emuAdjustmentsGroupBox")->title(), "Emulation Adjustments");
    EXPECT_EQ(child<QDialogButtonBox>("buttonBox")->standardButtons(),
              QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

TEST_F(SettingsDialogTest, EmulatorPagesFollowTheStoredLayout)
{
    struct LayoutCase {
        int quantity;
        QString first;
        QString second;
        bool emulatorPages;
        bool dual;
    };
    // The emulator pages need an emulator in a slot that is in use: with quantity 1 the second
    // slot is ignored, so direct plus emulator hides them, while quantity 2 shows them. The dual
    // form needs two emulators.
    const LayoutCase cases[] = {
        {1, Emulator, Emulator, true, false},
        {2, Emulator, Emulator, true, true},
        {1, VellophoneDirect, Emulator, false, false},
        {2, VellophoneDirect, Emulator, true, false},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.quantity) + " " + c.first.toStdString() + " " + c.second.toStdString());
        store().clear();
        store().setValue(NumberOfVellophonesKey, c.quantity);
        store().setValue(Vellophone1Key, c.first);
        store().setValue(Vellophone2Key, c.second);
        make();
        EXPECT_EQ(shown("outputDeviceGroupBox"), c.emulatorPages);
        EXPECT_EQ(shown("emuAdjustmentsGroupBox"), c.emulatorPages);
        if (c.emulatorPages) {
            EXPECT_EQ(child<QLabel>("playbackReadBufferSizeLabel")->text(),
                      c.dual ? "Playback read buffer size:" : "Read buffer size:");
            EXPECT_EQ(shown("interactiveReadBufferSizeSpinBox"), c.dual);
        }
    }
}

TEST_F(SettingsDialogTest, ChangingTheLayoutUpdatesThePagesAndRefreshesTheDeviceList)
{
    store().setValue(OutputDeviceKey, "Built-in Audio");
    make();
    auto* device = child<QComboBox>("outputDeviceComboBox");
    // Chosen but not confirmed, so the store still names the other device.
    device->setCurrentText("default");

    // Index 1 means two devices. Neither slot is stored, so both count as emulators and the form
    // becomes dual.
    child<QComboBox>("numberOfComboBox")->setCurrentIndex(1);
    EXPECT_EQ(child<QLabel>("playbackReadBufferSizeLabel")->text(), "Playback read buffer size:");
    EXPECT_TRUE(shown("interactiveReadBufferSizeSpinBox"));
    // A choice not yet confirmed with OK gives way to the stored device.
    EXPECT_EQ(device->currentText(), "Built-in Audio");

    child<QComboBox>("numberOfComboBox")->setCurrentIndex(0);
    EXPECT_EQ(child<QLabel>("playbackReadBufferSizeLabel")->text(), "Read buffer size:");
    EXPECT_FALSE(shown("interactiveReadBufferSizeSpinBox"));
}

TEST_F(SettingsDialogTest, OkStoresFourteenValuesWithTheirTypesAndReportsOnce)
{
    make();
    // This done is the dialog's own signal, which hides QDialog::done(int).
    QSignalSpy done(dialog.get(), &SettingsDialog::done);
    child<QComboBox>("deviceComboBox")->setCurrentText("ASCII MSX2");
    child<QSpinBox>("bassSpinBox")->setValue(-20);
    child<QComboBox>("outputDeviceComboBox")->setCurrentText("Built-in Audio");
    press(QDialogButtonBox::Ok);

    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    // Three values are chosen: device, bass and output. Choosing MSX2 also sets the strategy to
    // none and turns its three flags off; the rest are defaults, written although nobody touched
    // them.
    const QMap<QString, QString> expected{
        {EqualizerBassKey, "-20"},
        {EqualizerTrebleKey, "0"},
        {AudioBufferSizeKey, "1024"},
        {ReadBufferSizeKey, "1"},
        {InteractiveReadBufferSizeKey, "1"},
        {IsVellophoneKey, "false"},
        {DeviceKey, "msx2"},
        {PCMStrategyKey, "none"},
        {DiscretePCMKey, "false"},
        {UsePCMSRAMKey, "false"},
        {NumberOfVellophonesKey, "1"},
        {Vellophone1Key, "emulator"},
        {Vellophone2Key, "emulator"},
        {OutputDeviceKey, "Built-in Audio"},
    };
    QStringList keys = store().allKeys();
    keys.sort();
    QStringList expectedKeys = expected.keys();
    expectedKeys.sort();
    // Comparing the sorted keys finds extra ones too, which the loop over the expected values
    // would miss.
    EXPECT_EQ(keys, expectedKeys);
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(stored(it.key()), it.value()) << it.key().toStdString();
}

TEST_F(SettingsDialogTest, OkWritesTheSettingsBeforeReportingDone)
{
    make();
    child<QComboBox>("deviceComboBox")->setCurrentText("SEGA Genesis");
    QString seen;
    // Reads the store at the moment of the signal; were it written afterwards, seen would stay
    // empty.
    QObject::connect(dialog.get(), &SettingsDialog::done, [&] { seen = stored(DeviceKey); });
    press(QDialogButtonBox::Ok);
    EXPECT_EQ(seen, "genesis");
}

TEST_F(SettingsDialogTest, HiddenEmulatorPagesStillWriteWhatTheyHold)
{
    // One direct device and no emulator in use, which hides the emulator pages.
    store().setValue(Vellophone1Key, VellophoneDirect);
    store().setValue(EqualizerTrebleKey, 40);
    store().setValue(ReadBufferSizeKey, 3);
    make();
    ASSERT_FALSE(shown("emuAdjustmentsGroupBox"));
    press(QDialogButtonBox::Ok);
    // As many keys as with visible pages, so a later change of layout finds these values again.
    EXPECT_EQ(store().allKeys().size(), 14);
    EXPECT_EQ(stored(EqualizerTrebleKey), "40");
    EXPECT_EQ(stored(ReadBufferSizeKey), "3");
    EXPECT_EQ(stored(Vellophone1Key), "vellophoneDirect");
    EXPECT_EQ(stored(Vellophone2Key), "emulator");
}

TEST_F(SettingsDialogTest, CancelAndClosingStoreNothing)
{
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "close");
        make();
        QSignalSpy done(dialog.get(), &SettingsDialog::done);
        child<QComboBox>("deviceComboBox")->setCurrentText("SEGA Genesis");
        child<QComboBox>("numberOfComboBox")->setCurrentIndex(1);
        if (cancel)
            press(QDialogButtonBox::Cancel);
        else
            dialog->close();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(done.count(), 0);
        EXPECT_TRUE(store().allKeys().isEmpty());
    }
}

} // namespace
