#pragma once

// The Lua engine (g_lua): owns the LuaJIT state and gives native code a thin typed layer over
// the Lua stack, registry references, weak values, environments, protected calls, the class
// registry and script loading. Thread: the logic-and-draw (Lua) thread only; nothing is locked.
//
// lua.h stays out of this header: every operation is a call into luainterface.cpp, so the
// hundreds of files that include this header (through luaobject.h) do not see the Lua C API.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

#include "util/stats.h"
#include "util/thread.h"

struct lua_State;

class LuaInterface;
class LuaObject;
using LuaObjectPtr = std::shared_ptr<LuaObject>;

// Every native function that Lua can call: receives the engine, finds its arguments on the
// stack, leaves its results there and returns how many it left.
using NativeLuaFunction = std::function<int(LuaInterface*)>;
using LuaCFunction = int (*)(lua_State*);

class LuaInterface
{
public:
    // ---- life cycle ----
    void init();
    void terminate();
    void collectGarbage();
    bool isInitialized() const { return L != nullptr; }

    // ---- class registry, native functions and objects ----
    void registerClass(std::string_view className, std::string_view baseClass = "LuaObject");
    // Registers the Lua class className for the native type C; its base is the Lua class
    // registered for B. The Lua name is given here explicitly; getClassName answers it.
    template<typename C, typename B = LuaObject>
    void registerClass(std::string_view className)
    {
        registerClass(typeid(C), className, typeid(B));
    }
    void registerClass(const std::type_info& type, std::string_view className, const std::type_info& base);
    void registerSingletonClass(std::string_view name);
    void registerTableFunction(std::string_view tableName, std::string_view functionName,
                               const NativeLuaFunction& function);
    void registerClassMemberField(std::string_view className, std::string_view field, const NativeLuaFunction& getter,
                                  const NativeLuaFunction& setter);
    void registerGlobalFunction(std::string_view functionName, const NativeLuaFunction& function);

    // Typed registration (defined in luabinder.h; include it where bindings are registered).
    // C must have been registered with registerClass<C>; members may belong to a base of C.
    template<typename C, typename F>
    void bindClassMemberFunction(std::string_view name, F memberFunction);
    template<typename C, typename F>
    void bindClassStaticFunction(std::string_view name, F function);
    template<typename C, typename G, typename S>
    void bindClassMemberField(std::string_view field, G getter, S setter);
    template<typename C, typename G>
    void bindClassMemberGetter(std::string_view field, G getter);
    template<typename C, typename S>
    void bindClassMemberSetter(std::string_view field, S setter);
    template<typename F>
    void bindGlobalFunction(std::string_view name, F function);
    template<typename F>
    void bindSingletonFunction(std::string_view singleton, std::string_view name, F function);
    template<typename C, typename M>
    void bindSingletonFunction(std::string_view singleton, std::string_view name, M memberFunction, C* instance);
    template<typename C>
    const std::string& classNameOf();

    // The framework registration's entries. A class's Lua name is its native type name and
    // its Lua base the class registered for B; every entry stores one call object built by
    // luabinder::makeCall under its Lua name (a global, a singleton table field or a class
    // table field). Names are literals: zero-terminated views.
    template<typename F>
    void bindGlobal(std::string_view name, const F& function);
    // M is the member (a constant: &Class::member), bound on the singleton instance.
    template<auto M, typename C>
    void bindSingletonMethod(std::string_view global, std::string_view name, C* instance);
    template<typename C, typename B = LuaObject>
    void registerBoundClass();
    template<typename C, typename M>
    void bindMethod(std::string_view name, M memberFunction);
    template<typename C, typename F>
    void bindStatic(std::string_view name, const F& function);

    // Lua class name registered for a native type; empty when the type was never registered.
    const std::string& registeredClassName(const std::type_info& type) const;

