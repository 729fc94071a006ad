/*
 * Joins the ruler, the editing area, an optional row-header column and any bottom lanes into one
 * timeline, and keeps them on a common scale and scroll position. Setters pass each value on to
 * the parts concerned; what the ruler, editing area and zoom handle report comes back as signals,
 * and the slots here update the other parts. Scroll bars move the parts by a fraction of their
 * range, the wheel by pixels. The marker map lives here and is rebuilt from the registered lists
 * before painting. setItems reaches only the lanes added before it.
 */
#include "ui/timeline/GanttWidget.h"

#include "ui_GanttWidget.h"

#include "model/GanttMarker.h"
#include "ui/timeline/GanttBottomWidget.h"
#include "ui/timeline/GanttEditorWidget.h"
#include "ui/timeline/GanttLeftWidget.h"
#include "ui/timeline/GanttScaleWidget.h"

#include <QLayoutItem>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

// A scroll bar's value as a fraction of its range (0 for a bar without range).
float barFraction(const QScrollBar* bar, int value)
{
    // A bar with nothing to scroll has maximum 0, and dividing by it would pass NaN on to the
    // views; otherwise 25 of 200 gives 0.125.
    const int maximum = bar->maximum();
    return maximum > 0 ? static_cast<float>(value) / maximum : 0.0f;
}

} // namespace

GanttWidget::GanttWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::GanttWidget)
{
    ui->setupUi(this);

    ui->headerWidget->setCellWidth(m_cellWidth);
    ui->headerWidget->setCellBeats(m_cellBeats);
    ui->editorWidget->setRowHeight(m_rowHeight);
    ui->editorWidget->setCellWidth(m_cellWidth);
    ui->editorWidget->setCellBeats(m_cellBeats);
    ui->editorWidget->setRows(m_rows);

    // Stays hidden until addBottomWidget puts in the first lane.
    ui->bottomWidget->hide();

    // Both views keep a pointer to this one map, so rebuildMarkersMap must refill it in place.
    ui->headerWidget->setMarkers(&m_markers);
    ui->editorWidget->setMarkers(&m_markers);

    connect(ui->verticalScrollBar, &QScrollBar::valueChanged, this, &GanttWidget::verticalScroll);
    connect(ui->horizontalScrollBar, &QScrollBar::valueChanged, this, &GanttWidget::horizontalScroll);
    // setChecked does not emit clicked, so ticking the box in code would not reach snapClicked.
    connect(ui->snapCheckBox, &QCheckBox::clicked, this, &GanttWidget::snapClicked);
    connect(ui->headerWidget, &GanttHeaderWidget::loopChanged, this, &GanttWidget::loopChanged);
    connect(ui->headerWidget, &GanttHeaderWidget::markerClicked, this, &GanttWidget::markerClicked);
    connect(ui->headerWidget, &GanttHeaderWidget::clicked, this, &GanttWidget::headerClicked);
    connect(ui->editorWidget, &GanttEditorWidget::clicked, this, &GanttWidget::editorClicked);
    connect(ui->editorWidget, &GanttEditorWidget::itemChanged, this, &GanttWidget::itemChanged);
    connect(ui->editorWidget, &GanttEditorWidget::itemChangesDone, this, &GanttWidget::itemChangesDone);
    connect(ui->editorWidget, &GanttEditorWidget::itemReleased, this, &GanttWidget::itemReleased);
    connect(ui->editorWidget, &GanttEditorWidget::contextMenuRequested, this, &GanttWidget::contextMenuRequested);
    connect(ui->editorWidget, &GanttEditorWidget::horizontalScroll, this, &GanttWidget::wheelHorizontalScroll);
    connect(ui->editorWidget, &GanttEditorWidget::verticalScroll, this, &GanttWidget::wheelVerticalScroll);
    connect(ui->scaleWidget, &GanttScaleWidget::scaleChanged, this, &GanttWidget::scaleChanged);
}

GanttWidget::~GanttWidget()
{
    // Frees only the form's struct of pointers; the widgets in it are children and go with their
    // Qt parent.
    delete ui;
}

