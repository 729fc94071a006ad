#include "ui/songmaker/SongMakerDialog.h"

#include "ui_SongMakerDialog.h"

#include "device/Application.h"
#include "model/BSON.h"
#include "model/BSONFrame.h"
#include "resources/VelloResources.h"
#include "songmaker/ModelDocument.h"
#include "commands/CommandHost.h"
#include "ui/common/Drops.h"
#include "ui/common/ProjectWindow.h"
#include "ui/common/SaveChanges.h"
#include "ui/common/SaveFileDialog.h"
#include "ui/songmaker/ModelWidget.h"
#include "ui/songmaker/SongWriter.h"

#include <ATen/ATen.h>

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLCDNumber>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QSaveFile>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using DidadUdude::Model;

const int SongMakerDialog::kEpochs[5] = {10, 50, 100, 500, 1000};

// The Backend menu's icons live in this library's own resources.
static void initSongMakerResources()
{
    Q_INIT_RESOURCE(songmaker);
}

namespace {

const QString kProgressions = QStringLiteral(":/rozevu/progressions/");
const QString kMelodies = QStringLiteral(":/rozevu/melodies/");
const QString kDrumkits = QStringLiteral(":/rozevu/drumkits/");
const QString kDashes = QStringLiteral("-----");
// The key folders are named "01 - C Major - A Minor": the list shows them without the number.
constexpr int kKeyNumberLength = 5;

// The progress total at the start of each stage.
constexpr int kPhrasesTrainingTotal = 14;
constexpr int kDurationsTrainingTotal = 28;
constexpr int kChordsGenerationTotal = 42;
constexpr int kPhrasesGenerationTotal = 56;
constexpr int kDurationsGenerationTotal = 70;
constexpr int kMelodyGenerationTotal = 84;

bool trained(const Model& model)
{
    return !model.W1.empty();
}

bool usableSizes(const std::vector<int>& sizes)
{
    return !sizes.empty() && std::all_of(sizes.begin(), sizes.end(), [](int size) {
        return size >= 1 && size <= DidadUdude::kMaxModelSize;
    });
}

Model onDevice(const Model& model, int device)
{
    switch (device) {
    case DidadUdude::Worker::CUDA:
        return model.cuda();
    case DidadUdude::Worker::Metal:
        return model.mps();
    default:
        return model.cpu();
    }
}

// An LCD shows a loss or dashes; its description says the same to a screen reader, which cannot read
// the segments.
void showLoss(QLCDNumber* lcd, const double* loss)
{
    if (loss) {
        lcd->display(*loss);
        lcd->setAccessibleDescription(QString::number(*loss));
    } else {
        lcd->display(kDashes);
        lcd->setAccessibleDescription(kDashes);
    }
}

// The entries of a resource folder in the resource tree's own order.
QFileInfoList listing(const QString& folder, QDir::Filters filters)
{
    return QDir(folder).entryInfoList(filters | QDir::NoDotAndDotDot, QDir::Unsorted);
}

} // namespace

