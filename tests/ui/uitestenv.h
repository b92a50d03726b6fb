#pragma once

// The Lua test environment plus a dispatcher and UI manager per test, with the framework's
// widget classes registered, and helpers to build small trees, route input and run the
// deferred work.

#include <string>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "lua/luatestenv.h"
#include "platform/window/inputevent.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

class UITest : public LuaTest
{
protected:
    void SetUp() override
    {
        setMillis(10000);
        g_dispatcher.init(1);
        LuaTest::SetUp();
        registerGlobalFunctions();
        registerUIManagerBindings();
        registerUIWidgetClass();
        registerUILayoutClasses();
        g_logger.clearHistory();
        g_ui.setMousePositionSource([this] { return mouse; });
        g_ui.init();
        g_ui.resize(Size(800, 600));
        root = g_ui.getRootWidget();
        luavalue_push(root);
        g_lua.setGlobal("root");
        poll();
    }
    void TearDown() override
    {
        root.reset();
        g_ui.terminate();
        poll();
        g_ui.setMousePositionSource({});
        LuaTest::TearDown();
        g_dispatcher.shutdown();
    }

    static void setMillis(int64_t ms) { g_clock.setMicros(ms * 1000); }
    // Runs what the last input or tree change queued (geometry events, restyles, index states).
    static void poll() { g_dispatcher.poll(); }

    // A widget under `parent` (none: detached) with the rectangle, visible to Lua as `id`.
    static UIWidgetPtr make(const UIWidgetPtr& parent, const std::string& id, const Rect& rect = Rect())
    {
        auto w = std::make_shared<UIWidget>();
        w->setId(id);
        if (parent)
            parent->addChild(w);
        if (rect.isValid())
            w->setRect(rect);
        luavalue_push(w);
        g_lua.setGlobal(id);
        return w;
    }

    void input(uint8_t type, const Point& pos, uint8_t button = Fw::MouseLeftButton)
    {
        InputEvent e;
        e.reset(type);
        e.mouseButton = button;
        e.mouseMoved = pos - mouse;
        e.mousePosition = pos;
        mouse = pos;
        g_ui.inputEvent(e);
    }
    void press(const Point& pos, uint8_t button = Fw::MouseLeftButton) { input(Fw::MousePressInputEvent, pos, button); }
    void release(const Point& pos, uint8_t button = Fw::MouseLeftButton)
    {
        input(Fw::MouseReleaseInputEvent, pos, button);
    }
    void moveTo(const Point& pos) { input(Fw::MouseMoveInputEvent, pos, Fw::MouseNoButton); }

    Point mouse{-100, -100};
    UIWidgetPtr root;
};
