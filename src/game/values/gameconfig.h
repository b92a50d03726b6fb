#pragma once

// g_gameConfig: the game-wide constants that the rest of the client reads instead of fixed
// numbers, with built-in defaults overwritten by the setup document "/data/setup". Written at
// start-up (init), by Lua (setLastSupportedVersion, loadFonts) on the Lua thread; read without
// locks from the logic thread, the draw-pool tasks and the asset-loading workers.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/geometry.h"

class BitmapFont;
class LUMLNode;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

class GameConfig
{
public:
    // Reads "/data/setup" over the defaults, once (until terminate): the program reads it
    // before the graphics start, whose sprite size comes from it. Needs only the resource
    // file system. Never throws: a failure is logged and ends the reading where it happened.
    void loadSetup();
    // Reads the setup unless that was done, then applies the [font] names of "config.ini".
    void init();
    // Resolves the five font names (TrueType descriptors are loaded and renamed) and looks the
    // fonts up; the widget font becomes the registry's default widget font.
    void loadFonts();
    void terminate();

    uint8_t getSpriteSize() const { return m_spriteSize; }
    void setSpriteSize(uint8_t size) { m_spriteSize = size; }
    uint16_t getLastSupportedVersion() const { return m_lastSupportedVersion; }
    void setLastSupportedVersion(uint16_t version) { m_lastSupportedVersion = version; }
    bool isDrawingTyping() const { return m_drawTyping; }
    const std::string& getTypingIcon() const { return m_typingIcon; }

    Size getMapViewPort() const { return m_mapViewport; }
    uint8_t getMapMaxZ() const { return m_mapMaxZ; }
    void setMapMaxZ(uint8_t maxZ) { m_mapMaxZ = maxZ; }
    uint8_t getMapSeaFloor() const { return m_mapSeaFloor; }
    uint8_t getMapUndergroundFloor() const { return m_mapUndergroundFloor; }
    uint8_t getMapAwareUndergroundFloorRange() const { return m_mapAwareUndergroundFloorRange; }
    void setMapAwareUndergroundFloorRange(uint8_t range) { m_mapAwareUndergroundFloorRange = range; }
    bool isExtendedViewUI() const { return m_extendedViewUI; }

    uint8_t getTileMaxElevation() const { return m_tileMaxElevation; }
    uint8_t getTileMaxThings() const { return m_tileMaxThings; }
    uint8_t getTileTransparentFloorViewRange() const { return m_tileTransparentFloorViewRange; }

    bool isDrawingInformationByWidget() const { return m_drawInformationByWidget; }
    bool isForcingNewWalkingFormula() const { return m_forceNewWalkingFormula; }
    void setForceNewWalkingFormula(bool force) { m_forceNewWalkingFormula = force; }
    void setDiagonalWalkSpeeds(double creature, double player)
    {
        m_creatureDiagonalWalkSpeed = creature;
        m_playerDiagonalWalkSpeed = player;
    }
    bool isAdjustCreatureInformationBasedCropSize() const { return m_adjustCreatureInformationBasedCropSize; }
    bool isUseCropSizeForUIDraw() const { return m_useCropSizeForUIDraw; }
    uint16_t getShieldBlinkTicks() const { return m_creatureShieldBlinkTicks; }
    uint16_t getVolatileSquareDuration() const { return m_creatureVolatileSquareDuration; }
    double getCreatureDiagonalWalkSpeed() const { return m_creatureDiagonalWalkSpeed; }
    double getPlayerDiagonalWalkSpeed() const { return m_playerDiagonalWalkSpeed; }

    uint16_t getInvisibleTicksPerFrame() const { return m_invisibleTicksPerFrame; }
    uint16_t getItemTicksPerFrame() const { return m_itemTicksPerFrame; }
    void setItemTicksPerFrame(uint16_t ticks) { m_itemTicksPerFrame = ticks; }
    uint16_t getEffectTicksPerFrame() const { return m_effectTicksPerFrame; }
    uint16_t getMissileTicksPerFrame() const { return m_missileTicksPerFrame; }
    uint16_t getAnimatedTextDuration() const { return m_animatedTextDuration; }
    uint16_t getStaticDurationPerCharacter() const { return m_staticDurationPerCharacter; }
    uint16_t getMinStaticTextDuration() const { return m_minStaticTextDuration; }

