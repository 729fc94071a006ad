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

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QStyleOption>

#include <memory>

ChannelsWidget::ChannelsWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , ui(new Ui::ChannelsWidget)
    , context(context)
    , application(context->application())
{
    ui->setupUi(this);
    ui->pianoButton->setAccessibleName(tr("Step keys"));
    ui->velocityButton->setAccessibleName(tr("Step velocities"));
    ui->addButton->setAccessibleName(tr("Add channel"));
    setAcceptDrops(true);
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
    qDeleteAll(channelWidgets);
    delete ui;
}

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
    while (QLayoutItem* item = ui->verticalLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    channelWidgets.clear();
    cursor = nullptr;
    const int channels = application->project().channelCount();
    for (int index = 0; index < channels; ++index)
        channelWidgets.append(new ChannelWidget(this, context, index));
    for (ChannelWidget* row : std::as_const(channelWidgets)) {
        ui->verticalLayout->addWidget(row);
        connectRow(row);
    }
    if (!channelWidgets.isEmpty()) {
        // The cursor sits at the right end of its strip, under the rows' steps.
        auto* area = new QWidget(this);
        auto* layout = new QHBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
        cursor = new StepCursorWidget(area, context);
        layout->addWidget(cursor);
        ui->verticalLayout->addWidget(area);
    }
    activeRow = nullptr;
    removedActiveIndex = -1;
}

void ChannelsWidget::add(int index)
{
    // Rows out of step with the project (it was changed behind the window's back): start again.
    if (channelWidgets.size() + 1 != application->project().channelCount() || index < 0
        || index > channelWidgets.size()) {
        rebuild();
        return;
    }
    auto* row = new ChannelWidget(this, context, index);
    connectRow(row);
    ui->verticalLayout->insertWidget(index, row);
    channelWidgets.insert(index, row);
    for (int later = index + 1; later < channelWidgets.size(); ++later)
        channelWidgets[later]->setIndex(later);
}

void ChannelsWidget::remove(int index)
{
    if (channelWidgets.size() != application->project().channelCount() + 1 || index < 0
        || index >= channelWidgets.size()) {
        rebuild();
        return;
    }
    if (QLayoutItem* item = ui->verticalLayout->takeAt(index)) {
        if (QWidget* widget = item->widget()) {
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
    QWidget::update();
}

void ChannelsWidget::refreshRows()
{
    for (ChannelWidget* row : std::as_const(channelWidgets))
        row->refresh();
}

void ChannelsWidget::select(int index)
{
    if (index < 0 || index >= channelWidgets.size())
        return;
    ChannelWidget* row = channelWidgets[index];
    {
        const QSignalBlocker blocker(row);
        row->setChecked(true);
    }
    handleToggle(row, true);
}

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
    return index >= 0 && index < channels ? index : -1;
}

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
    if (cursor)
        cursor->doUpdate(position);
    // A track that went over to the piano roll (or lost its last note under "V") takes its strip along.
    if (full && activeRow && activeRow->shownStepWidget() >= 0 && stepPage(activeRow) < 0)
        activeRow->hideStepWidgets();
}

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

void ChannelsWidget::showStepArea(ChannelWidget* row)
{
    const int page = stepPage(row);
    if (page == 0)
        row->showStepKeysWidget();
    else if (page == 1)
        row->showStepVelsWidget();
}

void ChannelsWidget::handleToggle(ChannelWidget* row, bool on)
{
    for (ChannelWidget* other : std::as_const(channelWidgets)) {
        if (other == row)
            continue;
        const QSignalBlocker blocker(other);
        other->setChecked(false);
    }
    if (activeRow)
        activeRow->hideStepWidgets();
    activeRow = nullptr;
    removedActiveIndex = -1;
    if (!on)
        return;
    activeRow = row;
    showStepArea(row);
    Q_EMIT channelSelected(row->index());
}

void ChannelsWidget::toggleSolo(ChannelWidget* row)
{
    const bool on = row->on();
    for (ChannelWidget* other : std::as_const(channelWidgets)) {
        if (other != row)
            other->setOn(!on);
    }
}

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
    if (activeRow)
        activeRow->hideStepWidgets();
    if (!ui->pianoButton->isChecked())
        return;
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
    if (!activeRow || channel < 0)
        return;
    Track* track = application->project().getFrontPattern()->getTrack(channel);
    const float time = step * Rack::kBeatsPerStep;
    const Note note(key, Rack::kBeatsPerStep, 100);
    if (button == Qt::LeftButton) {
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
    Note note = item->note();
    note.setVelocity(velocity);
    context->push(new EditNoteCommand(context->host(), item, step * Rack::kBeatsPerStep, note, false));
}

void ChannelsWidget::channelAdded()
{
    context->push(new AddChannelCommand(context->host()));
}

void ChannelsWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void ChannelsWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void ChannelsWidget::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedFiles(event->mimeData());
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString suffix = info.suffix();
        if (suffix == QLatin1String("opn")) {
            std::unique_ptr<FMChannelSettings> settings;
            try {
                settings.reset(BSON::decodeOPNPatch(path));
            } catch (const char*) {
                // An unreadable patch adds nothing; the other files still count.
                continue;
            }
            if (settings)
                context->push(new AddFMChannelCommand(context->host(), *settings, info.baseName()));
        } else if (suffix == QLatin1String("mid")) {
            QFile file(path);
            MIDIFile midi(file);
            const MIDIHeader* header = nullptr;
            const MIDITrack* track = nullptr;
            for (const MIDIChunk* chunk : midi.chunks()) {
                if (!header)
                    header = dynamic_cast<const MIDIHeader*>(chunk);
                if (!track)
                    track = dynamic_cast<const MIDITrack*>(chunk);
            }
            if (header && track)
                context->push(new AddTrackCommand(context->host(),
                                                            MIDI::toTrackItems(*track, header->division()),
                                                            info.baseName()));
        }
    }
}
