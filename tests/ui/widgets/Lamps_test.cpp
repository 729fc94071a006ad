// The lamps and the key-reporting table, clicked and typed at as a user does.
#include "PaintingTest.h"

#include "ui/widgets/LED.h"
#include "ui/widgets/RectLED.h"
#include "ui/widgets/TableView.h"

#include <QAccessible>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

// A panel that sets its lamps while it paints, as a rack row does on every frame.
class LampPanel : public QWidget
{
public:
    // The lamps are members and also children of the panel. Members are destroyed before the
    // QWidget base, so they leave the parent's child list before it would delete them.
    LampPanel()
        : led(this, Qt::green)
        , rect(this, Qt::red, Qt::yellow)
    {
        resize(60, 40);
        led.setGeometry(0, 0, 20, 20);
        rect.setGeometry(30, 0, 8, 30);
    }

    LED led;
    RectLED rect;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        // The painter is a temporary that ends with this statement, so none is active on the panel
        // when the lamps are set.
        QPainter(this).fillRect(QRect(0, 30, 60, 10), Qt::gray);
        // Every paint sets the same values, so only the first one changes the lamps.
        led.setOn(true);
        rect.setSelected(true);
    }
};

} // namespace

class LampsTest : public PaintingTest
{
};

TEST_F(LampsTest, LampsSetDuringAPaintShowAtTheNextPaintWithoutRecursing)
{
    // The fixture fails the test on Qt's "Recursive repaint" warning.
    LampPanel panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Gives repaints that are still queued time to arrive, so an endless chain of them would show
    // in the count.
    QTest::qWait(200);
    // A lamp drawn at once from inside the panel's paint would make Qt paint the panel again, for ever.
    EXPECT_LT(panel.paints, 5);
    EXPECT_TRUE(panel.led.on());
    // Without a name from its owner the lamp is called by its state alone.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&panel.led)->text(QAccessible::Name), QStringLiteral("On"));
    EXPECT_TRUE(panel.rect.selected());
    EXPECT_EQ(panel.led.grab().toImage().pixelColor(11, 8), QColor(Qt::green));
}

TEST_F(LampsTest, ALEDReportsClicksInsideItsLampOnly)
{
    LED led(nullptr, Qt::green);
    led.resize(40, 40);
    led.show();
    QSignalSpy clicked(&led, &LED::clicked);

    // The corner lies within the 40 by 40 widget but outside the lamp drawn in it; the second
    // click goes to the centre.
    QTest::mouseClick(&led, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicked.count(), 0);

    QTest::mouseClick(&led, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(clicked.count(), 1);
    // The argument tells whether Shift alone was held, not whether the lamp is lit.
    EXPECT_FALSE(clicked.at(0).at(0).toBool());
    // The receiver decides the state.
    EXPECT_FALSE(led.on());
}

TEST_F(LampsTest, ShiftCountsOnlyAlone)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool shift;
    };
    const Case cases[] = {{Qt::ShiftModifier, true},
                          {Qt::ShiftModifier | Qt::ControlModifier, false},
                          {Qt::NoModifier, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.modifiers));
        LED led(nullptr, Qt::green);
        led.resize(16, 16);
        led.show();
        QSignalSpy clicked(&led, &LED::clicked);
        QTest::mouseClick(&led, Qt::LeftButton, c.modifiers, QPoint(8, 8));
        ASSERT_EQ(clicked.count(), 1);
        EXPECT_EQ(clicked.at(0).at(0).toBool(), c.shift);

        // A new lamp starts unselected, so flipping and selecting both end in the selected state.
        // Only the number of signals tells the two apart.
        RectLED lamp(nullptr, Qt::red, Qt::yellow);
        lamp.resize(8, 30);
        lamp.show();
        QSignalSpy selectedClick(&lamp, &RectLED::clicked);
        QTest::mouseClick(&lamp, Qt::LeftButton, c.modifiers, QPoint(4, 15));
        // Shift alone flips the selection quietly; anything else selects and reports.
        EXPECT_EQ(selectedClick.count(), c.shift ? 0 : 1);
        EXPECT_TRUE(lamp.selected());
    }
}

TEST_F(LampsTest, ARectLEDAsksItsFunctionAndPaintsOffByDefault)
{
    const QColor lit(200, 40, 40);
    RectLED lamp(nullptr, lit, Qt::yellow);
    EXPECT_EQ(lamp.minimumWidth(), 8);
    EXPECT_EQ(lamp.maximumWidth(), 8);
    lamp.resize(8, 30);
    // With no function set the lamp counts as off and shows its colour at half brightness: (200,
    // 40, 40) becomes (100, 20, 20).
    EXPECT_EQ(lamp.grab().toImage().pixelColor(4, 15), lit.darker(200));

    bool on = true;
    lamp.setOnFunction([&] { return on; });
    EXPECT_EQ(lamp.grab().toImage().pixelColor(4, 15), lit);

    // A new colour shows at the next paint.
    lamp.setColor(Qt::blue);
    EXPECT_EQ(lamp.grab().toImage().pixelColor(4, 15), QColor(Qt::blue));
}

