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
    QComboBox* box(const char* name) const { return page->findChild<QComboBox*>(name); }
    bool shown(const char* name) const { return !page->findChild<QWidget*>(name)->isHidden(); }
    QStringList items(const char* name) const
    {
        QStringList texts;
        for (int i = 0; i < box(name)->count(); ++i)
            texts << box(name)->itemText(i);
        return texts;
    }
    QString info() const { return page->findChild<QLabel*>("infoLabel")->text(); }

    void make() { page = std::make_unique<VellophoneLayoutWidget>(); }

    std::unique_ptr<VellophoneLayoutWidget> page;
};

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
    EXPECT_EQ(page->vellophone2(), "emulator");
    // Neither two-device box offers the direct connection from here.
    EXPECT_EQ(items("playbackComboBox"), QStringList{"Emulator"});
    EXPECT_EQ(items("interactiveComboBox"), QStringList{"Emulator"});
}

TEST_F(LayoutPageTest, ChoosingTwoDevicesSwitchesRowsAndTellsTheDialog)
{
    make();
    QSignalSpy changed(page.get(), &VellophoneLayoutWidget::changed);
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
    // A stored direct playback slot: the one-item box shows no selection and reads back as direct.
    store().setValue(NumberOfVellophonesKey, 2);
    store().setValue(Vellophone1Key, VellophoneDirect);
    make();
    EXPECT_EQ(box("playbackComboBox")->currentIndex(), -1);
    EXPECT_EQ(page->vellophone1(), "vellophoneDirect");

    struct Step {
        const char* box;
        int index;
        QStringList playback;
        QStringList interactive;
        QString vellophone1;
        QString vellophone2;
    };
    const QStringList one{"Emulator"};
    const QStringList two{"Emulator", "Vellophone Direct"};
    const Step steps[] = {
        // Emulator for playback frees the direct connection for the interactive slot.
        {"playbackComboBox", 0, one, two, Emulator, Emulator},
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
        QSignalSpy changed(page.get(), &VellophoneLayoutWidget::changed);
        box(step.box)->setCurrentIndex(step.index);
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(items("playbackComboBox"), step.playback);
        EXPECT_EQ(items("interactiveComboBox"), step.interactive);
        EXPECT_EQ(page->vellophone1(), step.vellophone1);
        EXPECT_EQ(page->vellophone2(), step.vellophone2);
    }
}

TEST_F(LayoutPageTest, StoredCountOutsideOneAndTwoReadsAsOne)
{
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
    EXPECT_TRUE(store().allKeys().isEmpty());
}

} // namespace
