/*
 * Edits one track of one pattern: it mirrors the track's notes and settings changes into lists for
 * the timeline, and turns what the timeline, lanes, menus and dialogs report into undo commands.
 * setTrack() binds it to the track. After that, moves of the undo stack's index and full
 * doUpdate() calls run syncWithModel(), which refreshes the mirrors or, when the track is gone,
 * lets go of it and closes the window. The drag, the context menu and the settings editor hold
 * pointers into the model, so these are dropped or checked when it changes.
 */
#include "ui/pianoroll/PianoRollWidget.h"

#include "ui_PianoRollWidget.h"

#include "commands/CommandHost.h"
#include "commands/NoteCommands.h"
#include "commands/ProjectCommands.h"
#include "commands/TrackChangeCommands.h"
#include "device/Application.h"
#include "midi/MIDI.h"
#include "midi/MIDIFile.h"
#include "midi/MIDIHeader.h"
#include "midi/MIDITrack.h"
#include "model/BSON.h"
#include "model/ChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/SafeFile.h"
#include "ui/common/EditContext.h"
#include "ui/common/SaveFileDialog.h"
#include "ui/pianoroll/NoteDragCommand.h"
#include "ui/pianoroll/PianoRollKeysWidget.h"
#include "ui/pianoroll/PianoRollPitchWidget.h"
#include "ui/pianoroll/PianoRollQuantizationDivisionDialog.h"
#include "ui/pianoroll/PianoRollVelocitiesWidget.h"
#include "ui/pianoroll/PianoRollVelocityDialog.h"
#include "ui/pianoroll/SettingsChangeWidget.h"
#include "ui/timeline/GanttEditorWidget.h"
#include "ui/timeline/GanttLists.h"
#include "ui/timeline/GanttWidget.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPainter>
#include <QStyleOption>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

// Geometry of the timeline: a cell is 16 pixels wide and a quarter of a beat long, so one beat
// takes 64 pixels.
constexpr int kRowHeight = 14;
constexpr int kCellWidth = 16;
constexpr float kCellBeats = 0.25f;
// Ticks per quarter note of saved MIDI files.
constexpr int kMIDIDivision = 480;
// copy() writes this format, and paste() ignores a clipboard that does not offer it.
const char* const kClipboardFormat = "application/bson";

} // namespace

