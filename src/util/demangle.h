#pragma once

// Readable names of compiler-decorated (Itanium C++ ABI) names, such as typeid(T).name().
// Returns a copy, so any thread may call it.

#include <string>
#include <string_view>
#include <typeinfo>

namespace stdext {

// The undecorated name; a name that is not decorated comes back unchanged. GCC's names have
// no "class "/"struct " prefix, so none is added or stripped.
std::string demangle_name(std::string_view name);

inline std::string demangle_type(const std::type_info& type) { return demangle_name(type.name()); }
template<typename T>
std::string demangle_type()
{
    return demangle_name(typeid(T).name());
}

// The unqualified type name of a class ("Config" for Config, "Server" for net::Server): the
// undecorated name after its last namespace qualifier that stands outside template arguments.
std::string class_name(const std::type_info& type);

} // namespace stdext
