#include "lua/luabinder.h"

#include "core/logging/logger.h"
#include "util/exception.h"
#include "util/demangle.h"

namespace luabinder {

void warnNilObject() { g_logger.warning("Lua warning: member function call skipped because the passed object is nil"); }

void throwUnregisteredClass(const std::type_info& type)
{
    throw stdext::exception("class '{}' is not registered with the Lua engine", stdext::demangle_type(type));
}

} // namespace luabinder
