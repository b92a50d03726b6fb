// What Lua sees of the window, the mouse cursors and the graphics services: the tables
// g_window, g_mouse, g_graphics, g_atlas and g_textures (registered before g_ui), g_fonts and
// g_shaders (after it), and the shader program classes.
// Thread: registration on the main thread at start-up; every call on the Lua thread. The
// window's setters and the shader functions but getShader only post their work to the main
// thread, with copies of their texts.

#include <cstdint>

#include "app/runtime/eventdispatcher.h"
#include "app/mouse/mouse.h"
#include "bindings/bindings.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/fontmanager.h"
#include "graphics/graphics.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadermanager.h"
#include "graphics/texturemanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "platform/window/keys.h"
#include "platform/window/platformwindow.h"
#include "util/thread.h"

namespace {

// Key and button codes are checked as the Lua integer, before any narrowing: a script asking
// for key 321 must not read key 65 (321 mod 256).
bool isKeyCode(int64_t key) { return key >= 0 && key < Fw::KeyCount; }

// Shared by g_window's "isMouseButtonPressed" and g_mouse's "isPressed". A code outside 0 to 31
// gives false rather than an error. The window is looked up through g_window on every call, not
// through a pointer kept from registration.
bool isButtonPressed(int64_t button)
{
    // The range tests must stay in front of the cast, and && keeps that order: 256 would narrow to
    // 0 and report the state of button 0, and -1 would become 255. With the tests first, only 0 to
    // 31 reach the window, and these fit uint8_t unchanged.
    return button >= 0 && button < 32 && g_window->isMouseButtonPressed(uint8_t(button));
}

} // namespace

