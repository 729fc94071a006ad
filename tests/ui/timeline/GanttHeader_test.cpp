/*
 * Tests the timeline's ruler, its zoom handle and the lanes below by sending mouse events to a
 * shown GanttWidget, then reading back its state, its signals and the pixels it painted. The
 * fixture's cells are 20 px and one beat wide, so until a test changes that, a beat is x / 20 and
 * a bar of four beats is 80 px. The marker lists are registered while still empty; a test fills
 * them and calls showMarkers() to have them taken up. Several tests run a table of cases on one
 * timeline, so state carries over from case to case unless it is set again.
 */
#include "support/GanttFixtures.h"

#include "ui/support/WindowTest.h"
#include "ui/timeline/GanttEditorWidget.h"
#include "ui/timeline/GanttHeaderWidget.h"
#include "ui/timeline/GanttScaleWidget.h"
#include "ui/timeline/GanttWidget.h"
#include "ui/timeline/TextContrast.h"

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// Cells of 20 px and one beat: the ruler's x = 20 × beats.
class GanttHeaderTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        gantt = std::make_unique<GanttWidget>();
        gantt->setParameters(10, 20, 20, 1.0f);
        // The zoom handle multiplies this width, so it is set to match the cell width above.
        gantt->setDefaultCellWidth(20);
        // The timeline is given the addresses of the lists, which lets a test fill them later.
        // They have to live as long as the timeline does.
        gantt->addMarkers(&markers);
        gantt->addMarkers(&moreMarkers);
        gantt->resize(700, 400);
        gantt->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(gantt.get()));
        header = gantt->headerWidget();
    }

    void TearDown() override
    {
        // A widget must not outlive the application, which the base class destroys next.
        gantt.reset();
        WindowTest::TearDown();
    }

    // Repaints everything and waits until the ruler has grown to its lanes.
    void showMarkers(int height)
    {
        gantt->doUpdate(true);
        // The new height arrives through the event loop, not at once. A failed ASSERT leaves this
        // helper only, and the test goes on.
        ASSERT_TRUE(waitFor([&] { return header->height() == height; }));
    }

    QList<GanttMarker*> markers;
    QList<GanttMarker*> moreMarkers;
    std::unique_ptr<GanttWidget> gantt;
    GanttHeaderWidget* header = nullptr;
};

TEST_F(GanttHeaderTest, LoopRangeFollowsPressDragAndRelease)
{
    struct LoopCase {
        const char* what;
        bool snap;
        int press;
        QList<int> moves;
        bool hasLoop;
        float start, end;
        int announcements;
    };
    // With snap, 45 px (beat 2.25) counts as beat 2 and 101 px (5.05) as beat 5; without it the
    // exact beats stay. A press alone is expected to leave no loop although the case before it
    // left one from 2 to 5: the start is then -1 and the end is the pressed beat.
    const LoopCase cases[] = {
        {"drag right", true, 45, {70, 101}, true, 2.0f, 5.0f, 2},
        {"drag left, ordered at the release", true, 101, {45}, true, 2.0f, 5.0f, 2},
        {"press alone", true, 45, {}, false, -1.0f, 2.0f, 1},
        {"no snap", false, 45, {101}, true, 2.25f, 5.05f, 1},
    };
    for (const LoopCase& lc : cases) {
        SCOPED_TRACE(lc.what);
        auto* snapBox = gantt->findChild<QCheckBox*>(QStringLiteral("snapCheckBox"));
        // The box keeps its state between cases, so it is toggled just when it differs from what
        // the case needs.
        if (snapBox->isChecked() != lc.snap)
            toggleSnap(*gantt);
        // A new spy for each case, so that the count starts at zero.
        QSignalSpy changed(header, &GanttHeaderWidget::loopChanged);
        QTest::mousePress(header, Qt::LeftButton, {}, QPoint(lc.press, 12));
        for (int x : lc.moves)
            QTest::mouseMove(header, QPoint(x, 12));
        // Released where the last move ended, so the release adds no movement of its own.
        QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(lc.moves.isEmpty() ? lc.press : lc.moves.last(), 12));
        EXPECT_EQ(gantt->hasLoop(), lc.hasLoop);
        EXPECT_NEAR(gantt->loopStart(), lc.start, 1e-4);
        EXPECT_NEAR(gantt->loopEnd(), lc.end, 1e-4);
        EXPECT_EQ(changed.size(), lc.announcements);
    }
}

