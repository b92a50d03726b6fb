/*
 * Holds the non-template part of the binding code: a warning, an error and the registration of
 * plain C functions.
 */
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

void registerStatic(std::string_view table, std::string_view name, LuaCFunction function, const Signature* signature)
{
    if (g_bindingRecorder) [[unlikely]]
        g_bindingRecorder->onFunction({table, name, false, signature});
    lua_State* L = g_lua.getLuaState();
    g_lua.getGlobal(table);
    lua_pushcfunction(L, function);
    // The function lies on top and the table below it at -2; setting the field consumes the
    // function, so one pop restores the stack.
    g_lua.setField(name, -2);
    g_lua.pop(1);
}

} // namespace luabinder
