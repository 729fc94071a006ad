// The program's one top-level window: menus, the transport bar, the file browser and the editor area in
// which every editor, tool and dialog lives as a sub-window. It composes the parts that do the work: the
// tool windows, the channels' editor windows with the CommandHost the edit commands use, the project
// files and the live MIDI input; it owns the edit context every editor is made with, and the 33 ms frame
// timer that moves every position display while a song plays.
#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "commands/CommandHost.h"
#include "model/Project.h"
#include "ui/common/EditContext.h"
#include "ui/common/ProjectWindow.h"
#include "ui/browser/FilesystemModel.h"
#include "ui/browser/SortFilterProxyModel.h"
#include "ui/main/ChannelWindows.h"
#include "ui/main/LiveInput.h"
#include "ui/main/ProjectFiles.h"
#include "ui/main/ToolWindows.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QTimer>

#include <functional>
#include <memory>

class Application;
class ChannelsWidget;
class FilesystemTreeView;
class MdiArea;
class MdiSubWindow;
class PianoRollWidget;
class PlaylistWidget;
class QMdiSubWindow;
class QSplitter;
class TopWidget;
namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow, public CommandHost, public ProjectWindow, public KeyPlayer
{
    Q_OBJECT

public:
    MainWindow(QWidget* parent, Application* app);
    ~MainWindow() override;

    Application* app() const override { return application; }
    // What every editor and tool window is made with.
    EditContext* editContext() const { return editorContext; }
    // True once the first show's start-up work is done.
    bool isStarted() const { return shown; }
    TopWidget* topWidget() const;
    MdiArea* area() const { return mdiArea; }
    // Before the first show: the form's size where it fits the free part of the window's screen, else the
    // whole of that part (maximized). A place set off that part is moved onto it.
    void fitToScreen();

    // What the edit commands change the project through: each operation also moves or closes the
    // windows of the channels and patterns it touches, and refreshes what is on screen.
    Project& project() override { return channelHost->project(); }
    Vellophone* vellophone() override { return channelHost->vellophone(); }
    void doUpdate() override;
    void channelSettingsUpdated() override;
    void moveChannelUp(int index) override { channelHost->moveChannelUp(index); }
    void moveChannelDown(int index) override { channelHost->moveChannelDown(index); }
    Channel deleteChannel(int index, ChannelTracks* tracks) override { return channelHost->deleteChannel(index, tracks); }
    void addChannel(int index, const Channel& channel, const ChannelTracks& tracks) override
    {
        channelHost->addChannel(index, channel, tracks);
    }
    void addChannel() override { channelHost->addChannel(); }
    int getChannelVolume(int index) override { return channelHost->getChannelVolume(index); }
    void setChannelVolume(int index, int volume) override { channelHost->setChannelVolume(index, volume); }
    void setChannelType(int index, Channel::Type type, const std::shared_ptr<ChannelSettings>& settings,
                        TrackSettingsChanges* removed) override
    {
        channelHost->setChannelType(index, type, settings, removed);
    }
    int channels() const override { return channelHost->channels(); }
    void movePatternUp(int index) override { channelHost->movePatternUp(index); }
    void movePatternDown(int index) override { channelHost->movePatternDown(index); }
    Pattern* deletePattern(int index, QList<Playlist::Item*>& items) override
    {
        return channelHost->deletePattern(index, items);
    }
    void insertPattern(int index, Pattern* pattern, const QList<Playlist::Item*>& items) override
    {
        channelHost->insertPattern(index, pattern, items);
    }
    void setStatusMessage(const QString& text) override;

    // The editor area's active sub-window; the channel rack's when none is active.
    QMdiSubWindow* ensuredActiveSubWindow();
    // As a click on the mode's button: the change becomes an undoable command.
    void setPlayMode(Project::PlayMode mode) override;

    // Sub-windows of a channel's editors and piano rolls are listed here under the channel's index; an
    // editor window lists itself and connects its closed() to windowClosed.
    void addChannelWindow(int index, MdiSubWindow* window) { channelHost->add(index, window); }
    void windowClosed(MdiSubWindow* window) { channelHost->windowClosed(window); }
    const QMap<int, QList<MdiSubWindow*>>& channelWindows() const { return channelHost->windows(); }
    ChannelWindows& channelWindowsHost() const { return *channelHost; }
    // The index last passed to channelSelected, -1 before: where a recording goes.
    int selectedChannel() const { return channelHost->selected(); }

    // Loading a project: the windows of the old one go before it is replaced, those that stay show the
    // new one after.
    void preLoad();
    // Replaces the application's project with the one in the resource; false (status "error decoding
    // file", project kept) when it does not decode.
    bool loadTemplate(const QString& resourcePath) override { return files->loadTemplate(resourcePath); }
    void postLoad();
    void updateWindowTitle() { files->updateWindowTitle(); }
    // The whole load sequence of a project file: see ProjectFiles::load.
    bool load(const QString& path) { return files->load(path); }
    // Render and upload workers not yet finished.
    int runningFileWorkers() const;
    // The title card of a project just opened, when the project asks for it.
    void showProjectInfoScreen();

    // Sub-windows of the tools, null while closed.
    MdiSubWindow* styleWindow() const { return tools->subWindow(ToolWindows::Styles); }
    MdiSubWindow* songMakerWindow() const { return tools->subWindow(ToolWindows::SongMaker); }

    // The songmaker window links libtorch and lives in a library of its own: the program installs what
    // makes it (the window is the parent). Without one, "AI Songmaker" says that the build lacks it.
    using ToolFactory = std::function<QWidget*(MainWindow*)>;
    static void setSongMakerFactory(ToolFactory factory);

    // The channel rack while its sub-window is open, else null. Its activeChannel() takes live keys.
    ChannelsWidget* channelRack() const;
    // The playlist while its sub-window is open, else null.
    PlaylistWidget* playlist() const;
    LiveInput& liveInput() const { return *live; }
    // The piano roll of the active sub-window, or null.
    PianoRollWidget* activePianoRoll() const;
    // Plays the loop range of the pattern of the piano roll in that sub-window; false when the sub-window
    // holds no piano roll or its roll has no loop to play.
    bool playPianoRollLoop(const QMdiSubWindow* active);
    // Position displays stop moving.
    void stopFrames() { frameTimer->stop(); }
    // The status says so when a song or a live key would go to an audio output that was not found.
    void sayIfUnheard();

public Q_SLOTS:
    // Transport.
    void play(bool record);
    void pause();
    void stop();
    void patternChanged(int num);
    void beatsPerBarChanged(int beatsPerBar);
    void tempoChanged(int tempo);
    void playModeChanged(Project::PlayMode playMode);
    void frame();

    // Channel editors.
    void pianoRollTriggered(int index, bool on);
    // Opens the instrument editor of the channel's type in place of every window the channel has.
    void channelSelected(int index) { channelHost->select(index); }

    // Project files, publish and render.
    void openTriggered() { files->openTriggered(); }
    void saveTriggered() override { files->saveTriggered(); }
    void saveAsTriggered() { files->saveAsTriggered(); }
    void publishTriggered() { files->publishTriggered(); }
    void renderTriggered() { files->renderTriggered(); }

    // Live MIDI.
    void handleMIDIMessage(long msg) { live->handleMIDIMessage(msg); }
    void handleMIDISync() { live->handleMIDISync(); }
    void setMIDIDevice(int device) { live->setMIDIDevice(device); }
    void showPadsDialog() { live->showPadsDialog(); }

    // Tools: each opens its window once and activates it afterwards.
    void projectInfoTriggered() { tools->open(ToolWindows::ProjectInfo); }
    void settingsTriggered() { tools->open(ToolWindows::Settings); }
    void stylesTriggered() { tools->open(ToolWindows::Styles); }
    void opnImportTriggered() { tools->open(ToolWindows::OPNImport); }
    void oplImportTriggered() { tools->open(ToolWindows::OPLImport); }
    void playerTriggered() { tools->open(ToolWindows::Player); }
    void romBuilderTriggered() { tools->open(ToolWindows::ROMBuilder); }
    void songMakerTriggered();
    void fmGlobalsTriggered() { tools->open(ToolWindows::FMGlobals); }
    void ssgGlobalsTriggered() { tools->open(ToolWindows::SSGGlobals); }
    void melodyGlobalsTriggered() { tools->open(ToolWindows::MelodyGlobals); }
    void romGlobalsTriggered() { tools->open(ToolWindows::PCMGlobals); }
    void showChannelsWindow() { tools->open(ToolWindows::Channels); }
    void showPlaylistWindow() { tools->open(ToolWindows::Playlist); }
    void showComposerWindow() { tools->open(ToolWindows::Composer); }

    void showWindow(QWidget* widget, bool resizable);
    void mdiViewModeChanged(const QString& viewMode);

    void pcmUploadStarted();
    void pcmUploadFinished();
    void compileStarted();
    void compileFinished();
    void compileReported(const QString& text);
    void splitterMoved(int pos, int index);
    void seekClicked(float percent);

    void loadEmptyTemplate() { files->newFromTemplate(ProjectFiles::Empty); }
    void loadPSGTemplate() { files->newFromTemplate(ProjectFiles::PSG); }
    void loadFM4Template() { files->newFromTemplate(ProjectFiles::FM4); }
    void loadFM4PSGTemplate() { files->newFromTemplate(ProjectFiles::FM4PSG); }
    void loadSSGTemplate() { files->newFromTemplate(ProjectFiles::SSG); }
    void loadFM2Template() { files->newFromTemplate(ProjectFiles::FM2); }
    void loadFM2SSGTemplate() { files->newFromTemplate(ProjectFiles::FM2SSG); }
    void loadFM2RhythmTemplate() { files->newFromTemplate(ProjectFiles::FM2Rhythm); }
    void loadFM2RhythmSSGTemplate() { files->newFromTemplate(ProjectFiles::FM2RhythmSSG); }

    void cleanChanged(bool clean);
    void uploadPCM() { files->uploadPCM(); }

    // Live keys, pads and bends, sounded on the channel the user is working on.
    void keyOn(int key, int velocity) { live->keyOn(key, velocity); }
    void keyOff(int key) { live->keyOff(key); }
    // For keys that come one at a time (the editors' on-screen keyboards), outside a poller burst.
    void keyOnWithSync(int key, int velocity) override { live->keyOnWithSync(key, velocity); }
    void keyOffWithSync(int key) override { live->keyOffWithSync(key); }
    void padOn(int pad, int velocity) { live->padOn(pad, velocity); }
    void padOff(int pad) { live->padOff(pad); }
    // 14-bit bend, 0 to 16383.
    void pitchChange(int pitch) { live->pitchChange(pitch); }
    void countoffTimeout() { live->countoffTimeout(); }
    void storeMIDIPads() { live->storeMIDIPads(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The table of the tool windows: how each is made, sized and wired.
    void addTools();
    // The channel rack at the top left and the playlist in the right half, in sub-window view only.
    void placeMainWindows();
    // The start-up work of the first show: the device set up again, the main windows, the PSG template.
    void firstShow();
    void settingsDone();
    void updatePianoRolls(float position, bool full);

    Ui::MainWindow* ui;
    FilesystemTreeView* filesystemTreeView;
    MdiArea* mdiArea;
    QSplitter* splitter;
    Application* application;
    EditContext* editorContext;
    // The parts, children of the window.
    LiveInput* live;
    ToolWindows* tools;
    ChannelWindows* channelHost;
    ProjectFiles* files;
    QList<MdiSubWindow*> shownSubWindows;
    FilesystemModel filesystemModel;
    SortFilterProxyModel sortFilterProxyModel;
    // Moves the position displays while a song plays; a child, as the window's other timers are.
    QTimer* frameTimer;
    // What the last play compile could not play; shown when it finishes instead of "Ready.".
    QString compileReport;
    // The project's FM channels were silenced at the last update (OPLL channels beside them).
    bool fmSilenced = false;
    bool shown = false;
    bool firstShowPending = false;
};

#endif
