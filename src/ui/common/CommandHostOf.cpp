#include "ui/common/CommandHostOf.h"

#include "commands/CommandHost.h"
#include "device/Application.h"

#include <QWidget>

CommandHost* commandHostOf(Application* application)
{
    // The window is known here only as an object; the host is one of its bases.
    return application ? dynamic_cast<CommandHost*>(application->windowObject()) : nullptr;
}

CommandHost* commandHostOf(const QWidget* editor)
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