// The context may be null. The roll then plays no keys and follows neither the undo stack nor
// project changes.
PianoRollWidget::PianoRollWidget(QWidget* parent, EditContext* context)
    : QMainWindow(parent)
    , EditContextUser(context)
    , ui(std::make_unique<Ui::PianoRollWidget>())
    , m_keys(new PianoRollKeysWidget(nullptr, context))
    , m_velocities(new PianoRollVelocitiesWidget(nullptr))
    , m_contextMenu(tr("Context menu"))
    , m_velocityAction(new QAction(tr("Velocity"), &m_contextMenu))
    , m_velocityDialog(new PianoRollVelocityDialog(this))
    , m_divisionDialog(new PianoRollQuantizationDivisionDialog(this))
{
    m_velocities->setEditContext(context);
    ui->setupUi(this);
    ui->settingsChangeWidget->setEditContext(context);

    ui->actionCopy->setShortcut(QKeySequence::Copy);
    ui->actionPaste->setShortcut(QKeySequence::Paste);
    ui->actionSelectAll->setShortcut(QKeySequence::SelectAll);
    ui->actionDelete->setShortcut(QKeySequence(QStringLiteral("Del")));
    ui->actionQuantizeKeyOn->setShortcut(QKeySequence(QStringLiteral("Ctrl+[")));
    ui->actionQuantizeKeyOnAndDuration->setShortcut(QKeySequence(QStringLiteral("Ctrl+]")));
    ui->actionSetDivision->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));

    GanttWidget* gantt = ui->ganttWidget;
    gantt->setLeftWidget(m_keys);
    gantt->addBottomWidget(m_velocities, tr("Note velocities"));
    // A row number is used directly as a key number by the handlers below, so a change to the row
    // layout must keep that match.
    gantt->setParameters(PianoRoll::kRows, kRowHeight, kCellWidth, kCellBeats);
    gantt->invertRows(true);
    gantt->setItemsResizable(true);
    gantt->setItemsMovableX(true);
    gantt->setItemsMovableY(true);
    gantt->scrollVertically(0.25f);
    showBeatsPerBar();
    // Twelve rows make an octave.
    gantt->setRowMajors({12});
    // m_items and m_markers are members that are refilled in place, so the addresses handed out
    // here stay valid when the track's content changes.
    gantt->setItems(&m_items);
    gantt->addMarkers(&m_markers);
    gantt->setPositionFunction([this] { return positionFunction(); });
    // A press on the editing area begins a new drag: what the last one did stays its own undo step.
    gantt->editorWidget()->installEventFilter(this);

    m_contextMenu.addAction(m_velocityAction);
    setAcceptDrops(true);

    connect(ui->actionNew, &QAction::triggered, this, &PianoRollWidget::newTriggered);
    connect(ui->actionOpen, &QAction::triggered, this, &PianoRollWidget::openTriggered);
    connect(ui->actionSave, &QAction::triggered, this, &PianoRollWidget::saveTriggered);
    connect(ui->actionClose, &QAction::triggered, this, &QWidget::close);
    connect(ui->actionCopy, &QAction::triggered, this, &PianoRollWidget::copy);
    connect(ui->actionPaste, &QAction::triggered, this, &PianoRollWidget::paste);
    connect(ui->actionSelectAll, &QAction::triggered, this, &PianoRollWidget::selectAll);
    connect(ui->actionDelete, &QAction::triggered, this, &PianoRollWidget::deleteTriggered);
    connect(ui->actionSetDivision, &QAction::triggered, this, &PianoRollWidget::quantizeDivisionTriggered);
    connect(ui->actionQuantizeKeyOn, &QAction::triggered, this, &PianoRollWidget::quantizeKeyOn);
    connect(ui->actionQuantizeKeyOnAndDuration, &QAction::triggered, this,
            &PianoRollWidget::quantizeKeyOnAndDuration);
    connect(m_velocityAction, &QAction::triggered, this, &PianoRollWidget::velocityTriggered);

    connect(gantt, &GanttWidget::headerClicked, this, &PianoRollWidget::ganttHeaderClicked);
    connect(gantt, &GanttWidget::markerClicked, this, &PianoRollWidget::ganttMarkerClicked);
    connect(gantt, &GanttWidget::editorClicked, this, &PianoRollWidget::ganttEditorClicked);
    connect(gantt, &GanttWidget::itemChanged, this, &PianoRollWidget::ganttItemChanged);
    // A drag step reports every selected note on its own: the roll repaints once after the last of them.
    connect(gantt, &GanttWidget::itemChangesDone, this, &PianoRollWidget::repaintNotes);
    connect(gantt, &GanttWidget::itemReleased, this, &PianoRollWidget::ganttItemReleased);
    connect(gantt, &GanttWidget::contextMenuRequested, this, &PianoRollWidget::contextMenuRequested);
    connect(m_keys, &PianoRollKeysWidget::keyOn, this, &PianoRollWidget::keyOn);
    connect(m_keys, &PianoRollKeysWidget::keyOff, this, &PianoRollWidget::keyOff);
    connect(ui->settingsChangeWidget, &SettingsChangeWidget::keyOn, this, &PianoRollWidget::keyOn);
    connect(ui->settingsChangeWidget, &SettingsChangeWidget::keyOff, this, &PianoRollWidget::keyOff);
    connect(ui->settingsChangeWidget, &SettingsChangeWidget::removeClicked, this,
            &PianoRollWidget::removeButtonClicked);
    connect(ui->settingsChangeWidget, &SettingsChangeWidget::doneClicked, this, &PianoRollWidget::doneButtonClicked);
    connect(m_velocityDialog, &QDialog::accepted, this, &PianoRollWidget::velocityDialogAccepted);
    // quantize() reads the denominator straight from the dialog, so a cancelled dialog must be put
    // back to the value that quantizeDivisionTriggered() remembered. Otherwise the rejected number
    // would still set the grid.
    connect(m_divisionDialog, &QDialog::finished, this, [this](int result) {
        if (result != QDialog::Accepted)
            m_divisionDialog->setDenominator(m_rememberedDivision);
    });
    // Undo and redo from anywhere can take notes and changes out of the track: follow at once.
    if (context) {
        // The keys column and the settings editor audition the roll's channel.
        if (KeyPlayer* keys = context->keys()) {
            connect(this, &PianoRollWidget::keyOn, this,
                    [keys](int key, int velocity) { keys->keyOnWithSync(key, velocity); });
            connect(this, &PianoRollWidget::keyOff, this, [keys](int key) { keys->keyOffWithSync(key); });
        }
        // A push onto the stack moves its index too, so new commands pass through syncWithModel()
        // just as undo and redo do.
        connect(application()->undoStack(), &QUndoStack::indexChanged, this, [this] { syncWithModel(); });
        // Settings changes show in the settings-change editor, so they refresh the roll as a whole too.
        for (auto changed : {&EditContext::projectChanged, &EditContext::channelSettingsChanged}) {
            // doUpdate() stores the position it is given, so the application's current one is
            // passed along even though only the refresh is wanted.
            connect(context, changed, this, [this] {
                doUpdate(application()->position(), true);
                update();
            });
        }
    }

    ui->settingsChangeWidget->hide();
    // Keeps the menu inside this window on platforms that would otherwise move it to a system-wide
    // menu bar.
    ui->menubar->setNativeMenuBar(false);
}

