// Under a rack row: one bar per step as high as the velocity of the note that starts there; a press sets
// that velocity. It only reports the press: the rack makes the command.
#pragma once

#include "ui/common/EditContext.h"

#include <QColor>
#include <QWidget>

class StepVelocitiesWidget : public QWidget, public EditContextUser
{
    Q_OBJECT
    Q_PROPERTY(QColor barColor READ barColor WRITE setBarColor)

public:
    // Headroom above the tallest bar.
    static constexpr int kHeadroom = 16;

    explicit StepVelocitiesWidget(QWidget* parent, EditContext* context = nullptr);

    void setChannel(int index) { channel = index; }

    QColor barColor() const { return _barColor; }
    void setBarColor(const QColor& color) { _barColor = color; }

Q_SIGNALS:
    void clicked(int step, int velocity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int channel = 0;
    QColor _barColor{192, 192, 255};
};
