/*
 * Runs one row of the channel rack: name button, mute lamp, volume dial, row mark, note display,
 * step editors and context menu. The row keeps an index, not a channel, and looks the channel up
 * in the project whenever it needs it. User edits are pushed as commands through the context;
 * setIndex() and refresh() carry the project's state back into the controls. doUpdate() passes on
 * the play position, which the row mark's light depends on, and runs refresh() on a full update.
 */
#include "ui/rack/ChannelWidget.h"

#include "ui_ChannelWidget.h"

#include "commands/ChannelCommands.h"
#include "commands/ChannelLoadingCommands.h"
#include "commands/NoteCommands.h"
#include "device/Application.h"
#include "midi/MIDI.h"
#include "midi/MIDIFile.h"
#include "midi/MIDIHeader.h"
#include "midi/MIDITrack.h"
#include "model/BSON.h"
#include "model/ChannelSettings.h"
#include "model/FMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "ui/common/Drops.h"
#include "ui/common/EditContext.h"
#include "ui/rack/RackSupport.h"
#include "ui/timeline/TextContrast.h"
#include "vgm/VGMStream.h"

#include <QActionGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleOption>
#include <QUndoStack>

#include <cmath>
#include <iterator>
#include <memory>

namespace {

constexpr int kTrackAreaMinimumHeight = 32;
constexpr int kStepAreaMinimumHeight = 128;
// A note start darkens the lamp for a sixteenth of a beat on each side, so repeated notes blink.
constexpr float kBlinkBeats = 0.0625f;
// Text on a darker button than this is written in white.
constexpr int kDarkLightness = 97;
// The octave dialog accepts -4 to 4, the pitch range dialog -12 to 12.
constexpr int kOctaveOffsetLimit = 4;
constexpr int kPitchRangeLimit = 12;
// The key of each note that fill() makes.
constexpr int kFillKey = 60;

bool exactlyShift()
{
    // Compares the whole modifier set, so Ctrl+Shift does not count as Shift.
    return QGuiApplication::keyboardModifiers() == Qt::ShiftModifier;
}

// The start of every sheet the name button wears; the sheets name the button's class so that its tooltip,
// which takes the button's sheet, keeps the tooltip palette.
QString groundRule(const QColor& color)
{
    // The brace stays open so that buttonStyle() can add a text colour. refresh() compares the
    // button's sheet with this same prefix, so the two must be built in one place.
    return QStringLiteral("QPushButton { background-color: %1;").arg(color.name());
}

QString buttonStyle(const QColor& ground, const QString& text = QString())
{
    if (text.isEmpty())
        return groundRule(ground) + QStringLiteral(" }");
    return groundRule(ground) + QStringLiteral(" color: %1; }").arg(text);
}

// The type's colour washed out towards the disabled button face, so the row reads as switched off.
// A sheet's dark type colour takes white text; the default sheet's colours are all light.
QString textOn(const QColor& ground)
{
    // A lightness of 96 gives white; from 97 up no colour is named, and buttonStyle() leaves the
    // text rule out.
    return ground.lightness() < kDarkLightness ? QStringLiteral("white") : QString();
}

QColor silencedColor(const QColor& color, const QPalette& palette)
{
    const QColor face = palette.color(QPalette::Disabled, QPalette::Button);
    // Keeps 35 percent of the type's colour and takes 65 percent from the face: a red of 1.0 over
    // a face of 0.5 gives 0.675.
    constexpr double kKeep = 0.35;
    return QColor::fromRgbF(float(color.redF() * kKeep + face.redF() * (1 - kKeep)),
                            float(color.greenF() * kKeep + face.greenF() * (1 - kKeep)),
                            float(color.blueF() * kKeep + face.blueF() * (1 - kKeep)));
}

// No item of the track starts within the blink window around the time.
bool noStartNear(const Track& track, float time)
{
    for (const Track::Item* item : track.items()) {
        // Both ends count: a start at 1.0 rules out the times from 0.9375 to 1.0625.
        if (std::fabs(item->time() - time) <= kBlinkBeats)
            return false;
    }
    return true;
}

} // namespace

