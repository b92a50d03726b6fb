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

#include "lua/luavaluecasts.h"
#include "util/demangle.h"

namespace luabinder {

// Logs "Lua warning: member function call skipped because the passed object is nil".
void warn_nil_object();
// Throws when C was never registered with LuaInterface::registerClass<C>.
[[noreturn]] void throw_unregistered_class(const std::type_info& type);

template<typename T>
using arg_t = std::remove_cvref_t<T>;

// The value a skipped member call returns: the value-initialised result.
template<typename R>
R default_result()
{
    if constexpr (!std::is_void_v<R>)
        return R{};
}

// ---- signatures ----
template<typename F>
struct callable_traits : callable_traits<decltype(&F::operator())>
{};
template<typename R, typename... A>
struct callable_traits<R (*)(A...)>
{
    using result = R;
    using args = std::tuple<A...>;
    using function = std::function<R(A...)>;
};
template<typename R, typename... A>
struct callable_traits<R (*)(A...) noexcept> : callable_traits<R (*)(A...)>
{};
template<typename R, typename... A>
struct callable_traits<R(A...)> : callable_traits<R (*)(A...)>
{};
template<typename C, typename R, typename... A>
struct callable_traits<R (C::*)(A...)> : callable_traits<R (*)(A...)>
{
    using klass = C;
};
template<typename C, typename R, typename... A>
struct callable_traits<R (C::*)(A...) const> : callable_traits<R (C::*)(A...)>
{};
template<typename C, typename R, typename... A>
struct callable_traits<R (C::*)(A...) noexcept> : callable_traits<R (C::*)(A...)>
{};
template<typename C, typename R, typename... A>
struct callable_traits<R (C::*)(A...) const noexcept> : callable_traits<R (C::*)(A...)>
{};

// ---- argument unpacking ----
// Argument K (0-based) sits at stack index K + offset + 1.
template<std::size_t K, int Offset, typename Tuple>
inline void cast_arg([[maybe_unused]] LuaInterface* lua, Tuple& args)
{
    constexpr int index = static_cast<int>(K) + Offset + 1;
    if (!luavalue_cast(index, std::get<K>(args))) [[unlikely]]
        lua->throwCastError(index, &stdext::type_name_of<std::tuple_element_t<K, Tuple>>);
}

template<int Offset, typename Tuple, std::size_t... I>
inline void cast_args([[maybe_unused]] LuaInterface* lua, Tuple& args, std::index_sequence<I...>)
{
    constexpr std::size_t N = sizeof...(I);
    // The comma fold runs left to right: the last argument first.
    (cast_arg<N - 1 - I, Offset>(lua, args), ...);
}

// Passes tuple elements as the parameter wants them: lvalue references as lvalues, everything
// else moved.
template<typename P, typename T>
inline decltype(auto) pass_arg(T& value)
{
    if constexpr (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>)
        return (value);
    else
        return std::move(value);
}

template<typename T>
struct is_tuple : std::false_type
{};
template<typename... T>
struct is_tuple<std::tuple<T...>> : std::true_type
{};

// A result is one Lua value, except a tuple, which gives one result per element. Booleans and
// integers go straight to the state (getters are the most frequent bound calls); everything
// else through its luavalue_push.
template<typename R>
inline int push_result(R&& result)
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
    } else if constexpr (is_tuple<T>::value)
        return std::apply([](const auto&... v) { return luavalue_push_all(v...); }, result);
    else
        return luavalue_push(std::forward<R>(result));
}

// Unpacks the N arguments at stack indices Offset+1 .. Offset+N and calls f with them.
template<int Offset, typename R, typename... A, typename F, std::size_t... I>
inline R apply_args(LuaInterface* lua, F&& f, std::index_sequence<I...> seq)
{
    std::tuple<arg_t<A>...> args;
    cast_args<Offset>(lua, args, seq);
    return f(pass_arg<A>(std::get<I>(args))...);
}

// The body every stored call shares: pad or trim the stack to the arity, cast the arguments,
// call, and push the result (none for void).
template<typename R, typename... A, typename F>
inline int call_and_push(LuaInterface* lua, F&& f)
{
    // Straight to the state: the arity fix-up is on every call. A callable without parameters
    // reads nothing and its results are taken from the top, so what a script passed to it
    // needs no trimming (the most frequent bound calls are getters like that).
    if constexpr (sizeof...(A) > 0)
        lua_settop(lua->getLuaState(), static_cast<int>(sizeof...(A)));
    if constexpr (std::is_void_v<R>) {
        apply_args<0, R, A...>(lua, std::forward<F>(f), std::index_sequence_for<A...>{});
        return 0;
    } else {
        return push_result(apply_args<0, R, A...>(lua, std::forward<F>(f), std::index_sequence_for<A...>{}));
    }
}

