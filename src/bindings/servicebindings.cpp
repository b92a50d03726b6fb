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
    lua.bindSingletonMethod("g_platform", "spawnProcess", &Platform::spawnProcess, platform);
    lua.bindSingletonMethod("g_platform", "getProcessId", &Platform::getProcessId, platform);
    lua.bindSingletonMethod("g_platform", "isProcessRunning", &Platform::isProcessRunning, platform);
    lua.bindSingletonMethod("g_platform", "copyFile", &Platform::copyFile, platform);
    lua.bindSingletonMethod("g_platform", "fileExists", &Platform::fileExists, platform);
    lua.bindSingletonMethod("g_platform", "removeFile", &Platform::removeFile, platform);
    lua.bindSingletonMethod("g_platform", "killProcess", &Platform::killProcess, platform);
    lua.bindSingletonMethod("g_platform", "getTempPath", &Platform::getTempPath, platform);
    lua.bindSingletonMethod("g_platform", "openUrl", &Platform::openUrl, platform);
    lua.bindSingletonMethod("g_platform", "getCPUName", &Platform::getCPUName, platform);
    lua.bindSingletonMethod("g_platform", "getTotalSystemMemory", &Platform::getTotalSystemMemory, platform);
    lua.bindSingletonMethod("g_platform", "getMemoryUsage", &Platform::getMemoryUsage, platform);
    lua.bindSingletonMethod("g_platform", "getOSName", &Platform::getOSName, platform);
    lua.bindSingletonMethod("g_platform", "getFileModificationTime", &Platform::getFileModificationTime, platform);
    lua.bindSingletonMethod("g_platform", "getDevice", &Platform::getDevice, platform);
    lua.bindSingletonMethod("g_platform", "getDeviceShortName", &Platform::getDeviceShortName, platform);
    lua.bindSingletonMethod("g_platform", "getOsShortName", &Platform::getOsShortName, platform);
    lua.bindSingletonMethod("g_platform", "isDesktop", &Platform::isDesktop, platform);
    lua.bindSingletonMethod("g_platform", "isMobile", &Platform::isMobile, platform);
    lua.bindSingletonMethod("g_platform", "isBrowser", &Platform::isBrowser, platform);
    lua.bindSingletonMethod("g_platform", "isConsole", &Platform::isConsole, platform);
    lua.bindSingletonMethod("g_platform", "openDir", &Platform::openDir, platform);
}

void registerCryptBindings()
{
    LuaInterface& lua = g_lua;
    Crypt* crypt = &g_crypt;
    lua.registerSingletonClass("g_crypt");
    lua.bindSingletonMethod("g_crypt", "genUUID", &Crypt::genUUID, crypt);
    lua.bindSingletonMethod("g_crypt", "setMachineUUID", &Crypt::setMachineUUID, crypt);
    lua.bindSingletonMethod("g_crypt", "getMachineUUID", &Crypt::getMachineUUID, crypt);
    // Scripts always use the machine key; the member's key-choice flag is not theirs to pick
    // (a missing Lua argument would otherwise select the built-in key).
    lua.bindSingletonFunction("g_crypt", "encrypt",
                              [crypt](const std::string& text) { return crypt->encrypt(text, true); });
    lua.bindSingletonFunction("g_crypt", "decrypt",
                              [crypt](const std::string& text) { return crypt->decrypt(text, true); });
    lua.bindSingletonMethod("g_crypt", "rsaSetPublicKey", &Crypt::rsaSetPublicKey, crypt);
    // Kept for the scripts that still call it, but a private key shipped in a module is readable
    // by anyone who has the module: every call is reported (never the key itself).
    lua.bindSingletonFunction("g_crypt", "rsaSetPrivateKey",
                              [crypt](const std::string& p, const std::string& q, const std::string& d) {
                                  g_logger.warning("g_crypt.rsaSetPrivateKey: a private RSA key does not belong in a "
                                                   "module script");
                                  crypt->rsaSetPrivateKey(p, q, d);
                              });
    lua.bindSingletonMethod("g_crypt", "rsaGetSize", &Crypt::rsaGetSize, crypt);
    lua.bindSingletonMethod("g_crypt", "crc32", &Crypt::crc32, crypt);
    lua.bindSingletonMethod("g_crypt", "sha256", &Crypt::sha256, crypt);
}

