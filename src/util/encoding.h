#pragma once

// Conversions at the operating-system boundary. Internal text is Latin-1 (byte value = code
// point). On the way in, U+0080..U+009F, everything above U+00FF and the control characters
// other than tab, line feed and carriage return are dropped; invalid UTF-8 or UTF-16 gives an
// empty result, never a partial one. No shared state: callable from any thread.

#include <string>
#include <string_view>

namespace stdext {

std::string latin1_to_utf8(std::string_view text);
std::string utf8_to_latin1(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
std::u16string utf8_to_utf16(std::string_view text);
std::u16string latin1_to_utf16(std::string_view text);
std::string utf16_to_latin1(std::u16string_view text);

} // namespace stdext
