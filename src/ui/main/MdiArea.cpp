#include "ui/main/MdiArea.h"

#include <QBrush>
#include <QEvent>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>

namespace {

const QString kWindows = QStringLiteral("windows");
const QString kTabs = QStringLiteral("tabs");
// Set on a sub-window once it has been placed: showing it again (after a minimise, say) keeps it where it is.
const char* const kPlaced = "velloPlaced";
// The window that was active when a sub-window was added, until the sub-window is first shown.
const char* const kOpener = "velloOpener";
// Cascade steps tried from the opener, and again from the area's top left, before giving up.
constexpr int kCascadeSteps = 16;

} // namespace

MdiArea::MdiArea(QWidget* parent)
    : QMdiArea(parent)
{
    QBrush brush = background();
    brush.setStyle(Qt::Dense1Pattern);
    setBackground(brush);
    setAccessibleName(tr("Editors"));
}

QString MdiArea::viewModeName() const
{
    switch (viewMode()) {
    case QMdiArea::SubWindowView:
        return kWindows;
    case QMdiArea::TabbedView:
        return kTabs;
    }
    return QString();
}

void MdiArea::setViewModeName(const QString& name)
{
    if (name == viewModeName())
        return;
    if (name == kTabs) {
        setViewMode(QMdiArea::TabbedView);
        setTabsClosable(true);
        setTabsMovable(true);
    } else if (name != kWindows) {
        // Not a view this area has.
        return;
    }
    Q_EMIT viewModeChanged(name);
}

bool MdiArea::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<QMdiSubWindow*>(watched);
    if (window && !window->property(kPlaced).toBool()) {
        if (event->type() == QEvent::ParentChange && window->parentWidget() == viewport()) {
            // Added to the area: the active window is still the one it was opened from. By its first
            // show the new window is already the active one.
            window->setProperty(kOpener, QVariant::fromValue(static_cast<QObject*>(activeSubWindow())));
        } else if (event->type() == QEvent::Show) {
            window->setProperty(kPlaced, true);
            // Looked up among the area's windows: the opener may have gone in the meantime.
            auto* opener = static_cast<QMdiSubWindow*>(window->property(kOpener).value<QObject*>());
            window->setProperty(kOpener, QVariant());
            if (viewMode() == QMdiArea::SubWindowView && opener && opener != window
                && subWindowList().contains(opener) && opener->isVisible() && !opener->isMaximized()
                && !window->isMaximized())
                window->move(cascadedPosition(window, opener));
        }
    }
    return QMdiArea::eventFilter(watched, event);
}

QPoint MdiArea::cascadedPosition(const QMdiSubWindow* window, const QMdiSubWindow* opener) const
{
    const int titleHeight = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const QPoint step(std::max(titleHeight, 8), std::max(titleHeight, 8));
    const QSize area = viewport()->size();
    const QSize size = window->size();
    // Inside the area; a window larger than the area keeps its title bar at the top left.
    const auto inside = [&](QPoint point) {
        return QPoint(std::clamp(point.x(), 0, std::max(0, area.width() - size.width())),
                      std::clamp(point.y(), 0, std::max(0, area.height() - size.height())));
    };
    const QList<QMdiSubWindow*> others = subWindowList();
    const auto free = [&](QPoint point) {
        return std::none_of(others.begin(), others.end(), [&](const QMdiSubWindow* other) {
            return other != window && other->isVisible() && other->pos() == point;
        });
    };
    for (const QPoint start : {opener->pos(), QPoint(0, 0)}) {
        for (int i = 1; i <= kCascadeSteps; ++i) {
            const QPoint point = inside(start + step * i);
            if (free(point))
                return point;
        }
    }
    return inside(opener->pos() + step);
}

QColor MdiArea::backgroundColor() const
{
    return background().color();
}

void MdiArea::setBackgroundColor(const QColor& color)
{
    QBrush brush = background();
    brush.setColor(color);
    setBackground(brush);
}
