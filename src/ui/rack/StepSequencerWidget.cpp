/*
 * Shows a channel's steps as a row of buttons with a light in each, and below the rows a cursor at
 * the playing step. paintFull reads the track into lit; updateSoundingStep compares the play
 * position with lit, and paintLights colours the lights from both. Between full paints doUpdate
 * moves the light without reading the notes again. Clicks go the other way, as commands on the
 * track. The step cursor follows the position alone and knows nothing of notes.
 */
#include "ui/rack/StepSequencerWidget.h"

#include "commands/NoteCommands.h"
#include "device/Application.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "ui/rack/RackSupport.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

namespace {

constexpr int kLightY = 9;
constexpr int kLightLeft = 5;
constexpr int kLightRight = 13;
// The key given to a note placed by a click on a step; StepKeysWidget labels it C5.
constexpr int kStepKey = 60;

} // namespace

StepSequencerWidget::StepSequencerWidget(QWidget* parent, EditContext* context, int index)
    : DamageWidget(parent)
    , EditContextUser(context)
    , _index(index)
{
    setAccessibleName(tr("Steps"));
    Rack::describeGesture(this, tr("Click a step: put a note on it. Right-click: take it away."));
    setMinimumHeight(Rack::kMinimumHeight);
}

// The width is fitted before the repaint is asked for, and the new channel's notes reach lit in
// paintFull.
void StepSequencerWidget::setIndex(int index)
{
    _index = index;
    fitWidth();
    setNeedsFullPaint();
    update();
}

void StepSequencerWidget::doUpdate(float position, bool full)
{
    this->position = position;
    if (full) {
        fitWidth();
        setNeedsFullPaint();
    }
    // Works with lit as the last full paint left it; when full is set, paintFull repeats this once
    // lit is renewed.
    updateSoundingStep();
    update();
}

