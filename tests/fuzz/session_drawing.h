#pragma once

// Frames of the map for the game-session fuzz target: a map view registered with the map,
// following the local player, drawn into the map pools' frame buffers of a hidden GL context
// (the map pass, the creature information, the lights and the texts over the map), as a map
// widget draws them. Without an X display there is no context, and nothing is drawn: the view
// still follows the player and answers the map's notifications.
//
// Include this header last: the GL headers bring Xlib's macros.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/runtime/eventdispatcher.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/state/localplayer.h"
#include "game/values/gameconfig.h"
#include "game/view/lightview.h"
#include "game/view/mapview.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/graphics.h"
#include "support/glcontext.h"

namespace fuzzsession {

inline MapViewPtr g_view;
inline bool g_drawing = false;

// Makes the view, and the context when there is a display.
inline void startDrawing(const char* target)
{
    g_mainDispatcher.init();
    // Mesa's software renderer draws in the calling thread: with its threads, every small
    // frame's draws woke a dozen rasterizer threads and waited at their barrier, which took
    // more of each input than the frame's own work (unless the environment says otherwise).
    setenv("LP_NUM_THREADS", "0", 0);
    g_drawing = gltest::makeHiddenGlContext(64, 64);
    if (g_drawing)
        g_drawPool.init();
    else
        std::fprintf(stderr, "%s: no X display with GL: map frames are not drawn (run it under xvfb-run)\n", target);
    g_view = std::make_shared<MapView>();
    g_view->setDrawLights(true);
    g_view->setDrawNames(true);
    g_view->setDrawHealthBars(true);
    g_view->setDrawManaBar(true);
    g_map.addMapView(g_view);
    // The frame buffer takes the view's size.
    g_mainDispatcher.poll();
}

// The passes of one frame of the view around the local player, once it stands on the map (a
// frame of no map draws nothing worth it, and Mesa's software renderer keeps two allocations
// of each of its draws for good, which the per-input leak check would see as kept memory).
inline void drawFrame()
{
    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    if (!player || !player->getPosition().isValid() || !g_map.getTile(player->getPosition()))
        return;
    if (g_view->getFollowingCreature() != player)
        g_view->followCreature(player);
    if (!g_drawing)
        return;
    g_view->updateRect(Rect(0, 0, 480, 352));
    g_view->preLoad();
    const MapPosInfo& info = g_view->getScreenInfo();
    g_drawPool.preDraw(
        DrawPoolType::Map, [] { g_view->drawFloor(false); }, [] { g_view->registerEvents(); }, info.rect, info.srcRect,
        Color::black);
    g_drawPool.preDraw(
        DrawPoolType::CreatureInformation, [] {}, [] {}, Rect(), Rect(), Color::alpha);
    g_drawPool.preDraw(DrawPoolType::Light, [] {
        const MapPosInfo& screen = g_view->getScreenInfo();
        const LightViewPtr& light = g_view->getLightView();
        if (!light)
            return;
        light->clear();
        g_view->drawLights();
        light->draw(screen.rect, screen.srcRect);
    });
    g_drawPool.preDraw(DrawPoolType::ForegroundMap, [] { g_view->drawForeground(Rect(0, 0, 480, 352)); });
    g_drawPool.draw();
    g_mainDispatcher.poll();
    // The end of the frame, as the window's buffer swap ends it: Mesa's renderer lets go of
    // the buffers a frame's draws took only once the frame's work is done.
    glFinish();
}

} // namespace fuzzsession

#undef None
#undef Bool
#undef Status
#undef Success
#undef Always
