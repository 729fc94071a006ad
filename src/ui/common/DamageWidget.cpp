#include "ui/common/DamageWidget.h"

#include <QPainter>
#include <QPixmap>

DamageWidget::DamageWidget(QWidget* parent)
    : QWidget(parent)
{
}

DamageWidget::~DamageWidget()
{
    delete m_cachedRender;
}

void DamageWidget::setNeedsFullPaint()
{
    m_needsFullPaint = true;
}

QPixmap* DamageWidget::getFullRender()
{
    m_rendering = true;
    // At the screen's resolution: a cache in logical pixels would blur every frame on a high-density screen.
    const qreal ratio = devicePixelRatioF();
    auto* pixmap = new QPixmap(size() * ratio);
    pixmap->setDevicePixelRatio(ratio);
    render(pixmap, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    m_rendering = false;
    return pixmap;
}

void DamageWidget::renderCache()
{
    const qreal ratio = devicePixelRatioF();
    if (!m_cachedRender || m_cachedRender->size() != size() * ratio || m_cachedRender->devicePixelRatio() != ratio) {
        delete m_cachedRender;
        m_cachedRender = getFullRender();
        return;
    }
    // Into the picture already there: a fresh one of a whole window's size costs more in memory set-up
    // than the paint itself.
    m_rendering = true;
    render(m_cachedRender, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    m_rendering = false;
}

void DamageWidget::paintEvent(QPaintEvent* event)
{
    if (m_needsFullPaint) {
        paintFull(event);
        // This is the paint that rendering the cache triggered: paintFull() just drew into the pixmap.
        if (m_rendering)
            return;
        renderCache();
        m_needsFullPaint = false;
        // The overlay shows on the next paint, over the fresh cache.
        update();
        return;
    }
    {
        QPainter painter(this);
        if (m_cachedRender)
            painter.drawPixmap(QPoint(0, 0), *m_cachedRender);
    }
    // Ended first: the overlay opens its own painter, and a widget takes only one at a time.
    paintPartial(event);
}

void DamageWidget::resizeEvent(QResizeEvent*)
{
    m_needsFullPaint = true;
}
