#include <QMainWindow>
#include <QtWidgets/QPushButton>
