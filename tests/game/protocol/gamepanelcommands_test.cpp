// The panel commands of g_game (VIP list, trade, tasks, parties, reports, store, market and
// the other feature windows), called from Lua against the scripted game server: a table of
// calls with the bytes the server must receive, each run online, offline, with a dead player
// and with the connection down; then the commands with logic of their own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "appearances.pb.h"
#include "game/appearancescatalogue.h"
#include "core/resources/resource_fixtures.h"
#include "core/resources/resourcemanager.h"
#include "game/protocol/gamelogin.h"
#include "game/things/spriteappearances.h"
#include "game/things/thingtypemanager.h"
#include "support/game_commandtable.h"

namespace gamepanelcommands_test {

using commandtable::CommandRow;
using commandtable::CommandTableTest;
using commandtable::hexBytes;
using commandtable::hexText;
using gametest::GameTestServer;
using gametest::Profile;

// Item types of the fixture's appearances.
constexpr uint16_t PlainItem = 100;
// Ids go out as two bytes, low byte first, so 101 (0x65) shows up in the tables as 65 00 and 102
// as 66 00.
constexpr uint16_t StackableItem = 101;
constexpr uint16_t FluidItem = 102;

// "Bob" as a wire string.
const std::string Bob = "03 00 42 6F 62";
// Creature 0x10000001.
const std::string BobId = "01 00 00 10";
// (0x1234, 0x5678, 7) and its wire form.
const Position MapPos(0x1234, 0x5678, 7);
// x and y take two bytes each with the low byte first, and z takes one: 0x1234 becomes 34 12,
// 0x5678 becomes 78 56, and 7 becomes 07. The Lua table below must name the same three values,
// since rows pass that one and expect this one.
const std::string MapPosHex = "34 12 78 56 07";
const std::string MapPosLua = "{x = 0x1234, y = 0x5678, z = 7}";

// Lua globals of the rows: items of each kind, placed, and a creature.
//   plain    item 100 on the map at MapPos, stack position 2
//   coins    item 101 (stackable), 20 of them, in container 0's slot 3
//   vial     item 102 (fluid container) holding fluid 4, on the map at MapPos, stack position 1
//   loose    item 100 with no position (its stack position reads as the marker's z, 255)
//   bob      a monster with id 0x10000001
class GamePanelCommandsTest : public CommandTableTest
{
protected:
    // The order matters: the item types are loaded before any item is created, because the
    // expected subtype and count bytes depend on the flags set here. A fatal failure in the base
    // or in the work directory does not stop this method by itself.
    void SetUp() override
    {
        CommandTableTest::SetUp();
        // The macro returns from SetUp when opening fails, so the items are not created from types
        // that were never loaded. GoogleTest then skips the test body but still calls TearDown.
        ASSERT_NO_FATAL_FAILURE(m_workDir.open());
        namespace pb = lumaris::protobuf::appearances;
        // A catalogue of three objects built in memory. The plain item gets no flags, which makes
        // it the contrast case for the stackable and the fluid one.
        pb::Appearances apps;
        apps.add_object()->set_id(PlainItem);
        pb::Appearance* stackable = apps.add_object();
        stackable->set_id(StackableItem);
        // This flag is why inspectNpcTrade(coins) must send the count 20 as 14, while the vial,
        // whose stored count is 4, must send 01.
        stackable->mutable_flags()->set_cumulative(true);
        pb::Appearance* fluid = apps.add_object();
        fluid->set_id(FluidItem);
        // With this flag the number given to setCount is read as the fluid: buying or selling the
        // vial must send 04 as its subtype.
        fluid->mutable_flags()->set_liquidcontainer(true);
        ASSERT_NO_FATAL_FAILURE(m_workDir.load(apps));

        m_plain = Item::create(PlainItem);
        m_plain->setPosition(MapPos);
        m_plain->setStackPos(2);
        m_coins = Item::create(StackableItem);
        m_coins->setCount(20);
        // An x of 0xFFFF means the item is not on the map; y then carries the container number
        // with bit 0x40 set, so 0x40 is container 0, and z is the slot. No stack position is set,
        // and the quick loot row expects the slot, 3, in its place.
        m_coins->setPosition(Position(0xFFFF, 0x40, 3));
        m_vial = Item::create(FluidItem);
        m_vial->setCount(4);
        m_vial->setPosition(MapPos);
        m_vial->setStackPos(1);
        // Left without setPosition on purpose: the quick loot rows need an item that has an id but
        // no place.
        m_loose = Item::create(PlainItem);
        m_bob = std::make_shared<Monster>();
        m_bob->setId(0x10000001);
        // Each object is pushed on the Lua stack and then bound to its global name, so a row can
        // write plain or bob directly. A new object for the rows needs an entry here as well as a
        // member.
        for (const auto& [global, object] : std::vector<std::pair<const char*, LuaObjectPtr>>{
                 {"plain", m_plain}, {"coins", m_coins}, {"vial", m_vial}, {"loose", m_loose}, {"bob", m_bob}}) {
            g_lua.pushObject(object);
            g_lua.setGlobal(global);
            nameObject(object, global);
        }
        // Whatever the setup logged is dropped, so the log checks of a test start from an empty
        // history.
        g_logger.clearHistory();
    }

