// The main window's project files: templates, open, save, drops and the question on closing; and what
// hands the project to the outside world: publish, render to VGM and PCM upload.
#include "ui/main/MainWindow.h"

#include "ui_MainWindow.h"

#include "commands/ChannelLoadingCommands.h"
#include "device/Application.h"
#include "device/ProjectSnapshot.h"
#include "midi/MIDIFile.h"
#include "midi/MIDIHeader.h"
#include "model/BSON.h"
#include "model/ByteOrder.h"
#include "model/VGMHeader.h"
#include "model/ROM.h"
#include "ui/common/Drops.h"
#include "ui/common/SaveChanges.h"
#include "ui/common/SaveFileDialog.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/pcm/PCMGlobalsWindow.h"
#include "ui/playlist/PlaylistWidget.h"
#include "ui/psg/SSGGlobalsWidget.h"
#include "ui/rack/ChannelsWidget.h"
#include "ui/transport/TopWidget.h"
#include "vgm/VGMStream.h"
#include "vgm/VGMWriter.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace {

const char* const kProjectFilter = QT_TRANSLATE_NOOP("MainWindow", "Vellophone Studio Projects (*.vlp)");

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A project with no file of its own yet: Save asks for one.
bool untitled(const QString& path)
{
    return path.isEmpty() || path.startsWith(QLatin1Char('.'));
}

bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

// The song, or the front pattern in pattern mode, from the play position on. The snapshot is the
// worker's own: a missing front pattern is made empty in it.
QByteArray compileSnapshot(VGMStream& stream, Project& project, bool gd3, float position)
{
    if (project.playMode() == Project::PATTERN)
        return stream.compile(project, *project.getFrontPattern(), gd3, nullptr, -1, -1, position, nullptr);
    return stream.compile(project, gd3, nullptr, -1, -1, position, nullptr);
}

} // namespace

// Loading.

void MainWindow::preLoad()
{
    if (projectInfoScreenSubWindow) {
        projectInfoScreenSubWindow->close();
        projectInfoScreenSubWindow = nullptr;
    }
    // Closing a window shrinks the very lists it is listed in: walk a copy.
    const QMap<int, QList<MdiSubWindow*>> editorWindows = channelSubWindows;
    for (const QList<MdiSubWindow*>& windows : editorWindows) {
        for (MdiSubWindow* window : windows) {
            window->close();
            delete window;
        }
    }
    channelSubWindows.clear();
    _app->undoStack()->clear();
}

bool MainWindow::load(const QString& path)
{
    LoadCheck::Dropped dropped;
    if (!replaceProject([&path, &dropped] { return BSON::decode(path, &dropped); }, true))
        return false;
    // A project that opened without some of its elements says so: the user may want the old file kept.
    QStringList lost;
    if (dropped.notes > 0)
        lost << (dropped.notes == 1 ? tr("1 note") : tr("%1 notes").arg(dropped.notes));
    if (dropped.others > 0)
        lost << (dropped.others == 1 ? tr("1 other element") : tr("%1 other elements").arg(dropped.others));
    if (lost.isEmpty())
        setStatusMessage(tr("Opened %1.").arg(fileName(path)));
    else
        setStatusMessage(tr("Opened %1; %2 could not be read.").arg(fileName(path), lost.join(tr(" and "))));
    return true;
}

namespace {

// Decoded from memory: no file of a fixed name in the temporary folder that another instance could be
// writing at the same time.
Project decodeTemplate(const QString& resourcePath)
{
    QFile resource(resourcePath);
    if (!resource.open(QIODevice::ReadOnly))
        throw BSON::DECODE_ERROR;
    return BSON::decodeData(resource.readAll());
}

} // namespace

bool MainWindow::loadTemplate(const QString& resourcePath)
{
    // The tools that call this have asked about the changes themselves.
    return replaceProject([&resourcePath] { return decodeTemplate(resourcePath); }, false);
}

bool MainWindow::newFromTemplate(const QString& resourcePath)
{
    return replaceProject([&resourcePath] { return decodeTemplate(resourcePath); }, true);
}

