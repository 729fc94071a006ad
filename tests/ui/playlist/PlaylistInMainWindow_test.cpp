/*
 * Follows the playlist window through its life inside the real main window: present once shown,
 * filling the right half of the area, not duplicated by the menu action, closed, then opened
 * afresh. A second test emits the widget's own signal and checks the project, so it covers the
 * connection between the two and no mouse handling.
 */
#include "ui/main/MdiArea.h"
#include "ui/playlist/PlaylistWidget.h"
#include "ui/support/WindowTest.h"

#include "model/Project.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QTest>

namespace {

class PlaylistInMainWindowTest : public WindowTest
{
protected:
    QList<PlaylistWidget*> playlists() { return window().findChildren<PlaylistWidget*>(); }
    QAction* viewPlaylist() { return window().findChild<QAction*>(QStringLiteral("actionPlaylist")); }
};

TEST_F(PlaylistInMainWindowTest, OpensOnceInTheRightHalfAndComesBackFromTheViewMenu)
{
    window().resize(1600, 1000);
    shownWindow();
    ASSERT_EQ(playlists().size(), 1);
    PlaylistWidget* playlist = playlists().first();
    auto* frame = qobject_cast<QMdiSubWindow*>(playlist->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Playlist"));
    const int half = window().area()->frameGeometry().width() / 2;
    EXPECT_EQ(frame->geometry().left(), half);
    EXPECT_EQ(frame->geometry().width(), half);

    ASSERT_TRUE(viewPlaylist()->isEnabled());
    viewPlaylist()->trigger();
    EXPECT_EQ(playlists().size(), 1);

    frame->close();
    // The widget can still be found until its deletion has gone through, so the test waits;
    // neither earlier pointer is used after this.
    ASSERT_TRUE(waitFor([&] { return playlists().isEmpty(); }));
    // Refreshes after the window went reach nothing.
    window().doUpdate();
    window().frame();
    viewPlaylist()->trigger();
    ASSERT_EQ(playlists().size(), 1);
    EXPECT_TRUE(playlists().first()->isVisible());
}

TEST_F(PlaylistInMainWindowTest, APatternClickedInTheColumnBecomesTheFrontPattern)
{
    shownWindow();
    PlaylistWidget* playlist = playlists().value(0);
    ASSERT_NE(playlist, nullptr);
    // The signal counts patterns from 1 and the project from 0, so 3 selects index 2.
    emit playlist->patternClicked(3);
    EXPECT_EQ(project().frontPattern(), 2);
}

} // namespace
