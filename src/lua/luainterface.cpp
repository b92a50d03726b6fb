#include "lua/luainterface.h"

#include <cxxabi.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <typeindex>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>
#include <lua.hpp>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "lua/luabinder.h"
#include "lua/luaexception.h"
#include "lua/luaobject.h"
#include "lua/textforms.h"
#include "util/demangle.h"
#include "util/thread.h"

LuaInterface g_lua;

namespace {

// Object userdata: the tag tells our userdata from any other (io file handles, other libraries'
// userdata, proxies) before the memory is read as a shared pointer.
struct ObjectBox
{
    const void* tag;
    LuaObjectPtr object;
};
const char kObjectTag = 0;

// Process-wide engine bookkeeping that does not belong in the header.
struct EngineData
{
    // Native type -> Lua class name given at registration.
    absl::flat_hash_map<std::type_index, std::string> classNames;
    // Native type -> registry reference of its class metatable. Only hits are cached, so a
    // class registered after a failed push still works.
    absl::flat_hash_map<std::type_index, int> metatableRefs;
    // The last type pushed and its metatable: objects of one class usually come in runs (the
    // events a script posts), and a type_index hashes the whole type name.
    const std::type_info* lastPushedType = nullptr;
    int lastPushedMetatableRef = -1;
    // The same for the handler lookups of object events, which come in runs of their own (the
    // protocol asks for "onOpcode" before every opcode while its messages push other objects).
    // Each class's accessor and class tables (the upvalues of its __index handler) as registry
    // references, taken at the first lookup; none for a class whose __index a script replaced.
    struct MemberTables
    {
        int accessorsRef = -1;
        int classRef = -1;
    };
    absl::flat_hash_map<std::type_index, MemberTables> memberTables;
    // The last few classes looked up: a page's build alternates widgets with their layouts.
    struct RecentLookup
    {
        const std::type_info* type = nullptr;
        MemberTables tables;
    };
    RecentLookup recentLookups[4];
    unsigned nextRecentLookup = 0;
    int nativeFunctionMetatableRef = -1;
    // The message handler of protected calls, made once instead of a new closure per call.
    int errorHandlerRef = -1;
    int getterNamesRef = -1; // key -> "get_" .. key
    int setterNamesRef = -1; // key -> "set_" .. key
    // Event names by their number in LuaObject's table of names: [2n + 1] the name, [2n + 2]
    // "get_" .. name, so an object event's lookup pushes both without hashing a string.
    int memberKeysRef = -1;

    // Weak-value keys: reused through a free list, so a key is never handed out while an
    // earlier holder of it may still ask for its value.
    std::vector<int> freeWeakKeys;
    int nextWeakKey = 0;
    std::mutex releasedMutex; // callables may die on any thread
    std::vector<int> releasedWeakKeys;
    std::vector<int> releasedRefs; // registry references given back off the Lua thread
    std::atomic<bool> hasReleasedRefs{false};
    // The thread that made the state: the Lua thread while none is recorded.
    int ownerThread = -1;

    // Objects finalised while a native call runs are released when the outermost one returns:
    // bound calls hold raw pointers to the objects on their stack, and a script can call a
    // class's __gc by hand (Widget_mt.__gc(w)) in the middle of such a call.
    std::vector<LuaObjectPtr> deferredReleases;

    // The class whose objects also travel as light userdata (setLightObjectClass).
    LuaInterface::LightObjects lightObjects;
};
EngineData& engine()
{
    static EngineData data;
    return data;
}
// Changes with every new state, so keys released after a restart are not applied to it.
std::atomic<uint32_t> g_stateSession{0};
const std::string kEmpty;

bool isOffLuaThreadNow()
{
    const int luaThread = getLuaThreadId();
    return luaThread >= 0 && luaThread != getThreadId();
}

// Whether the caller is the thread that runs Lua: the recorded Lua thread, or while none is
// recorded, the thread that made the state.
bool isOnLuaThreadNow()
{
    const int luaThread = getLuaThreadId();
    return (luaThread >= 0 ? luaThread : engine().ownerThread) == getThreadId();
}

// Gives back the registry references released off the Lua thread.
void drainReleasedRefs(lua_State* L)
{
    EngineData& data = engine();
    if (!data.hasReleasedRefs.load(std::memory_order_acquire))
        return;
    std::vector<int> released;
    {
        std::lock_guard lock(data.releasedMutex);
        released.swap(data.releasedRefs);
        data.hasReleasedRefs.store(false, std::memory_order_relaxed);
    }
    for (const int ref : released)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

} // namespace

// Entry points that Lua calls directly; they need the engine's private state.
struct LuaInterfaceAccess
{
    // Makes `L` the engine's state for the duration of a native call and restores it, also
    // when a Lua error unwinds through the call.
    struct StateScope
    {
        StateScope(lua_State* L, bool nativeCall) : previous(g_lua.L), native(nativeCall)
        {
            g_lua.L = L;
            if (native)
                ++g_lua.m_nativeCallDepth;
        }
        ~StateScope()
        {
            if (native && --g_lua.m_nativeCallDepth == 0 && LuaInterface::s_hasDeferredReleases) [[unlikely]]
                LuaInterface::releaseDeferred();
            g_lua.L = previous;
        }
        lua_State* previous;
        bool native;
    };