    void pushCppFunction(const NativeLuaFunction& function);
    // Pushes the object as a userdata owning a shared pointer, with the metatable of its
    // registered class; nil for an empty pointer. An object whose class was never registered
    // is an error naming its C++ type: thrown (stdext::exception) while a native call made by
    // a script runs, so the script gets it as a Lua error; logged otherwise, and nil pushed.
    void pushObject(const LuaObjectPtr& object);
    // Pushes what object[key] gives in Lua (its script field, else its class's member) without
    // making the object's userdata, so an event nobody handles costs no allocation. False, with
    // nothing pushed, when only the object itself can answer: a property getter of that name, a
    // class not pushed before, or a class whose __index a script replaced.
    // `keyNumber`, when given, is the key's number in LuaObject's table of event names: the
    // key's strings are then taken from a table of them instead of made again.
    static constexpr uint32_t kNoKeyNumber = UINT32_MAX;
    bool pushObjectMember(const LuaObject& object, std::string_view key, uint32_t keyNumber = kNoKeyNumber);
    // Light objects: a class whose objects scripts may get as light userdata (a number, no
    // allocation in Lua) instead of a full userdata each. The light values answer through the
    // class's metatable like its full objects; `resolve` gives the object a value stands for
    // (made on demand, or null for a value that is none of the class's), `peek` the object
    // only when it already exists. One class per engine state; the values must stay below
    // 2^47 (LuaJIT's light userdata). Registered after the class itself.
    struct LightObjects
    {
        LuaObjectPtr (*resolve)(uint64_t value) = nullptr;
        LuaObject* (*peek)(uint64_t value) = nullptr;
    };
    void setLightObjectClass(std::string_view className, const LightObjects& handlers);
    // The object held by the userdata at index (or stood for by a light object); empty for
    // anything else (other libraries' userdata and other light userdata included).
    LuaObjectPtr toObject(int index);
    // Same, without touching the reference count: valid while the value stays on the stack
    // (a light object is held until the outermost native call returns).
    LuaObject* toObjectRaw(int index);
    // Whether the value at index is an object userdata made by pushObject (even if emptied) or
    // a light object that stands for an object.
    bool isObject(int index);
    LuaObjectPtr popObject();
    // The object conversion: our object userdata gives its object, nil an empty pointer (both
    // true); any other value gives false.
    bool castObject(int index, LuaObjectPtr& out);

    // ---- stack ----
    int stackSize();
    void pop(int n = 1);
    void insert(int index);
    void remove(int index);
    void clearStack() { pop(stackSize()); }
    // Pads with nil or drops values from the top until the frame holds exactly n values.
    void setStackSize(int n);
    void clearTable(int index);

    void pushNil();
    void pushBoolean(bool v);
    void pushInteger(int32_t v);
    void pushNumber(double v);
    void pushString(std::string_view v);
    void pushCString(const char* v);
    void pushValue(int index);
    int pushThread();
    void pushLightUserdata(void* p);
    void pushCFunction(LuaCFunction f, int upvalues = 0);
    void createTable(int narr, int nrec);
    void newTable();
    void* newUserdata(int size);

    bool isNil(int index);
    bool isBoolean(int index);
    bool isNumber(int index);
    bool isString(int index);
    bool isTable(int index);
    bool isFunction(int index);
    bool isCFunction(int index);
    bool isScriptFunction(int index);
    bool isUserdata(int index);
    const char* typeName(int index = -1);

    bool toBoolean(int index = -1);
    int64_t toInteger(int index = -1);
    double toNumber(int index = -1);
    // Strings and numbers (a number slot becomes its text); "" for anything else. Both forms
    // keep the whole Lua string, zero bytes included; the view lives as long as the Lua value.
    std::string toString(int index = -1);
    std::string_view toStringView(int index = -1);
    void* toUserdata(int index = -1);

    bool popBoolean();
    int64_t popInteger();
    double popNumber();
    std::string popString();
    void* popUserdata();

    void getField(const char* key, int index = -1);
    void getField(std::string_view key, int index = -1);
    void setField(const char* key, int index = -1);
    void setField(std::string_view key, int index = -1);
    void getGlobal(std::string_view key);
    void setGlobal(std::string_view key);
    void getGlobalField(std::string_view global, std::string_view field);
    void getTable(int index = -2);
    void setTable(int index = -3);
    void rawGet(int index = -2);
    void rawSet(int index = -3);
    void rawGeti(int n, int index = -1);
    void rawSeti(int n, int index = -2);
    bool next(int index = -2);
    bool getMetatable(int index = -1);
    void setMetatable(int index = -2);
    void getEnv(int index = -1);
    void setEnv(int index = -2);

