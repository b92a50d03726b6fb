// What Lua sees of the core services: the resource manager (g_resources), the module system
// (g_modules and the class Module) and the logic dispatcher (g_dispatcher) with its event
// classes Event and ScheduledEvent.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/runtime/event.h"
#include "app/runtime/eventdispatcher.h"
#include "app/runtime/luaeventhandles.h"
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
    // Left empty when the caller names no paths; the empty list is what asks the resource manager
    // for everything.
    std::vector<std::string> paths;
    // Both tests are needed, because Lua tells a missing argument from nil. filesChecksums() has a
    // stack size of 0 and stops at the first test; filesChecksums(nil) has size 1 and stops at the
    // second. Only a real value reaches the cast.
    if (lua->stackSize() >= 1 && !lua->isNil(1))
        paths = lua->castTo<std::vector<std::string>>(1);
    // The arguments leave the stack before the result is pushed, so only the result is on it at
    // the end. The paths are already copied into C++ strings and do not depend on the Lua values.
    lua->clearStack();
    // The return value of luavalue_push serves as the number of results this function reports to
    // Lua.
    return luavalue_push(g_resources.filesChecksums(paths));
}

// g_dispatcher.addEvent(f) and addEventEx(name, f) with a function f, the calls scripts make by
// the hundred thousand: f goes from the stack into the slot of the handle its event gets, with
// no argument conversion and no registry reference in between. Any other call (nil, a value of
// the wrong kind, a stopped dispatcher) is the bound function kept as upvalue, with its errors.
template<bool Named>
int postFunction(lua_State* L)
{
    // Stack position of the script's function: 1 in addEvent(f), 2 in addEventEx(name, f), where
    // the name comes first.
    constexpr int function = Named ? 2 : 1;
    // lua_type is exact where lua_isstring would also accept a number. So addEventEx(5, f) skips
    // this branch and the bound function decides what to do with the 5. A missing argument has the
    // type LUA_TNONE and fails the test as well.
    if (lua_type(L, function) == LUA_TFUNCTION && (!Named || lua_type(L, 1) == LUA_TSTRING)) [[likely]] {
        // Zero means that no event was posted. It is the starting value, and a call that ends with
        // it falls through to the bound function below.
        uint64_t handle = 0;
        // Remembers a C++ exception until the try block is closed. A Lua error may leave the
        // function by a long jump that runs no destructors, so it must not be raised from inside
        // the handler or while the name string is alive.
        bool failed = false;
        try {
            if constexpr (Named) {
                size_t length = 0;
                // Asking for the length keeps names with embedded zero bytes whole. The pointer
                // belongs to the Lua string, so the text is copied into a std::string for the
                // dispatcher.
                const char* name = lua_tolstring(L, 1, &length);
                handle = g_dispatcher.postLuaFunction(L, function, std::string(name, length));
            } else {
                // An unnamed event gets the dispatcher's common name for immediate events, the
                // same one the bound addEvent uses.
                handle = g_dispatcher.postLuaFunction(L, function, EventDispatcher::kEventName);
            }
        } catch (...) {
            // Called inside the handler, where the exception is still the current one; a negative
            // result means that an error has to be raised.
            failed = LuaInterface::nativeCallFailed() < 0;
        }
        if (failed) [[unlikely]]
            return LuaInterface::raiseNativeError(L); // no C++ object of the call is alive here
        if (handle) [[likely]] {
            // The handle number itself is stored in the pointer value; it is not an address and
            // must not be dereferenced. Scripts can still call Event methods on it, because
            // registerEventClasses ties light handles to that class.
            lua_pushlightuserdata(L, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
            // Reports one result, the handle on top of the stack. Lua discards the arguments that
            // still lie below it.
            return 1;
        }
    }
    // Must be read before the bound function is pushed, otherwise that function would be counted
    // as an argument.
    const int arguments = lua_gettop(L);
    // Upvalue 1 is the bound function that wrapBound stored in this closure.
    lua_pushvalue(L, lua_upvalueindex(1));
    // Moves the function below its arguments, as lua_call requires. For addEventEx(nil, f) the
    // stack goes from nil, f, bound to bound, nil, f, and the call then takes two arguments.
    lua_insert(L, 1);
    // The call is not protected, so an error of the bound function passes through to the script as
    // if it had been called directly. Only plain values are alive in this frame.
    lua_call(L, arguments, LUA_MULTRET);
    // lua_call has removed the function and every argument, so whatever is on the stack now is a
    // result.
    return lua_gettop(L);
}

// Puts `entry` in front of the bound function table.name.
void wrapBound(const char* table, const char* name, lua_CFunction entry)
{
    // Uses the raw Lua state, because the closure with an upvalue is built with the plain Lua API.
    // The function leaves the stack as high as it found it.
    lua_State* L = g_lua.getLuaState();
    g_lua.getGlobal(table);
    // Reads the function as it is bound at this moment, so the binding has to be made before
    // wrapBound is called; otherwise nil would be kept as the fallback.
    lua_getfield(L, -1, name);
    // Pops the bound function and keeps it as upvalue 1 of the new closure, where postFunction
    // looks for it.
    lua_pushcclosure(L, entry, 1);
    // Replaces the table entry and pops the closure. Scripts now reach `entry` first, and the old
    // function only through the upvalue.
    lua_setfield(L, -2, name);
    // Removes the table pushed by getGlobal.
    lua_pop(L, 1);
}

} // namespace

