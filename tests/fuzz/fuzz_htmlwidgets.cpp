// Reads arbitrary bytes as a module's HTML file and builds it into widgets the way a module's
// g_html.load does: parsing, the document's style sheets applied to the widgets, the
// attributes handed to the widget class, then the layouts run, the root resized and run again,
// the same markup built once more as a fragment inside the document, and all of it destroyed.
// Nothing may crash or hang; the widgets of a destroyed document leave the tree.
//
// Input: one selector byte, then the file.
//   bits 0-2  the root's width in steps of 160 pixels (0: an empty root)
//   bit 3     the fragment is built under the document's top widget

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "lua/luainterface.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"
#include "web/client/htmlmanager.h"
#include "scratchdir.h"

namespace {

std::filesystem::path g_dir;

// The widget class a module's framework gives documents: plain widgets that take every
// attribute and hook call without effect.
constexpr const char* kFramework = R"(
UIHTML = {}
function UIHTML.create()
  local w = UIWidget.create()
  w.__applyOrBindHtmlAttribute = function(self, name, value) end
  w.__onHtmlProcessFinished = function(self, inherited) end
  w.__childFor = function(self) end
  w.addOptionFromHtml = function(self, text, value) end
  return w
end
UIRadioGroup = {}
function UIRadioGroup.create()
  local g = UIWidget.create()
  g.addWidget = function(self, w) end
  return g
end
)";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    g_dir = fuzzscratch::make("htmlwidgets", "modules/fz");
    g_resources.init("fuzz");
    g_resources.addSearchPath(g_dir.generic_string() + "/");
    g_clock.setMicros(10'000'000);
    g_dispatcher.init(1);
    g_lua.init();
    registerGlobalFunctions();
    registerUIManagerBindings();
    registerUIWidgetClass();
    registerUILayoutClasses();
    g_ui.init();
    g_lua.loadChunk(kFramework, "=fuzz");
    if (g_lua.safeCall(0, 0) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const std::string html(reinterpret_cast<const char*>(data + 1), size - 1);
    std::ofstream(g_dir / "modules" / "fz" / "page.html", std::ios::binary) << html;

    const UIWidgetPtr root = g_ui.getRootWidget();
    g_ui.resize(Size(160 * (selector & 7), 600));
    g_dispatcher.poll();
    const int before = root->getChildCount();
    uint32_t id = 0;
    try {
        id = g_html.load("fz", "page.html", nullptr);
    } catch (const std::exception&) {
        // A Lua error of a hook or script reaches the caller as it does a module.
    }
    g_dispatcher.poll();
    g_ui.resize(Size(800, 160 + 60 * (selector & 7)));
    g_dispatcher.poll();
    if (id != 0 && (selector & 8)) {
        if (const UIWidgetPtr top = g_html.getRootWidget(id)) {
            try {
                (void)g_html.createWidgetFromHTML(html, top, id);
            } catch (const std::exception&) {
            }
            g_dispatcher.poll();
        }
    }
    if (id != 0)
        g_html.destroy(id);
    g_dispatcher.poll();
    // Whatever a document left under the root (a destroy keeps nothing of its own).
    while (root->getChildCount() > before)
        root->getLastChild()->destroy();
    g_dispatcher.poll();
    g_lua.collectGarbage();
    return 0;
}
