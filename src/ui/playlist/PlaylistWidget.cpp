/*
 * Ties the song timeline to the project: it feeds the timeline from the playlist and turns what
 * the user does there into undo commands. The timeline reads lists of pointers that are refilled
 * from the playlist on each update, so the model stays the one source and edits show once doUpdate
 * has run. Clicks, drags, paste and the menus come in as slots, which build commands and push them
 * for the application's command host, doing nothing to the playlist when there is none. A clicked
 * marker is remembered in one of five pointers until it is removed, replaced or found gone from
 * the playlist. Within a mouse drag the moves are queued first, then pushed together, then the
 * drag is closed, in that order.
 */
#include "ui/playlist/PlaylistWidget.h"

#include "ui_PlaylistWidget.h"

#include "commands/CommandHost.h"
#include "commands/PlaylistChangeCommands.h"
#include "commands/PlaylistItemCommands.h"
#include "device/Application.h"
#include "model/BSON.h"
#include "model/LoadCheck.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "ui/common/EditContext.h"
#include "ui/playlist/PlaylistChangeWidget.h"
#include "ui/playlist/PlaylistPatternsWidget.h"
#include "ui/timeline/GanttHeaderWidget.h"
#include "ui/timeline/GanttLists.h"
#include "ui/timeline/GanttWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPainter>
#include <QStyleOption>
#include <QUndoStack>


#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Copy writes this format and paste accepts no other, so text or images on the clipboard are
// ignored.
const QString kBSONMimeType = QStringLiteral("application/bson");
// Rows count from 0, so valid ones run from 0 to 98; ganttEditorClicked turns away the rest before
// it asks for a pattern.
constexpr int kRows = 99;
constexpr int kRowHeight = 24;
constexpr int kCellWidth = 24;
// One cell is one beat. showBeatsPerBar relies on this when it hands a number of beats to
// setCellMajors, which counts in cells; another value here would need a conversion there.
constexpr float kCellBeats = 1.0f;
// The loop offset box on the ruler.
constexpr int kLoopBoxSize = 24;

// The moves of one drag of the mouse merge into one undo step; the next drag starts a step of its own,
// even when it moves the same item.
class DragPlaylistCommand : public EditPlaylistCommand
{
public:
    // The command keeps the number of the drag during which it was made, which id() later compares
    // with the current one.
    DragPlaylistCommand(CommandHost* window, const QList<Move>& moves, const QList<Playlist::Item*>& selection)
        : EditPlaylistCommand(window, moves, selection)
        , m_drag(s_drag)
    {
    }

    // QUndoStack merges two commands only when their ids are equal and not -1. While drag 3 runs,
    // its commands carry 3 and share the base id, so they merge. After endDrag the counter is 4:
    // the command on top of the stack now answers -1, and the first move of the next drag becomes
    // a new step.
    int id() const override { return m_drag == s_drag ? EditPlaylistCommand::id() : -1; }

    // To be called after the last command of a drag is pushed; a command made later counts as part
    // of the next drag.
    static void endDrag() { ++s_drag; }

private:
    // One counter for all playlist windows, not one per window.
    static quint64 s_drag;
    quint64 m_drag;
};

quint64 DragPlaylistCommand::s_drag = 0;

} // namespace

