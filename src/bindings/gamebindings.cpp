// What Lua sees of the game model: g_gameConfig, the globals getOutfitColor, getAngleFromPos and
// getDirectionFromPos, and the classes AttachableObject, Thing, Creature, Item, Effect,
// StaticText, AnimatedText, Player, Npc, Monster and Tile. Called by the client's registration,
// after the framework's. Thread: registration at start-up, calls on the Lua thread.

#include <algorithm>
#include <memory>

#include "bindings/bindings.h"
#include "game/effects/attachedeffect.h"
#include "game/state/container.h"
#include "game/things/creature.h"
#include "game/things/paperdoll.h"
#include "game/things/effect.h"
#include "game/state/gamecasts.h"
#include "game/values/gameconfig.h"
#include "game/things/item.h"
#include "game/things/outfit.h"
#include "game/effects/animatedtext.h"
#include "game/effects/statictext.h"
#include "game/things/thing.h"
#include "game/things/tile.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "ui/uiwidget.h"

// Gives scripts access to the one global GameConfig; its address is bound into every entry, so no
// object is passed from Lua.
void registerGameConfigBindings()
{
    LuaInterface& lua = g_lua;
    GameConfig* config = &g_gameConfig;
    // Creates the table that the calls below fill, so it has to come first.
    lua.registerSingletonClass("g_gameConfig");
    lua.bindSingletonMethod<&GameConfig::loadFonts>("g_gameConfig", "loadFonts", config);
    lua.bindSingletonMethod<&GameConfig::getSpriteSize>("g_gameConfig", "getSpriteSize", config);
    lua.bindSingletonMethod<&GameConfig::isDrawingInformationByWidget>("g_gameConfig", "isDrawingInformationByWidget",
                                                                       config);
    lua.bindSingletonMethod<&GameConfig::isAdjustCreatureInformationBasedCropSize>(
        "g_gameConfig", "isAdjustCreatureInformationBasedCropSize", config);
    lua.bindSingletonMethod<&GameConfig::isUseCropSizeForUIDraw>("g_gameConfig", "isUseCropSizeForUIDraw", config);
    lua.bindSingletonMethod<&GameConfig::isExtendedViewUI>("g_gameConfig", "isExtendedViewUI", config);
    lua.bindSingletonMethod<&GameConfig::getShieldBlinkTicks>("g_gameConfig", "getShieldBlinkTicks", config);
    // The Lua name is shorter than the C++ one: getCreatureNameFontName runs
    // getLoadedCreatureNameFontName. The three font getters after it follow the same pattern, so
    // searching the C++ code for the Lua name does not find the method.
    lua.bindSingletonMethod<&GameConfig::getLoadedCreatureNameFontName>("g_gameConfig", "getCreatureNameFontName",
                                                                        config);
    lua.bindSingletonMethod<&GameConfig::getLoadedAnimatedTextFontName>("g_gameConfig", "getAnimatedTextFontName",
                                                                        config);
    lua.bindSingletonMethod<&GameConfig::getLoadedStaticTextFontName>("g_gameConfig", "getStaticTextFontName", config);
    lua.bindSingletonMethod<&GameConfig::getLoadedWidgetTextFontName>("g_gameConfig", "getWidgetTextFontName", config);
    lua.bindSingletonMethod<&GameConfig::setLastSupportedVersion>("g_gameConfig", "setLastSupportedVersion", config);
}

// Binds free functions as Lua globals, so they belong to no table and their names must not clash
// with other globals.
void registerGameGlobalFunctions()
{
    LuaInterface& lua = g_lua;
    // The lambda fixes the signature Lua sees, one int. The binder works from this argument list
    // and not from the declaration of the C++ function.
    lua.bindGlobal("getOutfitColor", [](int index) { return getOutfitColor(index); });
    // The start position comes first and the target second; both are passed on in that order, here
    // and in getDirectionFromPos.
    lua.bindGlobal("getAngleFromPos",
                   [](const Position& from, const Position& to) { return getAngleFromPos(from, to); });
    lua.bindGlobal("getDirectionFromPos",
                   [](const Position& from, const Position& to) { return getDirectionFromPos(from, to); });
}

