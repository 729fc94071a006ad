// The songmaker's chain without a window: stages in order with their progress, the chords handed out
// between chord and phrase generation, failures, cancelling, and generating from networks as they are.
#include "songmaker/SongMakerPipeline.h"
#include "songmaker/ModelDocument.h"

#include "songmaker/support/SongmakerTestSupport.h"

#include <ATen/ATen.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

using namespace DidadUdude;

namespace {

// The leading colon marks Qt resource paths: chords and melodies are embedded in the program, so
// these tests need no files on disk.
const QString kChordFolder = QStringLiteral(":/rozevu/progressions/01 - C Major - A Minor/diatonic triads/major");
const QString kMelodyFolder = QStringLiteral(":/rozevu/melodies");

// Everything a pipeline reports, in order.
struct Recorder {
    // Must be made before start(), or the first reports could be missed. The context object is the
    // receiver, so the lambdas run on its thread and the connections end when it is destroyed.
    explicit Recorder(SongMakerPipeline& pipeline)
    {
        QObject::connect(&pipeline, &SongMakerPipeline::stageStarted, &context,
                         [this](const QString& status) { stages << status; });
        QObject::connect(&pipeline, &SongMakerPipeline::totalProgress, &context,
                         [this](int percent) { totals.push_back(percent); });
        QObject::connect(&pipeline, &SongMakerPipeline::taskProgress, &context,
                         [this](int percent) { tasks.push_back(percent); });
        QObject::connect(&pipeline, &SongMakerPipeline::lossUpdated, &context,
                         [this](const std::vector<at::Tensor>&) { ++losses; });
        QObject::connect(&pipeline, &SongMakerPipeline::failed, &context,
                         [this](const QString& message) { failures << message; });
        QObject::connect(&pipeline, &SongMakerPipeline::finished, &context, [this](const at::Tensor& melody) {
            notes = melody;
            ++finished;
        });
        QObject::connect(&pipeline, &SongMakerPipeline::cancelled, &context, [this] { ++cancelled; });
    }
    // Counts ended runs, in whichever way they ended. Tests wait on this sum, so a failed run
    // stops the wait at once instead of using up the timeout.
    int ends() const { return finished + cancelled + int(failures.size()); }

    QObject context;
    QStringList stages;
    std::vector<int> totals;
    std::vector<int> tasks;
    int losses = 0;
    QStringList failures;
    at::Tensor notes;
    int finished = 0;
    int cancelled = 0;
};

// Pumps the event loop until the condition holds; false means the time ran out. Signals queued by
// a worker thread arrive only while events are processed, so a plain sleep would not see them. The
// condition is tested before the deadline, so one that came true in the last round still counts.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 300000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// A run small enough for a test: one hidden layer of 4 per network, two epochs, one bar. Tests
// change single fields of it for their own case.
SongMakerPipeline::Request quickRequest()
{
    SongMakerPipeline::Request request;
    request.chordFolder = kChordFolder;
    request.melodyFolder = kMelodyFolder;
    for (auto& sizes : request.layerSizes)
        sizes = {4};
    request.epochs = 2;
    request.bars = 1;
    return request;
}

} // namespace