PianoRollWidget::~PianoRollWidget()
{
    // The timeline's children (keys column, lanes) go with the form's widgets.
    ui->settingsChangeWidget->unbind();
}

// A cell is a quarter beat, so 4 cells make a beat and beatsPerBar * 4 cells a bar: with 3 beats
// per bar the majors are 4 and 12. A project value below 1 counts as 1, and without an application
// 4 is used.
void PianoRollWidget::showBeatsPerBar()
{
    const int beatsPerBar = application() ? std::max(1, application()->project().beatsPerBar()) : 4;
    ui->ganttWidget->setBeatsPerBar(beatsPerBar);
    ui->ganttWidget->setCellMajors({4, beatsPerBar * 4});
}

GanttWidget* PianoRollWidget::ganttWidget() const
{
    return ui->ganttWidget;
}

SettingsChangeWidget* PianoRollWidget::settingsChangeWidget() const
{
    return ui->settingsChangeWidget;
}

// Needs an application, and takes a negative pattern number as 0. Pattern, channel and track are
// stored together because boundToProject() later tests all three against the project.
void PianoRollWidget::setTrack(int pattern, int channel)
{
    Project& project = application()->project();
    m_pattern = project.getPattern(std::max(0, pattern));
    m_channel = channel;
    m_track = m_pattern->getTrack(channel);
    const float length = m_pattern->getLength();
    ui->ganttWidget->setDefaultPlaylength(length);
    m_velocities->setDefaultPlaylength(length);
    mirrorGanttList(m_items, m_track->items());
    mirrorGanttList(m_markers, m_track->settingsChanges());
    ui->ganttWidget->setItems(&m_items);

    ChannelSettings* settings = project.getChannel(channel).settings();
    // The cast gives null for settings of another kind and for missing settings, so the keys
    // column gets settings only from a PCM channel.
    m_keys->setROMChannelSettings(dynamic_cast<const PCMChannelSettings*>(settings));
    // The pitch lane is made on demand, for a channel whose settings support pitch changes.
    // m_pitch can therefore be null, and the other methods test it before use.
    if (settings && settings->supportsPitchChanges() && !m_pitch) {
        m_pitch = new PianoRollPitchWidget(this);
        m_pitch->setEditContext(editContext());
        m_pitch->setDefaultPlaylength(length);
        connect(m_pitch, &PianoRollPitchWidget::pitchChangeAdded, this, &PianoRollWidget::pitchChangeAdded);
        connect(m_pitch, &PianoRollPitchWidget::pitchChangeRemoved, this, &PianoRollWidget::pitchChangeRemoved);
        m_pitch->setItems(&m_track->pitchChanges(), settings->pitchRange());
        ui->ganttWidget->addBottomWidget(m_pitch, tr("Channel pitch"));
        // Applies the constructor's geometry again now that the new lane has joined the timeline.
        ui->ganttWidget->setParameters(PianoRoll::kRows, kRowHeight, kCellWidth, kCellBeats);
    }
    ui->ganttWidget->doUpdate(true);
    update();
}

// Tells whether the project still holds the pattern and channel, and whether they still lead to
// the same Track object. The order of the tests matters: m_pattern may point to a pattern that was
// removed, so it is only compared by address until the project's list has confirmed it.
bool PianoRollWidget::boundToProject() const
{
    if (!m_pattern || !m_track)
        return false;
    const Project& project = application()->project();
    if (!project.patterns().contains(m_pattern) || m_channel < 0 || m_channel >= project.channelCount())
        return false;
    // hasTrack() is asked first, so a channel that has lost its track ends the test before
    // getTrack() is reached.
    return m_pattern->hasTrack(m_channel) && std::as_const(*m_pattern).getTrack(m_channel) == m_track;
}

