#include "ui/main/MainWindow.h"

#include "ui_MainWindow.h"

#include "commands/ProjectCommands.h"
#include "device/Application.h"
#include "device/Vellophone.h"
#include "resources/VelloResources.h"
#include "settings/VellophoneStudio.h"
#include "ui/browser/FilesystemTreeView.h"
#include "ui/composer/ComposerWidget.h"
#include "ui/fm/FMGlobalsWidget.h"
#include "ui/import/OPLImportDialog.h"
#include "ui/import/OPNImportDialog.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/main/StyleDialog.h"
#include "ui/opl/MelodyGlobalsWidget.h"
#include "ui/pcm/PCMGlobalsWindow.h"
#include "ui/pcm/ROMBuilderDialog.h"
#include "ui/player/Player.h"
#include "ui/playlist/PlaylistWidget.h"
#include "ui/psg/SSGGlobalsWidget.h"
#include "ui/rack/ChannelsWidget.h"
#include "ui/settings/ProjectInfoDialog.h"
#include "ui/settings/ProjectInfoScreenDialog.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/transport/SeekWidget.h"
#include "ui/transport/TopWidget.h"
#include "vgm/VGMStream.h"

#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>

namespace {

constexpr int kFrameIntervalMs = 33;
constexpr int kSplitterHandleWidth = 8;
constexpr int kFileBrowserMinimumWidth = 320;
// The window manager's frame is not known before the window is shown: room is kept for a usual title bar
// and border.
const QMargins kFrameReserve(8, 40, 8, 8);

MainWindow::ToolFactory& songMakerFactory()
{
    static MainWindow::ToolFactory factory;
    return factory;
}

} // namespace

