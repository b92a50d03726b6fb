// A second session after the first has ended, against the scripted game server: the one open
// message of container 0 that the second server sends raises "onOpen" once, however the first
// session ended, however the second one enters the game, and when the second one's relay link
// drops and the relay sends the open message again on the link that reconnects.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/protocol/gamelogin.h"
#include "game/protocol/protocolgame.h"
#include "game/values/gamefeatures.h"
#include "game/state/gamesessionenv.h"
#include "game/things/thingtypemanager.h"
#include "support/game_testserver.h"
#include "support/game_trade_builders.h"
#include "lua/luabinder.h"
#include "net/inputmessage.h"
#include "net/proxymanager.h"
#include "support/luachunks.h"
#include "support/relay_testserver.h"
#include "support/resourcescope.h"
#include "support/thingtype_writer.h"
#include "game/protocol/recordfolder.h"
#include "util/crypt.h"

namespace reconnect_test {

using gametest::GameTestServer;
using gametest::Profile;

constexpr uint16_t kGround = 100;

enum class End
{
    ServerCloses,
    Logout,
};

enum class Entry
{
    Direct,  // the first message above opcode 50 starts the game
    Pending, // a pending answer, the client's enter request, then the enter message
};

struct Scenario
{
    const char* name;
    End end;
    Entry entry;
    bool record;            // the second session is recorded to a file
    const char* opcodeHook; // a ProtocolGame "onOpcode" handler for the second session, or null
    bool relayed = false;   // both sessions go over a relay proxy
    // The second session's relay link drops after the open message; the relay sends every
    // frame of the session again on the link that reconnects.
    bool linkDrops = false;
};

class ReconnectTest : public session::GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        g_gameConfig.setLastSupportedVersion(1600);
        g_gameConfig.setSpriteSize(32);
        const auto& key = gametest::rsaTestKey();
        g_crypt.rsaSetPublicKey(key.n, key.e);
        m_scope = std::make_unique<support::ResourceScope>();
        g_things.init();
        g_game.setClientVersion(860);
        m_scope->write("things/reconnect.dat",
                       thingfile::writeFile(thingfile::groundAndOutfit(), thingfile::layout860()));
        ASSERT_TRUE(g_things.loadDat("/things/reconnect"));
        g_game.setClientVersion(0);
        // Containers show by id, as the session recorder names them.
        g_lua.pushCppFunction([](LuaInterface* lua) {
            const auto* container = dynamic_cast<const Container*>(lua->toObjectRaw(1));
            lua->pushString(container ? fmt::format("c{}", container->getId()) : "object");
            return 1;
        });
        g_lua.setGlobal("nameOf");
        // "onOpcode" handlers are given the message, and may read it.
        g_lua.registerBoundClass<InputMessage, LuaObject>();
        g_lua.bindMethod<InputMessage>("getU8", &InputMessage::getU8);
    }

    void TearDown() override
    {
        g_lua.loadFunction("ProtocolGame.onOpcode = nil");
        g_lua.safeCall();
        GameSessionTest::TearDown();
        g_gameConfig.reset();
        g_things.terminate();
        m_scope.reset();
    }

    static gametest::Bytes openBag(const Profile& profile)
    {
        gametest::ContainerOpenRecord open;
        open.id = 0;
        open.item = gametest::ItemRecord{kGround};
        open.name = "bag";
        open.capacity = 8;
        open.items = {gametest::ItemRecord{kGround}};
        return gametest::trade::openContainer(profile, open);
    }

    static void enter(GameTestServer& s, Entry entry)
    {
        if (entry == Entry::Direct) {
            gametest::enterGame(s);
            return;
        }
        s.login();
        s.send({gametest::msg::login(s.profile(), 0x10000001, 75), gametest::msg::pendingGame()});
        s.expect(0x0F);
        s.send({gametest::msg::enterGame()});
        s.expect(0xA0);
    }

    void loginTo(const GameTestServer& server, const std::string& recordTo = "")
    {
        const Profile& profile = server.profile();
        g_game.setClientVersion(profile.clientVersion);
        g_game.setProtocolVersion(profile.protocolVersion);
        for (const uint8_t f : profile.features)
            g_game.enableFeature(Lmr::GameFeature(f));
        g_gameLogin.loginWorld("12345", "secret", "Velm", "127.0.0.1", server.port(), "Aya", "tok", "sess", recordTo);
    }

    static int opens() { return int(eventsNamed({"c0.onOpen"}).size()); }

    std::unique_ptr<support::ResourceScope> m_scope;
};

