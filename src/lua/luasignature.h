#pragma once

// What a registration can tell about itself: the native signature of every bound function, as
// constant descriptors made at compile time, and the optional recorder that the registration
// reports each class, table and function to. Nothing is recorded while no recorder is set (one
// pointer test per registration); the reference generator sets one to learn the whole API.
// Include through luabinder.h. Thread: the Lua thread (registration time).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>

#include "lua/luavaluecasts.h"

namespace luabinder {

// How a native type crosses into Lua.
enum class ValueKind : uint8_t
{
    Nothing, // void
    Boolean,
    Integer, // integral types and enumerations (see ValueType::bytes and isSigned)
    Number,  // float, double
    String,
    Object,   // a shared pointer to a script class: the object or nil
    Function, // a Lua function (parts: the result, then the arguments, when typed)
    Sequence, // vector, deque, list, set: an array table (parts: the element)
    Map,      // a table keyed by the key's Lua form (parts: key, value)
    Tuple,    // an array table {v1, ..., vn}; as a function result: n results (parts: elements)
    Value,    // a type with a conversion of its own (position, size, colour, records)
};

struct ValueType
{
    const std::type_info* type; // the native type without const and reference
    ValueKind kind;
    bool isEnum;
    bool isSigned;
    uint8_t bytes;                 // size of an integer or enumeration
    const std::type_info* object;  // Object: the pointed-to class
    const ValueType* const* parts; // null-terminated (see ValueKind)
    int (*sample)();               // pushes a default-constructed value, when it has one
};

struct Signature
{
    const ValueType* result;
    const ValueType* const* args; // null-terminated
    // Pushes what a method called on a nil object returns (null for no result).
    int (*pushDefault)();
};

// What a registration reports. `table` is the global table (singleton or class) that receives
// the function; empty for a global function. `signature` is null for a function that reads its
// arguments from the stack itself.
struct BoundFunction
{
    std::string_view table;
    std::string_view name;
    bool method; // takes the object as its first argument (obj:name(...))
    const Signature* signature;
};

class BindingRecorder
{
public:
    virtual ~BindingRecorder() = default;
    virtual void onClass(std::string_view name, std::string_view base) = 0;
    virtual void onTable(std::string_view name) = 0;
    virtual void onFunction(const BoundFunction& function) = 0;
};

// The recorder the registration reports to; none by default. Whoever sets it keeps it alive and
// clears it again.
inline BindingRecorder* g_bindingRecorder = nullptr;

// ---- descriptors ----
template<typename T>
struct ValueTypeOf;

template<typename T>
inline constexpr const ValueType* valueTypeOf = &ValueTypeOf<std::remove_cvref_t<T>>::value;

template<typename... T>
inline constexpr const ValueType* valueTypeList[] = {valueTypeOf<T>..., nullptr};

template<typename T>
int pushSample()
{
    return luavalue_push(T{});
}

template<typename T>
constexpr int (*sampleOf())()
{
    if constexpr (std::is_default_constructible_v<T> && requires(const T& v) { luavalue_push(v); })
        return &pushSample<T>;
    else
        return nullptr;
}

template<typename T>
struct IsSharedPtr : std::false_type
{};
template<typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type
{
    using element = T;
};

template<typename T>
struct IsSequence : std::false_type
{};
template<typename E, typename A>
struct IsSequence<std::vector<E, A>> : std::true_type
{
    using element = E;
};
template<typename E, typename A>
struct IsSequence<std::deque<E, A>> : std::true_type
{
    using element = E;
};
template<typename E, typename A>
struct IsSequence<std::list<E, A>> : std::true_type
{
    using element = E;
};
template<typename E, typename C, typename A>
struct IsSequence<std::set<E, C, A>> : std::true_type
{
    using element = E;
};

template<typename T>
concept MapLike = requires
{
    typename T::key_type;
    typename T::mapped_type;
};

template<typename T>
struct IsStdFunctionSignature : std::false_type
{};
template<typename R, typename... A>
struct IsStdFunctionSignature<std::function<R(A...)>> : std::true_type
{
    static constexpr const ValueType* const* parts = valueTypeList<R, A...>;
};

template<typename T>
struct IsTupleType : std::false_type
{};
template<typename... T>
struct IsTupleType<std::tuple<T...>> : std::true_type
{
    static constexpr const ValueType* const* parts = valueTypeList<T...>;
};

template<typename T>
constexpr bool isSignedValue()
{
    if constexpr (std::is_enum_v<T>)
        return std::is_signed_v<std::underlying_type_t<T>>;
    else
        return std::is_signed_v<T>;
}

template<typename T>
constexpr bool isObjectPointer()
{
    if constexpr (IsSharedPtr<T>::value)
        return is_lua_object_v<typename IsSharedPtr<T>::element>;
    else
        return false;
}

template<typename T>
constexpr ValueType makeValueType()
{
    ValueType v{&typeid(T), ValueKind::Value, false, false, 0, nullptr, nullptr, nullptr};
    if constexpr (std::is_void_v<T>) {
        v.kind = ValueKind::Nothing;
    } else if constexpr (std::is_same_v<T, bool>) {
        v.kind = ValueKind::Boolean;
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        v.kind = ValueKind::Integer;
        v.isEnum = std::is_enum_v<T>;
        v.isSigned = isSignedValue<T>();
        v.bytes = static_cast<uint8_t>(sizeof(T));
    } else if constexpr (std::is_floating_point_v<T>) {
        v.kind = ValueKind::Number;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                         std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        v.kind = ValueKind::String;
    } else if constexpr (isObjectPointer<T>()) {
        v.kind = ValueKind::Object;
        v.object = &typeid(typename IsSharedPtr<T>::element);
    } else if constexpr (IsStdFunctionSignature<T>::value) {
        v.kind = ValueKind::Function;
        v.parts = IsStdFunctionSignature<T>::parts;
    } else if constexpr (std::is_same_v<T, NativeLuaFunction> || std::is_same_v<T, LuaFunctionRef>) {
        v.kind = ValueKind::Function;
    } else if constexpr (IsSequence<T>::value) {
        v.kind = ValueKind::Sequence;
        v.parts = valueTypeList<typename IsSequence<T>::element>;
    } else if constexpr (IsTupleType<T>::value) {
        v.kind = ValueKind::Tuple;
        v.parts = IsTupleType<T>::parts;
    } else if constexpr (MapLike<T>) {
        v.kind = ValueKind::Map;
        v.parts = valueTypeList<typename T::key_type, typename T::mapped_type>;
    } else {
        v.sample = sampleOf<T>();
    }
    return v;
}

template<typename T>
struct ValueTypeOf
{
    static constexpr ValueType value = makeValueType<T>();
};
// A light object reads as its class in Lua.
template<typename T>
struct ValueTypeOf<LuaLightObject<T>> : ValueTypeOf<std::shared_ptr<T>>
{};

// Defined in luabinder.h, beside the call bodies whose nil-object path it repeats.
template<typename R>
int pushDefaultOf();

template<typename R>
constexpr int (*defaultPusherOf())()
{
    if constexpr (std::is_void_v<R>)
        return nullptr;
    else
        return &pushDefaultOf<R>;
}

template<typename R, typename... A>
struct SignatureOf
{
    static constexpr Signature value = {valueTypeOf<R>, valueTypeList<A...>, defaultPusherOf<R>()};
};

} // namespace luabinder