// The context must already lead to an application with a project, since the lists and the bar
// length are read from it here.
PlaylistWidget::PlaylistWidget(QWidget* parent, EditContext* context)
    : QMainWindow(parent)
    , EditContextUser(context)
    , ui(new Ui::PlaylistWidget)
    , m_patterns(new PlaylistPatternsWidget(this, context))
    , m_menu(tr("Context menu"))
    , m_lfoAction(QStringLiteral("LFO frequency"))
    , m_noiseAction(QStringLiteral("Noise frequency"))
    , m_envelopeFrequencyAction(QStringLiteral("Envelope frequency"))
    , m_envelopeShapeAction(QStringLiteral("Envelope shape"))
    , m_userToneAction(QStringLiteral("User tone"))
    , m_loopColor(128, 192, 224)
{
    ui->setupUi(this);
    // Keeps the menu bar inside this window on platforms that would otherwise move it to the
    // system's own bar.
    ui->menubar->setNativeMenuBar(false);
    // setupUi creates the change editor without a context, so it is handed over here.
    ui->changeWidget->setEditContext(context);
    ui->actionCopy->setShortcuts(QKeySequence::Copy);
    ui->actionPaste->setShortcuts(QKeySequence::Paste);
    ui->actionSelectAll->setShortcuts(QKeySequence::SelectAll);
    ui->actionDelete->setShortcut(QKeySequence::fromString(QStringLiteral("Del")));
    // The window's own keys, also while it sits in a sub-window.
    for (QAction* action : {ui->actionCopy, ui->actionPaste, ui->actionSelectAll, ui->actionDelete})
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    GanttWidget* gantt = ui->ganttWidget;
    gantt->setDefaultCellWidth(kCellWidth);
    gantt->setLeftWidget(m_patterns);
    // Fills the lists before the timeline gets their addresses. The timeline keeps reading these
    // same member lists, so later updates refill them in place and need not set them again.
    refreshLists();
    gantt->setItems(&m_items);
    gantt->addMarkers(&m_lfoMarkers);
    gantt->addMarkers(&m_noiseMarkers);
    gantt->addMarkers(&m_envelopeFrequencyMarkers);
    gantt->addMarkers(&m_envelopeShapeMarkers);
    gantt->addMarkers(&m_userToneMarkers);
    gantt->setParameters(kRows, kRowHeight, kCellWidth, kCellBeats);
    // Placements are dragged along the time axis; ganttItemChanged accordingly ignores the row and
    // duration it is given.
    gantt->setItemsMovableX(true);
    // Outside song mode the position belongs to something other than the song, so the cursor rests
    // at beat 0. The function reads m_position, which doUpdate must therefore set before it
    // updates the timeline.
    gantt->setPositionFunction([this] {
        return application()->project().playMode() == Project::SONG ? m_position : 0.0f;
    });
    gantt->setHeaderPaintFunction([this](QPainter& painter, QRect rect, float first, float last, float bpp) {
        drawLoopBox(painter, rect, first, last, bpp);
    });
    showBeatsPerBar();

    m_menu.addAction(&m_lfoAction);
    m_menu.addAction(&m_noiseAction);
    m_menu.addAction(&m_envelopeFrequencyAction);
    m_menu.addAction(&m_envelopeShapeAction);
    m_menu.addAction(&m_userToneAction);

    connect(gantt, &GanttWidget::markerClicked, this, &PlaylistWidget::ganttMarkerClicked);
    connect(gantt, &GanttWidget::headerClicked, this, &PlaylistWidget::ganttHeaderClicked);
    connect(gantt, &GanttWidget::editorClicked, this, &PlaylistWidget::ganttEditorClicked);
    connect(gantt, &GanttWidget::itemChanged, this, &PlaylistWidget::ganttItemChanged);
    connect(gantt, &GanttWidget::itemChangesDone, this, &PlaylistWidget::ganttItemChangesDone);
    connect(gantt, &GanttWidget::itemReleased, this, &PlaylistWidget::ganttItemReleased);
    connect(ui->actionClose, &QAction::triggered, this, &QWidget::close);
    connect(ui->actionCopy, &QAction::triggered, this, &PlaylistWidget::copy);
    connect(ui->actionPaste, &QAction::triggered, this, &PlaylistWidget::paste);
    connect(ui->actionSelectAll, &QAction::triggered, this, &PlaylistWidget::selectAll);
    connect(ui->actionDelete, &QAction::triggered, this, &PlaylistWidget::deleteTriggered);
    connect(ui->changeWidget, &PlaylistChangeWidget::doneButtonClicked, this, &PlaylistWidget::doneButtonClicked);
    connect(ui->changeWidget, &PlaylistChangeWidget::removeButtonClicked, this,
            &PlaylistWidget::removeButtonClicked);
    // Signal to signal: the pattern column's click is passed on unchanged as this window's own
    // signal.
    connect(m_patterns, &PlaylistPatternsWidget::patternClicked, this, &PlaylistWidget::patternClicked);
    connect(&m_lfoAction, &QAction::triggered, this, &PlaylistWidget::lfoChangeTriggered);
    connect(&m_noiseAction, &QAction::triggered, this, &PlaylistWidget::noiseFreqChangeTriggered);
    connect(&m_envelopeFrequencyAction, &QAction::triggered, this, &PlaylistWidget::envFreqChangeTriggered);
    connect(&m_envelopeShapeAction, &QAction::triggered, this, &PlaylistWidget::envShapeChangeTriggered);
    connect(&m_userToneAction, &QAction::triggered, this, &PlaylistWidget::userToneChangeTriggered);
    // A project change may bring another bar length as well as other items.
    connect(context, &EditContext::projectChanged, this, [this] {
        showBeatsPerBar();
        doUpdate(application()->position(), true);
    });
}

