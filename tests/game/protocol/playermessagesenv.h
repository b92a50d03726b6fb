#pragma once

// A logged-in session whose messages about the local player and the chat traffic are fed
// straight through its dispatcher, with Lua recording the g_game and local-player events these
// messages raise, and the map's animated texts read back.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "game/effects/animatedtext.h"
#include "game/protocol/gamelogin.h"
#include "game/state/gamesessionenv.h"
#include "net/inputmessage.h"
#include "support/game_feed.h"
#include "support/game_testserver.h"

namespace playermessages {

class PlayerMessagesTest : public session::GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        g_gameConfig.setLastSupportedVersion(1600);
        g_textDispatcher.init();
        g_lua.loadFunction(R"(
            for _, name in ipairs({'onSpellCooldown', 'onSpellGroupCooldown', 'onMultiUseCooldown',
                    'updateInventoryItems', 'onChannelEvent', 'onNpcChatWindowClose', 'onPassiveData',
                    'onResourcesBalanceChange'}) do
                g_game[name] = function(...) record(name, ...) end
            end
            for _, name in ipairs({'onHealthChange', 'onManaChange', 'onManaShieldChange', 'onLevelChange',
                    'onMagicLevelChange', 'onBaseMagicLevelChange', 'onExperienceChange', 'onFreeCapacityChange',
                    'onTotalCapacityChange', 'onBaseCapacityChange', 'onSoulChange', 'onStaminaChange',
                    'onRegenerationChange', 'onOfflineTrainingChange', 'onBaseSpeedChange', 'onPremiumChange',
                    'onSpellsChange', 'onExperienceRateChange'}) do
                LocalPlayer[name] = function(self, ...) record(name, ...) end
            end
        )",
                           "player recorder");
        g_lua.safeCall();
    }

    void TearDown() override
    {
        GameSessionTest::TearDown();
        g_textDispatcher.shutdown();
    }

    // A logged-in, started session fed straight through its dispatcher.
    ProtocolGamePtr session(const gametest::Profile& profile)
    {
        m_profile = profile;
        g_game.setClientVersion(profile.clientVersion);
        g_game.setProtocolVersion(profile.protocolVersion);
        for (const uint8_t f : profile.features)
            g_game.enableFeature(Lmr::GameFeature(f));
        m_server = std::make_unique<nettest::NetTestServer>();
        login(*m_server);
        const auto protocol = g_gameLogin.getProtocolGame();
        // The enter-game message starts the game, with the pending login (feature 35) too: a
        // faulty message before the start would end the login.
        protocol->parseMessage(gametest::wire({0x0F}));
        clearEvents();
        g_logger.clearHistory();
        return protocol;
    }

    static void feed(const ProtocolGamePtr& protocol, const gametest::Bytes& body)
    {
        protocol->parseMessage(gametest::wire(body));
    }

    // The animated texts the map shows, as "text@x,y,z".
    static std::vector<std::string> shownTexts()
    {
        g_textDispatcher.poll();
        std::vector<std::string> out;
        for (const AnimatedTextPtr& text : g_map.getAnimatedTexts()) {
            const Position p = text->getPosition();
            out.push_back(fmt::format("{}@{},{},{}", text->getText(), p.x, p.y, p.z));
        }
        return out;
    }

    gametest::Profile m_profile;
    std::unique_ptr<nettest::NetTestServer> m_server;
};

} // namespace playermessages
