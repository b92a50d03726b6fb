#pragma once

// A hidden GLX window with a compatibility context made current on the calling thread, then
// graphics start-up: the drawing surface of the GL tests and benchmarks (under Xvfb with
// Mesa's software renderer). False without an X display or when no context can be made.

#include <cstdlib>

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include "graphics/graphics.h"

namespace gltest {

// The one hidden context of the process, once made.
struct HiddenGlContext
{
    ::Display* display = nullptr;
    ::Window window = 0;
    GLXContext context = nullptr;
};

inline HiddenGlContext& hiddenGlContext()
{
    static HiddenGlContext hidden;
    return hidden;
}

// `alphaBits`: the alpha channel the window's buffers must have at least (the client's own
// window asks for 8).
inline bool makeHiddenGlContext(int width, int height, int alphaBits = 0)
{
    if (!std::getenv("DISPLAY"))
        return false;
    ::Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    int attributes[] = {GLX_RGBA, GLX_RED_SIZE,   8,         GLX_GREEN_SIZE,   8, GLX_BLUE_SIZE,
                        8,        GLX_ALPHA_SIZE, alphaBits, GLX_DOUBLEBUFFER, 0};
    XVisualInfo* visual = glXChooseVisual(dpy, DefaultScreen(dpy), attributes);
    if (!visual)
        return false;
    const ::Window root = RootWindow(dpy, visual->screen);
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(dpy, root, visual->visual, AllocNone);
    const ::Window window = XCreateWindow(dpy, root, 0, 0, width, height, 0, visual->depth, InputOutput, visual->visual,
                                          CWColormap, &swa);
    GLXContext context = glXCreateContext(dpy, visual, nullptr, True);
    XFree(visual);
    if (!context || !glXMakeCurrent(dpy, window, context))
        return false;
    hiddenGlContext() = {dpy, window, context};
    g_graphics.init();
    return g_graphics.isAlive();
}

// Makes the hidden context current on the calling thread again. A test that opens a real
// window makes the window's own context current and destroys it with the window, which
// leaves the thread without any: every GL call after it would do nothing (no frame buffer,
// no texture), so each GL test asks for the hidden context before it draws.
inline bool makeHiddenGlContextCurrent()
{
    const HiddenGlContext& hidden = hiddenGlContext();
    if (!hidden.context)
        return false;
    return glXGetCurrentContext() == hidden.context || glXMakeCurrent(hidden.display, hidden.window, hidden.context);
}

} // namespace gltest

// Xlib's macro names collide with ordinary words (TileSelectType::None, ...) in whatever a unity
// batch puts after this header.
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always
