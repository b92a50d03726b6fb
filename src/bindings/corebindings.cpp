// What Lua sees of the core services: the resource manager (g_resources), the module system
// (g_modules and the class Module) and the logic dispatcher (g_dispatcher) with its event
// classes Event and ScheduledEvent.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/runtime/event.h"
#include "app/runtime/eventdispatcher.h"
#include "app/runtime/scheduledevent.h"
#include "bindings/bindings.h"
#include "core/modules/module.h"
#include "core/modules/modulemanager.h"
#include "core/resources/resourcemanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"

namespace {

// g_resources.filesChecksums([paths]): reads its optional list itself, so that an absent
// argument and nil both mean "everything under /"; any other value must be a list of texts.
int filesChecksums(LuaInterface* lua)
{
    std::vector<std::string> paths;
    if (lua->stackSize() >= 1 && !lua->isNil(1))
        paths = lua->castTo<std::vector<std::string>>(1);
    lua->clearStack();
    return luavalue_push(g_resources.filesChecksums(paths));
}

} // namespace

void registerResourceBindings()
{
    LuaInterface& lua = g_lua;
    ResourceManager* r = &g_resources;
    lua.registerSingletonClass("g_resources");
    lua.bindSingletonMethod("g_resources", "addSearchPath", &ResourceManager::addSearchPath, r);
    lua.bindSingletonMethod("g_resources", "setupUserWriteDir", &ResourceManager::setupUserWriteDir, r);
    lua.bindSingletonMethod("g_resources", "setWriteDir", &ResourceManager::setWriteDir, r);
    lua.bindSingletonMethod("g_resources", "searchAndAddPackages", &ResourceManager::searchAndAddPackages, r);
    lua.bindSingletonMethod("g_resources", "removeSearchPath", &ResourceManager::removeSearchPath, r);
    lua.bindSingletonMethod("g_resources", "fileExists", &ResourceManager::fileExists, r);
    lua.bindSingletonMethod("g_resources", "fileExistsInWorkDir", &ResourceManager::fileExistsInWorkDir, r);
    lua.bindSingletonMethod("g_resources", "directoryExists", &ResourceManager::directoryExists, r);
    lua.bindSingletonMethod("g_resources", "getRealDir", &ResourceManager::getRealDir, r);
    lua.bindSingletonMethod("g_resources", "getWorkDir", &ResourceManager::getWorkDir, r);
    lua.bindSingletonMethod("g_resources", "getUserDir", &ResourceManager::getUserDir, r);
    lua.bindSingletonMethod("g_resources", "getWriteDir", &ResourceManager::getWriteDir, r);
    lua.bindSingletonMethod("g_resources", "getSearchPaths", &ResourceManager::getSearchPaths, r);
    lua.bindSingletonMethod("g_resources", "getRealPath", &ResourceManager::getRealPath, r);
    lua.bindSingletonMethod("g_resources", "listDirectoryFiles", &ResourceManager::listDirectoryFiles, r);
    lua.bindSingletonMethod("g_resources", "getDirectoryFiles", &ResourceManager::getDirectoryFiles, r);
    lua.bindSingletonMethod("g_resources", "readFileContents", &ResourceManager::readFileContents, r);
    lua.bindSingletonMethod("g_resources", "readFileContentsFromWorkDir", &ResourceManager::readFileContentsFromWorkDir, r);
    lua.bindSingletonMethod("g_resources", "writeFileContents", &ResourceManager::writeFileContents, r);
    lua.bindSingletonMethod("g_resources", "guessFilePath", &ResourceManager::guessFilePath, r);
    lua.bindSingletonMethod("g_resources", "isFileType", &ResourceManager::isFileType, r);
    lua.bindSingletonMethod("g_resources", "getFileName", &ResourceManager::getFileName, r);
    lua.bindSingletonMethod("g_resources", "getFileTime", &ResourceManager::getFileTime, r);
    lua.bindSingletonMethod("g_resources", "makeDir", &ResourceManager::makeDir, r);
    lua.bindSingletonMethod("g_resources", "deleteFile", &ResourceManager::deleteFile, r);
    lua.bindSingletonMethod("g_resources", "resolvePath", &ResourceManager::resolvePath, r);
    lua.bindSingletonMethod("g_resources", "fileChecksum", &ResourceManager::fileChecksum, r);
    lua.bindSingletonMethod("g_resources", "fileSha256", &ResourceManager::fileSha256, r);
    lua.bindSingletonMethod("g_resources", "fileSha256InWorkDir", &ResourceManager::fileSha256InWorkDir, r);
    lua.bindSingletonMethod("g_resources", "writeDownloadedFile", &ResourceManager::writeDownloadedFile, r);
    lua.bindSingletonMethod("g_resources", "writeDownloadedFileToWorkDir", &ResourceManager::writeDownloadedFileToWorkDir, r);
    lua.bindSingletonMethod("g_resources", "extractDownloadedArchive", &ResourceManager::extractDownloadedArchive, r);
    lua.bindSingletonMethod("g_resources", "extractDownloadedArchiveToWorkDir",
                            &ResourceManager::extractDownloadedArchiveToWorkDir, r);
    lua.bindSingletonMethod("g_resources", "extractDownloadedZip", &ResourceManager::extractDownloadedZip, r);
    lua.bindSingletonMethod("g_resources", "writeFileContentsToWorkDir", &ResourceManager::writeFileContentsToWorkDir, r);
    lua.registerTableFunction("g_resources", "filesChecksums", filesChecksums);
    lua.bindSingletonMethod("g_resources", "selfChecksum", &ResourceManager::selfChecksum, r);
    // The native updaters also take expected digests; scripts pass only what to update.
    lua.bindSingletonFunction("g_resources", "updateFiles",
                              [r](const std::set<std::string>& files) { r->updateFiles(files); });
    lua.bindSingletonFunction("g_resources", "updateExecutable",
                              [r](std::string fileName) { r->updateExecutable(std::move(fileName)); });
    lua.bindSingletonMethod("g_resources", "createArchive", &ResourceManager::createArchive, r);
    lua.bindSingletonMethod("g_resources", "decompressArchive", &ResourceManager::decompressArchive, r);
}