// Builds the base of the class chain: AttachableObject under LuaObject, then Thing under
// AttachableObject. It has to run before the Creature, Item, Effect and Tile registrations, which
// name one of these two as their base.
void registerThingClasses()
{
    LuaInterface& lua = g_lua;
    // What is bound on this class is available to things and to tiles alike, since both are
    // registered with it as their base.
    lua.registerBoundClass<AttachableObject, LuaObject>();
    {
        // The effect members of AttachableObject.
        using A = AttachableObject;
        // The short alias ends with this block. The class is named in full for the widget members
        // below, and T is used for Thing afterwards.
        lua.bindMethod<A>("getAttachedEffects", &A::getAttachedEffects);
        lua.bindMethod<A>("attachEffect", &A::attachEffect);
        lua.bindMethod<A>("detachEffect", &A::detachEffect);
        lua.bindMethod<A>("detachEffectById", &A::detachEffectById);
        lua.bindMethod<A>("getAttachedEffectById", &A::getAttachedEffectById);
        lua.bindMethod<A>("clearAttachedEffects", &A::clearAttachedEffects);
        lua.bindMethod<A>("attachParticleEffect", &A::attachParticleEffect);
        lua.bindMethod<A>("detachParticleEffectByName", &A::detachParticleEffectByName);
        lua.bindMethod<A>("clearAttachedParticlesEffect", &A::clearAttachedParticlesEffect);
    }
    // ---- attached widgets ----
    lua.bindMethod<AttachableObject>("getAttachedWidgets", &AttachableObject::getAttachedWidgets);
    // Widgets have their own set of calls beside the effects: attaching, detaching by object or by
    // id, looking up by id and listing. There is no call here that clears them all, unlike
    // clearAttachedEffects.
    lua.bindMethod<AttachableObject>("attachWidget", &AttachableObject::attachWidget);
    lua.bindMethod<AttachableObject>("detachWidget", &AttachableObject::detachWidget);
    lua.bindMethod<AttachableObject>("detachWidgetById", &AttachableObject::detachWidgetById);
    lua.bindMethod<AttachableObject>("getAttachedWidgetById", &AttachableObject::getAttachedWidgetById);

    using T = Thing;
    // Through this base a creature, an item or an effect object also answers to the attachEffect
    // and attachWidget calls bound above.
    lua.registerBoundClass<T, AttachableObject>();
    // The object comes from the call itself, as in thing:setId(100); no pointer is bound as it is
    // for the singleton tables.
    lua.bindMethod<T>("setId", &T::setId);
    lua.bindMethod<T>("setShader", &T::setShader);
    lua.bindMethod<T>("setPosition", &T::setPosition);
    lua.bindMethod<T>("setMarked", &T::setMarked);
    lua.bindMethod<T>("setAnimate", &T::setAnimate);
    lua.bindMethod<T>("isMarked", &T::isMarked);
    // Creature and Item bind this Lua name again for their own class. A change here alone may
    // therefore not reach scripts that hold one of those.
    lua.bindMethod<T>("getId", &T::getId);
    lua.bindMethod<T>("getTile", &T::getTile);
    lua.bindMethod<T>("getPosition", &T::getPosition);
    lua.bindMethod<T>("getStackPos", &T::getStackPos);
    lua.bindMethod<T>("getMarketData", &T::getMarketData);
    lua.bindMethod<T>("getNpcSaleData", &T::getNpcSaleData);
    lua.bindMethod<T>("getMeanPrice", &T::getMeanPrice);
    lua.bindMethod<T>("getStackPriority", &T::getStackPriority);
    lua.bindMethod<T>("getParentContainer", &T::getParentContainer);
    // The kind tests sit on the common base, so a script can ask any thing, for example one
    // returned by tile:getTopThing(), what it is before it calls a method that only one class has.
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
    // Spelled with a small "o", while Item adds hasWearOut with a capital one. Lua names are
    // case-sensitive, so these are two separate entries, and an item has both.
    lua.bindMethod<T>("hasWearout", &T::hasWearout);
}

