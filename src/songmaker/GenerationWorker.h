#pragma once

#include "songmaker/Worker.h"

namespace DidadUdude {

// Songmaker time: ticks, 480 to the beat and 1920 to the bar of four beats.
constexpr int kTicksPerBeat = 480;
constexpr int kTicksPerBar = 1920;
constexpr int kMaxBars = 99;

// The arguments of a chord, phrase or duration stage. The model stays valid and unchanged while it runs.
struct GeneratingArgs {
    const Model* model = nullptr;
    int bars = 0;
};

// A worker that samples from a network: the forward pass shared by the generation stages.
class GenerationWorker : public Worker
{
    Q_OBJECT

public:
    GenerationWorker(int device, QObject* parent);

    // One probability row per sample and head: tanh after every layer, then a softmax of each row.
    std::vector<at::Tensor> forward(const Model& model, const at::Tensor& x);

    // Why the model cannot be sampled for a song of bars bars by a stage that draws from heads 0 … heads−1
    // with a context window of width inputs; empty when it can.
    static QString problem(const Model* model, int bars, int heads, int inputWidth);

protected:
    // One class drawn from a [1, C] probability row with the default generator.
    static int draw(const at::Tensor& probabilities);
};

// Samples chords: [root key 36–47, major flag, rotation 0–3, length 960 or 1920].
class ChordGenerationWorker : public GenerationWorker
{
    Q_OBJECT

public:
    using Result = std::vector<at::Tensor>;

    ChordGenerationWorker(int device, QObject* parent);

    void doGenerateChords(const GeneratingArgs& args);
    std::vector<at::Tensor> generate_chords(const Model& model, int bars);

    // Emits progressUpdated only when the value differs from the last one emitted.
    void updateProgress(int progress);

Q_SIGNALS:
    void progressUpdated(int progress);
    void finished(std::vector<at::Tensor> result);

protected:
    void run() override;

private:
    GeneratingArgs _args;
    int _lastProgress = 0;
};

// Samples phrase rows [direction −1/0/+1, count, time in ticks, first key, contour] as a [P, 5] tensor.
class PhraseGenerationWorker : public GenerationWorker
{
    Q_OBJECT

public:
    using Result = at::Tensor;

    PhraseGenerationWorker(int device, QObject* parent);

    void doGeneratePhrases(const GeneratingArgs& args);
    at::Tensor generate_phrases(const Model& model, int bars);

Q_SIGNALS:
    void progressUpdated(int progress); // never emitted
    void finished(at::Tensor result);

protected:
    void run() override;

private:
    GeneratingArgs _args;
};

// Samples note lengths in ticks, multiples of 120 from 120 to 720, as a [D] integer tensor.
class TimeGenerationWorker : public GenerationWorker
{
    Q_OBJECT

public:
    using Result = at::Tensor;

    TimeGenerationWorker(int device, QObject* parent);

    void doGenerateTimes(const GeneratingArgs& args);
    at::Tensor generate_times(const Model& model, int bars);

Q_SIGNALS:
    void progressUpdated(int progress); // never emitted
    void finished(at::Tensor result);

protected:
    void run() override;

private:
    GeneratingArgs _args;
};

} // namespace DidadUdude