void registerResourceBindings()
{
    LuaInterface& lua = g_lua;
    ResourceManager* r = &g_resources;
    // The table must exist before the functions below are put into it. Each method is tied to the
    // global manager r, so scripts pass only the method's own arguments.
    lua.registerSingletonClass("g_resources");
    lua.bindSingletonMethod<&ResourceManager::addSearchPath>("g_resources", "addSearchPath", r);
    lua.bindSingletonMethod<&ResourceManager::setupUserWriteDir>("g_resources", "setupUserWriteDir", r);
    lua.bindSingletonMethod<&ResourceManager::setWriteDir>("g_resources", "setWriteDir", r);
    lua.bindSingletonMethod<&ResourceManager::searchAndAddPackages>("g_resources", "searchAndAddPackages", r);
    lua.bindSingletonMethod<&ResourceManager::removeSearchPath>("g_resources", "removeSearchPath", r);
    lua.bindSingletonMethod<&ResourceManager::fileExists>("g_resources", "fileExists", r);
    lua.bindSingletonMethod<&ResourceManager::fileExistsInWorkDir>("g_resources", "fileExistsInWorkDir", r);
    lua.bindSingletonMethod<&ResourceManager::directoryExists>("g_resources", "directoryExists", r);
    lua.bindSingletonMethod<&ResourceManager::getRealDir>("g_resources", "getRealDir", r);
    lua.bindSingletonMethod<&ResourceManager::getWorkDir>("g_resources", "getWorkDir", r);
    lua.bindSingletonMethod<&ResourceManager::getUserDir>("g_resources", "getUserDir", r);
    lua.bindSingletonMethod<&ResourceManager::getWriteDir>("g_resources", "getWriteDir", r);
    lua.bindSingletonMethod<&ResourceManager::getSearchPaths>("g_resources", "getSearchPaths", r);
    lua.bindSingletonMethod<&ResourceManager::getRealPath>("g_resources", "getRealPath", r);
    lua.bindSingletonMethod<&ResourceManager::listDirectoryFiles>("g_resources", "listDirectoryFiles", r);
    lua.bindSingletonMethod<&ResourceManager::getDirectoryFiles>("g_resources", "getDirectoryFiles", r);
    lua.bindSingletonMethod<&ResourceManager::readFileContents>("g_resources", "readFileContents", r);
    lua.bindSingletonMethod<&ResourceManager::readFileContentsFromWorkDir>("g_resources", "readFileContentsFromWorkDir",
                                                                           r);
    lua.bindSingletonMethod<&ResourceManager::writeFileContents>("g_resources", "writeFileContents", r);
    lua.bindSingletonMethod<&ResourceManager::guessFilePath>("g_resources", "guessFilePath", r);
    lua.bindSingletonMethod<&ResourceManager::isFileType>("g_resources", "isFileType", r);
    lua.bindSingletonMethod<&ResourceManager::getFileName>("g_resources", "getFileName", r);
    lua.bindSingletonMethod<&ResourceManager::getFileTime>("g_resources", "getFileTime", r);
    lua.bindSingletonMethod<&ResourceManager::makeDir>("g_resources", "makeDir", r);
    lua.bindSingletonMethod<&ResourceManager::deleteFile>("g_resources", "deleteFile", r);
    lua.bindSingletonMethod<&ResourceManager::resolvePath>("g_resources", "resolvePath", r);
    lua.bindSingletonMethod<&ResourceManager::fileChecksum>("g_resources", "fileChecksum", r);
    lua.bindSingletonMethod<&ResourceManager::fileSha256>("g_resources", "fileSha256", r);
    lua.bindSingletonMethod<&ResourceManager::fileSha256InWorkDir>("g_resources", "fileSha256InWorkDir", r);
    lua.bindSingletonMethod<&ResourceManager::writeDownloadedFile>("g_resources", "writeDownloadedFile", r);
    lua.bindSingletonMethod<&ResourceManager::writeDownloadedFileToWorkDir>("g_resources",
                                                                            "writeDownloadedFileToWorkDir", r);
    lua.bindSingletonMethod<&ResourceManager::extractDownloadedArchive>("g_resources", "extractDownloadedArchive", r);
    lua.bindSingletonMethod<&ResourceManager::extractDownloadedArchiveToWorkDir>(
        "g_resources", "extractDownloadedArchiveToWorkDir", r);
    lua.bindSingletonMethod<&ResourceManager::extractDownloadedZip>("g_resources", "extractDownloadedZip", r);
    lua.bindSingletonMethod<&ResourceManager::writeFileContentsToWorkDir>("g_resources", "writeFileContentsToWorkDir",
                                                                          r);
    // Registered as a raw function that reads the Lua stack itself, instead of having its
    // arguments converted by the binder; that is how it can treat a missing list and nil alike.
    lua.registerTableFunction("g_resources", "filesChecksums", filesChecksums);
    lua.bindSingletonMethod<&ResourceManager::selfChecksum>("g_resources", "selfChecksum", r);
    // The native updaters also take expected digests; scripts pass only what to update.
    lua.bindSingletonFunction("g_resources", "updateFiles",
                              [r](const std::set<std::string>& files) { r->updateFiles(files); });
    // The converted name is received by value and moved on, which saves a second copy of the
    // string.
    lua.bindSingletonFunction("g_resources", "updateExecutable",
                              [r](std::string fileName) { r->updateExecutable(std::move(fileName)); });
    lua.bindSingletonMethod<&ResourceManager::createArchive>("g_resources", "createArchive", r);
    lua.bindSingletonMethod<&ResourceManager::decompressArchive>("g_resources", "decompressArchive", r);
}