TEST_F(GanttHeaderTest, StackedMarkersGrowTheRulerAndAShiftPressReportsTheMarkerOfItsLane)
{
    TestMarker first(2.0f, QStringLiteral("first"));
    TestMarker second(2.0f, QStringLiteral("second"));
    TestMarker third(2.0f, QStringLiteral("third"));
    TestMarker alone(8.0f, QStringLiteral("alone"));
    markers = {&first, &alone};
    moreMarkers = {&second};

    // The map follows the lists only when the timeline updates.
    EXPECT_TRUE(gantt->markers().isEmpty());
    // The bare ruler takes 24 px and each lane 24 more. Two markers share beat 2, which makes 24 +
    // 2 × 24 = 72; the one at beat 8 fits into the bottom lane.
    showMarkers(72);
    // Markers of one beat keep the order in which their lists were registered, and the first of
    // them gets the bottom lane.
    EXPECT_EQ(gantt->markers().value(2.0f), (QList<GanttMarker*>{&first, &second}));

    QSignalSpy marker(gantt.get(), &GanttWidget::markerClicked);
    QSignalSpy clicked(gantt.get(), &GanttWidget::headerClicked);
    struct HitCase { const char* what; QPoint at; Qt::KeyboardModifiers modifiers; GanttMarker* hit; };
    // Lanes are counted from the ruler's lower edge, so 10 px above it is the first lane and 30 px
    // the second. Beat 2 lies at x = 40 and its marker is hit to the right of that: 63 hits, while
    // 65 and 39 miss. At x = 170 the marker of beat 8 (x = 160) is near, but it has no second
    // lane.
    const HitCase cases[] = {
        {"bottom lane", {50, 72 - 10}, Qt::ShiftModifier, &first},
        {"second lane", {50, 72 - 30}, Qt::ShiftModifier, &second},
        {"23 px right of the time", {63, 72 - 10}, Qt::ShiftModifier, &first},
        {"25 px right of the time", {65, 72 - 10}, Qt::ShiftModifier, nullptr},
        {"left of the time", {39, 72 - 10}, Qt::ShiftModifier, nullptr},
        {"no lane of that height at that time", {170, 72 - 30}, Qt::ShiftModifier, nullptr},
        {"without Shift", {50, 72 - 10}, {}, nullptr},
        {"Shift with Ctrl", {50, 72 - 10}, Qt::ShiftModifier | Qt::ControlModifier, nullptr},
    };
    for (const HitCase& hc : cases) {
        SCOPED_TRACE(hc.what);
        marker.clear();
        clicked.clear();
        QTest::mouseClick(header, Qt::LeftButton, hc.modifiers, hc.at);
        // A press is reported either as a marker or as a click on the ruler, never as both, so a
        // miss must still give one ordinary click.
        if (hc.hit) {
            ASSERT_EQ(marker.size(), 1);
            EXPECT_EQ(marker[0][0].value<GanttMarker*>(), hc.hit);
            EXPECT_EQ(clicked.size(), 0);
        } else {
            EXPECT_EQ(marker.size(), 0);
            ASSERT_EQ(clicked.size(), 1);
            EXPECT_EQ(clicked[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
        }
    }

    moreMarkers.append(&third);
    // The third marker at beat 2 adds a lane: 24 + 3 × 24 = 96.
    showMarkers(96);
    EXPECT_EQ(header->minimumHeight(), 96);
    // Emptying both lists brings the ruler back to its bare 24 px. It also takes the markers,
    // which are locals of this test, out of the timeline before they are destroyed.
    moreMarkers.clear();
    markers.clear();
    showMarkers(24);
}

TEST_F(GanttHeaderTest, ZoomHandleScalesTheCellWidthAndNeverToZero)
{
    GanttScaleWidget* scale = gantt->scaleWidget();
    // The handle is pressed at the middle, where the factor is 1, and dragged from there.
    const int middle = scale->height() / 2;
    auto dragTo = [&](int y) {
        QTest::mousePress(scale, Qt::LeftButton, {}, QPoint(5, middle));
        QTest::mouseMove(scale, QPoint(5, y));
        QTest::mouseRelease(scale, Qt::LeftButton, {}, QPoint(5, y));
    };
    struct ZoomCase { int defaultWidth; int y; int cellWidth; };
    // The expected widths fit a factor of 1 + up / 10. From 20 px, 10 px up gives 2 × 20 = 40 and
    // 30 px up gives 4 × 20 = 80, which 200 px up does not exceed. 9 px down gives 0.1 × 20 = 2;
    // with a default of 8 that would be 0.8, and the width stays at 1.
    const ZoomCase cases[] = {
        {20, middle - 10, 40},
        {20, middle - 30, 80},
        {20, middle - 200, 80},
        {20, middle + 9, 2},
        {8, middle + 9, 1},
    };
    for (const ZoomCase& zc : cases) {
        SCOPED_TRACE(testing::Message() << zc.defaultWidth << " " << zc.y - middle);
        // Widths are multiples of this default and not of the width the last case left, so the
        // cases do not build on each other.
        gantt->setDefaultCellWidth(zc.defaultWidth);
        dragTo(zc.y);
        EXPECT_EQ(gantt->cellWidth(), zc.cellWidth);
        // Timeline, ruler and editor must agree on the width, or beats would no longer line up
        // between them.
        EXPECT_EQ(header->cellWidth(), zc.cellWidth);
        EXPECT_EQ(gantt->editorWidget()->cellWidth(), zc.cellWidth);
    }
    gantt->setDefaultCellWidth(20);
    // The double-click lands 20 px below the middle, and that distance must not count as a zoom:
    // the width is the default again.
    QTest::mouseDClick(scale, Qt::LeftButton, {}, QPoint(5, middle + 20));
    EXPECT_EQ(gantt->cellWidth(), 20);
    // A press alone changes nothing.
    QTest::mouseClick(scale, Qt::LeftButton, {}, QPoint(5, 0));
    EXPECT_EQ(gantt->cellWidth(), 20);
}

TEST_F(GanttHeaderTest, OneLaneStandsAloneAndASecondMakesTabs)
{
    auto* velocities = new TestLane;
    auto* pitch = new TestLane;
    auto* tabs = gantt->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    gantt->addBottomWidget(velocities, QStringLiteral("Velocity"));
    // A single lane is shown without the tab widget; the second one moves both into tabs, in the
    // order they were added.
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_TRUE(velocities->isVisible());
    EXPECT_FLOAT_EQ(velocities->scroll, 0.0f);

    gantt->addBottomWidget(pitch, QStringLiteral("Pitch"));
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Velocity"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Pitch"));
    EXPECT_EQ(tabs->currentIndex(), 0);

    // Lanes follow the parameters, the snap box, the item list and the bar.
    QList<GanttItem*> items;
    gantt->setItems(&items);
    gantt->setParameters(10, 20, 32, 0.25f);
    toggleSnap(*gantt);
    // The lane of the tab that is not in front is checked as well, since it must be up to date
    // when it is switched to.
    for (const TestLane* lane : {velocities, pitch}) {
        EXPECT_EQ(lane->items, &items);
        EXPECT_EQ(lane->cellWidth, 32);
        EXPECT_FLOAT_EQ(lane->cellBeats, 0.25f);
        EXPECT_FALSE(lane->snap);
    }
    gantt->setDefaultPlaylength(100.0f);
    // 32 px for a quarter beat is 128 px a beat, so 100 beats are far wider than the window and
    // there is something to scroll. The bar's value 99 has to arrive as the fraction 1.0, the far
    // end.
    gantt->findChild<QScrollBar*>(QStringLiteral("horizontalScrollBar"))->setValue(99);
    EXPECT_FLOAT_EQ(pitch->scroll, 1.0f);
    EXPECT_FLOAT_EQ(header->getScrollPercentage(), 1.0f);
}