SongMakerDialog::SongMakerDialog(QWidget* parent, EditContext* context, ProjectWindow* window)
    : QMainWindow(parent)
    , EditContextUser(context)
    , mainWindow(context ? window : nullptr)
    , host(window ? commandHost() : nullptr)
    , ui(new Ui::SongMakerDialog)
{
    VelloResources::init();
    initSongMakerResources();
    ui->setupUi(this);
    setAcceptDrops(true);

    connect(ui->actionOpen, &QAction::triggered, this, &SongMakerDialog::openModels);
    connect(ui->actionSave, &QAction::triggered, this, &SongMakerDialog::saveModels);
    connect(ui->actionRandom, &QAction::triggered, this, &SongMakerDialog::random);
    ui->actionRandom->setShortcut(QKeySequence(QStringLiteral("Alt+R")));
    connect(ui->actionClose, &QAction::triggered, this, [this] {
        if (QWidget* window = frame())
            window->close();
        else
            close();
    });
    ui->menubar->setNativeMenuBar(false);
    connect(ui->octavesComboBox, &QComboBox::currentTextChanged, this, &SongMakerDialog::chordsSelectionChanged);
    connect(ui->actionCPU, &QAction::triggered, this, &SongMakerDialog::cpuSelected);
    connect(ui->actionCUDA, &QAction::triggered, this, &SongMakerDialog::cudaSelected);
    connect(ui->actionMetal, &QAction::triggered, this, &SongMakerDialog::metalSelected);
    connect(ui->actionClear, &QAction::triggered, this, &SongMakerDialog::clearModels);

    for (const QFileInfo& key : listing(kProgressions, QDir::Dirs)) {
        const QString name = key.fileName().mid(kKeyNumberLength);
        octavePaths.insert(name, key.filePath());
        ui->octavesComboBox->addItem(name);
    }
    melodySetPaths.insert(QStringLiteral("Default"), kMelodies);
    ui->melodySetComboBox->addItem(QStringLiteral("Default"));
    for (const QFileInfo& track : listing(kDrumkits, QDir::Files)) {
        const QString name = track.fileName().section(QLatin1Char('.'), 0, 0);
        drumTrackPaths.insert(name, track.filePath());
        ui->drumTrackComboBox->addItem(name);
    }

    connect(ui->okPushButton, &QPushButton::clicked, this, &SongMakerDialog::okButtonClicked);
    for (QLCDNumber* lcd : {ui->loss1LcdNumber, ui->loss2LcdNumber, ui->loss3LcdNumber, ui->loss4LcdNumber,
                            ui->loss5LcdNumber})
        showLoss(lcd, nullptr);

    if (!DidadUdude::Worker::deviceAvailable(DidadUdude::Worker::CUDA))
        ui->menuBackend->removeAction(ui->actionCUDA);
    if (!DidadUdude::Worker::deviceAvailable(DidadUdude::Worker::Metal))
        ui->menuBackend->removeAction(ui->actionMetal);
    ui->actionCPU->trigger();

    // Last, so that filling the lists leaves Retrain as it is.
    connect(ui->octavesComboBox, &QComboBox::currentTextChanged, this, &SongMakerDialog::requireRetrain);
    connect(ui->progressionSetComboBox, &QComboBox::currentTextChanged, this, &SongMakerDialog::requireRetrain);
    connect(ui->melodySetComboBox, &QComboBox::currentTextChanged, this, &SongMakerDialog::requireRetrain);
    connect(ui->majorRadioButton, &QRadioButton::toggled, this, &SongMakerDialog::requireRetrain);
    connect(ui->minorRadioButton, &QRadioButton::toggled, this, &SongMakerDialog::requireRetrain);
    connect(ui->trainingLevelSlider, &QSlider::valueChanged, this, &SongMakerDialog::requireRetrain);
}

SongMakerDialog::~SongMakerDialog()
{
    // The stage reads this window's arguments and models: it must end before they go.
    if (running) {
        running->requestInterruption();
        running->wait();
        delete running;
        running = nullptr;
    }
    delete ui;
}