TEST(SongMakerPipeline, TrainsTheThreeNetworksThenGeneratesAMelody)
{
    at::manual_seed(11);
    SongMakerPipeline pipeline;
    Recorder recorder(pipeline);
    std::vector<at::Tensor> handedOut;
    // The handler gets the generated chords by reference and answers with a text; an empty one
    // lets the run go on. It writes to handedOut, which must therefore live until the run has
    // ended.
    pipeline.start(quickRequest(), [&](std::vector<at::Tensor>& chords) {
        handedOut = chords;
        return QString();
    });
    EXPECT_TRUE(pipeline.isRunning());
    ASSERT_TRUE(waitFor([&] { return recorder.ends() > 0; }));

    EXPECT_TRUE(recorder.failures.isEmpty()) << recorder.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_FALSE(pipeline.isRunning());
    EXPECT_EQ(recorder.stages,
              QStringList({"Training chords...", "Training phrases...", "Training note durations...",
                           "Generating chords...", "Generating phrases...", "Generating durations...",
                           "Generating melody..."}));
    // Seven stages count 100 / 7 = 14 whole percent each, so three give 42 and six give 84. The
    // last step goes to 100, not to 7 × 14 = 98.
    EXPECT_EQ(recorder.totals, (std::vector<int>{0, 14, 28, 42, 56, 70, 84, 100}));
    EXPECT_EQ(recorder.tasks.front(), 0);
    for (int percent : recorder.tasks)
        EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
    // Each of the three trainings reports its losses.
    EXPECT_GE(recorder.losses, 3);

    EXPECT_TRUE(pipeline.trained());
    const NetworkShape shapes[] = {chordsNetwork(), phrasesNetwork(), durationsNetwork()};
    // The enumerators serve as indices into shapes, so Chords, Phrases and Durations must stay 0,
    // 1 and 2, in the order of that array.
    for (int network = SongMakerPipeline::Chords; network <= SongMakerPipeline::Durations; ++network) {
        SCOPED_TRACE(network);
        const Model& model = pipeline.model(SongMakerPipeline::Network(network));
        EXPECT_EQ(modelProblem(model, shapes[network]), "");
        ASSERT_EQ(model.layerSizes.size(), 1u);
        EXPECT_EQ(model.layerSizes[0].numel(), 1);
    }

    // One bar of chords, each [root, major, rotation, length].
    ASSERT_FALSE(handedOut.empty());
    for (const at::Tensor& chord : handedOut)
        EXPECT_EQ(chord.numel(), 4);
    ASSERT_TRUE(recorder.notes.defined());
    ASSERT_EQ(recorder.notes.dim(), 2);
    EXPECT_EQ(recorder.notes.size(1), 2);
    EXPECT_GE(recorder.notes.size(0), 1);
}

TEST(SongMakerPipeline, GeneratesFromTheNetworksAsTheyAreAndTheMelodyFollowsTheHandledChords)
{
    at::manual_seed(12);
    SongMakerPipeline pipeline;
    // Random weights in the right shapes are enough for the pipeline to count as trained; no
    // training has run.
    for (const auto& [network, shape] : {std::pair{SongMakerPipeline::Chords, chordsNetwork()},
                                         std::pair{SongMakerPipeline::Phrases, phrasesNetwork()},
                                         std::pair{SongMakerPipeline::Durations, durationsNetwork()}})
        pipeline.setModel(network, SongmakerTest::randomModel(shape.inputWidth, shape.classes, {4}));
    ASSERT_TRUE(pipeline.trained());
    const Model chordsBefore = pipeline.model(SongMakerPipeline::Chords);

    Recorder recorder(pipeline);
    SongMakerPipeline::Request request = quickRequest();
    request.generateOnly = true;
    // No folder is read when the networks are not trained again.
    request.chordFolder = request.melodyFolder = QStringLiteral("/no/such/folder");
    // The handler voices the song as one chord of a whole bar; the melody is laid over that chord.
    pipeline.start(request, [](std::vector<at::Tensor>& chords) {
        // Root 40, major 1, rotation 0, length 1920. Assigning through the reference replaces what
        // the chords network generated, and the later stages work from the new list.
        chords = {at::tensor({40.0f, 1.0f, 0.0f, 1920.0f}, at::kFloat)};
        return QString();
    });
    ASSERT_TRUE(waitFor([&] { return recorder.ends() > 0; }));

    EXPECT_TRUE(recorder.failures.isEmpty()) << recorder.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(recorder.stages.first(), QStringLiteral("Generating chords..."));
    // After 0 the total jumps to 42, because the three trainings of 14 percent each count as done.
    // Each of the four generating stages then adds its share: 42 + 14 = 56.
    EXPECT_EQ(recorder.totals, (std::vector<int>{0, 42, 56, 70, 84, 100}));
    EXPECT_EQ(recorder.losses, 0);
    EXPECT_TRUE(at::equal(pipeline.model(SongMakerPipeline::Chords).W1[0], chordsBefore.W1[0]));
    ASSERT_TRUE(recorder.notes.defined());
    // The notes follow one another and fill no more than the one chord's bar.
    EXPECT_LE(recorder.notes.select(1, 1).sum().item<int64_t>(), 1920);
}

