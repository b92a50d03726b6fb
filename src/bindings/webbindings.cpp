// What Lua sees of the web client and the relay proxy: the class LoginHttp, g_http, g_proxy.

#include <memory>

#include "net/proxymanager.h"
#include "web/client/loginhttp.h"
#include "bindings/bindings.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "web/client/http.h"

void registerLoginHttpClass()
{
    LuaInterface& lua = g_lua;
    lua.registerBoundClass<LoginHttp, LuaObject>();
    lua.bindStatic<LoginHttp>("create", [] { return std::make_shared<LoginHttp>(); });
    lua.bindMethod<LoginHttp>("httpLogin", &LoginHttp::httpLogin);
}

void registerHttpBindings()
{
    LuaInterface& lua = g_lua;
    Http* http = &g_http;
    lua.registerSingletonClass("g_http");
    lua.bindSingletonMethod("g_http", "setUserAgent", &Http::setUserAgent, http);
    lua.bindSingletonMethod("g_http", "setEnableTimeOutOnReadWrite", &Http::setEnableTimeOutOnReadWrite, http);
    lua.bindSingletonMethod("g_http", "addCustomHeader", &Http::addCustomHeader, http);
    lua.bindSingletonMethod("g_http", "get", &Http::get, http);
    lua.bindSingletonMethod("g_http", "post", &Http::post, http);
    lua.bindSingletonMethod("g_http", "download", &Http::download, http);
    lua.bindSingletonMethod("g_http", "ws", &Http::ws, http);
    lua.bindSingletonMethod("g_http", "wsSend", &Http::wsSend, http);
    lua.bindSingletonMethod("g_http", "wsClose", &Http::wsClose, http);
    lua.bindSingletonMethod("g_http", "cancel", &Http::cancel, http);
}

void registerProxyBindings()
{
    LuaInterface& lua = g_lua;
    ProxyManager* proxy = &g_proxy;
    lua.registerSingletonClass("g_proxy");
    lua.bindSingletonMethod("g_proxy", "addProxy", &ProxyManager::addProxy, proxy);
    lua.bindSingletonMethod("g_proxy", "removeProxy", &ProxyManager::removeProxy, proxy);
    lua.bindSingletonMethod("g_proxy", "clear", &ProxyManager::clear, proxy);
    lua.bindSingletonMethod("g_proxy", "setMaxActiveProxies", &ProxyManager::setMaxActiveProxies, proxy);
    lua.bindSingletonMethod("g_proxy", "getProxies", &ProxyManager::getProxies, proxy);
    lua.bindSingletonMethod("g_proxy", "getProxiesDebugInfo", &ProxyManager::getProxiesDebugInfo, proxy);
    lua.bindSingletonMethod("g_proxy", "getPing", &ProxyManager::getPing, proxy);
}
