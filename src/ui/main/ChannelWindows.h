// The editor windows of the channels, listed under their channel's index, and the CommandHost the edit
// commands change the project through: every change of the channel list moves or closes these windows
// with their channels, so that no editor outlives or mistakes what it shows.
#ifndef CHANNELWINDOWS_H
#define CHANNELWINDOWS_H

#include "commands/CommandHost.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>

#include <functional>
#include <memory>

class Application;
class MainWindow;
class MdiSubWindow;
class PianoRollWidget;
class QMdiSubWindow;
class QWidget;

class ChannelWindows : public QObject, public CommandHost
{
    Q_OBJECT

public:
    ChannelWindows(MainWindow& window, Application* app);

    // CommandHost: refreshes and status go to the window.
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

    // Opens the instrument editor of the channel's type in place of every window the channel has. Also
    // for a tone channel, which has none, the index is remembered: it decides where a recording goes.
    void select(int index);
    int selected() const { return selectedChannel; }

    // A window lists itself under its channel's index; its closing takes it out of the list.
    void add(int index, MdiSubWindow* window);
    void windowClosed(MdiSubWindow* window);
    const QMap<int, QList<MdiSubWindow*>>& windows() const { return windowsByChannel; }
    // The channel whose window that is, or -1.
    int channelOf(const QMdiSubWindow* window) const;
    // Closes every editor window of the channel (they cannot outlive what they show).
    void close(int index);
    // Closes and deletes every window of every channel, for a new project or the window's end.
    void closeAll();

    // After a full update: closes the editors whose channel got other settings, refreshes those that show
    // more than their settings and names every window after its channel again.
    void refreshAll();
    // After a settings command: closes what is stale and shows every editor's settings again.
    void refreshEditors();
    // Each piano roll among the windows.
    void forEachRoll(const std::function<void(PianoRollWidget* roll)>& action) const;

private:
    // A channel's instrument editor, as select opens it.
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
    // The title of a channel editor's sub-window names the channel and the kind of editor.
    QString editorKind(const QWidget* editor) const;

    MainWindow& mainWindow;
    Application* app;
    QMap<int, QList<MdiSubWindow*>> windowsByChannel;
    // The instrument editors among those windows, by the editor widget.
    QHash<const QWidget*, ChannelEditor> editors;
    int selectedChannel = -1;
};

#endif