// context must not be null, as the initialiser list already calls it. The index may lie outside
// the project: the row then shows no channel.
ChannelWidget::ChannelWidget(QWidget* parent, EditContext* context, int index)
    : QWidget(parent)
    , ui(new Ui::ChannelWidget)
    , context(context)
    , application(context->application())
    , menu(new QMenu(tr("Context menu"), this))
{
    ui->setupUi(this);
    setAcceptDrops(true);

    ui->stepKeys->setEditContext(context);
    ui->stepKeys->setChannel(index);
    ui->stepVelocities->setEditContext(context);
    ui->stepVelocities->setChannel(index);
    ui->trackStackedWidget->setMinimumHeight(kTrackAreaMinimumHeight);
    ui->stepsStackedWidget->setMinimumHeight(kStepAreaMinimumHeight);
    // The step area starts closed; showStepKeysWidget() and showStepVelsWidget() open it.
    ui->stepsStackedWidget->hide();
    ui->stepSequencer->setEditContext(context);
    ui->prDisplay->setEditContext(context);

    // Must come before setIndex(), which uses pianoRollAction and typeActions to set the menu's
    // check marks.
    buildMenu();
    Rack::describeGesture(ui->led, tr("Click: mute or unmute the channel. Shift+click: solo it."));
    Rack::describeGesture(ui->volumeDial, tr("Drag up or down, or turn the wheel: the channel's volume."));
    Rack::describeGesture(ui->pushButton, nameGesture());
    ui->led->setShiftAction(tr("Solo"));
    Rack::describeGesture(ui->rectLed, tr("Click: mark this row. Double-click: mark every row."));

    // Bound before the form is connected: building a row pushes no command.
    setIndex(index);

    connect(ui->pushButton, &QPushButton::pressed, this, &ChannelWidget::buttonPressed);
    connect(ui->pushButton, &QWidget::customContextMenuRequested, this, &ChannelWidget::buttonContextMenuRequested);
    connect(ui->led, &LED::clicked, this, &ChannelWidget::ledClicked);
    connect(ui->volumeDial, &QDial::valueChanged, this, &ChannelWidget::volumeDialChanged);
    connect(ui->prDisplay, &PRDisplayWidget::pianoRollTriggered, this, &ChannelWidget::pianoRollWasTriggered);
    connect(ui->rectLed, &RectLED::clicked, this, &ChannelWidget::rectLedClicked);
    connect(ui->rectLed, &RectLED::doubleClicked, this, &ChannelWidget::rectLedDoubleClicked);
    connect(ui->stepKeys, &StepKeysWidget::clicked, this, &ChannelWidget::pianoKeyClicked);
    connect(ui->stepVelocities, &StepVelocitiesWidget::clicked, this, &ChannelWidget::velocityClicked);
}

void ChannelWidget::buildMenu()
{
    // Takes a member function or a lambda alike. With this as the context object, the connection
    // ends when the row is destroyed.
    const auto add = [this](const QString& text, auto slot) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    pianoRollAction = add(tr("Piano roll"), &ChannelWidget::pianoRollWasToggled);
    pianoRollAction->setCheckable(true);
    menu->addSeparator();
    add(tr("Move up"), &ChannelWidget::moveUpTriggered);
    add(tr("Move down"), &ChannelWidget::moveDownTriggered);
    menu->addSection(tr("Fill"));
    add(tr("Every 2 steps"), [this] { fill(2); });
    add(tr("Every 4 steps"), [this] { fill(4); });
    menu->addSection(tr("Type"));
    // One checkable entry a type, in the order of the type numbers.
    auto* typeGroup = new QActionGroup(this);
    const QString typeNames[] = {tr("Tone"), tr("Noise"), tr("FM"), tr("SSG"), tr("Melody"), tr("Rhythm"), tr("PCM")};
    for (int type = 0; type < int(std::size(typeNames)); ++type) {
        // The loop counter is captured by value and cast to Channel::Type in setType(), and
        // checkTypeAction() uses a channel's type as an index into typeActions. A new type name
        // therefore has to go in at the place of its number.
        QAction* action = add(typeNames[type], [this, type] { setType(type); });
        action->setCheckable(true);
        // An action group is exclusive by default, so checking one type unchecks the one before.
        typeGroup->addAction(action);
        typeActions.append(action);
    }
    menu->addSeparator();
    add(tr("Octave offset..."), &ChannelWidget::octaveOffsetWasTriggered);
    pitchRangeAction = add(tr("Pitch range..."), &ChannelWidget::pitchRangeWasTriggered);
    menu->addSeparator();
    add(tr("Delete"), &ChannelWidget::deleteTriggered);
}

