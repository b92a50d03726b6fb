#pragma once

// The binding templates: turn typed native callables (free functions, lambdas, member
// functions, singleton members) into call objects that Lua can call, registered as function
// values holding them (or wrapped in a NativeLuaFunction where one is asked for).
//
// Every closure applies the same guards: the Lua stack is forced to the callable's parameter
// count (missing arguments become nil, extra ones are dropped from the end; a callable without
// parameters leaves them where they are); arguments are converted last-first, so a cast error
// names the last bad argument; a member call on a nil
// object (nil, or an object of another class) logs a warning and returns the default result;
// a number, string, boolean or table in the object's place is a cast error; a result is
// pushed with luavalue_push (a tuple as that many results).
//
// Cost: one call body is instantiated per signature (per member type for class members), not
// per bound function; lambdas are kept as they are, without a std::function in between. The
// arguments stay on the Lua stack until the callable returns (Lua drops them with the frame),
// so views into Lua strings and the objects passed stay valid during the call.
// Include this header only in the files that register bindings. Thread: the Lua thread.

#include <cstddef>
#include <functional>
#include <new>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <lua.hpp>

#include "lua/luasignature.h"
#include "lua/luavaluecasts.h"
#include "util/demangle.h"

namespace luabinder {

// Logs "Lua warning: member function call skipped because the passed object is nil".
void warnNilObject();
// Throws when C was never registered with LuaInterface::registerClass<C>.
[[noreturn]] void throwUnregisteredClass(const std::type_info& type);

template<typename T>
using ArgType = std::remove_cvref_t<T>;

// The value a member call skipped for a missing object returns, per result type. The
// value-initialised T serves every result kind the bindings have: the records' own default
// constructors give the off-map Position (nil in Lua), the empty Rect (0, 0, 0 x 0), Size
// -1 x -1, opaque white, Light {215, 0} and the zero Outfit; enumerations give 0, containers
// are empty, objects nil. A type whose default result is not its default value specialises this.
template<typename T>
struct DefaultResult
{
    static T make() { return T{}; }
};

// The default result of R: a fresh value for value results; for reference results a reference
// to one object per type, made on first use and never changed, so every skipped call of a
// reference-returning member sees the same object.
template<typename R>
decltype(auto) default_result()
{
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (std::is_reference_v<R>) {
        using T = std::remove_cvref_t<R>;
        static T value = DefaultResult<T>::make();
        return static_cast<std::conditional_t<std::is_const_v<std::remove_reference_t<R>>, const T&, T&>>(value);
    } else {
        return DefaultResult<std::remove_cv_t<R>>::make();
    }
}

// ---- signatures ----
template<typename F>
struct CallableTraits : CallableTraits<decltype(&F::operator())>
{};
template<typename R, typename... A>
struct CallableTraits<R (*)(A...)>
{
    using result = R;
    using args = std::tuple<A...>;
    using function = std::function<R(A...)>;
};
template<typename R, typename... A>
struct CallableTraits<R (*)(A...) noexcept> : CallableTraits<R (*)(A...)>
{};
template<typename R, typename... A>
struct CallableTraits<R(A...)> : CallableTraits<R (*)(A...)>
{};
template<typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...)> : CallableTraits<R (*)(A...)>
{
    using klass = C;
};
template<typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...) const> : CallableTraits<R (C::*)(A...)>
{};
template<typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...) noexcept> : CallableTraits<R (C::*)(A...)>
{};
template<typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...) const noexcept> : CallableTraits<R (C::*)(A...)>
{};

// ---- argument unpacking ----
// Argument K (0-based) sits at stack index K + offset + 1.
template<std::size_t K, int Offset, typename Tuple>
inline void castArg([[maybe_unused]] LuaInterface* lua, Tuple& args)
{
    constexpr int index = static_cast<int>(K) + Offset + 1;
    if (!luavalue_cast(index, std::get<K>(args))) [[unlikely]]
        lua->throwCastError(index, &stdext::type_name_of<std::tuple_element_t<K, Tuple>>);
}

template<int Offset, typename Tuple, std::size_t... I>
inline void castArgs([[maybe_unused]] LuaInterface* lua, Tuple& args, std::index_sequence<I...>)
{
    constexpr std::size_t N = sizeof...(I);
    // The comma fold runs left to right: the last argument first.
    (castArg<N - 1 - I, Offset>(lua, args), ...);
}

