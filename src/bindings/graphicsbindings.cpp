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
bool isKeyCode(int64_t key)
{
    return key >= 0 && key < Fw::KeyCount;
}

bool isButtonPressed(int64_t button)
{
    return button >= 0 && button < 32 && g_window->isMouseButtonPressed(uint8_t(button));
}

} // namespace

void registerWindowBindings()
{
    LuaInterface& lua = g_lua;
    PlatformWindow* window = g_window.get();
    using W = PlatformWindow;

    lua.registerSingletonClass("g_window");
    lua.bindSingletonMethod("g_window", "move", &W::move, window);
    lua.bindSingletonMethod("g_window", "resize", &W::resize, window);
    lua.bindSingletonMethod("g_window", "show", &W::show, window);
    lua.bindSingletonMethod("g_window", "hide", &W::hide, window);
    // The X connection and its message pump belong to the main thread: called from the Lua
    // thread the pump does nothing (the main loop pumps on every pass anyway).
    lua.bindSingletonFunction("g_window", "poll", [window] {
        if (getThreadId() == g_mainThreadId)
            window->poll();
    });
    lua.bindSingletonMethod("g_window", "maximize", &W::maximize, window);
    lua.bindSingletonMethod("g_window", "restoreMouseCursor", &W::restoreMouseCursor, window);
    lua.bindSingletonMethod("g_window", "setSystemCursor", &W::setSystemCursor, window);
    lua.bindSingletonMethod("g_window", "showMouse", &W::showMouse, window);
    lua.bindSingletonMethod("g_window", "hideMouse", &W::hideMouse, window);
    lua.bindSingletonMethod("g_window", "setTitle", &W::setTitle, window);
    lua.bindSingletonMethod("g_window", "setMouseCursor", &W::setMouseCursor, window);
    lua.bindSingletonMethod("g_window", "setMinimumSize", &W::setMinimumSize, window);
    lua.bindSingletonMethod("g_window", "setFullscreen", &W::setFullscreen, window);
    lua.bindSingletonMethod("g_window", "setVerticalSync", &W::setVerticalSync, window);
    lua.bindSingletonMethod("g_window", "setIcon", &W::setIcon, window);
    lua.bindSingletonMethod("g_window", "setClipboardText", &W::setClipboardText, window);
    lua.bindSingletonMethod("g_window", "getDisplaySize", &W::getDisplaySize, window);
    lua.bindSingletonMethod("g_window", "getClipboardText", &W::getClipboardText, window);
    lua.bindSingletonMethod("g_window", "getPlatformType", &W::getPlatformType, window);
    lua.bindSingletonMethod("g_window", "getDisplayWidth", &W::getDisplayWidth, window);
    lua.bindSingletonMethod("g_window", "getDisplayHeight", &W::getDisplayHeight, window);
    lua.bindSingletonMethod("g_window", "getUnmaximizedSize", &W::getUnmaximizedSize, window);
    lua.bindSingletonMethod("g_window", "getSize", &W::getSize, window);
    lua.bindSingletonMethod("g_window", "getWidth", &W::getWidth, window);
    lua.bindSingletonMethod("g_window", "getHeight", &W::getHeight, window);
    lua.bindSingletonMethod("g_window", "getUnmaximizedPos", &W::getUnmaximizedPos, window);
    lua.bindSingletonMethod("g_window", "getPosition", &W::getPosition, window);
    lua.bindSingletonMethod("g_window", "getX", &W::getX, window);
    lua.bindSingletonMethod("g_window", "getY", &W::getY, window);
    lua.bindSingletonMethod("g_window", "getMousePosition", &W::getMousePosition, window);
    lua.bindSingletonMethod("g_window", "getKeyboardModifiers", &W::getKeyboardModifiers, window);
    lua.bindSingletonFunction("g_window", "isKeyPressed",
                              [window](int64_t key) { return isKeyCode(key) && window->isKeyPressed(uint8_t(key)); });
    lua.bindSingletonFunction("g_window", "isMouseButtonPressed", &isButtonPressed);
    lua.bindSingletonMethod("g_window", "isVisible", &W::isVisible, window);
    lua.bindSingletonMethod("g_window", "isFullscreen", &W::isFullscreen, window);
    lua.bindSingletonMethod("g_window", "isMaximized", &W::isMaximized, window);
    lua.bindSingletonMethod("g_window", "hasFocus", &W::hasFocus, window);
    lua.bindSingletonMethod("g_window", "getDisplayDensity", &W::getDisplayDensity, window);
    lua.bindSingletonFunction("g_window", "setKeyDelay", [window](int64_t key, uint8_t delay) {
        if (isKeyCode(key))
            window->setKeyDelay(uint8_t(key), delay);
    });

    Mouse* mouse = &g_mouse;
    lua.registerSingletonClass("g_mouse");
    lua.bindSingletonMethod("g_mouse", "loadCursors", &Mouse::loadCursors, mouse);
    lua.bindSingletonMethod("g_mouse", "addCursor",
                            static_cast<void (Mouse::*)(const std::string&, const std::string&, const Point&)>(
                                &Mouse::addCursor),
                            mouse);
    lua.bindSingletonMethod("g_mouse", "pushCursor", &Mouse::pushCursor, mouse);
    lua.bindSingletonMethod("g_mouse", "popCursor", &Mouse::popCursor, mouse);
    lua.bindSingletonMethod("g_mouse", "isCursorChanged", &Mouse::isCursorChanged, mouse);
    lua.bindSingletonMethod("g_mouse", "setUseNativeCursor", &Mouse::setUseNativeCursor, mouse);
    lua.bindSingletonMethod("g_mouse", "isUsingNativeCursor", &Mouse::isUsingNativeCursor, mouse);
    lua.bindSingletonFunction("g_mouse", "isPressed", &isButtonPressed);
    lua.bindSingletonMethod("g_mouse", "getCursorId", &Mouse::getCursorId, mouse);

    Graphics* graphics = &g_graphics;
    lua.registerSingletonClass("g_graphics");
    lua.bindSingletonMethod("g_graphics", "getViewportSize", &Graphics::getViewportSize, graphics);
    lua.bindSingletonMethod("g_graphics", "getVendor", &Graphics::getVendor, graphics);
    lua.bindSingletonMethod("g_graphics", "getRenderer", &Graphics::getRenderer, graphics);
    lua.bindSingletonMethod("g_graphics", "getVersion", &Graphics::getVersion, graphics);

    lua.registerSingletonClass("g_atlas");
    lua.bindSingletonMethod("g_atlas", "getStats", &DrawPoolManager::getStats, &g_drawPool);

    TextureManager* textures = &g_textures;
    lua.registerSingletonClass("g_textures");
    lua.bindSingletonMethod("g_textures", "preload", &TextureManager::preload, textures);
    lua.bindSingletonMethod("g_textures", "clearCache", &TextureManager::clearCache, textures);
    lua.bindSingletonMethod("g_textures", "liveReload", &TextureManager::liveReload, textures);
}

