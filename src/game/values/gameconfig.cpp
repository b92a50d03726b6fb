/*
 * Fills the game-wide constants from the setup document, lets "config.ini" override the font names
 * and turns those names into loaded fonts. init reads the setup through loadSetup, which walks the
 * document's nodes, looks each one up in the table of setupKeys and converts its value by the type
 * of the field found there. loadFonts has to follow init, since it works on the names init
 * settled. terminate drops the fonts and lets the setup be read again. The flags for reported
 * fonts live outside the object, so reset and loadFonts clear them separately.
 */
#include "game/values/gameconfig.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <string_view>
#include <type_traits>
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
    // The test comes after the narrowing, so a value that only becomes 0 in the field is refused
    // too: 256 for the 8-bit sprite size narrows to 0 and the old size stays.
    const T value = readInt<T>(node);
    if (value == 0) {
        g_logger.error("Setup value '{}' of '{}' must not be 0; keeping {}", node.rawValue(), node.tag(), field);
        return;
    }
    field = value;
}

// The whole text has to be a number: "12px" stops at the p and fails, and so do an empty text and
// a leading space. A failure can still have written out (12 in that case), so callers must not
// rely on it then.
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
    // The tokens are views into name, so name may be overwritten only after their last use, which
    // is the call that loads the font.
    std::vector<std::string_view> tokens;
    std::string_view rest = name;
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        const std::string_view token = rest.substr(0, bar);
        // Empty pieces are dropped, so "a.ttf||12" yields the same two tokens as "a.ttf|12".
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
    // A bad stroke width does not reject the font: it counts as 0, which also clears the 2 that a
    // text such as "2x" would leave behind.
    if (tokens.size() > 2 && (!parseInt(tokens[2], strokeWidth) || strokeWidth < 0))
        strokeWidth = 0;
    Color strokeColor = Color::black;
    if (tokens.size() > 3) {
        if (!luml_cast::castStream(tokens[3], strokeColor)) {
            // Black is put back whatever the failed cast left in the variable, and the loading
            // goes on.
            strokeColor = Color::black;
            g_logger.debug("Invalid stroke color in font descriptor: {}", name);
        }
    }
    // On an empty answer the descriptor stays in name, and loadFonts then looks it up as written.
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

// The result refers to the caller's own font pointer, so font has to be something that outlives
// the call, such as a member, and not a temporary.
const BitmapFontPtr& reportIfMissing(const BitmapFontPtr& font, int role, const std::string& name, const char* texts)
{
    // exchange hands back the old flag, so when several threads ask at once just one of them sees
    // false and logs. A font that is present leaves the flag untouched.
    if (!font && !g_missingFontReported[role].exchange(true, std::memory_order_relaxed))
        g_logger.warning("Font '{}' is not loaded: {} are not drawn", name, texts);
    return font;
}

} // namespace

// Group and name together identify a key: "diagonal-walk-speed" stands under both creature and
// player and sets two different fields. The true at the end of a row marks a divisor. A new
// setting needs a row here, or the reader passes over it silently.
const std::vector<GameConfig::SetupKey>& GameConfig::setupKeys()
{
    static const std::vector<SetupKey> keys = {
        {"", "sprite-size", &GameConfig::m_spriteSize, true},
        {"", "draw-typing", &GameConfig::m_drawTyping},
        {"", "typing-icon", &GameConfig::m_typingIcon},
        {"map", "viewport", &GameConfig::m_mapViewport},
        {"map", "max-z", &GameConfig::m_mapMaxZ},
        {"map", "sea-floor", &GameConfig::m_mapSeaFloor},
        {"map", "underground-floor", &GameConfig::m_mapUndergroundFloor},
        {"map", "aware-underground-floor-range", &GameConfig::m_mapAwareUndergroundFloorRange},
        {"map", "extended-view-ui", &GameConfig::m_extendedViewUI},
        {"tile", "max-elevation", &GameConfig::m_tileMaxElevation},
        {"tile", "max-things", &GameConfig::m_tileMaxThings},
        {"tile", "transparent-floor-view-range", &GameConfig::m_tileTransparentFloorViewRange},
        {"creature", "force-new-walking-formula", &GameConfig::m_forceNewWalkingFormula},
        {"creature", "shield-blink-ticks", &GameConfig::m_creatureShieldBlinkTicks},
        {"creature", "volatile-square-duration", &GameConfig::m_creatureVolatileSquareDuration},
        {"creature", "adjust-creature-information-based-crop-size",
         &GameConfig::m_adjustCreatureInformationBasedCropSize},
        {"creature", "use-crop-size-for-ui-draw", &GameConfig::m_useCropSizeForUIDraw},
        {"creature", "diagonal-walk-speed", &GameConfig::m_creatureDiagonalWalkSpeed},
        {"creature", "draw-information-by-widget-beta", &GameConfig::m_drawInformationByWidget},
        {"player", "diagonal-walk-speed", &GameConfig::m_playerDiagonalWalkSpeed},
        {"render", "invisible-ticks-per-frame", &GameConfig::m_invisibleTicksPerFrame, true},
        {"render", "item-ticks-per-frame", &GameConfig::m_itemTicksPerFrame, true},
        {"render", "effect-ticks-per-frame", &GameConfig::m_effectTicksPerFrame, true},
        {"render", "missile-ticks-per-frame", &GameConfig::m_missileTicksPerFrame, true},
        {"render", "animated-text-duration", &GameConfig::m_animatedTextDuration},
        {"render", "static-duration-per-character", &GameConfig::m_staticDurationPerCharacter},
        {"render", "min-static-text-duration", &GameConfig::m_minStaticTextDuration},
        {"font", "creature-text", &GameConfig::m_creatureNameFontName},
        {"font", "animated-text", &GameConfig::m_animatedTextFontName},
        {"font", "static-text", &GameConfig::m_staticTextFontName},
        {"font", "widget", &GameConfig::m_widgetTextFontName},
        {"font", "item-count", &GameConfig::m_itemCountFontName},
    };
    return keys;
}

