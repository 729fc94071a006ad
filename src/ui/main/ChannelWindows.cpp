/*
 * Opens instrument editors for channels and carries out the edit commands' changes while keeping a
 * table of windows by channel index in step. select() builds an editor, wraps it in a sub-window
 * and records it twice: in editors by its widget, and through add() in windowsByChannel by its
 * channel. A closing window signals windowClosed(), which undoes both records. Piano rolls are
 * listed by channel too but have no entry in editors, so the refresh code treats them separately.
 * Code that shifts channel indices has to shift the keys of windowsByChannel in the same step.
 */
#include "ui/main/ChannelWindows.h"

#include "device/Application.h"
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "ui/fm/OPNWidgetWindow.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/opl/MelodyWidget.h"
#include "ui/opl/RhythmWidget.h"
#include "ui/pcm/PCMWidgetWindow.h"
#include "ui/pianoroll/PianoRollWidget.h"
#include "ui/psg/NoiseWidget.h"
#include "ui/psg/SSGWidget.h"
#include "ui/rack/ChannelsWidget.h"

#include <QLayout>
#include <QScrollArea>

#include <algorithm>
#include <functional>

ChannelWindows::ChannelWindows(MainWindow& window, Application* app)
    : QObject(&window)
    , mainWindow(window)
    , app(app)
{
}

// Opening and closing.