// StaticText hangs directly under LuaObject, so it has none of the Thing members in Lua, such as
// getPosition.
void registerStaticTextClass()
{
    LuaInterface& lua = g_lua;
    lua.registerBoundClass<StaticText, LuaObject>();
    // Takes no arguments: a script creates an empty text and fills it afterwards through
    // addMessage or setText.
    lua.bindStatic<StaticText>("create", [] { return StaticText::create(); });
    lua.bindMethod<StaticText>("addMessage", &StaticText::addMessage);
    lua.bindMethod<StaticText>("setText", &StaticText::setText);
    lua.bindMethod<StaticText>("setFont", &StaticText::setFont);
    lua.bindMethod<StaticText>("setColor", &StaticText::setColor);
    lua.bindMethod<StaticText>("getColor", &StaticText::getColor);
}

// Binds getters only, with neither a create nor a setter, so through these bindings a script can
// read an animated text it was given but not make or change one.
void registerAnimatedTextClass()
{
    LuaInterface& lua = g_lua;
    lua.registerBoundClass<AnimatedText, LuaObject>();
    lua.bindMethod<AnimatedText>("getText", &AnimatedText::getText);
    lua.bindMethod<AnimatedText>("getOffset", &AnimatedText::getOffset);
    lua.bindMethod<AnimatedText>("getColor", &AnimatedText::getColor);
}

