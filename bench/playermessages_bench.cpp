// Local player and chat message figures, each a whole network message through the dispatcher of
// a session logged in to a loopback server (client and protocol 1332), every event the message
// raises handled by an empty Lua function, no map view:
// - the statistics message, two value sets in turn so every value changes each time (at most
//   10 us);
// - the skills message with the combat block, the levels, percents and capacities changing each
//   time (at most 10 us);
// - a spoken line with its position (at most 2 us);
// - a damage text message with two floating numbers, the text dispatcher's tasks run in the
//   figure (at most 5 us);
// - an inventory list of 10,000 entries (at most 2 ms).

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchsession.h"

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "game/effects/animatedtext.h"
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
#include "support/game_player_builders.h"
#include "support/game_testserver.h"
#include "support/net_testserver.h"

namespace {

using gametest::Bytes;

// Stats: wide capacity, experience, health, level and level percent, skills base, regeneration,
// offline training, stamina, experience rates, soul. Skills: wide levels and bases, the extra
// skills with leech amounts, the forge skills, the combat block with mitigation. Talk: the
// formatted name, statement and level.
const gametest::Profile kProfile{
    1332, 1332, {6, 7, 9, 10, 20, 22, 28, 29, 43, 45, 46, 53, 66, 76, 78, 79, 109, 126, 127, 130, 131}};

constexpr int kInventoryEntries = 10000;

// Every event of the local player and the g_game events these messages raise, empty.
constexpr const char* kHandlers = R"(
    g_game = {}
    for _, name in ipairs({'onTalk', 'onTextMessage', 'updateInventoryItems', 'onResourcesBalanceChange',
            'onGameStart', 'onGameEnd', 'onEnterGame', 'onLogin', 'onPendingGame', 'onClientVersionChange',
            'onProtocolVersionChange', 'onConnectionError', 'onSessionEnd'}) do
        g_game[name] = function() end
    end
    for _, name in ipairs({'onHealthChange', 'onManaChange', 'onManaShieldChange', 'onLevelChange',
            'onMagicLevelChange', 'onBaseMagicLevelChange', 'onExperienceChange', 'onFreeCapacityChange',
            'onTotalCapacityChange', 'onBaseCapacityChange', 'onSoulChange', 'onStaminaChange',
            'onRegenerationChange', 'onOfflineTrainingChange', 'onBaseSpeedChange', 'onExperienceRateChange',
            'onSkillChange', 'onBaseSkillChange', 'onFlatDamageHealingChange', 'onAttackInfoChange',
            'onConvertedDamageChange', 'onImbuementsChange', 'onDefenseInfoChange', 'onCombatAbsorbValuesChange',
            'onForgeBonusesChange'}) do
        LocalPlayer[name] = function() end
    end
)";

std::string wire(const Bytes& body) { return std::string(body.begin(), body.end()); }

// One session for the whole program.
class PlayerBench
{
public:
    PlayerBench()
    {
        g_lua.init();
        benchsession::registerClasses();
        g_lua.loadFunction(kHandlers, "empty handlers");
        g_lua.safeCall();
        g_dispatcher.init();
        g_textDispatcher.init();
        g_things.init();
        g_gameConfig.setLastSupportedVersion(1600);
        g_game.setClientVersion(kProfile.clientVersion);
        g_game.setProtocolVersion(kProfile.protocolVersion);
        for (const uint8_t f : kProfile.features)
            g_game.enableFeature(Lmr::GameFeature(f));
        g_game.init();
        m_protocol = benchsession::login(m_server.port());
        // The game starts with the first message above opcode 50.
        if (m_protocol)
            feed(wire({0x9A}));
    }
    ~PlayerBench()
    {
        if (m_protocol)
            m_protocol->disconnect();
        g_game.terminate();
        g_map.clean();
        g_textDispatcher.shutdown();
        g_dispatcher.shutdown();
        g_things.terminate();
        g_lua.terminate();
    }

    bool ready() const { return m_protocol && g_game.getLocalPlayer(); }
    void feed(const std::string& body)
    {
        m_message->setBuffer(body);
        m_protocol->parseMessage(m_message);
    }

private:
    nettest::NetTestServer m_server;
    ProtocolGamePtr m_protocol;
    InputMessagePtr m_message = InputMessage::create();
};

PlayerBench& bench()
{
    static PlayerBench instance;
    return instance;
}

