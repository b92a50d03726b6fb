// What Lua sees of the minimap, progress and graph widgets: the classes UIMinimap,
// UIProgressRect and UIGraph (UIWidgets) with "create" and their members, and
// UIMapAnchorLayout (a UIAnchorLayout with nothing of its own, made natively by the minimap).
// Called by the client's registration. Thread: registration at start-up, calls on the Lua
// thread.

#include "bindings/bindings.h"
#include "game/state/gamecasts.h"
#include "game/view/uigraph.h"
#include "game/view/uimapanchorlayout.h"
#include "game/view/uiminimap.h"
#include "game/view/uiprogressrect.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

// Registers three unrelated widget classes in turn, each in its own block that registers the
// class, binds "create" and then binds the members. Scripts make the widgets through "create" and
// call the native members directly, with no logic in between. The blocks keep no state and do not
// depend on each other, so a member can be added to one without touching the rest. The string in
// each line is the name scripts use; the compiler checks the member pointer but not the string, so
// changing a string breaks scripts only when they run.
void registerMinimapWidgetClasses()
{
    LuaInterface& lua = g_lua;
    {
        using W = UIMinimap;
        // W is an alias local to this block, which lets the next blocks reuse the name for another
        // class. A line moved between blocks therefore binds to a different class, and compiles if
        // that class has a member of the same name.
        lua.registerBoundClass<W, UIWidget>();
        lua.bindStatic<W>("create", [] { return std::make_shared<UIMinimap>(); });
        // A bare &W::name works only while the member has a single overload. If a second one is
        // added, the line needs a cast to the wanted signature, as "setShader" has in the UIMap
        // bindings.
        lua.bindMethod<W>("zoomIn", &W::zoomIn);
        lua.bindMethod<W>("zoomOut", &W::zoomOut);
        lua.bindMethod<W>("setZoom", &W::setZoom);
        lua.bindMethod<W>("setMixZoom", &W::setMixZoom);
        lua.bindMethod<W>("setMaxZoom", &W::setMaxZoom);
        lua.bindMethod<W>("setCameraPosition", &W::setCameraPosition);
        lua.bindMethod<W>("floorUp", &W::floorUp);
        lua.bindMethod<W>("floorDown", &W::floorDown);
        lua.bindMethod<W>("getTilePoint", &W::getTilePoint);
        lua.bindMethod<W>("getTilePosition", &W::getTilePosition);
        lua.bindMethod<W>("getTileRect", &W::getTileRect);
        lua.bindMethod<W>("getCameraPosition", &W::getCameraPosition);
        lua.bindMethod<W>("getMinZoom", &W::getMinZoom);
        lua.bindMethod<W>("getMaxZoom", &W::getMaxZoom);
        lua.bindMethod<W>("getZoom", &W::getZoom);
        lua.bindMethod<W>("getScale", &W::getScale);
        lua.bindMethod<W>("anchorPosition", &W::anchorPosition);
        lua.bindMethod<W>("fillPosition", &W::fillPosition);
        lua.bindMethod<W>("centerInPosition", &W::centerInPosition);
        lua.bindMethod<W>("setSatelliteMode", &W::setSatelliteMode);
        lua.bindMethod<W>("setUseStaticMinimap", &W::setUseStaticMinimap);
        lua.bindMethod<W>("isUseStaticMinimap", &W::isUseStaticMinimap);
        lua.bindMethod<W>("isSatelliteMode", &W::isSatelliteMode);
        lua.bindMethod<W>("setFloorSeparatorOpacity", &W::setFloorSeparatorOpacity);
        lua.bindMethod<W>("getFloorSeparatorOpacity", &W::getFloorSeparatorOpacity);
    }
    {
        using W = UIProgressRect;
        lua.registerBoundClass<W, UIWidget>();
        // The caller receives the only owning pointer made here, so the widget lives on only if
        // the script or a parent widget holds it.
        lua.bindStatic<W>("create", [] { return std::make_shared<UIProgressRect>(); });
        lua.bindMethod<W>("setPercent", &W::setPercent);
        lua.bindMethod<W>("getPercent", &W::getPercent);
        lua.bindMethod<W>("stop", &W::stop);
        lua.bindMethod<W>("setDuration", &W::setDuration);
        lua.bindMethod<W>("start", &W::start);
        lua.bindMethod<W>("showTime", &W::showTime);
        lua.bindMethod<W>("showProgress", &W::showProgress);
        lua.bindMethod<W>("getTimeElapsed", &W::getTimeElapsed);
        lua.bindMethod<W>("getDuration", &W::getDuration);
        lua.bindMethod<W>("setPercentReverse", &W::setPercentReverse);
        lua.bindMethod<W>("isPercentReverse", &W::isPercentReverse);
    }
    {
        using W = UIGraph;
        // From here W means UIGraph, and the same order applies: class first, then "create", then
        // members.
        lua.registerBoundClass<W, UIWidget>();
        lua.bindStatic<W>("create", [] { return std::make_shared<UIGraph>(); });
        lua.bindMethod<W>("clear", &W::clear);
        lua.bindMethod<W>("createGraph", &W::createGraph);
        lua.bindMethod<W>("getGraphsCount", &W::getGraphsCount);
        lua.bindMethod<W>("addValue", &W::addValue);
        lua.bindMethod<W>("setCapacity", &W::setCapacity);
        lua.bindMethod<W>("setTitle", &W::setTitle);
        lua.bindMethod<W>("setShowLabels", &W::setShowLabels);
        lua.bindMethod<W>("setShowInfo", &W::setShowInfo);
        lua.bindMethod<W>("setLineWidth", &W::setLineWidth);
        lua.bindMethod<W>("setLineColor", &W::setLineColor);
        lua.bindMethod<W>("setInfoText", &W::setInfoText);
        lua.bindMethod<W>("setInfoLineColor", &W::setInfoLineColor);
        lua.bindMethod<W>("setTextBackground", &W::setTextBackground);
        lua.bindMethod<W>("setGraphVisible", &W::setGraphVisible);
    }
}

// Binds no "create" and no members, so the class adds only its type and its link to
// UIAnchorLayout. It is a function of its own, so registerMinimapWidgetClasses does not run it;
// the registration code has to call both.
void registerUIMapAnchorLayoutClass() { g_lua.registerBoundClass<UIMapAnchorLayout, UIAnchorLayout>(); }
