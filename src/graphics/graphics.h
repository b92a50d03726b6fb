#pragma once

// g_graphics: the facts of the OpenGL context (vendor, renderer, version, maximum texture
// size), the viewport size the window last reported, and the switch that starts and stops
// the graphics resources. init and terminate run on the main thread with the context
// current. The viewport size and the maximum texture size are written on the main thread
// and read by the logic and pool threads: both are atomic, as is alive (the destructors of
// GL objects read it on whatever thread drops them). The context strings are written by
// init before any other thread starts.

#include <atomic>
#include <string>

#include "util/geometry.h"

class Graphics
{
public:
    // Reads the context strings, initialises GLEW (fatal on failure), enables blending,
    // records the maximum texture size (keeping the smaller of an earlier one) and creates
    // the painter (replacing one left by an earlier init).
    void init();
    // Destroys the painter; from then on GL objects forget their names instead of deleting.
    void terminate();

    // Records the drawable size; no GL call. The draw-pool manager reads it every frame.
    void resize(const Size& size) { m_viewportSize.store(size, std::memory_order_relaxed); }

    Size getViewportSize() const { return m_viewportSize.load(std::memory_order_relaxed); }
    int getMaxTextureSize() const { return m_maxTextureSize.load(std::memory_order_relaxed); }
    bool isAlive() const { return m_alive.load(std::memory_order_acquire); }
    std::string getVendor() const { return m_vendor; }
    std::string getRenderer() const { return m_renderer; }
    std::string getVersion() const { return m_version; }

private:
    std::atomic<bool> m_alive{false};
    std::string m_vendor;
    std::string m_renderer;
    std::string m_version;
    std::atomic<int> m_maxTextureSize{-1};
    std::atomic<Size> m_viewportSize{Size()};
};

extern Graphics g_graphics;
