#pragma once

#include "model/Track.h"
#include "ui/common/EditContext.h"
#include "ui/timeline/GanttBottomWidget.h"

#include <QColor>
#include <QList>
#include <QPoint>

// The lane "Channel pitch": the track's pitch changes as points of a step graph. A click adds a point (or
// sets the pitch of the one at that time), a drag moves the selected points together as one undo step, a
// rubber band selects (Shift adds), another button removes the point under the mouse.
class PianoRollPitchWidget : public GanttBottomWidget, public EditContextUser
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor itemColor READ itemColor WRITE setItemColor)
    Q_PROPERTY(QColor areaSelectionColor READ areaSelectionColor WRITE setAreaSelectionColor)

public:
    explicit PianoRollPitchWidget(QWidget* parent);

    void setItems(QList<Track::PitchChange*>* changes, int pitchRange);
    using GanttBottomWidget::setItems;
    void setCellWidth(int width) override;
    void setCellBeats(float beats) override;
    void setDefaultPlaylength(float beats) { m_defaultPlaylength = beats; }
    void setSnap(bool snap) override { m_snap = snap; }

    int length() const override;
    float getScrollPercentage() override;
    void setScrollPercentage(float percentage) override;
    void scrollBy(int pixels) override;

    const QList<Track::PitchChange*>& selectedItems() const { return m_selection; }
    // Drops the hover and the selected points that are no longer in the track.
    void prune();

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color) { m_borderColor = color; }
    QColor itemColor() const { return m_itemColor; }
    void setItemColor(const QColor& color) { m_itemColor = color; }
    QColor areaSelectionColor() const { return m_areaSelectionColor; }
    void setAreaSelectionColor(const QColor& color) { m_areaSelectionColor = color; }

signals:
    void pitchChangeAdded(float time, float pitch);
    void pitchChangeRemoved(Track::PitchChange* change);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintFull(QPaintEvent* event) override;
    void paintPartial(QPaintEvent* event) override;

private:
    float beatsPerPixel() const;
    float firstBeat() const;
    float timeAt(int x) const;
    void refresh();

    QColor m_backgroundColor = Qt::white;
    QColor m_borderColor = Qt::gray;
    QColor m_itemColor = QColor(128, 128, 255);
    QColor m_areaSelectionColor = QColor(192, 192, 255);
    QList<Track::PitchChange*>* m_items = nullptr;
    int m_pitchRange = 2;
    int m_scroll = 0;
    bool m_snap = true;
    float m_defaultPlaylength = 0.0f;
    int m_cellWidth = 16;
    float m_cellBeats = 1.0f;
    Track::PitchChange* m_hovered = nullptr;
    QList<Track::PitchChange*> m_selection;
    QPoint m_pressPoint;
    QPoint m_currentPoint;
    bool m_banding = false;
};