// Passes tuple elements as the parameter wants them: lvalue references as lvalues, everything
// else moved.
template<typename P, typename T>
inline decltype(auto) passArg(T& value)
{
    if constexpr (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>)
        return (value);
    else
        return std::move(value);
}

template<typename T>
struct IsTuple : std::false_type
{};
template<typename... T>
struct IsTuple<std::tuple<T...>> : std::true_type
{};

// A result is one Lua value, except a tuple, which gives one result per element. Booleans and
// integers go straight to the state (getters are the most frequent bound calls); everything
// else through its luavalue_push.
template<typename R>
inline int pushResult(R&& result)
{
    using T = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<T, bool>) {
        lua_pushboolean(g_lua.getLuaState(), result ? 1 : 0);
        return 1;
    } else if constexpr (std::is_integral_v<T> &&
                         (sizeof(T) < sizeof(int32_t) || (sizeof(T) == sizeof(int32_t) && std::is_signed_v<T>))) {
        lua_pushinteger(g_lua.getLuaState(), static_cast<int32_t>(result));
        return 1;
    } else if constexpr (std::is_integral_v<T>) {
        // Wider integers go as numbers, as luavalue_push gives them.
        lua_pushnumber(g_lua.getLuaState(), static_cast<lua_Number>(result));
        return 1;
    } else if constexpr (IsTuple<T>::value)
        return std::apply([](const auto&... v) { return luavalue_push_all(v...); }, result);
    else
        return luavalue_push(std::forward<R>(result));
}

// The nil-object result of a method returning R, as the call bodies push it.
template<typename R>
int pushDefaultOf()
{
    return pushResult(default_result<R>());
}

// Unpacks the N arguments at stack indices Offset+1 .. Offset+N and calls f with them.
template<int Offset, typename R, typename... A, typename F, std::size_t... I>
inline R applyArgs(LuaInterface* lua, F&& f, std::index_sequence<I...> seq)
{
    std::tuple<ArgType<A>...> args;
    castArgs<Offset>(lua, args, seq);
    return f(passArg<A>(std::get<I>(args))...);
}

// The body every stored call shares: pad or trim the stack to the arity, cast the arguments,
// call, and push the result (none for void).
template<typename R, typename... A, typename F>
inline int callAndPush(LuaInterface* lua, F&& f)
{
    // Straight to the state: the arity fix-up is on every call. A callable without parameters
    // reads nothing and its results are taken from the top, so what a script passed to it
    // needs no trimming (the most frequent bound calls are getters like that).
    if constexpr (sizeof...(A) > 0)
        lua_settop(lua->getLuaState(), static_cast<int>(sizeof...(A)));
    if constexpr (std::is_void_v<R>) {
        applyArgs<0, R, A...>(lua, std::forward<F>(f), std::index_sequence_for<A...>{});
        return 0;
    } else {
        return pushResult(applyArgs<0, R, A...>(lua, std::forward<F>(f), std::index_sequence_for<A...>{}));
    }
}

// ---- the stored call bodies, one instantiation per signature ----
template<typename R, typename... A>
struct FunctionCall
{
    R (*fn)(A...);
    int operator()(LuaInterface* lua) const { return callAndPush<R, A...>(lua, fn); }
};

// A lambda or other function object, kept as it is: no std::function between the closure
// and the call.
template<typename L, typename R, typename... A>
struct LambdaCall
{
    L fn;
    int operator()(LuaInterface* lua) const { return callAndPush<R, A...>(lua, fn); }
};

template<typename R, typename... A>
struct StdFunctionCall
{
    std::function<R(A...)> fn;
    int operator()(LuaInterface* lua) const { return callAndPush<R, A...>(lua, fn); }
};

// Object first (stack index 1), then the member's parameters; the object is converted last.
// One body per bound member type (class and member signature). The closure holds only the
// member pointer, so it fits in std::function's own storage and a call reaches the member
// without further indirection: this is the path of every method call from Lua.
template<typename C, typename M, typename R, typename... P>
struct MemberCall
{
    M mf;