// Feeds the two bodies in turn; the figure is per message.
void alternate(benchmark::State& state, const std::string& first, const std::string& second)
{
    PlayerBench& session = bench();
    if (!session.ready()) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state) {
        session.feed(first);
        session.feed(second);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["per_message"] = benchmark::Counter(double(state.iterations()) * 2,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

gametest::PlayerStatsRecord stats(uint32_t k)
{
    gametest::PlayerStatsRecord s;
    s.health = 1500 + k;
    s.maxHealth = 2000 + k;
    s.freeCapacity = 123400 + k * 100;
    s.experience = 5000000000ull + k;
    s.level = uint16_t(300 + k);
    s.levelPercent = uint16_t(4000 + k);
    s.experienceRates = {uint16_t(100 + k), uint16_t(50 + k), uint16_t(10 + k), uint16_t(150 + k)};
    s.mana = 700 + k;
    s.maxMana = 900 + k;
    s.soul = uint8_t(100 + k);
    s.stamina = uint16_t(2520 - k);
    s.baseSpeed = uint16_t(220 + k);
    s.regeneration = uint16_t(30 + k);
    s.training = uint16_t(600 + k);
    s.expBoostTime = uint16_t(3600 - k);
    s.manaShield = 50 + k;
    s.maxManaShield = 80 + k;
    return s;
}

void BM_StatisticsEveryValueChanged(benchmark::State& state)
{
    alternate(state, wire(gametest::msg::playerStats(kProfile, stats(1))),
              wire(gametest::msg::playerStats(kProfile, stats(2))));
}
BENCHMARK(BM_StatisticsEveryValueChanged)->Unit(benchmark::kMicrosecond);

gametest::PlayerSkillsRecord skills(uint16_t k)
{
    gametest::PlayerSkillsRecord s;
    s.magicLevel = uint16_t(80 + k);
    s.baseMagicLevel = uint16_t(75 + k);
    s.magicPercent = uint16_t(10 * k);
    for (size_t i = 0; i < s.skills.size(); ++i)
        s.skills[i] = {uint16_t(100 + i + k), uint16_t(90 + i + k), uint16_t(10 * k + i)};
    s.forgeTotalCapacity = 500000 + k;
    s.totalCapacity = 600000 + k * 100;
    s.baseCapacity = 400000 + k * 100;
    return s;
}

void BM_SkillsWithCombatBlock(benchmark::State& state)
{
    alternate(state, wire(gametest::msg::playerSkills(kProfile, skills(1))),
              wire(gametest::msg::playerSkills(kProfile, skills(2))));
}
BENCHMARK(BM_SkillsWithCombatBlock)->Unit(benchmark::kMicrosecond);

void BM_TalkLine(benchmark::State& state)
{
    gametest::TalkLine line;
    line.statement = 77;
    line.name = "aya of the hills";
    line.level = 120;
    line.code = 1; // say
    line.position = gametest::WirePosition{1000, 1000, 7};
    line.text = "Hello there, would you trade that shield for my sword?";
    const std::string body = wire(gametest::msg::talk(kProfile, line));
    alternate(state, body, body);
}
BENCHMARK(BM_TalkLine);

// Two numbers of different colours at one position, one message every 10 ms of a held clock;
// the texts' arrival (a merge into the young text already shown there, or a new text) and the
// removal of the texts whose time is up run in the figure, as the text dispatcher's polls run
// them.
void BM_TextMessageTwoNumbers(benchmark::State& state)
{
    PlayerBench& session = bench();
    if (!session.ready()) {
        state.SkipWithError("no session");
        return;
    }
    // Code 23 is the damage-dealt mode (21) from protocol 1055.
    const std::string body = wire(gametest::msg::textMessageNumbers(23, {1000, 1000, 7}, {{150, 180}, {75, 210}},
                                                                    "A rat loses 150 hit points due to your attack."));
    int64_t now = g_clock.micros();
    for (auto _ : state) {
        now += 10'000;
        g_clock.setMicros(now);
        session.feed(body);
        g_textDispatcher.poll();
    }
    state.counters["texts"] = double(g_map.getAnimatedTexts().size());
    g_clock.setMicros(now + int64_t(AnimatedText::duration()) * 1000 + 1000);
    g_textDispatcher.poll();
    g_clock.update();
}
BENCHMARK(BM_TextMessageTwoNumbers);

Bytes inventory(uint32_t k)
{
    std::vector<gametest::InventoryEntry> entries;
    entries.reserve(kInventoryEntries);
    for (int i = 0; i < kInventoryEntries; ++i)
        entries.push_back({uint16_t(100 + i), uint8_t(i % 3), uint32_t(1 + (i + k) % 100)});
    return gametest::msg::inventoryList(kProfile, entries);
}

void BM_InventoryListTenThousand(benchmark::State& state)
{
    alternate(state, wire(inventory(0)), wire(inventory(1)));
    state.counters["entries_per_s"] = benchmark::Counter(double(state.iterations()) * 2 * kInventoryEntries,
                                                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InventoryListTenThousand)->Unit(benchmark::kMicrosecond);

} // namespace
