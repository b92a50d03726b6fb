// What Lua sees of the map widget: the class UIMap (a UIWidget) with "create" and its members,
// and the two globals that reach the client's game map panel, setDrawViewportEdge and
// isDrawingViewportEdge. Called by the client's registration. Thread: registration at
// start-up, calls on the Lua thread.

#include "app/application/client.h"
#include "bindings/bindings.h"
#include "game/state/gamecasts.h"
#include "game/things/creature.h"
#include "game/things/tile.h"
#include "game/view/uimap.h"
#include "graphics/paintershaderprogram.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

// Publishes the map widget to scripts in two ways: as global functions that look up the client's
// panel themselves, and as a class whose methods act on the widget they are called on. Both
// functions only fill in the g_lua binding tables; the native code behind a name runs later, when
// a script calls it. Class methods go straight to UIMap members through member pointers, while the
// globals and "create" go through small lambdas that capture nothing. The two functions share no
// state except g_lua.
void registerViewportEdgeFunctions()
{
    LuaInterface& lua = g_lua;
    // Both act on the panel the client found as "gameMapPanel"; without one they do nothing.
    // Each holds its own reference for the call: a script run by the call may drop the client's.
    lua.bindGlobal("setDrawViewportEdge", [](bool draw) {
        // The panel is looked up on each call, not at registration, so the functions can be bound
        // before a panel exists and follow whichever one the client holds at that moment. With a
        // null panel the setting is dropped, not remembered for a later panel.
        if (const UIMapPtr panel = g_client.getMapWidget())
            panel->setDrawViewportEdge(draw);
    });
    lua.bindGlobal("isDrawingViewportEdge", [] {
        const UIMapPtr panel = g_client.getMapWidget();
        // The && tests the pointer before using it and makes the result a plain bool. With no
        // panel a script gets false, the same answer as for a panel that has the edge switched
        // off.
        return panel && panel->isDrawingViewportEdge();
    });
}

void registerUIMapClass()
{
    LuaInterface& lua = g_lua;
    using W = UIMap;
    // The class is registered before anything is bound to it; keep this line first when adding
    // members.
    lua.registerBoundClass<W, UIWidget>();
    // Each call makes a separate widget and returns the owning pointer. Nothing here keeps a copy
    // or gives the widget a parent.
    lua.bindStatic<W>("create", [] { return std::make_shared<UIMap>(); });
    lua.bindMethod<W>("drawSelf", &W::drawSelf);
    lua.bindMethod<W>("movePixels", &W::movePixels);
    lua.bindMethod<W>("setZoom", &W::setZoom);
    lua.bindMethod<W>("zoomIn", &W::zoomIn);
    lua.bindMethod<W>("zoomOut", &W::zoomOut);
    lua.bindMethod<W>("followCreature", &W::followCreature);
    lua.bindMethod<W>("setCameraPosition", &W::setCameraPosition);
    lua.bindMethod<W>("setMaxZoomIn", &W::setMaxZoomIn);
    lua.bindMethod<W>("setMaxZoomOut", &W::setMaxZoomOut);
    lua.bindMethod<W>("lockVisibleFloor", &W::lockVisibleFloor);
    lua.bindMethod<W>("unlockVisibleFloor", &W::unlockVisibleFloor);
    lua.bindMethod<W>("setVisibleDimension", &W::setVisibleDimension);
    lua.bindMethod<W>("setFloorViewMode", &W::setFloorViewMode);
    lua.bindMethod<W>("setDrawNames", &W::setDrawNames);
    lua.bindMethod<W>("setDrawHealthBars", &W::setDrawHealthBars);
    lua.bindMethod<W>("setDrawLights", &W::setDrawLights);
    lua.bindMethod<W>("setLimitVisibleDimension", &W::setLimitVisibleDimension);
    lua.bindMethod<W>("setDrawManaBar", &W::setDrawManaBar);
    lua.bindMethod<W>("setKeepAspectRatio", &W::setKeepAspectRatio);
    // The cast spells out the signature to bind: a name, then two floats. If those parameters
    // change in UIMap, this line stops compiling instead of quietly binding another overload.
    lua.bindMethod<W>("setShader", static_cast<void (W::*)(const std::string&, float, float)>(&W::setShader));
    lua.bindMethod<W>("getShader", &W::getShader);
    lua.bindMethod<W>("getNextShader", &W::getNextShader);
    lua.bindMethod<W>("isSwitchingShader", &W::isSwitchingShader);
    lua.bindMethod<W>("setMinimumAmbientLight", &W::setMinimumAmbientLight);
    lua.bindMethod<W>("setShadowFloorIntensity", &W::setShadowFloorIntensity);
    lua.bindMethod<W>("setLimitVisibleRange", &W::setLimitVisibleRange);
    // Shares its name with the global above but not its target: this one changes the widget it is
    // called on, which need not be the client's panel.
    lua.bindMethod<W>("setDrawViewportEdge", &W::setDrawViewportEdge);
    lua.bindMethod<W>("isDrawingNames", &W::isDrawingNames);
    lua.bindMethod<W>("isDrawingHealthBars", &W::isDrawingHealthBars);
    lua.bindMethod<W>("isDrawingLights", &W::isDrawingLights);
    lua.bindMethod<W>("isLimitedVisibleDimension", &W::isLimitedVisibleDimension);
    lua.bindMethod<W>("isDrawingManaBar", &W::isDrawingManaBar);
    lua.bindMethod<W>("isLimitVisibleRangeEnabled", &W::isLimitVisibleRangeEnabled);
    lua.bindMethod<W>("isKeepAspectRatioEnabled", &W::isKeepAspectRatioEnabled);
    lua.bindMethod<W>("isInRange", &W::isInRange);
    lua.bindMethod<W>("getVisibleDimension", &W::getVisibleDimension);
    lua.bindMethod<W>("getFloorViewMode", &W::getFloorViewMode);
    lua.bindMethod<W>("getFollowingCreature", &W::getFollowingCreature);
    lua.bindMethod<W>("getCameraPosition", &W::getCameraPosition);
    lua.bindMethod<W>("getTilePoint", &W::getTilePoint);
    lua.bindMethod<W>("getTileRect", &W::getTileRect);
    lua.bindMethod<W>("getPosition", &W::getPosition);
    lua.bindMethod<W>("getTile", &W::getTile);
    lua.bindMethod<W>("getMaxZoomIn", &W::getMaxZoomIn);
    lua.bindMethod<W>("getMaxZoomOut", &W::getMaxZoomOut);
    lua.bindMethod<W>("getZoom", &W::getZoom);
    lua.bindMethod<W>("getMinimumAmbientLight", &W::getMinimumAmbientLight);
    lua.bindMethod<W>("getSpectators", &W::getSpectators);
    lua.bindMethod<W>("getSightSpectators", &W::getSightSpectators);
    lua.bindMethod<W>("setCrosshairTexture", &W::setCrosshairTexture);
    lua.bindMethod<W>("setDrawHighlightTarget", &W::setDrawHighlightTarget);
    lua.bindMethod<W>("setCursorAnimations", &W::setCursorAnimations);
    lua.bindMethod<W>("setAntiAliasingMode", &W::setAntiAliasingMode);
    lua.bindMethod<W>("setFloorFading", &W::setFloorFading);
    lua.bindMethod<W>("clearTiles", &W::clearTiles);
    lua.bindMethod<W>("setDrawHarmony", &W::setDrawHarmony);
}
