// The readers of things and creatures that the game session's handlers share: items with every
// optional field, outfits, creature records of each kind, mapped things and the smaller
// records, each read whole whatever it names, by client version and game feature.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/effects/attachedeffect.h"
#include "game/protocol/protocolcounts.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/state/localplayer.h"
#include "game/worldtestenv.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "util/exception.h"
#include "support/game_creatureevents.h"
#include "support/game_feed.h"
#include "support/loghistory.h"
#include "support/game_world_builders.h"
#include "support/luachunks.h"
#include "support/netpoll.h"

namespace protocolreaders_test {

using gametest::Bytes;
using gametest::CreatureRecord;
using gametest::ItemRecord;
using gametest::ItemTraits;
using gametest::OutfitRecord;
using gametest::Profile;
using gametest::useProfile;
using gametest::wire;
using loghistory::loggedAt;
namespace rec = gametest::rec;
namespace msg = gametest::msg;

// Item ids of the readers' thing types (client 860 attribute codes).
enum : uint16_t
{
    // The values must follow the order in which loadReaderTypes appends its item records, because
    // a record's place in that list decides its id: the first is 100, the second 101, and so on. A
    // type added in the middle of one list has to be added at the same place in the other.
    Plain = 100,
    Stack = 101,    // stackable
    Fluid = 102,    // fluid container
    Splash = 103,   // splash
    Animated = 104, // 3 phases
    Box = 105,      // container
    Podium = 106,   // podium
    Expiring = 107, // clock expire
    Worn = 108,     // wear-out
    DecoKit = 109,  // attribute 44
    Charged = 110,  // chargeable
    Floor = 111,    // ground
    // One past the last id that loadReaderTypes fills.
    // ThingRecordsTellItemsFromCreaturesAndRefuseBadIds sends it as the smallest id above the
    // loaded range, so a new type goes before it and moves it up.
    ItemTypeEnd = 112,
};
// Creature look types 1 and 2; effects 1 to 252, the last the one of reward containers.
constexpr uint16_t RewardEffect = 252;

// Fixture that gives each test a small set of thing types, recorded creature events, an empty log
// history and an unconnected session. Most tests hand the readers a built message directly and
// need no network; connectWithPlayer adds the server and the local player for the test that needs
// them.
class ProtocolReadersTest : public world::WorldTest
{
protected:
    // Runs after the world fixture's own set-up. Protocol is registered before ProtocolGame, which
    // names it as its base. The types are loaded before a test can build items, and the session is
    // made last.
    void SetUp() override
    {
        WorldTest::SetUp();
        registerWorldClasses();
        g_lua.registerBoundClass<AttachedEffect, LuaObject>();
        g_lua.registerBoundClass<Protocol, LuaObject>();
        g_lua.registerBoundClass<ProtocolGame, Protocol>();
        g_lua.registerBoundClass<InputMessage, LuaObject>();
        // The profiles in these tests go up to client 1510, so the limit leaves room for them. A
        // case for a client above 1600 would need this raised as well.
        g_gameConfig.setLastSupportedVersion(1600);
        g_lua.registerBoundClass<Npc, Creature>();
        g_lua.registerBoundClass<LocalPlayer, Player>();
        loadReaderTypes();
        gametest::recordCreatureEvents();
        // Cleared after the types are loaded, so whatever that step logs is not counted by a test
        // that expects an error exactly once.
        g_logger.clearHistory();
        m_protocol = ProtocolGame::create();
    }

    // Takes the session down before the server it may be connected to. Tests that never connect
    // come through here too, with m_server still null, and resetting a null pointer does nothing.
    void TearDown() override
    {
        if (m_protocol)
            m_protocol->disconnect();
        m_protocol.reset();
        // Disconnecting can leave handlers queued in the network loop. A few polls let them run
        // while the server object still exists, so they don't carry over into the next test.
        for (int i = 0; i < 3; ++i)
            Connection::poll();
        m_server.reset();
        WorldTest::TearDown();
    }

    // Builds a things file in memory, writes it out and loads it like a real one. The readers
    // learn from these types which optional fields follow an item id, so each attribute here
    // decides how many bytes getItem takes for that id.
    void loadReaderTypes()
    {
        thingfile::File file;
        auto& items = file.items;
        // Twelve records follow, for ids 100 to 111. None may be skipped or reordered without
        // changing the enum above, since nothing else ties a record to its name.
        items.push_back(record(thingfile::Bytes()));                        // Plain
        items.push_back(record(thingfile::Bytes().u8(5), patterns(4, 2)));  // Stack
        items.push_back(record(thingfile::Bytes().u8(10), patterns(4, 2))); // Fluid
        items.push_back(record(thingfile::Bytes().u8(11), patterns(4, 2))); // Splash
        // The third pattern value is the number of phases. Three make this type animated, which is
        // what lets the "animation phase" case expect a phase byte that the Plain type does not
        // get.
        items.push_back(record(thingfile::Bytes(), patterns(1, 1, 3)));     // Animated
        items.push_back(record(thingfile::Bytes().u8(4)));                  // Box
        items.push_back(record(thingfile::Bytes().u8(43)));                 // Podium
        items.push_back(record(thingfile::Bytes().u8(40)));                 // Expiring
        items.push_back(record(thingfile::Bytes().u8(39)));                 // Worn
        items.push_back(record(thingfile::Bytes().u8(44)));                 // DecoKit
        items.push_back(record(thingfile::Bytes().u8(254)));                // Charged
        // The ground attribute carries a 16-bit operand after its code, where the other attributes
        // used here are a lone code byte. Leaving out the operand would shift the rest of the
        // file.
        items.push_back(record(thingfile::Bytes().u8(0).u16(150)));         // Floor
        // Two creature records make look types 1 and 2 the valid ones. The outfit test relies on
        // this when it sends 500 as a look type that has to be corrected.
        file.creatures.push_back(record(thingfile::Bytes(), patterns(4, 1, 3)));
        file.creatures.push_back(record(thingfile::Bytes(), patterns(4, 1, 1)));
        // Effect ids start at 1, so 252 records make RewardEffect the last valid id. With one
        // record fewer, the effect that reward containers wear would have no type behind it.
        for (int i = 0; i < RewardEffect; ++i)
            file.effects.push_back(record(thingfile::Bytes(), patterns(1, 1, 2)));
        thingfile::Layout layout;
        // The file is laid out for client 860 and loaded once. Tests then switch client and
        // features with useProfile and keep these same types, so a case's version changes the
        // message format and not the item attributes.
        layout.version = 860;
        layout.u32Sprites = false;
        layout.animations = false;
        put("things/readers.dat", thingfile::writeFile(file, layout));
        ASSERT_TRUE(g_things.loadDat("/things/readers"));
    }

