/*
 * Samples chords, phrase rows and note lengths from trained networks until a song of the requested
 * number of bars is full. A stage's doGenerate call stores the arguments and starts the worker;
 * run() then has problem() test the model, generates, and emits finished with the result. The
 * three generators share one scheme: forward() turns a window of the last four rows into class
 * probabilities, draw() picks from them, and the new row joins the window for the next step.
 * Whatever the last row adds beyond the final bar is taken off it again.
 */
#include "songmaker/GenerationWorker.h"

#include "songmaker/Datasets.h"

#include <ATen/ATen.h>

#include <algorithm>
#include <stdexcept>

namespace DidadUdude {

namespace {

// A phrase network that keeps drawing phrases of no time would never fill the song: past this many
// phrases per bar the last one takes the rest of the time.
constexpr int kMaxPhrasesPerBar = 64;

// One uniform draw in [0, 1) from the default generator, doubled and truncated: 0 or 1.
int coin()
{
    return int(at::rand({1}).item<float>() * 2.0f);
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// The window without its oldest row, with row appended as the newest.
at::Tensor slid(const at::Tensor& window, const at::Tensor& row)
{
    // slice(0, 1) leaves out row 0, the oldest, and cat copies the rest, so a later change to row
    // does not reach the returned window; generate_chords relies on this.
    return at::cat({window.slice(0, 1), row.view({1, -1}).to(window.scalar_type())}, 0);
}

// Throws the refusal or runs the work, never both, so the work may dereference the model that
// problem() has just tested.
template <typename Work>
void checked(const QString& refusal, const Work& work)
{
    if (!refusal.isEmpty()) {
        throw std::invalid_argument(refusal.toStdString());
    }
    work();
}

} // namespace

GenerationWorker::GenerationWorker(int device, QObject* parent)
    : Worker(device, parent)
{
}

std::vector<at::Tensor> GenerationWorker::forward(const Model& model, const at::Tensor& x)
{
    at::NoGradGuard noGrad;
    const at::Tensor X = moved_tensor(x.to(at::kFloat));
    // The class counts are read one by one with item() below, so they are brought to the CPU once.
    const at::Tensor classes = model.classes.at(0).cpu();
    const int64_t heads = classes.size(0);
    const size_t layers = model.W.size() + 1;
    // A [N, 4, F] batch becomes N rows of 4 × F values: a chord window of 4 × 4 gives a row of 16,
    // the width problem() compares with W1[0].
    const at::Tensor Xf = X.reshape({X.size(0), -1});

    std::vector<at::Tensor> result;
    // Each head is a network of its own over the same input. W1, W, b1 and b hold the heads along
    // their first dimension, while W2 and b2 are lists with one tensor per head, because the
    // output width differs with the head's class count.
    for (int64_t k = 0; k < heads; ++k) {
        const int64_t classCount = classes[k].item().toInt();
        at::Tensor h = moved_tensor(at::tanh(Xf.mm(model.W1.at(0)[k]) + model.b1.at(0)[k]));
        // W and b hold the layers after the first, so layer l reads entry l − 1; with an empty W,
        // h goes straight to the output layer.
        for (size_t l = 1; l < layers; ++l) {
            h = moved_tensor(at::tanh(h.mm(model.W.at(l - 1)[k]) + model.b.at(l - 1)[k]));
        }
        const at::Tensor z = moved_tensor(at::tanh(h.mm(model.W2.at(size_t(k))) + model.b2.at(size_t(k))));
        // tanh has bounded z to −1 … 1, so exp cannot overflow. It also flattens the odds: no
        // class is more than e², about 7.4, times as likely as another, and a head of two classes
        // gives neither more than about 0.88.
        const at::Tensor e = at::exp(z);
        const at::Tensor p = e / e.sum(1, /*keepdim=*/true);
        result.push_back(moved_tensor(p.view({-1, classCount})));
    }
    return result;
}

// The order of the tests matters: null comes before any dereference, and modelProblem() before the
// last test, which indexes classes[0] and W1[0]. More heads than asked for are accepted, because
// the chord stage draws from three of its four and the phrase stage from four of its five.
QString GenerationWorker::problem(const Model* model, int bars, int heads, int inputWidth)
{
    if (bars < 1 || bars > kMaxBars) {
        return QStringLiteral("A song has from 1 to %1 bars.").arg(kMaxBars);
    }
    if (!model || isEmpty(*model)) {
        return QStringLiteral("The network has not been trained.");
    }
    const std::string why = modelProblem(*model);
    if (!why.empty()) {
        return QStringLiteral("The network cannot be used: %1.").arg(QString::fromStdString(why));
    }
    if (model->classes[0].size(0) < heads || model->W1[0].size(1) != inputWidth) {
        return QStringLiteral("The network is not made for this stage.");
    }
    return QString();
}

int GenerationWorker::draw(const at::Tensor& probabilities)
{
    // multinomial returns column indices, so C probabilities give 0 … C − 1. item() needs exactly
    // one value, hence the single row.
    return at::multinomial(probabilities, 1).item().toInt();
}

// --- chords ------------------------------------------------------------------------------------------

ChordGenerationWorker::ChordGenerationWorker(int device, QObject* parent)
    : GenerationWorker(device, parent)
{
}

void ChordGenerationWorker::doGenerateChords(const GeneratingArgs& args)
{
    _args = args;
    start();
}

void ChordGenerationWorker::run()
{
    guarded([this] {
        checked(problem(_args.model, _args.bars, 3, kContextRows * kChordFeatures), [this] {
            const std::vector<at::Tensor> chords = generate_chords(*_args.model, _args.bars);
            Q_EMIT finished(chords);
        });
    });
}

void ChordGenerationWorker::updateProgress(int progress)
{
    // _lastProgress starts at 0 and is kept between runs, so the 0 % of a first run is not
    // emitted, while that of a run following a completed one is.
    if (progress != _lastProgress) {
        _lastProgress = progress;
        Q_EMIT progressUpdated(progress);
    }
}

// Needs bars to be at least 1, which run() has tested through problem(): otherwise no chord is
// made and chords.back() has nothing to refer to.
std::vector<at::Tensor> ChordGenerationWorker::generate_chords(const Model& model, int bars)
{
    const int target = bars * kTicksPerBar;
    std::vector<at::Tensor> chords;
    at::Tensor window = at::zeros({kContextRows, kChordFeatures}, at::kFloat);
    int total = 0;
    for (;;) {
        total = 0;
        for (const at::Tensor& chord : chords) {
            total += int(chord[3].item<float>());
        }
        if (total >= target) {
            break;
        }
        updateProgress(int(float(total) / float(bars * kTicksPerBar) * 100.0f));
        at::Tensor chord = at::zeros({4}, at::kFloat);
        const std::vector<at::Tensor> out = forward(model, window.unsqueeze(0));
        for (int k = 0; k < 3; ++k) {
            chord[k] = draw(out[size_t(k)]);
        }
        // Half and whole bars, each with probability one half; the network's fourth head is not drawn.
        chord[3] = coin() * 960 + 960;
        // The window takes the row before 36 is added: the network goes on seeing the root as the
        // class drawn, while the returned chord carries the key.
        window = slid(window, chord);
        chord[0] += 36;
        chords.push_back(chord);
    }
    // Lengths are 960 or 1920, so the last chord overshoots by 0 or 960. For one bar, 960 + 1920 =
    // 2880 leaves 960 over and the last chord is cut to 960.
    const int excess = total % kTicksPerBar;
    chords.back()[3] -= excess;
    updateProgress(100);
    return chords;
}

// --- phrases -----------------------------------------------------------------------------------------

PhraseGenerationWorker::PhraseGenerationWorker(int device, QObject* parent)
    : GenerationWorker(device, parent)
{
}

void PhraseGenerationWorker::doGeneratePhrases(const GeneratingArgs& args)
{
    _args = args;
    start();
}

void PhraseGenerationWorker::run()
{
    guarded([this] {
        checked(problem(_args.model, _args.bars, 4, kContextRows * kPhraseFeatures), [this] {
            const at::Tensor phrases = generate_phrases(*_args.model, _args.bars);
            Q_EMIT finished(phrases);
        });
    });
}

at::Tensor PhraseGenerationWorker::generate_phrases(const Model& model, int bars)
{
    const int target = bars * kTicksPerBar;
    std::vector<at::Tensor> rows;
    at::Tensor window = at::zeros({kContextRows, kPhraseFeatures}, at::kFloat);
    int total = 0;
    while (total < target) {
        at::Tensor phrase = at::zeros({5}, at::kFloat);
        const std::vector<at::Tensor> out = forward(model, window.unsqueeze(0));
        for (int k = 0; k < 4; ++k) {
            const int drawn = draw(out[size_t(k)]);
            phrase[k] = k == 0 ? drawn - 1 : drawn;
        }
        // The contour compares with the phrase two places back, as the training rows do.
        int difference = 0;
        // The new phrase is not in rows yet, so size() − 2 is two places before it. The first two
        // phrases have nothing to compare with and get contour 0.
        if (rows.size() >= 2) {
            difference = int((phrase[3] - rows[rows.size() - 2][3]).item<float>());
        }
        phrase[4] = sign(difference);
        window = slid(window, phrase);
        rows.push_back(phrase);
        total += int(phrase[2].item<float>());
        if (total < target && int(rows.size()) >= kMaxPhrasesPerBar * bars) {
            rows.back()[2] += target - total;
            total = target;
        }
    }
    at::Tensor phrases = at::stack(rows, 0);
    // For one bar, 1800 ticks plus a last phrase of 500 give 2300; 2300 % 1920 = 380 comes off and
    // the phrase keeps 120. When the cap above has filled the song, the remainder is 0.
    phrases[phrases.size(0) - 1][2] -= total % kTicksPerBar;
    return phrases;
}

// --- durations ---------------------------------------------------------------------------------------

TimeGenerationWorker::TimeGenerationWorker(int device, QObject* parent)
    : GenerationWorker(device, parent)
{
}

void TimeGenerationWorker::doGenerateTimes(const GeneratingArgs& args)
{
    _args = args;
    start();
}

void TimeGenerationWorker::run()
{
    guarded([this] {
        checked(problem(_args.model, _args.bars, 1, kContextRows * kDurationFeatures), [this] {
            const at::Tensor times = generate_times(*_args.model, _args.bars);
            Q_EMIT finished(times);
        });
    });
}

at::Tensor TimeGenerationWorker::generate_times(const Model& model, int bars)
{
    const int target = bars * kTicksPerBar;
    std::vector<int> durations;
    at::Tensor window = at::zeros({kContextRows, kDurationFeatures}, at::kInt);
    int total = 0;
    while (total < target) {
        const std::vector<at::Tensor> out = forward(model, window.unsqueeze(0));
        // The class drawn is itself a tick count: 0–119 becomes 120, 599 becomes 480 and 720 stays
        // 720.
        const int drawn = draw(out[0]);
        // Whole sixteenth notes (120 ticks), never shorter than one.
        const int duration = std::max(120, (drawn / 120) * 120);
        window = slid(window, at::tensor({duration}, at::kInt));
        durations.push_back(duration);
        total += duration;
    }
    // For one bar, 1680 + 720 = 2400 leaves 480 over, so the last note is cut to 240. The lengths
    // and the target are multiples of 120 and the sum before the last note was below the target,
    // so at least 120 remains.
    durations.back() -= total % kTicksPerBar;
    return at::tensor(durations, at::kInt);
}

} // namespace DidadUdude
