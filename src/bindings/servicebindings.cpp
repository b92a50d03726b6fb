// What Lua sees of the application-core services: g_platform, g_crypt, g_clock, g_configs
// with the class Config, g_logger and g_stats. Every entry calls the member of the one global
// instance. Thread: registration on the main thread at start-up, calls on the Lua thread.

#include <string>
#include <string_view>

#include "app/runtime/clock.h"
#include "app/config/config.h"
#include "app/config/configmanager.h"
#include "bindings/bindings.h"
#include "core/logging/logger.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "platform/os/platform.h"
#include "util/crypt.h"
#include "util/stats.h"

void registerPlatformBindings()
{
    LuaInterface& lua = g_lua;
    Platform* platform = &g_platform;
    lua.registerSingletonClass("g_platform");
    lua.bindSingletonMethod<&Platform::spawnProcess>("g_platform", "spawnProcess", platform);
    lua.bindSingletonMethod<&Platform::getProcessId>("g_platform", "getProcessId", platform);
    lua.bindSingletonMethod<&Platform::isProcessRunning>("g_platform", "isProcessRunning", platform);
    lua.bindSingletonMethod<&Platform::copyFile>("g_platform", "copyFile", platform);
    lua.bindSingletonMethod<&Platform::fileExists>("g_platform", "fileExists", platform);
    lua.bindSingletonMethod<&Platform::removeFile>("g_platform", "removeFile", platform);
    lua.bindSingletonMethod<&Platform::killProcess>("g_platform", "killProcess", platform);
    lua.bindSingletonMethod<&Platform::getTempPath>("g_platform", "getTempPath", platform);
    lua.bindSingletonMethod<&Platform::openUrl>("g_platform", "openUrl", platform);
    lua.bindSingletonMethod<&Platform::getCPUName>("g_platform", "getCPUName", platform);
    lua.bindSingletonMethod<&Platform::getTotalSystemMemory>("g_platform", "getTotalSystemMemory", platform);
    lua.bindSingletonMethod<&Platform::getMemoryUsage>("g_platform", "getMemoryUsage", platform);
    lua.bindSingletonMethod<&Platform::getOSName>("g_platform", "getOSName", platform);
    lua.bindSingletonMethod<&Platform::getFileModificationTime>("g_platform", "getFileModificationTime", platform);
    lua.bindSingletonMethod<&Platform::getDevice>("g_platform", "getDevice", platform);
    lua.bindSingletonMethod<&Platform::getDeviceShortName>("g_platform", "getDeviceShortName", platform);
    lua.bindSingletonMethod<&Platform::getOsShortName>("g_platform", "getOsShortName", platform);
    lua.bindSingletonMethod<&Platform::isDesktop>("g_platform", "isDesktop", platform);
    lua.bindSingletonMethod<&Platform::isMobile>("g_platform", "isMobile", platform);
    lua.bindSingletonMethod<&Platform::isBrowser>("g_platform", "isBrowser", platform);
    lua.bindSingletonMethod<&Platform::isConsole>("g_platform", "isConsole", platform);
    lua.bindSingletonMethod<&Platform::openDir>("g_platform", "openDir", platform);
}

void registerCryptBindings()
{
    LuaInterface& lua = g_lua;
    Crypt* crypt = &g_crypt;
    lua.registerSingletonClass("g_crypt");
    lua.bindSingletonMethod<&Crypt::genUUID>("g_crypt", "genUUID", crypt);
    lua.bindSingletonMethod<&Crypt::setMachineUUID>("g_crypt", "setMachineUUID", crypt);
    lua.bindSingletonMethod<&Crypt::getMachineUUID>("g_crypt", "getMachineUUID", crypt);
    // Scripts always use the machine key; the member's key-choice flag is not theirs to pick
    // (a missing Lua argument would otherwise select the built-in key).
    lua.bindSingletonFunction("g_crypt", "encrypt",
                              [crypt](const std::string& text) { return crypt->encrypt(text, true); });
    lua.bindSingletonFunction("g_crypt", "decrypt",
                              [crypt](const std::string& text) { return crypt->decrypt(text, true); });
    lua.bindSingletonMethod<&Crypt::rsaSetPublicKey>("g_crypt", "rsaSetPublicKey", crypt);
    // Kept for the scripts that still call it, but a private key shipped in a module is readable
    // by anyone who has the module: every call is reported (never the key itself).
    lua.bindSingletonFunction("g_crypt", "rsaSetPrivateKey",
                              [crypt](const std::string& p, const std::string& q, const std::string& d) {
                                  g_logger.warning("g_crypt.rsaSetPrivateKey: a private RSA key does not belong in a "
                                                   "module script");
                                  crypt->rsaSetPrivateKey(p, q, d);
                              });
    lua.bindSingletonMethod<&Crypt::rsaGetSize>("g_crypt", "rsaGetSize", crypt);
    lua.bindSingletonMethod<&Crypt::crc32>("g_crypt", "crc32", crypt);
    lua.bindSingletonMethod<&Crypt::sha256>("g_crypt", "sha256", crypt);
}

