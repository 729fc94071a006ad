/*
 * Drives a real composer window through showing, resizing, closing and its dialogs, and checks the
 * picture that ends up in its display. The fixture makes the window on an emptied project and puts
 * a spy on the song renderer's finished signal. A typical test adds tracks, shows the window,
 * waits for the spy and then calls settle before it compares sizes or pixels. Rendering goes on
 * while the event loop turns, so the waits pump events instead of sleeping.
 */
#include "support/ComposerTest.h"

#include "model/Project.h"
#include "ui/composer/ComposerAckDialog.h"
#include "ui/composer/ComposerDisplayWidget.h"
#include "ui/composer/ComposerInstrumentsDialog.h"
#include "ui/composer/ComposerWidget.h"
#include "ui/composer/TrackRenderer.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTabWidget>

#include <memory>

namespace {

class ComposerWindowTest : public ComposerTest
{
protected:
    void SetUp() override
    {
        project = &freshProject();
        window = std::make_unique<ComposerWidget>(nullptr, &context());
        // The spy has to be listening before a test shows the window, or the first finished signal
        // could go uncounted and the wait for it would run on.
        rendered = std::make_unique<QSignalSpy>(&window->songRenderer(), &SongRenderer::SongRenderer::finished);
        display = window->findChild<ComposerDisplayWidget*>(QStringLiteral("composerDisplayWidget"));
        ASSERT_NE(display, nullptr);
    }

    void TearDown() override
    {
        // The spy goes first because it watches a renderer reached through the window. A test that
        // has already reset either pointer does no harm here, since resetting an empty one does
        // nothing.
        rendered.reset();
        window.reset();
    }

    // Waits until no render is under way and nothing new has been queued.
    void settle()
    {
        QDeadlineTimer deadline(60000);
        // Events run once before busy is asked, so a request that is still queued gets its chance
        // to start. Asking first could find the renderer idle and end the wait too early.
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        } while (window->songRenderer().busy() && !deadline.hasExpired());
        QCoreApplication::processEvents();
        // A failed ASSERT returns from settle alone: the calling test is marked as failed but goes
        // on.
        ASSERT_FALSE(window->songRenderer().busy());
    }

    // Not owned. freshProject assigns an empty project into the application's object, so this
    // pointer is still used after a test calls it again.
    Project* project = nullptr;
    std::unique_ptr<ComposerWidget> window;
    std::unique_ptr<QSignalSpy> rendered;
    // Belongs to the window made in SetUp, so it dangles once a test resets or replaces that
    // window.
    ComposerDisplayWidget* display = nullptr;
};

} // namespace

TEST_F(ComposerWindowTest, ShowingRendersTheFrontPatternIntoTheDisplay)
{
    addTracks(*project, {0, 3});
    window->resize(900, 700);
    window->show();
    ASSERT_TRUE(waitForSignal(*rendered));
    settle();

    // The last picture counts, not the first, because showing may lead to more than one render.
    const QImage result = rendered->last().at(0).value<QImage>();
    EXPECT_EQ(result.width(), display->width());
    // Tracks on channels 0 and 3 give two strips; the unused channels between them take no room.
    EXPECT_EQ(result.height(), 2 * TrackRenderer::StripHeight);

    // The display holds the picture: the strips on top, white below them.
    const QImage shown = window->displayImage().toImage();
    ASSERT_EQ(shown.size(), display->size());
    // Without room below the strips the copied lower part would be empty, and finding no ink there
    // would prove nothing.
    ASSERT_GT(display->height(), 2 * TrackRenderer::StripHeight);
    EXPECT_GT(inkedPixels(shown.copy(0, 0, shown.width(), 2 * TrackRenderer::StripHeight)), 0);
    EXPECT_EQ(inkedPixels(shown.copy(0, 2 * TrackRenderer::StripHeight, shown.width(),
                                     shown.height() - 2 * TrackRenderer::StripHeight)),
              0);
    EXPECT_EQ(display->image(), &window->displayImage());
    // For a person to look at.
    window->grab().save(QStringLiteral("composer_window.png"));
}

TEST_F(ComposerWindowTest, ResizingRendersAgainAtTheNewSize)
{
    addTracks(*project, {1});
    window->resize(820, 620);
    window->show();
    ASSERT_TRUE(waitForSignal(*rendered));
    settle();
    // Counted after settling, so reaching before + 1 takes a picture that was delivered after the
    // resize.
    const int before = rendered->count();

    window->resize(1000, 700);
    ASSERT_TRUE(waitForSignal(*rendered, before + 1));
    settle();
    EXPECT_EQ(rendered->last().at(0).value<QImage>().width(), display->width());
    EXPECT_EQ(window->displayImage().size(), display->size());
}