void PianoRollWidget::syncWithModel()
{
    // The close below is queued, so further updates can arrive before the window goes. By then
    // there is no track left to follow.
    if (m_closing)
        return;
    if (m_track && !boundToProject()) {
        // What the window showed is gone: let go of it now and close once the caller is done with us.
        m_closing = true;
        ui->settingsChangeWidget->unbind();
        m_openSettingsChange = nullptr;
        m_contextItem = nullptr;
        m_track = nullptr;
        m_pattern = nullptr;
        // The lists are emptied before the timeline updates, so it does not find pointers to notes
        // and markers of a track that is gone.
        m_items.clear();
        m_markers.clear();
        if (m_pitch)
            m_pitch->setItems(nullptr, 0);
        m_keys->setROMChannelSettings(nullptr);
        ui->ganttWidget->doUpdate(true);
        endDrag();
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (!m_track)
        return;
    mirrorGanttList(m_items, m_track->items());
    mirrorGanttList(m_markers, m_track->settingsChanges());
    // contains() compares addresses without reading through the pointer, so this test works even
    // when the note has been deleted. The same holds for the settings change below.
    if (m_contextItem && !m_track->items().contains(m_contextItem))
        m_contextItem = nullptr;
    if (m_openSettingsChange && !m_track->settingsChanges().contains(m_openSettingsChange))
        closeSettingsEditor();
    // The lane was given the track's own list of pitch changes, not a mirror, so there is nothing
    // to refill for it here.
    if (m_pitch)
        m_pitch->prune();
    ui->ganttWidget->doUpdate(true);
}

void PianoRollWidget::pressKey(int key)
{
    m_keys->pressKey(key);
    ui->settingsChangeWidget->pressKey(key);
}

void PianoRollWidget::releaseKey(int key)
{
    m_keys->releaseKey(key);
    ui->settingsChangeWidget->releaseKey(key);
}

bool PianoRollWidget::hasLoop() const
{
    return ui->ganttWidget->hasLoop();
}

float PianoRollWidget::loopStart() const
{
    return ui->ganttWidget->loopStart();
}

float PianoRollWidget::loopEnd() const
{
    return ui->ganttWidget->loopEnd();
}

// The plain form only stores the position and passes the update on to the timeline. The full form
// also follows the model: it ends a running drag, syncs with the track and reads the pattern's
// length and the beats per bar anew, as any of these may have changed.
void PianoRollWidget::doUpdate(float position, bool full)
{
    m_position = position;
    if (full) {
        endDrag();
        syncWithModel();
        // The sync may have found the track gone. It has then cleared the roll and updated the
        // timeline itself, so the rest is skipped.
        if (m_closing)
            return;
        if (m_pattern) {
            const float length = m_pattern->getLength();
            m_velocities->setDefaultPlaylength(length);
            if (m_pitch)
                m_pitch->setDefaultPlaylength(length);
        }
        showBeatsPerBar();
        update();
    }
    ui->ganttWidget->doUpdate(full);
    if (full)
        ui->settingsChangeWidget->doUpdate();
}

void PianoRollWidget::setCellMajors(const QList<int>& majors)
{
    ui->ganttWidget->setCellMajors(majors);
}

// A settings change open in the editor takes precedence over the channel's own settings. The
// result is null when no change is open and the channel number is outside the project.
const ChannelSettings* PianoRollWidget::currentSettings() const
{
    if (m_openSettingsChange)
        return m_openSettingsChange->settings();
    const Project& project = application()->project();
    if (m_channel < 0 || m_channel >= project.channelCount())
        return nullptr;
    return project.getChannel(m_channel).settings();
}

// Outside song mode the stored position is used as it is. In song mode the playlist gives a time
// for each active pattern, keyed by pattern index, and that time is subtracted: at position 10
// with a value of 8 the result is 2. A pattern that is not active gives -1.
float PianoRollWidget::positionFunction() const
{
    const Project& project = application()->project();
    if (project.playMode() != Project::SONG)
        return m_position;
    const int index = m_pattern ? int(project.patterns().indexOf(m_pattern)) : -1;
    const QMap<int, float> active = project.playlist().activePatternsAtTime(m_position);
    const auto found = active.constFind(index);
    return found == active.constEnd() ? -1.0f : m_position - *found;
}

QColor PianoRollWidget::settingsChangeColor() const
{
    return Track::SettingsChange::COLOR;
}

// The colour is a static of Track::SettingsChange, so setting it through one roll changes it for
// all of them.
void PianoRollWidget::setSettingsChangeColor(const QColor& color)
{
    Track::SettingsChange::COLOR = color;
}

// Editing through the timeline.

void PianoRollWidget::endDrag()
{
    // The command stays on the undo stack. Dropping the pointer only means that the next reported
    // change starts a new command.
    m_dragCommand = nullptr;
    m_dragKind = PianoRoll::DragKind::None;
    m_dragOriginals.clear();
}

void PianoRollWidget::repaintNotes()
{
    // The mirrors are not refilled here: a drag moves and resizes notes but adds and removes none,
    // so m_items still holds the right ones.
    ui->ganttWidget->editorWidget()->setNeedsFullPaint();
    ui->ganttWidget->headerWidget()->setNeedsFullPaint();
    m_velocities->setNeedsFullPaint();
    ui->ganttWidget->update();
    ui->ganttWidget->editorWidget()->update();
    ui->ganttWidget->headerWidget()->update();
    m_velocities->update();
}

// The first report of a drag fixes its kind, its group of notes and their bounds, and pushes a
// command; later reports extend that command. Each new place is worked out against the note's
// place at the start of the drag, not at the last step, so roundings and clamps do not pile up
// while the mouse moves.
void PianoRollWidget::ganttItemChanged(GanttItem* item, float toTime, int toRow, float toDuration)
{
    if (!m_track || !item)
        return;
    // The timeline holds only this track's notes.
    auto* note = static_cast<Track::Item*>(item);
    QUndoStack* stack = application()->undoStack();
    // The command may grow only while it is the newest one and still applied. After an undo on a
    // stack of 5, index() is 4 and count() is 5, so the drag counts as over; after another push
    // the top command differs. m_dragCommand is only compared here, so a pointer to a deleted
    // command does no harm.
    const bool ongoing = m_dragCommand && stack->index() == stack->count() && stack->count() > 0
        && stack->command(stack->count() - 1) == m_dragCommand;
    if (!ongoing) {
        endDrag();
        const PianoRoll::NoteSpan current{note->time(), note->note().key(), note->duration()};
        // The kind is decided once and then holds for the whole drag. With None nothing is pushed
        // and no originals are stored, so the next report is classified afresh.
        m_dragKind = PianoRoll::classifyChange(current, toTime, toRow, toDuration);
        if (m_dragKind == PianoRoll::DragKind::None)
            return;
        // The dragged note may lie outside the selection. It is added so that the bounds take it
        // into account as well.
        QList<Track::Item*> group = selectedNotes();
        if (!group.contains(note))
            group.append(note);
        QList<PianoRoll::NoteSpan> spans;
        for (Track::Item* member : std::as_const(group)) {
            const PianoRoll::NoteSpan span{member->time(), member->note().key(), member->duration()};
            m_dragOriginals.insert(member, span);
            spans.append(span);
        }
        // The bounds come from the whole group before anything has moved, so its notes are all
        // held to the same limits.
        m_dragBounds = PianoRoll::dragBounds(spans, ui->ganttWidget->cellBeats());
    }
    // A note that was not in the group when the drag began joins late, with its present place as
    // its original.
    auto original = m_dragOriginals.constFind(note);
    if (original == m_dragOriginals.constEnd())
        original = m_dragOriginals.insert(note, {note->time(), note->note().key(), note->duration()});
    const PianoRoll::NoteSpan placed
        = PianoRoll::clampedChange(m_dragKind, *original, {toTime, toRow, toDuration}, m_dragBounds);
    // A drag changes time, key and duration; the velocity is carried over.
    const Note changed(placed.key, placed.duration, note->note().velocity());
    if (m_dragCommand) {
        m_dragCommand->extend(note, placed.time, changed);
    } else {
        CommandHost* host = commandHost();
        if (!host)
            return;
        // Only the first note of the first step gets here. The other selected notes and the later
        // steps go to extend(), which makes the whole drag one undo step.
        auto* command = new NoteDragCommand(host, note, placed.time, changed);
        pushCommand(command);
        m_dragCommand = command;
    }
}

// The duration of the note let go last becomes the length of notes added by a click. A release
// without an item ends the drag but keeps the earlier length.
void PianoRollWidget::ganttItemReleased(const GanttItem* item)
{
    endDrag();
    if (item)
        m_releasedDuration = item->duration();
}

void PianoRollWidget::ganttEditorClicked(Qt::MouseButton button, int row, float time)
{
    // The finite test must come before the max() below, which would turn a NaN into 0 and let
    // infinity through.
    if (!m_track || row < 0 || row > PianoRoll::kHighestKey || !std::isfinite(time))
        return;
    time = std::max(0.0f, time);
    CommandHost* host = commandHost();
    if (!host)
        return;
    if (button == Qt::LeftButton) {
        pushCommand(new AddNoteCommand(host, *m_track, time, Note(row, m_releasedDuration, 100)));
        return;
    }
    // The first note in list order that covers the clicked time on this row supplies the values
    // for the removal. A note covers its start but not its end: one at 2 with duration 1 is hit at
    // 2 and at 2.9, but not at 3. With no hit, the clicked key goes to the command with the
    // default length and velocity.
    Note note(row, m_releasedDuration, 100);
    for (const Track::Item* item : std::as_const(m_track->items())) {
        if (item->note().key() == row && item->time() <= time && time < item->time() + item->duration()) {
            note = item->note();
            break;
        }
    }
    pushCommand(new RemoveNoteCommand(host, *m_track, time, note));
}

void PianoRollWidget::contextMenuRequested(GanttItem* item, const QPoint& location)
{
    if (!item || !m_track)
        return;
    // The pointer outlives the menu, as the velocity dialog still needs it when it is accepted.
    // syncWithModel() clears it if the note leaves the track in the meantime.
    m_contextItem = static_cast<Track::Item*>(item);
    m_contextMenu.popup(location);
}

void PianoRollWidget::ganttHeaderClicked(Qt::MouseButton button, float time, const QPoint&)
{
    if (!m_track || button != Qt::LeftButton || !std::isfinite(time))
        return;
    time = std::max(0.0f, time);
    // The modifiers are compared for equality, so Shift together with Ctrl counts as a plain
    // click.
    if (QGuiApplication::keyboardModifiers() == Qt::ShiftModifier) {
        CommandHost* host = commandHost();
        const ChannelSettings* settings = currentSettings();
        if (host && m_channel < application()->project().channelCount()) {
            // The new change starts from the channel's settings, even while another change is open
            // in the editor.
            settings = application()->project().getChannel(m_channel).settings();
            pushCommand(new AddTrackSettingsChangeCommand(host, *m_track, time, settings));
        }
        return;
    }
    // Times in this header count from the start of the pattern, so they serve as the application's
    // position only in pattern mode.
    if (application()->project().playMode() == Project::PATTERN)
        application()->setPosition(time);
}

void PianoRollWidget::ganttMarkerClicked(GanttMarker* marker)
{
    auto* change = dynamic_cast<Track::SettingsChange*>(marker);
    if (!change || !m_track || !m_track->settingsChanges().contains(change) || !change->settings())
        return;
    ui->settingsChangeWidget->setSettings(*change->settings());
    ui->settingsChangeWidget->show();
    ui->stackedWidget->setCurrentIndex(1);
    // More room is asked for only when the editor goes from closed to open. A click on a second
    // marker just swaps the settings, which keeps each sizeUpNeeded() paired with one
    // sizeDownNeeded() from closeSettingsEditor().
    const bool wasOpen = m_openSettingsChange != nullptr;
    m_openSettingsChange = change;
    if (!wasOpen)
        emit sizeUpNeeded();
}

void PianoRollWidget::closeSettingsEditor()
{
    const bool wasOpen = m_openSettingsChange != nullptr;
    ui->settingsChangeWidget->unbind();
    ui->settingsChangeWidget->hide();
    ui->stackedWidget->setCurrentIndex(0);
    m_openSettingsChange = nullptr;
    if (wasOpen)
        emit sizeDownNeeded();
}

void PianoRollWidget::removeButtonClicked()
{
    // The pointer is saved first because closeSettingsEditor() clears the member. The editor is
    // unbound before the push, so it no longer refers to the settings of a change that is leaving
    // the track.
    Track::SettingsChange* change = m_openSettingsChange;
    closeSettingsEditor();
    CommandHost* host = commandHost();
    if (change && host && m_track && m_track->settingsChanges().contains(change))
        pushCommand(new RemoveTrackSettingsChangeCommand(host, *m_track, change));
}

void PianoRollWidget::doneButtonClicked()
{
    closeSettingsEditor();
}

void PianoRollWidget::pitchChangeAdded(float time, float pitch)
{
    CommandHost* host = commandHost();
    // Values that are not finite are dropped, as clamp() does not sort out NaN. The rest is
    // brought into range: a time of -0.5 with a pitch of 1.7 is added at 0 with pitch 1.
    if (!m_track || !host || !std::isfinite(time) || !std::isfinite(pitch))
        return;
    pushCommand(new AddPitchChangeCommand(host, *m_track, std::max(0.0f, time), std::clamp(pitch, -1.0f, 1.0f)));
}

void PianoRollWidget::pitchChangeRemoved(Track::PitchChange* change)
{
    CommandHost* host = commandHost();
    if (!m_track || !host || !m_track->pitchChanges().contains(change))
        return;
    pushCommand(new RemovePitchChangeCommand(host, *m_track, change));
}

// File, clipboard, quantize and velocity operations.

QList<Track::Item*> PianoRollWidget::selectedNotes() const
{
    // The caller gets a list of its own, which stays as it is while a command changes the
    // timeline's selection.
    QList<Track::Item*> notes;
    if (!m_track)
        return notes;
    const QList<GanttItem*>& selected = ui->ganttWidget->selectedItems();
    notes.reserve(selected.size());
    for (GanttItem* item : selected)
        notes.append(static_cast<Track::Item*>(item));
    return notes;
}

void PianoRollWidget::newTriggered()
{
    CommandHost* host = commandHost();
    // Only the notes are handed over for removal. The empty second list leaves the pitch changes
    // in place.
    if (m_track && host)
        pushCommand(new RemoveTrackItemsCommand(host, *m_track, m_track->items(), {}));
}

void PianoRollWidget::openTriggered()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), QString(), tr("MIDI File (*.mid)"),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        openMIDI(path);
}

