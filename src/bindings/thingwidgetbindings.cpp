// What Lua sees of the thing widgets: the classes UIItem, UIEffect, UIMissile and UISprite (each
// a UIWidget) with "create" and their members. Called by the client's registration after the
// item classes. Thread: registration at start-up, calls on the Lua thread.

#include "bindings/bindings.h"
#include "game/state/gamecasts.h"
#include "game/things/effect.h"
#include "game/things/item.h"
#include "game/things/missile.h"
#include "game/view/uieffect.h"
#include "game/view/uiitem.h"
#include "game/view/uimissile.h"
#include "game/view/uisprite.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

// Makes four widget classes usable from Lua, each in a block that takes the same steps: register
// the class with UIWidget as its base, bind a static create, then bind the members under their Lua
// names. A script calls create to get a widget and then works on it through the bound methods. The
// blocks share only the global Lua interface, and no block names a class from another one. Their
// common base UIWidget is registered by registerUIWidgetClass.
void registerThingWidgetClasses()
{
    LuaInterface& lua = g_lua;
    {
        using W = UIItem;
        // W ends with this block, so a line copied into another block binds to that block's class.
        // The setVirtual lines read the same in three blocks but fill the entries of three
        // different classes.
        lua.registerBoundClass<W, UIWidget>();
        // A constructor has no address to bind, so a lambda wraps it. The new widget goes out as a
        // shared pointer and is given no parent.
        lua.bindStatic<W>("create", [] { return std::make_shared<UIItem>(); });
        lua.bindMethod<W>("setItemId", &W::setItemId);
        lua.bindMethod<W>("setItemCount", &W::setItemCount);
        lua.bindMethod<W>("setItemSubType", &W::setItemSubType);
        lua.bindMethod<W>("setItemVisible", &W::setItemVisible);
        lua.bindMethod<W>("setItem", &W::setItem);
        lua.bindMethod<W>("setVirtual", &W::setVirtual);
        lua.bindMethod<W>("setShowCount", &W::setShowCount);
        lua.bindMethod<W>("setShowDuration", &W::setShowDuration);
        lua.bindMethod<W>("setShowCharges", &W::setShowCharges);
        lua.bindMethod<W>("setDisplayCount", &W::setDisplayCount);
        lua.bindMethod<W>("clearItem", &W::clearItem);
        lua.bindMethod<W>("getItemId", &W::getItemId);
        lua.bindMethod<W>("getItemCount", &W::getItemCount);
        lua.bindMethod<W>("getItemSubType", &W::getItemSubType);
        lua.bindMethod<W>("getItemCountOrSubType", &W::getItemCountOrSubType);
        lua.bindMethod<W>("getItem", &W::getItem);
        lua.bindMethod<W>("isVirtual", &W::isVirtual);
        lua.bindMethod<W>("isItemVisible", &W::isItemVisible);
        lua.bindMethod<W>("setFlipDirection", &W::setFlipDirection);
        lua.bindMethod<W>("getFlipDirection", &W::getFlipDirection);
    }
    {
        using W = UIEffect;
        lua.registerBoundClass<W, UIWidget>();
        lua.bindStatic<W>("create", [] { return std::make_shared<UIEffect>(); });
        lua.bindMethod<W>("setEffectId", &W::setEffectId);
        lua.bindMethod<W>("setEffectVisible", &W::setEffectVisible);
        lua.bindMethod<W>("setEffect", &W::setEffect);
        lua.bindMethod<W>("setVirtual", &W::setVirtual);
        lua.bindMethod<W>("clearEffect", &W::clearEffect);
        lua.bindMethod<W>("getEffectId", &W::getEffectId);
        lua.bindMethod<W>("getEffect", &W::getEffect);
        lua.bindMethod<W>("isVirtual", &W::isVirtual);
        lua.bindMethod<W>("isEffectVisible", &W::isEffectVisible);
    }
    {
        using W = UIMissile;
        lua.registerBoundClass<W, UIWidget>();
        lua.bindStatic<W>("create", [] { return std::make_shared<UIMissile>(); });
        lua.bindMethod<W>("setMissileId", &W::setMissileId);
        lua.bindMethod<W>("setMissileVisible", &W::setMissileVisible);
        lua.bindMethod<W>("setMissile", &W::setMissile);
        lua.bindMethod<W>("setVirtual", &W::setVirtual);
        lua.bindMethod<W>("clearMissile", &W::clearMissile);
        lua.bindMethod<W>("getMissileId", &W::getMissileId);
        lua.bindMethod<W>("getMissile", &W::getMissile);
        lua.bindMethod<W>("isVirtual", &W::isVirtual);
        lua.bindMethod<W>("isMissileVisible", &W::isMissileVisible);
        // Only missiles bind a direction by this name. The item block has a flip direction under
        // names of its own, so scripts cannot swap the two.
        lua.bindMethod<W>("setDirection", &W::setDirection);
        lua.bindMethod<W>("getDirection", &W::getDirection);
    }
    {
        using W = UISprite;
        // Sprites bind neither a virtual switch nor a visible switch of their own, unlike the
        // three classes above.
        lua.registerBoundClass<W, UIWidget>();
        lua.bindStatic<W>("create", [] { return std::make_shared<UISprite>(); });
        lua.bindMethod<W>("setSpriteId", &W::setSpriteId);
        lua.bindMethod<W>("clearSprite", &W::clearSprite);
        lua.bindMethod<W>("getSpriteId", &W::getSpriteId);
        lua.bindMethod<W>("setSpriteColor", &W::setSpriteColor);
        lua.bindMethod<W>("hasSprite", &W::hasSprite);
    }
}
