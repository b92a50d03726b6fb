#include "game/values/gameconfig.h"

#include <atomic>
#include <charconv>
#include <exception>
#include <string_view>
#include <vector>

#include "app/config/configmanager.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "game/values/realnumber.h"
#include "graphics/bitmapfont.h"
#include "graphics/fontmanager.h"
#include "luml/lumldocument.h"
#include "util/color.h"

GameConfig g_gameConfig;

namespace {

constexpr const char* kSetupFile = "/data/setup";

// Integers are read signed and kept to the field's width (a sprite size of 300 is 44).
template<typename T>
T readInt(const LUMLNode& node)
{
    return static_cast<T>(node.value<int>());
}

// A value used as a divisor: 0 would stop every animation, so it is refused and the previous
// value stays.
template<typename T>
void readDivisor(const LUMLNode& node, T& field)
{
    const T value = readInt<T>(node);
    if (value == 0) {
        g_logger.error("Setup value '{}' of '{}' must not be 0; keeping {}", node.rawValue(), node.tag(), field);
        return;
    }
    field = value;
}

bool parseInt(std::string_view text, int& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

// A TrueType descriptor "file|size[|stroke width[|stroke colour]]" is loaded and replaced by
// the name the font registry gave it; any other name stays as written.
void resolveFontDescriptor(std::string& name)
{
    if (name.find('|') == std::string::npos)
        return;
    std::vector<std::string_view> tokens;
    std::string_view rest = name;
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        const std::string_view token = rest.substr(0, bar);
        if (!token.empty())
            tokens.push_back(token);
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    if (tokens.size() < 2)
        return;

    int size = 0;
    if (!parseInt(tokens[1], size)) {
        g_logger.debug("Invalid TTF size in font descriptor: {}", name);
        return;
    }
    if (size <= 0) {
        g_logger.debug("TTF size must be > 0 in font descriptor: {}", name);
        return;
    }
    int strokeWidth = 0;
    if (tokens.size() > 2 && (!parseInt(tokens[2], strokeWidth) || strokeWidth < 0))
        strokeWidth = 0;
    Color strokeColor = Color::black;
    if (tokens.size() > 3) {
        if (!luml_cast::castStream(tokens[3], strokeColor)) {
            strokeColor = Color::black;
            g_logger.debug("Invalid stroke color in font descriptor: {}", name);
        }
    }
    std::string loaded = g_fonts.loadTtfFont(std::string(tokens[0]), size, strokeWidth, strokeColor);
    if (!loaded.empty())
        name = std::move(loaded);
}

std::string loadedName(const BitmapFontPtr& font, const std::string& configured)
{
    return font ? font->getName() : configured;
}

// Whether the missing font of a text role (creature names, floating texts, speech texts) was
// reported. Atomic: texts are made on the logic thread, but a report is cheap to make safe.
std::atomic<bool> g_missingFontReported[3];

void forgetMissingFontReports()
{
    for (std::atomic<bool>& reported : g_missingFontReported)
        reported.store(false, std::memory_order_relaxed);
}

const BitmapFontPtr& reportIfMissing(const BitmapFontPtr& font, int role, const std::string& name, const char* texts)
{
    if (!font && !g_missingFontReported[role].exchange(true, std::memory_order_relaxed))
        g_logger.warning("Font '{}' is not loaded: {} are not drawn", name, texts);
    return font;
}

} // namespace

void GameConfig::loadSetup()
{
    if (m_setupLoaded)
        return;
    m_setupLoaded = true;
    try {
        const std::string path = g_resources.guessFilePath(kSetupFile, "luml");
        const LUMLDocumentPtr doc = LUMLDocument::parse(path);
        for (const LUMLNodePtr& node : doc->children()) {
            if (node->tag() == "game")
                loadGameNode(*node);
            else if (node->tag() == "font")
                loadFontNode(*node);
        }
    } catch (const std::exception& e) {
        g_logger.error("Failed to read config luml '{}': {}", kSetupFile, e.what());
    }
}

void GameConfig::init()
{
    loadSetup();
    const PublicConfig::Font& fonts = g_configs.getPublicConfig().font;
    if (!fonts.widget.empty())
        m_widgetTextFontName = fonts.widget;
    if (!fonts.staticText.empty())
        m_staticTextFontName = fonts.staticText;
    if (!fonts.animatedText.empty())
        m_animatedTextFontName = fonts.animatedText;
    if (!fonts.creatureText.empty())
        m_creatureNameFontName = fonts.creatureText;
    if (!fonts.itemCount.empty())
        m_itemCountFontName = fonts.itemCount;
}

void GameConfig::loadGameNode(const LUMLNode& node)
{
    for (const LUMLNodePtr& child : node.children()) {
        const std::string& tag = child->tag();
        if (tag == "sprite-size")
            readDivisor(*child, m_spriteSize);
        else if (tag == "map")
            loadMapNode(*child);
        else if (tag == "tile")
            loadTileNode(*child);
        else if (tag == "creature")
            loadCreatureNode(*child);
        else if (tag == "player")
            loadPlayerNode(*child);
        else if (tag == "render")
            loadRenderNode(*child);
        else if (tag == "draw-typing")
            m_drawTyping = child->value<bool>();
        else if (tag == "typing-icon")
            m_typingIcon = child->value<std::string>();
    }
}

void GameConfig::loadMapNode(const LUMLNode& node)
{
    for (const LUMLNodePtr& child : node.children()) {
        const std::string& tag = child->tag();
        if (tag == "viewport")
            m_mapViewport = child->value<Size>();
        else if (tag == "max-z")
            m_mapMaxZ = readInt<uint8_t>(*child);
        else if (tag == "sea-floor")
            m_mapSeaFloor = readInt<uint8_t>(*child);
        else if (tag == "underground-floor")
            m_mapUndergroundFloor = readInt<uint8_t>(*child);
        else if (tag == "aware-underground-floor-range")
            m_mapAwareUndergroundFloorRange = readInt<uint8_t>(*child);
        else if (tag == "extended-view-ui")
            m_extendedViewUI = child->value<bool>();
    }
}

void GameConfig::loadTileNode(const LUMLNode& node)
{
    for (const LUMLNodePtr& child : node.children()) {
        const std::string& tag = child->tag();
        if (tag == "max-elevation")
            m_tileMaxElevation = readInt<uint8_t>(*child);
        else if (tag == "max-things")
            m_tileMaxThings = readInt<uint8_t>(*child);
        else if (tag == "transparent-floor-view-range")
            m_tileTransparentFloorViewRange = readInt<uint8_t>(*child);
    }
}

void GameConfig::loadCreatureNode(const LUMLNode& node)
{
    for (const LUMLNodePtr& child : node.children()) {
        const std::string& tag = child->tag();
        if (tag == "force-new-walking-formula")
            m_forceNewWalkingFormula = child->value<bool>();
        else if (tag == "shield-blink-ticks")
            m_creatureShieldBlinkTicks = readInt<uint16_t>(*child);
        else if (tag == "volatile-square-duration")
            m_creatureVolatileSquareDuration = readInt<uint16_t>(*child);
        else if (tag == "adjust-creature-information-based-crop-size")
            m_adjustCreatureInformationBasedCropSize = child->value<bool>();
        else if (tag == "use-crop-size-for-ui-draw")
            m_useCropSizeForUIDraw = child->value<bool>();
        else if (tag == "diagonal-walk-speed")
            m_creatureDiagonalWalkSpeed = readRealNumber(*child);
        else if (tag == "draw-information-by-widget-beta")
            m_drawInformationByWidget = child->value<bool>();
    }
}

void GameConfig::loadPlayerNode(const LUMLNode& node)
{
    for (const LUMLNodePtr& child : node.children()) {
        if (child->tag() == "diagonal-walk-speed")
            m_playerDiagonalWalkSpeed = readRealNumber(*child);
    }
}

void GameConfig::loadRenderNode(const LUMLNode& node)
{
    for (const LUMLNodePtr& child : node.children()) {
        const std::string& tag = child->tag();
        if (tag == "invisible-ticks-per-frame")
            readDivisor(*child, m_invisibleTicksPerFrame);
        else if (tag == "item-ticks-per-frame")
            readDivisor(*child, m_itemTicksPerFrame);
        else if (tag == "effect-ticks-per-frame")
            readDivisor(*child, m_effectTicksPerFrame);
        else if (tag == "missile-ticks-per-frame")
            readDivisor(*child, m_missileTicksPerFrame);
        else if (tag == "animated-text-duration")
            m_animatedTextDuration = readInt<uint16_t>(*child);
        else if (tag == "static-duration-per-character")
            m_staticDurationPerCharacter = readInt<uint16_t>(*child);
        else if (tag == "min-static-text-duration")
            m_minStaticTextDuration = readInt<uint16_t>(*child);
    }
}

void GameConfig::loadFontNode(const LUMLNode& node)
{
    for (const LUMLNodePtr& child : node.children()) {
        const std::string& tag = child->tag();
        if (tag == "creature-text")
            m_creatureNameFontName = child->value<std::string>();
        else if (tag == "animated-text")
            m_animatedTextFontName = child->value<std::string>();
        else if (tag == "static-text")
            m_staticTextFontName = child->value<std::string>();
        else if (tag == "widget")
            m_widgetTextFontName = child->value<std::string>();
        else if (tag == "item-count")
            m_itemCountFontName = child->value<std::string>();
    }
}

void GameConfig::reset()
{
    *this = GameConfig();
    forgetMissingFontReports();
}

const BitmapFontPtr& GameConfig::getCreatureNameFont() const
{
    return reportIfMissing(m_creatureNameFont, 0, m_creatureNameFontName, "creature names");
}

const BitmapFontPtr& GameConfig::getAnimatedTextFont() const
{
    return reportIfMissing(m_animatedTextFont, 1, m_animatedTextFontName, "floating texts");
}

const BitmapFontPtr& GameConfig::getStaticTextFont() const
{
    return reportIfMissing(m_staticTextFont, 2, m_staticTextFontName, "speech texts");
}

void GameConfig::loadFonts()
{
    forgetMissingFontReports();
    resolveFontDescriptor(m_creatureNameFontName);
    resolveFontDescriptor(m_animatedTextFontName);
    resolveFontDescriptor(m_staticTextFontName);
    resolveFontDescriptor(m_widgetTextFontName);
    resolveFontDescriptor(m_itemCountFontName);

    m_creatureNameFont = g_fonts.getFont(m_creatureNameFontName);
    m_animatedTextFont = g_fonts.getFont(m_animatedTextFontName);
    m_staticTextFont = g_fonts.getFont(m_staticTextFontName);
    m_widgetTextFont = g_fonts.getFont(m_widgetTextFontName);
    m_itemCountFont = g_fonts.getFont(m_itemCountFontName);

    if (m_widgetTextFont)
        g_fonts.setDefaultWidgetFont(m_widgetTextFont);
}

void GameConfig::terminate()
{
    m_setupLoaded = false; // a later init reads the setup afresh
    m_creatureNameFont.reset();
    m_animatedTextFont.reset();
    m_staticTextFont.reset();
    m_widgetTextFont.reset();
    m_itemCountFont.reset();
}

std::string GameConfig::getLoadedCreatureNameFontName() const
{
    return loadedName(m_creatureNameFont, m_creatureNameFontName);
}
std::string GameConfig::getLoadedAnimatedTextFontName() const
{
    return loadedName(m_animatedTextFont, m_animatedTextFontName);
}
std::string GameConfig::getLoadedStaticTextFontName() const
{
    return loadedName(m_staticTextFont, m_staticTextFontName);
}
std::string GameConfig::getLoadedWidgetTextFontName() const
{
    return loadedName(m_widgetTextFont, m_widgetTextFontName);
}
