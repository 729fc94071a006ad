#include "support/GanttFixtures.h"

#include "ui/support/WindowTest.h"
#include "ui/timeline/GanttEditorWidget.h"
#include "ui/timeline/GanttWidget.h"

#include <QCheckBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

using Part = GanttEditorWidget::ItemPart;

// A timeline of 20 px rows and 20 px cells of one beat: x = 20 × beats, y = 20 × row.
class GanttEditorTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        gantt = std::make_unique<GanttWidget>();
        gantt->setParameters(10, 20, 20, 1.0f);
        gantt->setItemsMovableX(true);
        gantt->setItemsMovableY(true);
        gantt->setItemsResizable(true);
        items = {&a, &b, &c};
        gantt->setItems(&items);
        gantt->resize(700, 500);
        gantt->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(gantt.get()));
        editor = gantt->editorWidget();
        // Every applied change moves the item, as a client's command would.
        QObject::connect(gantt.get(), &GanttWidget::itemChanged, gantt.get(),
                         [this](GanttItem* item, float time, int row, float duration) {
                             item->setTime(time);
                             item->setRow(row);
                             item->setDuration(duration);
                             ++changes;
                         });
    }

    void TearDown() override
    {
        gantt.reset();
        WindowTest::TearDown();
    }

    void hover(QPoint point) { QTest::mouseMove(editor, point); }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
    {
        hover(from);
        QTest::mousePress(editor, Qt::LeftButton, modifiers, from);
        QTest::mouseMove(editor, (from + to) / 2);
        QTest::mouseMove(editor, to);
        QTest::mouseRelease(editor, Qt::LeftButton, modifiers, to);
    }

    TestItem a{1, 2.0f, 3.0f};   // x 40..100, y 20..40
    TestItem b{3, 6.0f, 0.1f};   // x 120..122: shorter than both edge zones
    TestItem c{5, 1.0f, 2.0f};   // x 20..60, y 100..120
    QList<GanttItem*> items;
    std::unique_ptr<GanttWidget> gantt;
    GanttEditorWidget* editor = nullptr;
    int changes = 0;
};

TEST_F(GanttEditorTest, HoverFindsEdgesWithinFourPixelsAndTheBodyBetween)
{
    struct HoverCase { int x, y; const GanttItem* item; Part part; };
    const HoverCase cases[] = {
        {37, 25, &a, Part::StartEdge}, {43, 25, &a, Part::StartEdge}, {44, 25, &a, Part::Body},
        {35, 25, nullptr, Part::Body}, {95, 25, &a, Part::Body},      {97, 25, &a, Part::EndEdge},
        {103, 25, &a, Part::EndEdge},  {104, 25, nullptr, Part::Body}, {70, 45, nullptr, Part::Body},
        // Within 4 px of both ends the start wins.
        {121, 65, &b, Part::StartEdge}, {123, 65, &b, Part::StartEdge},
    };
    for (const HoverCase& hc : cases) {
        SCOPED_TRACE(testing::Message() << hc.x << "," << hc.y);
        hover(QPoint(hc.x, hc.y));
        EXPECT_EQ(editor->hoveredItem(), hc.item);
        if (hc.item) {
            EXPECT_EQ(editor->hoveredPart(), hc.part);
        }
    }
    hover(QPoint(70, 25));
    EXPECT_EQ(editor->cursor().shape(), Qt::SizeAllCursor);
    hover(QPoint(70, 45));
    EXPECT_FALSE(editor->testAttribute(Qt::WA_SetCursor));
}

TEST_F(GanttEditorTest, AreaSelectionHitsOverlappingItemsAndShiftAdds)
{
    TestItem endsAtLeft{2, 0.0f, 2.0f};
    TestItem startsAtRight{2, 4.0f, 1.0f};
    items = {&endsAtLeft, &startsAtRight, &a, &c};

    // Rows 2..2, beats 2..4: the item ending at 2 is not hit, the one starting at 4 is.
    drag(QPoint(40, 65), QPoint(80, 45));
    EXPECT_EQ(gantt->selectedItems(), QList<GanttItem*>{&startsAtRight});
    EXPECT_EQ(changes, 0);

    // Without Shift a new rectangle replaces the selection; with Shift it adds to it.
    drag(QPoint(30, 125), QPoint(35, 105));
    EXPECT_EQ(gantt->selectedItems(), QList<GanttItem*>{&c});
    drag(QPoint(110, 21), QPoint(0, 59), Qt::ShiftModifier);
    EXPECT_EQ(gantt->selectedItems(), (QList<GanttItem*>{&c, &endsAtLeft, &startsAtRight, &a}));
}

