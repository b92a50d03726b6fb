// What Lua sees of the application object: the table "g_app".

#include "app/graphicalapplication.h"
#include "bindings/bindings.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

void registerApplicationBindings()
{
    LuaInterface& lua = g_lua;
    GraphicalApplication* app = &g_app;
    lua.registerSingletonClass("g_app");

    // Application part.
    lua.bindSingletonFunction("g_app", "setName", &Application::setName, static_cast<Application*>(app));
    lua.bindSingletonFunction("g_app", "setCompactName", &Application::setCompactName, static_cast<Application*>(app));
    lua.bindSingletonFunction("g_app", "setOrganizationName", &Application::setOrganizationName,
                              static_cast<Application*>(app));
    lua.bindSingletonFunction("g_app", "isRunning", &Application::isRunning, static_cast<Application*>(app));
    lua.bindSingletonFunction("g_app", "isStopping", &Application::isStopping, static_cast<Application*>(app));
    lua.bindSingletonFunction("g_app", "getName", [app]() { return app->getName(); });
    lua.bindSingletonFunction("g_app", "getCompactName", [app]() { return app->getCompactName(); });
    lua.bindSingletonFunction("g_app", "getVersion", &Application::getVersion);
    lua.bindSingletonFunction("g_app", "getBuildCompiler", &Application::getBuildCompiler);
    lua.bindSingletonFunction("g_app", "getBuildDate", &Application::getBuildDate);
    lua.bindSingletonFunction("g_app", "getBuildRevision", &Application::getBuildRevision);
    lua.bindSingletonFunction("g_app", "getBuildCommit", &Application::getBuildCommit);
    lua.bindSingletonFunction("g_app", "getBuildType", &Application::getBuildType);
    lua.bindSingletonFunction("g_app", "getBuildArch", &Application::getBuildArch);
    lua.bindSingletonFunction("g_app", "getOs", &Application::getOs);
    lua.bindSingletonFunction("g_app", "getStartupOptions", &Application::getStartupOptions, static_cast<Application*>(app));
    // Through the virtual slots: the graphical overrides apply.
    lua.bindSingletonFunction("g_app", "exit", [app]() { return app->exit(); });
    lua.bindSingletonFunction("g_app", "restart", [app]() { return app->restart(); });

}

void registerGraphicalApplicationBindings()
{
    LuaInterface& lua = g_lua;
    GraphicalApplication* app = &g_app;
    lua.bindSingletonFunction("g_app", "isOnInputEvent", &GraphicalApplication::isOnInputEvent, app);
    lua.bindSingletonFunction("g_app", "optimize", &GraphicalApplication::optimize, app);
    lua.bindSingletonFunction("g_app", "forceEffectOptimization", &GraphicalApplication::forceEffectOptimization, app);
    lua.bindSingletonFunction("g_app", "setDrawEffectOnTop", &GraphicalApplication::setDrawEffectOnTop, app);
    lua.bindSingletonFunction("g_app", "getFps", &GraphicalApplication::getFps, app);
    lua.bindSingletonFunction("g_app", "getGraphicsFps", &GraphicalApplication::getGraphicsFps, app);
    lua.bindSingletonFunction("g_app", "getProcessingFps", &GraphicalApplication::getProcessingFps, app);
    lua.bindSingletonFunction("g_app", "getMaxFps", &GraphicalApplication::getMaxFps, app);
    lua.bindSingletonFunction("g_app", "setMaxFps", &GraphicalApplication::setMaxFps, app);
    lua.bindSingletonFunction("g_app", "getTargetFps", &GraphicalApplication::getTargetFps, app);
    lua.bindSingletonFunction("g_app", "setTargetFps", &GraphicalApplication::setTargetFps, app);
    lua.bindSingletonFunction("g_app", "resetTargetFps", &GraphicalApplication::resetTargetFps, app);
    lua.bindSingletonFunction("g_app", "isDrawingTexts", &GraphicalApplication::isDrawingTexts, app);
    lua.bindSingletonFunction("g_app", "setDrawTexts", &GraphicalApplication::setDrawTexts, app);
    lua.bindSingletonFunction("g_app", "setLoadingAsyncTexture", &GraphicalApplication::setLoadingAsyncTexture, app);
    lua.bindSingletonFunction("g_app", "isEncrypted", &GraphicalApplication::isEncrypted, app);
    lua.bindSingletonFunction("g_app", "isScaled", &GraphicalApplication::isScaled, app);
    lua.bindSingletonFunction("g_app", "setHUDScale", &GraphicalApplication::setHUDScale, app);
    lua.bindSingletonFunction("g_app", "setCreatureInformationScale", &GraphicalApplication::setCreatureInformationScale, app);
    lua.bindSingletonFunction("g_app", "setAnimatedTextScale", &GraphicalApplication::setAnimatedTextScale, app);
    lua.bindSingletonFunction("g_app", "setStaticTextScale", &GraphicalApplication::setStaticTextScale, app);
    lua.bindSingletonFunction("g_app", "doScreenshot", &GraphicalApplication::doScreenshot, app);
    lua.bindSingletonFunction("g_app", "doMapScreenshot", &GraphicalApplication::doMapScreenshot, app);
}
