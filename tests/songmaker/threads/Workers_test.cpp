// The workers on their own threads: results, progress and failures reach the receiver's thread by queued
// signals, and the thread always ends.
#include "songmaker/Datasets.h"
#include "songmaker/GenerationWorker.h"
#include "songmaker/NoteGenerationWorker.h"
#include "songmaker/TrainingWorker.h"

#include "songmaker/support/SongmakerTestSupport.h"

#include <ATen/ATen.h>

#include <QObject>
#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

using namespace DidadUdude;
using namespace SongmakerTest;

namespace {

// Each test lets record() copy a worker's progress and failure signals into an Outcome and
// connects the result signal itself, because its payload differs from worker to worker. The
// connections come before the do... call that starts the run, so that no early signal is missed.
// waitForEnd() then turns the event loop, which is what lets the queued slots run on the test's
// thread, and only after it do the assertions read what was stored.
struct Outcome {
    std::vector<std::string> signals;
    std::vector<int> progress;
    QString failure;
    // Slots only and into this flag, so one call on a wrong thread leaves it false for good. A run
    // without signals leaves it true.
    bool onReceiverThread = true;
};

// The receiver must live on the application's thread: as the context of each connection, it
// decides where the lambdas run.
template <typename W>
void record(W& worker, QObject& receiver, Outcome& outcome)
{
    QObject::connect(&worker, &W::progressUpdated, &receiver, [&outcome](int value) {
        outcome.progress.push_back(value);
        outcome.onReceiverThread &= QThread::currentThread() == qApp->thread();
    });
    // Failures share the signals list with what a test adds itself, so their order relative to a
    // result can be checked. Progress is kept apart.
    QObject::connect(&worker, &Worker::failed, &receiver, [&outcome](QString message) {
        outcome.failure = message;
        outcome.signals.push_back("failed");
        outcome.onReceiverThread &= QThread::currentThread() == qApp->thread();
    });
}

} // namespace

