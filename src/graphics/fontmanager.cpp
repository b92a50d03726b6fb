/*
 * Keeps the loaded fonts in one list, where a later import replaces the entry of the same name,
 * and finds them by scanning it. An import builds its font first, through TTFLoader or from a LUML
 * descriptor, and both routes then pass through registerFont before a default is chosen. Standard
 * exceptions thrown while loading end in a log line and a false or empty result.
 */
#include "graphics/fontmanager.h"

#include <algorithm>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/ttfloader.h"
#include "luml/lumldocument.h"
#include "util/exception.h"

FontManager g_fonts;

void FontManager::init() { TTFLoader::init(); }

void FontManager::terminate()
{
    clearFonts();
    TTFLoader::terminate();
}

void FontManager::clearFonts()
{
    m_fonts.clear();
    // The defaults hold their own references, so emptying the list alone would keep those fonts
    // alive. With both slots empty, the next import picks a default afresh.
    m_defaultFont.reset();
    m_defaultWidgetFont.reset();
}

void FontManager::registerFont(const BitmapFontPtr& font)
{
    const auto it = std::find_if(m_fonts.begin(), m_fonts.end(),
                                 [&](const BitmapFontPtr& f) { return f->getName() == font->getName(); });
    if (it != m_fonts.end())
        m_fonts.erase(it);
    m_fonts.push_back(font);
}

bool FontManager::importFontWithSize(const std::string& file, int size)
{
    try {
        // The extension may stand anywhere in the name, so "a.ttf.lufont" still counts as a
        // descriptor. The size matters only to the TrueType route.
        if ((file.find(".ttf") != std::string::npos || file.find(".otf") != std::string::npos) &&
            file.find(".lufont") == std::string::npos)
            return !loadTtfFont(file, size, 0, Color::black).empty();

        const std::string path = g_resources.guessFilePath(file, "lufont");
        const LUMLDocumentPtr doc = LUMLDocument::parse(path);
        const LUMLNodePtr fontNode = doc->at("Font");
        const std::string name = fontNode->at("name")->value<std::string>();

        // The font is built and its flags read completely before it is registered: a descriptor
        // that fails to load (a flag that is no boolean included) leaves the registered fonts and
        // the defaults as they were.
        auto font = std::make_shared<BitmapFont>(name);
        font->load(fontNode);

        auto flag = [&](std::string_view key) {
            const LUMLNodePtr node = fontNode->get(key);
            return node && node->value<bool>();
        };
        // The first descriptor loaded into an empty registry becomes the default without its flags
        // being read. A second one not flagged "default" takes the still empty widget slot, and a
        // third needs a flag to take either.
        const bool isDefault = !m_defaultFont || flag("default");
        const bool isWidgetDefault = !isDefault && (!m_defaultWidgetFont || flag("widget-default"));
        registerFont(font);
        if (isDefault)
            m_defaultFont = font;
        else if (isWidgetDefault)
            m_defaultWidgetFont = font;
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Unable to load font from file '{}': {}", file, e.what());
        return false;
    }
}

bool FontManager::fontExists(std::string_view name) const
{
    return std::any_of(m_fonts.begin(), m_fonts.end(), [&](const BitmapFontPtr& f) { return f->getName() == name; });
}

BitmapFontPtr FontManager::getFont(std::string_view name) const
{
    for (const BitmapFontPtr& font : m_fonts)
        if (font->getName() == name)
            return font;
    g_logger.error("Font '{}' not found", name);
    return m_defaultFont;
}

std::string FontManager::loadTtfFont(const std::string& file, int size, int strokeWidth, const Color& strokeColor)
{
    try {
        const BitmapFontPtr font = TTFLoader::load(file, size, strokeWidth, strokeColor);
        if (!font) {
            g_logger.error("Failed to load TTF font: {}", file);
            return {};
        }
        registerFont(font);
        // A TrueType font has no flags: it fills the default slot only when that is empty, and
        // leaves the widget slot alone.
        if (!m_defaultFont)
            m_defaultFont = font;
        return font->getName();
    } catch (const std::exception& e) {
        g_logger.error("Unable to load TTF font from file '{}': {}", file, e.what());
        return {};
    }
}