PlaylistWidget::~PlaylistWidget()
{
    // Deleting a child takes it out of its parent's list, so it is not deleted a second time.
    // Deleting ui frees only the structure of pointers; the widgets it names go with this window
    // as its children.
    delete m_patterns;
    delete ui;
}

GanttWidget* PlaylistWidget::ganttWidget() const
{
    return ui->ganttWidget;
}

PlaylistChangeWidget* PlaylistWidget::changeWidget() const
{
    return ui->changeWidget;
}

int PlaylistWidget::currentPage() const
{
    return ui->stackedWidget->currentIndex();
}

// Must run after the playlist changes and before the timeline reads the lists, which otherwise
// still hold what the playlist held at the last call.
void PlaylistWidget::refreshLists()
{
    Playlist& playlist = application()->project().playlist();
    mirrorGanttList(m_items, playlist.items());
    mirrorGanttList(m_lfoMarkers, playlist.lfoChanges());
    mirrorGanttList(m_noiseMarkers, playlist.noiseFrequencyChanges());
    mirrorGanttList(m_envelopeFrequencyMarkers, playlist.envelopeFrequencyChanges());
    mirrorGanttList(m_envelopeShapeMarkers, playlist.envelopeShapeChanges());
    mirrorGanttList(m_userToneMarkers, playlist.userToneChanges());
}

// With 4 beats per bar every fourth cell line is a heavy one, as a cell is one beat wide.
void PlaylistWidget::showBeatsPerBar()
{
    const int beatsPerBar = application()->project().beatsPerBar();
    ui->ganttWidget->setBeatsPerBar(beatsPerBar);
    ui->ganttWidget->setCellMajors({beatsPerBar});
}

// The order matters: the position is stored and the lists are refilled before the timeline updates
// from them, and a change that has left the playlist is forgotten before the editor is updated.
void PlaylistWidget::doUpdate(float position, bool full)
{
    m_patterns->doUpdate(position);
    m_position = position;
    // The ruler's cursor is a picture: a screen reader hears the beat it stands on in the ruler's
    // description, which changes (and is announced) only when the beat does.
    const float cursor = application()->project().playMode() == Project::SONG ? position : 0.0f;
    // Beats are counted from 1 for the listener: position 3.7 gives floor 3, plus 1, so "beat 4".
    // A negative position is raised to 0 and reads "beat 1".
    const QString description = tr("Cursor at beat %1").arg(static_cast<int>(std::floor(std::max(0.0f, cursor))) + 1);
    if (GanttHeaderWidget* ruler = ui->ganttWidget->headerWidget(); ruler->accessibleDescription() != description)
        ruler->setAccessibleDescription(description);
    refreshLists();
    dropRemovedChange();
    ui->ganttWidget->doUpdate(full);
    ui->changeWidget->doUpdate();
}

// Holds until the project next changes, when showBeatsPerBar puts the bar length back.
void PlaylistWidget::setCellMajors(const QList<int>& majors)
{
    ui->ganttWidget->setCellMajors(majors);
}

// The range dragged on the ruler lives in the timeline alone. It is separate from the playlist's
// loop offset, which drawLoopBox shows.
bool PlaylistWidget::hasLoop() const
{
    return ui->ganttWidget->hasLoop();
}

float PlaylistWidget::loopStart() const
{
    return ui->ganttWidget->loopStart();
}

float PlaylistWidget::loopEnd() const
{
    return ui->ganttWidget->loopEnd();
}

