#pragma once

// Byte-wise text and number helpers. Texts are Latin-1 byte strings: nothing here knows of
// multi-byte encodings, white space is the six C-locale characters (space, \t, \n, \v, \f, \r)
// and case changes touch only the ASCII letters, whatever locale the program has set.
// Every function is re-entrant and may run on any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stdext {

// True for the six C-locale white-space bytes.
constexpr bool is_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The maximal runs of bytes that are not in `separators` (each byte of the set is one
// separator). Never yields an empty piece.
std::vector<std::string> split(std::string_view text, std::string_view separators);

// The pieces with `separator` between each two of them.
std::string join(const std::vector<std::string>& pieces, std::string_view separator);

// Remove leading and trailing white space in place.
void trim(std::string& text);
void trim_both(std::string& text);

// ASCII case changes in place; bytes above 127 stay as they are.
void tolower(std::string& text);
void toupper(std::string& text);
std::string lowercase_copy(std::string_view text);

// Upper-case the first byte of every white-space separated word; the rest stays.
void ucwords(std::string& text);

// Replace every occurrence of `search`, left to right; inserted text is not searched again.
void replace_all(std::string& text, std::string_view search, std::string_view replacement);

// Remove every white-space byte.
void remove_spaces(std::string& text);

// The integer part of a decimal number written in text (other bytes ignored), rounded half
// up on the first digit after the point: "2.5" -> 3, "-2.5" -> -3, "12px" -> 12. Overlong
// numbers saturate at the largest int64 value either way.
int64_t round_number(std::string_view text);

// Every run of digits as a number, negative when a minus sign not ending an earlier number
// stands just before it: "a-12b3" -> {-12, 3}.
std::vector<int64_t> extract_numbers(std::string_view text);

// Lower-case hexadecimal without leading zeros ("0" for 0).
std::string to_hex_text(uint64_t value);

// The value of a hexadecimal digit, either case; -1 for any other byte.
int hex_digit(char c) noexcept;

// Reads hexadecimal digits from the start of the text up to the first other byte. Throws
// stdext::string_error "Invalid hexadecimal input" when the text starts with no digit or the
// value needs more than 64 bits.
uint64_t hex_to_number(std::string_view text);

} // namespace stdext
