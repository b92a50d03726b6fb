#pragma once

// A fresh Lua engine, dispatcher and UI manager per test, with the framework's widget classes
// registered, and helpers to build small trees, route input and run the deferred work.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/clock.h"
#include "app/eventdispatcher.h"
#include "bindings/bindings.h"
#include "core/logger.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "platform/inputevent.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

class UITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setMillis(10000);
        g_dispatcher.init(1);
        g_lua.init();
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
        g_lua.collectGarbage();
        g_lua.terminate();
        g_dispatcher.shutdown();
    }

    static void setMillis(int64_t ms) { g_clock.setMicros(ms * 1000); }
    // Runs what the last input or tree change queued (geometry events, restyles, index states).
    static void poll() { g_dispatcher.poll(); }

    static int run(std::string_view code, int numRets = 0)
    {
        g_lua.loadChunk(code, "=test");
        return g_lua.safeCall(0, numRets);
    }
    template<typename T>
    static T eval(std::string_view expression)
    {
        g_lua.evaluateExpression(expression);
        return g_lua.popValue<T>();
    }
    static int loggedCount(std::string_view text)
    {
        int n = 0;
        for (const auto& line : g_logger.getHistory())
            if (line.message.find(text) != std::string::npos)
                ++n;
        return n;
    }
    static bool logged(std::string_view text) { return loggedCount(text) > 0; }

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
    void release(const Point& pos, uint8_t button = Fw::MouseLeftButton) { input(Fw::MouseReleaseInputEvent, pos, button); }
    void moveTo(const Point& pos) { input(Fw::MouseMoveInputEvent, pos, Fw::MouseNoButton); }

    Point mouse{ -100, -100 };
    UIWidgetPtr root;
};
