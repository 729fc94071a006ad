/*
 * Keeps one row per project channel in a scrolling column, with the play cursor's strip below, and
 * turns mouse work on the rows into undoable commands. Rows report by signals to slots here; these
 * change the active row and its step strip or push a command on the edit context, while add,
 * remove and update bring the rows into line with a project that has already changed. The list of
 * rows, the layout's items and the project's channels share one index, and that must hold after
 * each change. The active row decides where step edits go. The rest sizes the rack to the MDI area
 * and loads dropped files.
 */
#include "ui/rack/ChannelsWidget.h"

#include "ui_ChannelsWidget.h"

#include "commands/ChannelCommands.h"
#include "commands/ChannelLoadingCommands.h"
#include "commands/NoteCommands.h"
#include "device/Application.h"
#include "midi/MIDI.h"
#include "midi/MIDIFile.h"
#include "midi/MIDIHeader.h"
#include "midi/MIDITrack.h"
#include "model/BSON.h"
#include "model/FMChannelSettings.h"
#include "model/Pattern.h"
#include "model/ChannelSettings.h"
#include "model/Project.h"
#include "ui/common/EditContext.h"
#include "ui/rack/ChannelWidget.h"
#include "ui/common/Drops.h"
#include "ui/rack/RackSupport.h"
#include "ui/rack/StepSequencerWidget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Asks for the whole height of its rows, so that the rack grows with them until its room runs out, and
// tells the rack whenever the rows' layout changes (a row added, a step strip shown).
class RowsArea : public QScrollArea
{
public:
    explicit RowsArea(QWidget* parent)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // The rows' box is stretched to the viewport, so the stretch item at the end of its layout
        // has spare height to absorb.
        setWidgetResizable(true);
        // No sideways scrolling is offered, so minimumSizeHint() must ask for the full width of
        // the rows.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }

    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(); }

    QSize minimumSizeHint() const override
    {
        if (!widget())
            return QSize();
        // As wide as the rows (the rack adds the scroll bar's width when it shows); as low as the first row.
        const QSize rows = widget()->minimumSizeHint();
        // In a rack without channels the first item is the trailing stretch, whose minimum height
        // is 0, so the area may then shrink to nothing.
        const QLayoutItem* first = widget()->layout() ? widget()->layout()->itemAt(0) : nullptr;
        const int height = first ? first->minimumSize().height() : 0;
        return QSize(rows.width(), std::min(rows.height(), height));
    }

protected:
    // QScrollArea installs itself as a filter on the widget given to setWidget(), so the rows'
    // events arrive here without further setup. The event is passed on because the base class
    // needs it to resize the widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

// A widget added to shown rows is shown now rather than at the layout's later turn, so that the rack's
// size can follow at once; under hidden rows it shows with them.
void showNow(QWidget* widget)
{
    // isVisible() is false if any ancestor is hidden, so nothing is shown early while the window
    // is being built.
    if (widget->parentWidget()->isVisible())
        widget->show();
}

} // namespace

ChannelsWidget::ChannelsWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , ui(new Ui::ChannelsWidget)
    , context(context)
    , application(context->application())
{
    ui->setupUi(this);
    // The scroll area, its box and rowsLayout must exist before rebuild(), which parents the rows
    // to the box and fills the layout.
    scrollArea = new RowsArea(this);
    scrollArea->setAccessibleName(tr("Channel rows"));
    scrollArea->verticalScrollBar()->setAccessibleName(tr("Channel rows"));
    auto* rowsBox = new QWidget(scrollArea);
    rowsLayout = new QVBoxLayout(rowsBox);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    scrollArea->setWidget(rowsBox);
    ui->verticalLayout_2->addWidget(scrollArea, 1);
    // A row reached with the keyboard scrolls into view, whichever way the focus came.
    focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    ui->pianoButton->setAccessibleName(tr("Step keys"));
    ui->velocityButton->setAccessibleName(tr("Step velocities"));
    ui->addButton->setAccessibleName(tr("Add channel"));
    setAcceptDrops(true);
    // The rack is not visible yet, so the rows are only created here: showNow() and fitRows() both
    // return without effect.
    rebuild();
    connect(ui->pianoButton, &QPushButton::clicked, this, &ChannelsWidget::pianoButtonClicked);
    connect(ui->velocityButton, &QPushButton::clicked, this, &ChannelsWidget::velocityButtonClicked);
    connect(ui->addButton, &QPushButton::clicked, this, &ChannelsWidget::channelAdded);
    connect(context, &EditContext::projectChanged, this, [this] { doUpdate(application->position(), true); });
    // A whole settings value may bring another volume: the dials follow.
    connect(context, &EditContext::channelSettingsChanged, this, &ChannelsWidget::refreshRows);
}

