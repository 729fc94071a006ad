/*
 * Passes the parent on; subclasses supply the rows and their height.
 */
#include "ui/timeline/GanttLeftWidget.h"

GanttLeftWidget::GanttLeftWidget(QWidget* parent)
    : ScrollableWidget(parent)
{
}
