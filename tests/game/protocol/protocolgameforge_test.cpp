// The forge, wheel, prey and imbuement messages fed through the dispatcher: the Lua arguments
// each raises, the bytes each takes (a server-error message after it must still apply), the
// selectors that leave bytes of unknown layout, the wheel's trailing bytes, and hostile
// input: every fixture cut at every byte, counts at their maximum, a huge wheel tail. One flow
// runs against the scripted game server on loopback.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "appearances.pb.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/appearancescatalogue.h"
#include "game/state/gamesessionenv.h"
#include "game/things/item.h"
#include "game/things/spriteappearances.h"
#include "game/things/thingtypemanager.h"
#include "net/inputmessage.h"
#include "support/allocationwatch.h"
#include "support/game_feed.h"
#include "support/loghistory.h"
#include "support/game_forge_builders.h"
#include "support/game_testserver.h"
#include "support/resourcescope.h"
#include "util/crypt.h"

namespace protocolgameforge_test {

using gametest::Bytes;
using gametest::Profile;
using loghistory::loggedAt;
using Strings = std::vector<std::string>;
namespace msg = gametest::msg;

// Items of the appearances the fixture loads: 100 has an upgrade classification (tiered),
// 101 has none; 500 is no item at all.
constexpr uint16_t TieredItem = 100;
constexpr uint16_t PlainItem = 101;
constexpr uint16_t UnknownItem = 500;

// A message after the one under test: its event shows that the one before took exactly its
// own bytes.
const Bytes After = msg::serverError(1, "after");
// The recorder joins the event name and each dumped argument with one space, so this text has to
// follow the code and the string given to serverError above; change both together.
const std::string AfterEvent = "onServerError 1 after";

// The four colours default to zero, so look(27) is recorded as look(27,0,0,0,0) and
// look(21,1,2,3,4) shows each colour in its own place.
gametest::OutfitRecord look(uint16_t type, uint8_t head = 0, uint8_t body = 0, uint8_t legs = 0, uint8_t feet = 0)
{
    gametest::OutfitRecord outfit;
    outfit.lookType = type;
    outfit.head = head;
    outfit.body = body;
    outfit.legs = legs;
    outfit.feet = feet;
    return outfit;
}

// One record serves both client forms. Below 1510 the event repeats group, premium and the two
// rate and protection values as set here. From 1510 the expected group is Intricate although the
// record says Basic, premium is false, the rate 100 and the protection cost 0, so these come from
// elsewhere than the fields set here.
gametest::ImbuementRecord vampirism(uint32_t id = 7)
{
    gametest::ImbuementRecord i;
    i.id = id;
    i.name = "Vampirism";
    i.description = "leech";
    i.group = "Basic";
    i.tier = 1;
    i.imageId = 12;
    i.duration = 3600;
    i.premium = true;
    i.sources = {{PlainItem, "fangs", 25}};
    i.cost = 5000;
    i.successRate = 90;
    i.protectionCost = 10000;
    return i;
}

// The Lua form of vampirism(id) below client 1510 and from it.
std::string vampirismOld(uint32_t id = 7)
{
    // In a fmt string a doubled brace prints one brace, so the four opening braces print two: the
    // list of sources and the table of its first entry. The single pair of braces takes the id,
    // giving imb(7,Vampirism,... for the default.
    return fmt::format(
        "imb({},Vampirism,leech,Basic,12,3600,true,{{{{description=fangs,item=item101x25}}}},5000,90,10000)", id);
}
// Differs from the older form in four places: the group is Intricate, premium is false, the
// success rate is 100 and the protection cost is 0. The id, texts, image, duration, sources and
// cost stay the same.
std::string vampirismNew(uint32_t id = 7)
{
    return fmt::format(
        "imb({},Vampirism,leech,Intricate,12,3600,false,{{{{description=fangs,item=item101x25}}}},5000,100,0)", id);
}

// Tests call open() to get a fresh protocol at a chosen profile, feed() to push bytes through it,
// and then compare the text lines that the Lua recorder appended with the expected ones. The log
// history is the second witness: it shows errors and warnings that raise no event.
class ForgeMessagesTest : public session::GameSessionTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the code below registers functions in its Lua state
        // and overwrites callbacks in g_game.
        GameSessionTest::SetUp();
        // The highest client version used by a test here is 1510, which stays under this limit.
        g_gameConfig.setLastSupportedVersion(1600);
        // The scope has to exist before the catalogue is loaded, because the writer passed to
        // loadCatalogue stores its files through it.
        m_scope = std::make_unique<support::ResourceScope>();
        g_spriteAppearances.init();
        g_things.init();
        namespace pb = lumaris::protobuf::appearances;
        pb::Appearances apps;
        // The returned pointer belongs to apps and must not be deleted. It stays valid when the
        // next object is added, as repeated message fields keep their elements in place.
        pb::Appearance* tiered = apps.add_object();
        tiered->set_id(TieredItem);
        // The mutable accessors create the nested messages on first use. The classification of 1
        // is what makes this item carry a tier byte in the imbuement window.
        tiered->mutable_flags()->mutable_upgradeclassification()->set_upgrade_classification(1);
        apps.add_object()->set_id(PlainItem);
        // Creature looks of the prey creatures.
        apps.add_outfit()->set_id(21);
        apps.add_outfit()->set_id(27);
        // A fatal assertion inside a helper returns only from that helper. This wrapper also ends
        // the set-up, so no later line works on a catalogue that failed to load.
        ASSERT_NO_FATAL_FAILURE(appearancestest::loadCatalogue(
            [this](const std::string& path, std::string_view bytes) { m_scope->write(path, bytes); }, apps));
        // The tiered item tests depend on this: with a classification of 0 the tier byte would not
        // belong to the layout and they would fail far from the cause.
        ASSERT_GT(g_things.getThingType(TieredItem, ThingCategoryItem)->getClassification(), 0);