    int operator()(LuaInterface* lua) const
    {
        // Straight to the state (this header is for binding files only, so lua.h may be seen
        // here): the arity fix-up is on every method call. A member without parameters reads
        // only the object, where nothing passed reads as nil: no fix-up.
        if constexpr (sizeof...(P) > 0)
            lua_settop(lua->getLuaState(), static_cast<int>(sizeof...(P)) + 1);
        std::tuple<ArgType<P>...> args;
        castArgs<1>(lua, args, std::index_sequence_for<P...>{});
        // The object userdata stays on the stack through the call, and the engine defers the
        // release of objects finalised during native calls, so a raw pointer is safe here.
        LuaObject* raw = lua->toObjectRaw(1);
        C* object = nullptr;
        if (raw) [[likely]] {
            if (typeid(*raw) == typeid(C)) [[likely]]
                object = static_cast<C*>(raw);
            else
                object = dynamic_cast<C*>(raw);
        } else if (lua_type(lua->getLuaState(), 1) > LUA_TNIL && !lua->isObject(1)) [[unlikely]] {
            lua->throwCastError(1, &stdext::type_name_of<std::shared_ptr<C>>);
        }
        if (!object) [[unlikely]] {
            warnNilObject();
            if constexpr (std::is_void_v<R>)
                return 0;
            else
                return pushResult(default_result<R>());
        }
        return std::apply(
            [&](ArgType<P>&... unpacked) {
                if constexpr (std::is_void_v<R>) {
                    (object->*mf)(passArg<P>(unpacked)...);
                    return 0;
                } else {
                    return pushResult((object->*mf)(passArg<P>(unpacked)...));
                }
            },
            args);
    }
};

template<typename C, typename M, typename R, typename... A>
struct SingletonCall
{
    M mf;
    C* instance;
    int operator()(LuaInterface* lua) const
    {
        return callAndPush<R, A...>(lua, [this](A... args) -> R { return (instance->*mf)(std::forward<A>(args)...); });
    }
};

// A singleton member named at compile time. Its Lua function has no upvalue: the instance is a
// static of the entry (one per member) and the member is called directly, so a getter costs
// what a hand-written lua_CFunction costs plus the engine's call scope. The call scope stays:
// the member may log (a trace line carries the script's traceback) or call back into Lua.
template<auto M, typename C, typename R, typename... A>
struct SingletonEntry
{
    static inline C* instance = nullptr;
    static inline uint32_t session = 0; // engine session in which instance was bound

    // The call with its state scope; -1 when it failed (the error text is kept).
    static int body(lua_State* L)
    {
        LuaInterface::NativeScope scope(L);
        try {
            return callAndPush<R, A...>(&g_lua,
                                        [](A... args) -> R { return (instance->*M)(std::forward<A>(args)...); });
        } catch (...) {
            return LuaInterface::nativeCallFailed();
        }
    }
    static int trampoline(lua_State* L)
    {
        const int rets = body(L);
        if (rets < 0) [[unlikely]]
            return LuaInterface::raiseNativeError(L); // no C++ object of the call is alive here
        return rets;
    }
};

template<auto M, typename Tuple>
struct SingletonEntryOf;
template<auto M, typename... A>
struct SingletonEntryOf<M, std::tuple<A...>>
{
    using T = CallableTraits<decltype(M)>;
    using type = SingletonEntry<M, typename T::klass, typename T::result, A...>;
    static constexpr const Signature* signature = &SignatureOf<typename T::result, A...>::value;
};

template<typename C, typename M, typename R, typename Tuple>
struct MemberCallOf;
template<typename C, typename M, typename R, typename... A>
struct MemberCallOf<C, M, R, std::tuple<A...>>
{
    using type = MemberCall<C, M, R, A...>;
    using singleton = SingletonCall<C, M, R, A...>;

    static NativeLuaFunction make(M mf) { return type{mf}; }
};
template<typename R, typename Tuple>
struct FunctionCallOf;
template<typename R, typename... A>
struct FunctionCallOf<R, std::tuple<A...>>
{
    using pointer = FunctionCall<R, A...>;
    using function = StdFunctionCall<R, A...>;
    template<typename L>
    using lambda = LambdaCall<L, R, A...>;
};

template<typename T>
struct IsStdFunction : std::false_type
{};
template<typename R, typename... A>
struct IsStdFunction<std::function<R(A...)>> : std::true_type
{};

