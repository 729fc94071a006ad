#include "ui/main/ProjectFiles.h"

#include "commands/ChannelCommands.h"
#include "commands/ChannelLoadingCommands.h"
#include "device/Application.h"
#include "device/CompileService.h"
#include "midi/MIDIFile.h"
#include "model/BSON.h"
#include "model/ROM.h"
#include "model/SafeFile.h"
#include "ui/common/Drops.h"
#include "ui/common/EditContext.h"
#include "ui/common/SaveChanges.h"
#include "ui/common/SaveFileDialog.h"
#include "ui/main/MainWindow.h"
#include "vgm/VGMFile.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QMenu>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

const char* const kProjectFilter = QT_TRANSLATE_NOOP("ProjectFiles", "Vellophone Studio Projects (*.vlp)");

// The New entries: menu text (none for the form's own empty project entry) and resource.
struct TemplateEntry {
    const char* text;
    const char* resource;
};
const TemplateEntry kTemplates[ProjectFiles::TemplateCount] = {
    {nullptr, ":/templates/empty.vlp"},
    {QT_TRANSLATE_NOOP("ProjectFiles", "PSG (Tone + Noise)"), ":/templates/opn-psg.vlp"},
    {QT_TRANSLATE_NOOP("ProjectFiles", "FM"), ":/templates/opn-fm.vlp"},
    {QT_TRANSLATE_NOOP("ProjectFiles", "FM + PSG"), ":/templates/opn-full.vlp"},
    {QT_TRANSLATE_NOOP("ProjectFiles", "SSG (Tone + Noise)"), ":/templates/opl-ssg.vlp"},
    {QT_TRANSLATE_NOOP("ProjectFiles", "FM"), ":/templates/opl-fm.vlp"},
    {QT_TRANSLATE_NOOP("ProjectFiles", "FM + SSG"), ":/templates/opl-fm-ssg.vlp"},
    {QT_TRANSLATE_NOOP("ProjectFiles", "FM + Rhythm"), ":/templates/opl-fm-rhythm.vlp"},
    {QT_TRANSLATE_NOOP("ProjectFiles", "FM + Rhythm + SSG"), ":/templates/opl-full.vlp"},
};

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A project with no file of its own yet: Save asks for one.
bool untitled(const QString& path)
{
    return path.isEmpty() || path.startsWith(QLatin1Char('.'));
}

// What the status says of a dropped MIDI file: a file that loaded only in part says how much it left out.
QString midiLoadText(const QString& name, const LoadMultiTrackMIDICommand::Outcome& loaded)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("ProjectFiles", text); };
    if (loaded.tracks == 0)
        return tr("Nothing loaded: %1 holds no notes.").arg(name);
    QStringList lost;
    if (loaded.tracksLeftOut > 0)
        lost << (loaded.tracksLeftOut == 1 ? tr("1 track") : tr("%1 tracks").arg(loaded.tracksLeftOut));
    if (loaded.notesLeftOut > 0)
        lost << (loaded.notesLeftOut == 1 ? tr("1 note") : tr("%1 notes").arg(loaded.notesLeftOut));
    if (lost.isEmpty())
        return tr("Opened %1.").arg(name);
    const bool one = lost.size() == 1 && loaded.tracksLeftOut + loaded.notesLeftOut == 1;
    return (one ? tr("Opened %1; %2 was left out.") : tr("Opened %1; %2 were left out."))
        .arg(name, lost.join(tr(" and ")));
}

} // namespace

ProjectFiles::ProjectFiles(MainWindow& window, Application* app)
    : QObject(&window)
    , mainWindow(window)
    , app(app)
{
    templateActions.resize(TemplateCount);
    for (int entry = PSG; entry < TemplateCount; ++entry) {
        templateActions[entry] = std::make_unique<QAction>(tr(kTemplates[entry].text));
        connect(templateActions[entry].get(), &QAction::triggered, this,
                [this, entry] { newFromTemplate(Template(entry)); });
    }
}

ProjectFiles::~ProjectFiles() = default;

void ProjectFiles::addTemplateActions(QMenu* menu, QAction* emptyProject)
{
    connect(emptyProject, &QAction::triggered, this, [this] { newFromTemplate(Empty); });
    menu->addSection(tr("OPN (Vellophone Apex, Kestrel)"));
    for (Template entry : {PSG, FM4, FM4PSG})
        menu->addAction(templateAction(entry));
    menu->addSection(tr("OPL (Vellophone Lumen)"));
    for (Template entry : {SSG, FM2, FM2SSG, FM2Rhythm, FM2RhythmSSG})
        menu->addAction(templateAction(entry));
}

QAction* ProjectFiles::templateAction(Template entry) const
{
    return templateActions[entry].get();
}

// Loading.

bool ProjectFiles::load(const QString& path)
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
        mainWindow.setStatusMessage(tr("Opened %1.").arg(fileName(path)));
    else
        mainWindow.setStatusMessage(tr("Opened %1; %2 could not be read.").arg(fileName(path), lost.join(tr(" and "))));
    return true;
}

