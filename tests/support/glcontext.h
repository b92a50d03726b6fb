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

inline bool makeHiddenGlContext(int width, int height)
{
    if (!std::getenv("DISPLAY"))
        return false;
    ::Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    int attributes[] = { GLX_RGBA, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DOUBLEBUFFER, 0 };
    XVisualInfo* visual = glXChooseVisual(dpy, DefaultScreen(dpy), attributes);
    if (!visual)
        return false;
    const ::Window root = RootWindow(dpy, visual->screen);
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(dpy, root, visual->visual, AllocNone);
    const ::Window window = XCreateWindow(dpy, root, 0, 0, width, height, 0, visual->depth, InputOutput,
                                          visual->visual, CWColormap, &swa);
    GLXContext context = glXCreateContext(dpy, visual, nullptr, True);
    XFree(visual);
    if (!context || !glXMakeCurrent(dpy, window, context))
        return false;
    g_graphics.init();
    return g_graphics.isAlive();
}

} // namespace gltest
