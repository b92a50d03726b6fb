// What Lua sees of the game model so far: the global position helpers, g_gameConfig, and the
// classes AttachableObject, Thing, StaticText and Tile. Called by the client's registration,
// after the framework's. Thread: registration at start-up, calls on the Lua thread.

#include <memory>

#include "bindings/bindings.h"
#include "game/container.h"
#include "game/gamecasts.h"
#include "game/gameconfig.h"
#include "game/statictext.h"
#include "game/thing.h"
#include "game/tile.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

void registerGameConfigBindings()
{
    LuaInterface& lua = g_lua;
    GameConfig* config = &g_gameConfig;
    lua.registerSingletonClass("g_gameConfig");
    lua.bindSingletonMethod("g_gameConfig", "loadFonts", &GameConfig::loadFonts, config);
    lua.bindSingletonMethod("g_gameConfig", "getSpriteSize", &GameConfig::getSpriteSize, config);
    lua.bindSingletonMethod("g_gameConfig", "isDrawingInformationByWidget", &GameConfig::isDrawingInformationByWidget,
                            config);
    lua.bindSingletonMethod("g_gameConfig", "isAdjustCreatureInformationBasedCropSize",
                            &GameConfig::isAdjustCreatureInformationBasedCropSize, config);
    lua.bindSingletonMethod("g_gameConfig", "isUseCropSizeForUIDraw", &GameConfig::isUseCropSizeForUIDraw, config);
    lua.bindSingletonMethod("g_gameConfig", "isExtendedViewUI", &GameConfig::isExtendedViewUI, config);
    lua.bindSingletonMethod("g_gameConfig", "getShieldBlinkTicks", &GameConfig::getShieldBlinkTicks, config);
    lua.bindSingletonMethod("g_gameConfig", "getCreatureNameFontName", &GameConfig::getLoadedCreatureNameFontName,
                            config);
    lua.bindSingletonMethod("g_gameConfig", "getAnimatedTextFontName", &GameConfig::getLoadedAnimatedTextFontName,
                            config);
    lua.bindSingletonMethod("g_gameConfig", "getStaticTextFontName", &GameConfig::getLoadedStaticTextFontName, config);
    lua.bindSingletonMethod("g_gameConfig", "getWidgetTextFontName", &GameConfig::getLoadedWidgetTextFontName, config);
    lua.bindSingletonMethod("g_gameConfig", "setLastSupportedVersion", &GameConfig::setLastSupportedVersion, config);
}

void registerPositionFunctions()
{
    LuaInterface& lua = g_lua;
    lua.bindGlobal("getAngleFromPos", [](const Position& from, const Position& to) { return getAngleFromPos(from, to); });
    lua.bindGlobal("getDirectionFromPos",
                   [](const Position& from, const Position& to) { return getDirectionFromPos(from, to); });
}