TEST_F(ComposerWindowTest, ResizesDuringARenderEndInAPictureOfTheFinalSize)
{
    addTracks(*project, {0, 1, 2, 3});
    window->resize(820, 620);
    window->show();
    QDeadlineTimer deadline(60000);
    // Short slices of 5 ms catch the renderer while it is busy. The assertion after the loop shows
    // that it was caught; on an idle renderer the resizes below would test nothing new.
    while (!window->songRenderer().busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(window->songRenderer().busy());
    // Each resize asks while the first render still runs.
    for (int width : {900, 1000, 1100})
        window->resize(width, 700);
    const int finalWidth = display->width();

    // Waits for the running render and one more, not for one per resize. settle sees out whatever
    // follows, and the last picture must have the width read after the third resize.
    ASSERT_TRUE(waitForSignal(*rendered, 2));
    settle();
    EXPECT_EQ(rendered->last().at(0).value<QImage>().width(), finalWidth);
    EXPECT_EQ(window->displayImage().size(), display->size());
}

TEST_F(ComposerWindowTest, ThePictureIsCutOrPaddedToTheDisplay)
{
    window->resize(900, 700);
    window->show();
    ASSERT_TRUE(waitForSignal(*rendered));
    // The window's own render must be over before pictures are handed in below, or a late one
    // could replace them.
    settle();
    const QSize area = display->size();

    struct ComposeCase {
        const char* name;
        QSize result;
    };
    // With a display of 800 x 500 the first picture is 1000 x 584 and is cut to 400000 blue
    // pixels, while the third is 400 x 40 and leaves 16000 blue pixels with white around them.
    const ComposeCase cases[] = {
        {"larger both ways", area + QSize(200, 84)},
        {"as wide, one strip high", QSize(area.width(), TrackRenderer::StripHeight)},
        {"narrower and lower", QSize(area.width() / 2, 40)},
        {"empty", QSize()},
    };
    for (const ComposeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QImage result(c.result, QImage::Format_RGB32);
        result.fill(Qt::blue);
        // The window lives in this thread, so the slot called by name has run by the time
        // invokeMethod returns.
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "songRendered", Q_ARG(QImage, result)));

        const QImage shown = window->displayImage().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), area);
        // The part of the picture that fits the display. For the empty picture it is empty too, so
        // no ink is expected and the pixel checks are skipped.
        const QRect blue = QRect(QPoint(0, 0), c.result).intersected(QRect(QPoint(0, 0), area));
        const int blueArea = blue.width() * blue.height();
        EXPECT_EQ(inkedPixels(shown), blueArea);
        if (!blue.isEmpty()) {
            // Blue at both corners together with the exact count shows that the picture sits
            // unscaled at the top left.
            EXPECT_EQ(shown.pixel(blue.bottomRight()), qRgb(0, 0, 255));
            EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 255));
        }
    }
}

TEST_F(ComposerWindowTest, AnEmptyFrontPatternShowsABlankPage)
{
    window->show();
    ASSERT_TRUE(waitForSignal(*rendered));
    settle();
    // A render without tracks still reports finished. Its picture has no height, while the
    // display's image keeps the full size of the display.
    EXPECT_EQ(rendered->last().at(0).value<QImage>().height(), 0);
    EXPECT_EQ(window->displayImage().size(), display->size());
    EXPECT_EQ(inkedPixels(window->displayImage().toImage()), 0);
}

// Closing the window at each stage of a render: the request still queued, the strips being drawn, and the
// song thread ending after the picture came back.
TEST_F(ComposerWindowTest, ClosingDuringARenderIsClean)
{
    enum Stage { RequestQueued, Rendering, PictureBack };
    for (Stage stage : {RequestQueued, Rendering, PictureBack}) {
        SCOPED_TRACE(stage);
        freshProject();
        addTracks(*project, {0, 1, 2, 3, 4, 5, 6, 7});
        // The spy of the previous window is dropped before that window is replaced.
        rendered.reset();
        window = std::make_unique<ComposerWidget>(nullptr, &context());
        window->resize(1600, 900);
        window->show();
        // For RequestQueued no events are run after show, so the window closes before the loop has
        // turned.
        if (stage != RequestQueued) {
            QDeadlineTimer deadline(60000);
            while (!window->songRenderer().busy() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ASSERT_TRUE(window->songRenderer().busy());
        }
        if (stage == PictureBack) {
            QSignalSpy back(&window->songRenderer(), &SongRenderer::SongRenderer::finished);
            ASSERT_TRUE(waitForSignal(back));
        }
        QPointer<ComposerWidget> watch(window.get());
        window.reset();
        // Runs whatever was still queued when the window went, so a late delivery would show up
        // here and not in a later test.
        QCoreApplication::processEvents();
        // processEvents may leave deferred deletions waiting, so they are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull());
    }
}

TEST_F(ComposerWindowTest, DialogsAreMadeOnceKeptAndDeletedWithTheWindow)
{
    window->show();
    auto* instruments = window->findChild<QAction*>(QStringLiteral("actionInstruments"));
    auto* acknowledgements = window->findChild<QAction*>(QStringLiteral("actionAcknowledgements"));
    ASSERT_NE(instruments, nullptr);
    ASSERT_NE(acknowledgements, nullptr);

    instruments->trigger();
    // Guarded pointers, because the end of the test asks whether the dialogs died with the window.
    QPointer<ComposerInstrumentsDialog> first = window->instrumentsDialog();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    // Its state survives closing and showing again.
    first->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(4);
    first->close();
    // Closing must hide the dialog without deleting it: the second trigger has to show the same
    // object, with its fifth tab still chosen.
    instruments->trigger();
    EXPECT_EQ(window->instrumentsDialog(), first.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->currentIndex(), 4);

    acknowledgements->trigger();
    QPointer<ComposerAckDialog> ack = window->acknowledgementsDialog();
    ASSERT_FALSE(ack.isNull());
    EXPECT_TRUE(ack->isVisible());
    acknowledgements->trigger();
    EXPECT_EQ(window->acknowledgementsDialog(), ack.data());

    // No events run between this and the checks, so the dialogs must be gone when the window's
    // destructor returns; a deferred deletion would come too late.
    window.reset();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(ack.isNull());
}
