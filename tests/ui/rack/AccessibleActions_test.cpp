// The rack driven as a screen reader drives it: every control's accessible action leaves the project, the
// rows, the opened editors and the undo stack exactly as the click it stands for.
#include "support/RackTest.h"

#include "model/ChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/rack/StepSequencerWidget.h"
#include "ui_ChannelWidget.h"

#include <QAccessible>
#include <QDial>
#include <QMdiSubWindow>
#include <QTest>

#include <functional>

namespace {

// Qt keeps the interface and hands out the same one for the same widget, so callers must not
// delete it.
QAccessibleInterface* accessible(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

// Runs the named action after checking that the control offers it.
void act(QAccessibleInterface* control, const QString& action)
{
    // A failed ASSERT leaves only this helper, not the test that called it: the action is then not
    // run and the test goes on to its own checks.
    ASSERT_NE(control, nullptr);
    QAccessibleActionInterface* actions = control->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(action)) << actions->actionNames().join(", ").toStdString();
    actions->doAction(action);
}

} // namespace

// Lets a click and an accessible action be compared as two routes from the same start. fresh()
// brings the rack to that start again inside the running window, and state() writes down the
// outcome as one text, so a single comparison shows a difference in the project, the rows, the
// editors or the history.
class AccessibleActionsTest : public RackTest
{
protected:
    // Tone, Noise and Tone rows (a Noise channel has an editor), a note on the first row's step 3, no
    // editor open, nothing to undo.
    void fresh()
    {
        for (QMdiSubWindow* sub : window().findChildren<QMdiSubWindow*>()) {
            // Editor windows are told from the others by their title, such as "Channel 2: Noise".
            if (sub->windowTitle().contains(QStringLiteral(": ")))
                sub->close();
        }
        // Windows that delete themselves on closing do so only when the event loop gets to it.
        // Handling those deletions now keeps a closed editor from being found again later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A clean stack: the new project replaces this one without a question.
        undoStack().clear();
        openRack(3);
        project().getChannel(1).setType(Channel::NOISE);
        // The type was set on the model directly, not by a command, so the rows have to be built
        // anew to show it.
        rack().rebuild();
        // The start time is the step's index times its length in beats: index 2 at a quarter beat
        // each gives beat 0.5, the third step.
        track(0).addItem(2 * 0.25f, Note(60, 0.25f, 100));
        // Cleared again so that nothing done while setting up counts as a step in state().
        undoStack().clear();
        window().doUpdate();
    }

    // Everything a click in the rack can change, as text.
    std::string state()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList parts;
        for (int index = 0; index < project().channelCount(); ++index) {
            const Channel& channel = project().getChannel(index);
            QStringList notes;
            // A channel without a track in the front pattern is listed with no notes.
            if (const Pattern* pattern = project().getFrontPattern(); pattern && pattern->hasTrack(index)) {
                for (const Track::Item* item : project().getFrontPattern()->getTrack(index)->items())
                    notes << QString::number(item->time());
            }
            parts << QStringLiteral("%1: %2 volume %3 notes [%4] checked %5 marked %6")
                         .arg(channel.name(), channel.enabled() ? "on" : "off")
                         .arg(channel.settings()->volume())
                         .arg(notes.join(' '))
                         .arg(row(index).checked())
                         .arg(row(index).selectionMarked());
        }
        parts << QStringLiteral("active %1 steps %2").arg(rack().activeChannel()).arg(row(0).shownStepWidget());
        QStringList editors;
        for (QMdiSubWindow* sub : window().findChildren<QMdiSubWindow*>()) {
            if (sub->isVisible() && sub->windowTitle().contains(QStringLiteral(": ")))
                editors << sub->windowTitle();
        }
        // The order in which the windows are found says nothing about the outcome, so it is taken
        // out of the comparison.
        editors.sort();
        parts << QStringLiteral("editors [%1]").arg(editors.join(", "));
        // The text stands beside the count because two different commands would leave the same
        // count.
        parts << QStringLiteral("undo %1 \"%2\"").arg(undoStack().count()).arg(undoStack().undoText());
        return parts.join('\n').toStdString();
    }
};

