#include "ui/main/LiveInput.h"

#include "commands/ChannelCommands.h"
#include "commands/ChannelLoadingCommands.h"
#include "commands/NoteCommands.h"
#include "device/Application.h"
#include "midi/MIDIInput.h"
#include "model/ChannelSettings.h"
#include "model/LoadCheck.h"
#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Track.h"
#include "settings/VellophoneStudio.h"
#include "ui/fm/OPNWidgetWindow.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/midi/MIDIPadsDialog.h"
#include "ui/playlist/PlaylistWidget.h"
#include "ui/pianoroll/PianoRollWidget.h"
#include "ui/rack/ChannelsWidget.h"

#include <QSettings>

#include <algorithm>
#include <optional>

namespace {

// MIDI status bytes, compared whole: notes and bends count on channel 1 only, drum pads on channel 10.
constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kPadOff = 0x89;
constexpr int kPadOn = 0x99;
constexpr int kPitchBend = 0xE0;
constexpr int kDataMask = 0x7F;
constexpr int kHighestVelocity = 100;
constexpr int kHighestBend = (1 << 14) - 1;
constexpr int kCountoffSeconds = 3;
constexpr int kCountoffStepMs = 1000;

// The key a drum pad plays on a PCM channel, if any. Pads play the channel's samples in the order of their
// keys, whatever note the pad sends.
std::optional<int> padKey(const Channel& channel, int pad)
{
    if (pad < 0 || channel.type() != Channel::PCM)
        return std::nullopt;
    const QList<int> keys = static_cast<const PCMChannelSettings*>(channel.settings())->keySampleMappings().keys();
    if (pad >= keys.size())
        return std::nullopt;
    return keys.at(pad);
}

// The pad list: hexadecimal note numbers separated by ","; what does not parse counts as note 0.
QList<int> padNotes()
{
    const QSettings settings(Vellophone_Studio::Organization, Vellophone_Studio::Application);
    const QStringList parts = settings.value(QStringLiteral("midiPads"), QString()).toString().split(QLatin1Char(','));
    QList<int> notes;
    notes.reserve(parts.size());
    for (const QString& part : parts) {
        bool ok = false;
        const int note = part.toInt(&ok, 16);
        notes.append(ok ? note : 0);
    }
    return notes;
}

} // namespace

LiveInput::LiveInput(MainWindow& window, Application* app)
    : QObject(&window)
    , mainWindow(window)
    , app(app)
    , midiInput(MIDIInput::instance())
{
    midiInput->init();
    connect(&midiPoller, &MIDIPoller::receivedMessage, this, &LiveInput::handleMIDIMessage);
    connect(&midiPoller, &MIDIPoller::sync, this, &LiveInput::handleMIDISync);
    countoffTimer.setSingleShot(true);
    connect(&countoffTimer, &QTimer::timeout, this, &LiveInput::countoffTimeout);
}

LiveInput::~LiveInput()
{
    closeInput();
}

void LiveInput::closeInput()
{
    if (!midiInput)
        return;
    stopPoller();
    MIDIInput::destroy();
    midiInput = nullptr;
}

void LiveInput::stopPoller()
{
    // Joined without a time limit: no message is read while the input changes or after it closes.
    midiPoller.stop();
    midiPoller.quit();
    midiPoller.wait();
}

void LiveInput::start()
{
    midiPoller.start(QThread::InheritPriority);
}

void LiveInput::setMIDIDevice(int device)
{
    if (!midiInput)
        return;
    stopPoller();
    midiInput->setDevice(device);
    midiPoller.start(QThread::InheritPriority);
}

void LiveInput::cancelCountoff()
{
    countoffTimer.stop();
    countoffCounter = kCountoffSeconds;
}

void LiveInput::handleMIDIMessage(long msg)
{
    const int status = int(msg & 0xFF);
    const int data1 = int((msg >> 8) & kDataMask);
    const int data2 = int((msg >> 16) & kDataMask);
    switch (status) {
    case kNoteOff:
        keyOff(data1);
        break;
    case kNoteOn:
        // A note-on of velocity 0 is MIDI's note-off.
        if (data2 == 0)
            keyOff(data1);
        else
            keyOn(data1, std::min(data2, kHighestVelocity));
        break;
    case kPadOn:
        if (midiPadsDialog) {
            if (data2 != 0)
                midiPadsDialog->pad(quint8(data1));
        } else {
            const int pad = padNotes().indexOf(data1);
            if (pad < 0)
                break;
            if (data2 == 0)
                padOff(pad);
            else
                padOn(pad, std::min(data2, kHighestVelocity));
        }
        break;
    case kPadOff:
        if (!midiPadsDialog) {
            const int pad = padNotes().indexOf(data1);
            if (pad >= 0)
                padOff(pad);
        }
        break;
    case kPitchBend:
        pitchChange((data2 << 7) | data1);
        break;
    default:
        break;
    }
}