// The raw form: a member that reads its arguments from the stack itself. The object (stack
// index 1) is taken off the stack first, so the member finds its own arguments from index 1.
// Without an object (nil, or an object of another class) the member is not called: the
// nil-object warning is logged and the call returns no results.
template<typename C>
struct RawMemberCall
{
    int (C::*mf)(LuaInterface*);
    int operator()(LuaInterface* lua) const
    {
        // No argument at all counts as a nil object, as for the typed members.
        if (lua->stackSize() == 0) {
            warnNilObject();
            return 0;
        }
        const std::shared_ptr<C> object = lua->castTo<std::shared_ptr<C>>(1);
        lua->remove(1);
        if (!object) {
            warnNilObject();
            return 0;
        }
        return ((*object).*mf)(lua);
    }
};

// ---- the concrete callables ----

// Any callable as the call object that serves it. One that already has the NativeLuaFunction
// form (takes the engine, returns its result count) is kept unchanged.
template<typename F>
auto makeCall(F f)
{
    using D = std::decay_t<F>;
    if constexpr (std::is_invocable_r_v<int, D&, LuaInterface*> && !std::is_invocable_v<D&>) {
        return D(std::move(f));
    } else if constexpr (std::is_pointer_v<D> && std::is_function_v<std::remove_pointer_t<D>>) {
        using T = CallableTraits<D>;
        return typename FunctionCallOf<typename T::result, typename T::args>::pointer{f};
    } else if constexpr (IsStdFunction<D>::value) {
        using T = CallableTraits<D>;
        return typename FunctionCallOf<typename T::result, typename T::args>::function{std::move(f)};
    } else {
        using T = CallableTraits<D>;
        return typename FunctionCallOf<typename T::result, typename T::args>::template lambda<D>{std::move(f)};
    }
}

template<typename C, typename M>
auto makeMemCall(M mf)
{
    if constexpr (std::is_same_v<M, int (C::*)(LuaInterface*)>) {
        return RawMemberCall<C>{mf};
    } else {
        using T = CallableTraits<M>;
        return typename MemberCallOf<C, M, typename T::result, typename T::args>::type{mf};
    }
}

template<typename C, typename M>
auto makeSingletonCall(M mf, C* instance)
{
    using T = CallableTraits<M>;
    return typename MemberCallOf<C, M, typename T::result, typename T::args>::singleton{mf, instance};
}

// ---- what a call object tells the recorder ----
template<typename F>
struct CallSignature
{
    static constexpr const Signature* value = nullptr; // a NativeLuaFunction-form callable
    static constexpr bool method = false;
};
template<typename R, typename... A>
struct CallSignature<FunctionCall<R, A...>>
{
    static constexpr const Signature* value = &SignatureOf<R, A...>::value;
    static constexpr bool method = false;
};
template<typename L, typename R, typename... A>
struct CallSignature<LambdaCall<L, R, A...>> : CallSignature<FunctionCall<R, A...>>
{};
template<typename R, typename... A>
struct CallSignature<StdFunctionCall<R, A...>> : CallSignature<FunctionCall<R, A...>>
{};
template<typename C, typename M, typename R, typename... A>
struct CallSignature<SingletonCall<C, M, R, A...>> : CallSignature<FunctionCall<R, A...>>
{};
template<typename C, typename M, typename R, typename... P>
struct CallSignature<MemberCall<C, M, R, P...>>
{
    static constexpr const Signature* value = &SignatureOf<R, P...>::value;
    static constexpr bool method = true;
};
template<typename C>
struct CallSignature<RawMemberCall<C>>
{
    static constexpr const Signature* value = nullptr;
    static constexpr bool method = true;
};

// Kept out of line: only the reference generator sets a recorder.
template<typename F>
[[gnu::cold, gnu::noinline]] void recordCall(std::string_view table, std::string_view name)
{
    g_bindingRecorder->onFunction({table, name, CallSignature<F>::method, CallSignature<F>::value});
}

// ---- function values that hold their call object ----
// The registered functions are C closures whose one upvalue is a userdata holding the call
// object itself; the trampoline made for its type calls it directly, so a call from Lua
// passes no std::function and no shared entry function on its way to the bound body.
// `alive` guards against a finaliser called twice (scripts can reach it through the debug
// library); call objects with nothing to destroy get no finaliser at all.
template<typename F>
struct DirectBox
{
    F call;
    bool alive;
};

template<typename F>
int directFinalizer(lua_State* L)
{
    auto* box = static_cast<DirectBox<F>*>(lua_touserdata(L, 1));
    if (box && lua_objlen(L, 1) == sizeof(DirectBox<F>) && box->alive) {
        box->alive = false;
        box->call.~F();
    }
    return 0;
}

