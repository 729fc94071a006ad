// Qt's widget headers are most of a window file's compile time; every area but the songmaker's (which
// builds against libtorch with its own keyword rules) precompiles them once.
#pragma once

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>
#include <QStyleOption>
#include <QTimer>
#include <QUndoStack>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>
