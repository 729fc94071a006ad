#include "ui/main/MainWindow.h"

#include "ui_MainWindow.h"

#include "commands/ProjectCommands.h"
#include "device/Application.h"
#include "device/Vellophone.h"
#include "vgm/VGMStream.h"
#include "midi/MIDIInput.h"
#include "model/BSON.h"
#include "model/ChannelSettings.h"
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "resources/VelloResources.h"
#include "settings/VellophoneStudio.h"
#include "ui/browser/FilesystemTreeView.h"
#include "ui/composer/ComposerWidget.h"
#include "ui/fm/FMGlobalsWidget.h"
#include "ui/fm/OPNWidgetWindow.h"
#include "ui/import/OPLImportDialog.h"
#include "ui/import/OPNImportDialog.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/main/StyleDialog.h"
#include "ui/opl/MelodyGlobalsWidget.h"
#include "ui/opl/MelodyWidget.h"
#include "ui/opl/RhythmWidget.h"
#include "ui/pcm/PCMGlobalsWindow.h"
#include "ui/pcm/PCMWidgetWindow.h"
#include "ui/pcm/ROMBuilderDialog.h"
#ifdef VELLO_PIANO_ROLL_WINDOW
#include "ui/pianoroll/PianoRollWidget.h"
#endif
#include "ui/psg/NoiseWidget.h"
#include "ui/psg/SSGGlobalsWidget.h"
#include "ui/psg/SSGWidget.h"
#include "ui/player/Player.h"
#include "ui/playlist/PlaylistWidget.h"
#include "ui/rack/ChannelsWidget.h"
#include "ui/settings/ProjectInfoDialog.h"
#include "ui/settings/ProjectInfoScreenDialog.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/transport/SeekWidget.h"
#include "ui/transport/TopWidget.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>

#include <algorithm>
#include <functional>

namespace {

constexpr int kFrameIntervalMs = 33;
constexpr int kSplitterHandleWidth = 8;
constexpr int kFileBrowserMinimumWidth = 320;

} // namespace

