/*
 * Paints a borrowed pixmap on white, stretched to the widget without keeping its proportions; show
 * stores only the pointer, which paintEvent reads later.
 */
#include "ui/composer/ComposerDisplayWidget.h"

#include <QPainter>

ComposerDisplayWidget::ComposerDisplayWidget(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ComposerDisplayWidget::show(QPixmap* image)
{
    _image = image;
    update();
}

void ComposerDisplayWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (_image && !_image->isNull())
        painter.drawPixmap(rect(), *_image);
}
