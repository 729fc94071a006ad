// A rack row's track in the front pattern as one bar of step buttons: a left click puts a note of key 60
// on a step, any other button takes it away, and while the song plays the sounding step's light comes on.
// Screen readers see each step as a check box, checked while a note starts on it and active while its light
// is on.
#pragma once

#include "ui/common/DamageWidget.h"
#include "ui/common/EditContext.h"
#include "ui/widgets/AccessibleControls.h"

#include <QColor>
#include <vector>

class StepSequencerWidget : public DamageWidget, public PaintedButtons, public EditContextUser
{
    Q_OBJECT
    Q_PROPERTY(QColor stepColor READ stepColor WRITE setStepColor)
    Q_PROPERTY(QColor otherStepColor READ otherStepColor WRITE setOtherStepColor)
    Q_PROPERTY(QColor activeStepLightColor READ activeStepLightColor WRITE setActiveStepLightColor)
    Q_PROPERTY(int stepRadius READ stepRadius WRITE setStepRadius)

public:
    // The row's form builds it without a context; the row hands it and the index over afterwards.
    explicit StepSequencerWidget(QWidget* parent, EditContext* context = nullptr, int index = 0);

    void setIndex(int index);
    int index() const { return _index; }
    void doUpdate(float position, bool full);

    // Which steps the last full paint found a note starting on.
    const std::vector<char>& litSteps() const { return lit; }

    // The step whose light is on, or −1: the song plays the row and a note starts on the step it is at.
    int soundingStep() const { return _soundingStep; }

    // What a click with the button does on the step.
    void clickStep(int step, Qt::MouseButton button);

    int buttonCount() const override;
    QString buttonName(int step) const override;
    bool buttonChecked(int step) const override;
    bool buttonActive(int step) const override { return step >= 0 && step == soundingStep(); }
    QRect buttonRect(int step) const override;
    void pressButton(int step) override { clickStep(step, Qt::LeftButton); }
    // A step with a note loses it (a right click); one without gets one (a left click).
    void toggleButton(int step) override { clickStep(step, buttonChecked(step) ? Qt::RightButton : Qt::LeftButton); }

    QColor stepColor() const { return _stepColor; }
    void setStepColor(const QColor& color) { _stepColor = color; }
    QColor otherStepColor() const { return _otherStepColor; }
    void setOtherStepColor(const QColor& color) { _otherStepColor = color; }
    QColor activeStepLightColor() const { return _activeStepLightColor; }
    void setActiveStepLightColor(const QColor& color) { _activeStepLightColor = color; }
    int stepRadius() const { return _stepRadius; }
    void setStepRadius(int radius) { _stepRadius = radius; }

protected:
    void paintFull(QPaintEvent* event) override;
    void paintPartial(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The width is one bar of steps; it follows the project's beats per bar.
    void fitWidth();
    // Finds the sounding step again, from the position and the steps the last full paint found; a screen
    // reader is told when it moves.
    void updateSoundingStep();
    QColor baseColor(int step) const;
    QColor lightColor(int step) const;
    void paintLights(class QPainter& painter);

    float position = 0;
    int _index;
    QColor _stepColor{192, 192, 255};
    QColor _otherStepColor{255, 192, 192};
    QColor _activeStepLightColor{255, 192, 0};
    int _stepRadius = 2;
    std::vector<char> lit;
    int _soundingStep = -1;
};

// The strip under the rack's rows that marks the sounding step with a filled box.
class StepCursorWidget : public QWidget, public EditContextUser
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    StepCursorWidget(QWidget* parent, EditContext* context);

    void doUpdate(float position);
    QColor color() const { return _color; }
    void setColor(const QColor& color) { _color = color; }
    // The step the box marks, or −1 when none is drawn; the accessible description says it ("Step 5", "Off").
    int cursorStep() const;
    // The box's left edge, or −1 when none is drawn.
    int cursorX() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    float position = 0;
    QColor _color = Qt::darkGray;
};
