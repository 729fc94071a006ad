/*
 * Keeps one entry per tool: the recipe stored by add(), and the sub-window and widget that open()
 * builds from it. open() activates a listed sub-window or makes a new one in the current area, so
 * setArea() has to come first. The closed signal, close() and closeAll() all end in forget(),
 * which empties the entry so that the next open() starts afresh.
 */
#include "ui/main/ToolWindows.h"

#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"

#include <QAction>
#include <QLayout>

ToolWindows::ToolWindows(QObject* parent)
    : QObject(parent)
{
}

void ToolWindows::add(Tool tool, QAction* action, Spec spec)
{
    // Only the recipe is replaced: a sub-window already open for the tool stays listed.
    entries[tool].spec = std::move(spec);
    if (action)
        connect(action, &QAction::triggered, this, [this, tool] { open(tool); });
}

MdiSubWindow* ToolWindows::subWindow(Tool tool) const
{
    return entries[tool].subWindow;
}

QWidget* ToolWindows::widget(Tool tool) const
{
    const Entry& entry = entries[tool];
    return entry.subWindow ? entry.widget.data() : nullptr;
}

MdiSubWindow* ToolWindows::open(Tool tool)
{
    Entry& entry = entries[tool];
    if (entry.subWindow) {
        mdiArea->setActiveSubWindow(entry.subWindow);
        return entry.subWindow;
    }
    // Nothing has been created or listed yet, so a failed make leaves the entry closed.
    QWidget* widget = entry.spec.make ? entry.spec.make() : nullptr;
    if (!widget)
        return nullptr;
    auto* subWindow = new MdiSubWindow(mdiArea);
    // The widget goes with its sub-window: nothing may reach either afterwards.
    connect(subWindow, &MdiSubWindow::closed, this, [this, tool, subWindow] { forget(tool, subWindow); });
    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    subWindow->setWidget(widget);
    SizeRule rule = entry.spec.sizeRule;
    // Settled once, at opening: a later change of view mode does not alter this sub-window's rule.
    if (rule == SizeRule::FixedSizeInWindows)
        rule = mdiArea->viewMode() == QMdiArea::SubWindowView ? SizeRule::FixedSize : SizeRule::None;
    switch (rule) {
    case SizeRule::None:
    case SizeRule::FixedSizeInWindows:
        break;
    case SizeRule::MinimumSize:
        subWindow->layout()->setSizeConstraint(QLayout::SetMinimumSize);
        break;
    case SizeRule::FixedSize:
        subWindow->layout()->setSizeConstraint(QLayout::SetFixedSize);
        break;
    case SizeRule::MinimumSizeHint:
        subWindow->resize(subWindow->minimumSizeHint());
        subWindow->layout()->setSizeConstraint(QLayout::SetMinimumSize);
        break;
    }
    const QString title = entry.spec.titleFromWidget ? widget->windowTitle() : entry.spec.title;
    if (!title.isEmpty())
        subWindow->setWindowTitle(title);
    // Listed before it is shown and before the opened callback runs, so that code called from
    // there already finds the tool through subWindow() and widget().
    entry.subWindow = subWindow;
    entry.widget = widget;
    mdiArea->addSubWindow(subWindow, Qt::WindowFlags());
    subWindow->show();
    if (entry.spec.opened)
        entry.spec.opened(widget, subWindow);
    return subWindow;
}

// Example: if A's closed signal comes after B was opened for the same tool, the entry holds B and
// is left alone.
void ToolWindows::forget(Tool tool, const MdiSubWindow* closing)
{
    Entry& entry = entries[tool];
    // A newer sub-window of the same tool stays known.
    if (entry.subWindow && entry.subWindow != closing)
        return;
    entry.subWindow = nullptr;
    entry.widget = nullptr;
}

void ToolWindows::close(Tool tool)
{
    if (MdiSubWindow* subWindow = entries[tool].subWindow) {
        subWindow->close();
        forget(tool, subWindow);
    }
}

void ToolWindows::closeAll(std::initializer_list<Tool> order)
{
    for (Tool tool : order) {
        MdiSubWindow* subWindow = entries[tool].subWindow;
        if (!subWindow)
            continue;
        subWindow->close();
        // A close that went through has emptied the entry by way of the closed signal or the
        // cleared QPointer, so the delete cannot hit a sub-window that is already gone.
        if (entries[tool].subWindow == subWindow)
            delete subWindow;
        // After the delete the pointer is only compared, not followed.
        forget(tool, subWindow);
    }
}
