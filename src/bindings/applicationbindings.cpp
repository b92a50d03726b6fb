// What Lua sees of the application object: the table "g_app", filled in two blocks (the
// Application members first, the GraphicalApplication members later into the same table).
// Thread: registration on the main thread at start-up, calls on the Lua thread.

#include "app/application/graphicalapplication.h"
#include "bindings/bindings.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

// Opens the g_app table and fills it with the Application members. It must run before
// registerGraphicalApplicationBindings, which adds to the same table but never creates it.
void registerApplicationBindings()
{
    LuaInterface& lua = g_lua;
    // g_app is the GraphicalApplication that the second block binds too; here it is seen through
    // its base type, since these members belong to Application. The bindings keep this raw pointer
    // after the function returns, which works because g_app is a global and not a local object.
    Application* app = &g_app;
    // The table has to exist before the first function is put into it.
    lua.registerSingletonClass("g_app");
    lua.bindSingletonMethod<&Application::setName>("g_app", "setName", app);
    lua.bindSingletonMethod<&Application::setCompactName>("g_app", "setCompactName", app);
    lua.bindSingletonMethod<&Application::setOrganizationName>("g_app", "setOrganizationName", app);
    lua.bindSingletonMethod<&Application::isRunning>("g_app", "isRunning", app);
    lua.bindSingletonMethod<&Application::isStopping>("g_app", "isStopping", app);
    lua.bindSingletonMethod<&Application::getName>("g_app", "getName", app);
    lua.bindSingletonMethod<&Application::getCompactName>("g_app", "getCompactName", app);
    // The build texts are constants of the class (static members).
    lua.bindSingletonFunction("g_app", "getVersion", &Application::getVersion);
    // These are plain functions without an object, so they go through bindSingletonFunction and
    // get no app pointer, unlike the member functions around them.
    lua.bindSingletonFunction("g_app", "getBuildCompiler", &Application::getBuildCompiler);
    lua.bindSingletonFunction("g_app", "getBuildDate", &Application::getBuildDate);
    lua.bindSingletonFunction("g_app", "getBuildRevision", &Application::getBuildRevision);
    lua.bindSingletonFunction("g_app", "getBuildCommit", &Application::getBuildCommit);
    lua.bindSingletonFunction("g_app", "getBuildType", &Application::getBuildType);
    lua.bindSingletonFunction("g_app", "getBuildArch", &Application::getBuildArch);
    lua.bindSingletonFunction("g_app", "getOs", &Application::getOs);
    lua.bindSingletonMethod<&Application::getStartupOptions>("g_app", "getStartupOptions", app);
    // Virtual: the graphical application's overrides run. Lua gets no result.
    lua.bindSingletonFunction("g_app", "exit", [app] { app->exit(); });
    // The lambda captures the pointer by value, so it can still be called long after this function
    // has returned. A reference capture would refer to a local that is gone by then.
    lua.bindSingletonFunction("g_app", "restart", [app] { app->restart(); });
}

// Adds the graphical members to the g_app table that registerApplicationBindings made. There is no
// registerSingletonClass call here: the table must already be there with its first block of
// functions, and both blocks share one set of names, so a name used in both would be bound twice.
void registerGraphicalApplicationBindings()
{
    LuaInterface& lua = g_lua;
    // The derived type is needed here: the member pointers below belong to GraphicalApplication
    // and could not be called through an Application pointer.
    GraphicalApplication* app = &g_app;
    lua.bindSingletonMethod<&GraphicalApplication::isOnInputEvent>("g_app", "isOnInputEvent", app);
    lua.bindSingletonMethod<&GraphicalApplication::optimize>("g_app", "optimize", app);
    lua.bindSingletonMethod<&GraphicalApplication::forceEffectOptimization>("g_app", "forceEffectOptimization", app);
    lua.bindSingletonMethod<&GraphicalApplication::setDrawEffectOnTop>("g_app", "setDrawEffectOnTop", app);
    lua.bindSingletonMethod<&GraphicalApplication::getFps>("g_app", "getFps", app);
    lua.bindSingletonMethod<&GraphicalApplication::getGraphicsFps>("g_app", "getGraphicsFps", app);
    lua.bindSingletonMethod<&GraphicalApplication::getProcessingFps>("g_app", "getProcessingFps", app);
    // The whole 16-bit values: setMaxFps(300) reads back 300.
    lua.bindSingletonMethod<&GraphicalApplication::getMaxFps>("g_app", "getMaxFps", app);
    // The object is fixed by the pointer given here, so a script passes just the value, as in
    // g_app.setMaxFps(300).
    lua.bindSingletonMethod<&GraphicalApplication::setMaxFps>("g_app", "setMaxFps", app);
    lua.bindSingletonMethod<&GraphicalApplication::getTargetFps>("g_app", "getTargetFps", app);
    lua.bindSingletonMethod<&GraphicalApplication::setTargetFps>("g_app", "setTargetFps", app);
    lua.bindSingletonMethod<&GraphicalApplication::resetTargetFps>("g_app", "resetTargetFps", app);
    lua.bindSingletonMethod<&GraphicalApplication::isDrawingTexts>("g_app", "isDrawingTexts", app);
    lua.bindSingletonMethod<&GraphicalApplication::setDrawTexts>("g_app", "setDrawTexts", app);
    lua.bindSingletonMethod<&GraphicalApplication::setLoadingAsyncTexture>("g_app", "setLoadingAsyncTexture", app);
    lua.bindSingletonMethod<&GraphicalApplication::isEncrypted>("g_app", "isEncrypted", app);
    lua.bindSingletonMethod<&GraphicalApplication::isScaled>("g_app", "isScaled", app);
    lua.bindSingletonMethod<&GraphicalApplication::setHUDScale>("g_app", "setHUDScale", app);
    lua.bindSingletonMethod<&GraphicalApplication::setCreatureInformationScale>("g_app", "setCreatureInformationScale",
                                                                                app);
    lua.bindSingletonMethod<&GraphicalApplication::setAnimatedTextScale>("g_app", "setAnimatedTextScale", app);
    lua.bindSingletonMethod<&GraphicalApplication::setStaticTextScale>("g_app", "setStaticTextScale", app);
    lua.bindSingletonMethod<&GraphicalApplication::doScreenshot>("g_app", "doScreenshot", app);
    lua.bindSingletonMethod<&GraphicalApplication::doMapScreenshot>("g_app", "doMapScreenshot", app);
}