    static int callNative(lua_State* L, NativeLuaFunction* function);
    static int nativeTrampoline(lua_State* L);
    static int nativeFinalizer(lua_State* L);
    static int errorHandler(lua_State* L);
    static int objectIndex(lua_State* L);
    static int objectNewIndex(lua_State* L);
    static int classNewIndex(lua_State* L);
    static int objectEq(lua_State* L);
    static int objectGc(lua_State* L);
    template<typename PushError>
    static bool loadNamedScript(lua_State* L, PushError pushError);
    static int luaDofile(lua_State* L);
    static int luaDofiles(lua_State* L);
    static int luaLoadfile(lua_State* L);
    static int luaModuleLoader(lua_State* L);
    static int gcStep(lua_State* L);
    // Keeps an object alive until the outermost native call returns (a raw pointer to it is
    // in use).
    static LuaObject* holdForCall(LuaObjectPtr object)
    {
        LuaObject* raw = object.get();
        if (raw) {
            engine().deferredReleases.push_back(std::move(object));
            LuaInterface::s_hasDeferredReleases = true;
        }
        return raw;
    }
};

namespace {

// A Lua error raised by a script that runDirectoryScripts ran: carried to the "dofiles" handler,
// which raises the script's own message again.
class LuaPropagatedError : public LuaException
{
public:
    explicit LuaPropagatedError(std::string message) : m_message(std::move(message))
    {
        m_what = "LUA ERROR:\n" + m_message;
    }
    const std::string& message() const { return m_message; }

private:
    std::string m_message;
};

ObjectBox* objectBoxAt(lua_State* L, int index)
{
    // lua_touserdata is null for anything but userdata; light userdata have no length.
    auto* box = static_cast<ObjectBox*>(lua_touserdata(L, index));
    if (!box || lua_objlen(L, index) != sizeof(ObjectBox))
        return nullptr;
    return box->tag == &kObjectTag ? box : nullptr;
}

// The object a light userdata at index stands for, made on demand; empty for any other value.
LuaObjectPtr lightObjectAt(lua_State* L, int index)
{
    const auto& light = engine().lightObjects;
    if (!light.resolve || !lua_islightuserdata(L, index))
        return {};
    return light.resolve(reinterpret_cast<uintptr_t>(lua_touserdata(L, index)));
}

// The same, only when the object exists already (a member lookup makes none).
LuaObject* peekLightObjectAt(lua_State* L, int index)
{
    const auto& light = engine().lightObjects;
    if (!light.peek || !lua_islightuserdata(L, index))
        return nullptr;
    return light.peek(reinterpret_cast<uintptr_t>(lua_touserdata(L, index)));
}

// Pushes the prefixed accessor name ("get_" .. key) of the key at keyIndex through a cache
// table, so a member lookup does not build and intern a new string every time.
void pushAccessorName(lua_State* L, int cacheIndex, const char* prefix, int keyIndex)
{
    lua_pushvalue(L, keyIndex);
    lua_rawget(L, cacheIndex);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        size_t len = 0;
        const char* key = lua_tolstring(L, keyIndex, &len);
        std::string name(prefix);
        name.append(key, len);
        lua_pushlstring(L, name.data(), name.size());
        lua_pushvalue(L, keyIndex);
        lua_pushvalue(L, -2);
        lua_rawset(L, cacheIndex);
    }
}

// Makes the key at index 2 a string without converting a caller's value in place.
void normalizeKey(lua_State* L)
{
    if (lua_type(L, 2) == LUA_TSTRING)
        return;
    size_t len = 0;
    lua_pushvalue(L, 2);
    const char* text = lua_tolstring(L, -1, &len);
    if (text)
        lua_pushlstring(L, text, len);
    else
        lua_pushliteral(L, "");
    lua_replace(L, 2);
    lua_pop(L, 1);
}

// ---- loaders that take text chunks only ----
// LuaJIT does not verify bytecode, and a chunk handed over as a string (or read from a file
// outside the work directory) may come from anywhere: a downloaded file, a server message.
// Those loaders accept source text only; precompiled scripts load through loadScript, which
// checks that they are the work directory's own files.

// Feeds lua_loadx from the reader function at index 1; each piece is kept alive in slot 5.
const char* readPiece(lua_State* L, void*, size_t* size)
{
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, 5);
    return lua_tolstring(L, 5, size);
}

// load(chunk [, chunkname [, mode [, env]]]) and loadstring(text [, chunkname]): as the
// standard ones, with "b" taken out of the mode.
int loadTextChunk(lua_State* L)
{
    const char* requested = luaL_optstring(L, 3, "bt");
    const char* mode = std::strchr(requested, 't') ? "t" : "";
    int status = 0;
    if (lua_type(L, 1) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, 1, &length);
        const char* chunkName = luaL_optstring(L, 2, text);
        status = luaL_loadbufferx(L, text, length, chunkName, mode);
    } else {
        luaL_checktype(L, 1, LUA_TFUNCTION);
        const char* chunkName = luaL_optstring(L, 2, "=(load)");
        lua_settop(L, 5);
        status = lua_loadx(L, &readPiece, nullptr, chunkName, mode);
    }
    if (status != 0) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (lua_type(L, 4) == LUA_TTABLE) {
        lua_pushvalue(L, 4);
        lua_setfenv(L, -2);
    }
    return 1;
}

// os.exit([code]): ends the process at once with the code (true or none: success, false:
// failure). The standard one runs the C library's exit on the Lua thread, whose static
// destructors would pull the draw pools and dispatchers from under the main thread.
int exitProcess(lua_State* L)
{
    int code = EXIT_SUCCESS;
    if (lua_isboolean(L, 1))
        code = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
    else if (!lua_isnoneornil(L, 1))
        code = int(luaL_checkinteger(L, 1));
    g_logger.endProcess(code);
}

// Replaces the standard searcher of package.path: the files it finds lie anywhere on disk.
int searchTextModule(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchpath");
    lua_pushstring(L, name);
    lua_getfield(L, -3, "path");
    lua_call(L, 2, 2);
    if (lua_isnil(L, -2))
        return 1; // the list of places tried
    const char* file = lua_tostring(L, -2);
    if (luaL_loadfilex(L, file, "t") != 0)
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, file, lua_tostring(L, -1));
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// life cycle

void LuaInterface::init()
{
    EngineData& data = engine();
    data.freeWeakKeys.clear();
    data.nextWeakKey = 0;
    {
        std::lock_guard lock(data.releasedMutex);
        data.releasedWeakKeys.clear();
        data.releasedRefs.clear();
        data.hasReleasedRefs.store(false);
    }
    data.ownerThread = getThreadId();
    g_stateSession.fetch_add(1);

    L = luaL_newstate();
    if (!L) {
        g_logger.fatal("Unable to create lua state");
        return;
    }
    luaL_openlibs(L);

    // the weak table
    newTable();
    newTable();
    pushString("v");
    setField("__mode", -2);
    setMetatable(-2);
    m_weakTableRef = ref();

    // script module loader, after the four standard searchers; the package.path searcher
    // takes text only
    getGlobal("package");
    getField("loaders", -1);
    pushCFunction(&searchTextModule);
    rawSeti(2, -2);
    pushCFunction(&LuaInterfaceAccess::luaModuleLoader);
    rawSeti(5, -2);
    pop(2);

    getGlobal("os");
    pushCFunction(&exitProcess);
    setField("exit", -2);
    pop();

    pushCFunction(&loadTextChunk);
    setGlobal("load");
    pushCFunction(&loadTextChunk);
    setGlobal("loadstring");

    pushCFunction(&LuaInterfaceAccess::luaDofile);
    setGlobal("dofile");
    pushCFunction(&LuaInterfaceAccess::luaDofiles);
    setGlobal("dofiles");
    pushCFunction(&LuaInterfaceAccess::luaLoadfile);
    setGlobal("loadfile");

    // shared metatable of native-function userdata
    newTable();
    pushCFunction(&LuaInterfaceAccess::nativeFinalizer);
    setField("__gc", -2);
    data.nativeFunctionMetatableRef = ref();
    pushCFunction(&LuaInterfaceAccess::errorHandler);
    data.errorHandlerRef = ref();
    newTable();
    data.getterNamesRef = ref();
    newTable();
    data.setterNamesRef = ref();
    newTable();
    data.memberKeysRef = ref();

    pushThread();
    getEnv(-1);
    m_globalsRef = ref();
    pop(1);

    registerClass<LuaObject, LuaObject>("LuaObject");
    bindClassMemberFunction<LuaObject>("getClassName", &LuaObject::getClassName);
    registerTableFunction("LuaObject", "getFieldsTable", [](LuaInterface* lua) {
        if (const LuaObjectPtr object = lua->popObject())
            object->luaGetFieldsTable();
        else
            lua->pushNil();
        return 1;
    });
    registerGlobalFunction("invalidateEventCache", [](LuaInterface*) {
        LuaObject::invalidateEventCache();
        return 0;
    });

    Logger::setScriptTraceProvider([] {
        if (!g_lua.isInitialized() || g_lua.nativeCallDepth() == 0 || isOffLuaThreadNow())
            return std::string();
        return g_lua.traceback("", 1);
    });
    g_resources.hooks().currentScriptDir = [] { return g_lua.getCurrentSourcePath(0); };
}

