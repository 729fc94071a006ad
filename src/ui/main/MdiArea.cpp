#include "ui/main/MdiArea.h"

#include <QBrush>
#include <QDialogButtonBox>
#include <QEvent>
#include <QMdiSubWindow>
#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <tuple>

namespace {

const QString kWindows = QStringLiteral("windows");
const QString kTabs = QStringLiteral("tabs");
// Set on a sub-window once it has been placed: showing it again (after a minimise, say) keeps it where it is.
const char* const kPlaced = "velloPlaced";
// The size the contained widget's form gave it, taken when the sub-window joined the area: by its first
// show the sub-window's layout has already fitted the widget to the sub-window.
const char* const kFormSize = "velloFormSize";
// The part of another sub-window a new one was opened from.
const char* const kOpenedFrom = "velloOpenedFrom";

int area(const QRect& rect)
{
    return rect.isEmpty() ? 0 : rect.width() * rect.height();
}

// The directions in which some control of the widget takes whatever room it is given (a text, a table, a
// view). Spacers do not count: room given to them is only empty space.
Qt::Orientations usesRoom(const QWidget* widget)
{
    const QSizePolicy policy = widget->sizePolicy();
    Qt::Orientations directions = policy.expandingDirections();
    const QLayout* layout = widget->layout();
    if (!layout)
        return directions;
    Qt::Orientations inner;
    const std::function<void(const QLayout*)> visit = [&](const QLayout* level) {
        for (int index = 0; index < level->count(); ++index) {
            QLayoutItem* item = level->itemAt(index);
            if (const QWidget* child = item->widget()) {
                if (!child->isHidden())
                    inner |= usesRoom(child);
            } else if (const QLayout* nested = item->layout()) {
                visit(nested);
            }
        }
    };
    visit(layout);
    // A child's wish reaches as far as the widget lets itself grow.
    if (policy.horizontalPolicy() & QSizePolicy::GrowFlag)
        directions |= inner & Qt::Horizontal;
    if (policy.verticalPolicy() & QSizePolicy::GrowFlag)
        directions |= inner & Qt::Vertical;
    return directions;
}

// The rows of OK / Cancel buttons in a window, in the coordinates of the window's parent.
QList<QRect> buttonRows(const QMdiSubWindow* window)
{
    QList<QRect> rows;
    const QList<QDialogButtonBox*> boxes = window->findChildren<QDialogButtonBox*>();
    for (const QDialogButtonBox* box : boxes) {
        if (box->isVisibleTo(window))
            rows.append(QRect(box->mapTo(window, QPoint(0, 0)) + window->pos(), box->size()));
    }
    return rows;
}

} // namespace

MdiArea::MdiArea(QWidget* parent)
    : QMdiArea(parent)
{
    QBrush brush = background();
    brush.setStyle(Qt::Dense1Pattern);
    setBackground(brush);
    setAccessibleName(tr("Editors"));
    // Without scroll bars the area asks for room for every sub-window's minimum (a maximized tall rack
    // among them), and the main window grows past its screen to give it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
    if (window && event->type() == QEvent::StyleChange && window->minimumSize().isNull()) {
        // A new style (a sheet applied) makes the sub-window grow to its content's minimum size hint, which
        // a window the user or the main window made smaller than that (the playlist) never had: for this
        // one event its minimum is the size it has, and it keeps its size.
        window->setMinimumSize(window->minimumSizeHint().boundedTo(window->size()));
        QTimer::singleShot(0, window, [window] { window->setMinimumSize(0, 0); });
    }
    if (window && !window->property(kPlaced).toBool()) {
        if (event->type() == QEvent::ParentChange && window->parentWidget() == viewport()) {
            const QWidget* widget = window->widget();
            if (widget && widget->testAttribute(Qt::WA_Resized))
                window->setProperty(kFormSize, widget->size());
        } else if (event->type() == QEvent::Show) {
            window->setProperty(kPlaced, true);
            if (viewMode() == QMdiArea::SubWindowView && !window->isMaximized() && !window->isMinimized())
                placeNew(window);
        }
    }
    return QMdiArea::eventFilter(watched, event);
}

int MdiArea::titleWidth(const QMdiSubWindow* window)
{
    // The label's share of the title bar, as the style lays it out for the window's buttons.
    QStyleOptionTitleBar option;
    option.initFrom(window);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = window->windowFlags();
    option.titleBarState = int(window->windowState());
    const int titleHeight = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, window);
    option.rect = QRect(0, 0, window->width(), titleHeight);
    option.text = window->windowTitle();
    // The title is drawn in the sub-window title font, bold while the window is active.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    option.fontMetrics = QFontMetrics(font);
    const QRect label = window->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, window);
    // A few pixels spare: the label is inset by the style's margins when drawn.
    constexpr int kSpare = 8;
    return window->width() - label.width() + option.fontMetrics.horizontalAdvance(window->windowTitle()) + kSpare;
}