    // A session whose local player ("Aya", id 0 until set) the readers know: it connects to a
    // loopback server, as only a connection gives the session its player.
    void connectWithPlayer(const Profile& profile)
    {
        // The profile comes first so that the login runs under the client version and features
        // being tested. The local player is also handed to the game before login, and the server
        // is made before it because its port is an argument.
        useProfile(profile);
        m_player = std::make_shared<LocalPlayer>();
        m_player->setName("Aya");
        g_game.setLocalPlayer(m_player);
        m_server = std::make_unique<nettest::NetTestServer>();
        m_protocol->login("acc", "pw", "127.0.0.1", m_server->port(), "Aya", "", "");
        // The connection completes asynchronously, so the poll drives the network until the
        // session reports it. Waiting for the server's side as well means that both ends are up
        // before the test goes on.
        ASSERT_TRUE(nettest::poll([&] { return m_protocol->isConnected(); }));
        ASSERT_TRUE(m_server->waitAccepted());
    }

    // Mostly used to put a spare 0xAB byte behind a record. If one unread byte remains afterwards,
    // the reader took the whole record and nothing of what follows it; a reader that took too much
    // would leave 0.
    static Bytes join(std::initializer_list<Bytes> parts) { return gametest::cat(parts); }

    // The creature events heard since the last clearNotes, in order. SetUp starts the recording,
    // so a test that cares only about its own step clears the list just before it.
    static std::vector<std::string> notes() { return gametest::creatureEvents(); }
    static void clearNotes() { gametest::forgetCreatureEvents(); }

    // A known monster on the map (look type 1).
    static CreaturePtr known(uint32_t id)
    {
        // The creature is registered under its id, which is what the readers look it up by, but is
        // given no position. The returned pointer lets a test check that a reader used this very
        // object and made no second one.
        const auto monster = creature<Monster>(id);
        g_map.addCreature(monster);
        return monster;
    }

    ProtocolGamePtr m_protocol;
    // Null unless the test called connectWithPlayer; the same goes for m_server. Only the local
    // player test uses them.
    LocalPlayerPtr m_player;
    std::unique_ptr<nettest::NetTestServer> m_server;
};

// ---- things and items ----

TEST_F(ProtocolReadersTest, ItemsReadEveryOptionalFieldTheirTypeAndTheFeaturesSelect)
{
    struct Case
    {
        const char* name;
        Profile profile;
        ItemRecord item;
        // The trailing values are positional, so a case that sets a later one must spell out those
        // before it: the duration case gives 1, 0, 90 for count, charges and duration.
        uint16_t count = 1; // the count or subtype the item keeps
        uint32_t charges = 0;
        uint32_t duration = 0;
        std::string tooltip{};
    };
    // Traits tell the record builder which optional fields to write. The reader never sees them:
    // it has only the bytes, the profile and the loaded type. A trait that disagrees with the
    // type's attributes would therefore fail the case by leaving bytes over or running out of
    // them.
    const ItemTraits countable{.countable = true};
    const ItemTraits box{.container = true};
    const ItemTraits podium{.podium = true};
    auto item = [](uint16_t id, ItemTraits traits = {}) {
        ItemRecord r;
        r.id = id;
        r.traits = traits;
        return r;
    };
    // Takes the record by value and returns the changed copy, so each case can be written as one
    // expression starting from the same plain item.
    auto with = [](ItemRecord r, const std::function<void(ItemRecord&)>& change) {
        change(r);
        return r;
    };
    // Cases come in groups that differ in one condition, so that both sides of each choice are
    // covered. With feature 41 a mark byte is written at client 1100 but not at 1281. With feature
    // 104 the count is a word, shown by 300, which does not fit a byte; without it, 99 goes in one
    // byte.
    const Case cases[] = {
        {"plain", {860, 860, {}}, item(Plain)},
        {"mark byte below 1281", {1100, 1100, {41}}, with(item(Plain), [](ItemRecord& r) { r.mark = 7; })},
        {"no mark byte from 1281", {1281, 1281, {41}}, item(Plain)},
        {"byte count", {860, 860, {}}, with(item(Stack, countable), [](ItemRecord& r) { r.count = 99; }), 99},
        {"word count", {1100, 1100, {104}}, with(item(Stack, countable), [](ItemRecord& r) { r.count = 300; }), 300},
        {"fluid subtype", {860, 860, {}}, with(item(Fluid, countable), [](ItemRecord& r) { r.count = 2; }), 2},
        {"splash subtype", {860, 860, {}}, with(item(Splash, countable), [](ItemRecord& r) { r.count = 3; }), 3},
        {"charges as count", {860, 860, {}}, with(item(Charged, countable), [](ItemRecord& r) { r.count = 5; }), 5},
        {"animation phase",
         {1100, 1100, {15}},
         with(item(Animated, {.animated = true}), [](ItemRecord& r) { r.phase = 2; })},
        {"phase of an unanimated type", {1100, 1100, {15}}, item(Plain)},
        {"container kind 1", {1300, 1300, {106}}, with(item(Box, box), [](ItemRecord& r) { r.container.kind = 1; })},
        {"container kind 3", {1300, 1300, {106}}, with(item(Box, box), [](ItemRecord& r) { r.container.kind = 3; })},
        {"container kind 9 before 1332",
         {1300, 1300, {106}},
         with(item(Box, box), [](ItemRecord& r) { r.container.kind = 9; })},
        {"container kind 9 from 1332",
         {1332, 1332, {106}},
         with(item(Box, box), [](ItemRecord& r) { r.container.kind = 9; })},
        {"container kind 11 from 1332",
         {1332, 1332, {106}},
         with(item(Box, box), [](ItemRecord& r) { r.container.kind = 11; })},
        {"container kind 4", {1332, 1332, {106}}, with(item(Box, box), [](ItemRecord& r) { r.container.kind = 4; })},
        {"container kind 200",
         {1332, 1332, {106}},
         with(item(Box, box), [](ItemRecord& r) { r.container.kind = 200; })},
        {"loot flags off", {1200, 1200, {83, 84}}, item(Box, box)},
        {"loot flags on",
         {1200, 1200, {83, 84}},
         with(item(Box, box), [](ItemRecord& r) { r.container.lootValue = 5, r.container.quickLootValue = 6; })},
        {"podium with a look",
         {1250, 1250, {85}},
         with(item(Podium, podium), [](ItemRecord& r) { r.podium.lookType = 2, r.podium.mount = 3; })},
        {"podium look type 0 with feature 89",
         {1250, 1250, {85, 89}},
         with(item(Podium, podium), [](ItemRecord& r) { r.podium.lookTypeEx = Plain; })},
        {"podium look type 0 without feature 89", {1250, 1250, {85}}, item(Podium, podium)},
        {"duration",
         {1250, 1250, {88}},
         with(item(Expiring, {.expiring = true}), [](ItemRecord& r) { r.duration = 90; }),
         1,
         0,
         90},
        {"charges",
         {1250, 1250, {87}},
         with(item(Worn, {.wearOut = true}), [](ItemRecord& r) { r.charges = 40; }),
         1,
         40},
        {"deco kit",
         {1300, 1300, {112}},
         with(item(DecoKit, {.decoKit = true}), [](ItemRecord& r) { r.decoKitValue = 9; })},
        {"shader and tooltip",
         {1300, 1300, {101, 117}},
         with(item(Plain), [](ItemRecord& r) { r.shader = "glow", r.tooltip = "a tip"; }),
         1,
         0,
         0,
         "a tip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile has to be active before the reader runs, because the reader takes version
        // and features from the global state while the builder gets them as an argument. Both must
        // be the same profile.
        useProfile(c.profile);
        const auto message = wire(rec::item(c.profile, c.item));
        const ItemPtr read = protocolreaders::getItem(message);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->getId(), c.item.id);
        // This is the main check for fields that leave no visible trace on the item, such as the
        // mark byte or the container kinds. A field that was not read leaves bytes here, and one
        // read without being sent hits the end of the message.
        EXPECT_EQ(message->getUnreadSize(), 0);
        // A type without a count reports 0, whatever the case says. The plain item keeps the
        // default count of 1 in its case, yet 0 is expected, since its type is not countable.
        EXPECT_EQ(read->getCountOrSubType(), c.item.traits.countable ? c.count : 0);
        EXPECT_EQ(read->getCharges(), c.charges);
        EXPECT_EQ(read->getDurationTime(), c.duration);
        EXPECT_EQ(read->getTooltip(), c.tooltip);
    }
}

// A container of kind 4 wears the reward effect for good, on top in every direction.
TEST_F(ProtocolReadersTest, RewardContainersWearTheirEffect)
{
    // Container kinds are read with feature 106. Both records below use the same item type and
    // profile and differ only in the kind.
    const Profile profile{1332, 1332, {106}};
    useProfile(profile);
    ItemRecord reward{.id = Box, .traits = {.container = true}};
    reward.container.kind = 4;
    const auto message = wire(rec::item(profile, reward));
    const ItemPtr box = protocolreaders::getItem(message);
    EXPECT_EQ(message->getUnreadSize(), 0);
    ASSERT_EQ(box->getAttachedEffects().size(), 1u);
    const AttachedEffectPtr effect = box->getAttachedEffects().front();
    EXPECT_EQ(effect->getThingId(), RewardEffect);
    EXPECT_TRUE(effect->isPermanent());
    for (const auto direction : {Lmr::North, Lmr::East, Lmr::South, Lmr::West})
        EXPECT_TRUE(effect->getDirEntry(direction).onTop) << int(direction);

    // Kind 5 on the same container type gives no effect, which shows that the effect comes from
    // the kind in the record and not from the type or the feature.
    reward.container.kind = 5;
    EXPECT_TRUE(protocolreaders::getItem(wire(rec::item(profile, reward)))->getAttachedEffects().empty());
}

// getThing reads the leading id and then hands over to the item or the creature reader. It takes
// the session as well, because the creature path needs it. Both valid records are tried first,
// then ids that belong to neither.
TEST_F(ProtocolReadersTest, ThingRecordsTellItemsFromCreaturesAndRefuseBadIds)
{
    const Profile profile{860, 860, {}};
    useProfile(profile);
    CreatureRecord monster;
    monster.id = 0x40000001;
    monster.name = "rat";
    monster.outfit.lookType = 1;

    const auto item = protocolreaders::getThing(*m_protocol, wire(rec::item(profile, {.id = Plain})));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isItem());
    const auto creature = protocolreaders::getThing(*m_protocol, wire(rec::creature(profile, monster)));
    ASSERT_TRUE(creature);
    EXPECT_TRUE(creature->isMonster());