void LuaInterface::terminate()
{
    if (!L)
        return;
    // Finalizers run inside lua_close and release objects whose destructors give back their
    // registry references: with the state pointer cleared first those calls are ignored.
    lua_State* closing = L;
    L = nullptr;
    lua_close(closing);
    EngineData& data = engine();
    releaseDeferred();
    data.metatableRefs.clear();
    data.lastPushedType = nullptr;
    data.lastPushedMetatableRef = -1;
    data.memberTables.clear();
    for (auto& recent : data.recentLookups)
        recent = {};
    data.lightObjects = {};
    data.classNames.clear();
    data.nativeFunctionMetatableRef = -1;
    data.errorHandlerRef = -1;
    data.getterNamesRef = -1;
    data.memberKeysRef = -1;
    data.setterNamesRef = -1;
    m_weakTableRef = -1;
    m_globalsRef = -1;
    m_nativeCallDepth = 0;
    g_stateSession.fetch_add(1);
    Logger::setScriptTraceProvider({});
    g_resources.hooks().currentScriptDir = {};
}

int LuaInterfaceAccess::gcStep(lua_State* L)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

void LuaInterface::collectGarbage()
{
    static bool collecting = false;
    if (!L || collecting)
        return;
    collecting = true;
    drainReleasedRefs(L);
    // Protected: a script finaliser that raises an error must not end the program.
    if (lua_cpcall(L, &LuaInterfaceAccess::gcStep, nullptr) != 0) {
        g_logger.error("Lua garbage collection failed: {}", toString(-1));
        pop(1);
    }
    collecting = false;
}

// ---------------------------------------------------------------------------------------------
// class registry

void LuaInterface::registerClass(const std::type_info& type, std::string_view className, const std::type_info& base)
{
    engine().classNames[std::type_index(type)] = std::string(className);
    const std::string& baseName = registeredClassName(base);
    registerClass(className, baseName.empty() ? std::string_view("LuaObject") : std::string_view(baseName));
}

const std::string& LuaInterface::registeredClassName(const std::type_info& type) const
{
    const auto& names = engine().classNames;
    const auto it = names.find(std::type_index(type));
    return it == names.end() ? kEmpty : it->second;
}

void LuaInterface::registerClass(std::string_view className, std::string_view baseClass)
{
    if (luabinder::g_bindingRecorder) [[unlikely]]
        luabinder::g_bindingRecorder->onClass(className, baseClass);
    const std::string name(className);
    const std::string base(baseClass);

    newTable();
    pushValue(-1);
    setGlobal(name);
    const int klass = stackSize();
    pushString(name);
    setField("__name", klass);
    pushString(base);
    setField("__baseName", klass);

    newTable();
    pushValue(-1);
    setGlobal(name + "_fieldmethods");
    const int fieldMethods = stackSize();
    pushString(name);
    setField("__name", fieldMethods);
    pushString(base);
    setField("__baseName", fieldMethods);

    newTable();
    pushValue(-1);
    setGlobal(name + "_mt");
    const int metatable = stackSize();
    pushString(name);
    setField("__name", metatable);
    pushString(base);
    setField("__baseName", metatable);

    // The handlers reach the accessor and method tables through upvalues instead of looking
    // them up in the metatable on every access.
    const EngineData& data = engine();
    pushValue(fieldMethods);
    pushValue(klass);
    getRef(data.getterNamesRef);
    pushCFunction(&LuaInterfaceAccess::objectIndex, 3);
    setField("__index", metatable);
    pushValue(fieldMethods);
    getRef(data.setterNamesRef);
    pushCFunction(&LuaInterfaceAccess::objectNewIndex, 2);
    setField("__newindex", metatable);
    pushCFunction(&LuaInterfaceAccess::objectEq);
    setField("__eq", metatable);
    pushCFunction(&LuaInterfaceAccess::objectGc);
    setField("__gc", metatable);
    pushValue(klass);
    setField("methods", metatable);
    pushValue(fieldMethods);
    setField("fieldmethods", metatable);

    // Every class table hears of a new key stored on it (the base, LuaObject, too); a derived
    // class's tables inherit from its base's.
    const bool derived = !name.empty() && name != "LuaObject";
    pushValue(klass);
    newTable();
    pushCFunction(&LuaInterfaceAccess::classNewIndex);
    setField("__newindex", -2);
    if (derived) {
        getGlobal(base);
        setField("__index", -2);
    }
    setMetatable(-2);
    pop(1);
    if (derived) {
        pushValue(fieldMethods);
        newTable();
        getGlobal(base + "_fieldmethods");
        setField("__index", -2);
        setMetatable(-2);
        pop(1);
    }
    pop(3);
}

void LuaInterface::registerSingletonClass(std::string_view name)
{
    if (luabinder::g_bindingRecorder) [[unlikely]]
        luabinder::g_bindingRecorder->onTable(name);
    newTable();
    pushValue(-1);
    setGlobal(name);
    pop(1);
}

void LuaInterface::registerTableFunction(std::string_view tableName, std::string_view functionName,
                                         const NativeLuaFunction& function)
{
    if (luabinder::g_bindingRecorder) [[unlikely]]
        luabinder::g_bindingRecorder->onFunction({tableName, functionName, false, nullptr});
    getGlobal(tableName);
    pushCppFunction(function);
    setField(functionName, -2);
    pop(1);
}

void LuaInterface::registerClassMemberField(std::string_view className, std::string_view field,
                                            const NativeLuaFunction& getter, const NativeLuaFunction& setter)
{
    getGlobal(std::string(className) + "_fieldmethods");
    if (getter) {
        pushCppFunction(getter);
        setField(fmt::format("get_{}", field), -2);
    }
    if (setter) {
        pushCppFunction(setter);
        setField(fmt::format("set_{}", field), -2);
    }
    pop(1);
}

void LuaInterface::registerGlobalFunction(std::string_view functionName, const NativeLuaFunction& function)
{
    if (luabinder::g_bindingRecorder) [[unlikely]]
        luabinder::g_bindingRecorder->onFunction({{}, functionName, false, nullptr});
    pushCppFunction(function);
    setGlobal(functionName);
}

// ---------------------------------------------------------------------------------------------
// native functions

namespace {
// The upvalue of every native function value: the closure lives in the userdata itself, one
// load away from the trampoline. `alive` guards against a finaliser called twice (scripts can
// reach it through the debug library).
struct NativeFunctionBox
{
    NativeLuaFunction function;
    bool alive;
};
} // namespace

void LuaInterface::pushCppFunction(const NativeLuaFunction& function)
{
    void* memory = newUserdata(sizeof(NativeFunctionBox));
    new (memory) NativeFunctionBox{function, true};
    getRef(engine().nativeFunctionMetatableRef);
    setMetatable(-2);
    pushCFunction(&LuaInterfaceAccess::nativeTrampoline, 1);
}

namespace {
// The Lua error text of the exception being handled. Kept out of the call path: the entry of
// every bound call then holds no C++ object of its own.
[[gnu::noinline, gnu::cold]] std::string describeNativeException()
{
    try {
        throw;
    } catch (const stdext::exception& e) {
        return fmt::format("C++ call failed: {}", g_lua.traceback(e.what(), 0));
    } catch (const std::exception& e) {
        return fmt::format("C++ std::exception: {}", g_lua.traceback(e.what(), 0));
    } catch (...) {
        return g_lua.traceback("Unknown C++ exception", 0);
    }
}
// The text of the failed call until it is raised as the Lua error.
std::string g_nativeError;
} // namespace