ChannelWidget::~ChannelWidget()
{
    delete ui;
}

bool ChannelWidget::hasChannel() const
{
    // Asked anew at each use, because the project can lose channels while the row still stands.
    return application && _index >= 0 && _index < application->project().channelCount();
}

bool ChannelWidget::usesPianoRoll() const
{
    if (!hasChannel())
        return false;
    // The flag belongs to the track, not the channel, so a row without a front track counts as not
    // using the piano roll.
    const Track* track = Rack::frontTrack(application->project(), _index);
    return track && track->doesUsePianoRoll();
}

QColor ChannelWidget::typeColor() const
{
    const int type = hasChannel() ? int(application->project().getChannel(_index).type()) : int(Channel::TONE);
    // A type beyond the colour list takes the tone colour, as does a row without a channel.
    return type >= 0 && type < int(typeColors.size()) ? typeColors[type] : typeColors[Channel::TONE];
}

void ChannelWidget::setButtonStyle(const QColor& ground, const QString& text)
{
    shownGround = ground;
    // A text that names no colour leaves shownText invalid, although the sheet still carries the
    // word.
    shownText = QColor::isValidColorName(text) ? QColor::fromString(text) : QColor();
    const QString styleSheet = buttonStyle(ground, text);
    // Setting a sheet makes Qt style the button again, so an unchanged one is left alone.
    if (ui->pushButton->styleSheet() != styleSheet)
        ui->pushButton->setStyleSheet(styleSheet);
}

void ChannelWidget::checkTypeAction()
{
    if (!hasChannel())
        return;
    const int type = application->project().getChannel(_index).type();
    // setChecked() does not emit triggered, so marking the entry does not run setType() and push a
    // command.
    if (type >= 0 && type < typeActions.size())
        typeActions[type]->setChecked(true);
}

void ChannelWidget::setIndex(int index)
{
    _index = index;
    // Done before the channel is tested, so a row without one still gets a colour. If the channel
    // is silenced, refresh() below replaces the style.
    setButtonStyle(typeColor(), textOn(typeColor()));
    if (hasChannel()) {
        const Channel& channel = application->project().getChannel(_index);
        if (ui->pushButton->text() != channel.name())
            ui->pushButton->setText(channel.name());
        nameLamp(channel.name());
        ui->led->setOn(channel.enabled());
        // Without the blocker, moving the dial to the new channel's volume would run
        // volumeDialChanged() and push an edit.
        const QSignalBlocker blocker(ui->volumeDial);
        ui->volumeDial->setValue(channel.settings()->volume());
    }
    ui->stepSequencer->setIndex(index);
    ui->prDisplay->setIndex(index);
    // The function reads _index and position through this when it is called, so it follows later
    // changes of both.
    ui->rectLed->setOnFunction([this] { return ledOnFunction(); });
    ui->stepKeys->setChannel(index);
    ui->stepVelocities->setChannel(index);
    checkTypeAction();
    // Relies on _index being stored already; it also picks the page of the note display and shows
    // or clears the silence.
    refresh();
    update();
}