void LiveInput::handleMIDISync()
{
    app->midiSync();
}

int LiveInput::liveChannel()
{
    const int count = app->project().channelCount();
    if (count == 0)
        return -1;
    // Played on a channel's editor or piano roll, a key sounds that channel's instrument.
    const int shown = mainWindow.channelWindowsHost().channelOf(mainWindow.area()->activeSubWindow());
    if (shown >= 0 && shown < count)
        return shown;
    // Otherwise the channel rack's active channel; with the rack closed a key has nowhere to go.
    const ChannelsWidget* rack = mainWindow.channelRack();
    if (!rack)
        return -1;
    const int index = std::max(rack->activeChannel(), 0);
    return index < count ? index : -1;
}

void LiveInput::sayIfUnheard()
{
    if (app->keysUnheard())
        mainWindow.setStatusMessage(app->unheardText());
}

void LiveInput::keyOn(int key, int velocity)
{
    sayIfUnheard();
    // Keys played while a piano roll is in front sound on its channel, with the settings it edits.
    if (PianoRollWidget* roll = mainWindow.activePianoRoll(); roll && roll->track() && roll->currentSettings()) {
        roll->pressKey(key);
        liveKeyChannels.insert(key, roll->channel());
        app->keyOn(app->project().getChannel(roll->channel()), *roll->currentSettings(), key, velocity);
        return;
    }
    const int index = liveChannel();
    if (index < 0)
        return;
    liveKeyChannels.insert(key, index);
    // The channel's FM editor in front shows the key held on its keyboard.
    if (auto* active = qobject_cast<MdiSubWindow*>(mainWindow.area()->activeSubWindow());
        active && mainWindow.channelWindows().value(index).contains(active)) {
        if (auto* editor = qobject_cast<OPNWidgetWindow*>(active->widget()))
            editor->pressKey(key);
    }
    app->keyOn(app->project().getChannel(index), key, velocity);
}

void LiveInput::keyOff(int key)
{
    // The window in front may have changed while the key was down: every keyboard that can show it held
    // lets it go, and the device lets it go whichever channel it sounded on.
    for (const QList<MdiSubWindow*>& windows : mainWindow.channelWindows()) {
        for (MdiSubWindow* window : windows) {
            if (auto* editor = qobject_cast<OPNWidgetWindow*>(window->widget()))
                editor->releaseKey(key);
            else if (auto* roll = qobject_cast<PianoRollWidget*>(window->widget()))
                roll->releaseKey(key);
        }
    }
    // A channel moved or deleted while the key was down leaves the key to the channel in front.
    const int sounded = liveKeyChannels.value(key, -1);
    liveKeyChannels.remove(key);
    const int index = sounded >= 0 && sounded < app->project().channelCount() ? sounded : liveChannel();
    if (index < 0)
        return;
    app->keyOff(app->project().getChannel(index), key);
}

void LiveInput::keyOnWithSync(int key, int velocity)
{
    keyOn(key, velocity);
    handleMIDISync();
}

void LiveInput::keyOffWithSync(int key)
{
    keyOff(key);
    handleMIDISync();
}

void LiveInput::padOn(int pad, int velocity)
{
    sayIfUnheard();
    const int index = liveChannel();
    if (index < 0)
        return;
    const Channel& channel = app->project().getChannel(index);
    if (const std::optional<int> key = padKey(channel, pad))
        app->keyOn(channel, *key, velocity);
}

void LiveInput::padOff(int pad)
{
    const int index = liveChannel();
    if (index < 0)
        return;
    const Channel& channel = app->project().getChannel(index);
    if (const std::optional<int> key = padKey(channel, pad))
        app->keyOff(channel, *key);
}

