// What Lua sees of the creature widget: the class UICreature (a UIWidget) with "create" and its
// members; outfits cross as tables. The widget's "setShader" and "hasShader" are UIWidget's
// names reaching the creature widget's own. Called by the client's registration. Thread:
// registration at start-up, calls on the Lua thread.

#include "bindings/bindings.h"
#include "game/state/gamecasts.h"
#include "game/things/creature.h"
#include "game/view/uicreature.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

void registerUICreatureClass()
{
    LuaInterface& lua = g_lua;
    using W = UICreature;
    lua.registerBoundClass<W, UIWidget>();
    lua.bindStatic<W>("create", [] { return std::make_shared<UICreature>(); });
    lua.bindMethod<W>("setCreature", &W::setCreature);
    lua.bindMethod<W>("setOutfit", &W::setOutfit);
    lua.bindMethod<W>("setCreatureSize", &W::setCreatureSize);
    lua.bindMethod<W>("getCreature", &W::getCreature);
    lua.bindMethod<W>("getCreatureSize", &W::getCreatureSize);
    lua.bindMethod<W>("getDirection", &W::getDirection);
    lua.bindMethod<W>("setDirection", &W::setDirection);
    lua.bindMethod<W>("setCenter", &W::setCenter);
    lua.bindMethod<W>("isCentered", &W::isCentered);
}