MainWindow::MainWindow(QWidget* parent, Application* app)
    : QMainWindow(parent, Qt::WindowFlags())
    , ui(new Ui::MainWindow)
    , filesystemTreeView(new FilesystemTreeView(this))
    , mdiArea(new MdiArea(this))
    , splitter(new QSplitter(this))
    , application(app)
    , editorContext(new EditContext(app, this, {}, this, this))
    , live(new LiveInput(*this, app))
    , tools(new ToolWindows(this))
    , channelHost(new ChannelWindows(*this, app))
    , files(new ProjectFiles(*this, app))
    , frameTimer(new QTimer(this))
{
    VelloResources::init();
    ui->setupUi(this);
    tools->setArea(mdiArea);

    // The splitter takes the place the form keeps for the editor area.
    delete ui->verticalLayout->replaceWidget(ui->centerWidget, splitter);
    delete ui->centerWidget;
    ui->centerWidget = nullptr;
    splitter->addWidget(filesystemTreeView);
    splitter->addWidget(mdiArea);
    splitter->setHandleWidth(kSplitterHandleWidth);
    filesystemTreeView->setMinimumWidth(kFileBrowserMinimumWidth);

    setAcceptDrops(true);

    files->templateAction(ProjectFiles::PSG)->setShortcuts(QKeySequence::New);
    ui->actionOpen->setShortcuts(QKeySequence::Open);
    ui->actionSave->setShortcuts(QKeySequence::Save);
    ui->actionSaveAs->setShortcuts(QKeySequence::SaveAs);
    ui->actionExit->setShortcuts(QKeySequence::Quit);
    ui->actionSongmaker->setShortcut(QKeySequence(QStringLiteral("Alt+S"), QKeySequence::NativeText));

    QAction* firstEditAction = ui->menuEdit->actions().value(0);
    QAction* undoAction = application->undoStack()->createUndoAction(this, tr("&Undo"));
    undoAction->setShortcuts(QKeySequence::Undo);
    ui->menuEdit->insertAction(firstEditAction, undoAction);
    QAction* redoAction = application->undoStack()->createRedoAction(this, tr("&Redo"));
    redoAction->setShortcuts(QKeySequence::Redo);
    ui->menuEdit->insertAction(firstEditAction, redoAction);

    live->start();

    ui->topWidget->setApplication(application);

    frameTimer->setInterval(kFrameIntervalMs);
    connect(frameTimer, &QTimer::timeout, this, &MainWindow::frame);
    // A song that ended by itself leaves nothing to follow: the displays show where it ended, and the event
    // loop sleeps. A recording goes on by the record clock.
    connect(application, &Application::stopped, this, [this] {
        if (application->isRecording())
            return;
        frameTimer->stop();
        frame();
    });

    const QString home = QStandardPaths::standardLocations(QStandardPaths::HomeLocation).value(0);
    filesystemTreeView->setUp(filesystemModel, sortFilterProxyModel, home);

    files->addTemplateActions(ui->menuFromTemplate, ui->actionEmptyProject);

    TopWidget* top = ui->topWidget;
    connect(top, &TopWidget::play, this, &MainWindow::play);
    connect(top, &TopWidget::pause, this, &MainWindow::pause);
    connect(top, &TopWidget::stop, this, &MainWindow::stop);
    connect(top, &TopWidget::patternChanged, this, &MainWindow::patternChanged);
    connect(top, &TopWidget::tempoChanged, this, &MainWindow::tempoChanged);
    connect(top, &TopWidget::playModeChanged, this, &MainWindow::playModeChanged);
    connect(top, &TopWidget::beatsPerBarChanged, this, &MainWindow::beatsPerBarChanged);
    connect(top, &TopWidget::midiDeviceSet, this, &MainWindow::setMIDIDevice);
    connect(top, &TopWidget::seekClicked, this, &MainWindow::seekClicked);
    connect(top, &TopWidget::uploadClicked, this, &MainWindow::uploadPCM);
    connect(top, &TopWidget::padsClicked, this, &MainWindow::showPadsDialog);

    // A style sheet sets the view mode while it polishes the area: the switch, which may replace that
    // very area, waits until the polish is over.
    connect(mdiArea, &MdiArea::viewModeChanged, this, &MainWindow::mdiViewModeChanged, Qt::QueuedConnection);
    connect(mdiArea, &MdiArea::resized, this, &MainWindow::placeMainWindows);

    connect(ui->actionOpen, &QAction::triggered, this, &MainWindow::openTriggered);
    connect(ui->actionSave, &QAction::triggered, this, &MainWindow::saveTriggered);
    connect(ui->actionSaveAs, &QAction::triggered, this, &MainWindow::saveAsTriggered);
    connect(ui->actionPublish, &QAction::triggered, this, &MainWindow::publishTriggered);
    connect(ui->actionRender, &QAction::triggered, this, &MainWindow::renderTriggered);
    connect(ui->actionExit, &QAction::triggered, this, &QWidget::close);
    addTools();

    connect(application, &Application::pcmUploadStarted, this, &MainWindow::pcmUploadStarted);
    connect(application, &Application::pcmUploadFinished, this, &MainWindow::pcmUploadFinished);
    connect(application, &Application::compileStarted, this, &MainWindow::compileStarted);
    connect(application, &Application::compileFinished, this, &MainWindow::compileFinished);
    connect(application, &Application::compileReport, this, &MainWindow::compileReported);
    // A seek from anywhere (the seek bar, an editor's ruler) refreshes every view.
    connect(application, &Application::positionSet, this, &MainWindow::doUpdate);

    connect(application->undoStack(), &QUndoStack::cleanChanged, this, &MainWindow::cleanChanged);

    connect(splitter, &QSplitter::splitterMoved, this, &MainWindow::splitterMoved);

    ui->menubar->setNativeMenuBar(false);
}

MainWindow::~MainWindow()
{
    // Renders and uploads report to this window: they end before it goes.
    application->compileService().wait(CompileService::Purpose::File);
    // No MIDI message may be read once the input is closed.
    live->closeInput();
    channelHost->closeAll();
    tools->closeAll({ToolWindows::Channels, ToolWindows::Playlist, ToolWindows::Settings, ToolWindows::ProjectInfo,
                     ToolWindows::Styles, ToolWindows::OPNImport, ToolWindows::OPLImport, ToolWindows::Player,
                     ToolWindows::FMGlobals, ToolWindows::SSGGlobals, ToolWindows::MelodyGlobals,
                     ToolWindows::Composer, ToolWindows::PCMGlobals, ToolWindows::ROMBuilder});

    delete filesystemTreeView;
    delete mdiArea;
    delete splitter;
    delete ui;
}

