// Player command figures of a session logged in to a loopback server (client and protocol 1405,
// the login encrypted, so every frame is XTEA-encrypted and carries a sequence number):
// - g_game.walk(0) called from Lua: the guard, the "onWalk" and "onForceWalk" events without
//   handlers, the step message framed and handed to the connection (at most 5 us). The
//   connection is polled every 64 calls, in the figure, so its buffer goes out to the server.

#include <chrono>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "benchsession.h"

#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "game/map/map.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/state/localplayer.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/thingtypemanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "support/game_testserver.h"
#include "support/net_testserver.h"
#include "util/crypt.h"

namespace {

constexpr uint16_t kCommandsVersion = 1405;
constexpr uint8_t kLoginEncryption = 63;
constexpr uint8_t kSequencedPackets = 90;

// One session for the whole program, the real g_game bindings and no event handlers.
class CommandsBench
{
public:
    CommandsBench()
    {
        g_lua.init();
        benchsession::registerClasses();
        registerGameBindings();
        g_dispatcher.init();
        g_things.init();
        const auto& key = gametest::rsaTestKey();
        g_crypt.rsaSetPublicKey(key.n, key.e);
        g_gameConfig.setLastSupportedVersion(1600);
        g_game.setClientVersion(kCommandsVersion);
        g_game.setProtocolVersion(kCommandsVersion);
        g_game.enableFeature(Lmr::GameFeature(kLoginEncryption));
        g_game.enableFeature(Lmr::GameFeature(kSequencedPackets));
        g_game.init();
        m_protocol = benchsession::login(m_server.port());
        // The game starts with the first message above opcode 50.
        if (m_protocol) {
            m_message->setBuffer(std::string(1, char(0x9A)));
            m_protocol->parseMessage(m_message);
        }
        g_lua.loadFunction("return function() return g_game.walk(0) end", "walk");
        g_lua.safeCall(0, 1);
        m_walk = g_lua.ref();
    }
    ~CommandsBench()
    {
        g_lua.unref(m_walk);
        if (m_protocol)
            m_protocol->disconnect();
        g_game.terminate();
        g_map.clean();
        g_dispatcher.shutdown();
        g_things.terminate();
        g_lua.terminate();
    }

    // Online, and every frame encrypted and numbered (the game start numbered its fight modes).
    bool ready() const
    {
        return m_protocol && g_game.canPerformGameAction() && m_protocol->isXteaEncryptionEnabled() &&
               m_protocol->getSendSequence() > 0;
    }
    // Calls the Lua function and answers its boolean.
    bool walk()
    {
        g_lua.getRef(m_walk);
        g_lua.safeCall(0, 1);
        const bool walked = g_lua.toBoolean(-1);
        g_lua.pop(1);
        return walked;
    }

private:
    nettest::NetTestServer m_server;
    ProtocolGamePtr m_protocol;
    InputMessagePtr m_message = InputMessage::create();
    int m_walk = -1;
};

CommandsBench& bench()
{
    static CommandsBench instance;
    return instance;
}

void BM_WalkFromLua(benchmark::State& state)
{
    CommandsBench& session = bench();
    if (!session.ready()) {
        state.SkipWithError("no session");
        return;
    }
    uint32_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.walk());
        if ((++calls & 63) == 0)
            Connection::poll();
    }
    if (!session.ready())
        state.SkipWithError("the session ended");
}
BENCHMARK(BM_WalkFromLua);

} // namespace