int LuaInterfaceAccess::callNative(lua_State* L, NativeLuaFunction* function)
{
    StateScope scope(L, true);
    try {
        if (!function) [[unlikely]]
            throw std::bad_function_call();
        return (*function)(&g_lua);
    } catch (...) {
        // A Lua error raised by an unprotected call inside the function unwinds as a foreign
        // exception: let it go on to its handler.
        if (!abi::__cxa_current_exception_type())
            throw;
        g_nativeError = describeNativeException();
    }
    return -1;
}

void LuaInterface::releaseDeferred()
{
    // Destructors may run Lua and finalise more objects: repeat until none are left.
    auto& pending = engine().deferredReleases;
    s_hasDeferredReleases = false;
    while (!pending.empty()) {
        std::vector<LuaObjectPtr> released;
        released.swap(pending);
    }
}

int LuaInterface::nativeCallFailed()
{
    if (!abi::__cxa_current_exception_type())
        throw;
    g_nativeError = describeNativeException();
    return -1;
}

int LuaInterface::raiseNativeError(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushlstring(L, g_nativeError.data(), g_nativeError.size());
    g_nativeError.clear();
    return lua_error(L);
}

int LuaInterfaceAccess::nativeTrampoline(lua_State* L)
{
    auto* box = static_cast<NativeFunctionBox*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int rets = callNative(L, box && box->alive ? &box->function : nullptr);
    if (rets < 0) [[unlikely]] {
        lua_settop(L, 0);
        lua_pushlstring(L, g_nativeError.data(), g_nativeError.size());
        g_nativeError.clear();
        return lua_error(L); // no C++ object of this frame is alive here
    }
    return rets;
}

int LuaInterfaceAccess::nativeFinalizer(lua_State* L)
{
    auto* box = static_cast<NativeFunctionBox*>(lua_touserdata(L, 1));
    if (box && lua_objlen(L, 1) == sizeof(NativeFunctionBox) && box->alive) {
        box->alive = false;
        box->function.~NativeLuaFunction();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// objects

void LuaInterface::pushObject(const LuaObjectPtr& object)
{
    if (!object) {
        pushNil();
        return;
    }
    EngineData& data = engine();
    const LuaObject& target = *object;
    const std::type_info& typeInfo = typeid(target);
    const std::type_index type(typeInfo);
    // The metatable goes on the stack first: an object whose class has none never becomes a
    // userdata (and nothing is left on the stack when the push fails).
    if (data.lastPushedType == &typeInfo) {
        getRef(data.lastPushedMetatableRef);
    } else if (const auto it = data.metatableRefs.find(type); it != data.metatableRefs.end()) {
        data.lastPushedType = &typeInfo;
        data.lastPushedMetatableRef = it->second;
        getRef(it->second);
    } else {
        getGlobal(object->getClassName() + "_mt");
        if (!isTable(-1)) {
            pop(1);
            pushUnregisteredObject(typeInfo);
            return;
        }
        pushValue(-1);
        data.metatableRefs.emplace(type, ref());
    }
    void* memory = newUserdata(sizeof(ObjectBox));
    new (memory) ObjectBox{&kObjectTag, object};
    insert(-2);
    setMetatable(-2);
}

bool LuaInterface::pushObjectMember(const LuaObject& object, std::string_view key, uint32_t keyNumber)
{
    EngineData& data = engine();
    const std::type_info& typeInfo = typeid(object);
    const EngineData::MemberTables* found = nullptr;
    for (const auto& recent : data.recentLookups)
        if (recent.type == &typeInfo) {
            found = &recent.tables;
            break;
        }
    if (!found) {
        const std::type_index type(typeInfo);
        auto it = data.memberTables.find(type);
        if (it == data.memberTables.end()) {
            const auto metatable = data.metatableRefs.find(type);
            if (metatable == data.metatableRefs.end())
                return false; // never pushed: the full lookup registers its class first
            EngineData::MemberTables tables;
            lua_rawgeti(L, LUA_REGISTRYINDEX, metatable->second);
            lua_getfield(L, -1, "__index");
            if (lua_tocfunction(L, -1) == &LuaInterfaceAccess::objectIndex) {
                lua_getupvalue(L, -1, 1);
                tables.accessorsRef = luaL_ref(L, LUA_REGISTRYINDEX);
                lua_getupvalue(L, -1, 2);
                tables.classRef = luaL_ref(L, LUA_REGISTRYINDEX);
            }
            lua_pop(L, 2);
            it = data.memberTables.emplace(type, tables).first;
        }
        auto& slot = data.recentLookups[data.nextRecentLookup++ % std::size(data.recentLookups)];
        slot = {&typeInfo, it->second};
        found = &slot.tables;
    }
    const EngineData::MemberTables tables = *found;
    if (tables.classRef == -1)
        return false;

    // The same lookup as objectIndex: property getter, the object's script field, class member.
    const int base = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, tables.accessorsRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, tables.classRef);
    const int keyIndex = base + 4;
    if (keyNumber != kNoKeyNumber && data.memberKeysRef != -1) {
        const auto slot = static_cast<lua_Integer>(keyNumber) * 2 + 1;
        lua_rawgeti(L, LUA_REGISTRYINDEX, data.memberKeysRef);
        lua_rawgeti(L, base + 3, int(slot));
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_pushlstring(L, key.data(), key.size());
            lua_pushvalue(L, -1);
            lua_rawseti(L, base + 3, int(slot));
            std::string getter("get_");
            getter.append(key);
            lua_pushlstring(L, getter.data(), getter.size());
            lua_rawseti(L, base + 3, int(slot + 1));
        }
        lua_rawgeti(L, base + 3, int(slot + 1));
    } else {
        lua_rawgeti(L, LUA_REGISTRYINDEX, data.getterNamesRef);
        lua_pushlstring(L, key.data(), key.size());
        pushAccessorName(L, base + 3, "get_", keyIndex);
    }
    lua_gettable(L, base + 1);
    if (!lua_isnil(L, -1)) {
        lua_settop(L, base);
        return false;
    }
    lua_pop(L, 1);

    const int fieldsRef = object.getFieldsTableRef();
    if (fieldsRef != -1) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fieldsRef);
        lua_pushvalue(L, keyIndex);
        lua_gettable(L, -2);
        if (!lua_isnil(L, -1)) {
            lua_replace(L, base + 1);
            lua_settop(L, base + 1);
            return true;
        }
        lua_pop(L, 2);
    }

    lua_pushvalue(L, keyIndex);
    lua_gettable(L, base + 2);
    lua_replace(L, base + 1);
    lua_settop(L, base + 1);
    return true;
}

void LuaInterface::pushUnregisteredObject(const std::type_info& type)
{
    // A script must never hold an object without its class's methods. A script that called
    // in gets the error (the bound call raises it as a Lua error); an event the engine
    // raises on its own logs it and hands the script nil in the object's place.
    const std::string message = fmt::format("an object of the C++ type '{}' cannot be passed to Lua: its class is "
                                            "not registered with the Lua engine",
                                            stdext::demangle_type(type));
    if (m_nativeCallDepth > 0)
        throw stdext::exception(message);
    g_logger.error("{}", message);
    pushNil();
}

