#pragma once

// The program's error family. Thrown anywhere, caught where work enters from outside
// (a script call, a loader, a protocol message), logged, and the program goes on.

#include <exception>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace stdext {

class exception : public std::exception
{
public:
    explicit exception(std::string_view what) : m_what(what) {}

    // "{}" template filled with the arguments in order ({fmt} syntax).
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    exception(fmt::format_string<Args...> format, Args&&... args)
        : m_what(fmt::format(format, std::forward<Args>(args)...))
    {}

    exception(const exception&) = default;
    exception& operator=(const exception&) = default;
    ~exception() noexcept override;

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// A text could not be turned into a typed value (or back). Always "failed to cast value".
class cast_exception : public exception
{
public:
    cast_exception() : exception(std::string_view("failed to cast value")) {}
    explicit cast_exception(std::string_view what) : exception(what) {}
    cast_exception(const cast_exception&) = default;
    ~cast_exception() noexcept override;
};

// A text helper could not process the text it was given.
class string_error : public exception
{
public:
    explicit string_error(std::string_view what) : exception(what) {}
    string_error(const string_error&) = default;
    ~string_error() noexcept override;
};

} // namespace stdext
