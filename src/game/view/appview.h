#pragma once

// What the game model reads of the graphical application, a floor above it: the frame-rate
// optimisation test, the forced effect optimisation, the effects-on-top switch, the
// text-drawing switch and the static-text scale. The application installs its functions at
// start-up; until then (and in programs without a window) the defaults answer as the
// application starts: no optimisation, effect optimisation forced, effects not on top, effects opaque, texts
// drawn, scale 1.0. Read on the logic thread and the draw-pool tasks.

struct AppView
{
    bool (*shouldOptimize)() = [] { return false; };
    bool (*isForcedEffectOptimization)() = [] { return true; };
    bool (*isDrawingEffectsOnTop)() = [] { return false; };
    // The client's opacity for effects of a source kind (0 to 4); 1.0 until set.
    float (*getEffectAlpha)(unsigned source) = [](unsigned) { return 1.0f; };
    bool (*isDrawingTexts)() = [] { return true; };
    float (*getStaticTextScale)() = [] { return 1.0f; };
};

inline AppView g_appView;