// The loop band lies over the bars, active and inactive; the numbers under it must stay readable.
TEST_F(GanttHeaderTest, BarNumbersReadInsideTheLoopBand)
{
    gantt->setDefaultPlaylength(8.0f); // bars 1 and 2 active
    // Bars are 80 px wide: the band covers bars 1 to 5 and ends inside bar 6.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(0, 12));
    // 430 px is beat 21.5 and snaps to a whole beat, so the band ends inside bar 6 (400 to 480
    // px). That bar is only partly covered and is left out of the checks below.
    QTest::mouseMove(header, QPoint(430, 12));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(430, 12));
    ASSERT_TRUE(gantt->hasLoop());
    gantt->doUpdate(true);

    const QImage ruler = header->grab().toImage();
    // The picture is kept in the working directory for looking at; no check reads it.
    ruler.save(QDir::current().filePath(QStringLiteral("loop-band-ruler.png")));
    const QFontMetrics metrics(header->font());
    // The strongest contrast any pixel of the number has against the bar's ground beside it.
    auto numberContrast = [&](int bar) {
        const int left = bar * 80;
        // 60 px into the bar is well clear of the number, which starts 4 px in, yet on the same
        // ground.
        const QColor ground = ruler.pixelColor(left + 60, 12);
        // The rectangle has to match where the ruler draws its number: 4 px from the bar's left
        // edge, with the baseline at y = 20.
        const QRect number(left + 4, 20 - metrics.ascent(), metrics.horizontalAdvance(QString::number(bar + 1)),
                           metrics.ascent());
        double best = 1.0;
        // The best pixel counts and not the mean, because smoothed edges and the gaps inside a
        // digit are close to the ground and would hide a readable stroke.
        for (int y = number.top(); y <= number.bottom(); ++y)
            for (int x = number.left(); x <= number.right(); ++x)
                best = std::max(best, TextContrast::ratio(ruler.pixelColor(x, y), ground));
        return best;
    };
    for (int bar = 0; bar < 5; ++bar) {
        SCOPED_TRACE(testing::Message() << "bar " << bar + 1);
        // Eight beats are two bars of four, so bars 0 and 1 compare with the active colour and the
        // rest with the inactive one.
        EXPECT_NE(ruler.pixelColor(bar * 80 + 60, 12), bar < 2 ? header->activeColor() : header->inactiveColor())
            << "the band tints the bar";
        EXPECT_GE(numberContrast(bar), TextContrast::kReadable);
    }
    // Past the band the bar keeps its own colour.
    EXPECT_EQ(ruler.pixelColor(6 * 80 + 20, 12), header->inactiveColor());
}

