// Reads arbitrary bytes as one network message of the game session, dispatched by a session
// without a connection or local player, under a few client versions and feature sets. Nothing
// may crash, hang or allocate without bound; a message either parses or its error is caught
// by the dispatcher.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "net/netsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        g_logger.setLevel(Fw::LogFatal);
        g_gameConfig.setLastSupportedVersion(1600);
        g_lua.init();
        g_lua.registerBoundClass<Protocol, LuaObject>();
        g_lua.registerBoundClass<ProtocolGame, Protocol>();
        g_lua.registerBoundClass<InputMessage, LuaObject>();
        g_dispatcher.init();
        g_game.init();
        return true;
    }();
    (void)once;
    if (size < 1 || size > 60000)
        return 0;

    // The first byte picks the client version (low three bits) and five features.
    static constexpr uint16_t versions[] = {760, 839, 849, 1100, 1200, 1281, 1405, 1521};
    const uint8_t selector = data[0];
    g_game.setClientVersion(versions[selector % 8]);
    g_game.setProtocolVersion(versions[selector % 8]);
    const int features[] = {24, 35, 36, 95, 97};
    for (int i = 0; i < 5; ++i)
        g_game.setFeature(static_cast<Lmr::GameFeature>(features[i]), (selector >> (3 + i)) & 1);

    const auto protocol = ProtocolGame::create();
    const auto message = InputMessage::create();
    message->setBuffer(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    protocol->parseMessage(message);

    // Put everything back; Lua lets go of the objects it was handed.
    g_game.terminate();
    g_game.init();
    g_lua.collectGarbage();
    return 0;
}
