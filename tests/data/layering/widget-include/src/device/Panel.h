#include <QObject>
#include <QPushButton>