void PlaylistWidget::clearLoop()
{
    ui->ganttWidget->clearLoop();
}

// At most one of the five pointers is set at a time: ganttMarkerClicked calls this before it sets
// one, and removeButtonClicked relies on it. The changes themselves belong to the playlist and are
// not touched.
void PlaylistWidget::clearChosenChange()
{
    m_lfoChange = nullptr;
    m_noiseFrequencyChange = nullptr;
    m_envelopeFrequencyChange = nullptr;
    m_envelopeShapeChange = nullptr;
    m_userToneChange = nullptr;
}

// A change can vanish without the Remove button, for example when its adding is undone. As only
// one pointer can be set, clearing all five forgets exactly that one.
void PlaylistWidget::dropRemovedChange()
{
    const Playlist& playlist = application()->project().playlist();
    // Compared by address only: a change that left its list may already be deleted.
    const bool gone = (m_lfoChange && !playlist.lfoChanges().contains(m_lfoChange))
        || (m_noiseFrequencyChange && !playlist.noiseFrequencyChanges().contains(m_noiseFrequencyChange))
        || (m_envelopeFrequencyChange && !playlist.envelopeFrequencyChanges().contains(m_envelopeFrequencyChange))
        || (m_envelopeShapeChange && !playlist.envelopeShapeChanges().contains(m_envelopeShapeChange))
        || (m_userToneChange && !playlist.userToneChanges().contains(m_userToneChange));
    if (!gone)
        return;
    clearChosenChange();
    ui->stackedWidget->setCurrentIndex(0);
}

QList<Playlist::Item*> PlaylistWidget::selectedPlaylistItems() const
{
    // Every item of this timeline is a placement of the playlist (the list it was given).
    QList<Playlist::Item*> items;
    for (GanttItem* item : ui->ganttWidget->selectedItems())
        items.append(static_cast<Playlist::Item*>(item));
    return items;
}

// Called by the ruler while it paints, with the beats at its visible ends. The box is left out
// when its left edge lies outside that range.
void PlaylistWidget::drawLoopBox(QPainter& painter, QRect, float first, float last, float beatsPerPixel) const
{
    const Playlist& playlist = application()->project().playlist();
    const float offset = playlist.loopOffset();
    if (!playlist.doesLoop() || offset < first || offset > last)
        return;
    // Beats from the left end divided by beats per pixel: offset 12 with the ruler starting at 8
    // and 0.0625 beats per pixel gives 4 / 0.0625 = 64 pixels.
    const int x = static_cast<int>((offset - first) / beatsPerPixel);
    const QRect box(x, 0, kLoopBoxSize, kLoopBoxSize);
    // This pen draws both the outline and the letter.
    painter.setPen(m_loopColor.darker(200));
    painter.setBrush(m_loopColor);
    painter.drawRect(box);
    // The point is the left end of the text's baseline, here 5 pixels above the bottom of the box.
    painter.drawText(QPoint(x + 4, kLoopBoxSize - 5), QStringLiteral("L"));
}

// The marker's class decides which setter of the editor is used and which pointer remembers it for
// the Remove button. The editor gets the change before its page is shown.
void PlaylistWidget::ganttMarkerClicked(GanttMarker* marker)
{
    PlaylistChangeWidget* editor = ui->changeWidget;
    clearChosenChange();
    if (auto* lfo = dynamic_cast<Playlist::LFOChange*>(marker)) {
        editor->setLFOChange(lfo);
        m_lfoChange = lfo;
    } else if (auto* noise = dynamic_cast<Playlist::NoiseFrequencyChange*>(marker)) {
        editor->setNoiseFrequencyChange(noise);
        m_noiseFrequencyChange = noise;
    } else if (auto* envelopeFrequency = dynamic_cast<Playlist::EnvelopeFrequencyChange*>(marker)) {
        editor->setEnvelopeFrequencyChange(envelopeFrequency);
        m_envelopeFrequencyChange = envelopeFrequency;
    } else if (auto* envelopeShape = dynamic_cast<Playlist::EnvelopeShapeChange*>(marker)) {
        editor->setEnvelopeShapeChange(envelopeShape);
        m_envelopeShapeChange = envelopeShape;
    } else if (auto* userTone = dynamic_cast<Playlist::UserToneChange*>(marker)) {
        editor->setUserToneChange(userTone);
        m_userToneChange = userTone;
    }
    ui->stackedWidget->setCurrentIndex(1);
}