MainWindow::MainWindow(QWidget* parent, Application* app)
    : QMainWindow(parent, Qt::WindowFlags())
    , ui(new Ui::MainWindow)
    , filesystemTreeView(new FilesystemTreeView(this))
    , mdiArea(new MdiArea(this))
    , splitter(new QSplitter(this))
    , _app(app)
    , _editContext(new EditContext(app, this, {}, this, this))
    , midiInput(MIDIInput::instance())
    , psgTemplateAction(tr("PSG (Tone + Noise)"))
    , fm4TemplateAction(tr("FM"))
    , fm4PSGTemplateAction(tr("FM + PSG"))
    , ssgTemplateAction(tr("SSG (Tone + Noise)"))
    , fm2TemplateAction(tr("FM"))
    , fm2SSGTemplateAction(tr("FM + SSG"))
    , fm2RhythmTemplateAction(tr("FM + Rhythm"))
    , fm2RhythmSSGTemplateAction(tr("FM + Rhythm + SSG"))
{
    VelloResources::init();
    midiInput->init();
    ui->setupUi(this);

    // The splitter takes the place the form keeps for the editor area.
    delete ui->verticalLayout->replaceWidget(ui->centerWidget, splitter);
    delete ui->centerWidget;
    ui->centerWidget = nullptr;
    splitter->addWidget(filesystemTreeView);
    splitter->addWidget(mdiArea);
    splitter->setHandleWidth(kSplitterHandleWidth);
    filesystemTreeView->setMinimumWidth(kFileBrowserMinimumWidth);

    setAcceptDrops(true);

    psgTemplateAction.setShortcuts(QKeySequence::New);
    ui->actionOpen->setShortcuts(QKeySequence::Open);
    ui->actionSave->setShortcuts(QKeySequence::Save);
    ui->actionSaveAs->setShortcuts(QKeySequence::SaveAs);
    ui->actionExit->setShortcuts(QKeySequence::Quit);
    ui->actionSongmaker->setShortcut(QKeySequence(QStringLiteral("Alt+S"), QKeySequence::NativeText));

    QAction* firstEditAction = ui->menuEdit->actions().value(0);
    QAction* undoAction = _app->undoStack()->createUndoAction(this, tr("&Undo"));
    undoAction->setShortcuts(QKeySequence::Undo);
    ui->menuEdit->insertAction(firstEditAction, undoAction);
    QAction* redoAction = _app->undoStack()->createRedoAction(this, tr("&Redo"));
    redoAction->setShortcuts(QKeySequence::Redo);
    ui->menuEdit->insertAction(firstEditAction, redoAction);

    connect(&midiPoller, &MIDIPoller::receivedMessage, this, &MainWindow::handleMIDIMessage);
    connect(&midiPoller, &MIDIPoller::sync, this, &MainWindow::handleMIDISync);
    midiPoller.start(QThread::InheritPriority);

    ui->topWidget->setApplication(_app);

    frameTimer.setInterval(kFrameIntervalMs);
    connect(&frameTimer, &QTimer::timeout, this, &MainWindow::frame);

    const QString home = QStandardPaths::standardLocations(QStandardPaths::HomeLocation).value(0);
    filesystemTreeView->setUp(filesystemModel, sortFilterProxyModel, home);

    ui->menuFromTemplate->addSection(tr("OPN (Vellophone Apex, Kestrel)"));
    ui->menuFromTemplate->addAction(&psgTemplateAction);
    ui->menuFromTemplate->addAction(&fm4TemplateAction);
    ui->menuFromTemplate->addAction(&fm4PSGTemplateAction);
    ui->menuFromTemplate->addSection(tr("OPL (Vellophone Lumen)"));
    ui->menuFromTemplate->addAction(&ssgTemplateAction);
    ui->menuFromTemplate->addAction(&fm2TemplateAction);
    ui->menuFromTemplate->addAction(&fm2SSGTemplateAction);
    ui->menuFromTemplate->addAction(&fm2RhythmTemplateAction);
    ui->menuFromTemplate->addAction(&fm2RhythmSSGTemplateAction);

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

    connect(ui->actionEmptyProject, &QAction::triggered, this, &MainWindow::loadEmptyTemplate);
    connect(&psgTemplateAction, &QAction::triggered, this, &MainWindow::loadPSGTemplate);
    connect(&fm4TemplateAction, &QAction::triggered, this, &MainWindow::loadFM4Template);
    connect(&fm4PSGTemplateAction, &QAction::triggered, this, &MainWindow::loadFM4PSGTemplate);
    connect(&ssgTemplateAction, &QAction::triggered, this, &MainWindow::loadSSGTemplate);
    connect(&fm2TemplateAction, &QAction::triggered, this, &MainWindow::loadFM2Template);
    connect(&fm2SSGTemplateAction, &QAction::triggered, this, &MainWindow::loadFM2SSGTemplate);
    connect(&fm2RhythmTemplateAction, &QAction::triggered, this, &MainWindow::loadFM2RhythmTemplate);
    connect(&fm2RhythmSSGTemplateAction, &QAction::triggered, this, &MainWindow::loadFM2RhythmSSGTemplate);
    connect(ui->actionOpen, &QAction::triggered, this, &MainWindow::openTriggered);
    connect(ui->actionSave, &QAction::triggered, this, &MainWindow::saveTriggered);
    connect(ui->actionSaveAs, &QAction::triggered, this, &MainWindow::saveAsTriggered);
    connect(ui->actionPublish, &QAction::triggered, this, &MainWindow::publishTriggered);
    connect(ui->actionRender, &QAction::triggered, this, &MainWindow::renderTriggered);
    connect(ui->actionInfo, &QAction::triggered, this, &MainWindow::projectInfoTriggered);
    connect(ui->actionExit, &QAction::triggered, this, &QWidget::close);
    connect(ui->actionSettings, &QAction::triggered, this, &MainWindow::settingsTriggered);
    connect(ui->actionStyles, &QAction::triggered, this, &MainWindow::stylesTriggered);
    connect(ui->actionChannels, &QAction::triggered, this, &MainWindow::showChannelsWindow);
    connect(ui->actionPlaylist, &QAction::triggered, this, &MainWindow::showPlaylistWindow);
    connect(ui->actionComposer, &QAction::triggered, this, &MainWindow::showComposerWindow);
    connect(ui->actionOPN, &QAction::triggered, this, &MainWindow::opnImportTriggered);
    connect(ui->actionOPL, &QAction::triggered, this, &MainWindow::oplImportTriggered);
    connect(ui->actionMediaPlayer, &QAction::triggered, this, &MainWindow::playerTriggered);
    connect(ui->actionROMBuilder, &QAction::triggered, this, &MainWindow::romBuilderTriggered);
    connect(ui->actionSongmaker, &QAction::triggered, this, &MainWindow::songMakerTriggered);

    connect(_app, &Application::pcmUploadStarted, this, &MainWindow::pcmUploadStarted);
    connect(_app, &Application::pcmUploadFinished, this, &MainWindow::pcmUploadFinished);
    connect(_app, &Application::compileStarted, this, &MainWindow::compileStarted);
    connect(_app, &Application::compileFinished, this, &MainWindow::compileFinished);
    connect(_app, &Application::compileReport, this, &MainWindow::compileReported);
    // A seek from anywhere (the seek bar, an editor's ruler) refreshes every view.
    connect(_app, &Application::positionSet, this, &MainWindow::doUpdate);

    connect(_app->undoStack(), &QUndoStack::cleanChanged, this, &MainWindow::cleanChanged);

    connect(ui->actionFMGlobals, &QAction::triggered, this, &MainWindow::fmGlobalsTriggered);
    connect(ui->actionSSGGlobals, &QAction::triggered, this, &MainWindow::ssgGlobalsTriggered);
    connect(ui->actionMelodyGlobals, &QAction::triggered, this, &MainWindow::melodyGlobalsTriggered);
    connect(ui->actionPCMGlobals, &QAction::triggered, this, &MainWindow::romGlobalsTriggered);

    countoffTimer.setSingleShot(true);
    connect(&countoffTimer, &QTimer::timeout, this, &MainWindow::countoffTimeout);

    connect(splitter, &QSplitter::splitterMoved, this, &MainWindow::splitterMoved);

    ui->menubar->setNativeMenuBar(false);
    disableMissingTools();
}