    struct Bad
    {
        Bytes bytes;
        std::string error;
    };
    // Two zero bytes form the id 0, which getThing refuses itself. The id 112 is passed on as an
    // item and refused one level down, so its message names getItem. The cast makes the expected
    // text contain the number 112.
    const Bad bad[] = {
        {{0, 0}, "ProtocolGame::getThing: invalid thing id"},
        {rec::item(profile, {.id = ItemTypeEnd}),
         fmt::format("ProtocolGame::getItem: unable to create item with invalid id {}", int(ItemTypeEnd))},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.error);
        try {
            protocolreaders::getThing(*m_protocol, wire(b.bytes));
            // Recording a failure does not leave the block by itself, so the loop still tries the
            // next record when an expected error is missing.
            ADD_FAILURE() << "no error";
        } catch (const stdext::exception& e) {
            EXPECT_EQ(std::string(e.what()), b.error);
        }
    }
    try {
        // The first two bytes are 0x0064, or 100, the id of the Plain item. getThing would read it
        // as an item, but getCreature accepts only creature opcodes. The four further bytes are
        // there so that the error can't come from a message that is too short.
        protocolreaders::getCreature(*m_protocol, wire({0x64, 0, 1, 0, 0, 0}));
        ADD_FAILURE() << "no error";
    } catch (const stdext::exception& e) {
        EXPECT_EQ(std::string(e.what()), "ProtocolGame::getCreature: invalid creature opcode");
    }
}

// Every prefix of a full record fails with the end-of-message error, which the dispatcher takes.
TEST_F(ProtocolReadersTest, EveryReaderCutShortFailsWithTheEndOfMessageError)
{
    // Many features are on at once so that the records carry as many optional fields as possible.
    // Each such field adds places where a message can be cut.
    const Profile profile{
        1332, 1332, {12, 14, 15, 41, 42, 44, 54, 85, 86, 87, 88, 89, 101, 102, 103, 104, 106, 112, 117, 118, 128}};
    useProfile(profile);
    ItemRecord box{.id = Box, .traits = {.container = true}};
    box.container.kind = 11;
    box.shader = "s";
    box.tooltip = "t";
    CreatureRecord c;
    c.id = 0x40000002;
    c.type = 3;
    c.masterId = 9;
    c.name = "imp";
    c.outfit = {.lookType = 1, .mount = 2, .wings = 1, .shader = "x"};
    c.icons = {{1, 2, 3}};
    c.creatureType = 3;
    c.paperdolls = {{.id = 4, .shader = "p"}};
    c.shader = "y";
    c.effects = {7};
    // Pairs a complete record with the reader that takes it. The record is built once, and the
    // loop below feeds shorter and shorter parts of it to the same function.
    struct Reader
    {
        const char* name;
        Bytes record;
        std::function<void(const InputMessagePtr&)> read;
    };
    // The creature with id 5 and the tile at 1, 2, 7 do not exist. That is fine here: the readers
    // log an unknown creature or thing and return null, so the complete record still passes
    // without an exception.
    const Reader readers[] = {
        {"position", {1, 0, 2, 0, 7}, [&](const InputMessagePtr& m) { protocolreaders::getPosition(m); }},
        {"item", rec::item(profile, box), [&](const InputMessagePtr& m) { protocolreaders::getItem(m); }},
        {"podium", rec::item(profile, {.id = Podium, .traits = {.podium = true}}),
         [&](const InputMessagePtr& m) { protocolreaders::getItem(m); }},
        {"creature", rec::creature(profile, c),
         [&](const InputMessagePtr& m) { protocolreaders::getCreature(*m_protocol, m); }},
        {"turn", rec::creature(profile, {.kind = CreatureRecord::Turn, .id = 5}),
         [&](const InputMessagePtr& m) { protocolreaders::getCreature(*m_protocol, m); }},
        {"outfit", rec::outfit(profile, c.outfit), [&](const InputMessagePtr& m) { protocolreaders::getOutfit(m); }},
        {"mapped creature", rec::mappedCreature(5),
         [&](const InputMessagePtr& m) { protocolreaders::getMappedThing(m); }},
        {"mapped thing", rec::mappedThing(1, 2, 7, 0),
         [&](const InputMessagePtr& m) { protocolreaders::getMappedThing(m); }},
        {"paperdoll", rec::paperdoll(c.paperdolls[0]),
         [&](const InputMessagePtr& m) { protocolreaders::getPaperdoll(m); }},
        {"icons", rec::icons(c.icons), [&](const InputMessagePtr& m) { protocolreaders::addCreatureIcon(m, 5); }},
    };
    for (const Reader& r : readers) {
        // Cuts run from 0, an empty message, to one byte short of the record. The five-byte
        // position is thus tried with 0, 1, 2, 3 and 4 bytes.
        for (size_t cut = 0; cut < r.record.size(); ++cut) {
            SCOPED_TRACE(fmt::format("{} cut at {}", r.name, cut));
            const Bytes prefix(r.record.begin(), r.record.begin() + long(cut));
            try {
                r.read(wire(prefix));
                ADD_FAILURE() << "no error";
            } catch (const stdext::exception& e) {
                // The exact text matters. A reader that took a half-read value for a real one
                // might fail with an invalid id instead, and that would not count as a proper
                // end-of-message failure.
                EXPECT_EQ(std::string(e.what()), "InputMessage eof reached");
            }
        }
        // The complete record must go through. Otherwise a record that is wrong in itself could
        // make the cuts above fail for another reason than their length.
        EXPECT_NO_THROW(r.read(wire(r.record))) << r.name;
    }
}