// The right button handles the loop offset and returns, so it neither moves the play position nor
// opens the menu, even with Shift held.
void PlaylistWidget::ganttHeaderClicked(Qt::MouseButton button, float time, QPoint location)
{
    Project& project = application()->project();
    if (button == Qt::RightButton) {
        Playlist& playlist = project.playlist();
        // Works as a toggle: with the offset at 16, a right click at 16 sets -1, while one at 20
        // sets 20. Clicked times are raised to at least 0, so they cannot be mistaken for the -1.
        playlist.setLoopOffset(time == playlist.loopOffset() ? -1.0f : std::max(0.0f, time));
        // Not an undo step, but the project has changed: the title shows it and closing asks to save.
        application()->undoStack()->resetClean();
        ui->ganttWidget->doUpdate(true);
        return;
    }
    // In song mode a Shift click moves the play position too, before the menu opens.
    if (project.playMode() == Project::SONG)
        application()->setPosition(std::max(0.0f, time));
    // Shift must be the only modifier held. The time is stored first because exec() runs the
    // chosen action's slot before it returns, and that slot reads m_menuTime.
    if (QApplication::keyboardModifiers() == Qt::ShiftModifier) {
        m_menuTime = std::max(0.0f, time);
        m_menu.exec(location);
    }
}

// The left button places the row's pattern at the clicked time, any other button removes a
// placement there.
void PlaylistWidget::ganttEditorClicked(Qt::MouseButton button, int row, float time)
{
    CommandHost* host = commandHost();
    // Clicks below the last row or left of the song have no pattern or place.
    if (!host || row < 0 || row >= kRows || !std::isfinite(time) || time < 0.0f)
        return;
    Project& project = application()->project();
    Playlist& playlist = project.playlist();
    if (button == Qt::LeftButton) {
        // A pattern of length 0 is not placed. Merely asking for it has an effect, though, hence
        // the full update in the other branch.
        if (project.getPattern(row)->getLength() > 0)
            pushCommand(new AddPlaylistItemCommand(host, playlist, time, row));
        else
            // The pattern exists from now on, and its row shows it.
            ui->ganttWidget->doUpdate(true);
        return;
    }
    pushCommand(new RemovePlaylistItemCommand(host, playlist, time, row));
}

// Only queues the move; the playlist changes when ganttItemChangesDone takes the queue.
void PlaylistWidget::ganttItemChanged(GanttItem* item, float toTime, int, float)
{
    // Must come before the clamp: std::max(0.0f, NaN) yields 0, so an invalid time would otherwise
    // send the item to the start of the song.
    if (!std::isfinite(toTime))
        return;
    m_pendingMoves.append({static_cast<Playlist::Item*>(item), std::max(0.0f, toTime)});
}

void PlaylistWidget::ganttItemChangesDone()
{
    // The whole selection moves in one command: one change of the model and one refresh per mouse move.
    const QList<EditPlaylistCommand::Move> moves = std::exchange(m_pendingMoves, {});
    // The queue has been emptied by now, even if there is no host, so moves that could not be
    // pushed do not leak into the next drag.
    CommandHost* host = commandHost();
    if (!host || moves.isEmpty())
        return;
    pushCommand(new DragPlaylistCommand(host, moves, selectedPlaylistItems()));
}

// Moves still queued are pushed before the drag ends; the other way round they would carry the
// next drag's number and form an undo step of their own. With nothing queued the first call has no
// effect.
void PlaylistWidget::ganttItemReleased(const GanttItem*)
{
    ganttItemChangesDone();
    DragPlaylistCommand::endDrag();
}