MainWindow::~MainWindow()
{
    // Renders and uploads report to this window: they end before it goes.
    joinFileWorkers();
    // No MIDI message may be read once the input is closed.
    midiPoller.stop();
    midiPoller.quit();
    midiPoller.wait();
    MIDIInput::destroy();
    midiInput = nullptr;

    const QMap<int, QList<MdiSubWindow*>> editorWindows = channelSubWindows;
    for (const QList<MdiSubWindow*>& windows : editorWindows) {
        for (MdiSubWindow* window : windows) {
            window->close();
            delete window;
        }
    }
    channelSubWindows.clear();

    MdiSubWindow** toolWindows[] = {&channelsSubWindow,   &playlistSubWindow,    &settingsSubWindow,
                                    &projectInfoSubWindow, &styleSubWindow,       &opnImportSubWindow,
                                    &oplImportSubWindow,  &playerSubWindow,      &fmGlobalsSubWindow,
                                    &ssgGlobalsSubWindow, &melodyGlobalsSubWindow, &composerSubWindow,
                                    &pcmGlobalsSubWindow, &romBuilderSubWindow};
    for (MdiSubWindow** slot : toolWindows) {
        if (!*slot)
            continue;
        (*slot)->close();
        delete *slot;
        *slot = nullptr;
    }

    delete filesystemTreeView;
    delete mdiArea;
    delete splitter;
    delete ui;
}

TopWidget* MainWindow::topWidget() const
{
    return ui->topWidget;
}

void MainWindow::disableMissingTools()
{
    // Each entry leaves this list when its tool joins the program.
    const QList<QAction*> missing = {
    };
    for (QAction* action : missing)
        action->setEnabled(false);
}

// Transport.

void MainWindow::play(bool record)
{
    frameTimer.start(kFrameIntervalMs);
    if (record) {
        // The count-off starts at the next turn of the event loop and starts the recording itself.
        countoffTimer.start(0);
        return;
    }
    // A paused song resumes where it stopped, whatever window is now in front.
    if (!_app->paused()) {
        QMdiSubWindow* active = ensuredActiveSubWindow();
        if (playPianoRollLoop(active))
            return;
        // The song's range dragged on the playlist's ruler, when the playlist is in front.
        if (playlistWidget && active && active->widget() == playlistWidget
            && _app->project().playMode() == Project::SONG && playlistWidget->hasLoop()) {
            _app->play(playlistWidget->loopStart(), playlistWidget->loopEnd());
            return;
        }
    }
    _app->play();
}

void MainWindow::pause()
{
    _app->pause();
    frameTimer.stop();
}

void MainWindow::stop()
{
    // A stop during the count-off cancels the recording it would start.
    countoffTimer.stop();
    countoffCounter = 3;
    _app->stop();
    frameTimer.stop();
    takeRecording();
    setStatusMessage(tr("Ready."));
    doUpdate();
}

void MainWindow::patternChanged(int num)
{
    _app->project().setFrontPattern(num - 1);
    if (channelsSubWindow)
        channelsWidget->doUpdate(_app->position(), true);
    ui->topWidget->updateFromProject(_app->project());
}

void MainWindow::tempoChanged(int tempo)
{
    // Enter in a spin box reports its value again: a value the project already has is no edit.
    if (tempo == _app->project().tempo())
        return;
    _app->undoStack()->push(new SetProjectTempoCommand(this, _app->project().tempo(), tempo));
}

void MainWindow::beatsPerBarChanged(int beatsPerBar)
{
    if (beatsPerBar == _app->project().beatsPerBar())
        return;
    _app->undoStack()->push(new SetProjectBeatsPerBarCommand(this, _app->project().beatsPerBar(), beatsPerBar));
}

void MainWindow::playModeChanged(Project::PlayMode playMode)
{
    _app->undoStack()->push(new SetProjectModeCommand(this, _app->project().playMode(), playMode));
}

void MainWindow::setPlayMode(Project::PlayMode mode)
{
    ui->topWidget->setPlayMode(mode);
}

void MainWindow::setMIDIDevice(int device)
{
    midiPoller.stop();
    midiPoller.quit();
    midiPoller.wait();
    midiInput->setDevice(device);
    midiPoller.start(QThread::InheritPriority);
}

void MainWindow::seekClicked(float percent)
{
    const Vellophone* device = _app->vellophone();
    if (device->isPlaying() || device->isPaused())
        return;
    // The position set reaches doUpdate through the application.
    _app->setPosition(percent * SeekWidget::playLength(_app->project()));
}