// ---- outfits ----

TEST_F(ProtocolReadersTest, OutfitsByFeatureWithInvalidLooksCorrected)
{
    // The category says which of the two ids counts. A creature look has its look type in id and 0
    // in auxId; an item look or the empty look has 0 in id and its thing id in auxId.
    struct Case
    {
        const char* name;
        Profile profile;
        OutfitRecord outfit;
        bool withExtras;
        uint8_t category;
        uint16_t id, auxId;
        const char* error = nullptr;
    };
    // Invalid looks are corrected and not refused. Look type 500 lies past the two loaded types,
    // so the outfit keeps the creature category with id 0 and one error is logged. Item look 999
    // keeps the item category with auxId 0. With neither look set, the outfit becomes effect 13
    // and the case expects no error.
    const Case cases[] = {
        {"byte look type",
         {860, 860, {}},
         {.lookType = 2, .head = 1, .body = 2, .legs = 3, .feet = 4},
         true,
         ThingCategoryCreature,
         2,
         0},
        {"word look type with addons",
         {1100, 1100, {42, 44}},
         {.lookType = 1, .addons = 3},
         true,
         ThingCategoryCreature,
         1,
         0},
        {"look type past the creature types",
         {1100, 1100, {42}},
         {.lookType = 500},
         true,
         ThingCategoryCreature,
         0,
         0,
         "invalid outfit looktype 500"},
        {"item look", {860, 860, {}}, {.lookType = 0, .lookTypeEx = Plain}, true, ThingCategoryItem, 0, Plain},
        {"item look past the item types",
         {860, 860, {}},
         {.lookType = 0, .lookTypeEx = 999},
         true,
         ThingCategoryItem,
         0,
         0,
         "invalid outfit looktypeex 999"},
        {"no look at all", {860, 860, {}}, {.lookType = 0, .lookTypeEx = 0}, true, ThingCategoryEffect, 0, 13},
        {"mount below 1281", {1100, 1100, {12, 42}}, {.lookType = 1, .mount = 2}, true, ThingCategoryCreature, 1, 0},
        {"mount colours from 1281",
         {1281, 1281, {12, 42}},
         {.lookType = 1, .mount = 2, .mountColours = {1, 2, 3, 4}},
         true,
         ThingCategoryCreature,
         1,
         0},
        {"no mount colours without a mount",
         {1281, 1281, {12, 42}},
         {.lookType = 1},
         true,
         ThingCategoryCreature,
         1,
         0},
        {"wings, aura, effect and shader",
         {1281, 1281, {42, 118}},
         {.lookType = 1, .wings = 5, .aura = 6, .effect = 7, .shader = "outfit"},
         true,
         ThingCategoryCreature,
         1,
         0},
        {"prey monsters carry no extras",
         {1281, 1281, {12, 42, 118}},
         {.lookType = 1, .mount = 2, .wings = 5},
         false,
         ThingCategoryCreature,
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useProfile(c.profile);
        // Cleared for each case, so that the count of 1 below belongs to this outfit alone.
        g_logger.clearHistory();
        // The same withExtras value goes to the builder and to the reader, since nothing in the
        // message says whether the extras are there. If the two disagreed, the unread size would
        // not be 0.
        const auto message = wire(rec::outfit(c.profile, c.outfit, c.withExtras));
        const Outfit outfit = protocolreaders::getOutfit(message, c.withExtras);
        EXPECT_EQ(message->getUnreadSize(), 0);
        EXPECT_EQ(outfit.getCategory(), c.category);
        EXPECT_EQ(outfit.getId(), c.id);
        EXPECT_EQ(outfit.getAuxId(), c.auxId);
        if (c.error) {
            EXPECT_EQ(loggedAt(Fw::LogError, c.error), 1);
        }
        // Colours and addons are compared only for records that name a look type. Look type 500 is
        // among them: its id is corrected to 0, but its colours must still arrive as sent.
        if (c.outfit.lookType != 0) {
            EXPECT_EQ(outfit.getHead(), c.outfit.head);
            EXPECT_EQ(outfit.getFeet(), c.outfit.feet);
            // Addons are in the record only with feature 44. The second case sends 3 and gets 3;
            // without the feature the outfit must report 0.
            EXPECT_EQ(outfit.getAddons(), c.profile.has(44) ? c.outfit.addons : 0);
        }
        // Both conditions are needed. The prey case has feature 118 on and asks for wings 5, but
        // passes withExtras as false, so the expected value is 0.
        const bool extras = c.withExtras && c.profile.has(118);
        EXPECT_EQ(outfit.getWings(), extras ? c.outfit.wings : 0);
        EXPECT_EQ(outfit.getShader(), extras ? c.outfit.shader : "");
        // The mount depends on feature 12 and not on 118, so it is worked out apart from the other
        // extras. It is dropped in the same way when withExtras is false.
        EXPECT_EQ(outfit.getMount(), c.withExtras && c.profile.has(12) ? c.outfit.mount : 0);
    }
}

// ---- creatures ----

TEST_F(ProtocolReadersTest, NewCreaturesAreMadeByTypeOrFromTheirId)
{
    struct Case
    {
        const char* name;
        uint16_t client;
        uint32_t id;
        uint8_t type;
        const char* kind; // "player", "monster", "npc" or nullptr for none
    };
    // At client 1100 the type byte decides: 5 also gives a monster, and 9 gives nothing. At client
    // 900 the kind follows from the id's range, and the type stays 0 in all four cases to show
    // that it plays no part. The low id 0x10 falls in neither the player nor the monster range and
    // becomes an npc.
    const Case cases[] = {
        {"type 0", 1100, 0x10000001, 0, "player"},
        {"type 1", 1100, 0x40000001, 1, "monster"},
        {"type 2", 1100, 0x80000001, 2, "npc"},
        {"type 5", 1100, 0x40000002, 5, "monster"},
        {"type 9", 1100, 0x40000003, 9, nullptr},
        {"client 900, player id", 900, 0x10000001, 0, "player"},
        {"client 900, monster id", 900, 0x40000001, 0, "monster"},
        {"client 900, npc id", 900, 0x80000001, 0, "npc"},
        {"client 900, low id", 900, 0x00000010, 0, "npc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Profile profile{c.client, c.client, {}};
        useProfile(profile);
        // Ids such as 0x10000001 are used again by the client 900 cases. The map is emptied so
        // that no creature of an earlier case is found under the same id.
        g_map.clean();
        g_logger.clearHistory();
        clearNotes();
        CreatureRecord r{.id = c.id, .type = c.type, .name = "grey rat", .health = 40};
        r.outfit.lookType = 1;
        const auto message = wire(join({rec::creature(profile, r), {0xAB}}));
        const CreaturePtr creature = protocolreaders::getCreature(*m_protocol, message);
        EXPECT_EQ(message->getUnreadSize(), 1);
        // Holds for the refused type as well: the reader returns null and the map has nothing
        // under that id, so both sides are null. A half-made creature left on the map would fail
        // here.
        EXPECT_EQ(g_map.getCreatureById(c.id), creature);
        if (!c.kind) {
            EXPECT_FALSE(creature);
            EXPECT_EQ(loggedAt(Fw::LogError, "ProtocolGame::getCreature: creature type is invalid"), 1);
            continue;
        }
        ASSERT_TRUE(creature);
        EXPECT_EQ(creature->isPlayer(), std::string(c.kind) == "player");
        EXPECT_EQ(creature->isMonster(), std::string(c.kind) == "monster");
        EXPECT_EQ(creature->isNpc(), std::string(c.kind) == "npc");
        EXPECT_EQ(creature->getName(), "grey rat");
        EXPECT_EQ(creature->getHealthPercent(), 40);
        // The creation event must come before the events that setting the name, health and other
        // fields may raise, so that a listener knows the creature before it hears of changes to
        // it.
        EXPECT_EQ(notes().front(), "onCreate");
    }
}

// A server may name a creature with 64 KB; every known creature holds its name, so the name is
// held cut to its limit (and a renamed known creature likewise), the record read whole.
TEST_F(ProtocolReadersTest, ACreatureNameIsHeldCutToItsLimit)
{
    const Profile profile{1100, 1100, {}};
    useProfile(profile);
    const size_t limit = Creature::MaxNameLength;
    // 61,440 characters, which still fits the 16-bit length in front of a string, even with the
    // one character that the last case adds.
    const std::string huge(60 * 1024, 'n');
    struct Case
    {
        // A removeId of 0 means that the creature is new. Otherwise a creature with that id is put
        // on the map first, and the record renames it.
        const char* what;
        uint32_t removeId;
        std::string name;
        std::string held;
    };
    const Case cases[] = {
        {"normal", 0, "grey rat", "grey rat"},
        {"at the limit", 0, huge.substr(0, limit), huge.substr(0, limit)},
        {"one past", 0, huge.substr(0, limit + 1), huge.substr(0, limit)},
        {"60 KB", 0, huge, huge.substr(0, limit)},
        {"60 KB, known creature renamed", 0x40000001, huge + "x", huge.substr(0, limit)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses id 0x40000001, so the map must be empty for the first four to create
        // their creature afresh.
        g_map.clean();
        if (c.removeId)
            known(c.removeId)->setName("old");
        CreatureRecord r{.removeId = c.removeId, .id = 0x40000001, .name = c.name};
        r.outfit.lookType = 1;
        const auto message = wire(join({rec::creature(profile, r), {0xAB}}));
        const CreaturePtr creature = protocolreaders::getCreature(*m_protocol, message);
        // The name is cut only when it is stored. The reader must still take all of its bytes, or
        // the rest of the name would be read as the health and the fields after it.
        EXPECT_EQ(message->getUnreadSize(), 1);
        ASSERT_TRUE(creature);
        EXPECT_EQ(creature->getName(), c.held);
    }
}

// A new record names two ids: the creature to drop and the creature it describes. When they
// differ, the old one leaves the map and a new object is made; when they are equal, the object
// already there is kept and updated.
TEST_F(ProtocolReadersTest, ANewRecordReplacesOrReusesTheCreatureItNames)
{
    const Profile profile{1100, 1100, {}};
    useProfile(profile);
    const CreaturePtr old = known(0x40000001);
    const CreaturePtr kept = known(0x40000002);
    clearNotes();
    CreatureRecord r{.removeId = 0x40000001, .id = 0x40000003, .name = "newcomer"};
    r.outfit.lookType = 1;
    const CreaturePtr fresh = protocolreaders::getCreature(*m_protocol, wire(rec::creature(profile, r)));
    EXPECT_FALSE(g_map.getCreatureById(0x40000001));
    EXPECT_EQ(g_map.getCreatureById(0x40000003), fresh);
    EXPECT_NE(fresh, old);

    // Equal ids ask for reuse. The pointer comparison below matters, because other parts of the
    // client may hold this object and would be left with a stale one if it were replaced.
    r.removeId = r.id = 0x40000002;
    r.name = "renamed";
    r.health = 12;
    // The newcomer above raised its own creation event. It has to be forgotten here, or the count
    // of zero at the end would fail for the wrong record.
    clearNotes();
    EXPECT_EQ(protocolreaders::getCreature(*m_protocol, wire(rec::creature(profile, r))), kept);
    EXPECT_EQ(g_map.getCreatureById(0x40000002), kept);
    EXPECT_EQ(kept->getName(), "renamed");
    EXPECT_EQ(kept->getHealthPercent(), 12);
    const auto heard = notes();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "onCreate"), 0);
}

// A known record goes to a creature already on the map, and each field that the profile selects
// must reach it. The second half sends a new record for the same creature, so some values set by
// the first are overwritten.
TEST_F(ProtocolReadersTest, CommonFieldsAreAppliedByVersionAndFeature)
{
    const Profile profile{1281, 1281, {14, 41, 42, 54, 102, 128, 103}};
    useProfile(profile);
    const CreaturePtr target = known(0x40000009);
    CreatureRecord r{.kind = CreatureRecord::Known, .id = 0x40000009, .health = 55, .direction = 3};
    r.outfit = {.lookType = 2, .head = 10};
    r.lightIntensity = 4;
    r.lightColour = 200;
    r.speed = 321;
    // The third value of an icon is wider than a byte, which 300 shows: read as a single byte it
    // would come out as 44 and shift everything behind it.
    r.icons = {{1, 2, 300}, {4, 5, 6}};
    r.skull = 3;
    r.shield = 2;
    r.creatureType = 0;
    r.vocation = 6;
    r.icon = 8;
    r.square = 17;
    // The wire flag is the reverse of the getter: 0 here makes isPassable true, and the 1 in the
    // second record makes it false.
    r.unpassable = 0;
    r.paperdolls = {{.id = 1, .shader = "p"}};
    r.shader = "glow";
    r.effects = {4, 5};
    const auto message = wire(rec::creature(profile, r));
    EXPECT_EQ(protocolreaders::getCreature(*m_protocol, message), target);
    EXPECT_EQ(message->getUnreadSize(), 0);
    EXPECT_EQ(target->getHealthPercent(), 55);
    // Direction 3 on the wire is west.
    EXPECT_EQ(target->getDirection(), Lmr::West);
    EXPECT_EQ(target->getOutfit().getId(), 2);
    EXPECT_EQ(target->getOutfit().getHead(), 10);
    EXPECT_EQ(target->getLight().intensity, 4);
    EXPECT_EQ(target->getLight().color, 200);
    EXPECT_EQ(target->getSpeed(), 321);
    EXPECT_EQ(target->getIcons(), (std::vector<Creature::IconEntry>{{1, 2, 300}, {4, 5, 6}}));
    EXPECT_EQ(target->getSkull(), 3);
    EXPECT_EQ(target->getShield(), 2);
    EXPECT_EQ(target->getVocation(), 6);
    EXPECT_EQ(target->getIcon(), 8);
    EXPECT_TRUE(target->isStaticSquareVisible());
    EXPECT_EQ(target->getStaticSquareColor(), Color::from8bit(17));
    EXPECT_TRUE(target->isPassable());

    // The emblem is in new records only; square 255 hides it; a type of 0 changes nothing.
    const Profile newer{1281, 1281, {14, 41, 42}};
    useProfile(newer);
    // The removed id equals the record's own, so the target is updated in place and the pointer
    // taken at the start can still be used for the checks below.
    CreatureRecord again{.removeId = 0x40000009,
                         .id = 0x40000009,
                         .type = 1,
                         .name = "x",
                         .emblem = 2,
                         .creatureType = 1,
                         .square = 255,
                         .unpassable = 1};
    again.outfit.lookType = 1;
    const auto second = wire(rec::creature(newer, again));
    protocolreaders::getCreature(*m_protocol, second);
    EXPECT_EQ(second->getUnreadSize(), 0);
    EXPECT_EQ(target->getEmblem(), 2);
    EXPECT_EQ(target->getType(), 1);
    // The first record left the square visible with colour 17, so this shows that 255 really turns
    // it off and is not just read as another colour.
    EXPECT_FALSE(target->isStaticSquareVisible());
    EXPECT_FALSE(target->isPassable());
}

// A summon's master: the type-3 head carries it; the fields repeat it only with feature 41,
// and a new creature keeps the head's when they do not.
TEST_F(ProtocolReadersTest, MasterIdsOfSummons)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> features;
        CreatureRecord::Kind kind;
        uint32_t fieldsMaster;
        uint32_t expected;
        int type; // -1: the creature's own is kept
    };
    // The head always gives 77. Without feature 41 that stays; with it the later field's 88 wins,
    // and the type 3 sent ends up as 4 on the creature. A known record has no such head, so a
    // creature that had master 5 goes back to 0.
    const Case cases[] = {
        {"head only", {}, CreatureRecord::New, 0, 77, -1},
        {"fields repeat it", {41}, CreatureRecord::New, 88, 88, 4},
        {"known record without fields", {}, CreatureRecord::Known, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Profile profile{1281, 1281, c.features};
        useProfile(profile);
        g_map.clean();
        // The creature starts with a master other than 0, so the expected 0 proves that the record
        // reset it.
        if (c.kind == CreatureRecord::Known)
            known(0x40000010)->setMasterId(5);
        CreatureRecord r{.kind = c.kind, .id = 0x40000010, .type = 3, .masterId = 77, .name = "summon"};
        r.outfit.lookType = 1;
        r.creatureType = 3;
        r.typeMasterId = c.fieldsMaster;
        const auto message = wire(rec::creature(profile, r));
        const CreaturePtr summon = protocolreaders::getCreature(*m_protocol, message);
        EXPECT_EQ(message->getUnreadSize(), 0);
        ASSERT_TRUE(summon);
        EXPECT_EQ(summon->getMasterId(), c.expected);
        // For -1 the expected type is taken from a freshly made monster, so the test does not
        // depend on what that default is.
        EXPECT_EQ(summon->getType(), c.type < 0 ? std::make_shared<Monster>()->getType() : c.type);
    }
}