        // Items as "item<id>x<count>", everything else by the session's names.
        g_lua.pushCppFunction([](LuaInterface* lua) {
            // The argument may be some other Lua object, for which the cast gives null and the
            // text is "object". An item prints its id and count, so PlainItem with count 25
            // becomes item101x25.
            auto* item = dynamic_cast<Item*>(lua->toObjectRaw(1));
            lua->pushString(item ? fmt::format("item{}x{}", item->getId(), item->getCountOrSubType()) : "object");
            // The number of results left on the Lua stack: the one string.
            return 1;
        });
        // dump() below looks this name up when it meets userdata, so it must be set before the
        // first event is recorded.
        g_lua.setGlobal("describeThing");
        // Tables in full: sequences in order, other tables as key=value sorted by key;
        // outfits and imbuements in a short form.
        g_lua.loadFunction(R"(
            local function dump(v)
                local t = type(v)
                if t == 'userdata' then return describeThing(v) end
                if t ~= 'table' then return tostring(v) end
                if v.auxType ~= nil then
                    return 'look(' .. v.type .. ',' .. v.head .. ',' .. v.body .. ',' .. v.legs .. ',' .. v.feet .. ')'
                end
                if v.successRate ~= nil then
                    return 'imb(' .. table.concat({v.id, v.name, v.description, v.group, v.imageId, v.duration,
                        tostring(v.premiumOnly), dump(v.sources), v.cost, v.successRate, v.protectionCost}, ',') .. ')'
                end
                local keys = {}
                for k in pairs(v) do keys[#keys + 1] = k end
                local sequence = true
                for i = 1, #keys do
                    if v[i] == nil then sequence = false end
                end
                local parts = {}
                if sequence then
                    for i = 1, #keys do parts[i] = dump(v[i]) end
                else
                    table.sort(keys, function(a, b)
                        if type(a) == type(b) then return a < b end
                        return type(a) == 'number'
                    end)
                    for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. dump(v[k]) end
                end
                return '{' .. table.concat(parts, ',') .. '}'
            end
            function forgeRecord(name, ...)
                local parts = {name}
                for i = 1, select('#', ...) do parts[#parts + 1] = dump((select(i, ...))) end
                log[#log + 1] = table.concat(parts, ' ')
            end
            for _, name in ipairs({'forgeData', 'onOpenForge', 'onBrowseForgeHistory', 'onCloseForgeCloseWindows',
                    'forgeResultData', 'onDestinyWheel', 'onPreyFreeRerolls', 'onPreyTimeLeft', 'onPreyLocked',
                    'onPreyInactive', 'onPreyActive', 'onPreySelection', 'onPreySelectionChangeMonster',
                    'onPreyListSelection', 'onPreyWildcardSelection', 'onPreyRerollPrice', 'onOpenImbuementWindow',
                    'onImbuementItem', 'onImbuementScroll', 'onCloseImbuementWindow', 'onServerError'}) do
                g_game[name] = function(...) forgeRecord(name, ...) end
            end
        )",
                           "forge recorder");
        // Loading only compiles the chunk. This call runs it, which defines forgeRecord and
        // replaces the listed g_game callbacks with recorders.
        g_lua.safeCall();
        // Lines logged during set-up must not count in the tests that check how many were written.
        g_logger.clearHistory();
    }

    // Releases in the reverse of the order of set-up: the protocol before the managers it uses,
    // the thing types before the sprite appearances, and the scope with the files last.
    void TearDown() override
    {
        m_protocol.reset();
        GameSessionTest::TearDown();
        g_things.terminate();
        g_spriteAppearances.terminate();
        m_scope.reset();
    }

    // A session without a connection at the profile's versions and features, fed straight
    // through its dispatcher.
    ProtocolGamePtr open(const Profile& profile)
    {
        // The profile is applied before the protocol is created, so the object starts with the
        // versions and features of the case and not with those of the case before.
        gametest::useProfile(profile);
        m_protocol = ProtocolGame::create();
        clearEvents();
        g_logger.clearHistory();
        return m_protocol;
    }

    // Each call is one network message, which may hold several opcodes one after another. open()
    // must have run first, since m_protocol is null until then.
    void feed(const Bytes& body) { m_protocol->parseMessage(gametest::wire(body)); }

    // The "[EXCEPTION]" records of "packet.log" so far.
    int packetLogRecords() const { return gametest::packetLogRecords(m_scope->dir()); }

    // The body starts with the opcode byte. An empty list of events means that the body is
    // consumed silently.
    struct Case
    {
        std::string name;
        Profile profile;
        Bytes body;
        Strings events; // what the body raises; the message after it follows
    };

    // Each case's body and the message after it, in one network message. The wheel takes
    // every byte after its layout (with a warning), so its cases go alone: no warning shows
    // that it read exactly its layout.
    void runCases(const std::vector<Case>& cases, bool withAfter = true)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case gets a new protocol and empty records, so a failure in one case cannot
            // spill into the next.
            open(c.profile);
            feed(withAfter ? gametest::cat({c.body, After}) : c.body);
            Strings expected = c.events;
            // If the body were read one byte short or long, the dispatcher would take a wrong byte
            // as the next opcode and this event would be missing or changed.
            if (withAfter)
                expected.push_back(AfterEvent);
            EXPECT_EQ(events(), expected);
            // Checked apart from the events, because a message can raise its event and fail
            // afterwards.
            EXPECT_EQ(loggedAt(Fw::LogError, "parse message exception"), 0);
            EXPECT_EQ(loggedAt(Fw::LogWarning, ""), 0);
        }
    }

    // Owns the directory of the catalogue files and of "packet.log"; it is reset last in the
    // tear-down.
    std::unique_ptr<support::ResourceScope> m_scope;
    // Replaced by each open(), so a test that opens several profiles holds one protocol at a time.
    ProtocolGamePtr m_protocol;
};

// The single values differ from one another, so two fields read in the wrong order change the
// event. The limits also have to suit the profile they are written for, as their width depends on
// the client version.
gametest::ForgeDataRecord fullForgeData()
{
    gametest::ForgeDataRecord d;
    // The second price is above 4,294,967,295, the largest 32-bit value, so it arrives intact only
    // if all 64 bits are read.
    d.classes = {{1, {{1, 100}, {2, 5000000000ull}}}};
    d.grades = {{1, 2}, {3, 4}};
    d.convergenceFusionPrices = {{1, 10}};
    d.convergenceTransferPrices = {{2, 20}};
    d.dustPercent = 5;
    d.dustToSliver = 6;
    d.sliverToCore = 7;
    d.dustPercentUpgrade = 8;
    // 300 and 325 do not fit in a byte, so they test the wide form of the limits. A profile below
    // 1316 needs smaller values.
    d.maxDustLevel = 300;
    d.maxDustCap = 325;
    d.normalDustFusion = 9;
    d.convergenceDustFusion = 10;
    d.normalDustTransfer = 11;
    d.convergenceDustTransfer = 12;
    d.fusionChanceBase = 13;
    d.fusionChanceImproved = 14;
    d.fusionReduceTierLoss = 15;
    return d;
}