bool MainWindow::mayReplaceProject()
{
    QUndoStack* stack = _app->undoStack();
    if (stack->isClean())
        return true;
    switch (askToSaveChanges(this, _app->project().path())) {
    case QMessageBox::Yes:
        saveTriggered();
        // A cancelled Save as or a failed write keeps the work.
        return stack->isClean();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool MainWindow::replaceProject(const std::function<Project()>& decode, bool askFirst)
{
    Project loaded;
    try {
        loaded = decode();
    } catch (const char* error) {
        setStatusMessage(QString::fromUtf8(error));
        return false;
    }
    // A take still being recorded is work too: it becomes its edit before the question.
    if (askFirst && !_app->recording().empty())
        stop();
    if (askFirst && !mayReplaceProject())
        return false;
    // The old song's place means nothing in the new one: it starts at its beginning.
    if (_app->isPlaying() || _app->paused() || countoffTimer.isActive())
        stop();
    preLoad();
    _app->project() = std::move(loaded);
    _app->setPosition(0.0f);
    updateWindowTitle();
    postLoad();
    showProjectInfoScreen();
    return true;
}

void MainWindow::postLoad()
{
    if (channelsSubWindow)
        channelsWidget->rebuild();
    // The song-wide panels show the loaded project's values.
    if (ssgGlobalsWidget)
        ssgGlobalsWidget->doUpdate();
    if (pcmGlobalsWindow)
        pcmGlobalsWindow->doUpdate();
    ui->topWidget->updateFromProject(_app->project());
    ui->topWidget->doUpdate(_app->position());
    // The playlist's lists point into the project that was just replaced.
    if (playlistWidget)
        playlistWidget->doUpdate(_app->position(), true);
    setStatusMessage(tr("Template loaded."));
}

void MainWindow::updateWindowTitle()
{
    const QString path = _app->project().path();
    const QString name = untitled(path) ? tr("untitled") : fileName(path);
    const QString modified = _app->undoStack()->isClean() ? QString() : QStringLiteral("*");
    setWindowTitle(tr("Vellophone Studio [%1%2]").arg(name, modified));
}

void MainWindow::openTriggered()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), QString(), tr(kProjectFilter), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    load(path);
}

void MainWindow::loadEmptyTemplate()
{
    newFromTemplate(QStringLiteral(":/templates/empty.vlp"));
}

void MainWindow::loadPSGTemplate()
{
    newFromTemplate(QStringLiteral(":/templates/opn-psg.vlp"));
}

void MainWindow::loadFM4Template()
{
    newFromTemplate(QStringLiteral(":/templates/opn-fm.vlp"));
}

void MainWindow::loadFM4PSGTemplate()
{
    newFromTemplate(QStringLiteral(":/templates/opn-full.vlp"));
}

void MainWindow::loadSSGTemplate()
{
    newFromTemplate(QStringLiteral(":/templates/opl-ssg.vlp"));
}

void MainWindow::loadFM2Template()
{
    newFromTemplate(QStringLiteral(":/templates/opl-fm.vlp"));
}

void MainWindow::loadFM2SSGTemplate()
{
    newFromTemplate(QStringLiteral(":/templates/opl-fm-ssg.vlp"));
}

void MainWindow::loadFM2RhythmTemplate()
{
    newFromTemplate(QStringLiteral(":/templates/opl-fm-rhythm.vlp"));
}

void MainWindow::loadFM2RhythmSSGTemplate()
{
    newFromTemplate(QStringLiteral(":/templates/opl-full.vlp"));
}

// Saving.

