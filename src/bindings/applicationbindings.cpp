// What Lua sees of the application object: the table "g_app", filled in two blocks (the
// Application members first, the GraphicalApplication members later into the same table).
// Thread: registration on the main thread at start-up, calls on the Lua thread.

#include "app/application/graphicalapplication.h"
#include "bindings/bindings.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

void registerApplicationBindings()
{
    LuaInterface& lua = g_lua;
    Application* app = &g_app;
    lua.registerSingletonClass("g_app");
    lua.bindSingletonMethod("g_app", "setName", &Application::setName, app);
    lua.bindSingletonMethod("g_app", "setCompactName", &Application::setCompactName, app);
    lua.bindSingletonMethod("g_app", "setOrganizationName", &Application::setOrganizationName, app);
    lua.bindSingletonMethod("g_app", "isRunning", &Application::isRunning, app);
    lua.bindSingletonMethod("g_app", "isStopping", &Application::isStopping, app);
    lua.bindSingletonMethod("g_app", "getName", &Application::getName, app);
    lua.bindSingletonMethod("g_app", "getCompactName", &Application::getCompactName, app);
    // The build texts are constants of the class (static members).
    lua.bindSingletonFunction("g_app", "getVersion", &Application::getVersion);
    lua.bindSingletonFunction("g_app", "getBuildCompiler", &Application::getBuildCompiler);
    lua.bindSingletonFunction("g_app", "getBuildDate", &Application::getBuildDate);
    lua.bindSingletonFunction("g_app", "getBuildRevision", &Application::getBuildRevision);
    lua.bindSingletonFunction("g_app", "getBuildCommit", &Application::getBuildCommit);
    lua.bindSingletonFunction("g_app", "getBuildType", &Application::getBuildType);
    lua.bindSingletonFunction("g_app", "getBuildArch", &Application::getBuildArch);
    lua.bindSingletonFunction("g_app", "getOs", &Application::getOs);
    lua.bindSingletonMethod("g_app", "getStartupOptions", &Application::getStartupOptions, app);
    // Virtual: the graphical application's overrides run. Lua gets no result.
    lua.bindSingletonFunction("g_app", "exit", [app] { app->exit(); });
    lua.bindSingletonFunction("g_app", "restart", [app] { app->restart(); });
}

void registerGraphicalApplicationBindings()
{
    LuaInterface& lua = g_lua;
    GraphicalApplication* app = &g_app;
    lua.bindSingletonMethod("g_app", "isOnInputEvent", &GraphicalApplication::isOnInputEvent, app);
    lua.bindSingletonMethod("g_app", "optimize", &GraphicalApplication::optimize, app);
    lua.bindSingletonMethod("g_app", "forceEffectOptimization", &GraphicalApplication::forceEffectOptimization, app);
    lua.bindSingletonMethod("g_app", "setDrawEffectOnTop", &GraphicalApplication::setDrawEffectOnTop, app);
    lua.bindSingletonMethod("g_app", "getFps", &GraphicalApplication::getFps, app);
    lua.bindSingletonMethod("g_app", "getGraphicsFps", &GraphicalApplication::getGraphicsFps, app);
    lua.bindSingletonMethod("g_app", "getProcessingFps", &GraphicalApplication::getProcessingFps, app);
    // The whole 16-bit values: setMaxFps(300) reads back 300.
    lua.bindSingletonMethod("g_app", "getMaxFps", &GraphicalApplication::getMaxFps, app);
    lua.bindSingletonMethod("g_app", "setMaxFps", &GraphicalApplication::setMaxFps, app);
    lua.bindSingletonMethod("g_app", "getTargetFps", &GraphicalApplication::getTargetFps, app);
    lua.bindSingletonMethod("g_app", "setTargetFps", &GraphicalApplication::setTargetFps, app);
    lua.bindSingletonMethod("g_app", "resetTargetFps", &GraphicalApplication::resetTargetFps, app);
    lua.bindSingletonMethod("g_app", "isDrawingTexts", &GraphicalApplication::isDrawingTexts, app);
    lua.bindSingletonMethod("g_app", "setDrawTexts", &GraphicalApplication::setDrawTexts, app);
    lua.bindSingletonMethod("g_app", "setLoadingAsyncTexture", &GraphicalApplication::setLoadingAsyncTexture, app);
    lua.bindSingletonMethod("g_app", "isEncrypted", &GraphicalApplication::isEncrypted, app);
    lua.bindSingletonMethod("g_app", "isScaled", &GraphicalApplication::isScaled, app);
    lua.bindSingletonMethod("g_app", "setHUDScale", &GraphicalApplication::setHUDScale, app);
    lua.bindSingletonMethod("g_app", "setCreatureInformationScale", &GraphicalApplication::setCreatureInformationScale,
                            app);
    lua.bindSingletonMethod("g_app", "setAnimatedTextScale", &GraphicalApplication::setAnimatedTextScale, app);
    lua.bindSingletonMethod("g_app", "setStaticTextScale", &GraphicalApplication::setStaticTextScale, app);
    lua.bindSingletonMethod("g_app", "doScreenshot", &GraphicalApplication::doScreenshot, app);
    lua.bindSingletonMethod("g_app", "doMapScreenshot", &GraphicalApplication::doMapScreenshot, app);
}
