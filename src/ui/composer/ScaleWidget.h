// The scale strip: a square outline whose size shows a scale factor. Dragging with the left button sets
// the factor from the pointer's height, a double click resets it.
#ifndef SCALE_WIDGET_H
#define SCALE_WIDGET_H

#include <QWidget>

class ScaleWidget : public QWidget
{
    Q_OBJECT

public:
    static const float MinScale;
    static const float MaxScale;

    explicit ScaleWidget(QWidget* parent = nullptr);

    float scale() const { return _scale; }
    // The square's side and top-left corner for the current scale and size.
    QRect square() const;

Q_SIGNALS:
    void scaleChanged(float scale);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    float _scale = 1.0f;
};

#endif
