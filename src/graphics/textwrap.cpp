// Line breaking of BitmapFont texts. Unlike the rest of the font this reads UTF-8 sequences,
// so the special characters may come as one 8-bit byte (0xA0 no-break space, 0xAD soft
// hyphen) or as UTF-8. One pass, appending to one output buffer reserved up front; a break
// at an earlier opportunity inserts into the tail of the current line only.

#include <algorithm>

#include "graphics/bitmapfont.h"

namespace {

struct Unit
{
    uint32_t codePoint;
    size_t length;
};

// One UTF-8 unit; continuation bytes are taken as they come, and a lead byte whose sequence
// would run past the end stands alone.
Unit decodeUnit(const uint8_t* bytes, size_t remaining)
{
    const uint8_t lead = bytes[0];
    if ((lead & 0xE0) == 0xC0 && remaining >= 2)
        return {(uint32_t(lead & 0x1F) << 6) | (bytes[1] & 0x3F), 2};
    if ((lead & 0xF0) == 0xE0 && remaining >= 3)
        return {(uint32_t(lead & 0x0F) << 12) | (uint32_t(bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3F), 3};
    if ((lead & 0xF8) == 0xF0 && remaining >= 4)
        return {(uint32_t(lead & 0x07) << 18) | (uint32_t(bytes[1] & 0x3F) << 12) | (uint32_t(bytes[2] & 0x3F) << 6) |
                    (bytes[3] & 0x3F),
                4};
    return {lead, 1};
}

bool isIdeograph(uint32_t cp)
{
    return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x3040 && cp <= 0x30FF) ||
           (cp >= 0xAC00 && cp <= 0xD7AF);
}

} // namespace

std::string BitmapFont::wrapText(std::string_view text, int maxWidth, const TextWrapOptions& options,
                                 ColorSpans* spans) const
{
    if (text.empty() || maxWidth <= 0)
        return std::string(text);

    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    std::string out;
    out.reserve(n + n / 8);

    int lineWidth = 0;
    long lastBreak = -1;
    int widthAtBreak = 0;
    bool hyphenAtBreak = false;

    // Span starts are kept in the coordinates of (output so far + input not yet read), so an
    // insertion at p moves the spans that start after p, and a dropped character moves the
    // spans behind it back.
    auto spansInserted = [&](size_t p) {
        if (spans)
            for (auto& span : *spans)
                if (span.first > long(p))
                    ++span.first;
    };
    auto spansRemoved = [&](size_t p, size_t count) {
        if (spans)
            for (auto& span : *spans) {
                if (span.first >= long(p + count))
                    span.first -= int(count);
                else if (span.first > long(p))
                    span.first = int(p);
            }
    };
    auto clearBreak = [&] {
        lastBreak = -1;
        widthAtBreak = 0;
        hyphenAtBreak = false;
    };
    auto recordBreak = [&](bool hyphen) {
        lastBreak = long(out.size());
        widthAtBreak = lineWidth;
        hyphenAtBreak = hyphen;
    };
    auto newLine = [&] {
        spansInserted(out.size());
        out.push_back('\n');
        lineWidth = 0;
        clearBreak();
    };
    auto breakLine = [&](bool forced) {
        if (lastBreak < 0) {
            if (forced && options.hyphens == 2) {
                spansInserted(out.size());
                out.push_back('-');
            }
            newLine();
            return;
        }
        size_t at = size_t(lastBreak);
        if (hyphenAtBreak) {
            out.insert(out.begin() + long(at), '-');
            spansInserted(at);
            ++at;
        }
        out.insert(out.begin() + long(at), '\n');
        spansInserted(at);
        lineWidth = std::max(0, lineWidth - widthAtBreak);
        clearBreak();
    };
    auto unitWidth = [&](size_t pos, size_t length) {
        if (length == 1) {
            const uint8_t c = bytes[pos];
            // Control bytes take no room when drawn, so they take none here either.
            return c < 32 ? 0 : charWidth(c);
        }
        return measureText(text.substr(pos, length)).width();
    };
    const bool breakWord = options.overflowWrap == 1 || options.overflowWrap == 2 || options.wordBreak == 1;

    for (size_t i = 0; i < n;) {
        const uint8_t c = bytes[i];
        if (c == '\n') {
            out.push_back('\n');
            lineWidth = 0;
            clearBreak();
            ++i;
            continue;
        }
        const Unit unit = decodeUnit(bytes + i, n - i);
        const uint32_t cp = unit.codePoint;

        if ((cp == 0xA0 && options.noBreakSpace) || (cp == 0x2060 && options.wordJoiner)) {
            const int w = unitWidth(i, unit.length);
            if (lineWidth + w > maxWidth)
                breakLine(true);
            out.append(text.substr(i, unit.length));
            lineWidth += w;
        } else if ((cp == 0x200B && options.zeroWidthSpace) || (cp == 0xAD && options.softHyphen)) {
            recordBreak(cp == 0xAD && (options.hyphens == 1 || options.hyphens == 2));
            spansRemoved(out.size(), unit.length);
        } else if (unit.length == 1 && c < 0x80) {
            if (c == ' ' || c == '\t') {
                const int w = charWidth(' ');
                if (lineWidth + w > maxWidth) {
                    // The space closes nothing: it starts the next line after the carried word.
                    breakLine(false);
                    out.push_back(' ');
                    lineWidth += w;
                } else {
                    out.push_back(' ');
                    lineWidth += w;
                    recordBreak(false);
                }
            } else if (c == '-') {
                const int w = charWidth('-');
                if (lineWidth + w > maxWidth)
                    breakLine(false);
                out.push_back('-');
                lineWidth += w;
                recordBreak(false);
            } else {
                const int w = unitWidth(i, 1);
                if (lineWidth + w > maxWidth)
                    breakLine(lastBreak < 0 && breakWord);
                out.push_back(char(c));
                lineWidth += w;
            }
        } else {
            const int w = unitWidth(i, unit.length);
            if (lineWidth + w > maxWidth)
                breakLine(lastBreak < 0 && (breakWord || (!options.keepAll && isIdeograph(cp))));
            out.append(text.substr(i, unit.length));
            lineWidth += w;
        }
        i += unit.length;
    }
    return out;
}
