#pragma once

// The user interface of the layout benchmarks: the clock held still, one dispatcher, Lua with
// the widget and layout classes, and a 1024 x 768 root. A scene derives from it, builds under
// the root and destroys its own widgets in its destructor; this one then ends the rest.

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "lua/luainterface.h"
#include "ui/uimanager.h"

struct UIBenchEnv
{
    UIBenchEnv()
    {
        g_clock.setMicros(1000000);
        g_dispatcher.init(1);
        g_lua.init();
        registerUIWidgetClass();
        registerUILayoutClasses();
        g_ui.init();
        g_ui.resize(Size(1024, 768));
        g_dispatcher.poll();
    }
    ~UIBenchEnv()
    {
        g_dispatcher.poll();
        g_ui.terminate();
        g_dispatcher.poll();
        g_lua.terminate();
        g_dispatcher.shutdown();
    }
    UIBenchEnv(const UIBenchEnv&) = delete;
    UIBenchEnv& operator=(const UIBenchEnv&) = delete;
};
