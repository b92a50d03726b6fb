// The smaller messages about the local player and the chat windows, fed through a logged-in
// session's dispatcher, each followed in the same network message by a marker message so that
// a handler reading one byte too many or too few shows: the bless dialog as Lua sees it, special
// and forge skills, cancel attack, cooldowns, resource and coin balances, death, passive data,
// item prices, the text and list editors, the NPC chat window, channel events and rule
// violations.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "appearances.pb.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/protocol/playermessagesenv.h"
#include "game/things/creature.h"
#include "game/things/spriteappearances.h"
#include "game/things/thingtypemanager.h"
#include "support/game_feed.h"
#include "support/loghistory.h"
#include "support/game_player_builders.h"
#include "support/game_testserver.h"
#include "support/resourcescope.h"

namespace protocolgamestatus_test {

using gametest::Bytes;
using gametest::Profile;
using loghistory::loggedCount;
using Strings = std::vector<std::string>;

// Follows every message under test; its event closes the expected list.
const Bytes StatusMarker = gametest::msg::multiUseCooldown(4242);
// Must stay in step with StatusMarker: the recorder writes the handler's name followed by its
// arguments, separated by spaces, so changing 4242 in one place without the other makes the tests
// here that expect the marker fail.
const char* const StatusMarkerEvent = "onMultiUseCooldown 4242";

// Items of the appearances some tests load: 100 has an upgrade classification, 101 has none.
constexpr uint16_t StatusTieredItem = 100;
// Has to stay below 256. The oversized price list in TruncatedAndOversizedStatusMessagesEndInEof
// writes it as a single byte followed by a zero high byte, so 101 goes out as 0x65 0x00.
constexpr uint16_t StatusPlainItem = 101;

// Fixture that turns the effects of a message into strings. A test logs in with session(), sends a
// body through feedMarked() and compares the returned events with marked(), which appends the
// marker's event. Because whole lists are compared, a missing, extra or reordered event fails the
// test. Tests that try several versions or feature sets call endSession() between logins, and
// those that need item types call loadStatusItems() before the first login.
class StatusMessagesTest : public playermessages::PlayerMessagesTest
{
protected:
    void SetUp() override
    {
        // The Lua chunk below flattens tables into one string, so a whole dialog can be compared
        // at once: a bless entry {1, 2, 0} becomes 1/2/0, and lists stand in braces. Booleans
        // inside a group go through tostring because Lua can't concatenate them. The LocalPlayer
        // handlers drop self, so those events begin with the message's values.
        PlayerMessagesTest::SetUp();
        // Records keep their keys: a missing key fails the concatenation and nothing is recorded.
        g_lua.loadFunction(R"(
            g_game.onUpdateBlessDialog = function(d)
                local blesses, logs = {}, {}
                for i, b in ipairs(d.blesses) do
                    blesses[i] = b.blessBitwise .. '/' .. b.playerBlessCount .. '/' .. b.store
                end
                for i, l in ipairs(d.logs) do
                    logs[i] = l.timestamp .. '/' .. l.colorMessage .. '/' .. l.historyMessage
                end
                record('onUpdateBlessDialog', d.totalBless, '{' .. table.concat(blesses, ',') .. '}', d.premium,
                       d.promotion, d.pvpMinXpLoss, d.pvpMaxXpLoss, d.pveExpLoss, d.equipPvpLoss, d.equipPveLoss,
                       d.skull, d.aol, '{' .. table.concat(logs, ',') .. '}')
            end
            g_game.onNpcChatWindow = function(w)
                local buttons = {}
                for i, b in ipairs(w.buttons) do buttons[i] = b.id .. ':' .. b.text end
                record('onNpcChatWindow', w.npcIds, '{' .. table.concat(buttons, ',') .. '}')
            end
            g_game.onRestingAreaState = function(...) record('onRestingAreaState', ...) end
            g_game.onVipGroupChange = function(groups, last)
                local parts = {}
                for i, g in ipairs(groups) do parts[i] = g[1] .. '/' .. g[2] .. '/' .. tostring(g[3]) end
                record('onVipGroupChange', '{' .. table.concat(parts, ',') .. '}', last)
            end
            for _, name in ipairs({'onSkillChange', 'onBaseSkillChange', 'onBlessingsChange',
                    'onMultiOfflineTrainingDialog', 'onStatesChange', 'onInventoryChange'}) do
                LocalPlayer[name] = function(self, ...) record(name, ...) end
            end
        )",
                           "status recorder");
        // Runs the chunk loaded above. Until it has run, none of these handlers are assigned.
        g_lua.safeCall();
    }

    // The base fixture is taken down first, then the item types and sprite appearances, and last
    // the resource scope their files were written into. The managers are terminated only in tests
    // that called loadStatusItems(), since the others never initialised them here.
    void TearDown() override
    {
        PlayerMessagesTest::TearDown();
        if (m_things) {
            g_things.terminate();
            g_spriteAppearances.terminate();
            m_scope.reset();
        }
    }

    // Ends the session so that the next case can log in at other versions and features.
    static void endSession(const ProtocolGamePtr& protocol)
    {
        // The connection is closed while the game is still set up; only then is the game
        // terminated and initialised again.
        protocol->disconnect();
        g_game.terminate();
        g_game.init();
        // Features decide which fields a message has, so one left on from the previous case would
        // change how the next case's bytes are read. Going through the whole range means a new
        // feature number needs no change here as long as it is below GameFeatureCount.
        for (int f = 0; f < Lmr::GameFeatureCount; ++f)
            g_game.disableFeature(Lmr::GameFeature(f));
        // Creatures and tiles of the ended session must not be found by the next one, which may
        // use the same creature id again, as the rat in CancelAttackMatchesTheSequence does.
        g_map.clean();
        // Last, so that events raised by the disconnect or the reset don't show up in the next
        // case.
        clearEvents();
    }

    // The body and the marker in one network message; the events it raised.
    static Strings feedMarked(const ProtocolGamePtr& protocol, const Bytes& body)
    {
        // Drops what login, setup or an earlier message raised, for example the event of
        // g_game.attack(), so that the returned list belongs to this body alone.
        clearEvents();
        // If the handler stops a byte early, that byte is taken as the next opcode; if it reads a
        // byte too many, the marker's own opcode is gone. Either way onMultiUseCooldown 4242
        // doesn't arrive as expected. An empty body sends the marker alone, which tests use to
        // show that the session still reads messages.
        feed(protocol, gametest::cat({body, StatusMarker}));
        return events();
    }

    // The marker's event goes at the end because its message follows the body. marked({})
    // therefore means that the body was read whole and raised nothing, whereas comparing with a
    // bare Strings{} means that the marker wasn't reached either.
    static Strings marked(Strings expected)
    {
        expected.emplace_back(StatusMarkerEvent);
        return expected;
    }

