/*
 * Text helpers that work byte by byte: splitting and joining, trimming, case changes, replacement,
 * and conversions between text and numbers. Functions taking a non-const string edit it in place;
 * the others build a new result. Case changes affect ASCII letters only, so the bytes of
 * multi-byte UTF-8 characters pass through unchanged. The decimal parsers skip what they do not
 * understand, whereas hex_to_number throws when the text does not start with a digit or the value
 * does not fit.
 */
#include "util/string.h"

#include "util/exception.h"

#include <limits>

namespace stdext {

namespace {

constexpr char asciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

constexpr char asciiUpper(char c) noexcept { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

} // namespace

// Gives 0 to 15, or -1 for any other character; hex_to_number relies on the negative value to find
// the end of the digits.
int hex_digit(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Runs of separators count as one and no piece is ever empty: ",a,,b," split at "," gives "a" and
// "b". Without separators a non-empty text comes back as a single piece.
std::vector<std::string> split(std::string_view text, std::string_view separators)
{
    // One table lookup per byte instead of searching the separator set for every byte.
    bool isSeparator[256] = {};
    for (const char c : separators)
        isSeparator[uint8_t(c)] = true;

    std::vector<std::string> pieces;
    const size_t size = text.size();
    size_t pos = 0;
    for (;;) {
        while (pos < size && isSeparator[uint8_t(text[pos])])
            ++pos;
        if (pos == size)
            break;
        const size_t begin = pos;
        while (pos < size && !isSeparator[uint8_t(text[pos])])
            ++pos;
        pieces.emplace_back(text.substr(begin, pos - begin));
    }
    return pieces;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator)
{
    std::string result;
    if (pieces.empty())
        return result;
    // Relies on the empty case having returned, as size() - 1 would wrap. "a" and "bc" joined with
    // ", " reserve 2 + 3 = 5 bytes.
    size_t length = separator.size() * (pieces.size() - 1);
    for (const auto& piece : pieces)
        length += piece.size();
    result.reserve(length);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0)
            result.append(separator);
        result.append(pieces[i]);
    }
    return result;
}

void trim(std::string& text)
{
    size_t end = text.size();
    while (end > 0 && is_space(text[end - 1]))
        --end;
    size_t begin = 0;
    while (begin < end && is_space(text[begin]))
        ++begin;
    // The tail goes first, while both positions still fit the text: "  ab " has end 4 and begin 2,
    // becoming "  ab" and then "ab". A text of spaces only ends with both at 0 and becomes empty.
    text.erase(end);
    text.erase(0, begin);
}

void trim_both(std::string& text) { trim(text); }

void tolower(std::string& text)
{
    for (char& c : text)
        c = asciiLower(c);
}

void toupper(std::string& text)
{
    for (char& c : text)
        c = asciiUpper(c);
}

std::string lowercase_copy(std::string_view text)
{
    std::string result(text);
    tolower(result);
    return result;
}

// Raises the first character of each word and leaves the rest as it is: "hELLO 1st" becomes "HELLO
// 1st", where the digit uses up the word start.
void ucwords(std::string& text)
{
    bool wordStart = true;
    for (char& c : text) {
        if (is_space(c)) {
            wordStart = true;
        } else if (wordStart) {
            c = asciiUpper(c);
            wordStart = false;
        }
    }
}

void replace_all(std::string& text, std::string_view search, std::string_view replacement)
{
    // An empty search text matches at every position, so the loop would never end.
    if (search.empty())
        return;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Continues behind the inserted text, so replacing "a" with "aa" terminates.
        pos += replacement.size();
    }
}

void remove_spaces(std::string& text)
{
    std::erase_if(text, [](char c) { return is_space(c); });
}

// Rounds halves away from zero by the first decimal alone: "-2.5" gives -3, "1.49" gives 1. Other
// characters are skipped, so "1,234.5" gives 1235; a minus counts only before the first digit.
int64_t round_number(std::string_view text)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    bool negative = false;
    bool seenDigit = false;
    bool afterPoint = false;
    int firstDecimal = -1;
    // Overlong input saturates at the largest value either way.
    int64_t value = 0;
    for (const char c : text) {
        if (c == '-') {
            if (!seenDigit)
                negative = true;
        } else if (c == '.') {
            afterPoint = true;
        } else if (c >= '0' && c <= '9') {
            seenDigit = true;
            if (!afterPoint)
                value = value > (kMax - (c - '0')) / 10 ? kMax : value * 10 + (c - '0');
            else if (firstDecimal < 0)
                firstDecimal = c - '0';
        }
    }
    if (!seenDigit)
        return 0;
    // At the largest value the increment would overflow, so it is left out.
    if (firstDecimal >= 5 && value < kMax)
        ++value;
    return negative ? -value : value;
}

// A minus signs a number only when it stands directly before it and did not end another: "3-4"
// gives 3 and 4, "3--4" gives 3 and -4, "5 -7" gives 5 and -7.
std::vector<int64_t> extract_numbers(std::string_view text)
{
    std::vector<int64_t> numbers;
    numbers.reserve(text.size() / 3);
    uint64_t value = 0;
    bool inNumber = false;
    bool negative = false;
    bool minusFree = true; // the previous byte is a minus sign that ended no number
    bool prevMinus = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            if (!inNumber) {
                inNumber = true;
                negative = prevMinus && minusFree;
                value = 0;
            }
            // Unsigned, so an overlong run wraps modulo 2^64 instead of being undefined.
            value = value * 10 + uint64_t(c - '0');
            prevMinus = false;
        } else {
            // A minus sign directly after a run ends that number and may not sign the next.
            minusFree = !inNumber;
            if (inNumber) {
                numbers.push_back(negative ? int64_t(0 - value) : int64_t(value));
                inNumber = false;
            }
            prevMinus = c == '-';
        }
    }
    // A number that reaches the end of the text has no following byte to close it.
    if (inNumber)
        numbers.push_back(negative ? int64_t(0 - value) : int64_t(value));
    return numbers;
}

// Fills the buffer from its end, lowest digit first: 31 writes "f", then "1". Sixteen places hold
// any 64-bit value, and the do loop gives "0" for zero.
std::string to_hex_text(uint64_t value)
{
    static constexpr char digits[] = "0123456789abcdef";
    char buffer[16];
    size_t pos = sizeof(buffer);
    do {
        buffer[--pos] = digits[value & 0xf];
        value >>= 4;
    } while (value != 0);
    return std::string(buffer + pos, sizeof(buffer) - pos);
}

// Stops at the first character that is no hex digit: "1fz" gives 31, and "0x10" gives 0.
uint64_t hex_to_number(std::string_view text)
{
    if (text.empty() || hex_digit(text.front()) < 0)
        throw string_error("Invalid hexadecimal input");
    uint64_t value = 0;
    for (const char c : text) {
        const int digit = hex_digit(c);
        if (digit < 0)
            break;
        // Any of the top four bits set means the next shift would lose them. Leading zeros
        // therefore do not count towards the 16 digits that fit.
        if (value > (std::numeric_limits<uint64_t>::max() >> 4))
            throw string_error("Invalid hexadecimal input");
        value = (value << 4) | uint64_t(digit);
    }
    return value;
}

} // namespace stdext
