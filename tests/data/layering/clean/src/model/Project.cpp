#include "model/Project.h"
#include <QColor>
#include <QString>
