#pragma once

#include "ui/timeline/ScrollableWidget.h"

// A row-header column that the timeline places left of its editing area and scrolls vertically with it
// (the playlist's pattern names, the piano roll's keys).
class GanttLeftWidget : public ScrollableWidget
{
    Q_OBJECT

public:
    explicit GanttLeftWidget(QWidget* parent);

    virtual void setRows(int rows) = 0;
    virtual void setRowHeight(int height) = 0;
};
