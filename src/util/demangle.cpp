#include "util/demangle.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace stdext {

std::string demangle_name(std::string_view name)
{
    const std::string input(name); // __cxa_demangle needs a terminated string
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(input.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !demangled)
        return input;
    return demangled.get();
}

} // namespace stdext
