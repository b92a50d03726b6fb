// The whole life of the process on the main thread: command line, platform and resource
// services, the launcher check, the work directory, the graphical application and the
// client, init.lua, the main loop and the shut-down.

#include <cstdio>
#include <exception>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/application/client.h"
#include "app/application/datdump.h"
#include "app/application/graphicalapplication.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "lua/luainterface.h"
#include "platform/os/platform.h"
#include "util/heap.h"
#include "web/client/http.h"

int main(int argc, char* argv[])
{
    stdext::keepFreedHeap();
    std::vector<std::string> args(argv, argv + (argc > 0 ? argc : 0));

    g_logger.info("Application started at {}", stdext::startup_time_string());

    g_platform.init(args);
    if (args.empty())
        args.emplace_back(); // no program path at all: keep element 0 for the path

    g_resources.init(args[0].c_str());
    installApplicationServiceHooks();

    if (const std::string userDir = parseUserDir(args); !userDir.empty())
        g_resources.setUserDirOverride(userDir);

    if (g_resources.launcherCheck(args))
        return 0;

    if (!g_resources.discoverWorkDir("init.lua"))
        g_logger.fatal("Unable to find work directory, the application cannot be initialized.");

    // The thing-type dump runs without window, sound or network and ends the program.
    try {
        if (const auto dump = parseDatDumpOptions(args))
            return runDatDump(*dump) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    if (hasHelpOption(args)) {
        printUsage(args[0]);
        std::fflush(stdout);
        return 0;
    }

    // The client is a global that outlives this pointer: it must not be deleted through it.
    // The context carries the sprite size of the game setup, read before the graphics start.
    ApplicationDrawEventsPtr drawEvents(&g_client, [](ApplicationDrawEvents*) {});
    auto context = Client::makeStartupContext(drawEvents);

    g_app.init(args, std::move(context));

    g_client.init(args);
    g_http.init();

    if (!g_lua.safeRunScript("init.lua"))
        g_logger.fatal("Unable to run script init.lua!");

    g_app.run();
    g_app.deinit();
    g_client.terminate();
    g_app.terminate();
    g_http.terminate();
    drawEvents.reset();
    return 0;
}
