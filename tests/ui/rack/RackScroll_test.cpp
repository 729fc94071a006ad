// A rack longer than the editor area: its rows scroll inside its sub-window, which never reaches past the
// area, grows and shrinks with the rows up to that height, and follows the keyboard focus.
#include "support/RackTest.h"

#include "model/Channel.h"
#include "model/Project.h"
#include "ui/main/MdiArea.h"
#include "ui_ChannelWidget.h"
#include "ui_ChannelsWidget.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

class RackScrollTest : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        // A usual laptop screen: the editor area has room for about a dozen rows.
        window().resize(1280, 720);
        shownWindow();
        ASSERT_TRUE(waitFor([&] { return window().channelRack() != nullptr; }));
    }

    QWidget& areaViewport() { return *window().area()->viewport(); }
    QMdiSubWindow& rackWindow() { return *subWindowOf(&rack()); }

    // What a user sees of the widget: its rectangle clipped by every widget around it up to the editor area.
    QRect seenPart(const QWidget* widget)
    {
        QRect seen = widget->rect();
        QPoint offset;
        for (const QWidget* inner = widget; inner; inner = inner->parentWidget()) {
            seen &= inner->rect().translated(offset);
            if (inner == &areaViewport())
                break;
            offset -= inner->pos();
        }
        return seen;
    }
    bool wholeInSight(const QWidget* widget) { return seenPart(widget).size() == widget->size(); }

    // Runs what the last change left queued: rows shown, layouts and sub-windows resized in turn.
    static void settle()
    {
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    // The rack's own scroll area, as any user of the program reaches it; null when the rack has none.
    QScrollArea* scroller(QWidget* row)
    {
        for (QWidget* up = row->parentWidget(); up && up != &rack(); up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up))
                return area;
        }
        return nullptr;
    }

    bool rackInsideTheArea()
    {
        return areaViewport().rect().contains(rackWindow().geometry());
    }
};

TEST_F(RackScrollTest, EveryRowOfTheEighteenChannelTemplateCanBeScrolledTo)
{
    window().loadFM2RhythmSSGTemplate();
    ASSERT_EQ(project().channelCount(), 18);
    ASSERT_EQ(project().getChannel(17).name(), "Noise");
    ASSERT_EQ(rack().rows().size(), 18);
    settle();
    EXPECT_TRUE(rackInsideTheArea()) << rackWindow().height() << " in " << areaViewport().height();

    ChannelWidget* noise = rack().rows().last();
    ASSERT_TRUE(noise->isVisible());
    QScrollArea* rows = scroller(noise);
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(rows->verticalScrollBar()->isVisible());
    EXPECT_GT(rows->verticalScrollBar()->maximum(), 0);
    // Rows hidden under the area's edge at first, each brought whole into sight by scrolling.
    EXPECT_FALSE(wholeInSight(noise));
    for (ChannelWidget* row : rack().rows()) {
        rows->ensureWidgetVisible(row, 0, 0);
        EXPECT_TRUE(wholeInSight(row)) << row->index();
    }
    EXPECT_GT(rows->verticalScrollBar()->value(), 0);

    // Once shown, the Noise row answers a click as any other.
    QTest::mouseClick(noise->form()->pushButton, Qt::LeftButton);
    EXPECT_EQ(rack().activeChannel(), 17);
    settle();
    EXPECT_TRUE(rackInsideTheArea());
}

TEST_F(RackScrollTest, AReopenedRackShowsEveryRowAndScrolls)
{
    window().loadFM2RhythmSSGTemplate();
    settle();
    rackWindow().close();
    settle();
    ASSERT_EQ(window().channelRack(), nullptr);
    window().showChannelsWindow();
    settle();
    ASSERT_NE(window().channelRack(), nullptr);
    ASSERT_EQ(rack().rows().size(), 18);
    for (ChannelWidget* row : rack().rows())
        EXPECT_TRUE(row->isVisible()) << row->index();
    EXPECT_GT(rack().rowsArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(rackInsideTheArea()) << rackWindow().height() << " in " << areaViewport().height();
}

TEST_F(RackScrollTest, TheRackGrowsWithItsRowsUpToTheAreaAndShrinksBack)
{
    openRack(2);
    settle();
    ASSERT_EQ(rack().rows().size(), 2);
    ASSERT_TRUE(rack().rows().last()->isVisible());
    const int small = rackWindow().height();
    QScrollBar* bar = rack().rowsArea()->verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(bar->isVisible());

    // One row more: the window takes its height, and nothing scrolls yet.
    QTest::mouseClick(rack().form()->addButton, Qt::LeftButton);
    settle();
    ASSERT_GT(rackWindow().height(), small);
    const int row = rackWindow().height() - small;
    EXPECT_EQ(bar->maximum(), 0);

    // Many more: the window stops at the area's height and the rows scroll, the last reachable.
    const int added = areaViewport().height() / row + 4;
    for (int index = 0; index < added; ++index)
        QTest::mouseClick(rack().form()->addButton, Qt::LeftButton);
    ASSERT_EQ(rack().rows().size(), 3 + added);
    settle();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(rackInsideTheArea()) << rackWindow().height() << " in " << areaViewport().height();
    EXPECT_GT(rackWindow().height(), areaViewport().height() - row);
    rack().showRow(rack().rows().size() - 1);
    EXPECT_TRUE(wholeInSight(rack().rows().last()));

    // Undone, the rows go, the bar with them, and the window is as small as before.
    while (undoStack().canUndo())
        undoStack().undo();
    ASSERT_EQ(rack().rows().size(), 2);
    settle();
    EXPECT_EQ(rackWindow().height(), small);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(RackScrollTest, ASmallerMainWindowShrinksTheRackAndALargerOneGivesRoomBack)
{
    window().loadFM2RhythmSSGTemplate();
    settle();
    const int high = rackWindow().height();
    window().resize(1280, 520);
    settle();
    EXPECT_TRUE(rackInsideTheArea()) << rackWindow().height() << " in " << areaViewport().height();
    EXPECT_LT(rackWindow().height(), high);
    // Tall enough for every row: no scroll bar.
    window().resize(1280, 2000);
    settle();
    QScrollBar* bar = rack().rowsArea()->verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_TRUE(rackInsideTheArea()) << rackWindow().height() << " in " << areaViewport().height();
    for (ChannelWidget* row : rack().rows())
        EXPECT_TRUE(wholeInSight(row)) << row->index() << " " << seenPart(row).height() << " of " << row->height();
}

TEST_F(RackScrollTest, FocusOnARowScrollsItIntoView)
{
    window().loadFM2RhythmSSGTemplate();
    settle();
    window().activateWindow();
    ASSERT_TRUE(waitFor([&] { return window().isActiveWindow(); }));
    ChannelWidget* first = rack().rows().first();
    ChannelWidget* noise = rack().rows().last();
    ASSERT_FALSE(wholeInSight(noise));

    // By the keyboard, as the tab key moves it, and back to the top.
    noise->form()->volumeDial->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return noise->form()->volumeDial->hasFocus(); }));
    settle();
    EXPECT_TRUE(wholeInSight(noise));
    EXPECT_FALSE(wholeInSight(first));
    first->form()->volumeDial->setFocus(Qt::BacktabFocusReason);
    ASSERT_TRUE(waitFor([&] { return first->form()->volumeDial->hasFocus(); }));
    settle();
    EXPECT_TRUE(wholeInSight(first));
}

} // namespace
