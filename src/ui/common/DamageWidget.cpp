#include "ui/common/DamageWidget.h"

#include <QPainter>
#include <QPixmap>
#include <QTimer>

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

void DamageWidget::refreshCache()
{
    m_refreshQueued = false;
    if (!m_needsFullPaint || !isVisible())
        return;
    renderCache();
    m_needsFullPaint = false;
}

void DamageWidget::paintEvent(QPaintEvent* event)
{
    // The paint that rendering the cache asked for: it draws into the picture.
    if (m_rendering) {
        paintFull(event);
        return;
    }
    if (m_needsFullPaint || !m_cachedRender) {
        // Drawn straight this time. The picture is rendered after the paint: a render() inside a paint event
        // is a recursive repaint, which Qt warns about on every frame and which keeps the event loop busy.
        paintFull(event);
        paintPartial(event);
        if (!m_refreshQueued) {
            m_refreshQueued = true;
            QTimer::singleShot(0, this, &DamageWidget::refreshCache);
        }
        return;
    }
    {
        QPainter painter(this);
        painter.drawPixmap(QPoint(0, 0), *m_cachedRender);
    }
    // Ended first: the overlay opens its own painter, and a widget takes only one at a time.
    paintPartial(event);
}

void DamageWidget::resizeEvent(QResizeEvent*)
{
    m_needsFullPaint = true;
}
