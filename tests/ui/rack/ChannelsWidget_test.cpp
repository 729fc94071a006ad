// The rack as a whole: its rows follow the project, one row is the active one, P and V open one strip on
// it, a Shift+click on a lamp is a solo, step strips become note commands, and dropped files new channels.
#include "support/RackTest.h"

#include "commands/ChannelSettingsCommands.h"
#include "model/ChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/rack/StepKeysWidget.h"
#include "ui/rack/StepSequencerWidget.h"
#include "ui/transport/TopWidget.h"
#include "ui_ChannelWidget.h"
#include "ui_ChannelsWidget.h"

#include <QAccessible>
#include <QDial>
#include <QSignalSpy>
#include <QTest>

namespace {

// The y of a key on the left (chromatic) half of a step keyboard scrolled to its start.
int chromaticY(int key)
{
    return StepKeysWidget::kKeyboardHeight - StepKeysWidget::kInitialScroll - key * 7 - 3;
}

// Counts the paint events that reach the widgets it watches.
class PaintCounter : public QObject
{
public:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class ChannelsWidgetTest : public RackTest
{
};

TEST_F(ChannelsWidgetTest, RowsAndCursorFollowTheProject)
{
    openRack(3);
    EXPECT_EQ(rack().rows().size(), 3);
    EXPECT_NE(rack().stepCursor(), nullptr);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(row(index).index(), index);
    EXPECT_EQ(row(2).form()->pushButton->text(), QStringLiteral("Channel 3"));

    // No channel: no row and no cursor; a channel added later gets a row but no cursor until a rebuild.
    openRack(0);
    EXPECT_TRUE(rack().rows().isEmpty());
    EXPECT_EQ(rack().stepCursor(), nullptr);
    QTest::mouseClick(rack().form()->addButton, Qt::LeftButton);
    EXPECT_EQ(project().channelCount(), 1);
    EXPECT_EQ(rack().rows().size(), 1);
    EXPECT_EQ(rack().stepCursor(), nullptr);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("add channel"));
    undoStack().undo();
    EXPECT_TRUE(rack().rows().isEmpty());
}

TEST_F(ChannelsWidgetTest, ANamePressTogglesTheActiveRow)
{
    openRack(3);
    QSignalSpy selected(&rack(), &ChannelsWidget::channelSelected);
    pressName(1);
    EXPECT_EQ(rack().activeChannel(), 1);
    EXPECT_EQ(rack().selected(), 1);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 1);

    pressName(2);
    EXPECT_EQ(rack().activeChannel(), 2);
    EXPECT_FALSE(row(1).checked());
    EXPECT_TRUE(row(2).checked());
    EXPECT_EQ(selected.size(), 2);

    // Pressing the active row again leaves none active and tells nobody.
    pressName(2);
    EXPECT_EQ(rack().activeChannel(), -1);
    EXPECT_EQ(rack().selected(), -1);
    EXPECT_EQ(selected.size(), 2);
    EXPECT_EQ(undoStack().count(), 0);
}

TEST_F(ChannelsWidgetTest, PAndVOpenOneStripOnTheActiveRow)
{
    openRack(2);
    ChannelsWidget& r = rack();
    pressName(0);
    EXPECT_EQ(row(0).shownStepWidget(), -1);

    QTest::mouseClick(r.form()->pianoButton, Qt::LeftButton);
    EXPECT_EQ(row(0).shownStepWidget(), 0);
    // V unchecks P, and shows velocities only once the track holds a note.
    QTest::mouseClick(r.form()->velocityButton, Qt::LeftButton);
    EXPECT_FALSE(r.form()->pianoButton->isChecked());
    EXPECT_EQ(row(0).shownStepWidget(), -1);
    track(0).addItem(0, Note(60, 0.25f, 100));
    QTest::mouseClick(r.form()->velocityButton, Qt::LeftButton);
    QTest::mouseClick(r.form()->velocityButton, Qt::LeftButton);
    EXPECT_EQ(row(0).shownStepWidget(), 1);
    QTest::mouseClick(r.form()->pianoButton, Qt::LeftButton);
    EXPECT_FALSE(r.form()->velocityButton->isChecked());
    EXPECT_EQ(row(0).shownStepWidget(), 0);
    // Unchecking the checked one hides the strip.
    QTest::mouseClick(r.form()->pianoButton, Qt::LeftButton);
    EXPECT_EQ(row(0).shownStepWidget(), -1);

    // A row whose track uses the piano roll shows neither; another active row takes the strip over.
    QTest::mouseClick(r.form()->pianoButton, Qt::LeftButton);
    track(1).usePianoRoll();
    pressName(1);
    EXPECT_EQ(row(0).shownStepWidget(), -1);
    EXPECT_EQ(row(1).shownStepWidget(), -1);
    pressName(0);
    EXPECT_EQ(row(0).shownStepWidget(), 0);
}

