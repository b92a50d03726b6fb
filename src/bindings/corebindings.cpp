// What Lua sees of the core services: the logger, the resource manager, the module system
// and the logic dispatcher with its event classes.

#include <string>
#include <string_view>

#include "app/event.h"
#include "app/eventdispatcher.h"
#include "app/scheduledevent.h"
#include "bindings/bindings.h"
#include "core/logger.h"
#include "core/module.h"
#include "core/modulemanager.h"
#include "core/resourcemanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

namespace {

void registerResources(LuaInterface& lua)
{
    ResourceManager* r = &g_resources;
    lua.registerSingletonClass("g_resources");
    lua.bindSingletonFunction("g_resources", "getWorkDir", [r] { return r->getWorkDir(); });
    lua.bindSingletonFunction("g_resources", "getWriteDir", [r] { return r->getWriteDir(); });
    lua.bindSingletonFunction("g_resources", "getUserDir", &ResourceManager::getUserDir, r);
    lua.bindSingletonFunction("g_resources", "getBaseDir", &ResourceManager::getBaseDir, r);
    lua.bindSingletonFunction("g_resources", "setupUserWriteDir", &ResourceManager::setupUserWriteDir, r);
    lua.bindSingletonFunction("g_resources", "setWriteDir", &ResourceManager::setWriteDir, r);
    lua.bindSingletonFunction("g_resources", "addSearchPath", &ResourceManager::addSearchPath, r);
    lua.bindSingletonFunction("g_resources", "removeSearchPath", &ResourceManager::removeSearchPath, r);
    lua.bindSingletonFunction("g_resources", "getSearchPaths", &ResourceManager::getSearchPaths, r);
    lua.bindSingletonFunction("g_resources", "searchAndAddPackages", &ResourceManager::searchAndAddPackages, r);
    lua.bindSingletonFunction("g_resources", "fileExists", &ResourceManager::fileExists, r);
    lua.bindSingletonFunction("g_resources", "directoryExists", &ResourceManager::directoryExists, r);
    lua.bindSingletonFunction("g_resources", "readFileContents", &ResourceManager::readFileContents, r);
    lua.bindSingletonFunction("g_resources", "writeFileContents", &ResourceManager::writeFileContents, r);
    lua.bindSingletonFunction("g_resources", "guessFilePath", [r](const std::string& name, const std::string& type) {
        return r->guessFilePath(name, type);
    });
    lua.bindSingletonFunction("g_resources", "isFileType", [r](const std::string& name, const std::string& type) {
        return r->isFileType(name, type);
    });
    lua.bindSingletonFunction("g_resources", "makeDir", &ResourceManager::makeDir, r);
    lua.bindSingletonFunction("g_resources", "deleteFile", &ResourceManager::deleteFile, r);
    lua.bindSingletonFunction("g_resources", "resolvePath", [r](const std::string& path) { return r->resolvePath(path); });
    lua.bindSingletonFunction("g_resources", "getRealDir", &ResourceManager::getRealDir, r);
    lua.bindSingletonFunction("g_resources", "getRealPath", &ResourceManager::getRealPath, r);
    lua.bindSingletonFunction("g_resources", "listDirectoryFiles",
                              [r](const std::string& dir, bool fullPath, bool raw, bool recursive) {
                                  return r->listDirectoryFiles(dir, fullPath, raw, recursive);
                              });
}

void registerModuleClassMembers(LuaInterface& lua)
{
    lua.registerClass<Module>("Module");
    lua.bindClassMemberFunction<Module>("load", &Module::load);
    lua.bindClassMemberFunction<Module>("unload", &Module::unload);
    lua.bindClassMemberFunction<Module>("reload", &Module::reload);
    lua.bindClassMemberFunction<Module>("canReload", &Module::canReload);
    lua.bindClassMemberFunction<Module>("canUnload", &Module::canUnload);
    lua.bindClassMemberFunction<Module>("isLoaded", &Module::isLoaded);
    lua.bindClassMemberFunction<Module>("isReloadable", &Module::isReloadble);
    lua.bindClassMemberFunction<Module>("isSandboxed", &Module::isSandboxed);
    lua.bindClassMemberFunction<Module>("isAutoLoad", &Module::isAutoLoad);
    lua.bindClassMemberFunction<Module>("getName", &Module::getName);
    lua.bindClassMemberFunction<Module>("getDescription", &Module::getDescription);
    lua.bindClassMemberFunction<Module>("getAuthor", &Module::getAuthor);
    lua.bindClassMemberFunction<Module>("getWebsite", &Module::getWebsite);
    lua.bindClassMemberFunction<Module>("getVersion", &Module::getVersion);
    lua.bindClassMemberFunction<Module>("getAutoLoadPriority", &Module::getAutoLoadPriority);
}

void registerModuleManager(LuaInterface& lua)
{
    ModuleManager* m = &g_modules;
    lua.registerSingletonClass("g_modules");
    lua.bindSingletonFunction("g_modules", "discoverModules", &ModuleManager::discoverModules, m);
    lua.bindSingletonFunction("g_modules", "autoLoadModules", &ModuleManager::autoLoadModules, m);
    lua.bindSingletonFunction("g_modules", "discoverModule", &ModuleManager::discoverModule, m);
    lua.bindSingletonFunction("g_modules", "ensureModuleLoaded",
                              [m](const std::string& name) { m->ensureModuleLoaded(name); });
    lua.bindSingletonFunction("g_modules", "unloadModules", &ModuleManager::unloadModules, m);
    lua.bindSingletonFunction("g_modules", "reloadModules", &ModuleManager::reloadModules, m);
    lua.bindSingletonFunction("g_modules", "getModule", [m](const std::string& name) { return m->getModule(name); });
    lua.bindSingletonFunction("g_modules", "getModules", &ModuleManager::getModules, m);
    lua.bindSingletonFunction("g_modules", "getCurrentModule", &ModuleManager::getCurrentModule, m);
    lua.bindSingletonFunction("g_modules", "enableAutoReload", &ModuleManager::enableAutoReload, m);
}

void registerEventClassMembers(LuaInterface& lua)
{
    lua.registerClass<Event>("Event");
    lua.bindClassMemberFunction<Event>("cancel", &Event::cancel);
    lua.bindClassMemberFunction<Event>("execute", &Event::execute);
    lua.bindClassMemberFunction<Event>("isCanceled", &Event::isCanceled);
    lua.bindClassMemberFunction<Event>("isExecuted", &Event::isExecuted);

    lua.registerClass<ScheduledEvent, Event>("ScheduledEvent");
    lua.bindClassMemberFunction<ScheduledEvent>("nextCycle", &ScheduledEvent::nextCycle);
    lua.bindClassMemberFunction<ScheduledEvent>("ticks", &ScheduledEvent::ticks);
    lua.bindClassMemberFunction<ScheduledEvent>("remainingTicks", &ScheduledEvent::remainingTicks);
    lua.bindClassMemberFunction<ScheduledEvent>("delay", &ScheduledEvent::delay);
    lua.bindClassMemberFunction<ScheduledEvent>("cyclesExecuted", &ScheduledEvent::cyclesExecuted);
    lua.bindClassMemberFunction<ScheduledEvent>("maxCycles", &ScheduledEvent::maxCycles);
}

void registerDispatcher(LuaInterface& lua)
{
    lua.registerSingletonClass("g_dispatcher");
    lua.bindSingletonFunction("g_dispatcher", "addEvent",
                              [](const Event::Callback& callback) { return g_dispatcher.addEvent(callback); });
    lua.bindSingletonFunction("g_dispatcher", "scheduleEvent", [](const Event::Callback& callback, int delay) {
        return g_dispatcher.scheduleEvent(callback, delay);
    });
    lua.bindSingletonFunction("g_dispatcher", "cycleEvent", [](const Event::Callback& callback, int delay) {
        return g_dispatcher.cycleEvent(callback, delay);
    });
}

} // namespace

void registerResourceBindings() { registerResources(g_lua); }
void registerModuleManagerBindings() { registerModuleManager(g_lua); }
void registerDispatcherBindings() { registerDispatcher(g_lua); }
void registerModuleClass() { registerModuleClassMembers(g_lua); }
void registerEventClasses() { registerEventClassMembers(g_lua); }
