// One rack row: its name button in the type's colour, lamps and dial, context menu, fills, dialogs and
// dropped files, each an undoable command.
#include "support/RackTest.h"

#include "model/BSON.h"
#include "model/ChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/timeline/TextContrast.h"
#include "ui/transport/TopWidget.h"
#include "ui_ChannelWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QToolTip>

#include <QDial>
#include <QInputDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <sys/stat.h>

namespace {

QString background(const QColor& color)
{
    return QStringLiteral("QPushButton { background-color: %1; }").arg(color.name());
}

QList<float> times(const Track& track)
{
    QList<float> found;
    for (const Track::Item* item : track.items())
        found.append(item->time());
    return found;
}

} // namespace

class ChannelWidgetTest : public RackTest
{
};

TEST_F(ChannelWidgetTest, NameButtonsWearTheirTypesColour)
{
    openRack(7);
    struct Case {
        Channel::Type type;
        QColor color;
    };
    const Case cases[] = {{Channel::TONE, Qt::cyan},          {Channel::NOISE, Qt::lightGray},
                          {Channel::FM, Qt::magenta},         {Channel::SSG, Qt::green},
                          {Channel::MELODY, Qt::yellow},      {Channel::RHYTHM, QColor(255, 128, 0)},
                          {Channel::PCM, QColor(0, 128, 255)}};
    for (const Case& c : cases)
        project().getChannel(c.type).setType(c.type);
    window().doUpdate();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(row(c.type).typeColor(), c.color);
        // Beside the OPLL rows the FM row is silenced and wears the washed-out look instead.
        if (c.type == Channel::FM)
            EXPECT_TRUE(row(c.type).silenced());
        else
            EXPECT_EQ(row(c.type).form()->pushButton->styleSheet(), background(c.color));
    }
}

TEST_F(ChannelWidgetTest, ATypeFromTheMenuRecoloursSelectsAndUndoes)
{
    openRack(2);
    QSignalSpy selected(&rack(), &ChannelsWidget::channelSelected);
    trigger(1, QStringLiteral("FM"));
    EXPECT_EQ(project().getChannel(1).type(), Channel::FM);
    EXPECT_EQ(row(1).form()->pushButton->styleSheet(), background(Qt::magenta));
    EXPECT_EQ(rack().activeChannel(), 1);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("set channel type"));
    undoStack().undo();
    EXPECT_EQ(project().getChannel(1).type(), Channel::TONE);
    EXPECT_EQ(row(1).form()->pushButton->styleSheet(), background(Qt::cyan));
}

TEST_F(ChannelWidgetTest, AStyledColourPicksAReadableText)
{
    openRack(1);
    row(0).setToneColor(QColor(20, 20, 60));
    EXPECT_EQ(row(0).form()->pushButton->styleSheet(),
              QStringLiteral("QPushButton { background-color: #14143c; color: white; }"));
    row(0).setToneColor(QColor(250, 250, 200));
    EXPECT_EQ(row(0).form()->pushButton->styleSheet(),
              QStringLiteral("QPushButton { background-color: #fafac8; color: default; }"));
    // Another type's colour leaves this button alone; a full refresh keeps the text colour.
    row(0).setFMColor(Qt::black);
    window().doUpdate();
    EXPECT_EQ(row(0).form()->pushButton->styleSheet(),
              QStringLiteral("QPushButton { background-color: #fafac8; color: default; }"));
}

// Rows are given their channel again after a move, an undo or a rebuild; a dark colour keeps its white text.
TEST_F(ChannelWidgetTest, ADarkStyledColourKeepsItsWhiteTextWhenRowsChangeChannels)
{
    openRack(2);
    const QString dark = QStringLiteral("QPushButton { background-color: #14143c; color: white; }");
    for (int index : {0, 1})
        row(index).setToneColor(QColor(20, 20, 60));
    trigger(0, QStringLiteral("Move down"));
    for (int index : {0, 1})
        EXPECT_EQ(row(index).form()->pushButton->styleSheet(), dark) << "after the move, row " << index;
    undoStack().undo();
    window().doUpdate();
    for (int index : {0, 1})
        EXPECT_EQ(row(index).form()->pushButton->styleSheet(), dark) << "after the undo, row " << index;
}