// A step sounds when the song plays, the channel is enabled and the step under the position is
// lit. At position 1.5 in the pattern that is step 6, if a note starts there.
void StepSequencerWidget::updateSoundingStep()
{
    int sounding = -1;
    if (application()) {
        const Project& project = application()->project();
        const bool playing = application()->isPlaying() && _index >= 0 && _index < project.channelCount()
            && project.getChannel(_index).enabled();
        const int step = playing ? Rack::playStep(project, position) : -1;
        // The position may lie past the bar, and lit is empty before the first full paint, so the
        // step is checked against its size.
        if (step >= 0 && step < static_cast<int>(lit.size()) && lit[step])
            sounding = step;
    }
    if (sounding == _soundingStep)
        return;
    // A light lasts a step: a screen reader hears of it when it moves, not on every frame.
    const int previous = std::exchange(_soundingStep, sounding);
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(this);
    // Both the light that went out and the one that came on have changed; −1 on either side stands
    // for no light and is skipped.
    for (int step : {previous, sounding}) {
        QAccessibleInterface* button = strip && step >= 0 ? strip->child(step) : nullptr;
        if (!button)
            continue;
        QAccessible::State changed;
        // Marks the active state as changed; it does not say whether it is now on or off.
        changed.active = true;
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void StepSequencerWidget::fitWidth()
{
    if (!application())
        return;
    const int width = Rack::rowWidth(application()->project());
    // Setting the limits can resize the widget, and resizeEvent calls this again. The comparison
    // ends that loop and spares the layout needless work.
    if (minimumWidth() != width || maximumWidth() != width) {
        setMinimumSize(width, Rack::kMinimumHeight);
        setMaximumWidth(width);
    }
}

void StepSequencerWidget::resizeEvent(QResizeEvent* event)
{
    Q_UNUSED(event);
    // A resize alone leaves the cached steps as they are: their size does not depend on the height's
    // changes the layout makes while the rack grows.
    fitWidth();
}

QColor StepSequencerWidget::baseColor(int step) const
{
    // Colours alternate by beat: steps 0 to 3 take the first, 4 to 7 the second, 8 to 11 the first
    // again.
    return step % 8 < 4 ? _stepColor : _otherStepColor;
}

QColor StepSequencerWidget::lightColor(int step) const
{
    if (step == _soundingStep)
        return _activeStepLightColor;
    const bool stepLit = step < static_cast<int>(lit.size()) && lit[step];
    QColor fill = baseColor(step);
    // darker(200) halves the brightness. A light that does not sound thus ends up in the colour of
    // its step's outline in paintFull: half the base colour for a lit step, a quarter for an unlit
    // one.
    if (!stepLit)
        fill = fill.darker(200);
    return fill.darker(200);
}

// Draws every light, not just the sounding one, so the light that sounded before is painted over
// without touching the step bodies.
void StepSequencerWidget::paintLights(QPainter& painter)
{
    for (int step = 0; step < static_cast<int>(lit.size()); ++step) {
        QPen pen(lightColor(step), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter.setPen(pen);
        const int x = step * Rack::kStepPitch;
        painter.drawLine(x + kLightLeft, kLightY, x + kLightRight, kLightY);
    }
}

void StepSequencerWidget::paintFull(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!application())
        return;
    const Project& project = application()->project();
    const int steps = Rack::stepCount(project);
    lit.assign(steps, 0);
    if (const Track* track = Rack::frontTrack(project, _index)) {
        for (const Track::Item* item : track->items()) {
            // Only a note that starts exactly on a step lights it.
            const float stepPosition = item->time() / Rack::kBeatsPerStep;
            const int step = static_cast<int>(stepPosition);
            // A note at 0.8 truncates to step 3, whose time is 0.75, so it lights nothing. The
            // bounds keep notes outside the bar from writing past lit.
            if (step >= 0 && step < steps && step * Rack::kBeatsPerStep == item->time())
                lit[step] = 1;
        }
    }
    // Has to follow the filling of lit and precede paintLights, which takes the sounding step from
    // it.
    updateSoundingStep();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int step = 0; step < steps; ++step) {
        QColor fill = baseColor(step);
        if (!lit[step])
            fill = fill.darker(200);
        painter.setBrush(fill);
        painter.setPen(QPen(fill.darker(200), 1));
        // buttonRect() returns the same rectangle; the two must change together.
        const QRectF body(step * Rack::kStepPitch + 1, 1, Rack::kStepBodyWidth - 1, height() - 3);
        painter.drawRoundedRect(body, _stepRadius, _stepRadius, Qt::AbsoluteSize);
    }
    paintLights(painter);
}

void StepSequencerWidget::paintPartial(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLights(painter);
}

void StepSequencerWidget::mousePressEvent(QMouseEvent* event)
{
    // The gap to the right of a body belongs to that step: the body of step 1 starts at x = 23,
    // and x = 43 still hits it. The width set by fitWidth keeps presses within the bar, as 348 /
    // 22 is 15 for 16 steps.
    clickStep(static_cast<int>(event->position().x()) / Rack::kStepPitch, event->button());
}

// The left button adds a note, any other takes one away. Step 6 stands for time 1.5, and an added
// note lasts exactly one step.
void StepSequencerWidget::clickStep(int step, Qt::MouseButton button)
{
    if (!application())
        return;
    Project& project = application()->project();
    if (_index < 0 || _index >= project.channelCount())
        return;
    Pattern* pattern = project.getFrontPattern();
    // A track made here is empty: it changes nothing that a command would have to undo.
    Track* track = pattern->hasTrack(_index) ? pattern->getTrack(_index) : pattern->addTrack(_index);
    const float time = step * Rack::kBeatsPerStep;
    const Note note(kStepKey, Rack::kBeatsPerStep, 100);
    if (button == Qt::LeftButton)
        pushCommand(new AddNoteCommand(commandHost(), *track, time, note));
    else
        pushCommand(new RemoveNoteCommand(commandHost(), *track, time, note));
}

int StepSequencerWidget::buttonCount() const
{
    return application() ? Rack::stepCount(application()->project()) : 0;
}

QString StepSequencerWidget::buttonName(int step) const
{
    return tr("Step %1").arg(step + 1);
}

// Asks the model rather than lit, so the answer holds even before the next full paint.
bool StepSequencerWidget::buttonChecked(int step) const
{
    if (!application())
        return false;
    const Track* track = Rack::frontTrack(application()->project(), _index);
    return track && Rack::itemStartingAt(*track, step);
}

QRect StepSequencerWidget::buttonRect(int step) const
{
    return QRect(step * Rack::kStepPitch + 1, 1, Rack::kStepBodyWidth - 1, height() - 3);
}

// The step cursor.

StepCursorWidget::StepCursorWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , EditContextUser(context)
{
    setAccessibleName(tr("Step cursor"));
    // The same text doUpdate gives for no step, so a first update without one changes nothing.
    setAccessibleDescription(tr("Off"));
    if (application())
        setMinimumSize(Rack::rowWidth(application()->project()), Rack::kMinimumHeight);
}

void StepCursorWidget::doUpdate(float position)
{
    this->position = position;
    if (application()) {
        const int width = Rack::rowWidth(application()->project());
        // Just the minimum is set here: unlike the strip, the cursor widget may grow wider than
        // the steps.
        if (minimumWidth() != width)
            setMinimumSize(width, Rack::kMinimumHeight);
    }
    const int step = cursorStep();
    const QString description = step < 0 ? tr("Off") : tr("Step %1").arg(step + 1);
    // The text changes only as the cursor enters another step, so the description is not set again
    // on every frame.
    if (description != accessibleDescription())
        setAccessibleDescription(description);
    update();
}

// Does not ask whether the song plays. In pattern mode the cursor therefore stays at the last
// position it was given; in song mode it goes when no placement of the front pattern covers the
// position.
int StepCursorWidget::cursorStep() const
{
    return application() ? Rack::playStep(application()->project(), position) : -1;
}

int StepCursorWidget::cursorX() const
{
    const int step = cursorStep();
    // The extra pixel lines the cursor up with the step's body: step 6 gives 133.
    return step < 0 ? -1 : step * Rack::kStepPitch + 1;
}

void StepCursorWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (application())
        setMinimumSize(Rack::rowWidth(application()->project()), Rack::kMinimumHeight);
}

void StepCursorWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const int x = cursorX();
    if (x < 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(_color);
    painter.setPen(QPen(_color, 1));
    painter.drawRect(x, 1, Rack::kStepBodyWidth - 1, height() - 3);
}