void MainWindow::addTools()
{
    using Rule = ToolWindows::SizeRule;
    // Dialogs close their sub-window when they finish.
    auto closeOnFinish = [](QWidget* widget, MdiSubWindow* subWindow) {
        connect(static_cast<QDialog*>(widget), &QDialog::finished, subWindow, &QWidget::close);
    };
    tools->add(ToolWindows::ProjectInfo, ui->actionInfo,
               {[this] { return new ProjectInfoDialog(this, editorContext); }, Rule::MinimumSize, {}, false, closeOnFinish});
    // The sub-window follows the dialog's size as the emulator pages come and go.
    tools->add(ToolWindows::Settings, ui->actionSettings,
               {[this] {
                    auto* settingsDialog = new SettingsDialog(this);
                    connect(settingsDialog, &SettingsDialog::done, this, &MainWindow::settingsDone);
                    return settingsDialog;
                },
                Rule::FixedSize, {}, false, closeOnFinish});
    tools->add(ToolWindows::Styles, ui->actionStyles, {[this] {
                   auto* styleDialog = new StyleDialog(this);
                   styleDialog->setApplication(application);
                   return styleDialog;
               },
                                                       Rule::MinimumSize});
    tools->add(ToolWindows::OPNImport, ui->actionOPN, {[this] {
                   auto* opnImportDialog = new OPNImportDialog(this);
                   opnImportDialog->setEditContext(editorContext);
                   return opnImportDialog;
               },
                                                      Rule::MinimumSize});
    tools->add(ToolWindows::OPLImport, ui->actionOPL, {[this] {
                   auto* oplImportDialog = new OPLImportDialog(this);
                   oplImportDialog->setEditContext(editorContext);
                   return oplImportDialog;
               },
                                                      Rule::MinimumSize});
    tools->add(ToolWindows::Player, ui->actionMediaPlayer, {[this] { return new Player(this, editorContext); }, Rule::MinimumSize});
    tools->add(ToolWindows::ROMBuilder, ui->actionROMBuilder,
               {[this] { return new ROMBuilderDialog(this); }, Rule::MinimumSizeHint, {}, true});
    // A busy songmaker refuses to close; its sub-window then stays on screen, forgotten here.
    tools->add(ToolWindows::SongMaker, nullptr,
               {[this]() -> QWidget* { return songMakerFactory() ? songMakerFactory()(this) : nullptr; },
                Rule::MinimumSize});
    connect(ui->actionSongmaker, &QAction::triggered, this, &MainWindow::songMakerTriggered);
    tools->add(ToolWindows::FMGlobals, ui->actionFMGlobals,
               {[this] { return new FMGlobalsWidget(this, editorContext); }, Rule::MinimumSizeHint, tr("FM Globals")});
    tools->add(ToolWindows::SSGGlobals, ui->actionSSGGlobals,
               {[this] { return new SSGGlobalsWidget(this, editorContext); }, Rule::MinimumSizeHint, {}, true});
    tools->add(ToolWindows::MelodyGlobals, ui->actionMelodyGlobals, {[this] {
                   auto* melodyGlobalsWidget = new MelodyGlobalsWidget(this, editorContext);
                   melodyGlobalsWidget->setSettings(&application->project().userTone());
                   return melodyGlobalsWidget;
               },
                                                                      Rule::MinimumSizeHint, tr("Melody Globals")});
    tools->add(ToolWindows::PCMGlobals, ui->actionPCMGlobals,
               {[this] { return new PCMGlobalsWindow(this, editorContext); }, Rule::MinimumSizeHint, tr("PCM Sample ROM")});
    tools->add(ToolWindows::Channels, ui->actionChannels, {[this] {
                   auto* channelsWidget = new ChannelsWidget(this, editorContext);
                   connect(channelsWidget, &ChannelsWidget::pianoRollTriggered, this, &MainWindow::pianoRollTriggered);
                   connect(channelsWidget, &ChannelsWidget::channelSelected, this, &MainWindow::channelSelected);
                   return channelsWidget;
               },
                                                          Rule::FixedSizeInWindows});
    tools->add(ToolWindows::Playlist, ui->actionPlaylist,
               {[this] { return new PlaylistWidget(this, editorContext); }, Rule::None, {}, false, [this](QWidget* widget, MdiSubWindow*) {
                    auto* playlistWidget = static_cast<PlaylistWidget*>(widget);
                    connect(playlistWidget, &PlaylistWidget::patternClicked, this, &MainWindow::patternChanged);
                    playlistWidget->setCellMajors({application->project().beatsPerBar()});
                    playlistWidget->doUpdate(application->position(), true);
                    placeMainWindows();
                }});
    tools->add(ToolWindows::Composer, ui->actionComposer, {[this] { return new ComposerWidget(this, editorContext); }});
    tools->add(ToolWindows::ProjectInfoScreen, nullptr,
               {[this] { return new ProjectInfoScreenDialog(this, application->project().info()); }, Rule::None, {}, false,
                [this](QWidget*, MdiSubWindow* window) {
                    // All of the notes when the area has room for them; they scroll otherwise.
                    const QRect area = mdiArea->viewport()->rect();
                    window->resize(window->sizeHint().boundedTo(area.size()).expandedTo(window->minimumSizeHint()));
                    if (mdiArea->viewMode() == QMdiArea::SubWindowView)
                        window->setFixedSize(window->size());
                    // Centred in the editor area.
                    window->move(area.center() - window->rect().center());
                }});
}