// Requires registerThingClasses to have run, because Creature is registered on top of Thing.
// Position, shader, marking and the attachment calls come from the base classes and are not
// repeated here.
void registerCreatureClass()
{
    LuaInterface& lua = g_lua;
    using C = Creature;
    lua.registerBoundClass<C, Thing>();
    // Builds a creature with the default constructor and shared ownership. It takes nothing from
    // the script, which sets the outfit, direction and so on with the calls below.
    lua.bindStatic<C>("create", [] { return std::make_shared<Creature>(); });
    // Binds the name again although Thing has a getId, so a creature uses the member found through
    // Creature.
    lua.bindMethod<C>("getId", &C::getId);
    lua.bindMethod<C>("getMasterId", &C::getMasterId);
    lua.bindMethod<C>("getName", &C::getName);
    lua.bindMethod<C>("getHealthPercent", &C::getHealthPercent);
    lua.bindMethod<C>("getManaPercent", &C::getManaPercent);
    lua.bindMethod<C>("getSpeed", &C::getSpeed);
    lua.bindMethod<C>("getBaseSpeed", &C::getBaseSpeed);
    lua.bindMethod<C>("getSkull", &C::getSkull);
    lua.bindMethod<C>("getShield", &C::getShield);
    lua.bindMethod<C>("getEmblem", &C::getEmblem);
    lua.bindMethod<C>("getType", &C::getType);
    lua.bindMethod<C>("getIcon", &C::getIcon);
    lua.bindMethod<C>("getIcons", &C::getIcons);
    // The event flag may be left out: false then.
    lua.bindMethod<C>("setOutfit", &C::setOutfit);
    lua.bindMethod<C>("getOutfit", &C::getOutfit);
    lua.bindMethod<C>("getDirection", &C::getDirection);
    // Both arguments may be left out: false and direction 0 (north) then.
    lua.bindMethod<C>("getStepDuration", &C::getStepDuration);
    lua.bindMethod<C>("getStepProgress", &C::getStepProgress);
    lua.bindMethod<C>("getWalkTicksElapsed", &C::getWalkTicksElapsed);
    lua.bindMethod<C>("getStepTicksLeft", &C::getStepTicksLeft);
    lua.bindMethod<C>("setDirection", &C::setDirection);
    lua.bindMethod<C>("setSkullTexture", &C::setSkullTexture);
    lua.bindMethod<C>("setShieldTexture", &C::setShieldTexture);
    lua.bindMethod<C>("setEmblemTexture", &C::setEmblemTexture);
    lua.bindMethod<C>("setTypeTexture", &C::setTypeTexture);
    lua.bindMethod<C>("setIconTexture", &C::setIconTexture);
    lua.bindMethod<C>("setIconsTexture", &C::setIconsTexture);
    lua.bindMethod<C>("setStaticWalking", &C::setStaticWalking);
    lua.bindMethod<C>("setManaPercent", &C::setManaPercent);
    lua.bindMethod<C>("showStaticSquare", &C::showStaticSquare);
    lua.bindMethod<C>("hideStaticSquare", &C::hideStaticSquare);
    lua.bindMethod<C>("isWalking", &C::isWalking);
    lua.bindMethod<C>("isInvisible", &C::isInvisible);
    lua.bindMethod<C>("isDead", &C::isDead);
    lua.bindMethod<C>("isRemoved", &C::isRemoved);
    lua.bindMethod<C>("canBeSeen", &C::canBeSeen);
    lua.bindMethod<C>("jump", &C::jump);
    // The mount and the name have shader calls of their own, apart from setShader, which a
    // creature gets from Thing.
    lua.bindMethod<C>("setMountShader", &C::setMountShader);
    lua.bindMethod<C>("setNameShader", &C::setNameShader);
    lua.bindMethod<C>("getNameShader", &C::getNameShader);
    lua.bindMethod<C>("setDrawOutfitColor", &C::setDrawOutfitColor);
    lua.bindMethod<C>("setDisableWalkAnimation", &C::setDisableWalkAnimation);
    lua.bindMethod<C>("isDisabledWalkAnimation", &C::isDisabledWalkAnimation);
    lua.bindMethod<C>("isTimedSquareVisible", &C::isTimedSquareVisible);
    lua.bindMethod<C>("getTimedSquareColor", &C::getTimedSquareColor);
    lua.bindMethod<C>("isStaticSquareVisible", &C::isStaticSquareVisible);
    lua.bindMethod<C>("getStaticSquareColor", &C::getStaticSquareColor);
    lua.bindMethod<C>("setBounce", &C::setBounce);
    lua.bindMethod<C>("setTyping", &C::setTyping);
    lua.bindMethod<C>("getTyping", &C::getTyping);
    lua.bindMethod<C>("sendTyping", &C::sendTyping);
    lua.bindMethod<C>("setTypingIconTexture", &C::setTypingIconTexture);
    lua.bindMethod<C>("getWidgetInformation", &C::getWidgetInformation);
    lua.bindMethod<C>("setWidgetInformation", &C::setWidgetInformation);
    lua.bindMethod<C>("isFullHealth", &C::isFullHealth);
    lua.bindMethod<C>("isCovered", &C::isCovered);
    // Paperdolls are handled much like attached effects, but a single one can be detached only by
    // its id: there is no counterpart to detachEffect, which is bound next to detachEffectById.
    lua.bindMethod<C>("getPaperdolls", &C::getPaperdolls);
    lua.bindMethod<C>("attachPaperdoll", &C::attachPaperdoll);
    lua.bindMethod<C>("detachPaperdollById", &C::detachPaperdollById);
    lua.bindMethod<C>("getPaperdollById", &C::getPaperdollById);
    lua.bindMethod<C>("clearPaperdolls", &C::clearPaperdolls);
    // Thing binds no text calls, so Creature and Tile each bind their own setText and getText.
    lua.bindMethod<C>("setText", &C::setText);
    lua.bindMethod<C>("getText", &C::getText);
    lua.bindMethod<C>("clearText", &C::clearText);
    lua.bindMethod<C>("canShoot", &C::canShoot);
    lua.bindMethod<C>("setVocation", &C::setVocation);
    lua.bindMethod<C>("getVocation", &C::getVocation);
}

// Nothing of their own: their objects reach Lua under their own class names.
void registerCreatureKindClasses()
{
    LuaInterface& lua = g_lua;
    // The three kinds name Creature as their base, so a call such as getName on a player is found
    // there. registerCreatureClass must have run first, and a method meant for all kinds belongs
    // in it.
    lua.registerBoundClass<Player, Creature>();
    lua.registerBoundClass<Npc, Creature>();
    lua.registerBoundClass<Monster, Creature>();
}

