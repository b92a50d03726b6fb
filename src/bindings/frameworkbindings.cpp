/*
 * Forwards framework registration to the core bindings, then to g_app.
 */
#include "bindings/bindings.h"

void registerFrameworkBindings(Application& /*app*/)
{
    registerCoreBindings();
    registerApplicationBindings();
}
