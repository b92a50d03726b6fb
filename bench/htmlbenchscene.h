#pragma once

// The ground of the HTML benchmarks: a dispatcher, Lua with the UI classes, a UI manager of
// 1024 x 768 and a module directory of its own on the search path, where the benchmark writes
// its documents and sheets. The widget class "UIHTML" defines no hook.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "core/resources/resourcemanager.h"
#include "lua/luainterface.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"
#include "web/client/htmlmanager.h"

struct HtmlBenchScene
{
    HtmlBenchScene()
    {
        g_clock.setMicros(1000000);
        g_dispatcher.init(1);
        g_lua.init();
        registerUIManagerBindings();
        registerUIWidgetClass();
        g_ui.init();
        g_ui.resize(Size(1024, 768));
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-htmlbench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        g_resources.init("bench");
        g_resources.addSearchPath(dir.string());
        g_lua.loadChunk("UIHTML = {} function UIHTML.create() return UIWidget.create() end", "=bench");
        g_lua.safeCall(0, 0);
    }
    ~HtmlBenchScene()
    {
        g_html.clearDocuments();
        g_ui.terminate();
        g_dispatcher.poll();
        g_resources.terminate();
        g_lua.terminate();
        g_dispatcher.shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    HtmlBenchScene(const HtmlBenchScene&) = delete;
    HtmlBenchScene& operator=(const HtmlBenchScene&) = delete;

    void write(const std::string& name, const std::string& text) const
    {
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << text;
    }

    std::filesystem::path dir;
};