QWidget* SongMakerDialog::frame() const
{
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

// --- choices ------------------------------------------------------------------------------------------

QString SongMakerDialog::chordFolder() const
{
    const QString key = ui->octavesComboBox->currentText();
    if (!key.isEmpty() && QFileInfo(key).isDir())
        return key;
    const QString folder = octavePaths.value(key);
    if (folder.isEmpty())
        return QString();
    const QString mode = ui->majorRadioButton->isChecked() ? QStringLiteral("major") : QStringLiteral("minor");
    return folder + QLatin1Char('/') + ui->progressionSetComboBox->currentText().toLower() + QLatin1Char('/') + mode;
}

QString SongMakerDialog::melodyFolder() const
{
    const QString set = ui->melodySetComboBox->currentText();
    if (!set.isEmpty() && QFileInfo(set).isDir())
        return set;
    return melodySetPaths.value(set);
}

QString SongMakerDialog::drumFile() const
{
    const QString track = ui->drumTrackComboBox->currentText();
    if (!track.isEmpty() && QFileInfo(track).isFile())
        return track;
    return drumTrackPaths.value(track);
}

void SongMakerDialog::chordsSelectionChanged(const QString& chords)
{
    ui->progressionSetComboBox->clear();
    // The key text is matched as the end of a folder's name, literally: a typed path holds no wildcards.
    for (const QFileInfo& key : listing(kProgressions, QDir::Dirs)) {
        if (!key.fileName().endsWith(chords, Qt::CaseInsensitive))
            continue;
        for (const QFileInfo& set : listing(key.filePath(), QDir::Dirs)) {
            QString name = set.fileName();
            if (!name.isEmpty())
                name[0] = name[0].toUpper();
            ui->progressionSetComboBox->addItem(name);
        }
        break;
    }
}

void SongMakerDialog::requireRetrain()
{
    ui->retrainCheckBox->setChecked(true);
    ui->retrainCheckBox->setEnabled(false);
}

void SongMakerDialog::random()
{
    auto draw = [] { return double(at::rand({1}).item<float>()); };
    auto pick = [&](QComboBox* box) {
        const double r = draw();
        if (box->count() > 0)
            box->setCurrentIndex(std::min(box->count() - 1, int(r * box->count())));
    };
    pick(ui->octavesComboBox);
    pick(ui->progressionSetComboBox);
    if (int(draw() * 2) != 0)
        ui->majorRadioButton->setChecked(true);
    else
        ui->minorRadioButton->setChecked(true);
    pick(ui->drumTrackComboBox);
    ui->okPushButton->click();
}

// --- backends -----------------------------------------------------------------------------------------

void SongMakerDialog::cpuSelected()
{
    device = DidadUdude::Worker::CPU;
    setModels(chordsModel.cpu(), phrasesModel.cpu(), durationsModel.cpu());
    ui->actionCUDA->setChecked(false);
    ui->actionMetal->setChecked(false);
}

void SongMakerDialog::cudaSelected()
{
    device = DidadUdude::Worker::CUDA;
    setModels(chordsModel.cuda(), phrasesModel.cuda(), durationsModel.cuda());
    ui->actionCPU->setChecked(false);
    ui->actionMetal->setChecked(false);
}

void SongMakerDialog::metalSelected()
{
    device = DidadUdude::Worker::Metal;
    setModels(chordsModel.mps(), phrasesModel.mps(), durationsModel.mps());
    ui->actionCPU->setChecked(false);
    ui->actionCUDA->setChecked(false);
}

void SongMakerDialog::setModels(Model chords, Model phrases, Model durations)
{
    chordsModel = std::move(chords);
    phrasesModel = std::move(phrases);
    durationsModel = std::move(durations);
}

void SongMakerDialog::clearModels()
{
    setModels(Model(), Model(), Model());
}

// --- busy state ---------------------------------------------------------------------------------------

void SongMakerDialog::disable_fields()
{
    busy = true;
    for (QAction* action : {ui->actionOpen, ui->actionSave, ui->actionRandom, ui->actionClose, ui->actionCPU,
                            ui->actionCUDA, ui->actionMetal, ui->actionClear})
        action->setEnabled(false);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             ui->octavesComboBox, ui->progressionSetComboBox, ui->majorRadioButton, ui->minorRadioButton,
             ui->melodySetComboBox, ui->drumTrackComboBox, ui->barsSpinBox, ui->trainingLevelSlider,
             ui->retrainCheckBox, ui->okPushButton})
        widget->setEnabled(false);
}

void SongMakerDialog::enable_fields()
{
    for (QAction* action : {ui->actionOpen, ui->actionSave, ui->actionRandom, ui->actionClose, ui->actionCPU,
                            ui->actionCUDA, ui->actionMetal, ui->actionClear})
        action->setEnabled(true);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             ui->octavesComboBox, ui->progressionSetComboBox, ui->majorRadioButton, ui->minorRadioButton,
             ui->melodySetComboBox, ui->drumTrackComboBox, ui->barsSpinBox, ui->trainingLevelSlider,
             ui->retrainCheckBox, ui->okPushButton})
        widget->setEnabled(true);
    ui->retrainCheckBox->setChecked(false);
    busy = false;
}

void SongMakerDialog::fail(const QString& message)
{
    ui->statusbar->showMessage(message);
    enable_fields();
}

bool SongMakerDialog::event(QEvent* event)
{
    // Closing the sub-window closes this window with it: its close requests are watched too.
    if (event->type() == QEvent::ParentChange) {
        if (watchedFrame)
            watchedFrame->removeEventFilter(this);
        watchedFrame = frame();
        if (watchedFrame)
            watchedFrame->installEventFilter(this);
    }
    return QMainWindow::event(event);
}