TEST_F(ChannelsWidgetTest, ShiftOnALampIsASoloUndoneInOneStep)
{
    openRack(4);
    project().getChannel(2).setEnabled(false);
    window().doUpdate();
    QTest::mouseClick(row(2).form()->led, Qt::LeftButton, Qt::ShiftModifier, QPoint(8, 8));
    const bool soloOnDisabled[] = {false, false, true, false};
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(project().getChannel(index).enabled(), soloOnDisabled[index]) << index;
    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    const bool before[] = {true, true, false, true};
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(project().getChannel(index).enabled(), before[index]) << index;

    // On an enabled channel: that one goes quiet and the others play.
    QTest::mouseClick(row(0).form()->led, Qt::LeftButton, Qt::ShiftModifier, QPoint(8, 8));
    const bool soloOnEnabled[] = {false, true, true, true};
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(project().getChannel(index).enabled(), soloOnEnabled[index]) << index;
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_FALSE(row(0).form()->led->on());
    EXPECT_TRUE(row(2).form()->led->on());
}

TEST_F(ChannelsWidgetTest, StepKeysBecomeNoteCommandsOnTheActiveChannel)
{
    openRack(2);
    // No active row: nothing happens.
    rack().pianoKeyClicked(Qt::LeftButton, 3, 64);
    EXPECT_EQ(undoStack().count(), 0);

    pressName(1);
    QTest::mouseClick(rack().form()->pianoButton, Qt::LeftButton);
    ASSERT_EQ(row(1).shownStepWidget(), 0);
    StepKeysWidget* keys = row(1).form()->stepKeys;
    const int x = 3 * 22 + 5;
    EXPECT_EQ(keys->keyAt(QPoint(x, chromaticY(64))), 64);

    QTest::mouseClick(keys, Qt::LeftButton, {}, QPoint(x, chromaticY(64)));
    ASSERT_EQ(track(1).items().size(), 1);
    const Track::Item* item = track(1).items().first();
    EXPECT_EQ(item->time(), 0.75f);
    EXPECT_EQ(item->note(), Note(64, 0.25f, 100));

    // Another key on the same step edits that note, back to a quarter beat at full velocity.
    track(1).items().first()->note().setVelocity(40);
    QTest::mouseClick(keys, Qt::LeftButton, {}, QPoint(x, chromaticY(67)));
    ASSERT_EQ(track(1).items().size(), 1);
    EXPECT_EQ(track(1).items().first()->note(), Note(67, 0.25f, 100));
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("edit note"));

    QTest::mouseClick(keys, Qt::RightButton, {}, QPoint(x, chromaticY(67)));
    EXPECT_TRUE(track(1).items().isEmpty());
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("delete note"));
    undoStack().undo();
    EXPECT_EQ(track(1).items().size(), 1);
    // The other channel was never touched.
    EXPECT_TRUE(track(0).items().isEmpty());
}

