#pragma once

// The conversions of every value that crosses between native code and Lua: luavalue_push puts
// one native value on the stack (a tuple puts one value per element) and returns how many it
// pushed; luavalue_cast reads the value at a stack index into a native variable and returns
// false when it has no conversion (it never throws and leaves the stack as it found it, except
// that reading a number as a string turns that slot into the string, as Lua does).
// A subsystem with a script-visible value type adds its own pair of overloads.
// Thread: the Lua thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lua/luafunctionref.h"
#include "lua/luaobject.h"
#include "platform/os/platform.h"
#include "util/geometry.h"

class Color;
class LUMLNode;
using LUMLNodePtr = std::shared_ptr<LUMLNode>;

namespace luabinder {
// Script-visible classes: shared pointers to them travel as object userdata.
template<typename T>
struct is_lua_object : std::is_base_of<LuaObject, T>
{};
template<>
struct is_lua_object<LUMLNode> : std::false_type
{};
template<typename T>
inline constexpr bool is_lua_object_v = is_lua_object<std::remove_cv_t<T>>::value;

template<typename T>
inline constexpr bool is_lua_integer_v = (std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>;

// Hash maps other than std::unordered_map (Abseil's flat and node maps) are recognised by their
// member types, so this header needs none of their headers.
template<typename M>
concept foreign_hash_map = requires
{
    typename M::key_type;
    typename M::mapped_type;
    typename M::hasher;
    typename M::key_equal;
}
&&!std::is_same_v<M, std::unordered_map<typename M::key_type, typename M::mapped_type, typename M::hasher,
                                        typename M::key_equal, typename M::allocator_type>>;
} // namespace luabinder

template<typename... T>
int luavalue_push_all(const T&... values);

// The container and tuple pushes, declared before the bodies that nest them (a vector of
// vectors, a vector of tuples, a map of vectors).
template<typename T, typename A>
int luavalue_push(const std::vector<T, A>& v);
template<typename T, typename A>
int luavalue_push(const std::deque<T, A>& v);
template<typename T, typename A>
int luavalue_push(const std::list<T, A>& v);
template<typename T, typename C, typename A>
int luavalue_push(const std::set<T, C, A>& v);
template<typename K, typename V, typename C, typename A>
int luavalue_push(const std::map<K, V, C, A>& m);
template<typename K, typename V, typename H, typename E, typename A>
int luavalue_push(const std::unordered_map<K, V, H, E, A>& m);
template<typename M>
    requires luabinder::foreign_hash_map<M>
int luavalue_push(const M& m);
template<typename... T>
int luavalue_push(const std::tuple<T...>& t);
template<typename T, typename A>
bool luavalue_cast(int index, std::vector<T, A>& v);
template<typename T, typename A>
bool luavalue_cast(int index, std::deque<T, A>& v);
template<typename T, typename A>
bool luavalue_cast(int index, std::list<T, A>& v);
template<typename T, typename C, typename A>
bool luavalue_cast(int index, std::set<T, C, A>& v);
template<typename K, typename V, typename C, typename A>
bool luavalue_cast(int index, std::map<K, V, C, A>& m);
template<typename K, typename V, typename H, typename E, typename A>
bool luavalue_cast(int index, std::unordered_map<K, V, H, E, A>& m);
template<typename M>
    requires luabinder::foreign_hash_map<M>
bool luavalue_cast(int index, M& m);

// ---- booleans ----
inline int luavalue_push(bool v)
{
    g_lua.pushBoolean(v);
    return 1;
}
inline bool luavalue_cast(int index, bool& v)
{
    v = g_lua.toBoolean(index);
    return true;
}

// ---- numbers ----
// Integers: a number or numeric string truncated toward zero, then reduced to the target's
// low bits (300 into a uint8_t gives 44); nil gives 0; anything else fails.
bool luavalue_cast_integer(int index, int64_t& v);
// Floating point: a number or numeric string; nil gives 0.0; anything else fails.
bool luavalue_cast_number(int index, double& v);
// Whole numbers 0..2^53 only (larger values cannot be told apart in a Lua number).
bool luavalue_cast_uint64(int index, uint64_t& v);
int luavalue_push(double v);
inline int luavalue_push(float v) { return luavalue_push(static_cast<double>(v)); }
inline bool luavalue_cast(int index, double& v) { return luavalue_cast_number(index, v); }
inline bool luavalue_cast(int index, float& v)
{
    double d = 0;
    const bool ok = luavalue_cast_number(index, d);
    v = static_cast<float>(d);
    return ok;
}

template<typename T>
    requires luabinder::is_lua_integer_v<T>
int luavalue_push(T v)
{
    if constexpr (std::is_enum_v<T>) {
        return luavalue_push(static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (sizeof(T) < sizeof(int32_t) || (sizeof(T) == sizeof(int32_t) && std::is_signed_v<T>)) {
        g_lua.pushInteger(static_cast<int32_t>(v));
        return 1;
    } else {
        g_lua.pushNumber(static_cast<double>(v));
        return 1;
    }
}

template<typename T>
    requires luabinder::is_lua_integer_v<T>
bool luavalue_cast(int index, T& v)
{
    if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> raw{};
        const bool ok = luavalue_cast(index, raw);
        v = static_cast<T>(raw);
        return ok;
    } else if constexpr (sizeof(T) == 8 && std::is_unsigned_v<T>) {
        uint64_t raw = 0;
        const bool ok = luavalue_cast_uint64(index, raw);
        v = static_cast<T>(raw);
        return ok;
    } else {
        int64_t raw = 0;
        const bool ok = luavalue_cast_integer(index, raw);
        v = static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<uint64_t>(raw)));
        return ok;
    }
}

