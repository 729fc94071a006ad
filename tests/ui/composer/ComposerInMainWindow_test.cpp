// The composer as the program's main window opens it: from View > Composer, in a sub-window of the editor
// area, with its dialogs in sub-windows of their own.
#include "WindowTest.h"

#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/composer/ComposerAckDialog.h"
#include "ui/composer/ComposerInstrumentsDialog.h"
#include "ui/composer/ComposerWidget.h"
#include "ui/main/MdiArea.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSignalSpy>

namespace {

// The helpers search the live window on each call and keep no pointer, so composer() turns null
// once the composer is gone.
class ComposerInMainWindowTest : public WindowTest
{
protected:
    QAction* action(QObject* owner, const char* name)
    {
        auto* found = owner->findChild<QAction*>(QLatin1String(name));
        // EXPECT and not ASSERT, which can't be used in a function that returns a value; a missing
        // action is reported and null comes back.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    ComposerWidget* composer() { return window().findChild<ComposerWidget*>(); }
};

} // namespace

TEST_F(ComposerInMainWindowTest, ViewComposerOpensOneComposerAndClosingDeletesIt)
{
    shownWindow();
    QAction* open = action(&window(), "actionComposer");
    ASSERT_TRUE(open->isEnabled());
    open->trigger();
    QMdiSubWindow* subWindow = subWindowTitled(QStringLiteral("Composer"));
    ASSERT_NE(subWindow, nullptr);
    QPointer<ComposerWidget> first = composer();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(subWindow->widget(), first.data());

    // A second command activates the open one.
    open->trigger();
    EXPECT_EQ(composer(), first.data());
    EXPECT_EQ(window().area()->activeSubWindow(), subWindow);

    subWindow->close();
    ASSERT_TRUE(waitFor([&] { return first.isNull(); }));
    EXPECT_EQ(subWindowTitled(QStringLiteral("Composer")), nullptr);

    // The first composer is gone, so the command has to build a new one and not bring back the old
    // pointer.
    open->trigger();
    ASSERT_NE(composer(), nullptr);
    EXPECT_NE(subWindowTitled(QStringLiteral("Composer")), nullptr);
}

TEST_F(ComposerInMainWindowTest, TheComposerDrawsTheFrontPatternOfTheOpenProject)
{
    shownWindow();
    // The notes go in before the composer is opened, so that its first drawing has them.
    Pattern* front = project().getFrontPattern();
    for (int channel : {0, 1, 2})
        front->getTrack(channel)->addItem(0.0f, Note(60, 1.0f, 100));
    action(&window(), "actionComposer")->trigger();
    ComposerWidget* shown = composer();
    ASSERT_NE(shown, nullptr);
    // The test has not run the event loop since opening the composer, so a finished signal
    // delivered through the loop is still ahead and the spy catches it.
    QSignalSpy rendered(&shown->songRenderer(), &SongRenderer::SongRenderer::finished);
    ASSERT_TRUE(waitFor([&] { return !rendered.isEmpty(); }, 60000));
    // Three tracks were given a note, and the picture is 3 * 128 = 384 pixels high.
    EXPECT_EQ(rendered.first().at(0).value<QImage>().height(), 3 * 128);
}

TEST_F(ComposerInMainWindowTest, DialogsShowInSubWindowsAndGoWithTheComposer)
{
    shownWindow();
    action(&window(), "actionComposer")->trigger();
    ComposerWidget* shown = composer();
    ASSERT_NE(shown, nullptr);

    action(shown, "actionInstruments")->trigger();
    action(shown, "actionInstruments")->trigger();
    QPointer<ComposerInstrumentsDialog> instruments = shown->instrumentsDialog();
    ASSERT_FALSE(instruments.isNull());
    QMdiSubWindow* instrumentsWindow = subWindowTitled(QStringLiteral("Instruments"));
    ASSERT_NE(instrumentsWindow, nullptr);
    EXPECT_EQ(instrumentsWindow->widget(), instruments.data());
    // A lookup by title gives back one window and would not reveal a duplicate, so the titles are
    // counted; a match adds 1.
    int instrumentsWindows = 0;
    for (QMdiSubWindow* subWindow : window().area()->subWindowList())
        instrumentsWindows += subWindow->windowTitle() == QLatin1String("Instruments");
    EXPECT_EQ(instrumentsWindows, 1);

    // Closed, the dialog survives and comes back as it was.
    instrumentsWindow->close();
    // The event loop finishes the close later, so the test waits for the sub-window to go before
    // it checks that the dialog outlived it.
    ASSERT_TRUE(waitFor([&] { return subWindowTitled(QStringLiteral("Instruments")) == nullptr; }));
    ASSERT_FALSE(instruments.isNull());
    action(shown, "actionInstruments")->trigger();
    EXPECT_EQ(shown->instrumentsDialog(), instruments.data());
    ASSERT_NE(subWindowTitled(QStringLiteral("Instruments")), nullptr);

    action(shown, "actionAcknowledgements")->trigger();
    QMdiSubWindow* ackWindow = subWindowTitled(QStringLiteral("Acknowledgements"));
    ASSERT_NE(ackWindow, nullptr);
    EXPECT_EQ(ackWindow->minimumSize(), ackWindow->maximumSize());
    QPointer<ComposerAckDialog> ack = shown->acknowledgementsDialog();

    subWindowTitled(QStringLiteral("Composer"))->close();
    ASSERT_TRUE(waitFor([&] { return composer() == nullptr; }));
    EXPECT_TRUE(instruments.isNull());
    EXPECT_TRUE(ack.isNull());
    // The dialogs are already deleted with the composer, but their sub-windows may go in a later
    // pass of the event loop, hence a wait of their own.
    ASSERT_TRUE(waitFor([&] {
        return subWindowTitled(QStringLiteral("Instruments")) == nullptr
            && subWindowTitled(QStringLiteral("Acknowledgements")) == nullptr;
    }));
}

TEST_F(ComposerInMainWindowTest, QuittingWithTheComposerAndItsDialogsOpenIsClean)
{
    shownWindow();
    // Notes on five tracks give the drawing more to do, which makes it likelier to be running when
    // the window closes.
    for (int channel : {0, 1, 2, 3, 4})
        project().getFrontPattern()->getTrack(channel)->addItem(0.0f, Note(60, 1.0f, 100));
    action(&window(), "actionComposer")->trigger();
    ComposerWidget* shown = composer();
    ASSERT_NE(shown, nullptr);
    action(shown, "actionInstruments")->trigger();
    action(shown, "actionAcknowledgements")->trigger();
    QPointer<ComposerWidget> watch(shown);
    // Likely still drawing.
    closeWindow();
    // This comes straight after closeWindow(), with no wait, so the composer must be gone when
    // that call returns.
    EXPECT_TRUE(watch.isNull());
}
