// The settings, project information and player windows as the main window opens them: once each, the
// settings' OK setting the devices up again, the information dialog kept up to date, the title card on
// opening a project that asks for it.
#include "WindowTest.h"

#include "device/PumpedAudioBackend.h"
#include "device/Vellophone.h"
#include "model/BSON.h"
#include "ui/main/MdiArea.h"
#include "ui/player/MediaFiles.h"
#include "ui/player/Player.h"
#include "ui/settings/ProjectInfoDialog.h"
#include "ui/settings/ProjectInfoScreenDialog.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/support/FileDialogAnswer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Drives the tools through the main window's actions and looks for the results among the
// subwindows of its MDI area. A closed dialog is deleted later, so the tests call flushDeletes
// before they look at what is open.
class SettingsToolsTest : public WindowTest
{
protected:
    void trigger(const char* action) { window().findChild<QAction*>(action)->trigger(); }
    // Lists the open tool windows of one type; qobject_cast gives null for the others, which drops
    // them.
    template <typename T>
    QList<T*> open() const
    {
        QList<T*> found;
        for (QMdiSubWindow* sub : mainWindow->area()->subWindowList()) {
            if (auto* widget = qobject_cast<T*>(sub->widget()))
                found << widget;
        }
        return found;
    }
    static void press(QWidget* dialog, QDialogButtonBox::StandardButton which)
    {
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttonBox")->button(which), Qt::LeftButton);
    }
    // deleteLater posts an event that waits for the event loop. Sending just that kind of event
    // now deletes closed dialogs without handling other posted events.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(SettingsToolsTest, SettingsOpenOnceAndOkSetsTheDevicesUp)
{
    shownWindow();
    trigger("actionSettings");
    // The second command must find the open dialog instead of adding another.
    trigger("actionSettings");
    ASSERT_EQ(open<SettingsDialog>().size(), 1);
    SettingsDialog* dialog = open<SettingsDialog>().first();
    dialog->findChild<QComboBox*>("deviceComboBox")->setCurrentText("SEGA Genesis");
    // Kept just to compare addresses; after OK the object may be gone.
    const Vellophone* before = app->vellophone();
    press(dialog, QDialogButtonBox::Ok);
    flushDeletes();

    EXPECT_EQ(store().value("device").toString(), "genesis");
    EXPECT_NE(app->vellophone(), before) << "OK did not set the devices up again";
    EXPECT_TRUE(open<SettingsDialog>().isEmpty());
    // Closed: the next command opens a new one.
    trigger("actionSettings");
    EXPECT_EQ(open<SettingsDialog>().size(), 1);
}

TEST_F(SettingsToolsTest, OkShowsTheUploadButtonOnlyForADirectApexInUse)
{
    shownWindow();
    // The layout as stored (the dialog's layout page shows it and writes it back on OK); the device picked
    // in the dialog.
    struct Case {
        const char* device;
        int quantity;
        const char* first;
        const char* second;
        bool shown;
    };
    const char* const emulator = "emulator";
    const char* const direct = "vellophoneDirect";
    // The button shows when the device is Apex Direct and a slot in use is direct. With quantity
    // 2, emulator and direct show it; with quantity 1 the same slots hide it, since slot 2 is not
    // in use. Plain Apex and Genesis hide it even with a direct slot.
    const Case cases[] = {
        {"Vellophone Apex Direct", 1, direct, emulator, true},
        {"Vellophone Apex Direct", 1, emulator, emulator, false},
        {"Vellophone Apex", 1, direct, emulator, false},
        {"Vellophone Apex Direct", 2, emulator, direct, true},
        {"Vellophone Apex Direct", 2, direct, emulator, true},
        {"Vellophone Apex Direct", 2, emulator, emulator, false},
        {"SEGA Genesis", 2, emulator, direct, false},
        // Slot 2 counts only when two devices are set up.
        {"Vellophone Apex Direct", 1, emulator, direct, false},
    };
    auto* upload = window().findChild<QPushButton*>("uploadButton");
    ASSERT_NE(upload, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device << ", " << c.quantity << " devices, " << c.first << ", "
                                        << c.second);
        // Stored before the dialog opens, because its layout page takes its values from here.
        store().setValue("layout/quantity", c.quantity);
        store().setValue("layout/vellophone1", c.first);
        store().setValue("layout/vellophone2", c.second);
        trigger("actionSettings");
        SettingsDialog* dialog = open<SettingsDialog>().first();
        dialog->findChild<QComboBox*>("deviceComboBox")->setCurrentText(c.device);
        press(dialog, QDialogButtonBox::Ok);
        // Without this the old dialog might still be listed, and first() would give it in the next
        // case.
        flushDeletes();
        // Proves that OK wrote the second slot back unchanged, so the case tests the layout it
        // names.
        ASSERT_EQ(store().value("layout/vellophone2").toString(), c.second);
        EXPECT_EQ(!upload->isHidden(), c.shown);
    }
}

