// The feature-window messages fed through a logged-in session's dispatcher: the cyclopedia's
// character pages by kind, inspection, the cyclopedia tracker, bestiary and charms, bosstiary,
// highscores, quests, the hunting analysers and the party analyser's once-a-second rule, the
// skipped records of the same group, selectors of unknown layout, and cut or oversized
// messages. Each message is followed by a supply-tracker message in the same network message,
// so a handler that reads one byte too many or too few shows.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appearances.pb.h"
#include "core/resources/resource_fixtures.h"
#include "core/resources/resourcemanager.h"
#include "game/protocol/gamelogin.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/appearancescatalogue.h"
#include "game/state/gamesessionenv.h"
#include "game/things/spriteappearances.h"
#include "game/things/thingtypemanager.h"
#include "net/inputmessage.h"
#include "support/game_cyclopedia_builders.h"
#include "support/game_feed.h"
#include "support/game_testserver.h"
#include "support/game_world_builders.h"
#include "support/luachunks.h"

namespace protocolgamecyclopedia_test {

using gametest::Bytes;
using gametest::Profile;
using Strings = std::vector<std::string>;
namespace msg = gametest::msg;

// Thing types of the fixture: two items and one creature look.
constexpr uint16_t PlainItem = 100;
// The item summary cases send this item with a tier, such as 2 in the stash and 3 in the depot,
// while the plain item goes without one and is reported with tier 0.
constexpr uint16_t TieredItem = 101; // classification 1
// SetUp gives this id no catalogue entry. In the item summary case it stays in the inventory list
// with amount 4 but is left out of the stash list, and the handler logs the invalid id, which that
// case names in its logged field.
constexpr uint16_t UnknownItem = 999;
// Registered as an outfit in the catalogue, so messages that carry this look refer to a known
// thing type.
constexpr uint16_t Look = 5;

// The event raised by the supply-tracker message that follows a body under test. Seeing it shows
// that parsing resumed on the right byte; a leftover byte would be taken for an opcode, and an
// over-read would swallow the trailer's own.
constexpr const char* TrailerEvent = "onSupplyTracker";

// Sets nothing but the id, so the other fields keep the record's defaults; the tests use it
// wherever an item's details do not matter.
gametest::ItemRecord plainItem(uint16_t id = PlainItem)
{
    gametest::ItemRecord item;
    item.id = id;
    return item;
}

// The four colours differ from each other, so a handler that swaps or shifts them gives visibly
// wrong values, for example head=2 instead of head=1.
gametest::OutfitRecord lookOutfit()
{
    gametest::OutfitRecord outfit;
    outfit.lookType = Look;
    outfit.head = 1;
    outfit.body = 2;
    outfit.legs = 3;
    outfit.feet = 4;
    return outfit;
}

// A message, what it raises (nothing when empty) and values reached from its arguments.
struct MessageCase
{
    // Used as the trace label, so a failure inside the shared loop names its case.
    std::string name;
    // Client version and features the message is built for; the session must run with the same
    // ones, because both decide which fields are present.
    Profile profile;
    Bytes body;
    // Empty means that just the trailer's event may appear. A case without an event must leave
    // values and args empty too, since both are looked up under this name.
    std::string event;
    // The path is Lua text placed directly after the event's argument table: "[1].level" is the
    // field level of the first argument, and "[2][7]" is the seventh entry of the second.
    std::vector<std::pair<std::string, std::string>> values = {}; // path into the arguments, expected
    // Compared with the output of argsOf, where arguments are joined by single spaces. An empty
    // string skips the check, so leaving it out proves nothing about the arguments.
    std::string args = {};                                        // the whole argument line, when given
    // When set, this line must be in the log and the usual demand for no error lines is dropped
    // for the case.
    std::string logged = {};                                      // an error line the case expects
};

// Fixture that turns message bytes into comparable text. SetUp builds a small resource directory
// and thing catalogue and replaces the g_game callbacks with Lua recorders; session() logs in or
// reuses the current login; feed() hands bytes to the dispatcher; events(), argsOf() and value()
// then read what was recorded. Because a session can serve several cases, reset() has to run
// between them, or one case would see the events of the one before.
class CyclopediaMessagesTest : public session::GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        // The limit has to lie above the newest client the tests log in with, which is 1521.
        g_gameConfig.setLastSupportedVersion(1600);

        // Saved before the change of directory below, so that TearDown can return to it.
        m_oldCwd = std::filesystem::current_path();
        // discoverWorkDir looks for this file name, so it must exist before the search; its
        // content is a bare Lua comment.
        restest::writeNative(m_tmp.path() / "work/init.lua", "-- start");
        // The process-wide current directory moves into the temporary tree before the resource
        // manager starts, so the search for the work directory begins there and not in the
        // directory the test was launched from.
        std::filesystem::current_path(m_tmp.path() / "work");
        g_resources.init("test");
        g_resources.setExecutablePath(m_tmp.path() / "work/velmora");
        // A failure here ends SetUp at once. GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(g_resources.discoverWorkDir("init.lua"));
        // Sprites and things start after the resource manager, whose files they load, and TearDown
        // ends them in the reverse order.
        g_spriteAppearances.init();
        g_things.init();
        namespace pb = lumaris::protobuf::appearances;
        // A minimal catalogue: two objects and one outfit, enough for the ids that the messages
        // refer to. A test that needs another valid id must add it here.
        pb::Appearances apps;
        apps.add_object()->set_id(PlainItem);
        pb::Appearance* tiered = apps.add_object();
        tiered->set_id(TieredItem);
        // The classification is the one difference between the two items, and the item builders
        // and expected values treat this item as the one that can carry a tier.
        tiered->mutable_flags()->mutable_upgradeclassification()->set_upgrade_classification(1);
        apps.add_outfit()->set_id(Look);
        // The loader is a helper with its own fatal assertions, which by themselves would return
        // from the helper alone. The wrapper makes SetUp stop as well. The callback stores each
        // catalogue file under the work directory found above.
        ASSERT_NO_FATAL_FAILURE(appearancestest::loadCatalogue(
            [this](const std::string& path, std::string_view bytes) {
                restest::writeNative(m_tmp.path() / "work" / path, bytes);
            },
            apps));

