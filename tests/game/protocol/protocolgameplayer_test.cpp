// The messages about the local player and the chat traffic, fed through a logged-in session's
// dispatcher: talk lines and text messages with their floating numbers, the statistics order
// and events, the inventory list's counts and its limit, player modes, modal dialogs, VIP
// entries, and truncated or oversized messages.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "game/protocol/protocolerrorlog.h"
#include "game/protocol/playermessagesenv.h"
#include "game/things/thingtypemanager.h"
#include "net/inputmessage.h"
#include "support/game_player_builders.h"
#include "support/game_testserver.h"
#include "support/game_world_builders.h"
#include "support/resourcescope.h"
#include "support/thingtype_writer.h"
#include "util/crypt.h"

namespace protocolgameplayer_test {

using gametest::Bytes;
using gametest::Profile;
using gametest::WirePosition;
using Strings = std::vector<std::string>;
using playermessages::PlayerMessagesTest;

// The 22 in the list decides how names come out: with it "john doe" is reported as "John Doe",
// while the session in SpeakerNamesStayAsSentWithoutNameFormatting leaves it out and gets the name
// unchanged.
Profile talkProfile() { return Profile{1100, 1100, {22, 45, 46}}; }

// A talk line heard after an earlier line that failed: the dispatcher went on.
gametest::TalkLine plainTalk(uint8_t code, std::string text)
{
    // The position set here suits code 1. A test that sends a line with no position, such as codes
    // 5 and 7, has to reset it first, as the next test does.
    gametest::TalkLine line;
    line.statement = 1;
    line.name = "john doe";
    line.level = 50;
    line.code = code;
    line.position = WirePosition{100, 100, 7};
    line.text = std::move(text);
    return line;
}

TEST_F(PlayerMessagesTest, TalkLinesCarryTheirModeFieldsAndCapitalisedSpeaker)
{
    const auto protocol = session(talkProfile());
    // The event text reads as speaker, level, mode, message, channel id and position. The
    // statement number is not part of it, so the 1 after the level is the mode and not
    // line.statement.
    feed(protocol, gametest::msg::talk(m_profile, plainTalk(1, "hi")));
    EXPECT_EQ(events(), (Strings{"onTalk John Doe 50 1 hi 0 (100,100,7)"}));

    struct Case
    {
        uint8_t code;
        std::optional<uint16_t> channel;
        std::string expected;
    };
    // Code 7 is mode 7 (a channel line), 5 a private line with nothing more.
    for (const Case& c : {Case{7, uint16_t(9), "onTalk John Doe 50 7 x 9 nil"},
                          Case{5, std::nullopt, "onTalk John Doe 50 5 x 0 nil"}}) {
        SCOPED_TRACE(c.code);
        // Events pile up across feeds, so each case starts from an empty list; otherwise the first
        // case's line would still be there when the second is compared.
        clearEvents();
        gametest::TalkLine line = plainTalk(c.code, "x");
        // With no position the event ends in nil, and with no channel it shows 0, so code 7 yields
        // "9 nil" and code 5 yields "0 nil".
        line.position.reset();
        line.channel = c.channel;
        feed(protocol, gametest::msg::talk(m_profile, line));
        EXPECT_EQ(events(), Strings{c.expected});
    }
}

TEST_F(PlayerMessagesTest, SpeakerNamesStayAsSentWithoutNameFormatting)
{
    const auto protocol = session(Profile{1100, 1100, {45, 46}});
    feed(protocol, gametest::msg::talk(m_profile, plainTalk(1, "hi")));
    EXPECT_EQ(events(), (Strings{"onTalk john doe 50 1 hi 0 (100,100,7)"}));
}

TEST_F(PlayerMessagesTest, StatementZeroNeverCarriesTheExtraByteFromClient1281)
{
    const auto protocol = session(Profile{1281, 1281, {45, 46}});
    // Both lines differ only in their statement number and must give the same event. If the parser
    // expected the extra byte after statement 0 as well, each later field of the first line would
    // be read one byte out of step and the name would be garbled.
    gametest::TalkLine line = plainTalk(1, "hey");
    line.statement = 0;
    feed(protocol, gametest::msg::talk(m_profile, line));
    line.statement = 7;
    feed(protocol, gametest::msg::talk(m_profile, line));
    EXPECT_EQ(events(), (Strings{"onTalk john doe 50 1 hey 0 (100,100,7)", "onTalk john doe 50 1 hey 0 (100,100,7)"}));
}

TEST_F(PlayerMessagesTest, UnknownTalkModesThrowAndTheNextMessageApplies)
{
    const auto protocol = session(talkProfile());
    // Code 0 is mode 0, which no talk line has; 255 has no mode at all.
    for (const uint8_t code : {uint8_t(0), uint8_t(255)}) {
        SCOPED_TRACE(code);
        clearEvents();
        g_logger.clearHistory();
        const Bytes bad = gametest::msg::talk(m_profile, plainTalk(code, "lost"));
        // A good line follows the bad one in the same network message. Only "next", fed
        // separately, shows up in the events below, which proves that the failure discards the
        // rest of its own network message but nothing after it.
        feed(protocol, gametest::cat({bad, gametest::msg::talk(m_profile, plainTalk(1, "same message"))}));
        EXPECT_TRUE(logged(fmt::format("ProtocolGame::parseTalk: unknown message mode {}", code)));
        feed(protocol, gametest::msg::talk(m_profile, plainTalk(1, "next")));
        EXPECT_EQ(events(), (Strings{"onTalk John Doe 50 1 next 0 (100,100,7)"}));
    }
}

TEST_F(PlayerMessagesTest, TextMessagesShowTheirNumbersBeforeTheEvent)
{
    const auto protocol = session(talkProfile());
    std::vector<std::string> shownAtEvent;
    // Code 23 is mode 21 at protocol 1100: two values, of which only the non-zero shows.
    feed(protocol, gametest::msg::textMessageNumbers(23, {100, 100, 7}, {{0, 180}, {15, 210}}, "You lose 15."));
    EXPECT_EQ(events(), (Strings{"onTextMessage 21 You lose 15."}));
    EXPECT_EQ(shownTexts(), (Strings{"15@100,100,7"}));

    // Code 25 is mode 23: one value, zero included.
    clearEvents();
    feed(protocol, gametest::msg::textMessageNumbers(25, {101, 100, 7}, {{0, 30}}, "heal"));
    EXPECT_EQ(events(), (Strings{"onTextMessage 23 heal"}));
    // clearEvents leaves the shown texts alone, so this list still begins with the 15 from the
    // first message. A further numbered message in this test has to be added to the end of the
    // list.
    EXPECT_EQ(shownTexts(), (Strings{"15@100,100,7", "0@101,100,7"}));

    // Code 33 is mode 31: a discarded word, then the (empty) text.
    clearEvents();
    // 0xB4 is the opcode and 33 the code; 0x11 0x22 is the discarded word, and the last two bytes
    // are a text length of zero. The expected event therefore ends in a space with nothing behind
    // it.
    feed(protocol, Bytes{0xB4, 33, 0x11, 0x22, 0x00, 0x00});
    EXPECT_EQ(events(), (Strings{"onTextMessage 31 "}));
}

TEST_F(PlayerMessagesTest, ExperienceTextsReadAWideValueFromClient1332)
{
    struct Case
    {
        uint16_t client;
        bool wide;
    };
    // The protocol version stays at 1100 in both cases so that code 26 keeps its mode, and only
    // the client version changes the width. Both numbers fit an unsigned 32-bit value but not a
    // signed one, whose top is 2147483647. A parser that read the wrong width would lose step and
    // not find the text "exp".
    for (const Case& c : {Case{1100, false}, Case{1332, true}}) {
        SCOPED_TRACE(c.client);
        const auto protocol = session(Profile{c.client, 1100, {}});
        // Code 26 is mode 24 at protocol 1100.
        feed(protocol, gametest::msg::textMessageNumbers(26, {100, 100, 7}, {{4000000000ull + (c.wide ? 1 : 0), 215}},
                                                         "exp", c.wide));
        EXPECT_EQ(events(), (Strings{"onTextMessage 24 exp"}));
        const Strings shown = shownTexts();
        ASSERT_FALSE(shown.empty());
        // Only the newest text is compared, so the check does not depend on whether texts from an
        // earlier pass are still around. The ASSERT above it is needed because back() on an empty
        // vector is undefined.
        EXPECT_EQ(shown.back(), c.wide ? "4000000001@100,100,7" : "4000000000@100,100,7");
        // Each case opens its own session, so the old one is disconnected before the game is torn
        // down and set up again. Without the reset the second case would start from the state the
        // first one left.
        protocol->disconnect();
        g_game.terminate();
        g_game.init();
        g_map.clean();
    }
}

TEST_F(PlayerMessagesTest, UntranslatableTextCodesThrow)
{
    const auto protocol = session(talkProfile());
    // No mode has code 45 at protocol 1100.
    feed(protocol, gametest::cat({gametest::msg::textMessage(45, "lost"), gametest::msg::textMessage(1, "lost too")}));
    EXPECT_TRUE(logged("ProtocolGame::parseTextMessage: unknown message mode 45"));
    EXPECT_TRUE(events().empty());
    feed(protocol, gametest::msg::textMessage(1, "next"));
    EXPECT_EQ(events(), (Strings{"onTextMessage 1 next"}));
}

TEST_F(PlayerMessagesTest, StatisticsApplyInOrderAndRaiseEachChangeOnce)
{
    const auto protocol = session(Profile{1100, 1100, {6, 7, 8, 9, 10, 20, 28, 43, 78, 79}});
    gametest::PlayerStatsRecord s;
    s.health = 150;
    s.maxHealth = 200;
    // Capacities travel in hundredths: 12345 is reported as 123 and 40000 as 400. The value 12345
    // is chosen so that the lost fraction is covered too.
    s.freeCapacity = 12345;
    s.totalCapacity = 40000;
    // This is beyond the 32-bit limit of 4294967295. If the experience were cut to 32 bits, the
    // event would show 705032704 instead.
    s.experience = 5000000000ull;
    s.level = 300;
    s.levelPercent = 40;
    s.mana = 70;
    s.maxMana = 90;
    s.magicLevel = 12;
    s.baseMagicLevel = 10;
    s.magicLevelPercent = 5;
    s.soul = 100;
    s.stamina = 2520;
    s.baseSpeed = 220;
    s.regeneration = 30;
    s.training = 600;
    feed(protocol, gametest::msg::playerStats(m_profile, s));
    // The whole list is compared, so the order counts as much as the values: magic level comes
    // first, ahead of health, and level follows experience. Moving a setter in the parser changes
    // what listeners see and fails here.
    EXPECT_EQ(events(), (Strings{
                            "onMagicLevelChange 12 5 0 0",
                            "onBaseMagicLevelChange 10 0",
                            "onHealthChange 150 200 0 0",
                            "onFreeCapacityChange 123 0",
                            "onTotalCapacityChange 400 0",
                            "onExperienceChange 5000000000 0",
                            "onLevelChange 300 40 0 0",
                            "onManaChange 70 90 0 0",
                            "onStaminaChange 2520 0",
                            "onSoulChange 100 0",
                            "onBaseSpeedChange 220 0",
                            "onRegenerationChange 30 0",
                            "onOfflineTrainingChange 600 0",
                        }));

    // The same values again change nothing.
    clearEvents();
    feed(protocol, gametest::msg::playerStats(m_profile, s));
    EXPECT_TRUE(events().empty());
}

TEST_F(PlayerMessagesTest, FromClient1281StatisticsClearTotalCapacityAndSkillsSetBaseFirst)
{
    const auto protocol = session(Profile{1281, 1281, {6, 8, 28, 127}});
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    // A non-zero capacity is planted first, because a zero after the statistics would prove
    // nothing if the player had started at zero.
    player->setTotalCapacity(900);
    gametest::PlayerStatsRecord s;
    s.freeCapacity = 50000;
    s.experienceRates = {100, 50, 0, 150};
    feed(protocol, gametest::msg::playerStats(m_profile, s));
    EXPECT_EQ(player->getTotalCapacity(), 0u);

    clearEvents();
    gametest::PlayerSkillsRecord k;
    k.totalCapacity = 123400;
    k.baseCapacity = 100000;
    feed(protocol, gametest::msg::playerSkills(m_profile, k));
    Strings capacity;
    // Other events raised by the skills message are of no interest here; keeping only those with
    // "Capacity" in the name leaves the order of the two that matter.
    for (const std::string& e : events())
        if (e.find("Capacity") != std::string::npos)
            capacity.push_back(e);
    // The base has to be set before the total. The sent 100000 and 123400 become 1000 and 1234,
    // and the 0 at the end of the second event matches the total that the statistics message had
    // just cleared.
    EXPECT_EQ(capacity, (Strings{"onBaseCapacityChange 1000", "onTotalCapacityChange 1234 0"}));
    EXPECT_EQ(player->getTotalCapacity(), 1234u);
    EXPECT_TRUE(protocol->isConnected());
}

TEST_F(PlayerMessagesTest, ExperienceRateFromADecimalIsClampedToSixteenBits)
{
    struct Case
    {
        double value;
        uint16_t rate;
    };
    const auto protocol = session(Profile{1000, 1000, {66}});
    // The rate is the decimal times one hundred, held in sixteen bits. So 1.5 gives 150, 700.0
    // would give 70000 and is held at 65535, and -3.0 stops at 0 rather than wrapping round to a
    // large number.
    for (const Case& c : {Case{1.5, 150}, Case{700.0, 65535}, Case{1000000.0, 65535}, Case{-3.0, 0}}) {
        SCOPED_TRACE(c.value);
        gametest::PlayerStatsRecord s;
        s.experienceRate = c.value;
        feed(protocol, gametest::msg::playerStats(m_profile, s));
        EXPECT_FALSE(logged("exception"));
        EXPECT_EQ(g_game.getLocalPlayer()->getExperienceRates().at(0), c.rate);
    }
}

TEST_F(PlayerMessagesTest, PlayerModesWithoutFightKeepTheFightModeAndRaiseAllFour)
{
    const auto protocol = session(Profile{1100, 1100, {136}});
    // The starting fight mode is set to a value other than the one about to be sent, so that a
    // parser which wrongly took a fight mode from the message would be noticed. The clearEvents
    // after it drops whatever this set-up raises.
    g_game.processPlayerModes(Lmr::FightModeDefence, Lmr::ChaseModeStay, false, Lmr::PvpModePeaceful);
    clearEvents();
    feed(protocol, gametest::msg::playerModes(m_profile, 1, 1, 1, 2));
    EXPECT_EQ(g_game.getFightMode(), Lmr::FightModeDefence);
    // Fight mode is still reported, with the kept value 3, although the builder was handed 1. The
    // other three carry the values from the message.
    EXPECT_EQ(events(),
              (Strings{"onFightModeChange 3", "onChaseModeChange 1", "onSafeFightChange true", "onPVPModeChange 2"}));
}

TEST_F(PlayerMessagesTest, InventoryListDecodesVariableCountsAndSumsEqualKeys)
{
    const auto protocol = session(Profile{1500, 1500, {}});
    // The variable counts as raw bytes: 0x3F, 0x40 0x01, 0x7F 0xFF, 0x80 0x01 0x00 0x00.
    Bytes list{0xF5, 4, 0};
    // The top two bits of the first byte give the length and the rest is the number, high byte
    // first. 0x3F is 63 in one byte; 0x40 0x01 is 1 and 0x7F 0xFF is 16383 in two; 0x80 0x01 0x00
    // 0x00 is 65536 in four. The second shows that a small number in a longer form is accepted.
    for (const auto& [id, count] : std::vector<std::pair<uint8_t, Bytes>>{
             {1, {0x3F}}, {2, {0x40, 0x01}}, {3, {0x7F, 0xFF}}, {4, {0x80, 0x01, 0x00, 0x00}}}) {
        // Each entry is a two-byte id, low byte first, then one tier byte, then the variable
        // count. The 4, 0 after the opcode is the number of entries in the same byte order.
        list.insert(list.end(), {id, 0, 0});
        list.insert(list.end(), count.begin(), count.end());
    }
    feed(protocol, list);
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    EXPECT_EQ(player->getInventoryCount(1, 0), 63u);
    EXPECT_EQ(player->getInventoryCount(2, 0), 1u);
    EXPECT_EQ(player->getInventoryCount(3, 0), 16383u);
    EXPECT_EQ(player->getInventoryCount(4, 0), 65536u);
    EXPECT_EQ(events(), Strings{"updateInventoryItems"});

    // Equal keys add up and saturate; a tier on a type without classification is dropped.
    feed(protocol, gametest::msg::inventoryList(m_profile, {{7, 0, 0xFFFFF0}, {7, 3, 0xFFFFF0}, {7, 0, 5}}));
    // All three entries end up under tier 0, the middle one because its tier 3 is dropped, so the
    // sum is 16777200 + 16777200 + 5 = 33554405.
    EXPECT_EQ(player->getInventoryCount(7, 0), 2u * 0xFFFFF0 + 5);
    // 300 entries of 16777215 come to 5033164500, which is more than 32 bits hold. The first 256
    // still fit, with a sum of 4294967040, and the next one goes over; the total must then stay at
    // the maximum and not wrap.
    std::vector<gametest::InventoryEntry> many(300, gametest::InventoryEntry{8, 0, 0xFFFFFF});
    feed(protocol, gametest::msg::inventoryList(m_profile, many));
    EXPECT_EQ(player->getInventoryCount(8, 0), 0xFFFFFFFFu);
}

TEST_F(PlayerMessagesTest, InventoryListOverTheLimitDropsTheRestOfItsNetworkMessage)
{
    const auto protocol = session(Profile{1100, 1100, {45, 46}});
    const Bytes next = gametest::msg::talk(m_profile, plainTalk(1, "after"));
    std::vector<gametest::InventoryEntry> entries(10001, gametest::InventoryEntry{5, 0, 1});
    // The count alone, and the count with its entries: neither reaches the player, and what
    // follows in the same network message is not read as messages.
    for (const bool withEntries : {false, true}) {
        SCOPED_TRACE(withEntries);
        clearEvents();
        g_logger.clearHistory();
        // The last argument is the count written to the message, whatever the number of entries
        // given. With an empty list the message claims 10001 and holds none, so the limit has to
        // be checked on the count before any entry is read.
        const Bytes list = gametest::msg::inventoryList(
            m_profile, withEntries ? entries : std::vector<gametest::InventoryEntry>{}, 10001);
        feed(protocol, gametest::cat({list, next}));
        EXPECT_TRUE(
            logged("[game_actionBar][parsePlayerInventory]: inventory size 10001 exceeds maximum allowed 10000"));
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(g_game.getLocalPlayer()->getInventoryCount(5, 0), 0u);
        // The same talk line now arrives in a network message of its own and is handled, so the
        // refusal costs only the rest of the message that held the list.
        feed(protocol, next);
        EXPECT_EQ(events(), (Strings{"onTalk john doe 50 1 after 0 (100,100,7)"}));
    }
    // Exactly 10000 entries are read.
    entries.pop_back();
    feed(protocol, gametest::msg::inventoryList(m_profile, entries));
    EXPECT_EQ(g_game.getLocalPlayer()->getInventoryCount(5, 0), 10000u);
}

TEST_F(PlayerMessagesTest, ModalDialogButtonsSwapFromClient971)
{
    gametest::ModalDialogRecord d;
    d.id = 77;
    d.title = "Title";
    d.message = "Pick";
    d.buttons = {{"Ok", 1}, {"Cancel", 2}};
    d.choices = {{"Red", 4}};
    d.firstButton = 1;
    d.secondButton = 2;
    d.priority = true;
    struct Case
    {
        uint16_t client;
        std::string expected;
    };
    for (const Case& c : {Case{970, "onModalDialog 77 Title Pick {{1,Ok},{2,Cancel}} 1 2 {{4,Red}} true"},
                          Case{971, "onModalDialog 77 Title Pick {{1,Ok},{2,Cancel}} 2 1 {{4,Red}} true"}}) {
        SCOPED_TRACE(c.client);
        const auto protocol = session(Profile{c.client, 971, {}});
        // The builder takes no profile, so both clients get identical bytes. The difference in the
        // result, "1 2" for 970 and "2 1" for 971, therefore comes from the parser's client
        // version check alone.
        feed(protocol, gametest::msg::modalDialog(d));
        EXPECT_EQ(events(), Strings{c.expected});
        protocol->disconnect();
        g_game.terminate();
        g_game.init();
    }
}

TEST_F(PlayerMessagesTest, VipEntriesAreKeptAndGroupOpcodeWithoutGroupsMeansOffline)
{
    const auto protocol = session(Profile{1100, 1100, {22, 35, 52}});
    gametest::VipRecord vip;
    vip.id = 42;
    vip.name = "jane roe";
    vip.description = "friend";
    vip.icon = 3;
    vip.notify = true;
    vip.status = 1;
    feed(protocol, gametest::msg::vipAdd(m_profile, vip));
    feed(protocol, gametest::msg::vipState(m_profile, 42, 2));
    // Of the three messages only this one carries no status; the parser has to supply 0 for
    // offline. The {} that closes each event is the empty group list.
    feed(protocol, gametest::msg::vipLogout(42));
    EXPECT_EQ(events(), (Strings{"onAddVip 42 Jane Roe 1 friend 3 true {}", "onVipStateChange 42 2 {}",
                                 "onVipStateChange 42 0 {}"}));
    // Logging out changes the status but does not remove the entry. Its first field keeps the name
    // as formatted on arrival, and its second follows the latest status, from 1 through 2 to 0.
    ASSERT_EQ(g_game.getVips().count(42), 1u);
    EXPECT_EQ(std::get<0>(g_game.getVips().at(42)), "Jane Roe");
    EXPECT_EQ(std::get<1>(g_game.getVips().at(42)), 0u);
}

TEST_F(PlayerMessagesTest, CountsLargerThanTheMessageEndInEof)
{
    const auto protocol = session(Profile{1100, 1100, {45, 46}});
    const Bytes after = gametest::msg::talk(m_profile, plainTalk(1, "after"));
    const std::vector<Bytes> oversized = {
        gametest::msg::channelList({{1, "World"}, {2, "Trade"}}, 255),
        Bytes{0x9F, 0, 1, 0xFF, 0xFF, 1, 2},               // 65535 spells, two there
        Bytes{0x1C, 0, 200, 1, 0, 0, 0},                   // 200 NPC ids, one there
        Bytes{0x9B, 250, 1, 0, 1, 0},                      // 250 bless entries, one there
        Bytes{0xFA, 1, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 1}, // 255 dialog buttons, one short one
    };
    for (const Bytes& body : oversized) {
        SCOPED_TRACE(body[0]);
        clearEvents();
        g_logger.clearHistory();
        // The talk line behind the body may be swallowed as entries, so the counts have to be big
        // enough to outrun it as well. The 200 NPC ids, for instance, need 800 bytes at four each.
        feed(protocol, gametest::cat({body, after}));
        EXPECT_TRUE(logged("InputMessage eof reached"));
        // No event may be raised from a list that was only partly read, and the talk line in the
        // same network message is lost with it.
        EXPECT_TRUE(events().empty());
    }
}

TEST_F(PlayerMessagesTest, EveryTruncatedMessageEndsInEofAndTheNextApplies)
{
    const Profile profile{1332, 1332, {6, 7, 8, 9, 11, 22, 28, 35, 43, 45, 46, 52, 66, 76, 79, 96, 109, 126, 127, 130}};
    const auto protocol = session(profile);
    gametest::PlayerStatsRecord stats;
    stats.experienceRates = {1, 2, 3, 4};
    gametest::VipRecord vip;
    vip.name = "v";
    vip.groups = {1, 2};
    gametest::ModalDialogRecord dialog;
    dialog.buttons = {{"a", 1}};
    dialog.choices = {{"b", 2}};
    // Each entry has to be one message that the parser reads to its very last byte under this
    // profile. With a spare byte at the end, the cut just before it would parse without an error
    // and the eof check in the loop would fail.
    const std::vector<Bytes> messages = {
        gametest::msg::playerInfo(profile, true, 3, {1, 2}),
        gametest::msg::playerStats(profile, stats),
        gametest::msg::playerSkills(profile, gametest::PlayerSkillsRecord{}),
        gametest::msg::playerModes(profile, 1, 1, 1, 0),
        gametest::msg::inventoryList(profile, {{1, 0, 70000}, {2, 0, 100}}),
        gametest::msg::talk(profile, plainTalk(1, "t")),
        gametest::msg::textMessageNumbers(23, {1, 1, 7}, {{1, 1}, {2, 2}}, "n"),
        gametest::msg::channelList({{1, "c"}}),
        gametest::msg::openChannel(profile, 1, "c"),
        gametest::msg::openPrivateChannel("p"),
        gametest::msg::vipAdd(profile, vip),
        gametest::msg::vipState(profile, 1, 1),
        gametest::msg::modalDialog(dialog),
        Bytes{0x1C, 0, 1, 1, 0, 0, 0, 1, 5, 1, 0, 'x'},
        Bytes{0xA2, 1, 2, 3, 4},
        Bytes{0xDF, 1, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0},
        Bytes{0xEE, 34, 1, 2, 3, 4, 5, 6, 7, 8},
        Bytes{0x28, 0},
        Bytes{0xA9, 1, 2, 1, 0, 'r'},
        Bytes{0xB7, 1, 2, 3, 4, 5, 6, 7},
        Bytes{0x97, 1, 1, 0, 0, 0, 1, 0, 'e'},
        Bytes{0xF3, 1, 0, 1, 0, 'n', 2},
    };
    const Bytes after = gametest::msg::talk(profile, plainTalk(1, "after"));
    for (const Bytes& whole : messages) {
        g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
        // The cuts run from the opcode alone to one byte short of the whole. The last entry, with
        // seven bytes, is thus fed at lengths 1 to 6, and the complete message is never sent.
        for (size_t length = 1; length < whole.size(); ++length) {
            g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
            SCOPED_TRACE(fmt::format("opcode 0x{:02X} cut to {} of {}", whole[0], length, whole.size()));
            clearEvents();
            g_logger.clearHistory();
            feed(protocol, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
            EXPECT_TRUE(logged("InputMessage eof reached"));
            feed(protocol, after);
            // A cut message may raise events for the fields it read before running out, so only
            // the last event is compared: it must be the talk line fed afterwards.
            const Strings all = events();
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(all.back(), "onTalk John Doe 50 1 after 0 (100,100,7)");
        }
    }
    // Checked once after all the cuts, this shows that no amount of truncated messages closes the
    // connection.
    EXPECT_TRUE(protocol->isConnected());
}

// The player's whole session short of containers and trade, on both frame layouts.
TEST_F(PlayerMessagesTest, ScriptedSessionOnBothFrameLayouts)
{
    g_gameConfig.setSpriteSize(32);
    // The test key pair's public half has to be in the client before playScript starts the first
    // session, and it serves both passes.
    const auto& key = gametest::rsaTestKey();
    g_crypt.rsaSetPublicKey(key.n, key.e);
    support::ResourceScope scope;
    g_things.init();
    {
        // One plain item type, id 100.
        thingfile::File file;
        thingfile::Record plain;
        plain.groups = {thingfile::Group{}};
        file.items.push_back(plain);
        thingfile::Layout layout;
        layout.version = 860;
        layout.u32Sprites = false;
        layout.animations = false;
        // The client version is set before loading so that it agrees with the layout version the
        // file is written with. Each pass below then runs under its own profile.
        g_game.setClientVersion(860);
        // The path is written with its extension and loaded without it and with a leading slash;
        // both name the same file in the scope.
        scope.write("things/flow.dat", thingfile::writeFile(file, layout));
        ASSERT_TRUE(g_things.loadDat("/things/flow"));
    }
    // The feature lists are the same but for the 1, which only the first profile has. Both passes
    // are held to one expected event list, so the frame layout must not show in the results.
    const Profile layouts[] = {{1100, 1100, {1, 63, 22, 45, 46, 52}}, {1405, 1405, {63, 22, 45, 46, 52}}};
    for (const Profile& profile : layouts) {
        SCOPED_TRACE(profile.clientVersion);
        gametest::GameTestServer server(profile);
        // The lambda is the server's side of the session; the checks after playScript are the
        // client's. It captures nothing and takes the profile from s, so it does not rely on the
        // loop's variables.
        server.run([](gametest::GameTestServer& s) {
            namespace msg = gametest::msg;
            const Profile& p = s.profile();
            gametest::enterGame(s);
            gametest::PlayerStatsRecord stats;
            stats.health = 180;
            stats.maxHealth = 185;
            stats.level = 8;
            stats.experienceRates = {100, 100, 100, 100, 100};
            gametest::TalkLine spoken;
            spoken.statement = 5;
            spoken.name = "old guard";
            spoken.level = 20;
            spoken.code = 1;
            spoken.position = WirePosition{100, 101, 7};
            spoken.text = "halt";
            gametest::TalkLine whisper;
            whisper.statement = 6;
            whisper.name = "jane roe";
            whisper.level = 30;
            whisper.code = 5; // private from
            whisper.text = "psst";
            gametest::VipRecord vip;
            vip.id = 9;
            vip.name = "jane roe";
            vip.status = 1;
            gametest::ModalDialogRecord dialog;
            dialog.id = 3;
            dialog.title = "Quest";
            dialog.message = "Go?";
            dialog.buttons = {{"Yes", 1}, {"No", 2}};
            // The buttons are sent as 2 and 1 and expected as 1 and 2, because both clients are
            // past 971, where the pair is swapped.
            dialog.firstButton = 2;
            dialog.secondButton = 1;
            gametest::ItemRecord sword;
            sword.id = 100;
            // 0x78 is the opcode and 6 the slot, followed by the item record built for this
            // profile. The checks at the end look for item 100 in that same slot.
            Bytes addItem{0x78, 6};
            const Bytes record = gametest::rec::item(p, sword);
            addItem.insert(addItem.end(), record.begin(), record.end());
            s.send({msg::playerInfo(p, true, 4, {1, 2}), msg::playerStats(p, stats),
                    msg::playerSkills(p, gametest::PlayerSkillsRecord{}), addItem,
                    msg::inventoryList(p, {{100, 0, 3}})});
            s.send(
                {msg::talk(p, spoken), msg::channelList({{1, "World"}, {5, "Help"}}), msg::openChannel(p, 5, "Help")});
            s.send({msg::talk(p, whisper), msg::vipAdd(p, vip), msg::vipLogout(9), msg::modalDialog(dialog)});
            s.send({msg::loginAdvice("end")});
        });
        playScript(server, profile);
        // Logging in can raise other events, so only the named ones are compared, still in the
        // order they came. The double space in the onAddVip line is the empty description, which
        // this VIP record never sets.
        const Strings heard =
            eventsNamed({"onPremiumChange", "onHealthChange", "updateInventoryItems", "onTalk", "onChannelList",
                         "onOpenChannel", "onAddVip", "onVipStateChange", "onModalDialog"});
        EXPECT_EQ(heard, (Strings{
                             "onPremiumChange true",
                             "onHealthChange 180 185 0 0",
                             "updateInventoryItems",
                             "onTalk Old Guard 20 1 halt 0 (100,101,7)",
                             "onChannelList {{1,World},{5,Help}}",
                             "onOpenChannel 5 Help",
                             "onTalk Jane Roe 30 5 psst 0 nil",
                             "onAddVip 9 Jane Roe 1  0 false {}",
                             "onVipStateChange 9 0 {}",
                             "onModalDialog 3 Quest Go? {{1,Yes},{2,No}} 1 2 {} false",
                         }));
        const LocalPlayerPtr player = g_game.getLocalPlayer();
        ASSERT_TRUE(player);
        EXPECT_EQ(player->getPlayerVocation(), 4); // the reported vocation
        // The item is asserted before its id is read, because a missing one would otherwise be
        // dereferenced on the next line.
        ASSERT_TRUE(player->getInventoryItem(6));
        EXPECT_EQ(player->getInventoryItem(6)->getId(), 100);
        EXPECT_EQ(player->getInventoryCount(100, 0), 3u);
        ASSERT_EQ(g_game.getVips().count(9), 1u);
        EXPECT_EQ(std::get<0>(g_game.getVips().at(9)), "Jane Roe");
        EXPECT_FALSE(logged("exception"));
        EXPECT_FALSE(logged("Unhandled opcode"));
        // The logout comes first and the connection is polled a few times before the game is torn
        // down, so that work still pending from this session is not left for the next one.
        g_game.forceLogout();
        for (int i = 0; i < 3; ++i)
            Connection::poll();
        g_game.terminate();
        g_game.init();
        // Features are switched off one by one from 0 up to the count, so that the feature 1 of
        // the first profile cannot still be on when the second, which does not list it, starts.
        for (int f = 0; f < Lmr::GameFeatureCount; ++f)
            g_game.disableFeature(static_cast<Lmr::GameFeature>(f));
        clearEvents();
    }
    // This pairs with the init before the loop. The item types are loaded once and shared by both
    // passes, so they must not be released inside it.
    g_things.terminate();
}

} // namespace protocolgameplayer_test