    // Appearances with one classified and one plain item.
    void loadStatusItems()
    {
        // The scope has to exist before the two writes below, which put the catalog and the
        // appearances file into it for loadAppearances() to find.
        m_scope.emplace();
        g_spriteAppearances.init();
        g_things.init();
        // Set before the assertions, which return from this function when they fail, so that
        // TearDown() still terminates both managers after a failed load.
        m_things = true;
        namespace pb = lumaris::protobuf::appearances;
        pb::Appearances apps;
        pb::Appearance* tiered = apps.add_object();
        tiered->set_id(StatusTieredItem);
        // The tests need a classification above zero, which is what makes a tier part of the
        // item's data; the 2 itself isn't compared anywhere.
        tiered->mutable_flags()->mutable_upgradeclassification()->set_upgrade_classification(2);
        apps.add_object()->set_id(StatusPlainItem);
        m_scope->write("assets/catalog-content.json", R"([{"type":"appearances","file":"appearances.dat"}])");
        m_scope->write("assets/appearances.dat", apps.SerializeAsString());
        ASSERT_TRUE(g_things.loadAppearances("/assets/"));
        // Checks the two kinds of item up front, so that a later mismatch points to the message
        // being read and not to the appearances.
        ASSERT_GT(g_things.getThingType(StatusTieredItem, ThingCategoryItem)->getClassification(), 0);
        ASSERT_EQ(g_things.getThingType(StatusPlainItem, ThingCategoryItem)->getClassification(), 0);
    }

private:
    // Empty until loadStatusItems() fills it, so tests without items set up no resource files.
    std::optional<support::ResourceScope> m_scope;
    // True once the item managers were initialised; tells TearDown() that they have to be
    // terminated.
    bool m_things = false;
};