    void call(int nargs = 0, int nresults = 0);
    int pcall(int nargs = 0, int nresults = 0, int errFuncIndex = 0);
    [[noreturn]] void raiseError();

    // ---- references and environments ----
    int ref();
    void unref(int ref);
    // Gives back a reference taken in engine session `session` from any thread: at once on the
    // thread that runs Lua, otherwise at the next ref() or collectGarbage() there. A reference
    // of an earlier session is void and ignored.
    void releaseRef(int ref, uint32_t session);
    void getRef(int ref);
    // Weak values: the table does not keep its values alive; a collected value reads as nil.
    // Keys come from a free list: a key is reused only after releaseWeakValue gave it back
    // (which any thread may call; the key is freed at the next store on the Lua thread).
    int storeWeakValue();
    void releaseWeakValue(int key);
    // Changes with every new state (keys and references of an earlier state are void).
    static uint32_t stateSession();
    void pushWeakValue(int key);
    int newSandboxEnvironment();
    void setThreadEnvironment(int ref);
    int getGlobalsRef() const { return m_globalsRef; }
    void pushStackFunction(int level);
    std::string sourceLocation(int level);

    // ---- global events ----
    // Raises the event `field` of the global table `global` ("onTalk" of "g_game"): calls the
    // function there (or each function of a table there, until one returns true) with args and
    // drops what it returns, leaving the stack as it was. Made off the Lua thread, the call is
    // refused with a warning and nothing runs. No handler: nothing happens. A failing handler
    // is logged and the raise ends normally.
    // With R given (callGlobalField<R>(...)) the handler's last result is returned converted to
    // R (a default R without one); a result that does not convert throws
    // LuaBadValueCastException after the results were taken off the stack.
    template<typename R = void, typename... T>
    R callGlobalField(std::string_view global, std::string_view field, const T&... args);
    // The step after the thread check: looks the handler up, calls it and leaves its results on
    // the stack; returns their count (0 when there is no handler or it failed). Timed into the
    // Lua-call statistics (type 4) as "<global>:<field>" while the statistics run.
    template<typename... T>
    int rawCallGlobalField(std::string_view global, std::string_view field, const T&... args);

    // ---- calls ----
    int safeCall(int numArgs = 0, int numRets = -1);
    // safeCall without its "Lua exception" line: the error, traceback included, is thrown
    // unreported for the caller to log in a line of its own that says what failed (a module's
    // load names the module), so that one error makes one line.
    int protectedCall(int numArgs = 0, int numRets = -1);
    // The two halves of safeCall for a function without arguments whose results are dropped
    // (the callbacks the dispatcher runs by the hundred thousand): the message handler is
    // pushed first, then the function, so nothing is moved on the stack around the call.
    // safeRun calls the function above the handler and drops its results and the handler; a
    // Lua error is logged and thrown as safeCall does.
    int pushMessageHandler();
    void safeRun(int handlerIndex);
    int callFunctionOrTable(int numArgs = 0, int numRets = -1) noexcept;
    std::string traceback(std::string_view message = {}, int level = 0);
    int nativeCallDepth() const { return m_nativeCallDepth; }
    // Protected calls into Lua made so far (pcall, safeCall, safeRun): work cached in C++ that
    // no script may change compares it to learn that a script ran meanwhile.
    uint64_t protectedCallCount() const { return m_protectedCalls; }

    // ---- scripts ----
    // Compiles text (LuaJIT bytecode only when allowBytecode) and pushes the function.
    void loadChunk(std::string_view buffer, std::string_view source, bool allowBytecode = false);
    void loadScript(const std::string& fileName);
    int runScript(const std::string& fileName);
    bool safeRunScript(const std::string& fileName);
    void loadFunction(std::string_view buffer, std::string_view source = "lua function buffer");
    void evaluateExpression(std::string_view expression, std::string_view source = "lua expression");
    void runDirectoryScripts(const std::string& directory, bool recursive = false, const std::string& contains = {});
    std::string getCurrentSourcePath(int level = 0);
    std::string sourceDirOfFunction();