void registerModuleManagerBindings()
{
    LuaInterface& lua = g_lua;
    ModuleManager* m = &g_modules;
    lua.registerSingletonClass("g_modules");
    lua.bindSingletonMethod("g_modules", "discoverModules", &ModuleManager::discoverModules, m);
    lua.bindSingletonMethod("g_modules", "autoLoadModules", &ModuleManager::autoLoadModules, m);
    lua.bindSingletonMethod("g_modules", "discoverModule", &ModuleManager::discoverModule, m);
    lua.bindSingletonMethod("g_modules", "ensureModuleLoaded", &ModuleManager::ensureModuleLoaded, m);
    lua.bindSingletonMethod("g_modules", "unloadModules", &ModuleManager::unloadModules, m);
    lua.bindSingletonMethod("g_modules", "reloadModules", &ModuleManager::reloadModules, m);
    lua.bindSingletonMethod("g_modules", "getModule", &ModuleManager::getModule, m);
    lua.bindSingletonMethod("g_modules", "getModules", &ModuleManager::getModules, m);
    lua.bindSingletonMethod("g_modules", "getCurrentModule", &ModuleManager::getCurrentModule, m);
    lua.bindSingletonMethod("g_modules", "enableAutoReload", &ModuleManager::enableAutoReload, m);
    lua.bindSingletonMethod("g_modules", "isAutoReloadEnabled", &ModuleManager::isAutoReloadEnabled, m);
}

