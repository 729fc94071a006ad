// Headers that most test files include, precompiled once per set of linked libraries (see
// cmake/VelloTest.cmake). Each group is included only when its library is on the include path, so a test
// that links no widgets parses no widget headers.
#pragma once

#include "TestPrecompiledPlain.h"


#if __has_include(<QObject>)
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVector>
#endif

#if __has_include(<QImage>)
#include <QImage>
#include <QUndoStack>
#endif

#if __has_include(<QWidget>)
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#endif

#if __has_include(<QTest>)
#include <QSignalSpy>
#include <QTest>
#endif