void MainWindow::frame()
{
    const float position = _app->position();
    ui->topWidget->doUpdate(position, false);
    if (channelsSubWindow)
        channelsWidget->doUpdate(position, false);
    if (playlistWidget)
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

// Channel editors.

void MainWindow::channelSelected(int index)
{
    // Also for a tone channel: it decides where a recording goes.
    selectedChannel = index;
    if (index < 0 || index >= channels())
        return;
    ChannelEditor editor = createChannelEditor(index);
    if (!editor.widget)
        return;

    auto* subWindow = new MdiSubWindow(mdiArea);
    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    // Opening a channel's editor leaves exactly one window for the channel.
    closeChannelWindows(index);

    const QString title = QStringLiteral("%1: %2").arg(_app->project().getChannel(index).name(), editor.kind);
    editor.widget->setWindowTitle(title);
    subWindow->setWidget(editor.widget);
    subWindow->setWindowTitle(title);
    // In windows the editor keeps its own size (the compact ones their smallest); in tabs it fills the area.
    const bool fixed = mdiArea->viewMode() == QMdiArea::SubWindowView;
    if (editor.sizeToHint) {
        subWindow->resize(subWindow->minimumSizeHint());
        if (fixed)
            subWindow->setFixedSize(subWindow->size());
    } else if (fixed) {
        subWindow->layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
    channelEditors.insert(editor.widget, editor);
    addChannelWindow(index, subWindow);
    mdiArea->addSubWindow(subWindow, Qt::WindowFlags());
    subWindow->show();
    mdiArea->setActiveSubWindow(subWindow);
}

MainWindow::ChannelEditor MainWindow::createChannelEditor(int index)
{
    Channel& channel = _app->project().getChannel(index);
    ChannelEditor editor;
    editor.settings = channel.settingsHandle();
    switch (channel.type()) {
    case Channel::FM: {
        auto* window = new OPNWidgetWindow(this, _editContext);
        window->setSettings(static_cast<FMChannelSettings*>(editor.settings.get()));
        // The keyboard auditions this editor's channel: its window is the active one while the key sounds,
        // even when the click reached the keyboard without activating it.
        connect(window, &OPNWidgetWindow::keyPressed, this, [this, window](int key, int velocity) {
            if (auto* subWindow = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
                mdiArea->setActiveSubWindow(subWindow);
            keyOnWithSync(key, velocity);
        });
        connect(window, &OPNWidgetWindow::keyReleased, this, &MainWindow::keyOffWithSync);
        editor.widget = window;
        editor.kind = tr("FM");
        editor.refresh = [window] { window->doUpdate(); };
        break;
    }
    case Channel::NOISE: {
        auto* noise = new NoiseWidget(nullptr, _editContext);
        noise->setSettings(static_cast<NoiseChannelSettings*>(editor.settings.get()));
        editor.widget = noise;
        editor.kind = tr("Noise");
        editor.refresh = [noise] { noise->doUpdate(); };
        break;
    }
    case Channel::SSG: {
        auto* ssg = new SSGWidget(nullptr, _editContext);
        ssg->setSettings(static_cast<SSGChannelSettings*>(editor.settings.get()));
        editor.widget = ssg;
        editor.kind = tr("SSG");
        editor.refresh = [ssg] { ssg->doUpdate(); };
        break;
    }
    case Channel::MELODY: {
        auto* melody = new MelodyWidget(nullptr, _editContext);
        melody->setSettings(static_cast<MelodyChannelSettings*>(editor.settings.get()));
        editor.widget = melody;
        editor.kind = tr("Melody");
        editor.refresh = [melody] { melody->doUpdate(); };
        // The instrument names follow the patch set.
        editor.refreshOnUpdate = true;
        editor.sizeToHint = true;
        break;
    }
    case Channel::RHYTHM: {
        auto* rhythm = new RhythmWidget(nullptr, _editContext);
        rhythm->setSettings(static_cast<RhythmChannelSettings*>(editor.settings.get()));
        editor.widget = rhythm;
        editor.kind = tr("Rhythm");
        editor.refresh = [rhythm] { rhythm->doUpdate(); };
        editor.sizeToHint = true;
        break;
    }
    case Channel::PCM: {
        auto* pcm = new PCMWidgetWindow(nullptr, _editContext);
        pcm->setSettings(static_cast<PCMChannelSettings*>(editor.settings.get()));
        editor.widget = pcm;
        editor.kind = tr("PCM");
        editor.refresh = [pcm] { pcm->doUpdate(); };
        editor.refreshOnUpdate = true;
        editor.sizeToHint = true;
        break;
    }
    // The other types' editors join here, one case each.
    default:
        break;
    }
    return editor;
}

void MainWindow::closeStaleChannelEditors()
{
    const Project& song = _app->project();
    QList<MdiSubWindow*> stale;
    for (auto it = channelSubWindows.cbegin(); it != channelSubWindows.cend(); ++it) {
        const bool channelExists = it.key() >= 0 && it.key() < song.channelCount();
        for (MdiSubWindow* window : it.value()) {
            auto editor = channelEditors.constFind(window->widget());
            if (editor == channelEditors.cend())
                continue;
            if (!channelExists || song.getChannel(it.key()).settings() != editor->settings.get())
                stale.append(window);
        }
    }
    for (MdiSubWindow* window : stale)
        window->close();
}

// Refresh and the operations the edit commands use.

Project& MainWindow::project()
{
    return _app->project();
}

Vellophone* MainWindow::vellophone()
{
    return _app->vellophone();
}

void MainWindow::doUpdate()
{
    // A mute, solo or volume change is heard while the song plays.
    _app->followProject();
    // Said when an edit makes it so; a project that is opened so says it when played.
    const bool silenced = VGMStream::silencesFM(_app->project());
    if (silenced && !fmSilenced && _app->undoStack()->count() > 0)
        setStatusMessage(VGMStream::fmSilenceText());
    fmSilenced = silenced;
    ui->topWidget->doUpdate(_app->position());
    closeStaleChannelEditors();
    const Project& song = _app->project();
    for (auto it = channelSubWindows.cbegin(); it != channelSubWindows.cend(); ++it) {
        if (it.key() < 0 || it.key() >= song.channelCount())
            continue;
        for (MdiSubWindow* window : it.value()) {
            const auto editor = channelEditors.constFind(window->widget());
            if (editor != channelEditors.cend() && editor->refreshOnUpdate && editor->refresh)
                editor->refresh();
            window->setWindowTitle(
                QStringLiteral("%1: %2").arg(song.getChannel(it.key()).name(), editorKind(window->widget())));
        }
    }
    // Every other window listens for itself.
    emit _editContext->projectChanged();
}

QString MainWindow::editorKind(const QWidget* editor) const
{
#ifdef VELLO_PIANO_ROLL_WINDOW
    if (qobject_cast<const PianoRollWidget*>(editor))
        return tr("Piano Roll");
#endif
    const auto found = channelEditors.constFind(editor);
    return found != channelEditors.cend() ? found->kind : tr("Window");
}

void MainWindow::channelSettingsUpdated()
{
    closeStaleChannelEditors();
    for (const QList<MdiSubWindow*>& windows : std::as_const(channelSubWindows)) {
        for (MdiSubWindow* window : windows) {
            const auto editor = channelEditors.constFind(window->widget());
            if (editor != channelEditors.cend() && editor->refresh)
                editor->refresh();
        }
    }
    // The rack's dials and the rolls' settings-change editors listen for themselves.
    emit _editContext->channelSettingsChanged();
}

int MainWindow::channels() const
{
    return _app->project().channelCount();
}

void MainWindow::addChannelWindow(int index, MdiSubWindow* window)
{
    channelSubWindows[index].append(window);
    connect(window, &MdiSubWindow::closed, this, [this, window] { windowClosed(window); });
}

void MainWindow::closeChannelWindows(int index)
{
    // Each close takes the window out of the list: walk a copy.
    const QList<MdiSubWindow*> windows = channelSubWindows.value(index);
    for (MdiSubWindow* window : windows)
        window->close();
}

void MainWindow::moveChannelUp(int index)
{
    if (index <= 0 || index >= channels())
        return;
    // The rack's selection follows its channel.
    const int selected = channelsSubWindow ? channelsWidget->selected() : -1;
    _app->project().moveChannelUp(index);
    std::swap(channelSubWindows[index], channelSubWindows[index - 1]);
    if (!channelsSubWindow)
        return;
    channelsWidget->update(index);
    channelsWidget->update(index - 1);
    if (selected == index)
        channelsWidget->select(index - 1);
    else if (selected == index - 1)
        channelsWidget->select(index);
}

void MainWindow::moveChannelDown(int index)
{
    if (index < 0 || index >= channels() - 1)
        return;
    const int selected = channelsSubWindow ? channelsWidget->selected() : -1;
    _app->project().moveChannelDown(index);
    std::swap(channelSubWindows[index], channelSubWindows[index + 1]);
    if (!channelsSubWindow)
        return;
    channelsWidget->update(index);
    channelsWidget->update(index + 1);
    if (selected == index)
        channelsWidget->select(index + 1);
    else if (selected == index + 1)
        channelsWidget->select(index);
}

Channel MainWindow::deleteChannel(int index, ChannelTracks* tracks)
{
    Channel removed = deleteChannelInProject(_app->project(), index, tracks);
    if (channelsSubWindow) {
        channelsWidget->remove(index);
        // The channel that moved into the place becomes the active one.
        if (channelsWidget->activeChannel() == index && index < channels())
            channelsWidget->select(index);
    }
    closeChannelWindows(index);
    channelSubWindows.remove(index);
    // The windows of the later channels move down with their channels.
    const QList<int> keys = channelSubWindows.keys();
    for (int key : keys) {
        if (key > index)
            channelSubWindows.insert(key - 1, channelSubWindows.take(key));
    }
    return removed;
}

void MainWindow::addChannel(int index, const Channel& channel, const ChannelTracks& tracks)
{
    _app->project().addChannel(index, channel, tracks);
    if (channelsSubWindow)
        channelsWidget->add(index);
    QList<int> keys = channelSubWindows.keys();
    std::sort(keys.begin(), keys.end(), std::greater<int>());
    for (int key : keys) {
        if (key >= index)
            channelSubWindows.insert(key + 1, channelSubWindows.take(key));
    }
}

void MainWindow::addChannel()
{
    _app->project().addChannel();
    if (channelsSubWindow)
        channelsWidget->add(channels() - 1);
}

int MainWindow::getChannelVolume(int index)
{
    return _app->project().getChannel(index).settings()->volume();
}

void MainWindow::setChannelVolume(int index, int volume)
{
    if (channelsSubWindow)
        channelsWidget->setVolume(index, volume);
    else
        _app->project().getChannel(index).settings()->setVolume(volume);
    _app->followProject();
}

void MainWindow::setChannelType(int index, Channel::Type type, const std::shared_ptr<ChannelSettings>& settings,
                                TrackSettingsChanges* removed)
{
    // Editors of the old type cannot show the new settings.
    closeChannelWindows(index);
    setChannelTypeInProject(_app->project(), index, type, settings, removed);
    doUpdate();
}

void MainWindow::movePatternUp(int index)
{
    _app->project().movePatternUp(index);
    doUpdate();
}

void MainWindow::movePatternDown(int index)
{
    _app->project().movePatternDown(index);
    doUpdate();
}

Pattern* MainWindow::deletePattern(int index, QList<Playlist::Item*>& items)
{
    Pattern* pattern = deletePatternInProject(_app->project(), index, items);
    doUpdate();
    return pattern;
}

void MainWindow::insertPattern(int index, Pattern* pattern, const QList<Playlist::Item*>& items)
{
    insertPatternInProject(_app->project(), index, pattern, items);
    doUpdate();
}

QMdiSubWindow* MainWindow::ensuredActiveSubWindow()
{
    if (QMdiSubWindow* active = mdiArea->activeSubWindow())
        return active;
    showChannelsWindow();
    return channelsSubWindow;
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

void MainWindow::windowClosed(MdiSubWindow* window)
{
    channelEditors.remove(window->widget());
    for (QList<MdiSubWindow*>& windows : channelSubWindows)
        windows.removeAll(window);
}

void MainWindow::mdiViewModeChanged(const QString& viewMode)
{
    mdiArea->closeAllSubWindows();
    if (viewMode == QLatin1String("windows")) {
        auto* freshArea = new MdiArea(this);
        MdiArea* oldArea = mdiArea;
        splitter->replaceWidget(splitter->indexOf(oldArea), freshArea);
        mdiArea = freshArea;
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
    _app->setupVellophone();
    showChannelsWindow();
    showPlaylistWindow();
    loadPSGTemplate();
    shown = true;
    placeMainWindows();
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
    if (channelsSubWindow)
        channelsSubWindow->move(0, 0);
    if (playlistSubWindow) {
        playlistSubWindow->resize(halfWidth, height);
        playlistSubWindow->move(halfWidth, 0);
    }
}

// Tools.

bool MainWindow::activateTool(MdiSubWindow* subWindow)
{
    if (!subWindow)
        return false;
    mdiArea->setActiveSubWindow(subWindow);
    return true;
}

MdiSubWindow* MainWindow::openTool(QWidget* widget, MdiSubWindow** slot, SizeRule rule, const QString& title)
{
    auto* subWindow = new MdiSubWindow(mdiArea);
    connect(subWindow, &MdiSubWindow::closed, this, [slot, subWindow] {
        if (*slot == subWindow)
            *slot = nullptr;
    });
    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    subWindow->setWidget(widget);
    switch (rule) {
    case SizeRule::None:
        break;
    case SizeRule::MinimumSize:
        subWindow->layout()->setSizeConstraint(QLayout::SetMinimumSize);
        break;
    case SizeRule::FixedSize:
        subWindow->layout()->setSizeConstraint(QLayout::SetFixedSize);
        break;
    case SizeRule::MinimumSizeHint:
        subWindow->resize(subWindow->minimumSizeHint());
        subWindow->layout()->setSizeConstraint(QLayout::SetMinimumSize);
        break;
    }
    if (!title.isEmpty())
        subWindow->setWindowTitle(title);
    *slot = subWindow;
    mdiArea->addSubWindow(subWindow, Qt::WindowFlags());
    subWindow->show();
    return subWindow;
}

void MainWindow::projectInfoTriggered()
{
    if (activateTool(projectInfoSubWindow))
        return;
    projectInfoDialog = new ProjectInfoDialog(this, _editContext);
    MdiSubWindow* window = openTool(projectInfoDialog, &projectInfoSubWindow, SizeRule::MinimumSize);
    connect(projectInfoDialog, &QDialog::finished, window, &QWidget::close);
    // The dialog goes with its sub-window: no refresh may reach it afterwards.
    connect(window, &MdiSubWindow::closed, this, [this, window] {
        if (projectInfoSubWindow == nullptr || projectInfoSubWindow == window)
            projectInfoDialog = nullptr;
    });
}

void MainWindow::settingsTriggered()
{
    if (activateTool(settingsSubWindow))
        return;
    settingsDialog = new SettingsDialog(this);
    // The sub-window follows the dialog's size as the emulator pages come and go.
    MdiSubWindow* window = openTool(settingsDialog, &settingsSubWindow, SizeRule::FixedSize);
    connect(settingsDialog, &QDialog::finished, window, &QWidget::close);
    connect(window, &MdiSubWindow::closed, this, [this, window] {
        if (settingsSubWindow == nullptr || settingsSubWindow == window)
            settingsDialog = nullptr;
    });
    connect(settingsDialog, &SettingsDialog::done, this, &MainWindow::settingsDone);
}

void MainWindow::settingsDone()
{
    // A device may have come or gone since the last probe.
    _app->setupVellophone(true);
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

void MainWindow::stylesTriggered()
{
    if (activateTool(styleSubWindow))
        return;
    styleDialog = new StyleDialog(this);
    styleDialog->setApplication(_app);
    openTool(styleDialog, &styleSubWindow, SizeRule::MinimumSize);
}

void MainWindow::opnImportTriggered()
{
    if (activateTool(opnImportSubWindow))
        return;
    opnImportDialog = new OPNImportDialog(this);
    opnImportDialog->setEditContext(_editContext);
    MdiSubWindow* window = openTool(opnImportDialog, &opnImportSubWindow, SizeRule::MinimumSize);
    connect(window, &MdiSubWindow::closed, this, [this, window] {
        if (opnImportSubWindow == nullptr || opnImportSubWindow == window)
            opnImportDialog = nullptr;
    });
}

void MainWindow::oplImportTriggered()
{
    if (activateTool(oplImportSubWindow))
        return;
    oplImportDialog = new OPLImportDialog(this);
    oplImportDialog->setEditContext(_editContext);
    MdiSubWindow* window = openTool(oplImportDialog, &oplImportSubWindow, SizeRule::MinimumSize);
    connect(window, &MdiSubWindow::closed, this, [this, window] {
        if (oplImportSubWindow == nullptr || oplImportSubWindow == window)
            oplImportDialog = nullptr;
    });
}

void MainWindow::playerTriggered()
{
    if (activateTool(playerSubWindow))
        return;
    player = new Player(this, _editContext);
    MdiSubWindow* window = openTool(player, &playerSubWindow, SizeRule::MinimumSize);
    connect(window, &MdiSubWindow::closed, this, [this, window] {
        if (playerSubWindow == nullptr || playerSubWindow == window)
            player = nullptr;
    });
}

void MainWindow::showProjectInfoScreen()
{
    if (!_app->project().showInfoOnOpen())
        return;
    auto* screen = new ProjectInfoScreenDialog(this, _app->project().info());
    MdiSubWindow* window = openTool(screen, &projectInfoScreenSubWindow, SizeRule::None);
    // All of the notes when the area has room for them; they scroll otherwise.
    const QRect area = mdiArea->viewport()->rect();
    window->resize(window->sizeHint().boundedTo(area.size()).expandedTo(window->minimumSizeHint()));
    if (mdiArea->viewMode() == QMdiArea::SubWindowView)
        window->setFixedSize(window->size());
    // Centred in the editor area.
    window->move(area.center() - window->rect().center());
}

void MainWindow::romBuilderTriggered()
{
    if (activateTool(romBuilderSubWindow))
        return;
    romBuilderDialog = new ROMBuilderDialog(this);
    MdiSubWindow* window = openTool(romBuilderDialog, &romBuilderSubWindow, SizeRule::MinimumSizeHint,
                                    romBuilderDialog->windowTitle());
    connect(window, &MdiSubWindow::closed, this, [this, window] {
        if (romBuilderSubWindow == nullptr || romBuilderSubWindow == window)
            romBuilderDialog = nullptr;
    });
}

namespace {

MainWindow::ToolFactory& songMakerFactory()
{
    static MainWindow::ToolFactory factory;
    return factory;
}

} // namespace

void MainWindow::setSongMakerFactory(ToolFactory factory)
{
    songMakerFactory() = std::move(factory);
}

void MainWindow::songMakerTriggered()
{
    if (activateTool(songMakerSubWindow))
        return;
    if (!songMakerFactory()) {
        setStatusMessage(tr("This build has no AI Songmaker."));
        return;
    }
    // A busy songmaker refuses to close; the sub-window then stays, and so does this slot's pointer.
    openTool(songMakerFactory()(this), &songMakerSubWindow, SizeRule::MinimumSize);
}

void MainWindow::fmGlobalsTriggered()
{
    if (activateTool(fmGlobalsSubWindow))
        return;
    fmGlobalsWidget = new FMGlobalsWidget(this, _editContext);
    MdiSubWindow* window = openTool(fmGlobalsWidget, &fmGlobalsSubWindow, SizeRule::MinimumSizeHint, tr("FM Globals"));
    // The widget goes with its sub-window: no refresh may reach it afterwards.
    connect(window, &MdiSubWindow::closed, this, [this, window] {
        if (fmGlobalsSubWindow == nullptr || fmGlobalsSubWindow == window)
            fmGlobalsWidget = nullptr;
    });
}

void MainWindow::ssgGlobalsTriggered()
{
    if (activateTool(ssgGlobalsSubWindow))
        return;
    ssgGlobalsWidget = new SSGGlobalsWidget(this, _editContext);
    MdiSubWindow* window = openTool(ssgGlobalsWidget, &ssgGlobalsSubWindow, SizeRule::MinimumSizeHint,
                                    ssgGlobalsWidget->windowTitle());
    connect(window, &MdiSubWindow::closed, this, [this, window] {
        if (ssgGlobalsSubWindow == nullptr || ssgGlobalsSubWindow == window)
            ssgGlobalsWidget = nullptr;
    });
}

void MainWindow::melodyGlobalsTriggered()
{
    if (activateTool(melodyGlobalsSubWindow))
        return;
    melodyGlobalsWidget = new MelodyGlobalsWidget(this, _editContext);
    melodyGlobalsWidget->setSettings(&_app->project().userTone());
    MdiSubWindow* window = openTool(melodyGlobalsWidget, &melodyGlobalsSubWindow, SizeRule::MinimumSizeHint,
                                    tr("Melody Globals"));
    connect(window, &MdiSubWindow::closed, this, [this, window] {
        if (melodyGlobalsSubWindow == nullptr || melodyGlobalsSubWindow == window)
            melodyGlobalsWidget = nullptr;
    });
}

void MainWindow::romGlobalsTriggered()
{
    if (activateTool(pcmGlobalsSubWindow))
        return;
    pcmGlobalsWindow = new PCMGlobalsWindow(this, _editContext);
    MdiSubWindow* window = openTool(pcmGlobalsWindow, &pcmGlobalsSubWindow, SizeRule::MinimumSizeHint,
                                    tr("PCM Sample ROM"));
    connect(window, &MdiSubWindow::closed, this, [this, window] {
        if (pcmGlobalsSubWindow == nullptr || pcmGlobalsSubWindow == window)
            pcmGlobalsWindow = nullptr;
    });
}

void MainWindow::showChannelsWindow()
{
    if (activateTool(channelsSubWindow))
        return;
    channelsWidget = new ChannelsWidget(this, _editContext);
    connect(channelsWidget, &ChannelsWidget::pianoRollTriggered, this, &MainWindow::pianoRollTriggered);
    connect(channelsWidget, &ChannelsWidget::channelSelected, this, &MainWindow::channelSelected);
    const SizeRule rule = mdiArea->viewMode() == QMdiArea::SubWindowView ? SizeRule::FixedSize : SizeRule::None;
    MdiSubWindow* subWindow = openTool(channelsWidget, &channelsSubWindow, rule);
    // The rack goes with its sub-window: nothing may reach it afterwards.
    connect(subWindow, &MdiSubWindow::closed, this, [this, subWindow] {
        if (channelsSubWindow == nullptr || channelsSubWindow == subWindow)
            channelsWidget = nullptr;
    });
}

void MainWindow::showPlaylistWindow()
{
    if (activateTool(playlistSubWindow))
        return;
    playlistWidget = new PlaylistWidget(this, _editContext);
    MdiSubWindow* window = openTool(playlistWidget, &playlistSubWindow, SizeRule::None);
    // The sub-window deletes the playlist with itself.
    connect(window, &MdiSubWindow::closed, this, [this, window] {
        if (playlistSubWindow == nullptr || playlistSubWindow == window)
            playlistWidget = nullptr;
    });
    connect(playlistWidget, &PlaylistWidget::patternClicked, this, &MainWindow::patternChanged);
    playlistWidget->setCellMajors({_app->project().beatsPerBar()});
    playlistWidget->doUpdate(_app->position(), true);
    placeMainWindows();
}

void MainWindow::showComposerWindow()
{
    if (activateTool(composerSubWindow))
        return;
    composerWidget = new ComposerWidget(this, _editContext);
    MdiSubWindow* subWindow = openTool(composerWidget, &composerSubWindow, SizeRule::None);
    // The sub-window deletes the composer with itself.
    connect(subWindow, &MdiSubWindow::closed, this, [this] { composerWidget = nullptr; });
}
