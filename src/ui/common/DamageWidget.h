#pragma once

#include <QWidget>

class QPixmap;

// A widget that keeps a cached picture of its static content and, on most repaints, only copies that picture
// and paints a light overlay over it. The picture is redrawn after setNeedsFullPaint() or a resize.
class DamageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DamageWidget(QWidget* parent);
    ~DamageWidget() override;

    // Marks the cached picture stale; the caller schedules the repaint.
    void setNeedsFullPaint();
    // Renders the whole widget into a new pixmap the caller owns. Not from inside a paint event.
    QPixmap* getFullRender();

protected:
    virtual void paintFull(QPaintEvent* event) = 0;
    virtual void paintPartial(QPaintEvent* event) = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Redraws a stale cached picture, after the paint that found it stale.
    void refreshCache();
    // Redraws the cached picture, in place while its size still fits.
    void renderCache();

    bool m_needsFullPaint = true;
    bool m_rendering = false;
    bool m_refreshQueued = false;
    QPixmap* m_cachedRender = nullptr;
};
