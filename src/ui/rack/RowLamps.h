// The two lamps of a rack row in the row's colours, made by the row's form (which passes only a parent).
#pragma once

#include "ui/widgets/LED.h"
#include "ui/widgets/RectLED.h"

// The enable lamp: lit while the channel plays.
class RowLED : public LED
{
    Q_OBJECT

public:
    explicit RowLED(QWidget* parent)
        : LED(parent, QColor(0, 212, 0))
    {
    }
};

// The activity lamp: lit while a note of the row's track sounds; cyan while the row is selected.
class RowRectLED : public RectLED
{
    Q_OBJECT

public:
    explicit RowRectLED(QWidget* parent)
        : RectLED(parent, QColor(0, 212, 0), Qt::cyan)
    {
    }
};
