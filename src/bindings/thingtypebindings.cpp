// What Lua sees of the thing types and sprites: the g_things, g_sprites and g_spriteAppearances
// tables and the class ThingType. Called by the client's registration (the tables first, the
// class after Creature). Thread: registration at start-up, calls on the Lua thread.

#include <memory>

#include "bindings/bindings.h"
#include "game/state/gamecasts.h"
#include "game/state/gamerecordcasts.h"
#include "game/things/spriteappearances.h"
#include "game/things/spritemanager.h"
#include "game/things/thingtype.h"
#include "game/things/thingtypemanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

// Fills three global Lua tables, each tied to one C++ global, and defines the ThingType class that
// scripts call methods on. The two functions run separately: the first binds methods to fixed
// objects, so a script needs no instance, while the second binds methods that work on whichever
// ThingType the script holds. In both, the table or class is registered first and its methods
// follow. The name strings are the scripts' interface, so changing one breaks the scripts that use
// it even though the C++ still compiles.
void registerThingTypeManagerBindings()
{
    LuaInterface& lua = g_lua;
    // The bindings keep working on this one global object, so it has to outlive every call a
    // script can make.
    ThingTypeManager* things = &g_things;
    // Views a string literal, which lives as long as the program, so the name stays valid after
    // this function returns. In registerThingTypeClass below, T is a type alias instead.
    constexpr std::string_view T = "g_things";
    lua.registerSingletonClass(T);
    // The method is a template argument, so it must name a single function. Adding an overload to
    // the manager would make this line ambiguous until a cast picks one.
    lua.bindSingletonMethod<&ThingTypeManager::loadAppearances>(T, "loadAppearances", things);
    lua.bindSingletonMethod<&ThingTypeManager::loadStaticData>(T, "loadStaticData", things);
    lua.bindSingletonMethod<&ThingTypeManager::resolveProficienciesFile>(T, "resolveProficienciesFile", things);
    lua.bindSingletonMethod<&ThingTypeManager::loadDat>(T, "loadDat", things);
    lua.bindSingletonMethod<&ThingTypeManager::loadLuml>(T, "loadLuml", things);
    lua.bindSingletonMethod<&ThingTypeManager::isDatLoaded>(T, "isDatLoaded", things);
    lua.bindSingletonMethod<&ThingTypeManager::getDatSignature>(T, "getDatSignature", things);
    lua.bindSingletonMethod<&ThingTypeManager::getContentRevision>(T, "getContentRevision", things);
    // Scripts use the result through the methods bound in registerThingTypeClass, so that function
    // must also have run before scripts start calling this.
    lua.bindSingletonMethod<&ThingTypeManager::getThingType>(T, "getThingType", things);
    lua.bindSingletonMethod<&ThingTypeManager::getThingTypes>(T, "getThingTypes", things);
    lua.bindSingletonMethod<&ThingTypeManager::findThingTypeByAttr>(T, "findThingTypeByAttr", things);
    lua.bindSingletonMethod<&ThingTypeManager::getProficiencyThings>(T, "getProficiencyThings", things);
    lua.bindSingletonMethod<&ThingTypeManager::getCyclopediaItemName>(T, "getCyclopediaItemName", things);
    lua.bindSingletonMethod<&ThingTypeManager::getRaceData>(T, "getRaceData", things);
    lua.bindSingletonMethod<&ThingTypeManager::getRacesByName>(T, "getRacesByName", things);
    lua.bindSingletonMethod<&ThingTypeManager::getProficienciesFile>(T, "getProficienciesFile", things);

    SpriteManager* sprites = &g_sprites;
    constexpr std::string_view S = "g_sprites";
    // Has to come before the bindings below, which find their table by this same name. Using one
    // constant for all of them keeps a typing slip from splitting the table in two.
    lua.registerSingletonClass(S);
    lua.bindSingletonMethod<&SpriteManager::loadSpr>(S, "loadSpr", sprites);
    lua.bindSingletonMethod<&SpriteManager::unload>(S, "unload", sprites);
    lua.bindSingletonMethod<&SpriteManager::isLoaded>(S, "isLoaded", sprites);
    // The one binding in this file whose Lua name differs from the C++ name: scripts call
    // g_sprites.getSprSignature, and getSignature is not defined there. g_things has its own
    // getDatSignature.
    lua.bindSingletonMethod<&SpriteManager::getSignature>(S, "getSprSignature", sprites);
    lua.bindSingletonMethod<&SpriteManager::getSpritesCount>(S, "getSpritesCount", sprites);

    SpriteAppearances* appearances = &g_spriteAppearances;
    constexpr std::string_view A = "g_spriteAppearances";
    // A third table with its own object; its two save methods are not reachable through g_sprites.
    lua.registerSingletonClass(A);
    lua.bindSingletonMethod<&SpriteAppearances::saveSpriteToFile>(A, "saveSpriteToFile", appearances);
    lua.bindSingletonMethod<&SpriteAppearances::saveSheetToFileBySprite>(A, "saveSheetToFileBySprite", appearances);
}

