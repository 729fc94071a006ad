/*
 * Checks the player's transport: what the buttons, a double click, the end of a tune, a broken
 * file and a closed window do to the current entry and to the device. The tests fill the playlist,
 * act on the real widgets, and then compare the player's state with the device's, since the two
 * must agree. Where sound has to move on, they draw samples with pump() and call frame() to bring
 * the display up to date. The current index outlives a pause and a failure, but Stop puts it back
 * to 0.
 */
#include "support/PlayerTest.h"

#include "device/Vellophone.h"
#include "model/Project.h"
#include "ui/player/Player.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// Adds shortcuts to the player's widgets, found by object name, so renaming a widget breaks these
// tests at run time and not when they are built.
class TransportTest : public PlayerTest
{
protected:
    // Three playable entries of a few seconds each.
    void loadThree()
    {
        Project project;
        QStringList paths;
        // 44100 samples make a second, so each song lasts three; long enough not to end by itself
        // during the clicks.
        for (int i = 0; i < 3; ++i)
            paths << write(QStringLiteral("song%1.vgm").arg(i), taggedVGM(project, 44100 * 3));
        player->openFiles_(paths, true);
    }
    QToolButton* button(const char* name) const { return player->findChild<QToolButton*>(name); }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    QTableView* table() const { return player->findChild<QTableView*>("playlistTableView"); }
    void doubleClickRow(int row)
    {
        // An item view takes its mouse events on the viewport, and visualRect() gives positions in
        // the viewport's coordinates, so the clicks go there and not to the table.
        QWidget* viewport = table()->viewport();
        const QPoint centre = table()->visualRect(table()->model()->index(row, 0)).center();
        // A double click is a press and release followed by the double click.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centre);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, centre);
    }
    QString label() const { return player->findChild<QLabel*>("positionLabel")->text(); }
    Vellophone* device() const { return app->vellophone(); }
};

TEST_F(TransportTest, ButtonsFollowTheStateTable)
{
    loadThree();
    player->show();
    table()->selectRow(2);

    struct Step {
        const char* action;
        int index;
        bool playing;
        bool paused;
    };
    // Each line holds the state expected after its click and starts from the state the line before
    // it left, so the order cannot be changed freely. The last two lines show that Stop goes from
    // entry 1 back to 0, and that Previous on a stopped player starts nothing.
    const Step steps[] = {
        // Play starts entry 0, whatever row is selected.
        {"playButton", 0, true, false},
        {"nextButton", 1, true, false},
        {"nextButton", 2, true, false},
        // No wrap-around at either end.
        {"nextButton", 2, true, false},
        {"prevButton", 1, true, false},
        {"prevButton", 0, true, false},
        {"prevButton", 0, true, false},
        {"playButton", 0, false, true},
        // Resumes the paused entry.
        {"playButton", 0, true, false},
        {"stopButton", 0, false, false},
        // After Stop, Next starts entry 1.
        {"nextButton", 1, true, false},
        {"stopButton", 0, false, false},
        {"prevButton", 0, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.action) + " -> " + std::to_string(step.index));
        click(step.action);
        EXPECT_EQ(player->currentIndex(), step.index);
        EXPECT_EQ(player->isPlaying(), step.playing);
        EXPECT_EQ(player->isPaused(), step.paused);
        // The device's playing flag is only taken together with "not paused", so the test does not
        // depend on whether a paused tune still counts as playing there.
        EXPECT_EQ(device()->isPlaying() && !device()->isPaused(), step.playing);
        EXPECT_EQ(device()->isPaused(), step.paused);
        // The button is named after what a click would do next: "Pause" while sounding, "Play"
        // both when paused and when stopped.
        EXPECT_EQ(button("playButton")->accessibleName(), step.playing ? "Pause" : "Play");
    }
}

