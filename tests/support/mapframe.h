#pragma once

// One frame of the map as the client builds it: the map pass with its shader events, creature
// information, the light (when the view draws it) and the texts, each pool filled and handed
// over. The test of a steady frame's allocations and the frame-cost benchmark build this one.

#include "game/view/lightview.h"
#include "game/view/mapview.h"
#include "graphics/drawpoolmanager.h"

namespace support {

inline void buildMapFrame(MapView& view, const Rect& rect)
{
    view.updateRect(rect);
    view.preLoad();
    g_drawPool.get(DrawPoolType::Map)->repaint();
    g_drawPool.preDraw(DrawPoolType::Map, [&] {
        view.drawFloor(false);
        view.registerEvents();
    });
    g_drawPool.preDraw(DrawPoolType::CreatureInformation);
    if (view.isDrawingLights())
        g_drawPool.preDraw(DrawPoolType::Light, [&] {
            LightView& light = *view.getLightView();
            light.clear();
            view.drawLights();
            light.draw(rect, view.getScreenInfo().srcRect);
        });
    g_drawPool.preDraw(DrawPoolType::ForegroundMap, [&] { view.drawForeground(rect); });
}

} // namespace support
