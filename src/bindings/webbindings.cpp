// What Lua sees of the web client and the relay proxy: the class LoginHttp, g_http, g_proxy.

#include "bindings/bindings.h"

void registerLoginHttpClass() {}
void registerHttpBindings() {}
void registerProxyBindings() {}
