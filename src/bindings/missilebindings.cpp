// What Lua sees of missiles: the class Missile with its "create", "setId" and "setPath". Called
// by the client's registration after the item classes.
// Thread: registration at start-up, calls on the Lua thread.

#include "bindings/bindings.h"
#include "game/things/missile.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

void registerMissileClass()
{
    LuaInterface& lua = g_lua;
    using M = Missile;
    lua.registerBoundClass<M, Thing>();
    lua.bindStatic<M>("create", [] { return std::make_shared<Missile>(); });
    lua.bindMethod<M>("setId", &M::setId);
    lua.bindMethod<M>("setPath", &M::setPath);
}