    // ---- typed values (defined in luavaluecasts.h, which users of these include) ----
    // Reads the value at index as T; throws LuaBadValueCastException when it does not convert.
    template<typename T>
    T castTo(int index);
    // luavalue_cast through the engine (usable from templates declared before the overloads).
    template<typename T>
    bool luaCast(int index, T& out);
    template<typename T>
    T popValue();
    // Pushes each value with luavalue_push; returns how many Lua values were pushed.
    template<typename... T>
    int polymorphicPush(const T&... values);

    // The running state (the calling coroutine while a native function runs).
    lua_State* getLuaState() const { return L; }

    // ---- the entry of a bound call (used by the binding templates' trampolines) ----
    // Makes L the engine's state for the duration of a native call and restores it, also when
    // a Lua error unwinds through the call; objects finalised meanwhile are released when the
    // outermost native call ends.
    class NativeScope
    {
    public:
        explicit NativeScope(lua_State* L) : m_previous(instance().L)
        {
            LuaInterface& lua = instance();
            lua.L = L;
            ++lua.m_nativeCallDepth;
        }
        ~NativeScope()
        {
            LuaInterface& lua = instance();
            if (--lua.m_nativeCallDepth == 0 && s_hasDeferredReleases) [[unlikely]]
                releaseDeferred();
            lua.L = m_previous;
        }
        NativeScope(const NativeScope&) = delete;
        NativeScope& operator=(const NativeScope&) = delete;

    private:
        lua_State* m_previous;
    };
    // Called in the catch block of a native call: a Lua error unwinding through the call goes
    // on (rethrown); any other exception becomes the text of the Lua error to raise, and -1 is
    // returned.
    static int nativeCallFailed();
    // Raises the Lua error of the last failed native call; called once the call's scope ended.
    static int raiseNativeError(lua_State* L);

    // Reports a failed cast of the value at index to the native type (never returns); the type
    // text is made only here, on the failure path.
    [[noreturn]] void throwCastError(int index, const std::type_info& cppType);
    [[noreturn]] void throwCastError(int index, std::string (*cppTypeName)());

private:
    friend struct LuaInterfaceAccess;

    static LuaInterface& instance();
    [[gnu::cold]] static void releaseDeferred();
    [[gnu::cold]] void pushUnregisteredObject(const std::type_info& type);
    // safeCall and protectedCall: `report` logs the error and marks the thrown exception so.
    int handledCall(int numArgs, int numRets, bool report);
    // Whether objects finalised during native calls wait for their release.
    static inline bool s_hasDeferredReleases = false;

    // Kept first and in this order: the binding trampoline reads them on every call.
    lua_State* L = nullptr;
    int m_weakTableRef = -1;
    int m_nativeCallDepth = 0;
    int m_globalsRef = -1;
    uint64_t m_protectedCalls = 0;
};

extern LuaInterface g_lua;

inline LuaInterface& LuaInterface::instance() { return g_lua; }

// One global event in progress: the timing record and the handler lookup; the templates of
// LuaInterface only add the pushing of their arguments.
class LuaGlobalFieldCall
{
public:
    // Pushes the handler global[field] when there is one (found() then true). Global and field
    // names are used by their full length.
    LuaGlobalFieldCall(std::string_view global, std::string_view field);
    LuaGlobalFieldCall(const LuaGlobalFieldCall&) = delete;
    LuaGlobalFieldCall& operator=(const LuaGlobalFieldCall&) = delete;

    bool found() const { return m_found; }
    // Calls the handler with the numArgs values pushed after it; returns the result count.
    int call(int numArgs);

    // Logs that the event was raised off the Lua thread.
    static void refuse(std::string_view global, std::string_view field);

private:
    StatsTimer m_timer;
    bool m_found = false;
};

// Human-readable name of a native type for messages ("std::shared_ptr<UIWidget>").
std::string lua_cpp_type_name(const std::type_info& type);
