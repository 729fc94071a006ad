/*
 * Checks the song renderer without a window: a render turns the front pattern into one picture,
 * with a strip for each existing track, stacked by channel. renderOnce asks for a render and pumps
 * events until the spy has counted one more finished signal. Tests that need a render still under
 * way call render themselves and act before they wait. Several tests then look into the renderer's
 * worker to see how many track workers it keeps and what they drew.
 */
#include "support/ComposerTest.h"

#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/composer/SongRenderer.h"
#include "ui/composer/TrackRenderer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>

using SongRenderer::Snapshot;

namespace {

class SongRendererTest : public ComposerTest
{
protected:
    void SetUp() override
    {
        project = &freshProject();
        renderer = std::make_unique<SongRenderer::SongRenderer>();
        spy = std::make_unique<QSignalSpy>(renderer.get(), &SongRenderer::SongRenderer::finished);
    }

    // Renders and waits for the picture.
    QImage renderOnce(int width)
    {
        // The wait counts on from here, so pictures of earlier renders do not satisfy it.
        const int before = spy->count();
        // The height of the picture follows the number of tracks, not the 600 passed here: one
        // track gives a single strip.
        renderer->render(project, width, 600, 1.0f, 0.0f, 0.0f);
        EXPECT_TRUE(waitForSignal(*spy, before + 1));
        // After a timeout the spy may be empty, and last() must not be called on an empty list.
        return spy->isEmpty() ? QImage() : spy->last().at(0).value<QImage>();
    }

    Project* project = nullptr;
    std::unique_ptr<SongRenderer::SongRenderer> renderer;
    // Declared after the renderer, so it is destroyed before the object it watches.
    std::unique_ptr<QSignalSpy> spy;
};

// Waits until cond holds, running the event loop meanwhile.
template <typename Condition>
bool waitUntil(Condition cond)
{
    QDeadlineTimer deadline(60000);
    // The condition is asked before the deadline, so one that already holds returns at once
    // without running events.
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

TEST_F(SongRendererTest, NothingToDrawGivesAnEmptyPictureAndTheNextRequestRendersNormally)
{
    struct EmptyCase {
        const char* name;
        bool createFrontPattern;
    };
    const EmptyCase cases[] = {{"no pattern at the front index", false}, {"front pattern without tracks", true}};
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(c.name);
        freshProject();
        project->setFrontPattern(3);
        // The call is made for its effect alone: asking for the front pattern is what creates it.
        if (c.createFrontPattern)
            project->getFrontPattern();

        const QImage empty = renderOnce(800);
        EXPECT_EQ(empty.height(), 0);
        // The second case starts with the one worker left by the first case's strip, so this also
        // checks that an empty render drops it.
        EXPECT_EQ(renderer->worker().trackWorkerCount(), 0);
        EXPECT_FALSE(renderer->busy());

        // The same renderer is used again, to show that an empty render does not block the next
        // request.
        addTracks(*project, {1});
        const QImage strip = renderOnce(800);
        EXPECT_EQ(strip.size(), QSize(800, TrackRenderer::StripHeight));
    }
}

TEST_F(SongRendererTest, EachTrackBecomesAStripStackedInChannelOrder)
{
    // Added out of order on purpose: channels 0, 2 and 5 must become strips 0, 1 and 2, whose
    // notes have the keys 60, 62 and 65.
    addTracks(*project, {5, 0, 2});
    const QImage picture = renderOnce(800);

    ASSERT_EQ(picture.size(), QSize(800, 3 * TrackRenderer::StripHeight));
    ASSERT_EQ(renderer->worker().trackWorkerCount(), 3);
    const int channels[] = {0, 2, 5};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        // Worker j drew the j-th existing track, as a copy, never the project's own.
        const Track* drawn = renderer->worker().trackWorker(j)->track();
        ASSERT_NE(drawn, nullptr);
        EXPECT_NE(drawn, project->getFrontPattern()->getTrack(channels[j]));
        ASSERT_EQ(drawn->items().size(), 1);
        EXPECT_EQ(drawn->items().first()->note().key(), 60 + channels[j]);
        const QImage strip = picture.copy(0, j * TrackRenderer::StripHeight, 800, TrackRenderer::StripHeight);
        const int inked = inkedPixels(strip);
        EXPECT_GT(inked, 0) << "no glyph in strip " << j;
        EXPECT_LT(inked, 800 * TrackRenderer::StripHeight) << "no white left in strip " << j;
    }
}

TEST_F(SongRendererTest, SnapshotHoldsCopiesOfTheFrontTracksInChannelOrder)
{
    addTracks(*project, {5, 0, 2});
    const Snapshot snapshot = Snapshot::take(*project);

    ASSERT_EQ(snapshot.tracks.size(), 3);
    // The two lists run in parallel: channels.at(j) is the channel that tracks.at(j) was copied
    // from.
    EXPECT_EQ(snapshot.channels, QList<int>({0, 2, 5}));
    const Pattern* front = project->getFrontPattern();
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const Track* original = front->getTrack(snapshot.channels.at(j));
        const Track* copy = snapshot.tracks.at(j).get();
        EXPECT_NE(copy, original);
        ASSERT_EQ(copy->items().size(), 1);
        EXPECT_EQ(copy->items().first()->note().key(), 60 + snapshot.channels.at(j));
        // The items are separate objects too, so editing a note of the project cannot reach the
        // copy.
        EXPECT_NE(copy->items().first(), original->items().first());
    }
}