// Checks both the order of the fields on the wire and the key names of the Lua table, since the
// recorder reads the dialog by key.
TEST_F(StatusMessagesTest, BlessDialogReachesLuaUnderItsKeys)
{
    const auto protocol = session(Profile{1200, 1200, {}});
    struct Case
    {
        gametest::BlessDialogRecord dialog;
        std::string expected;
    };
    // The nine single bytes in the middle are 1 to 9, all different, so two swapped fields change
    // the string: premium has to be 1, promotion 2, and so on up to aol with 9. The largest values
    // show that the numbers are unsigned: 0xFFFF arrives as 65535 and the timestamp 0xFFFFFFFF as
    // 4294967295, not as -1.
    const std::vector<Case> cases = {
        {{2,
          {{1, 2, 0}, {0xFFFF, 255, 3}},
          {1, 2, 3, 4, 5, 6, 7, 8, 9},
          {{0xFFFFFFFF, 2, "bought in the temple"}, {100, 0, ""}}},
         "onUpdateBlessDialog 2 {1/2/0,65535/255/3} 1 2 3 4 5 6 7 8 9 {4294967295/2/bought in the temple,100/0/}"},
        // No entries and no log: both lists are empty tables, not missing.
        {{0, {}, {10, 20, 30, 40, 50, 60, 70, 80, 255}, {}}, "onUpdateBlessDialog 0 {} 10 20 30 40 50 60 70 80 255 {}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(feedMarked(protocol, gametest::msg::blessDialog(c.dialog)), marked({c.expected}));
    }
}

TEST_F(StatusMessagesTest, BlessingsCarryTheirStatusFromClient1200)
{
    // The blessings are a little-endian word: 0x05 0x01 is 0x0105, which is 261. The last number
    // of the event is the status byte, 3 in the 1200 body; the 1100 body has no such byte and the
    // event gives 0.
    struct Case
    {
        uint16_t client;
        Bytes body;
        std::string expected;
    };
    for (const Case& c : {Case{1100, {0x9C, 0x05, 0x01}, "onBlessingsChange 261 0 0"},
                          Case{1200, {0x9C, 0x05, 0x01, 0x03}, "onBlessingsChange 261 0 3"}}) {
        SCOPED_TRACE(c.client);
        const auto protocol = session(Profile{c.client, c.client, {}});
        EXPECT_EQ(feedMarked(protocol, c.body), marked({c.expected}));
        endSession(protocol);
    }
}

// The skill numbers in the table are those of the events: 7 to 12 are the special skills and 13 to
// 16 the forge skills. Each case checks the events and then the values the player keeps.
TEST_F(StatusMessagesTest, SpecialAndForgeSkillsFollowTheirFeatures)
{
    // Levels run from 31 and 51, bases from 41 and 61, and no number occurs twice, so a level
    // taken for a base or a value given to the wrong skill shows in the events.
    gametest::PlayerSkillsRecord record;
    record.special = {{31, 41}, {32, 42}, {33, 43}, {34, 44}, {35, 45}, {36, 46}};
    record.forge = {{51, 61}, {52, 62}, {53, 63}, {54, 64}};
    // Above 65535, so the capacity would come out wrong if it were read as two bytes.
    record.forgeTotalCapacity = 70000;
    struct Case
    {
        Profile profile;
        // skill, level, base in the order the events come
        std::vector<std::tuple<int, uint16_t, uint16_t>> skills;
        bool forgeCapacity;
    };
    // Where the leech amounts are missing, the record's pairs move up: the fourth pair {34, 44}
    // belongs to skill 11 without feature 109 but to skill 10 with it. The fourth forge skill, 16,
    // is expected at client 1332 and not at 1281.
    const std::vector<Case> cases = {
        // Without feature 109 the two leech amounts are not on the wire.
        {{1100, 1100, {76}}, {{7, 31, 41}, {8, 32, 42}, {9, 33, 43}, {11, 34, 44}}, false},
        {{1100, 1100, {76, 109}},
         {{7, 31, 41}, {8, 32, 42}, {9, 33, 43}, {10, 34, 44}, {11, 35, 45}, {12, 36, 46}},
         false},
        // Feature 94's byte stands between the special and the forge skills; the forge block's
        // capacity is taken as sent.
        {{1281, 1281, {76, 94, 109, 126}},
         {{7, 31, 41},
          {8, 32, 42},
          {9, 33, 43},
          {10, 34, 44},
          {11, 35, 45},
          {12, 36, 46},
          {13, 51, 61},
          {14, 52, 62},
          {15, 53, 63}},
         true},
        {{1332, 1332, {76, 109, 126}},
         {{7, 31, 41},
          {8, 32, 42},
          {9, 33, 43},
          {10, 34, 44},
          {11, 35, 45},
          {12, 36, 46},
          {13, 51, 61},
          {14, 52, 62},
          {15, 53, 63},
          {16, 54, 64}},
         true},
        // Forge skills without the special ones.
        {{1281, 1281, {126}}, {{13, 51, 61}, {14, 52, 62}, {15, 53, 63}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("client {} features {}", c.profile.clientVersion, fmt::join(c.profile.features, ",")));
        const auto protocol = session(c.profile);
        Strings expected;
        // A skill raises its level event and then its base event before the next skill is handled,
        // so the expected list has to interleave the two kinds.
        for (const auto& [skill, level, base] : c.skills) {
            expected.push_back(fmt::format("onSkillChange {} {} 0 0 0", skill, level));
            expected.push_back(fmt::format("onBaseSkillChange {} {} 0", skill, base));
        }
        // The capacity event comes after those of the skills, as the capacity follows them in the
        // message.
        if (c.forgeCapacity)
            expected.push_back("onTotalCapacityChange 70000 0");
        EXPECT_EQ(feedMarked(protocol, gametest::msg::playerSkills(m_profile, record)), marked(expected));

        const LocalPlayerPtr player = g_game.getLocalPlayer();
        // Goes through every skill from critical chance on, not just the listed ones. A skill that
        // isn't in the message finds no match in the inner loop and is expected to be 0, such as
        // skill 10 in the first case.
        for (int skill = Lmr::SkillCriticalChance; skill < Lmr::LastSkill; ++skill) {
            SCOPED_TRACE(skill);
            uint16_t level = 0;
            uint16_t base = 0;
            for (const auto& [s, l, b] : c.skills)
                if (s == skill)
                    std::tie(level, base) = std::pair(l, b);
            EXPECT_EQ(player->getSkillLevel(Lmr::Skill(skill)), level);
            EXPECT_EQ(player->getSkillBaseLevel(Lmr::Skill(skill)), base);
            EXPECT_EQ(player->getSkillLevelPercent(Lmr::Skill(skill)), 0);
        }
        EXPECT_EQ(player->getTotalCapacity(), c.forgeCapacity ? 70000u : 0u);
        endSession(protocol);
    }
}

// A sequence of 0 or one equal to the current attack cancels it, and another one is ignored.
// Without feature 32 the message has no sequence, so it cancels whatever is attacked, which is why
// the 77 in the first row has no effect.
TEST_F(StatusMessagesTest, CancelAttackMatchesTheSequence)
{
    struct Case
    {
        std::vector<uint8_t> features;
        uint32_t sequence; // sent only with feature 32
        bool cancels;
    };
    // The protocol takes the creature id as the attack sequence.
    const std::vector<Case> cases = {
        {{}, 77, true},
        {{32}, 0, true},
        {{32}, 0x10000001, true},
        {{32}, 0x10000002, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("features {} sequence {}", fmt::join(c.features, ","), c.sequence));
        const auto protocol = session(Profile{1100, 1100, c.features});
        const auto rat = std::make_shared<Creature>();
        rat->setId(0x10000001);
        rat->onAppear();
        // Gives the recorder a word for this creature, so the event reads "nil rat": the new
        // target, which is none, then the old one.
        name(rat, "rat");
        g_game.attack(rat);
        // Without a running attack the isAttacking() check after the message would hold in the
        // cancelling cases whatever the handler did.
        ASSERT_TRUE(g_game.isAttacking());
        EXPECT_EQ(feedMarked(protocol, gametest::msg::cancelAttack(m_profile, c.sequence)),
                  marked(c.cancels ? Strings{"onAttackingCreatureChange nil rat"} : Strings{}));
        EXPECT_EQ(g_game.isAttacking(), !c.cancels);
        endSession(protocol);
    }

    // Nothing to cancel: nothing happens.
    const auto protocol = session(Profile{1100, 1100, {32}});
    EXPECT_EQ(feedMarked(protocol, gametest::msg::cancelAttack(m_profile, 0)), marked({}));
}

// The largest values tell signed from unsigned reads: 0x80000000 has to arrive as 2147483648 and
// 0xFFFFFFFF as 4294967295; as signed 32-bit numbers both would be negative.
TEST_F(StatusMessagesTest, CooldownsReachLuaAsSent)
{
    struct Case
    {
        std::vector<uint8_t> features;
        Bytes body;
        std::string expected;
    };
    // The bodies are built while the table is set up, before any session exists, so their profiles
    // are given here instead of being taken from m_profile. They have to agree with the features
    // of their row. Only the spell message needs one: the group id stays a single byte with
    // feature 91 too, as the 255 row shows.
    const Profile narrow{1100, 1100, {}};
    const Profile wide{1100, 1100, {91}};
    const std::vector<Case> cases = {
        {{}, gametest::msg::spellCooldown(narrow, 200, 1500), "onSpellCooldown 200 1500"},
        // Feature 91 widens the spell id; durations are unsigned.
        {{91}, gametest::msg::spellCooldown(wide, 0x1234, 0xFFFFFFFF), "onSpellCooldown 4660 4294967295"},
        {{}, gametest::msg::spellGroupCooldown(3, 0xFFFFFFFF), "onSpellGroupCooldown 3 4294967295"},
        {{91}, gametest::msg::spellGroupCooldown(255, 1000), "onSpellGroupCooldown 255 1000"},
        {{}, gametest::msg::multiUseCooldown(0), "onMultiUseCooldown 0"},
        {{}, gametest::msg::multiUseCooldown(0x80000000), "onMultiUseCooldown 2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto protocol = session(Profile{1100, 1100, c.features});
        EXPECT_EQ(feedMarked(protocol, c.body), marked({c.expected}));
        endSession(protocol);
    }
}

TEST_F(StatusMessagesTest, ResourceBalancesReadTheWidthOfTheirType)
{
    // One session serves all rows, because the last two depend on the balance that an earlier row
    // left for type 0. Reordering the rows changes what they expect.
    const auto protocol = session(Profile{1100, 1100, {}});
    struct Case
    {
        uint8_t type;
        uint64_t value;
        std::string expected; // empty: no change
    };
    // The event gives the new balance, the old one and the type. Types 30 to 33, 86 and 87 get
    // values that fit 32 bits, up to 4294967295 for type 30. Types 0 and 34 get 5000000000 and
    // 1099511627776, which would lose their upper part in a four-byte read and leave bytes in
    // front of the marker.
    const std::vector<Case> cases = {
        {30, 0xFFFFFFFF, "onResourcesBalanceChange 4294967295 0 30"},
        {31, 7, "onResourcesBalanceChange 7 0 31"},
        {32, 8, "onResourcesBalanceChange 8 0 32"},
        {33, 9, "onResourcesBalanceChange 9 0 33"},
        {86, 10, "onResourcesBalanceChange 10 0 86"},
        {87, 11, "onResourcesBalanceChange 11 0 87"},
        {0, 5000000000ull, "onResourcesBalanceChange 5000000000 0 0"},
        {34, 1ull << 40, "onResourcesBalanceChange 1099511627776 0 34"},
        {255, 1, "onResourcesBalanceChange 1 0 255"},
        // The same balance again changes nothing; a new one reports the old.
        {0, 5000000000ull, ""},
        {0, 6, "onResourcesBalanceChange 6 5000000000 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("type {} value {}", c.type, c.value));
        EXPECT_EQ(feedMarked(protocol, gametest::msg::resourceBalance(c.type, c.value)),
                  marked(c.expected.empty() ? Strings{} : Strings{c.expected}));
        // Checked on each row, also where no event is expected, so the repeated balance is known
        // to be kept and not merely to be silent.
        EXPECT_EQ(g_game.getLocalPlayer()->getResourceBalance(Lmr::ResourceTypes_t(c.type)), c.value);
    }
}

// The values take the types 90, 91, 92 and 93 in the order they are sent. Client 1100 reads two,
// client 1281 three, and 1281 with feature 92 four.
TEST_F(StatusMessagesTest, CoinBalanceSetsItsTypesByVersionAndFeature)
{
    struct Case
    {
        Profile profile;
        std::vector<uint32_t> values; // empty: the flag 0 alone
        Strings expected;
    };
    const std::vector<Case> cases = {
        {{1100, 1100, {}}, {10, 20}, {"onResourcesBalanceChange 10 0 90", "onResourcesBalanceChange 20 0 91"}},
        // Feature 92 adds nothing below client 1281.
        {{1100, 1100, {92}}, {10, 20}, {"onResourcesBalanceChange 10 0 90", "onResourcesBalanceChange 20 0 91"}},
        {{1281, 1281, {}},
         {10, 20, 0xFFFFFFFF},
         {"onResourcesBalanceChange 10 0 90", "onResourcesBalanceChange 20 0 91",
          "onResourcesBalanceChange 4294967295 0 92"}},
        {{1281, 1281, {92}},
         {10, 20, 30, 40},
         {"onResourcesBalanceChange 10 0 90", "onResourcesBalanceChange 20 0 91", "onResourcesBalanceChange 30 0 92",
          "onResourcesBalanceChange 40 0 93"}},
        // The flag 0 is the whole message.
        {{1281, 1281, {92}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("client {} features {} values {}", c.profile.clientVersion,
                                 fmt::join(c.profile.features, ","), c.values.size()));
        const auto protocol = session(c.profile);
        // coinBalance() isn't given the profile: it sends as many values as the row holds. A row
        // must therefore list exactly what its client reads, or the marker is misread.
        EXPECT_EQ(feedMarked(protocol, gametest::msg::coinBalance(c.values)), marked(c.expected));
        endSession(protocol);
    }
}

// A penalty that isn't in the message is reported as 100. The first row shows it: the record asks
// for 50, but without feature 4 the byte isn't sent and the event says 100. With feature 4 and
// type 0 the 50 comes through.
TEST_F(StatusMessagesTest, DeathPenaltyFollowsTypeAndFeatures)
{
    struct Case
    {
        Profile profile;
        // What the builder is asked to send; whether either byte is really on the wire depends on
        // the profile.
        uint8_t type, penalty;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{1100, 1100, {}}, 0, 50, "onDeath 0 100"},
        {{1100, 1100, {4}}, 0, 50, "onDeath 0 50"},
        {{1100, 1100, {70}}, 1, 50, "onDeath 1 100"},
        {{1100, 1100, {4, 70}}, 0, 30, "onDeath 0 30"},
        // A death type other than 0 carries no penalty byte.
        {{1100, 1100, {4, 70}}, 2, 30, "onDeath 2 100"},
        {{1281, 1281, {4, 70}}, 0, 20, "onDeath 0 20"},
        {{1281, 1281, {4, 70}}, 1, 20, "onDeath 1 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected + fmt::format(" client {} features {}", c.profile.clientVersion,
                                              fmt::join(c.profile.features, ",")));
        const auto protocol = session(c.profile);
        EXPECT_EQ(feedMarked(protocol, gametest::msg::death(m_profile, c.type, c.penalty)), marked({c.expected}));
        // The state has to change as well as the event being raised, whichever layout was read.
        EXPECT_TRUE(g_game.isDead());
        endSession(protocol);
    }
}

TEST_F(StatusMessagesTest, PassiveDataByKind)
{
    // The hand-written bodies below consist of the opcode 0x5E, the id, the kind and then the data
    // of that kind. Kind 1 is followed by its two bytes, 9 and 9, and the marker after them is
    // still read.
    const auto protocol = session(Profile{1332, 1332, {}});
    EXPECT_EQ(feedMarked(protocol, gametest::msg::passiveData(7, 0xFFFFFFFF, true)),
              marked({"onPassiveData 7 4294967295 true"}));
    EXPECT_EQ(feedMarked(protocol, gametest::msg::passiveData(0, 1, false)), marked({"onPassiveData 0 1 false"}));
    // Kind 1 holds two bytes that raise nothing.
    EXPECT_EQ(feedMarked(protocol, Bytes{0x5E, 0, 1, 9, 9}), marked({}));

    // Another kind: one warning, and the rest of its network message is not read as messages.
    g_logger.clearHistory();
    // The handler can't know how long an unknown kind is, so it gives up the rest of the network
    // message. The marker in it isn't reached, hence the bare Strings{} instead of marked({}).
    EXPECT_EQ(feedMarked(protocol, Bytes{0x5E, 0, 2}), Strings{});
    EXPECT_EQ(loggedCount("parsePassiveData"), 1);
    // Reading on would have taken the following bytes as opcodes, which could have ended in this
    // warning.
    EXPECT_FALSE(logged("Unhandled opcode"));
    // A new network message is read normally again: only the one with the unknown kind was
    // dropped.
    EXPECT_EQ(feedMarked(protocol, Bytes{}), marked({}));
    EXPECT_TRUE(protocol->isConnected());
}

// The prices have no event and no getter is checked, so the test rests on the marker arriving and
// on the log holding no exception.
TEST_F(StatusMessagesTest, ItemPricesAreReadWholeAndRaiseNothing)
{
    loadStatusItems();
    struct Case
    {
        uint16_t client;
        // An entry is the item id, the tier if one is on the wire, and the price.
        std::vector<gametest::ItemPriceEntry> entries;
    };
    // The price of 1ull << 40 at client 1281 needs more than four bytes, while the rows for 1100
    // stay within 32 bits. The tier 0 entry still has its byte: whether a tier is sent depends on
    // the item's classification and not on the tier being above zero. The last row is a list with
    // a count of 0.
    const std::vector<Case> cases = {
        {1100, {{StatusTieredItem, std::nullopt, 0xFFFFFFFF}, {StatusPlainItem, std::nullopt, 5}}},
        // From 1281 a tier follows the id of a classified item only; an unknown id has none.
        {1281,
         {{StatusTieredItem, uint8_t(3), 1ull << 40},
          {StatusPlainItem, std::nullopt, 9},
          {999, std::nullopt, 12},
          {StatusTieredItem, uint8_t(0), 1}}},
        {1281, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("client {} entries {}", c.client, c.entries.size()));
        const auto protocol = session(Profile{c.client, c.client, {}});
        EXPECT_EQ(feedMarked(protocol, gametest::msg::itemPrices(m_profile, c.entries)), marked({}));
        EXPECT_FALSE(logged("exception"));
        endSession(protocol);
    }
}

// The second number of an entry is a tier only for a classified item. The plain item is sent with
// a 2 there as well, yet its 6 pieces are found under tier 0. Item 100 keeps 5 pieces of tier 2
// and 4 of tier 0 apart, although the id is the same.
TEST_F(StatusMessagesTest, InventoryListKeepsTheTierOfAClassifiedItem)
{
    loadStatusItems();
    const auto protocol = session(Profile{1332, 1332, {}});
    EXPECT_EQ(feedMarked(protocol,
                         gametest::msg::inventoryList(
                             m_profile, {{StatusTieredItem, 2, 5}, {StatusPlainItem, 2, 6}, {StatusTieredItem, 0, 4}})),
              marked({"updateInventoryItems"}));
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    EXPECT_EQ(player->getInventoryCount(StatusTieredItem, 2), 5u);
    EXPECT_EQ(player->getInventoryCount(StatusTieredItem, 0), 4u);
    EXPECT_EQ(player->getInventoryCount(StatusPlainItem, 0), 6u);
}

TEST_F(StatusMessagesTest, InventorySlotsTakeAndLoseItemsWithinSixteen)
{
    loadStatusItems();
    const auto protocol = session(Profile{1100, 1100, {}});
    // Opcode 0x78, the slot, then the item id with its low byte first: 101 gives 0x65 and 0x00.
    const Bytes add{0x78, 3, StatusPlainItem & 0xFF, StatusPlainItem >> 8};
    // The event names the slot, the new item and the old one, so putting an item into an empty
    // slot reads "object nil" and taking it away "nil object".
    EXPECT_EQ(feedMarked(protocol, add), marked({"onInventoryChange 3 object nil"}));
    const ItemPtr item = g_game.getLocalPlayer()->getInventoryItem(3);
    // Has to stop the test on an empty slot, because the next lines use the pointer.
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getId(), StatusPlainItem);
    // An item in the inventory has no place on the map: x is 65535 and y holds the slot number,
    // here 3.
    EXPECT_EQ(item->getPosition(), Position(65535, 3, 0));
    EXPECT_EQ(feedMarked(protocol, Bytes{0x79, 3}), marked({"onInventoryChange 3 nil object"}));
    EXPECT_FALSE(g_game.getLocalPlayer()->getInventoryItem(3));

    // Slot 16 is refused by the player; the message itself was read whole.
    for (const Bytes& body : {Bytes{0x78, 16, StatusPlainItem & 0xFF, StatusPlainItem >> 8}, Bytes{0x79, 16}}) {
        SCOPED_TRACE(fmt::format("opcode 0x{:02X}", body[0]));
        // So that the "invalid slot" line found below was logged by this body and not by the one
        // before it.
        g_logger.clearHistory();
        EXPECT_EQ(feedMarked(protocol, body), marked({}));
        EXPECT_TRUE(logged("invalid slot"));
    }
}

// The event lists window, item, maximum length, text, writer and date. Where the client reads no
// date, its string is empty and the expected line ends in a space after the writer.
TEST_F(StatusMessagesTest, EditTextLayoutByVersionAndFeature)
{
    loadStatusItems();
    // Shared by all rows; the builder leaves out or adds fields to suit the profile, so the record
    // gives a date even where none is sent.
    gametest::EditTextRecord edit;
    edit.windowId = 0xFFFFFFFF;
    edit.itemId = StatusPlainItem;
    edit.maxLength = 512;
    edit.text = "a letter";
    edit.writer = "aya";
    edit.date = "18.12.2026";
    struct Case
    {
        Profile profile;
        std::string expected;
    };
    // The 101 in the events is the item id, while the one in the second row's profile is the
    // feature of the same number. Both forms of the id have to give the same event, so a wrong
    // choice between them shows through shifted fields and not through a different id.
    const std::vector<Case> cases = {
        // Below 1010 without feature 101 the id is a plain word.
        {{1000, 1000, {}}, "onEditText 4294967295 101 512 a letter aya "},
        {{1000, 1000, {101}}, "onEditText 4294967295 101 512 a letter aya "},
        {{1010, 1010, {}}, "onEditText 4294967295 101 512 a letter aya "},
        {{1100, 1100, {51}}, "onEditText 4294967295 101 512 a letter aya 18.12.2026"},
        // From 1281 a byte stands before the date.
        {{1281, 1281, {}}, "onEditText 4294967295 101 512 a letter aya "},
        {{1281, 1281, {51}}, "onEditText 4294967295 101 512 a letter aya 18.12.2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("client {} features {}", c.profile.clientVersion, fmt::join(c.profile.features, ",")));
        const auto protocol = session(c.profile);
        EXPECT_EQ(feedMarked(protocol, gametest::msg::editText(m_profile, edit)), marked({c.expected}));
        endSession(protocol);
    }

    // An item form needs a known item; the plain word does not.
    gametest::EditTextRecord unknown = edit;
    unknown.itemId = 999;
    {
        const auto protocol = session(Profile{1000, 1000, {}});
        EXPECT_EQ(feedMarked(protocol, gametest::msg::editText(m_profile, unknown)),
                  marked({"onEditText 4294967295 999 512 a letter aya "}));
        endSession(protocol);
    }
    const auto protocol = session(Profile{1100, 1100, {}});
    g_logger.clearHistory();
    // The item can't be created from an unknown id, so the message is given up: no event is raised
    // and the marker behind it isn't read either. The check after it shows that the next network
    // message is read again.
    EXPECT_EQ(feedMarked(protocol, gametest::msg::editText(m_profile, unknown)), Strings{});
    EXPECT_TRUE(logged("unable to create item with invalid id 999"));
    EXPECT_EQ(feedMarked(protocol, Bytes{}), marked({}));
}

// The message holds the door first and the window id after it, while the Lua event has them the
// other way round: door 3 and window 0xFFFFFFFF are reported as "4294967295 3". An empty text
// leaves the trailing space in the second event.
TEST_F(StatusMessagesTest, EditListGivesTheWindowBeforeTheDoor)
{
    const auto protocol = session(Profile{1100, 1100, {}});
    EXPECT_EQ(feedMarked(protocol, gametest::msg::editList(3, 0xFFFFFFFF, "aya, bo")),
              marked({"onEditList 4294967295 3 aya, bo"}));
    EXPECT_EQ(feedMarked(protocol, gametest::msg::editList(255, 0, "")), marked({"onEditList 0 255 "}));
}

TEST_F(StatusMessagesTest, NpcChatWindowOpensWithKindZeroAndClosesOtherwise)
{
    const auto protocol = session(Profile{1100, 1100, {}});
    struct Case
    {
        Bytes body;
        std::string expected;
    };
    // The ids and the button numbers are at the top of their ranges to show unsigned reads:
    // 0x80000000 has to arrive as 2147483648. With nothing in the window Lua still gets two empty
    // lists, so the recorder can loop over the buttons without a check.
    const std::vector<Case> cases = {
        {gametest::msg::npcChatWindow({1, 0x80000000}, {{1, "Yes"}, {255, "Bye"}}),
         "onNpcChatWindow {1,2147483648} {1:Yes,255:Bye}"},
        {gametest::msg::npcChatWindow({}, {}), "onNpcChatWindow {} {}"},
        // Any other kind is two bytes with the opcode.
        {{0x1C, 1}, "onNpcChatWindowClose"},
        {{0x1C, 255}, "onNpcChatWindowClose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(feedMarked(protocol, c.body), marked({c.expected}));
    }
}

TEST_F(StatusMessagesTest, ChannelEventsKeepTheNameAsSent)
{
    // Name formatting is on: the channel event still gives the name as sent.
    const auto protocol = session(Profile{1100, 1100, {22}});
    EXPECT_EQ(feedMarked(protocol, gametest::msg::channelEvent(5, "john doe", 2)),
              marked({"onChannelEvent 5 john doe 2"}));
    // An empty name leaves two spaces in a row between the channel and the event type; both
    // numbers are the largest their fields hold.
    EXPECT_EQ(feedMarked(protocol, gametest::msg::channelEvent(0xFFFF, "", 255)),
              marked({"onChannelEvent 65535  255"}));
}

TEST_F(StatusMessagesTest, RuleViolationsByClientVersion)
{
    // Built once here because the table uses cancel for two clients. putString() writes the length
    // in front of the text, so the body carries its own end.
    Bytes remove{0xAF};
    gametest::putString(remove, "jane doe");
    Bytes cancel{0xB0};
    gametest::putString(cancel, "joe");
    struct Case
    {
        uint16_t client;
        Bytes body;
        std::string expected; // empty: nothing raised
    };
    // The channel id is a little-endian word: 0x02 0x01 is 0x0102, which is 258. In the
    // sixteen-byte record the first two bytes would make a string length of 0x0201, or 513, so
    // reading it the old way would run past the end. Client 1309 is the last version at which 0xB1
    // is still the lock.
    const std::vector<Case> cases = {
        {1100, {0xAE, 0x02, 0x01}, "onRuleViolationChannel 258"},
        {1100, remove, "onRuleViolationRemove jane doe"},
        {1100, cancel, "onRuleViolationCancel joe"},
        {1100, {0xB1}, "onRuleViolationLock"},
        // From 1200 the remove opcode is a sixteen-byte record that is skipped.
        {1200, Bytes{0xAF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, ""},
        {1200, cancel, "onRuleViolationCancel joe"},
        {1309, {0xB1}, "onRuleViolationLock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("client {} opcode 0x{:02X}", c.client, c.body[0]));
        // Name formatting is on: the names stay as sent.
        const auto protocol = session(Profile{c.client, c.client, {22}});
        EXPECT_EQ(feedMarked(protocol, c.body), marked(c.expected.empty() ? Strings{} : Strings{c.expected}));
        endSession(protocol);
    }

    // From 1310 the opcode is the highscores message, so a lone opcode is a message cut short.
    const auto protocol = session(Profile{1310, 1310, {}});
    // The marker's bytes are swallowed as the beginning of the highscores fields, so its event is
    // missing too.
    EXPECT_EQ(feedMarked(protocol, Bytes{0xB1}), Strings{});
    EXPECT_TRUE(logged("InputMessage eof reached"));
}

TEST_F(StatusMessagesTest, TalkInModeFortySevenSkipsFourBytesAndHasNoPlace)
{
    // Code 9 is mode 47 at protocol 850; mode 47 has no code from protocol 861 on.
    const auto protocol = session(Profile{850, 850, {}});
    // The extra value is four bytes that must be skipped before the text. It appears nowhere in
    // the event; if it weren't skipped, its bytes would be taken as the length and start of the
    // text. The event ends in nil because this mode carries no position.
    gametest::TalkLine line;
    line.name = "gm";
    line.code = 9;
    line.extra = 0x01020304;
    line.text = "broadcast";
    EXPECT_EQ(feedMarked(protocol, gametest::msg::talk(m_profile, line)), marked({"onTalk gm 0 47 broadcast 0 nil"}));
}

TEST_F(StatusMessagesTest, FreeCapacityIsInHundredthsFromClient773)
{
    struct Case
    {
        uint16_t client;
        uint32_t expected;
    };
    // 772 and 773 stand on both sides of the change. The same 12345 is kept as it is at 772 and
    // divided by 100 from 773 on, where 123.45 is cut to 123.
    for (const Case& c : {Case{772, 12345}, Case{773, 123}, Case{800, 123}}) {
        SCOPED_TRACE(c.client);
        const auto protocol = session(Profile{c.client, c.client, {}});
        gametest::PlayerStatsRecord stats;
        stats.freeCapacity = 12345;
        // The return value isn't used, as the stats raise various events this test doesn't care
        // about. It is enough that the last one is the marker's, which shows that the layout was
        // read to its end.
        feedMarked(protocol, gametest::msg::playerStats(m_profile, stats));
        EXPECT_EQ(g_game.getLocalPlayer()->getFreeCapacity(), c.expected);
        EXPECT_EQ(events().back(), StatusMarkerEvent);
        endSession(protocol);
    }
}

TEST_F(StatusMessagesTest, SmallStatusMessagesReachTheirReceivers)
{
    // Feature 68: the server reports unjustified points.
    const auto protocol = session(Profile{1100, 1100, {68}});
    Bytes resting{0xA9, 1, 0};
    gametest::putString(resting, "Resting Area");
    struct Case
    {
        Bytes body;
        Strings expected;
    };
    // The bodies are written by hand, opcode first. The seven bytes of 0xB7 are 1 to 7, so the
    // expected list also fixes their order.
    const std::vector<Case> cases = {
        {{0x1B}, {"onMultiOfflineTrainingDialog"}},
        {resting, {"onRestingAreaState 1 0 Resting Area"}},
        {{0xB7, 1, 2, 3, 4, 5, 6, 7}, {"onUnjustifiedPointsChange [1 2 3 4 5 6 7]"}},
        {{0xB8, 3}, {"onOpenPvpSituationsChange 3"}},
        {{0xDC, 200}, {"onTutorialHint 200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("opcode 0x{:02X}", c.body[0]));
        const Strings heard = feedMarked(protocol, c.body);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard, marked(c.expected));
    }
    // The open PvP situations outlive the game; later tests start from none.
    g_game.setOpenPvpSituations(0);
}

TEST_F(StatusMessagesTest, PlayerStateWidthByVersionAndFeature)
{
    struct Case
    {
        Profile profile;
        Bytes body;
        std::string expected;
    };
    // The states are one byte by default, two with feature 48, four from client 1281 and eight
    // from 1405. Each width is tested with a bit a narrower read would miss or misplace: 0x01 0x80
    // is 0x8001, or 32769, and a 1 in the fifth byte is 4294967296. The row for client 1280 has
    // feature 108 but no extra byte, which fixes the lower end of that rule.
    const std::vector<Case> cases = {
        {{1100, 1100, {}}, {0xA2, 0x81}, "onStatesChange 129 0"},
        {{1100, 1100, {48}}, {0xA2, 0x01, 0x80}, "onStatesChange 32769 0"},
        {{1281, 1281, {}}, {0xA2, 0x00, 0x00, 0x00, 0x80}, "onStatesChange 2147483648 0"},
        // Feature 108's byte follows the states from client 1281 on, whatever their width.
        {{1281, 1281, {108}}, {0xA2, 0x04, 0x00, 0x00, 0x00, 0x09}, "onStatesChange 4 0"},
        {{1404, 1404, {108}}, {0xA2, 0x08, 0x00, 0x00, 0x00, 0x09}, "onStatesChange 8 0"},
        {{1280, 1280, {48, 108}}, {0xA2, 0x10, 0x00}, "onStatesChange 16 0"},
        {{1405, 1405, {}}, {0xA2, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, "onStatesChange 4294967296 0"},
        {{1405, 1405, {108}}, {0xA2, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09}, "onStatesChange 2 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto protocol = session(c.profile);
        EXPECT_EQ(feedMarked(protocol, c.body), marked({c.expected}));
        endSession(protocol);
    }
}

TEST_F(StatusMessagesTest, PlayerInfoLayoutByVersionAndFeature)
{
    struct Case
    {
        Profile profile;
        std::vector<uint16_t> spells;
        // Empty where no onSpellsChange is expected, as for the empty spell list in the last row.
        // In the other rows the second pair of braces is the list before this message, empty after
        // a fresh login.
        std::string spellsHeard;
    };
    const std::vector<Case> cases = {
        {{1100, 1100, {}}, {1, 200}, "onSpellsChange {1,200} {}"},
        // Features 57 and 82 add a word and a byte around the vocation; 91 widens the spell ids.
        {{1100, 1100, {57, 82, 91}}, {1, 0x1234}, "onSpellsChange {1,4660} {}"},
        {{1281, 1281, {91}}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("client {} features {}", c.profile.clientVersion, fmt::join(c.profile.features, ",")));
        const auto protocol = session(c.profile);
        Strings expected{"onPremiumChange true"};
        if (!c.spellsHeard.empty())
            expected.push_back(c.spellsHeard);
        EXPECT_EQ(feedMarked(protocol, gametest::msg::playerInfo(m_profile, true, 7, c.spells)), marked(expected));
        // The vocation has no event in the expected list, so it is read back from the player; with
        // features 57 and 82 this also shows that the fields around it were skipped correctly.
        EXPECT_EQ(g_game.getLocalPlayer()->getPlayerVocation(), 7);
        endSession(protocol);
    }
}

TEST_F(StatusMessagesTest, TextMessageModesReadTheirFields)
{
    const auto protocol = session(Profile{1100, 1100, {}});
    // Server codes at protocol 1100: modes 10 to 18 are one up, 19 to 42 two up.
    struct Case
    {
        Bytes body;
        std::string expected;
        Strings shown;
    };
    // Builds a message for the codes that have a word between the code and the text. The word
    // 0x1234 doesn't appear in the event, so a code that failed to skip it would read 0x1234 as
    // the length of the text.
    const auto withWord = [](uint8_t code) {
        Bytes out{0xB4, code, 0x34, 0x12};
        gametest::putString(out, "t");
        return out;
    };
    // The first number is the server's code and the event shows the mode it is translated to, for
    // example 24 becomes 22. The last column lists the numbers shown on the map as value@x,y,z. A
    // zero is left out for code 27 but shown for code 43, and code 24 shows both of its values at
    // the same position.
    const std::vector<Case> cases = {
        {gametest::msg::textMessageNumbers(24, {10, 10, 7}, {{5, 180}, {7, 210}}, "t"),
         "onTextMessage 22 t",
         {"5@10,10,7", "7@10,10,7"}},
        {gametest::msg::textMessageNumbers(27, {11, 10, 7}, {{0, 180}, {0, 210}}, "t"), "onTextMessage 25 t", {}},
        {gametest::msg::textMessageNumbers(28, {12, 10, 7}, {{9, 30}}, "t"), "onTextMessage 26 t", {"9@12,10,7"}},
        {gametest::msg::textMessageNumbers(43, {13, 10, 7}, {{0, 30}}, "t"), "onTextMessage 41 t", {"0@13,10,7"}},
        {gametest::msg::textMessageNumbers(29, {14, 10, 7}, {{0xFFFFFFFF, 30}}, "t"),
         "onTextMessage 27 t",
         {"4294967295@14,10,7"}},
        {withWord(6), "onTextMessage 6 t", {}},
        {withWord(34), "onTextMessage 32 t", {}},
        {withWord(35), "onTextMessage 33 t", {}},
        {gametest::msg::textMessage(22, "t"), "onTextMessage 20 t", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // shownTexts() keeps growing over the session, so its length is taken before the message
        // and only the texts added after it are compared.
        const size_t before = shownTexts().size();
        EXPECT_EQ(feedMarked(protocol, c.body), marked({c.expected}));
        const Strings all = shownTexts();
        EXPECT_EQ(Strings(all.begin() + std::ptrdiff_t(before), all.end()), c.shown);
    }
}

TEST_F(StatusMessagesTest, ChannelWindowsOpenAndClose)
{
    // Feature 11 adds the joined and invited players; feature 22 formats the private name only.
    const auto protocol = session(Profile{1100, 1100, {11, 22}});
    // A player's own channel has the same layout as an ordinary one, so the body is built as that
    // and its opcode replaced by 0xB2.
    Bytes own = gametest::msg::openChannel(m_profile, 9, "aya's channel");
    own[0] = 0xB2;
    struct Case
    {
        Bytes body;
        std::string expected;
    };
    // With name formatting on, "jane roe" becomes "Jane Roe", while "help desk" and "aya's
    // channel" keep their lower case because they are channel names.
    const std::vector<Case> cases = {
        {gametest::msg::openChannel(m_profile, 5, "help desk"), "onOpenChannel 5 help desk"},
        {own, "onOpenOwnPrivateChannel 9 aya's channel"},
        {gametest::msg::openPrivateChannel("jane roe"), "onOpenPrivateChannel Jane Roe"},
        {Bytes{0xB3, 0xFF, 0xFF}, "onCloseChannel 65535"},
        {gametest::msg::channelList({}), "onChannelList {}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(feedMarked(protocol, c.body), marked({c.expected}));
    }
}

TEST_F(StatusMessagesTest, VipGroupsAndStatesByFeature)
{
    {
        // Feature 96: groups on entries and the group list; feature 35 absent: a state is 1.
        const auto protocol = session(Profile{1100, 1100, {96}});
        gametest::VipRecord vip;
        vip.id = 42;
        vip.name = "jane";
        vip.status = 2;
        vip.groups = {1, 3};
        // The opcode, the number of groups, then for each an id, a name and a flag; the byte after
        // the last group is the event's second argument. The groups have ids 1 and 3, which differ
        // from their places in the list, so an index used as an id would show.
        Bytes groups{0xD4, 2, 1};
        gametest::putString(groups, "Friends");
        groups.push_back(1);
        groups.push_back(3);
        gametest::putString(groups, "Enemies");
        groups.push_back(0);
        groups.push_back(5);
        // The entry has to be added before its state changes: the state event that follows takes
        // the groups {1,3} from it. The two spaces after the status stand around an empty
        // description.
        EXPECT_EQ(feedMarked(protocol, gametest::msg::vipAdd(m_profile, vip)),
                  marked({"onAddVip 42 jane 2  0 false {1,3}"}));
        // The state is sent as 0 but reported as 1, as the session is without feature 35.
        EXPECT_EQ(feedMarked(protocol, gametest::msg::vipState(m_profile, 42, 0)),
                  marked({"onVipStateChange 42 1 {1,3}"}));
        EXPECT_EQ(feedMarked(protocol, groups), marked({"onVipGroupChange {1/Friends/true,3/Enemies/false} 5"}));
        // A state for an unknown player makes its entry.
        EXPECT_EQ(feedMarked(protocol, gametest::msg::vipState(m_profile, 43, 0)),
                  marked({"onVipStateChange 43 1 {}"}));
        EXPECT_EQ(g_game.getVips().count(43), 1u);
        endSession(protocol);
    }
    const auto protocol = session(Profile{1100, 1100, {35}});
    // With feature 35 the state is read from the message, so the 3 arrives unchanged. The player
    // has no entry yet, hence the empty list of groups.
    EXPECT_EQ(feedMarked(protocol, gametest::msg::vipState(m_profile, 7, 3)), marked({"onVipStateChange 7 3 {}"}));
}

// What the VIP list keeps is bounded: 1000 players, names and descriptions of 255 bytes cut
// where no character is split. Past that, new players are neither kept nor announced, and a
// state for one of them is announced without making an entry.
TEST_F(StatusMessagesTest, TheVipListIsBounded)
{
    const auto protocol = session(Profile{1100, 1100, {35, 52}});
    // Each character is two bytes, which makes 20000 bytes in all. The limit of 255 falls in the
    // middle of the 128th character, so the text has to end at 254 bytes, after 127 whole ones.
    // The name is made of single bytes and is cut at exactly 255.
    std::string twoByteText;
    for (int i = 0; i < 10000; ++i)
        twoByteText += "\xC3\xA9";
    gametest::VipRecord vip;
    vip.id = 1;
    vip.name = std::string(20000, 'n');
    vip.description = twoByteText;
    const std::string name(255, 'n');
    const std::string description = twoByteText.substr(0, 254);
    EXPECT_EQ(feedMarked(protocol, gametest::msg::vipAdd(m_profile, vip)),
              marked({fmt::format("onAddVip 1 {} 0 {} 0 false {{}}", name, description)}));
    ASSERT_EQ(g_game.getVips().count(1), 1u);
    // The stored entry is checked besides the event, since a cut applied only to what Lua sees
    // would leave the long strings in memory. Element 0 is the name, 1 the state and 2 the
    // description.
    EXPECT_EQ(std::get<0>(g_game.getVips().at(1)), name);
    EXPECT_EQ(std::get<2>(g_game.getVips().at(1)), description);

    // Ids 2 to 1100, a hundred a message: those past the thousandth are dropped.
    g_logger.clearHistory();
    int added = 0;
    // The batches start at 2, 102 and so on up to 1002; the last one ends at 1100 and holds 99
    // players. The limit is crossed inside the tenth batch, after id 1000, so that message
    // contains both accepted and refused players.
    for (uint32_t first = 2; first <= 1100; first += 100) {
        Bytes adds;
        for (uint32_t id = first; id < first + 100 && id <= 1100; ++id)
            adds = gametest::cat(
                {adds, gametest::msg::vipAdd(m_profile, {id, fmt::format("p{}", id), "", 0, false, 1, {}})});
        // Adds one for each announced player; the marker's event that ends each batch doesn't
        // match the prefix and isn't counted.
        for (const std::string& event : feedMarked(protocol, adds))
            added += event.starts_with("onAddVip ");
    }
    // Player 1 was there already, so ids 2 to 1000 fill the list: 999 announcements for 1000
    // entries.
    EXPECT_EQ(added, 999);
    EXPECT_EQ(g_game.getVips().size(), 1000u);
    EXPECT_EQ(g_game.getVips().count(1000), 1u);
    EXPECT_EQ(g_game.getVips().count(1001), 0u);
    // Player 1001 is the first one refused and has to be named in the log. A hundred players are
    // refused in all, but the log lines about them are held to BURST, so a server can't flood the
    // log this way.
    EXPECT_GE(loggedCount("player 1001 is not kept"), 1);
    EXPECT_LE(loggedCount("is not kept"), ProtocolErrorLog::BURST);

    // A full list still takes what it holds.
    EXPECT_EQ(feedMarked(protocol, gametest::msg::vipAdd(m_profile, {5, "five", "", 0, false, 1, {}})),
              marked({"onAddVip 5 five 1  0 false {}"}));
    // Player 1 is in the full list, so its state is both announced and stored; player 5000 below
    // isn't, and the list keeps its size.
    EXPECT_EQ(feedMarked(protocol, gametest::msg::vipState(m_profile, 1, 2)), marked({"onVipStateChange 1 2 {}"}));
    EXPECT_EQ(std::get<1>(g_game.getVips().at(1)), 2u);
    EXPECT_EQ(feedMarked(protocol, gametest::msg::vipState(m_profile, 5000, 2)),
              marked({"onVipStateChange 5000 2 {}"}));
    EXPECT_EQ(g_game.getVips().count(5000), 0u);
    EXPECT_EQ(g_game.getVips().size(), 1000u);
}

// Each sample is cut at every possible length and must end in a logged end of message, without a
// partial event and without harm to the connection. The second half does the same with counts that
// promise more entries than the body holds.
TEST_F(StatusMessagesTest, TruncatedAndOversizedStatusMessagesEndInEof)
{
    loadStatusItems();
    // These features put the optional fields into the bodies, such as the sequence of the
    // cancelled attack, the penalty and the date, so that cuts inside them are covered as well.
    const Profile profile{1332, 1332, {4, 22, 32, 51, 70, 91, 92}};
    const auto protocol = session(profile);
    gametest::BlessDialogRecord bless{1, {{1, 1, 1}}, std::vector<uint8_t>(9, 1), {{5, 1, "log"}}};
    gametest::EditTextRecord edit;
    edit.itemId = StatusPlainItem;
    edit.text = "t";
    edit.writer = "w";
    edit.date = "d";
    Bytes remove{0xAF};
    gametest::putString(remove, "r");
    Bytes cancel{0xB0};
    gametest::putString(cancel, "c");
    struct Whole
    {
        Bytes body;
        bool appliesAsRead = false; // each value is handed on as soon as it is read
    };
    // Only the coin balance is marked as applied while it is read: a cut after its second value
    // may already have reported the first two. The other handlers must read their whole message
    // before they raise anything.
    const std::vector<Whole> messages = {
        {gametest::msg::coinBalance({1, 2, 3, 4}), true},
        {gametest::msg::blessDialog(bless)},
        {Bytes{0x9C, 1, 0, 1}},
        {gametest::msg::cancelAttack(profile, 5)},
        {gametest::msg::spellCooldown(profile, 300, 1000)},
        {gametest::msg::spellGroupCooldown(1, 1000)},
        {gametest::msg::multiUseCooldown(1000)},
        {gametest::msg::resourceBalance(31, 5)},
        {gametest::msg::resourceBalance(34, 5)},
        {gametest::msg::death(profile, 0, 10)},
        {gametest::msg::passiveData(1, 2, true)},
        {Bytes{0x5E, 0, 1, 9, 9}},
        {gametest::msg::itemPrices(profile, {{StatusTieredItem, uint8_t(1), 5}, {StatusPlainItem, std::nullopt, 6}})},
        {gametest::msg::editText(profile, edit)},
        {gametest::msg::editList(1, 2, "l")},
        {gametest::msg::npcChatWindow({1}, {{1, "b"}})},
        {gametest::msg::channelEvent(1, "n", 2)},
        {Bytes{0xAE, 1, 0}},
        {remove},
        {cancel},
        {Bytes{0xA9, 1, 2, 1, 0, 'r'}},
        {Bytes{0xDC, 1}},
    };
    for (const auto& [whole, appliesAsRead] : messages) {
        g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
        // Length 1 is the bare opcode, and the whole message is left out because it would be read
        // without an error.
        for (size_t length = 1; length < whole.size(); ++length) {
            g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
            SCOPED_TRACE(fmt::format("opcode 0x{:02X} cut to {} of {}", whole[0], length, whole.size()));
            g_logger.clearHistory();
            clearEvents();
            // Sent without the marker, whose bytes would otherwise stand in for the ones cut off
            // and let the handler read on.
            feed(protocol, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
            if (!appliesAsRead) {
                EXPECT_EQ(events(), Strings{});
            }
            EXPECT_TRUE(logged("InputMessage eof reached"));
            // The cut message must not leave anything behind that disturbs the next network
            // message.
            EXPECT_EQ(feedMarked(protocol, Bytes{}), marked({}));
        }
    }

    // Counts larger than the message.
    const std::vector<Bytes> oversized = {
        Bytes{0x9B, 2, 1, 0, 1, 0}, // two bless entries, one there
        gametest::cat({Bytes{0x9B, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 200}, Bytes{1, 0, 0, 0, 1, 0, 0}}), // 200 logs
        Bytes{0xCD, 0xFF, 0xFF, StatusPlainItem, 0, 1, 0, 0, 0, 0, 0, 0, 0}, // 65535 prices, one there
        Bytes{0x1C, 0, 0, 100, 1, 0, 0},                                     // 100 buttons, a short one
    };
    for (const Bytes& body : oversized) {
        g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
        SCOPED_TRACE(fmt::format("oversized 0x{:02X}", body[0]));
        g_logger.clearHistory();
        clearEvents();
        // Also sent without the marker, since its bytes could be taken for part of a promised
        // entry.
        feed(protocol, body);
        EXPECT_EQ(events(), Strings{});
        EXPECT_TRUE(logged("InputMessage eof reached"));
        EXPECT_EQ(feedMarked(protocol, Bytes{}), marked({}));
    }
    // Neither the cut nor the oversized messages may close the session; it is the same one from
    // the first sample to here.
    EXPECT_TRUE(protocol->isConnected());
}

} // namespace protocolgamestatus_test
