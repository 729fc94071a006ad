/*
 * Checks the composer's tool bar: which buttons it holds, what icons and menus they carry, and how
 * clicks and menu choices change the state the window reports. Seven buttons exclude each other
 * and share one number from currentTool(), where 0 means none is chosen; three more are
 * independent on/off switches. The fixture builds a new composer for each test, and click and
 * choose drive it through the buttons and their menu actions. The tests then compare the getters,
 * the checked marks and the icons.
 */
#include "support/ComposerTest.h"

#include "ui/composer/ComposerWidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <memory>

namespace {

QIcon svg(const char* path)
{
    return QIcon(QString::fromLatin1(path));
}

class ComposerToolsTest : public ComposerTest
{
protected:
    void SetUp() override
    {
        freshProject();
        window = std::make_unique<ComposerWidget>(nullptr, &context());
        window->show();
    }

    QToolButton* button(const char* name) const { return window->findChild<QToolButton*>(QLatin1String(name)); }

    // A click on the button's main part, not on its menu arrow.
    void click(const char* name)
    {
        QToolButton* target = button(name);
        // An assertion in a helper only leaves the helper: the failure is recorded, but the
        // calling test goes on.
        ASSERT_NE(target, nullptr) << name;
        // In a left-to-right layout the arrow sits at the right edge and opens the menu, which
        // would hold up the test until closed; x = 6 stays clear of it.
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(6, target->height() / 2));
    }

    // Chooses the entry with the given text from the button's menu.
    void choose(const char* name, const QString& entry)
    {
        QToolButton* target = button(name);
        ASSERT_NE(target, nullptr) << name;
        ASSERT_NE(target->menu(), nullptr) << name;
        // The action is triggered directly, without opening the menu, so nothing blocks. Texts are
        // compared whole, and the first match ends the search.
        for (QAction* action : target->menu()->actions()) {
            if (action->text() == entry) {
                action->trigger();
                return;
            }
        }
        FAIL() << "no entry " << entry.toStdString() << " in " << name;
    }

    std::unique_ptr<ComposerWidget> window;
};

// A button and the number currentTool() gives while it is checked. The numbers run from 1 to 7 and
// leave out the three toggles, so they are not tool bar positions: dynamicToolButton is number 3
// but stands fourth.
struct ExclusiveButton {
    const char* name;
    int tool;
};
const ExclusiveButton exclusiveButtons[] = {
    {"clefToolButton", 1}, {"keySigToolButton", 2}, {"dynamicToolButton", 3}, {"wedgeToolButton", 4},
    {"noteToolButton", 5}, {"beamToolButton", 6},   {"restToolButton", 7},
};
// These have no tool number; accidentalOn(), mezzoOn() and dotOn() report them.
const char* const toggleButtons[] = {"accToolButton", "mezzoToolButton", "dotToolButton"};

} // namespace