// The bonus decides which of these fields show up in the event. Bonus 2 reports the core count 7;
// bonuses 4, 6 and 8 report item 50 with tier 9 as the left item; bonuses 3 and 9 keep the left
// item 16 with tier 3 and a core count of 0.
gametest::ForgeResultRecord forgeResult(uint8_t actionType, uint8_t bonus)
{
    gametest::ForgeResultRecord r;
    r.actionType = actionType;
    r.convergence = 1;
    r.success = 0;
    r.leftItemId = 16;
    r.leftTier = 3;
    r.rightItemId = 32;
    r.rightTier = 4;
    // The last byte of the layout of action type 1. It appears in no event, but has to be consumed
    // for the next message to be found.
    r.ignored = 0x77;
    r.bonus = bonus;
    r.coreCount = 7;
    r.bonusItemId = 50;
    r.bonusItemTier = 9;
    return r;
}

// fullForgeData() with features 93 and 119 from client 1316.
const std::string FullForgeDataEvent =
    "forgeData {classPrices={{classId=1,tiers={{price=100,tier=1},{price=5000000000,tier=2}}}},"
    "convergenceDustFusion=10,convergenceDustTransfer=12,convergenceFusionPrices={{price=10,tier=1}},"
    "convergenceTransferPrices={{price=20,tier=2}},dustPercent=5,dustPercentUpgrade=8,dustToSliver=6,"
    "fusionChanceBase=13,fusionChanceImproved=14,fusionGrades={{exaltedCores=2,tier=1},{exaltedCores=4,tier=3}},"
    "fusionReduceTierLoss=15,hasConvergence=true,maxDustCap=325,maxDustLevel=300,normalDustFusion=9,"
    "normalDustTransfer=11,sliverToCore=7}";

// The arguments are the values that vary between the cases. The right item 32 with tier 4, the
// convergence and the failure are fixed here and must match what forgeResult() sets.
std::string forgeResultEvent(int actionType, int bonus, int coreCount, int leftId, int leftTier)
{
    return fmt::format("forgeResultData {{actionType={},bonus={},convergence=true,coreCount={},leftItemId={},"
                       "leftTier={},rightItemId=32,rightTier=4,success=false}}",
                       actionType, bonus, coreCount, leftId, leftTier);
}

TEST_F(ForgeMessagesTest, ForgeMessagesReadTheirLayoutAndRaiseTheirRecord)
{
    // The full profile has both features and the wide limits; the narrow one lacks feature 119 and
    // so has no convergence fields.
    const Profile full{1316, 1316, {93, 119}};
    const Profile narrow{1281, 1281, {93}};
    // The convergence prices and dust values stay set in this copy. The event expects empty price
    // lists and no convergence dust keys, so they must have no effect at 1281.
    gametest::ForgeDataRecord narrowData = fullForgeData();
    narrowData.classes.clear();
    narrowData.grades = {{1, 2}};
    // 30 and 32 fit in the single bytes that this version uses for the two limits.
    narrowData.maxDustLevel = 30;
    narrowData.maxDustCap = 32;

    // A fusion entry holds id, tier and count: {100, 1, 2} is recorded as count=2,id=100,tier=1. A
    // receiver has no tier, so {104, 5} is count 5 with tier 0. The convergence transfers are left
    // empty to cover an empty list beside filled ones.
    gametest::ForgeOpenRecord offer;
    offer.fusionItems = {{100, 1, 2}};
    offer.convergenceFusion = {{{101, 0, 3}, {102, 1, 4}}};
    offer.transfers = {{{{103, 2, 1}}, {{104, 5}}}};
    offer.dustLevel = 250;

    gametest::ForgeResultRecord otherConvergence = forgeResult(0, 3);
    otherConvergence.convergence = 2; // only 1 means true

    // Numbers in the raw bodies are little-endian: in the result of action type 1, the bytes 16, 0
    // are item 16 and 32, 0 are item 32. In the history case the third argument is the number of
    // entries, and 70000 is too large for a 16-bit time.
    std::vector<Case> cases = {
        {"data with grades and convergence", full, msg::forgeData(full, fullForgeData()), {FullForgeDataEvent}},
        // Without convergence neither dust key is there, and below 1316 the maxima are bytes.
        {"data without convergence at 1281",
         narrow,
         msg::forgeData(narrow, narrowData),
         {"forgeData {classPrices={},convergenceFusionPrices={},convergenceTransferPrices={},dustPercent=5,"
          "dustPercentUpgrade=8,dustToSliver=6,fusionChanceBase=13,fusionChanceImproved=14,"
          "fusionGrades={{exaltedCores=2,tier=1}},fusionReduceTierLoss=15,hasConvergence=false,maxDustCap=32,"
          "maxDustLevel=30,normalDustFusion=9,normalDustTransfer=11,sliverToCore=7}"}},
        // Feature 93 off: an empty class list, then 15 skipped bytes at 1316 with convergence.
        {"data skipped with convergence at 1316",
         {1316, 1316, {119}},
         gametest::cat({{0x86, 0}, Bytes(15, 0xEE)}),
         {"forgeData {classPrices={},convergenceDustFusion=0,convergenceDustTransfer=0,convergenceFusionPrices={},"
          "convergenceTransferPrices={},dustPercent=0,dustPercentUpgrade=0,dustToSliver=0,fusionChanceBase=0,"
          "fusionChanceImproved=0,fusionGrades={},fusionReduceTierLoss=0,hasConvergence=true,maxDustCap=0,"
          "maxDustLevel=0,normalDustFusion=0,normalDustTransfer=0,sliverToCore=0}"}},
        // And 11 at 1315 without it.
        {"data skipped at 1315",
         {1315, 1315, {}},
         gametest::cat({{0x86, 0}, Bytes(11, 0xEE)}),
         {"forgeData {classPrices={},convergenceFusionPrices={},convergenceTransferPrices={},dustPercent=0,"
          "dustPercentUpgrade=0,dustToSliver=0,fusionChanceBase=0,fusionChanceImproved=0,fusionGrades={},"
          "fusionReduceTierLoss=0,hasConvergence=false,maxDustCap=0,maxDustLevel=0,normalDustFusion=0,"
          "normalDustTransfer=0,sliverToCore=0}"}},
        {"open",
         narrow,
         msg::openForge(offer),
         {"onOpenForge {convergenceFusion={{{count=3,id=101,tier=0},{count=4,id=102,tier=1}}},convergenceTransfers={},"
          "dustLevel=250,fusionItems={{count=2,id=100,tier=1}},transfers={{donors={{count=1,id=103,tier=2}},"
          "receivers={{count=5,id=104,tier=0}}}}}"}},
        // Action type 1: ten bytes, the last one ignored, bonus 0.
        {"result of action type 1",
         narrow,
         {0x8A, 1, 1, 0, 16, 0, 3, 32, 0, 4, 0x77},
         {forgeResultEvent(1, 0, 0, 16, 3)}},
        {"result with bonus 2", narrow, msg::forgeResult(forgeResult(0, 2)), {forgeResultEvent(0, 2, 7, 16, 3)}},
        {"result with bonus 4", narrow, msg::forgeResult(forgeResult(2, 4)), {forgeResultEvent(2, 4, 0, 50, 9)}},
        {"result with bonus 6", narrow, msg::forgeResult(forgeResult(0, 6)), {forgeResultEvent(0, 6, 0, 50, 9)}},
        {"result with bonus 8", narrow, msg::forgeResult(forgeResult(0, 8)), {forgeResultEvent(0, 8, 0, 50, 9)}},
        {"result with bonus 9", narrow, msg::forgeResult(forgeResult(0, 9)), {forgeResultEvent(0, 9, 0, 16, 3)}},
        {"result with bonus 3, convergence 2",
         narrow,
         msg::forgeResult(otherConvergence),
         {"forgeResultData {actionType=0,bonus=3,convergence=false,coreCount=0,leftItemId=16,leftTier=3,"
          "rightItemId=32,rightTier=4,success=false}"}},
        {"history",
         narrow,
         msg::forgeHistory(2, 5, {{1000, 1, "fused", 0}, {70000, 2, "", 3}}),
         {"onBrowseForgeHistory 2 5 2 {{actionType=1,bonus=0,createdAt=1000,description=fused},"
          "{actionType=2,bonus=3,createdAt=70000,description=}}"}},
        {"close", narrow, msg::closeForge(), {"onCloseForgeCloseWindows"}},
        // Below 1281 the result opcode stands alone.
        {"result opcode at 1280", {1280, 1280, {}}, {0x8A}, {}},
    };
    runCases(cases);
}