void ChannelWindows::select(int index)
{
    // Stored before the range check, so an index such as -1 clears the selection and still returns
    // without opening anything.
    selectedChannel = index;
    if (index < 0 || index >= channels())
        return;
    ChannelEditor editor = createChannelEditor(index);
    // Returning before close() means that a channel whose type has no editor keeps the windows it
    // already has.
    if (!editor.widget)
        return;

    MdiArea* mdiArea = mainWindow.area();
    // The new sub-window is not listed until add() further down, so the close(index) below reaches
    // the older windows and not this one.
    auto* subWindow = new MdiSubWindow(mdiArea);
    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    // Opening a channel's editor leaves exactly one window for the channel.
    close(index);

    const QString title = QStringLiteral("%1: %2").arg(app->project().getChannel(index).name(), editor.kind);
    editor.widget->setWindowTitle(title);
    subWindow->setWidget(editor.widget);
    subWindow->setWindowTitle(title);
    // In windows the editor keeps its own size (the compact ones their smallest); in tabs it fills the area.
    const bool fixed = mdiArea->viewMode() == QMdiArea::SubWindowView;
    if (editor.sizeToHint) {
        // The resize has to come first: setFixedSize() then freezes the size just reached, not the
        // one the window was created with.
        subWindow->resize(subWindow->minimumSizeHint());
        if (fixed)
            subWindow->setFixedSize(subWindow->size());
    } else if (fixed) {
        // The layout now holds the sub-window at its size hint, so the user cannot drag it larger
        // or smaller, yet it still follows when the hint changes.
        subWindow->layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
    // The rack's rows stay free for the next channel.
    if (ChannelsWidget* rack = mainWindow.channelRack())
        MdiArea::openBeside(subWindow, rack->rowsArea());
    // The stored copy shares ownership of the settings, while its refresh function holds a bare
    // pointer to the widget. The entry must therefore go before the widget is destroyed, which
    // windowClosed() sees to.
    editors.insert(editor.widget, editor);
    add(index, subWindow);
    mdiArea->addSubWindow(subWindow, Qt::WindowFlags());
    subWindow->show();
    mdiArea->setActiveSubWindow(subWindow);
}

ChannelWindows::ChannelEditor ChannelWindows::createChannelEditor(int index)
{
    Channel& channel = app->project().getChannel(index);
    ChannelEditor editor;
    // The shared handle is taken once and the widgets below get the raw pointer from it, so what
    // they edit lives at least as long as this record. The static_casts rely on the channel's type
    // always matching the class of its settings.
    editor.settings = channel.settingsHandle();
    switch (channel.type()) {
    case Channel::FM: {
        auto* window = new OPNWidgetWindow(&mainWindow, mainWindow.editContext());
        window->setSettings(static_cast<FMChannelSettings*>(editor.settings.get()));
        // The keyboard auditions this editor's channel: its window is the active one while the key sounds,
        // even when the click reached the keyboard without activating it.
        connect(window, &OPNWidgetWindow::keyPressed, this, [this, window](int key, int velocity) {
            // The parent is looked up at each key press because it changes: the editor is created
            // under the main window, and setWidget() in select() later moves it into its
            // sub-window. Activation precedes the note because LiveInput picks a key's channel
            // from the active sub-window.
            if (auto* subWindow = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
                mainWindow.area()->setActiveSubWindow(subWindow);
            mainWindow.keyOnWithSync(key, velocity);
        });
        connect(window, &OPNWidgetWindow::keyReleased, &mainWindow, &MainWindow::keyOffWithSync);
        editor.widget = window;
        editor.kind = tr("FM");
        editor.refresh = [window] { window->doUpdate(); };
        break;
    }
    case Channel::NOISE: {
        auto* noise = new NoiseWidget(nullptr, mainWindow.editContext());
        noise->setSettings(static_cast<NoiseChannelSettings*>(editor.settings.get()));
        editor.widget = noise;
        editor.kind = tr("Noise");
        editor.refresh = [noise] { noise->doUpdate(); };
        break;
    }
    case Channel::SSG: {
        auto* ssg = new SSGWidget(nullptr, mainWindow.editContext());
        ssg->setSettings(static_cast<SSGChannelSettings*>(editor.settings.get()));
        editor.widget = ssg;
        editor.kind = tr("SSG");
        editor.refresh = [ssg] { ssg->doUpdate(); };
        break;
    }
    case Channel::MELODY: {
        auto* melody = new MelodyWidget(nullptr, mainWindow.editContext());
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
        auto* rhythm = new RhythmWidget(nullptr, mainWindow.editContext());
        rhythm->setSettings(static_cast<RhythmChannelSettings*>(editor.settings.get()));
        editor.widget = rhythm;
        editor.kind = tr("Rhythm");
        editor.refresh = [rhythm] { rhythm->doUpdate(); };
        editor.sizeToHint = true;
        break;
    }
    case Channel::PCM: {
        auto* pcm = new PCMWidgetWindow(nullptr, mainWindow.editContext());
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

void ChannelWindows::add(int index, MdiSubWindow* window)
{
    windowsByChannel[index].append(window);
    // The lambda captures the window and not the index, since the channel may have moved to
    // another index by the time the window closes.
    connect(window, &MdiSubWindow::closed, this, [this, window] { windowClosed(window); });
}

void ChannelWindows::windowClosed(MdiSubWindow* window)
{
    // The entry is found through the window's widget, so the widget must still be in place when
    // closed is emitted. All lists are searched because the window's present index is not known
    // here; an emptied list stays in the map under its key.
    editors.remove(window->widget());
    for (QList<MdiSubWindow*>& windows : windowsByChannel)
        windows.removeAll(window);
}

int ChannelWindows::channelOf(const QMdiSubWindow* window) const
{
    if (!window)
        return -1;
    for (auto it = windowsByChannel.cbegin(); it != windowsByChannel.cend(); ++it) {
        // A plain pointer search lets a QMdiSubWindow be compared with the listed MdiSubWindow
        // pointers without a cast. A window of another kind, such as the playlist's, is simply not
        // found.
        if (std::find(it.value().cbegin(), it.value().cend(), window) != it.value().cend())
            return it.key();
    }
    return -1;
}

void ChannelWindows::close(int index)
{
    // Each close takes the window out of the list: walk a copy.
    const QList<MdiSubWindow*> windows = windowsByChannel.value(index);
    for (MdiSubWindow* window : windows)
        window->close();
}

void ChannelWindows::closeAll()
{
    // Closing a window shrinks the very lists it is listed in: walk a copy.
    const QMap<int, QList<MdiSubWindow*>> editorWindows = windowsByChannel;
    // close() lets windowClosed() drop the records while the widget still exists. The delete then
    // destroys the window at once, where WA_DeleteOnClose alone would leave that to the event
    // loop; Qt discards a deferred deletion whose object is already gone.
    for (const QList<MdiSubWindow*>& windows : editorWindows) {
        for (MdiSubWindow* window : windows) {
            window->close();
            delete window;
        }
    }
    windowsByChannel.clear();
}

// Refresh.

void ChannelWindows::closeStaleChannelEditors()
{
    const Project& song = app->project();
    // Closing changes the map being walked, so the stale windows are gathered first and closed
    // after the loop.
    QList<MdiSubWindow*> stale;
    for (auto it = windowsByChannel.cbegin(); it != windowsByChannel.cend(); ++it) {
        const bool channelExists = it.key() >= 0 && it.key() < song.channelCount();
        for (MdiSubWindow* window : it.value()) {
            auto editor = editors.constFind(window->widget());
            if (editor == editors.cend())
                continue;
            // The settings are compared by address, not by content. Because the editor keeps its
            // own settings alive, new settings can never turn up at the same address and pass for
            // the old ones. With 5 channels, key 5 fails channelExists, and the short circuit
            // keeps getChannel(5) from being called.
            if (!channelExists || song.getChannel(it.key()).settings() != editor->settings.get())
                stale.append(window);
        }
    }
    for (MdiSubWindow* window : stale)
        window->close();
}

void ChannelWindows::refreshAll()
{
    closeStaleChannelEditors();
    const Project& song = app->project();
    for (auto it = windowsByChannel.cbegin(); it != windowsByChannel.cend(); ++it) {
        // Stale editors are closed by now, but a piano roll has no entry in editors and may still
        // be listed under an index past the last channel; there is no name to give it.
        if (it.key() < 0 || it.key() >= song.channelCount())
            continue;
        for (MdiSubWindow* window : it.value()) {
            const auto editor = editors.constFind(window->widget());
            if (editor != editors.cend() && editor->refreshOnUpdate && editor->refresh)
                editor->refresh();
            window->setWindowTitle(
                QStringLiteral("%1: %2").arg(song.getChannel(it.key()).name(), editorKind(window->widget())));
        }
    }
}

void ChannelWindows::refreshEditors()
{
    // Stale editors go first, or the loop would refresh widgets whose settings the channel no
    // longer uses.
    closeStaleChannelEditors();
    for (const QList<MdiSubWindow*>& windows : std::as_const(windowsByChannel)) {
        for (MdiSubWindow* window : windows) {
            const auto editor = editors.constFind(window->widget());
            if (editor != editors.cend() && editor->refresh)
                editor->refresh();
        }
    }
}

// The lists are walked directly, without a copy, so action must not open or close channel windows.
void ChannelWindows::forEachRoll(const std::function<void(PianoRollWidget*)>& action) const
{
    for (const QList<MdiSubWindow*>& windows : windowsByChannel) {
        for (MdiSubWindow* subWindow : windows) {
            if (auto* roll = qobject_cast<PianoRollWidget*>(subWindow->widget()))
                action(roll);
        }
    }
}

QString ChannelWindows::editorKind(const QWidget* editor) const
{
    // Rolls are recognised by class because editors does not hold them. A null or unlisted widget
    // falls through to the general name.
    if (qobject_cast<const PianoRollWidget*>(editor))
        return tr("Piano Roll");
    const auto found = editors.constFind(editor);
    return found != editors.cend() ? found->kind : tr("Window");
}

// The operations of the edit commands.

Project& ChannelWindows::project()
{
    return app->project();
}

Vellophone* ChannelWindows::vellophone()
{
    return app->vellophone();
}

void ChannelWindows::doUpdate()
{
    mainWindow.doUpdate();
}

void ChannelWindows::channelSettingsUpdated()
{
    mainWindow.channelSettingsUpdated();
}

void ChannelWindows::setStatusMessage(const QString& text)
{
    mainWindow.setStatusMessage(text);
}

int ChannelWindows::channels() const
{
    return app->project().channelCount();
}

void ChannelWindows::moveChannelUp(int index)
{
    if (index <= 0 || index >= channels())
        return;
    ChannelsWidget* rack = mainWindow.channelRack();
    // The rack's selection follows its channel.
    const int selected = rack ? rack->selected() : -1;
    app->project().moveChannelUp(index);
    // The operator[] creates an empty list for a channel without windows, so the swap works when
    // one side or both have none. Titles need no change, since the windows travel with their
    // channel and its name.
    std::swap(windowsByChannel[index], windowsByChannel[index - 1]);
    if (!rack)
        return;
    rack->update(index);
    rack->update(index - 1);
    // Moving channel 3 up while 3 is selected selects 2; if 2 was selected, its channel is now at
    // 3 and the selection follows there. Other selections keep their index.
    if (selected == index)
        rack->select(index - 1);
    else if (selected == index - 1)
        rack->select(index);
}

void ChannelWindows::moveChannelDown(int index)
{
    // Also covers an empty project: channels() - 1 is then -1, and an index of 0 or more is turned
    // away.
    if (index < 0 || index >= channels() - 1)
        return;
    ChannelsWidget* rack = mainWindow.channelRack();
    const int selected = rack ? rack->selected() : -1;
    app->project().moveChannelDown(index);
    std::swap(windowsByChannel[index], windowsByChannel[index + 1]);
    if (!rack)
        return;
    rack->update(index);
    rack->update(index + 1);
    if (selected == index)
        rack->select(index + 1);
    else if (selected == index + 1)
        rack->select(index);
}

Channel ChannelWindows::deleteChannel(int index, ChannelTracks* tracks)
{
    // The project shrinks first, so channels() below is already the new count, while
    // windowsByChannel still uses the old indices until the loop at the end.
    Channel removed = deleteChannelInProject(app->project(), index, tracks);
    if (ChannelsWidget* rack = mainWindow.channelRack()) {
        rack->remove(index);
        // The channel that moved into the place becomes the active one.
        if (rack->activeChannel() == index && index < channels())
            rack->select(index);
    }
    // Must run before the keys shift: index still lists the removed channel's windows here, and
    // afterwards it would list those of its successor.
    close(index);
    windowsByChannel.remove(index);
    // The windows of the later channels move down with their channels.
    const QList<int> keys = windowsByChannel.keys();
    // QMap returns its keys in ascending order, so the place below is free at each step. After
    // deleting channel 1, windows under 2 and 3 go 2 to 1, then 3 to 2; the other way round, 3
    // would overwrite the list under 2.
    for (int key : keys) {
        if (key > index)
            windowsByChannel.insert(key - 1, windowsByChannel.take(key));
    }
    return removed;
}

void ChannelWindows::addChannel(int index, const Channel& channel, const ChannelTracks& tracks)
{
    app->project().addChannel(index, channel, tracks);
    if (ChannelsWidget* rack = mainWindow.channelRack())
        rack->add(index);
    // Shifting up needs the highest key first. Inserting at 1 with windows under 1 and 2 moves 2
    // to 3, then 1 to 2; in ascending order, 1 would overwrite the list under 2.
    QList<int> keys = windowsByChannel.keys();
    std::sort(keys.begin(), keys.end(), std::greater<int>());
    for (int key : keys) {
        if (key >= index)
            windowsByChannel.insert(key + 1, windowsByChannel.take(key));
    }
}

void ChannelWindows::addChannel()
{
    // The new channel is taken to be the last one, so no window changes its index and the map
    // stays as it is.
    app->project().addChannel();
    if (ChannelsWidget* rack = mainWindow.channelRack())
        rack->add(channels() - 1);
}

int ChannelWindows::getChannelVolume(int index)
{
    return app->project().getChannel(index).settings()->volume();
}

void ChannelWindows::setChannelVolume(int index, int volume)
{
    // The volume takes one path or the other, through the rack if it is open and otherwise
    // straight into the settings; followProject() runs in both cases.
    if (ChannelsWidget* rack = mainWindow.channelRack())
        rack->setVolume(index, volume);
    else
        app->project().getChannel(index).settings()->setVolume(volume);
    app->followProject();
}

void ChannelWindows::setChannelType(int index, Channel::Type type, const std::shared_ptr<ChannelSettings>& settings,
                                    TrackSettingsChanges* removed)
{
    // Editors of the old type cannot show the new settings.
    close(index);
    // The replaced settings go to the caller's side through removed, and the closing above takes
    // the channel's piano rolls along with its instrument editor.
    setChannelTypeInProject(app->project(), index, type, settings, removed);
    doUpdate();
}

void ChannelWindows::movePatternUp(int index)
{
    // Windows are listed by channel and not by pattern, so the pattern operations leave
    // windowsByChannel alone and just ask for a full update once the project has changed.
    app->project().movePatternUp(index);
    doUpdate();
}

void ChannelWindows::movePatternDown(int index)
{
    app->project().movePatternDown(index);
    doUpdate();
}

Pattern* ChannelWindows::deletePattern(int index, QList<Playlist::Item*>& items)
{
    Pattern* pattern = deletePatternInProject(app->project(), index, items);
    doUpdate();
    return pattern;
}

void ChannelWindows::insertPattern(int index, Pattern* pattern, const QList<Playlist::Item*>& items)
{
    insertPatternInProject(app->project(), index, pattern, items);
    doUpdate();
}