void MdiArea::openBeside(QMdiSubWindow* window, QWidget* part)
{
    window->setProperty(kOpenedFrom, QVariant::fromValue(QPointer<QWidget>(part)));
}

QRect MdiArea::openedFrom(const QMdiSubWindow* window) const
{
    const QWidget* part = window->property(kOpenedFrom).value<QPointer<QWidget>>();
    if (!part || !part->isVisible() || window->isAncestorOf(part) || !viewport()->isAncestorOf(part))
        return QRect();
    return QRect(part->mapTo(viewport(), QPoint(0, 0)), part->size());
}

QSize MdiArea::openingSize(QMdiSubWindow* window) const
{
    const QWidget* widget = window->widget();
    // The frame and title bar are the sub-window's own margins.
    const QMargins frame = window->contentsMargins();
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    QSize size = window->sizeHint();
    if (widget) {
        // The form's own size where its content can use the room; a form that cannot grow (a few fields)
        // would only be stretched by it, and opens at its size hint.
        QSize content = widget->sizeHint();
        const QSize form = window->property(kFormSize).toSize();
        if (form.isValid()) {
            const Qt::Orientations grows = usesRoom(widget);
            if (grows & Qt::Horizontal)
                content.setWidth(std::max(content.width(), form.width()));
            if (grows & Qt::Vertical)
                content.setHeight(std::max(content.height(), form.height()));
        }
        size = content + frameSize;
    }
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    size = size.expandedTo(minimum);
    size.setWidth(std::max(size.width(), titleWidth(window)));
    // Inside the area where the minimum allows it.
    return size.boundedTo(viewport()->size()).expandedTo(minimum).boundedTo(window->maximumSize());
}

void MdiArea::placeNew(QMdiSubWindow* window)
{
    QSize size = openingSize(window);
    const int wanted = std::min(titleWidth(window), viewport()->width());
    if (window->maximumWidth() < wanted) {
        // A window of fixed size still shows its whole title: its content is given the width.
        QLayout* layout = window->layout();
        QWidget* widget = window->widget();
        if (layout && widget && layout->sizeConstraint() == QLayout::SetFixedSize) {
            const QMargins frame = window->contentsMargins();
            widget->setMinimumWidth(wanted - frame.left() - frame.right());
            layout->activate();
        } else if (window->minimumWidth() == window->maximumWidth()) {
            window->setFixedWidth(wanted);
        } else {
            window->setMaximumWidth(wanted);
        }
        size.setWidth(std::max(size.width(), wanted));
    }
    window->resize(size);
    window->move(freePosition(window, window->size()));
}

QPoint MdiArea::freePosition(const QMdiSubWindow* window, QSize size) const
{
    const QSize room = viewport()->size();
    const int maxX = std::max(0, room.width() - size.width());
    const int maxY = std::max(0, room.height() - size.height());
    QList<QRect> others;
    // A window's OK / Cancel row is what a user must reach to be done with it: it is covered last. The part
    // the window was opened from is what the user goes back to: it is covered next to last.
    const QRect origin = openedFrom(window);
    QList<QRect> buttons;
    for (const QMdiSubWindow* other : subWindowList()) {
        if (other != window && other->isVisible()) {
            others.append(other->geometry());
            buttons.append(buttonRows(other));
        }
    }
    // Every place worth trying lies at an edge of the area or next to an edge of another window or row.
    QList<int> xs{0, maxX};
    QList<int> ys{0, maxY};
    QList<QRect> edges = others + buttons;
    if (!origin.isEmpty())
        edges.append(origin);
    for (const QRect& other : std::as_const(edges)) {
        xs << other.left() << other.right() + 1 << other.left() - size.width() << other.right() + 1 - size.width();
        ys << other.top() << other.bottom() + 1 << other.top() - size.height() << other.bottom() + 1 - size.height();
    }
    QPoint best;
    std::tuple<int, bool, int, int, int, int> bestKey;
    bool found = false;
    for (int y : std::as_const(ys)) {
        for (int x : std::as_const(xs)) {
            const QPoint point(std::clamp(x, 0, maxX), std::clamp(y, 0, maxY));
            const QRect rect(point, size);
            int rows = 0;
            for (const QRect& row : std::as_const(buttons))
                rows += rect.intersects(row) ? 1 : 0;
            int covered = 0;
            int overlap = 0;
            for (const QRect& other : std::as_const(others)) {
                const int shared = area(rect.intersected(other));
                covered += shared > 0 ? 1 : 0;
                overlap += shared;
            }
            // Fewest button rows covered, then the part opened from left free, then fewest windows, then least
            // covered, then the highest and leftmost place.
            const auto key = std::make_tuple(rows, rect.intersects(origin), covered, overlap, point.y(), point.x());
            if (!found || key < bestKey) {
                best = point;
                bestKey = key;
                found = true;
            }
        }
    }
    return best;
}

void MdiArea::resizeEvent(QResizeEvent* event)
{
    QMdiArea::resizeEvent(event);
    Q_EMIT resized();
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