TEST(WorkerThreads, TrainingDeliversItsModel)
{
    const Dataset set = build_times_dataset(":/rozevu/melodies");
    // Undefined inputs are a failure case of their own in the next test, so there is no point in
    // going on with them here.
    ASSERT_TRUE(set.first.defined());
    const TrainingArgs args(at::tensor(durationClasses(), at::kInt), at::tensor({8}, at::kInt), 5, set.first,
                            set.second);
    TrainingWorker worker(Worker::CPU, nullptr);
    QObject receiver;
    Outcome outcome;
    record(worker, receiver, outcome);
    Model delivered;
    int lossReports = 0;
    // Each report carries one tensor or five, five being the count given in args. The test does
    // not fix which size comes when.
    QObject::connect(&worker, &TrainingWorker::lossUpdate, &receiver, [&](std::vector<at::Tensor> losses) {
        ++lossReports;
        EXPECT_TRUE(losses.size() == 1 || losses.size() == 5);
        outcome.signals.push_back("loss");
    });
    QObject::connect(&worker, &TrainingWorker::finished, &receiver, [&](Model model) {
        delivered = model;
        outcome.signals.push_back("finished");
        outcome.onReceiverThread &= QThread::currentThread() == qApp->thread();
    });
    worker.doTrain(args);
    // The worker is itself the QThread being waited for. Blocking here without an event loop would
    // leave every queued slot unrun.
    ASSERT_TRUE(waitForEnd(worker));
    EXPECT_TRUE(outcome.onReceiverThread);
    // Five steps of 100 / 5 = 20 after the initial 0 give six values.
    EXPECT_EQ(outcome.progress, (std::vector<int>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(lossReports, 6);
    ASSERT_FALSE(outcome.signals.empty());
    // Queued signals from one thread to one receiver keep their order, so a last entry of
    // "finished" means no loss or failure was sent after the model.
    EXPECT_EQ(outcome.signals.back(), "finished");
    ASSERT_EQ(delivered.W2.size(), 1u);
    // 8 is the layer size passed in args; 721 is also the class count the failure cases below use.
    EXPECT_EQ(delivered.W2[0].sizes().vec(), (std::vector<int64_t>{8, 721}));
}

TEST(WorkerThreads, FailuresAreReportedInsteadOfAResult)
{
    struct Case {
        const char* name;
        int device;
        TrainingArgs args;
    };
    at::manual_seed(2);
    const at::Tensor inputs = at::randn({4, 4, 1});
    const at::Tensor targets = at::zeros({4, 1}, at::kInt);
    const at::Tensor classes = at::tensor({721}, at::kInt);
    // Each case spoils one thing and keeps the rest usable: undefined tensors, a layer size of 0,
    // or the device.
    const std::vector<Case> cases = {
        {"an empty set", Worker::CPU, TrainingArgs(classes, at::tensor({8}, at::kInt), 5, at::Tensor(), at::Tensor())},
        {"a layer of size 0", Worker::CPU, TrainingArgs(classes, at::tensor({0}, at::kInt), 5, inputs, targets)},
        {"a device this machine lacks", Worker::CUDA, TrainingArgs(classes, at::tensor({8}, at::kInt), 5, inputs, targets)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the device present this case would train normally, so it is skipped there. The CPU
        // cases run on every machine.
        if (c.device != Worker::CPU && Worker::deviceAvailable(c.device)) {
            continue;
        }
        TrainingWorker worker(c.device, nullptr);
        QObject receiver;
        Outcome outcome;
        record(worker, receiver, outcome);
        bool finished = false;
        QObject::connect(&worker, &TrainingWorker::finished, &receiver, [&](Model) { finished = true; });
        worker.doTrain(c.args);
        ASSERT_TRUE(waitForEnd(worker));
        EXPECT_FALSE(finished);
        // Exactly one entry: a second failure report for the same run would break the comparison
        // as well.
        EXPECT_EQ(outcome.signals, (std::vector<std::string>{"failed"}));
        EXPECT_FALSE(outcome.failure.isEmpty());
        // The text of a libtorch error can run over several lines with a backtrace; the receiver
        // is to get a single line.
        EXPECT_FALSE(outcome.failure.contains('\n'));
    }
}

TEST(WorkerThreads, GenerationStagesDeliverTheirResults)
{
    at::manual_seed(8);
    // The arguments below take the addresses of these models, so they are declared ahead of the
    // workers and outlive them.
    const Model chords = randomModel(16, chordClasses(), {8});
    const Model phrases = randomModel(20, phraseClasses(), {8});
    const Model durations = randomModel(4, durationClasses(), {8});
    QObject receiver;

    ChordGenerationWorker chordWorker(Worker::CPU, nullptr);
    Outcome chordOutcome;
    record(chordWorker, receiver, chordOutcome);
    std::vector<at::Tensor> chordRows;
    QObject::connect(&chordWorker, &ChordGenerationWorker::finished, &receiver,
                     [&](std::vector<at::Tensor> result) { chordRows = result; });
    chordWorker.doGenerateChords({&chords, 4});
    ASSERT_TRUE(waitForEnd(chordWorker));
    EXPECT_FALSE(chordRows.empty());
    // back() on an empty vector is undefined, so this check has to stop the test. The chord stage
    // must report progress; the other three must report none.
    ASSERT_FALSE(chordOutcome.progress.empty());
    EXPECT_EQ(chordOutcome.progress.back(), 100);
    EXPECT_TRUE(chordOutcome.onReceiverThread);

    PhraseGenerationWorker phraseWorker(Worker::CPU, nullptr);
    Outcome phraseOutcome;
    record(phraseWorker, receiver, phraseOutcome);
    at::Tensor phraseRows;
    QObject::connect(&phraseWorker, &PhraseGenerationWorker::finished, &receiver,
                     [&](at::Tensor result) { phraseRows = result; });
    phraseWorker.doGeneratePhrases({&phrases, 4});
    ASSERT_TRUE(waitForEnd(phraseWorker));
    ASSERT_TRUE(phraseRows.defined());
    EXPECT_TRUE(phraseOutcome.progress.empty());

    TimeGenerationWorker timeWorker(Worker::CPU, nullptr);
    Outcome timeOutcome;
    record(timeWorker, receiver, timeOutcome);
    at::Tensor times;
    QObject::connect(&timeWorker, &TimeGenerationWorker::finished, &receiver, [&](at::Tensor result) { times = result; });
    timeWorker.doGenerateTimes({&durations, 4});
    ASSERT_TRUE(waitForEnd(timeWorker));
    ASSERT_TRUE(times.defined());
    EXPECT_TRUE(timeOutcome.progress.empty());

    NoteGenerationWorker noteWorker(Worker::CPU, nullptr);
    Outcome noteOutcome;
    record(noteWorker, receiver, noteOutcome);
    at::Tensor melody;
    QObject::connect(&noteWorker, &NoteGenerationWorker::finished, &receiver, [&](at::Tensor result) { melody = result; });
    // The last stage takes the output of the three before it: phrases matched to chords, and
    // times. That is why each earlier result is awaited first.
    const GeneratingNotesArgs notesArgs(phrases_by_chord(chordRows, phraseRows), times);
    noteWorker.doGenerateNotes(notesArgs);
    ASSERT_TRUE(waitForEnd(noteWorker));
    ASSERT_TRUE(melody.defined());
    // select(1, 1) takes column 1 of every row. With the 4 passed to the earlier stages, the
    // column must add up to 4 * 1920 = 7680.
    EXPECT_EQ(melody.select(1, 1).sum().item<int>(), 4 * 1920);
    EXPECT_TRUE(noteOutcome.progress.empty());
}

TEST(WorkerThreads, UntrainedModelsAreReported)
{
    // A default-constructed model has had no parameters assigned; generating from it must end in
    // one "failed" and no result.
    const Model empty;
    QObject receiver;
    ChordGenerationWorker worker(Worker::CPU, nullptr);
    Outcome outcome;
    record(worker, receiver, outcome);
    bool finished = false;
    QObject::connect(&worker, &ChordGenerationWorker::finished, &receiver, [&](std::vector<at::Tensor>) { finished = true; });
    worker.doGenerateChords({&empty, 4});
    ASSERT_TRUE(waitForEnd(worker));
    EXPECT_FALSE(finished);
    EXPECT_EQ(outcome.signals, (std::vector<std::string>{"failed"}));
}
