// The Lua tables of the wheel, forge, imbuement, race and sound-effect records, and the records
// Lua hands back (market data, wheel gems, NPC lists), read through Lua code.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/state/gamecasts.h"
#include "game/state/gamerecordcasts.h"
#include "game/state/recordprint.h"
#include "game/state/recordtestenv.h"
#include "game/things/thingtypemanager.h"
#include "lua/luaexception.h"
#include "sound/soundcatalog.h"

using records::Case;

namespace {

using GameRecordCastsTest = records::RecordTest;

// Builds one sample record for both forge cases. The convergence dust amounts, 6 and 8, are filled
// in whatever the argument is, so the flag alone decides whether their keys reach Lua. Fields not
// assigned here keep their defaults.
ForgeData forgeData(bool convergence)
{
    ForgeData d;
    // One class with id 1 and two tiers: tier 1 costs 5,000,000,000, which does not fit in 32
    // bits, and tier 2 costs 7.
    d.classPrices = {{1, {{1, 5'000'000'000ull}, {2, 7}}}};
    d.fusionGrades = {{3, 4}};
    d.convergenceFusionPrices = {{1, 10}};
    d.convergenceTransferPrices = {{2, 20}};
    d.dustPercent = 1;
    d.normalDustFusion = 5;
    d.convergenceDustFusion = 6;
    d.normalDustTransfer = 7;
    d.convergenceDustTransfer = 8;
    d.maxDustCap = 300;
    d.hasConvergence = convergence;
    return d;
}

// Each case gives a title, a function that pushes the record, the keys its table must have, a Lua
// expression over v and the text that expression must yield. Most expressions join fields without
// separators, so the expected text has to be read field by field.
TEST_F(GameRecordCastsTest, WheelAndForgeTables)
{
    constexpr const char* forgeKeys =
        "classPrices fusionGrades convergenceFusionPrices convergenceTransferPrices dustPercent "
        "dustToSliver sliverToCore dustPercentUpgrade maxDustLevel maxDustCap normalDustFusion "
        "normalDustTransfer fusionChanceBase fusionChanceImproved fusionReduceTierLoss hasConvergence";
    // These two keys are expected only when hasConvergence is true; without it the table must lack
    // them although the record holds values for both.
    const std::string convergenceKeys = std::string(forgeKeys) + " convergenceDustFusion convergenceDustTransfer";

    ForgeOpenData open;
    open.fusionItems = {{3031, 1, 2}};
    // Two groups, the second one empty, which must stay as an empty table. The expression reads 2
    // groups, 2 items, 0 items and then id 11, giving 22011.
    open.convergenceFusion = {{{10, 1, 1}, {11, 2, 1}}, {}};
    // One transfer with a single donor of tier 3 and two receivers. Donor tier, receiver count and
    // the second receiver's id join to 3222.
    open.transfers = {{{{20, 3, 1}}, {{21, 0, 1}, {22, 0, 1}}}};
    open.dustLevel = 100;

    ForgeResultData result;
    result.actionType = 1;
    result.success = true;
    result.rightItemId = 600;
    result.coreCount = 2;

    // Some of the functions capture open and result by reference, so both records must stay alive
    // and unchanged until run has finished. In the case without convergence, the closing 12420 is
    // class id 1, 2 tiers, 4 exalted cores and a transfer price of 20.
    const std::vector<Case> cases = {
        {"a wheel gem",
         [] {
             // The locked field reaches Lua as the number 1, not as a boolean, which the
             // concatenation would reject with an error. The id 70 followed by 1 to 6 gives
             // 70123456.
             return luavalue_push(WheelGem{70, 1, 2, 3, 4, 5, 6});
         },
         "gemID locked gemDomain gemType lesserBonus regularBonus supremeBonus",
         "v.gemID .. v.locked .. v.gemDomain .. v.gemType .. v.lesserBonus .. v.regularBonus .. v.supremeBonus",
         "70123456"},
        {"a forge tier price beyond 32 bits",
         [] {
             return luavalue_push(ForgeTierPrice{9, 5'000'000'000ull});
         },
         "tier price", "string.format('%d %.0f', v.tier, v.price)", "9 5000000000"},
        {"forge data without convergence", [] { return luavalue_push(forgeData(false)); }, forgeKeys,
         "tostring(v.hasConvergence) .. v.normalDustFusion .. v.normalDustTransfer .. v.maxDustCap .. "
         "string.format(' %.0f', v.classPrices[1].tiers[1].price) .. ' ' .. v.classPrices[1].classId .. "
         "#v.classPrices[1].tiers .. v.fusionGrades[1].exaltedCores .. v.convergenceTransferPrices[1].price",
         "false57300 5000000000 12420"},
        {"forge data with convergence", [] { return luavalue_push(forgeData(true)); }, convergenceKeys,
         "tostring(v.hasConvergence) .. v.convergenceDustFusion .. v.convergenceDustTransfer", "true68"},
        {"forge open data", [&] { return luavalue_push(open); },
         "fusionItems convergenceFusion transfers convergenceTransfers dustLevel",
         "v.fusionItems[1].id .. ',' .. #v.convergenceFusion .. #v.convergenceFusion[1] .. #v.convergenceFusion[2] .. "
         "v.convergenceFusion[1][2].id .. ',' .. v.transfers[1].donors[1].tier .. #v.transfers[1].receivers .. "
         "v.transfers[1].receivers[2].id .. ',' .. #v.convergenceTransfers .. v.dustLevel",
         "3031,22011,3222,0100"},
        {"a forge result", [&] { return luavalue_push(result); },
         "actionType convergence success leftItemId leftTier rightItemId rightTier bonus coreCount",
         "v.actionType .. tostring(v.convergence) .. tostring(v.success) .. v.rightItemId .. v.coreCount",
         "1falsetrue6002"},
        {"a forge history entry",
         [] {
             return luavalue_push(ForgeHistoryEntry{4'000'000'000u, 2, "fused", 1});
         },
         "createdAt actionType description bonus",
         "string.format('%.0f', v.createdAt) .. v.actionType .. v.description .. v.bonus", "40000000002fused1"},
        {"a list of forge items",
         [] {
             // For a list the expected keys are the indices 1 and 2. The second item reads as id
             // 2, tier 1, count 3.
             return luavalue_push(std::vector<ForgeItem>{{1, 0, 1}, {2, 1, 3}});
         },
         "1 2", "v[2].id .. v[2].tier .. v[2].count", "213"},
    };
    run(cases);
}

TEST_F(GameRecordCastsTest, ImbuementTablesHoldTheirItems)
{
    // The pointers are kept in locals so that the end of the test can compare them with what Lua
    // returns.
    const ItemPtr dust = item(world::Ordinary);
    const ItemPtr coins = item(world::Coins, 5);
    const ItemPtr tracked = item(world::Vial);

    Imbuement imbuement;
    imbuement.id = 12;
    imbuement.name = "Vampirism";
    imbuement.description = "life leech";
    imbuement.group = "leech";
    imbuement.imageId = 7;
    imbuement.duration = 72000;
    imbuement.premiumOnly = true;
    imbuement.sources = {{dust, "dust"}, {coins, "coins"}};
    imbuement.cost = 4'000'000'000u;
    imbuement.successRate = 90;
    imbuement.protectionCost = 15000;

    ImbuementTrackerItem tracker;
    tracker.slot = 4;
    tracker.totalSlots = 3;
    tracker.item = tracked;
    // Slots 0 and 2 are filled and slot 1 stays empty. In Lua the keys move up by one, to 1 and 3,
    // while the id inside each entry stays 0 or 2. Key 2 is nil, so the entries are counted with
    // count, since # is unreliable on a table with holes. The text 432nil is slot 4, 3 total
    // slots, 2 entries and the missing one.
    tracker.slots[0] = {0, "Void", 33, 600, true};
    tracker.slots[2] = {2, "Strike", 34, 0, false};

    // With no slot filled, slots must still be an empty table and not nil, so that scripts can
    // index it or take its length.
    ImbuementTrackerItem bare;
    bare.item = tracked;

    const std::vector<Case> cases = {
        {"an imbuement", [&] { return luavalue_push(imbuement); },
         "id name description group imageId duration premiumOnly sources cost successRate protectionCost",
         "v.id .. v.name .. v.group .. v.imageId .. v.duration .. tostring(v.premiumOnly) .. "
         "string.format('%.0f', v.cost) .. v.successRate .. v.protectionCost .. #v.sources",
         "12Vampirismleech772000true40000000009015000"
         "2"},
        {"an imbuement source", [&] { return luavalue_push(imbuement.sources[1]); }, "item description",
         "type(v.item) .. v.description", "userdatacoins"},
        {"a tracker item with slots 0 and 2", [&] { return luavalue_push(tracker); }, "slot totalSlots item slots",
         "v.slot .. v.totalSlots .. count(v.slots) .. tostring(v.slots[2]) .. ',' .. v.slots[1].id .. v.slots[1].name .. v.slots[1].iconId .. "
         "v.slots[1].duration .. tostring(v.slots[1].state) .. ',' .. v.slots[3].id .. tostring(v.slots[3].state)",
         "432nil,0Void33600true,2false"},
        {"a tracker slot", [&] { return luavalue_push(tracker.slots[0]); }, "id name iconId duration state", "v.name",
         "Void"},
        {"a tracker item without imbued slots", [&] { return luavalue_push(bare); }, "slot totalSlots item slots",
         "type(v.slots) .. #v.slots", "table0"},
    };
    run(cases);

    // The objects in the tables are the records' own items.
    luavalue_push(imbuement);
    // Lua index 2 is the second source, the coins. Popping it as an ItemPtr compares pointers, so
    // a table holding a copy of the item would fail even if all its fields matched.
    g_lua.setGlobal("v");
    g_lua.evaluateExpression("v.sources[2].item");
    EXPECT_EQ(g_lua.popValue<ItemPtr>(), coins);
    g_lua.evaluateExpression("v.sources[1].item");
    EXPECT_EQ(g_lua.popValue<ItemPtr>(), dust);
    luavalue_push(tracker);
    g_lua.setGlobal("v");
    g_lua.evaluateExpression("v.item");
    EXPECT_EQ(g_lua.popValue<ItemPtr>(), tracked);
}

TEST_F(GameRecordCastsTest, RaceAndSoundEffectTables)
{
    RaceType race;
    // Above the signed 32-bit maximum of 2,147,483,647, so a conversion through a signed int would
    // show up as a different number.
    race.raceId = 3'000'000'000u;
    race.name = "Dragon";
    race.outfit.setId(34);
    race.category = 2;
    race.hasCategory = true;
    race.boss = false;

    NumericSoundEffectEntry effect;
    effect.clientId = 17;
    effect.type = SoundTypeCreatureNoise;
    // Each range becomes a table with just min and max, which the two closing counts of 2 confirm.
    // The fractions are exact in binary, so Lua prints them without rounding digits, and 1.0
    // prints as 1.
    effect.randomPitch = {0.5f, 1.5f};
    effect.randomVolume = {0.25f, 1.0f};
    effect.soundId = 0;
    effect.randomSoundId = {4, 5, 6};

    const std::vector<Case> cases = {
        {"a race", [&] { return luavalue_push(race); }, "raceId name outfit category hasCategory boss",
         "string.format('%.0f', v.raceId) .. v.name .. v.outfit.type .. v.category .. tostring(v.hasCategory) .. "
         "tostring(v.boss)",
         "3000000000Dragon342truefalse"},
        {"a sound effect", [&] { return luavalue_push(effect); },
         "clientId type randomPitch randomVolume soundId randomSoundId",
         "v.clientId .. v.type .. v.randomPitch.min .. v.randomPitch.max .. v.randomVolume.min .. "
         "v.randomVolume.max .. v.soundId .. #v.randomSoundId .. v.randomSoundId[3] .. count(v.randomPitch) .. count(v.randomVolume)",
         "1750.51.50.25103"
         "622"},
    };
    run(cases);
}

TEST_F(GameRecordCastsTest, MarketDataAndWheelGemsSurviveTheRoundTrip)
{
    // The numbers sit at or near the edges of their range: 0x8001 has the highest and lowest of 16
    // bits set, and 65535 would come back as -1 if it were read as signed. The gem below does the
    // same with 65535 and 255.
    MarketData market;
    market.name = "magic sword";
    market.category = 17;
    market.requiredLevel = 80;
    market.restrictVocation = 0x8001;
    market.showAs = 2400;
    market.tradeAs = 65535;
    luavalue_push(market);
    MarketData back;
    ASSERT_TRUE(luavalue_cast(-1, back));
    g_lua.pop(1);
    EXPECT_EQ(back.name, market.name);
    EXPECT_EQ(back.category, market.category);
    EXPECT_EQ(back.requiredLevel, market.requiredLevel);
    EXPECT_EQ(back.restrictVocation, market.restrictVocation);
    EXPECT_EQ(back.showAs, market.showAs);
    EXPECT_EQ(back.tradeAs, market.tradeAs);

    const WheelGem gem{65535, 1, 3, 2, 255, 9, 0};
    luavalue_push(gem);
    EXPECT_EQ(g_lua.castTo<WheelGem>(-1), gem);
    g_lua.pop(1);
}

TEST_F(GameRecordCastsTest, ReadingRecordsFromOddTables)
{
    struct GemCase
    {
        const char* lua;
        bool ok;
        // The expected content after the cast, whether it was accepted or refused.
        WheelGem gem;
    };
    // Unlike a position, a gem takes numbers that are too large and keeps their low bits: 70000
    // becomes 4464, 257 becomes 1 and -1 becomes 65535. Fractions are cut, the string '4' counts
    // as 4, and booleans, tables and non-numeric strings give 0. Only a value that is not a table
    // is refused.
    const GemCase gems[] = {
        {"{}", true, {}},
        {"{gemID = 70000, locked = 257, gemDomain = 2.9, gemType = '4', lesserBonus = true, regularBonus = 'x'}",
         true,
         {70000 & 0xFFFF, 1, 2, 4, 0, 0, 0}},
        {"{gemID = -1, supremeBonus = {}}", true, {65535, 0, 0, 0, 0, 0, 0}},
        {"nil", false, {1, 1, 1, 1, 1, 1, 1}},
        {"7", false, {1, 1, 1, 1, 1, 1, 1}},
        {"'gem'", false, {1, 1, 1, 1, 1, 1, 1}},
    };
    for (const GemCase& c : gems) {
        SCOPED_TRACE(c.lua);
        g_lua.evaluateExpression(c.lua);
        // Starting from all ones makes both outcomes visible: an accepted table overwrites every
        // field, even those whose key is missing, which turn to 0.
        WheelGem gem{1, 1, 1, 1, 1, 1, 1};
        EXPECT_EQ(luavalue_cast(-1, gem), c.ok);
        EXPECT_EQ(gem, c.gem); // a refused value leaves the record as it was
        g_lua.pop(1);
    }

    // A number is accepted as a name and turns into the text 12, while a non-numeric category
    // gives 0.
    g_lua.evaluateExpression("{name = 12, category = 'x', requiredLevel = 70000, tradeAs = 2.5}");
    MarketData market;
    // Set beforehand to show that a key missing from the table resets the field to 0 and does not
    // keep the old value.
    market.showAs = 9;
    ASSERT_TRUE(luavalue_cast(-1, market));
    g_lua.pop(1);
    EXPECT_EQ(market.name, "12");
    EXPECT_EQ(market.category, 0);
    EXPECT_EQ(market.requiredLevel, 70000 & 0xFFFF);
    EXPECT_EQ(market.showAs, 0);
    EXPECT_EQ(market.tradeAs, 2);
}

TEST_F(GameRecordCastsTest, NpcListsSkipEntriesThatAreNoTables)
{
    // Read at a relative and at an absolute index, and as a bound call's argument.
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute);
        g_lua.evaluateExpression("{1, {salePrice = 5}, true}");
        // The three entries already present must disappear: the cast replaces the list and does
        // not append, leaving one entry for the single table among the values.
        std::vector<NPCData> list(3);
        // The stack size is the absolute index of the top value, so both turns read the same
        // table. A relative index such as -1 points elsewhere as soon as the reader pushes
        // something of its own, while an absolute one does not move.
        ASSERT_TRUE(luavalue_cast(absolute ? g_lua.stackSize() : -1, list));
        g_lua.pop(1);
        // Stops the test here on a wrong size, because the following lines read element 0.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].salePrice, 5u);
        EXPECT_EQ(list[0].buyPrice, 0u);
        EXPECT_EQ(list[0].currencyObjectTypeId, 0u);
        EXPECT_EQ(list[0].name, "");
        EXPECT_EQ(list[0].location, "");
        EXPECT_EQ(list[0].currencyQuestFlagDisplayName, "");
    }

    // The entry sits under the string key a, so the reader has to visit every key and not just 1
    // to #v. The buy price is the largest unsigned 32-bit value and must arrive unchanged.
    g_lua.evaluateExpression("{a = {name = 'Al', location = 'Thais', buyPrice = 4294967295, "
                             "currencyObjectTypeId = 3022, currencyQuestFlagDisplayName = 'gold'}}");
    const auto list = g_lua.castTo<std::vector<NPCData>>(-1);
    g_lua.pop(1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Al");
    EXPECT_EQ(list[0].location, "Thais");
    EXPECT_EQ(list[0].buyPrice, 4294967295u);
    EXPECT_EQ(list[0].currencyObjectTypeId, 3022u);
    EXPECT_EQ(list[0].currencyQuestFlagDisplayName, "gold");

    // Pushed and read back, the list keeps its entries in order.
    std::vector<NPCData> npcs(2);
    npcs[0].name = "A";
    npcs[1].name = "B";
    npcs[1].salePrice = 7;
    luavalue_push(npcs);
    const auto back = g_lua.castTo<std::vector<NPCData>>(-1);
    g_lua.pop(1);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name + back[1].name, "AB");
    EXPECT_EQ(back[1].salePrice, 7u);
}

// Covers the throwing form of the cast, where a value of the wrong type ends in an exception whose
// text names the Lua type found and the C++ type wanted.
TEST_F(GameRecordCastsTest, CastingNoTableNamesTheLuaTypeAndTheRecord)
{
    struct ErrorCase
    {
        const char* lua;
        // The target type is a template argument, so each case wraps its own cast in a function
        // that the loop can call uniformly.
        std::function<void()> cast;
        const char* message;
    };
    // The vector messages stop right after the element name, because the rest of a printed vector
    // type, such as its allocator, depends on the compiler and library.
    const ErrorCase cases[] = {
        {"nil", [] { g_lua.castTo<MarketData>(-1); }, "attempt to cast a 'nil' lua value to 'MarketData'"},
        {"nil", [] { g_lua.castTo<WheelGem>(-1); }, "attempt to cast a 'nil' lua value to 'WheelGem'"},
        {"3", [] { g_lua.castTo<WheelGem>(-1); }, "attempt to cast a 'number' lua value to 'WheelGem'"},
        {"nil", [] { g_lua.castTo<std::vector<NPCData>>(-1); },
         "attempt to cast a 'nil' lua value to 'std::vector<NPCData"},
        {"'x'", [] { g_lua.castTo<std::vector<NPCData>>(-1); },
         "attempt to cast a 'string' lua value to 'std::vector<NPCData"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.message);
        g_lua.evaluateExpression(c.lua);
        try {
            c.cast();
            // Reached only if the cast returned normally; without it a cast that stopped throwing
            // would pass unnoticed. It records the failure and lets the loop go on.
            ADD_FAILURE() << "no cast error";
        } catch (const LuaBadValueCastException& e) {
            // Searches for the message as a part of the text, so anything around it in what() does
            // not matter.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // The value is still on the stack after the throw, so it is removed here, outside the try
        // block, on both paths.
        g_lua.pop(1);
    }
}

} // namespace
