#pragma once

// Byte classes and number reading shared by the HTML parser and the CSS code. HTML and CSS
// are handled as bytes; only ASCII letters and digits count as such, whatever the locale.

#include <cstdint>
#include <string_view>

namespace htmltext {

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiAlnum(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Letters, digits, '-' and '_': the bytes of class names, ids and pseudo-class names.
constexpr bool isNameByte(char c) { return isAsciiAlnum(c) || c == '-' || c == '_'; }

constexpr bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A number read from the start of `text` as the C library's strtol reads it into a 32-bit
// value: white space, a sign, in base 16 an optional "0x", then digits up to the first other
// byte. False when no digit was read or the value does not fit in 32 bits.
inline bool readInt32Prefix(std::string_view text, int base, int64_t& out)
{
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const auto digit = [base](char c) -> int {
        if (isAsciiDigit(c))
            return c - '0';
        if (base == 16 && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digit(text[i + 2]) >= 0)
        i += 2;
    int64_t value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const int d = digit(text[i]);
        if (d < 0)
            break;
        any = true;
        value = value * base + d;
        if (value > int64_t(INT32_MAX) + 1)
            return false;
    }
    value = negative ? -value : value;
    if (!any || value > INT32_MAX || value < INT32_MIN)
        return false;
    out = value;
    return true;
}

} // namespace htmltext
