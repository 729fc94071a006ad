// The layer editor offscreen: what clicks and edits do to the list of sizes, and the network drawing for
// sizes that are odd, huge or missing.
#include "ui/songmaker/ModelDisplayWidget.h"
#include "ui/songmaker/ModelWidget.h"

#include <ATen/ATen.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ModelWidgetTest : public ::testing::Test
{
protected:
    QListWidget* list() { return editor.findChild<QListWidget*>(QStringLiteral("layersListWidget")); }
    ModelDisplayWidget* display() { return editor.findChild<ModelDisplayWidget*>(QStringLiteral("displayWidget")); }
    void click(const char* button) { QTest::mouseClick(editor.findChild<QPushButton*>(button), Qt::LeftButton); }
    // Selects the row as a click on it does.
    void select(int row)
    {
        // The current row and the selection are separate states in a list widget. Both are set
        // because removing needs a selected row, as the test with a cleared selection shows.
        list()->setCurrentRow(row);
        list()->item(row)->setSelected(true);
    }

    ModelWidget editor;
};

} // namespace

TEST_F(ModelWidgetTest, FreshEditorHoldsOneLayerOfEight)
{
    EXPECT_EQ(editor.layerSizes(), std::vector<int>{8});
    EXPECT_EQ(display()->sizes(), std::vector<int>{8});
    // 55 is 32 + 16 + 4 + 2 + 1: enabled, checkable, draggable, editable and selectable. The
    // missing 8 is the drop flag, so a row cannot be dropped onto another.
    EXPECT_EQ(int(list()->item(0)->flags()), 55);
    // A drawing on its own starts with other sizes, so the {8} above was handed over by the
    // editor.
    EXPECT_EQ(ModelDisplayWidget().sizes(), (std::vector<int>{2, 3, 4}));
}

TEST_F(ModelWidgetTest, ButtonsReorderAddAndRemoveRows)
{
    editor.setLayerSizes(std::vector<int>{4, 16, 32});
    struct Step { const char* button; int selected; std::vector<int> sizes; int current; };
    // Each step works on the list the last one left. Row 2 of {4, 16, 32} moves up to give {4, 32,
    // 16}, then row 0 moves down to give {32, 4, 16}; in both cases the current row follows the
    // moved entry to 1.
    const Step steps[] = {
        {"upPushButton", 0, {4, 16, 32}, 0},       // the first row cannot go up
        {"downPushButton", 2, {4, 16, 32}, 2},     // nor the last one down
        {"upPushButton", 2, {4, 32, 16}, 1},
        {"downPushButton", 0, {32, 4, 16}, 1},
        {"addPushButton", 1, {32, 4, 16, 8}, 1},   // added last, the current row stays
        {"removePushButton", 1, {32, 16, 8}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        select(step.selected);
        click(step.button);
        EXPECT_EQ(editor.layerSizes(), step.sizes);
        EXPECT_EQ(display()->sizes(), step.sizes);
        EXPECT_EQ(list()->currentRow(), step.current);
    }
}

TEST_F(ModelWidgetTest, SingleRowAndNoSelectionLeaveTheListAlone)
{
    select(0);
    click("upPushButton");
    click("downPushButton");
    EXPECT_EQ(editor.layerSizes(), std::vector<int>{8});
    editor.setLayerSizes(std::vector<int>{4, 5});
    list()->setCurrentRow(1);
    // Leaves row 1 current but not selected, so the remove button has nothing to act on.
    list()->clearSelection();
    click("removePushButton");
    EXPECT_EQ(editor.layerSizes(), (std::vector<int>{4, 5}));
    // The last remaining row may go.
    editor.setLayerSizes(std::vector<int>{4});
    select(0);
    click("removePushButton");
    EXPECT_TRUE(editor.layerSizes().empty());
}

TEST_F(ModelWidgetTest, TypedTextThatIsNoNumberCountsAsZero)
{
    editor.show();
    list()->item(0)->setText(QStringLiteral("abc"));
    EXPECT_EQ(editor.layerSizes(), std::vector<int>{0});
    // The edit redraws the network at once.
    EXPECT_EQ(display()->sizes(), std::vector<int>{0});
    list()->item(0)->setText(QStringLiteral("12"));
    EXPECT_EQ(display()->sizes(), std::vector<int>{12});
}

TEST_F(ModelWidgetTest, SizesFromScalarTensors)
{
    // Unbinding gives two tensors without dimensions, each holding one float, which come back as
    // whole numbers.
    editor.setLayerSizes(at::tensor({16.0f, 4.0f}).unbind(0));
    EXPECT_EQ(editor.layerSizes(), (std::vector<int>{16, 4}));
}

TEST(ModelDisplayWidget, NodeDiameterStaysBetweenTwoAndThirtyTwo)
{
    ModelDisplayWidget display;
    struct Case { int height; std::vector<int> sizes; int diameter; };
    // Worked out from the height: 400 - 280 leaves 120 for 8 nodes, so 15. With 40 nodes in 100
    // pixels there are 2.5 for each even before the gaps, and with 100000 in 400 far less than
    // one, so the lower bound of 2 holds. Two nodes in 4000 stop at the upper bound of 32.
    const Case cases[] = {
        {400, {8}, 15},          // vs = 40: (400 - 7 * 40) / 8
        {4000, {2}, 32},
        {100, {40}, 2},
        {400, {100000}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        display.resize(600, c.height);
        display.setLayerSizes(c.sizes);
        EXPECT_EQ(display.nodeDiameter(), c.diameter);
    }
}

TEST(ModelDisplayWidget, OddSizesDrawWithoutHangingOrCrashing)
{
    ModelDisplayWidget display;
    display.resize(600, 400);
    // Covers no layers, empty layers, a negative count, and counts far beyond what fits in the
    // height.
    const std::vector<int> cases[] = {{}, {0}, {0, 0}, {-5, 3}, {100000}, {100000, 100000, 8}};
    for (const std::vector<int>& sizes : cases) {
        SCOPED_TRACE(sizes.size());
        display.setLayerSizes(sizes);
        // grab() paints the widget at once without showing it, so a drawing loop that grew with
        // the node count would be felt here.
        const QImage image = display.grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_GE(display.figureSize().height(), 0);
    }
}
