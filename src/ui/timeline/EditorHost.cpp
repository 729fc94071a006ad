#include "ui/timeline/EditorHost.h"

#include "commands/CommandHost.h"
#include "device/Application.h"

#include <QWidget>

CommandHost* commandHost(Application* application)
{
    if (!application || !application->window())
        return nullptr;
    // The window's class is out of this layer's sight: find the top-level widget that is that very object
    // (its complete object starts where the window pointer points) and cross-cast it to the host.
    const void* window = static_cast<const void*>(application->window());
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
        if (dynamic_cast<const void*>(widget) == window)
            return dynamic_cast<CommandHost*>(widget);
    }
    return nullptr;
}