bool SongMakerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedFrame && event->type() == QEvent::Close && busy) {
        event->ignore();
        ui->statusbar->showMessage(tr("The songmaker is busy: close it when the song is written."));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void SongMakerDialog::closeEvent(QCloseEvent* event)
{
    if (busy) {
        event->ignore();
        ui->statusbar->showMessage(tr("The songmaker is busy: close it when the song is written."));
        return;
    }
    QMainWindow::closeEvent(event);
}

QMessageBox::StandardButton SongMakerDialog::askToReplaceProject()
{
    // The question that closing the program asks about the same project.
    return askToSaveChanges(this, application()->project().path());
}

bool SongMakerDialog::mayReplaceProject()
{
    if (!mainWindow)
        return true;
    QUndoStack* stack = application()->undoStack();
    if (stack->isClean() || stack->index() == agreedIndex)
        return true;
    switch (askToReplaceProject()) {
    case QMessageBox::Yes:
    case QMessageBox::Save:
        mainWindow->saveTriggered();
        // A save that was cancelled or failed keeps the project.
        return stack->isClean();
    case QMessageBox::No:
    case QMessageBox::Discard:
        agreedIndex = stack->index();
        return true;
    default:
        return false;
    }
}

// --- training -----------------------------------------------------------------------------------------

void SongMakerDialog::okButtonClicked()
{
    if (busy)
        return;
    ui->taskProgressBar->setValue(0);
    ui->totalProgressBar->setValue(0);
    const int epochs = kEpochs[std::clamp(ui->trainingLevelSlider->value(), 0, 4)];
    const QString chords = chordFolder();
    if (chords.isEmpty() || !QFileInfo(chords).isDir()) {
        ui->statusbar->showMessage(tr("There is no chord folder for these choices."));
        return;
    }
    // A run that stopped half way leaves a set that cannot generate: the three train together.
    const bool generateOnly = !ui->retrainCheckBox->isChecked() && trained(chordsModel) && trained(phrasesModel)
        && trained(durationsModel);
    const QString melodies = melodyFolder();
    if (!generateOnly) {
        if (melodies.isEmpty() || !QFileInfo(melodies).isDir()) {
            ui->statusbar->showMessage(tr("There is no melody folder for these choices."));
            return;
        }
        for (ModelWidget* editor : {ui->chordsModelWidget, ui->phrasesModelWidget, ui->durationsModelWidget}) {
            if (!usableSizes(editor->layerSizes())) {
                ui->statusbar->showMessage(tr("Every network needs hidden layers of 1 to %1 nodes.")
                                               .arg(DidadUdude::kMaxModelSize));
                return;
            }
        }
    }
    agreedIndex = -1;
    if (!mayReplaceProject()) {
        ui->statusbar->showMessage(tr("The project was kept."));
        return;
    }

    disable_fields();
    if (generateOnly) {
        startGeneration(chordsModel, phrasesModel, durationsModel);
        return;
    }
    clearModels();
    const DidadUdude::Dataset set = DidadUdude::build_chords_dataset(chords.toUtf8().toStdString());
    if (!set.first.defined() || set.first.size(0) < 1) {
        fail(tr("No chord progressions could be read from %1.").arg(chords));
        return;
    }
    ui->statusbar->showMessage(tr("Training chords..."));
    train(set, DidadUdude::chordClasses(), ui->chordsModelWidget, epochs,
          [this, epochs, melodies](Model model) { onChordsTrained(std::move(model), epochs, melodies); });
}

template <typename W>
W* SongMakerDialog::startWorker()
{
    auto* worker = new W(device, nullptr);
    running = worker;
    connect(worker, &DidadUdude::Worker::failed, this, [this, worker](QString message) {
        finish(worker);
        fail(message);
    });
    return worker;
}

void SongMakerDialog::finish(DidadUdude::Worker* worker)
{
    // The result arrives at the very end of the thread's work; the thread may still be returning.
    worker->wait();
    if (running == worker)
        running = nullptr;
    delete worker;
}

void SongMakerDialog::train(const DidadUdude::Dataset& set, const std::vector<int>& classes, ModelWidget* editor,
                            int epochs, std::function<void(Model)> trained)
{
    auto* worker = startWorker<DidadUdude::TrainingWorker>();
    connect(worker, &DidadUdude::TrainingWorker::progressUpdated, ui->taskProgressBar, &QProgressBar::setValue);
    connect(worker, &DidadUdude::TrainingWorker::lossUpdate, this, &SongMakerDialog::lossUpdated);
    connect(worker, &DidadUdude::TrainingWorker::finished, this, [this, worker, trained](Model model) {
        finish(worker);
        trained(std::move(model));
    });
    trainingArgs = DidadUdude::TrainingArgs(at::tensor(classes, at::kInt), at::tensor(editor->layerSizes(), at::kInt),
                                            epochs, set.first, set.second);
    worker->doTrain(trainingArgs);
}

void SongMakerDialog::onChordsTrained(Model model, int epochs, QString melodies)
{
    chordsModel = model;
    const DidadUdude::Dataset set = DidadUdude::build_phrases_dataset(melodies.toUtf8().toStdString());
    if (!set.first.defined() || set.first.size(0) < 1) {
        fail(tr("No melodies could be read from %1.").arg(melodies));
        return;
    }
    ui->totalProgressBar->setValue(kPhrasesTrainingTotal);
    ui->statusbar->showMessage(tr("Training phrases..."));
    train(set, DidadUdude::phraseClasses(), ui->phrasesModelWidget, epochs,
          [this, epochs, chords = std::move(model), melodies](Model phrases) {
              onPhrasesTrained(std::move(phrases), epochs, chords, melodies);
          });
}

void SongMakerDialog::onPhrasesTrained(Model model, int epochs, Model chords, QString melodies)
{
    phrasesModel = model;
    const DidadUdude::Dataset set = DidadUdude::build_times_dataset(melodies.toUtf8().toStdString());
    if (!set.first.defined() || set.first.size(0) < 1) {
        fail(tr("No note lengths could be read from %1.").arg(melodies));
        return;
    }
    ui->totalProgressBar->setValue(kDurationsTrainingTotal);
    ui->statusbar->showMessage(tr("Training note durations..."));
    train(set, DidadUdude::durationClasses(), ui->durationsModelWidget, epochs,
          [this, chords = std::move(chords), phrases = std::move(model)](Model durations) {
              onDurationsTrained(std::move(durations), chords, phrases);
          });
}

void SongMakerDialog::onDurationsTrained(Model model, Model chords, Model phrases)
{
    durationsModel = model;
    startGeneration(chords, phrases, model);
}

void SongMakerDialog::lossUpdated(std::vector<at::Tensor> losses)
{
    QLCDNumber* lcds[] = {ui->loss1LcdNumber, ui->loss2LcdNumber, ui->loss3LcdNumber, ui->loss4LcdNumber,
                          ui->loss5LcdNumber};
    std::vector<double> values;
    double total = 0;
    for (const at::Tensor& loss : losses) {
        const double value = loss.defined() && loss.numel() == 1 ? loss.cpu().item<double>() : 0.0;
        values.push_back(value);
        total += value;
    }
    for (size_t i = 0; i < std::size(lcds); ++i)
        showLoss(lcds[i], total != 0 && i < values.size() ? &values[i] : nullptr);
}

// --- generation ---------------------------------------------------------------------------------------

void SongMakerDialog::beginStage(int total, const QString& status)
{
    ui->totalProgressBar->setValue(total);
    ui->statusbar->showMessage(status);
}

SongWriter SongMakerDialog::writer()
{
    ProjectWindow* window = mainWindow;
    SongTarget target;
    target.host = host;
    target.undoStack = application()->undoStack();
    target.loadEmptyProject = [window] { return window->loadTemplate(QStringLiteral(":/templates/empty.vlp")); };
    target.setPlayMode = [window](Project::PlayMode mode) { window->setPlayMode(mode); };
    return SongWriter(target);
}

void SongMakerDialog::startGeneration(const Model&, const Model&, const Model&)
{
    // The stages sample from the window's own models, which the busy state keeps unchanged.
    auto* worker = startWorker<DidadUdude::ChordGenerationWorker>();
    connect(worker, &DidadUdude::ChordGenerationWorker::progressUpdated, ui->taskProgressBar, &QProgressBar::setValue);
    connect(worker, &DidadUdude::ChordGenerationWorker::finished, this,
            [this, worker](std::vector<at::Tensor> chords) {
                finish(worker);
                onChordsGenerated(std::move(chords));
            });
    beginStage(kChordsGenerationTotal, tr("Generating chords..."));
    generatingArgs = {&chordsModel, ui->barsSpinBox->value()};
    worker->doGenerateChords(generatingArgs);
}

void SongMakerDialog::onChordsGenerated(std::vector<at::Tensor> chords)
{
    std::vector<GeneratedChord> song;
    for (const at::Tensor& chord : chords) {
        const at::Tensor values = chord.cpu().to(at::kFloat).contiguous();
        if (values.numel() < 4)
            continue;
        const float* v = values.data_ptr<float>();
        song.push_back({int(v[0]), v[1] != 0.0f, int(v[2]), int(v[3])});
    }
    const QList<Track::Item*> items = SongWriter::voiceChords(song);
    // The melody builds on the roots as the voicing left them.
    std::vector<at::Tensor> voiced;
    for (const GeneratedChord& chord : song)
        voiced.push_back(at::tensor({float(chord.root), chord.major ? 1.0f : 0.0f, float(chord.rotation),
                                     float(chord.length)},
                                    at::kFloat));
    if (!mayReplaceProject()) {
        qDeleteAll(items);
        fail(tr("The song was not written: the project was kept."));
        return;
    }
    // Outside the main window the song is made but written nowhere.
    if (!mainWindow || !host) {
        qDeleteAll(items);
    } else if (!writer().writeChords(items)) {
        fail(tr("The empty project could not be loaded."));
        return;
    }

    auto* worker = startWorker<DidadUdude::PhraseGenerationWorker>();
    connect(worker, &DidadUdude::PhraseGenerationWorker::progressUpdated, ui->taskProgressBar, &QProgressBar::setValue);
    connect(worker, &DidadUdude::PhraseGenerationWorker::finished, this,
            [this, worker, voiced](at::Tensor phrases) {
                finish(worker);
                onPhrasesGenerated(std::move(phrases), voiced);
            });
    beginStage(kPhrasesGenerationTotal, tr("Generating phrases..."));
    generatingArgs = {&phrasesModel, ui->barsSpinBox->value()};
    worker->doGeneratePhrases(generatingArgs);
}

void SongMakerDialog::onPhrasesGenerated(at::Tensor phrases, std::vector<at::Tensor> chords)
{
    auto* worker = startWorker<DidadUdude::TimeGenerationWorker>();
    connect(worker, &DidadUdude::TimeGenerationWorker::progressUpdated, ui->taskProgressBar, &QProgressBar::setValue);
    connect(worker, &DidadUdude::TimeGenerationWorker::finished, this,
            [this, worker, chords, phrases](at::Tensor durations) {
                finish(worker);
                onDurationsGenerated(std::move(durations), chords, phrases);
            });
    beginStage(kDurationsGenerationTotal, tr("Generating durations..."));
    generatingArgs = {&durationsModel, ui->barsSpinBox->value()};
    worker->doGenerateTimes(generatingArgs);
}

void SongMakerDialog::onDurationsGenerated(at::Tensor durations, std::vector<at::Tensor> chords, at::Tensor phrases)
{
    std::vector<std::pair<at::Tensor, at::Tensor>> pairs;
    try {
        pairs = DidadUdude::phrases_by_chord(chords, phrases);
    } catch (const std::exception&) {
        fail(tr("The phrases do not fit the chords."));
        return;
    }
    auto* worker = startWorker<DidadUdude::NoteGenerationWorker>();
    connect(worker, &DidadUdude::NoteGenerationWorker::progressUpdated, ui->taskProgressBar, &QProgressBar::setValue);
    connect(worker, &DidadUdude::NoteGenerationWorker::finished, this, [this, worker](at::Tensor notes) {
        finish(worker);
        onMelodyGenerated(std::move(notes));
    });
    beginStage(kMelodyGenerationTotal, tr("Generating melody..."));
    notesArgs = DidadUdude::GeneratingNotesArgs(std::move(pairs), std::move(durations));
    worker->doGenerateNotes(notesArgs);
}

void SongMakerDialog::onMelodyGenerated(at::Tensor notes)
{
    ui->totalProgressBar->setValue(100);
    std::vector<MelodyNote> melody;
    if (notes.defined() && notes.dim() == 2 && notes.size(1) == 2) {
        const at::Tensor rows = notes.cpu().to(at::kLong).contiguous();
        const int64_t* v = rows.data_ptr<int64_t>();
        for (int64_t i = 0; i < rows.size(0); ++i)
            melody.push_back({int(v[2 * i]), int(v[2 * i + 1])});
    }
    ui->statusbar->showMessage(tr("Done."));
    if (mainWindow && host) {
        writer().writeMelodyAndDrums(SongWriter::melodyItems(melody), drumFile());
        host->setStatusMessage(tr("Enjoy!"));
    }
    enable_fields();
}

// --- model files --------------------------------------------------------------------------------------

void SongMakerDialog::saveModels()
{
    const QString path =
        chooseSaveFile(this, tr("Save file"), QString(), tr("Vellophone Studio Project Models (*.mdl)"));
    if (path.isEmpty())
        return;
    saveTo(path);
}

bool SongMakerDialog::saveTo(const QString& path)
{
    bson_t document;
    bson_init(&document);
    models_to_bson(&document);
    const QByteArray bytes(reinterpret_cast<const char*>(bson_get_data(&document)), int(document.len));
    bson_destroy(&document);

    const QString name = QFileInfo(path).fileName();
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    ui->statusbar->showMessage(saved ? tr("Saved %1.").arg(name) : tr("Could not save %1.").arg(name));
    return saved;
}

void SongMakerDialog::models_to_bson(bson_t* document) const
{
    const std::pair<const char*, const Model*> models[] = {
        {"chords", &chordsModel}, {"phrases", &phrasesModel}, {"durations", &durationsModel}};
    for (const auto& [key, model] : models) {
        bson_t child;
        bson_append_document_begin(document, key, -1, &child);
        BSON::fromModel(&child, model->cpu());
        bson_append_document_end(document, &child);
    }
    auto text = [](const QString& value) { return value.toUtf8(); };
    bson_t fields;
    bson_append_document_begin(document, "fields", -1, &fields);
    const QByteArray octaves = text(ui->octavesComboBox->currentText());
    const QByteArray set = text(ui->progressionSetComboBox->currentText());
    const QByteArray melodies = text(ui->melodySetComboBox->currentText());
    const QByteArray drums = text(ui->drumTrackComboBox->currentText());
    bson_append_utf8(&fields, "octaves", -1, octaves.constData(), octaves.size());
    bson_append_utf8(&fields, "progressionSet", -1, set.constData(), set.size());
    bson_append_bool(&fields, "major", -1, ui->majorRadioButton->isChecked());
    bson_append_utf8(&fields, "melodySet", -1, melodies.constData(), melodies.size());
    bson_append_utf8(&fields, "drumTrack", -1, drums.constData(), drums.size());
    bson_append_int32(&fields, "trainingLevel", -1, ui->trainingLevelSlider->value());
    bson_append_document_end(document, &fields);
}

void SongMakerDialog::openModels()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), QString(),
                                                      tr("Vellophone Studio Project Models (*.mdl)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    try {
        load(path);
    } catch (const char* error) {
        ui->statusbar->showMessage(QString::fromUtf8(error));
    }
}