void registerClockBindings()
{
    LuaInterface& lua = g_lua;
    Clock* clock = &g_clock;
    lua.registerSingletonClass("g_clock");
    lua.bindSingletonMethod<&Clock::micros>("g_clock", "micros", clock);
    lua.bindSingletonMethod<&Clock::millis>("g_clock", "millis", clock);
    lua.bindSingletonMethod<&Clock::seconds>("g_clock", "seconds", clock);
    // Static members: they read the steady clock, not the instance.
    lua.bindSingletonFunction("g_clock", "realMillis", &Clock::realMillis);
    lua.bindSingletonFunction("g_clock", "realMicros", &Clock::realMicros);
}

void registerConfigManagerBindings()
{
    LuaInterface& lua = g_lua;
    ConfigManager* configs = &g_configs;
    lua.registerSingletonClass("g_configs");
    lua.bindSingletonMethod<&ConfigManager::getSettings>("g_configs", "getSettings", configs);
    lua.bindSingletonMethod<&ConfigManager::get>("g_configs", "get", configs);
    lua.bindSingletonMethod<&ConfigManager::loadSettings>("g_configs", "loadSettings", configs);
    lua.bindSingletonMethod<&ConfigManager::load>("g_configs", "load", configs);
    lua.bindSingletonMethod<&ConfigManager::unload>("g_configs", "unload", configs);
    lua.bindSingletonMethod<&ConfigManager::create>("g_configs", "create", configs);
    lua.bindSingletonMethod<&ConfigManager::saveSettings>("g_configs", "saveSettings", configs);
}

void registerLoggerBindings()
{
    using TextMember = void (Logger::*)(std::string_view);
    LuaInterface& lua = g_lua;
    Logger* logger = &g_logger;
    lua.registerSingletonClass("g_logger");
    lua.bindSingletonMethod<&Logger::log>("g_logger", "log", logger);
    lua.bindSingletonMethod<&Logger::fireOldMessages>("g_logger", "fireOldMessages", logger);
    lua.bindSingletonMethod<&Logger::setLogFile>("g_logger", "setLogFile", logger);
    lua.bindSingletonMethod<&Logger::setOnLog>("g_logger", "setOnLog", logger);
    // The text forms, not the {fmt} overloads of the same names.
    lua.bindSingletonMethod<static_cast<TextMember>(&Logger::debug)>("g_logger", "debug", logger);
    lua.bindSingletonMethod<static_cast<TextMember>(&Logger::info)>("g_logger", "info", logger);
    lua.bindSingletonMethod<static_cast<TextMember>(&Logger::warning)>("g_logger", "warning", logger);
    lua.bindSingletonMethod<static_cast<TextMember>(&Logger::error)>("g_logger", "error", logger);
    lua.bindSingletonMethod<static_cast<TextMember>(&Logger::fatal)>("g_logger", "fatal", logger);
    lua.bindSingletonMethod<&Logger::setLevel>("g_logger", "setLevel", logger);
    lua.bindSingletonMethod<&Logger::getLevel>("g_logger", "getLevel", logger);
}

void registerStatsBindings()
{
    LuaInterface& lua = g_lua;
    Stats* stats = &g_stats;
    lua.registerSingletonClass("g_stats");
    lua.bindSingletonMethod<&Stats::types>("g_stats", "types", stats);
    lua.bindSingletonMethod<&Stats::get>("g_stats", "get", stats);
    lua.bindSingletonMethod<&Stats::clear>("g_stats", "clear", stats);
    lua.bindSingletonMethod<&Stats::clearAll>("g_stats", "clearAll", stats);
    lua.bindSingletonMethod<&Stats::pause>("g_stats", "pause", stats);
    lua.bindSingletonMethod<&Stats::resume>("g_stats", "resume", stats);
    lua.bindSingletonMethod<&Stats::getSlow>("g_stats", "getSlow", stats);
    lua.bindSingletonMethod<&Stats::clearSlow>("g_stats", "clearSlow", stats);
    lua.bindSingletonMethod<&Stats::getSleepTime>("g_stats", "getSleepTime", stats);
    lua.bindSingletonMethod<&Stats::resetSleepTime>("g_stats", "resetSleepTime", stats);
    lua.bindSingletonMethod<&Stats::getWidgetsInfo>("g_stats", "getWidgetsInfo", stats);
}

void registerConfigClass()
{
    LuaInterface& lua = g_lua;
    lua.registerBoundClass<Config, LuaObject>();
    lua.bindMethod<Config>("save", &Config::save);
    lua.bindMethod<Config>("setValue", &Config::setValue);
    lua.bindMethod<Config>("setList", &Config::setList);
    lua.bindMethod<Config>("getValue", &Config::getValue);
    lua.bindMethod<Config>("getList", &Config::getList);
    lua.bindMethod<Config>("exists", &Config::exists);
    lua.bindMethod<Config>("remove", &Config::remove);
    lua.bindMethod<Config>("setNode", &Config::setNode);
    lua.bindMethod<Config>("getNode", &Config::getNode);
    lua.bindMethod<Config>("getNodeSize", &Config::getNodeSize);
    lua.bindMethod<Config>("getOrCreateNode", &Config::getOrCreateNode);
    lua.bindMethod<Config>("mergeNode", &Config::mergeNode);
    lua.bindMethod<Config>("getFileName", &Config::getFileName);
    lua.bindMethod<Config>("clear", &Config::clear);
}