TEST_F(GanttEditorTest, ClicksReportEmptyPlacesAndNonLeftButtons)
{
    QSignalSpy clicked(gantt.get(), &GanttWidget::editorClicked);
    QSignalSpy released(gantt.get(), &GanttWidget::itemReleased);
    QSignalSpy menu(gantt.get(), &GanttWidget::contextMenuRequested);

    struct ClickCase {
        const char* what;
        QPoint at;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool selectFirst;
        int clicks, releases, menus;
        Qt::MouseButton reported;
        int row;
        float time;
    };
    const ClickCase cases[] = {
        {"left on empty, nothing selected", {130, 85}, Qt::LeftButton, {}, false, 1, 0, 0, Qt::LeftButton, 4, 6.0f},
        {"left on empty only deselects", {130, 85}, Qt::LeftButton, {}, true, 0, 0, 0, Qt::LeftButton, 0, 0.0f},
        {"right on empty", {130, 85}, Qt::RightButton, {}, false, 1, 0, 0, Qt::RightButton, 4, 6.0f},
        {"middle counts as right", {130, 85}, Qt::MiddleButton, {}, false, 1, 0, 0, Qt::RightButton, 4, 6.0f},
        {"right on an item", {70, 25}, Qt::RightButton, {}, false, 1, 0, 0, Qt::RightButton, 1, 3.0f},
        {"Shift + right on an item", {70, 25}, Qt::RightButton, Qt::ShiftModifier, false, 0, 0, 1, Qt::NoButton, 0, 0},
        {"Shift + right on empty", {130, 85}, Qt::RightButton, Qt::ShiftModifier, false, 1, 0, 0, Qt::RightButton, 4, 6.0f},
        {"left on an item", {70, 25}, Qt::LeftButton, {}, false, 0, 1, 0, Qt::NoButton, 0, 0},
    };
    for (const ClickCase& cc : cases) {
        SCOPED_TRACE(cc.what);
        gantt->selectItems(cc.selectFirst ? QList<GanttItem*>{&c} : QList<GanttItem*>());
        clicked.clear();
        released.clear();
        menu.clear();
        hover(cc.at);
        QTest::mouseClick(editor, cc.button, cc.modifiers, cc.at);
        ASSERT_EQ(clicked.size(), cc.clicks);
        EXPECT_EQ(released.size(), cc.releases);
        EXPECT_EQ(menu.size(), cc.menus);
        if (cc.clicks) {
            EXPECT_EQ(clicked[0][0].value<Qt::MouseButton>(), cc.reported);
            EXPECT_EQ(clicked[0][1].toInt(), cc.row);
            EXPECT_FLOAT_EQ(clicked[0][2].toFloat(), cc.time);
        }
        if (cc.selectFirst) {
            EXPECT_TRUE(gantt->selectedItems().isEmpty());
        }
    }
    // A left click on an item selects it.
    EXPECT_EQ(gantt->selectedItems(), QList<GanttItem*>{&a});
}

TEST_F(GanttEditorTest, SnapOffReportsTheExactTime)
{
    QSignalSpy clicked(gantt.get(), &GanttWidget::editorClicked);
    toggleSnap(*gantt);
    hover(QPoint(130, 85));
    QTest::mouseClick(editor, Qt::RightButton, {}, QPoint(130, 85));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_FLOAT_EQ(clicked[0][2].toFloat(), 6.5f);
}

TEST_F(GanttEditorTest, DraggingTheBodyMovesTheSelectionTogetherAndNeverBeforeZero)
{
    gantt->selectItems({&a, &c});
    // Grabbed anywhere, a's start follows the snapped mouse time (beat 5) and its row the mouse's row; c moves
    // by as much.
    drag(QPoint(70, 25), QPoint(110, 45));
    EXPECT_FLOAT_EQ(a.time(), 5.0f);
    EXPECT_EQ(a.row(), 2);
    EXPECT_FLOAT_EQ(c.time(), 4.0f);
    EXPECT_EQ(c.row(), 6);
    // Far to the left: the earliest item stops at beat 0 and the other keeps its distance.
    drag(QPoint(130, 45), QPoint(0, 45));
    EXPECT_FLOAT_EQ(c.time(), 0.0f);
    EXPECT_FLOAT_EQ(a.time(), 1.0f);
    // Up off the rows: the top item stops at row 0.
    drag(QPoint(50, 45), QPoint(50, -100));
    EXPECT_EQ(a.row(), 0);
    EXPECT_EQ(c.row(), 4);
}