bool PianoRollWidget::openMIDI(const QString& path)
{
    QFile file(path);
    MIDIFile midi;
    if (!midi.readFile(file) || !midi.missingChunkError().isEmpty()) {
        // The reader's reason when it refused, else what the file lacks.
        const QString error = midi.errorString();
        if (CommandHost* host = commandHost())
            host->setStatusMessage(error.isEmpty() ? midi.missingChunkError() : error);
        return false;
    }
    loadMIDI(midi);
    return true;
}

void PianoRollWidget::loadMIDI(const MIDIFile& file)
{
    CommandHost* host = commandHost();
    if (!m_track || !host)
        return;
    const MIDIHeader* header = file.header();
    const MIDITrack* chunk = file.firstTrack();
    if (!header || !chunk)
        return;
    // Only the first track chunk is used, and its notes replace all those of the track in one undo
    // step. The header's division gives the ticks their length: at 96 ticks per quarter note, tick
    // 48 lies half a quarter note in.
    pushCommand(new ReplaceTrackItemsCommand(host, *m_track, MIDI::toTrackItems(*chunk, header->division())));
}

void PianoRollWidget::saveTriggered()
{
    const QString path = chooseSaveFile(this, tr("Save file"), QString(), tr("MIDI File (*.mid)"));
    if (!path.isEmpty())
        saveMIDI(path);
}