ChannelsWidget::~ChannelsWidget()
{
    // Deleting the rows moves the focus: the rack no longer follows it.
    disconnect(focusWatch);
    // Each deleted row takes itself off its parent's child list, so Qt's later deletion of the
    // children does not meet it again.
    qDeleteAll(channelWidgets);
    delete ui;
}

// The lambdas hold the row and ask for its index when the signal comes, so they stay right after
// setIndex() renumbers the row. An index captured here would go stale with the first channel
// inserted above. Call it once per row, or each signal is handled twice.
void ChannelsWidget::connectRow(ChannelWidget* row)
{
    connect(row, &ChannelWidget::ledShiftClicked, this, [this, row] { toggleSolo(row); });
    connect(row, &ChannelWidget::toggled, this, [this, row](bool on) { handleToggle(row, on); });
    connect(row, &ChannelWidget::rectLedClicked, this, [this, row] { handleSelect(row); });
    connect(row, &ChannelWidget::rectLedDoubleClicked, this, &ChannelsWidget::handleSelectAll);
    connect(row, &ChannelWidget::pianoRollTriggered, this,
            [this, row](bool on) { Q_EMIT pianoRollTriggered(row->index(), on); });
    connect(row, &ChannelWidget::selected, this, [this, row] { select(row->index()); });
    connect(row, &ChannelWidget::pianoKeyClicked, this, &ChannelsWidget::pianoKeyClicked);
    connect(row, &ChannelWidget::velocityClicked, this, &ChannelsWidget::velocityClicked);
}