TEST_F(ComposerToolsTest, ToolBarHoldsTheTenButtonsInOrder)
{
    const char* const order[] = {"clefToolButton", "keySigToolButton", "mezzoToolButton", "dynamicToolButton",
                                 "wedgeToolButton", "accToolButton",   "noteToolButton",  "beamToolButton",
                                 "restToolButton", "dotToolButton"};
    auto* toolBar = window->findChild<QToolBar*>(QStringLiteral("toolBar"));
    ASSERT_NE(toolBar, nullptr);
    // A tool bar holds a widget through an action, so the order of the actions gives the order of
    // the buttons, and widgetForAction leads back to each button.
    const QList<QAction*> items = toolBar->actions();
    ASSERT_EQ(items.size(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(toolBar->widgetForAction(items.at(i)), button(order[i]));
        EXPECT_FALSE(button(order[i])->accessibleName().isEmpty());
        EXPECT_TRUE(button(order[i])->isCheckable());
        EXPECT_FALSE(button(order[i])->isChecked());
    }
    // The panel the form laid them out in is gone after one pass of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("toolPanel")), nullptr);
    EXPECT_EQ(window->currentTool(), 0);
    EXPECT_FALSE(window->accidentalOn());
    // Sharp is the starting choice even while the accidental is switched off; the two are separate
    // states.
    EXPECT_TRUE(window->accidentalSharp());
    EXPECT_FALSE(window->dotOn());
    EXPECT_FALSE(window->mezzoOn());
}

TEST_F(ComposerToolsTest, ButtonsCarryTheirIconsAndMenus)
{
    // What one button must show. The starting icon need not be the menu's first entry: the clef
    // starts at Treble, first of two, but notes and rests start at Quarter, third of five.
    struct ButtonCase {
        const char* name;
        const char* icon; // null: no SVG icon
        int iconSize;
        QStringList entries;
    };
    const QStringList values = {"Whole", "Half", "Quarter", "Eighth", "Sixteenth"};
    const ButtonCase cases[] = {
        {"clefToolButton", ":/icons/notation/clefs/treble.svg", 32, {"Treble", "Bass"}},
        {"keySigToolButton", ":/icons/notation/accidentals/sharp.svg", 32, {"Flat", "Sharp"}},
        {"mezzoToolButton", ":/icons/notation/dynamics/mezzo.svg", 20, {}},
        {"dynamicToolButton", ":/icons/notation/dynamics/forte.svg", 20, {"Piano", "Forte"}},
        {"wedgeToolButton", nullptr, 32, {"Crescendo", "Diminuendo"}},
        {"accToolButton", ":/icons/notation/accidentals/sharp.svg", 32, {"Flat", "Sharp"}},
        {"noteToolButton", ":/icons/notation/notes/quarter.svg", 32, values},
        {"beamToolButton", ":/icons/notation/notes/eighths_beamed.svg", 32, {}},
        {"restToolButton", ":/icons/notation/rests/quarter.svg", 32, values},
        {"dotToolButton", nullptr, 32, {}},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        QToolButton* target = button(c.name);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->iconSize(), QSize(c.iconSize, c.iconSize));
        EXPECT_GE(target->minimumWidth(), 40);
        EXPECT_GE(target->minimumHeight(), 40);
        if (c.icon) {
            EXPECT_TRUE(sameIcon(target->icon(), svg(c.icon)));
        }
        // No entries means no menu at all, not an empty one, and the popup mode is then Qt's
        // default.
        if (c.entries.isEmpty()) {
            EXPECT_EQ(target->menu(), nullptr);
            EXPECT_EQ(target->popupMode(), QToolButton::DelayedPopup);
            continue;
        }
        ASSERT_NE(target->menu(), nullptr);
        EXPECT_EQ(target->popupMode(), QToolButton::MenuButtonPopup);
        QStringList texts;
        for (const QAction* action : target->menu()->actions()) {
            texts << action->text();
            EXPECT_FALSE(action->icon().isNull());
        }
        EXPECT_EQ(texts, c.entries);
    }
    EXPECT_EQ(button("dotToolButton")->text(), QString(QChar(0x2022)));
    EXPECT_TRUE(button("dotToolButton")->icon().isNull());
    EXPECT_FALSE(button("wedgeToolButton")->font().bold());
    // With the minimum of at least 40 checked above, this pins the button at exactly 40 x 40.
    EXPECT_EQ(button("beamToolButton")->maximumSize(), QSize(40, 40));
}

TEST_F(ComposerToolsTest, ExclusiveButtonsExcludeEachOther)
{
    for (const ExclusiveButton& first : exclusiveButtons) {
        // Covers the ordered pairs of different tools, 7 * 6 = 42, since switching one way need
        // not behave like switching back. Each round ends with no tool, so the next starts from 0.
        for (const ExclusiveButton& second : exclusiveButtons) {
            if (first.tool == second.tool)
                continue;
            SCOPED_TRACE(std::string(first.name) + " then " + second.name);
            click(first.name);
            EXPECT_TRUE(button(first.name)->isChecked());
            EXPECT_EQ(window->currentTool(), first.tool);
            click(second.name);
            EXPECT_FALSE(button(first.name)->isChecked());
            EXPECT_TRUE(button(second.name)->isChecked());
            EXPECT_EQ(window->currentTool(), second.tool);
            // Clicking the checked button again leaves no tool.
            click(second.name);
            EXPECT_FALSE(button(second.name)->isChecked());
            EXPECT_EQ(window->currentTool(), 0);
        }
    }
}

TEST_F(ComposerToolsTest, TogglesStandBesideAnyTool)
{
    for (const ExclusiveButton& tool : exclusiveButtons) {
        SCOPED_TRACE(tool.name);
        click(tool.name);
        // The tool is chosen first and the switches follow, so a switch that cleared the tool
        // would be caught.
        for (const char* toggle : toggleButtons)
            click(toggle);
        EXPECT_TRUE(window->accidentalOn());
        EXPECT_TRUE(window->mezzoOn());
        EXPECT_TRUE(window->dotOn());
        EXPECT_TRUE(button(tool.name)->isChecked());
        EXPECT_EQ(window->currentTool(), tool.tool);
        for (const char* toggle : toggleButtons)
            click(toggle);
        EXPECT_FALSE(window->accidentalOn());
        EXPECT_FALSE(window->mezzoOn());
        EXPECT_FALSE(window->dotOn());
        EXPECT_EQ(window->currentTool(), tool.tool);
        // A second click releases the tool, so the next round starts with nothing checked.
        click(tool.name);
    }
}