TEST_F(ReconnectTest, ASecondSessionRaisesOneOpenPerOpenMessage)
{
    const Scenario scenarios[] = {
        {"server closes", End::ServerCloses, Entry::Direct, false, nullptr},
        {"logout", End::Logout, Entry::Direct, false, nullptr},
        {"pending entry", End::ServerCloses, Entry::Pending, false, nullptr},
        {"recorded", End::Logout, Entry::Direct, true, nullptr},
        {"opcode hook reads and declines", End::ServerCloses, Entry::Direct, false,
         "ProtocolGame.onOpcode = function(self, opcode, msg) if opcode == 0x6E then msg:getU8() end return nil end"},
        {"relayed, server closes", End::ServerCloses, Entry::Direct, false, nullptr, true},
        {"relayed, logout", End::Logout, Entry::Direct, false, nullptr, true},
        {"relayed, the link drops after the open message", End::Logout, Entry::Direct, false, nullptr, true, true},
    };
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        Profile profile{};
        if (sc.entry == Entry::Pending)
            profile.features.push_back(uint8_t(Lmr::FeaturePendingLogin));

        clearEvents();
        std::unique_ptr<relaytest::RelayTestServer> relay;
        std::unique_ptr<ProxyManager> proxies;
        if (sc.relayed) {
            relay = std::make_unique<relaytest::RelayTestServer>(1);
            proxies = std::make_unique<ProxyManager>();
            proxies->addProxy("127.0.0.1", relay->port(0), 0);
            proxies->init();
        }
        // The first session opens container 0 too, so the second finds whatever it left.
        {
            GameTestServer first(profile);
            first.run([&](GameTestServer& s) {
                enter(s, sc.entry);
                s.send({openBag(s.profile())});
                if (sc.end == End::ServerCloses)
                    s.close();
            });
            loginTo(first);
            ASSERT_TRUE(pollUntil([&] { return opens() >= 1 && (sc.end == End::ServerCloses || g_game.isOnline()); }))
                << first.failure();
            if (sc.end == End::Logout)
                g_game.forceLogout();
            ASSERT_TRUE(pollUntil([&] { return !g_gameLogin.getProtocolGame() && first.done(); })) << first.failure();
            EXPECT_EQ(first.failure(), "");
        }

        clearEvents();
        if (sc.opcodeHook) {
            g_lua.loadFunction(sc.opcodeHook, "opcode hook");
            g_lua.safeCall();
        }
        if (relay)
            relay->setResendOnOpen(sc.linkDrops);
        std::atomic<bool> linkBack{!sc.linkDrops};
        GameTestServer second(profile);
        second.timeout = std::chrono::milliseconds(15000);
        second.run([&](GameTestServer& s) {
            enter(s, sc.entry);
            s.send({openBag(s.profile())});
            // Bounded, so a failed step of the test cannot hold the script thread forever.
            for (int i = 0; !linkBack && i < 6000; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            s.send({gametest::msg::loginAdvice("end")});
        });
        std::optional<recordtest::WorkFolder> records;
        if (sc.record)
            records.emplace();
        loginTo(second, sc.record ? "second.rec" : "");
        if (sc.linkDrops) {
            ASSERT_TRUE(pollUntil([&] { return opens() >= 1; })) << second.failure();
            const uint32_t id = g_gameLogin.getProtocolGame()->getRelaySessionId();
            auto opensOfSession = [&] {
                size_t n = 0;
                for (const auto& frame : relay->frames())
                    n += frame.sessionId == id && frame.packetId == 0;
                return n;
            };
            relay->dropLinks(0);
            const bool reopened = pollUntil([&] { return opensOfSession() == 2; }, 10000);
            linkBack = true;
            ASSERT_TRUE(reopened) << second.failure();
        }
        ASSERT_TRUE(pollUntil([] {
            const auto e = events();
            return std::find(e.begin(), e.end(), "onLoginAdvice end") != e.end();
        })) << second.failure();
        // Further polls: a copy handed to a later poll would show now.
        for (int i = 0; i < 20; ++i) {
            Connection::poll();
            g_dispatcher.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(second.failure(), "");
        if (relay) {
            EXPECT_EQ(relay->sessions().size(), 2u);
        }
        if (records) {
            EXPECT_TRUE(std::filesystem::exists("records/second.rec"));
        }
        EXPECT_FALSE(logged("Protected lua call failed"));
        EXPECT_EQ(eventsNamed({"c0.onOpen"}), std::vector<std::string>{"c0.onOpen nil"});

        if (const ProtocolGamePtr protocol = g_gameLogin.getProtocolGame())
            protocol->disconnect();
        g_game.forceLogout();
        g_game.terminate();
        g_game.init();
        g_lua.loadFunction("ProtocolGame.onOpcode = nil");
        g_lua.safeCall();
        for (const uint8_t f : profile.features)
            g_game.disableFeature(Lmr::GameFeature(f));
        if (proxies)
            proxies->terminate();
        for (int i = 0; i < 3; ++i)
            Connection::poll();
    }
}

} // namespace reconnect_test