// An empty selection still replaces what the clipboard held.
void PlaylistWidget::copy()
{
    auto* mime = new QMimeData;
    mime->setData(kBSONMimeType, BSON::encodePlaylistClipboard(selectedPlaylistItems()));
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

// Each check that fails leaves the playlist as it was. The decoded items belong to this method
// until they are handed to the command.
void PlaylistWidget::paste()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    CommandHost* host = commandHost();
    if (!mime || !mime->hasFormat(kBSONMimeType) || !host)
        return;
    const QByteArray data = mime->data(kBSONMimeType);
    // The size is checked before any decoding, so an oversized clipboard costs no parsing. The
    // shift by 20 turns bytes into MiB for the message: 4194304 >> 20 is 4.
    if (data.size() > BSON::kMaxPlaylistClipboardBytes) {
        host->setStatusMessage(tr("Nothing pasted: the clipboard holds more than %1 MiB.")
                                   .arg(BSON::kMaxPlaylistClipboardBytes >> 20));
        return;
    }
    Project& project = application()->project();
    // How many more placements the project may hold, passed to the decoder as its limit.
    const int room = LoadCheck::kMaxPlaylistItems - static_cast<int>(project.playlist().items().size());
    const QList<Playlist::Item*> items =
        BSON::decodePlaylistClipboard(data, &project, static_cast<int>(project.patterns().size()), room);
    // Returning here also protects the search below: on an empty list minmax_element gives the end
    // iterator, which must not be dereferenced.
    if (items.isEmpty()) {
        host->setStatusMessage(tr("Nothing pasted: the clipboard holds no placement of this project's patterns."));
        return;
    }
    // The copies keep their distances from the earliest, which goes to the mouse: none may land past the
    // last beat a project holds.
    const auto [earliest, latest] = std::minmax_element(
        items.cbegin(), items.cend(), [](const Playlist::Item* a, const Playlist::Item* b) { return a->time() < b->time(); });
    // Checks where the last copy would land. Copies at beats 8, 10 and 14 span 6 beats, so with
    // the mouse at beat 100 the last one goes to 106.
    if (ui->ganttWidget->mousePosition() + ((*latest)->time() - (*earliest)->time()) > LoadCheck::kMaxBeats) {
        // No command has taken the copies yet, so they are freed here.
        qDeleteAll(items);
        host->setStatusMessage(
            tr("Nothing pasted: a pattern would be placed past beat %1.").arg(static_cast<int>(LoadCheck::kMaxBeats)));
        return;
    }
    pushCommand(
        new AddPlaylistItemsCommand(host, project.playlist(), ui->ganttWidget->mousePosition(), items));
    // The pasted items become the selection, so they can be dragged or deleted together at once.
    // This follows the push, which puts them into the playlist.
    QList<GanttItem*> pasted;
    for (Playlist::Item* item : std::as_const(items))
        pasted.append(item);
    ui->ganttWidget->selectItems(pasted);
    ui->ganttWidget->update();
}

void PlaylistWidget::selectAll()
{
    ui->ganttWidget->selectAllItems();
}

// The whole selection goes in one command, so a single undo brings it back.
void PlaylistWidget::deleteTriggered()
{
    CommandHost* host = commandHost();
    if (!host)
        return;
    pushCommand(
        new RemovePlaylistItemsCommand(host, application()->project().playlist(), selectedPlaylistItems()));
}

// Only turns the page. The chosen change stays remembered until another marker is clicked, it is
// removed, or an update finds it gone.
void PlaylistWidget::doneButtonClicked()
{
    ui->stackedWidget->setCurrentIndex(0);
}

void PlaylistWidget::removeButtonClicked()
{
    // The change may have left the playlist since the last update and been deleted, so its pointer
    // is checked before a command is built on it.
    dropRemovedChange();
    CommandHost* host = commandHost();
    Playlist& playlist = application()->project().playlist();
    QUndoCommand* command = nullptr;
    if (host) {
        if (m_lfoChange)
            command = new RemovePlaylistLFOChangeCommand(host, playlist, m_lfoChange);
        else if (m_noiseFrequencyChange)
            command = new RemovePlaylistNoiseFrequencyChangeCommand(host, playlist, m_noiseFrequencyChange);
        else if (m_envelopeFrequencyChange)
            command = new RemovePlaylistEnvelopeFrequencyChangeCommand(host, playlist, m_envelopeFrequencyChange);
        else if (m_envelopeShapeChange)
            command = new RemovePlaylistEnvelopeShapeChangeCommand(host, playlist, m_envelopeShapeChange);
        else if (m_userToneChange)
            command = new RemovePlaylistUserToneChangeCommand(host, playlist, m_userToneChange);
    }
    // The command already has its pointer. Clearing before the push means that nothing here still
    // refers to the change while it is being taken out of the playlist.
    clearChosenChange();
    // With no host or no chosen change there is no command, and the button just leads back to the
    // timeline.
    if (command)
        pushCommand(command);
    ui->stackedWidget->setCurrentIndex(0);
}

