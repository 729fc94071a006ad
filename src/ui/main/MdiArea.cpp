#include "ui/main/MdiArea.h"

#include <QBrush>

namespace {

const QString kWindows = QStringLiteral("windows");
const QString kTabs = QStringLiteral("tabs");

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