// ---- the stored call bodies, one instantiation per signature ----
template<typename R, typename... A>
struct FunctionCall
{
    R (*fn)(A...);
    int operator()(LuaInterface* lua) const
    {
        return call_and_push<R, A...>(lua, fn);
    }
};

// A lambda or other function object, kept as it is: no std::function between the closure
// and the call.
template<typename L, typename R, typename... A>
struct LambdaCall
{
    L fn;
    int operator()(LuaInterface* lua) const
    {
        return call_and_push<R, A...>(lua, fn);
    }
};

template<typename R, typename... A>
struct StdFunctionCall
{
    std::function<R(A...)> fn;
    int operator()(LuaInterface* lua) const
    {
        return call_and_push<R, A...>(lua, fn);
    }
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
        std::tuple<arg_t<P>...> args;
        cast_args<1>(lua, args, std::index_sequence_for<P...>{});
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
            warn_nil_object();
            if constexpr (std::is_void_v<R>)
                return 0;
            else
                return push_result(default_result<arg_t<R>>());
        }
        return std::apply(
            [&](arg_t<P>&... unpacked) {
                if constexpr (std::is_void_v<R>) {
                    (object->*mf)(pass_arg<P>(unpacked)...);
                    return 0;
                } else {
                    return push_result((object->*mf)(pass_arg<P>(unpacked)...));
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
        return call_and_push<R, A...>(
            lua, [this](A... args) -> R { return (instance->*mf)(std::forward<A>(args)...); });
    }
};

template<typename C, typename M, typename R, typename Tuple>
struct member_call_of;
template<typename C, typename M, typename R, typename... A>
struct member_call_of<C, M, R, std::tuple<A...>>
{
    using type = MemberCall<C, M, R, A...>;
    using singleton = SingletonCall<C, M, R, A...>;

    static NativeLuaFunction make(M mf) { return type{mf}; }
};
template<typename R, typename Tuple>
struct function_call_of;
template<typename R, typename... A>
struct function_call_of<R, std::tuple<A...>>
{
    using pointer = FunctionCall<R, A...>;
    using function = StdFunctionCall<R, A...>;
    template<typename L>
    using lambda = LambdaCall<L, R, A...>;
};

template<typename T>
struct is_std_function : std::false_type
{};
template<typename R, typename... A>
struct is_std_function<std::function<R(A...)>> : std::true_type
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
            warn_nil_object();
            return 0;
        }
        const std::shared_ptr<C> object = lua->castTo<std::shared_ptr<C>>(1);
        lua->remove(1);
        if (!object) {
            warn_nil_object();
            return 0;
        }
        return ((*object).*mf)(lua);
    }
};

// ---- the concrete callables ----

// Any callable as the call object that serves it. One that already has the NativeLuaFunction
// form (takes the engine, returns its result count) is kept unchanged.
template<typename F>
auto make_call(F f)
{
    using D = std::decay_t<F>;
    if constexpr (std::is_invocable_r_v<int, D&, LuaInterface*> && !std::is_invocable_v<D&>) {
        return D(std::move(f));
    } else if constexpr (std::is_pointer_v<D> && std::is_function_v<std::remove_pointer_t<D>>) {
        using T = callable_traits<D>;
        return typename function_call_of<typename T::result, typename T::args>::pointer{f};
    } else if constexpr (is_std_function<D>::value) {
        using T = callable_traits<D>;
        return typename function_call_of<typename T::result, typename T::args>::function{std::move(f)};
    } else {
        using T = callable_traits<D>;
        return typename function_call_of<typename T::result, typename T::args>::template lambda<D>{std::move(f)};
    }
}

template<typename C, typename M>
auto make_mem_call(M mf)
{
    if constexpr (std::is_same_v<M, int (C::*)(LuaInterface*)>) {
        return RawMemberCall<C>{mf};
    } else {
        using T = callable_traits<M>;
        return typename member_call_of<C, M, typename T::result, typename T::args>::type{mf};
    }
}

template<typename C, typename M>
auto make_singleton_call(M mf, C* instance)
{
    using T = callable_traits<M>;
    return typename member_call_of<C, M, typename T::result, typename T::args>::singleton{mf, instance};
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
int direct_finalizer(lua_State* L)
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
inline int direct_call(lua_State* L)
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
int direct_trampoline(lua_State* L)
{
    const int rets = direct_call<F>(L);
    if (rets < 0) [[unlikely]]
        return LuaInterface::raiseNativeError(L); // no C++ object of the call is alive here
    return rets;
}

// Pushes the function value serving `call`.
template<typename F>
void push_direct(F call)
{
    lua_State* L = g_lua.getLuaState();
    void* memory = lua_newuserdata(L, sizeof(DirectBox<F>));
    new (memory) DirectBox<F>{std::move(call), true};
    if constexpr (!std::is_trivially_destructible_v<F>) {
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, &direct_finalizer<F>);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
    }
    lua_pushcclosure(L, &direct_trampoline<F>, 1);
}