bool PianoRollWidget::saveMIDI(const QString& path)
{
    if (!m_track)
        return false;
    MIDIFile midi;
    MIDI::fromTrack(*m_track, midi, kMIDIDivision);
    // The old file stays whole unless the new one was written completely.
    const QString failed = SafeFile::write(path, midi.encode());
    const QString name = QFileInfo(path).fileName();
    // SafeFile::write() returns a null string on success, so the tests use isNull(). An empty text
    // that is not null would still count as a failure.
    if (CommandHost* host = commandHost())
        host->setStatusMessage(failed.isNull() ? tr("Saved %1.").arg(name)
                                               : tr("Could not save %1: %2").arg(name, failed));
    return failed.isNull();
}

void PianoRollWidget::copy()
{
    // The clipboard takes ownership of this object in setMimeData(), so it is not deleted here.
    // With nothing selected, the encoding of an empty list still replaces what the clipboard held.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kClipboardFormat), BSON::encodeTrackClipboard(selectedNotes()));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void PianoRollWidget::paste()
{
    CommandHost* host = commandHost();
    if (!m_track || !host)
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasFormat(QString::fromLatin1(kClipboardFormat)))
        return;
    // Outside input: the reader checks the document and every note, and skips what is out of range.
    const QList<Track::Item*> items = BSON::decodeTrackClipboard(data->data(QString::fromLatin1(kClipboardFormat)));
    if (items.isEmpty())
        return;
    // Notes go in at the mouse position, or at 0 when that lies before the start.
    const float at = std::max(0.0f, ui->ganttWidget->mousePosition());
    pushCommand(new AddTrackItemsCommand(host, *m_track, at, items, true));
    QList<GanttItem*> pasted;
    // The push must come first. Each note is then looked up in the track, so the selection holds
    // only pasted notes that the track really contains.
    for (Track::Item* item : items) {
        if (m_track->items().contains(item))
            pasted.append(item);
    }
    ui->ganttWidget->selectItems(pasted);
    ui->ganttWidget->doUpdate(true);
}

