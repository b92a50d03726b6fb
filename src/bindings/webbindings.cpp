// What Lua sees of the web client and the relay proxy: the class LoginHttp, g_http, g_proxy.

#include <memory>

#include "net/proxymanager.h"
#include "web/client/loginhttp.h"
#include "bindings/bindings.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "web/client/http.h"

// Exposes networking to scripts in two shapes: a class whose objects scripts create, and two named
// singletons that forward to one native object each. For a singleton, the binder gets the member
// as a template argument and the object as a pointer, so scripts never construct or pass the
// object.
void registerLoginHttpClass()
{
    LuaInterface& lua = g_lua;
    lua.registerBoundClass<LoginHttp, LuaObject>();
    // Each call makes a new LoginHttp with shared ownership; no instance is kept here.
    lua.bindStatic<LoginHttp>("create", [] { return std::make_shared<LoginHttp>(); });
    lua.bindMethod<LoginHttp>("httpLogin", &LoginHttp::httpLogin);
}

void registerHttpBindings()
{
    LuaInterface& lua = g_lua;
    // A raw pointer, which carries no ownership: g_http must outlive every script call made
    // through these bindings.
    Http* http = &g_http;
    lua.registerSingletonClass("g_http");
    // The "g_http" string in each line must match the name registered above; the compiler does not
    // check it.
    lua.bindSingletonMethod<&Http::setUserAgent>("g_http", "setUserAgent", http);
    lua.bindSingletonMethod<&Http::setEnableTimeOutOnReadWrite>("g_http", "setEnableTimeOutOnReadWrite", http);
    lua.bindSingletonMethod<&Http::addCustomHeader>("g_http", "addCustomHeader", http);
    lua.bindSingletonMethod<&Http::get>("g_http", "get", http);
    lua.bindSingletonMethod<&Http::post>("g_http", "post", http);
    lua.bindSingletonMethod<&Http::download>("g_http", "download", http);
    lua.bindSingletonMethod<&Http::ws>("g_http", "ws", http);
    lua.bindSingletonMethod<&Http::wsSend>("g_http", "wsSend", http);
    lua.bindSingletonMethod<&Http::wsClose>("g_http", "wsClose", http);
    lua.bindSingletonMethod<&Http::cancel>("g_http", "cancel", http);
}

void registerProxyBindings()
{
    LuaInterface& lua = g_lua;
    // As with g_http, the bindings refer to the global object itself, so scripts and native code
    // work on the same proxy list.
    ProxyManager* proxy = &g_proxy;
    lua.registerSingletonClass("g_proxy");
    lua.bindSingletonMethod<&ProxyManager::addProxy>("g_proxy", "addProxy", proxy);
    lua.bindSingletonMethod<&ProxyManager::removeProxy>("g_proxy", "removeProxy", proxy);
    lua.bindSingletonMethod<&ProxyManager::clear>("g_proxy", "clear", proxy);
    lua.bindSingletonMethod<&ProxyManager::setMaxActiveProxies>("g_proxy", "setMaxActiveProxies", proxy);
    lua.bindSingletonMethod<&ProxyManager::getProxies>("g_proxy", "getProxies", proxy);
    lua.bindSingletonMethod<&ProxyManager::getProxiesDebugInfo>("g_proxy", "getProxiesDebugInfo", proxy);
    lua.bindSingletonMethod<&ProxyManager::getPing>("g_proxy", "getPing", proxy);
}
