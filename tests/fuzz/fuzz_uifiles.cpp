// Arbitrary bytes as a module's style file and layout file, with the layout's device variant and
// the style file's system variant, imported and loaded as a module does (g_ui.importStyle, then
// g_ui.loadUI under the root widget; a layout given as text too), laid out at two sizes and
// destroyed. The files lie in a module folder, or in the download store, whose files are outside
// text: their Lua keys ("@", "!", "&") must not run. Lua from local files runs confined
// (luaconfine.h). Besides not crashing or hanging:
// - no Lua function runs while files of the download store are imported, loaded and laid out;
// - a loaded layout's widget is a child of the root, and every widget is gone from the root
//   after the destroy.
//
// Input: one selector byte, then the style file, the layout file, the layout's device variant
// and the style file's system variant, separated by zero bytes (missing ones do not exist).
//   bit 0     the files are in the download store ("/downloads/ui/..."), not in "/ui/"
//   bits 1-3  the root's width in steps of 160 pixels (0: an empty root)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "core/logging/logger.h"
#include "lua/luainterface.h"
#include "luaconfine.h"
#include "platform/os/platform.h"
#include "scratchdir.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The download store of this target: names without the leading "/downloads/".
std::map<std::string, DownloadedFilePtr> g_downloads;

// The four files' names below the folder, without their extension.
std::string fileName(int piece)
{
    switch (piece) {
        case 0: return "styles";
        case 1: return "window";
        case 2: return "window." + g_platform.getDeviceShortName();
        default: return g_platform.getOsShortName() + ".styles";
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Bad files are error lines; only fatal ones would be written.
    g_logger.setLevel(Fw::LogFatal);
    (void)fuzzinput::ScratchDir::path();
    g_resources.hooks().downloadLookup = [](const std::string& name) -> DownloadedFilePtr {
        const auto it = g_downloads.find(name);
        return it == g_downloads.end() ? nullptr : it->second;
    };
    g_clock.setMicros(10'000'000);
    g_dispatcher.init(1);
    g_lua.init();
    registerGlobalFunctions();
    registerUIManagerBindings();
    registerUIWidgetClass();
    registerUILayoutClasses();
    registerUITextEditClass();
    g_ui.init();
    fuzzinput::confineLua();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const bool downloaded = selector & 1;
    std::string pieces[4];
    bool present[4] = {};
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    for (int piece = 0; piece < 4 && rest.data(); ++piece) {
        const size_t end = rest.find('\0');
        pieces[piece] = std::string(rest.substr(0, end));
        present[piece] = true;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    g_downloads.clear();
    for (int piece = 0; piece < 4; ++piece) {
        const std::string name = "ui/" + fileName(piece) + ".luui";
        fuzzinput::ScratchDir::remove(name);
        if (!present[piece])
            continue;
        if (downloaded)
            g_downloads[name] = std::make_shared<const std::string>(pieces[piece]);
        else
            fuzzinput::ScratchDir::write(name, pieces[piece]);
    }
    const std::string folder = downloaded ? "/downloads/ui/" : "/ui/";

    fuzzinput::LuaBudget& budget = fuzzinput::LuaBudget::get();
    budget.reset();
    const UIWidgetPtr root = g_ui.getRootWidget();
    g_ui.resize(Size(160 * ((selector >> 1) & 7), 600));
    g_dispatcher.poll();
    g_ui.importStyle(folder + "styles.luui");
    const UIWidgetPtr window = g_ui.loadUI(folder + "window", root);
    if (window && window->getParent() != root)
        fail("a loaded layout's widget is not under the root");
    g_dispatcher.poll();
    g_ui.resize(Size(800, 160 + 60 * ((selector >> 1) & 7)));
    g_dispatcher.poll();
    if (downloaded && budget.luaCalls != 0)
        fail("Lua ran from files of the download store");
    if (!downloaded && present[1])
        (void)g_ui.loadUIFromString(pieces[1], root);
    g_dispatcher.poll();

    while (root->getChildCount() > 0)
        root->getLastChild()->destroy();
    g_dispatcher.poll();
    if (root->getChildCount() != 0)
        fail("widgets are left under the root after the destroy");
    g_ui.clearStyles();
    g_lua.collectGarbage();
    return 0;
}