LuaObjectPtr LuaInterface::toObject(int index)
{
    if (ObjectBox* box = objectBoxAt(L, index))
        return box->object;
    return lightObjectAt(L, index);
}

LuaObject* LuaInterface::toObjectRaw(int index)
{
    if (ObjectBox* box = objectBoxAt(L, index))
        return box->object.get();
    if (lua_islightuserdata(L, index)) [[unlikely]]
        return LuaInterfaceAccess::holdForCall(lightObjectAt(L, index));
    return nullptr;
}

bool LuaInterface::isObject(int index)
{
    return objectBoxAt(L, index) != nullptr || (lua_islightuserdata(L, index) && lightObjectAt(L, index));
}

void LuaInterface::setLightObjectClass(std::string_view className, const LightObjects& handlers)
{
    getGlobal(std::string(className) + "_mt");
    if (!isTable(-1)) {
        pop(1);
        throw stdext::exception("class '{}' is not registered with the Lua engine", className);
    }
    // Light userdata share one metatable per state (LuaJIT's per-type metatable).
    lua_pushlightuserdata(L, nullptr);
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    pop(1);
    engine().lightObjects = handlers;
}

LuaObjectPtr LuaInterface::popObject()
{
    LuaObjectPtr object = toObject(-1);
    pop(1);
    return object;
}

// Upvalues: 1 accessor table, 2 class table, 3 getter-name cache. Called with (userdata, key).
// Lookup order: property getter, the object's own script field, class method.
int LuaInterfaceAccess::objectIndex(lua_State* L)
{
    lua_settop(L, 2);
    normalizeKey(L);

    pushAccessorName(L, lua_upvalueindex(3), "get_", 2);
    lua_gettable(L, lua_upvalueindex(1)); // the accessor tables inherit through __index
    if (!lua_isnil(L, -1)) {
        lua_pushvalue(L, 1);
        StateScope scope(L, false);
        g_lua.callFunctionOrTable(1, 1);
        return 1;
    }
    lua_pop(L, 1);

    const ObjectBox* box = objectBoxAt(L, 1);
    const LuaObject* object = box ? box->object.get() : peekLightObjectAt(L, 1);
    if (object && object->getFieldsTableRef() != -1) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, object->getFieldsTableRef());
        lua_pushvalue(L, 2);
        lua_gettable(L, -2);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 2);
    }

    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(2)); // the class tables inherit through __index
    return 1;
}

// Upvalues: 1 accessor table, 2 setter-name cache. Called with (userdata, key, value).
int LuaInterfaceAccess::objectNewIndex(lua_State* L)
{
    lua_settop(L, 3);
    normalizeKey(L);
    ObjectBox* box = objectBoxAt(L, 1);
    // A light object that is stored to is made now (it keeps the field from then on).
    LuaObject* object = box ? box->object.get() : LuaInterfaceAccess::holdForCall(lightObjectAt(L, 1));
    size_t len = 0;
    const char* key = lua_tolstring(L, 2, &len);
    if (object)
        object->onLuaFieldAssigned(std::string_view(key, len));

    pushAccessorName(L, lua_upvalueindex(2), "set_", 2);
    lua_gettable(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        StateScope scope(L, false);
        g_lua.callFunctionOrTable(2, 0);
        return 0;
    }
    lua_pop(L, 1);

    if (object) {
        lua_pushvalue(L, 3);
        StateScope scope(L, false);
        object->luaSetField(std::string_view(key, len));
    }
    return 0;
}

// A new key stored on a class table, (table, key, value): stored as it is. It may be a handler
// that objects of the class remember missing (an event, or a hook the engine asks for), so
// they look again.
int LuaInterfaceAccess::classNewIndex(lua_State* L)
{
    lua_settop(L, 3);
    if (lua_type(L, 2) == LUA_TSTRING)
        LuaObject::invalidateEventCache();
    lua_rawset(L, 1);
    return 0;
}

int LuaInterfaceAccess::objectEq(lua_State* L)
{
    const ObjectBox* a = objectBoxAt(L, 1);
    const ObjectBox* b = objectBoxAt(L, 2);
    lua_pushboolean(L, a && b && a->object.get() == b->object.get());
    return 1;
}