GanttHeaderWidget* GanttWidget::headerWidget() const
{
    return ui->headerWidget;
}

GanttEditorWidget* GanttWidget::editorWidget() const
{
    return ui->editorWidget;
}

GanttScaleWidget* GanttWidget::scaleWidget() const
{
    return ui->scaleWidget;
}

void GanttWidget::setParameters(int rows, int rowHeight, int cellWidth, float cellBeats)
{
    m_rows = std::max(0, rows);
    m_rowHeight = std::max(1, rowHeight);
    m_cellWidth = std::max(1, cellWidth);
    // An unusable value keeps the previous one, so the parts below are all handed the same valid
    // scale.
    if (std::isfinite(cellBeats) && cellBeats > 0.0f)
        m_cellBeats = cellBeats;
    ui->headerWidget->setCellWidth(m_cellWidth);
    ui->headerWidget->setCellBeats(m_cellBeats);
    if (m_leftWidget) {
        m_leftWidget->setRows(m_rows);
        m_leftWidget->setRowHeight(m_rowHeight);
    }
    for (GanttBottomWidget* lane : std::as_const(m_bottomWidgets)) {
        lane->setCellWidth(m_cellWidth);
        lane->setCellBeats(m_cellBeats);
    }
    ui->editorWidget->setRows(m_rows);
    ui->editorWidget->setRowHeight(m_rowHeight);
    ui->editorWidget->setCellWidth(m_cellWidth);
    ui->editorWidget->setCellBeats(m_cellBeats);
}

void GanttWidget::setLeftWidget(GanttLeftWidget* widget)
{
    // The widget must not be null. It catches up here on the rows and height that earlier calls
    // stored.
    m_leftWidget = widget;
    widget->setRows(m_rows);
    widget->setRowHeight(m_rowHeight);
    // The placeholder stays in the form, out of the layout and out of sight; its layout item is ours.
    if (QLayoutItem* replaced = layout()->replaceWidget(ui->leftWidget, widget, Qt::FindChildrenRecursively)) {
        delete replaced;
        ui->leftWidget->hide();
    }
}

void GanttWidget::addBottomWidget(GanttBottomWidget* lane, const QString& title)
{
    // A lane added after scrolling starts where the ruler stands. Cell width, snap and items are
    // not passed on here.
    lane->setScrollPercentage(ui->headerWidget->getScrollPercentage());
    m_bottomWidgets.append(lane);
    QStackedWidget* stack = ui->bottomWidget;
    if (m_bottomWidgets.size() == 1) {
        // The first lane takes page 0 of the stack directly, without a tab; its title is kept in
        // case a second lane makes tabs necessary.
        m_firstLaneTitle = title;
        QWidget* placeholder = stack->widget(0);
        stack->removeWidget(placeholder);
        placeholder->deleteLater();
        stack->insertWidget(0, lane);
        stack->setCurrentIndex(0);
        stack->show();
        return;
    }
    if (m_bottomWidgets.size() == 2) {
        GanttBottomWidget* first = m_bottomWidgets.first();
        // removeWidget does not delete the lane, so the tab widget can take it over. The blank
        // page put in its place keeps the following page at index 1, which is shown below.
        stack->removeWidget(first);
        stack->insertWidget(0, new QWidget(stack));
        ui->tabWidget->addTab(first, m_firstLaneTitle);
    }
    ui->tabWidget->addTab(lane, title);
    // The new lane's tab is made current first and tab 0 last, so the first lane is the one left
    // in front.
    ui->tabWidget->setCurrentIndex(ui->tabWidget->count() - 1);
    stack->setCurrentIndex(1);
    ui->tabWidget->setCurrentIndex(0);
}

void GanttWidget::addMarkers(QList<GanttMarker*>* list)
{
    // The list is kept by pointer, not copied: it must stay alive while this widget can paint, and
    // markers added to it later appear at the next rebuildMarkersMap.
    m_markerLists.append(list);
}

void GanttWidget::setItems(QList<GanttItem*>* items)
{
    ui->headerWidget->setItems(items);
    ui->editorWidget->setItems(items);
    for (GanttBottomWidget* lane : std::as_const(m_bottomWidgets))
        lane->setItems(items);
}