void LiveInput::pitchChange(int pitch)
{
    const int index = liveChannel();
    if (index < 0)
        return;
    const Channel& channel = app->project().getChannel(index);
    const float bend = float(double(std::clamp(pitch, 0, kHighestBend)) / kHighestBend * 2.0 - 1.0);
    if (channel.type() == Channel::PCM)
        return;
    app->pitchChange(index, bend, channel.settings()->pitchRange());
}

void LiveInput::showPadsDialog()
{
    if (midiPadsDialog)
        return;
    midiPadsDialog = new MIDIPadsDialog(nullptr);
    connect(midiPadsDialog, &QDialog::accepted, this, &LiveInput::storeMIDIPads);
    midiPadsDialog->exec();
    delete midiPadsDialog;
    midiPadsDialog = nullptr;
}

void LiveInput::storeMIDIPads()
{
    if (!midiPadsDialog)
        return;
    QSettings settings(Vellophone_Studio::Organization, Vellophone_Studio::Application);
    settings.setValue(QStringLiteral("midiPads"), midiPadsDialog->setting());
}

void LiveInput::countoffTimeout()
{
    if (countoffCounter != 0) {
        mainWindow.setStatusMessage(QString::number(countoffCounter));
        --countoffCounter;
        countoffTimer.start(kCountoffStepMs);
        return;
    }
    countoffCounter = kCountoffSeconds;
    app->record();
    // The take records unheard without an output: the status says so instead.
    mainWindow.setStatusMessage(app->keysUnheard() ? app->unheardText() : tr("Ready."));

    // With two devices the song plays on the first while the live keys sound on the second; with one,
    // recording runs against the record clock alone.
    const QSettings settings(Vellophone_Studio::Organization, Vellophone_Studio::Application);
    if (settings.value(Vellophone_Studio::NumberOfVellophonesKey, 1).toInt() != 2)
        return;
    if (app->paused()) {
        app->play();
        return;
    }
    // What plays is what the window in front shows: the playlist's loop in song mode, the piano roll's
    // loop in pattern mode; a song without patterns or a roll over an empty pattern plays nothing.
    const Project& song = app->project();
    QMdiSubWindow* active = mainWindow.ensuredActiveSubWindow();
    const QWidget* front = active ? active->widget() : nullptr;
    const PlaylistWidget* playlistWidget = mainWindow.playlist();
    if (song.playMode() == Project::SONG && playlistWidget && front == playlistWidget) {
        if (song.patterns().isEmpty())
            return;
        if (playlistWidget->hasLoop()) {
            app->play(playlistWidget->loopStart(), playlistWidget->loopEnd());
            return;
        }
    }
    if (song.playMode() == Project::PATTERN) {
        if (const auto* roll = qobject_cast<const PianoRollWidget*>(front)) {
            if (!roll->pattern() || roll->pattern()->tracks().isEmpty())
                return;
            if (mainWindow.playPianoRollLoop(active))
                return;
        }
    }
    app->play();
}

void LiveInput::takeRecording()
{
    const Track& take = app->recording();
    if (take.empty())
        return;
    Project& song = app->project();
    // The commands take the recorded objects themselves over.
    const QList<Track::Item*> items = take.items();
    const QList<Track::PitchChange*> pitchChanges = take.pitchChanges();
    int selectedChannel = mainWindow.selectedChannel();
    const bool selected = selectedChannel >= 0 && selectedChannel < song.channelCount();
    // A full project has no room for the take's own channel: it goes into the last one instead of being
    // thrown away, and the status says where.
    const bool full = !selected && song.channelCount() >= LoadCheck::kMaxChannels;
    if (full)
        selectedChannel = song.channelCount() - 1;
    if (!selected && !full) {
        app->undoStack()->push(new AddTrackCommand(&mainWindow, items, pitchChanges, tr("Recording")));
        song.getFrontPattern()->getTrack(song.channelCount() - 1)->usePianoRoll();
    } else {
        if (full)
            mainWindow.setStatusMessage(tr("%1 The recording went into channel %2.")
                                         .arg(channelCeilingText())
                                         .arg(selectedChannel + 1));
        Track& track = *song.getFrontPattern()->getTrack(selectedChannel);
        app->undoStack()->push(new AddTrackItemsCommand(&mainWindow, track, 0.0f, items, pitchChanges, false));
        track.usePianoRoll();
    }
    app->clearRecording();
}