// Fills g_modules. The methods of a single module object are bound apart from this, in
// registerModuleClass.
void registerModuleManagerBindings()
{
    LuaInterface& lua = g_lua;
    ModuleManager* m = &g_modules;
    lua.registerSingletonClass("g_modules");
    lua.bindSingletonMethod<&ModuleManager::discoverModules>("g_modules", "discoverModules", m);
    lua.bindSingletonMethod<&ModuleManager::autoLoadModules>("g_modules", "autoLoadModules", m);
    lua.bindSingletonMethod<&ModuleManager::discoverModule>("g_modules", "discoverModule", m);
    lua.bindSingletonMethod<&ModuleManager::ensureModuleLoaded>("g_modules", "ensureModuleLoaded", m);
    lua.bindSingletonMethod<&ModuleManager::unloadModules>("g_modules", "unloadModules", m);
    lua.bindSingletonMethod<&ModuleManager::reloadModules>("g_modules", "reloadModules", m);
    lua.bindSingletonMethod<&ModuleManager::getModule>("g_modules", "getModule", m);
    lua.bindSingletonMethod<&ModuleManager::getModules>("g_modules", "getModules", m);
    lua.bindSingletonMethod<&ModuleManager::getCurrentModule>("g_modules", "getCurrentModule", m);
    lua.bindSingletonMethod<&ModuleManager::enableAutoReload>("g_modules", "enableAutoReload", m);
    lua.bindSingletonMethod<&ModuleManager::isAutoReloadEnabled>("g_modules", "isAutoReloadEnabled", m);
}