// A record about a creature that the client does not have must still be read to its end, or the
// rest of the message would be misread. Both the known record and the short turn record are tried
// without their creature first, then the turn with it.
TEST_F(ProtocolReadersTest, UnknownCreaturesAndTurnsConsumeTheirRecords)
{
    for (const uint16_t client : {860, 953, 1281}) {
        SCOPED_TRACE(client);
        const Profile profile{client, client, {41, 42, 128, 102, 103}};
        useProfile(profile);
        g_map.clean();
        g_logger.clearHistory();
        CreatureRecord r{.kind = CreatureRecord::Known, .id = 0x40000020, .name = "ghost"};
        r.outfit.lookType = 1;
        r.paperdolls = {{.id = 3}};
        r.effects = {1, 2};
        auto message = wire(join({rec::creature(profile, r), {0xAB}}));
        // Paperdolls and effects are lists of varying length at the end of the record, so with no
        // creature to apply them to the reader still has to walk through them to find where the
        // record stops.
        EXPECT_FALSE(protocolreaders::getCreature(*m_protocol, message));
        EXPECT_EQ(message->getUnreadSize(), 1);
        EXPECT_EQ(
            loggedAt(Fw::LogError, "ProtocolGame::getCreature: server said that a creature is known, but it's not"), 1);

        CreatureRecord turn{.kind = CreatureRecord::Turn, .id = 0x40000020, .direction = 1, .unpassable = 0};
        message = wire(join({rec::creature(profile, turn), {0xAB}}));
        EXPECT_FALSE(protocolreaders::getCreature(*m_protocol, message));
        EXPECT_EQ(message->getUnreadSize(), 1);
        EXPECT_EQ(loggedAt(Fw::LogError, "ProtocolGame::getCreature: invalid creature"), 1);

        const CreaturePtr walker = known(0x40000020);
        message = wire(rec::creature(profile, turn));
        EXPECT_EQ(protocolreaders::getCreature(*m_protocol, message), walker);
        EXPECT_EQ(walker->getDirection(), Lmr::East);
        // The turn record carries the passable flag only from client 953. At 860 the flag is not
        // sent and the walker stays unpassable, although the test's record has unpassable set to
        // 0.
        EXPECT_EQ(walker->isPassable(), client >= 953);
        // A direction byte past the last direction means none.
        turn.direction = 200;
        // The walker already faces east from the turn before, so an unchanged direction shows that
        // 200 was ignored and not mapped to some default.
        protocolreaders::getCreature(*m_protocol, wire(rec::creature(profile, turn)));
        EXPECT_EQ(walker->getDirection(), Lmr::East);
    }
}

