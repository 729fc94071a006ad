/*
 * Hands the parent to DamageWidget; scrolling is left to subclasses.
 */
#include "ui/timeline/ScrollableWidget.h"

ScrollableWidget::ScrollableWidget(QWidget* parent)
    : DamageWidget(parent)
{
}