// The native call with its state scope; -1 when it failed (the error text is kept).
template<typename F>
inline int directCall(lua_State* L)
{
    auto* box = static_cast<DirectBox<F>*>(lua_touserdata(L, lua_upvalueindex(1)));
    LuaInterface::NativeScope scope(L);
    try {
        if (!box || !box->alive) [[unlikely]]
            throw std::bad_function_call();
        return box->call(&g_lua);
    } catch (...) {
        return LuaInterface::nativeCallFailed();
    }
}

template<typename F>
int directTrampoline(lua_State* L)
{
    const int rets = directCall<F>(L);
    if (rets < 0) [[unlikely]]
        return LuaInterface::raiseNativeError(L); // no C++ object of the call is alive here
    return rets;
}

// Pushes the function value serving `call`.
template<typename F>
void pushDirect(F call)
{
    lua_State* L = g_lua.getLuaState();
    void* memory = lua_newuserdata(L, sizeof(DirectBox<F>));
    new (memory) DirectBox<F>{std::move(call), true};
    if constexpr (!std::is_trivially_destructible_v<F>) {
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, &directFinalizer<F>);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
    }
    lua_pushcclosure(L, &directTrampoline<F>, 1);
}

// Stores `call` as the function table[name] (a global table).
template<typename F>
void registerDirect(std::string_view table, std::string_view name, F call)
{
    if (g_bindingRecorder) [[unlikely]]
        recordCall<F>(table, name);
    g_lua.getGlobal(table);
    pushDirect(std::move(call));
    g_lua.setField(name, -2);
    g_lua.pop(1);
}

// Stores a function without upvalues as table[name] (a global table); `signature` is what the
// recorder is told.
void registerStatic(std::string_view table, std::string_view name, LuaCFunction function, const Signature* signature);

// Stores `call` as the global function name.
template<typename F>
void registerDirectGlobal(std::string_view name, F call)
{
    if (g_bindingRecorder) [[unlikely]]
        recordCall<F>({}, name);
    pushDirect(std::move(call));
    g_lua.setGlobal(name);
}

// ---- public builders ----

// A typed std::function in, a Lua-callable closure out.
template<typename R, typename... A>
NativeLuaFunction bind_fun_specializer(std::function<R(A...)> f)
{
    return StdFunctionCall<R, A...>{std::move(f)};
}

// Any callable as a NativeLuaFunction (see makeCall).
template<typename F>
NativeLuaFunction bind_fun(F f)
{
    return NativeLuaFunction(makeCall(std::move(f)));
}

// A member function of C (or of a base of C) called on the object passed first; a member
// taking the engine and returning its result count is bound in the raw form.
template<typename C, typename M>
NativeLuaFunction bind_mem_fun(M mf)
{
    return NativeLuaFunction(makeMemCall<C>(mf));
}
template<typename M>
NativeLuaFunction bind_mem_fun(M mf)
{
    return bind_mem_fun<typename CallableTraits<M>::klass>(mf);
}

// A member function called on a fixed instance (a singleton); no object argument.
template<typename C, typename M>
NativeLuaFunction bind_singleton_mem_fun(M mf, C* instance)
{
    return NativeLuaFunction(makeSingletonCall(mf, instance));
}

// The typed-function forms of the builders above.
template<typename C, typename M, typename R, typename Tuple>
struct MemFuncMaker;
template<typename C, typename M, typename R, typename... A>
struct MemFuncMaker<C, M, R, std::tuple<A...>>
{
    static std::function<R(const std::shared_ptr<C>&, A...)> member(M mf)
    {
        return [mf](const std::shared_ptr<C>& object, A... args) -> R {
            if (!object) {
                warnNilObject();
                return default_result<R>();
            }
            return ((*object).*mf)(std::forward<A>(args)...);
        };
    }
    static std::function<R(A...)> singleton(M mf, C* instance)
    {
        return [mf, instance](A... args) -> R { return (instance->*mf)(std::forward<A>(args)...); };
    }
};

template<typename M>
auto make_mem_func(M mf)
{
    using T = CallableTraits<M>;
    return MemFuncMaker<typename T::klass, M, typename T::result, typename T::args>::member(mf);
}

