#pragma once

#include "songmaker/Datasets.h"
#include "songmaker/GenerationWorker.h"
#include "songmaker/NoteGenerationWorker.h"
#include "songmaker/TrainingWorker.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace DidadUdude {

// The songmaker's chain without a window: trains the three networks (chords, phrases, durations) one after
// another, then samples a song from them in four stages (chords, phrases, durations, melody). Each stage
// runs on a worker thread of its own and the next starts from its result, on this object's thread; one
// stage runs at a time. The pipeline owns the networks the stages read, so nothing a stage reads can go
// while it runs.
class SongMakerPipeline : public QObject
{
    Q_OBJECT

public:
    enum Network { Chords = 0, Phrases = 1, Durations = 2 };

    struct Request {
        // Folders of progression and melody files.
        QString chordFolder;
        QString melodyFolder;
        // Hidden-layer sizes of each network, by Network.
        std::vector<int> layerSizes[3];
        int epochs = 0;
        int bars = 0;
        // Sample from the networks as they are instead of training them first.
        bool generateOnly = false;
    };

    // Called between the chord stage and the phrase stage with the chords drawn, one [root, major, rotation,
    // length] tensor each. It may change them: the melody builds on the chords as it leaves them. An empty
    // text lets the run go on; any other text ends it as its failure.
    using ChordsHandler = std::function<QString(std::vector<at::Tensor>& chords)>;

    // The overall progress at the start of each stage after the first, and at the end.
    static constexpr int kPhrasesTrainingTotal = 14;
    static constexpr int kDurationsTrainingTotal = 28;
    static constexpr int kChordsGenerationTotal = 42;
    static constexpr int kPhrasesGenerationTotal = 56;
    static constexpr int kDurationsGenerationTotal = 70;
    static constexpr int kMelodyGenerationTotal = 84;
    static constexpr int kDoneTotal = 100;

    explicit SongMakerPipeline(QObject* parent = nullptr);
    // Stops a training after its current epoch and waits for the running stage's thread.
    ~SongMakerPipeline() override;

    // From start() until finished, failed or cancelled.
    bool isRunning() const { return _running; }

    // The compute device of Worker::Device; setting it moves the networks there.
    int device() const { return _device; }
    void setDevice(int device);

    const Model& model(Network network) const { return _models[network]; }
    // Replaces a network (on this pipeline's device). Not while a run is under way.
    void setModel(Network network, const Model& model);
    void clearModels();
    // All three networks have been trained: a run may generate only.
    bool trained() const;

    // Starts a run. Failures to read the folders end it at once with failed(). Ignored while a run is under way.
    void start(const Request& request, ChordsHandler onChords = {});
    // Ends a run under way without a result: a training stops after its current epoch, and the stage's
    // thread is waited for. Networks trained before stay.
    void cancel();

Q_SIGNALS:
    // Progress of the running stage and of the whole run, 0 to 100.
    void taskProgress(int percent);
    void totalProgress(int percent);
    // A stage began; its text for the status line.
    void stageStarted(const QString& status);
    // The losses of the training's latest epoch, one per head.
    void lossUpdated(std::vector<at::Tensor> losses);
    // The run ended: the melody as [M, 2] integer rows (key, length in ticks).
    void finished(at::Tensor notes);
    void failed(const QString& message);
    void cancelled();

private:
    template <typename W>
    W* startWorker();
    // Whether a worker's delivery still belongs to the stage under way (not to one cancelled or ended).
    bool current(uint64_t run, Worker* worker) const { return run == _run && worker == _worker; }
    void release(Worker* worker);
    void fail(const QString& message);

    void train(Network network, const Dataset& set, const std::vector<int>& classes, std::function<void()> next);
    void trainPhrases();
    void trainDurations();
    void generateChords();
    void onChordsGenerated(std::vector<at::Tensor> chords);
    void onPhrasesGenerated(at::Tensor phrases, std::vector<at::Tensor> chords);
    void onDurationsGenerated(at::Tensor durations, std::vector<at::Tensor> chords, at::Tensor phrases);
    void onMelodyGenerated(at::Tensor notes);

    Model _models[3];
    int _device = Worker::CPU;
    Request _request;
    ChordsHandler _onChords;
    bool _running = false;
    // Counts runs and cancels, so that a delivery of an ended stage is recognised.
    uint64_t _run = 0;
    // The stage under way; it reads the arguments below until it has ended.
    Worker* _worker = nullptr;
    TrainingArgs _trainingArgs;
    GeneratingArgs _generatingArgs;
    GeneratingNotesArgs _notesArgs;
};

} // namespace DidadUdude
