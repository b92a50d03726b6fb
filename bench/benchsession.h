// What the game-session benchmarks share: the Lua classes a session's events push, and a login
// to the tests' loopback game server.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "game/protocol/gamelogin.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "game/state/localplayer.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "app/runtime/eventdispatcher.h"

namespace benchsession {

// The classes a session's events and results push: creatures, items, the protocol and its messages.
inline void registerClasses()
{
    g_lua.registerBoundClass<AttachableObject, LuaObject>();
    g_lua.registerBoundClass<Thing, AttachableObject>();
    g_lua.registerBoundClass<Item, Thing>();
    g_lua.registerBoundClass<Creature, Thing>();
    g_lua.registerBoundClass<Monster, Creature>();
    g_lua.registerBoundClass<Player, Creature>();
    g_lua.registerBoundClass<LocalPlayer, Player>();
    g_lua.registerBoundClass<Protocol, LuaObject>();
    g_lua.registerBoundClass<ProtocolGame, Protocol>();
    g_lua.registerBoundClass<InputMessage, LuaObject>();
}

// Logs in to the loopback game server on port and waits, two seconds at most, for the
// connection; the session's protocol, or none when it did not connect.
inline ProtocolGamePtr login(uint16_t port)
{
    g_gameLogin.loginWorld("acc", "pw", "World", "127.0.0.1", port, "Aya", "", "", "");
    for (int i = 0; i < 2000 && !(g_gameLogin.getProtocolGame() && g_gameLogin.getProtocolGame()->isConnected()); ++i) {
        Connection::poll();
        g_dispatcher.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return g_gameLogin.getProtocolGame();
}

} // namespace benchsession
