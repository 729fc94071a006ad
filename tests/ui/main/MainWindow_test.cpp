// The main window from the first show on: title and status, templates, the transport's road to the
// application, seeking, the open-once tool windows and the view mode.
#include "WindowTest.h"
#include "support/ModalAnswer.h"

#include "commands/ChannelCommands.h"
#include "device/PumpedAudioBackend.h"
#include "device/Vellophone.h"
#include "model/Pattern.h"
#include "model/Track.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/main/StyleDialog.h"
#include "ui/transport/TimeDisplayWidget.h"
#include "ui/transport/TopWidget.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

// Drives the main window through its transport widgets, slots and undo commands, and checks that
// project, undo stack, title, status line and playback agree afterwards. Every test shows the
// window before acting on it, because the first show loads the four-channel PSG template that
// later steps build on. Changes made on project() directly are followed by doUpdate() or
// updateWindowTitle() where the window has to show them. Results that come through the event loop,
// such as playback, style changes and the deletion of closed sub-windows, are waited for.
class MainWindowTest : public WindowTest
{
protected:
    QString status() { return window().topWidget()->statusMessage(); }
    template <typename T>
    T* transportChild(const char* name)
    {
        T* found = window().topWidget()->findChild<T*>(QLatin1String(name));
        // ASSERT cannot be used in a function that returns a value, so a missing child is reported
        // here by name and comes back as null.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(MainWindowTest, FirstShowLoadsThePSGTemplateUntitled)
{
    shownWindow();
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Vellophone Studio [untitled]"));
    EXPECT_EQ(status(), QStringLiteral("Template loaded."));
    ASSERT_EQ(project().channelCount(), 4);
    EXPECT_EQ(project().getChannel(0).name(), QStringLiteral("Tone 1"));
    EXPECT_EQ(project().getChannel(3).type(), Channel::NOISE);
    EXPECT_TRUE(undoStack().isClean());
    EXPECT_EQ(undoStack().count(), 0);
}

TEST_F(MainWindowTest, TemplatesReplaceTheProjectAndItsHistory)
{
    struct Case {
        void (MainWindow::*load)();
        int channels;
        const char* first;
    };
    // The combined templates are the sum of their parts: 7 + 4 = 11 for FM + PSG, 9 + 4 = 13 for
    // FM + SSG, 14 + 4 = 18 with rhythm.
    const Case cases[] = {
        {&MainWindow::loadEmptyTemplate, 0, ""},
        {&MainWindow::loadPSGTemplate, 4, "Tone 1"},
        {&MainWindow::loadFM4Template, 7, "FM 1"},
        {&MainWindow::loadFM4PSGTemplate, 11, "FM 1"},
        {&MainWindow::loadSSGTemplate, 4, "Tone 1"},
        {&MainWindow::loadFM2Template, 9, "FM 1"},
        {&MainWindow::loadFM2SSGTemplate, 13, "FM 1"},
        {&MainWindow::loadFM2RhythmTemplate, 14, "FM 1"},
        {&MainWindow::loadFM2RhythmSSGTemplate, 18, "FM 1"},
    };
    shownWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        // A command that does nothing still makes the stack unclean, so each load has a change to
        // ask about.
        undoStack().push(new QUndoCommand(QStringLiteral("edit")));
        // The edit is let go when the question comes.
        answerQuestion(QMessageBox::No);
        (window().*c.load)();
        EXPECT_EQ(project().channelCount(), c.channels);
        if (c.channels > 0) {
            EXPECT_EQ(project().getChannel(0).name(), QString::fromLatin1(c.first));
        }
        EXPECT_EQ(undoStack().count(), 0);
        EXPECT_EQ(window().windowTitle(), QStringLiteral("Vellophone Studio [untitled]"));
        EXPECT_EQ(status(), QStringLiteral("Template loaded."));
    }
}

TEST_F(MainWindowTest, ATemplateThatDoesNotDecodeKeepsTheProject)
{
    shownWindow();
    // Differs from the default 120, so a project replaced by a fresh one would show.
    project().setTempo(99);
    undoStack().push(new QUndoCommand(QStringLiteral("edit")));
    EXPECT_FALSE(window().loadTemplate(QStringLiteral(":/templates/missing.vlp")));
    EXPECT_EQ(status(), QStringLiteral("error decoding file: the file does not exist."));
    EXPECT_EQ(project().tempo(), 99);
    EXPECT_EQ(undoStack().count(), 1);
}

TEST_F(MainWindowTest, TitleMarksUnsavedChanges)
{
    shownWindow();
    undoStack().push(new QUndoCommand(QStringLiteral("edit")));
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Vellophone Studio [untitled*]"));
    project().setPath(QStringLiteral("/songs/song.vlp"));
    // The undo stack tells the window of its changes, but the path is set on the project directly,
    // so the title has to be refreshed by hand.
    window().updateWindowTitle();
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Vellophone Studio [song.vlp*]"));
    undoStack().setClean();
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Vellophone Studio [song.vlp]"));
    // A file name that starts with a dot gives no title of its own and shows as untitled. The star
    // is gone since setClean() above.
    project().setPath(QStringLiteral(".hidden.vlp"));
    window().updateWindowTitle();
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Vellophone Studio [untitled]"));
}

TEST_F(MainWindowTest, PatternSpinChoosesTheFrontPatternWithoutACommand)
{
    shownWindow();
    // The spin box counts patterns from 1, the project from 0: 3 chooses index 2, and 1 chooses
    // index 0.
    transportChild<QSpinBox>("patSpinBox")->setValue(3);
    EXPECT_EQ(project().frontPattern(), 2);
    EXPECT_EQ(undoStack().count(), 0);
    transportChild<QSpinBox>("patSpinBox")->setValue(1);
    EXPECT_EQ(project().frontPattern(), 0);
}

TEST_F(MainWindowTest, SeekSetsThePositionWithinWhatPlaysAndRefreshes)
{
    shownWindow();
    struct Case {
        const char* what;
        Project::PlayMode mode;
        int beatsPerBar;
        bool withSong;
        float percent;
        float beats;
    };
    // Positions are a share of the length in whole bars: a note of 10 beats in bars of 4 fills 3
    // bars, 12 beats, and half of that is 6, not 5. With no patterns one bar is left to seek in, 3
    // beats here, and the full share gives 3.
    const Case cases[] = {
        {"song of 10 beats", Project::SONG, 4, true, 0.5f, 6.0f},
        {"no patterns, bars of 3", Project::PATTERN, 3, false, 1.0f, 3.0f},
        {"start", Project::SONG, 4, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project song;
        song.setPlayMode(c.mode);
        song.setBeatsPerBar(c.beatsPerBar);
        if (c.withSong) {
            song.getPattern(0)->getTrack(0)->addItem(0.0f, Note(60, 10.0f, 100));
            song.playlist().addItem(0.0f, 0);
        }
        project() = std::move(song);
        // Read after the project was replaced, so that the one refresh counted below is the
        // seek's.
        const int before = doUpdates();
        window().seekClicked(c.percent);
        EXPECT_NEAR(app->position(), c.beats, 0.001f);
        EXPECT_EQ(doUpdates(), before + 1);
    }
}

TEST_F(MainWindowTest, PlayCompilesSoundsAndStopResetsTheDisplay)
{
    shownWindow();
    project().getPattern(0)->getTrack(0)->addItem(0.0f, Note(69, 4.0f, 100));
    auto* play = transportChild<QPushButton>("playButton");
    auto* stop = transportChild<QPushButton>("stopButton");

    QStringList statuses;
    // Queued to the window's thread: the list is filled while the event loop runs here, whatever
    // thread emits the signal.
    QObject::connect(app.get(), &Application::compileStarted, &window(), [&] { statuses << QStringLiteral("started"); },
                     Qt::QueuedConnection);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return app->vellophone()->isPlaying(); }));
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("Ready."); }));
    EXPECT_EQ(statuses, QStringList{QStringLiteral("started")});

    // One second of sound at 44,100 frames a second. At tempo 120 that is 2 beats, or 8
    // quarter-beat steps, and as the display counts from 1 it shows step 9 of bar 1. The note
    // lasts 4 beats, so the song is still playing then.
    pump(44100);
    ASSERT_TRUE(waitFor([&] { return window().topWidget()->positionDisplay()->text() != QStringLiteral("01:01"); }));
    EXPECT_EQ(window().topWidget()->positionDisplay()->text(), QStringLiteral("01:09"));

    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_FALSE(app->vellophone()->isPlaying());
    EXPECT_EQ(status(), QStringLiteral("Ready."));
    EXPECT_EQ(window().topWidget()->positionDisplay()->text(), QStringLiteral("01:01"));
}

