#pragma once

// What the game model reads of the graphical application, a floor above it: the frame-rate
// optimisation test, the text-drawing switch and the static-text scale. The application installs
// its functions at start-up; until then (and in programs without a window) the defaults answer:
// no optimisation, texts drawn, scale 1.0. Read on the logic thread and the draw-pool tasks.

struct AppView
{
    bool (*shouldOptimize)() = [] { return false; };
    bool (*isDrawingTexts)() = [] { return true; };
    float (*getStaticTextScale)() = [] { return 1.0f; };
};

inline AppView g_appView;
