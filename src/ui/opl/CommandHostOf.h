#pragma once

#include "commands/CommandHost.h"

#include <QApplication>
#include <QWidget>

// The command host an editor pushes its commands with: the main window that holds it (its parents), or
// else the one window of the program that is a host. Looked up when a command is made, since an editor
// gets its sub-window (and so its way to the main window) after it is built.
inline CommandHost* commandHostOf(const QWidget* editor)
{
    for (const QWidget* widget = editor; widget; widget = widget->parentWidget()) {
        if (auto* host = dynamic_cast<CommandHost*>(const_cast<QWidget*>(widget)))
            return host;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* host = dynamic_cast<CommandHost*>(window))
            return host;
    }
    return nullptr;
}