void ChannelWidget::refresh()
{
    // Out of range only for a row the rack is about to drop.
    if (!hasChannel())
        return;
    const Channel& channel = application->project().getChannel(_index);
    if (ui->pushButton->text() != channel.name())
        ui->pushButton->setText(channel.name());
    nameLamp(channel.name());
    if (ui->volumeDial->value() != channel.settings()->volume()) {
        // Showing a stored volume must not push a volume command of its own.
        const QSignalBlocker blocker(ui->volumeDial);
        ui->volumeDial->setValue(channel.settings()->volume());
    }
    const bool pianoRoll = usesPianoRoll();
    const int page = pianoRoll ? 1 : 0;
    if (ui->trackStackedWidget->currentIndex() != page)
        ui->trackStackedWidget->setCurrentIndex(page);
    // The entry toggles from its checked state: it must be the track's, whatever changed the track (an
    // undo, a drop, another window), or it would ask for the state the track already has.
    pianoRollAction->setChecked(pianoRoll);
    // A colour a style sheet gave keeps its text colour until the type changes.
    if (silenced()) {
        // Has to come before the ground test below, which would take the washed-out ground for a
        // wrong colour and put the full type colour back.
        showSilence();
        return;
    }
    // Only the start of the sheet is compared, so the same ground passes with whatever text colour
    // follows it. A new type, or the end of a silence, changes the ground and restyles the button.
    if (!ui->pushButton->styleSheet().startsWith(groundRule(typeColor())))
        setButtonStyle(typeColor(), textOn(typeColor()));
    // The row is not silenced here, so this call only puts back the plain tooltip and description
    // if the silence texts are still in place.
    showSilence();
}

bool ChannelWidget::silenced() const
{
    // silencesFM() is asked about the project as a whole, so the FM rows fall silent together and
    // rows of other types do not.
    return hasChannel() && application->project().getChannel(_index).type() == Channel::FM
        && VGMStream::silencesFM(application->project());
}

void ChannelWidget::showSilence()
{
    QPushButton* button = ui->pushButton;
    const QString why = VGMStream::fmSilenceText();
    // Both the silence and what a click still does.
    const QString whyAndGesture = why + QLatin1Char(' ') + nameGesture();
    if (!silenced()) {
        // The tooltip itself tells whether the silence was on show. One that has been changed
        // since is not overwritten with the saved text.
        if (button->toolTip() == why)
            button->setToolTip(plainToolTip);
        if (button->accessibleDescription() == whyAndGesture)
            button->setAccessibleDescription(plainDescription);
        return;
    }
    // Still clickable: the editor opens, and the channel sounds again once the OPLL channels are gone.
    // The row's palette: the button's own follows its sheet, whose face is the type colour itself.
    const QPalette& palette = this->palette();
    const QColor ground = silencedColor(typeColor(), palette);
    const QColor text = TextContrast::readableOn(ground, palette.color(QPalette::Disabled, QPalette::ButtonText));
    // This ground no longer matches the type's ground rule, which is how refresh() notices that it
    // must restyle once the silence ends.
    setButtonStyle(ground, text.name());
    // Saved only when the silence first shows. On later refreshes the tooltip already is the
    // silence text, and saving that would lose the plain one.
    if (button->toolTip() != why) {
        plainToolTip = button->toolTip();
        button->setToolTip(why);
    }
    // Saved once for the same reason as the tooltip; showSilence() restores it when the silence is
    // over.
    if (button->accessibleDescription() != whyAndGesture) {
        plainDescription = button->accessibleDescription();
        button->setAccessibleDescription(whyAndGesture);
    }
}

QString ChannelWidget::nameGesture()
{
    return tr("Click: select the channel and open its editor. Shift+click: rename it. Right-click: piano roll, "
              "type, fill, move and delete.");
}

void ChannelWidget::nameLamp(const QString& name)
{
    // The lamp reads as "Drums on" or "Drums off": the state follows the row's name.
    if (ui->led->accessibleName() != name)
        ui->led->setAccessibleName(name);
}

void ChannelWidget::setChecked(bool checked)
{
    // The row listens to the button's pressed signal, not to its check state, so checking it from
    // code does not run buttonPressed() or emit the row's toggled().
    ui->pushButton->setChecked(checked);
}

bool ChannelWidget::checked() const
{
    return ui->pushButton->isChecked();
}

void ChannelWidget::setSelected(bool selected)
{
    ui->rectLed->setSelected(selected);
}

bool ChannelWidget::selectionMarked() const
{
    return ui->rectLed->selected();
}