// Fills g_dispatcher in two steps: every function is bound the normal way, then the two immediate
// ones get a fast entry in front. Scheduled, cyclic and deferred events keep the normal path.
void registerDispatcherBindings()
{
    LuaInterface& lua = g_lua;
    EventDispatcher* d = &g_dispatcher;
    lua.registerSingletonClass("g_dispatcher");
    // A script's function goes into the event as it is (see Event): no std::function around it.
    // Immediate events come back as light handles (LuaEventHandles): no Lua object per post.
    using Name = const std::string&;
    // This is the path postFunction falls back to. postLuaEvent returns the light handle and is
    // given event.object as well, and both go back to the binder together in one LuaLightObject.
    lua.bindSingletonFunction("g_dispatcher", "addEvent", [d](LuaFunctionRef f) {
        LuaLightObject<Event> event;
        event.value = d->postLuaEvent(EventDispatcher::kEventName, std::move(f), event.object);
        return event;
    });
    // Same as addEvent, except that the script's name replaces the common event name.
    lua.bindSingletonFunction("g_dispatcher", "addEventEx", [d](Name name, LuaFunctionRef f) {
        LuaLightObject<Event> event;
        event.value = d->postLuaEvent(name, std::move(f), event.object);
        return event;
    });
    // Has to follow both bindings above, since wrapBound takes the function it finds in the table
    // as the fallback. Binding one of these names again later would put the plain function back
    // and lose the fast entry.
    wrapBound("g_dispatcher", "addEvent", &postFunction<false>);
    wrapBound("g_dispatcher", "addEventEx", &postFunction<true>);
    // Returns what scheduleLuaEvent gives. The delay is the last argument, so scheduleEventEx
    // takes name, function, delay in that order.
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
    // The lambda returns nothing, so unlike the other calls a deferred event gives the script no
    // object with which to cancel it.
    lua.bindSingletonFunction("g_dispatcher", "deferEvent", [d](LuaFunctionRef f) {
        d->deferLuaEvent(EventDispatcher::kDeferEventName, std::move(f));
    });
    lua.bindSingletonFunction("g_dispatcher", "deferEventEx",
                              [d](Name name, LuaFunctionRef f) { d->deferLuaEvent(name, std::move(f)); });
}

void registerModuleClass()
{
    LuaInterface& lua = g_lua;
    // The class is registered before its members, with LuaObject as its base.
    lua.registerBoundClass<Module, LuaObject>();
    lua.bindMethod<Module>("load", &Module::load);
    lua.bindMethod<Module>("unload", &Module::unload);
    lua.bindMethod<Module>("reload", &Module::reload);
    lua.bindMethod<Module>("canReload", &Module::canReload);
    lua.bindMethod<Module>("canUnload", &Module::canUnload);
    lua.bindMethod<Module>("isLoaded", &Module::isLoaded);
    // Scripts look the method up by this exact text, so the spelling is part of the Lua interface.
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
    // Event comes before ScheduledEvent, which names it as its base below.
    lua.registerBoundClass<Event, LuaObject>();
    lua.bindMethod<Event>("cancel", &Event::cancel);
    lua.bindMethod<Event>("execute", &Event::execute);
    lua.bindMethod<Event>("isCanceled", &Event::isCanceled);
    lua.bindMethod<Event>("isExecuted", &Event::isExecuted);

    // The handles g_dispatcher.addEvent gives answer as Event objects.
    LuaEventHandles::reset();
    // In Lua all light userdata share one metatable, so a handle cannot carry a class of its own.
    // The class is therefore named here once, along with the two functions that find the event
    // behind a handle.
    lua.setLightObjectClass("Event", {&LuaEventHandles::resolve, &LuaEventHandles::peek});

    // With Event as its base, a scheduled event also answers to cancel, execute, isCanceled and
    // isExecuted; only the timing and cycle members are added here.
    lua.registerBoundClass<ScheduledEvent, Event>();
    lua.bindMethod<ScheduledEvent>("nextCycle", &ScheduledEvent::nextCycle);
    lua.bindMethod<ScheduledEvent>("ticks", &ScheduledEvent::ticks);
    lua.bindMethod<ScheduledEvent>("remainingTicks", &ScheduledEvent::remainingTicks);
    lua.bindMethod<ScheduledEvent>("delay", &ScheduledEvent::delay);
    lua.bindMethod<ScheduledEvent>("cyclesExecuted", &ScheduledEvent::cyclesExecuted);
    lua.bindMethod<ScheduledEvent>("maxCycles", &ScheduledEvent::maxCycles);
}