namespace {

// Decoded from memory: no file of a fixed name in the temporary folder that another instance could be
// writing at the same time.
Project decodeTemplate(const QString& resourcePath)
{
    QFile resource(resourcePath);
    if (!resource.open(QIODevice::ReadOnly))
        throw "error decoding file: the file does not exist.";
    return BSON::decodeData(resource.readAll());
}

} // namespace

bool ProjectFiles::loadTemplate(const QString& resourcePath)
{
    // The tools that call this have asked about the changes themselves.
    return replaceProject([&resourcePath] { return decodeTemplate(resourcePath); }, false);
}

bool ProjectFiles::newFromTemplate(Template entry)
{
    const QString resourcePath = QString::fromLatin1(kTemplates[entry].resource);
    return replaceProject([&resourcePath] { return decodeTemplate(resourcePath); }, true);
}

bool ProjectFiles::mayReplaceProject()
{
    QUndoStack* stack = app->undoStack();
    if (stack->isClean())
        return true;
    switch (askToSaveChanges(&mainWindow, app->project().path())) {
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

bool ProjectFiles::replaceProject(const std::function<Project()>& decode, bool askFirst)
{
    Project loaded;
    try {
        loaded = decode();
    } catch (const char* error) {
        mainWindow.setStatusMessage(QString::fromUtf8(error));
        return false;
    }
    // A take still being recorded is work too: it becomes its edit before the question.
    if (askFirst && !app->recording().empty())
        mainWindow.stop();
    if (askFirst && !mayReplaceProject())
        return false;
    // The old song's place means nothing in the new one: it starts at its beginning.
    if (app->isPlaying() || app->paused() || mainWindow.liveInput().countingOff())
        mainWindow.stop();
    mainWindow.preLoad();
    app->project() = std::move(loaded);
    app->setPosition(0.0f);
    updateWindowTitle();
    mainWindow.postLoad();
    mainWindow.showProjectInfoScreen();
    return true;
}

void ProjectFiles::updateWindowTitle()
{
    const QString path = app->project().path();
    const QString name = untitled(path) ? tr("untitled") : fileName(path);
    const QString modified = app->undoStack()->isClean() ? QString() : QStringLiteral("*");
    mainWindow.setWindowTitle(tr("Vellophone Studio [%1%2]").arg(name, modified));
}

void ProjectFiles::openTriggered()
{
    const QString path = QFileDialog::getOpenFileName(&mainWindow, tr("Open file"), QString(), tr(kProjectFilter), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    load(path);
}

// Saving.

bool ProjectFiles::saveProject(const QString& path)
{
    Project& song = app->project();
    // A file the reader would refuse is never written: the old file, if any, stays whole.
    if (const char* reason = BSON::beyondCeilings(song)) {
        mainWindow.setStatusMessage(tr("Could not save %1: %2").arg(fileName(path), QString::fromUtf8(reason)));
        return false;
    }
    const QString oldPath = song.path();
    const QString oldPCMFile = song.storedPCMFile();
    // A ROM named beside the project stays the same file when the project moves to another folder.
    const QString rom = song.pcmFile();
    song.setPath(path);
    if (!oldPath.isEmpty())
        song.setPCMFile(rom);
    // Encoded in full before the file is touched: a document the reader would refuse is never written.
    const char* refused = nullptr;
    const QByteArray document = BSON::encode(song, &refused);
    const QString failed = refused ? QString::fromUtf8(refused) : SafeFile::write(path, document);
    if (!failed.isNull()) {
        song.setPath(oldPath);
        song.setPCMFile(oldPCMFile);
        mainWindow.setStatusMessage(tr("Could not save %1: %2").arg(fileName(path), failed));
        return false;
    }
    app->undoStack()->setClean();
    updateWindowTitle();
    mainWindow.setStatusMessage(tr("Saved %1.").arg(fileName(path)));
    return true;
}

void ProjectFiles::saveTriggered()
{
    const QString path = app->project().path();
    if (untitled(path)) {
        saveAsTriggered();
        return;
    }
    saveProject(path);
}

void ProjectFiles::saveAsTriggered()
{
    const QString path = chooseSaveFile(&mainWindow, tr("Save file"), QString(), tr(kProjectFilter));
    if (path.isEmpty())
        return;
    saveProject(path);
}

// Drops and closing.

void ProjectFiles::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void ProjectFiles::dropEvent(QDropEvent* event)
{
    const QString path = firstDroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == QLatin1String("vlp")) {
        load(path);
        event->acceptProposedAction();
    } else if (suffix == QLatin1String("mid")) {
        // A file that is no MIDI file would be an undo step that adds nothing, reported as opened. The
        // file is read once: the command loads what was checked here, whatever happens to the file.
        QFile file(path);
        auto midi = std::make_unique<MIDIFile>();
        if (!midi->readFile(file)) {
            mainWindow.setStatusMessage(midi->errorString());
            return;
        }
        if (!midi->header()) {
            mainWindow.setStatusMessage(midi->missingChunkError());
            return;
        }
        const EditContext* context = mainWindow.editContext();
        if (!roomForChannels(context->host()))
            return;
        auto* command = new LoadMultiTrackMIDICommand(context->host(), std::move(midi));
        LoadMultiTrackMIDICommand::Outcome loaded;
        command->reportTo(&loaded);
        // The command refreshes the window itself; one that loads nothing is dropped by the push.
        context->push(command);
        mainWindow.setStatusMessage(midiLoadText(fileName(path), loaded));
        event->acceptProposedAction();
    }
}

void ProjectFiles::closeEvent(QCloseEvent* event)
{
    // A take still being recorded is work too: it becomes its edit before the question.
    if (!app->recording().empty()) {
        app->stop();
        mainWindow.stopFrames();
        mainWindow.liveInput().takeRecording();
    }
    if (!mayReplaceProject()) {
        event->ignore();
        return;
    }
    mainWindow.liveInput().cancelCountoff();
    if (app->isPlaying())
        app->stop();
    event->accept();
}

// Publish.

void ProjectFiles::publishTriggered()
{
    const QString folder = QFileDialog::getExistingDirectory(
        &mainWindow, tr("Publish project"), QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty())
        return;
    const QDir target(folder);
    const Project& song = app->project();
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
        } else if (QFileInfo::exists(romTarget)) {
            // A ROM of that name already in the folder is kept as it is.
            romReport = rom.status();
            published->setPCMFile(romTarget);
        } else if (const QString failed = SafeFile::write(romTarget, rom.bytes); failed.isNull()) {
            romReport = rom.status();
            published->setPCMFile(romTarget);
        } else {
            romReport = tr("Could not save %1: %2").arg(romName, failed);
            published->setPCMFile(rom.path);
        }
    }
    const char* refused = nullptr;
    const QByteArray document = BSON::encode(*published, &refused);
    const QString failed = refused ? QString::fromUtf8(refused) : SafeFile::write(projectPath, document);
    QString status;
    if (failed.isNull())
        status = tr("Published %1.").arg(projectName);
    else
        status = tr("Could not publish %1: %2").arg(projectName, failed);
    if (!romReport.isEmpty())
        status += QLatin1Char(' ') + romReport;
    mainWindow.setStatusMessage(status);
}