void MainWindow::fitToScreen()
{
    const QScreen* display = screen();
    if (!display)
        return;
    const QRect available = display->availableGeometry();
    const QRect room = available - kFrameReserve;
    if (width() <= room.width() && height() <= room.height()) {
        if (testAttribute(Qt::WA_Moved) && !room.contains(geometry()))
            move(available.topLeft());
        return;
    }
    // Restored, it still fits; the window manager fits the maximized frame to the free part exactly.
    resize(size().boundedTo(room.size()));
    move(available.topLeft());
    setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::setSongMakerFactory(ToolFactory factory)
{
    songMakerFactory() = std::move(factory);
}

void MainWindow::songMakerTriggered()
{
    if (!tools->subWindow(ToolWindows::SongMaker) && !songMakerFactory()) {
        setStatusMessage(tr("This build has no AI Songmaker."));
        return;
    }
    tools->open(ToolWindows::SongMaker);
}

void MainWindow::showProjectInfoScreen()
{
    if (application->project().showInfoOnOpen())
        tools->open(ToolWindows::ProjectInfoScreen);
}

TopWidget* MainWindow::topWidget() const
{
    return ui->topWidget;
}

ChannelsWidget* MainWindow::channelRack() const
{
    return tools->get<ChannelsWidget>(ToolWindows::Channels);
}

PlaylistWidget* MainWindow::playlist() const
{
    return tools->get<PlaylistWidget>(ToolWindows::Playlist);
}

int MainWindow::runningFileWorkers() const
{
    return application->compileService().running(CompileService::Purpose::File);
}

// Transport.

void MainWindow::play(bool record)
{
    // A song nothing would be heard of is not started (a take still records, against its own clock).
    if (!record && application->songUnheard()) {
        setStatusMessage(application->unheardText());
        return;
    }
    frameTimer->start(kFrameIntervalMs);
    if (record) {
        // The count-off starts at the next turn of the event loop and starts the recording itself.
        live->startCountoff();
        return;
    }
    // A paused song resumes where it stopped, whatever window is now in front.
    if (!application->paused()) {
        QMdiSubWindow* active = ensuredActiveSubWindow();
        if (playPianoRollLoop(active))
            return;
        // The song's range dragged on the playlist's ruler, when the playlist is in front.
        PlaylistWidget* playlistWidget = playlist();
        if (playlistWidget && active && active->widget() == playlistWidget
            && application->project().playMode() == Project::SONG && playlistWidget->hasLoop()) {
            application->play(playlistWidget->loopStart(), playlistWidget->loopEnd());
            return;
        }
    }
    application->play();
}

void MainWindow::pause()
{
    application->pause();
    frameTimer->stop();
}

void MainWindow::stop()
{
    // A stop during the count-off cancels the recording it would start.
    live->cancelCountoff();
    application->stop();
    frameTimer->stop();
    setStatusMessage(tr("Ready."));
    // After "Ready.": what becomes of the take may need saying.
    live->takeRecording();
    doUpdate();
}

void MainWindow::patternChanged(int num)
{
    application->project().setFrontPattern(num - 1);
    if (ChannelsWidget* rack = channelRack())
        rack->doUpdate(application->position(), true);
    ui->topWidget->updateFromProject(application->project());
}

void MainWindow::tempoChanged(int tempo)
{
    // Enter in a spin box reports its value again: a value the project already has is no edit.
    if (tempo == application->project().tempo())
        return;
    application->undoStack()->push(new SetProjectTempoCommand(this, application->project().tempo(), tempo));
}

void MainWindow::beatsPerBarChanged(int beatsPerBar)
{
    if (beatsPerBar == application->project().beatsPerBar())
        return;
    application->undoStack()->push(new SetProjectBeatsPerBarCommand(this, application->project().beatsPerBar(), beatsPerBar));
}

void MainWindow::playModeChanged(Project::PlayMode playMode)
{
    application->undoStack()->push(new SetProjectModeCommand(this, application->project().playMode(), playMode));
}

void MainWindow::setPlayMode(Project::PlayMode mode)
{
    ui->topWidget->setPlayMode(mode);
}

void MainWindow::seekClicked(float percent)
{
    const Vellophone* device = application->vellophone();
    if (device->isPlaying() || device->isPaused())
        return;
    // The position set reaches doUpdate through the application.
    application->setPosition(percent * SeekWidget::playLength(application->project()));
}

void MainWindow::frame()
{
    const float position = application->position();
    ui->topWidget->doUpdate(position, false);
    if (ChannelsWidget* rack = channelRack())
        rack->doUpdate(position, false);
    if (PlaylistWidget* playlistWidget = playlist())
        playlistWidget->doUpdate(position, false);
    updatePianoRolls(position, false);
}

void MainWindow::compileStarted()
{
    setStatusMessage(tr("Compiling song..."));
}

void MainWindow::compileFinished()
{
    setStatusMessage(compileReport.isEmpty() ? tr("Ready.") : compileReport);
    compileReport.clear();
}

void MainWindow::compileReported(const QString& text)
{
    compileReport = text;
}

void MainWindow::pcmUploadStarted()
{
    setStatusMessage(tr("Uploading PCM..."));
}

void MainWindow::pcmUploadFinished()
{
    setStatusMessage(tr("Ready."));
}

void MainWindow::cleanChanged(bool clean)
{
    Q_UNUSED(clean);
    updateWindowTitle();
}

// Refresh.

void MainWindow::doUpdate()
{
    // A mute, solo or volume change is heard while the song plays.
    application->followProject();
    // Said when an edit makes it so; a project that is opened so says it when played.
    const bool silenced = VGMStream::silencesFM(application->project());
    if (silenced && !fmSilenced && application->undoStack()->count() > 0)
        setStatusMessage(VGMStream::fmSilenceText());
    fmSilenced = silenced;
    ui->topWidget->doUpdate(application->position());
    channelHost->refreshAll();
    // Every other window listens for itself.
    emit editorContext->projectChanged();
}

void MainWindow::channelSettingsUpdated()
{
    channelHost->refreshEditors();
    // The rack's dials and the rolls' settings-change editors listen for themselves.
    emit editorContext->channelSettingsChanged();
}

// Loading.

void MainWindow::preLoad()
{
    tools->close(ToolWindows::ProjectInfoScreen);
    channelHost->closeAll();
    application->undoStack()->clear();
}

void MainWindow::postLoad()
{
    if (ChannelsWidget* rack = channelRack())
        rack->rebuild();
    // The song-wide panels show the loaded project's values.
    if (auto* ssgGlobalsWidget = tools->get<SSGGlobalsWidget>(ToolWindows::SSGGlobals))
        ssgGlobalsWidget->doUpdate();
    if (auto* pcmGlobalsWindow = tools->get<PCMGlobalsWindow>(ToolWindows::PCMGlobals))
        pcmGlobalsWindow->doUpdate();
    ui->topWidget->updateFromProject(application->project());
    ui->topWidget->doUpdate(application->position());
    // The playlist's lists point into the project that was just replaced, and a loop band dragged over
    // the old song would make Play start and loop in the middle of the new one. (The rolls closed with
    // the old project.)
    if (PlaylistWidget* playlistWidget = playlist()) {
        playlistWidget->clearLoop();
        playlistWidget->doUpdate(application->position(), true);
    }
    setStatusMessage(tr("Template loaded."));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    files->closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    files->dragEnterEvent(event);
}

void MainWindow::dropEvent(QDropEvent* event)
{
    files->dropEvent(event);
}

QMdiSubWindow* MainWindow::ensuredActiveSubWindow()
{
    if (QMdiSubWindow* active = mdiArea->activeSubWindow())
        return active;
    return tools->open(ToolWindows::Channels);
}

void MainWindow::setStatusMessage(const QString& text)
{
    ui->topWidget->setStatusMessage(text);
}

// Sub-windows.

void MainWindow::showWindow(QWidget* widget, bool resizable)
{
    for (MdiSubWindow* subWindow : std::as_const(shownSubWindows)) {
        if (subWindow->widget() == widget) {
            mdiArea->setActiveSubWindow(subWindow);
            return;
        }
    }
    auto* subWindow = new MdiSubWindow(mdiArea);
    // The widget belongs to whoever asked; closing the sub-window hands it back instead of deleting it.
    connect(subWindow, &MdiSubWindow::closed, this, [this, subWindow] {
        shownSubWindows.removeAll(subWindow);
        if (QWidget* shownWidget = subWindow->widget()) {
            subWindow->setWidget(nullptr);
            shownWidget->hide();
        }
    });
    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    subWindow->setWidget(widget);
    mdiArea->addSubWindow(subWindow, Qt::WindowFlags());
    subWindow->show();
    shownSubWindows.append(subWindow);
    if (!resizable) {
        subWindow->setMinimumSize(subWindow->size());
        subWindow->setMaximumSize(subWindow->size());
        subWindow->setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    }
}

void MainWindow::mdiViewModeChanged(const QString& viewMode)
{
    mdiArea->closeAllSubWindows();
    if (viewMode == QLatin1String("windows")) {
        auto* freshArea = new MdiArea(this);
        MdiArea* oldArea = mdiArea;
        splitter->replaceWidget(splitter->indexOf(oldArea), freshArea);
        mdiArea = freshArea;
        tools->setArea(mdiArea);
        connect(mdiArea, &MdiArea::viewModeChanged, this, &MainWindow::mdiViewModeChanged, Qt::QueuedConnection);
        connect(mdiArea, &MdiArea::resized, this, &MainWindow::placeMainWindows);
        // Its sub-windows are closing and go with it, after the events they have in flight.
        oldArea->hide();
        oldArea->deleteLater();
    }
    showChannelsWindow();
    showPlaylistWindow();
}

void MainWindow::splitterMoved(int pos, int index)
{
    Q_UNUSED(pos);
    Q_UNUSED(index);
    placeMainWindows();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shown && !firstShowPending) {
        // Setting the device up again takes the audio library a good part of a second: the window is
        // painted first, so the program is seen to start at once.
        firstShowPending = true;
        QTimer::singleShot(0, this, &MainWindow::firstShow);
    }
    placeMainWindows();
}

