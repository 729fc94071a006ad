#pragma once

#include "ui/common/EditContext.h"
#include "ui/timeline/GanttBottomWidget.h"

#include <QColor>
#include <QList>

class GanttItem;

// The lane "Note velocities" under the piano roll: a bar per note at its start, as tall as its velocity.
// A press on a bar sets that note's velocity to the height pressed; successive presses on one note are one
// undo step.
class PianoRollVelocitiesWidget : public GanttBottomWidget, public EditContextUser
{
    Q_OBJECT
    Q_PROPERTY(QColor barColor READ barColor WRITE setBarColor)

public:
    explicit PianoRollVelocitiesWidget(QWidget* parent);

    void setItems(QList<GanttItem*>* items) override { m_items = items; }
    void setCellWidth(int width) override;
    void setCellBeats(float beats) override;
    void setDefaultPlaylength(float beats) { m_defaultPlaylength = beats; }
    void setSnap(bool) override {}

    float playlength() const;
    int length() const override;
    float getScrollPercentage() override;
    void setScrollPercentage(float percentage) override;
    void scrollBy(int pixels) override;
    int scrollPosition() const { return m_scroll; }

    QColor barColor() const { return m_barColor; }
    void setBarColor(const QColor& color) { m_barColor = color; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintFull(QPaintEvent* event) override;
    void paintPartial(QPaintEvent* event) override;

private:
    float beatsPerPixel() const;

    QColor m_barColor = QColor(192, 192, 255);
    QList<GanttItem*>* m_items = nullptr;
    int m_scroll = 0;
    float m_defaultPlaylength = 0.0f;
    int m_cellWidth = 16;
    float m_cellBeats = 0.25f;
};
