#pragma once

// A bitmap font made in code, for measuring texts without font files: glyphs of 5 x 10
// pixels for the letters, digits and punctuation, a space of 3, over a blank glyph sheet.

#include <memory>
#include <string>

#include "graphics/bitmapfont.h"
#include "graphics/image.h"

inline BitmapFontPtr makeCodeFont(const std::string& name)
{
    auto f = std::make_shared<BitmapFont>(name);
    f->setGlyphHeight(10);
    f->setGlyphSpacing(Size(0, 0));
    for (int c = 33; c < 127; ++c)
        f->setGlyph(uint8_t(c), Rect(Point(0, 0), Point(4, 9)), Size(5, 10), Point(), 5);
    f->setGlyph(' ', Rect(), Size(3, 10), Point(), 3);
    f->setTexture(makeGlyphSheetTexture(std::make_shared<Image>(Size(32, 32)), false));
    return f;
}