TEST_F(ChannelWidgetTest, ShiftOnTheNameRenames)
{
    openRack(2);
    QSignalSpy toggled(&row(0), &ChannelWidget::toggled);
    answerNextDialog([](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->windowTitle(), QStringLiteral("Change Channel Name"));
        EXPECT_EQ(input->textValue(), QStringLiteral("Channel 1"));
        input->setTextValue(QStringLiteral("Lead"));
        input->accept();
    });
    pressName(0, Qt::ShiftModifier);
    EXPECT_EQ(project().getChannel(0).name(), QStringLiteral("Lead"));
    EXPECT_EQ(row(0).form()->pushButton->text(), QStringLiteral("Lead"));
    EXPECT_EQ(toggled.size(), 0);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("set channel name"));

    // An empty name changes nothing.
    answerNextDialog([](QWidget* dialog) {
        qobject_cast<QInputDialog*>(dialog)->setTextValue(QString());
        qobject_cast<QInputDialog*>(dialog)->accept();
    });
    pressName(0, Qt::ShiftModifier);
    EXPECT_EQ(project().getChannel(0).name(), QStringLiteral("Lead"));
    EXPECT_EQ(undoStack().count(), 1);

    // Shift with Ctrl is a plain press.
    pressName(1, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(rack().activeChannel(), 1);
}

TEST_F(ChannelWidgetTest, TheLampMutesInOneStep)
{
    openRack(2);
    QTest::mouseClick(row(0).form()->led, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(project().getChannel(0).enabled());
    EXPECT_FALSE(row(0).form()->led->on());
    EXPECT_TRUE(project().getChannel(1).enabled());
    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_TRUE(project().getChannel(0).enabled());
    EXPECT_TRUE(row(0).form()->led->on());
}

TEST_F(ChannelWidgetTest, TheDialMergesIntoOneVolumeStep)
{
    openRack(2);
    QDial* dial = row(1).form()->volumeDial;
    for (int volume : {95, 90, 85, 80})
        dial->setValue(volume);
    EXPECT_EQ(project().getChannel(1).settings()->volume(), 80);
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("edit volume"));
    undoStack().undo();
    EXPECT_EQ(project().getChannel(1).settings()->volume(), 100);
    EXPECT_EQ(dial->value(), 100);

    // Rebinding to a channel of another volume moves the dial without a step.
    project().getChannel(0).settings()->setVolume(30);
    row(1).setIndex(0);
    EXPECT_EQ(dial->value(), 30);
    EXPECT_EQ(undoStack().count(), 1);

    // A settings command that brings another volume moves the dial too, again without a step.
    project().getChannel(0).settings()->setVolume(55);
    window().channelSettingsUpdated();
    EXPECT_EQ(row(0).form()->volumeDial->value(), 55);
    EXPECT_EQ(undoStack().count(), 1);
}

