#include "util/encoding.h"

#include <cstdint>

namespace stdext {

namespace {

// Strict UTF-8 decoder: returns false on a bad lead byte, a cut-off sequence, a missing
// continuation byte, an overlong form, a surrogate or a value above U+10FFFF.
bool decodeCodePoint(std::string_view text, size_t& pos, char32_t& out)
{
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(pos);
    if (lead < 0x80) {
        out = lead;
        ++pos;
        return true;
    }
    size_t length;
    uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return false; // continuation byte, C0/C1 overlong lead, or F5..FF
    }
    if (text.size() - pos < length)
        return false;
    const uint8_t second = byte(pos + 1);
    if (second < low || second > high)
        return false;
    char32_t cp = lead & (0x7F >> length);
    cp = (cp << 6) | (second & 0x3F);
    for (size_t i = 2; i < length; ++i) {
        const uint8_t b = byte(pos + i);
        if ((b & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    out = cp;
    pos += length;
    return true;
}

// Strict UTF-16 decoder: returns false on a lone trail unit or a lead unit without its trail.
bool decodeCodePoint(std::u16string_view text, size_t& pos, char32_t& out)
{
    const char16_t unit = text[pos];
    if (unit < 0xD800 || unit >= 0xE000) {
        out = unit;
        ++pos;
        return true;
    }
    if (unit >= 0xDC00 || pos + 1 >= text.size())
        return false; // lone trail, or lead at the end
    const char16_t trail = text[pos + 1];
    if (trail < 0xDC00 || trail > 0xDFFF)
        return false;
    out = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(trail) - 0xDC00);
    pos += 2;
    return true;
}

// Decodes the whole text, handing each code point to `put`; a text that does not decode gives
// an empty result.
template<typename Out, typename Text, typename Put>
Out transcode(Text text, Put put)
{
    Out out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        if (!decodeCodePoint(text, pos, cp))
            return {};
        put(out, cp);
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// The characters internal text keeps: Latin-1 without C0 controls (tab, LF, CR excepted) and
// without the C1 range.
bool keptInLatin1(char32_t cp)
{
    if (cp >= 256)
        return false;
    if (cp < 32)
        return cp == 9 || cp == 10 || cp == 13;
    return cp < 128 || cp > 159;
}

// Keeps the code point when internal text keeps it (see keptInLatin1), else drops it.
void appendLatin1(std::string& out, char32_t cp)
{
    if (keptInLatin1(cp))
        out.push_back(char(cp));
}

} // namespace

std::string latin1_to_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const uint8_t b = uint8_t(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(char(0xC0 | (b >> 6)));
            out.push_back(char(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

std::string utf8_to_latin1(std::string_view text) { return transcode<std::string>(text, appendLatin1); }

std::string utf16_to_utf8(std::u16string_view text) { return transcode<std::string>(text, appendUtf8); }

std::u16string utf8_to_utf16(std::string_view text)
{
    return transcode<std::u16string>(text, [](std::u16string& out, char32_t cp) {
        if (cp < 0x10000) {
            out.push_back(char16_t(cp));
        } else {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 | (cp & 0x3FF)));
        }
    });
}

std::u16string latin1_to_utf16(std::string_view text)
{
    // Byte value = code point = UTF-16 unit; no detour through UTF-8 needed.
    std::u16string out;
    out.reserve(text.size());
    for (const char c : text)
        out.push_back(char16_t(uint8_t(c)));
    return out;
}

std::string utf16_to_latin1(std::u16string_view text)
{
    // A valid pair is above U+FFFF and dropped as any character Latin-1 does not keep.
    return transcode<std::string>(text, appendLatin1);
}

} // namespace stdext