TEST_F(MainWindowTest, CompileStatusesReachTheStatusLine)
{
    shownWindow();
    struct Step {
        void (MainWindow::*slot)();
        const char* status;
    };
    const Step steps[] = {
        {&MainWindow::compileStarted, "Compiling song..."},
        {&MainWindow::compileFinished, "Ready."},
        {&MainWindow::pcmUploadStarted, "Uploading PCM..."},
        {&MainWindow::pcmUploadFinished, "Ready."},
    };
    for (const Step& step : steps) {
        (window().*step.slot)();
        EXPECT_EQ(status(), QString::fromLatin1(step.status));
    }
    // Screen readers read the status line by its text.
    EXPECT_EQ(window().topWidget()->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(), QStringLiteral("Ready."));
}

TEST_F(MainWindowTest, AToolOpensOnceIsActivatedAgainAndIsForgottenWhenClosed)
{
    shownWindow();
    window().stylesTriggered();
    // A QPointer turns null when its object is deleted, which is how the test sees the closed
    // sub-window go.
    QPointer<MdiSubWindow> first = window().styleWindow();
    ASSERT_TRUE(first);
    EXPECT_NE(qobject_cast<StyleDialog*>(first->widget()), nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Edit Styles"));

    // Another window takes the front, so that the second call has something to bring the style
    // window back over.
    auto* other = new QWidget;
    window().showWindow(other, true);
    EXPECT_NE(window().area()->activeSubWindow(), first.data());

    window().stylesTriggered();
    EXPECT_EQ(window().styleWindow(), first.data());
    EXPECT_EQ(window().area()->activeSubWindow(), first.data());
    int styleWindows = 0;
    for (QMdiSubWindow* sub : window().area()->subWindowList())
        styleWindows += qobject_cast<StyleDialog*>(sub->widget()) != nullptr;
    EXPECT_EQ(styleWindows, 1);

    first->close();
    // Forgotten as soon as it closes, though the object itself lives until the event loop deletes
    // it. Otherwise a call in between would activate a window on its way out.
    EXPECT_EQ(window().styleWindow(), nullptr);
    ASSERT_TRUE(waitFor([&] { return first.isNull(); }));

    window().stylesTriggered();
    ASSERT_NE(window().styleWindow(), nullptr);
    EXPECT_NE(window().styleWindow(), first.data());
    delete other;
}

TEST_F(MainWindowTest, TheStyleEditorsCloseActionClosesItsSubWindow)
{
    shownWindow();
    window().stylesTriggered();
    QPointer<MdiSubWindow> sub = window().styleWindow();
    ASSERT_TRUE(sub);
    auto* editor = qobject_cast<StyleDialog*>(sub->widget());
    editor->findChild<QAction*>(QStringLiteral("actionClose"))->trigger();
    EXPECT_EQ(window().styleWindow(), nullptr);
    EXPECT_TRUE(waitFor([&] { return sub.isNull(); }));
}

TEST_F(MainWindowTest, ShowWindowReusesTheSubWindowOfAWidgetAndGivesItBack)
{
    shownWindow();
    auto* panel = new QWidget;
    panel->resize(200, 100);
    window().showWindow(panel, false);
    window().showWindow(panel, false);
    QList<QMdiSubWindow*> holding;
    for (QMdiSubWindow* sub : window().area()->subWindowList())
        if (sub->widget() == panel)
            holding << sub;
    ASSERT_EQ(holding.size(), 1);
    QPointer<QMdiSubWindow> sub = holding.first();
    // Passing false asks for a fixed size: minimum equals maximum, and the buttons that would
    // resize it are gone.
    EXPECT_EQ(sub->minimumSize(), sub->maximumSize());
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowMinimizeButtonHint);

    sub->close();
    ASSERT_TRUE(waitFor([&] { return sub.isNull(); }));
    // The widget outlives its sub-window, and the next showing makes a new one.
    window().showWindow(panel, true);
    int holders = 0;
    for (QMdiSubWindow* other : window().area()->subWindowList())
        holders += other->widget() == panel;
    EXPECT_EQ(holders, 1);
    delete panel;
}