TEST_F(GanttEditorTest, ResizingKeepsTheOtherEdgeAndAPositiveLength)
{
    gantt->selectItems({&a});
    // The end edge two beats right.
    drag(QPoint(99, 25), QPoint(140, 25));
    EXPECT_FLOAT_EQ(a.time(), 2.0f);
    EXPECT_FLOAT_EQ(a.duration(), 5.0f);
    // The start edge past the end: one cell stays.
    drag(QPoint(41, 25), QPoint(300, 25));
    EXPECT_FLOAT_EQ(a.time() + a.duration(), 7.0f);
    EXPECT_FLOAT_EQ(a.duration(), 1.0f);
    // The end edge past the start: one cell stays.
    drag(QPoint(139, 25), QPoint(0, 25));
    EXPECT_FLOAT_EQ(a.time(), 6.0f);
    EXPECT_FLOAT_EQ(a.duration(), 1.0f);
}

TEST_F(GanttEditorTest, WheelScrollsWithinTheContentOnly)
{
    gantt->setParameters(100, 20, 20, 1.0f);
    gantt->setDefaultPlaylength(200.0f);
    QSignalSpy vertical(editor, &GanttEditorWidget::verticalScroll);
    QSignalSpy horizontal(editor, &GanttEditorWidget::horizontalScroll);
    const QPointF at(50, 50);
    auto wheel = [&](QPoint pixels, QPoint angle) {
        QWheelEvent event(at, editor->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor, &event);
    };

    // Up at the top: nothing moves, nothing is reported.
    wheel(QPoint(), QPoint(0, 120));
    EXPECT_EQ(vertical.size(), 0);
    EXPECT_EQ(editor->verticalScrollPosition(), 0);
    // One notch down moves 3 px.
    wheel(QPoint(), QPoint(0, -120));
    ASSERT_EQ(vertical.size(), 1);
    EXPECT_EQ(vertical[0][0].toInt(), 3);
    // A huge pixel delta stops at the end of the content.
    wheel(QPoint(-100000, -100000), QPoint());
    EXPECT_EQ(editor->verticalScrollPosition(), editor->contentHeight() - editor->height());
    EXPECT_EQ(editor->horizontalScrollPosition(), editor->contentWidth() - editor->width());
    ASSERT_EQ(horizontal.size(), 1);
    EXPECT_EQ(horizontal[0][0].toInt(), editor->contentWidth() - editor->width());
    // The ruler follows the wheel and the bar follows without feeding back.
    EXPECT_EQ(gantt->headerWidget()->scrollPosition(), editor->horizontalScrollPosition());
    auto* bar = gantt->findChild<QScrollBar*>(QStringLiteral("horizontalScrollBar"));
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(GanttEditorTest, InvertedRowsDrawRowZeroAtTheBottom)
{
    TestItem bottom{0, 1.0f, 4.0f};
    items = {&bottom};
    gantt->setParameters(10, 20, 20, 1.0f);
    gantt->invertRows(true);
    gantt->doUpdate(true);
    ASSERT_TRUE(waitFor([&] {
        const QImage shown = editor->grab().toImage();
        return shown.pixelColor(50, 190) == editor->itemColor();
    }));
    const QImage shown = editor->grab().toImage();
    EXPECT_EQ(shown.pixelColor(50, 10), editor->backgroundColor());

    // Clicks count rows from the bottom too; above the top row they go negative.
    QSignalSpy clicked(gantt.get(), &GanttWidget::editorClicked);
    hover(QPoint(300, 190));
    QTest::mouseClick(editor, Qt::RightButton, {}, QPoint(300, 190));
    hover(QPoint(300, 210));
    QTest::mouseClick(editor, Qt::RightButton, {}, QPoint(300, 210));
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_EQ(clicked[0][1].toInt(), 0);
    EXPECT_EQ(clicked[1][1].toInt(), -1);
}

TEST_F(GanttEditorTest, FullUpdateForgetsItemsThatLeftTheList)
{
    gantt->selectItems({&a, &c});
    hover(QPoint(70, 25));
    ASSERT_EQ(editor->hoveredItem(), &a);
    items.removeAll(&a);
    gantt->doUpdate(true);
    EXPECT_EQ(editor->hoveredItem(), nullptr);
    EXPECT_EQ(gantt->selectedItems(), QList<GanttItem*>{&c});
}

} // namespace
