// The channel and pattern operations that the edit commands call: the editor windows stay with their
// channels, close with them, and are titled after them.
#include "WindowTest.h"

#include "model/Pattern.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/transport/TopWidget.h"
#include "model/ChannelSettings.h"

#include <QPointer>

class ChannelOperationsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        shownWindow();
        window().loadEmptyTemplate();
        // The template leaves no channels, so these five take indexes 0 to 4, which the tests
        // below use as plain numbers.
        for (const char* name : {"Lead", "Bass", "Pad", "Drums", "Echo"}) {
            project().addChannel();
            project().getChannel(project().channelCount() - 1).setName(QString::fromLatin1(name));
        }
    }
    // An editor window of the channel, listed as the channel's editors list themselves.
    QPointer<MdiSubWindow> openEditor(int channel)
    {
        auto* sub = new MdiSubWindow(window().area());
        // Closing such a window also deletes it, which turns the returned QPointer null. The tests
        // recognise a closed editor by that.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWidget(new QWidget);
        window().area()->addSubWindow(sub);
        sub->show();
        window().addChannelWindow(channel, sub);
        return sub;
    }
    // value() gives an empty list for a channel without windows.
    QList<MdiSubWindow*> windowsOf(int channel) { return window().channelWindows().value(channel); }
};

TEST_F(ChannelOperationsTest, DeletingAChannelClosesItsWindowsAndMovesTheLaterOnesDown)
{
    QPointer<MdiSubWindow> ofBass = openEditor(1);
    QPointer<MdiSubWindow> ofDrums = openEditor(3);
    ChannelTracks tracks;
    const Channel removed = window().deleteChannel(1, &tracks);
    EXPECT_EQ(removed.name(), QStringLiteral("Bass"));
    // Deletion on close is deferred to the event loop, so the pointer has to be waited for.
    EXPECT_TRUE(waitFor([&] { return ofBass.isNull(); }));
    // Drums moved from index 3 to 2 when Bass went, and its window must be listed under the new
    // index, leaving nothing at the old one.
    EXPECT_EQ(windowsOf(2), QList<MdiSubWindow*>{ofDrums.data()});
    EXPECT_TRUE(windowsOf(3).isEmpty());

    // The title is checked after an update, and follows the channel's name.
    window().doUpdate();
    EXPECT_EQ(ofDrums->windowTitle(), QStringLiteral("Drums: Window"));

    // Undo puts the channel back: the later windows go up with their channel again.
    window().addChannel(1, removed, tracks);
    EXPECT_EQ(project().getChannel(1).name(), QStringLiteral("Bass"));
    // Drums is at index 3 again. Index 2 is Pad, which never had an editor.
    EXPECT_EQ(windowsOf(3), QList<MdiSubWindow*>{ofDrums.data()});
    EXPECT_TRUE(windowsOf(2).isEmpty());
}

TEST_F(ChannelOperationsTest, MovingAChannelTakesItsWindowsAlong)
{
    QPointer<MdiSubWindow> ofPad = openEditor(2);
    window().moveChannelUp(2);
    EXPECT_EQ(project().getChannel(1).name(), QStringLiteral("Pad"));
    // Pad is now at index 1 and its window is listed there. Moving it down restores the first
    // state.
    EXPECT_EQ(windowsOf(1), QList<MdiSubWindow*>{ofPad.data()});
    window().moveChannelDown(1);
    EXPECT_EQ(windowsOf(2), QList<MdiSubWindow*>{ofPad.data()});

    // At the ends nothing moves.
    window().moveChannelUp(0);
    window().moveChannelDown(4);
    EXPECT_EQ(project().getChannel(0).name(), QStringLiteral("Lead"));
    EXPECT_EQ(project().getChannel(4).name(), QStringLiteral("Echo"));
    EXPECT_EQ(windowsOf(2), QList<MdiSubWindow*>{ofPad.data()});
}

TEST_F(ChannelOperationsTest, AChannelOfANewTypeLosesItsEditors)
{
    QPointer<MdiSubWindow> ofLead = openEditor(0);
    const int before = doUpdates();
    window().setChannelType(0, Channel::FM, nullptr, nullptr);
    EXPECT_EQ(project().getChannel(0).type(), Channel::FM);
    EXPECT_TRUE(waitFor([&] { return ofLead.isNull(); }));
    EXPECT_TRUE(windowsOf(0).isEmpty());
    // The change of type must refresh the window exactly once.
    EXPECT_EQ(doUpdates(), before + 1);
}

TEST_F(ChannelOperationsTest, PatternOperationsRefresh)
{
    const qsizetype patterns = project().patterns().size();
    ASSERT_GE(patterns, 3);
    const int before = doUpdates();
    // These two moves swap the same neighbours and swap them back, so the order is unchanged
    // before the deletion.
    window().movePatternUp(1);
    window().movePatternDown(0);
    QList<Playlist::Item*> items;
    // The deleted pattern is handed over together with the playlist items collected in the list;
    // inserting it needs both.
    Pattern* taken = window().deletePattern(1, items);
    ASSERT_NE(taken, nullptr);
    window().insertPattern(1, taken, items);
    EXPECT_EQ(project().patterns().size(), patterns);
    EXPECT_EQ(project().patterns().at(1), taken);
    // Two moves, a deletion and an insertion, with one refresh each.
    EXPECT_EQ(doUpdates(), before + 4);
}

TEST_F(ChannelOperationsTest, StatusAndVolumeGoWhereTheCommandsLookForThem)
{
    window().setStatusMessage(QStringLiteral("Opened song.vlp."));
    EXPECT_EQ(window().topWidget()->statusMessage(), QStringLiteral("Opened song.vlp."));
    window().setChannelVolume(2, 40);
    EXPECT_EQ(window().getChannelVolume(2), 40);
    // The volume must reach the channel's settings, not just the window's own getter.
    EXPECT_EQ(project().getChannel(2).settings()->volume(), 40);
    EXPECT_EQ(window().channels(), 5);
}
