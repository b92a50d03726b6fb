#include "support/ttf_writer.h"

#include <algorithm>
#include <map>

namespace ttfwriter {

namespace {

class Writer
{
public:
    void u8(uint8_t v) { m_bytes.push_back(char(v)); }
    void u16(uint32_t v)
    {
        u8(uint8_t(v >> 8));
        u8(uint8_t(v));
    }
    void s16(int v) { u16(uint32_t(uint16_t(int16_t(v)))); }
    void u32(uint32_t v)
    {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void zeros(size_t n) { m_bytes.append(n, '\0'); }
    void raw(const std::string& bytes) { m_bytes += bytes; }
    void pad4()
    {
        while (m_bytes.size() % 4)
            u8(0);
    }
    size_t size() const { return m_bytes.size(); }
    std::string& bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

uint32_t checksum(const std::string& table)
{
    std::string padded = table;
    while (padded.size() % 4)
        padded.push_back('\0');
    uint32_t sum = 0;
    for (size_t i = 0; i < padded.size(); i += 4)
        sum += (uint32_t(uint8_t(padded[i])) << 24) | (uint32_t(uint8_t(padded[i + 1])) << 16) |
               (uint32_t(uint8_t(padded[i + 2])) << 8) | uint32_t(uint8_t(padded[i + 3]));
    return sum;
}

bool hasOutline(const BoxGlyph& g) { return g.xMax > g.xMin && g.yMax > g.yMin; }

} // namespace

std::string makeFont(const FontSpec& spec)
{
    // Glyph 0 is .notdef; the given glyphs follow in order.
    std::vector<BoxGlyph> glyphs;
    glyphs.push_back(BoxGlyph{0, spec.unitsPerEm / 2, 0, 0, 0, 0});
    glyphs.insert(glyphs.end(), spec.glyphs.begin(), spec.glyphs.end());
    const int numGlyphs = int(glyphs.size());

    int xMin = 0, yMin = 0, xMax = 0, yMax = 0, advanceMax = 0;
    for (const BoxGlyph& g : glyphs) {
        advanceMax = std::max(advanceMax, g.advance);
        if (!hasOutline(g))
            continue;
        xMin = std::min(xMin, g.xMin);
        yMin = std::min(yMin, g.yMin);
        xMax = std::max(xMax, g.xMax);
        yMax = std::max(yMax, g.yMax);
    }

    std::map<std::string, std::string> tables;

    // glyf and loca (long offsets).
    Writer glyf, loca;
    for (const BoxGlyph& g : glyphs) {
        loca.u32(uint32_t(glyf.size()));
        if (!hasOutline(g))
            continue;
        glyf.s16(1); // one contour
        glyf.s16(g.xMin);
        glyf.s16(g.yMin);
        glyf.s16(g.xMax);
        glyf.s16(g.yMax);
        glyf.u16(3); // last point of the contour
        glyf.u16(0); // no instructions
        for (int i = 0; i < 4; ++i)
            glyf.u8(0x01); // on curve, 16-bit deltas
        // Clockwise: bottom-left, top-left, top-right, bottom-right.
        const int xs[4] = {g.xMin, g.xMin, g.xMax, g.xMax};
        const int ys[4] = {g.yMin, g.yMax, g.yMax, g.yMin};
        int last = 0;
        for (int x : xs) {
            glyf.s16(x - last);
            last = x;
        }
        last = 0;
        for (int y : ys) {
            glyf.s16(y - last);
            last = y;
        }
        glyf.pad4();
    }
    loca.u32(uint32_t(glyf.size()));
    tables["glyf"] = glyf.bytes();
    tables["loca"] = loca.bytes();

    Writer head;
    head.u32(0x00010000);
    head.u32(0x00010000);
    head.u32(0); // checkSumAdjustment
    head.u32(0x5F0F3CF5);
    head.u16(0x000B);
    head.u16(uint32_t(spec.unitsPerEm));
    head.zeros(16); // created, modified
    head.s16(xMin);
    head.s16(yMin);
    head.s16(xMax);
    head.s16(yMax);
    head.u16(0); // macStyle
    head.u16(8); // lowestRecPPEM
    head.s16(2); // fontDirectionHint
    head.s16(1); // long loca
    head.s16(0);
    tables["head"] = head.bytes();

    Writer hhea;
    hhea.u32(0x00010000);
    hhea.s16(spec.ascender);
    hhea.s16(spec.descender);
    hhea.s16(spec.lineGap);
    hhea.u16(uint32_t(advanceMax));
    hhea.s16(0); // minLeftSideBearing
    hhea.s16(0); // minRightSideBearing
    hhea.s16(xMax);
    hhea.s16(1); // caret slope rise
    hhea.s16(0);
    hhea.s16(0);
    hhea.zeros(8);
    hhea.s16(0); // metricDataFormat
    hhea.u16(uint32_t(numGlyphs));
    tables["hhea"] = hhea.bytes();

    Writer maxp;
    maxp.u32(0x00010000);
    maxp.u16(uint32_t(numGlyphs));
    maxp.u16(4); // maxPoints
    maxp.u16(1); // maxContours
    maxp.u16(0);
    maxp.u16(0);
    maxp.u16(2); // maxZones
    maxp.zeros(16);
    tables["maxp"] = maxp.bytes();

    Writer hmtx;
    for (const BoxGlyph& g : glyphs) {
        hmtx.u16(uint32_t(g.advance));
        hmtx.s16(hasOutline(g) ? g.xMin : 0);
    }
    tables["hmtx"] = hmtx.bytes();

    // cmap: one format-4 subtable (Windows, Unicode BMP), one segment per code.
    std::vector<std::pair<uint32_t, int>> codes;
    for (int i = 1; i < numGlyphs; ++i)
        codes.emplace_back(glyphs[size_t(i)].code, i);
    std::sort(codes.begin(), codes.end());
    const int segCount = int(codes.size()) + 1;
    int searchRange = 2, entrySelector = 0;
    while (searchRange * 2 <= segCount * 2) {
        searchRange *= 2;
        ++entrySelector;
    }
    Writer sub;
    sub.u16(4);
    sub.u16(uint32_t(16 + segCount * 8)); // length
    sub.u16(0);
    sub.u16(uint32_t(segCount * 2));
    sub.u16(uint32_t(searchRange));
    sub.u16(uint32_t(entrySelector));
    sub.u16(uint32_t(segCount * 2 - searchRange));
    for (auto& [code, id] : codes)
        sub.u16(code);
    sub.u16(0xFFFF);
    sub.u16(0); // reservedPad
    for (auto& [code, id] : codes)
        sub.u16(code);
    sub.u16(0xFFFF);
    for (auto& [code, id] : codes)
        sub.u16(uint32_t(uint16_t(id - int(code))));
    sub.u16(1);
    for (int i = 0; i < segCount; ++i)
        sub.u16(0); // idRangeOffset
    Writer cmap;
    cmap.u16(0);
    cmap.u16(1);
    cmap.u16(3);
    cmap.u16(1);
    cmap.u32(12);
    cmap.raw(sub.bytes());
    tables["cmap"] = cmap.bytes();

    // name: the family "Box", UTF-16BE.
    const std::string family = "Box";
    Writer name;
    name.u16(0);
    name.u16(1);
    name.u16(6 + 12);
    name.u16(3);
    name.u16(1);
    name.u16(0x409);
    name.u16(1);
    name.u16(uint32_t(family.size() * 2));
    name.u16(0);
    for (char c : family)
        name.u16(uint8_t(c));
    tables["name"] = name.bytes();

    Writer post;
    post.u32(0x00030000);
    post.u32(0);
    post.s16(-100);
    post.s16(50);
    post.zeros(20);
    tables["post"] = post.bytes();

    Writer os2;
    os2.u16(1);
    os2.s16(advanceMax / 2);
    os2.u16(400);
    os2.u16(5);
    os2.u16(0);
    os2.zeros(20);
    os2.s16(0);
    os2.zeros(10); // panose
    os2.zeros(16); // unicode ranges
    os2.raw("NONE");
    os2.u16(0x40);
    os2.u16(codes.empty() ? 0 : codes.front().first);
    os2.u16(codes.empty() ? 0 : std::min<uint32_t>(codes.back().first, 0xFFFF));
    os2.s16(spec.ascender);
    os2.s16(spec.descender);
    os2.s16(spec.lineGap);
    os2.u16(uint32_t(std::max(spec.ascender, yMax)));
    os2.u16(uint32_t(std::max(-spec.descender, -yMin)));
    os2.u32(1);
    os2.u32(0);
    tables["OS/2"] = os2.bytes();

    // Directory, tables sorted by tag (std::map orders "OS/2" first, as required).
    const int numTables = int(tables.size());
    int dirRange = 1, dirSelector = 0;
    while (dirRange * 2 <= numTables) {
        dirRange *= 2;
        ++dirSelector;
    }
    Writer out;
    out.u32(0x00010000);
    out.u16(uint32_t(numTables));
    out.u16(uint32_t(dirRange * 16));
    out.u16(uint32_t(dirSelector));
    out.u16(uint32_t(numTables * 16 - dirRange * 16));
    size_t offset = 12 + size_t(numTables) * 16;
    for (auto& [tag, data] : tables) {
        out.raw(tag);
        out.u32(checksum(data));
        out.u32(uint32_t(offset));
        out.u32(uint32_t(data.size()));
        offset += (data.size() + 3) & ~size_t(3);
    }
    for (auto& [tag, data] : tables) {
        out.raw(data);
        out.pad4();
    }
    return out.bytes();
}

} // namespace ttfwriter