void ChannelsWidget::rebuild()
{
    // takeAt() hands over the item but not its widget, so both are deleted. The stretch has no
    // widget, and deleting null does nothing.
    while (QLayoutItem* item = rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    channelWidgets.clear();
    // The cursor was a child of the strip just deleted, so the pointer must not outlive the loop
    // above.
    cursor = nullptr;
    const int channels = application->project().channelCount();
    for (int index = 0; index < channels; ++index)
        channelWidgets.append(new ChannelWidget(scrollArea->widget(), context, index));
    for (ChannelWidget* row : std::as_const(channelWidgets)) {
        rowsLayout->addWidget(row);
        connectRow(row);
        showNow(row);
    }
    // The strip and the stretch come after the rows, so a row's layout position equals its channel
    // index. With three channels the rows are items 0 to 2, the strip 3 and the stretch 4; add()
    // and remove() rely on this.
    if (!channelWidgets.isEmpty()) {
        // The cursor sits at the right end of its strip, under the rows' steps.
        auto* area = new QWidget(scrollArea->widget());
        auto* layout = new QHBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
        cursor = new StepCursorWidget(area, context);
        layout->addWidget(cursor);
        rowsLayout->addWidget(area);
        showNow(area);
    }
    // The rows keep to the top when the rack is higher than they are.
    rowsLayout->addStretch(1);
    activeRow = nullptr;
    removedActiveIndex = -1;
    fitRows();
}

// Call after the project has gained the channel: the rack must then be exactly one row short.
// index may equal the number of rows, which appends.
void ChannelsWidget::add(int index)
{
    // Rows out of step with the project (it was changed behind the window's back): start again.
    if (channelWidgets.size() + 1 != application->project().channelCount() || index < 0
        || index > channelWidgets.size()) {
        rebuild();
        return;
    }
    auto* row = new ChannelWidget(scrollArea->widget(), context, index);
    connectRow(row);
    rowsLayout->insertWidget(index, row);
    showNow(row);
    channelWidgets.insert(index, row);
    // The rows below have moved down a channel. Inserting at 1 among three rows turns the old rows
    // 1 and 2 into 2 and 3.
    for (int later = index + 1; later < channelWidgets.size(); ++later)
        channelWidgets[later]->setIndex(later);
    fitRows();
}

// Call after the project has lost the channel, when the rack has exactly one row too many.
void ChannelsWidget::remove(int index)
{
    if (channelWidgets.size() != application->project().channelCount() + 1 || index < 0
        || index >= channelWidgets.size()) {
        rebuild();
        return;
    }
    if (QLayoutItem* item = rowsLayout->takeAt(index)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once but deleted from the event loop, since the removal may have been
            // started by one of this row's own handlers, which must still return into a living
            // object. This also keeps the row usable in the lines below.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    ChannelWidget* row = channelWidgets.takeAt(index);
    if (row == activeRow) {
        // Still answered by activeChannel() until the window selects the channel now at the index.
        row->hideStepWidgets();
        activeRow = nullptr;
        removedActiveIndex = index;
    }
    for (int later = index; later < channelWidgets.size(); ++later)
        channelWidgets[later]->setIndex(later);
    fitRows();
}

void ChannelsWidget::update(int index)
{
    if (index >= 0 && index < channelWidgets.size())
        channelWidgets[index]->setIndex(index);
}

void ChannelsWidget::update()
{
    for (ChannelWidget* row : std::as_const(channelWidgets))
        row->refresh();
    // The qualified name is needed: this class's own update() hides QWidget's, and a plain call
    // would recurse. refreshRows() does the same work without repainting the rack itself.
    QWidget::update();
}

void ChannelsWidget::refreshRows()
{
    for (ChannelWidget* row : std::as_const(channelWidgets))
        row->refresh();
}

// Makes the row active as a click on its name would, and emits channelSelected even if it was
// active already. An index out of range is ignored.
void ChannelsWidget::select(int index)
{
    if (index < 0 || index >= channelWidgets.size())
        return;
    ChannelWidget* row = channelWidgets[index];
    {
        // A toggled signal from setChecked() would run handleToggle() as well as the direct call
        // below.
        const QSignalBlocker blocker(row);
        row->setChecked(true);
    }
    handleToggle(row, true);
}

// Goes by the checked buttons, not by activeRow. Just after the active row is removed this gives
// −1, while activeChannel() still answers with the removed index.
int ChannelsWidget::selected() const
{
    for (int index = 0; index < channelWidgets.size(); ++index) {
        if (channelWidgets[index]->checked())
            return index;
    }
    return -1;
}

int ChannelsWidget::activeChannel() const
{
    const int channels = application->project().channelCount();
    const int index = activeRow ? activeRow->index() : removedActiveIndex;
    // The remembered index can lie past the end: removing channel 3 of 0 to 3 leaves three
    // channels, and the answer is −1.
    return index >= 0 && index < channels ? index : -1;
}

// Volume changes can arrive for a channel that has no row yet; the model is then written directly,
// as there is no dial to move.
void ChannelsWidget::setVolume(int index, int volume)
{
    if (index >= 0 && index < channelWidgets.size())
        channelWidgets[index]->setVolume(volume);
    else if (index >= 0 && index < application->project().channelCount())
        application->project().getChannel(index).settings()->setVolume(volume);
}

void ChannelsWidget::doUpdate(float position, bool full)
{
    for (ChannelWidget* row : std::as_const(channelWidgets))
        row->doUpdate(position, full);
    // There is no cursor in a rack built without channels.
    if (cursor)
        cursor->doUpdate(position);
    // A track that went over to the piano roll (or lost its last note under "V") takes its strip along.
    if (full && activeRow && activeRow->shownStepWidget() >= 0 && stepPage(activeRow) < 0)
        activeRow->hideStepWidgets();
}

// Uses the numbers of shownStepWidget(): 0 keys, 1 velocities, −1 none. A channel with no track in
// the front pattern still gets the keys, where a first note can be entered, but no velocities,
// which need notes.
int ChannelsWidget::stepPage(ChannelWidget* row) const
{
    const Track* track = Rack::frontTrack(application->project(), row->index());
    if (track && track->doesUsePianoRoll())
        return -1;
    if (ui->pianoButton->isChecked())
        return 0;
    if (ui->velocityButton->isChecked() && track && !track->items().isEmpty())
        return 1;
    return -1;
}

// Only shows a strip and never hides one, so the caller must have hidden the old one first.
void ChannelsWidget::showStepArea(ChannelWidget* row)
{
    const int page = stepPage(row);
    if (page == 0)
        row->showStepKeysWidget();
    else if (page == 1)
        row->showStepVelsWidget();
}

// Keeps a single row checked and active. Switching a row off leaves none active and emits nothing.
void ChannelsWidget::handleToggle(ChannelWidget* row, bool on)
{
    for (ChannelWidget* other : std::as_const(channelWidgets)) {
        if (other == row)
            continue;
        // Unblocked, each unchecked row would emit toggled(false) and re-enter this method.
        const QSignalBlocker blocker(other);
        other->setChecked(false);
    }
    // Hidden even when the same row is toggled again; showStepArea() then brings back whichever
    // strip now applies.
    if (activeRow)
        activeRow->hideStepWidgets();
    activeRow = nullptr;
    removedActiveIndex = -1;
    if (!on)
        return;
    activeRow = row;
    showStepArea(row);
    // Emitted last, so that a receiver calling activeChannel() already gets the new row.
    Q_EMIT channelSelected(row->index());
}

// The row itself is not touched; the others get the opposite of its state. If it is on, they all
// go off; if it is off, they all go on. The commands merge, so a solo is undone as one step.
void ChannelsWidget::toggleSolo(ChannelWidget* row)
{
    const bool on = row->on();
    for (ChannelWidget* other : std::as_const(channelWidgets)) {
        if (other != row)
            other->setOn(!on);
    }
}

// This mark is separate from the checked name button: it changes neither the active row nor where
// step edits go.
void ChannelsWidget::handleSelect(ChannelWidget* row)
{
    for (ChannelWidget* other : std::as_const(channelWidgets))
        other->setSelected(other == row);
}

void ChannelsWidget::handleSelectAll()
{
    for (ChannelWidget* row : std::as_const(channelWidgets))
        row->setSelected(true);
}

void ChannelsWidget::pianoButtonClicked()
{
    // Hidden before the button is looked at, so a click that releases the button leaves the step
    // area closed.
    if (activeRow)
        activeRow->hideStepWidgets();
    if (!ui->pianoButton->isChecked())
        return;
    // setChecked() does not emit clicked, so velocityButtonClicked() is not run by this.
    ui->velocityButton->setChecked(false);
    if (!activeRow)
        return;
    const Track* track = Rack::frontTrack(application->project(), activeRow->index());
    if (!track || !track->doesUsePianoRoll())
        activeRow->showStepKeysWidget();
}

void ChannelsWidget::velocityButtonClicked()
{
    if (activeRow)
        activeRow->hideStepWidgets();
    if (!ui->velocityButton->isChecked())
        return;
    ui->pianoButton->setChecked(false);
    if (!activeRow)
        return;
    const Track* track = Rack::frontTrack(application->project(), activeRow->index());
    if (track && !track->doesUsePianoRoll() && !track->items().isEmpty())
        activeRow->showStepVelsWidget();
}

void ChannelsWidget::pianoKeyClicked(Qt::MouseButton button, int step, int key)
{
    const int channel = activeChannel();
    // activeChannel() may still answer for a row already removed, so the index alone does not
    // prove that a strip is open.
    if (!activeRow || channel < 0)
        return;
    Track* track = application->project().getFrontPattern()->getTrack(channel);
    const float time = step * Rack::kBeatsPerStep;
    // Built afresh from the clicked key and one step's length, so an edit carries nothing over
    // from the note already there. velocityClicked() starts from a copy instead.
    const Note note(key, Rack::kBeatsPerStep, 100);
    if (button == Qt::LeftButton) {
        // With the left button, a note starting at this step is edited to the new key rather than
        // joined by a second one. Any other button removes.
        if (Track::Item* item = Rack::itemStartingAt(*track, step))
            context->push(new EditNoteCommand(context->host(), item, time, note, false));
        else
            context->push(new AddNoteCommand(context->host(), *track, time, note));
    } else {
        context->push(new RemoveNoteCommand(context->host(), *track, time, note));
    }
}

void ChannelsWidget::velocityClicked(int step, int velocity)
{
    const int channel = activeChannel();
    if (!activeRow || channel < 0)
        return;
    // Bars are shown only over notes: a channel without a track has nothing to edit.
    const Track* track = Rack::frontTrack(application->project(), channel);
    Track::Item* item = track ? Rack::itemStartingAt(*track, step) : nullptr;
    if (!item)
        return;
    // A copy is changed and handed to the command, so the model's note stays as it is until the
    // command acts.
    Note note = item->note();
    note.setVelocity(velocity);
    context->push(new EditNoteCommand(context->host(), item, step * Rack::kBeatsPerStep, note, false));
}

void ChannelsWidget::channelAdded()
{
    if (roomForChannels(context->host()))
        context->push(new AddChannelCommand(context->host()));
}

void ChannelsWidget::fitRows()
{
    // Rows shown at once and every size settled now, not over the next turns of the event loop: a row
    // added is where it is drawn for the very next click.
    if (!isVisible())
        return;
    // Settled from the inside out: the rows' layout first, so that the scroll area reports its new
    // hint, then the rack's layout, then the one of the frame around it. In another order an outer
    // layout would work with old sizes.
    rowsLayout->activate();
    scrollArea->updateGeometry();
    layout()->activate();
    if (QWidget* frame = parentWidget(); frame && frame->layout())
        frame->layout()->activate();
}

void ChannelsWidget::showRow(int index)
{
    if (index < 0 || index >= channelWidgets.size())
        return;
    // Scrolled where the row will be once pending layout changes are made.
    scrollArea->widget()->layout()->activate();
    scrollArea->ensureWidgetVisible(channelWidgets[index], 0, 0);
}

// Climbs from the focused widget, often a control inside a row, until it meets a row. Focus
// outside the rack ends at a null parent, and focus leaving the application starts with null.
void ChannelsWidget::focusMoved(QWidget* now)
{
    for (QWidget* widget = now; widget && widget != this; widget = widget->parentWidget()) {
        auto* row = qobject_cast<ChannelWidget*>(widget);
        // A row waiting for deleteLater() can still hold the focus but is no longer in the list,
        // so it is passed over.
        if (row && channelWidgets.contains(row)) {
            showRow(channelWidgets.indexOf(row));
            return;
        }
    }
}

// The height the rack may take inside its MDI area, or −1 when it does not choose its own height:
// outside a sub-window, in tabbed view or maximized. A viewport of 600 with 28 above and 4 below
// leaves 568.
int ChannelsWidget::roomHeight() const
{
    const auto* frame = qobject_cast<const QMdiSubWindow*>(parentWidget());
    const QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    if (!area || area->viewMode() != QMdiArea::SubWindowView || frame->isMaximized())
        return -1;
    // The sub-window's title bar and frame, and its layout's margins around the rack.
    QMargins around = frame->contentsMargins();
    if (const QLayout* layout = frame->layout())
        around += layout->contentsMargins();
    return area->viewport()->height() - around.top() - around.bottom();
}

QSize ChannelsWidget::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    const int height = roomHeight();
    // With room for 568, a hint of 400 is returned unchanged, with no width for a scroll bar. A
    // hint of 900 is cut to 568, or to the minimum height if that is larger, and widened by the
    // bar.
    if (height >= 0 && hint.height() <= height)
        return hint;
    // The rows may scroll (a tab or a maximized window takes the height it is given): the bar's width
    // comes beside them.
    if (height >= 0)
        hint.setHeight(std::max(height, minimumSizeHint().height()));
    hint.rwidth() += scrollArea->verticalScrollBar()->sizeHint().width();
    return hint;
}

// Follows the viewport of whichever MDI area holds the rack now. It runs at each show, since the
// parent may have changed since the last one; an unchanged viewport is left alone.
void ChannelsWidget::watchRoom()
{
    const auto* frame = qobject_cast<const QMdiSubWindow*>(parentWidget());
    QWidget* viewport = frame && frame->mdiArea() ? frame->mdiArea()->viewport() : nullptr;
    if (viewport == room)
        return;
    if (room)
        room->removeEventFilter(this);
    room = viewport;
    if (room)
        room->installEventFilter(this);
    // roomHeight() feeds the size hint, so a new room makes the old hint stale.
    updateGeometry();
}

bool ChannelsWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Only observed: the resize still goes on to the viewport.
    if (watched == room && event->type() == QEvent::Resize)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void ChannelsWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchRoom();
}