// The server gives the player an id that the client can't know beforehand. While the local
// player's id is 0 its name is enough to match it, and the first match stores the id.
TEST_F(ProtocolReadersTest, TheLocalPlayerIsRecognisedByIdOrByNameAndBecomesKnown)
{
    connectWithPlayer({1100, 1100, {}});
    CreatureRecord r{.id = 0x10000005, .type = 0, .name = "Aya"};
    r.outfit.lookType = 1;
    EXPECT_EQ(protocolreaders::getCreature(*m_protocol, wire(rec::creature({1100, 1100, {}}, r))), m_player);
    EXPECT_EQ(m_player->getId(), 0x10000005u);
    EXPECT_TRUE(m_player->isKnown());
    EXPECT_EQ(g_map.getCreatureById(0x10000005), m_player);

    // Once its id is set, only the id counts.
    r.id = 0x10000006;
    // The name is still "Aya" but the id is another one, so this must be a separate player.
    // Matching by name here would give the local player another creature's data.
    const CreaturePtr other = protocolreaders::getCreature(*m_protocol, wire(rec::creature({1100, 1100, {}}, r)));
    ASSERT_TRUE(other);
    EXPECT_NE(other, m_player);
    r.id = 0x10000005;
    r.name = "someone else";
    EXPECT_EQ(protocolreaders::getCreature(*m_protocol, wire(rec::creature({1100, 1100, {}}, r))), m_player);
}

