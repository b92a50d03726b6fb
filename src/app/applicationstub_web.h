#pragma once

// Stand-in for the web login (LoginHttp) until it lands: a login is refused with an error line,
// so a module that calls it keeps running. The names and signatures are those of the real class.
// Thread: the logic-and-draw (Lua) thread.

#include <cstdint>
#include <string>

#include "core/logger.h"
#include "lua/luaobject.h"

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