TEST_F(TransportTest, NextBeforeAnyPlayStartsTheFirstEntry)
{
    loadThree();
    // An index of -1 means that nothing has been started yet. Previous has nowhere to go from
    // there, while Next moves on to entry 0.
    EXPECT_EQ(player->currentIndex(), -1);
    click("prevButton");
    EXPECT_FALSE(player->isPlaying());
    click("nextButton");
    EXPECT_EQ(player->currentIndex(), 0);
    EXPECT_TRUE(player->isPlaying());
    // The row being played is selected as well. With an empty selection value(0) gives an invalid
    // index whose row is -1, so the check fails without a crash.
    EXPECT_EQ(table()->selectionModel()->selectedIndexes().value(0).row(), 0);
}

TEST_F(TransportTest, DoubleClickWhilePausedPlaysThatRow)
{
    loadThree();
    player->show();
    // The first click starts entry 0 and the second pauses it. The double click must then start
    // row 2 afresh and also lift the pause on the device.
    click("playButton");
    click("playButton");
    ASSERT_TRUE(player->isPaused());
    doubleClickRow(2);
    EXPECT_EQ(player->currentIndex(), 2);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->isPaused());
    EXPECT_FALSE(device()->isPaused());
    EXPECT_EQ(table()->selectionModel()->selectedRows().value(0).row(), 2);
}

TEST_F(TransportTest, EmptyPlaylistStartsNothing)
{
    for (const char* name : {"playButton", "nextButton", "prevButton"}) {
        click(name);
        EXPECT_FALSE(player->isPlaying()) << name;
        EXPECT_FALSE(device()->isPlaying()) << name;
    }
}

TEST_F(TransportTest, PositionLabelAndSliderFollowTheDevice)
{
    player->openFiles_({write("three.pcm", squarePCM(44100 * 3))}, true);
    click("playButton");
    // 46148 samples are just over one second, shown as 0:01, and about 34.9 percent of the 132300
    // in the file. The slider's range of 33 to 36 leaves a little room around that.
    pump(44100 + 2048);
    player->frame();
    EXPECT_EQ(label(), "0:01/0:03");
    auto* slider = player->findChild<QSlider*>("seekSlider");
    EXPECT_GE(slider->value(), 33);
    EXPECT_LE(slider->value(), 36);
    // The project's position display stands still meanwhile.
    EXPECT_EQ(app->position(), 0.0f);
}