TEST_F(ChannelsWidgetTest, VelocityPressesSetTheVelocityOfTheStepsNote)
{
    openRack(1);
    track(0).addItem(0.5f, Note(62, 0.5f, 100));
    pressName(0);
    QTest::mouseClick(rack().form()->velocityButton, Qt::LeftButton);
    ASSERT_EQ(row(0).shownStepWidget(), 1);
    QWidget* bars = row(0).form()->stepVelocities;
    const int h = bars->height();
    ASSERT_GT(h, 16);

    // Halfway down the bar area of step 2 (the note's start): 50.
    QTest::mouseClick(bars, Qt::LeftButton, {}, QPoint(2 * 22 + 4, 16 + (h - 16) / 2));
    EXPECT_NEAR(track(0).items().first()->note().velocity(), 50, 1);
    EXPECT_EQ(track(0).items().first()->note().key(), 62);
    EXPECT_EQ(track(0).items().first()->note().duration(), 0.5f);
    QTest::mouseClick(bars, Qt::LeftButton, {}, QPoint(2 * 22 + 4, 0));
    EXPECT_EQ(track(0).items().first()->note().velocity(), 100);
    const int steps = undoStack().count();
    // A step without a note changes nothing.
    QTest::mouseClick(bars, Qt::LeftButton, {}, QPoint(5 * 22 + 4, 20));
    EXPECT_EQ(undoStack().count(), steps);
}