// Fills five tables in turn, each registered first and then given its members. Most entries bind a
// method straight to its object; a lambda or free function stands in where a code has to be
// checked or the calling thread matters.
void registerWindowBindings()
{
    LuaInterface& lua = g_lua;
    // The plain pointer is taken once and kept by nearly every g_window entry below. The window
    // must therefore exist before this function runs and stay the same object for as long as
    // scripts can call these functions; putting another window into g_window later would not reach
    // them.
    PlatformWindow* window = g_window.get();
    using W = PlatformWindow;

    // The table name is repeated as a string in every call that follows, so the compiler cannot
    // catch a misspelt one.
    lua.registerSingletonClass("g_window");
    lua.bindSingletonMethod<&W::move>("g_window", "move", window);
    lua.bindSingletonMethod<&W::resize>("g_window", "resize", window);
    lua.bindSingletonMethod<&W::show>("g_window", "show", window);
    lua.bindSingletonMethod<&W::hide>("g_window", "hide", window);
    // The X connection and its message pump belong to the main thread: called from the Lua
    // thread the pump does nothing (the main loop pumps on every pass anyway).
    lua.bindSingletonFunction("g_window", "poll", [window] {
        // The test has to sit inside the lambda: registration itself runs on the main thread, so a
        // test made there would always pass. A skipped call returns nothing, just like one that
        // pumped, so a script cannot tell the two apart.
        if (getThreadId() == g_mainThreadId)
            window->poll();
    });
    lua.bindSingletonMethod<&W::maximize>("g_window", "maximize", window);
    lua.bindSingletonMethod<&W::restoreMouseCursor>("g_window", "restoreMouseCursor", window);
    lua.bindSingletonMethod<&W::setSystemCursor>("g_window", "setSystemCursor", window);
    lua.bindSingletonMethod<&W::showMouse>("g_window", "showMouse", window);
    lua.bindSingletonMethod<&W::hideMouse>("g_window", "hideMouse", window);
    lua.bindSingletonMethod<&W::setTitle>("g_window", "setTitle", window);
    lua.bindSingletonMethod<&W::setMouseCursor>("g_window", "setMouseCursor", window);
    lua.bindSingletonMethod<&W::setMinimumSize>("g_window", "setMinimumSize", window);
    lua.bindSingletonMethod<&W::setFullscreen>("g_window", "setFullscreen", window);
    lua.bindSingletonMethod<&W::setVerticalSync>("g_window", "setVerticalSync", window);
    lua.bindSingletonMethod<&W::setIcon>("g_window", "setIcon", window);
    lua.bindSingletonMethod<&W::setClipboardText>("g_window", "setClipboardText", window);
    lua.bindSingletonMethod<&W::getDisplaySize>("g_window", "getDisplaySize", window);
    lua.bindSingletonMethod<&W::getClipboardText>("g_window", "getClipboardText", window);
    lua.bindSingletonMethod<&W::getPlatformType>("g_window", "getPlatformType", window);
    lua.bindSingletonMethod<&W::getDisplayWidth>("g_window", "getDisplayWidth", window);
    lua.bindSingletonMethod<&W::getDisplayHeight>("g_window", "getDisplayHeight", window);
    lua.bindSingletonMethod<&W::getUnmaximizedSize>("g_window", "getUnmaximizedSize", window);
    lua.bindSingletonMethod<&W::getSize>("g_window", "getSize", window);
    lua.bindSingletonMethod<&W::getWidth>("g_window", "getWidth", window);
    lua.bindSingletonMethod<&W::getHeight>("g_window", "getHeight", window);
    lua.bindSingletonMethod<&W::getUnmaximizedPos>("g_window", "getUnmaximizedPos", window);
    lua.bindSingletonMethod<&W::getPosition>("g_window", "getPosition", window);
    lua.bindSingletonMethod<&W::getX>("g_window", "getX", window);
    lua.bindSingletonMethod<&W::getY>("g_window", "getY", window);
    lua.bindSingletonMethod<&W::getMousePosition>("g_window", "getMousePosition", window);
    lua.bindSingletonMethod<&W::getKeyboardModifiers>("g_window", "getKeyboardModifiers", window);
    // The parameter is int64_t so that the check sees the number before it is narrowed; a refused
    // key such as 321 or -1 reads as not pressed. The cast is lossless only while Fw::KeyCount is
    // at most 256: with a larger count, key 256 would pass the check and read key 0.
    lua.bindSingletonFunction("g_window", "isKeyPressed",
                              [window](int64_t key) { return isKeyCode(key) && window->isKeyPressed(uint8_t(key)); });
    lua.bindSingletonFunction("g_window", "isMouseButtonPressed", &isButtonPressed);
    lua.bindSingletonMethod<&W::isVisible>("g_window", "isVisible", window);
    lua.bindSingletonMethod<&W::isFullscreen>("g_window", "isFullscreen", window);
    lua.bindSingletonMethod<&W::isMaximized>("g_window", "isMaximized", window);
    lua.bindSingletonMethod<&W::hasFocus>("g_window", "hasFocus", window);
    lua.bindSingletonMethod<&W::getDisplayDensity>("g_window", "getDisplayDensity", window);
    lua.bindSingletonFunction("g_window", "setKeyDelay", [window](int64_t key, uint8_t delay) {
        // A key out of range is ignored without an error, so no other key's delay changes by
        // mistake. Only the key is checked here; the delay already arrives as uint8_t.
        if (isKeyCode(key))
            window->setKeyDelay(uint8_t(key), delay);
    });

    // Unlike the window, this is the address of a global object, so it cannot be null at
    // registration.
    Mouse* mouse = &g_mouse;
    lua.registerSingletonClass("g_mouse");
    lua.bindSingletonMethod<&Mouse::loadCursors>("g_mouse", "loadCursors", mouse);
    using AddCursor = void (Mouse::*)(const std::string&, const std::string&, const Point&);
    // The cast fixes the one signature scripts get, two strings and a Point. A method passed as a
    // template argument must be a single function, and the bare name of an overloaded one would
    // not say which is meant.
    lua.bindSingletonMethod<static_cast<AddCursor>(&Mouse::addCursor)>("g_mouse", "addCursor", mouse);
    lua.bindSingletonMethod<&Mouse::pushCursor>("g_mouse", "pushCursor", mouse);
    lua.bindSingletonMethod<&Mouse::popCursor>("g_mouse", "popCursor", mouse);
    lua.bindSingletonMethod<&Mouse::isCursorChanged>("g_mouse", "isCursorChanged", mouse);
    lua.bindSingletonMethod<&Mouse::setUseNativeCursor>("g_mouse", "setUseNativeCursor", mouse);
    lua.bindSingletonMethod<&Mouse::isUsingNativeCursor>("g_mouse", "isUsingNativeCursor", mouse);
    // The same function as behind g_window's "isMouseButtonPressed", so both tables give the same
    // answer. The state comes from the window; the Mouse object is not asked.
    lua.bindSingletonFunction("g_mouse", "isPressed", &isButtonPressed);
    lua.bindSingletonMethod<&Mouse::getCursorId>("g_mouse", "getCursorId", mouse);

    Graphics* graphics = &g_graphics;
    lua.registerSingletonClass("g_graphics");
    lua.bindSingletonMethod<&Graphics::getViewportSize>("g_graphics", "getViewportSize", graphics);
    lua.bindSingletonMethod<&Graphics::getVendor>("g_graphics", "getVendor", graphics);
    lua.bindSingletonMethod<&Graphics::getRenderer>("g_graphics", "getRenderer", graphics);
    lua.bindSingletonMethod<&Graphics::getVersion>("g_graphics", "getVersion", graphics);

    lua.registerSingletonClass("g_atlas");
    // g_atlas has no object of its own: its one function is answered by the draw pool manager.
    lua.bindSingletonMethod<&DrawPoolManager::getStats>("g_atlas", "getStats", &g_drawPool);

    TextureManager* textures = &g_textures;
    lua.registerSingletonClass("g_textures");
    lua.bindSingletonMethod<&TextureManager::preload>("g_textures", "preload", textures);
    lua.bindSingletonMethod<&TextureManager::clearCache>("g_textures", "clearCache", textures);
    lua.bindSingletonMethod<&TextureManager::liveReload>("g_textures", "liveReload", textures);
}