bool MainWindow::saveProject(const QString& path)
{
    Project& song = _app->project();
    // A file the reader would refuse is never written: the old file, if any, stays whole.
    if (const char* reason = BSON::beyondCeilings(song)) {
        setStatusMessage(tr("Could not save %1: %2").arg(fileName(path), QString::fromUtf8(reason)));
        return false;
    }
    const QString oldPath = song.path();
    const QString oldPCMFile = song.storedPCMFile();
    // A ROM named beside the project stays the same file when the project moves to another folder.
    const QString rom = song.pcmFile();
    song.setPath(path);
    if (!oldPath.isEmpty())
        song.setPCMFile(rom);
    if (!writeAtomically(path, BSON::encode(song))) {
        song.setPath(oldPath);
        song.setPCMFile(oldPCMFile);
        setStatusMessage(tr("Could not save %1.").arg(fileName(path)));
        return false;
    }
    _app->undoStack()->setClean();
    updateWindowTitle();
    setStatusMessage(tr("Saved %1.").arg(fileName(path)));
    return true;
}

void MainWindow::saveTriggered()
{
    const QString path = _app->project().path();
    if (untitled(path)) {
        saveAsTriggered();
        return;
    }
    saveProject(path);
}

void MainWindow::saveAsTriggered()
{
    const QString path = chooseSaveFile(this, tr("Save file"), QString(), tr(kProjectFilter));
    if (path.isEmpty())
        return;
    saveProject(path);
}

// Drops and closing.

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString path = firstDroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == QLatin1String("vlp")) {
        load(path);
        event->acceptProposedAction();
    } else if (suffix == QLatin1String("mid")) {
        // A file that is no MIDI file would be an undo step that adds nothing, reported as opened.
        QFile file(path);
        MIDIFile midi;
        if (!midi.readFile(file)) {
            setStatusMessage(midi.errorString());
            return;
        }
        if (!midi.header()) {
            setStatusMessage(QString::fromUtf8(BSON::DECODE_ERROR));
            return;
        }
        auto* command = new LoadMultiTrackMIDICommand(this, path);
        _app->undoStack()->push(command);
        doUpdate();
        setStatusMessage(command->truncated() ? tr("Only the first %1 tracks were loaded.").arg(command->trackCount())
                                              : tr("Opened %1.").arg(fileName(path)));
        event->acceptProposedAction();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A take still being recorded is work too: it becomes its edit before the question.
    if (!_app->recording().empty()) {
        _app->stop();
        frameTimer.stop();
        takeRecording();
    }
    if (!mayReplaceProject()) {
        event->ignore();
        return;
    }
    countoffTimer.stop();
    countoffCounter = 3;
    if (_app->isPlaying())
        _app->stop();
    event->accept();
}

// Publish.

void MainWindow::publishTriggered()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Publish project"), QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty())
        return;
    const QDir target(folder);
    const Project& song = _app->project();
    const QString projectName = song.path().isEmpty() ? QStringLiteral("project.vlp") : fileName(song.path());
    const QString projectPath = target.absoluteFilePath(projectName);

    // The published copy names its ROM by the bare file name, beside it; the open project keeps its own.
    std::unique_ptr<Project> published = song.clone();
    published->setPath(projectPath);
    QString romReport;
    if (!song.pcmFile().isEmpty()) {
        const ROM::File rom = ROM::load(song);
        const QString romName = fileName(rom.path);
        const QString romTarget = target.absoluteFilePath(romName);
        if (!rom.usable()) {
            // Only a sample ROM travels; anything else is left where it is and said so.
            romReport = rom.status();
            published->setPCMFile(rom.path);
        } else if (QFileInfo::exists(romTarget) || writeAtomically(romTarget, rom.bytes)) {
            // A ROM of that name already in the folder is kept as it is.
            romReport = rom.status();
            published->setPCMFile(romTarget);
        } else {
            romReport = tr("Could not copy the PCM ROM %1.").arg(romName);
            published->setPCMFile(rom.path);
        }
    }
    QString status;
    if (!BSON::beyondCeilings(*published) && writeAtomically(projectPath, BSON::encode(*published)))
        status = tr("Published %1.").arg(projectName);
    else
        status = tr("Could not publish %1.").arg(projectName);
    if (!romReport.isEmpty())
        status += QLatin1Char(' ') + romReport;
    setStatusMessage(status);
}

// Render and upload.

void MainWindow::postStatus(const QString& text)
{
    QMetaObject::invokeMethod(this, [this, text] { setStatusMessage(text); }, Qt::QueuedConnection);
}