// Defines the Lua class for ThingType. These methods have no fixed object: in a call such as
// thingType:getId() the object before the colon is the one the C++ member runs on.
void registerThingTypeClass()
{
    LuaInterface& lua = g_lua;
    using T = ThingType;
    // LuaObject is the base here, so nothing is inherited from another game class; what scripts
    // can call on a ThingType beyond LuaObject's own methods is the list below.
    lua.registerBoundClass<T, LuaObject>();
    // Makes a default-constructed ThingType owned through a shared_ptr. The lambda itself does not
    // add it to g_things, and it needs ThingType to keep a constructor without arguments.
    lua.bindStatic<T>("create", [] { return std::make_shared<ThingType>(); });
    // From here on each Lua name equals the C++ name. A new getter needs its own line, since
    // nothing is bound automatically.
    lua.bindMethod<T>("getId", &T::getId);
    lua.bindMethod<T>("getClothSlot", &T::getClothSlot);
    lua.bindMethod<T>("getCategory", &T::getCategory);
    lua.bindMethod<T>("getSize", &T::getSize);
    lua.bindMethod<T>("getWidth", &T::getWidth);
    lua.bindMethod<T>("getHeight", &T::getHeight);
    lua.bindMethod<T>("getDisplacement", &T::getDisplacement);
    lua.bindMethod<T>("getDisplacementX", &T::getDisplacementX);
    lua.bindMethod<T>("getDisplacementY", &T::getDisplacementY);
    lua.bindMethod<T>("getRealSize", &T::getRealSize);
    lua.bindMethod<T>("getLayers", &T::getLayers);
    lua.bindMethod<T>("getNumPatternX", &T::getNumPatternX);
    lua.bindMethod<T>("getNumPatternY", &T::getNumPatternY);
    lua.bindMethod<T>("getNumPatternZ", &T::getNumPatternZ);
    lua.bindMethod<T>("getAnimationPhases", &T::getAnimationPhases);
    lua.bindMethod<T>("getGroundSpeed", &T::getGroundSpeed);
    lua.bindMethod<T>("getMaxTextLength", &T::getMaxTextLength);
    lua.bindMethod<T>("getLight", &T::getLight);
    // Spelled with a small m in "Minimap", while the matching test further down is
    // hasMiniMapColor. Lua names are case-sensitive, so hasMinimapColor would be nil.
    lua.bindMethod<T>("getMinimapColor", &T::getMinimapColor);
    lua.bindMethod<T>("getLensHelp", &T::getLensHelp);
    lua.bindMethod<T>("getElevation", &T::getElevation);
    lua.bindMethod<T>("isGround", &T::isGround);
    lua.bindMethod<T>("isGroundBorder", &T::isGroundBorder);
    lua.bindMethod<T>("isOnBottom", &T::isOnBottom);
    lua.bindMethod<T>("isOnTop", &T::isOnTop);
    lua.bindMethod<T>("isContainer", &T::isContainer);
    lua.bindMethod<T>("isStackable", &T::isStackable);
    lua.bindMethod<T>("isForceUse", &T::isForceUse);
    lua.bindMethod<T>("isMultiUse", &T::isMultiUse);
    lua.bindMethod<T>("isWritable", &T::isWritable);
    lua.bindMethod<T>("isChargeable", &T::isChargeable);
    lua.bindMethod<T>("isWritableOnce", &T::isWritableOnce);
    lua.bindMethod<T>("isFluidContainer", &T::isFluidContainer);
    lua.bindMethod<T>("isSplash", &T::isSplash);
    lua.bindMethod<T>("isNotWalkable", &T::isNotWalkable);
    lua.bindMethod<T>("isNotMoveable", &T::isNotMoveable);
    lua.bindMethod<T>("blockProjectile", &T::blockProjectile);
    lua.bindMethod<T>("isNotPathable", &T::isNotPathable);
    // The one setter in the list. It acts on the object itself, so anyone else holding the same
    // ThingType sees the change. Its name is positive where isNotPathable is negative, so mind the
    // sense when using the two together.
    lua.bindMethod<T>("setPathable", &T::setPathable);
    lua.bindMethod<T>("isPickupable", &T::isPickupable);
    lua.bindMethod<T>("isHangable", &T::isHangable);
    lua.bindMethod<T>("isHookSouth", &T::isHookSouth);
    lua.bindMethod<T>("isHookEast", &T::isHookEast);
    lua.bindMethod<T>("isRotateable", &T::isRotateable);
    lua.bindMethod<T>("hasLight", &T::hasLight);
    lua.bindMethod<T>("isDontHide", &T::isDontHide);
    lua.bindMethod<T>("isTranslucent", &T::isTranslucent);
    lua.bindMethod<T>("hasDisplacement", &T::hasDisplacement);
    lua.bindMethod<T>("hasElevation", &T::hasElevation);
    lua.bindMethod<T>("hasFloorChange", &T::hasFloorChange);
    lua.bindMethod<T>("isLyingCorpse", &T::isLyingCorpse);
    lua.bindMethod<T>("isAnimateAlways", &T::isAnimateAlways);
    lua.bindMethod<T>("hasMiniMapColor", &T::hasMiniMapColor);
    lua.bindMethod<T>("hasLensHelp", &T::hasLensHelp);
    lua.bindMethod<T>("isFullGround", &T::isFullGround);
    lua.bindMethod<T>("isIgnoreLook", &T::isIgnoreLook);
    lua.bindMethod<T>("isCloth", &T::isCloth);
    lua.bindMethod<T>("isMarketable", &T::isMarketable);
    lua.bindMethod<T>("getMarketData", &T::getMarketData);
    lua.bindMethod<T>("getNpcSaleData", &T::getNpcSaleData);
    lua.bindMethod<T>("getMeanPrice", &T::getMeanPrice);
    lua.bindMethod<T>("isUsable", &T::isUsable);
    // Written with one p, as is isUnwrapable; scripts must use exactly this spelling.
    lua.bindMethod<T>("isWrapable", &T::isWrapable);
    lua.bindMethod<T>("isUnwrapable", &T::isUnwrapable);
    lua.bindMethod<T>("isTopEffect", &T::isTopEffect);
    lua.bindMethod<T>("getSprites", &T::getSprites);
    lua.bindMethod<T>("hasAttribute", &T::hasAttribute);
    lua.bindMethod<T>("getClassification", &T::getClassification);
    lua.bindMethod<T>("hasWearOut", &T::hasWearOut);
    lua.bindMethod<T>("hasClockExpire", &T::hasClockExpire);
    lua.bindMethod<T>("hasExpire", &T::hasExpire);
    lua.bindMethod<T>("hasExpireStop", &T::hasExpireStop);
    lua.bindMethod<T>("isPodium", &T::isPodium);
    lua.bindMethod<T>("getDefaultAction", &T::getDefaultAction);
    lua.bindMethod<T>("getName", &T::getName);
    lua.bindMethod<T>("getDescription", &T::getDescription);
    lua.bindMethod<T>("isAmmo", &T::isAmmo);
    lua.bindMethod<T>("isDualWield", &T::isDualWield);
    lua.bindMethod<T>("hasSkillWheelGem", &T::hasSkillWheelGem);
    lua.bindMethod<T>("getSkillWheelGemQualityId", &T::getSkillWheelGemQualityId);
    lua.bindMethod<T>("getSkillWheelGemVocationId", &T::getSkillWheelGemVocationId);
    lua.bindMethod<T>("getCyclopediaType", &T::getCyclopediaType);
    lua.bindMethod<T>("getProficiencyId", &T::getProficiencyId);
    lua.bindMethod<T>("getWeaponType", &T::getWeaponType);
    lua.bindMethod<T>("getMinimumLevel", &T::getMinimumLevel);
    lua.bindMethod<T>("getImbueSlots", &T::getImbueSlots);
    lua.bindMethod<T>("getRestrictVocation", &T::getRestrictVocation);
}