// This slot and the four below add a change at m_menuTime, the ruler time stored by the Shift
// click that opened the menu. This one and the two frequency changes start with the value 0, to be
// edited afterwards through the marker.
void PlaylistWidget::lfoChangeTriggered()
{
    if (CommandHost* host = commandHost())
        pushCommand(
            new AddPlaylistLFOChangeCommand(host, application()->project().playlist(), m_menuTime, 0));
}

void PlaylistWidget::noiseFreqChangeTriggered()
{
    if (CommandHost* host = commandHost())
        pushCommand(
            new AddPlaylistNoiseFrequencyChangeCommand(host, application()->project().playlist(), m_menuTime, 0));
}

void PlaylistWidget::envFreqChangeTriggered()
{
    if (CommandHost* host = commandHost())
        pushCommand(
            new AddPlaylistEnvelopeFrequencyChangeCommand(host, application()->project().playlist(), m_menuTime, 0));
}

// The envelope shape and user tone commands are given only a time, no starting value.
void PlaylistWidget::envShapeChangeTriggered()
{
    if (CommandHost* host = commandHost())
        pushCommand(
            new AddPlaylistEnvelopeShapeChangeCommand(host, application()->project().playlist(), m_menuTime));
}

void PlaylistWidget::userToneChangeTriggered()
{
    if (CommandHost* host = commandHost())
        pushCommand(
            new AddPlaylistUserToneChangeCommand(host, application()->project().playlist(), m_menuTime));
}

const QColor& PlaylistWidget::lfoChangeColor() const
{
    return Playlist::LFOChange::COLOR;
}

// The marker colours are static members of the change classes, so setting one affects every
// playlist window, unlike m_loopColor, which each window has for itself. The setter does not
// repaint.
void PlaylistWidget::setLFOChangeColor(const QColor& color)
{
    Playlist::LFOChange::COLOR = color;
}

const QColor& PlaylistWidget::noiseFreqChangeColor() const
{
    return Playlist::NoiseFrequencyChange::COLOR;
}

void PlaylistWidget::setNoiseFreqChangeColor(const QColor& color)
{
    Playlist::NoiseFrequencyChange::COLOR = color;
}

const QColor& PlaylistWidget::envFreqChangeColor() const
{
    return Playlist::EnvelopeFrequencyChange::COLOR;
}

// The property is named envelopeFreqChangeColor, unlike its accessors; a style sheet has to use
// the property's name. The same goes for envelopeShapeChangeColor below.
void PlaylistWidget::setEnvFreqChangeColor(const QColor& color)
{
    Playlist::EnvelopeFrequencyChange::COLOR = color;
}

const QColor& PlaylistWidget::envShapeChangeColor() const
{
    return Playlist::EnvelopeShapeChange::COLOR;
}

void PlaylistWidget::setEnvShapeChangeColor(const QColor& color)
{
    Playlist::EnvelopeShapeChange::COLOR = color;
}

const QColor& PlaylistWidget::userToneChangeColor() const
{
    return Playlist::UserToneChange::COLOR;
}

void PlaylistWidget::setUserToneChangeColor(const QColor& color)
{
    Playlist::UserToneChange::COLOR = color;
}

// Lets the style draw the plain widget background, so that a background set for this class in a
// style sheet appears.
void PlaylistWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// Inside an MDI area the parent is the sub-window's frame, which is closed as well so that it does
// not stay behind empty. As a window of its own the cast gives null and only this window closes.
void PlaylistWidget::closeEvent(QCloseEvent* event)
{
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget()))
        subWindow->close();
    event->accept();
}
