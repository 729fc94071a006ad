/*
 * Hands the parent to ScrollableWidget and ignores the item list by default.
 */
#include "ui/timeline/GanttBottomWidget.h"

GanttBottomWidget::GanttBottomWidget(QWidget* parent)
    : ScrollableWidget(parent)
{
}

void GanttBottomWidget::setItems(QList<GanttItem*>*)
{
}