// The ruler runs to the end of the bar after the last played beat: the bar length is the one handed to
// the timeline, never below one beat.
TEST_F(GanttHeaderTest, TheRulersLengthFollowsTheBeatsPerBarItIsGiven)
{
    gantt->setDefaultPlaylength(8.0f);
    struct BarCase { int beatsPerBar; int length; };
    // 20 px per beat: 8 beats make 2 whole bars of 4, so the ruler ends after bar 3 (12 beats).
    const BarCase cases[] = {{4, 240}, {3, 180}, {5, 200}, {0, 180}};
    // In the same way 3 beats a bar give 2 whole bars and one more, 9 beats or 180 px, and 5 give
    // 1 and one more, 10 beats or 200 px. 0 counts as 1, which makes 8 + 1 beats, again 180 px.
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.beatsPerBar);
        gantt->setBeatsPerBar(c.beatsPerBar);
        EXPECT_EQ(header->length(), c.length);
    }
}

// Every bar number reads on what lies under it, with the default colours and with themed ones, and a
// themed colour that reads is kept.
TEST_F(GanttHeaderTest, BarNumbersReadOnEveryGround)
{
    struct Theme {
        const char* name;
        QColor active, inactive, activeText, inactiveText, loop;
    };
    // The defaults are read here, before the loop below overwrites the ruler's colours. The grey
    // theme sets texts close in brightness to their grounds, so a number drawn in the set colour
    // would hardly show.
    const Theme themes[] = {
        {"defaults", header->activeColor(), header->inactiveColor(), header->activeForegroundColor(),
         header->inactiveForegroundColor(), header->selectionColor()},
        {"grey on grey", QColor(90, 90, 90), QColor(170, 170, 170), QColor(120, 120, 120), QColor(140, 140, 140),
         QColor(255, 192, 0)},
        {"dark band", QColor(30, 30, 30), QColor(60, 60, 60), QColor(200, 200, 200), QColor(90, 90, 90),
         QColor(0, 0, 128)},
    };
    for (const Theme& theme : themes) {
        SCOPED_TRACE(theme.name);
        header->setActiveColor(theme.active);
        header->setInactiveColor(theme.inactive);
        header->setActiveForegroundColor(theme.activeText);
        header->setInactiveForegroundColor(theme.inactiveText);
        header->setSelectionColor(theme.loop);
        for (const bool active : {true, false}) {
            for (const bool inLoop : {false, true}) {
                SCOPED_TRACE(testing::Message() << "active " << active << ", in the loop " << inLoop);
                // Both calls take the same two flags: the ground for a bar in the loop differs
                // from the plain one, and the number is judged against the ground it really lies
                // on.
                EXPECT_GE(TextContrast::ratio(header->barNumberColor(active, inLoop), header->barGround(active, inLoop)),
                          TextContrast::kReadable);
            }
        }
    }
    // A themed colour that reads stays as it is.
    header->setActiveColor(QColor(30, 30, 30));
    header->setActiveForegroundColor(QColor(230, 230, 120));
    EXPECT_EQ(header->barNumberColor(true, false), QColor(230, 230, 120));
}

} // namespace