    // The configured names (descriptors until loadFonts has rewritten them).
    const std::string& getCreatureNameFontName() const { return m_creatureNameFontName; }
    const std::string& getAnimatedTextFontName() const { return m_animatedTextFontName; }
    const std::string& getStaticTextFontName() const { return m_staticTextFontName; }
    const std::string& getWidgetTextFontName() const { return m_widgetTextFontName; }
    const std::string& getItemCountFontName() const { return m_itemCountFontName; }

    // The names of the fonts loadFonts found; before it has run, the configured names.
    std::string getLoadedCreatureNameFontName() const;
    std::string getLoadedAnimatedTextFontName() const;
    std::string getLoadedStaticTextFontName() const;
    std::string getLoadedWidgetTextFontName() const;

    // The fonts that creature names, floating texts and speech texts take when they are made.
    // Without a loaded font such a text is not drawn at all, so the first request of each
    // finds that out loud: one warning with the configured name, until loadFonts runs again.
    const BitmapFontPtr& getCreatureNameFont() const;
    const BitmapFontPtr& getAnimatedTextFont() const;
    const BitmapFontPtr& getStaticTextFont() const;
    const BitmapFontPtr& getWidgetTextFont() const { return m_widgetTextFont; }
    const BitmapFontPtr& getItemCountFont() const { return m_itemCountFont; }

    // Every field back to its built-in default (the fonts released).
    void reset();

    // A key of the setup document: its group (a node under `game`, "" for the keys right under
    // `game`, "font" for the top-level font node), its name and the field it sets. The field's
    // type says how the value is read: an integer kept to the field's width (or, as a divisor,
    // refused when 0), a real number, a flag, a text, a size.
    struct SetupKey
    {
        using Field = std::variant<uint8_t GameConfig::*, uint16_t GameConfig::*, bool GameConfig::*,
                                   double GameConfig::*, std::string GameConfig::*, Size GameConfig::*>;
        std::string_view group;
        std::string_view name;
        Field field;
        bool divisor = false;
    };
    // Every key the setup reader knows, in the shipped document's order.
    static const std::vector<SetupKey>& setupKeys();

private:
    // Reads the children of a setup node whose keys belong to `group`; under `game`, a child
    // named after a group is read as that group.
    void loadSetupGroup(std::string_view group, const LUMLNode& node);
    void readSetupKey(const SetupKey& key, const LUMLNode& node);

    bool m_setupLoaded = false;
    uint8_t m_spriteSize = 32;
    uint16_t m_lastSupportedVersion = 740;
    bool m_drawTyping = false;
    std::string m_typingIcon = "/images/game/console/typing";

    Size m_mapViewport{8, 6};
    uint8_t m_mapMaxZ = 15;
    uint8_t m_mapSeaFloor = 7;
    uint8_t m_mapUndergroundFloor = 2;
    uint8_t m_mapAwareUndergroundFloorRange = 2;
    bool m_extendedViewUI = false;

    uint8_t m_tileMaxElevation = 24;
    uint8_t m_tileMaxThings = 10;
    uint8_t m_tileTransparentFloorViewRange = 2;

    bool m_drawInformationByWidget = false;
    bool m_forceNewWalkingFormula = true;
    bool m_adjustCreatureInformationBasedCropSize = false;
    bool m_useCropSizeForUIDraw = true;
    uint16_t m_creatureShieldBlinkTicks = 500;
    uint16_t m_creatureVolatileSquareDuration = 1000;
    double m_creatureDiagonalWalkSpeed = 3.0;
    double m_playerDiagonalWalkSpeed = 3.0;

    uint16_t m_invisibleTicksPerFrame = 500;
    uint16_t m_itemTicksPerFrame = 500;
    uint16_t m_effectTicksPerFrame = 75;
    uint16_t m_missileTicksPerFrame = 75;
    uint16_t m_animatedTextDuration = 1000;
    uint16_t m_staticDurationPerCharacter = 60;
    uint16_t m_minStaticTextDuration = 3000;

    std::string m_creatureNameFontName = "verdana-11px-rounded";
    std::string m_animatedTextFontName = "verdana-11px-rounded";
    std::string m_staticTextFontName = "verdana-11px-rounded";
    std::string m_widgetTextFontName = "verdana-11px-antialised";
    std::string m_itemCountFontName = "verdana-8px-rounded";

    BitmapFontPtr m_creatureNameFont;
    BitmapFontPtr m_animatedTextFont;
    BitmapFontPtr m_staticTextFont;
    BitmapFontPtr m_widgetTextFont;
    BitmapFontPtr m_itemCountFont;
};

extern GameConfig g_gameConfig;