void SongMakerDialog::load(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxModelFileBytes)
        throw BSON::DECODE_ERROR;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BSON::DECODE_ERROR;
    const QByteArray bytes = file.readAll();
    // The first document counts; whatever follows it is not read.
    if (bytes.size() < 5)
        throw BSON::DECODE_ERROR;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const uint32_t length = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    bson_t document;
    // Checked without recursion before anything walks it: a file of deeply nested arrays must not reach
    // the call stack.
    if (length < 5 || length > uint32_t(bytes.size()) || !bson_init_static(&document, data, length)
        || BSONFrame::problem(&document))
        throw BSON::DECODE_ERROR;
    models_from_bson(document);
    ui->statusbar->showMessage(tr("Opened %1.").arg(info.fileName()));
}

void SongMakerDialog::models_from_bson(const bson_t& document)
{
    // Everything is decoded and checked before anything changes.
    struct Loaded {
        const char* key;
        DidadUdude::NetworkShape shape;
        Model* target;
        ModelWidget* editor;
        bool found = false;
        Model model;
    };
    Loaded loaded[] = {{"chords", DidadUdude::chordsNetwork(), &chordsModel, ui->chordsModelWidget, false, {}},
                       {"phrases", DidadUdude::phrasesNetwork(), &phrasesModel, ui->phrasesModelWidget, false, {}},
                       {"durations", DidadUdude::durationsNetwork(), &durationsModel, ui->durationsModelWidget,
                        false, {}}};
    // One forward cursor: keys are found only in the order they are written.
    bson_iter_t cursor;
    if (!bson_iter_init(&cursor, &document))
        throw BSON::DECODE_ERROR;
    for (Loaded& entry : loaded) {
        if (!bson_iter_find(&cursor, entry.key))
            break;
        if (!BSON_ITER_HOLDS_DOCUMENT(&cursor))
            continue;
        bson_iter_t child;
        if (!bson_iter_recurse(&cursor, &child))
            throw BSON::DECODE_ERROR;
        entry.model = DidadUdude::decodeModel(child, entry.shape);
        entry.found = true;
    }

    struct Fields {
        QString octaves, progressionSet, melodySet, drumTrack;
        bool hasOctaves = false, hasSet = false, hasMajor = false, hasMelody = false, hasDrums = false, hasLevel = false;
        bool major = true;
        int level = 0;
    } fields;
    if (bson_iter_find(&cursor, "fields") && BSON_ITER_HOLDS_DOCUMENT(&cursor)) {
        bson_iter_t inner;
        if (bson_iter_recurse(&cursor, &inner)) {
            auto text = [&inner](const char* key, QString& value, bool& has) {
                if (!bson_iter_find(&inner, key))
                    return false;
                if (BSON_ITER_HOLDS_UTF8(&inner)) {
                    uint32_t length = 0;
                    const char* chars = bson_iter_utf8(&inner, &length);
                    value = QString::fromUtf8(chars, int(length));
                    has = true;
                }
                return true;
            };
            if (text("octaves", fields.octaves, fields.hasOctaves)
                && text("progressionSet", fields.progressionSet, fields.hasSet)) {
                if (bson_iter_find(&inner, "major")) {
                    if (BSON_ITER_HOLDS_BOOL(&inner)) {
                        fields.major = bson_iter_bool(&inner);
                        fields.hasMajor = true;
                    }
                    if (text("melodySet", fields.melodySet, fields.hasMelody)
                        && text("drumTrack", fields.drumTrack, fields.hasDrums)
                        && bson_iter_find(&inner, "trainingLevel") && BSON_ITER_HOLDS_INT32(&inner)) {
                        fields.level = bson_iter_int32(&inner);
                        fields.hasLevel = true;
                    }
                }
            }
        }
    }

    for (Loaded& entry : loaded) {
        if (!entry.found)
            continue;
        *entry.target = onDevice(entry.model, device);
        if (!entry.model.layerSizes.empty() && entry.model.layerSizes[0].defined())
            entry.editor->setLayerSizes(entry.model.layerSizes[0].cpu().unbind(0));
    }

    QWidget* guarded[] = {ui->octavesComboBox, ui->progressionSetComboBox, ui->majorRadioButton,
                          ui->minorRadioButton, ui->melodySetComboBox, ui->trainingLevelSlider};
    for (QWidget* widget : guarded)
        widget->blockSignals(true);
    if (fields.hasOctaves)
        ui->octavesComboBox->setCurrentText(fields.octaves);
    if (fields.hasSet)
        ui->progressionSetComboBox->setCurrentText(fields.progressionSet);
    if (fields.hasMajor)
        (fields.major ? ui->majorRadioButton : ui->minorRadioButton)->setChecked(true);
    if (fields.hasMelody)
        ui->melodySetComboBox->setCurrentText(fields.melodySet);
    if (fields.hasDrums)
        ui->drumTrackComboBox->setCurrentText(fields.drumTrack);
    if (fields.hasLevel)
        ui->trainingLevelSlider->setValue(fields.level);
    for (QWidget* widget : guarded)
        widget->blockSignals(false);
}

void SongMakerDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void SongMakerDialog::dropEvent(QDropEvent* event)
{
    if (busy)
        return;
    const QString path = firstDroppedFile(event->mimeData());
    if (path.isEmpty() || QFileInfo(path).suffix() != QLatin1String("mdl"))
        return;
    try {
        load(path);
        event->acceptProposedAction();
    } catch (const char* error) {
        ui->statusbar->showMessage(QString::fromUtf8(error));
    }
}