TEST_F(SettingsToolsTest, CancelLeavesTheDevicesAlone)
{
    shownWindow();
    trigger("actionSettings");
    const Vellophone* before = app->vellophone();
    press(open<SettingsDialog>().first(), QDialogButtonBox::Cancel);
    flushDeletes();
    EXPECT_EQ(app->vellophone(), before);
    EXPECT_TRUE(open<SettingsDialog>().isEmpty());
    EXPECT_FALSE(store().contains("device"));
}

TEST_F(SettingsToolsTest, PlayerSeesTheEndOfAnEntryAfterTheDevicesWereSetUpAgain)
{
    shownWindow();
    trigger("actionMediaPlayer");
    trigger("actionMediaPlayer");
    ASSERT_EQ(open<Player>().size(), 1);
    // Opened before the devices are set up again, so this player has to follow the new ones to
    // notice the end of its entry.
    Player* player = open<Player>().first();

    trigger("actionSettings");
    press(open<SettingsDialog>().first(), QDialogButtonBox::Ok);
    flushDeletes();

    QTemporaryDir folder;
    const QString path = folder.filePath("short.pcm");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2205, char(0xE0)));
    // Closing flushes the data, so the player finds the whole file.
    file.close();
    player->openFiles_({path}, true);
    player->playPause();
    ASSERT_TRUE(player->isPlaying());
    pump(8192);
    // Waits, since the end need not have reached the player when pump returns.
    EXPECT_TRUE(waitFor([player] { return !player->isPlaying(); }));
}

TEST_F(SettingsToolsTest, ProjectInfoPushesOneStepAndFollowsTheProject)
{
    shownWindow();
    trigger("actionInfo");
    trigger("actionInfo");
    ASSERT_EQ(open<ProjectInfoDialog>().size(), 1);
    ProjectInfoDialog* dialog = open<ProjectInfoDialog>().first();
    auto* title = dialog->findChild<QLineEdit*>("titleLineEdit");
    title->setText("Green Hill");
    // Counted just before OK, so the test does not depend on steps already on the stack.
    const int steps = undoStack().count();
    press(dialog, QDialogButtonBox::Ok);
    // Deletes the dialog, after which the old pointer must not be used; it is set again below.
    flushDeletes();
    ASSERT_EQ(undoStack().count(), steps + 1);
    EXPECT_EQ(undoStack().undoText(), "set project info");
    EXPECT_EQ(project().info().title(), "Green Hill");
    EXPECT_TRUE(open<ProjectInfoDialog>().isEmpty());

    // While open, every change of the project shows in it; after closing, none reaches it.
    trigger("actionInfo");
    dialog = open<ProjectInfoDialog>().first();
    EXPECT_EQ(dialog->findChild<QLineEdit*>("titleLineEdit")->text(), "Green Hill");
    // Undo announces a change of the project, and the open dialog takes over the empty title.
    undoStack().undo();
    EXPECT_EQ(dialog->findChild<QLineEdit*>("titleLineEdit")->text(), "");
    press(dialog, QDialogButtonBox::Cancel);
    flushDeletes();
    // Redo changes the project once more, now with the dialog deleted.
    undoStack().redo();
    EXPECT_EQ(project().info().title(), "Green Hill");
}

TEST_F(SettingsToolsTest, OpeningAProjectThatAsksShowsItsTitleCard)
{
    shownWindow();
    QTemporaryDir folder;
    // Built and encoded apart from the window, whose own project stays as it is until the file is
    // opened.
    Project saved;
    saved.info().setTitle("Title Card");
    saved.info().setAuthor("Composer");
    saved.showInfoOnOpen(true);
    const QString path = folder.filePath("card.vlp");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(BSON::encode(saved));
    file.close();

    // actionOpen runs the file dialog in its own event loop and returns after it closes. The timer
    // is therefore queued first and fires inside that loop, where the dialog is the active modal
    // widget.
    QTimer::singleShot(0, [path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        chooseInFileDialog(dialog, path);
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    trigger("actionOpen");
    ASSERT_EQ(open<ProjectInfoScreenDialog>().size(), 1);
    ProjectInfoScreenDialog* card = open<ProjectInfoScreenDialog>().first();
    EXPECT_EQ(card->findChild<QLabel*>("titleLabel")->text(), "Title Card");
    EXPECT_EQ(card->findChild<QLabel*>("authorLabel")->text(), "by Composer");

    // The next project replaces it.
    window().preLoad();
    // Lets the closed card go before the list is checked.
    flushDeletes();
    EXPECT_TRUE(open<ProjectInfoScreenDialog>().isEmpty());
}

} // namespace