void ChannelWidget::setOn(bool on)
{
    if (!hasChannel())
        return;
    context->push(new SetChannelEnabledCommand(context->host(),
                                                         application->project().getChannel(_index), on, true));
}

bool ChannelWidget::on() const
{
    return hasChannel() && application->project().getChannel(_index).enabled();
}

void ChannelWidget::setVolume(int volume)
{
    // Writes straight into the settings with no command, unlike a turn of the dial.
    if (hasChannel())
        application->project().getChannel(_index).settings()->setVolume(volume);
    // Blocked, or the dial would answer with the very command this path leaves out.
    const QSignalBlocker blocker(ui->volumeDial);
    ui->volumeDial->setValue(volume);
}

void ChannelWidget::showStepKeysWidget()
{
    // Page 0 holds the keys and page 1 the velocities; shownStepWidget() returns these same
    // numbers.
    ui->stepsStackedWidget->setCurrentIndex(0);
    ui->stepsStackedWidget->show();
}

void ChannelWidget::showStepVelsWidget()
{
    ui->stepsStackedWidget->setCurrentIndex(1);
    ui->stepsStackedWidget->show();
}

void ChannelWidget::hideStepWidgets()
{
    ui->stepsStackedWidget->hide();
}

int ChannelWidget::shownStepWidget() const
{
    // isHidden() tells whether the area itself was hidden, not whether it can be seen on screen,
    // so an open area reports its page even while the window is not showing. -1 stands for closed.
    return ui->stepsStackedWidget->isHidden() ? -1 : ui->stepsStackedWidget->currentIndex();
}

bool ChannelWidget::ledOnFunction() const
{
    if (!hasChannel())
        return false;
    const Project& project = application->project();
    const bool enabled = project.getChannel(_index).enabled();
    // In pattern mode the position is used as it is; otherwise the playlist says which patterns
    // play, and the position is first turned into a time within each.
    if (project.playMode() == Project::PATTERN) {
        const Pattern* pattern = project.getFrontPattern();
        // Track activity is tested first, so getTrack() is asked only for a channel that the
        // pattern reports as active.
        if (!pattern || !pattern->activeTracksAtTime(position).contains(_index))
            return false;
        return enabled && noStartNear(*pattern->getTrack(_index), position);
    }
    const QMap<int, float> placements = project.playlist().activePatternsAtTime(position);
    for (auto it = placements.cbegin(); it != placements.cend(); ++it) {
        // An entry whose key is no index into the project's patterns is passed over.
        if (it.key() < 0 || it.key() >= project.patterns().size())
            continue;
        const Pattern* pattern = project.patterns().at(it.key());
        // With the position at 10 and an entry value of 8, the pattern is read at 2.
        const float inPattern = position - it.value();
        // The first pattern in which the channel is active settles the answer; a QMap runs in
        // ascending key order, here the pattern index.
        if (pattern->activeTracksAtTime(inPattern).contains(_index))
            return enabled && noStartNear(*pattern->getTrack(_index), inPattern);
    }
    return false;
}

void ChannelWidget::doUpdate(float position, bool full)
{
    // Stored before the row mark is asked to repaint, since ledOnFunction() reads it from the
    // member.
    this->position = position;
    // Setting the lamp repaints it and tells screen readers: only a change is worth that on every frame.
    if (hasChannel() && ui->led->on() != application->project().getChannel(_index).enabled())
        ui->led->setOn(!ui->led->on());
    ui->rectLed->update();
    ui->stepSequencer->doUpdate(position, full);
    ui->prDisplay->doUpdate(position, full);
    if (full)
        refresh();
}

void ChannelWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// Colours.

void ChannelWidget::setTypeColor(Channel::Type type, const QColor& color)
{
    // Stored for the type even if this row has another one; typeColor() finds it when the
    // channel's type changes.
    typeColors[type] = color;
    if (!hasChannel() || application->project().getChannel(_index).type() != type)
        return;
    // A silenced row keeps its washed-out look, mixed anew from the colour just stored.
    if (silenced()) {
        showSilence();
        return;
    }
    const QString text = textOn(color);
    setButtonStyle(color, text.isEmpty() ? QStringLiteral("default") : text);
}

