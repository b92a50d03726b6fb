// The window's per-frame cost: one pass of the message pump when nothing is pending. Needs an
// X display (run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1).

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "platform/x11/x11window.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

bool openWindow()
{
    static const bool open = [] {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            return false;
        g_dispatcher.init(1);
        g_mainDispatcher.init(1);
        g_clock.update();
        g_window.install(g_x11Window);
        g_window->init();
        g_window->show();
        // Let the map, configure and focus traffic settle so the measured polls find nothing.
        for (int i = 0; i < 200 && !g_window->isVisible(); ++i) {
            g_window->poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (int i = 0; i < 20; ++i) {
            g_window->poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return g_window->isVisible();
    }();
    return open;
}

void BM_WindowPollIdle(benchmark::State& state)
{
    if (!openWindow()) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        g_clock.update();
        g_window->poll();
    }
}
BENCHMARK(BM_WindowPollIdle);

// The same with one key held, so the repeat scan finds work on the key table each pass.
void BM_WindowPollKeyHeld(benchmark::State& state)
{
    if (!openWindow()) {
        state.SkipWithError("no X display");
        return;
    }
    Display* display = reinterpret_cast<Display*>(g_x11Window.getNativeDisplay());
    auto sendKey = [display](int type) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = display;
        event.xkey.window = g_x11Window.getNativeWindow();
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.keycode = XKeysymToKeycode(display, XK_a);
        event.xkey.same_screen = True;
        XSendEvent(display, event.xkey.window, False, 0, &event);
        XSync(display, False);
        g_window->poll();
    };
    int64_t events = 0;
    g_window->setOnInputEvent([&events](const InputEvent&) { ++events; });
    sendKey(KeyPress);
    for (auto _ : state) {
        g_clock.update();
        g_window->poll();
    }
    sendKey(KeyRelease);
    g_window->setOnInputEvent({});
    state.counters["events"] = double(events);
}
BENCHMARK(BM_WindowPollKeyHeld);

} // namespace
