#pragma once

// TTFLoader: rasterises a TrueType or OpenType file with FreeType into a BitmapFont at one
// pixel size, optionally with an outline stroke baked into the glyphs. The 224 glyphs of the
// bytes 32..255 go into one RGBA sheet of 16 x 16 equal cells (white, coverage in alpha; only
// the stroke has its own colour), so the font draws exactly like a prepared sheet font.
//
// Threads: init, terminate and load run on the logic thread; the FreeType handle is not
// guarded. The sheet texture uploads when the render thread first uses it.

#include <string>

#include "graphics/bitmapfont.h"
#include "util/color.h"

class TTFLoader
{
public:
    static void init();
    static void terminate();
    static bool isInitialized();

    // None (logged) on any failure: no FreeType, file not found, empty file, unreadable face,
    // unusable size. A glyph sheet that would exceed the card's maximum texture size throws
    // stdext::exception instead, before any glyph is rendered.
    static BitmapFontPtr load(const std::string& file, int size, int strokeWidth = 0,
                              const Color& strokeColor = Color::black);

    // "<base name>_<size>", plus "_s<stroke width>_<rrggbbaa>" when stroked.
    static std::string fontName(const std::string& file, int size, int strokeWidth, const Color& strokeColor);
};
