/*
 * Accepts each key press and emits its key code, bypassing QTableView's own handling.
 */
#include "ui/widgets/TableView.h"

#include <QKeyEvent>

TableView::TableView(QWidget* parent)
    : QTableView(parent)
{
}

void TableView::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    Q_EMIT keyPressed(event->key());
}
