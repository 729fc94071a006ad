/*
 * Runs the pad dialog against a scripted MIDI input and checks the prompt, the list of hits and
 * what reaches the settings store. Each test gets a fresh store and an open dialog from the
 * fixture. Messages are packed into longs, queued on the backend, read back through the MIDI input
 * and filtered down to channel-10 note-ons, whose note numbers go to the dialog. Accepting writes
 * the dialog's list under the pads key, so the tests compare the prompt and list before a button
 * click and the store after it.
 */
#include "settings/VellophoneStudio.h"
#include "midi/FakeMIDIBackend.h"
#include "midi/MIDIInput.h"
#include "ui/midi/MIDIPadsDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Vellophone_Studio;

namespace {

// Packs status, first and second data byte from the low end up: message(0x99, 40, 100) gives
// 0x642899, and deliver gets the 40 back by shifting right by 8.
long message(int status, int data1, int data2)
{
    return long(status | (data1 << 8) | (data2 << 16));
}

QSettings programSettings()
{
    return QSettings(Organization, Application);
}

// The window's part: a scripted controller on the input, channel-10 note-ons to the open dialog, and the
// pad list stored when the dialog is accepted.
class MIDIPadsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A store of this test's own: the registration's home in the build tree is shared by the tests that
        // ctest runs side by side, and they write the same key.
        ASSERT_TRUE(settingsDir.isValid());
        // Must run before the first QSettings is made, since objects that already exist keep their
        // old path. Where the platform ignores the path for native settings, the next assertion
        // ends the test before anything is written.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        ASSERT_TRUE(programSettings().fileName().startsWith(settingsDir.path())) << "tests must not reach the real settings store";
        ASSERT_FALSE(programSettings().contains(MIDIPadsKey));

        backend = new FakeMIDIBackend;
        backend->addDevice("Pads", true);
        MIDIInput::setBackend(backend);
        MIDIInput::instance()->init();

        // The signal is emitted during the click on OK, so the value can be read as soon as click
        // returns. Cancel emits no accepted and leaves the store alone.
        QObject::connect(&dialog, &QDialog::accepted, [this] {
            QSettings settings = programSettings();
            settings.setValue(MIDIPadsKey, dialog.setting());
        });
        // Unlike exec, open returns at once, which lets the test body go on driving the dialog.
        dialog.open();
    }
    void TearDown() override { MIDIInput::destroy(); }

    void deliver(const QList<long>& messages)
    {
        backend->push(messages);
        // Only the note number is passed on; status bytes such as 0x89 and 0x90 are dropped here,
        // and velocity is not looked at.
        for (long msg : MIDIInput::instance()->read()) {
            if ((msg & 0xFF) == 0x99)
                dialog.pad(quint8((msg >> 8) & 0xFF));
        }
    }

    void click(const char* buttonName)
    {
        auto* button = dialog.findChild<QPushButton*>(buttonName);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void click(QDialogButtonBox::StandardButton which)
    {
        auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    }
    QString labelText() const { return dialog.findChild<QLabel*>("label")->text(); }
    QVariant stored() const { return programSettings().value(MIDIPadsKey); }

    QTemporaryDir settingsDir;
    FakeMIDIBackend* backend = nullptr;
    MIDIPadsDialog dialog;
};

} // namespace

TEST_F(MIDIPadsDialogTest, OpensWaitingForRecord)
{
    EXPECT_EQ(dialog.windowTitle(), "Configure Pads");
    EXPECT_EQ(dialog.objectName(), "MIDIPadsDialog");
    EXPECT_EQ(dialog.size(), QSize(612, 300));
    EXPECT_EQ(labelText(), "Click Record.");
    EXPECT_EQ(dialog.findChild<QLabel*>("label")->font().pointSize(), 24);
    auto* record = dialog.findChild<QPushButton*>("recordButton");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text(), "&Record");
    EXPECT_TRUE(record->isEnabled());
    auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

TEST_F(MIDIPadsDialogTest, RecordsTwoPadsAndOkStoresThem)
{
    // A hit before Record leaves no trace: note 40 would be 28 in the list checked below.
    deliver({message(0x99, 40, 100)});
    click("recordButton");
    EXPECT_EQ(labelText(), "Hit pad 1.");
    EXPECT_FALSE(dialog.findChild<QPushButton*>("recordButton")->isEnabled());

    deliver({message(0x99, 36, 100), message(0x89, 36, 0), message(0x90, 60, 100)});
    EXPECT_EQ(labelText(), "Hit pad 2.");
    // The dialog sees no velocity, so the note-on with velocity 0 has to be held back before
    // deliver's filter for 2e to be listed once.
    deliver({message(0x99, 46, 90), message(0x99, 46, 0)});
    EXPECT_EQ(labelText(), "Hit pad 3.");
    EXPECT_EQ(dialog.setting(), "24,2e");

    click(QDialogButtonBox::Ok);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(stored().toString(), "24,2e");
}

TEST_F(MIDIPadsDialogTest, OkBeforeRecordStoresAnEmptyList)
{
    // A value stored beforehand shows that OK overwrites it with an empty list instead of leaving
    // it.
    programSettings().setValue(MIDIPadsKey, "24,26");
    deliver({message(0x99, 36, 100)});
    click(QDialogButtonBox::Ok);
    EXPECT_TRUE(stored().isValid());
    EXPECT_EQ(stored().toString(), "");
}

TEST_F(MIDIPadsDialogTest, CancelAfterHitsKeepsTheStoredList)
{
    programSettings().setValue(MIDIPadsKey, "24,26");
    click("recordButton");
    deliver({message(0x99, 49, 100), message(0x99, 51, 100)});
    EXPECT_EQ(dialog.setting(), "31,33");
    click(QDialogButtonBox::Cancel);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(stored().toString(), "24,26");
}

TEST_F(MIDIPadsDialogTest, APadHitTwiceIsListedTwiceAndNumberingCountsOn)
{
    click("recordButton");
    for (int note : {36, 36, 127, 0})
        deliver({message(0x99, note, 100)});
    // Notes are written in hex without padding, so 127 becomes 7f and 0 stays a single digit. Note
    // 0 counts as a hit too, which makes four and prompts for the fifth.
    EXPECT_EQ(dialog.setting(), "24,24,7f,0");
    EXPECT_EQ(labelText(), "Hit pad 5.");
}
