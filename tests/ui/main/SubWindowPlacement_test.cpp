// Where a new sub-window opens: cascaded from the window it was opened from, which stays in sight, and
// inside the editor area.
#include "WindowTest.h"

#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/rack/ChannelsWidget.h"

#include <QMdiSubWindow>
#include <QStyle>

#include <memory>

namespace {

class SubWindowPlacementTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        window().resize(1200, 800);
        shownWindow();
    }

    MdiArea& area() { return *window().area(); }
    QRect areaRect() { return area().viewport()->rect(); }

    QMdiSubWindow* rack()
    {
        QMdiSubWindow* sub = subWindowOf(window().channelRack());
        EXPECT_NE(sub, nullptr);
        return sub;
    }

    // A panel shown through showWindow from the active sub-window; the test keeps the panel.
    QMdiSubWindow* open(QSize size)
    {
        panels.push_back(std::make_unique<QWidget>());
        panels.back()->resize(size);
        window().showWindow(panels.back().get(), true);
        QMdiSubWindow* sub = subWindowOf(panels.back().get());
        EXPECT_NE(sub, nullptr);
        return sub;
    }

    // The opener's title bar is left uncovered: the new window starts at least a title bar lower and to
    // the right.
    void expectCascadedFrom(const QMdiSubWindow* opened, const QMdiSubWindow* opener)
    {
        const int title = opened->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, opened);
        EXPECT_GE(opened->x() - opener->x(), title) << "opener at " << opener->x() << "," << opener->y();
        EXPECT_GE(opened->y() - opener->y(), title) << "opened at " << opened->x() << "," << opened->y();
    }

    void TearDown() override
    {
        // A panel still in its sub-window leaves it as it goes.
        panels.clear();
        WindowTest::TearDown();
    }

    std::vector<std::unique_ptr<QWidget>> panels;
};

TEST_F(SubWindowPlacementTest, EachNewWindowCascadesFromTheOneItWasOpenedFrom)
{
    QMdiSubWindow* opener = rack();
    area().setActiveSubWindow(opener);
    const QPoint rackAt = opener->pos();

    // A tool from the rack, then a panel from the tool.
    window().stylesTriggered();
    QMdiSubWindow* tool = window().styleWindow();
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(area().activeSubWindow(), tool);
    QMdiSubWindow* panel = open(QSize(300, 200));
    ASSERT_NE(panel, nullptr);

    expectCascadedFrom(tool, opener);
    expectCascadedFrom(panel, tool);
    EXPECT_EQ(opener->pos(), rackAt) << "the opener stays where it was";
    for (const QMdiSubWindow* sub : {tool, panel})
        EXPECT_TRUE(areaRect().contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().y();
}

TEST_F(SubWindowPlacementTest, WindowsOpenedFromTheSameOneDoNotStackOnEachOther)
{
    QMdiSubWindow* opener = rack();
    area().setActiveSubWindow(opener);
    QMdiSubWindow* first = open(QSize(300, 200));
    area().setActiveSubWindow(opener);
    QMdiSubWindow* second = open(QSize(300, 200));
    ASSERT_TRUE(first && second);

    expectCascadedFrom(first, opener);
    EXPECT_NE(second->pos(), first->pos());
    EXPECT_NE(second->pos(), opener->pos());
    EXPECT_TRUE(areaRect().contains(second->geometry()));
}

TEST_F(SubWindowPlacementTest, NearTheAreasEdgeTheNewWindowStaysInsideIt)
{
    struct Case {
        const char* name;
        QSize size;
    };
    const Case cases[] = {
        {"small", QSize(200, 150)},
        {"half the area", areaRect().size() / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMdiSubWindow* corner = open(QSize(250, 180));
        ASSERT_NE(corner, nullptr);
        corner->move(areaRect().width() - corner->width(), areaRect().height() - corner->height());
        area().setActiveSubWindow(corner);

        QMdiSubWindow* opened = open(c.size);
        ASSERT_NE(opened, nullptr);
        EXPECT_TRUE(areaRect().contains(opened->geometry()))
            << opened->geometry().x() << "," << opened->geometry().y() << " in " << areaRect().width() << "x"
            << areaRect().height();
        EXPECT_NE(opened->pos(), corner->pos());
    }
}

TEST_F(SubWindowPlacementTest, AWindowShownAgainKeepsItsPlace)
{
    area().setActiveSubWindow(rack());
    QMdiSubWindow* panel = open(QSize(300, 200));
    ASSERT_NE(panel, nullptr);
    panel->move(40, 60);
    area().setActiveSubWindow(rack());
    panel->hide();
    panel->show();
    EXPECT_EQ(panel->pos(), QPoint(40, 60));
}

} // namespace
