#pragma once

// What the game model reads of the graphical application, a floor above it: the frame-rate
// optimisation test, the forced effect optimisation, the effects-on-top switch, the
// text-drawing switch and the static- and animated-text scales. The application installs its functions at
// start-up; until then (and in programs without a window) the defaults answer as the
// application starts: no optimisation, effect optimisation forced, effects not on top, effects opaque, texts
// drawn, scale 1.0, a target of 60 frames per second (setting and resetting it change nothing)
// and the operating-system name of the build. Read on the logic thread and the draw-pool tasks.

#include <cstdint>
#include <memory>
#include <string>

#include "util/buildos.h"

class MapView;
class UIWidget;

struct AppView
{
    bool (*shouldOptimize)() = [] { return false; };
    bool (*isForcedEffectOptimization)() = [] { return true; };
    bool (*isDrawingEffectsOnTop)() = [] { return false; };
    // The client's opacity for effects of a source kind (0 to 4); 1.0 until set.
    float (*getEffectAlpha)(unsigned source) = [](unsigned) { return 1.0f; };
    // The client's opacity for missiles; 1.0 until set.
    float (*getMissileAlpha)() = [] { return 1.0f; };
    bool (*isDrawingTexts)() = [] { return true; };
    float (*getStaticTextScale)() = [] { return 1.0f; };
    float (*getAnimatedTextScale)() = [] { return 1.0f; };
    // The scale of creature names and bars ("setCreatureInformationScale"); 1.0 until set.
    float (*getCreatureInformationScale)() = [] { return 1.0f; };
    // The frame-rate target of the graphical application; reset means no limit (0).
    uint16_t (*getTargetFps)() = [] { return uint16_t(60); };
    void (*setTargetFps)(uint16_t fps) = [](uint16_t) {};
    void (*resetTargetFps)() = [] {};
    std::string (*getOs)() = [] { return std::string(stdext::build_os_name()); };
    // The client's game-map panel ("gameMapPanel"), the parent of attached widgets; none
    // until the client has found it. Logic thread.
    std::shared_ptr<UIWidget> (*getGameMapWidget)() = [] { return std::shared_ptr<UIWidget>(); };
    // The map view of that panel, which draws the texts of the tiles that announce them; none
    // without a panel (the announcements then go nowhere). Logic thread.
    std::shared_ptr<MapView> (*getGameMapView)() = [] { return std::shared_ptr<MapView>(); };
};

inline AppView g_appView;