TEST_F(AccessibleActionsTest, EveryActionDoesWhatItsClickDoes)
{
    const auto led = [this](int index) { return static_cast<QWidget*>(row(index).form()->led); };
    const auto steps = [this](int index) { return row(index).form()->stepSequencer; };
    // Steps are 22 pixels wide and the click lands 8 pixels in, so step index 5 is hit at x 118,
    // halfway down the strip.
    const auto stepAt = [&](int index, int step) {
        return QPoint(step * 22 + 8, steps(index)->height() / 2);
    };
    // The three parts are functions, not results, because fresh() rebuilds the rack between the
    // click and the action. Each looks up its row and widget only when it runs, and so meets the
    // current ones.
    struct Case {
        const char* name;
        // Run on the fresh rack before both.
        std::function<void()> before;
        std::function<void()> click;
        std::function<void()> action;
    };
    const auto nothing = [] {};
    // Some entries need their particular start. The increase begins at volume 50, because a new
    // channel is at 100, the top, where the Up key would change nothing. On the strip a left click
    // adds a note and a right click removes one, while the accessible toggle does whichever fits
    // the step. Steps are children of the strip counted from 0, so child(5) is the step under
    // stepAt(1, 5).
    const Case cases[] = {
        {"name button, toggle", nothing, [&] { pressName(1); },
         [&] { act(accessible(row(1).form()->pushButton), QAccessibleActionInterface::toggleAction()); }},
        {"name button, press", nothing, [&] { pressName(2); },
         [&] { act(accessible(row(2).form()->pushButton), QAccessibleActionInterface::pressAction()); }},
        {"name button of the active row", [&] { pressName(1); }, [&] { pressName(1); },
         [&] { act(accessible(row(1).form()->pushButton), QAccessibleActionInterface::toggleAction()); }},
        {"enable lamp, toggle", nothing, [&] { QTest::mouseClick(led(0), Qt::LeftButton, {}, QPoint(8, 8)); },
         [&] { act(accessible(led(0)), QAccessibleActionInterface::toggleAction()); }},
        {"enable lamp, press", nothing, [&] { QTest::mouseClick(led(2), Qt::LeftButton, {}, QPoint(8, 8)); },
         [&] { act(accessible(led(2)), QAccessibleActionInterface::pressAction()); }},
        {"enable lamp, solo", nothing,
         [&] { QTest::mouseClick(led(1), Qt::LeftButton, Qt::ShiftModifier, QPoint(8, 8)); },
         [&] { act(accessible(led(1)), QStringLiteral("Solo")); }},
        {"activity lamp, press", nothing,
         [&] { QTest::mouseClick(row(2).form()->rectLed, Qt::LeftButton, {}, QPoint(4, 4)); },
         [&] { act(accessible(row(2).form()->rectLed), QAccessibleActionInterface::pressAction()); }},
        {"activity lamp, every row", nothing,
         [&] { QTest::mouseDClick(row(0).form()->rectLed, Qt::LeftButton, {}, QPoint(4, 4)); },
         [&] { act(accessible(row(0).form()->rectLed), QStringLiteral("Mark every row")); }},
        {"volume dial, increase", [&] { row(1).form()->volumeDial->setValue(50); },
         [&] { QTest::keyClick(row(1).form()->volumeDial, Qt::Key_Up); },
         [&] { act(accessible(row(1).form()->volumeDial), QAccessibleActionInterface::increaseAction()); }},
        {"volume dial, decrease", nothing, [&] { QTest::keyClick(row(0).form()->volumeDial, Qt::Key_Down); },
         [&] { act(accessible(row(0).form()->volumeDial), QAccessibleActionInterface::decreaseAction()); }},
        {"empty step, press", nothing, [&] { QTest::mouseClick(steps(1), Qt::LeftButton, {}, stepAt(1, 5)); },
         [&] { act(accessible(steps(1))->child(5), QAccessibleActionInterface::pressAction()); }},
        {"empty step, toggle", nothing, [&] { QTest::mouseClick(steps(0), Qt::LeftButton, {}, stepAt(0, 15)); },
         [&] { act(accessible(steps(0))->child(15), QAccessibleActionInterface::toggleAction()); }},
        {"step with a note, toggle", nothing,
         [&] { QTest::mouseClick(steps(0), Qt::RightButton, {}, stepAt(0, 2)); },
         [&] { act(accessible(steps(0))->child(2), QAccessibleActionInterface::toggleAction()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.before();
        // Taken after the case's own preparation, so that the comparison below sees the click
        // alone.
        const std::string before = state();
        c.click();
        const std::string clicked = state();
        // Without this a click that missed its control would match an action that does nothing,
        // and the case would pass while testing nothing.
        EXPECT_NE(clicked, before) << "the click changed nothing";

        // Starts over instead of undoing the click, as an undone command stays on the stack and
        // would still be counted.
        fresh();
        c.before();
        c.action();
        EXPECT_EQ(state(), clicked);
    }
}

TEST_F(AccessibleActionsTest, TheNameButtonsActionSelectsTheRowAndOpensItsEditor)
{
    fresh();
    act(accessible(row(1).form()->pushButton), QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(rack().activeChannel(), 1);
    EXPECT_EQ(rack().selected(), 1);
    // Rows are counted from 0 and channel names from 1, so row 1 opens the editor of Channel 2.
    EXPECT_NE(subWindowTitled(QStringLiteral("Channel 2: Noise")), nullptr);
    EXPECT_TRUE(accessible(row(1).form()->pushButton)->state().checked);
    // Another row's button takes the selection over.
    act(accessible(row(0).form()->pushButton), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(rack().activeChannel(), 0);
    // One row's button is checked at a time: taking the selection must also clear the state
    // reported for the row that had it.
    EXPECT_FALSE(accessible(row(1).form()->pushButton)->state().checked);
    EXPECT_TRUE(accessible(row(0).form()->pushButton)->state().checked);

    // The mouse's click too leaves the row's button checked, though the editor it opened took the focus.
    pressName(1);
    EXPECT_EQ(rack().activeChannel(), 1);
    EXPECT_EQ(rack().selected(), 1);
    EXPECT_TRUE(row(1).checked());
}

TEST_F(AccessibleActionsTest, StepsAreCheckBoxesThatFollowTheTrack)
{
    fresh();
    QAccessibleInterface* strip = accessible(row(0).form()->stepSequencer);
    ASSERT_NE(strip, nullptr);
    // Four beats of four quarter-beat steps.
    ASSERT_EQ(strip->childCount(), 16);
    QAccessibleInterface* third = strip->child(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text(QAccessible::Name), QStringLiteral("Step 3"));
    EXPECT_EQ(third->role(), QAccessible::CheckBox);
    EXPECT_EQ(third->parent(), strip);
    EXPECT_EQ(strip->indexOfChild(third), 2);
    EXPECT_TRUE(third->state().checked);
    EXPECT_FALSE(strip->child(3)->state().checked);
    // The same interface for the same step, found under the mouse too.
    EXPECT_EQ(strip->child(2), third);
    // Both rect() and childAt() work in screen coordinates, so the centre is passed on without
    // mapping.
    EXPECT_EQ(strip->childAt(third->rect().center().x(), third->rect().center().y()), third);

    // The step holds a note, so toggling it deletes the note, as an undoable command. The same
    // interface is asked again after the action and after the undo, so it has to read the track
    // each time and not remember a state.
    act(third, QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(third->state().checked);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("delete note"));
    undoStack().undo();
    EXPECT_TRUE(third->state().checked);

    // Three beats a bar: twelve steps; the thirteenth is gone.
    project().setBeatsPerBar(3);
    // The bar length was changed on the model directly; this makes the rows take it up. The strip
    // is the interface fetched at the start, so its child count has to follow.
    window().doUpdate();
    EXPECT_EQ(strip->childCount(), 12);
    EXPECT_EQ(strip->child(12), nullptr);
}

TEST_F(AccessibleActionsTest, TheSoundingStepIsActiveAndTheCursorNamesItsStep)
{
    fresh();
    QAccessibleInterface* strip = accessible(row(0).form()->stepSequencer);
    ASSERT_NE(strip, nullptr);
    QWidget* cursor = rack().stepCursor();
    // Gathers every lit step rather than testing the expected one, so that a light left on
    // elsewhere fails the comparison too.
    auto activeSteps = [&] {
        QList<int> active;
        for (int step = 0; step < strip->childCount(); ++step) {
            if (strip->child(step)->state().active)
                active.append(step);
        }
        return active;
    };
    // Steps light up only while the song plays, so playback must have begun before the positions
    // below are tried.
    app->play();
    ASSERT_TRUE(waitFor([&] { return app->isPlaying(); }));

    // The note starts on step 3 (beat 0.5), a step a quarter beat long.
    struct Case {
        float position;
        bool rowEnabled;
        QList<int> active;
        const char* cursor;
    };
    // The step is the position divided by 0.25, rounded down: 0.7 gives 2, which is "Step 3", and
    // 3.9 gives 15, which is "Step 16". At 0.75 the note has just ended, so its light is off while
    // the cursor is already on step 4. In a disabled row nothing lights, yet the cursor still
    // names the step.
    const Case cases[] = {
        {0.5f, true, {2}, "Step 3"},
        {0.7f, true, {2}, "Step 3"},
        {0.75f, true, {}, "Step 4"},
        {0.0f, true, {}, "Step 1"},
        {3.9f, true, {}, "Step 16"},
        {0.5f, false, {}, "Step 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << (c.rowEnabled ? " enabled" : " disabled"));
        project().getChannel(0).setEnabled(c.rowEnabled);
        // The position is handed over directly, so the result does not hang on how far playback
        // has come.
        rack().doUpdate(c.position, false);
        EXPECT_EQ(activeSteps(), c.active);
        EXPECT_EQ(cursor->accessibleDescription(), QString::fromUtf8(c.cursor));
    }
    // Enabled again, so that the dark steps below come from stopping and not from the disabled
    // row.
    project().getChannel(0).setEnabled(true);

    // Stopped, no light is on.
    app->stop();
    ASSERT_TRUE(waitFor([&] { return !app->isPlaying(); }));
    // The position that lit step 3 while playing.
    rack().doUpdate(0.5f, false);
    EXPECT_TRUE(activeSteps().isEmpty());
}