// All four entries go straight to FontManager with no wrapper between, so a changed parameter or
// return type there changes what scripts pass and receive.
void registerFontBindings()
{
    LuaInterface& lua = g_lua;
    FontManager* fonts = &g_fonts;
    lua.registerSingletonClass("g_fonts");
    lua.bindSingletonMethod<&FontManager::clearFonts>("g_fonts", "clearFonts", fonts);
    lua.bindSingletonMethod<&FontManager::importFont>("g_fonts", "importFont", fonts);
    lua.bindSingletonMethod<&FontManager::importFontWithSize>("g_fonts", "importFontWithSize", fonts);
    lua.bindSingletonMethod<&FontManager::fontExists>("g_fonts", "fontExists", fonts);
}

// Nothing here moves work to another thread. The posting happens inside ShaderManager's own
// methods, so a newly bound one that needs the main thread has to post for itself.
void registerShaderBindings()
{
    LuaInterface& lua = g_lua;
    ShaderManager* shaders = &g_shaders;
    using S = ShaderManager;
    lua.registerSingletonClass("g_shaders");
    lua.bindSingletonMethod<&S::createShader>("g_shaders", "createShader", shaders);
    lua.bindSingletonMethod<&S::createFragmentShader>("g_shaders", "createFragmentShader", shaders);
    lua.bindSingletonMethod<&S::createFragmentShaderFromCode>("g_shaders", "createFragmentShaderFromCode", shaders);
    lua.bindSingletonMethod<&S::setupMapShader>("g_shaders", "setupMapShader", shaders);
    lua.bindSingletonMethod<&S::setupTextShader>("g_shaders", "setupTextShader", shaders);
    lua.bindSingletonMethod<&S::setupItemShader>("g_shaders", "setupItemShader", shaders);
    lua.bindSingletonMethod<&S::setupOutfitShader>("g_shaders", "setupOutfitShader", shaders);
    lua.bindSingletonMethod<&S::setupMountShader>("g_shaders", "setupMountShader", shaders);
    lua.bindSingletonMethod<&S::addMultiTexture>("g_shaders", "addMultiTexture", shaders);
    lua.bindSingletonMethod<&S::setScreenShader>("g_shaders", "setScreenShader", shaders);
    lua.bindSingletonMethod<&S::getShader>("g_shaders", "getShader", shaders);
    // The lambda gives scripts a function without arguments or result, whatever clear() itself
    // takes or returns. It captures the pointer by value because the local variable is gone once
    // registration ends.
    lua.bindSingletonFunction("g_shaders", "clear", [shaders] { shaders->clear(); });
}

// These are classes rather than singleton tables: no object is handed over at registration, since
// each method works on the object the script calls it on.
void registerShaderClasses()
{
    LuaInterface& lua = g_lua;
    lua.registerBoundClass<ShaderProgram, LuaObject>();
    // Natively a ShaderProgram, but for scripts a class of its own under LuaObject.
    lua.registerBoundClass<PainterShaderProgram, LuaObject>();
    // Bound to PainterShaderProgram only, not to ShaderProgram. The cast picks the form that takes
    // a single string. The function of the same name in g_shaders is a separate one that belongs
    // to ShaderManager.
    lua.bindMethod<PainterShaderProgram>(
        "addMultiTexture",
        static_cast<void (PainterShaderProgram::*)(const std::string&)>(&PainterShaderProgram::addMultiTexture));
}