void GanttWidget::setBeatsPerBar(int beats)
{
    ui->headerWidget->setBeatsPerBar(beats);
    ui->editorWidget->setBeatsPerBar(beats);
}

void GanttWidget::invertRows(bool invert)
{
    ui->editorWidget->invertRows(invert);
}

void GanttWidget::setItemsResizable(bool resizable)
{
    ui->editorWidget->setItemsResizable(resizable);
}

void GanttWidget::setItemsMovableX(bool movable)
{
    ui->editorWidget->setItemsMovableX(movable);
}

void GanttWidget::setItemsMovableY(bool movable)
{
    ui->editorWidget->setItemsMovableY(movable);
}

void GanttWidget::setCellMajors(const QList<int>& majors)
{
    ui->editorWidget->setCellMajors(majors);
}

void GanttWidget::setRowMajors(const QList<int>& majors)
{
    ui->editorWidget->setRowMajors(majors);
}

void GanttWidget::setPositionFunction(const std::function<float()>& function)
{
    ui->headerWidget->setPositionFunction(function);
    ui->editorWidget->setPositionFunction(function);
}

void GanttWidget::setHeaderPaintFunction(const GanttHeaderWidget::HeaderPaintFunction& function)
{
    ui->headerWidget->setHeaderPaintFunction(function);
}

void GanttWidget::scrollVertically(float fraction)
{
    if (m_leftWidget)
        m_leftWidget->setScrollPercentage(fraction);
    ui->editorWidget->setVerticalScrollPercentage(fraction);
    // Without the blocker setValue would run verticalScroll, and the views would jump to the bar's
    // whole step: 0.337 on a bar of 100 would become 33 / 100 = 0.33.
    const QSignalBlocker blocker(ui->verticalScrollBar);
    ui->verticalScrollBar->setValue(static_cast<int>(fraction * ui->verticalScrollBar->maximum()));
}

void GanttWidget::setDefaultPlaylength(float beats)
{
    ui->headerWidget->setDefaultPlaylength(beats);
    ui->editorWidget->setDefaultPlaylength(beats);
    // The ruler's setter only stores the length, so the redraw is asked for here.
    doUpdate(true);
}

void GanttWidget::doUpdate(bool full)
{
    if (full) {
        // The marker lists and the items may have lost members since the last paint: nothing may keep
        // pointing at them.
        rebuildMarkersMap();
        ui->editorWidget->pruneItems();
        ui->headerWidget->setNeedsFullPaint();
        ui->editorWidget->setNeedsFullPaint();
        if (m_leftWidget)
            m_leftWidget->setNeedsFullPaint();
        for (GanttBottomWidget* lane : std::as_const(m_bottomWidgets))
            lane->setNeedsFullPaint();
    }
    update();
}

const QList<GanttItem*>& GanttWidget::selectedItems() const
{
    return ui->editorWidget->selectedItems();
}

void GanttWidget::selectItems(const QList<GanttItem*>& items)
{
    ui->editorWidget->selectItems(items);
}

void GanttWidget::selectAllItems()
{
    ui->editorWidget->selectAllItems();
}

void GanttWidget::setCellWidth(int width)
{
    m_cellWidth = std::max(1, width);
    ui->headerWidget->setCellWidth(m_cellWidth);
    ui->editorWidget->setCellWidth(m_cellWidth);
    for (GanttBottomWidget* lane : std::as_const(m_bottomWidgets))
        lane->setCellWidth(m_cellWidth);
}

void GanttWidget::setDefaultCellWidth(int width)
{
    // Takes effect at the next zoom, when scaleChanged multiplies it; until then the cells keep
    // their width.
    m_defaultCellWidth = width;
}

float GanttWidget::mousePosition() const
{
    return ui->editorWidget->mousePosition();
}

bool GanttWidget::hasLoop() const
{
    return ui->headerWidget->hasLoop();
}

float GanttWidget::loopStart() const
{
    return ui->headerWidget->loopStart();
}

float GanttWidget::loopEnd() const
{
    return ui->headerWidget->loopEnd();
}