template<typename M, typename C>
auto make_mem_func_singleton(M mf, C* instance)
{
    using T = CallableTraits<M>;
    return MemFuncMaker<C, M, typename T::result, typename T::args>::singleton(mf, instance);
}

} // namespace luabinder

// ---- registration helpers of LuaInterface ----

template<typename C>
const std::string& LuaInterface::classNameOf()
{
    const std::string& name = registeredClassName(typeid(C));
    if (name.empty())
        luabinder::throwUnregisteredClass(typeid(C));
    return name;
}

// Registration runs once: kept out of line so a registration function with hundreds of
// entries stays a list of calls instead of hundreds of inlined closure constructions.
template<typename C, typename F>
[[gnu::noinline]] void LuaInterface::bindClassMemberFunction(std::string_view name, F mf)
{
    luabinder::registerDirect(classNameOf<C>(), name, luabinder::makeMemCall<C>(mf));
}

template<typename C, typename F>
void LuaInterface::bindClassStaticFunction(std::string_view name, F f)
{
    luabinder::registerDirect(classNameOf<C>(), name, luabinder::makeCall(std::move(f)));
}

template<typename C, typename G, typename S>
void LuaInterface::bindClassMemberField(std::string_view field, G getter, S setter)
{
    registerClassMemberField(classNameOf<C>(), field, luabinder::bind_mem_fun<C>(getter),
                             luabinder::bind_mem_fun<C>(setter));
}

template<typename C, typename G>
void LuaInterface::bindClassMemberGetter(std::string_view field, G getter)
{
    registerClassMemberField(classNameOf<C>(), field, luabinder::bind_mem_fun<C>(getter), {});
}

template<typename C, typename S>
void LuaInterface::bindClassMemberSetter(std::string_view field, S setter)
{
    registerClassMemberField(classNameOf<C>(), field, {}, luabinder::bind_mem_fun<C>(setter));
}

template<typename F>
void LuaInterface::bindGlobalFunction(std::string_view name, F f)
{
    luabinder::registerDirectGlobal(name, luabinder::makeCall(std::move(f)));
}

template<typename F>
void LuaInterface::bindSingletonFunction(std::string_view singleton, std::string_view name, F f)
{
    luabinder::registerDirect(singleton, name, luabinder::makeCall(std::move(f)));
}

template<typename C, typename M>
void LuaInterface::bindSingletonFunction(std::string_view singleton, std::string_view name, M mf, C* instance)
{
    luabinder::registerDirect(singleton, name, luabinder::makeSingletonCall(mf, instance));
}

template<typename F>
[[gnu::noinline]] void LuaInterface::bindGlobal(std::string_view name, const F& f)
{
    luabinder::registerDirectGlobal(name, luabinder::makeCall(f));
}

template<auto M, typename C>
[[gnu::noinline]] void LuaInterface::bindSingletonMethod(std::string_view global, std::string_view name, C* instance)
{
    using Traits = luabinder::CallableTraits<decltype(M)>;
    // A member with parameters shares one body per signature: its argument casts outweigh the
    // call itself, and a body per member would cost compile time.
    if constexpr (std::tuple_size_v < typename Traits::args >> 0) {
        luabinder::registerDirect(global, name, luabinder::makeSingletonCall(M, instance));
    } else {
        using Of = luabinder::SingletonEntryOf<M, typename Traits::args>;
        using Entry = typename Of::type;
        // The same member bound on a second instance in one engine session keeps its instance
        // in its function value instead.
        if (Entry::instance && Entry::session == stateSession() && Entry::instance != instance) {
            luabinder::registerDirect(global, name, luabinder::makeSingletonCall(M, instance));
            return;
        }
        Entry::instance = instance;
        Entry::session = stateSession();
        luabinder::registerStatic(global, name, &Entry::trampoline, Of::signature);
    }
}

template<typename C, typename B>
void LuaInterface::registerBoundClass()
{
    registerClass(typeid(C), stdext::class_name(typeid(C)), typeid(B));
}

template<typename C, typename M>
void LuaInterface::bindMethod(std::string_view name, M mf)
{
    bindClassMemberFunction<C>(name, mf);
}

template<typename C, typename F>
[[gnu::noinline]] void LuaInterface::bindStatic(std::string_view name, const F& f)
{
    luabinder::registerDirect(classNameOf<C>(), name, luabinder::makeCall(f));
}
