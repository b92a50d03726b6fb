#pragma once

// The game session's test world: Lua with a g_game table whose handlers record every event
// they are given (objects by the names the test gave them, positions as (x,y,z), arrays as
// {a,b}), the clock held still, g_dispatcher and the network driven by the test, a loopback
// game server, and the application's frame-rate target recorded. Everything is put back
// afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/map/map.h"
#include "game/protocol/gamelogin.h"
#include "game/protocol/protocolgame.h"
#include "game/state/container.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/state/localplayer.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/thingtypemanager.h"
#include "game/values/appview.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "net/netsettings.h"
#include "support/game_sessionend.h"
#include "support/game_testserver.h"
#include "support/luachunks.h"
#include "support/net_frames.h"
#include "support/net_testserver.h"
#include "support/resourcescope.h"
#include "support/loghistory.h"

namespace session {

using nettest::Bytes;

inline std::map<const LuaObject*, std::string>& objectNames()
{
    static std::map<const LuaObject*, std::string> names;
    return names;
}

inline uint16_t& recordedFps()
{
    static uint16_t fps = 60;
    return fps;
}

class GameSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lua.init();
        g_lua.registerBoundClass<AttachableObject, LuaObject>();
        g_lua.registerBoundClass<Thing, AttachableObject>();
        g_lua.registerBoundClass<Item, Thing>();
        g_lua.registerBoundClass<Creature, Thing>();
        g_lua.registerBoundClass<Monster, Creature>();
        g_lua.registerBoundClass<Player, Creature>();
        g_lua.registerBoundClass<LocalPlayer, Player>();
        g_lua.registerBoundClass<Container, LuaObject>();
        g_lua.registerBoundClass<Protocol, LuaObject>();
        g_lua.registerBoundClass<ProtocolGame, Protocol>();
        g_dispatcher.init();
        at(100'000);
        g_logger.clearHistory();
        objectNames().clear();
        recordedFps() = 60;
        m_appView = g_appView;
        g_appView.getTargetFps = [] { return recordedFps(); };
        g_appView.setTargetFps = [](uint16_t fps) { recordedFps() = fps; };
        g_appView.resetTargetFps = [] { recordedFps() = 0; };

        g_lua.pushCppFunction([](LuaInterface* lua) {
            const LuaObject* object = lua->toObjectRaw(1);
            const auto it = objectNames().find(object);
            lua->pushString(it == objectNames().end() ? "object" : it->second);
            return 1;
        });
        g_lua.setGlobal("nameOf");
        g_lua.loadFunction(R"(
            log = {}
            g_game = {}
            local function show(v)
                local t = type(v)
                if v == nil then return 'nil' end
                if t == 'userdata' then return nameOf(v) end
                if t == 'table' then
                    if v.x ~= nil then return '(' .. v.x .. ',' .. v.y .. ',' .. v.z .. ')' end
                    if v.killsDay ~= nil then
                        return '[' .. v.killsDay .. ' ' .. v.killsDayRemaining .. ' ' .. v.killsWeek .. ' ' ..
                            v.killsWeekRemaining .. ' ' .. v.killsMonth .. ' ' .. v.killsMonthRemaining .. ' ' ..
                            v.skullTime .. ']'
                    end
                    local parts = {}
                    for i, e in ipairs(v) do parts[i] = show(e) end
                    return '{' .. table.concat(parts, ',') .. '}'
                end
                return tostring(v)
            end
            function record(name, ...)
                local parts = {name}
                for i = 1, select('#', ...) do parts[#parts + 1] = show((select(i, ...))) end
                log[#log + 1] = table.concat(parts, ' ')
            end
            for _, name in ipairs({'onLogin', 'onLoginError', 'onLoginAdvice', 'onLoginWait', 'onUpdateNeeded',
                    'onSessionEnd', 'onPendingGame', 'onEnterGame', 'onGameStart', 'onGameEnd',
                    'onConnectionError', 'onConnectionFailing', 'onPing', 'onPingBack', 'onClientVersionChange',
                    'onProtocolVersionChange', 'onDeath', 'onGMActions', 'onFightModeChange', 'onChaseModeChange',
                    'onSafeFightChange', 'onPVPModeChange', 'onAttackingCreatureChange',
                    'onFollowingCreatureChange', 'onCancelAttackAndFollow', 'onOpenPvpSituationsChange',
                    'onUnjustifiedPointsChange', 'onTalk', 'onTextMessage', 'onChannelList', 'onOpenChannel',
                    'onOpenPrivateChannel', 'onOpenOwnPrivateChannel', 'onCloseChannel', 'onRuleViolationChannel',
                    'onRuleViolationRemove', 'onRuleViolationCancel', 'onRuleViolationLock', 'onOpenNpcTrade',
                    'onPlayerGoods', 'onCloseNpcTrade', 'onOwnTrade', 'onCounterTrade', 'onCloseTrade',
                    'onEditText', 'onEditList', 'onModalDialog', 'onTutorialHint', 'onAddAutomapFlag',
                    'onRemoveAutomapFlag', 'onQuestLog', 'onQuestLine', 'onPlayerHelpersUpdate', 'onAddVip',
                    'onVipStateChange', 'onVipGroupChange', 'onOpenOutfitWindow'}) do
                g_game[name] = function(...) record(name, ...) end
            end
            for _, name in ipairs({'onOpen', 'onClose', 'onAddItem', 'onRemoveItem', 'onUpdateItem', 'onSizeChange'}) do
                Container[name] = function(self, ...) record(nameOf(self) .. '.' .. name, ...) end
            end
        )",
                           "session recorder");
        g_lua.safeCall();
        g_game.init();
    }

    void TearDown() override
    {
        support::endGameSession(g_gameLogin.getProtocolGame());
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        for (int f = 0; f < Lmr::GameFeatureCount; ++f)
            g_game.disableFeature(static_cast<Lmr::GameFeature>(f));
        g_game.setPingDelay(1000);
        // The login message sets these and a game's end keeps them: the next test must not
        // find them.
        g_game.setSpeedFormula(0, 0, 0);
        g_game.enableTileThingLuaCallback(false);
        g_game.setCustomOs(Lmr::LoginOsNone);
        g_gameConfig.reset();
        g_netSettings.setClientVersion(0);
        g_netSettings.setWorldName("");
        g_appView = m_appView;
        objectNames().clear();
        g_lua.terminate();
        g_clock.update();
    }

    // ---- clock and polls ----
    static void at(int64_t ms) { g_clock.setMicros(ms * 1000); }
    static int64_t now() { return g_clock.millis(); }
    static void advance(int64_t ms)
    {
        at(now() + ms);
        g_dispatcher.poll();
    }
    static bool pollUntil(const std::function<bool()>& done, int ms = 5000)
    {
        return nettest::pollUntil(
            [] {
                Connection::poll();
                g_dispatcher.poll();
            },
            done, std::chrono::milliseconds(ms));
    }

    // ---- events ----
    static std::vector<std::string> events() { return luachunks::lines("log"); }
    static void clearEvents()
    {
        g_lua.loadFunction("log = {}");
        g_lua.safeCall();
    }
    static void name(const std::shared_ptr<LuaObject>& object, const std::string& text)
    {
        objectNames()[object.get()] = text;
    }
    // The events so far whose name (their first word) is one of `names`, in order.
    static std::vector<std::string> eventsNamed(std::initializer_list<std::string_view> names)
    {
        std::vector<std::string> out;
        for (const std::string& e : events()) {
            const std::string_view name = std::string_view(e).substr(0, e.find(' '));
            if (std::find(names.begin(), names.end(), name) != names.end())
                out.push_back(e);
        }
        return out;
    }

    // A native handler in place of the recorder for one g_game event.
    static void onEvent(const char* event, std::function<void()> handler)
    {
        g_lua.getGlobal("g_game");
        g_lua.pushCppFunction([handler](LuaInterface*) {
            handler();
            return 0;
        });
        g_lua.setField(event, -2);
        g_lua.pop(1);
    }

    static bool logged(std::string_view text) { return loghistory::logged(text); }

    // ---- the server side ----
    // The client's messages the server has received so far after the login packet, which the
    // session sends first (bodies of whole frames).
    static std::vector<Bytes> messages(const nettest::NetTestServer& server)
    {
        Bytes stream = server.received();
        nettest::FrameOptions options;
        options.clientVersion = 0;
        std::vector<Bytes> out;
        while (auto frame = nettest::parseClientFrame(stream, options))
            out.push_back(frame->body);
        if (!out.empty() && !out.front().empty() && out.front()[0] == 0x0A)
            out.erase(out.begin());
        return out;
    }
    // Waits until the server has `count` messages.
    static std::vector<Bytes> waitMessages(const nettest::NetTestServer& server, size_t count)
    {
        pollUntil([&] { return messages(server).size() >= count; });
        return messages(server);
    }

    // Logs in to the server and waits until the session is connected.
    static void login(const nettest::NetTestServer& server, const std::string& character = "Aya")
    {
        if (g_game.getProtocolVersion() == 0)
            g_game.setProtocolVersion(740);
        g_gameLogin.loginWorld("acc", "pw", "Somewhere", "127.0.0.1", server.port(), character, "", "", "");
        ASSERT_TRUE(
            pollUntil([] { return g_gameLogin.getProtocolGame() && g_gameLogin.getProtocolGame()->isConnected(); }));
        ASSERT_TRUE(const_cast<nettest::NetTestServer&>(server).waitAccepted());
    }
    // Logs in to a scripted game server at the profile's versions, with its features on beside
    // those already on, and runs the session until the server's script is done and the last
    // event is that of the login advice "end", which such scripts send last.
    static void playScript(const gametest::GameTestServer& server, const gametest::Profile& profile)
    {
        g_game.setClientVersion(profile.clientVersion);
        g_game.setProtocolVersion(profile.protocolVersion);
        for (const uint8_t f : profile.features)
            g_game.enableFeature(Lmr::GameFeature(f));
        g_gameLogin.loginWorld("12345", "secret", "Velm", "127.0.0.1", server.port(), "Aya", "", "", "");
        clearEvents();
        EXPECT_TRUE(pollUntil(
            [&] {
                advance(10);
                return server.done() && !events().empty() && events().back() == "onLoginAdvice end";
            },
            8000));
        EXPECT_EQ(server.failure(), "");
    }

    // Logs in and starts the game as the protocol does; the fight modes message is awaited.
    static void startGame(const nettest::NetTestServer& server)
    {
        login(server);
        g_game.processGameStart();
        waitMessages(server, 1);
        clearEvents();
    }

private:
    AppView m_appView;
};

// A session over thing types the test writes into a resource scope of its own, at the newest
// protocols' configuration with 32-pixel sprites; the map's centre and aware range, the
// configuration and the thing types are put back afterwards.
class ThingSessionTest : public GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        g_gameConfig.setLastSupportedVersion(1600);
        g_gameConfig.setSpriteSize(32);
        m_scope = std::make_unique<support::ResourceScope>();
        g_things.init();
    }

    void TearDown() override
    {
        GameSessionTest::TearDown();
        g_map.setCentralPosition(Position());
        g_map.resetAwareRange();
        g_gameConfig.reset();
        g_things.terminate();
        m_scope.reset();
    }

    // Logs in to a scripted game server at its profile's versions, with its features on beside
    // those already on, and a session token; `recordTo` names the recording of the session.
    static void loginTo(const gametest::GameTestServer& server, std::string_view recordTo = "")
    {
        const gametest::Profile& profile = server.profile();
        g_game.setClientVersion(profile.clientVersion);
        g_game.setProtocolVersion(profile.protocolVersion);
        for (const uint8_t f : profile.features)
            g_game.enableFeature(Lmr::GameFeature(f));
        g_gameLogin.loginWorld("12345", "secret", "Velm", "127.0.0.1", server.port(), "Aya", "tok", "sess", recordTo);
    }

    std::unique_ptr<support::ResourceScope> m_scope;
};

} // namespace session