int LuaInterfaceAccess::objectGc(lua_State* L)
{
    if (ObjectBox* box = objectBoxAt(L, 1)) {
        if (g_lua.m_nativeCallDepth > 0 && g_lua.L) {
            engine().deferredReleases.push_back(std::move(box->object));
            LuaInterface::s_hasDeferredReleases = true;
            return 0;
        }
        // The object may die here; its destructor gives back its fields-table reference.
        StateScope scope(g_lua.L ? L : nullptr, false);
        box->object.reset();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// stack

int LuaInterface::stackSize() { return lua_gettop(L); }

void LuaInterface::pop(int n)
{
    if (n > 0)
        lua_settop(L, -n - 1);
}

void LuaInterface::insert(int index) { lua_insert(L, index); }
void LuaInterface::remove(int index) { lua_remove(L, index); }

void LuaInterface::clearTable(int index)
{
    const int table = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
    lua_pushnil(L);
    if (!lua_next(L, table))
        return;
    lua_pop(L, 1); // [key]
    for (;;) {
        // Find the following key before removing this one.
        lua_pushvalue(L, -1);
        const bool more = lua_next(L, table) != 0; // [key, next, value] or [key]
        if (more)
            lua_pop(L, 1);
        lua_pushvalue(L, more ? -2 : -1);
        lua_pushnil(L);
        lua_rawset(L, table);
        if (!more) {
            lua_pop(L, 1);
            return;
        }
        lua_remove(L, -2); // [next]
    }
}

void LuaInterface::pushNil() { lua_pushnil(L); }
void LuaInterface::pushBoolean(bool v) { lua_pushboolean(L, v); }
void LuaInterface::pushInteger(int32_t v) { lua_pushinteger(L, v); }
void LuaInterface::pushNumber(double v) { lua_pushnumber(L, v); }
void LuaInterface::pushString(std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
void LuaInterface::pushCString(const char* v)
{
    if (v)
        lua_pushstring(L, v);
    else
        lua_pushnil(L);
}
void LuaInterface::pushValue(int index) { lua_pushvalue(L, index); }
int LuaInterface::pushThread() { return lua_pushthread(L); }
void LuaInterface::pushLightUserdata(void* p) { lua_pushlightuserdata(L, p); }
void LuaInterface::pushCFunction(LuaCFunction f, int upvalues) { lua_pushcclosure(L, f, upvalues); }
void LuaInterface::createTable(int narr, int nrec) { lua_createtable(L, narr, nrec); }
void LuaInterface::newTable() { lua_createtable(L, 0, 0); }
void* LuaInterface::newUserdata(int size) { return lua_newuserdata(L, static_cast<size_t>(size)); }

bool LuaInterface::isNil(int index) { return lua_type(L, index) == LUA_TNIL; }
bool LuaInterface::isBoolean(int index) { return lua_isboolean(L, index); }
bool LuaInterface::isNumber(int index) { return lua_isnumber(L, index) != 0; }
bool LuaInterface::isString(int index) { return lua_isstring(L, index) != 0; }
bool LuaInterface::isTable(int index) { return lua_istable(L, index); }
bool LuaInterface::isFunction(int index) { return lua_isfunction(L, index); }
bool LuaInterface::isCFunction(int index) { return lua_iscfunction(L, index) != 0; }
bool LuaInterface::isScriptFunction(int index) { return isFunction(index) && !isCFunction(index); }
bool LuaInterface::isUserdata(int index) { return lua_isuserdata(L, index) != 0; }
const char* LuaInterface::typeName(int index) { return lua_typename(L, lua_type(L, index)); }

bool LuaInterface::toBoolean(int index) { return lua_toboolean(L, index) != 0; }
int64_t LuaInterface::toInteger(int index) { return lua_tointeger(L, index); }
double LuaInterface::toNumber(int index) { return lua_tonumber(L, index); }

std::string LuaInterface::toString(int index)
{
    size_t len = 0;
    const char* s = lua_tolstring(L, index, &len);
    return s ? std::string(s, len) : std::string();
}

std::string_view LuaInterface::toStringView(int index)
{
    size_t len = 0;
    const char* s = lua_tolstring(L, index, &len);
    return s ? std::string_view(s, len) : std::string_view();
}

void* LuaInterface::toUserdata(int index) { return lua_touserdata(L, index); }

bool LuaInterface::popBoolean()
{
    const bool v = toBoolean(-1);
    pop(1);
    return v;
}

int64_t LuaInterface::popInteger()
{
    const int64_t v = toInteger(-1);
    pop(1);
    return v;
}

double LuaInterface::popNumber()
{
    const double v = toNumber(-1);
    pop(1);
    return v;
}

std::string LuaInterface::popString()
{
    std::string v = toString(-1);
    pop(1);
    return v;
}

void* LuaInterface::popUserdata()
{
    void* v = toUserdata(-1);
    pop(1);
    return v;
}

void LuaInterface::getField(const char* key, int index) { lua_getfield(L, index, key); }

void LuaInterface::getField(std::string_view key, int index)
{
    if (index < 0 && index > LUA_REGISTRYINDEX)
        --index;
    lua_pushlstring(L, key.data(), key.size());
    lua_gettable(L, index);
}

void LuaInterface::setField(const char* key, int index) { lua_setfield(L, index, key); }

void LuaInterface::setField(std::string_view key, int index)
{
    const int table = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
    lua_pushlstring(L, key.data(), key.size());
    lua_insert(L, -2);
    lua_settable(L, table);
}

void LuaInterface::getGlobal(std::string_view key) { getField(key, LUA_GLOBALSINDEX); }
void LuaInterface::setGlobal(std::string_view key) { setField(key, LUA_GLOBALSINDEX); }

void LuaInterface::getGlobalField(std::string_view global, std::string_view field)
{
    getGlobal(global);
    if (!isNil(-1)) {
        getField(field, -1);
        remove(-2);
    }
}

void LuaInterface::getTable(int index) { lua_gettable(L, index); }
void LuaInterface::setTable(int index) { lua_settable(L, index); }
void LuaInterface::rawGet(int index) { lua_rawget(L, index); }
void LuaInterface::rawSet(int index) { lua_rawset(L, index); }
void LuaInterface::rawGeti(int n, int index) { lua_rawgeti(L, index, n); }
void LuaInterface::rawSeti(int n, int index) { lua_rawseti(L, index, n); }
bool LuaInterface::next(int index) { return lua_next(L, index) != 0; }
bool LuaInterface::getMetatable(int index) { return lua_getmetatable(L, index) != 0; }
void LuaInterface::setMetatable(int index) { lua_setmetatable(L, index); }
void LuaInterface::getEnv(int index) { lua_getfenv(L, index); }
void LuaInterface::setEnv(int index) { lua_setfenv(L, index); }

void LuaInterface::call(int nargs, int nresults) { lua_call(L, nargs, nresults); }
int LuaInterface::pcall(int nargs, int nresults, int errFuncIndex)
{
    ++m_protectedCalls;
    return lua_pcall(L, nargs, nresults, errFuncIndex);
}
void LuaInterface::raiseError()
{
    lua_error(L);
    __builtin_unreachable();
}

// ---------------------------------------------------------------------------------------------
// references, weak values, environments

int LuaInterface::ref()
{
    drainReleasedRefs(L);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void LuaInterface::releaseRef(int ref, uint32_t session)
{
    if (ref < 0 || session != stateSession())
        return;
    if (isOnLuaThreadNow()) {
        unref(ref);
        return;
    }
    EngineData& data = engine();
    std::lock_guard lock(data.releasedMutex);
    if (session != stateSession())
        return;
    data.releasedRefs.push_back(ref);
    data.hasReleasedRefs.store(true, std::memory_order_release);
}

void LuaInterface::unref(int ref)
{
    if (ref >= 0 && L)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void LuaInterface::getRef(int ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }

int LuaInterface::storeWeakValue()
{
    EngineData& data = engine();
    std::vector<int> released;
    {
        std::lock_guard lock(data.releasedMutex);
        released.swap(data.releasedWeakKeys);
    }
    getRef(m_weakTableRef);
    for (const int key : released) {
        lua_pushnil(L);
        lua_rawseti(L, -2, key);
        data.freeWeakKeys.push_back(key);
    }
    int key;
    if (!data.freeWeakKeys.empty()) {
        key = data.freeWeakKeys.back();
        data.freeWeakKeys.pop_back();
    } else {
        key = ++data.nextWeakKey;
    }
    insert(-2);
    rawSeti(key, -2);
    pop(1);
    return key;
}

void LuaInterface::releaseWeakValue(int key)
{
    if (key <= 0)
        return;
    EngineData& data = engine();
    std::lock_guard lock(data.releasedMutex);
    data.releasedWeakKeys.push_back(key);
}

void LuaInterface::pushWeakValue(int key)
{
    getRef(m_weakTableRef);
    rawGeti(key, -1);
    remove(-2);
}

uint32_t LuaInterface::stateSession() { return g_stateSession.load(); }

int LuaInterface::newSandboxEnvironment()
{
    newTable();
    newTable();
    getRef(m_globalsRef);
    setField("__index", -2);
    setMetatable(-2);
    return ref();
}

void LuaInterface::setThreadEnvironment(int ref)
{
    pushThread();
    getRef(ref);
    setEnv(-2);
    pop(1);
}

void LuaInterface::pushStackFunction(int level)
{
    lua_Debug ar;
    if (lua_getstack(L, level, &ar) == 1)
        lua_getinfo(L, "f", &ar);
    else
        lua_pushnil(L);
}

std::string LuaInterface::sourceLocation(int level)
{
    lua_Debug ar;
    std::memset(&ar, 0, sizeof(ar));
    ar.currentline = 0;
    if (lua_getstack(L, level, &ar) == 1) {
        lua_getinfo(L, "Sl", &ar);
        // Written by hand: every widget made asks for one or two of these.
        char line[16];
        const auto end = std::to_chars(line, line + sizeof(line), ar.currentline).ptr;
        std::string location;
        const size_t sourceLength = std::strlen(ar.short_src);
        location.reserve(sourceLength + 1 + size_t(end - line));
        location.append(ar.short_src, sourceLength).append(1, ':').append(line, end);
        return location;
    }
    return ":0";
}

// ---------------------------------------------------------------------------------------------
// calls

int LuaInterfaceAccess::errorHandler(lua_State* L)
{
    StateScope scope(L, false);
    std::string message;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
        message = g_lua.toString(-1);
    lua_pop(L, 1);
    if (message.find("stack traceback:") == std::string::npos)
        message = g_lua.traceback(message, 1);
    lua_pushlstring(L, message.data(), message.size());
    return 1;
}

int LuaInterface::pushMessageHandler()
{
    if (const int handler = engine().errorHandlerRef; handler >= 0)
        getRef(handler);
    else
        pushCFunction(&LuaInterfaceAccess::errorHandler);
    return stackSize();
}

void LuaInterface::safeRun(int handlerIndex)
{
    ++m_protectedCalls;
    const int status = lua_pcall(L, 0, 0, handlerIndex);
    if (status != 0) {
        std::string error = popString();
        lua_settop(L, handlerIndex - 1);
        g_logger.error("Lua exception: {}", error);
        LuaException reported(error, -1);
        reported.setReported();
        throw reported;
    }
    lua_settop(L, handlerIndex - 1);
}

int LuaInterface::safeCall(int numArgs, int numRets) { return handledCall(numArgs, numRets, true); }

int LuaInterface::protectedCall(int numArgs, int numRets) { return handledCall(numArgs, numRets, false); }

int LuaInterface::handledCall(int numArgs, int numRets, bool report)
{
    const int previous = stackSize();
    const int functionIndex = previous - numArgs;
    pushMessageHandler();
    insert(functionIndex);
    const int status = pcall(numArgs, LUA_MULTRET, functionIndex);
    remove(functionIndex);
    if (status != 0) {
        std::string error = popString();
        if (!report)
            throw LuaException(error, -1);
        g_logger.error("Lua exception: {}", error);
        LuaException reported(error, -1);
        reported.setReported();
        throw reported;
    }
    int rets = stackSize() + numArgs + 1 - previous;
    if (numRets != -1) {
        for (; rets < numRets; ++rets)
            pushNil();
        if (rets > numRets) {
            pop(rets - numRets);
            rets = numRets;
        }
    }
    return rets;
}

int LuaInterface::callFunctionOrTable(int numArgs, int numRets) noexcept
{
    // The caller's stack below the callee: restored as it was when the call fails.
    const int base = stackSize() - numArgs - 1;
    int count = 0;
    try {
        if (isFunction(-numArgs - 1)) {
            count = safeCall(numArgs, -1);
            if (numRets != -1 && count != numRets)
                throw LuaException("function call didn't return the expected number of results", 0);
        } else if (isTable(-numArgs - 1)) {
            bool handled = false;
            pushNil();
            while (next(-numArgs - 2)) {
                if (!isFunction(-1))
                    throw LuaException("attempt to call a non function", 0);
                for (int i = 0; i < numArgs; ++i)
                    pushValue(-numArgs - 2);
                const int rets = safeCall(numArgs, -1);
                if (rets == 1) {
                    handled = popBoolean();
                    if (handled) {
                        pop(1);
                        break;
                    }
                } else if (rets > 1) {
                    throw LuaException("function call didn't return the expected number of results", 0);
                }
            }
            pop(numArgs + 1);
            if (numRets == -1 || numRets == 1) {
                pushBoolean(handled);
                count = 1;
            }
        } else if (isNil(-numArgs - 1)) {
            pop(numArgs + 1);
        } else {
            throw LuaException("attempt to call a non function value", 0);
        }
    } catch (const std::exception& e) {
        // A Lua error is logged once, where safeCall met it; the failures of the call itself
        // (a value that cannot be called, a wrong number of results) are logged here.
        const auto* lua = dynamic_cast<const LuaException*>(&e);
        if (!lua || !lua->isReported())
            g_logger.error("Protected lua call failed: {}", e.what());
        if (base >= 0 && stackSize() > base)
            lua_settop(L, base);
        count = 0;
    }
    if (numRets != -1) {
        for (; count < numRets; ++count)
            pushNil();
    }
    return count;
}

std::string LuaInterface::traceback(std::string_view message, int level)
{
    if (!L)
        return std::string(message);
    // Through the script-visible debug.traceback (scripts may replace it), protected; the
    // engine's own traceback when that is missing or fails.
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "traceback");
        lua_remove(L, -2);
        if (lua_isfunction(L, -1)) {
            lua_pushlstring(L, message.data(), message.size());
            // Its level 1 is the function that called it, the running one; its level 0 would
            // put debug.traceback itself on top ("[builtin#142]: at 0x..."). The levels given
            // here count as luaL_traceback's do, from the running function.
            lua_pushinteger(L, level + 1);
            if (lua_pcall(L, 2, 1, 0) == 0 && lua_isstring(L, -1))
                return popString();
        }
    }
    lua_pop(L, 1);
    const std::string text(message);
    luaL_traceback(L, L, text.c_str(), level);
    return popString();
}

// ---------------------------------------------------------------------------------------------
// global events

namespace {
// global[field] for a global that is not a plain table: Lua's indexing may raise an error
// there (a number, a userdata or a table with an __index that fails), so it runs protected.
int protectedIndex(lua_State* L)
{
    lua_gettable(L, 1);
    return 1;
}
} // namespace

LuaGlobalFieldCall::LuaGlobalFieldCall(std::string_view global, std::string_view field)
{
    if (!g_lua.isInitialized())
        return;
    if (!g_stats.isPaused()) {
        std::string name;
        name.reserve(global.size() + 1 + field.size());
        name.append(global).append(":").append(field);
        m_timer.start(4, std::move(name));
    }
    lua_State* L = g_lua.getLuaState();
    g_lua.getGlobal(global);
    const int type = lua_type(L, -1);
    bool read = false;
    if (type == LUA_TNIL)
        goto missing;
    // A field the table holds itself is what indexing gives (its metatable is asked only for
    // a missing one): the class functions ("create") are read so, without a protected call.
    if (type == LUA_TTABLE) {
        lua_pushlstring(L, field.data(), field.size());
        lua_rawget(L, -2);
        read = !lua_isnil(L, -1) || !lua_getmetatable(L, -2);
        if (!read)
            lua_pop(L, 2); // the metatable and the missing field
    }
    if (!read) {
        lua_pushcfunction(L, &protectedIndex);
        lua_pushvalue(L, -2);
        lua_pushlstring(L, field.data(), field.size());
        if (lua_pcall(L, 2, 1, 0) != 0) {
            g_logger.error("Protected lua call failed: {}", g_lua.popString());
            lua_pushnil(L);
        }
    }
    lua_remove(L, -2); // the global
    if (lua_isnil(L, -1))
        goto missing;
    m_found = true;
    return;
missing:
    lua_pop(L, 1);
}

int LuaGlobalFieldCall::call(int numArgs) { return g_lua.callFunctionOrTable(numArgs, -1); }

void LuaGlobalFieldCall::refuse(std::string_view global, std::string_view field)
{
    g_logger.warning("CallGlobalField({}, {}) is being called outside the context of the lua call.", global, field);
}

// ---------------------------------------------------------------------------------------------
// scripts

namespace {

bool isBytecode(std::string_view buffer) { return buffer.size() >= 3 && buffer.substr(0, 3) == "\x1bLJ"; }

// Precompiled chunks are run only when they are the program's own files: the same bytes must
// be in the work directory on disk, so nothing fetched by the download store can be run as
// bytecode (LuaJIT does not verify bytecode).
bool isOwnLocalFile(const std::string& path, std::string_view buffer)
{
    try {
        return g_resources.readFileContentsFromWorkDir(path) == buffer;
    } catch (const stdext::exception&) {
        return false;
    }
}

} // namespace

void LuaInterface::loadChunk(std::string_view buffer, std::string_view source, bool allowBytecode)
{
    const std::string name(source);
    const int status = luaL_loadbufferx(L, buffer.data(), buffer.size(), name.c_str(), allowBytecode ? "bt" : "t");
    if (status != 0) {
        std::string error = popString();
        throw LuaException(error, 0);
    }
}

void LuaInterface::loadScript(const std::string& fileName)
{
    std::string path = fileName;
    if (path.empty() || path.front() != '/')
        path = getCurrentSourcePath(0) + "/" + fileName;
    path = g_resources.guessFilePath(path, "lua");
    const std::string buffer = g_resources.readFileContents(path);
    bool allowBytecode = false;
    if (isBytecode(buffer)) {
        allowBytecode = isOwnLocalFile(path, buffer);
        if (!allowBytecode)
            throw LuaException(fmt::format("precompiled script '{}' is not a local file of the work directory", path),
                               0);
    }
    loadChunk(buffer, "@" + path, allowBytecode);
}

int LuaInterface::runScript(const std::string& fileName)
{
    loadScript(fileName);
    safeCall(0, 0);
    return 0;
}

bool LuaInterface::safeRunScript(const std::string& fileName)
{
    try {
        runScript(fileName);
        return true;
    } catch (const stdext::exception& e) {
        g_logger.error("Failed to load script '{}': {}", fileName, e.what());
        return false;
    }
}

void LuaInterface::loadFunction(std::string_view buffer, std::string_view source)
{
    if (buffer.empty()) {
        pushNil();
        return;
    }
    std::string code;
    if (buffer.size() >= 8 && buffer.substr(0, 8) == "function")
        code = fmt::format("__func = {}", buffer);
    else
        code = fmt::format("__func = function(self)\n{}\nend", buffer);
    loadChunk(code, source);
    safeCall(0, 0);
    getGlobal("__func");
    pushNil();
    setGlobal("__func");
}

void LuaInterface::evaluateExpression(std::string_view expression, std::string_view source)
{
    if (expression.empty()) {
        pushNil();
        return;
    }
    loadChunk(fmt::format("__exp = ({})", expression), source);
    safeCall(0, 0);
    getGlobal("__exp");
    pushNil();
    setGlobal("__exp");
}

void LuaInterface::runDirectoryScripts(const std::string& directory, bool recursive, const std::string& contains)
{
    for (const std::string& name : g_resources.listDirectoryFiles(directory)) {
        const std::string path = directory + "/" + name;
        if (recursive && g_resources.directoryExists(path)) {
            runDirectoryScripts(path, true, contains);
            continue;
        }
        if (!g_resources.isFileType(name, "lua"))
            continue;
        if (!contains.empty() && name.find(contains) == std::string::npos)
            continue;
        loadScript(path);
        // A script's error goes on to whoever called dofiles with its own message.
        if (pcall(0, 0, 0) != 0)
            throw LuaPropagatedError(popString());
    }
}

std::string LuaInterface::getCurrentSourcePath(int level)
{
    if (!L)
        return {};
    if (isOffLuaThreadNow()) {
        g_logger.warning("GetCurrentSourcePath is being called outside the context of the lua call.");
        return {};
    }
    for (int current = level;; ++current) {
        pushStackFunction(current);
        if (isNil(-1)) {
            pop(1);
            return {};
        }
        if (isScriptFunction(-1))
            return sourceDirOfFunction();
        pop(1);
    }
}

std::string LuaInterface::sourceDirOfFunction()
{
    lua_Debug ar;
    std::memset(&ar, 0, sizeof(ar));
    lua_getinfo(L, ">Sn", &ar);
    if (!ar.source || ar.source[0] != '@')
        return {};
    std::string_view text(ar.source + 1);
    if (const size_t slash = text.rfind('/'); slash != std::string_view::npos)
        text = text.substr(0, slash);
    if (const size_t colon = text.rfind(':'); colon != std::string_view::npos)
        text = text.substr(0, colon);
    return std::string(text);
}

// The script handlers below do their C++ work inside a block and raise Lua errors or run the
// loaded chunk only after every C++ object of their frame is gone.

// Loads the script named on top of the stack and leaves its chunk there; on failure
// `pushError(e)` pushes what the handler hands to Lua. Its objects are gone when it returns.
template<typename PushError>
bool LuaInterfaceAccess::loadNamedScript(lua_State* L, PushError pushError)
{
    StateScope scope(L, false);
    try {
        const std::string fileName = g_lua.popString();
        g_lua.loadScript(fileName);
        return true;
    } catch (const stdext::exception& e) {
        pushError(e);
        return false;
    }
}

int LuaInterfaceAccess::luaDofile(lua_State* L)
{
    if (!loadNamedScript(L, [L](const stdext::exception& e) { lua_pushstring(L, e.what()); }))
        return lua_error(L);
    const int base = lua_gettop(L) - 1;
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - base;
}

int LuaInterfaceAccess::luaDofiles(lua_State* L)
{
    bool failed = false;
    {
        StateScope scope(L, false);
        try {
            std::string contains;
            bool recursive = false;
            if (g_lua.stackSize() > 2)
                contains = g_lua.popString();
            if (g_lua.stackSize() >= 2)
                recursive = g_lua.popBoolean();
            const std::string directory = g_lua.popString();
            g_lua.runDirectoryScripts(directory, recursive, contains);
        } catch (const LuaPropagatedError& e) {
            lua_pushlstring(L, e.message().data(), e.message().size());
            failed = true;
        } catch (const stdext::exception& e) {
            lua_pushstring(L, e.what());
            failed = true;
        }
    }
    if (failed)
        return lua_error(L);
    return 0;
}

int LuaInterfaceAccess::luaLoadfile(lua_State* L)
{
    const bool loaded = loadNamedScript(L, [L](const stdext::exception& e) {
        lua_pushnil(L);
        lua_pushstring(L, e.what());
    });
    if (!loaded)
        return lua_error(L);
    return 1;
}

int LuaInterfaceAccess::luaModuleLoader(lua_State* L)
{
    loadNamedScript(L, [L](const stdext::exception& e) {
        const std::string line = fmt::format("\n\t{}", e.what());
        lua_pushlstring(L, line.data(), line.size());
    });
    return 1;
}

// ---------------------------------------------------------------------------------------------
// typed values

void LuaInterface::throwCastError(int index, const std::type_info& cppType)
{
    throw LuaBadValueCastException(typeName(index), lua_cpp_type_name(cppType));
}

void LuaInterface::throwCastError(int index, std::string (*cppTypeName)())
{
    throw LuaBadValueCastException(typeName(index), cppTypeName());
}

std::string lua_cpp_type_name(const std::type_info& type)
{
    if (type == typeid(std::string))
        return "std::string";
    if (type == typeid(std::string_view))
        return "std::string_view";
    return stdext::demangle_type(type);
}

void LuaInterface::setStackSize(int n) { lua_settop(L, n); }

bool LuaInterface::castObject(int index, LuaObjectPtr& out)
{
    if (ObjectBox* box = objectBoxAt(L, index)) {
        out = box->object;
        return true;
    }
    out = lightObjectAt(L, index);
    return out || lua_type(L, index) == LUA_TNIL;
}