// A plain QWidget subclass does not draw its style sheet's background by itself; PE_Widget makes
// the style do it.
void ChannelsWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// Takes any list of files without looking at their types; dropEvent() reports the ones it cannot
// load.
void ChannelsWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void ChannelsWidget::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedFiles(event->mimeData());
    for (const QString& path : paths) {
        // suffix() is what follows the last dot and baseName() what precedes the first:
        // "lead.v2.opn" is loaded as a patch and its channel named "lead".
        const QFileInfo info(path);
        const QString suffix = info.suffix();
        // Each file is a channel of its own: a full project takes none of the rest.
        if ((suffix == QLatin1String("opn") || suffix == QLatin1String("mid"))
            && !roomForChannels(context->host()))
            return;
        // A refused file adds nothing and says why; the other files still count.
        if (suffix == QLatin1String("opn")) {
            std::unique_ptr<FMChannelSettings> settings;
            try {
                // The decoder reports a bad file by throwing a text, shown in the status bar.
                // Without the catch, one bad patch would end the whole drop.
                settings.reset(BSON::decodeOPNPatch(path));
            } catch (const char* error) {
                context->host()->setStatusMessage(QString::fromUtf8(error));
                continue;
            }
            if (settings)
                context->push(new AddFMChannelCommand(context->host(), *settings, info.baseName()));
        } else if (suffix == QLatin1String("mid")) {
            QString refusal;
            // An empty list stands for failure, with the reason left in refusal.
            const QList<Track::Item*> items = Rack::droppedMIDINotes(path, refusal);
            if (items.isEmpty())
                context->host()->setStatusMessage(refusal);
            else
                context->push(new AddTrackCommand(context->host(), items, info.baseName()));
        } else {
            context->host()->setStatusMessage(Rack::notLoadableText(path));
        }
    }
}
