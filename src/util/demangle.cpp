#include "util/demangle.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace stdext {

std::string demangle_name(std::string_view name)
{
    const std::string input(name); // __cxa_demangle needs a terminated string
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(input.c_str(), nullptr, nullptr, &status),
                                                          &std::free);
    if (status != 0 || !demangled)
        return input;
    return demangled.get();
}

std::string class_name(const std::type_info& type)
{
    const std::string name = demangle_type(type);
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':')
            start = i + 2;
    }
    return name.substr(start);
}

} // namespace stdext