// ---- mapped things and small records ----

TEST_F(ProtocolReadersTest, MappedThingsTakeSixBytesFoundOrNot)
{
    // A mapped reference is either a creature id or a position with a stack position. Both forms
    // take six bytes, so the reader can report a missing thing and still leave the message at the
    // right place.
    useProfile({860, 860, {}});
    g_map.setCentralPosition(Position(100, 100, 7));
    const ItemPtr ground = item(Floor);
    // A stack position of -1 leaves the place to the map. On this empty tile the ground ends up at
    // 0, which is where the third case finds it.
    g_map.addThing(ground, Position(100, 100, 7), -1);
    const CreaturePtr rat = known(0x40000030);
    struct Case
    {
        Bytes record;
        ThingPtr thing;
        const char* error;
    };
    // The id in the error text is decimal: 0x40000031 is 1073741873. The last two cases miss in
    // different ways, one on an empty tile and one on a tile that has only its ground, where stack
    // position 3 is unused.
    const Case cases[] = {
        {rec::mappedCreature(0x40000030), rat, nullptr},
        {rec::mappedCreature(0x40000031), nullptr, "ProtocolGame::getMappedThing: no creature with id 1073741873"},
        {rec::mappedThing(100, 100, 7, 0), ground, nullptr},
        {rec::mappedThing(100, 101, 7, 0), nullptr, "no thing at pos:100,101,7, stackpos:0"},
        {rec::mappedThing(100, 100, 7, 3), nullptr, "no thing at pos:100,100,7, stackpos:3"},
    };
    for (const Case& c : cases) {
        g_logger.clearHistory();
        const auto message = wire(join({c.record, {0xAB}}));
        EXPECT_EQ(protocolreaders::getMappedThing(message), c.thing);
        EXPECT_EQ(message->getUnreadSize(), 1);
        if (c.error) {
            EXPECT_EQ(loggedAt(Fw::LogError, c.error), 1) << c.error;
        }
    }
}

TEST_F(ProtocolReadersTest, ImbuementEntriesByClientVersion)
{
    // Writes one entry in the layout of the given client. The fixed values are the same for both
    // layouts, so the checks below can be shared and only the fields that differ come from the
    // case.
    auto entry = [](uint16_t client, uint8_t tier) {
        Bytes b;
        gametest::putU32(b, 12);
        gametest::putString(b, "Vampirism");
        gametest::putString(b, "steals life");
        // Below 1510 the group is sent as text; from 1510 on it is a tier byte that the reader
        // turns into a name.
        if (client < 1510)
            gametest::putString(b, "Basic");
        else
            gametest::putU8(b, tier);
        gametest::putU16(b, 33);
        gametest::putU32(b, 72000);
        if (client < 1510)
            gametest::putU8(b, 1);
        gametest::putU8(b, 1);
        gametest::putU16(b, Stack);
        gametest::putString(b, "fangs");
        gametest::putU16(b, 25);
        gametest::putU32(b, 5000);
        // Success rate and protection cost are sent only below 1510. For later clients the reader
        // has to fill them in itself, with 100 and 0.
        if (client < 1510) {
            gametest::putU8(b, 90);
            gametest::putU32(b, 1000);
        }
        return b;
    };
    struct Case
    {
        uint16_t client;
        uint8_t tier;
        const char* group;
        bool premium;
        uint8_t rate;
        uint32_t protection;
    };
    // Client 1300 ignores the tier, as its group comes as the text "Basic". At 1510, tiers 1 and 2
    // give "Intricate" and "Powerful", while 5 has no name and gives "Unknown" without failing.
    // The premium flag is not sent there and reads as false.
    for (const Case& c : {Case{1300, 0, "Basic", true, 90, 1000}, Case{1510, 1, "Intricate", false, 100, 0},
                          Case{1510, 2, "Powerful", false, 100, 0}, Case{1510, 5, "Unknown", false, 100, 0}}) {
        SCOPED_TRACE(fmt::format("{} tier {}", c.client, c.tier));
        useProfile({c.client, c.client, {}});
        const auto message = wire(entry(c.client, c.tier));
        const Imbuement imbuement = protocolreaders::getImbuementInfo(message);
        EXPECT_EQ(message->getUnreadSize(), 0);
        EXPECT_EQ(imbuement.id, 12u);
        EXPECT_EQ(imbuement.name, "Vampirism");
        EXPECT_EQ(imbuement.group, c.group);
        EXPECT_EQ(imbuement.imageId, 33);
        EXPECT_EQ(imbuement.duration, 72000u);
        EXPECT_EQ(imbuement.premiumOnly, c.premium);
        ASSERT_EQ(imbuement.sources.size(), 1u);
        EXPECT_EQ(imbuement.sources[0].item->getId(), Stack);
        EXPECT_EQ(imbuement.sources[0].item->getCount(), 25);
        EXPECT_EQ(imbuement.sources[0].description, "fangs");
        EXPECT_EQ(imbuement.cost, 5000u);
        EXPECT_EQ(imbuement.successRate, c.rate);
        EXPECT_EQ(imbuement.protectionCost, c.protection);
    }
}

