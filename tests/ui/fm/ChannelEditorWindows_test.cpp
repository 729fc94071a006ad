// Channel editor windows in the main window: what opens for which channel type, titles, replacing and
// closing, and the FM Globals tool.
#include "support/FMEditorFixture.h"

#include "commands/ChannelCommands.h"
#include "commands/ChannelSettingsCommands.h"
#include "model/Track.h"
#include "ui/fm/FMGlobalsWidget.h"
#include "ui/fm/PianoWidget.h"
#include "ui/main/MdiArea.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Adds a lookup by channel type to the shared fixture. The tests act through window(), project()
// and undoStack(), and find an editor's sub-window with windowsOf(), which takes the channel's
// index.
class ChannelEditorWindowsTest : public FMEditorFixture
{
protected:
    // Returns the lowest index of that type. If there is none, it records a non-fatal failure and
    // returns -1, so the calling test carries on with -1 as its channel.
    int firstChannelOf(Channel::Type type)
    {
        for (int i = 0; i < project().channelCount(); ++i) {
            if (project().getChannel(i).type() == type)
                return i;
        }
        ADD_FAILURE() << "no channel of type " << type;
        return -1;
    }
};

TEST_F(ChannelEditorWindowsTest, AToneChannelOpensNothing)
{
    const int tone = firstChannelOf(Channel::TONE);
    // Counting before and after also catches a new window that windowsOf() would not list under
    // this channel.
    const int before = window().area()->subWindowList().size();
    window().channelSelected(tone);
    EXPECT_TRUE(windowsOf(tone).isEmpty());
    EXPECT_EQ(window().area()->subWindowList().size(), before);
}

TEST_F(ChannelEditorWindowsTest, FMChannelOpensItsTitledEditorOnItsOwnSettings)
{
    OPNWidgetWindow* editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    MdiSubWindow* sub = windowsOf(0).value(0);
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("Lead: FM"));
    EXPECT_EQ(window().area()->activeSubWindow(), sub);
    // Compares addresses, not values: the editor works on the project's own settings object, not
    // on a copy.
    EXPECT_EQ(editor->editor()->settings(), &patch(0));

    // The title follows a rename at the next full refresh.
    undoStack().push(new SetChannelNameCommand(&window(), project().getChannel(0), QStringLiteral("Bass")));
    // The same sub-window pointer is read again, so the title changes in place and no new window
    // is needed.
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("Bass: FM"));

    // In windows the editor keeps its own size.
    EXPECT_EQ(sub->layout()->sizeConstraint(), QLayout::SetFixedSize);
}

TEST_F(ChannelEditorWindowsTest, SelectingAgainReplacesTheEditor)
{
    QPointer<OPNWidgetWindow> first = openEditor(0);
    // A QPointer turns null when its object is destroyed; the wait below detects the closing that
    // way. A plain pointer would dangle and tell nothing.
    QPointer<MdiSubWindow> firstSub = windowsOf(0).value(0);
    ASSERT_FALSE(first.isNull());
    QPointer<OPNWidgetWindow> second = openEditor(0);
    // The old window need not be gone when openEditor() returns, so its end is waited for before
    // the windows are counted.
    EXPECT_TRUE(waitFor([&] { return firstSub.isNull(); })) << "the old window closes";
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(first.data(), second.data());
    EXPECT_EQ(windowsOf(0).size(), 1);

    // Another channel's editor stands beside it.
    QPointer<OPNWidgetWindow> other = openEditor(1);
    ASSERT_FALSE(other.isNull());
    EXPECT_EQ(windowsOf(0).size(), 1);
    EXPECT_EQ(windowsOf(1).size(), 1);
}

TEST_F(ChannelEditorWindowsTest, DeletingOrRetypingTheChannelClosesItsEditor)
{
    QPointer<OPNWidgetWindow> editor = openEditor(0);
    ASSERT_FALSE(editor.isNull());
    // Pushing onto a QUndoStack runs the command at once, so the channel is already deleted when
    // the wait starts.
    undoStack().push(new DeleteChannelCommand(&window(), project().getChannel(0), 0));
    EXPECT_TRUE(waitFor([&] { return editor.isNull(); }));
    EXPECT_TRUE(windowsOf(0).isEmpty());
    // Puts the channel back at index 0, which the second half of the test opens again.
    undoStack().undo();

    editor = openEditor(0);
    ASSERT_FALSE(editor.isNull());
    undoStack().push(new SetChannelTypeCommand(&window(), project().getChannel(0), Channel::SSG));
    EXPECT_TRUE(waitFor([&] { return editor.isNull(); }));

    // Undo of the type change brings FM settings back, but as another object than the closed editor had:
    // a new editor is opened on them.
    undoStack().undo();
    editor = openEditor(0);
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(editor->editor()->settings(), &patch(0));
}