void PianoRollWidget::selectAll()
{
    ui->ganttWidget->selectAllItems();
}

void PianoRollWidget::deleteTriggered()
{
    CommandHost* host = commandHost();
    if (!m_track || !host)
        return;
    const QList<Track::Item*> notes = selectedNotes();
    const QList<Track::PitchChange*> changes = m_pitch ? m_pitch->selectedItems() : QList<Track::PitchChange*>();
    if (notes.isEmpty() && changes.isEmpty())
        return;
    // Notes and pitch changes leave in one command, so a single undo brings both back. An empty
    // selection has returned above and leaves no step on the undo stack.
    pushCommand(new RemoveTrackItemsCommand(host, *m_track, notes, changes));
}

void PianoRollWidget::quantizeDivisionTriggered()
{
    // open() returns at once, so the value to go back to is stored before the user can change it.
    m_rememberedDivision = m_divisionDialog->denominator();
    m_divisionDialog->open();
}

void PianoRollWidget::quantize(bool withDuration)
{
    CommandHost* host = commandHost();
    if (!m_track || !host)
        return;
    const float grid = PianoRoll::gridStep(m_divisionDialog->denominator());
    // Without a selection the whole track is quantized, otherwise only the selected notes are
    // replaced and the others stay as they are.
    const QList<Track::Item*> selected = selectedNotes();
    if (selected.isEmpty()) {
        pushCommand(new ReplaceTrackItemsCommand(host, *m_track,
                                          PianoRoll::quantizedItems(m_track->items(), grid, withDuration)));
    } else {
        pushCommand(new ReplaceTrackItemsCommand(host, *m_track, selected,
                                          PianoRoll::quantizedItems(selected, grid, withDuration)));
    }
}