// Yields the same text as dump() gives for a Lua sequence, so the 36 slots can be compared as one
// argument, such as {1,0,...,36}.
std::string wheelSlots(const std::array<uint16_t, 36>& slots) { return fmt::format("{{{}}}", fmt::join(slots, ",")); }

gametest::WheelRecord fullWheel()
{
    gametest::WheelRecord w;
    // Printed in decimal in the event: 0x10000001 is 268435457. The set top byte shows that all
    // four bytes of the id are used.
    w.playerId = 0x10000001;
    w.changeState = 2;
    w.vocation = 4;
    w.points = 50;
    w.extraPoints = 10;
    // The first, a middle and the last slot are set, so a list shifted by one place or cut short
    // shows. 500 needs both bytes of its slot.
    w.slots[0] = 1;
    w.slots[17] = 500;
    w.slots[35] = 36;
    // Only the ids 5 and 6 reach the event; the second number of each scroll does not.
    w.scrolls = {{5, 1}, {6, 2}};
    w.monkQuest = 1;
    // This word is not among the thirteen arguments, and neither are monkQuest and achievements.
    // They test that their bytes are taken from the message, for otherwise the fields after them
    // would shift.
    w.extraWord = 0xBEEF;
    w.activeGems = {3, 7};
    // The third gem field is the domain and the fourth the type, which sets how many bonuses
    // count. Type 0 has the lesser one, type 1 adds the regular one and type 2 the supreme one.
    // The values from 0xF1 to 0xF3 fill places that the type does not use, and the event has 0
    // there.
    w.gems = {{9, 1, 2, 0, 4, 0xF1, 0xF2}, {10, 0, 1, 2, 1, 2, 3}, {11, 0, 0, 1, 5, 6, 0xF3}};
    // Position 4 twice: the second value stays.
    w.basicUpgrades = {{4, 1}, {7, 2}, {4, 9}};
    w.supremeUpgrades = {{2, 3}};
    w.achievements = 8;
    return w;
}

TEST_F(ForgeMessagesTest, WheelPassesThirteenArgumentsInEveryForm)
{
    const gametest::WheelRecord w = fullWheel();
    const std::string gems = "{{gemDomain=2,gemID=9,gemType=0,lesserBonus=4,locked=1,regularBonus=0,supremeBonus=0},"
                             "{gemDomain=1,gemID=10,gemType=2,lesserBonus=1,locked=0,regularBonus=2,supremeBonus=3},"
                             "{gemDomain=0,gemID=11,gemType=1,lesserBonus=5,locked=0,regularBonus=6,supremeBonus=0}}";
    // Arguments seven to thirteen, shared by the forms that can be viewed: slots, scroll ids,
    // active gems, gems, both upgrade tables and a final 0. The achievements value 8 does not
    // appear, even at 1510.
    const std::string tail = fmt::format("{} {{5,6}} {{3,7}} {} {{4=9,7=2}} {{2=3}} 0", wheelSlots(w.slots), gems);
    const std::vector<Case> cases = {
        // Can-view 0: five bytes and still thirteen arguments.
        {"can-view 0", {1281, 1281, {}}, {0x5F, 77, 0, 0, 0, 0}, {"onDestinyWheel 77 0 0 0 0 0 {} {} {} {} {} {} 0"}},
        {"every optional part",
         {1510, 1510, {130, 134}},
         msg::wheel({1510, 1510, {130, 134}}, w),
         {"onDestinyWheel 268435457 1 2 4 50 10 " + tail}},
        // Below 1500 the scrolls carry no extra byte; below 1510 there is no achievements byte.
        {"scrolls at 1499",
         {1499, 1499, {}},
         msg::wheel({1499, 1499, {}}, w),
         {"onDestinyWheel 268435457 1 2 4 50 10 " + tail}},
        {"scrolls at 1500",
         {1500, 1500, {}},
         msg::wheel({1500, 1500, {}}, w),
         {"onDestinyWheel 268435457 1 2 4 50 10 " + tail}},
    };
    // The second message is left out, because the wheel would swallow it as trailing bytes and
    // warn.
    runCases(cases, false);
}

