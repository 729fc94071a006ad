#pragma once

// Anything drawn as a bar on a timeline. The timeline editor lays bars out, hit-tests and drags them
// through this interface; the owners' edit commands apply moves and resizes through the setters.
class GanttItem
{
public:
    virtual ~GanttItem() {}

    virtual long row() const = 0;
    // Start of the bar, in beats.
    virtual float time() const = 0;
    // Length of the bar, in beats.
    virtual float duration() const = 0;
    // 0 to 100.
    virtual int velocity() const = 0;

    virtual void setRow(long row) = 0;
    virtual void setTime(float time) = 0;
    // An implementation may ignore it (a playlist item is as long as its pattern).
    virtual void setDuration(float duration) = 0;
    // An implementation may ignore it.
    virtual void setVelocity(int velocity) = 0;
};