// Stores `call` as the function table[name] (a global table).
template<typename F>
void register_direct(std::string_view table, std::string_view name, F call)
{
    g_lua.getGlobal(table);
    push_direct(std::move(call));
    g_lua.setField(name, -2);
    g_lua.pop(1);
}

// Stores `call` as the global function name.
template<typename F>
void register_direct_global(std::string_view name, F call)
{
    push_direct(std::move(call));
    g_lua.setGlobal(name);
}

// ---- public builders ----

// A typed std::function in, a Lua-callable closure out.
template<typename R, typename... A>
NativeLuaFunction bind_fun_specializer(std::function<R(A...)> f)
{
    return StdFunctionCall<R, A...>{std::move(f)};
}

// Any callable as a NativeLuaFunction (see make_call).
template<typename F>
NativeLuaFunction bind_fun(F f)
{
    return NativeLuaFunction(make_call(std::move(f)));
}

// A member function of C (or of a base of C) called on the object passed first; a member
// taking the engine and returning its result count is bound in the raw form.
template<typename C, typename M>
NativeLuaFunction bind_mem_fun(M mf)
{
    return NativeLuaFunction(make_mem_call<C>(mf));
}
template<typename M>
NativeLuaFunction bind_mem_fun(M mf)
{
    return bind_mem_fun<typename callable_traits<M>::klass>(mf);
}

// A member function called on a fixed instance (a singleton); no object argument.
template<typename C, typename M>
NativeLuaFunction bind_singleton_mem_fun(M mf, C* instance)
{
    return NativeLuaFunction(make_singleton_call(mf, instance));
}

// The typed-function forms of the builders above.
template<typename C, typename M, typename R, typename Tuple>
struct mem_func_maker;
template<typename C, typename M, typename R, typename... A>
struct mem_func_maker<C, M, R, std::tuple<A...>>
{
    static std::function<R(const std::shared_ptr<C>&, A...)> member(M mf)
    {
        return [mf](const std::shared_ptr<C>& object, A... args) -> R {
            if (!object) {
                warn_nil_object();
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
    using T = callable_traits<M>;
    return mem_func_maker<typename T::klass, M, typename T::result, typename T::args>::member(mf);
}

template<typename M, typename C>
auto make_mem_func_singleton(M mf, C* instance)
{
    using T = callable_traits<M>;
    return mem_func_maker<C, M, typename T::result, typename T::args>::singleton(mf, instance);
}

} // namespace luabinder

// ---- registration helpers of LuaInterface ----

template<typename C>
const std::string& LuaInterface::classNameOf()
{
    const std::string& name = registeredClassName(typeid(C));
    if (name.empty())
        luabinder::throw_unregistered_class(typeid(C));
    return name;
}

// Registration runs once: kept out of line so a registration function with hundreds of
// entries stays a list of calls instead of hundreds of inlined closure constructions.
template<typename C, typename F>
[[gnu::noinline]] void LuaInterface::bindClassMemberFunction(std::string_view name, F mf)
{
    luabinder::register_direct(classNameOf<C>(), name, luabinder::make_mem_call<C>(mf));
}

template<typename C, typename F>
void LuaInterface::bindClassStaticFunction(std::string_view name, F f)
{
    luabinder::register_direct(classNameOf<C>(), name, luabinder::make_call(std::move(f)));
}

template<typename C, typename G, typename S>
void LuaInterface::bindClassMemberField(std::string_view field, G getter, S setter)
{
    registerClassMemberField(classNameOf<C>(), field, luabinder::bind_mem_fun<C>(getter), luabinder::bind_mem_fun<C>(setter));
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
    luabinder::register_direct_global(name, luabinder::make_call(std::move(f)));
}

template<typename F>
void LuaInterface::bindSingletonFunction(std::string_view singleton, std::string_view name, F f)
{
    luabinder::register_direct(singleton, name, luabinder::make_call(std::move(f)));
}

template<typename C, typename M>
void LuaInterface::bindSingletonFunction(std::string_view singleton, std::string_view name, M mf, C* instance)
{
    luabinder::register_direct(singleton, name, luabinder::make_singleton_call(mf, instance));
}

template<typename F>
[[gnu::noinline]] void LuaInterface::bindGlobal(std::string_view name, const F& f)
{
    luabinder::register_direct_global(name, luabinder::make_call(f));
}

template<typename C, typename M>
[[gnu::noinline]] void LuaInterface::bindSingletonMethod(std::string_view global, std::string_view name, M mf,
                                                         C* instance)
{
    luabinder::register_direct(global, name, luabinder::make_singleton_call(mf, instance));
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
    luabinder::register_direct(classNameOf<C>(), name, luabinder::make_call(f));
}