void GameConfig::loadSetup()
{
    if (m_setupLoaded)
        return;
    // Set before the reading, so init does not try a failed document again; fields read before the
    // failure keep their new values and the rest stay as they were.
    m_setupLoaded = true;
    try {
        const std::string path = g_resources.guessFilePath(kSetupFile, "luml");
        const LUMLDocumentPtr doc = LUMLDocument::parse(path);
        for (const LUMLNodePtr& node : doc->children()) {
            if (node->tag() == "game")
                loadSetupGroup("", *node);
            else if (node->tag() == "font")
                loadSetupGroup("font", *node);
        }
    } catch (const std::exception& e) {
        g_logger.error("Failed to read config luml '{}': {}", kSetupFile, e.what());
    }
}

void GameConfig::init()
{
    loadSetup();
    // These names go in after the setup so that they win over it; an empty one leaves the name
    // from the setup or the built-in default. Only names change here, no font is looked up yet.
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

void GameConfig::loadSetupGroup(std::string_view group, const LUMLNode& node)
{
    const std::vector<SetupKey>& keys = setupKeys();
    for (const LUMLNodePtr& child : node.children()) {
        const std::string& tag = child->tag();
        // "font" is kept out because the table has a group of that name, and a font node nested
        // under game would otherwise be read like the top-level one. It matches no key below and
        // is ignored.
        if (group.empty() && tag != "font") {
            const bool isGroup = std::any_of(keys.begin(), keys.end(),
                                             [&tag](const SetupKey& k) { return k.group == tag; });
            if (isGroup) {
                loadSetupGroup(tag, *child);
                continue;
            }
        }
        // A tag without a key is skipped without a message. When a key appears twice, the later
        // value replaces the earlier one, unless it is a refused divisor.
        for (const SetupKey& key : keys)
            if (key.group == group && key.name == tag) {
                readSetupKey(key, *child);
                break;
            }
    }
}

void GameConfig::readSetupKey(const SetupKey& key, const LUMLNode& node)
{
    // The variant holds a pointer to member, so the lambda is compiled once per field type, and if
    // constexpr drops the conversions that do not fit that type. The divisor flag is consulted for
    // integer fields alone.
    std::visit(
        [this, &key, &node](auto member) {
            auto& field = this->*member;
            using T = std::remove_reference_t<decltype(field)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> || std::is_same_v<T, Size>)
                field = node.value<T>();
            else if constexpr (std::is_same_v<T, double>)
                field = readRealNumber(node);
            else if (key.divisor)
                readDivisor(node, field);
            else
                field = readInt<T>(node);
        },
        key.field);
}

// Assigning a fresh object also clears m_setupLoaded, so the next loadSetup reads the document
// again. Names taken from "config.ini" are gone until init runs.
void GameConfig::reset()
{
    *this = GameConfig();
    forgetMissingFontReports();
}

// The result is null when the font is not loaded. The role number picks the report flag, so each
// of these getters needs its own, from 0 to 2.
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
    // All five names are resolved before the lookups below, which need the name the registry gave
    // a TrueType font.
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

    // Without a widget font the registry's default is left as it was.
    if (m_widgetTextFont)
        g_fonts.setDefaultWidgetFont(m_widgetTextFont);
}

// Numbers and names stay, unlike in reset, so a later init reads the setup over the current values
// and not over the defaults.
void GameConfig::terminate()
{
    m_setupLoaded = false; // a later init reads the setup afresh
    m_creatureNameFont.reset();
    m_animatedTextFont.reset();
    m_staticTextFont.reset();
    m_widgetTextFont.reset();
    m_itemCountFont.reset();
}

// Returned by value, so the text stays good when loadFonts or terminate later replaces the font.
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
