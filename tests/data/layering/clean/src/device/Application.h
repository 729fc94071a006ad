#include <QApplication>
#include <QObject>
