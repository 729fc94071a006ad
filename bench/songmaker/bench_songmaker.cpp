// The songmaker's default run on one CPU core: the three networks trained for 50 epochs (training level 1)
// with one hidden layer of 8 on the embedded sets, then a 32-bar song generated from them.
#include "resources/VelloResources.h"
#include "songmaker/Datasets.h"
#include "songmaker/GenerationWorker.h"
#include "songmaker/NoteGenerationWorker.h"
#include "songmaker/TrainingWorker.h"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

using namespace DidadUdude;

namespace {

// Runs the songmaker from start to end and prints the time of each stage. Three datasets train
// three models; the chord and phrase models produce rows that are joined by chord, the duration
// model produces times, and the note worker turns both into a melody. Each stage uses the results
// of earlier ones, so their order is fixed.
constexpr int kEpochs = 50;
constexpr int kBars = 32;
const char* const kProgressions = ":/rozevu/progressions/01 - C Major - A Minor/diatonic triads/major";
const char* const kMelodies = ":/rozevu/melodies/";

// Measures elapsed time, not processor time. It starts when constructed, and each lap() returns
// the time since the previous one and restarts, so consecutive laps add up without gaps.
class Stopwatch
{
public:
    double lap()
    {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - start_).count();
        start_ = now;
        return seconds;
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Trains one network on a worker of its own. The class counts and the single hidden layer of 8 are
// passed as integer tensors.
Model trained(const Dataset& set, const std::vector<int>& classes)
{
    TrainingWorker worker(Worker::CPU, nullptr);
    return worker.train(at::tensor(classes, at::kInt), at::tensor({8}, at::kInt), kEpochs, set.first, set.second);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Comes before the dataset builders, whose paths begin with ":/" and so name Qt resources.
    VelloResources::init();
    // One thread and a fixed seed are set before any training, so that runs can be compared.
    at::set_num_threads(1);
    at::manual_seed(1);

    Stopwatch total;
    Stopwatch stage;
    const Dataset chordSet = build_chords_dataset(kProgressions);
    const Dataset phraseSet = build_phrases_dataset(kMelodies);
    // Built from the same melodies as the phrases.
    const Dataset timeSet = build_times_dataset(kMelodies);
    std::printf("datasets (%lld chords, %lld phrases, %lld durations): %.3f s\n", (long long)chordSet.first.size(0),
                (long long)phraseSet.first.size(0), (long long)timeSet.first.size(0), stage.lap());

    const Model chords = trained(chordSet, chordClasses());
    std::printf("train chords, %d epochs: %.3f s\n", kEpochs, stage.lap());
    const Model phrases = trained(phraseSet, phraseClasses());
    std::printf("train phrases, %d epochs: %.3f s\n", kEpochs, stage.lap());
    const Model durations = trained(timeSet, durationClasses());
    std::printf("train durations, %d epochs: %.3f s\n", kEpochs, stage.lap());

    ChordGenerationWorker chordWorker(Worker::CPU, nullptr);
    const std::vector<at::Tensor> chordRows = chordWorker.generate_chords(chords, kBars);
    std::printf("generate chords, %d bars (%zu chords): %.3f s\n", kBars, chordRows.size(), stage.lap());
    PhraseGenerationWorker phraseWorker(Worker::CPU, nullptr);
    const at::Tensor phraseRows = phraseWorker.generate_phrases(phrases, kBars);
    std::printf("generate phrases (%lld): %.3f s\n", (long long)phraseRows.size(0), stage.lap());
    TimeGenerationWorker timeWorker(Worker::CPU, nullptr);
    const at::Tensor times = timeWorker.generate_times(durations, kBars);
    std::printf("generate durations (%lld): %.3f s\n", (long long)times.size(0), stage.lap());
    NoteGenerationWorker noteWorker(Worker::CPU, nullptr);
    // This lap also includes joining the phrases to their chords.
    const at::Tensor melody = noteWorker.generate_notes(phrases_by_chord(chordRows, phraseRows), times);
    std::printf("generate melody (%lld notes): %.3f s\n", (long long)melody.size(0), stage.lap());

    // The first lap of total, so it spans all stages since the datasets, but not the start-up
    // before them.
    std::printf("whole default run on one core: %.3f s\n", total.lap());
    return 0;
}
