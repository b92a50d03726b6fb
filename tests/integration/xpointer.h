#pragma once

// Input from the X server as a player's devices give it: the pointer moved through XTest to a
// point of the screen, and the keyboard given to the window under it, as a window manager
// gives it on a click (the tests' virtual X server runs none).

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xpointer {

inline void pointAndFocus(Display* d, int x, int y)
{
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XSync(d, False);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    if (child)
        XSetInputFocus(d, child, RevertToParent, CurrentTime);
}

} // namespace xpointer
