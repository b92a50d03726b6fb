/*
 * Turns the raw text of a markup node into a double: a shape check narrows what the standard
 * number parser gets to see, and the node reader turns a refusal into an exception.
 */
#include "game/values/realnumber.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "luml/lumlexception.h"
#include "luml/lumlnode.h"

bool parseRealNumber(std::string_view text, double& out)
{
    if (text.empty()) {
        out = 0.0;
        return true;
    }
    // std::from_chars alone would also take "1e5", "inf" and "nan"; their letters are refused
    // here.
    if (text.find_first_not_of("-0123456789.") != std::string_view::npos)
        return false;
    // Looking for the last '-' catches a second sign too: "--5" gives 1.
    const size_t minus = text.rfind('-');
    if (minus != std::string_view::npos && minus != 0)
        return false;
    const size_t dot = text.find('.');
    if (dot != std::string_view::npos &&
        (text.find('.', dot + 1) != std::string_view::npos || dot == 0 || dot == text.size() - 1))
        return false;
    if (text == "-")
        return false;
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return false;
    // Reached only on success, so a refused text leaves out untouched.
    out = value;
    return true;
}

double readRealNumber(const LUMLNode& node)
{
    double value = 0.0;
    if (!parseRealNumber(node.rawValue(), value))
        throw LUMLException(node, fmt::format("failed to cast node value '{}' to type 'double'", node.rawValue()));
    return value;
}