// What the user does.

void ChannelWidget::buttonPressed()
{
    if (!hasChannel())
        return;
    // Shift+click only renames: it returns before toggled() is emitted and leaves the check state
    // as it is.
    if (exactlyShift()) {
        Channel& channel = application->project().getChannel(_index);
        bool ok = false;
        // The dialog runs its own event loop, in which the project can change, so the command
        // below looks the channel up again instead of using the earlier reference.
        const QString name = QInputDialog::getText(this, tr("Change Channel Name"), tr("Channel name:"),
                                                   QLineEdit::Normal, channel.name(), &ok);
        // The row may have gone while the dialog was open.
        if (ok && !name.isEmpty() && hasChannel())
            context->push(new SetChannelNameCommand(context->host(),
                                                              application->project().getChannel(_index), name));
        return;
    }
    // The pressed signal comes before the button changes its check state, so the coming state is
    // the opposite of the present one. If the button is still down afterwards, its release does
    // the checking.
    const bool on = !ui->pushButton->isChecked();
    Q_EMIT toggled(on);
    // The editor that opened took the focus, which lifts the button: its release will not check it.
    if (!ui->pushButton->isDown())
        ui->pushButton->setChecked(on);
}

void ChannelWidget::buttonContextMenuRequested(const QPoint& p)
{
    if (!hasChannel())
        return;
    // The marks are set from the project just before the menu opens, so they match the channel as
    // it is now.
    pianoRollAction->setChecked(usesPianoRoll());
    checkTypeAction();
    // Greyed out for settings without pitch changes; pitchRangeWasTriggered() makes the same test.
    pitchRangeAction->setEnabled(application->project().getChannel(_index).settings()->supportsPitchChanges());
    // The request gives the point in the button's coordinates, while exec() takes global ones.
    menu->exec(ui->pushButton->mapToGlobal(p));
}

void ChannelWidget::ledClicked(bool shift)
{
    if (!hasChannel())
        return;
    Channel& channel = application->project().getChannel(_index);
    // Pushed with or without Shift. For a solo, ledShiftClicked() follows, and the other rows are
    // left to its receivers.
    context->push(new SetChannelEnabledCommand(context->host(), channel, !channel.enabled(), false));
    if (shift)
        Q_EMIT ledShiftClicked();
}

void ChannelWidget::volumeDialChanged(int val)
{
    if (hasChannel())
        context->push(new EditChannelVolumeCommand(context->host(), _index, val));
}

void ChannelWidget::pianoRollWasTriggered()
{
    // A request from the note display asks for the piano roll to be on; the menu entry can ask for
    // either state.
    Q_EMIT pianoRollTriggered(true);
}

void ChannelWidget::pianoRollWasToggled()
{
    // A checkable action flips before it emits triggered, so its state is already the one the user
    // asks for.
    Q_EMIT pianoRollTriggered(pianoRollAction->isChecked());
}

void ChannelWidget::moveUpTriggered()
{
    if (hasChannel() && _index > 0)
        context->push(new MoveChannelUpCommand(context->host(), _index));
}

void ChannelWidget::moveDownTriggered()
{
    // The last row stays put: with 4 channels, index 3 fails because 3 + 1 is not below 4.
    if (hasChannel() && _index + 1 < application->project().channelCount())
        context->push(new MoveChannelDownCommand(context->host(), _index));
}

void ChannelWidget::deleteTriggered()
{
    if (hasChannel())
        context->push(new DeleteChannelCommand(context->host(),
                                                         application->project().getChannel(_index), _index));
}

void ChannelWidget::fill(int everySteps)
{
    if (!hasChannel())
        return;
    // The notes go into the front pattern only; the channel's tracks in other patterns are not
    // touched.
    Track* track = application->project().getFrontPattern()->getTrack(_index);
    QList<Track::Item*> items;
    // One bar of four beats, whatever the project's beats per bar.
    const int steps = 4 * Rack::kStepsPerBeat;
    // Steps are counted as whole numbers and turned into beats only for the item's time. Each note
    // lasts one step, so "Every 2 steps" leaves one empty step between notes.
    for (int step = 0; step < steps; step += everySteps)
        items.append(new Track::Item(step * Rack::kBeatsPerStep, Note(kFillKey, Rack::kBeatsPerStep, 100)));
    context->push(new ReplaceTrackItemsCommand(context->host(), *track, items));
}