void GanttWidget::clearLoop()
{
    ui->headerWidget->clearLoop();
}

void GanttWidget::rebuildMarkersMap()
{
    m_markers.clear();
    // Markers at exactly the same time share one entry, in the order their lists were added: one
    // at 4 in each of two lists gives key 4 with two markers.
    for (const QList<GanttMarker*>* list : std::as_const(m_markerLists)) {
        for (GanttMarker* marker : *list) {
            const float time = marker->time();
            // A time that does not order (NaN) would break the map.
            if (std::isfinite(time))
                m_markers[time].append(marker);
        }
    }
}

QColor GanttWidget::cursorColor() const
{
    return ui->headerWidget->cursorColor();
}

void GanttWidget::setCursorColor(const QColor& color)
{
    ui->headerWidget->setCursorColor(color);
    ui->editorWidget->setCursorColor(color);
}

QColor GanttWidget::selectionColor() const
{
    return ui->headerWidget->selectionColor();
}

void GanttWidget::setSelectionColor(const QColor& color)
{
    ui->headerWidget->setSelectionColor(color);
    ui->editorWidget->setSelectionColor(color);
}

void GanttWidget::verticalScroll(int amount)
{
    const float fraction = barFraction(ui->verticalScrollBar, amount);
    if (m_leftWidget)
        m_leftWidget->setScrollPercentage(fraction);
    ui->editorWidget->setVerticalScrollPercentage(fraction);
}

void GanttWidget::horizontalScroll(int amount)
{
    const float fraction = barFraction(ui->horizontalScrollBar, amount);
    ui->headerWidget->setScrollPercentage(fraction);
    for (GanttBottomWidget* lane : std::as_const(m_bottomWidgets))
        lane->setScrollPercentage(fraction);
    ui->editorWidget->setHorizontalScrollPercentage(fraction);
}

void GanttWidget::snapClicked()
{
    const bool snap = ui->snapCheckBox->isChecked();
    ui->headerWidget->setSnap(snap);
    ui->editorWidget->setSnap(snap);
    for (GanttBottomWidget* lane : std::as_const(m_bottomWidgets))
        lane->setSnap(snap);
}

void GanttWidget::wheelHorizontalScroll(int pixels)
{
    // The editing area sent the pixels and is not moved here; the ruler and lanes follow by the
    // same amount.
    ui->headerWidget->scrollBy(pixels);
    for (GanttBottomWidget* lane : std::as_const(m_bottomWidgets))
        lane->scrollBy(pixels);
    // The bar is set from the ruler, cut to a whole step; its signal is blocked, or
    // horizontalScroll would move all parts to that rounded spot.
    const QSignalBlocker blocker(ui->horizontalScrollBar);
    ui->horizontalScrollBar->setValue(
        static_cast<int>(ui->headerWidget->getScrollPercentage() * ui->horizontalScrollBar->maximum()));
}

void GanttWidget::wheelVerticalScroll(int pixels)
{
    // The bar's new value is read back from the left column, so without one there is nothing to
    // take it from.
    if (!m_leftWidget)
        return;
    m_leftWidget->scrollBy(pixels);
    const QSignalBlocker blocker(ui->verticalScrollBar);
    ui->verticalScrollBar->setValue(
        static_cast<int>(m_leftWidget->getScrollPercentage() * ui->verticalScrollBar->maximum()));
}

void GanttWidget::loopChanged()
{
    // The ruler owns the loop range; the editing area gets a copy, including the negative ends
    // that mean no loop.
    ui->editorWidget->setLoop(ui->headerWidget->loopStart(), ui->headerWidget->loopEnd());
}

void GanttWidget::scaleChanged(float scale)
{
    // The zoom applies to the default width, not the current one, so repeated drags do not
    // multiply. With a default of 16, scale 1.5 gives 24; with 5, scale 0.1 gives 0, which
    // setCellWidth raises to 1.
    setCellWidth(static_cast<int>(scale * m_defaultCellWidth));
}

void GanttWidget::paintEvent(QPaintEvent* event)
{
    // The ruler and the editing area paint after their parent and read the map.
    rebuildMarkersMap();
    QWidget::paintEvent(event);
}