void registerDispatcherBindings()
{
    LuaInterface& lua = g_lua;
    EventDispatcher* d = &g_dispatcher;
    lua.registerSingletonClass("g_dispatcher");
    // A script's function goes into the event as it is (see Event): no std::function around it.
    using Name = const std::string&;
    lua.bindSingletonFunction("g_dispatcher", "addEvent",
                              [d](LuaFunctionRef f) { return d->addLuaEvent(EventDispatcher::kEventName, std::move(f)); });
    lua.bindSingletonFunction("g_dispatcher", "addEventEx",
                              [d](Name name, LuaFunctionRef f) { return d->addLuaEvent(name, std::move(f)); });
    lua.bindSingletonFunction("g_dispatcher", "scheduleEvent", [d](LuaFunctionRef f, int delay) {
        return d->scheduleLuaEvent(EventDispatcher::kScheduledEventName, std::move(f), delay);
    });
    lua.bindSingletonFunction("g_dispatcher", "scheduleEventEx", [d](Name name, LuaFunctionRef f, int delay) {
        return d->scheduleLuaEvent(name, std::move(f), delay);
    });
    lua.bindSingletonFunction("g_dispatcher", "cycleEvent", [d](LuaFunctionRef f, int delay) {
        return d->cycleLuaEvent(EventDispatcher::kCycleEventName, std::move(f), delay);
    });
    lua.bindSingletonFunction("g_dispatcher", "cycleEventEx", [d](Name name, LuaFunctionRef f, int delay) {
        return d->cycleLuaEvent(name, std::move(f), delay);
    });
    lua.bindSingletonFunction("g_dispatcher", "deferEvent",
                              [d](LuaFunctionRef f) { d->deferLuaEvent(EventDispatcher::kDeferEventName, std::move(f)); });
    lua.bindSingletonFunction("g_dispatcher", "deferEventEx",
                              [d](Name name, LuaFunctionRef f) { d->deferLuaEvent(name, std::move(f)); });
}

void registerModuleClass()
{
    LuaInterface& lua = g_lua;
    lua.registerBoundClass<Module, LuaObject>();
    lua.bindMethod<Module>("load", &Module::load);
    lua.bindMethod<Module>("unload", &Module::unload);
    lua.bindMethod<Module>("reload", &Module::reload);
    lua.bindMethod<Module>("canReload", &Module::canReload);
    lua.bindMethod<Module>("canUnload", &Module::canUnload);
    lua.bindMethod<Module>("isLoaded", &Module::isLoaded);
    lua.bindMethod<Module>("isReloadble", &Module::isReloadble);
    lua.bindMethod<Module>("isSandboxed", &Module::isSandboxed);
    lua.bindMethod<Module>("getDescription", &Module::getDescription);
    lua.bindMethod<Module>("getName", &Module::getName);
    lua.bindMethod<Module>("getAuthor", &Module::getAuthor);
    lua.bindMethod<Module>("getWebsite", &Module::getWebsite);
    lua.bindMethod<Module>("getVersion", &Module::getVersion);
    // Raw member: without a module object (nil, or an object of another class) it logs the
    // nil-object warning and gives nil instead of reading the missing module's fields; with no
    // argument at all the call ends in a cast error.
    lua.bindMethod<Module>("getSandbox", &Module::getSandbox);
    lua.bindMethod<Module>("isAutoLoad", &Module::isAutoLoad);
    lua.bindMethod<Module>("getAutoLoadPriority", &Module::getAutoLoadPriority);
}

void registerEventClasses()
{
    LuaInterface& lua = g_lua;
    lua.registerBoundClass<Event, LuaObject>();
    lua.bindMethod<Event>("cancel", &Event::cancel);
    lua.bindMethod<Event>("execute", &Event::execute);
    lua.bindMethod<Event>("isCanceled", &Event::isCanceled);
    lua.bindMethod<Event>("isExecuted", &Event::isExecuted);

    lua.registerBoundClass<ScheduledEvent, Event>();
    lua.bindMethod<ScheduledEvent>("nextCycle", &ScheduledEvent::nextCycle);
    lua.bindMethod<ScheduledEvent>("ticks", &ScheduledEvent::ticks);
    lua.bindMethod<ScheduledEvent>("remainingTicks", &ScheduledEvent::remainingTicks);
    lua.bindMethod<ScheduledEvent>("delay", &ScheduledEvent::delay);
    lua.bindMethod<ScheduledEvent>("cyclesExecuted", &ScheduledEvent::cyclesExecuted);
    lua.bindMethod<ScheduledEvent>("maxCycles", &ScheduledEvent::maxCycles);
}