void ChannelWidget::setType(int type)
{
    if (!hasChannel())
        return;
    context->push(new SetChannelTypeCommand(context->host(), application->project().getChannel(_index),
                                                      static_cast<Channel::Type>(type)));
    // Emitted on each pick, even of the type the channel already has.
    Q_EMIT selected();
}

void ChannelWidget::octaveOffsetWasTriggered()
{
    if (!hasChannel())
        return;
    bool ok = false;
    const int current = application->project().getChannel(_index).settings()->octaveOffset();
    const int value = QInputDialog::getInt(this, tr("Octave offset"), tr("Octaves:"), current, -kOctaveOffsetLimit,
                                           kOctaveOffsetLimit, 1, &ok);
    // Cancel leaves ok false. The channel is tested and fetched again because the row may have
    // lost it while the dialog was open.
    if (ok && hasChannel())
        context->push(new SetChannelOctaveOffsetCommand(context->host(),
                                                                  application->project().getChannel(_index), value));
}

void ChannelWidget::pitchRangeWasTriggered()
{
    // Tested here as well as in the menu, which only greys the entry out.
    if (!hasChannel() || !application->project().getChannel(_index).settings()->supportsPitchChanges())
        return;
    bool ok = false;
    const int current = application->project().getChannel(_index).settings()->pitchRange();
    const int value = QInputDialog::getInt(this, tr("Pitch range"), tr("Semitones:"), current, -kPitchRangeLimit,
                                           kPitchRangeLimit, 1, &ok);
    if (ok && hasChannel())
        context->push(new SetChannelPitchRangeCommand(context->host(),
                                                                application->project().getChannel(_index), value));
}

// Dropped files.

void ChannelWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Goes by the format alone; whether the file can be loaded is found out at the drop.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ChannelWidget::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    // Of several dropped files, only the first is used.
    fromPath(paths.first());
    // Accepted even if fromPath() refused the file; the user then finds the reason in the status
    // message.
    event->acceptProposedAction();
}

void ChannelWidget::fromPath(const QString& path)
{
    if (!hasChannel())
        return;
    const QString suffix = QFileInfo(path).suffix();
    // A refused file says why, and changes nothing.
    CommandHost* host = context->host();
    if (suffix == QLatin1String("opn")) {
        // Owns the decoded patch, so it is freed however this branch is left.
        std::unique_ptr<FMChannelSettings> settings;
        try {
            // An error thrown as a C string ends up as the status message, and the channel keeps
            // its settings.
            settings.reset(BSON::decodeOPNPatch(path));
        } catch (const char* error) {
            host->setStatusMessage(QString::fromUtf8(error));
            return;
        }
        if (!settings)
            return;
        context->push(new SetFMChannelCommand(context->host(), application->project().getChannel(_index),
                                                        *settings, QString()));
    } else if (suffix == QLatin1String("mid")) {
        QString refusal;
        const QList<Track::Item*> items = Rack::droppedMIDINotes(path, refusal);
        // An empty list means nothing to load, and the track keeps its notes; the text comes back
        // through refusal.
        if (items.isEmpty()) {
            host->setStatusMessage(refusal);
            return;
        }
        Track* track = application->project().getFrontPattern()->getTrack(_index);
        context->push(new ReplaceTrackItemsCommand(context->host(), *track, items));
        // Outside the command, and so kept by its undo; the project still counts as changed.
        track->usePianoRoll();
        // From here on no position in the undo stack counts as clean, so undoing the command
        // cannot make the project look unchanged while the track's flag stays set.
        application->undoStack()->resetClean();
        // The piano-roll flag was set after the push, so the host is asked for one more update to
        // take it in.
        context->host()->doUpdate();
    } else {
        host->setStatusMessage(Rack::notLoadableText(path));
    }
}