TEST_F(LampsTest, ADoubleClickIsReportedUnlessShiftIsHeld)
{
    RectLED lamp(nullptr, Qt::red, Qt::yellow);
    lamp.resize(8, 30);
    lamp.show();
    QSignalSpy doubled(&lamp, &RectLED::doubleClicked);
    QTest::mouseDClick(&lamp, Qt::LeftButton, {}, QPoint(4, 15));
    EXPECT_EQ(doubled.count(), 1);
    // The count stays at 1 from the double click before, so the one with Shift added nothing.
    QTest::mouseDClick(&lamp, Qt::LeftButton, Qt::ShiftModifier, QPoint(4, 15));
    EXPECT_EQ(doubled.count(), 1);
}

// A screen reader's actions report the clicks the mouse would; the lamp's state is in its name and its
// checked (or, for a mark, active) state, never in the owner's description.
TEST_F(LampsTest, AccessibleActionsAreClicksAndTheStateStaysOutOfTheDescription)
{
    LED led(nullptr, Qt::green);
    led.setAccessibleName(QStringLiteral("Tone"));
    led.setAccessibleDescription(QStringLiteral("Click: switch the tone."));
    QSignalSpy clicked(&led, &LED::clicked);
    QAccessibleInterface* lamp = QAccessible::queryAccessibleInterface(&led);
    ASSERT_NE(lamp, nullptr);
    QAccessibleActionInterface* actions = lamp->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(lamp->role(), QAccessible::CheckBox);
    // The extra action may appear only once the owner has named it through setShiftAction().
    EXPECT_FALSE(actions->actionNames().contains(QStringLiteral("Solo")));

    struct Case {
        QString action;
        bool shift;
    };
    led.setShiftAction(QStringLiteral("Solo"));
    const Case cases[] = {{QAccessibleActionInterface::toggleAction(), false},
                          {QAccessibleActionInterface::pressAction(), false},
                          {QStringLiteral("Solo"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        // Starts each action from zero, so the count of 1 belongs to that action alone.
        clicked.clear();
        ASSERT_TRUE(actions->actionNames().contains(c.action));
        actions->doAction(c.action);
        ASSERT_EQ(clicked.count(), 1);
        EXPECT_EQ(clicked.at(0).at(0).toBool(), c.shift);
    }
    // Goes on, off and on again, so that the name and the checked state are seen to follow in both
    // directions while the description stays as the owner set it.
    for (const bool on : {true, false, true}) {
        led.setOn(on);
        EXPECT_EQ(lamp->text(QAccessible::Name), on ? QStringLiteral("Tone on") : QStringLiteral("Tone off"));
        EXPECT_EQ(lamp->state().checked, on);
        EXPECT_EQ(lamp->text(QAccessible::Description), QStringLiteral("Click: switch the tone."));
    }

    RectLED mark(nullptr, Qt::red, Qt::yellow);
    QSignalSpy marked(&mark, &RectLED::clicked);
    QSignalSpy all(&mark, &RectLED::doubleClicked);
    QAccessibleInterface* markLamp = QAccessible::queryAccessibleInterface(&mark);
    markLamp->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(marked.count(), 1);
    EXPECT_TRUE(mark.selected());
    EXPECT_TRUE(markLamp->state().checked);
    // This action stands in for the double click, which is why the spy on doubleClicked counts it.
    markLamp->actionInterface()->doAction(QStringLiteral("Mark every row"));
    EXPECT_EQ(all.count(), 1);
    // Its light is a state of its own, apart from the mark.
    bool on = false;
    mark.setOnFunction([&] { return on; });
    for (const bool lit : {true, false}) {
        on = lit;
        // The function is asked again at each query, so changing the variable is enough; the mark
        // set earlier stays checked throughout.
        EXPECT_EQ(markLamp->state().active, lit);
        EXPECT_TRUE(markLamp->state().checked);
    }
}

TEST_F(LampsTest, TheTableReportsKeysAndKeepsItsCell)
{
    // Declared before the table so that it outlives the view that points to it.
    QStandardItemModel model(4, 2);
    TableView table;
    table.setModel(&model);
    table.show();
    // Row 1 of 4 has a row below it, so a view that handled the Down key itself would move to row
    // 2 and fail the last check.
    table.setCurrentIndex(model.index(1, 0));
    QSignalSpy keys(&table, &TableView::keyPressed);

    QTest::keyClick(&table, Qt::Key_Down);
    QTest::keyClick(&table, Qt::Key_A);
    ASSERT_EQ(keys.count(), 2);
    EXPECT_EQ(keys.at(0).at(0).toInt(), int(Qt::Key_Down));
    EXPECT_EQ(keys.at(1).at(0).toInt(), int(Qt::Key_A));
    EXPECT_EQ(table.currentIndex(), model.index(1, 0));
}