TEST_F(ChannelEditorWindowsTest, EditorsRefreshAfterEverySettingsCommand)
{
    OPNWidgetWindow* editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    FMChannelSettings changed = patch();
    changed.algorithm().setAlgorithm(5);
    // The command takes the stored settings and the changed copy. Nothing here calls doUpdate(),
    // so the label can show 5 only if running the command refreshes the open editor.
    undoStack().push(new SetFMChannelSettingsCommand(&window(), patch(), changed));
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("algorithmLabel"))->text(), QStringLiteral("5"));
}

TEST_F(ChannelEditorWindowsTest, KeyboardKeysLeaveTheWindowWithVelocityHundred)
{
    OPNWidgetWindow* editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    QSignalSpy pressed(editor, &OPNWidgetWindow::keyPressed);
    QSignalSpy released(editor, &OPNWidgetWindow::keyReleased);
    auto* piano = editor->findChild<PianoWidget*>(QStringLiteral("pianoWidget"));
    ASSERT_NE(piano, nullptr);
    ASSERT_GE(piano->height(), 192);
    const QPoint onKey(20, piano->height() - 20);
    // The expected key is asked of the widget itself, so the test does not depend on which octaves
    // are in view.
    const int key = piano->keyAt(onKey);
    QTest::mousePress(piano, Qt::LeftButton, {}, onKey);
    QTest::mouseRelease(piano, Qt::LeftButton, {}, onKey);
    // Fatal, because the next lines index the first recorded signal; the same holds for the
    // release.
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0][0].toInt(), key);
    EXPECT_EQ(pressed[0][1].toInt(), 100);
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released[0][0].toInt(), key);

    // A MIDI key shows on the keyboard without leaving it again.
    editor->pressKey(60);
    EXPECT_TRUE(piano->heldKeys().contains(60));
    editor->releaseKey(60);
    EXPECT_FALSE(piano->heldKeys().contains(60));
    EXPECT_EQ(pressed.size(), 1);
}

TEST_F(ChannelEditorWindowsTest, MIDIKeysLightTheKeyboardOfTheEditorInFront)
{
    OPNWidgetWindow* lead = openEditor(0);
    OPNWidgetWindow* second = openEditor(1);
    ASSERT_NE(lead, nullptr);
    ASSERT_NE(second, nullptr);
    auto* leadKeys = lead->findChild<PianoWidget*>(QStringLiteral("pianoWidget"));
    auto* secondKeys = second->findChild<PianoWidget*>(QStringLiteral("pianoWidget"));
    // Packs a short MIDI message into one number: status in the lowest byte, then key, then
    // velocity. Note-on 0x90 with key 64 and velocity 90 gives 0x5A4090.
    const auto midiKey = [this](int status, int key, int velocity) {
        window().handleMIDIMessage(long(status | (key << 8) | (velocity << 16)));
    };
    // Reads the recording back as pairs of key and velocity, in the order the track holds its
    // items.
    const auto sounded = [this] {
        QList<QPair<int, int>> keys;
        for (const Track::Item* item : app->recording().items())
            keys.append({item->note().key(), item->note().velocity()});
        return keys;
    };
    // Recording must run before the first key, since the check at the end reads the notes from it.
    app->record();

    // The editor of channel 1 was opened last, so channel 0's window is brought to the front
    // explicitly.
    window().area()->setActiveSubWindow(windowsOf(0).value(0));
    midiKey(0x90, 64, 90);
    EXPECT_EQ(leadKeys->heldKeys(), QList<int>({64}));
    EXPECT_TRUE(secondKeys->heldKeys().isEmpty()) << "only the window in front shows the key";
    // The other editor comes to the front while the key is held: the release still lets it go.
    window().area()->setActiveSubWindow(windowsOf(1).value(0));
    // Sent while channel 1's window is in front. If a release went only to the front editor, key
    // 64 would stay lit on the lead keyboard.
    midiKey(0x80, 64, 0);
    EXPECT_TRUE(leadKeys->heldKeys().isEmpty());

    // A key beyond the visible octaves brings its octave into view; a note-on of velocity 0 ends it.
    ASSERT_LT(secondKeys->keyAt(QPoint(secondKeys->width() - 1, 0)), 127);
    midiKey(0x90, 127, 80);
    EXPECT_EQ(secondKeys->heldKeys(), QList<int>({127}));
    // 127 divided by 12 is 10 with remainder 7, so the key lies in octave 10, counted from 0.
    EXPECT_EQ(secondKeys->firstOctave(), 10);
    midiKey(0x90, 127, 0);
    EXPECT_TRUE(secondKeys->heldKeys().isEmpty());

    // With no editor in front no keyboard lights.
    window().area()->setActiveSubWindow(nullptr);
    midiKey(0x90, 60, 70);
    EXPECT_TRUE(leadKeys->heldKeys().isEmpty());
    EXPECT_TRUE(secondKeys->heldKeys().isEmpty());
    midiKey(0x80, 60, 0);

    // The keys sounded while they lit.
    EXPECT_EQ(sounded().mid(0, 2), (QList<QPair<int, int>>{{64, 90}, {127, 80}}));
    app->stop();
}