TEST_F(TransportTest, LabelCountsMinutesWithoutHours)
{
    // Seconds are cut, not rounded, so 44099 samples still read 0:00. They are padded to two
    // digits, while minutes are not and may grow past one digit.
    const struct {
        qint64 position;
        qint64 length;
        const char* text;
    } cases[] = {
        {65 * 44100, 180 * 44100, "1:05/3:00"},
        {600 * 44100, 600 * 44100, "10:00/10:00"},
        {0, 0, "0:00/0:00"},
        {44099, 44100, "0:00/0:01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Player::positionText(c.position, c.length), c.text);
}

TEST_F(TransportTest, TheEndOfAnEntryShowsTheStoppedState)
{
    // Each entry lasts a tenth of a second, 4410 samples, so the 16384 pumped below run well past
    // its end. The second entry is there to show that it is not started.
    player->openFiles_({write("short.pcm", squarePCM(4410)), write("next.pcm", squarePCM(4410))}, true);
    click("playButton");
    // Set up before pumping, or a stop reported during the pump would be missed. If none has come
    // by the check below, the spy waits up to ten seconds for it.
    QSignalSpy stopped(device(), &Vellophone::stopped);
    pump(16384);
    player->frame();
    // The device reports the end itself too; either way the player shows it.
    EXPECT_TRUE(stopped.count() > 0 || stopped.wait(10000));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPaused());
    EXPECT_EQ(button("playButton")->accessibleName(), "Play");
    // No automatic advance; the index stays.
    EXPECT_EQ(player->currentIndex(), 0);
    EXPECT_EQ(label(), "0:00/0:00");
}

TEST_F(TransportTest, AFileThatCannotPlayIsAFailureNotPlaying)
{
    Project project;
    const QByteArray good = taggedVGM(project, 44100);
    const QString truncated = write("truncated.vgm", good.left(good.size() / 2));
    const QString vanishing = write("vanishing.vgm", good);
    const QString fine = write("fine.vgm", good);
    // The entries are 0 fine, 1 cut to half and 2 intact for now. The cut one is marked as soon as
    // it is added, yet it stays in the list.
    player->openFiles_({fine, truncated, vanishing}, true);
    EXPECT_EQ(player->entries()[1].error(), "is cut short");

    click("playButton");
    ASSERT_TRUE(player->isPlaying());
    click("nextButton");
    // Next moves onto the broken entry and stays there instead of skipping it. The tune before it
    // has to stop, or the list would point at one entry while another sounds.
    EXPECT_EQ(player->currentIndex(), 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(device()->isPlaying()) << "the entry before went on under a failed one";
    EXPECT_EQ(button("playButton")->accessibleName(), "Play");
    EXPECT_TRUE(table()->model()->data(table()->model()->index(1, 0)).toString().contains("is cut short"));

    // Gone since it was added.
    ASSERT_TRUE(QFile::remove(vanishing));
    // The file was readable when it was added, so this error can only come from reading it again
    // at the start.
    click("nextButton");
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->entries()[2].error(), "cannot be read");

    // Mended on disk: the next start plays it and clears the mark.
    write("vanishing.vgm", good);
    // Play begins at entry 0 again after the failure, so two clicks on Next are needed to reach
    // entry 2: the first lands on the broken entry 1.
    click("playButton");
    EXPECT_EQ(player->currentIndex(), 0);
    click("nextButton");
    click("nextButton");
    EXPECT_EQ(player->currentIndex(), 2);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->entries()[2].failed());
}

TEST_F(TransportTest, ClosingTheWindowLeavesTheEntryPlaying)
{
    QMdiArea area;
    auto* window = new QMdiSubWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The sub-window takes ownership of the widget set on it, so the fixture has to give the
    // player up or it would be deleted twice. From here on the fixture's pointer is null, and the
    // device is reached through app.
    Player* inWindow = player.release();
    window->setWidget(inWindow);
    area.addSubWindow(window);
    area.show();
    window->show();
    inWindow->openFiles_({write("a.pcm", squarePCM(44100))}, true);
    inWindow->playPause();
    QSignalSpy gone(window, &QObject::destroyed);
    // Closes the player widget itself, not the window around it; the sub-window has to go with it.
    inWindow->close();
    // The sub-window deletes itself (and the player) once control is back in an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gone.count(), 1);
    EXPECT_TRUE(app->vellophone()->isPlaying());

    // Closed by the sub-window's frame: the same.
    auto* second = new QMdiSubWindow;
    second->setAttribute(Qt::WA_DeleteOnClose);
    // A second player on the same context, made while the first one's entry still sounds.
    second->setWidget(new Player(nullptr, context.get()));
    area.addSubWindow(second);
    second->show();
    QSignalSpy secondGone(second, &QObject::destroyed);
    EXPECT_TRUE(second->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(secondGone.count(), 1);
}

TEST_F(TransportTest, IconButtonsHaveNames)
{
    const std::pair<const char*, const char*> names[] = {{"openButton", "Open Files"}, {"addButton", "Add Files"},
                                                         {"prevButton", "Previous"},   {"playButton", "Play"},
                                                         {"stopButton", "Stop"},       {"nextButton", "Next"}};
    // Looks the buttons up by object name and checks the names that screen readers announce.
    // "Play" is the play button's name while nothing is playing.
    for (const auto& [object, name] : names)
        EXPECT_EQ(button(object)->accessibleName(), name);
    EXPECT_EQ(player->windowTitle(), "Media Player");
}

} // namespace
