/*
 * Turns the user's musical choices into a training and generation run, and writes the resulting
 * song into the open project. OK checks the choices, asks about unsaved changes, locks the fields
 * and starts the pipeline. The pipeline reports back through signals and calls writeChords() with
 * the chords; its finished signal leads to writeMelody(), which adds melody and drums and unlocks
 * the fields, as fail() does after an error. The busy flag spans that time and holds off closing,
 * a second run and dropped files. Networks and choices can also be saved to and loaded from model
 * files.
 */
#include "ui/songmaker/SongMakerDialog.h"

#include "ui_SongMakerDialog.h"

#include "device/Application.h"
#include "model/BSON.h"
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
#include <QFileDialog>
#include <QFileInfo>
#include <QLCDNumber>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using DidadUdude::Model;
using DidadUdude::SongMakerPipeline;

// Indexed by the training level slider, so position 2 means 100 epochs.
const int SongMakerDialog::kEpochs[5] = {10, 50, 100, 500, 1000};

// The Backend menu's icons live in this library's own resources.
static void initSongMakerResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands outside
    // the unnamed one.
    Q_INIT_RESOURCE(songmaker);
}

namespace {

const QString kProgressions = QStringLiteral(":/rozevu/progressions/");
const QString kMelodies = QStringLiteral(":/rozevu/melodies/");
const QString kDrumkits = QStringLiteral(":/rozevu/drumkits/");
const QString kDashes = QStringLiteral("-----");
// The key folders are named "01 - C Major - A Minor": the list shows them without the number.
constexpr int kKeyNumberLength = 5;

bool usableSizes(const std::vector<int>& sizes)
{
    // A row whose text is not a number arrives as 0 and is refused here, as is an empty list.
    return !sizes.empty() && std::all_of(sizes.begin(), sizes.end(), [](int size) {
        return size >= 1 && size <= DidadUdude::kMaxModelSize;
    });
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
    , pipeline(std::make_unique<SongMakerPipeline>())
{
    // Resources are registered before the form is built and before the folders under ":/rozevu/"
    // are listed.
    VelloResources::init();
    initSongMakerResources();
    ui->setupUi(this);
    setAcceptDrops(true);

    connect(ui->actionOpen, &QAction::triggered, this, &SongMakerDialog::openModels);
    connect(ui->actionSave, &QAction::triggered, this, &SongMakerDialog::saveModels);
    connect(ui->actionRandom, &QAction::triggered, this, &SongMakerDialog::random);
    ui->actionRandom->setShortcut(QKeySequence(QStringLiteral("Alt+R")));
    // Inside an MDI area the close request goes to the sub-window, where eventFilter() can refuse
    // it during a run; a window of its own is closed directly and passes through closeEvent().
    connect(ui->actionClose, &QAction::triggered, this, [this] {
        if (QWidget* window = frame())
            window->close();
        else
            close();
    });
    ui->menubar->setNativeMenuBar(false);
    // Connected before the keys are added: the first entry of an empty list becomes current at
    // once, and that fills the progression sets.
    connect(ui->octavesComboBox, &QComboBox::currentTextChanged, this, &SongMakerDialog::chordsSelectionChanged);
    connect(ui->actionCPU, &QAction::triggered, this, &SongMakerDialog::cpuSelected);
    connect(ui->actionCUDA, &QAction::triggered, this, &SongMakerDialog::cudaSelected);
    connect(ui->actionMetal, &QAction::triggered, this, &SongMakerDialog::metalSelected);
    connect(ui->actionClear, &QAction::triggered, this, &SongMakerDialog::clearModels);

    for (const QFileInfo& key : listing(kProgressions, QDir::Dirs)) {
        // "01 - C Major - A Minor" becomes "C Major - A Minor"; the map leads from the shown name
        // back to the folder.
        const QString name = key.fileName().mid(kKeyNumberLength);
        octavePaths.insert(name, key.filePath());
        ui->octavesComboBox->addItem(name);
    }
    melodySetPaths.insert(QStringLiteral("Default"), kMelodies);
    ui->melodySetComboBox->addItem(QStringLiteral("Default"));
    for (const QFileInfo& track : listing(kDrumkits, QDir::Files)) {
        // The name ends at the first dot, so "a.b.mid" is listed as "a".
        const QString name = track.fileName().section(QLatin1Char('.'), 0, 0);
        drumTrackPaths.insert(name, track.filePath());
        ui->drumTrackComboBox->addItem(name);
    }

    connect(ui->okPushButton, &QPushButton::clicked, this, &SongMakerDialog::okButtonClicked);
    connect(pipeline.get(), &SongMakerPipeline::taskProgress, ui->taskProgressBar, &QProgressBar::setValue);
    connect(pipeline.get(), &SongMakerPipeline::totalProgress, ui->totalProgressBar, &QProgressBar::setValue);
    connect(pipeline.get(), &SongMakerPipeline::stageStarted, ui->statusbar,
            [this](const QString& status) { ui->statusbar->showMessage(status); });
    connect(pipeline.get(), &SongMakerPipeline::lossUpdated, this, &SongMakerDialog::lossUpdated);
    connect(pipeline.get(), &SongMakerPipeline::failed, this, &SongMakerDialog::fail);
    connect(pipeline.get(), &SongMakerPipeline::finished, this, &SongMakerDialog::writeMelody);
    for (QLCDNumber* lcd : {ui->loss1LcdNumber, ui->loss2LcdNumber, ui->loss3LcdNumber, ui->loss4LcdNumber,
                            ui->loss5LcdNumber})
        showLoss(lcd, nullptr);

    if (!DidadUdude::Worker::deviceAvailable(DidadUdude::Worker::CUDA))
        ui->menuBackend->removeAction(ui->actionCUDA);
    if (!DidadUdude::Worker::deviceAvailable(DidadUdude::Worker::Metal))
        ui->menuBackend->removeAction(ui->actionMetal);
    // Triggering the action runs cpuSelected() just as the menu does, so the pipeline has a device
    // before the first run.
    ui->actionCPU->trigger();

    // Last, so that filling the lists leaves Retrain as it is.
    connect(ui->octavesComboBox, &QComboBox::currentTextChanged, this, &SongMakerDialog::requireRetrain);
    connect(ui->progressionSetComboBox, &QComboBox::currentTextChanged, this, &SongMakerDialog::requireRetrain);
    connect(ui->melodySetComboBox, &QComboBox::currentTextChanged, this, &SongMakerDialog::requireRetrain);
    connect(ui->majorRadioButton, &QRadioButton::toggled, this, &SongMakerDialog::requireRetrain);
    connect(ui->minorRadioButton, &QRadioButton::toggled, this, &SongMakerDialog::requireRetrain);
    // The drum track is not among these connections: the training request does not carry it, and
    // it is looked up when the melody is written.
    connect(ui->trainingLevelSlider, &QSlider::valueChanged, this, &SongMakerDialog::requireRetrain);
}

SongMakerDialog::~SongMakerDialog()
{
    // Waits for the stage under way, before the window it reports to goes.
    pipeline.reset();
    delete ui;
}

QWidget* SongMakerDialog::frame() const
{
    // Null when the dialog is not inside an MDI sub-window.
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

// --- choices ------------------------------------------------------------------------------------------

QString SongMakerDialog::chordFolder() const
{
    const QString key = ui->octavesComboBox->currentText();
    // Text that names an existing folder is taken as it is, ahead of the listed keys, and the
    // progression set and mode then play no part.
    if (!key.isEmpty() && QFileInfo(key).isDir())
        return key;
    const QString folder = octavePaths.value(key);
    if (folder.isEmpty())
        return QString();
    const QString mode = ui->majorRadioButton->isChecked() ? QStringLiteral("major") : QStringLiteral("minor");
    // The list shows set names with a capital first letter, and toLower() undoes that. A set shown
    // as "Jazz" with major chosen gives the key's folder followed by "/jazz/major", so set folders
    // need lower-case names to be found.
    return folder + QLatin1Char('/') + ui->progressionSetComboBox->currentText().toLower() + QLatin1Char('/') + mode;
}

QString SongMakerDialog::melodyFolder() const
{
    const QString set = ui->melodySetComboBox->currentText();
    if (!set.isEmpty() && QFileInfo(set).isDir())
        return set;
    // An unknown name gives an empty string, which okButtonClicked() reports before training.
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
        // The shown key lacks the folder's number, hence the comparison with the end of the name.
        // A typed path matches no folder and leaves the set list empty.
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
    // Ticked and locked, because the trained networks no longer match the choices. enable_fields()
    // releases the box when a run ends.
    ui->retrainCheckBox->setChecked(true);
    ui->retrainCheckBox->setEnabled(false);
}

void SongMakerDialog::random()
{
    auto draw = [] { return double(at::rand({1}).item<float>()); };
    auto pick = [&](QComboBox* box) {
        const double r = draw();
        // The draw lies from 0 up to but not including 1: with five entries, 0.6 gives index 3.
        // The minimum keeps the index inside the list whatever the rounding does.
        if (box->count() > 0)
            box->setCurrentIndex(std::min(box->count() - 1, int(r * box->count())));
    };
    // The key comes first, since changing it refills the progression sets that the next line picks
    // from.
    pick(ui->octavesComboBox);
    pick(ui->progressionSetComboBox);
    if (int(draw() * 2) != 0)
        ui->majorRadioButton->setChecked(true);
    else
        ui->minorRadioButton->setChecked(true);
    pick(ui->drumTrackComboBox);
    // A click on a disabled button does nothing, so this cannot start a second run.
    ui->okPushButton->click();
}

// --- backends -----------------------------------------------------------------------------------------

void SongMakerDialog::cpuSelected()
{
    pipeline->setDevice(DidadUdude::Worker::CPU);
    // The backends are kept exclusive by hand: choosing one unticks the other two.
    ui->actionCUDA->setChecked(false);
    ui->actionMetal->setChecked(false);
}

void SongMakerDialog::cudaSelected()
{
    pipeline->setDevice(DidadUdude::Worker::CUDA);
    ui->actionCPU->setChecked(false);
    ui->actionMetal->setChecked(false);
}

void SongMakerDialog::metalSelected()
{
    pipeline->setDevice(DidadUdude::Worker::Metal);
    ui->actionCPU->setChecked(false);
    ui->actionCUDA->setChecked(false);
}

void SongMakerDialog::clearModels()
{
    pipeline->clearModels();
}

// --- busy state ---------------------------------------------------------------------------------------

void SongMakerDialog::disable_fields()
{
    // The flag guards the ways in that disabled widgets do not cover, such as the window's close
    // button and dropped files.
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
    // After a run the next OK may generate from the existing networks, unless a choice changes or
    // the user ticks Retrain. After a failed run okButtonClicked() still asks the pipeline whether
    // it is trained.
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
        // The filter moves along with the window: it is taken off the old frame before the new
        // parent is looked up, and a parent that is no sub-window leaves nothing watched.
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
        // Returning true stops the event here, so the sub-window does not see the close request.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void SongMakerDialog::closeEvent(QCloseEvent* event)
{
    // Covers close requests that reach this window itself rather than its frame.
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

// Asked twice in a run: before it starts, and again when the chords are ready, because the project
// may have been edited in between.
bool SongMakerDialog::mayReplaceProject()
{
    if (!mainWindow)
        return true;
    QUndoStack* stack = application()->undoStack();
    // A clean stack has nothing to lose. The index remembers which state the user agreed to
    // discard: after agreeing at index 7, no second question comes while the stack is at 7, but an
    // edit that moves it to 8 brings the question back.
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
    // Cancelling or closing the question counts as a refusal.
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
    // The chord folder is needed even when only generating, so this check comes before the choice
    // between the two kinds of run.
    if (chords.isEmpty() || !QFileInfo(chords).isDir()) {
        ui->statusbar->showMessage(tr("There is no chord folder for these choices."));
        return;
    }
    // A run that stopped half way leaves a set that cannot generate: the three train together.
    const bool generateOnly = !ui->retrainCheckBox->isChecked() && pipeline->trained();
    const QString melodies = melodyFolder();
    // Melody folder and layer sizes are checked for training alone; generating from trained
    // networks goes ahead without these checks.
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
    // Consent does not carry over from an earlier run: a stack index is never negative, so -1
    // matches none.
    agreedIndex = -1;
    // Asked after the other checks, so nobody has to decide about the project for a run that could
    // not start.
    if (!mayReplaceProject()) {
        ui->statusbar->showMessage(tr("The project was kept."));
        return;
    }

    // Locked before the pipeline starts, so its reports find the dialog already busy.
    disable_fields();
    SongMakerPipeline::Request request;
    request.chordFolder = chords;
    request.melodyFolder = melodies;
    request.layerSizes[SongMakerPipeline::Chords] = ui->chordsModelWidget->layerSizes();
    request.layerSizes[SongMakerPipeline::Phrases] = ui->phrasesModelWidget->layerSizes();
    request.layerSizes[SongMakerPipeline::Durations] = ui->durationsModelWidget->layerSizes();
    request.epochs = epochs;
    request.bars = ui->barsSpinBox->value();
    request.generateOnly = generateOnly;
    // The callback gets the chords by reference and may replace them. It returns an empty string
    // on success and otherwise the message to show. It uses this dialog, which is why the
    // destructor ends the pipeline before the form is deleted.
    pipeline->start(request, [this](std::vector<at::Tensor>& song) { return writeChords(song); });
}

void SongMakerDialog::lossUpdated(std::vector<at::Tensor> losses)
{
    QLCDNumber* lcds[] = {ui->loss1LcdNumber, ui->loss2LcdNumber, ui->loss3LcdNumber, ui->loss4LcdNumber,
                          ui->loss5LcdNumber};
    std::vector<double> values;
    double total = 0;
    for (const at::Tensor& loss : losses) {
        // An undefined tensor, or one with more than a single element, counts as 0, since item()
        // could not read it.
        const double value = loss.defined() && loss.numel() == 1 ? loss.cpu().item<double>() : 0.0;
        values.push_back(value);
        total += value;
    }
    // Displays beyond the reported losses show dashes, and so do all five when the sum is 0.
    // Losses of 0.5 and 0.25 fill the first two and leave dashes on the other three.
    for (size_t i = 0; i < std::size(lcds); ++i)
        showLoss(lcds[i], total != 0 && i < values.size() ? &values[i] : nullptr);
}

// --- generation ---------------------------------------------------------------------------------------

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

QString SongMakerDialog::writeChords(std::vector<at::Tensor>& chords)
{
    std::vector<GeneratedChord> song;
    for (const at::Tensor& chord : chords) {
        // Brought to the CPU as contiguous floats, because the values are read through a raw
        // pointer below.
        const at::Tensor values = chord.cpu().to(at::kFloat).contiguous();
        // A chord is root, major flag, rotation and length, in that order; shorter tensors are
        // left out.
        if (values.numel() < 4)
            continue;
        const float* v = values.data_ptr<float>();
        song.push_back({int(v[0]), v[1] != 0.0f, int(v[2]), int(v[3])});
    }
    const QList<Track::Item*> items = SongWriter::voiceChords(song);
    // The melody builds on the roots as the voicing left them.
    chords.clear();
    for (const GeneratedChord& chord : song)
        chords.push_back(at::tensor({float(chord.root), chord.major ? 1.0f : 0.0f, float(chord.rotation),
                                     float(chord.length)},
                                    at::kFloat));
    // The chords are replaced by this point, but the project is still untouched, so a refusal has
    // only the unwritten items to delete.
    if (!mayReplaceProject()) {
        qDeleteAll(items);
        return tr("The song was not written: the project was kept.");
    }
    // Outside the main window the song is made but written nowhere.
    if (!mainWindow || !host)
        qDeleteAll(items);
    else if (!writer().writeChords(items))
        return tr("The empty project could not be loaded.");
    return QString();
}

void SongMakerDialog::writeMelody(const at::Tensor& notes)
{
    std::vector<MelodyNote> melody;
    // Expects one row per note with two columns; another shape gives an empty melody, and the
    // drums are still written.
    if (notes.defined() && notes.dim() == 2 && notes.size(1) == 2) {
        const at::Tensor rows = notes.cpu().to(at::kLong).contiguous();
        const int64_t* v = rows.data_ptr<int64_t>();
        // Rows lie one after another in memory, so row 3 is read from positions 6 and 7.
        for (int64_t i = 0; i < rows.size(0); ++i)
            melody.push_back({int(v[2 * i]), int(v[2 * i + 1])});
    }
    ui->statusbar->showMessage(tr("Done."));
    if (mainWindow && host) {
        writer().writeMelodyAndDrums(SongWriter::melodyItems(melody), drumFile());
        host->setStatusMessage(tr("Enjoy!"));
    }
    // Unlocked last, so the dialog counts as busy until the song has been written.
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
    DidadUdude::ModelFile file;
    file.chords = chords();
    file.phrases = phrases();
    file.durations = durations();
    file.fields = fields();
    const QString name = QFileInfo(path).fileName();
    QString failed;
    // The return value decides which message appears, and the failure text is used only when
    // writing did not succeed.
    const bool saved = DidadUdude::writeModelFile(path, DidadUdude::encodeModelFile(file), &failed);
    ui->statusbar->showMessage(saved ? tr("Saved %1.").arg(name) : tr("Could not save %1: %2").arg(name, failed));
    return saved;
}

DidadUdude::ModelFileFields SongMakerDialog::fields() const
{
    DidadUdude::ModelFileFields fields;
    fields.octaves = ui->octavesComboBox->currentText();
    fields.progressionSet = ui->progressionSetComboBox->currentText();
    fields.major = ui->majorRadioButton->isChecked();
    fields.melodySet = ui->melodySetComboBox->currentText();
    fields.drumTrack = ui->drumTrackComboBox->currentText();
    fields.trainingLevel = ui->trainingLevelSlider->value();
    return fields;
}

void SongMakerDialog::openModels()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), QString(),
                                                      tr("Vellophone Studio Project Models (*.mdl)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    // load() reports an unreadable file by throwing, and both callers, this one and dropEvent(),
    // turn that into a status message.
    try {
        load(path);
    } catch (const DidadUdude::ModelRefused& refused) {
        showRefusal(refused);
    }
}

void SongMakerDialog::showRefusal(const DidadUdude::ModelRefused& refused)
{
    ui->statusbar->showMessage(
        tr("%1: %2.").arg(QString::fromUtf8(BSON::DECODE_ERROR), QString::fromStdString(refused.reason)));
}

void SongMakerDialog::load(const QString& path)
{
    DidadUdude::ModelFile file;
    std::string reason;
    // The file is read into a local object first, so one that is refused here changes neither the
    // networks nor the choices.
    if (!DidadUdude::readModelFile(path, file, &reason))
        throw DidadUdude::ModelRefused{reason};
    applyModelFile(file);
    ui->statusbar->showMessage(tr("Opened %1.").arg(QFileInfo(path).fileName()));
}

void SongMakerDialog::applyModelFile(const DidadUdude::ModelFile& file)
{
    const std::pair<const std::optional<Model>*, ModelWidget*> networks[] = {
        {&file.chords, ui->chordsModelWidget},
        {&file.phrases, ui->phrasesModelWidget},
        {&file.durations, ui->durationsModelWidget}};
    for (int network = SongMakerPipeline::Chords; network <= SongMakerPipeline::Durations; ++network) {
        const auto& [model, editor] = networks[network];
        // A network missing from the file leaves the pipeline's own and its editor as they are.
        if (!*model)
            continue;
        pipeline->setModel(SongMakerPipeline::Network(network), **model);
        const std::vector<at::Tensor>& sizes = (*model)->layerSizes;
        // The first tensor holds the sizes of the whole network: unbind(0) splits a tensor of 2,
        // 3, 4 into three scalars, the form the editor takes.
        if (!sizes.empty() && sizes[0].defined())
            editor->setLayerSizes(sizes[0].cpu().unbind(0));
    }

    const DidadUdude::ModelFileFields& fields = file.fields;
    QWidget* guarded[] = {ui->octavesComboBox, ui->progressionSetComboBox, ui->majorRadioButton,
                          ui->minorRadioButton, ui->melodySetComboBox, ui->trainingLevelSlider};
    // Signals are held back so that setting the stored choices does not run requireRetrain(),
    // which would demand new training for the networks just loaded.
    for (QWidget* widget : guarded)
        widget->blockSignals(true);
    // Fields are optional, and one that is absent keeps the current choice.
    if (fields.octaves)
        ui->octavesComboBox->setCurrentText(*fields.octaves);
    if (fields.progressionSet)
        ui->progressionSetComboBox->setCurrentText(*fields.progressionSet);
    if (fields.major)
        (*fields.major ? ui->majorRadioButton : ui->minorRadioButton)->setChecked(true);
    if (fields.melodySet)
        ui->melodySetComboBox->setCurrentText(*fields.melodySet);
    if (fields.drumTrack)
        ui->drumTrackComboBox->setCurrentText(*fields.drumTrack);
    if (fields.trainingLevel)
        ui->trainingLevelSlider->setValue(*fields.trainingLevel);
    for (QWidget* widget : guarded)
        widget->blockSignals(false);
}

void SongMakerDialog::dragEnterEvent(QDragEnterEvent* event)
{
    // Files of other kinds are let in at this stage; the suffix is checked on the drop.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void SongMakerDialog::dropEvent(QDropEvent* event)
{
    if (busy)
        return;
    const QString path = firstDroppedFile(event->mimeData());
    // The comparison is case-sensitive: "song.mdl" is loaded, while "song.MDL" is ignored.
    if (path.isEmpty() || QFileInfo(path).suffix() != QLatin1String("mdl"))
        return;
    try {
        load(path);
        // Reached only when load() did not throw, so a refused file leaves the drop unaccepted.
        event->acceptProposedAction();
    } catch (const DidadUdude::ModelRefused& refused) {
        showRefusal(refused);
    }
}