TEST_F(MainWindowTest, ATabsStyleSheetShowsTabsAndWindowsTwiceMakesOneFreshArea)
{
    shownWindow();
    window().stylesTriggered();
    app->setStyleSheet(QStringLiteral("MdiArea { qproperty-viewMode: \"tabs\"; }"));
    ASSERT_TRUE(waitFor([&] { return window().area()->viewMode() == QMdiArea::TabbedView; }));
    EXPECT_TRUE(window().area()->tabsClosable());
    EXPECT_TRUE(window().area()->tabsMovable());
    // Every other sub-window closed with the change.
    ASSERT_TRUE(waitFor([&] { return window().styleWindow() == nullptr; }));

    // Going back to windows makes a new area instead of switching the old one, so pointers to the
    // area do not outlive this change. This one is kept to see the tabbed area deleted.
    QPointer<MdiArea> tabbed = window().area();
    app->setStyleSheet(QStringLiteral("MdiArea { qproperty-viewMode: \"windows\"; }"));
    ASSERT_TRUE(waitFor([&] { return window().area() != tabbed.data(); }));
    QPointer<MdiArea> fresh = window().area();
    EXPECT_EQ(fresh->viewMode(), QMdiArea::SubWindowView);
    EXPECT_TRUE(waitFor([&] { return tabbed.isNull(); }));

    // A different sheet that asks for the same mode: the properties are applied again, and the
    // area must stay as it is.
    app->setStyleSheet(QStringLiteral("MdiArea { qproperty-viewMode: \"windows\"; background-color: #101010; }"));
    // No event marks that nothing happened, so a fixed time is left in which a wrong replacement
    // would show.
    QTest::qWait(50);
    EXPECT_EQ(window().area(), fresh.data());
    EXPECT_EQ(window().findChildren<MdiArea*>().size(), 1);
    app->setStyleSheet(QString());
}