// The dial is a knob: it follows the pointer up and down, never jumps to where a click lands.
TEST_F(ChannelWidgetTest, TheDialFollowsAVerticalDragAndAClickChangesNothing)
{
    openRack(2);
    QDial* dial = row(1).form()->volumeDial;
    project().getChannel(1).settings()->setVolume(50);
    window().channelSettingsUpdated();
    ASSERT_EQ(dial->value(), 50);
    const QPoint centre = dial->rect().center();
    auto drag = [dial](QPoint from, QPoint to) {
        QTest::mousePress(dial, Qt::LeftButton, {}, from);
        QTest::mouseMove(dial, (from + to) / 2);
        QTest::mouseMove(dial, to);
        QTest::mouseRelease(dial, Qt::LeftButton, {}, to);
    };

    // A click anywhere on it, or a drag straight sideways, leaves the volume and the history alone.
    const QRect area = dial->rect();
    for (const QPoint at : {area.center(), QPoint(area.center().x(), area.top() + 1), area.bottomLeft() + QPoint(2, -2),
                            area.bottomRight() + QPoint(-2, -2), QPoint(area.left() + 1, area.center().y())}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        QTest::mouseClick(dial, Qt::LeftButton, {}, at);
        EXPECT_EQ(dial->value(), 50);
    }
    drag(centre, centre + QPoint(30, 0));
    EXPECT_EQ(project().getChannel(1).settings()->volume(), 50);
    EXPECT_EQ(undoStack().count(), 0);

    // Up is louder, down softer, by the distance; each drag is one step that undo takes back.
    drag(centre, centre - QPoint(0, 20));
    const int raised = project().getChannel(1).settings()->volume();
    EXPECT_GE(raised, 60);
    EXPECT_LE(raised, 90);
    EXPECT_EQ(dial->value(), raised);
    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(project().getChannel(1).settings()->volume(), 50);
    EXPECT_EQ(dial->value(), 50);

    drag(centre, centre + QPoint(0, 20));
    const int lowered = project().getChannel(1).settings()->volume();
    EXPECT_GE(lowered, 10);
    EXPECT_LE(lowered, 40);
    EXPECT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(project().getChannel(1).settings()->volume(), 50);

    // The range holds however far the pointer goes, and leaving the dial's box does not end the drag.
    drag(centre, centre - QPoint(0, 400));
    EXPECT_EQ(project().getChannel(1).settings()->volume(), 100);
    drag(centre, centre + QPoint(0, 400));
    EXPECT_EQ(project().getChannel(1).settings()->volume(), 0);
    undoStack().undo();
    EXPECT_EQ(project().getChannel(1).settings()->volume(), 50);

    // The arrow keys and the wheel step it, as before.
    QTest::keyClick(dial, Qt::Key_Up);
    EXPECT_EQ(project().getChannel(1).settings()->volume(), 51);
    QTest::keyClick(dial, Qt::Key_Down);
    QTest::keyClick(dial, Qt::Key_Down);
    EXPECT_EQ(project().getChannel(1).settings()->volume(), 49);
    QWheelEvent wheel(QPointF(centre), dial->mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(dial, &wheel);
    EXPECT_GT(project().getChannel(1).settings()->volume(), 49);
    undoStack().undo();
    EXPECT_EQ(project().getChannel(1).settings()->volume(), 50);
}

TEST_F(ChannelWidgetTest, FillsReplaceTheTrackInOneStep)
{
    openRack(1);
    track(0).addItem(0.25f, Note(70, 1, 50));
    trigger(0, QStringLiteral("Every 2 steps"));
    EXPECT_EQ(times(track(0)), QList<float>({0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f}));
    for (const Track::Item* item : track(0).items())
        EXPECT_EQ(item->note(), Note(60, 0.25f, 100));
    trigger(0, QStringLiteral("Every 4 steps"));
    EXPECT_EQ(times(track(0)), QList<float>({0, 1, 2, 3}));
    undoStack().undo();
    undoStack().undo();
    ASSERT_EQ(track(0).items().size(), 1);
    EXPECT_EQ(track(0).items().first()->note(), Note(70, 1, 50));
}

TEST_F(ChannelWidgetTest, OctaveAndPitchDialogsPushTheirCommands)
{
    openRack(2);
    answerNextDialog([](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->windowTitle(), QStringLiteral("Octave offset"));
        EXPECT_EQ(input->intMinimum(), -4);
        EXPECT_EQ(input->intMaximum(), 4);
        input->setIntValue(-2);
        input->accept();
    });
    trigger(0, QStringLiteral("Octave offset..."));
    EXPECT_EQ(project().getChannel(0).settings()->octaveOffset(), -2);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("set channel octave offset"));

    answerNextDialog([](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        EXPECT_EQ(input->intMinimum(), -12);
        EXPECT_EQ(input->intMaximum(), 12);
        input->setIntValue(7);
        input->accept();
    });
    trigger(0, QStringLiteral("Pitch range..."));
    EXPECT_EQ(project().getChannel(0).settings()->pitchRange(), 7);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("set channel pitch range"));

    // A cancelled dialog changes nothing.
    answerNextDialog([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    trigger(0, QStringLiteral("Octave offset..."));
    EXPECT_EQ(undoStack().count(), 2);

    // Noise has no pitch changes: the entry is off when the menu opens, and does nothing anyway.
    project().getChannel(1).setType(Channel::NOISE);
    QTimer::singleShot(50, [this] {
        EXPECT_FALSE(action(1, QStringLiteral("Pitch range..."))->isEnabled());
        row(1).contextMenu()->close();
    });
    row(1).buttonContextMenuRequested(QPoint(4, 4));
    row(1).pitchRangeWasTriggered();
    EXPECT_EQ(undoStack().count(), 2);
}

TEST_F(ChannelWidgetTest, MovesStopAtTheEnds)
{
    openRack(3);
    trigger(0, QStringLiteral("Move up"));
    trigger(2, QStringLiteral("Move down"));
    EXPECT_EQ(undoStack().count(), 0);
    project().getChannel(0).setName(QStringLiteral("First"));
    trigger(0, QStringLiteral("Move down"));
    EXPECT_EQ(project().getChannel(1).name(), QStringLiteral("First"));
    EXPECT_EQ(row(1).form()->pushButton->text(), QStringLiteral("First"));
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("move channel down"));
}

