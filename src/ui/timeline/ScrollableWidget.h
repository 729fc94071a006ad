#pragma once

#include "ui/common/DamageWidget.h"

// A damage-tracked widget that scrolls along one axis, by a fraction of its scrollable range or by pixels.
// The timeline keeps such parts in step with its scroll bars and with each other.
class ScrollableWidget : public DamageWidget
{
    Q_OBJECT

public:
    explicit ScrollableWidget(QWidget* parent);

    // The scroll position as a fraction 0..1 of the scrollable range.
    virtual float getScrollPercentage() = 0;
    virtual void setScrollPercentage(float percentage) = 0;
    virtual void scrollBy(int pixels) = 0;
    // The content length in pixels along the scroll axis.
    virtual int length() const = 0;
};