void registerFontBindings()
{
    LuaInterface& lua = g_lua;
    FontManager* fonts = &g_fonts;
    lua.registerSingletonClass("g_fonts");
    lua.bindSingletonMethod("g_fonts", "clearFonts", &FontManager::clearFonts, fonts);
    lua.bindSingletonMethod("g_fonts", "importFont", &FontManager::importFont, fonts);
    lua.bindSingletonMethod("g_fonts", "importFontWithSize", &FontManager::importFontWithSize, fonts);
    lua.bindSingletonMethod("g_fonts", "fontExists", &FontManager::fontExists, fonts);
}

void registerShaderBindings()
{
    LuaInterface& lua = g_lua;
    ShaderManager* shaders = &g_shaders;
    using S = ShaderManager;
    lua.registerSingletonClass("g_shaders");
    lua.bindSingletonMethod("g_shaders", "createShader", &S::createShader, shaders);
    lua.bindSingletonMethod("g_shaders", "createFragmentShader", &S::createFragmentShader, shaders);
    lua.bindSingletonMethod("g_shaders", "createFragmentShaderFromCode", &S::createFragmentShaderFromCode, shaders);
    lua.bindSingletonMethod("g_shaders", "setupMapShader", &S::setupMapShader, shaders);
    lua.bindSingletonMethod("g_shaders", "setupTextShader", &S::setupTextShader, shaders);
    lua.bindSingletonMethod("g_shaders", "setupItemShader", &S::setupItemShader, shaders);
    lua.bindSingletonMethod("g_shaders", "setupOutfitShader", &S::setupOutfitShader, shaders);
    lua.bindSingletonMethod("g_shaders", "setupMountShader", &S::setupMountShader, shaders);
    lua.bindSingletonMethod("g_shaders", "addMultiTexture", &S::addMultiTexture, shaders);
    lua.bindSingletonMethod("g_shaders", "setScreenShader", &S::setScreenShader, shaders);
    lua.bindSingletonMethod("g_shaders", "getShader", &S::getShader, shaders);
    lua.bindSingletonFunction("g_shaders", "clear", [shaders] { shaders->clear(); });
}

void registerShaderClasses()
{
    LuaInterface& lua = g_lua;
    lua.registerBoundClass<ShaderProgram, LuaObject>();
    // Natively a ShaderProgram, but for scripts a class of its own under LuaObject.
    lua.registerBoundClass<PainterShaderProgram, LuaObject>();
    lua.bindMethod<PainterShaderProgram>(
        "addMultiTexture",
        static_cast<void (PainterShaderProgram::*)(const std::string&)>(&PainterShaderProgram::addMultiTexture));
}