// Registers two classes that both stand directly on Thing, Item and then Effect. Neither depends
// on the other, but both need registerThingClasses to have run.
void registerItemClasses()
{
    LuaInterface& lua = g_lua;
    using I = Item;
    lua.registerBoundClass<I, Thing>();
    // Only the id comes from the script, so Item::create runs with that single argument. A count
    // or a tier is set afterwards, for example Item.create(100) followed by setCount(5).
    lua.bindStatic<I>("create", [](int id) { return Item::create(id); });
    lua.bindMethod<I>("clone", &I::clone);
    lua.bindMethod<I>("setCount", &I::setCount);
    lua.bindMethod<I>("setTooltip", &I::setTooltip);
    lua.bindMethod<I>("setTier", &I::setTier);
    lua.bindMethod<I>("getCount", &I::getCount);
    lua.bindMethod<I>("getSubType", &I::getSubType);
    lua.bindMethod<I>("getCountOrSubType", &I::getCountOrSubType);
    // The method is named through Thing but bound under Item, so the entry lands in the class
    // Item. getId, isStackable and getMarketData are among those also bound on Thing, and there
    // both entries lead to the same C++ function.
    lua.bindMethod<I>("getId", &Thing::getId);
    lua.bindMethod<I>("getTooltip", &I::getTooltip);
    lua.bindMethod<I>("getDurationTime", &I::getDurationTime);
    lua.bindMethod<I>("getTier", &I::getTier);
    lua.bindMethod<I>("getCharges", &I::getCharges);
    lua.bindMethod<I>("isStackable", &Thing::isStackable);
    lua.bindMethod<I>("isMarketable", &Thing::isMarketable);
    // Implemented in Thing, but among the classes registered here only Item offers it to Lua. The
    // same holds for hasClockExpire, hasExpire, getWeaponType, getMinimumLevel, getImbueSlots and
    // isDualWield; a script should check isItem before calling one of them on an unknown thing.
    lua.bindMethod<I>("isFluidContainer", &Thing::isFluidContainer);
    lua.bindMethod<I>("getMarketData", &Thing::getMarketData);
    lua.bindMethod<I>("getNpcSaleData", &Thing::getNpcSaleData);
    lua.bindMethod<I>("getMeanPrice", &Thing::getMeanPrice);
    lua.bindMethod<I>("getClothSlot", &I::getClothSlot);
    // Item's own method, bound beside the inherited hasWearout, whose Lua name differs only in one
    // capital letter.
    lua.bindMethod<I>("hasWearOut", &I::hasWearOut);
    lua.bindMethod<I>("hasClockExpire", &Thing::hasClockExpire);
    lua.bindMethod<I>("hasExpire", &Thing::hasExpire);
    lua.bindMethod<I>("hasExpireStop", &Thing::hasExpireStop);
    lua.bindMethod<I>("getCyclopediaType", &Thing::getCyclopediaType);
    lua.bindMethod<I>("getProficiencyId", &Thing::getProficiencyId);
    lua.bindMethod<I>("getWeaponType", &Thing::getWeaponType);
    lua.bindMethod<I>("getMinimumLevel", &Thing::getMinimumLevel);
    lua.bindMethod<I>("getImbueSlots", &Thing::getImbueSlots);
    lua.bindMethod<I>("getRestrictVocation", &I::getRestrictVocation);
    lua.bindMethod<I>("isDualWield", &Thing::isDualWield);

    // Effect is a thing with its own place in the chain, not to be confused with AttachedEffect,
    // which is registered under LuaObject elsewhere.
    lua.registerBoundClass<Effect, Thing>();
    // Starts without an id, as create takes no argument; the script gives it one through setId.
    lua.bindStatic<Effect>("create", [] { return std::make_shared<Effect>(); });
    lua.bindMethod<Effect>("setId", &Effect::setId);
    lua.bindMethod<Effect>("setPermanent", &Effect::setPermanent);
    lua.bindMethod<Effect>("isPermanent", &Effect::isPermanent);
}

