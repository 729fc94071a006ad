/*
 * Passes the application to commandHostOf and returns its result unchanged.
 */
#include "ui/timeline/EditorHost.h"

#include "ui/common/CommandHostOf.h"

CommandHost* commandHost(Application* application)
{
    return commandHostOf(application);
}