// ---- strings (binary-safe both ways: the full length, zero bytes included) ----
inline int luavalue_push(std::string_view v)
{
    g_lua.pushString(v);
    return 1;
}
inline int luavalue_push(const std::string& v)
{
    g_lua.pushString(v);
    return 1;
}
inline int luavalue_push(const char* v)
{
    g_lua.pushCString(v);
    return 1;
}
inline bool luavalue_cast(int index, std::string& v)
{
    v = g_lua.toString(index);
    return true;
}
// The view points into the Lua string: valid while that value stays on the stack (bound
// functions keep their arguments on the stack until they return).
inline bool luavalue_cast(int index, std::string_view& v)
{
    v = g_lua.toStringView(index);
    return true;
}

// ---- native functions ----
inline int luavalue_push(const NativeLuaFunction& f)
{
    g_lua.pushCppFunction(f);
    return 1;
}

// ---- geometry and colour ----
int luavalue_push(const Color& v);
bool luavalue_cast(int index, Color& v);
int luavalue_push(const Rect& v);
bool luavalue_cast(int index, Rect& v);
int luavalue_push(const Point& v);
bool luavalue_cast(int index, Point& v);
int luavalue_push(const Size& v);
bool luavalue_cast(int index, Size& v);
int luavalue_push(const Platform::Device& v);
bool luavalue_cast(int index, Platform::Device& v);

// ---- script objects ----
int luavalue_push(const LuaObjectPtr& v);
bool luavalue_cast(int index, LuaObjectPtr& v);

template<typename T>
    requires(luabinder::is_lua_object_v<T> && !std::is_same_v<std::remove_cv_t<T>, LuaObject>)
int luavalue_push(const std::shared_ptr<T>& v)
{
    if (v)
        g_lua.pushObject(v);
    else
        g_lua.pushNil();
    return 1;
}

// An object of another class gives an empty pointer and the cast still succeeds.
template<typename T>
    requires(luabinder::is_lua_object_v<T> && !std::is_same_v<std::remove_cv_t<T>, LuaObject>)
bool luavalue_cast(int index, std::shared_ptr<T>& v)
{
    LuaObjectPtr object;
    if (!luavalue_cast(index, object))
        return false;
    if (!object) {
        v.reset();
        return true;
    }
    LuaObject* raw = object.get();
    if (typeid(*raw) == typeid(T))
        v = std::static_pointer_cast<T>(std::move(object));
    else
        v = std::dynamic_pointer_cast<T>(std::move(object));
    return true;
}

// An object handed to Lua as a light value of its class (LuaInterface::setLightObjectClass),
// or as the object itself when it has none (value 0).
template<typename T>
struct LuaLightObject
{
    uint64_t value = 0;
    std::shared_ptr<T> object;
};

template<typename T>
int luavalue_push(const LuaLightObject<T>& v)
{
    if (!v.value)
        return luavalue_push(v.object);
    g_lua.pushLightUserdata(reinterpret_cast<void*>(static_cast<uintptr_t>(v.value)));
    return 1;
}

// ---- markup trees ----
int luavalue_push(const LUMLNodePtr& node);
bool luavalue_cast(int index, LUMLNodePtr& node);

// ---- Lua functions as native callables ----
bool luavalue_cast_function(int index, std::shared_ptr<LuaFunctionRef>& ref);
bool luavalue_cast(int index, LuaFunctionRef& ref);