void registerClockBindings()
{
    LuaInterface& lua = g_lua;
    Clock* clock = &g_clock;
    lua.registerSingletonClass("g_clock");
    lua.bindSingletonMethod("g_clock", "micros", &Clock::micros, clock);
    lua.bindSingletonMethod("g_clock", "millis", &Clock::millis, clock);
    lua.bindSingletonMethod("g_clock", "seconds", &Clock::seconds, clock);
    // Static members: they read the steady clock, not the instance.
    lua.bindSingletonFunction("g_clock", "realMillis", &Clock::realMillis);
    lua.bindSingletonFunction("g_clock", "realMicros", &Clock::realMicros);
}

void registerConfigManagerBindings()
{
    LuaInterface& lua = g_lua;
    ConfigManager* configs = &g_configs;
    lua.registerSingletonClass("g_configs");
    lua.bindSingletonMethod("g_configs", "getSettings", &ConfigManager::getSettings, configs);
    lua.bindSingletonMethod("g_configs", "get", &ConfigManager::get, configs);
    lua.bindSingletonMethod("g_configs", "loadSettings", &ConfigManager::loadSettings, configs);
    lua.bindSingletonMethod("g_configs", "load", &ConfigManager::load, configs);
    lua.bindSingletonMethod("g_configs", "unload", &ConfigManager::unload, configs);
    lua.bindSingletonMethod("g_configs", "create", &ConfigManager::create, configs);
    lua.bindSingletonMethod("g_configs", "saveSettings", &ConfigManager::saveSettings, configs);
}

void registerLoggerBindings()
{
    using TextMember = void (Logger::*)(std::string_view);
    LuaInterface& lua = g_lua;
    Logger* logger = &g_logger;
    lua.registerSingletonClass("g_logger");
    lua.bindSingletonMethod("g_logger", "log", &Logger::log, logger);
    lua.bindSingletonMethod("g_logger", "fireOldMessages", &Logger::fireOldMessages, logger);
    lua.bindSingletonMethod("g_logger", "setLogFile", &Logger::setLogFile, logger);
    lua.bindSingletonMethod("g_logger", "setOnLog", &Logger::setOnLog, logger);
    // The text forms, not the {fmt} overloads of the same names.
    lua.bindSingletonMethod("g_logger", "debug", static_cast<TextMember>(&Logger::debug), logger);
    lua.bindSingletonMethod("g_logger", "info", static_cast<TextMember>(&Logger::info), logger);
    lua.bindSingletonMethod("g_logger", "warning", static_cast<TextMember>(&Logger::warning), logger);
    lua.bindSingletonMethod("g_logger", "error", static_cast<TextMember>(&Logger::error), logger);
    lua.bindSingletonMethod("g_logger", "fatal", static_cast<TextMember>(&Logger::fatal), logger);
    lua.bindSingletonMethod("g_logger", "setLevel", &Logger::setLevel, logger);
    lua.bindSingletonMethod("g_logger", "getLevel", &Logger::getLevel, logger);
}

void registerStatsBindings()
{
    LuaInterface& lua = g_lua;
    Stats* stats = &g_stats;
    lua.registerSingletonClass("g_stats");
    lua.bindSingletonMethod("g_stats", "types", &Stats::types, stats);
    lua.bindSingletonMethod("g_stats", "get", &Stats::get, stats);
    lua.bindSingletonMethod("g_stats", "clear", &Stats::clear, stats);
    lua.bindSingletonMethod("g_stats", "clearAll", &Stats::clearAll, stats);
    lua.bindSingletonMethod("g_stats", "pause", &Stats::pause, stats);
    lua.bindSingletonMethod("g_stats", "resume", &Stats::resume, stats);
    lua.bindSingletonMethod("g_stats", "getSlow", &Stats::getSlow, stats);
    lua.bindSingletonMethod("g_stats", "clearSlow", &Stats::clearSlow, stats);
    lua.bindSingletonMethod("g_stats", "getSleepTime", &Stats::getSleepTime, stats);
    lua.bindSingletonMethod("g_stats", "resetSleepTime", &Stats::resetSleepTime, stats);
    lua.bindSingletonMethod("g_stats", "getWidgetsInfo", &Stats::getWidgetsInfo, stats);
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
