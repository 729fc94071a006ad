#include "ui/transport/SeekWidget.h"

#include "device/Application.h"
#include "model/Project.h"

#include <QMouseEvent>

#include <cmath>

SeekWidget::SeekWidget(QWidget* parent)
    : QSlider(parent)
{
}

void SeekWidget::setApplication(Application* application)
{
    app = application;
    measure();
}

void SeekWidget::doUpdate(float beats, bool full)
{
    position = beats;
    if (full)
        measure();
    setValue(valueFor(position));
    update();
}

void SeekWidget::measure()
{
    length = app ? playLength(app->project()) : 0.0f;
}

float SeekWidget::playLength(const Project& project)
{
    // A damaged file may hold 0 beats per bar; a bar of one beat keeps the bar arithmetic defined.
    const int beatsPerBar = std::max(1, project.beatsPerBar());
    if (project.playMode() == Project::SONG)
        return float(int(std::ceil(project.getLength() / float(beatsPerBar))) * beatsPerBar);
    if (project.patterns().isEmpty())
        return float(beatsPerBar);
    return float(project.getPatternBarLength(project.frontPattern()));
}

int SeekWidget::valueFor(float beats) const
{
    if (!(length > 0.0f))
        return 0;
    const float fraction = beats / length;
    if (!std::isfinite(fraction))
        return 0;
    return std::clamp(int(fraction * float(maximum())), minimum(), maximum());
}

void SeekWidget::paintEvent(QPaintEvent* event)
{
    // The value only moves when it differs, so painting schedules no further paint.
    const int value = valueFor(position);
    if (value != this->value())
        setValue(value);
    QSlider::paintEvent(event);
}

void SeekWidget::mousePressEvent(QMouseEvent* event)
{
    // The handle is not dragged: a press is a seek request, and only the left button makes one.
    if (event->button() != Qt::LeftButton || width() <= 0) {
        event->accept();
        return;
    }
    event->accept();
    Q_EMIT clicked(float(event->position().x()) / float(width()));
}
