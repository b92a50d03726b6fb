#pragma once

// Stand-in for the UI manager until the UI subsystem lands: the root widget "root" and the
// input routing do not exist yet, so rendering hands over an empty (cleared) foreground
// frame and resize / input are only recorded. The UI issue replaces this file.

#include "graphics/declarations.h"
#include "graphics/drawpoolmanager.h"
#include "platform/inputevent.h"
#include "util/geometry.h"

class UIManager
{
public:
    void init() { m_initialized = true; }
    void terminate() { m_initialized = false; }
    // Logic thread or a pool thread: one empty fill of the pool, so the frame is cleared.
    void render(DrawPoolType type)
    {
        if (g_drawPool.isInitialized())
            g_drawPool.preDraw(type);
    }
    void resize(const Size& size) { m_rootSize = size; }
    void inputEvent(const InputEvent& /*event*/) {}
    Size getRootSize() const { return m_rootSize; }

private:
    bool m_initialized = false;
    Size m_rootSize;
};

inline UIManager g_ui;
