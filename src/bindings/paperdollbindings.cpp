// What Lua sees of paperdolls and the attached-effect registry: the tables g_attachedEffects
// and g_paperdolls and the class Paperdoll. Called by the client's registration. Thread:
// registration at start-up, calls on the Lua thread.

#include "bindings/bindings.h"
#include "game/effects/attachedeffect.h"
#include "game/effects/attachedeffectmanager.h"
#include "game/state/gamecasts.h"
#include "game/things/outfit.h"
#include "game/things/paperdoll.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

void registerAttachedEffectManagerBindings()
{
    LuaInterface& lua = g_lua;
    AttachedEffectManager* manager = &g_attachedEffects;
    constexpr std::string_view M = "g_attachedEffects";
    lua.registerSingletonClass(M);
    lua.bindSingletonMethod<&AttachedEffectManager::getById>(M, "getById", manager);
    lua.bindSingletonFunction(M, "registerByThing",
                              [](uint16_t id, std::string_view name, uint16_t thingId, uint8_t category) {
                                  return g_attachedEffects.registerByThing(id, name, thingId, ThingCategory(category));
                              });
    lua.bindSingletonMethod<&AttachedEffectManager::registerByImage>(M, "registerByImage", manager);
    lua.bindSingletonMethod<&AttachedEffectManager::remove>(M, "remove", manager);
    lua.bindSingletonMethod<&AttachedEffectManager::clear>(M, "clear", manager);
}

void registerPaperdollManagerBindings()
{
    LuaInterface& lua = g_lua;
    PaperdollManager* manager = &g_paperdolls;
    constexpr std::string_view M = "g_paperdolls";
    lua.registerSingletonClass(M);
    lua.bindSingletonMethod<&PaperdollManager::getById>(M, "getById", manager);
    lua.bindSingletonMethod<&PaperdollManager::registerPaperdoll>(M, "register", manager);
    lua.bindSingletonMethod<&PaperdollManager::remove>(M, "remove", manager);
    lua.bindSingletonMethod<&PaperdollManager::clear>(M, "clear", manager);
}

void registerPaperdollClass()
{
    LuaInterface& lua = g_lua;
    using P = Paperdoll;
    lua.registerBoundClass<P, LuaObject>();
    lua.bindMethod<P>("clone", &P::clone);
    lua.bindMethod<P>("getId", &P::getId);
    lua.bindMethod<P>("getSpeed", &P::getSpeed);
    lua.bindMethod<P>("setOnTop", &P::setOnTop);
    lua.bindMethod<P>("setSpeed", &P::setSpeed);
    lua.bindMethod<P>("setOpacity", &P::setOpacity);
    lua.bindMethod<P>("setOffset", &P::setOffset);
    lua.bindMethod<P>("setDirOffset", &P::setDirOffset);
    lua.bindMethod<P>("setOnTopByDir", &P::setOnTopByDir);
    lua.bindMethod<P>("setShader", &P::setShader);
    lua.bindMethod<P>("setSizeFactor", &P::setSizeFactor);
    lua.bindMethod<P>("setPriority", &P::setPriority);
    lua.bindMethod<P>("canDrawOnUI", &P::canDrawOnUI);
    lua.bindMethod<P>("setCanDrawOnUI", &P::setCanDrawOnUI);
    lua.bindMethod<P>("setOnlyAddon", &P::setOnlyAddon);
    lua.bindMethod<P>("setAddons", &P::setAddons);
    lua.bindMethod<P>("hasAddon", &P::hasAddon);
    lua.bindMethod<P>("setAddon", &P::setAddon);
    lua.bindMethod<P>("removeAddon", &P::removeAddon);
    lua.bindMethod<P>("reset", &P::reset);
    lua.bindMethod<P>("setColor", &P::setColor);
    lua.bindMethod<P>("setHeadColor", &P::setHeadColor);
    lua.bindMethod<P>("setBodyColor", &P::setBodyColor);
    lua.bindMethod<P>("setLegsColor", &P::setLegsColor);
    lua.bindMethod<P>("setFeetColor", &P::setFeetColor);
    lua.bindMethod<P>("getHeadColor", &P::getHeadColor);
    lua.bindMethod<P>("getBodyColor", &P::getBodyColor);
    lua.bindMethod<P>("getLegsColor", &P::getLegsColor);
    lua.bindMethod<P>("getFeetColor", &P::getFeetColor);
    lua.bindMethod<P>("setColorByOutfit", &P::setColorByOutfit);
    lua.bindMethod<P>("setMountOffset", &P::setMountOffset);
    lua.bindMethod<P>("setMountOnTopByDir", &P::setMountOnTopByDir);
    lua.bindMethod<P>("setMountDirOffset", &P::setMountDirOffset);
    lua.bindMethod<P>("setUseMountPattern", &P::setUseMountPattern);
    lua.bindMethod<P>("setShowOnMount", &P::setShowOnMount);
}