// Tiles share the attachment calls with things but are not things themselves, so each query they
// need is bound here.
void registerTileClass()
{
    LuaInterface& lua = g_lua;
    using T = Tile;
    // The base is AttachableObject and not Thing. A script can attach effects and widgets to a
    // tile, but Thing members such as getId or isItem are not available on it.
    lua.registerBoundClass<T, AttachableObject>();
    lua.bindMethod<T>("clean", &T::clean);
    lua.bindMethod<T>("addThing", &T::addThing);
    lua.bindMethod<T>("getThing", &T::getThing);
    lua.bindMethod<T>("getThings", &T::getThings);
    lua.bindMethod<T>("getItems", &T::getItems);
    lua.bindMethod<T>("getThingStackPos", &T::getThingStackPos);
    lua.bindMethod<T>("getThingCount", &T::getThingCount);
    lua.bindMethod<T>("getTopThing", &T::getTopThing);
    lua.bindMethod<T>("removeThing", &T::removeThing);
    lua.bindMethod<T>("getTopLookThing", &T::getTopLookThing);
    lua.bindMethod<T>("getTopUseThing", &T::getTopUseThing);
    lua.bindMethod<T>("getTopCreature", &T::getTopCreature);
    lua.bindMethod<T>("getTopMoveThing", &T::getTopMoveThing);
    lua.bindMethod<T>("getTopMultiUseThing", &T::getTopMultiUseThing);
    // Not inherited, since Tile does not stand on Thing. getPosition and isFullGround exist under
    // the same Lua names in both classes but call different C++ methods.
    lua.bindMethod<T>("getPosition", &T::getPosition);
    lua.bindMethod<T>("getCreatures", &T::getCreatures);
    lua.bindMethod<T>("getGround", &T::getGround);
    lua.bindMethod<T>("isWalkable", &T::isWalkable);
    lua.bindMethod<T>("hasElevation", &T::hasElevation);
    lua.bindMethod<T>("hasFloorChange", &T::hasFloorChange);
    lua.bindMethod<T>("isCovered", &T::isCovered);
    lua.bindMethod<T>("isCompletelyCovered", &T::isCompletelyCovered);
    lua.bindMethod<T>("isFullGround", &T::isFullGround);
    lua.bindMethod<T>("isFullyOpaque", &T::isFullyOpaque);
    lua.bindMethod<T>("isLookPossible", &T::isLookPossible);
    lua.bindMethod<T>("isEmpty", &T::isEmpty);
    lua.bindMethod<T>("isClickable", &T::isClickable);
    lua.bindMethod<T>("isPathable", &T::isPathable);
    lua.bindMethod<T>("hasCreatures", &T::hasCreatures);
    // Written out to keep the selection kind within its three values; a missing tile is
    // refused like any member call on a nil object.
    lua.bindStatic<T>("select", [](const TilePtr& tile, int type) {
        // select is bound as a static function, so the tile is an ordinary first argument;
        // tile:select(1) still works because the colon passes the tile there. A null pointer has
        // to be caught by hand before it is used.
        if (!tile) {
            // Gives the warning and returns without a result, so the script carries on instead of
            // being stopped by an error.
            luabinder::warnNilObject();
            return;
        }
        // Values out of range move to the nearest end: -1 becomes 0, 7 becomes 2 and 1 stays 1.
        // Clamping comes before the cast, so the enum never holds another value. If TileSelectType
        // gains a value, the upper limit 2 has to grow with it.
        tile->select(TileSelectType(std::clamp(type, 0, 2)));
    });
    // Needs no wrapper like select, because it takes no selection kind that would have to be
    // limited.
    lua.bindMethod<T>("unselect", &T::unselect);
    lua.bindMethod<T>("isSelected", &T::isSelected);
    lua.bindMethod<T>("setText", &T::setText);
    lua.bindMethod<T>("getText", &T::getText);
    lua.bindMethod<T>("setTimer", &T::setTimer);
    lua.bindMethod<T>("getTimer", &T::getTimer);
    lua.bindMethod<T>("setFill", &T::setFill);
    lua.bindMethod<T>("canShoot", &T::canShoot);
}