TEST_F(ComposerToolsTest, AMenuChoiceSetsTheIconAndSelectsTheButton)
{
    struct ChoiceCase {
        const char* button;
        const char* entry;
        const char* icon; // null: the text icon of the wedge entry
        int tool;
    };
    // The clef button starts at Treble, so with Bass listed first both clef choices change the
    // icon.
    const ChoiceCase cases[] = {
        {"clefToolButton", "Bass", ":/icons/notation/clefs/bass.svg", 1},
        {"clefToolButton", "Treble", ":/icons/notation/clefs/treble.svg", 1},
        {"keySigToolButton", "Flat", ":/icons/notation/accidentals/flat.svg", 2},
        {"dynamicToolButton", "Piano", ":/icons/notation/dynamics/piano.svg", 3},
        {"wedgeToolButton", "Diminuendo", nullptr, 4},
        {"noteToolButton", "Whole", ":/icons/notation/notes/whole.svg", 5},
        {"restToolButton", "Eighth", ":/icons/notation/rests/eighth.svg", 7},
        {"restToolButton", "Sixteenth", ":/icons/notation/rests/sixteenth.svg", 7},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.entry);
        choose(c.button, QString::fromLatin1(c.entry));
        QToolButton* target = button(c.button);
        EXPECT_TRUE(target->isChecked());
        EXPECT_EQ(window->currentTool(), c.tool);
        if (c.icon) {
            EXPECT_TRUE(sameIcon(target->icon(), svg(c.icon)));
        }
        // The entry's own icon is the one the button took.
        for (const QAction* action : target->menu()->actions()) {
            if (action->text() == QLatin1String(c.entry)) {
                EXPECT_TRUE(sameIcon(target->icon(), action->icon(), 16));
            }
        }
        // Choosing again from the same menu keeps the button selected.
        choose(c.button, QString::fromLatin1(c.entry));
        // A click would have unchecked the button here; a menu choice leaves it checked.
        EXPECT_TRUE(target->isChecked());
        EXPECT_EQ(window->currentTool(), c.tool);
    }
    // The wedge case is compared only with the menu entry's icon. This shows that text icons for
    // different characters differ and that sameIcon can tell them apart at size 16.
    EXPECT_FALSE(sameIcon(window->createTextIcon("<", 16), window->createTextIcon(">", 16), 16));
}

TEST_F(ComposerToolsTest, EighthAndSixteenthAlsoSetTheBeamIcon)
{
    // One choice updates two buttons but selects only the note button: the tool is 5, not the
    // beam's 6.
    choose("noteToolButton", "Sixteenth");
    EXPECT_TRUE(sameIcon(button("noteToolButton")->icon(), svg(":/icons/notation/notes/sixteenth.svg")));
    EXPECT_TRUE(sameIcon(button("beamToolButton")->icon(), svg(":/icons/notation/notes/sixteenths_beamed.svg")));
    EXPECT_EQ(window->currentTool(), 5);
    EXPECT_FALSE(button("beamToolButton")->isChecked());

    // Quarter leaves the beam button alone, so its icon stays at the last value set, here the
    // sixteenths.
    choose("noteToolButton", "Quarter");
    EXPECT_TRUE(sameIcon(button("beamToolButton")->icon(), svg(":/icons/notation/notes/sixteenths_beamed.svg")));

    choose("noteToolButton", "Eighth");
    EXPECT_TRUE(sameIcon(button("beamToolButton")->icon(), svg(":/icons/notation/notes/eighths_beamed.svg")));
}

TEST_F(ComposerToolsTest, AccidentalMenuSwitchesTheAccidentalOnWithoutChangingTheTool)
{
    // A tool is chosen first, so that an accidental menu that changed it would be noticed: the
    // number has to stay 1.
    click("clefToolButton");
    choose("accToolButton", "Flat");
    EXPECT_FALSE(window->accidentalSharp());
    EXPECT_TRUE(window->accidentalOn());
    EXPECT_TRUE(button("accToolButton")->isChecked());
    EXPECT_TRUE(sameIcon(button("accToolButton")->icon(), svg(":/icons/notation/accidentals/flat.svg")));
    EXPECT_EQ(window->currentTool(), 1);

    // The accidental is already on; choosing from the menu again keeps it on and does not toggle
    // it.
    choose("accToolButton", "Sharp");
    EXPECT_TRUE(window->accidentalSharp());
    EXPECT_TRUE(window->accidentalOn());
    EXPECT_EQ(window->currentTool(), 1);
}

TEST_F(ComposerToolsTest, FormHasItsMenusAndIdleActions)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Composer"));
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    QStringList menus;
    for (QAction* action : window->menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, QStringList({"File", "Edit", "Window"}));

    // Save to MIDI or PDF and Close do nothing.
    for (const char* name : {"actionMIDI", "actionPDF", "actionClose"}) {
        SCOPED_TRACE(name);
        auto* action = window->findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->shortcut().isEmpty());
        action->trigger();
        // Gives a close or other work queued by the action the chance to run before the window is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->currentTool(), 0);
    }
}
