// What Lua sees of attached effects: the class AttachedEffect with its "create". Called by the
// client's registration after the item classes. Thread: registration at start-up, calls on the
// Lua thread.

#include "bindings/bindings.h"
#include "game/effects/attachedeffect.h"
#include "game/state/gamecasts.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

// Registers the class first and then its members. The Lua names are the contract with the scripts:
// renaming a C++ method must leave the quoted name as it is.
void registerAttachedEffectClass()
{
    LuaInterface& lua = g_lua;
    using E = AttachedEffect;
    // The Lua base is LuaObject, so members bound for AttachableObject or Thing do not reach
    // attached effects through the class chain.
    lua.registerBoundClass<E, LuaObject>();
    // Lua has numbers but no C++ enums, so the category comes in as an 8-bit number and is turned
    // into a ThingCategory here, as AttachedEffect::create expects.
    lua.bindStatic<E>("create", [](uint16_t thingId, uint8_t category) {
        return AttachedEffect::create(thingId, ThingCategory(category));
    });
    // From here on the effect itself comes with the call, as in effect:setSpeed(2), so no object
    // pointer is bound.
    lua.bindMethod<E>("clone", &E::clone);
    lua.bindMethod<E>("getId", &E::getId);
    lua.bindMethod<E>("getThingId", &E::getThingId);
    lua.bindMethod<E>("getSpeed", &E::getSpeed);
    lua.bindMethod<E>("setOnTop", &E::setOnTop);
    lua.bindMethod<E>("setSpeed", &E::setSpeed);
    lua.bindMethod<E>("setDisableWalkAnimation", &E::setDisableWalkAnimation);
    lua.bindMethod<E>("setOpacity", &E::setOpacity);
    lua.bindMethod<E>("setDuration", &E::setDuration);
    lua.bindMethod<E>("getDuration", &E::getDuration);
    lua.bindMethod<E>("setHideOwner", &E::setHideOwner);
    lua.bindMethod<E>("setLoop", &E::setLoop);
    lua.bindMethod<E>("setPermanent", &E::setPermanent);
    lua.bindMethod<E>("isPermanent", &E::isPermanent);
    lua.bindMethod<E>("setTransform", &E::setTransform);
    lua.bindMethod<E>("setOffset", &E::setOffset);
    lua.bindMethod<E>("setDirOffset", &E::setDirOffset);
    lua.bindMethod<E>("setOnTopByDir", &E::setOnTopByDir);
    lua.bindMethod<E>("setShader", &E::setShader);
    lua.bindMethod<E>("setSize", &E::setSize);
    lua.bindMethod<E>("canDrawOnUI", &E::canDrawOnUI);
    lua.bindMethod<E>("setCanDrawOnUI", &E::setCanDrawOnUI);
    // Bound separately from the attachEffect of AttachableObject, which this class does not
    // inherit in Lua.
    lua.bindMethod<E>("attachEffect", &E::attachEffect);
    lua.bindMethod<E>("setDrawOrder", &E::setDrawOrder);
    lua.bindMethod<E>("setLight", &E::setLight);
    lua.bindMethod<E>("setBounce", &E::setBounce);
    lua.bindMethod<E>("setPulse", &E::setPulse);
    lua.bindMethod<E>("setFade", &E::setFade);
    lua.bindMethod<E>("setFollowOwner", &E::setFollowOwner);
    lua.bindMethod<E>("isFollowingOwner", &E::isFollowingOwner);
    lua.bindMethod<E>("setDirection", &E::setDirection);
    lua.bindMethod<E>("getDirection", &E::getDirection);
    lua.bindMethod<E>("move", &E::move);
}