TEST_F(ForgeMessagesTest, WheelTakesTrailingBytesWithTwoBoundedWarningsBeforeItsEvent)
{
    open({1281, 1281, {}});
    gametest::WheelRecord w;
    w.playerId = 1;
    // 171 is 0xab, which also fixes the lower-case hex form of the dump.
    w.trailing = {1, 2, 171};
    // The warnings come before the event: the whole message is read first.
    int warningsAtEvent = -1;
    // The callback counts the warnings at the moment the event is raised. The start value of -1
    // survives if the event never comes, so the 2 expected below proves both the event and the
    // order.
    onEvent("onDestinyWheel",
            [&] { warningsAtEvent = loggedAt(Fw::LogWarning, "[ProtocolGame::parseOpenWheelWindow]"); });
    feed(msg::wheel({1281, 1281, {}}, w));
    EXPECT_EQ(warningsAtEvent, 2);
    EXPECT_EQ(loggedAt(Fw::LogWarning, "[ProtocolGame::parseOpenWheelWindow] 3 trailing bytes"), 1);
    EXPECT_EQ(loggedAt(Fw::LogWarning, "[ProtocolGame::parseOpenWheelWindow] trailing bytes: 01 02 ab "), 1);
    EXPECT_EQ(loggedAt(Fw::LogError, ""), 0);

    // 60,000 trailing bytes: still two lines, each showing at most 32 of them.
    g_logger.clearHistory();
    // Without this the 2 from the first message could pass for a result of the second.
    warningsAtEvent = -1;
    w.trailing.assign(60000, 0x5A);
    feed(gametest::cat({msg::wheel({1281, 1281, {}}, w)}));
    EXPECT_EQ(warningsAtEvent, 2);
    EXPECT_EQ(loggedAt(Fw::LogWarning, "[ProtocolGame::parseOpenWheelWindow] 60000 trailing bytes"), 1);
    std::string shown;
    for (const auto& line : g_logger.getHistory()) {
        // 32 bytes at three characters each take 96 characters, which leaves room for the prefix.
        // A dump of all 60,000 bytes would be 180,000 characters long.
        EXPECT_LT(line.message.size(), 200u) << line.message.substr(0, 200);
        // The method name in the prefix contains "::" but no colon followed by a space, so the
        // first ": " is the one just before the bytes.
        if (line.message.find("(first 32 of 60000): ") != std::string::npos)
            shown = line.message.substr(line.message.find(": ") + 2);
    }
    std::string expected;
    for (int i = 0; i < 32; ++i)
        expected += "5a ";
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(loggedAt(Fw::LogError, ""), 0);
}

TEST_F(ForgeMessagesTest, PreyMessagesPassTheirFieldsInOrder)
{
    const Profile old{1149, 1149, {42}};
    const Profile modern{1281, 1281, {42}};
    // The rat has four different colours and the wolf none, so swapped creatures or swapped
    // colours both show in the event.
    const gametest::PreyCreatureRecord rat{"Rat", look(21, 1, 2, 3, 4)};
    const gametest::PreyCreatureRecord wolf{"Wolf", look(27)};
    const std::string looks = "{look(21,1,2,3,4),look(27,0,0,0,0)}";
    // In the raw bodies the slot and the state follow the opcode. At 1149 the bytes 0x10, 0x27 are
    // the time 10000; at 1150 the bytes 0x70, 0x11, 0x01, 0x00 are 70000, which would not fit in
    // 16 bits. Selections pass names and looks as two parallel lists. The last price, 4000000000,
    // lies above the signed 32-bit range and must not turn negative.
    const std::vector<Case> cases = {
        // Below 1150 the tail is a 16-bit time and the trailing byte 0: four bytes in all.
        {"inactive at 1149", old, {0xE8, 2, 1, 0x10, 0x27}, {"onPreyInactive 2 10000 0"}},
        {"inactive at 1150", {1150, 1150, {}}, {0xE8, 2, 1, 0x70, 0x11, 0x01, 0x00, 9}, {"onPreyInactive 2 70000 9"}},
        {"locked", modern, msg::preyLocked(modern, 0, 3, {600, 1}), {"onPreyLocked 0 3 600 1"}},
        {"locked at 1149", old, msg::preyLocked(old, 0, 3, {600, 1}), {"onPreyLocked 0 3 600 0"}},
        // The ninth argument is always 0, the trailing byte tenth.
        {"active",
         modern,
         msg::preyActive(modern, 1, rat, 5, 300, 6, 1200, {70000, 9}),
         {"onPreyActive 1 Rat look(21,1,2,3,4) 5 300 6 1200 70000 0 9"}},
        {"selection",
         modern,
         msg::preySelection(modern, 0, {rat, wolf}, {100, 0}),
         {"onPreySelection 0 {Rat,Wolf} " + looks + " 100 0"}},
        {"selection of none", old, msg::preySelection(old, 0, {}, {100, 0}), {"onPreySelection 0 {} {} 100 0"}},
        {"selection with a changed creature",
         modern,
         msg::preySelectionChange(modern, 0, 5, 300, 6, {rat, wolf}, {100, 4}),
         {"onPreySelectionChangeMonster 0 {Rat,Wolf} " + looks + " 5 300 6 100 4"}},
        {"list selection",
         modern,
         msg::preyListSelection(modern, 2, {10, 20, 70}, {50, 1}),
         {"onPreyListSelection 2 {10,20,70} 50 1"}},
        {"wildcard selection",
         modern,
         msg::preyWildcardSelection(modern, 2, {65535}, {50, 1}),
         {"onPreyWildcardSelection 2 {65535} 50 1"}},
        {"free rerolls", modern, msg::preyFreeRerolls(1, 500), {"onPreyFreeRerolls 1 500"}},
        {"time left", modern, msg::preyTimeLeft(2, 3600), {"onPreyTimeLeft 2 3600"}},
        {"reroll price at 1229",
         {1229, 1229, {}},
         msg::preyRerollPrice({1229, 1229, {}}, 1000, 3, 4),
         {"onPreyRerollPrice 1000 0 0"}},
        {"reroll price at 1230",
         {1230, 1230, {}},
         msg::preyRerollPrice({1230, 1230, {}}, 1000, 3, 4),
         {"onPreyRerollPrice 1000 3 4"}},
        {"reroll price with feature 134",
         {1230, 1230, {134}},
         msg::preyRerollPrice({1230, 1230, {134}}, 4000000000u, 3, 4),
         {"onPreyRerollPrice 4000000000 3 4"}},
    };
    runCases(cases);
}

