#include "ui/main/MdiSubWindow.h"

#include "ui/main/MdiArea.h"

#include <QPixmap>

MdiSubWindow::MdiSubWindow(MdiArea* area)
    : QMdiSubWindow(area, Qt::WindowFlags())
{
    // An empty icon would let the style draw its own; a 1 by 1 pixmap draws nothing.
    QPixmap blank(1, 1);
    blank.fill(Qt::transparent);
    setWindowIcon(QIcon(blank));
}

void MdiSubWindow::closeEvent(QCloseEvent* event)
{
    Q_EMIT closed();
    QMdiSubWindow::closeEvent(event);
}