TEST_F(MainWindowTest, BackgroundColourComesFromTheStyleSheetAndKeepsThePattern)
{
    shownWindow();
    app->setStyleSheet(QStringLiteral("MdiArea { qproperty-backgroundColor: #204080; }"));
    ASSERT_TRUE(waitFor([&] { return window().area()->backgroundColor() == QColor(0x20, 0x40, 0x80); }));
    // A brush made from a colour alone is solid, so the dense pattern shows that just the colour
    // was replaced.
    EXPECT_EQ(window().area()->background().style(), Qt::Dense1Pattern);
    app->setStyleSheet(QString());
}

TEST_F(MainWindowTest, QuittingStopsPlaybackThreadsAndClosesTheMIDIInput)
{
    shownWindow();
    project().getPattern(0)->getTrack(0)->addItem(0.0f, Note(69, 4.0f, 100));
    QTest::mouseClick(transportChild<QPushButton>("playButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return app->vellophone()->isPlaying(); }));
    // The window goes before the application, as it works on the application's state, and both go
    // with playback started and not stopped by the user.
    closeWindow();
    app.reset();
    // A new input starts from scratch: the old one was closed and deleted with the window.
    EXPECT_EQ(output(), nullptr);
}

TEST_F(MainWindowTest, TempoTimeSignatureAndModeAreOneUndoableStepEach)
{
    shownWindow();
    transportChild<QSpinBox>("tempoSpinBox")->setValue(150);
    ASSERT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().text(0), QStringLiteral("set tempo"));
    EXPECT_EQ(project().tempo(), 150);
    transportChild<QSpinBox>("beatsPerBarSpinBox")->setValue(3);
    EXPECT_EQ(project().beatsPerBar(), 3);
    QTest::mouseClick(window().topWidget()->findChild<QRadioButton*>(QStringLiteral("songRadioButton")), Qt::LeftButton);
    EXPECT_EQ(project().playMode(), Project::SONG);
    EXPECT_EQ(undoStack().count(), 3);
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Vellophone Studio [untitled*]"));

    undoStack().undo();
    EXPECT_EQ(project().playMode(), Project::PATTERN);
    EXPECT_TRUE(window().topWidget()->findChild<QRadioButton*>(QStringLiteral("patRadioButton"))->isChecked());
    // The mode is already back; these two take back the time signature and then the tempo.
    undoStack().undo();
    undoStack().undo();
    EXPECT_EQ(project().tempo(), 120);
    // The bar shows the value put back, and showing it pushed nothing.
    EXPECT_EQ(transportChild<QSpinBox>("tempoSpinBox")->value(), 120);
    // Undone commands stay on the stack for redo, so 3 means no push came: a push here would have
    // dropped all three and left a count of 1.
    EXPECT_EQ(undoStack().count(), 3);
    undoStack().redo();
    EXPECT_EQ(project().tempo(), 150);
    EXPECT_EQ(transportChild<QSpinBox>("tempoSpinBox")->value(), 150);
}

TEST_F(MainWindowTest, SetPlayModeFromAnotherWindowIsUndoable)
{
    shownWindow();
    // Goes through a command, unlike project().setPlayMode(), which leaves no step to undo.
    window().setPlayMode(Project::SONG);
    EXPECT_EQ(project().playMode(), Project::SONG);
    ASSERT_EQ(undoStack().count(), 1);
    undoStack().undo();
    EXPECT_EQ(project().playMode(), Project::PATTERN);
}

// What a target cannot play is said, not left to be noticed: FM beside OPLL channels, and notes that found
// no free voice.
TEST_F(MainWindowTest, PlaySaysWhatTheProjectCannotPlay)
{
    shownWindow();
    const QString silenced = QStringLiteral("FM channels are silent while the project has OPLL channels.");
    struct Case {
        const char* name;
        std::vector<Channel::Type> types;
        int fmNotes;
        QString status;
    };
    // Six FM voices are there: 8 notes at once leave 2 without one, 7 leave 1. When both messages
    // apply they are joined, and the notes are counted although FM is silent.
    const Case cases[] = {
        {"FM alone", {Channel::FM}, 1, QStringLiteral("Ready.")},
        {"FM and melody", {Channel::FM, Channel::MELODY}, 1, silenced},
        {"eight FM notes at once", {Channel::FM}, 8, QStringLiteral("2 notes had no free voice.")},
        {"both", {Channel::FM, Channel::RHYTHM}, 7, silenced + QStringLiteral(" 1 notes had no free voice.")},
    };
    auto* play = transportChild<QPushButton>("playButton");
    auto* stop = transportChild<QPushButton>("stopButton");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Done on the project itself, so doUpdate() below is what tells the window. Track 0
        // belongs to the first type listed, which is FM in every case.
        while (project().channelCount() > 0)
            project().removeChannel(0);
        for (Channel::Type type : c.types) {
            project().addChannel();
            project().getChannel(project().channelCount() - 1).setType(type);
        }
        for (int key = 0; key < c.fmNotes; ++key)
            project().getFrontPattern()->getTrack(0)->addItem(0.0f, Note(60 + key, 1.0f, 100));
        window().doUpdate();
        QTest::mouseClick(play, Qt::LeftButton);
        // Compile texts pass through the status line first, so the wait is for playback and the
        // final text together.
        ASSERT_TRUE(waitFor([&] { return app->vellophone()->isPlaying() && status() == c.status; })) << status().toStdString();
        QTest::mouseClick(stop, Qt::LeftButton);
    }
}