TEST(SongMakerPipeline, FailuresEndTheRunWithTheirText)
{
    // A text in handlerAnswer is returned by the chord handler and becomes the failure. lastStage
    // is the last stage announced before the end, empty if there was none.
    struct Case {
        const char* name;
        QString chordFolder;
        QString melodyFolder;
        QString handlerAnswer;
        QString failure;
        QString lastStage;
    };
    // The cases fail at three depths: the chord folder is refused before any stage is announced,
    // the melody folder only after chord training was announced, and the handler is asked once all
    // trainings are over and chords exist.
    const Case cases[] = {
        {"no chords", QStringLiteral("/no/such/folder"), kMelodyFolder, QString(),
         QStringLiteral("No chord progressions could be read from /no/such/folder."), QString()},
        {"no melodies", kChordFolder, QStringLiteral("/no/such/melodies"), QString(),
         QStringLiteral("No melodies could be read from /no/such/melodies."), QStringLiteral("Training chords...")},
        {"the handler refuses", kChordFolder, kMelodyFolder, QStringLiteral("The project was kept."),
         QStringLiteral("The project was kept."), QStringLiteral("Generating chords...")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at::manual_seed(13);
        SongMakerPipeline pipeline;
        Recorder recorder(pipeline);
        SongMakerPipeline::Request request = quickRequest();
        request.chordFolder = c.chordFolder;
        request.melodyFolder = c.melodyFolder;
        int handled = 0;
        pipeline.start(request, [&](std::vector<at::Tensor>&) {
            ++handled;
            return c.handlerAnswer;
        });
        ASSERT_TRUE(waitFor([&] { return recorder.ends() > 0; }));
        EXPECT_EQ(recorder.failures, QStringList{c.failure});
        EXPECT_EQ(recorder.finished, 0);
        EXPECT_FALSE(pipeline.isRunning());
        EXPECT_EQ(recorder.stages.isEmpty() ? QString() : recorder.stages.last(), c.lastStage);
        // The first two cases end before chords are generated, so the handler must not have been
        // called; the third calls it exactly once.
        EXPECT_EQ(handled, c.handlerAnswer.isEmpty() ? 0 : 1);
    }
}

TEST(SongMakerPipeline, CancelledTrainingEndsWithoutAResultAndANewRunStarts)
{
    at::manual_seed(14);
    SongMakerPipeline pipeline;
    Recorder recorder(pipeline);
    SongMakerPipeline::Request request = quickRequest();
    // Long enough that it is still training when the first loss arrives.
    request.epochs = 100000;
    pipeline.start(request);
    ASSERT_TRUE(waitFor([&] { return recorder.losses > 0; }));

    // cancel() takes effect before it returns: the state and the cancelled signal are checked with
    // no event processing in between.
    pipeline.cancel();
    EXPECT_FALSE(pipeline.isRunning());
    EXPECT_EQ(recorder.cancelled, 1);
    // Whatever the stopped stage had queued is not delivered as this run's.
    const int losses = recorder.losses;
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.losses, losses);
    EXPECT_EQ(recorder.finished, 0);
    EXPECT_TRUE(recorder.failures.isEmpty());
    EXPECT_EQ(recorder.stages, QStringList{"Training chords..."});
    EXPECT_FALSE(pipeline.trained());

    // Cancelling when nothing runs does nothing.
    pipeline.cancel();
    EXPECT_EQ(recorder.cancelled, 1);

    pipeline.start(quickRequest());
    // The cancelled run already counts as one end, so the second run is over when ends() exceeds
    // 1.
    ASSERT_TRUE(waitFor([&] { return recorder.ends() > 1; }));
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_TRUE(pipeline.trained());
}

TEST(SongMakerPipeline, DestroyedWhileTrainingWaitsForTheStage)
{
    at::manual_seed(15);
    auto pipeline = std::make_unique<SongMakerPipeline>();
    // Outlives the pipeline that reset() destroys, so it would record anything sent during or
    // after the destruction.
    Recorder recorder(*pipeline);
    SongMakerPipeline::Request request = quickRequest();
    request.epochs = 100000;
    pipeline->start(request);
    ASSERT_TRUE(waitFor([&] { return recorder.losses > 0; }));
    // With 100000 epochs requested, this returns soon only if the worker is told to stop before it
    // is waited for.
    pipeline.reset();
    // The worker was stopped and waited for: nothing of it arrives afterwards.
    QCoreApplication::processEvents();
    // Unlike cancel(), destruction reports no end at all, not even a cancelled signal.
    EXPECT_EQ(recorder.ends(), 0);
}
