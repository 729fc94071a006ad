/*
 * Drives training and sampling as a chain of callbacks: start() launches the first stage, and each
 * worker's finished handler releases that worker and launches the next, down to
 * onMelodyGenerated(). A stage is set up in a fixed order: startWorker(), connect finished, fill
 * the argument member, then launch the thread, which reads that member until it ends. Each handler
 * captures the run number and its worker and compares them with _run and _worker, so deliveries of
 * an ended stage are dropped. A run leaves through fail(), cancel() or onMelodyGenerated(), which
 * clear _running before they signal the end.
 */
#include "songmaker/SongMakerPipeline.h"

#include <ATen/ATen.h>

#include <utility>

namespace DidadUdude {

namespace {

// A device value other than CUDA or Metal falls back to the CPU.
Model onDevice(const Model& model, int device)
{
    switch (device) {
    case Worker::CUDA:
        return model.cuda();
    case Worker::Metal:
        return model.mps();
    default:
        return model.cpu();
    }
}

bool usable(const Dataset& set)
{
    // The defined() test comes first, because asking an undefined tensor for its size throws.
    return set.first.defined() && set.first.size(0) >= 1;
}

} // namespace

SongMakerPipeline::SongMakerPipeline(QObject* parent)
    : QObject(parent)
{
}

SongMakerPipeline::~SongMakerPipeline()
{
    // The stage reads this object's arguments and networks: it must end before they go.
    if (_worker) {
        // The request lets a long training leave its loop at the end of an epoch; wait() alone
        // would last for all the remaining epochs.
        _worker->requestInterruption();
        _worker->wait();
        delete _worker;
        _worker = nullptr;
    }
}

void SongMakerPipeline::setDevice(int device)
{
    // Stored as well as applied, since later workers and networks take their device from here.
    _device = device;
    for (Model& model : _models)
        model = onDevice(model, device);
}

void SongMakerPipeline::setModel(Network network, const Model& model)
{
    _models[network] = onDevice(model, _device);
}

void SongMakerPipeline::clearModels()
{
    for (Model& model : _models)
        model = Model();
}

bool SongMakerPipeline::trained() const
{
    for (const Model& model : _models) {
        // The first-layer weights stand for the whole network: clearModels() leaves this list
        // empty, and train() stores a network only when its worker has finished.
        if (model.W1.empty())
            return false;
    }
    return true;
}

// Creates the stage's worker and wires what all stages share. The finished signal carries a
// different type from stage to stage, so the caller connects it, before launching the thread. The
// worker gets no parent, because release() deletes it.
template <typename W>
W* SongMakerPipeline::startWorker()
{
    auto* worker = new W(_device, nullptr);
    _worker = worker;
    const uint64_t run = _run;
    // With this object as the context, a signal raised on the worker's thread is queued to this
    // object's thread, so the handlers can use the members without a lock.
    connect(worker, &Worker::failed, this, [this, worker, run](QString message) {
        if (!current(run, worker))
            return;
        release(worker);
        fail(message);
    });
    connect(worker, &W::progressUpdated, this, [this, worker, run](int percent) {
        if (current(run, worker))
            Q_EMIT taskProgress(percent);
    });
    return worker;
}

void SongMakerPipeline::release(Worker* worker)
{
    // The result arrives at the very end of the thread's work; the thread may still be returning.
    worker->wait();
    // With the pointer cleared, current() turns away whatever this worker still has queued.
    if (_worker == worker)
        _worker = nullptr;
    delete worker;
}

void SongMakerPipeline::fail(const QString& message)
{
    // Cleared before the signal, so that a receiver can call start() again from its slot.
    _running = false;
    Q_EMIT failed(message);
}

void SongMakerPipeline::start(const Request& request, ChordsHandler onChords)
{
    if (_running)
        return;
    _running = true;
    // The new number also tells runs apart when a new worker happens to get the address of a
    // deleted one.
    ++_run;
    // Copied, because later stages read the folders, sizes and bars after start() has returned.
    _request = request;
    _onChords = std::move(onChords);
    Q_EMIT taskProgress(0);
    Q_EMIT totalProgress(0);
    // Without training the total progress jumps from 0 straight to 42. The networks are taken as
    // they are; trained() is not consulted here.
    if (request.generateOnly) {
        generateChords();
        return;
    }
    // From here on trained() is false until the third training has delivered its network.
    clearModels();
    const Dataset set = build_chords_dataset(request.chordFolder.toUtf8().toStdString());
    if (!usable(set)) {
        fail(tr("No chord progressions could be read from %1.").arg(request.chordFolder));
        return;
    }
    Q_EMIT stageStarted(tr("Training chords..."));
    train(Chords, set, chordClasses(), [this] { trainPhrases(); });
}

void SongMakerPipeline::cancel()
{
    if (!_running)
        return;
    // Voids results that are already queued. It also stops onChordsGenerated() when the cancel
    // comes from inside its handler, a moment at which the run has no worker.
    ++_run;
    if (Worker* worker = _worker) {
        worker->requestInterruption();
        release(worker);
    }
    _running = false;
    Q_EMIT cancelled();
}

// --- training -----------------------------------------------------------------------------------------

void SongMakerPipeline::train(Network network, const Dataset& set, const std::vector<int>& classes,
                              std::function<void()> next)
{
    auto* worker = startWorker<TrainingWorker>();
    const uint64_t run = _run;
    connect(worker, &TrainingWorker::lossUpdate, this, [this, worker, run](std::vector<at::Tensor> losses) {
        if (current(run, worker))
            Q_EMIT lossUpdated(std::move(losses));
    });
    connect(worker, &TrainingWorker::finished, this, [this, worker, run, network, next](Model model) {
        if (!current(run, worker))
            return;
        // The order matters: next() overwrites _trainingArgs, which this worker reads, so its
        // thread must have ended and its network must be stored before the chain goes on.
        release(worker);
        _models[network] = std::move(model);
        next();
    });
    // A member and not a local, because the worker keeps pointers into it after this method has
    // returned.
    _trainingArgs = TrainingArgs(at::tensor(classes, at::kInt), at::tensor(_request.layerSizes[network], at::kInt),
                                 _request.epochs, set.first, set.second);
    worker->doTrain(_trainingArgs);
}

void SongMakerPipeline::trainPhrases()
{
    const Dataset set = build_phrases_dataset(_request.melodyFolder.toUtf8().toStdString());
    if (!usable(set)) {
        fail(tr("No melodies could be read from %1.").arg(_request.melodyFolder));
        return;
    }
    Q_EMIT totalProgress(kPhrasesTrainingTotal);
    Q_EMIT stageStarted(tr("Training phrases..."));
    train(Phrases, set, phraseClasses(), [this] { trainDurations(); });
}

void SongMakerPipeline::trainDurations()
{
    const Dataset set = build_times_dataset(_request.melodyFolder.toUtf8().toStdString());
    if (!usable(set)) {
        fail(tr("No note lengths could be read from %1.").arg(_request.melodyFolder));
        return;
    }
    Q_EMIT totalProgress(kDurationsTrainingTotal);
    Q_EMIT stageStarted(tr("Training note durations..."));
    train(Durations, set, durationClasses(), [this] { generateChords(); });
}

// --- generation ---------------------------------------------------------------------------------------

void SongMakerPipeline::generateChords()
{
    auto* worker = startWorker<ChordGenerationWorker>();
    const uint64_t run = _run;
    connect(worker, &ChordGenerationWorker::finished, this, [this, worker, run](std::vector<at::Tensor> chords) {
        if (!current(run, worker))
            return;
        release(worker);
        onChordsGenerated(std::move(chords));
    });
    Q_EMIT totalProgress(kChordsGenerationTotal);
    Q_EMIT stageStarted(tr("Generating chords..."));
    _generatingArgs = {&_models[Chords], _request.bars};
    worker->doGenerateChords(_generatingArgs);
}

void SongMakerPipeline::onChordsGenerated(std::vector<at::Tensor> chords)
{
    // Taken before the handler runs, to notice a cancel(), or a cancel() and a new start(), made
    // inside it.
    const uint64_t run = _run;
    if (_onChords) {
        const QString problem = _onChords(chords);
        // The handler may have asked a question meanwhile, and the run been cancelled.
        if (run != _run)
            return;
        if (!problem.isEmpty()) {
            fail(problem);
            return;
        }
    }
    auto* worker = startWorker<PhraseGenerationWorker>();
    // The chords are captured as the handler left them. The next two stages do not use them; they
    // travel along until phrases_by_chord() needs them.
    connect(worker, &PhraseGenerationWorker::finished, this, [this, worker, run, chords](at::Tensor phrases) {
        if (!current(run, worker))
            return;
        release(worker);
        onPhrasesGenerated(std::move(phrases), chords);
    });
    Q_EMIT totalProgress(kPhrasesGenerationTotal);
    Q_EMIT stageStarted(tr("Generating phrases..."));
    // The three sampling stages take turns with this member; it can be overwritten here because
    // the chord worker has been released.
    _generatingArgs = {&_models[Phrases], _request.bars};
    worker->doGeneratePhrases(_generatingArgs);
}

void SongMakerPipeline::onPhrasesGenerated(at::Tensor phrases, std::vector<at::Tensor> chords)
{
    auto* worker = startWorker<TimeGenerationWorker>();
    const uint64_t run = _run;
    connect(worker, &TimeGenerationWorker::finished, this,
            [this, worker, run, chords, phrases](at::Tensor durations) {
                if (!current(run, worker))
                    return;
                release(worker);
                onDurationsGenerated(std::move(durations), chords, phrases);
            });
    Q_EMIT totalProgress(kDurationsGenerationTotal);
    Q_EMIT stageStarted(tr("Generating durations..."));
    _generatingArgs = {&_models[Durations], _request.bars};
    worker->doGenerateTimes(_generatingArgs);
}

void SongMakerPipeline::onDurationsGenerated(at::Tensor durations, std::vector<at::Tensor> chords, at::Tensor phrases)
{
    std::vector<std::pair<at::Tensor, at::Tensor>> pairs;
    // The pairing runs on this object's thread, outside any worker, so an exception is turned into
    // a failure here instead of escaping into the event loop.
    try {
        pairs = phrases_by_chord(chords, phrases);
    } catch (const std::exception&) {
        fail(tr("The phrases do not fit the chords."));
        return;
    }
    auto* worker = startWorker<NoteGenerationWorker>();
    const uint64_t run = _run;
    connect(worker, &NoteGenerationWorker::finished, this, [this, worker, run](at::Tensor notes) {
        if (!current(run, worker))
            return;
        release(worker);
        onMelodyGenerated(std::move(notes));
    });
    Q_EMIT totalProgress(kMelodyGenerationTotal);
    Q_EMIT stageStarted(tr("Generating melody..."));
    _notesArgs = GeneratingNotesArgs(std::move(pairs), std::move(durations));
    worker->doGenerateNotes(_notesArgs);
}

void SongMakerPipeline::onMelodyGenerated(at::Tensor notes)
{
    _running = false;
    Q_EMIT totalProgress(kDoneTotal);
    Q_EMIT finished(std::move(notes));
}

} // namespace DidadUdude