template<typename R, typename... Args>
bool luavalue_cast(int index, std::function<R(Args...)>& f)
{
    std::shared_ptr<LuaFunctionRef> ref;
    if (!luavalue_cast_function(index, ref))
        return false;
    if (!ref) {
        f = nullptr;
        return true;
    }
    f = [ref](Args... args) -> R {
        if ((false || ... || ref->isOwnFailureReportArg(args)) || !ref->push()) {
            if constexpr (!std::is_void_v<R>)
                return R{};
            else
                return;
        }
        const int rets = ref->call(luavalue_push_all(args...));
        if constexpr (std::is_void_v<R>) {
            g_lua.pop(rets);
        } else {
            R result{};
            if (rets > 0) {
                if (!g_lua.luaCast(-1, result))
                    result = R{};
            }
            g_lua.pop(rets);
            return result;
        }
    };
    return true;
}

// ---- containers ----
namespace luabinder {
template<typename C>
int push_sequence(const C& c)
{
    g_lua.createTable(static_cast<int>(c.size()), 0);
    int i = 1;
    for (const auto& v : c) {
        luavalue_push(v);
        g_lua.rawSeti(i++, -2);
    }
    return 1;
}
// Takes the values of a table in traversal order, skipping those that do not convert to T;
// fails for anything but a table (nil included: nil is no empty container).
template<typename T, typename Add>
bool cast_sequence(int index, Add add)
{
    if (!g_lua.isTable(index))
        return false;
    const int table = index < 0 ? index - 1 : index;
    g_lua.pushNil();
    while (g_lua.next(table)) {
        T value{};
        if (luavalue_cast(-1, value))
            add(std::move(value));
        g_lua.pop(1);
    }
    return true;
}
} // namespace luabinder

template<typename T, typename A>
int luavalue_push(const std::vector<T, A>& v)
{
    return luabinder::push_sequence(v);
}
template<typename T, typename A>
int luavalue_push(const std::deque<T, A>& v)
{
    return luabinder::push_sequence(v);
}
template<typename T, typename A>
int luavalue_push(const std::list<T, A>& v)
{
    return luabinder::push_sequence(v);
}
template<typename T, typename C, typename A>
int luavalue_push(const std::set<T, C, A>& v)
{
    return luabinder::push_sequence(v);
}

template<typename T, typename A>
bool luavalue_cast(int index, std::vector<T, A>& v)
{
    v.clear();
    return luabinder::cast_sequence<T>(index, [&](T&& x) { v.push_back(std::move(x)); });
}
template<typename T, typename A>
bool luavalue_cast(int index, std::deque<T, A>& v)
{
    v.clear();
    return luabinder::cast_sequence<T>(index, [&](T&& x) { v.push_back(std::move(x)); });
}
template<typename T, typename A>
bool luavalue_cast(int index, std::list<T, A>& v)
{
    v.clear();
    return luabinder::cast_sequence<T>(index, [&](T&& x) { v.push_back(std::move(x)); });
}
template<typename T, typename C, typename A>
bool luavalue_cast(int index, std::set<T, C, A>& v)
{
    v.clear();
    return luabinder::cast_sequence<T>(index, [&](T&& x) { v.insert(std::move(x)); });
}

namespace luabinder {
// Whether the value on top of the stack can be a table key (neither nil nor NaN): an off-map
// Position pushes nil, and Lua raises an error for such keys.
bool isTableKey();

// Keys stay keys in their own Lua form (a Position key becomes a fresh {x, y, z} table, so the
// entries are reached by iterating); an entry whose key has no usable Lua form is left out.
template<typename M>
int push_map(const M& m)
{
    g_lua.createTable(0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
        luavalue_push(k);
        if (!isTableKey()) [[unlikely]] {
            g_lua.pop(1);
            continue;
        }
        luavalue_push(v);
        g_lua.rawSet(-3);
    }
    return 1;
}
template<typename M>
bool cast_map(int index, M& m)
{
    m.clear();
    if (!g_lua.isTable(index))
        return false;
    const int table = index < 0 ? index - 1 : index;
    g_lua.pushNil();
    while (g_lua.next(table)) {
        typename M::key_type key{};
        typename M::mapped_type value{};
        // Read the key from a copy: converting a number key in place would break the traversal.
        g_lua.pushValue(-2);
        const bool keyOk = luavalue_cast(-1, key);
        g_lua.pop(1);
        // A pair that does not convert is skipped, as a sequence skips such values.
        if (keyOk && luavalue_cast(-1, value))
            m[std::move(key)] = std::move(value);
        g_lua.pop(1);
    }
    return true;
}
} // namespace luabinder

