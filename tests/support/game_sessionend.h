#pragma once

// Ends a game session a test or a benchmark ran on the logic thread: the connection closed,
// the game stopped, the network polled until its closing handlers have run, the map emptied
// and the dispatcher's pending tasks dropped (they may hold the session's objects).

#include "app/runtime/eventdispatcher.h"
#include "game/map/map.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "net/connection.h"

namespace support {

inline void endGameSession(const ProtocolGamePtr& protocol)
{
    if (protocol)
        protocol->disconnect();
    g_game.terminate();
    for (int i = 0; i < 3; ++i)
        Connection::poll();
    g_map.clean();
    g_dispatcher.shutdown();
}

} // namespace support