TEST_F(SongRendererTest, EditingTheProjectDuringARenderLeavesTheRenderAlone)
{
    addTracks(*project, {0, 1, 2, 3});
    // The picture must show the project as it stood at this call, with four strips. The edits
    // below leave one track, which would give a single strip.
    renderer->render(project, 1200, 600, 1.0f, 0.0f, 0.0f);
    // The user goes on editing, even replacing the whole project, while the strips are drawn.
    freshProject();
    addTracks(*project, {7});

    ASSERT_TRUE(waitForSignal(*spy));
    EXPECT_EQ(spy->last().at(0).value<QImage>().size(), QSize(1200, 4 * TrackRenderer::StripHeight));
}

TEST_F(SongRendererTest, ARequestDuringARenderIsIgnored)
{
    addTracks(*project, {0, 1, 2});
    renderer->render(project, 800, 600, 1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(renderer->busy());
    addTracks(*project, {3});
    // Asks for another width after a fourth track was added. If any of this request got through,
    // the picture would be 400 wide or four strips high instead of 800 wide with three.
    renderer->render(project, 400, 600, 1.0f, 0.0f, 0.0f);

    ASSERT_TRUE(waitForSignal(*spy));
    EXPECT_EQ(spy->last().at(0).value<QImage>().size(), QSize(800, 3 * TrackRenderer::StripHeight));
    EXPECT_FALSE(renderer->busy());
    // No second render was started behind the first.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(renderer->worker().trackWorkerCount(), 3);
}

TEST_F(SongRendererTest, FewerTracksDeleteTheSurplusWorkers)
{
    addTracks(*project, {0, 1, 2});
    renderOnce(300);
    ASSERT_EQ(renderer->worker().trackWorkerCount(), 3);
    // Kept for comparing addresses only; it is not dereferenced after the next render.
    const TrackRenderer::RenderWorker* first = renderer->worker().trackWorker(0);

    freshProject();
    // Worker 0 drew channel 0 before and draws channel 4 now, so workers go with strip positions
    // and not with channels.
    addTracks(*project, {4});
    const QImage picture = renderOnce(300);

    EXPECT_EQ(picture.size(), QSize(300, TrackRenderer::StripHeight));
    EXPECT_EQ(renderer->worker().trackWorkerCount(), 1);
    // The kept worker is reused.
    EXPECT_EQ(renderer->worker().trackWorker(0), first);
}

TEST_F(SongRendererTest, TwoRendersOfOneProjectDiffer)
{
    addTracks(*project, {0, 1});
    const QImage first = renderOnce(400);
    const QImage second = renderOnce(400);
    ASSERT_EQ(first.size(), second.size());
    // The glyphs are strewn at random, so tests of a picture can rely on its size and ink but not
    // on exact pixels.
    EXPECT_NE(first, second);
}

TEST_F(SongRendererTest, ZeroWidthGivesAnEmptyPicture)
{
    addTracks(*project, {0, 1});
    // Even with two tracks to draw, a width of zero gives a null image, and finished is still
    // sent.
    EXPECT_TRUE(renderOnce(0).isNull());
    EXPECT_FALSE(renderer->busy());
}

// Deleting the renderer at each stage of a render: before the strips start, while they are drawn, and as the
// song thread ends after handing the picture over.
TEST_F(SongRendererTest, DeletingTheRendererDuringARenderJoinsEveryThread)
{
    enum Stage { JustRequested, StripsDrawing, PictureDelivered };
    for (Stage stage : {JustRequested, StripsDrawing, PictureDelivered}) {
        SCOPED_TRACE(stage);
        freshProject();
        addTracks(*project, {0, 1, 2, 3, 4, 5});
        renderer = std::make_unique<SongRenderer::SongRenderer>();
        // Each round needs its own spy, since the fixture's spy watches the renderer made in
        // SetUp.
        QSignalSpy delivered(renderer.get(), &SongRenderer::SongRenderer::finished);
        renderer->render(project, 3000, 600, 1.0f, 0.0f, 0.0f);

        const SongRenderer::RenderWorker& worker = renderer->worker();
        if (stage == StripsDrawing) {
            ASSERT_TRUE(waitUntil([&] {
                // Six tracks make worker 5 the last one. The lookup may give null until that
                // worker exists, hence the check before isRunning.
                const TrackRenderer::RenderWorker* last = worker.trackWorker(5);
                return last && last->isRunning();
            }));
        } else if (stage == PictureDelivered) {
            ASSERT_TRUE(waitUntil([&] { return delivered.count() == 1; }));
        }
        renderer.reset();
        // Gives a picture that was still on its way the chance to arrive wrongly: the count must
        // stay 0 unless the picture had been delivered before the deletion.
        QCoreApplication::processEvents();
        EXPECT_EQ(delivered.count(), stage == PictureDelivered ? 1 : 0);
    }
}
