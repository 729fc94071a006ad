// The program's one top-level window: menus, the transport bar, the file browser and the editor area in
// which every editor, tool and dialog lives as a sub-window. It owns the live MIDI input's polling thread
// and the 33 ms frame timer that moves every position display while a song plays.
#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "commands/CommandHost.h"
#include "midi/MIDIPoller.h"
#include "model/Project.h"
#include "settings/VellophoneStudio.h"
#include "ui/common/EditContext.h"
#include "ui/common/ProjectWindow.h"
#include "ui/browser/FilesystemModel.h"
#include "ui/browser/SortFilterProxyModel.h"

#include <QAction>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>

class Application;
class ChannelsWidget;
class ComposerWidget;
class FilesystemTreeView;
class FMGlobalsWidget;
class MdiArea;
class MdiSubWindow;
class MelodyGlobalsWidget;
class MIDIInput;
class MIDIPadsDialog;
class OPLImportDialog;
class OPNImportDialog;
class PCMGlobalsWindow;
class Player;
class PianoRollWidget;
class PlaylistWidget;
class ProjectInfoDialog;
class QMdiSubWindow;
class QSplitter;
class QThread;
class ROMBuilderDialog;
class SettingsDialog;
class SongMakerDialog;
class SSGGlobalsWidget;
class StyleDialog;
class TopWidget;
namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow, public CommandHost, public ProjectWindow, public LiveKeys
{
    Q_OBJECT

public:
    MainWindow(QWidget* parent, Application* app);
    ~MainWindow() override;

    Application* app() const override { return _app; }
    // What every editor and tool window is made with.
    EditContext* editContext() const { return _editContext; }
    // True once the first show's start-up work is done.
    bool isStarted() const { return shown; }
    TopWidget* topWidget() const;
    MdiArea* area() const { return mdiArea; }
    FilesystemTreeView* fileBrowser() const { return filesystemTreeView; }

    // What the edit commands change the project through: each operation also moves or closes the
    // windows of the channels and patterns it touches, and refreshes what is on screen.
    Project& project() override;
    Vellophone* vellophone() override;
    void doUpdate() override;
    void channelSettingsUpdated() override;
    void moveChannelUp(int index) override;
    void moveChannelDown(int index) override;
    Channel deleteChannel(int index, ChannelTracks* tracks) override;
    void addChannel(int index, const Channel& channel, const ChannelTracks& tracks) override;
    void addChannel() override;
    int getChannelVolume(int index) override;
    void setChannelVolume(int index, int volume) override;
    void setChannelType(int index, Channel::Type type, const std::shared_ptr<ChannelSettings>& settings,
                        TrackSettingsChanges* removed) override;
    int channels() const override;
    void movePatternUp(int index) override;
    void movePatternDown(int index) override;
    Pattern* deletePattern(int index, QList<Playlist::Item*>& items) override;
    void insertPattern(int index, Pattern* pattern, const QList<Playlist::Item*>& items) override;
    void setStatusMessage(const QString& text) override;

    // The editor area's active sub-window; the channel rack's when none is active.
    QMdiSubWindow* ensuredActiveSubWindow();
    // As a click on the mode's button: the change becomes an undoable command.
    void setPlayMode(Project::PlayMode mode) override;

    // Sub-windows of a channel's editors and piano rolls are listed here under the channel's index; an
    // editor window lists itself and connects its closed() to windowClosed.
    void addChannelWindow(int index, MdiSubWindow* window);
    void windowClosed(MdiSubWindow* window);
    const QMap<int, QList<MdiSubWindow*>>& channelWindows() const { return channelSubWindows; }

    // Loading a project (the templates here; files through the file actions).
    void preLoad();
    // Replaces the application's project with the one in the resource; false (status "error decoding
    // file", project kept) when it does not decode.
    bool loadTemplate(const QString& resourcePath) override;
    void postLoad();
    void updateWindowTitle();
    // The whole load sequence of a project file (MainWindowFiles.cpp). The file is decoded first: only a
    // project that decodes replaces the open one with its windows, history and title, and a modified one
    // only after the question closing asks; otherwise nothing changes and the result is false (the status
    // shows the decoder's error when the file did not decode).
    bool load(const QString& path);
    // Render and upload workers not yet finished.
    int runningFileWorkers() const;

    // Sub-windows of the tools, null while closed.
    MdiSubWindow* styleWindow() const { return styleSubWindow; }
    MdiSubWindow* songMakerWindow() const { return songMakerSubWindow; }

    // The songmaker window links libtorch and lives in a library of its own: the program installs what
    // makes it (the window is the parent). Without one, "AI Songmaker" says that the build lacks it.
    using ToolFactory = std::function<QWidget*(MainWindow*)>;
    static void setSongMakerFactory(ToolFactory factory);

    // The channel rack while its sub-window is open, else null. Its activeChannel() takes live keys.
    ChannelsWidget* channelRack() const { return channelsSubWindow ? channelsWidget : nullptr; }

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
    void channelSelected(int index);

    // Project files, publish and render.
    void openTriggered();
    void saveTriggered() override;
    void saveAsTriggered();
    void publishTriggered();
    void renderTriggered();

    // Live MIDI.
    void handleMIDIMessage(long msg);
    void handleMIDISync();
    void setMIDIDevice(int device);
    void showPadsDialog();

    // Tools: each opens its window once and activates it afterwards.
    void projectInfoTriggered();
    void settingsTriggered();
    void stylesTriggered();
    void opnImportTriggered();
    void oplImportTriggered();
    void playerTriggered();
    void romBuilderTriggered();
    void songMakerTriggered();
    void fmGlobalsTriggered();
    void ssgGlobalsTriggered();
    void melodyGlobalsTriggered();
    void romGlobalsTriggered();
    void showChannelsWindow();
    void showPlaylistWindow();
    void showComposerWindow();

    void showWindow(QWidget* widget, bool resizable);
    void mdiViewModeChanged(const QString& viewMode);

    void pcmUploadStarted();
    void pcmUploadFinished();
    void compileStarted();
    void compileFinished();
    void compileReported(const QString& text);
    void splitterMoved(int pos, int index);
    void seekClicked(float percent);

    void loadEmptyTemplate();
    void loadPSGTemplate();
    void loadFM4Template();
    void loadFM4PSGTemplate();
    void loadSSGTemplate();
    void loadFM2Template();
    void loadFM2SSGTemplate();
    void loadFM2RhythmTemplate();
    void loadFM2RhythmSSGTemplate();

    void cleanChanged(bool clean);
    void uploadPCM();

    // Live keys, pads and bends (MainWindowMIDI.cpp), sounded on the channel the user is working on.
    void keyOn(int key, int velocity);
    void keyOff(int key);
    // For keys that come one at a time (the editors' on-screen keyboards), outside a poller burst.
    void keyOnWithSync(int key, int velocity) override;
    void keyOffWithSync(int key) override;
    void padOn(int pad, int velocity);
    void padOff(int pad);
    // 14-bit bend, 0 to 16383.
    void pitchChange(int pitch);
    void countoffTimeout();
    void storeMIDIPads();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // How a tool's sub-window is sized.
    enum class SizeRule { None, MinimumSize, FixedSize, MinimumSizeHint };

    // Activates the tool's sub-window when it is open; false when it is closed.
    bool activateTool(MdiSubWindow* subWindow);
    // The title card of a project just opened, when the project asks for it.
    void showProjectInfoScreen();
    // Shows a new tool widget in a delete-on-close sub-window whose closing sets *slot back to null.
    MdiSubWindow* openTool(QWidget* widget, MdiSubWindow** slot, SizeRule rule, const QString& title = QString());
    // The channel rack at the top left and the playlist in the right half, in sub-window view only.
    void placeMainWindows();
    // The start-up work of the first show: the device set up again, the main windows, the PSG template.
    void firstShow();
    void settingsDone();
    // Menu entries of the tools that this build does not have yet.
    void disableMissingTools();
    // Closes every editor window of the channel (they cannot outlive what they show).
    void closeChannelWindows(int index);
    // The piano roll of the active sub-window, or null.
    PianoRollWidget* activePianoRoll() const;
    void updatePianoRolls(float position, bool full);
    // Plays the loop range of the pattern of the piano roll in that sub-window; false when the sub-window
    // holds no piano roll or its roll has no loop to play.
    bool playPianoRollLoop(const QMdiSubWindow* active);
    // The title of a channel editor's sub-window names the channel and the kind of editor.
    QString editorKind(const QWidget* editor) const;

    // A channel's instrument editor, as channelSelected opens it.
    struct ChannelEditor {
        // Null: the type has no editor (a tone channel).
        QWidget* widget = nullptr;
        // The second half of the sub-window's title, "%1: FM".
        QString kind;
        // Shows the channel's settings again after a settings command.
        std::function<void()> refresh;
        // Also refreshed by every full update, not only by settings commands.
        bool refreshOnUpdate = false;
        // The sub-window starts at the editor's minimum size hint.
        bool sizeToHint = false;
        // The settings shown: kept alive while the editor is open, and compared with the channel's so
        // that an editor whose channel got other settings closes.
        std::shared_ptr<ChannelSettings> settings;
    };
    // The one place where a channel type's editor is made: one case per type.
    ChannelEditor createChannelEditor(int index);
    // Closes the channel editors that no longer show their channel's settings.
    void closeStaleChannelEditors();

    // Project files, render and upload (MainWindowFiles.cpp).
    // The load sequence around decode(), which gives the project or throws the decoder's error: see load().
    // With askFirst, a modified project is replaced only after the question closing asks (Save, Discard,
    // Cancel); Cancel, or a Save that is cancelled or fails, changes nothing and gives false. The new
    // project starts at its beginning.
    bool replaceProject(const std::function<Project()>& decode, bool askFirst);
    // A template as the New entries load it: after the question about a modified project.
    bool newFromTemplate(const QString& resourcePath);
    // True when the project may go: it is unchanged, or the user saved it or let the changes go.
    bool mayReplaceProject();
    // Writes the project through a QSaveFile; reports "Saved %1." or "Could not save %1.".
    bool saveProject(const QString& path);
    // Runs body on a worker thread of its own, joined at the latest when the window goes.
    void startFileWorker(std::function<void()> body);
    void joinFileWorkers();
    // Worker threads: they read only their own snapshot and report to the window by queued calls.
    static void renderWorker(MainWindow* window, Vellophone_Studio::Profile profile,
                             std::shared_ptr<Project> project, QString path);
    static void uploadWorker(MainWindow* window, Vellophone_Studio::Profile profile, std::shared_ptr<Project> project,
                             float position);
    static void uploadLeadingPCM(MainWindow* window, const QByteArray& stream);
    // Queued onto the GUI thread from a worker.
    void postStatus(const QString& text);

    // Live MIDI (MainWindowMIDI.cpp). The channel a live key is meant for, or -1 when there is none.
    int liveChannel();
    // A take that is not empty becomes one edit command.
    void takeRecording();

    Ui::MainWindow* ui;
    FilesystemTreeView* filesystemTreeView;
    MdiArea* mdiArea;
    QSplitter* splitter;
    Application* _app;
    EditContext* _editContext;
    MIDIInput* midiInput;
    MIDIPoller midiPoller;
    ChannelsWidget* channelsWidget = nullptr;
    PlaylistWidget* playlistWidget = nullptr;
    ComposerWidget* composerWidget = nullptr;
    MdiSubWindow* channelsSubWindow = nullptr;
    MdiSubWindow* playlistSubWindow = nullptr;
    MdiSubWindow* composerSubWindow = nullptr;
    QMap<int, QList<MdiSubWindow*>> channelSubWindows;
    // The instrument editors among those windows, by the editor widget.
    QHash<const QWidget*, ChannelEditor> channelEditors;
    QList<MdiSubWindow*> shownSubWindows;
    SettingsDialog* settingsDialog = nullptr;
    ProjectInfoDialog* projectInfoDialog = nullptr;
    StyleDialog* styleDialog = nullptr;
    OPNImportDialog* opnImportDialog = nullptr;
    OPLImportDialog* oplImportDialog = nullptr;
    ROMBuilderDialog* romBuilderDialog = nullptr;
    SongMakerDialog* songMakerDialog = nullptr;
    Player* player = nullptr;
    FMGlobalsWidget* fmGlobalsWidget = nullptr;
    SSGGlobalsWidget* ssgGlobalsWidget = nullptr;
    MelodyGlobalsWidget* melodyGlobalsWidget = nullptr;
    PCMGlobalsWindow* pcmGlobalsWindow = nullptr;
    MIDIPadsDialog* midiPadsDialog = nullptr;
    MdiSubWindow* settingsSubWindow = nullptr;
    MdiSubWindow* projectInfoSubWindow = nullptr;
    MdiSubWindow* projectInfoScreenSubWindow = nullptr;
    MdiSubWindow* styleSubWindow = nullptr;
    MdiSubWindow* opnImportSubWindow = nullptr;
    MdiSubWindow* oplImportSubWindow = nullptr;
    MdiSubWindow* playerSubWindow = nullptr;
    MdiSubWindow* romBuilderSubWindow = nullptr;
    MdiSubWindow* songMakerSubWindow = nullptr;
    MdiSubWindow* fmGlobalsSubWindow = nullptr;
    MdiSubWindow* ssgGlobalsSubWindow = nullptr;
    MdiSubWindow* melodyGlobalsSubWindow = nullptr;
    MdiSubWindow* pcmGlobalsSubWindow = nullptr;
    FilesystemModel filesystemModel;
    SortFilterProxyModel sortFilterProxyModel;
    int selectedChannel = -1;
    QAction psgTemplateAction;
    QAction fm4TemplateAction;
    QAction fm4PSGTemplateAction;
    QAction ssgTemplateAction;
    QAction fm2TemplateAction;
    QAction fm2SSGTemplateAction;
    QAction fm2RhythmTemplateAction;
    QAction fm2RhythmSSGTemplateAction;
    QTimer frameTimer;
    QTimer countoffTimer;
    // Seconds of the count-off still to show.
    int countoffCounter = 3;
    // Per live key held down, the channel it sounds on: it goes off there, whatever is in front by then.
    QHash<int, int> liveKeyChannels;
    // What the last play compile could not play; shown when it finishes instead of "Ready.".
    QString compileReport;
    // The project's FM channels were silenced at the last update (OPLL channels beside them).
    bool fmSilenced = false;
    QList<QPointer<QThread>> fileWorkers;
    bool shown = false;
    bool firstShowPending = false;
};

#endif
