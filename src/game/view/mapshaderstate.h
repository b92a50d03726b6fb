#pragma once

// The map shader of one map view and its fade, in one record under one lock: the current and
// the next program, the switch flag, the fade times, the fade timer and the camera the
// shader's walk offset is measured from, with what the last map frame told the screen hooks
// (camera, shown part of the frame buffer, geometry).
//
// Threads: the logic thread asks for a switch (posted to the main thread, where `switchTo`
// runs), reads the programs through the getters and stamps each frame (`setFrame`); the render
// thread runs the hooks around drawing the map pool's frame buffer to the screen. The record
// is shared: the hooks keep it alive, and it never reaches the view, so a view that dies
// leaves hooks that touch nothing of it.

#include <cstdint>
#include <memory>
#include <mutex>

#include "app/runtime/timer.h"
#include "game/values/position.h"
#include "graphics/declarations.h"
#include "util/geometry.h"

class MapShaderState : public std::enable_shared_from_this<MapShaderState>
{
public:
    // A new record. Every record lives until the program ends: a map frame's action names its
    // record by a plain pointer (so queuing it allocates nothing), and a frame handed over
    // before its view died may still be replayed. A record holds no more than a few values once
    // its programs are released.
    static std::shared_ptr<MapShaderState> create();

    // What the screen hooks need of the last map frame.
    struct Frame
    {
        Position camera;
        Rect srcRect;
        Size frameSize;
        Size drawDimension;
        Point virtualCenterOffset;
        uint16_t tileSize = 32;
        float zoom = 1.0f;
    };

    PainterShaderProgramPtr getShader() const;
    PainterShaderProgramPtr getNextShader() const;
    bool isSwitching() const;

    // Main thread: with a fade-out and a current shader the program waits as the next one
    // (the current fades out first); otherwise it becomes current at once. Either way the
    // fade timer restarts and the fade times are kept; origin is kept for a program.
    void switchTo(const PainterShaderProgramPtr& program, float fadeIn, float fadeOut, const Position& origin);

    // Render thread: one step of the fade at the timer's time. Completes a pending switch
    // whose fade-out ran out; answers the opacity the map picture is drawn with (0 to 1) and
    // the program to draw it through (none for no shader).
    float step(PainterShaderProgramPtr& program);

    // Logic thread: the frame the next hooks describe.
    void setFrame(const Frame& frame);

    // Render thread: the map pool's before-draw and after-draw hooks (bind the program with its
    // map uniforms and set the painter's opacity; then reset both).
    void beforeDraw();
    static void afterDraw();

    // Render thread, from the action each map frame queues: makes this record's hooks the map
    // pool's (installed once; a later frame of the same record changes nothing).
    void installHooks();

    // Drops both programs (the view is going away).
    void release();

private:
    mutable std::mutex m_mutex;
    PainterShaderProgramPtr m_shader;
    PainterShaderProgramPtr m_nextShader;
    bool m_switchDone = true;
    float m_fadeInTime = 0.0f;
    float m_fadeOutTime = 0.0f;
    Timer m_fadeTimer;
    Position m_origin;
    Frame m_pendingFrame;
};

using MapShaderStatePtr = std::shared_ptr<MapShaderState>;

// The view's hold on its record: releases the programs when the view goes.
struct MapShaderHandle
{
    MapShaderStatePtr state = MapShaderState::create();
    MapShaderHandle() = default;
    MapShaderHandle(const MapShaderHandle&) = delete;
    MapShaderHandle& operator=(const MapShaderHandle&) = delete;
    ~MapShaderHandle() { state->release(); }
    MapShaderState* operator->() const { return state.get(); }
};