        // Items show as "item<id>"; tables with their keys sorted (a plain array as {a,b}).
        g_lua.pushCppFunction([](LuaInterface* lua) {
            // The cast gives null for an object that is not an item, and for a null pointer, so
            // both end up as "object". The const_cast is there because the raw accessor returns a
            // const pointer.
            auto* item = dynamic_cast<Item*>(const_cast<LuaObject*>(lua->toObjectRaw(1)));
            // The id alone is enough to tell the fixture's items apart in an expected string, for
            // example "item100" and "item101". The lambda returns 1 because it leaves one result
            // on the Lua stack.
            lua->pushString(item ? fmt::format("item{}", item->getId()) : "object");
            return 1;
        });
        // The global must exist by the time ser meets a userdata value; ser looks it up when
        // called, not when defined.
        g_lua.setGlobal("describeObject");
        // Integral numbers below 2^53 print through %d, so 123456789012 appears without an
        // exponent or a decimal part. Numeric keys sort before others, which makes the text
        // independent of pairs() order. Keys are dropped when they run 1, 2, 3 without a gap;
        // otherwise they are shown, so a table holding just keys 2 and 3 gives "{2=120,3=50}".
        // Each recorder stores select('#', ...) because # is unreliable when arguments are nil. An
        // event missing from the name list is not recorded, so a new message needs its callback
        // added there.
        luachunks::run(R"(
            function ser(v)
                local t = type(v)
                if v == nil then return 'nil' end
                if t == 'userdata' then return describeObject(v) end
                if t == 'number' then
                    if v == math.floor(v) and math.abs(v) < 2^53 then return string.format('%d', v) end
                    return tostring(v)
                end
                if t ~= 'table' then return tostring(v) end
                local keys = {}
                for k in pairs(v) do keys[#keys + 1] = k end
                table.sort(keys, function(a, b)
                    if type(a) == type(b) then return a < b end
                    return type(a) == 'number'
                end)
                local sequence = true
                for i, k in ipairs(keys) do if k ~= i then sequence = false end end
                local parts = {}
                for _, k in ipairs(keys) do
                    parts[#parts + 1] = sequence and ser(v[k]) or (tostring(k) .. '=' .. ser(v[k]))
                end
                return '{' .. table.concat(parts, ',') .. '}'
            end
            args = {}
            for _, name in ipairs({'onParseCyclopediaCharacterGeneralStats', 'onParseCyclopediaCharacterCombatStats',
                    'onCyclopediaCharacterRecentDeaths', 'onCyclopediaCharacterRecentKills',
                    'onUpdateCyclopediaCharacterItemSummary', 'onParseCyclopediaCharacterAppearances',
                    'onParseCyclopediaStoreSummary', 'onParseCyclopediaCharacterInspection',
                    'onParseCyclopediaCharacterBadges', 'onCyclopediaCharacterOffenceStats',
                    'onCyclopediaCharacterDefenceStats', 'onCyclopediaCharacterMiscStats', 'onParseCharacterInspection',
                    'onParseItemDetail', 'onInspectionState', 'onParseCyclopediaTracker', 'onParseBestiaryRaces',
                    'onParseBestiaryOverview', 'onUpdateBestiaryMonsterData', 'onUpdateBestiaryCharmsData',
                    'onParseSendBosstiary', 'onParseBosstiarySlots', 'onBossCooldown', 'onProcessHighscores',
                    'onQuestLog', 'onQuestLine', 'onQuestTracker', 'onUpdateQuestTracker', 'onImpactTracker',
                    'onLootStats', 'onKillTracker', 'onSupplyTracker', 'onPartyAnalyzer',
                    'onUpdateImbuementTracker'}) do
                g_game[name] = function(...)
                    log[#log + 1] = name
                    args[name] = {n = select('#', ...), ...}
                end
            end
            function argsOf(name)
                local a = args[name]
                if a == nil then return '(not raised)' end
                local parts = {}
                for i = 1, a.n do parts[i] = ser(a[i]) end
                return table.concat(parts, ' ')
            end
        )");
        // Start-up may have logged lines of its own; without this they would count as errors of
        // the first message.
        g_logger.clearHistory();
    }

    // Undoes SetUp backwards. The base class goes first, while things, sprites and resources still
    // exist, and the directory is restored last.
    void TearDown() override
    {
        GameSessionTest::TearDown();
        g_things.terminate();
        g_spriteAppearances.terminate();
        g_resources.terminate();
        // The process must leave the work directory before m_tmp is destroyed, since some
        // platforms refuse to delete a directory that is in use as the current one.
        std::filesystem::current_path(m_oldCwd);
    }

    // A logged-in, started session fed straight through its dispatcher.
    ProtocolGamePtr session(const Profile& profile)
    {
        // Logging in is the slow step, so a live session with the same client version and features
        // is reused after a reset. State kept by the protocol object, such as the party analyser's
        // last time, therefore carries over to the next case with the same profile.
        if (const ProtocolGamePtr current = g_gameLogin.getProtocolGame()) {
            if (profile.clientVersion == m_profile.clientVersion && profile.features == m_profile.features) {
                // Clears what the previous case recorded; the caller can expect empty events
                // whether the session is new or reused.
                reset();
                return current;
            }
            // The logout finishes while events are polled, so the wait is needed before the
            // profile changes; otherwise the old protocol object could still be current when the
            // next login starts.
            g_game.forceLogout();
            pollUntil([] { return !g_gameLogin.getProtocolGame(); });
        }
        // Version and features have to be in force before the login, because the handlers choose
        // their layout by them.
        gametest::useProfile(profile);
        m_profile = profile;
        // A fresh listening server for this login; assigning it destroys the one used by the
        // session that has just ended.
        m_server = std::make_unique<nettest::NetTestServer>();
        login(*m_server);
        const auto protocol = g_gameLogin.getProtocolGame();
        // The game starts with the first message above opcode 50.
        protocol->parseMessage(gametest::wire({0x9A}));
        // The login and the game start raise events and may log lines, which are dropped here so
        // that a test sees just its own messages.
        reset();
        return protocol;
    }

    // Wraps the body as a received message and calls the parser directly, so handling is complete
    // when this returns and no socket or polling is involved.
    static void feed(const ProtocolGamePtr& protocol, const Bytes& body)
    {
        protocol->parseMessage(gametest::wire(body));
    }

    // Clears the event list, the recorded arguments and the log history together. Clearing the
    // events alone would leave old arguments behind for argsOf to find. The clock and
    // g_protocolErrorLog are not touched; tests that depend on them set them separately.
    static void reset()
    {
        clearEvents();
        luachunks::run("args = {}");
        g_logger.clearHistory();
    }

    // The arguments of an event as one line.
    static std::string argsOf(const std::string& event) { return luachunks::eval("argsOf('" + event + "')"); }
    // One value reached from the event's arguments, e.g. value("onX", "[1].level").
    static std::string value(const std::string& event, const std::string& path)
    {
        // Event name and path are pasted into Lua source, so they must be plain text without
        // quotes that would end the string. For an event that was not raised the table is nil and
        // a path such as "[1]" cannot be followed; argsOf answers "(not raised)" in that
        // situation.
        return luachunks::eval("ser(args['" + event + "']" + path + ")");
    }

    // Counts lines at error level or above. The cut-message test needs the number, to show that
    // one broken message gives exactly one error line.
    static size_t errorLines()
    {
        size_t count = 0;
        for (const auto& line : g_logger.getHistory())
            count += line.level >= Fw::LogError ? 1 : 0;
        return count;
    }

    // Warnings do not count here, so a case may log one and still pass.
    static bool anyError()
    {
        for (const auto& line : g_logger.getHistory())
            if (line.level >= Fw::LogError)
                return true;
        return false;
    }

    // Each case followed by the trailer in one network message: its event (if any), then the
    // trailer's, and no error.
    void runCases(const std::vector<MessageCase>& cases)
    {
        // The loop keeps going after a failed expectation, so one run reports every failing case
        // in the table.
        for (const MessageCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Fetched for each case because the profile may change, and a changed profile replaces
            // the protocol object.
            const ProtocolGamePtr protocol = session(c.profile);
            // Body and trailer share one network message, so the parser must find the trailer's
            // opcode exactly where the body's handler stopped.
            feed(protocol, gametest::cat({c.body, msg::supplyTracker(7)}));
            Strings expected;
            if (!c.event.empty())
                expected.push_back(c.event);
            // The order is part of the check: the case's own event first, the trailer second.
            expected.push_back(TrailerEvent);
            EXPECT_EQ(events(), expected);
            // Either the log holds no error at all, or the named line must be there; in the second
            // case further error lines would go unnoticed.
            if (c.logged.empty()) {
                EXPECT_FALSE(anyError());
            } else {
                EXPECT_TRUE(logged(c.logged));
            }
            // The trailer has already run at this point. It overwrites the recorded arguments of
            // its own event alone, so those of other events are still intact.
            for (const auto& [path, want] : c.values)
                EXPECT_EQ(value(c.event, path), want) << path;
            if (!c.args.empty()) {
                EXPECT_EQ(argsOf(c.event), c.args);
            }
        }
    }

    // Owned by the fixture because the login made against it has to outlive the call to session().
    std::unique_ptr<nettest::NetTestServer> m_server;
    // Profile of the current login, meaningful once session() has logged in; it is what the next
    // call compares against.
    Profile m_profile;
    restest::TempDir m_tmp; // the work directory, removed after TearDown

private:
    // Directory in force before SetUp; it must not lie inside m_tmp.
    std::filesystem::path m_oldCwd;
};


// Fills both version numbers of the profile with the same value. Feature ids are passed one by
// one, so a case shows exactly which optional fields it turns on.
Profile version(uint16_t client, std::vector<uint8_t> features = {})
{
    return Profile{client, client, std::move(features)};
}

// Each row pairs a builder with the layout it was built for. Rows that differ only in version or
// feature show where a field appears, changes width or moves.
TEST_F(CyclopediaMessagesTest, CharacterPagesReadTheirWholeLayoutByKindVersionAndFeature)
{
    gametest::GeneralStatsRecord general;
    general.experience = 123456789012;
    general.level = 300;
    // With feature 131 the percent arrives in hundredths and is cut down to whole percent: 4599
    // becomes 45, not 46.
    general.levelPercent = 4599;
    general.health = 1000;
    general.magicLevel = 70;
    // The third number is a percent in hundredths as well, so 1234 is reported as 12, with or
    // without feature 131. The skills left at their defaults must still arrive, as {0,0,0}.
    general.skills[0] = {80, 75, 1234};
    general.values = {{1, 500}};
    gametest::GeneralStatsRecord narrowPercent = general;
    // Without feature 131 the percent is a single byte that is passed on unscaled, so the value
    // has to fit in 0 to 255; 77 stays 77.
    narrowPercent.levelPercent = 77;

    gametest::CombatStatsRecord combat;
    combat.mitigation = 1.5;
    combat.armor = 30;
    // The two pair lists use different numbers, so a handler that reads them in the wrong order or
    // hands them over swapped fails the comparison.
    combat.pairs = {{1, 2}};
    combat.wordPairs = {{3, 4}};

    // One equipped item with two imbuements and one description, so each nested list has something
    // to read before the name and the outfit follow.
    gametest::PlayerInspectionRecord inspection;
    inspection.items = {{1, "sword", plainItem(), {7, 8}, {{"Attack", "30"}}}};
    inspection.name = "Aya";
    inspection.outfit = lookOutfit();
    inspection.descriptions = {{"Level", "8"}};

    // Feature 76 alone yields skills 7, 8, 9 and 11; with 76, 109 and 126 at client 1332 the list
    // also has 10 and 12, and the second list holds 13 to 16. At 1331 with feature 126 alone the
    // first list is empty and the second stops at 15. In the defence rows a resistance with marker
    // 4 is kept, while one with marker 2 is read but not reported.
    const std::vector<MessageCase> cases = {
        {"basic information", version(1100), msg::cyclopediaBasicInfo(version(1100), "Aya", lookOutfit()), ""},
        {"basic information, feature 92", version(1100, {92}),
         msg::cyclopediaBasicInfo(version(1100, {92}), "Aya", lookOutfit()), ""},
        {"general stats, feature 131",
         version(1332, {92, 131}),
         msg::cyclopediaGeneralStats(version(1332, {92, 131}), general),
         "onParseCyclopediaCharacterGeneralStats",
         {{"[1].levelPercent", "45"},
          {"[1].xperiencee", "123456789012"},
          {"[1].level", "300"},
          {"[1].health", "1000"},
          {"[1].magicLevel", "70"},
          {"[2][1]", "{80,75,12}"},
          {"[2][7]", "{0,0,0}"},
          {"[3]", "{{1,500}}"}}},
        {"general stats, byte percent",
         version(1100),
         msg::cyclopediaGeneralStats(version(1100), narrowPercent),
         "onParseCyclopediaCharacterGeneralStats",
         {{"[1].levelPercent", "77"}, {"[2][1]", "{80,75,12}"}}},
        {"combat stats, feature 76 without 109",
         version(1100, {76}),
         msg::cyclopediaCombatStats(version(1100, {76}), combat),
         "onParseCyclopediaCharacterCombatStats",
         {{"[1].armor", "30"},
          {"[2]", "1.5"},
          {"[3]", "{{7,107},{8,108},{9,109},{11,111}}"},
          {"[4]", "{}"},
          {"[5]", "{1,2,3,4,5}"},
          {"[6]", "{{1,2}}"},
          {"[7]", "{{3,4}}"}}},
        {"combat stats, every skill at 1332",
         version(1332, {76, 109, 126}),
         msg::cyclopediaCombatStats(version(1332, {76, 109, 126}), combat),
         "onParseCyclopediaCharacterCombatStats",
         {{"[3]", "{{7,107},{8,108},{9,109},{10,110},{11,111},{12,112}}"},
          {"[4]", "{{13,113},{14,114},{15,115},{16,116}}"}}},
        {"combat stats, forge skills at 1331",
         version(1331, {126}),
         msg::cyclopediaCombatStats(version(1331, {126}), combat),
         "onParseCyclopediaCharacterCombatStats",
         {{"[3]", "{}"}, {"[4]", "{{13,113},{14,114},{15,115}}"}}},
        {"a non-zero result ends the handler after two bytes", version(1100), msg::cyclopediaHeader(3, 1), ""},
        {"kind 5 reads nothing", version(1100), msg::cyclopediaHeader(5, 0), ""},
        {"kind 12 reads nothing", version(1100), msg::cyclopediaHeader(12, 0), ""},
        {"recent deaths",
         version(1100),
         msg::cyclopediaRecentDeaths({{100, "a rat"}}),
         "onCyclopediaCharacterRecentDeaths",
         {},
         "{{cause=a rat,timestamp=100}}"},
        {"recent kills",
         version(1100),
         msg::cyclopediaRecentKills({{200, "Bob", 1}}),
         "onCyclopediaCharacterRecentKills",
         {},
         "{{description=Bob,status=1,timestamp=200}}"},
        {"item summary",
         version(1332),
         msg::cyclopediaItemSummary({{{PlainItem, std::nullopt, 3}, {UnknownItem, std::nullopt, 4}},
                                     {},
                                     {{UnknownItem, std::nullopt, 9}, {TieredItem, 2, 5}},
                                     {{TieredItem, 3, 70000}},
                                     {{PlainItem, std::nullopt, 1}}}),
         "onUpdateCyclopediaCharacterItemSummary",
         {{"[1].inventory", "{{amount=3,itemId=100,tier=0},{amount=4,itemId=999,tier=0}}"},
          {"[1].store", "{}"},
          {"[1].stash", "{{amount=5,itemId=101,tier=2}}"},
          {"[1].depot", "{{amount=70000,itemId=101,tier=3}}"},
          {"[1].inbox", "{{amount=1,itemId=100,tier=0}}"}},
         {},
         "Invalid thing type client id 999"},
        {"appearances",
         version(1332),
         msg::cyclopediaAppearances({{Look, "Citizen", 3, 0, 1}}, {{20, "Horse", 0, 0}}, {{30, "Fox", 1, 0}}),
         "onParseCyclopediaCharacterAppearances",
         {},
         "{lookBody=2,lookFeet=4,lookHead=1,lookLegs=3,lookMountBody=6,lookMountFeet=8,lookMountHead=5,lookMountLegs=7} "
         "{{addons=3,isCurrent=1,lookType=5,name=Citizen,type=0}} {{isCurrent=0,mountId=20,name=Horse,type=0}} "
         "{{isCurrent=0,lookType=30,name=Fox,type=1}}"},
        {"appearances without outfits or mounts carry no colours",
         version(1332),
         msg::cyclopediaAppearances({}, {}, {}),
         "onParseCyclopediaCharacterAppearances",
         {{"[1].lookHead", "0"}, {"[1].lookMountFeet", "0"}, {"[2]", "{}"}}},
        {"store summary",
         version(1332),
         msg::cyclopediaStoreSummary(version(1332), {0, 5}),
         "onParseCyclopediaStoreSummary",
         {},
         "11 22 {{xp boost,2}} 3 4 false 5 true 6 {1000,1005} {{77,house,9}}"},
        {"store summary, feature 134",
         version(1332, {134}),
         msg::cyclopediaStoreSummary(version(1332, {134}), {0, 5}),
         "onParseCyclopediaStoreSummary",
         {},
         "11 22 {{xp boost,2}} 3 4 true 5 true 6 {1000,1005} {{77,house,9}}"},
        {"inspection, feature 118 read once after the outfit",
         version(1332, {118}),
         msg::cyclopediaInspection(version(1332, {118}), inspection, 11, 12, 13, "glow"),
         "onParseCyclopediaCharacterInspection",
         {{"[1].inventoryItems",
           "{{descriptions={{key=Attack,value=30}},imbuements={7,8},item=item100,name=sword,slot=1}}"},
          {"[1].inspectionType", "3"},
          {"[1].creatureId", "0"},
          {"[1].playerName", "Aya"},
          {"[1].outfit.type", "5"},
          {"[1].outfit.head", "1"},
          {"[1].outfit.wings", "11"},
          {"[1].outfit.auras", "12"},
          {"[1].outfit.effects", "13"},
          {"[1].outfit.shaders", "glow"},
          {"[1].playerDescriptions", "{{key=Level,value=8}}"}}},
        {"inspection without feature 118",
         version(1332),
         msg::cyclopediaInspection(version(1332), inspection),
         "onParseCyclopediaCharacterInspection",
         {{"[1].playerName", "Aya"}, {"[1].outfit.wings", "nil"}}},
        {"badges",
         version(1332),
         msg::cyclopediaBadges({{1, "Veteran"}}),
         "onParseCyclopediaCharacterBadges",
         {},
         "1 2 3 loyal {{1,Veteran}}"},
        {"titles are read and dropped", version(1332), msg::cyclopediaTitles(2), ""},
        {"offence stats at 1509",
         version(1509),
         msg::cyclopediaOffenceStats(version(1509), 1),
         "onCyclopediaCharacterOffenceStats",
         {{"[1].critChanceTotal", "1"},
          {"[1].critChanceEquipament", "2"},
          {"[1].critChanceFlat", "0"},
          {"[1].critChanceImbuement", "3"},
          {"[1].critDamageTotal", "6"},
          {"[1].critDamageFlat", "0"},
          {"[1].cleavePercent", "25"},
          {"[1].perfectShotDamage", "{10,11,12,13,14}"},
          {"[1].weaponDamage", "25"},
          {"[1].weaponSkillType", "3"},
          {"[1].weaponSkillModifier", "31"},
          {"[1].weaponElementDamage", "26"},
          {"[1].weaponAccuracy", "{{chance=27,range=6}}"},
          {"[1].damagePowerfulFoes", "0"},
          {"[1].damageSpecificTargets", "{}"},
          {"[1].extraHealingSpells", "{}"}}},
        {"offence stats at 1510",
         version(1510),
         msg::cyclopediaOffenceStats(version(1510), 1),
         "onCyclopediaCharacterOffenceStats",
         {{"[1].critChanceFlat", "3"},
          {"[1].critChanceConcoction", "6"},
          {"[1].critDamageFlat", "9"},
          {"[1].cleavePercent", "27"},
          {"[1].perfectShotDamage", "{10,11,12,13,14,15,16}"},
          {"[1].weaponAccuracy", "{{chance=29,range=6}}"},
          {"[1].damagePowerfulFoes", "30"},
          {"[1].damageSpecificTargets", "{{name=dragon,value=31}}"},
          {"[1].damageElements", "{{element=7,value=32}}"},
          {"[1].autoAttackDamage", "34"},
          {"[1].critDamageElements", "{{element=8,value=35}}"},
          {"[1].critDamageAutoAttack", "37"},
          {"[1].manaGainKill", "43"},
          {"[1].extraDamageSkills", "{{skillId=50,valueA=38,valueB=39}}"},
          {"[1].extraHealingSpells", "{{skillId=52,valueA=42,valueB=43}}"},
          {"[1].armorPenetration", "0"},
          {"[1].elementalPierce", "{}"}}},
        {"offence stats at 1521",
         version(1521),
         msg::cyclopediaOffenceStats(version(1521), 1),
         "onCyclopediaCharacterOffenceStats",
         {{"[1].damageHighHp", "44"},
          {"[1].armorPenetration", "46"},
          {"[1].elementalPierce", "{{element=9,value=47}}"}}},
        {"defence stats, markers 4 and 2",
         version(1332),
         msg::cyclopediaDefenceStats(version(1332), {{4, 1, 0.5}, {2, 0, 0}}),
         "onCyclopediaCharacterDefenceStats",
         {{"[1].resistances", "{{element=1,value=0.5}}"},
          {"[1].dodgeTotal", "1.5"},
          {"[1].dodgeWheel", "0.25"},
          {"[1].magicShieldCapacity", "500"},
          {"[1].magicShieldCapacityPercent", "2.5"},
          {"[1].armor", "30"},
          {"[1].defense", "40"},
          {"[1].shieldingSkill", "80"},
          {"[1].mitigationCombatTactics", "15"}}},
        {"defence stats, feature 130",
         version(1332, {130}),
         msg::cyclopediaDefenceStats(version(1332, {130}), {{4, 3, 1}}),
         "onCyclopediaCharacterDefenceStats",
         {{"[1].defense", "40"}, {"[1].resistances", "{{element=3,value=1}}"}}},
        {"misc stats",
         version(1332),
         msg::cyclopediaMiscStats({{3, 600}}),
         "onCyclopediaCharacterMiscStats",
         {{"[1].momentumTotal", "1"},
          {"[1].dodgeTotal", "5"},
          {"[1].damageReflectionBonus", "11"},
          {"[1].haveBlesses", "1"},
          {"[1].totalBlesses", "8"},
          {"[1].concoctions", "{{duration=600,id=3}}"},
          {"[1].activeFoods", "{}"},
          {"[1].weaponProficiencyAugments", "{{spellId=100,type=0,value=0.5}}"},
          {"[1].equippedAugments", "{{spellId=102,type=2,value=0.5}}"}}},
    };
    // Neighbouring rows with the same profile share a login, so the order of the table affects how
    // often the test has to log in again.
    runCases(cases);
}

// Covers inspection of a player and of an item, the inspection state, and the tracker list on both
// sides of client 1320.
TEST_F(CyclopediaMessagesTest, InspectionStateAndTrackerMessages)
{
    // No items at all: the handler must go on to the name, outfit and descriptions after an item
    // count of zero.
    gametest::PlayerInspectionRecord bare;
    bare.name = "Aya";
    bare.outfit = lookOutfit();
    bare.descriptions = {{"Vocation", "Knight"}};
    // The same player with one item that has neither imbuements nor descriptions, so two empty
    // lists are read inside the item.
    gametest::PlayerInspectionRecord dressed = bare;
    dressed.items = {{2, "cap", plainItem(), {}, {}}};
    // The tracker rows mark the version step: at 1319 the builder is given type 5 but the event
    // reports 0, since no type byte is in the message, while at 1320 type 2 comes through. The
    // 70000 in the second row would not survive a 16-bit read.
    const std::vector<MessageCase> cases = {
        {"a player with no items still has name, outfit and descriptions",
         version(1332),
         msg::inspectPlayer(version(1332), 77, bare),
         "onParseCharacterInspection",
         {{"[1].creatureId", "77"},
          {"[1].inspectionType", "3"},
          {"[1].inventoryItems", "{}"},
          {"[1].playerName", "Aya"},
          {"[1].outfit.type", "5"},
          {"[1].playerDescriptions", "{{key=Vocation,value=Knight}}"}}},
        {"a player with feature 118",
         version(1332, {118}),
         msg::inspectPlayer(version(1332, {118}), 78, dressed, 1, 2, 3, "s"),
         "onParseCharacterInspection",
         {{"[1].inventoryItems[1].slot", "2"}, {"[1].outfit.auras", "2"}, {"[1].outfit.shaders", "s"}}},
        {"an item",
         version(1332),
         msg::inspectItem(version(1332), 2, 55, "a sword", plainItem(), {4}, {{"Weight", "3 oz"}}),
         "onParseItemDetail",
         {},
         "{creatureId=55,descriptions={{key=Weight,value=3 oz}},imbuements={4},inspectionType=2,item=item100,name=a sword}"},
        {"inspection state", version(1332), msg::inspectionState(9, 1), "onInspectionState", {}, "9 1"},
        {"tracker at 1319 has no type byte",
         version(1319),
         msg::cyclopediaTracker(version(1319), 5, {{1, 2, 3, 4, 5, 6}}),
         "onParseCyclopediaTracker",
         {},
         "0 {{1,2,3,4,5,6}}"},
        {"tracker at 1320",
         version(1320),
         msg::cyclopediaTracker(version(1320), 2, {{1, 70000, 3, 4, 5, 6}}),
         "onParseCyclopediaTracker",
         {},
         "2 {{1,70000,3,4,5,6}}"},
    };
    runCases(cases);
}

// The monster records below build on one another, each one adding the fields that its level
// brings.
TEST_F(CyclopediaMessagesTest, BestiaryAndBosstiaryMessagesByVersion)
{
    gametest::MonsterDataRecord first;
    first.id = 11;
    first.className = "Rat";
    // At level 1 the message ends after the loot, so fields of later levels, such as charmValue,
    // must stay nil and not turn into zero.
    first.level = 1;
    first.kills = 40;
    // The first entry has item id 0 and no name. It is still listed, with amount 0, so entries
    // without a known item keep their place in the loot.
    first.loot = {{0, 1, 0, "", 0}, {PlainItem, 2, 1, "sword", 1}};
    gametest::MonsterDataRecord third = first;
    third.level = 3;
    third.charmValue = 15;
    third.maxHealth = 500;
    third.mitigation = 2.5;
    // Element 1 appears twice and the later value wins. Keys are reported one higher than sent, so
    // {1,100}, {1,120}, {2,50} becomes {2=120,3=50}.
    third.combat = {{1, 100}, {1, 120}, {2, 50}};
    // The animus values are expected from client 1340 on; the level 1 row at 1339 reports its
    // points as 0.
    third.animusBonus = 7;
    third.animusPoints = 8;
    gametest::MonsterDataRecord fourth = third;
    fourth.level = 4;
    // The level 3 row reports an empty location, and the level 4 rows report this text.
    fourth.location = "Thais";
    // Selects the longer of two endings that a level 4 monster has at client 1409. At 1410 the
    // same record is sent without an ending, and the trailer shows whether the handler knows the
    // difference.
    fourth.oldTrailer = 1;
    gametest::MonsterDataRecord fourthNoTrailer = fourth;
    // Zero selects the short ending at 1409; the flag has to be read first to know how many bytes
    // follow.
    fourthNoTrailer.oldTrailer = 0;

    // At 1409 the reported tier follows the unlocked flag: this record has tier 0 but is expected
    // as tier 1, and the locked one as 0. Race and removal cost follow for an assigned charm; an
    // unassigned one reports race 0.
    gametest::CharmRecord wound{1, "Wound", 100, 0, true, true, 7, 1000};
    gametest::CharmRecord locked{2, "Enflame", 200, 0, false, false, 0, 0};
    gametest::CharmRecord idle{3, "Poison", 300, 0, true, false, 0, 0};
    // At 1410 the tier is sent, so 2 is reported as 2, and the name is reported empty. The status
    // is expected to be assigned although the record's second flag is false, so it does not come
    // from that flag.
    gametest::CharmRecord modernWound{1, "", 0, 2, true, false, 7, 1000};
    gametest::CharmRecord modernLocked{2, "", 0, 0, false, false, 0, 0};

    gametest::BossSlotRecord slotOne{true, 500, 2, 10, 300};
    // Unlocked but with boss id 0, which means an empty slot: the event reports it as unlocked and
    // leaves its data nil.
    gametest::BossSlotRecord slotTwo{true, 0, 0, 0, 0};
    // Locked, yet it still has an id; the event reports 77 as the boosted boss and leaves the slot
    // data nil.
    gametest::BossSlotRecord today{false, 77, 0, 0, 0};

    // In the charm rows the first number changes its meaning with the version: 500 is the points
    // at 1409, and 123456 is the reset cost at 1410. The finished monster 0x10005 is reported as
    // 5, its low 16 bits. At 1339 a monster of level 0 is sent without its occurrence, so the 9 in
    // its record is reported as 0. Before 1320 the bosstiary tracker flag is absent and reported
    // as 0.
    const std::vector<MessageCase> cases = {
        {"races count from 0",
         version(1332),
         msg::bestiaryRaces({{"Amphibic", 10, 3}, {"Bird", 5, 0}}),
         "onParseBestiaryRaces",
         {},
         "{{bestClass=Amphibic,count=10,race=0,unlockedCount=3},{bestClass=Bird,count=5,race=1,unlockedCount=0}}"},
        {"overview at 1339: a monster of level 0 has no occurrence",
         version(1339),
         msg::bestiaryOverview(version(1339), "Birds", {{1, 0, 9, 0}, {2, 2, 1, 0}}, 0),
         "onParseBestiaryOverview",
         {},
         "Birds {{creatureAnimusMasteryBonus=0,currentLevel=0,id=1,occurrence=0},"
         "{creatureAnimusMasteryBonus=0,currentLevel=2,id=2,occurrence=1}} 0"},
        {"overview at 1340 carries animus values",
         version(1340),
         msg::bestiaryOverview(version(1340), "Birds", {{1, 0, 9, 7}}, 40),
         "onParseBestiaryOverview",
         {},
         "Birds {{creatureAnimusMasteryBonus=7,currentLevel=0,id=1,occurrence=0}} 40"},
        {"monster of level 1 stops after the loot",
         version(1339),
         msg::bestiaryMonsterData(version(1339), first),
         "onUpdateBestiaryMonsterData",
         {{"[1].loot", "{{amount=0,diffculty=1,itemId=0,name=,specialEvent=0},"
                       "{amount=1,diffculty=2,itemId=100,name=sword,specialEvent=1}}"},
          {"[1].killCounter", "40"},
          {"[1].AnimusMasteryPoints", "0"},
          {"[1].charmValue", "nil"}}},
        {"monster of level 3 at 1340: combat map and an empty location",
         version(1340),
         msg::bestiaryMonsterData(version(1340), third),
         "onUpdateBestiaryMonsterData",
         {{"[1].combat", "{2=120,3=50}"},
          {"[1].location", ""},
          {"[1].charmValue", "15"},
          {"[1].maxHealth", "500"},
          {"[1].mitigation", "2.5"},
          {"[1].AnimusMasteryBonus", "7"},
          {"[1].AnimusMasteryPoints", "8"}}},
        {"monster of level 4 at 1409 with the long trailer",
         version(1409),
         msg::bestiaryMonsterData(version(1409), fourth),
         "onUpdateBestiaryMonsterData",
         {{"[1].location", "Thais"}}},
        {"monster of level 4 at 1409 with the short trailer",
         version(1409),
         msg::bestiaryMonsterData(version(1409), fourthNoTrailer),
         "onUpdateBestiaryMonsterData",
         {{"[1].location", "Thais"}}},
        {"monster of level 4 at 1410 has no trailer",
         version(1410),
         msg::bestiaryMonsterData(version(1410), fourth),
         "onUpdateBestiaryMonsterData",
         {{"[1].location", "Thais"}}},
        {"charms at 1409",
         version(1409),
         msg::bestiaryCharms(version(1409), 500, {wound, locked, idle}, 0, {5, 6}),
         "onUpdateBestiaryCharmsData",
         {{"[1].points", "500"},
          {"[1].resetAllCharmsCost", "0"},
          {"[1].charms[1].name", "Wound"},
          {"[1].charms[1].unlockPrice", "100"},
          {"[1].charms[1].tier", "1"},
          {"[1].charms[1].asignedStatus", "true"},
          {"[1].charms[1].raceId", "7"},
          {"[1].charms[1].removeRuneCost", "1000"},
          {"[1].charms[2].unlocked", "false"},
          {"[1].charms[2].tier", "0"},
          {"[1].charms[3].asignedStatus", "false"},
          {"[1].charms[3].raceId", "0"},
          {"[1].availableCharmSlots", "0"},
          {"[1].finishedMonsters", "{5,6}"}}},
        {"charms at 1410: a locked charm is id, tier and flag",
         version(1410),
         msg::bestiaryCharms(version(1410), 123456, {modernWound, modernLocked}, 3, {0x10005}),
         "onUpdateBestiaryCharmsData",
         {{"[1].points", "0"},
          {"[1].resetAllCharmsCost", "123456"},
          {"[1].charms[1].tier", "2"},
          {"[1].charms[1].asignedStatus", "true"},
          {"[1].charms[1].raceId", "7"},
          {"[1].charms[1].name", ""},
          {"[1].charms[1].availableCharmSlots", "0"},
          {"[1].charms[2].unlocked", "false"},
          {"[1].availableCharmSlots", "3"},
          {"[1].finishedMonsters", "{5}"}}},
        {"bosstiary at 1319",
         version(1319),
         msg::bosstiaryInfo(version(1319), {{1000, 2, 15, 1}}),
         "onParseSendBosstiary",
         {},
         "{{category=2,isTrackerActived=0,kills=15,raceId=1000}}"},
        {"bosstiary at 1320",
         version(1320),
         msg::bosstiaryInfo(version(1320), {{1000, 2, 15, 1}}),
         "onParseSendBosstiary",
         {},
         "{{category=2,isTrackerActived=1,kills=15,raceId=1000}}"},
        {"boss slots",
         version(1332),
         msg::bosstiarySlots(40, slotOne, slotTwo, today, std::vector<std::pair<uint32_t, uint8_t>>{{500, 2}}),
         "onParseBosstiarySlots",
         {{"[1].playerPoints", "40"},
          {"[1].slotOneData",
           "{bossRace=2,bossRaceRepeat=0,inactive=0,killBonus=5,killCount=10,lootBonus=100,removePrice=300}"},
          {"[1].isSlotTwoUnlocked", "true"},
          {"[1].slotTwoData", "nil"},
          {"[1].isTodaySlotUnlocked", "false"},
          {"[1].boostedBossId", "77"},
          {"[1].todaySlotData", "nil"},
          {"[1].bossesUnlocked", "true"},
          {"[1].bossesUnlockedData", "{{bossId=500,bossRace=2}}"}}},
        {"boss slots without unlocked bosses",
         version(1332),
         msg::bosstiarySlots(0, {}, {}, {}, std::nullopt),
         "onParseBosstiarySlots",
         {{"[1].bossesUnlocked", "false"}, {"[1].slotOneData", "nil"}}},
        {"boss cooldowns",
         version(1332),
         msg::bossCooldowns({{12, 99999}}),
         "onBossCooldown",
         {},
         "{{bossRaceId=12,cooldownTime=99999}}"},
    };
    runCases(cases);
}

TEST_F(CyclopediaMessagesTest, HighscoresQuestsAndTrackers)
{
    gametest::HighscoreRecord scores;
    scores.firstText = "A";
    scores.secondText = "B";
    scores.firstByte = 1;
    scores.secondByte = 2;
    // The count is one higher than the number of vocations listed: 3 stands for the two entries
    // below. Anyone adding a vocation must raise it too.
    scores.vocationCount = 3;
    scores.vocations = {{1, "Knight"}, {2, "Paladin"}};
    scores.categories = {{1, "Experience"}};
    scores.page = 3;
    scores.totalPages = 9;
    scores.entries = {{1, "Aya", "Lord", 4, "Velm", 300, 1, 123456789}};
    scores.timestamp = 1700000000;
    gametest::HighscoreRecord single = scores;
    // A count of 1 therefore means an empty list.
    single.vocationCount = 1;
    single.vocations.clear();
    gametest::HighscoreRecord none = single;
    // With a count of 0, taking one off must not wrap round to a huge number; the row expects an
    // empty list and the categories still read correctly.
    none.vocationCount = 0;
    gametest::HighscoreRecord refused;
    // A non-zero result ends the message right after it, so no event is raised and the trailer has
    // to follow directly.
    refused.result = 1;

    // An empty optional stands for an imbuement slot with nothing in it.
    const std::optional<gametest::TrackedImbuementRecord> off;
    // Just the third slot is filled. The event keeps its id 2 but files it under key 3, and the
    // gap before it makes the serialiser show that key: "{3={...}}".
    const std::vector<std::optional<gametest::TrackedImbuementRecord>> slots = {
        off, off, gametest::TrackedImbuementRecord{"Vampirism", 5, 3600, 1}, off};
    gametest::OutfitRecord rat = lookOutfit();

    // The quest tracker rows show the step at client 1410: before it the quest id is reported as
    // 0, and the single mission update also leaves its first text empty. Impact messages grow with
    // their kind: kind 1 adds a number, kind 2 a number and a text, and kind 9 neither. The quest
    // line reports mission id 0 at 1199 and the id sent, 9, from 1200 on.
    const std::vector<MessageCase> cases = {
        {"highscores",
         version(1310),
         msg::highscores(scores),
         "onProcessHighscores",
         {},
         "A B 1 2 {{1,Knight},{2,Paladin}} {{1,Experience}} 3 9 {{1,Aya,Lord,4,Velm,300,1,123456789}} 1700000000"},
        {"highscores with one vocation list none",
         version(1310),
         msg::highscores(single),
         "onProcessHighscores",
         {{"[5]", "{}"}, {"[10]", "1700000000"}}},
        {"highscores with no vocation still read the first entry",
         version(1310),
         msg::highscores(none),
         "onProcessHighscores",
         {{"[5]", "{}"}, {"[6]", "{{1,Experience}}"}}},
        {"a refused highscore reads its result alone", version(1310), msg::highscores(refused), ""},
        {"quest log",
         version(1332),
         msg::questLog({{1, "First", true}, {2, "Second", false}}),
         "onQuestLog",
         {},
         "{{1,First,true},{2,Second,false}}"},
        {"quest line at 1199",
         version(1199),
         msg::questLine(version(1199), 4, {{9, "m", "d"}}),
         "onQuestLine",
         {},
         "4 {{m,d,0}}"},
        {"quest line at 1200",
         version(1200),
         msg::questLine(version(1200), 4, {{9, "m", "d"}}),
         "onQuestLine",
         {},
         "4 {{m,d,9}}"},
        {"tracked mission at 1409",
         version(1409),
         msg::questTrackerUpdate(version(1409), 3, 5, "a", "b", "c"),
         "onUpdateQuestTracker",
         {},
         "0 5  b c"},
        {"tracked mission at 1410",
         version(1410),
         msg::questTrackerUpdate(version(1410), 3, 5, "a", "b", "c"),
         "onUpdateQuestTracker",
         {},
         "3 5 a b c"},
        {"tracked list at 1409 passes quest id 0",
         version(1409),
         msg::questTrackerList(version(1409), 2, {{5, 3, "a", "b", "c"}}),
         "onQuestTracker",
         {},
         "2 {{0,5,a,b,c}}"},
        {"tracked list at 1410",
         version(1410),
         msg::questTrackerList(version(1410), 2, {{5, 3, "a", "b", "c"}}),
         "onQuestTracker",
         {},
         "2 {{3,5,a,b,c}}"},
        {"impact of kind 0", version(1332), msg::impactTracker(0, 500, 0, ""), "onImpactTracker", {}, "0 500 0 "},
        {"impact of kind 1", version(1332), msg::impactTracker(1, 500, 3, ""), "onImpactTracker", {}, "1 500 3 "},
        {"impact of kind 2",
         version(1332),
         msg::impactTracker(2, 500, 3, "Fire"),
         "onImpactTracker",
         {},
         "2 500 3 Fire"},
        {"impact of kind 9 carries nothing more",
         version(1332),
         msg::impactTracker(9, 1, 0, ""),
         "onImpactTracker",
         {},
         "9 1 0 "},
        {"loot",
         version(1332),
         msg::lootTracker(version(1332), plainItem(), "gold"),
         "onLootStats",
         {},
         "item100 gold"},
        {"kill",
         version(1332),
         msg::killTracker(version(1332), "rat", rat, {plainItem(), plainItem(TieredItem)}),
         "onKillTracker",
         {{"[1]", "rat"}, {"[2].type", "5"}, {"[2].feet", "4"}, {"[3]", "{item100,item101}"}}},
        {"supply", version(1332), msg::supplyTracker(3031), "onSupplyTracker", {}, "3031"},
        {"imbuement tracker: slot 2 of four",
         version(1332),
         msg::imbuementTracker(version(1332), {{1, plainItem(), slots}}),
         "onUpdateImbuementTracker",
         {{"[1][1].slot", "1"},
          {"[1][1].totalSlots", "4"},
          {"[1][1].item", "item100"},
          {"[1][1].slots", "{3={duration=3600,iconId=5,id=2,name=Vampirism,state=true}}"}}},
    };
    // The supply trailer raises the same event as the supply case: that case sees it twice.
    std::vector<MessageCase> others;
    for (const MessageCase& c : cases)
        if (c.event != TrailerEvent)
            others.push_back(c);
    runCases(others);

    // Sent without a trailer, because the trailer's value 7 would overwrite the recorded 3031
    // before it could be compared.
    const ProtocolGamePtr protocol = session(version(1332));
    feed(protocol, msg::supplyTracker(3031));
    EXPECT_EQ(events(), Strings{TrailerEvent});
    EXPECT_EQ(argsOf(TrailerEvent), "3031");
}

// Walks one session through an accepted message, a suppressed one and two more accepted ones, with
// the clock set by hand.
TEST_F(CyclopediaMessagesTest, PartyAnalyzerRaisesAtMostOnceASecond)
{
    // The first number marks the message, so a later check can tell which of them raised the
    // event.
    const auto analyzer = [](uint32_t first) {
        gametest::PartyMemberRecord member{9, 1, 100, 20, 3000, 400};
        return msg::partyAnalyzer(first, 2, 1, {member}, std::vector<std::pair<uint32_t, std::string>>{{9, "Aya"}});
    };
    const ProtocolGamePtr protocol = session(version(1332));
    // The clock must be set after session(), whose login does its own polling, and before the
    // message that it is meant to time.
    at(200'000);
    feed(protocol, gametest::cat({analyzer(1), msg::supplyTracker(7)}));
    EXPECT_EQ(events(), (Strings{"onPartyAnalyzer", TrailerEvent}));
    EXPECT_EQ(
        argsOf("onPartyAnalyzer"),
        "1 2 1 {{damage=3000,healing=400,highlight=1,loot=100,memberID=9,supply=20}} {{memberID=9,memberName=Aya}}");

    // 500 ms later: read whole, no event.
    reset();
    at(200'500);
    // A suppressed message still has to be read to its end, members and names included, or the
    // trailer behind it would not run.
    feed(protocol, gametest::cat({analyzer(2), msg::supplyTracker(7)}));
    EXPECT_EQ(events(), Strings{TrailerEvent});

    // 1000 ms after the first accepted one.
    reset();
    // The 500 ms message did not restart the interval. Measured from it only 500 ms would have
    // passed and this message would be dropped; measured from 200'000 it is exactly 1000 and
    // accepted.
    at(201'000);
    feed(protocol, analyzer(3));
    EXPECT_EQ(events(), Strings{"onPartyAnalyzer"});
    // Shows that the event carries the third message's data and not something kept back from the
    // suppressed one.
    EXPECT_EQ(value("onPartyAnalyzer", "[1]"), "3");

    // No names.
    reset();
    at(202'000);
    // The member list is empty and the name block absent; both reach the callback as empty tables,
    // not as nil.
    feed(protocol, msg::partyAnalyzer(4, 5, 0, {}, std::nullopt));
    EXPECT_EQ(argsOf("onPartyAnalyzer"), "4 5 0 {} {}");
}

// The interval is measured from the last raised message, in whole milliseconds.
TEST_F(CyclopediaMessagesTest, PartyAnalyzerIntervalBoundary)
{
    struct Case
    {
        // Milliseconds between the two messages.
        int64_t apart;
        Strings events;
    };
    // The two sides of the limit: 999 ms suppresses the second message, 1000 ms lets it through.
    const Case cases[] = {
        {999, Strings{"onPartyAnalyzer"}},
        {1000, Strings{"onPartyAnalyzer", "onPartyAnalyzer"}},
    };
    // The session is shared by the cases: each starts well after the last.
    int64_t start = 300'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apart);
        // The second case gets the same protocol object back, with the time of its last raised
        // message still stored; hence the widely spaced start times.
        const ProtocolGamePtr protocol = session(version(1332));
        at(start);
        feed(protocol, msg::partyAnalyzer(1, 2, 0, {}, std::nullopt));
        at(start + c.apart);
        // Moved on by 100 seconds after the second message's time has been set, so the next case's
        // first message is far outside the interval.
        start += 100'000;
        feed(protocol, msg::partyAnalyzer(3, 4, 0, {}, std::nullopt));
        EXPECT_EQ(events(), c.events);
    }
}

TEST_F(CyclopediaMessagesTest, ANewSessionAcceptsItsFirstPartyAnalyzerMessageAtAnyClock)
{
    // The clock has run 10 ms since the program started.
    at(10);
    // The clock is already at 10 when this session starts. If the last time simply began at 0,
    // then 10 - 0 would be under 1000 and the first message would be lost.
    const ProtocolGamePtr protocol = session(version(1332));
    feed(protocol, msg::partyAnalyzer(1, 2, 0, {}, std::nullopt));
    EXPECT_EQ(events(), Strings{"onPartyAnalyzer"});
}

// The records the dispatcher reads and drops for this group of messages.
TEST_F(CyclopediaMessagesTest, DiscardedMessagesAreReadWholeAndTheNextMessageRuns)
{
    Bytes c7{0xC7, 4, 0};
    // Kind 0 with a text and a flag, kind 2 with its flag, kind 3 with both flags, kind 4 unset.
    c7.insert(c7.end(), {1, 0, 0, 0, 0, 0, 1, 0, 'x', 1, 0});
    c7.insert(c7.end(), {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    c7.insert(c7.end(), {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0});
    c7.insert(c7.end(), {0, 0, 0, 0, 0, 3, 1, 0, 'y', 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 'z', 0});
    c7.insert(c7.end(), {1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0});
    c7.insert(c7.end(), {0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes c6{0xC6};
    // Fixed-size stretches are filled with a repeated byte, since their length matters here and
    // their content is dropped.
    c6.insert(c6.end(), 15, 1);
    c6.insert(c6.end(), {2, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    Bytes r61{0x61};
    r61.insert(r61.end(), 36, 2);
    struct Discarded
    {
        std::string name;
        Profile profile;
        Bytes body;
    };
    // The two 0xC3 rows differ in the byte after the first four: with 1 two more bytes follow,
    // with 0 just one. 0xE6 is discarded in a session with feature 97.
    const std::vector<Discarded> discarded = {
        {"0x61", version(1332), r61},
        {"0xC3 with k 1", version(1332), {0xC3, 1, 2, 3, 4, 1, 9, 9}},
        {"0xC3 with k 0", version(1332), {0xC3, 1, 2, 3, 4, 0, 9}},
        {"0xC6", version(1332), c6},
        {"0xC7", version(1332), c7},
        {"0xD9", version(1332), {0xD9, 1, 2}},
        {"0xE6 with feature 97", version(1332, {97}), {0xE6, 1, 2, 3, 4}},
    };
    for (const Discarded& d : discarded) {
        SCOPED_TRACE(d.name);
        const ProtocolGamePtr protocol = session(d.profile);
        feed(protocol, gametest::cat({d.body, msg::supplyTracker(7)}));
        EXPECT_EQ(events(), Strings{TrailerEvent});
        EXPECT_FALSE(anyError());
        // Starts at 1, the opcode alone, and stops one short of the whole body. An empty message
        // would give the dispatcher nothing to read and so is left out.
        for (size_t length = 1; length < d.body.size(); ++length) {
            g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
            SCOPED_TRACE(length);
            reset();
            feed(protocol, Bytes(d.body.begin(), d.body.begin() + std::ptrdiff_t(length)));
            EXPECT_TRUE(logged("InputMessage eof reached"));
            // A cut message must not raise anything, not even with the part that did arrive.
            EXPECT_TRUE(events().empty());
        }
    }
}

// When a selector's layout is unknown its length is unknown too, so the parser cannot find the
// next opcode and gives up the rest of that network message, but not the session.
TEST_F(CyclopediaMessagesTest, SelectorsOfUnknownLayoutDropTheRestOfTheirNetworkMessage)
{
    struct Selector
    {
        Bytes body;
        // The text names opcode and selector value, so it also serves as the trace label below.
        std::string warning;
    };
    const std::vector<Selector> selectors = {
        {msg::cyclopediaHeader(16, 0), "opcode 0xDA with unknown kind 16"},
        {msg::cyclopediaHeader(255, 0), "opcode 0xDA with unknown kind 255"},
        {Bytes{0xD0, 2}, "opcode 0xD0 with unknown kind 2"},
        {Bytes{0xD0, 200, 1}, "opcode 0xD0 with unknown kind 200"},
    };
    // One session serves all selectors, which shows that each of them leaves it usable for the
    // next.
    const ProtocolGamePtr protocol = session(version(1410));
    for (const Selector& s : selectors) {
        SCOPED_TRACE(s.warning);
        reset();
        // A known message follows in the same network message: it must not run.
        feed(protocol, gametest::cat({s.body, msg::supplyTracker(7)}));
        EXPECT_TRUE(events().empty());
        EXPECT_TRUE(logged(s.warning));
        size_t warnings = 0;
        for (const auto& line : g_logger.getHistory())
            warnings += line.level == Fw::LogWarning ? 1 : 0;
        // Exactly one warning: the bytes behind the selector are skipped in one go and not tried
        // as opcodes, which could warn again.
        EXPECT_EQ(warnings, 1u);
        // A separate network message starts with a fresh opcode, so it is parsed normally.
        feed(protocol, msg::supplyTracker(8));
        EXPECT_EQ(events(), Strings{TrailerEvent});
        // The value 8 proves that this event came from the second message; the dropped one carried
        // 7.
        EXPECT_EQ(argsOf(TrailerEvent), "8");
    }
}

// Hostile servers: every message cut at every byte, and counts at their maximum.
TEST_F(CyclopediaMessagesTest, EveryCutMessageEndsInEofWithoutAnEventAndTheNextApplies)
{
    // The listed features turn on optional fields, so the messages are long and the cuts also fall
    // inside those fields.
    const Profile profile = version(1521, {76, 92, 109, 118, 126, 130, 131, 134});
    gametest::PlayerInspectionRecord inspection;
    // The lists in this and the following records get at least one entry, so that cuts land inside
    // entries and not just between the fixed fields.
    inspection.items = {{1, "sword", plainItem(), {7}, {{"a", "b"}}}};
    inspection.name = "Aya";
    inspection.outfit = lookOutfit();
    inspection.descriptions = {{"c", "d"}};
    gametest::GeneralStatsRecord general;
    general.values = {{1, 2}};
    gametest::CombatStatsRecord combat;
    combat.pairs = {{1, 2}};
    combat.wordPairs = {{3, 4}};
    gametest::MonsterDataRecord monster;
    monster.level = 4;
    monster.loot = {{PlainItem, 1, 1, "s", 1}};
    monster.combat = {{1, 1}};
    monster.location = "x";
    gametest::HighscoreRecord scores;
    // One more than the single vocation listed below, as the highscore layout counts them.
    scores.vocationCount = 2;
    scores.vocations = {{1, "K"}};
    scores.categories = {{1, "E"}};
    scores.entries = {{1, "A", "T", 1, "W", 1, 1, 1}};
    const std::optional<gametest::TrackedImbuementRecord> off;
    // A builder added here is tested at each of its cut points without further code. It may raise
    // no more than one event, and a message that the profile above makes shorter is tested in that
    // shorter form.
    const std::vector<Bytes> messages = {
        msg::cyclopediaBasicInfo(profile, "Aya", lookOutfit()),
        msg::cyclopediaGeneralStats(profile, general),
        msg::cyclopediaCombatStats(profile, combat),
        msg::cyclopediaRecentDeaths({{1, "x"}}),
        msg::cyclopediaRecentKills({{1, "x", 1}}),
        msg::cyclopediaItemSummary(
            {{{PlainItem, std::nullopt, 1}}, {}, {{TieredItem, 1, 1}}, {}, {{PlainItem, std::nullopt, 2}}}),
        msg::cyclopediaAppearances({{Look, "a", 0, 0, 0}}, {{1, "m", 0, 0}}, {{2, "f", 0, 0}}),
        msg::cyclopediaStoreSummary(profile, {1}),
        msg::cyclopediaInspection(profile, inspection, 1, 2, 3, "s"),
        msg::cyclopediaBadges({{1, "b"}}),
        msg::cyclopediaTitles(1),
        msg::cyclopediaOffenceStats(profile, 1),
        msg::cyclopediaDefenceStats(profile, {{4, 1, 1}, {2, 0, 0}}),
        msg::cyclopediaMiscStats({{1, 2}}),
        msg::inspectPlayer(profile, 5, inspection, 1, 2, 3, "s"),
        msg::inspectItem(profile, 1, 5, "i", plainItem(), {1}, {{"a", "b"}}),
        msg::inspectionState(1, 1),
        msg::cyclopediaTracker(profile, 1, {{1, 2, 3, 4, 5, 6}}),
        msg::bestiaryRaces({{"a", 1, 1}}),
        msg::bestiaryOverview(profile, "c", {{1, 1, 1, 1}}, 1),
        msg::bestiaryMonsterData(profile, monster),
        msg::bestiaryCharms(profile, 1, {{1, "", 0, 1, true, true, 1, 1}, {2, "", 0, 0, false, false, 0, 0}}, 1, {1}),
        msg::bosstiaryInfo(profile, {{1, 1, 1, 1}}),
        msg::bosstiarySlots(1, {true, 1, 1, 1, 1}, {}, {}, std::vector<std::pair<uint32_t, uint8_t>>{{1, 1}}),
        msg::bossCooldowns({{1, 1}}),
        msg::highscores(scores),
        msg::questLog({{1, "q", true}}),
        msg::questLine(profile, 1, {{1, "m", "d"}}),
        msg::questTrackerUpdate(profile, 1, 2, "a", "b", "c"),
        msg::questTrackerList(profile, 1, {{1, 2, "a", "b", "c"}}),
        msg::impactTracker(2, 1, 1, "t"),
        msg::lootTracker(profile, plainItem(), "n"),
        msg::killTracker(profile, "k", lookOutfit(), {plainItem()}),
        msg::supplyTracker(1),
        msg::partyAnalyzer(1, 2, 3, {{1, 1, 1, 1, 1, 1}}, std::vector<std::pair<uint32_t, std::string>>{{1, "n"}}),
        msg::imbuementTracker(profile, {{1, plainItem(), {off, gametest::TrackedImbuementRecord{"i", 1, 1, 1}}}}),
    };
    // The parse errors' "packet.log" goes to a write directory of this test's own.
    const std::filesystem::path writeDir = m_tmp.path() / "write";
    std::filesystem::create_directories(writeDir);
    // Set before any message is parsed, so the records counted below belong to this test alone.
    ASSERT_TRUE(g_resources.setWriteDir(writeDir.generic_string() + "/"));
    const std::filesystem::path packetLog = writeDir / "packet.log";
    const auto packetLogRecords = [&] { return gametest::packetLogRecords(writeDir); };
    // A single session takes all whole and cut messages in turn, so damage left behind by one of
    // them shows in those that follow.
    const ProtocolGamePtr protocol = session(profile);
    for (const Bytes& whole : messages) {
        // Each message whole raises at most its event and reads exactly its bytes.
        reset();
        // The clock moves on a full second for each message; otherwise the analyser's interval
        // would suppress its event and the checks would depend on the order of the list.
        at(now() + 1000); // the party analyser's second
        // Deleting the file makes the count start from zero for each message.
        // std::filesystem::remove simply returns false when there is no file.
        std::filesystem::remove(packetLog);
        feed(protocol, gametest::cat({whole, msg::supplyTracker(9)}));
        // Has to be a fatal assertion, because calling back() on an empty vector below would be
        // undefined behaviour.
        ASSERT_FALSE(events().empty()) << fmt::format("opcode 0x{:02X}", whole[0]);
        EXPECT_EQ(events().back(), TrailerEvent) << fmt::format("opcode 0x{:02X}", whole[0]);
        // One event of its own plus the trailer's. Messages that are read and dropped, such as the
        // titles, give just the trailer's.
        EXPECT_LE(events().size(), 2u);
        // A message that is read in full writes no record, which also shows that the builder and
        // the handler agree on the length.
        EXPECT_EQ(packetLogRecords(), 0) << fmt::format("opcode 0x{:02X}", whole[0]);
        // Tries each proper prefix, from the bare opcode to one byte short of the whole.
        for (size_t length = 1; length < whole.size(); ++length) {
            SCOPED_TRACE(fmt::format("opcode 0x{:02X} cut to {} of {}", whole[0], length, whole.size()));
            reset();
            at(now() + 1000);
            std::filesystem::remove(packetLog);
            feed(protocol, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
            EXPECT_TRUE(logged("InputMessage eof reached"));
            // One broken message gives one error line and, below, one packet record: the parser
            // stops at the first failed read and does not go on through the remainder.
            EXPECT_EQ(errorLines(), 1u);
            EXPECT_EQ(packetLogRecords(), 1);
            EXPECT_TRUE(events().empty());
            // No reset is needed in between, because the cut message has just been shown to raise
            // no event; the trailer's must therefore be the only one.
            feed(protocol, msg::supplyTracker(9));
            EXPECT_EQ(events(), Strings{TrailerEvent});
        }
    }
    // After all the parse errors the connection is still up, so a bad message costs its own
    // content and not the session.
    EXPECT_TRUE(protocol->isConnected());
}

TEST_F(CyclopediaMessagesTest, CountsAtTheirMaximumWithNothingAfterEndInEof)
{
    // Each body announces far more entries than it holds, so the reader must stop at the end of
    // the data and not work through the announced number.
    std::vector<Bytes> oversized = {msg::bestiaryRacesHuge()};
    // One message for each of the five item lists of the summary, so the oversized count is met in
    // every one of them.
    for (size_t list = 0; list < 5; ++list)
        oversized.push_back(msg::cyclopediaItemSummaryHuge(list));
    // A few more counts that the message cannot hold.
    oversized.push_back(Bytes{0xBD, 0xFF, 0xFF, 1, 2});
    // A two-byte count at its maximum, 65535, with no entry behind it: the very first entry
    // already runs out of bytes.
    oversized.push_back(Bytes{0xF0, 0xFF, 0xFF});
    oversized.push_back(Bytes{0x5D, 0xFF, 1});
    oversized.push_back(Bytes{0xB9, 1, 0xFF});
    const ProtocolGamePtr protocol = session(version(1332));
    for (const Bytes& body : oversized) {
        // These bodies have no names, so the trace prints their bytes.
        SCOPED_TRACE(testing::PrintToString(body));
        reset();
        feed(protocol, body);
        EXPECT_TRUE(logged("InputMessage eof reached"));
        // The event is raised after a list has been read to its end, so an unfinished list must
        // not reach the callback.
        EXPECT_TRUE(events().empty());
    }
}

} // namespace protocolgamecyclopedia_test
