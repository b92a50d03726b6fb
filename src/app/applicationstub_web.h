#pragma once

// Stand-ins for the web client (g_http), the web login (LoginHttp) and the HTML manager
// (g_html) until the web subsystem lands. What is mere state (the user agent, the time-out
// switch, the custom headers) is kept for real; everything that would touch the network is
// refused with an error line and the refusal value, so a module that calls it keeps running.
// The names and signatures are those of the real classes: the web issue replaces this file.
// Thread: the logic-and-draw (Lua) thread.

#include <cstdint>
#include <map>
#include <string>

#include "core/logger.h"
#include "lua/luaobject.h"

class Http
{
public:
    void init() { m_running = true; }
    void terminate() { m_running = false; }
    bool isRunning() const { return m_running; }

    void setUserAgent(const std::string& userAgent) { m_userAgent = userAgent; }
    const std::string& getUserAgent() const { return m_userAgent; }
    void setEnableTimeOutOnReadWrite(bool on) { m_timeOutOnReadWrite = on; }
    bool isTimeOutOnReadWriteEnabled() const { return m_timeOutOnReadWrite; }
    void addCustomHeader(const std::string& name, const std::string& value) { m_customHeaders[name] = value; }
    const std::map<std::string, std::string>& getCustomHeaders() const { return m_customHeaders; }

    // Operations: refused, -1 (no operation id).
    int get(const std::string& url, int /*timeoutSeconds*/) { return refuse("get", url); }
    int post(const std::string& url, const std::string& /*data*/, int /*timeoutSeconds*/, bool /*isJson*/,
             bool /*checkContentLength*/)
    {
        return refuse("post", url);
    }
    int download(const std::string& url, const std::string& /*target*/, int /*timeoutSeconds*/)
    {
        return refuse("download", url);
    }
    int ws(const std::string& url, int /*timeoutSeconds*/) { return refuse("ws", url); }
    // No operation can exist, so there is nothing to send on, close or cancel.
    bool wsSend(int /*operationId*/, const std::string& /*message*/) { return false; }
    bool wsClose(int /*operationId*/) { return false; }
    bool cancel(int /*operationId*/) { return false; }

private:
    int refuse(const char* operation, const std::string& url) const
    {
        if (!m_running)
            g_logger.error("Http::{} called while the client is not running ({})", operation, url);
        else
            g_logger.error("Http::{} is not available in this build: the web client is not built yet ({})", operation,
                           url);
        return -1;
    }

    bool m_running = false;
    bool m_timeOutOnReadWrite = false;
    std::string m_userAgent;
    std::map<std::string, std::string> m_customHeaders;
};

// The JSON login of the enter-game screen. The stand-in is an idle client: a login is refused
// with an error line and no callback runs.
class LoginHttp : public LuaObject
{
public:
    LoginHttp() = default;

    void httpLogin(const std::string& host, const std::string& /*path*/, uint16_t port,
                   const std::string& /*email*/, const std::string& /*password*/, int /*requestId*/,
                   bool /*https*/, const std::string& /*token*/)
    {
        g_logger.error("LoginHttp::httpLogin is not available in this build: the web client is not built yet ({}:{})",
                       host, port);
    }
};

class HtmlManager
{
public:
    void clearDocuments() {}
};

inline Http g_http;
inline HtmlManager g_html;
