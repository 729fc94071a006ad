// The rack row's volume knob, made by the row's form.
#pragma once

#include "ui/widgets/AccessibleControls.h"

// Turned as knobs in music programs are: a drag up raises the value and a drag down lowers it, by one per
// pixel of travel from the press (the whole volume range in a hundred pixels); a click alone changes
// nothing. The wheel, the arrow keys and a screen reader's actions step it as any dial.
class VolumeDial : public ActionDial
{
    Q_OBJECT

public:
    explicit VolumeDial(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_dragging = false;
    int m_pressY = 0;
    int m_pressValue = 0;
};
