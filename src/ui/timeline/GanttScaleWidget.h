#pragma once

#include <QWidget>

// The timeline's zoom handle: dragging up from its middle zooms in (0.1 per pixel), down zooms out; a double
// click goes back to 1.
class GanttScaleWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr float MinScale = 0.1f;
    static constexpr float MaxScale = 4.0f;

    explicit GanttScaleWidget(QWidget* parent);

    float scale() const { return m_scale; }

signals:
    void scaleChanged(float scale);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    float m_scale = 1.0f;
};
