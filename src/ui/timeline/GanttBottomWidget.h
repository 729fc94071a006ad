#pragma once

#include "model/GanttItem.h"
#include "ui/timeline/ScrollableWidget.h"

#include <QList>

// A lane that the timeline places under its editing area and scrolls horizontally in step with it (the
// piano roll's velocities and pitch changes).
class GanttBottomWidget : public ScrollableWidget
{
    Q_OBJECT

public:
    explicit GanttBottomWidget(QWidget* parent);

    virtual void setCellWidth(int width) = 0;
    virtual void setCellBeats(float beats) = 0;
    virtual void setSnap(bool snap) = 0;
    // The timeline hands its item list to every lane; a lane that draws the items (the velocity lane)
    // keeps it, the others ignore it.
    virtual void setItems(QList<GanttItem*>* items);
};