TEST_F(ForgeMessagesTest, ImbuementWindowsByClientVersion)
{
    const Profile old{1300, 1300, {}};
    const Profile modern{1510, 1510, {}};

    gametest::ImbuementItemRecord unknown;
    unknown.itemId = UnknownItem;
    // Each filled slot is a flag of 1, the imbuement and two numbers; the slot between them is the
    // flag alone. The event gets the slot count 3 separately, since the table has no entry for key
    // 1.
    unknown.slots = {{1, vampirism(7), 1, 2}, {0}, {1, vampirism(8), 3, 4}};
    unknown.available = {vampirism(9)};
    // An unknown id among the needed items is no error: it is recorded as item0x7, with id 0 and
    // its count kept.
    unknown.needed = {{PlainItem, 2}, {UnknownItem, 7}};

    gametest::ImbuementItemRecord tiered;
    tiered.itemId = TieredItem;
    // Tells the builder to write the tier. It has to agree with the classification loaded in the
    // set-up, or reader and writer would differ by a byte.
    tiered.tiered = true;
    tiered.tier = 3;
    // Flags 0 and 2 both leave their slots empty, so only key 2 is in the table, while the count
    // stays 3.
    tiered.slots = {{0}, {2}, {1, vampirism(7), 10, 20}};
    tiered.needed = {{PlainItem, 1}};

    gametest::ImbuementItemRecord plain;
    plain.itemId = PlainItem;
    plain.slots = {{1, vampirism(7), 5, 6}};

    const std::vector<Case> cases = {
        // Client 1300 starts with the item id and takes an id without a thing type; slot
        // flags 1, 0, 1 give the keys 0 and 2.
        {"item at 1300",
         old,
         msg::imbuementItem(old, unknown),
         {fmt::format("onImbuementItem 500 0 3 {{0={{{},1,2}},2={{{},3,4}}}} {{{}}} {{item101x2,item0x7}}",
                      vampirismOld(7), vampirismOld(8), vampirismOld(9))}},
        // A classified item brings its tier after the id; any flag but 1 is an empty slot.
        {"tiered item at 1510",
         modern,
         msg::imbuementItem(modern, tiered),
         {fmt::format("onImbuementItem 100 3 3 {{2={{{},10,20}}}} {{}} {{item101x1}}", vampirismNew(7))}},
        {"plain item at 1510",
         modern,
         msg::imbuementItem(modern, plain),
         {fmt::format("onImbuementItem 101 0 1 {{0={{{},5,6}}}} {{}} {{}}", vampirismNew(7))}},
        {"open at 1510", modern, msg::imbuementOpen(PlainItem, 4000000000u), {"onOpenImbuementWindow 101 4000000000"}},
        {"scroll at 1510",
         modern,
         msg::imbuementScroll(modern, {vampirism(7), vampirism(8)}, {{PlainItem, 3}}),
         {fmt::format("onImbuementScroll {{{},{}}} {{item101x3}}", vampirismNew(7), vampirismNew(8))}},
        {"close", old, msg::closeImbuementWindow(), {"onCloseImbuementWindow"}},
    };
    runCases(cases);

    // From 1510 an id without a thing type is an error of its message.
    open(modern);
    // The appended message shares the network message with the faulty one. The empty list of
    // events shows that the error drops it too.
    feed(gametest::cat({msg::imbuementItem(modern, unknown), After}));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(
        loggedAt(Fw::LogError, "ProtocolGame::parseImbuementWindow: unable to resolve thing type for item id 500"), 1);
}

// A selector this client does not know leaves bytes of unknown layout: one warning, no event,
// and nothing more of that network message is read; the next one is.
TEST_F(ForgeMessagesTest, UnknownSelectorsDropTheRestOfTheirNetworkMessage)
{
    // The warning is a part of the expected log line, so the entries may leave out the method
    // prefix.
    struct Selector
    {
        std::string name;
        Profile profile;
        Bytes body;
        std::string warning;
    };
    const std::vector<Selector> selectors = {
        {"window type 3",
         {1510, 1510, {}},
         {0xEB, 3, 1, 2, 3},
         "ProtocolGame::parseImbuementWindow: unexpected windowType 3"},
        {"window type 255", {1510, 1510, {}}, {0xEB, 255}, "unexpected windowType 255"},
        {"prey state 7", {1281, 1281, {}}, {0xE8, 1, 7, 0, 0, 0}, "0xE8: unknown prey state 7"},
        {"prey state 200", {1100, 1100, {}}, {0xE8, 1, 200}, "0xE8: unknown prey state 200"},
    };
    for (const Selector& s : selectors) {
        SCOPED_TRACE(s.name);
        open(s.profile);
        // Two well-formed messages follow the unknown selector. If parsing went on behind it,
        // either one would raise an event.
        feed(gametest::cat({s.body, msg::closeForge(), After}));
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(loggedAt(Fw::LogWarning, s.warning), 1);
        EXPECT_EQ(loggedAt(Fw::LogWarning, ""), 1);
        EXPECT_EQ(loggedAt(Fw::LogError, ""), 0);
        // Fed to the same protocol without opening a new one: the warning costs the rest of one
        // network message, not the session.
        feed(After);
        EXPECT_EQ(events(), Strings{AfterEvent});
    }
}

