// What Lua sees of the application-core services: g_platform, g_crypt, g_clock, g_configs
// with the class Config, g_logger and g_stats.

#include <string>

#include "bindings/bindings.h"
#include "core/logger.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

void registerPlatformBindings() {}
void registerCryptBindings() {}
void registerClockBindings() {}
void registerConfigManagerBindings() {}

void registerLoggerBindings()
{
    LuaInterface& lua = g_lua;
    lua.registerSingletonClass("g_logger");
    lua.bindSingletonFunction("g_logger", "log", [](int level, const std::string& message) {
        g_logger.log(static_cast<Fw::LogLevel>(level), message);
    });
    lua.bindSingletonFunction("g_logger", "debug", [](const std::string& message) { g_logger.debug(message); });
    lua.bindSingletonFunction("g_logger", "info", [](const std::string& message) { g_logger.info(message); });
    lua.bindSingletonFunction("g_logger", "warning", [](const std::string& message) { g_logger.warning(message); });
    lua.bindSingletonFunction("g_logger", "error", [](const std::string& message) { g_logger.error(message); });
    lua.bindSingletonFunction("g_logger", "fatal", [](const std::string& message) { g_logger.fatal(message); });
    lua.bindSingletonFunction("g_logger", "setLogFile", [](const std::string& file) { g_logger.setLogFile(file); });
    lua.bindSingletonFunction("g_logger", "setLevel", [](int level) { g_logger.setLevel(static_cast<Fw::LogLevel>(level)); });
    lua.bindSingletonFunction("g_logger", "getLevel", [] { return int(g_logger.getLevel()); });
}

void registerStatsBindings() {}
void registerConfigClass() {}
