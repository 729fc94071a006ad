#pragma once

#include <QColor>
#include <QString>

// A point event on a timeline's ruler, drawn at time() with its name() in its color().
class GanttMarker
{
public:
    virtual ~GanttMarker() {}

    // Position in beats.
    virtual float time() const = 0;
    virtual QString name() const = 0;
    // Implementations return a class-wide colour that the editors' colour properties can change.
    virtual const QColor& color() const = 0;
};