void registerThingClasses()
{
    LuaInterface& lua = g_lua;
    lua.registerBoundClass<AttachableObject, LuaObject>();

    using T = Thing;
    lua.registerBoundClass<T, AttachableObject>();
    lua.bindMethod<T>("setId", &T::setId);
    lua.bindMethod<T>("setShader", &T::setShader);
    lua.bindMethod<T>("setPosition", &T::setPosition);
    lua.bindMethod<T>("setMarked", &T::setMarked);
    lua.bindMethod<T>("setAnimate", &T::setAnimate);
    lua.bindMethod<T>("isMarked", &T::isMarked);
    lua.bindMethod<T>("getId", &T::getId);
    lua.bindMethod<T>("getTile", &T::getTile);
    lua.bindMethod<T>("getPosition", &T::getPosition);
    lua.bindMethod<T>("getStackPos", &T::getStackPos);
    lua.bindMethod<T>("getMarketData", &T::getMarketData);
    lua.bindMethod<T>("getNpcSaleData", &T::getNpcSaleData);
    lua.bindMethod<T>("getMeanPrice", &T::getMeanPrice);
    lua.bindMethod<T>("getStackPriority", &T::getStackPriority);
    lua.bindMethod<T>("getParentContainer", &T::getParentContainer);
    lua.bindMethod<T>("isItem", &T::isItem);
    lua.bindMethod<T>("isMonster", &T::isMonster);
    lua.bindMethod<T>("isNpc", &T::isNpc);
    lua.bindMethod<T>("isCreature", &T::isCreature);
    lua.bindMethod<T>("isEffect", &T::isEffect);
    lua.bindMethod<T>("isMissile", &T::isMissile);
    lua.bindMethod<T>("isPlayer", &T::isPlayer);
    lua.bindMethod<T>("isLocalPlayer", &T::isLocalPlayer);
    lua.bindMethod<T>("isGround", &T::isGround);
    lua.bindMethod<T>("isGroundBorder", &T::isGroundBorder);
    lua.bindMethod<T>("isOnBottom", &T::isOnBottom);
    lua.bindMethod<T>("isOnTop", &T::isOnTop);
    lua.bindMethod<T>("isContainer", &T::isContainer);
    lua.bindMethod<T>("isForceUse", &T::isForceUse);
    lua.bindMethod<T>("isMultiUse", &T::isMultiUse);
    lua.bindMethod<T>("isRotateable", &T::isRotateable);
    lua.bindMethod<T>("isNotMoveable", &T::isNotMoveable);
    lua.bindMethod<T>("isPickupable", &T::isPickupable);
    lua.bindMethod<T>("isIgnoreLook", &T::isIgnoreLook);
    lua.bindMethod<T>("isStackable", &T::isStackable);
    lua.bindMethod<T>("isHookSouth", &T::isHookSouth);
    lua.bindMethod<T>("isTranslucent", &T::isTranslucent);
    lua.bindMethod<T>("isFullGround", &T::isFullGround);
    lua.bindMethod<T>("isMarketable", &T::isMarketable);
    lua.bindMethod<T>("isUsable", &T::isUsable);
    lua.bindMethod<T>("isWrapable", &T::isWrapable);
    lua.bindMethod<T>("isUnwrapable", &T::isUnwrapable);
    lua.bindMethod<T>("isTopEffect", &T::isTopEffect);
    lua.bindMethod<T>("isLyingCorpse", &T::isLyingCorpse);
    lua.bindMethod<T>("getDefaultAction", &T::getDefaultAction);
    lua.bindMethod<T>("getClassification", &T::getClassification);
    lua.bindMethod<T>("getCyclopediaType", &T::getCyclopediaType);
    lua.bindMethod<T>("getProficiencyId", &T::getProficiencyId);
    lua.bindMethod<T>("setHighlight", &T::setHighlight);
    lua.bindMethod<T>("isHighlighted", &T::isHighlighted);
    lua.bindMethod<T>("getExactSize", &T::getExactSize);
    lua.bindMethod<T>("getScaleFactor", &T::getScaleFactor);
    lua.bindMethod<T>("setScaleFactor", &T::setScaleFactor);
    lua.bindMethod<T>("canAnimate", &T::canAnimate);
    lua.bindMethod<T>("isAmmo", &T::isAmmo);
    lua.bindMethod<T>("hasExpireStop", &T::hasExpireStop);
    lua.bindMethod<T>("hasWearout", &T::hasWearout);
}

void registerStaticTextClass()
{
    LuaInterface& lua = g_lua;
    lua.registerBoundClass<StaticText, LuaObject>();
    lua.bindStatic<StaticText>("create", [] { return std::make_shared<StaticText>(); });
    lua.bindMethod<StaticText>("addMessage", &StaticText::addMessage);
    lua.bindMethod<StaticText>("setText", &StaticText::setText);
    lua.bindMethod<StaticText>("setFont", &StaticText::setFont);
    lua.bindMethod<StaticText>("setColor", &StaticText::setColor);
    lua.bindMethod<StaticText>("getColor", &StaticText::getColor);
}

void registerTileClass()
{
    LuaInterface& lua = g_lua;
    lua.registerBoundClass<Tile, AttachableObject>();
    lua.bindMethod<Tile>("getPosition", &Tile::getPosition);
}
