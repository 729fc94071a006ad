#include "device/Panel.h"
#include <QString>
#include <QtWidgets/QSlider>