// Render and upload.

void ProjectFiles::postStatus(MainWindow* window, const QString& text)
{
    QMetaObject::invokeMethod(window, [window, text] { window->setStatusMessage(text); }, Qt::QueuedConnection);
}

void ProjectFiles::renderTriggered()
{
    const QString path = chooseSaveFile(&mainWindow, tr("Save file"), QString(), tr("VGM files (*.vgm)"));
    const Vellophone_Studio::Profile profile = Vellophone_Studio::profileFromSettings();
    if (path.isEmpty())
        return;
    // The worker compiles the song as it is now, while the user goes on editing.
    auto job = std::make_shared<CompileService::Job>(CompileService::snapshot(app->project(), profile));
    job->gd3 = true;
    MainWindow* window = &mainWindow;
    app->compileService().start(CompileService::Purpose::File, [window, job, path] { render(window, *job, path); });
}

void ProjectFiles::render(MainWindow* window, CompileService::Job& job, const QString& path)
{
    QMetaObject::invokeMethod(window, &MainWindow::compileStarted, Qt::QueuedConnection);
    const CompileService::Result compiled = CompileService::compile(job);
    const QByteArray& bytes = compiled.bytes;
    if (bytes.isEmpty()) {
        postStatus(window, tr("Could not save %1.").arg(fileName(path)));
        return;
    }
    const QString failed = SafeFile::write(path, bytes);
    QString status;
    if (failed.isNull()) {
        status = tr("Saved %1.").arg(fileName(path));
        for (const QString& report : {compiled.pcmStatus, compiled.chipStatus, compiled.voiceStatus}) {
            if (!report.isEmpty())
                status += QLatin1Char(' ') + report;
        }
    } else {
        status = tr("Could not save %1: %2").arg(fileName(path), failed);
    }
    postStatus(window, status);
}

void ProjectFiles::uploadPCM()
{
    const Vellophone_Studio::Profile profile = Vellophone_Studio::profileFromSettings();
    auto job = std::make_shared<CompileService::Job>(CompileService::snapshot(app->project(), profile));
    job->position = app->position();
    MainWindow* window = &mainWindow;
    app->compileService().start(CompileService::Purpose::File, [window, job] { upload(window, *job); });
}

void ProjectFiles::upload(MainWindow* window, CompileService::Job& job)
{
    QMetaObject::invokeMethod(window, &MainWindow::compileStarted, Qt::QueuedConnection);
    const QByteArray block = VGMFile::leadingDataBlock(CompileService::compile(job).bytes);
    QMetaObject::invokeMethod(window, &MainWindow::compileFinished, Qt::QueuedConnection);
    if (block.isEmpty())
        return;
    QMetaObject::invokeMethod(
        window, [window, block] { window->app()->uploadPCM(block); }, Qt::QueuedConnection);
}