TEST_F(ChannelWidgetTest, DroppedFilesLoadIntoTheRowsChannel)
{
    openRack(2);
    const QString first = writeMIDI(QStringLiteral("two notes.mid"), {Note(62, 0.5f, 100), Note(65, 0.5f, 100)});
    const QString second = writeMIDI(QStringLiteral("other.mid"), {Note(70, 1, 100)});
    track(1).addItem(3, Note(40, 1, 100));
    undoStack().setClean();
    drop(&row(1), uriList({first, second}));
    // Only the first file, found despite the space in its name, replaces the notes.
    ASSERT_EQ(track(1).items().size(), 2);
    EXPECT_EQ(track(1).items().first()->note().key(), 62);
    EXPECT_TRUE(track(1).doesUsePianoRoll());
    EXPECT_EQ(row(1).form()->trackStackedWidget->currentIndex(), 1);
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("load track"));
    undoStack().undo();
    ASSERT_EQ(track(1).items().size(), 1);
    EXPECT_EQ(track(1).items().first()->note().key(), 40);
    // The switch to the piano roll stays, and the project still counts as changed.
    EXPECT_TRUE(track(1).doesUsePianoRoll());
    EXPECT_FALSE(undoStack().isClean());
    EXPECT_TRUE(window().windowTitle().contains(QLatin1Char('*')));

    // A patch turns the channel into FM and keeps its name; a capital suffix is not ours.
    drop(&row(0), uriList({writeOPN(QStringLiteral("loud.OPN"))}));
    EXPECT_EQ(project().getChannel(0).type(), Channel::TONE);
    drop(&row(0), uriList({writeOPN(QStringLiteral("loud.opn"))}));
    EXPECT_EQ(project().getChannel(0).type(), Channel::FM);
    EXPECT_EQ(project().getChannel(0).name(), QStringLiteral("Channel 1"));

    // A file that is no MIDI file changes nothing.
    QFile junk(path(QStringLiteral("junk.mid")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("MThd");
    junk.close();
    const int steps = undoStack().count();
    drop(&row(0), uriList({junk.fileName()}));
    EXPECT_EQ(undoStack().count(), steps);
}

// A file the row cannot load is refused in the status line with the reason, and the project and its history
// stay as they were.
TEST_F(ChannelWidgetTest, ARefusedDropSaysWhyAndChangesNothing)
{
    openRack(2);
    track(1).addItem(3, Note(40, 1, 100));
    auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    ASSERT_EQ(mkfifo(QFile::encodeName(path(QStringLiteral("pipe.opn"))).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.mid")));
    const Project other;
    const QByteArray header("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
    const struct {
        QString path;
        const char* status;
    } cases[] = {
        {write(QStringLiteral("project.opn"), BSON::encode(other)),
         "error decoding file: the document is not an FM patch."},
        {write(QStringLiteral("empty.opn"), QByteArray()), "error decoding file: the file is empty."},
        {path(QStringLiteral("pipe.opn")), "error decoding file: not a regular file."},
        {path(QStringLiteral("folder.mid")), "error decoding file: not a regular file."},
        {write(QStringLiteral("junk.mid"), "MThd"), "error decoding file: the file holds no MIDI header."},
        {write(QStringLiteral("header.mid"), header), "error decoding file: the file holds no track."},
        {write(QStringLiteral("song.vlp"), BSON::encode(other)),
         "Nothing loaded: song.vlp is not a patch (.opn) or a MIDI file (.mid)."},
    };
    const QByteArray before = BSON::encode(project());
    const int steps = undoStack().count();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        window().setStatusMessage(QString());
        drop(&row(1), uriList({c.path}));
        EXPECT_EQ(window().topWidget()->statusMessage(), QString::fromUtf8(c.status));
        EXPECT_EQ(BSON::encode(project()), before);
        EXPECT_EQ(undoStack().count(), steps);
    }
}

TEST_F(ChannelWidgetTest, TheActivityLampBlinksAtNoteStarts)
{
    openRack(1);
    track(0).addItem(1, Note(60, 1, 100));
    struct Case {
        float position;
        bool lit;
    };
    const Case single[] = {{0.5f, false}, {1.0f, false}, {1.0625f, false}, {1.07f, true},
                           {1.5f, true},  {2.0f, true},  {2.01f, false}};
    for (const Case& c : single) {
        SCOPED_TRACE(c.position);
        row(0).doUpdate(c.position, false);
        EXPECT_EQ(row(0).ledOnFunction(), c.lit);
    }
    track(0).addItem(2, Note(60, 1, 100));
    const Case repeated[] = {{1.94f, false}, {2.0f, false}, {2.0625f, false}, {2.07f, true}, {1.9f, true}};
    for (const Case& c : repeated) {
        SCOPED_TRACE(c.position);
        row(0).doUpdate(c.position, false);
        EXPECT_EQ(row(0).ledOnFunction(), c.lit);
    }
    project().getChannel(0).setEnabled(false);
    row(0).doUpdate(1.5f, false);
    EXPECT_FALSE(row(0).ledOnFunction());
}

TEST_F(ChannelWidgetTest, ThePianoRollEntrySwitchesTheViewAndMarksTheProjectChanged)
{
    openRack(2);
    undoStack().setClean();
    QAction* entry = action(1, QStringLiteral("Piano roll"));
    ASSERT_NE(entry, nullptr);
    const auto rolls = [this] { return window().channelWindows().value(1).size(); };
    // What the track uses, the view and the entry's check mark agree after each step.
    const auto expectState = [&](bool pianoRoll) {
        EXPECT_EQ(track(1).doesUsePianoRoll(), pianoRoll);
        EXPECT_EQ(row(1).form()->trackStackedWidget->currentIndex(), pianoRoll ? 1 : 0);
        EXPECT_EQ(entry->isChecked(), pianoRoll);
    };

    trigger(1, QStringLiteral("Piano roll"));
    expectState(true);
    EXPECT_EQ(rolls(), 1);
    // The switch is no undo step, but the project is changed all the same.
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_FALSE(undoStack().isClean());
    EXPECT_TRUE(window().windowTitle().contains(QLatin1Char('*')));
    // Checked, the entry takes the track back to the steps and closes its roll.
    trigger(1, QStringLiteral("Piano roll"));
    expectState(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(rolls(), 0);
    // The other row's track was never made.
    EXPECT_FALSE(project().getFrontPattern()->hasTrack(0));
}

TEST_F(ChannelWidgetTest, TheEntryFollowsATrackSwitchedElsewhere)
{
    openRack(2);
    const QString midi = writeMIDI(QStringLiteral("lead.mid"), {Note(60, 1, 100)});
    // A dropped MIDI file puts the track in the piano roll outside the menu.
    row(0).fromPath(midi);
    ASSERT_TRUE(track(0).doesUsePianoRoll());
    QAction* entry = action(0, QStringLiteral("Piano roll"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isChecked());
    // So its first choice turns the piano roll off, as the check mark says, and the next turns it on again.
    trigger(0, QStringLiteral("Piano roll"));
    EXPECT_FALSE(track(0).doesUsePianoRoll());
    EXPECT_FALSE(entry->isChecked());
    trigger(0, QStringLiteral("Piano roll"));
    EXPECT_TRUE(track(0).doesUsePianoRoll());
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(track(0).items().size(), 1);
}

// One FM chip plays at a time: beside OPLL channels the FM rows cannot sound, and their buttons say so.
TEST_F(ChannelWidgetTest, FMRowsLookDisabledAndSayWhyWhileTheProjectHasOPLLChannels)
{
    openRack(3);
    const QString why = QStringLiteral("FM channels are silent while the project has OPLL channels.");
    trigger(0, QStringLiteral("FM"));
    QPushButton* fmButton = row(0).form()->pushButton;
    fmButton->setToolTip(QStringLiteral("the button's own tip"));
    window().doUpdate();
    EXPECT_FALSE(row(0).silenced());
    EXPECT_EQ(fmButton->styleSheet(), background(Qt::magenta));
    EXPECT_EQ(fmButton->toolTip(), QStringLiteral("the button's own tip"));

    for (const QString& type : {QStringLiteral("Melody"), QStringLiteral("Rhythm")}) {
        SCOPED_TRACE(type.toStdString());
        trigger(1, type);
        EXPECT_TRUE(row(0).silenced());
        EXPECT_NE(fmButton->styleSheet(), background(Qt::magenta));
        EXPECT_TRUE(fmButton->styleSheet().contains(QStringLiteral("color: ")));
        EXPECT_EQ(fmButton->toolTip(), why);
        // Still a button: the editor opens from it.
        EXPECT_TRUE(fmButton->isEnabled());
        // Only the FM rows.
        EXPECT_FALSE(row(1).silenced());
        EXPECT_FALSE(row(2).silenced());
        EXPECT_NE(row(1).form()->pushButton->toolTip(), why);

        undoStack().undo();
        EXPECT_FALSE(row(0).silenced());
        EXPECT_EQ(fmButton->styleSheet(), background(Qt::magenta));
        EXPECT_EQ(fmButton->toolTip(), QStringLiteral("the button's own tip"));
    }

    // A row turned FM in a project that already has OPLL channels.
    trigger(1, QStringLiteral("Melody"));
    trigger(2, QStringLiteral("FM"));
    EXPECT_TRUE(row(2).silenced());
    EXPECT_EQ(row(2).form()->pushButton->toolTip(), why);
    // Deleting the OPLL channel lets both FM rows sound again.
    trigger(1, QStringLiteral("Delete"));
    ASSERT_EQ(project().channelCount(), 2);
    EXPECT_FALSE(row(0).silenced());
    EXPECT_FALSE(row(1).silenced());
    EXPECT_EQ(row(1).form()->pushButton->styleSheet(), background(Qt::magenta));
}

// The washed-out FM button still reads, its tool tip keeps the tool tip palette, and a screen reader hears
// both why it is silent and what a click does.
TEST_F(ChannelWidgetTest, ASilencedFMButtonReadsAndSaysWhyAndWhatAClickDoes)
{
    openRack(2);
    trigger(0, QStringLiteral("FM"));
    QPushButton* fmButton = row(0).form()->pushButton;
    const QString why = QStringLiteral("FM channels are silent while the project has OPLL channels.");
    EXPECT_EQ(fmButton->accessibleDescription(), ChannelWidget::nameGesture());
    trigger(1, QStringLiteral("Melody"));
    ASSERT_TRUE(row(0).silenced());

    const QColor grounds[] = {Qt::magenta, QColor(255, 224, 240), QColor(20, 20, 60), Qt::yellow, Qt::white,
                              Qt::black, QColor(0, 128, 255)};
    for (const QColor& color : grounds) {
        SCOPED_TRACE(color.name().toStdString());
        row(0).setFMColor(color);
        window().doUpdate();
        const QColor ground = row(0).nameGround();
        const QColor text = row(0).nameText();
        ASSERT_TRUE(text.isValid());
        EXPECT_GE(TextContrast::ratio(text, ground), TextContrast::kReadable) << text.name().toStdString() << " on "
                                                                             << ground.name().toStdString();
        // What the sheet draws; the ground washed out, not the type's own colour.
        EXPECT_TRUE(fmButton->styleSheet().contains(ground.name())) << fmButton->styleSheet().toStdString();
        EXPECT_TRUE(fmButton->styleSheet().contains("color: " + text.name())) << fmButton->styleSheet().toStdString();
        if (color != Qt::white) {
            EXPECT_NE(ground, color);
        }
    }
    row(0).setFMColor(Qt::magenta);
    const QColor ground = row(0).nameGround();

    QToolTip::showText(fmButton->mapToGlobal(QPoint(4, 4)), fmButton->toolTip(), fmButton);
    QWidget* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tip = widget;
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->palette().color(tip->backgroundRole()), QToolTip::palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(tip->palette().color(tip->foregroundRole()), QToolTip::palette().color(QPalette::ToolTipText));
    EXPECT_NE(tip->palette().color(tip->backgroundRole()), ground);
    QToolTip::hideText();

    const QString description = fmButton->accessibleDescription();
    EXPECT_TRUE(description.contains(why)) << description.toStdString();
    EXPECT_TRUE(description.contains(ChannelWidget::nameGesture())) << description.toStdString();
    // Sounding again, the button says its gesture alone.
    undoStack().undo();
    ASSERT_FALSE(row(0).silenced());
    EXPECT_EQ(fmButton->accessibleDescription(), ChannelWidget::nameGesture());
}