void MainWindow::startFileWorker(std::function<void()> body)
{
    QThread* thread = QThread::create(std::move(body));
    fileWorkers.append(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        fileWorkers.removeAll(thread);
        thread->deleteLater();
    });
    thread->start(QThread::InheritPriority);
}

void MainWindow::joinFileWorkers()
{
    const QList<QPointer<QThread>> workers = fileWorkers;
    fileWorkers.clear();
    for (const QPointer<QThread>& worker : workers) {
        if (!worker)
            continue;
        worker->wait();
        delete worker.data();
    }
}

int MainWindow::runningFileWorkers() const
{
    int running = 0;
    for (const QPointer<QThread>& worker : fileWorkers) {
        if (worker)
            ++running;
    }
    return running;
}

void MainWindow::renderTriggered()
{
    const QString path = chooseSaveFile(this, tr("Save file"), QString(), tr("VGM files (*.vgm)"));
    const Vellophone_Studio::Profile profile = Vellophone_Studio::profileFromSettings();
    if (path.isEmpty())
        return;
    // The worker compiles the song as it is now, while the user goes on editing.
    std::shared_ptr<Project> snapshot = ProjectSnapshot::take(_app->project());
    startFileWorker([this, profile, snapshot, path] { renderWorker(this, profile, snapshot, path); });
}

void MainWindow::renderWorker(MainWindow* window, Vellophone_Studio::Profile profile, std::shared_ptr<Project> project,
                              QString path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        window->postStatus(tr("Could not save %1.").arg(fileName(path)));
        return;
    }
    VGMStream stream(profile);
    QMetaObject::invokeMethod(window, &MainWindow::compileStarted, Qt::QueuedConnection);
    const QByteArray bytes = compileSnapshot(stream, *project, true, 0);
    QString status;
    if (!bytes.isEmpty() && file.write(bytes) == bytes.size() && file.commit()) {
        status = tr("Saved %1.").arg(fileName(path));
        for (const QString& report : {stream.pcmStatus(), VGMStream::chipStatus(*project), stream.voiceStatus()}) {
            if (!report.isEmpty())
                status += QLatin1Char(' ') + report;
        }
    } else {
        file.cancelWriting();
        status = tr("Could not save %1.").arg(fileName(path));
    }
    window->postStatus(status);
}

void MainWindow::uploadPCM()
{
    const Vellophone_Studio::Profile profile = Vellophone_Studio::profileFromSettings();
    std::shared_ptr<Project> snapshot = ProjectSnapshot::take(_app->project());
    const float position = _app->position();
    startFileWorker([this, profile, snapshot, position] { uploadWorker(this, profile, snapshot, position); });
}

void MainWindow::uploadWorker(MainWindow* window, Vellophone_Studio::Profile profile, std::shared_ptr<Project> project,
                              float position)
{
    VGMStream stream(profile);
    QMetaObject::invokeMethod(window, &MainWindow::compileStarted, Qt::QueuedConnection);
    const QByteArray bytes = compileSnapshot(stream, *project, false, position);
    QMetaObject::invokeMethod(window, &MainWindow::compileFinished, Qt::QueuedConnection);
    uploadLeadingPCM(window, bytes);
}

void MainWindow::uploadLeadingPCM(MainWindow* window, const QByteArray& stream)
{
    if (stream.size() < VGMHeader::kDataOffsetField + 4)
        return;
    const qint64 start = qint64(VGMHeader::target(stream.constData(), VGMHeader::kDataOffsetField));
    constexpr int kBlockHeader = VGMWriter::kDataBlockHeaderSize;
    if (start + kBlockHeader > stream.size() || quint8(stream[start]) != VGMWriter::kDataBlock)
        return;
    const qint64 length = ByteOrder::readLE32(stream.constData() + start + 3);
    const QByteArray block = stream.mid(start, std::min<qint64>(kBlockHeader + length, stream.size() - start));
    QMetaObject::invokeMethod(
        window, [window, block] { window->app()->uploadPCM(block); }, Qt::QueuedConnection);
}
