/*
 * Exercises the column of pattern rows beside the playlist's timeline: its note lights, mouse
 * clicks, context menu and scrolling. Tests place patterns straight in the model, then either hand
 * the column a play position with doUpdate or send it mouse and menu input, and read the result
 * back from the column, the project and the undo stack. Popups block the call that opens them, so
 * their handler has to be armed beforehand.
 */
#include "support/PlaylistTest.h"

#include "model/Pattern.h"
#include "model/Project.h"
#include "ui/playlist/PlaylistPatternsWidget.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QCheckBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

using PlaylistPatternsTest = PlaylistTest;

TEST_F(PlaylistPatternsTest, LightFlashesAtNoteStartsOfPlacedPatternsInSongModeOnly)
{
    // Pattern 0 (a note at beat 1) placed at beat 4.
    Pattern* pattern = project().getPattern(0);
    // The fixture leaves this note at beat 0. At beat 1 the flash is due at 4 + 1 = 5, which tells
    // it apart from the start of the placement.
    pattern->getTrack(0)->items().first()->setTime(1.0f);
    place(4, 0);
    PlaylistPatternsWidget* column = playlistWidget->patternsWidget();

    project().setPlayMode(Project::SONG);
    struct LightCase { float position; bool lit; };
    // The light comes on exactly at 5.0, still burns a sixteenth of a beat later at 5.0625 and is
    // out by 5.25. The last case jumps back to a position before the placement.
    const LightCase cases[] = {{4.95f, false}, {5.0f, true}, {5.03f, true}, {5.0625f, true}, {5.25f, false},
                               {3.0f, false}};
    pattern->setName(QStringLiteral("Verse"));
    for (const LightCase& lc : cases) {
        SCOPED_TRACE(lc.position);
        column->doUpdate(lc.position);
        EXPECT_EQ(column->isLit(0), lc.lit);
        // Pattern 1 has a note too but is placed nowhere, so its row stays dark.
        EXPECT_FALSE(column->isLit(1));
        // A screen reader reads the flash as the column's description.
        EXPECT_EQ(column->accessibleDescription(), lc.lit ? QStringLiteral("On: Verse") : QStringLiteral("Off"));
    }

    // A disabled channel never lights the row; neither does pattern mode.
    column->doUpdate(5.0f);
    // isLit has to follow the channel and the play mode at once, with no doUpdate in between; the
    // description is checked only after one.
    project().getChannel(0).setEnabled(false);
    EXPECT_FALSE(column->isLit(0));
    column->doUpdate(5.0f);
    EXPECT_EQ(column->accessibleDescription(), QStringLiteral("Off"));
    project().getChannel(0).setEnabled(true);
    project().setPlayMode(Project::PATTERN);
    EXPECT_FALSE(column->isLit(0));
    column->doUpdate(5.0f);
    EXPECT_EQ(column->accessibleDescription(), QStringLiteral("Off"));
}

TEST_F(PlaylistPatternsTest, TheDescriptionNamesEveryLitPatternAndCreatesNone)
{
    // Pattern 0 (note at beat 0) placed at beat 1 and pattern 1 (note at beat 1) at beat 0: both flash at
    // beat 1, the unnamed one under the name its row shows.
    place(1, 0);
    place(0, 1);
    project().getPattern(0)->setName(QStringLiteral("Intro"));
    // An empty name falls back to the row number counted from 1, so index 1 reads "Pattern 2".
    project().getPattern(1)->setName(QString());
    project().setPlayMode(Project::SONG);
    // Looking up names and notes must not add patterns to the project, so the count is taken
    // before the first update and compared after the last.
    const auto patterns = project().patterns().size();
    PlaylistPatternsWidget* column = playlistWidget->patternsWidget();

    struct DescriptionCase { float position; const char* description; };
    const DescriptionCase cases[] = {{0.0f, "Off"}, {1.0f, "On: Intro, Pattern 2"}, {1.05f, "On: Intro, Pattern 2"},
                                     {1.5f, "Off"}};
    for (const DescriptionCase& dc : cases) {
        SCOPED_TRACE(dc.position);
        column->doUpdate(dc.position);
        EXPECT_EQ(column->accessibleDescription(), QString::fromUtf8(dc.description));
    }
    EXPECT_EQ(project().patterns().size(), patterns);
}

