// Arbitrary bytes through the text conversions of the clipboard and the window: taken as the
// UTF-8 text another program offers on the clipboard, as the UTF-16 units of a wide clipboard,
// and as internal (Latin-1) text going out to the clipboard and coming back. Besides not
// crashing or reading outside the text:
// - a text that does not decode gives an empty result in every conversion from it, a text that
//   decodes goes back to exactly its bytes (UTF-8 <-> UTF-16);
// - what comes in as internal text holds only the characters internal text keeps (printable
//   Latin-1, tab, line feed, carriage return), and the same characters whatever the encoding
//   it came in;
// - internal text going out always decodes, and coming back loses only the characters that
//   internal text does not keep.
//
// Input: the text (an odd last byte is not a UTF-16 unit and is left out there).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/encoding.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool kept(uint8_t c)
{
    if (c < 32)
        return c == 9 || c == 10 || c == 13;
    return c < 128 || c > 159;
}

// The internal text as it comes back from a round trip: the characters it keeps.
std::string keptOnly(std::string_view text)
{
    std::string out;
    for (const char c : text)
        if (kept(uint8_t(c)))
            out.push_back(c);
    return out;
}

void checkKept(const std::string& text, const char* what)
{
    for (const char c : text)
        if (!kept(uint8_t(c)))
            fail(what);
}

// Bytes from a program on the clipboard, as UTF-8.
void fromUtf8(std::string_view bytes)
{
    const std::u16string wide = stdext::utf8_to_utf16(bytes);
    const std::string latin1 = stdext::utf8_to_latin1(bytes);
    checkKept(latin1, "utf8_to_latin1 kept a character internal text drops");
    if (wide.empty()) {
        // Decoding failed (or there was nothing): nothing partial comes out.
        if (!latin1.empty())
            fail("utf8_to_latin1 gave text for UTF-8 that does not decode");
        return;
    }
    if (stdext::utf16_to_utf8(wide) != bytes)
        fail("UTF-8 -> UTF-16 -> UTF-8 changed the text");
    if (stdext::utf16_to_latin1(wide) != latin1)
        fail("the same text read as UTF-8 and as UTF-16 gave different internal text");
}

// Bytes as the little-endian UTF-16 units of a wide clipboard.
void fromUtf16(std::string_view bytes)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    const std::string utf8 = stdext::utf16_to_utf8(units);
    const std::string latin1 = stdext::utf16_to_latin1(units);
    checkKept(latin1, "utf16_to_latin1 kept a character internal text drops");
    if (utf8.empty()) {
        if (!latin1.empty())
            fail("utf16_to_latin1 gave text for UTF-16 that does not decode");
        return;
    }
    if (stdext::utf8_to_utf16(utf8) != units)
        fail("UTF-16 -> UTF-8 -> UTF-16 changed the text");
    if (stdext::utf8_to_latin1(utf8) != latin1)
        fail("the same text read as UTF-16 and as UTF-8 gave different internal text");
}

// Internal text put on the clipboard (both encodings) and read back.
void fromLatin1(std::string_view text)
{
    const std::string utf8 = stdext::latin1_to_utf8(text);
    const std::u16string wide = stdext::latin1_to_utf16(text);
    if (wide.size() != text.size())
        fail("latin1_to_utf16 is not one unit per character");
    if (!text.empty() && stdext::utf8_to_utf16(utf8) != wide)
        fail("latin1_to_utf8 wrote UTF-8 that does not decode to the text");
    if (stdext::utf16_to_utf8(wide) != utf8)
        fail("the two outgoing encodings of one text disagree");
    const std::string back = keptOnly(text);
    if (stdext::utf8_to_latin1(utf8) != back)
        fail("internal text -> UTF-8 -> internal text lost more than the dropped characters");
    if (stdext::utf16_to_latin1(wide) != back)
        fail("internal text -> UTF-16 -> internal text lost more than the dropped characters");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fromUtf8(bytes);
    fromUtf16(bytes);
    fromLatin1(bytes);
    return 0;
}