void PianoRollWidget::quantizeKeyOn()
{
    quantize(false);
}

void PianoRollWidget::quantizeKeyOnAndDuration()
{
    quantize(true);
}

void PianoRollWidget::velocityTriggered()
{
    if (!m_contextItem)
        return;
    m_velocityDialog->setOperation(PianoRollVelocityDialog::SET);
    // Starting from SET and the clicked note's own velocity means that accepting the dialog
    // unchanged leaves that note as it was.
    m_velocityDialog->setValue(m_contextItem->note().velocity());
    m_velocityDialog->open();
}

void PianoRollWidget::velocityDialogAccepted()
{
    CommandHost* host = commandHost();
    if (!m_track || !host)
        return;
    // The clicked note is edited along with the selection, even when it is not part of it. It is
    // looked up in the track first, as the dialog may have been open for a while.
    QList<Track::Item*> targets = selectedNotes();
    if (m_contextItem && !targets.contains(m_contextItem) && m_track->items().contains(m_contextItem))
        targets.append(m_contextItem);
    if (targets.isEmpty())
        return;
    // The operation is converted by its number, so PianoRoll::VelocityOperation must keep the
    // dialog's numbering: SET 0, SCALE 1, ADD 2.
    const auto operation = PianoRoll::VelocityOperation(int(m_velocityDialog->operation()));
    QList<QUndoCommand*> edits;
    for (Track::Item* target : std::as_const(targets)) {
        Note note = target->note();
        note.setVelocity(PianoRoll::applyVelocity(operation, note.velocity(), m_velocityDialog->value(),
                                                  m_velocityDialog->doubleValue()));
        edits.append(new EditNoteCommand(host, target, target->time(), note, true));
    }
    // The single edits are pushed as one group, so one undo restores the velocities of all the
    // targets.
    pushCommand(new UpdateGroupCommand(host, edits));
}

// Events.

void PianoRollWidget::paintEvent(QPaintEvent*)
{
    // Draws the style's widget primitive, which lets a style sheet give this subclass a background
    // and border.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void PianoRollWidget::closeEvent(QCloseEvent* event)
{
    ui->settingsChangeWidget->unbind();
    // In an MDI area the frame around the roll is a widget of its own. It is closed too, so that
    // no empty frame stays behind.
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget()))
        subWindow->close();
    event->accept();
}

void PianoRollWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Any list of files is let in here; whether the file is a MIDI file is decided on the drop.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void PianoRollWidget::dropEvent(QDropEvent* event)
{
    const QString path = PianoRoll::droppedFile(*event->mimeData());
    if (!PianoRoll::isMIDIFile(path)) {
        event->ignore();
        return;
    }
    openMIDI(path);
    event->acceptProposedAction();
}

bool PianoRollWidget::eventFilter(QObject* watched, QEvent* event)
{
    GanttEditorWidget* editor = ui->ganttWidget->editorWidget();
    if (watched == editor) {
        // The filter runs before the editor handles the press, so the old drag has ended by the
        // time the editor reports a change. The event is only watched and still reaches the
        // editor.
        if (event->type() == QEvent::MouseButtonPress)
            endDrag();
        // The two scroll on their own from fractions worked out against their heights at the time; after
        // a resize or a first show the keys must stand exactly beside the rows they name.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Wheel)
            QMetaObject::invokeMethod(this, [this] {
                // Queued, so the position is read after the editor has dealt with the event and
                // scrolled. Read directly, it would be the position from before.
                m_keys->setScrollPosition(int(ui->ganttWidget->editorWidget()->verticalScrollPosition()));
            }, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}
