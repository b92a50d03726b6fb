#pragma once

// Small text helpers of the LUML reader that work on views (the parser handles every line
// without copying it).

#include <string_view>

#include "util/string.h"

namespace luml {

// The text without C-locale white space at both ends.
inline std::string_view trimmedView(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && stdext::is_space(text[begin]))
        ++begin;
    while (end > begin && stdext::is_space(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Empty or white space only.
inline bool isBlank(std::string_view text)
{
    for (const char c : text)
        if (!stdext::is_space(c))
            return false;
    return true;
}

} // namespace luml
