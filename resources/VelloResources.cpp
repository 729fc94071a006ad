#include "resources/VelloResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerVelloResources()
{
    Q_INIT_RESOURCE(vello);
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(rozevu);
}

namespace VelloResources {

void init()
{
    static const bool registered = (registerVelloResources(), true);
    (void)registered;
}

} // namespace VelloResources