TEST_F(MainWindowTest, AChannelThatMakesTheProjectMixedSaysFMFallsSilent)
{
    shownWindow();
    const QString silenced = QStringLiteral("FM channels are silent while the project has OPLL channels.");
    while (project().channelCount() > 0)
        project().removeChannel(0);
    project().addChannel();
    project().getChannel(0).setType(Channel::FM);
    window().doUpdate();
    window().setStatusMessage(QStringLiteral("Ready."));

    undoStack().push(new AddChannelCommand(&window()));
    EXPECT_EQ(status(), QStringLiteral("Ready.")) << "a Tone channel leaves FM sounding";
    undoStack().push(new SetChannelTypeCommand(&window(), project().getChannel(1), Channel::MELODY));
    EXPECT_EQ(status(), silenced);

    // Said once, when it becomes so; and again when an edit makes it so anew.
    window().setStatusMessage(QStringLiteral("Ready."));
    // The project is mixed already, so one more channel is no news.
    undoStack().push(new AddChannelCommand(&window()));
    EXPECT_EQ(status(), QStringLiteral("Ready."));
    // The first undo removes the third channel, the second makes channel 1 a Tone channel again.
    // FM sounds once more, so the redo that brings back the melody type has to warn again.
    undoStack().undo();
    undoStack().undo();
    window().setStatusMessage(QStringLiteral("Ready."));
    undoStack().redo();
    EXPECT_EQ(status(), silenced);
}
