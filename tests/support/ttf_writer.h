#pragma once

// A minimal TrueType font written in memory for the font tests: every glyph is one filled
// rectangle (or nothing), mapped from a character code through a format-4 cmap. It carries
// the tables FreeType needs to open and scale a face: head, hhea, maxp, cmap, loca, glyf,
// hmtx, name, post and OS/2. All values are in font units.

#include <cstdint>
#include <string>
#include <vector>

namespace ttfwriter {

struct BoxGlyph
{
    uint32_t code = 0; // character code (below 0xFFFF)
    int advance = 0;
    // The filled rectangle; no outline at all when xMax <= xMin or yMax <= yMin.
    int xMin = 0;
    int yMin = 0;
    int xMax = 0;
    int yMax = 0;
};

struct FontSpec
{
    std::vector<BoxGlyph> glyphs;
    int unitsPerEm = 1000;
    int ascender = 800;
    int descender = -200;
    int lineGap = 0;
};

// The font file's bytes. Glyph 0 (.notdef) is an empty glyph of advance unitsPerEm / 2.
std::string makeFont(const FontSpec& spec);

} // namespace ttfwriter