TEST_F(PlaylistPatternsTest, AClickMakesThePatternTheFrontPatternAndShiftClickRenamesIt)
{
    PlaylistPatternsWidget* column = playlistWidget->patternsWidget();
    QSignalSpy clicked(playlistWidget, &PlaylistWidget::patternClicked);
    QObject::connect(playlistWidget, &PlaylistWidget::patternClicked, &window(), &MainWindow::patternChanged);
    // With rows of 24 px, y = 34 falls in row 1. The signal reports it as 2, and the project
    // stores it as 1.
    QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(60, 24 + 10));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 2);
    EXPECT_EQ(project().frontPattern(), 1);

    project().getPattern(2)->setName(QStringLiteral("Verse"));
    QString offered;
    whenPopup([&](QWidget* popup) {
        auto* dialog = qobject_cast<QInputDialog*>(popup);
        ASSERT_NE(dialog, nullptr);
        offered = dialog->textValue();
        dialog->setTextValue(QStringLiteral("Chorus"));
        dialog->accept();
    });
    QTest::mouseClick(column, Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 48 + 10));
    EXPECT_EQ(offered, QStringLiteral("Verse"));
    EXPECT_EQ(project().getPattern(2)->name(), QStringLiteral("Chorus"));
    // Still the one signal from the plain click: a shift click renames without selecting.
    EXPECT_EQ(clicked.size(), 1);
    ASSERT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().text(0), QStringLiteral("set pattern name"));

    // Cancelled: nothing.
    whenPopup([](QWidget* popup) { qobject_cast<QDialog*>(popup)->reject(); });
    QTest::mouseClick(column, Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 48 + 10));
    EXPECT_EQ(undoStack().count(), 1);
}

TEST_F(PlaylistPatternsTest, TheContextMenuMovesDuplicatesInsertsAndDeletesPatterns)
{
    PlaylistPatternsWidget* column = playlistWidget->patternsWidget();
    project().getPattern(0)->setName(QStringLiteral("A"));
    project().getPattern(1)->setName(QStringLiteral("B"));
    place(0, 1);
    // Picks an entry by its exact text. The popup is closed even when nothing matched, so that
    // contextMenuRequested can return.
    auto chooseFromMenu = [&](int row, const QString& text) {
        whenPopup([text](QWidget* popup) {
            for (QAction* action : qobject_cast<QMenu*>(popup)->actions()) {
                if (action->text() == text)
                    action->trigger();
            }
            popup->close();
        });
        column->contextMenuRequested(QPoint(60, row * 24 + 10));
    };
    chooseFromMenu(1, QStringLiteral("Move up"));
    EXPECT_EQ(project().getPattern(0)->name(), QStringLiteral("B"));
    // The placement follows its pattern.
    EXPECT_EQ(playlist().items().first()->pattern(), 0);
    // The rows now read B, A. Duplicating row 0 puts B in both of the first rows, so deleting row
    // 0 leaves B on top.
    chooseFromMenu(0, QStringLiteral("Duplicate"));
    EXPECT_EQ(project().getPattern(1)->name(), QStringLiteral("B"));
    chooseFromMenu(0, QStringLiteral("Delete"));
    EXPECT_EQ(project().getPattern(0)->name(), QStringLiteral("B"));
    // One step for each menu choice; the fixture's place() bypasses the undo stack and adds none.
    EXPECT_EQ(undoStack().count(), 3);
    undoStack().undo();
    undoStack().undo();
    undoStack().undo();
    EXPECT_EQ(project().getPattern(0)->name(), QStringLiteral("A"));
    EXPECT_EQ(project().getPattern(1)->name(), QStringLiteral("B"));
    EXPECT_EQ(playlist().items().first()->pattern(), 1);
}

TEST_F(PlaylistPatternsTest, TheColumnScrollsWithTheTimelineAndNeverDividesByZero)
{
    PlaylistPatternsWidget* column = playlistWidget->patternsWidget();
    EXPECT_EQ(column->length(), 99 * 24);
    auto* bar = playlistWidget->ganttWidget()->findChild<QScrollBar*>(QStringLiteral("verticalScrollBar"));
    bar->setValue(bar->maximum());
    EXPECT_FLOAT_EQ(column->getScrollPercentage(), 1.0f);
    // Fully scrolled, the offset is the length less the visible height, which puts the bottom
    // pixel in row 98, the last of 99.
    EXPECT_EQ(column->scrollPosition(), column->length() - column->height());
    EXPECT_EQ(column->rowAt(column->height() - 1), 98);

    // Two rows take 48 px and fit in the column, so there is no scroll range to divide by and the
    // percentage has to be 0.
    column->setRows(2);
    EXPECT_FLOAT_EQ(column->getScrollPercentage(), 0.0f);
    // With a row height of 0, rowAt has no height to divide by; it must still give a row that is
    // not negative.
    column->setRowHeight(0);
    column->setScrollPercentage(0.5f);
    EXPECT_GE(column->rowAt(10), 0);
}

} // namespace