void MainWindow::firstShow()
{
    firstShowPending = false;
    if (shown)
        return;
    application->setupVellophone();
    showChannelsWindow();
    showPlaylistWindow();
    loadPSGTemplate();
    sayIfUnheard();
    shown = true;
    placeMainWindows();
}

void MainWindow::sayIfUnheard()
{
    const QString text = application->unheardText();
    if (!text.isEmpty())
        setStatusMessage(text);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    placeMainWindows();
}

void MainWindow::placeMainWindows()
{
    if (mdiArea->viewMode() != QMdiArea::SubWindowView)
        return;
    const int halfWidth = mdiArea->frameGeometry().width() / 2;
    const int height = mdiArea->frameGeometry().height();
    if (MdiSubWindow* channelsSubWindow = tools->subWindow(ToolWindows::Channels))
        channelsSubWindow->move(0, 0);
    if (MdiSubWindow* playlistSubWindow = tools->subWindow(ToolWindows::Playlist)) {
        playlistSubWindow->resize(halfWidth, height);
        playlistSubWindow->move(halfWidth, 0);
    }
}

void MainWindow::settingsDone()
{
    // A device may have come or gone since the last probe.
    application->setupVellophone(true);
    sayIfUnheard();
    // The upload button serves a directly connected Apex only.
    const QSettings settings(Vellophone_Studio::Organization, Vellophone_Studio::Application);
    const int quantity = settings.value(Vellophone_Studio::NumberOfVellophonesKey, 1).toInt();
    const QString first = settings.value(Vellophone_Studio::Vellophone1Key, Vellophone_Studio::Emulator).toString();
    const QString second = settings.value(Vellophone_Studio::Vellophone2Key, Vellophone_Studio::Emulator).toString();
    const QString device = settings.value(Vellophone_Studio::DeviceKey, Vellophone_Studio::VellophoneApex).toString();
    const bool direct = first == Vellophone_Studio::VellophoneDirect
        || (quantity == 2 && second == Vellophone_Studio::VellophoneDirect);
    ui->topWidget->showUploadButton(device == Vellophone_Studio::VellophoneApexDirect && direct);
}