TEST_F(ChannelEditorWindowsTest, FileMenuCloseClosesTheSubWindow)
{
    OPNWidgetWindow* editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    QPointer<MdiSubWindow> sub = windowsOf(0).value(0);
    auto* menuBar = editor->findChild<QMenuBar*>(QStringLiteral("menubar"));
    ASSERT_NE(menuBar, nullptr);
    // A native menu bar would move to the system's bar on macOS; this one has to stay inside the
    // sub-window.
    EXPECT_FALSE(menuBar->isNativeMenuBar());
    QAction* close = editor->findChild<QAction*>(QStringLiteral("actionClose"));
    ASSERT_NE(close, nullptr);
    close->trigger();
    EXPECT_TRUE(waitFor([&] { return sub.isNull(); }));
    EXPECT_TRUE(windowsOf(0).isEmpty());
}

TEST_F(ChannelEditorWindowsTest, NewPatchIsOneUndoStep)
{
    OPNWidgetWindow* editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    // Written straight into the model, past the undo stack, so that the count of 1 below belongs
    // to the New action alone.
    patch().algorithm().setAlgorithm(2);
    patch().operators()[1].setMul(9);
    // A copy by value; a reference would follow the reset and make the comparison after undo
    // meaningless.
    const FMChannelSettings before = patch();
    editor->findChild<QAction*>(QStringLiteral("actionNew"))->trigger();
    EXPECT_EQ(patch(), FMChannelSettings());
    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(patch(), before);
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("algorithmLabel"))->text(), QStringLiteral("2"));
}

TEST_F(ChannelEditorWindowsTest, FMGlobalsEditsTheProjectLfoMode)
{
    // Tools > Globals > FM.
    auto* action = window().findChild<QAction*>(QStringLiteral("actionFMGlobals"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());
    // Sets a known starting mode without a command, so undo has 0 to return to and the stack stays
    // empty.
    project().setLFOMode(0);
    action->trigger();
    auto* globals = window().findChild<FMGlobalsWidget*>();
    ASSERT_NE(globals, nullptr);
    QMdiSubWindow* sub = window().area()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("FM Globals"));

    auto* combo = globals->findChild<QComboBox*>(QStringLiteral("modeComboBox"));
    // Qt reports an index set by code just like one picked by the user, so this pushes the
    // command. The index is the mode: entry 6 stores mode 6.
    combo->setCurrentIndex(6);
    EXPECT_EQ(project().lfoMode(), 6);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("edit LFO mode"));
    undoStack().undo();
    EXPECT_EQ(project().lfoMode(), 0);
    EXPECT_EQ(combo->currentIndex(), 0) << "the open window shows the restored mode";
    // count() includes undone commands. The edit stays on the stack, and the redo at the end of
    // the test depends on it.
    EXPECT_EQ(undoStack().count(), 1);

    // Asked again, the one window comes to the front.
    const int windows = window().area()->subWindowList().size();
    action->trigger();
    EXPECT_EQ(window().area()->subWindowList().size(), windows);
    EXPECT_EQ(window().findChildren<FMGlobalsWidget*>().size(), 1);

    // Closed, it takes no more refreshes.
    QPointer<FMGlobalsWidget> gone = globals;
    sub->close();
    EXPECT_TRUE(waitFor([&] { return gone.isNull(); }));
    // Runs the command again with the widget destroyed: the mode must still change, and the
    // refresh must not reach the dead widget.
    undoStack().redo();
    EXPECT_EQ(project().lfoMode(), 6);
}

} // namespace