// Every message of this area cut at every byte: one error line and one "packet.log" record,
// no event, and the next network message applies.
TEST_F(ForgeMessagesTest, EveryFixtureCutAtEveryByteFailsOnce)
{
    const Profile forge{1316, 1316, {93, 119}};
    const Profile wheel{1500, 1500, {134}};
    const Profile prey{1281, 1281, {42}};
    const Profile imbue{1510, 1510, {}};
    const Profile oldImbue{1300, 1300, {}};
    // Each of the four lists has an entry, so the cuts also fall inside the nested groups and not
    // just at the counts.
    gametest::ForgeOpenRecord offer;
    offer.fusionItems = {{100, 1, 2}};
    offer.convergenceFusion = {{{101, 0, 3}}};
    offer.transfers = {{{{103, 2, 1}}, {{104, 5}}}};
    offer.convergenceTransfers = {{{{105, 1, 1}}, {{106, 1}}}};
    // This record must have no trailing bytes. The wheel accepts whatever follows its layout, so a
    // cut within such a tail would still parse and raise the event.
    gametest::WheelRecord w = fullWheel();
    w.monkQuest.reset();
    gametest::WheelRecord closed;
    // Selects the short form, which ends after the can-view byte.
    closed.canView = 0;
    const gametest::PreyCreatureRecord rat{"Rat", look(21, 1, 2, 3, 4)};
    gametest::ImbuementItemRecord item;
    item.itemId = TieredItem;
    item.tiered = true;
    item.slots = {{1, vampirism(7), 1, 2}, {0}};
    item.available = {vampirism(9)};
    item.needed = {{PlainItem, 2}};
    gametest::ImbuementItemRecord oldItem = item;
    // Client 1300 accepts an id without a thing type, so this fixture also covers that path. The
    // tier flag is cleared to match.
    oldItem.itemId = UnknownItem;
    oldItem.tiered = false;

    struct Fixture
    {
        Profile profile;
        Bytes body;
    };
    // A fixture qualifies only if it raises exactly one event when whole and if its last byte is
    // required. With an optional ending some shorter length would be valid and the loop below
    // would fail.
    const std::vector<Fixture> fixtures = {
        {forge, msg::forgeData(forge, fullForgeData())},
        {{1316, 1316, {119}}, msg::forgeData({1316, 1316, {119}}, gametest::ForgeDataRecord{})},
        {forge, msg::openForge(offer)},
        {forge, msg::forgeResult(forgeResult(1, 0))},
        {forge, msg::forgeResult(forgeResult(0, 2))},
        {forge, msg::forgeResult(forgeResult(0, 5))},
        {forge, msg::forgeHistory(1, 2, {{1, 2, "ab", 3}})},
        {wheel, msg::wheel(wheel, w)},
        {wheel, msg::wheel(wheel, closed)},
        {prey, msg::preyFreeRerolls(1, 2)},
        {prey, msg::preyTimeLeft(1, 2)},
        {{1230, 1230, {}}, msg::preyRerollPrice({1230, 1230, {}}, 5, 6, 7)},
        {prey, msg::preyLocked(prey, 1, 2, {3, 4})},
        {prey, msg::preyInactive(prey, 1, {3, 4})},
        {prey, msg::preyActive(prey, 1, rat, 2, 3, 4, 5, {6, 7})},
        {prey, msg::preySelection(prey, 1, {rat, rat}, {6, 7})},
        {prey, msg::preySelectionChange(prey, 1, 2, 3, 4, {rat}, {6, 7})},
        {prey, msg::preyListSelection(prey, 1, {2, 3}, {6, 7})},
        {prey, msg::preyWildcardSelection(prey, 1, {2, 3}, {6, 7})},
        {{1149, 1149, {}}, msg::preyInactive({1149, 1149, {}}, 1, {3, 4})},
        {imbue, msg::imbuementOpen(PlainItem, 5)},
        {imbue, msg::imbuementItem(imbue, item)},
        {imbue, msg::imbuementScroll(imbue, {vampirism(7)}, {{PlainItem, 1}})},
        {oldImbue, msg::imbuementItem(oldImbue, oldItem)},
    };
    for (const Fixture& f : fixtures) {
        open(f.profile);
        // The whole fixture applies.
        feed(f.body);
        // Ends the test here, because cuts of a body that does not apply even when whole would
        // prove nothing. The opcode in the message names the fixture.
        ASSERT_EQ(events().size(), 1u) << fmt::format("0x{:02X}", f.body[0]);
        // Starts at 1 so that the opcode is present and stops one byte short of the whole. The
        // closed wheel has six bytes, so it is cut to lengths 1 to 5.
        for (size_t length = 1; length < f.body.size(); ++length) {
            g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
            SCOPED_TRACE(fmt::format("0x{:02X} cut to {} of {}", f.body[0], length, f.body.size()));
            clearEvents();
            g_logger.clearHistory();
            // The record count below is taken from the file, so it must start without the records
            // of the cut before. Removing a file that does not exist is no error.
            std::filesystem::remove(m_scope->dir() / "packet.log");
            feed(Bytes(f.body.begin(), f.body.begin() + std::ptrdiff_t(length)));
            EXPECT_TRUE(events().empty());
            // One failure must give one error line and one record. Two would mean that parsing
            // went on, or was reported twice, after the end of the data.
            EXPECT_EQ(loggedAt(Fw::LogError, "parse message exception"), 1);
            EXPECT_EQ(loggedAt(Fw::LogError, "InputMessage eof reached"), 1);
            EXPECT_EQ(packetLogRecords(), 1);
            // The protocol that has just failed gets the next message, so this also shows that no
            // half-read state is left behind.
            feed(After);
            EXPECT_EQ(events(), Strings{AfterEvent});
        }
    }
}