// The prey list starts with a byte for the number of entries, each a name and an outfit without
// extras. The other readers here are small ones that apply a value straight to a creature found by
// id.
TEST_F(ProtocolReadersTest, PreyMonstersAndTheSmallRecords)
{
    const Profile profile{1281, 1281, {12, 42, 118}};
    useProfile(profile);
    Bytes list{2};
    gametest::putString(list, "Dragon");
    // The profile has mounts and extras on, but prey outfits leave them out, so false is passed.
    // With them included, the next entry's name would be read from the wrong place.
    const auto dragon = rec::outfit(profile, {.lookType = 2, .head = 9}, false);
    list.insert(list.end(), dragon.begin(), dragon.end());
    gametest::putString(list, "Ghost");
    const auto ghost = rec::outfit(profile, {.lookType = 0, .lookTypeEx = 0}, false);
    list.insert(list.end(), ghost.begin(), ghost.end());
    const auto message = wire(list);
    const auto monsters = protocolreaders::getPreyMonsters(message);
    EXPECT_EQ(message->getUnreadSize(), 0);
    ASSERT_EQ(monsters.size(), 2u);
    EXPECT_EQ(monsters[0].name, "Dragon");
    EXPECT_EQ(monsters[0].outfit.getId(), 2);
    EXPECT_EQ(monsters[0].outfit.getHead(), 9);
    EXPECT_EQ(monsters[1].outfit.getCategory(), ThingCategoryEffect);

    // Words are sent low byte first, so 0x34, 0x12 is 0x1234. The second word, 0xFFFF, covers the
    // largest coordinate, and the floor is a single byte.
    const auto position = wire({0x34, 0x12, 0xFF, 0xFF, 15});
    EXPECT_EQ(protocolreaders::getPosition(position), Position(0x1234, 0xFFFF, 15));

    const CreaturePtr rat = known(0x40000040);
    const auto vocation = wire({9, 0xAB});
    protocolreaders::setCreatureVocation(vocation, 0x40000040);
    // No creature has this id. The call must simply do nothing, and in particular must leave the
    // other creature's vocation at 9.
    protocolreaders::setCreatureVocation(wire({4}), 0x40000041);
    EXPECT_EQ(rat->getVocation(), 9);
    EXPECT_EQ(vocation->getUnreadSize(), 1);

    const auto icons = wire(join({rec::icons({{7, 8, 0x0102}}), {0xAB}}));
    protocolreaders::addCreatureIcon(icons, 0x40000040);
    EXPECT_EQ(rat->getIcons(), (std::vector<Creature::IconEntry>{{7, 8, 0x0102}}));
    EXPECT_EQ(icons->getUnreadSize(), 1);
}

TEST_F(ProtocolReadersTest, DaysLeftAndMarketDetailCounts)
{
    // A fixed time is passed in, so the results do not depend on the clock of the machine that
    // runs the test.
    constexpr int64_t Now = 1'700'000'000;
    struct Days
    {
        uint32_t end;
        uint8_t days;
    };
    // Started days count as whole ones: one second left gives 1, exactly 86,400 seconds still
    // gives 1, and one second more gives 2. An end that is 0, past or right now gives 0. The
    // result is a byte, so 400 days stop at 255 and do not wrap round to 144.
    for (const Days& d :
         {Days{0, 0}, Days{uint32_t(Now - 5), 0}, Days{uint32_t(Now), 0}, Days{uint32_t(Now + 1), 1},
          Days{uint32_t(Now + 86400), 1}, Days{uint32_t(Now + 86401), 2}, Days{uint32_t(Now + 400 * 86400), 255}})
        EXPECT_EQ(protocolreaders::getDaysLeft(d.end, Now), d.days) << d.end;

    struct Count
    {
        uint16_t client;
        int count;
    };
    // The number of detail fields grows with the client version, and a wrong count would misread
    // the rest of a market message. The pairs 1099 and 1100, and 1509 and 1510, sit on either side
    // of a change.
    for (const Count& c : {Count{860, 15}, Count{1099, 15}, Count{1100, 17}, Count{1270, 22}, Count{1282, 23},
                           Count{1500, 25}, Count{1509, 25}, Count{1510, 26}})
        EXPECT_EQ(protocolreaders::getMarketDetailCount(c.client), c.count) << c.client;
}

// The shared list readers: entries in wire order; a hostile count ends in the end-of-message
// error, the bounded reader after the entries that are there, the checked one before any read.
TEST(ProtocolCounts, ListReadersTakeTheirEntriesInOrderAndStopAtTheMessageEnd)
{
    const auto messageOf = [](const std::string& bytes) {
        const InputMessagePtr msg = InputMessage::create();
        msg->setBuffer(bytes);
        return msg;
    };
    // The length is given because the text contains zero bytes; without it the string would end
    // after the first byte. The seven bytes hold the words 1, 2 and 0x0103, low byte first, and
    // one byte that is left over.
    const std::string threeWordsAndAByte("\x01\x00\x02\x00\x03\x01\x7f", 7);
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked" : "bounded");
        // Runs either reader with the same element function, so both face the same checks. The
        // counter goes up before the read, so an attempt that fails is counted too. The 2 passed
        // on is the size of one entry in bytes.
        const auto read = [&](const InputMessagePtr& msg, size_t count, int& reads) {
            const auto one = [&] {
                ++reads;
                return msg->getU16();
            };
            return checked ? protocolcounts::readCheckedList(msg, count, 2, one)
                           : protocolcounts::readBoundedList(msg, count, 2, one);
        };
        int reads = 0;
        const InputMessagePtr msg = messageOf(threeWordsAndAByte);
        EXPECT_EQ(read(msg, 3, reads), (std::vector<uint16_t>{1, 2, 0x0103}));
        EXPECT_EQ(msg->getUnreadSize(), 1);

        // A count of 0 must give an empty list without calling the element function, even though
        // the message has bytes to offer.
        reads = 0;
        const InputMessagePtr empty = messageOf(threeWordsAndAByte);
        EXPECT_TRUE(read(empty, 0, reads).empty());
        EXPECT_EQ(reads, 0);

        reads = 0;
        const InputMessagePtr hostile = messageOf(threeWordsAndAByte);
        // 60,000 words would need 120,000 bytes, and seven are there. The checked reader compares
        // the two and refuses at once, with 0 reads. The bounded reader takes three words and
        // fails on the fourth, for which one byte is left, so it counts 4.
        EXPECT_THROW(read(hostile, 60000, reads), stdext::exception);
        EXPECT_EQ(reads, checked ? 0 : 4) << "the checked reader refuses the count before reading";
    }
}

} // namespace protocolreaders_test