    // The base is torn down before the work directory is closed, the reverse of the order in
    // SetUp.
    void TearDown() override
    {
        CommandTableTest::TearDown();
        m_workDir.close();
    }

    // The fixture holds its own references, so the objects last for the whole test whatever the
    // scripts do with the globals.
    ItemPtr m_plain, m_coins, m_vial, m_loose;
    CreaturePtr m_bob;

private:
    appearancestest::WorkDir m_workDir;
};

// "62", the 36 slots of the points (missing ones 0), then the rest.
std::string wheelPoints(const std::vector<uint16_t>& points, const std::string& rest)
{
    // The result is one byte, then 36 slots of two bytes each, 73 bytes in all, before the rest is
    // added. For {1, 2} it begins 62 01 00 02 00 and goes on with 68 zero bytes.
    nettest::Bytes body{0x62};
    // The loop runs over the slots and not over the input, so a short list is padded with zeros
    // and entries past the 36th are ignored.
    for (size_t slot = 0; slot < 36; ++slot)
        gametest::putU16(body, slot < points.size() ? points[slot] : 0);
    // The rest must already be hex text in the same spaced form, since it is joined as text and
    // not converted.
    return hexText(body) + " " + rest;
}

// Rows without a byte string expect that nothing is sent: an empty name, a nil item or creature,
// or an id the list lacks. The edit row switches on features 52 and 96, so its silence comes from
// the unknown id and not from a missing feature.
TEST_F(GamePanelCommandsTest, VipListAndTradeCommands)
{
    // Strings go out as a two-byte length and their characters. In editVipGroups the action
    // decides which fields follow: 1 sends the name, 2 the group number and the name, 3 the group
    // number alone. With feature 39 the amount in buyItem is two bytes wide, so 300 becomes 2C 01;
    // the row without it sends the amount 2 as the single byte 02.
    runTable({
        CommandRow("g_game.addVip('Bob')", "DC " + Bob),
        CommandRow("g_game.addVip('')"),
        // Ids that are not in the list.
        CommandRow("g_game.removeVip(0x10000001)"),
        CommandRow("g_game.editVip(0x10000001, 'd', 5, true, {1})").withFeatures({52, 96}),
        CommandRow("g_game.editVipGroups(1, 4, 'g')", "DF 01 01 00 67"),
        CommandRow("g_game.editVipGroups(2, 4, 'g')", "DF 02 04 01 00 67"),
        CommandRow("g_game.editVipGroups(3, 4, 'g')", "DF 03 04"),

        CommandRow("g_game.requestTrade(plain, bob)", "7D " + MapPosHex + " 64 00 02 " + BobId),
        CommandRow("g_game.requestTrade(nil, bob)"),
        CommandRow("g_game.requestTrade(plain, nil)"),
        CommandRow("g_game.inspectTrade(true, 2)", "7E 01 02"),
        CommandRow("g_game.acceptTrade()", "7F"),
        CommandRow("g_game.rejectTrade()", "80"),
        // The count of a stackable item, else 1.
        CommandRow("g_game.inspectNpcTrade(coins)", "79 65 00 14"),
        CommandRow("g_game.inspectNpcTrade(vial)", "79 66 00 01"),
        CommandRow("g_game.inspectNpcTrade(nil)"),
        CommandRow("g_game.buyItem(coins, 300, true, false)", "7A 65 00 14 2C 01 01 00").withFeatures({39}),
        CommandRow("g_game.buyItem(vial, 2, false, true)", "7A 66 00 04 02 00 01"),
        CommandRow("g_game.buyItem(nil, 2, false, true)"),
        // The subtype: a fluid's number, else 0 from client 863 on.
        CommandRow("g_game.sellItem(vial, 3, true)", "7B 66 00 04 03 01"),
        CommandRow("g_game.sellItem(plain, 3, false)", "7B 64 00 00 03 00"),
        CommandRow("g_game.sellItem(nil, 3, false)"),
        CommandRow("g_game.closeNpcTrade()", "7C"),
        // Below client 863 a plain item's subtype is 1.
        CommandRow("g_game.sellItem(plain, 3, false)", "7B 64 00 01 03 00").version(860),
    });
}

// All these commands share the first byte 5F, and the second byte selects the action. It differs
// from the number Lua passes: bounty action 0 must become 03 and action 4 must become 00, so the
// rows pin the mapping one by one. An action number outside the known range logs its value and
// sends nothing.
TEST_F(GamePanelCommandsTest, TaskBoardFamilies)
{
    // The bounty and the weekly command share this log text. A difficulty of 0 is logged but not
    // refused: the message still goes out, with the server's difficulty 1.
    const std::string zero = "ToServerDifficulty received invalid UI difficulty 0";
    // Preferred actions with a missing argument are dropped without a log line. Action 2 needs
    // both numbers, so (300, 0) and (0, 6) send nothing, while actions 1, 4 and 5 need the first
    // one and do not send the second. Arguments an action has no use for are left out of the
    // message, as the 9 in bountyTaskAction(0, 9) shows.
    runTable({
        CommandRow("g_game.bountyTaskAction(0, 9)", "5F 03"),
        CommandRow("g_game.bountyTaskAction(1, 7)", "5F 05 07"),
        CommandRow("g_game.bountyTaskAction(2, 9)", "5F 06"),
        // The interface's difficulties 1, 2, 3 and 4 and above are the server's 0 to 3.
        CommandRow("g_game.bountyTaskAction(3, 1)", "5F 02 00"),
        CommandRow("g_game.bountyTaskAction(3, 2)", "5F 02 01"),
        CommandRow("g_game.bountyTaskAction(3, 3)", "5F 02 02"),
        CommandRow("g_game.bountyTaskAction(3, 4)", "5F 02 03"),
        CommandRow("g_game.bountyTaskAction(3, 300)", "5F 02 03"),
        CommandRow("g_game.bountyTaskAction(3, 0)", "5F 02 01").logs(zero),
        CommandRow("g_game.bountyTaskAction(4, 9)", "5F 00"),
        CommandRow("g_game.bountyTaskAction(5, 9)", "5F 04"),
        CommandRow("g_game.bountyTaskAction(6, 9)").logs("Unknown bounty task action type 6"),
        CommandRow("g_game.bountyTaskAction(255, 9)").logs("Unknown bounty task action type 255"),

        CommandRow("g_game.bountyPreferredAction(0, 5, 6)", "5F 00"),
        CommandRow("g_game.bountyPreferredAction(0, 0, 0)", "5F 00"),
        CommandRow("g_game.bountyPreferredAction(1, 300, 0)", "5F 0C 2C 01"),
        CommandRow("g_game.bountyPreferredAction(1, 0, 6)"),
        CommandRow("g_game.bountyPreferredAction(2, 300, 6)", "5F 0F 2C 01 06 00"),
        CommandRow("g_game.bountyPreferredAction(2, 300, 0)"),
        CommandRow("g_game.bountyPreferredAction(2, 0, 6)"),
        CommandRow("g_game.bountyPreferredAction(3, 1, 2)", "5F 10 01 00 02 00"),
        CommandRow("g_game.bountyPreferredAction(3, 1, 0)"),
        CommandRow("g_game.bountyPreferredAction(4, 300, 0)", "5F 0D 2C 01"),
        CommandRow("g_game.bountyPreferredAction(4, 0, 6)"),
        CommandRow("g_game.bountyPreferredAction(5, 300, 0)", "5F 0E 2C 01"),
        CommandRow("g_game.bountyPreferredAction(5, 0, 0)"),
        CommandRow("g_game.bountyPreferredAction(6, 1, 1)").logs("Unknown bounty preferred action type 6"),

        CommandRow("g_game.bountyTalismanUpgrade(0)", "5F 07 00"),
        CommandRow("g_game.bountyTalismanUpgrade(3)", "5F 07 03"),
        CommandRow("g_game.bountyTalismanUpgrade(4)").logs("BountyTalismanUpgrade: invalid pathIndex 4"),

        CommandRow("g_game.weeklyTaskAction(0, 2)", "5F 09 01"),
        CommandRow("g_game.weeklyTaskAction(0, 7)", "5F 09 03"),
        CommandRow("g_game.weeklyTaskAction(0, 0)", "5F 09 01").logs(zero),
        CommandRow("g_game.weeklyTaskAction(1, 7)", "5F 08 07"),
        CommandRow("g_game.weeklyTaskAction(2, 7)", "5F 01"),
        CommandRow("g_game.weeklyTaskAction(3, 7)").logs("Unknown weekly task action type 3"),

        CommandRow("g_game.taskHuntingShopRequest()", "5F 0A"),
        CommandRow("g_game.taskHuntingShopPurchase(7)", "5F 0B 07 00"),
    });
}

// The rows fix field order, field width and the arguments that do not travel. In createMarketOffer
// the third argument, 2, is absent from the bytes, and browseMarket(3, 3000, 1) sends just the
// item id. In sendCyclopediaHouseAuction the text comes last in the Lua call but goes out before
// the eight-byte number.
TEST_F(GamePanelCommandsTest, OneMessageCommands)
{
    // On the wire this is the type 128 as 80 00, the four colours 01 to 04, the addons 03 and the
    // mount 368 as 70 01.
    const std::string outfit = "{type = 128, head = 1, body = 2, legs = 3, feet = 4, addons = 3, mount = 368}";
    // Some rows rest on less visible rules. Daily rewards go out in ascending id order, 50 before
    // 100, although the Lua table names 100 first. In sendApplyWheelPoints 0xFFFF means no gem and
    // becomes a single 00, while 5 becomes 01 05 00. In sendWeaponProficiencyApply the two lists
    // are sent as pairs up to the shorter one, so {1, 2, 3} with {4, 5} gives the count 02, then
    // 01 04 and 02 05. The last row repeats the quest tracker call at version 1410, where three
    // more bytes follow the ids.
    runTable({
        CommandRow("g_game.changeOutfit(" + outfit + ")", "D3 80 00 01 02 03 04 03 70 01").withFeatures({12, 42, 44}),
        CommandRow("g_game.requestOutfit()", "D2"),
        CommandRow("g_game.mount(true)", "D4 01").withFeatures({12}),
        CommandRow("g_game.mount(true)").logs("ProtocolGame::sendMountStatus does not support the current protocol."),
        CommandRow("g_game.partyInvite(0x10000001)", "A3 " + BobId),
        CommandRow("g_game.partyJoin(0x10000001)", "A4 " + BobId),
        CommandRow("g_game.partyRevokeInvitation(0x10000001)", "A5 " + BobId),
        CommandRow("g_game.partyPassLeadership(0x10000001)", "A6 " + BobId),
        CommandRow("g_game.partyLeave()", "A7"),
        CommandRow("g_game.partyShareExperience(true)", "A8 01"),
        CommandRow("g_game.sendPartyAnalyzerReset()", "2B 00"),
        CommandRow("g_game.sendPartyAnalyzerPriceType()", "2B 01"),
        CommandRow("g_game.sendPartyAnalyzerPriceValue()", "2B 02"),
        CommandRow("g_game.openRuleViolation('Bob')", "9B " + Bob),
        CommandRow("g_game.closeRuleViolation('Bob')", "9C " + Bob),
        CommandRow("g_game.cancelRuleViolation()", "9D"),
        CommandRow("g_game.reportBug('bug')", "E6 03 03 00 62 75 67"),
        CommandRow("g_game.reportRuleViolation('Bob', 1, 2, 'c', 's', 0x0304, true)",
                   "E7 " + Bob + " 01 02 01 00 63 01 00 73 04 03 01"),
        CommandRow("g_game.editText(7, 'hi')", "89 07 00 00 00 02 00 68 69"),
        CommandRow("g_game.editList(7, 2, 'ab')", "8A 02 07 00 00 00 02 00 61 62"),
        CommandRow("g_game.answerModalDialog(9, 1, 2)", "F9 09 00 00 00 01 02"),
        CommandRow("g_game.requestQuestLog()", "F0"),
        CommandRow("g_game.requestQuestLine(0x0102)", "F1 02 01"),
        CommandRow("g_game.sendRequestTrackerQuestLog({1, 2}, true, false, 9)", "D0 02 01 00 02 00"),
        CommandRow("g_game.changeMapAwareRange(10, 8)", "33 0A 08").withFeatures({30}),
        CommandRow("g_game.sendExivaOptions(true, false, true, false, true, false, {'a', 'b'}, {}, {'c'}, {})",
                   "CA 01 00 01 00 01 00 02 00 01 00 61 01 00 62 00 00 01 00 01 00 63 00 00")
            .before([] { g_game.setExivaOptions(true); }),
        CommandRow("g_game.sendExivaOptions(true, true, true, true, true, true, {'a'}, {}, {}, {})").before([] {
            // The command sends nothing while this option is off. The row sets it explicitly
            // because the row before it has switched it on.
            g_game.setExivaOptions(false);
        }),
        CommandRow("g_game.sendGmTeleport(" + MapPosLua + ")", "73 " + MapPosHex),
        CommandRow("g_game.inspectionNormalObject(" + MapPosLua + ")", "CD 00 " + MapPosHex),
        CommandRow("g_game.inspectionObject(1, 3000, 2)", "CD 01 B8 0B 02"),
        CommandRow("g_game.inspectCharacter(0x10000001, 1)", "CE 01 " + BobId),
        CommandRow("g_game.inspectCharacter(0, 1)"),
        CommandRow("g_game.requestCharacterInfo(0x10000001, 3, 1, 2)", "E5 " + BobId + " 03 01 00 02 00"),
        CommandRow("g_game.sendCyclopediaHouseAuction(3, 1, 2, 3, 't')",
                   "AD 03 01 00 00 00 02 00 00 00 01 00 74 03 00 00 00 00 00 00 00"),
        CommandRow("g_game.requestHighscore(1, 2, 0xFFFFFFFF, 'W', 3, 4, 0x0102, 5)",
                   "B1 01 02 FF FF FF FF 01 00 57 03 04 02 01 05"),
        CommandRow("g_game.requestBestiary()", "E1"),
        CommandRow("g_game.requestBestiaryOverview('Bats', false, {1})", "E2 00 04 00 42 61 74 73"),
        CommandRow("g_game.requestBestiaryOverview('Bats', true, {1, 2})", "E2 01 02 00 01 00 02 00"),
        CommandRow("g_game.requestBestiarySearch(0x0102)", "E3 02 01"),
        CommandRow("g_game.BuyCharmRune(1, 2, 0x0304)", "E4 01 02 04 03"),
        CommandRow("g_game.sendStatusTrackerBestiary(0x0102, true)", "2A 02 01 01"),
        CommandRow("g_game.requestBosstiaryInfo()", "AE"),
        CommandRow("g_game.requestBossSlootInfo()", "AF"),
        CommandRow("g_game.requestBossSlotAction(2, 0x01020304)", "B0 02 04 03 02 01"),
        CommandRow("g_game.preyAction(1, 4, 0x0102)", "EB 01 04 02 01"),
        CommandRow("g_game.preyRequest()", "ED"),
        CommandRow("g_game.applyImbuement(1, 0x01020304, true)", "D5 01 04 03 02 01 01"),
        CommandRow("g_game.clearImbuement(1)", "D6 01"),
        CommandRow("g_game.closeImbuingWindow()", "D7"),
        CommandRow("g_game.imbuementDurations(true)", "60 01"),
        CommandRow("g_game.selectImbuementItem(3000, " + MapPosLua + ", 2)", "B2 01 " + MapPosHex + " B8 0B 02"),
        CommandRow("g_game.selectImbuementScroll()", "B2 02"),
        CommandRow("g_game.forgeRequest(0, true, 3000, 2, 0x0102, false, true)", "BF 00 01 B8 0B 02 02 01 00 01"),
        CommandRow("g_game.openPortableForgeRequest()", "ED"),
        CommandRow("g_game.sendForgeBrowseHistoryRequest(3)", "C0 03"),
        CommandRow("g_game.stashStowItem(" + MapPosLua + ", 3000, 70000, 2, 0)",
                   "28 00 " + MapPosHex + " B8 0B 02 70 11 01 00"),
        CommandRow("g_game.stashWithdraw(3000, 70000, 1)", "28 03 B8 0B 70 11 01 00 01"),
        CommandRow("g_game.openContainerQuickLoot(0, 9, " + MapPosLua + ", 3000, 2, true)",
                   "90 00 09 " + MapPosHex + " B8 0B 02"),
        CommandRow("g_game.openContainerQuickLoot(3, 9, " + MapPosLua + ", 3000, 2, true)", "90 03 01"),
        CommandRow("g_game.requestQuickLootBlackWhiteList(1, 2, {100, 200})", "91 01 02 00 64 00 C8 00"),
        CommandRow("g_game.soulsealFightAction(5)", "BA 05 00"),
        CommandRow("g_game.soulsealFightAction(0)"),
        CommandRow("g_game.requestBless()", "CF"),
        CommandRow("g_game.openStore(1, 'Home')", "FA 01 04 00 48 6F 6D 65").withFeatures({75}),
        CommandRow("g_game.requestStoreOffers('c', 's', 1, 2)", "FB 02 01 00 63 01 00 73 01 02"),
        CommandRow("g_game.buyStoreOffer(7, 5, 'n', 3, 'l')", "FC 07 00 00 00 05 01 00 6E 03 01 00 6C"),
        CommandRow("g_game.sendRequestStoreHome()", "FB 00"),
        CommandRow("g_game.sendRequestStoreOfferById(0x01020304, 1, 2)", "FB 04 04 03 02 01 01 02"),
        CommandRow("g_game.sendRequestStorePremiumBoost()", "FB 01 01"),
        CommandRow("g_game.sendRequestStoreSearch('x', 1, 2)", "FB 05 01 00 78 01 02"),
        CommandRow("g_game.sendRequestUsefulThings(9)", "FB 03 09"),
        CommandRow("g_game.openTransactionHistory(10)", "FD 0A"),
        CommandRow("g_game.requestTransactionHistory(70000, 20)", "FE 70 11 01 00 14"),
        // The whole amount, not its low 16 bits.
        CommandRow("g_game.transferCoins('Bob', 70000)", "EF 03 00 42 6F 62 70 11 01 00"),
        CommandRow("g_game.browseMarket(3, 3000, 1)", "F5 B8 0B"),
        CommandRow("g_game.createMarketOffer(0, 100, 2, 5, 1000, 0)", "F6 00 64 00 05 00 E8 03 00 00 00 00 00 00 00"),
        CommandRow("g_game.cancelMarketOffer(0x01020304, 5)", "F7 04 03 02 01 05 00"),
        CommandRow("g_game.acceptMarketOffer(0x01020304, 5, 6)", "F8 04 03 02 01 05 00 06 00"),
        // The event follows the message.
        CommandRow("g_game.leaveMarket()", "F4").raises({"onMarketLeave"}),
        CommandRow("g_game.sendOpenRewardWall()", "D8"),
        CommandRow("g_game.requestOpenRewardHistory()", "D9"),
        CommandRow("g_game.requestGetRewardDaily(1, {[100] = 2, [50] = 3})", "DA 01 02 32 00 03 64 00 02"),
        CommandRow("g_game.openWheel(0x10000001)", "61 " + BobId),
        CommandRow("g_game.sendApplyWheelPoints({1, 2}, 0xFFFF, 5, 0xFFFF, 0x0102)",
                   wheelPoints({1, 2}, "00 01 05 00 00 01 02 01 00")),
        CommandRow("g_game.gemAction(4, 7, 5)", "E7 04 07 05"),
        CommandRow("g_game.sendWeaponProficiencyAction(0, 0x0102)", "B3 00 02 01"),
        CommandRow("g_game.sendWeaponProficiencyApply(3000, {1, 2, 3}, {4, 5})", "B3 03 B8 0B 02 01 04 02 05"),
        CommandRow("g_game.sendStartOfflineTraining(6)", "74 06"),
        CommandRow("g_game.sendTutorialChangeVocation(4)", "6E 04"),
        // Fields that depend on the versions.
        CommandRow("g_game.sendRequestTrackerQuestLog({1, 2}, true, false, 9)", "D0 02 01 00 02 00 01 00 09")
            .version(1410),
    });
}

// Quick loot names the item by its position, id and stack position; an item without a
// position, or none, goes out at (0, 0, 0).
TEST_F(GamePanelCommandsTest, QuickLootOfItemsWithAndWithoutPosition)
{
    // The coins and the loose item show the stack position fallback: the slot 03 and the marker's
    // FF. A nil item differs from the loose one in that its id and stack position are both 0. The
    // rows at version 1332 pass 0 as the first argument and expect it as an extra byte after 8F;
    // the other rows expect no such byte.
    runTable({
        CommandRow("g_game.sendQuickLoot(1, plain)", "8F " + MapPosHex + " 64 00 02"),
        CommandRow("g_game.sendQuickLoot(1, coins)", "8F FF FF 40 00 03 65 00 03"),
        CommandRow("g_game.sendQuickLoot(1, loose)", "8F 00 00 00 00 00 64 00 FF"),
        CommandRow("g_game.sendQuickLoot(1, nil)", "8F 00 00 00 00 00 00 00 00"),
        CommandRow("g_game.sendQuickLoot(0, plain)", "8F 00 " + MapPosHex + " 64 00 02").version(1332),
        CommandRow("g_game.sendQuickLoot(0, loose)", "8F 00 00 00 00 00 00 64 00 FF").version(1332),
    });
}

// Editing and removing touch only entries the list has. Without feature 52 an edit stays
// local; without feature 96 its groups do not go out.
TEST_F(GamePanelCommandsTest, VipEditsAndRemovalsChangeTheListFirst)
{
    // The edits carry the id in four bytes, the description, the icon in four bytes and the notify
    // flag. The second edit also runs with feature 96 and so ends in 01 02 03 04: notify on, two
    // groups, 3 and 4. The removal of id 8 follows, then the closing 97. The first edit has no
    // entry, as it must not be sent. The vector is declared before the server because the server's
    // script refers to it.
    const std::vector<std::string> expected = {
        "DE 07 00 00 00 04 00 6D 61 74 65 06 00 00 00 00",
        "DE 07 00 00 00 03 00 70 61 6C 06 00 00 00 01 02 03 04",
        "DD 08 00 00 00",
        "97",
    };
    GameTestServer server(Profile{1100, 1100, {}});
    server.run([&](GameTestServer& s) {
        gametest::enterGame(s);
        // The script waits for the first byte of each message; the full bytes are compared at the
        // end of the test.
        for (const std::string& body : expected)
            s.expect(hexBytes(body)[0]);
    });
    enter(server, 1100, 1100);
    // A fatal assertion inside enter returns from that helper alone, so the test has to check for
    // it and stop here.
    ASSERT_FALSE(HasFatalFailure());
    // Entries are put in through the handler for server data, since the edit and remove commands
    // do not create any. The values of Bob all differ from those of the first edit below, except
    // for the status and the name, which an edit must keep.
    g_game.processVipAdd(7, "Bob", 1, "old", 2, false, {9});
    g_game.processVipAdd(8, "Ann", 0, "", 0, false, {});
    // The final comparison expects exactly one recorded line, so whatever was recorded up to here
    // must go.
    clearLuaEvents();

    EXPECT_EQ(runLua("g_game.editVip(7, 'friend', 5, true, {1, 2})"), "");
    EXPECT_EQ(g_game.getVips().at(7), Game::Vip("Bob", 1, "friend", 5, true, {1, 2}));
    // With feature 52 alone the group {3} is still stored in the local entry, but the message ends
    // at the notify flag.
    setFeatures({52});
    EXPECT_EQ(runLua("g_game.editVip(7, 'mate', 6, false, {3})"), "");
    EXPECT_EQ(g_game.getVips().at(7), Game::Vip("Bob", 1, "mate", 6, false, {3}));
    setFeatures({52, 96});
    EXPECT_EQ(runLua("g_game.editVip(7, 'pal', 6, true, {3, 4})"), "");
    EXPECT_EQ(g_game.getVips().at(7), Game::Vip("Bob", 1, "pal", 6, true, {3, 4}));
    // Unknown ids: no entry appears, nothing is sent.
    EXPECT_EQ(runLua("g_game.editVip(9, 'x', 1, true, {1})"), "");
    // Were an unknown id sent, a further DD message would appear between the last edit and the
    // removal of 8, and the byte comparison would fail.
    EXPECT_EQ(runLua("g_game.removeVip(9)"), "");
    // count looks an entry up without creating it and without throwing, unlike the at used for
    // entries that must exist.
    EXPECT_EQ(g_game.getVips().count(9), 0u);
    EXPECT_EQ(runLua("g_game.removeVip(8)"), "");
    EXPECT_EQ(g_game.getVips().count(8), 0u);
    EXPECT_EQ(g_game.getVips().size(), 1u);
    // What Lua reads back is the edited entry.
    EXPECT_EQ(runLua("local v = g_game.getVips()[7]; return v[1], v[3], v[4], v[5], v[6]"), "");
    EXPECT_EQ(luaEvents(), (std::vector<std::string>{"return Bob pal 6 true {3,4}"}));

    // A message sent last of all serves as an end mark. The connection keeps the order, so
    // anything the silent commands had sent would reach the server before this 97 and show up in
    // its record.
    g_gameLogin.getProtocolGame()->sendRequestChannels();
    EXPECT_TRUE(pollUntil([&] { return server.done(); }, 8000));
    EXPECT_EQ(server.failure(), "");
    std::vector<std::string> got;
    for (const nettest::Bytes& body : server.clientMessages())
        got.push_back(hexText(body));
    // The first two messages belong to logging in and entering the game. The assertion stops the
    // test if they are missing, because erasing two elements from a shorter vector is undefined.
    ASSERT_GE(got.size(), 2u);
    got.erase(got.begin(), got.begin() + 2);
    EXPECT_EQ(got, expected);
    leave();
}

// A dead player's game refuses the VIP commands before they touch the list.
TEST_F(GamePanelCommandsTest, VipListUntouchedWhenTheGameRefuses)
{
    GameTestServer server(Profile{1100, 1100, {}});
    server.run([](GameTestServer& s) {
        gametest::enterGame(s);
        s.expect(0x97);
    });
    enter(server, 1100, 1100);
    ASSERT_FALSE(HasFatalFailure());
    g_game.processVipAdd(7, "Bob", 1, "old", 2, false, {9});
    // The entry is added while the player still lives, so there is something in the list that a
    // wrongly accepted command could change.
    g_game.processDeath(0, 0);
    // Both features are on, so the death is what keeps the edit from being sent.
    setFeatures({52, 96});
    EXPECT_EQ(runLua("g_game.editVip(7, 'friend', 5, true, {1, 2}); g_game.removeVip(7)"), "");
    // The edit would change the fields and the removal would make at throw, so either command
    // getting through fails the test.
    EXPECT_EQ(g_game.getVips().at(7), Game::Vip("Bob", 1, "old", 2, false, {9}));
    g_gameLogin.getProtocolGame()->sendRequestChannels();
    EXPECT_TRUE(pollUntil([&] { return server.done(); }, 8000));
    EXPECT_EQ(server.failure(), "");
    // Two messages from entering the game and the closing 97 make three; an edit or a removal that
    // slipped through would raise the count.
    EXPECT_EQ(server.clientMessages().size(), 3u);
    leave();
}

// The debug report needs no living player, only a protocol: it reaches the server from a dead
// player's game, and without a session it does nothing.
TEST_F(GamePanelCommandsTest, DebugReportNeedsOnlyAProtocol)
{
    // E8 and then the four texts, each with a two-byte length: 01 00 61 is "a".
    const std::string report = "E8 01 00 61 01 00 62 01 00 63 01 00 64";
    GameTestServer server(Profile{1100, 1100, {}});
    server.run([](GameTestServer& s) {
        gametest::enterGame(s);
        // One report is expected from the living player and one from the dead player, both before
        // the closing 97.
        s.expect(0xE8);
        s.expect(0xE8);
        s.expect(0x97);
    });
    enter(server, 1100, 1100);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(runLua("g_game.debugReport('a', 'b', 'c', 'd')"), "");
    g_game.processDeath(0, 0);
    EXPECT_EQ(runLua("g_game.debugReport('a', 'b', 'c', 'd')"), "");
    g_gameLogin.getProtocolGame()->sendRequestChannels();
    EXPECT_TRUE(pollUntil([&] { return server.done(); }, 8000));
    EXPECT_EQ(server.failure(), "");
    const std::vector<nettest::Bytes> got = server.clientMessages();
    // Two messages from entering, two reports and the closing 97. The assertion also makes sure
    // that the indexes 2 and 3 used next exist.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(hexText(got[2]), report);
    EXPECT_EQ(hexText(got[3]), report);
    leave();

    // The session has ended by now. The history is cleared so that the check below sees what this
    // last call logs, which must be nothing, just as the script must not raise an error.
    g_logger.clearHistory();
    EXPECT_EQ(runLua("g_game.debugReport('a', 'b', 'c', 'd')"), "");
    EXPECT_EQ(logLines(), std::vector<std::string>{});
}

// The market's leave event comes after the message: a handler's own command follows it.
TEST_F(GamePanelCommandsTest, MarketLeaveEventFollowsTheMessage)
{
    // The handler sends CF from inside the event. If the event came before the message, the server
    // would receive CF ahead of F4. The handler is set back to nil in the same script, so it does
    // not stay behind for later calls.
    runOnline({
        CommandRow("g_game.onMarketLeave = function() g_game.requestBless() end; g_game.leaveMarket(); "
                   "g_game.onMarketLeave = nil",
                   "F4 | CF"),
    });
}

} // namespace gamepanelcommands_test
