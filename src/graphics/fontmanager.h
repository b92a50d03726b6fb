#pragma once

// FontManager (g_fonts): the registry of every font by name, in import order, plus the
// default font (what unknown names fall back on) and the default widget font.
//
// Threads: logic thread only (Lua, the game configuration, widgets); no lock. Drawing threads
// hold fonts through shared pointers taken before, never the list.

#include <string>
#include <string_view>
#include <vector>

#include "graphics/bitmapfont.h"

class FontManager
{
public:
    // Starts the TrueType loader (graphics start-up).
    void init();
    // Empties the registry and releases FreeType (graphics termination).
    void terminate();

    void clearFonts();
    bool importFont(const std::string& file) { return importFontWithSize(file, 12); }
    // ".ttf"/".otf" names load through the TrueType loader, anything else is a ".lufont"
    // descriptor. A font that fails to load leaves any registered font of its name in place.
    bool importFontWithSize(const std::string& file, int size);
    bool fontExists(std::string_view name) const;
    // The named font, or (logged) the default font, which may be none.
    BitmapFontPtr getFont(std::string_view name) const;
    // The new font's name, or "" on failure (logged).
    std::string loadTtfFont(const std::string& file, int size, int strokeWidth = 0,
                            const Color& strokeColor = Color::black);

    const BitmapFontPtr& getDefaultFont() const { return m_defaultFont; }
    const BitmapFontPtr& getDefaultWidgetFont() const { return m_defaultWidgetFont; }
    void setDefaultWidgetFont(const BitmapFontPtr& font) { m_defaultWidgetFont = font; }
    const std::vector<BitmapFontPtr>& getFonts() const { return m_fonts; }

private:
    // Puts the font at the end of the list, dropping the first one of the same name.
    void registerFont(const BitmapFontPtr& font);

    std::vector<BitmapFontPtr> m_fonts;
    BitmapFontPtr m_defaultFont;
    BitmapFontPtr m_defaultWidgetFont;
};

extern FontManager g_fonts;