TEST_F(ChannelsWidgetTest, DroppedFilesBecomeChannelsOneUndoStepEach)
{
    openRack(1);
    const QString patch = writeOPN(QStringLiteral("a.opn"));
    const QString song = writeMIDI(QStringLiteral("b.take.mid"), {Note(60, 1, 100), Note(64, 1, 100)});
    const QString shouting = writeOPN(QStringLiteral("c.OPN"));
    const QString spaced = writeOPN(QStringLiteral("my patch.opn"));
    drop(&rack(), uriList({patch, song, shouting, spaced, patch}));

    ASSERT_EQ(project().channelCount(), 4);
    EXPECT_EQ(project().getChannel(1).name(), QStringLiteral("a"));
    EXPECT_EQ(project().getChannel(1).type(), Channel::FM);
    EXPECT_EQ(project().getChannel(2).name(), QStringLiteral("b"));
    EXPECT_EQ(track(2).items().size(), 2);
    EXPECT_TRUE(track(2).doesUsePianoRoll());
    // The file with a space in its name is found; the capital suffix is not ours.
    EXPECT_EQ(project().getChannel(3).name(), QStringLiteral("my patch"));
    EXPECT_EQ(rack().rows().size(), 4);
    EXPECT_EQ(undoStack().count(), 3);
    undoStack().undo();
    undoStack().undo();
    EXPECT_EQ(project().channelCount(), 2);
    EXPECT_EQ(rack().rows().size(), 2);

    // Unreadable and foreign entries add nothing.
    QFile broken(path(QStringLiteral("broken.opn")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a patch");
    broken.close();
    auto* data = uriList({broken.fileName()});
    data->setData(QStringLiteral("text/uri-list"), data->data(QStringLiteral("text/uri-list")) + "http://example.org/x.mid\r\n");
    drop(&rack(), data);
    EXPECT_EQ(project().channelCount(), 2);
    // The refusal says why.
    EXPECT_EQ(window().topWidget()->statusMessage(), QStringLiteral("error decoding file: not a document."));
}

TEST_F(ChannelsWidgetTest, TheActiveRowFollowsDeletesMovesAndUndo)
{
    openRack(4);
    pressName(1);
    QTest::mouseClick(rack().form()->pianoButton, Qt::LeftButton);
    ASSERT_EQ(row(1).shownStepWidget(), 0);
    project().getChannel(1).setName(QStringLiteral("Bass"));
    project().getChannel(2).setName(QStringLiteral("Pad"));

    // Deleting the active channel makes the one that moved into its place active.
    trigger(1, QStringLiteral("Delete"));
    EXPECT_EQ(rack().rows().size(), 3);
    EXPECT_EQ(rack().activeChannel(), 1);
    EXPECT_EQ(project().getChannel(1).name(), QStringLiteral("Pad"));
    EXPECT_TRUE(rack().rows().at(1)->checked());
    // Undo puts Bass back before it: the active row stays with Pad.
    undoStack().undo();
    EXPECT_EQ(rack().rows().size(), 4);
    EXPECT_EQ(rack().activeChannel(), 2);
    EXPECT_EQ(row(1).form()->pushButton->text(), QStringLiteral("Bass"));

    // A move takes the selection along.
    trigger(2, QStringLiteral("Move up"));
    EXPECT_EQ(rack().activeChannel(), 1);
    EXPECT_EQ(row(1).form()->pushButton->text(), QStringLiteral("Pad"));
    undoStack().undo();
    EXPECT_EQ(rack().activeChannel(), 2);

    // Deleting the active last channel leaves none active, never an index past the end.
    pressName(3);
    trigger(3, QStringLiteral("Delete"));
    EXPECT_EQ(rack().activeChannel(), -1);
    QTest::qWait(0);
    window().doUpdate();
    undoStack().undo();
    EXPECT_EQ(rack().rows().size(), 4);
}

TEST_F(ChannelsWidgetTest, SelectionMarksFollowClicksShiftAndDoubleClicks)
{
    openRack(3);
    QWidget* lamp1 = row(1).form()->rectLed;
    QTest::mouseClick(lamp1, Qt::LeftButton, {}, QPoint(4, 8));
    EXPECT_EQ(QList<bool>({row(0).selectionMarked(), row(1).selectionMarked(), row(2).selectionMarked()}),
              QList<bool>({false, true, false}));
    QTest::mouseClick(row(2).form()->rectLed, Qt::LeftButton, Qt::ShiftModifier, QPoint(4, 8));
    EXPECT_TRUE(row(1).selectionMarked());
    EXPECT_TRUE(row(2).selectionMarked());
    QTest::mouseDClick(row(0).form()->rectLed, Qt::LeftButton, {}, QPoint(4, 8));
    for (int index = 0; index < 3; ++index)
        EXPECT_TRUE(row(index).selectionMarked());
    QTest::mouseClick(lamp1, Qt::LeftButton, {}, QPoint(4, 8));
    EXPECT_FALSE(row(0).selectionMarked());
}

TEST_F(ChannelsWidgetTest, TheFrameMovesEveryRowAndTheCursor)
{
    openRack(2);
    track(1).addItem(1.0f, Note(60, 0.25f, 100));
    window().doUpdate();
    rack().doUpdate(1.1f, false);
    EXPECT_EQ(rack().stepCursor()->cursorX(), 4 * 22 + 1);
    rack().doUpdate(0.3f, false);
    EXPECT_EQ(rack().stepCursor()->cursorX(), 1 * 22 + 1);
    // In song mode with the front pattern placed nowhere near, the cursor is blank.
    project().setPlayMode(Project::SONG);
    project().playlist().addItem(8.0f, project().frontPattern());
    rack().doUpdate(1.0f, false);
    EXPECT_EQ(rack().stepCursor()->cursorX(), -1);
    EXPECT_EQ(rack().stepCursor()->accessibleDescription(), QStringLiteral("Off"));
    rack().doUpdate(9.0f, false);
    EXPECT_EQ(rack().stepCursor()->cursorX(), 4 * 22 + 1);
    EXPECT_EQ(rack().stepCursor()->accessibleDescription(), QStringLiteral("Step 5"));
}

TEST_F(ChannelsWidgetTest, ASettingsEditRedrawsOnlyTheRowWhoseDialMoves)
{
    openRack(3);
    project().getChannel(1).setType(Channel::NOISE);
    window().doUpdate();
    // The other rows' controls; the play frame repaints only the lamps and the steps, never these.
    PaintCounter others;
    for (int index : {0, 2}) {
        others.watch(row(index).form()->pushButton);
        others.watch(row(index).form()->volumeDial);
    }
    PaintCounter moved;
    moved.watch(row(1).form()->volumeDial);
    // What the refresh above still has to lay out and paint goes first (it takes more than one pass).
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
    others.paints = 0;
    moved.paints = 0;

    auto& settings = static_cast<NoiseChannelSettings&>(*project().getChannel(1).settings());
    NoiseChannelSettings quieter = settings;
    quieter.setVolume(40);
    undoStack().push(new EditNoiseChannelSettingsCommand(&window(), settings, quieter));
    QCoreApplication::processEvents();
    EXPECT_EQ(row(1).form()->volumeDial->value(), 40);
    EXPECT_GT(moved.paints, 0);
    undoStack().undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(row(1).form()->volumeDial->value(), 100);
    EXPECT_EQ(others.paints, 0);
    // Neither step reached the dial's own command.
    EXPECT_EQ(undoStack().count(), 1);
}

// What the mouse does with a row's controls is said to the eye and to a screen reader.
class RackGestureTest : public RackTest
{
};

TEST_F(RackGestureTest, EveryGestureIsNamedInATooltipAndADescription)
{
    openRack(2);
    ChannelWidget& first = row(0);
    first.form()->trackStackedWidget->setCurrentIndex(1);
    struct Case {
        QWidget* control;
        QStringList gestures;
    };
    const Case cases[] = {
        {first.form()->pushButton, {"Click", "editor", "Shift+click", "rename", "Right-click"}},
        {first.form()->led, {"Click", "mute", "Shift+click", "solo"}},
        {first.form()->volumeDial, {"Drag", "volume"}},
        {first.form()->rectLed, {"Click", "Double-click"}},
        {first.form()->stepSequencer, {"Click", "Right-click"}},
        {first.form()->prDisplay, {"Click", "piano roll"}},
        {first.form()->stepKeys, {"Click", "Right-click"}},
        {first.form()->stepVelocities, {"Click", "velocity"}},
    };
    const auto checkAll = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.control->objectName().toStdString());
            const QString description =
                QAccessible::queryAccessibleInterface(c.control)->text(QAccessible::Description);
            for (const QString& gesture : c.gestures) {
                EXPECT_TRUE(c.control->toolTip().contains(gesture)) << c.control->toolTip().toStdString();
                EXPECT_TRUE(description.contains(gesture)) << description.toStdString();
            }
        }
    };
    checkAll("as built");

    // The states a user brings about: each said elsewhere, none taking the description's place.
    QTest::mouseClick(first.form()->led, Qt::LeftButton, {}, QPoint(8, 8));
    checkAll("muted");
    QTest::mouseClick(row(1).form()->led, Qt::LeftButton, Qt::ShiftModifier, QPoint(8, 8));
    checkAll("the other row soloed");
    pressName(0);
    QTest::mouseClick(first.form()->rectLed, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(first.form()->stepSequencer, Qt::LeftButton, {}, QPoint(8, 4));
    first.form()->volumeDial->setValue(30);
    checkAll("selected, marked, a step and a volume");
    undoStack().undo();
    undoStack().undo();
    checkAll("undone");

    // The state is in the lamp's name: the row's name and on or off, following a rename.
    QAccessibleInterface* lamp = QAccessible::queryAccessibleInterface(first.form()->led);
    ASSERT_TRUE(first.on());
    EXPECT_EQ(lamp->text(QAccessible::Name), QStringLiteral("Channel 1 on"));
    EXPECT_TRUE(lamp->state().checked);
    QTest::mouseClick(first.form()->led, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(lamp->text(QAccessible::Name), QStringLiteral("Channel 1 off"));
    EXPECT_FALSE(lamp->state().checked);
    project().getChannel(0).setName(QStringLiteral("Drums"));
    window().doUpdate();
    EXPECT_EQ(lamp->text(QAccessible::Name), QStringLiteral("Drums off"));

    EXPECT_EQ(first.form()->volumeDial->accessibleName(), "Volume");
    EXPECT_EQ(rack().form()->addButton->toolTip(), "Add channel");
}
