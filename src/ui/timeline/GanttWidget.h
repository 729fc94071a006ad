#pragma once

#include "model/GanttItem.h"
#include "model/GanttMarker.h"
#include "ui/timeline/GanttHeaderWidget.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>

class GanttBottomWidget;
class GanttEditorWidget;
class GanttLeftWidget;
class GanttScaleWidget;
class QPainter;

namespace Ui {
class GanttWidget;
}

// The reusable timeline editor of the playlist and the piano roll: rows by time, with the client's items as
// bars that the user selects, moves and resizes. It composes the ruler, the editing area, the zoom handle, two
// scroll bars, the "Snap" box, an optional row-header column on the left and optional lanes underneath, keeps
// them in step and relays their signals. It knows nothing of patterns or notes: the client hands it an item
// list, marker lists and a play-position function, listens to its signals and pushes edit commands.
class GanttWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor cursorColor READ cursorColor WRITE setCursorColor)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor)

public:
    explicit GanttWidget(QWidget* parent = nullptr);
    ~GanttWidget() override;

    void setParameters(int rows, int rowHeight, int cellWidth, float cellBeats);
    // Takes the placeholder's place in the layout; the timeline then owns the column.
    void setLeftWidget(GanttLeftWidget* widget);
    // The first lane shows on its own, the title unseen; from the second on every lane is a tab.
    void addBottomWidget(GanttBottomWidget* lane, const QString& title);
    // A list the client owns and keeps alive; its markers show from the next repaint of the timeline on.
    void addMarkers(QList<GanttMarker*>* list);
    void setItems(QList<GanttItem*>* items);
    // The ruler and the grid mark a bar every this many beats (4 until set).
    void setBeatsPerBar(int beats);
    void invertRows(bool invert);
    void setItemsResizable(bool resizable);
    void setItemsMovableX(bool movable);
    void setItemsMovableY(bool movable);
    void setCellMajors(const QList<int>& majors);
    void setRowMajors(const QList<int>& majors);
    // The play position in beats, negative when there is none.
    void setPositionFunction(const std::function<float()>& function);
    void setHeaderPaintFunction(const GanttHeaderWidget::HeaderPaintFunction& function);
    void scrollVertically(float fraction);
    void setDefaultPlaylength(float beats);
    // A full update redraws every part's static picture (and forgets items that left the list); otherwise
    // only the play cursors move.
    void doUpdate(bool full);
    const QList<GanttItem*>& selectedItems() const;
    void selectItems(const QList<GanttItem*>& items);
    void selectAllItems();
    void setCellWidth(int width);
    // The cell width at zoom 1.
    void setDefaultCellWidth(int width);
    float mousePosition() const;
    bool hasLoop() const;
    float loopStart() const;
    float loopEnd() const;
    void clearLoop();
    void rebuildMarkersMap();

    const QMap<float, QList<GanttMarker*>>& markers() const { return m_markers; }
    int rows() const { return m_rows; }
    int rowHeight() const { return m_rowHeight; }
    int cellWidth() const { return m_cellWidth; }
    float cellBeats() const { return m_cellBeats; }
    int defaultCellWidth() const { return m_defaultCellWidth; }

    // The parts, for the clients that style or probe them.
    GanttHeaderWidget* headerWidget() const;
    GanttEditorWidget* editorWidget() const;
    GanttScaleWidget* scaleWidget() const;
    GanttLeftWidget* leftWidget() const { return m_leftWidget; }
    const QList<GanttBottomWidget*>& bottomWidgets() const { return m_bottomWidgets; }

    QColor cursorColor() const;
    void setCursorColor(const QColor& color);
    QColor selectionColor() const;
    void setSelectionColor(const QColor& color);

signals:
    void markerClicked(GanttMarker* marker);
    void headerClicked(Qt::MouseButton button, float time, const QPoint& location);
    void editorClicked(Qt::MouseButton button, int row, float time);
    void itemChanged(GanttItem* item, float toTime, int toRow, float toDuration);
    void itemChangesDone();
    void itemReleased(const GanttItem* item);
    void contextMenuRequested(GanttItem* item, const QPoint& location);

public slots:
    void verticalScroll(int amount);
    void horizontalScroll(int amount);
    void snapClicked();
    void wheelHorizontalScroll(int pixels);
    void wheelVerticalScroll(int pixels);
    void loopChanged();
    void scaleChanged(float scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::GanttWidget* ui;
    QList<QList<GanttMarker*>*> m_markerLists;
    QMap<float, QList<GanttMarker*>> m_markers;
    GanttLeftWidget* m_leftWidget = nullptr;
    QList<GanttBottomWidget*> m_bottomWidgets;
    int m_rows = 0;
    int m_rowHeight = 16;
    int m_cellWidth = 16;
    float m_cellBeats = 1.0f;
    int m_defaultCellWidth = 16;
    QString m_firstLaneTitle;
};