// Counts at their maximum with nothing after them: the end-of-message error, and nothing is
// allocated for entries the message cannot hold.
TEST_F(ForgeMessagesTest, CountsAtTheirMaximumAllocateNothingBeyondTheMessage)
{
    struct Hostile
    {
        std::string name;
        Profile profile;
        Bytes body;
    };
    // The zeros before each maximum are empty earlier fields that lead the parser to the count
    // under test. In the first body 0x65, 0x00 is item 101, followed by no slots, no available
    // imbuements and then the 32-bit count. In the wheel bodies the 72 zero bytes are the 36 slots
    // of two bytes each.
    const std::vector<Hostile> hostile = {
        {"needed items 0xFFFFFFFF", {1300, 1300, {}}, {0xEB, 0x65, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"scroll needed items 0xFFFFFFFF", {1510, 1510, {}}, {0xEB, 2, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"available imbuements 0xFFFF", {1300, 1300, {}}, {0xEB, 0x65, 0x00, 0x00, 0xFF, 0xFF}},
        {"open forge items 0xFFFF", {1281, 1281, {}}, {0x87, 0xFF, 0xFF}},
        {"convergence groups 0xFFFF", {1281, 1281, {}}, {0x87, 0, 0, 0xFF, 0xFF}},
        {"donors 0xFFFF", {1281, 1281, {}}, {0x87, 0, 0, 0, 0, 1, 0xFF, 0xFF}},
        {"wheel gems 0xFFFF",
         {1281, 1281, {}},
         gametest::cat({{0x5F, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, Bytes(72, 0), {0, 0, 0, 0xFF, 0xFF}})},
        {"wheel scrolls 0xFFFF",
         {1281, 1281, {}},
         gametest::cat({{0x5F, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, Bytes(72, 0), {0xFF, 0xFF}})},
        {"prey races 0xFFFF", {1281, 1281, {}}, {0xE8, 0, 5, 0xFF, 0xFF}},
    };
#if defined(__SANITIZE_ADDRESS__)
    // Allocations are measured only in builds with AddressSanitizer. Without a working hook the
    // size check below would have nothing to measure, so the test stops here.
    ASSERT_TRUE(allocationwatch::install());
#endif
    for (const Hostile& h : hostile) {
        SCOPED_TRACE(h.name);
        open(h.profile);
        // Built before the measured call, so the buffer of the message itself does not count as an
        // allocation of the parser.
        const InputMessagePtr message = gametest::wire(h.body);
        // Other builds do not compare this value, and the attribute keeps them free of an unused
        // variable warning.
        [[maybe_unused]] const size_t largest =
            allocationwatch::largestDuring([&] { m_protocol->parseMessage(message); });
#if defined(__SANITIZE_ADDRESS__)
        // Reserving space for the announced number of entries before reading them could exceed
        // this bound: 0xFFFFFFFF entries need more than four billion bytes even at one byte each.
        EXPECT_LT(largest, size_t(InputMessage::BUFFER_MAXSIZE));
#endif
        EXPECT_TRUE(events().empty());
        // The count itself is accepted, and the failure comes from reading past the end.
        EXPECT_EQ(loggedAt(Fw::LogError, "InputMessage eof reached"), 1);
    }
}

// The same messages from the scripted game server, after a real login: the events arrive in
// order and nothing is left unread.
TEST_F(ForgeMessagesTest, ScriptedSessionRaisesEachWindowEvent)
{
    // The client encrypts its login with the public key, so the test key must be set before the
    // script is played.
    const auto& key = gametest::rsaTestKey();
    g_crypt.rsaSetPublicKey(key.n, key.e);
    // Features 93 and 119 with a version from 1316 on are what FullForgeDataEvent requires;
    // without them the first expected event would differ.
    const Profile profile{1405, 1405, {63, 22, 93, 119}};
    gametest::GameTestServer server(profile);
    // The lambda captures nothing and takes the profile from the server, so the builders write for
    // the same version that the client is set to.
    server.run([](gametest::GameTestServer& s) {
        const Profile& p = s.profile();
        gametest::enterGame(s);
        gametest::WheelRecord w;
        w.playerId = 3;
        gametest::ImbuementItemRecord item;
        item.itemId = PlainItem;
        item.needed = {{PlainItem, 4}};
        // Five forge messages share one network message. An error in one of them would also lose
        // those after it, so the order of events below checks the length of each.
        s.send({msg::forgeData(p, fullForgeData()), msg::openForge({}), msg::forgeResult(forgeResult(1, 0)),
                msg::forgeHistory(1, 1, {}), msg::closeForge()});
        // The wheel takes every byte after its layout: it goes last in its network message.
        s.send({msg::preyInactive(p, 0, {5, 1}), msg::preyTimeLeft(1, 2), msg::preyRerollPrice(p, 10, 1, 2),
                msg::wheel(p, w)});
        s.send({msg::imbuementItem(p, item), msg::closeImbuementWindow()});
        // Marks the end of the script. Its event is not among the names collected below.
        s.send({msg::loginAdvice("end")});
    });
    playScript(server, profile);
    // A real login raises events of its own, so only those of this area are compared; their
    // relative order is kept.
    const Strings heard = eventsNamed({"forgeData", "onOpenForge", "forgeResultData", "onBrowseForgeHistory",
                                       "onCloseForgeCloseWindows", "onDestinyWheel", "onPreyInactive", "onPreyTimeLeft",
                                       "onPreyRerollPrice", "onImbuementItem", "onCloseImbuementWindow"});
    // The default records show the empty forms: an offer without entries prints four empty lists,
    // and a wheel without content prints 36 zero slots.
    EXPECT_EQ(heard, (Strings{
                         FullForgeDataEvent,
                         "onOpenForge {convergenceFusion={},convergenceTransfers={},dustLevel=0,fusionItems={},"
                         "transfers={}}",
                         forgeResultEvent(1, 0, 0, 16, 3),
                         "onBrowseForgeHistory 1 1 0 {}",
                         "onCloseForgeCloseWindows",
                         "onPreyInactive 0 5 1",
                         "onPreyTimeLeft 1 2",
                         "onPreyRerollPrice 10 1 2",
                         "onDestinyWheel 3 1 0 0 0 0 " + wheelSlots({}) + " {} {} {} {} {} 0",
                         "onImbuementItem 101 0 0 {} {} {item101x4}",
                         "onCloseImbuementWindow",
                     }));
    EXPECT_FALSE(logged("exception"));
    EXPECT_FALSE(logged("Unhandled opcode"));
    // The wheel reports what it did not read, so the absence of this text shows that its layout
    // was consumed in full at this version.
    EXPECT_FALSE(logged("trailing bytes"));
    // The session has a real connection here, unlike in the other tests, so it is closed before
    // the fixture takes down the protocol and the managers. The polls after it give the connection
    // handlers a chance to run.
    g_game.forceLogout();
    for (int i = 0; i < 3; ++i)
        Connection::poll();
}

} // namespace protocolgameforge_test