template<typename K, typename V, typename C, typename A>
int luavalue_push(const std::map<K, V, C, A>& m)
{
    return luabinder::push_map(m);
}
template<typename K, typename V, typename H, typename E, typename A>
int luavalue_push(const std::unordered_map<K, V, H, E, A>& m)
{
    return luabinder::push_map(m);
}
template<typename K, typename V, typename C, typename A>
bool luavalue_cast(int index, std::map<K, V, C, A>& m)
{
    return luabinder::cast_map(index, m);
}
template<typename K, typename V, typename H, typename E, typename A>
bool luavalue_cast(int index, std::unordered_map<K, V, H, E, A>& m)
{
    return luabinder::cast_map(index, m);
}
template<typename M>
    requires luabinder::foreign_hash_map<M>
int luavalue_push(const M& m) { return luabinder::push_map(m); }
template<typename M>
    requires luabinder::foreign_hash_map<M>
bool luavalue_cast(int index, M& m) { return luabinder::cast_map(index, m); }

// ---- tuples: one array table {t[1], ..., t[n]} ----
// (A bound function that returns a tuple gives that many results instead: see luabinder.h.)
namespace luabinder {
// Fills entries 1..N of the table on top of the stack, the last first; at most one element
// waits above the table.
template<std::size_t N, typename Tuple>
void push_tuple_entries(const Tuple& t)
{
    if constexpr (N > 0) {
        luavalue_push(std::get<N - 1>(t));
        g_lua.rawSeti(static_cast<int>(N), -2);
        push_tuple_entries<N - 1>(t);
    }
}
} // namespace luabinder

template<typename... T>
int luavalue_push(const std::tuple<T...>& t)
{
    g_lua.newTable();
    luabinder::push_tuple_entries<sizeof...(T)>(t);
    return 1;
}

// Pushes each value in order, one Lua value each; returns how many it pushed (0 for none).
template<typename... T>
int luavalue_push_all(const T&... values)
{
    return (0 + ... + luavalue_push(values));
}

// ---- names of native types ----
namespace stdext {
// The Lua name of a script class: the name it was registered under ("UIWidget"); the
// compiler's name of the type while it is not registered.
template<typename T>
std::string class_name_of()
{
    const std::string& name = g_lua.registeredClassName(typeid(T));
    return name.empty() ? lua_cpp_type_name(typeid(T)) : name;
}

// The type text of cast errors: script classes as "class <Name>" (also inside a shared
// pointer: "class std::shared_ptr<class UIWidget>"), enumerations with "enum " in front,
// everything else as the compiler spells it.
template<typename T>
struct type_name_helper
{
    static std::string get()
    {
        if constexpr (luabinder::is_lua_object_v<T>)
            return "class " + class_name_of<T>();
        else if constexpr (std::is_enum_v<T>)
            return "enum " + lua_cpp_type_name(typeid(T));
        else
            return lua_cpp_type_name(typeid(T));
    }
};
template<typename T>
struct type_name_helper<std::shared_ptr<T>>
{
    static std::string get()
    {
        if constexpr (luabinder::is_lua_object_v<T>)
            return "class std::shared_ptr<class " + class_name_of<T>() + ">";
        else
            return lua_cpp_type_name(typeid(std::shared_ptr<T>));
    }
};
template<typename T>
std::string type_name_of()
{
    return type_name_helper<std::remove_cv_t<T>>::get();
}
} // namespace stdext

// ---- LuaInterface templates that need the overloads above ----
template<typename T>
bool LuaInterface::luaCast(int index, T& out)
{
    return luavalue_cast(index, out);
}

template<typename T>
T LuaInterface::castTo(int index)
{
    T out{};
    if (!luavalue_cast(index, out)) [[unlikely]]
        throwCastError(index, &stdext::type_name_of<T>);
    return out;
}

template<typename T>
T LuaInterface::popValue()
{
    T out = castTo<T>(-1);
    pop(1);
    return out;
}

template<typename... T>
int LuaInterface::rawCallGlobalField(std::string_view global, std::string_view field, const T&... args)
{
    LuaGlobalFieldCall call(global, field);
    if (!call.found())
        return 0;
    return call.call(luavalue_push_all(args...));
}

template<typename R, typename... T>
R LuaInterface::callGlobalField(std::string_view global, std::string_view field, const T&... args)
{
    if (isOffLuaThread()) [[unlikely]] {
        LuaGlobalFieldCall::refuse(global, field);
        return R();
    }
    const int rets = rawCallGlobalField(global, field, args...);
    if constexpr (std::is_void_v<R>) {
        pop(rets);
    } else {
        if (rets <= 0)
            return R();
        // The results go also when the conversion throws.
        struct Drop
        {
            LuaInterface* lua;
            int count;
            ~Drop() { lua->pop(count); }
        } drop{this, rets};
        return castTo<R>(-1);
    }
}

template<typename... T>
int LuaInterface::polymorphicPush(const T&... values)
{
    return luavalue_push_all(values...);
}
