#pragma once

#include "ui/widgets/LED.h"

// The on/off lamp of the OPL operator flags, in the form's green; a form builds it from its parent alone.
class GreenLED : public LED
{
    Q_OBJECT

public:
    explicit GreenLED(QWidget* parent = nullptr)
        : LED(parent, QColor(0, 212, 0))
    {
    }
};
