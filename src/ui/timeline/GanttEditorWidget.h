#pragma once

#include "model/GanttItem.h"
#include "model/GanttMarker.h"
#include "ui/common/DamageWidget.h"
#include "ui/timeline/GanttTimeAxis.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPoint>

#include <functional>

// The editing area of the timeline: a grid of rows by time cells on which the client's items are drawn as
// bars. The user hovers, selects (by click or by a dragged rectangle), moves and resizes bars and clicks on
// empty places; the area never changes the model but reports what the user asks for (itemChanged, clicked),
// and the client turns that into edit commands. It also draws the ruler's markers as lines, the loop range
// and the play cursor (the only overlay), and scrolls with the wheel.
class GanttEditorWidget : public DamageWidget, public GanttTimeAxis
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor itemColor READ itemColor WRITE setItemColor)
    Q_PROPERTY(QColor areaSelectionColor READ areaSelectionColor WRITE setAreaSelectionColor)

public:
    // Which part of a bar the mouse points at.
    enum class ItemPart { StartEdge, Body, EndEdge };

    explicit GanttEditorWidget(QWidget* parent);

    void setVerticalScrollPercentage(float percentage);
    void setHorizontalScrollPercentage(float percentage);

    // The play length plus at least one whole bar, in beats.
    float visibleLength() const;

    // Also forgets the hovered and selected items that the new list lacks.
    void setItems(QList<GanttItem*>* items);
    void invertRows(bool invert);
    void setRows(int rows);
    // The row height divides: below 1 it is raised to 1.
    void setRowHeight(int height);
    void setItemsResizable(bool resizable);
    void setItemsMovableX(bool movable);
    void setItemsMovableY(bool movable);
    // Periods, in cells (rows), of the heavier grid lines.
    void setCellMajors(const QList<int>& majors);
    void setRowMajors(const QList<int>& majors);

    const QList<GanttItem*>& selectedItems() const { return m_selection; }
    void selectItems(const QList<GanttItem*>& items);
    void selectAllItems();
    // The time under the mouse at its last move (snapped when snap is on).
    float mousePosition() const { return m_mouseTime; }
    void setLoop(float start, float end);

    // Drops the hovered item and the selected items that are no longer in the item list: the list's owner
    // may have deleted them. The timeline calls it on every full update.
    void pruneItems();
    const GanttItem* hoveredItem() const { return m_hoveredItem; }
    ItemPart hoveredPart() const { return m_hoveredPart; }

    int rows() const { return m_rows; }
    int rowHeight() const { return m_rowHeight; }
    qint64 verticalScrollPosition() const { return m_verticalScroll; }
    qint64 horizontalScrollPosition() const { return m_horizontalScroll; }
    // Content size in pixels.
    int contentWidth() const;
    int contentHeight() const;
    // The row at a y and the time at an x, as the mouse handlers compute them.
    int rowAt(int y) const;
    float timeAt(int x) const;

    const QColor& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    const QColor& borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color) { m_borderColor = color; }
    const QColor& itemColor() const { return m_itemColor; }
    void setItemColor(const QColor& color) { m_itemColor = color; }
    const QColor& areaSelectionColor() const { return m_areaSelectionColor; }
    void setAreaSelectionColor(const QColor& color) { m_areaSelectionColor = color; }

signals:
    void horizontalScroll(int pixels);
    void verticalScroll(int pixels);
    void clicked(Qt::MouseButton button, int row, float time);
    void itemChanged(GanttItem* item, float toTime, int toRow, float toDuration);
    // After the itemChanged signals of one mouse move: a client that gathers them applies them here as one
    // change (and refreshes once).
    void itemChangesDone();
    void itemReleased(const GanttItem* item);
    void contextMenuRequested(GanttItem* item, const QPoint& location);

protected:
    void paintFull(QPaintEvent* event) override;
    void paintPartial(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void timeAxisChanged() override;

private:
    float firstVisibleBeat() const { return m_horizontalScroll * beatsPerPixel(); }
    float lastVisibleBeat() const { return width() * beatsPerPixel() + firstVisibleBeat(); }
    void dragItems(float mouseTime, int row);
    void fullRepaint();

    QColor m_backgroundColor;
    QColor m_borderColor;
    QColor m_itemColor;
    QColor m_areaSelectionColor;
    float m_mouseTime = 0.0f;
    qint64 m_verticalScroll = 0;
    qint64 m_horizontalScroll = 0;
    float m_loopStart = -1.0f;
    float m_loopEnd = -1.0f;
    int m_rows = 0;
    int m_rowHeight = 16;
    QList<int> m_cellMajors;
    QList<int> m_rowMajors;
    bool m_invertRows = false;
    GanttItem* m_hoveredItem = nullptr;
    ItemPart m_hoveredPart = ItemPart::Body;
    bool m_itemsResizable = false;
    bool m_itemsMovableX = false;
    bool m_itemsMovableY = false;
    bool m_areaSelecting = false;
    QPoint m_pressPosition;
    QPoint m_dragPosition;
    QList<GanttItem*> m_selection;
};
