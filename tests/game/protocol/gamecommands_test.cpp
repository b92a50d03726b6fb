// The player's commands of g_game that walk, look at, move and use things, open containers and
// talk: the bytes each one hands to the server over a loopback session, the events it raises,
// and silence whenever the game cannot act (logging in, dead, connection down). Auto-walk's
// limits and its pre-walked first step, looking at creatures, the container ids of "use" and
// "open", and the held items older clients use.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/protocol/gamecommands.h"
#include "game/protocol/gamelogin.h"
#include "game/values/gamefeatures.h"
#include "game/state/gamesessionenv.h"
#include "game/things/thingtypemanager.h"
#include "game/things/tile.h"
#include "support/game_commandtable.h"
#include "support/resourcescope.h"
#include "support/thingtype_writer.h"

namespace gamecommands_test {

using nettest::Bytes;
using Strings = std::vector<std::string>;

// Item ids of this file's own thing types.
enum : uint16_t
{
    // The numbers follow from the order of file.items in loadCommandThings: the first record
    // loaded becomes id 100, the next 101, and so on. A type added here needs its record at the
    // same place in that list, and kItemTypes has to grow with it.
    CmdGround = 100,   // ground speed 150
    CmdBlocking = 101, // not walkable
    CmdPlain = 102,    // ordinary
    CmdCoins = 103,    // stackable
};
// One past the last id, so it doubles as the smallest id that useInventoryItem refuses, while
// kItemTypes - 1 (103, the coins) is the largest it accepts. loadCommandThings checks the number
// against the loaded types.
constexpr uint16_t kItemTypes = 104; // ids 0..103
constexpr uint32_t kRatId = 0x40000010;

// Joins the pieces of an expected message in the order given. A braced number stands for raw
// bytes, so concat({{0x99}, u16(258), {1}}) gives 99 02 01 01; an empty piece adds nothing.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A position as the messages carry it: x and y in two bytes, low byte first, then z in one. (300,
// 400, 6) becomes 2C 01 90 01 06, and the 65535 used for inventory positions becomes FF FF.
Bytes pos(int x, int y, int z) { return {uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), uint8_t(z)}; }
// Low byte first, keeping the lower 16 bits: 260 becomes 04 01.
Bytes u16(int v) { return {uint8_t(v), uint8_t(v >> 8)}; }
// Low byte first as well, so kRatId, 0x40000010, becomes 10 00 00 40.
Bytes u32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// A string goes out as its length in two bytes followed by its characters, with no terminator:
// "hi" becomes 02 00 68 69.
Bytes str(const std::string& s)
{
    Bytes out = u16(int(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// The item types above (the thing-type layout of client 860, loaded before the client version
// goes back to 0) and one creature outfit.
void loadCommandThings(const support::ResourceScope& scope)
{
    g_things.init();
    // The same number goes into layout.version below. The file is written and read back under one
    // version, so the two have to change together.
    g_game.setClientVersion(860);
    using thingfile::Bytes;
    // Builds a record from its attribute bytes and gives it a single default group. An empty
    // attribute list makes an ordinary item, which is how CmdPlain comes about.
    const auto record = [](Bytes attributes) {
        thingfile::Record r;
        r.attributes = std::move(attributes);
        r.groups = {thingfile::Group{}};
        return r;
    };
    thingfile::File file;
    // In order: ground with speed 150, blocking, plain and stackable, which become ids 100 to 103.
    // Swapping two entries would leave the file loadable but give the enum's names to the wrong
    // kinds of item.
    file.items = {record(Bytes().u8(0).u16(150)), record(Bytes().u8(12)), record(Bytes()), record(Bytes().u8(5))};
    thingfile::Record outfit = record(Bytes());
    outfit.groups[0].patternX = 4;
    file.creatures.push_back(outfit);
    thingfile::Layout layout;
    layout.version = 860;
    layout.u32Sprites = false;
    layout.animations = false;
    // Written with the .dat ending and no leading slash, but loaded below by its resource path
    // without the ending.
    scope.write("things/commands.dat", thingfile::writeFile(file, layout));
    ASSERT_TRUE(g_things.loadDat("/things/commands"));
    // Proves that the four records landed on ids 100 to 103. Without this check a shift in
    // numbering would show up later as puzzling differences in the expected bytes.
    ASSERT_EQ(g_things.getThingTypes(ThingCategoryItem).size(), kItemTypes);
    g_game.setClientVersion(0);
}

// Runs commands in a real loopback session. SetUp loads the thing types and installs Lua handlers
// that record what g_game raises; a test then starts a game, places things with the helpers, calls
// a command, and compares events() and sent() with what it expects.
class GameCommandsTest : public session::GameSessionTest
{
protected:
    // The base SetUp comes first because the lines after it work on the session environment it
    // prepares. The resource scope has to exist before loadCommandThings, which writes its file
    // into it.
    void SetUp() override
    {
        GameSessionTest::SetUp();
        g_gameConfig.setLastSupportedVersion(1100);
        // The sessions' protocol, set before the talk cases read its message codes.
        g_game.setProtocolVersion(740);
        m_scope = std::make_unique<support::ResourceScope>();
        loadCommandThings(*m_scope);
        g_map.setAwareRange(AwareRange{8, 6, 9, 7});
        // Each handler records its own name and then its arguments, giving lines such as "onWalk
        // 0". An object registered with name() appears under that name; the local player, unless a
        // test names it, appears as "object", as in "onAutoWalk object {1,2,7}".
        g_lua.loadFunction(R"(
            for _, name in ipairs({'onWalk', 'onForceWalk', 'onAutoWalk', 'onUse', 'onUseWith'}) do
                g_game[name] = function(...) record(name, ...) end
            end
        )",
                           "commands recorder");
        // Runs the chunk loaded just above. The five handlers do not exist in g_game until this
        // call.
        g_lua.safeCall();
    }

    // Undoes SetUp from the inside out: the session and its things go while their thing types are
    // still loaded, then the types, then the resource scope that held their file. The map and the
    // type manager are globals, so leftovers would reach the next test.
    void TearDown() override
    {
        // A walking creature and the tile it walks across hold each other.
        if (const LocalPlayerPtr& player = g_game.getLocalPlayer())
            player->stopWalk();
        GameSessionTest::TearDown();
        g_map.resetAwareRange();
        g_things.terminate();
        m_scope.reset();
    }

    // Gives messages the client wrote time to reach the server, so that an absence means something.
    static void settle()
    {
        // The condition is false throughout, so this pumps the connection and the dispatcher for
        // the full 200 ms. That is the price of proving an absence, and the reason the tests call
        // it once after a group of commands and not after each one.
        nettest::pollUntil(
            [] {
                Connection::poll();
                g_dispatcher.poll();
            },
            [] { return false; }, std::chrono::milliseconds(200));
    }

    // The client's messages after the fight modes the game start sent, once `count` are there.
    static std::vector<Bytes> sent(const nettest::NetTestServer& server, size_t count)
    {
        // `count` is the total since the game began, not the number of new messages, and one more
        // is waited for because the fight modes come first. The answer can be shorter than `count`
        // if the wait ends early, or longer if something extra arrived, so callers compare its
        // size or its whole contents.
        std::vector<Bytes> all = waitMessages(server, count + 1);
        if (!all.empty())
            all.erase(all.begin());
        return all;
    }

    // Adds to whatever the tile already holds, so the order of calls decides stack positions.
    // Tests put a ground down first, which gives the next item stack position 1, the last byte of
    // references such as plainRef.
    static ItemPtr itemAt(uint16_t id, const Position& at)
    {
        const ItemPtr item = Item::create(id);
        g_map.addThing(item, at);
        return item;
    }

    // The id is set before the rat enters the map. Naming it makes recorded events print "rat"
    // where the creature is an argument.
    static CreaturePtr ratAt(const Position& at)
    {
        auto rat = std::make_shared<Monster>();
        rat->setId(kRatId);
        g_map.addThing(rat, at);
        name(rat, "rat");
        return rat;
    }

    // The local player on its own ground at `at`, named "Aya", free to step.
    static LocalPlayerPtr standPlayer(const Position& at)
    {
        // Lays ground on 25 tiles, from (198, 198) to (202, 202) when `at` is (200, 200). That
        // makes all eight neighbours known and walkable, so a case about one bad tile has to spoil
        // just that tile.
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                itemAt(CmdGround, at.translated(dx, dy));
        const LocalPlayerPtr& player = g_game.getLocalPlayer();
        player->setId(0x10000001);
        player->setSpeed(220); // a step that takes its time
        g_map.addThing(player, at);
        name(player, "Aya");
        // Far past any step the player might still be taking.
        advance(5000);
        return player;
    }

    std::unique_ptr<support::ResourceScope> m_scope;
};

// ---- every command: its bytes and events online, silence otherwise ----

TEST_F(GameCommandsTest, EachCommandSendsItsMessageOnlyWhileTheGameCanAct)
{
    // The centre of a small world: the plain item lies here, the coins one tile east at (101, 100,
    // 7) and the rat one tile south at (100, 101, 7). The positions written out in the rows below
    // depend on this.
    const Position at(100, 100, 7);
    // One command with its expected outcome. The same rows run online, where bytes, events and
    // answer are compared, and then in states where the game cannot act, where just refusedAnswer
    // applies and nothing may be sent or raised.
    struct Case
    {
        const char* name;
        std::function<int()> call; // the command's answer; 0 for those without one
        Bytes bytes;               // empty: nothing is sent
        Strings events;
        // Bool answers are cast to int, so an accepted walk is 1 and a refused one 0.
        int answer = 0;
        // Needed because 0 is a real answer for open: it means container id 0. A refused open
        // answers -1 instead, so its rows set this field themselves.
        int refusedAnswer = 0; // while the game cannot act
    };
    // The world the calls refer to, rebuilt for every run.
    ItemPtr plain, coins, stranger;
    CreaturePtr rat;
    ContainerPtr bag;
    // The rows capture these variables by reference, so the table can be written before any world
    // exists. It also means build() has to run before the first call of each run, and that each
    // run works on fresh objects.
    const auto build = [&] {
        // Both grounds go down before the items, which puts the plain item and the coins at stack
        // position 1, as plainRef and coinsRef expect.
        itemAt(CmdGround, at);
        itemAt(CmdGround, at.translated(1, 0));
        plain = itemAt(CmdPlain, at);
        coins = itemAt(CmdCoins, at.translated(1, 0));
        // Seven coins let the rows tell counts apart: moving 4 sends 4, moving 0 or -5 sends 1,
        // and equipping the stack sends its full 7.
        coins->setCount(7);
        rat = ratAt(at.translated(0, 1));
        // With no tile to refer to, using this item sends the inventory position and 255 as its
        // stack position.
        stranger = Item::create(CmdPlain); // on no tile
        name(plain, "plain");
        name(coins, "coins");
        // Container 3 is the one the close, refresh and openParent rows name. Ids 0 to 2 stay
        // free, so the use and open rows expect 0, the first free id, as their last byte.
        g_game.processOpenContainer(3, Item::create(CmdPlain), "bag", 8, false, {}, true, false, 0, 0);
        bag = g_game.getContainer(3);
    };
    using D = Lmr::Direction;
    // These codes are looked up, not written out, because they depend on the protocol version in
    // force. The rows therefore check where the code stands in a message, not its value.
    const uint8_t say = ProtocolGame::translateMessageModeToServer(Lmr::MessageMode(1));
    const uint8_t whisper = ProtocolGame::translateMessageModeToServer(Lmr::MessageMode(2));
    const uint8_t privateTo = ProtocolGame::translateMessageModeToServer(Lmr::MessageMode(5));
    const uint8_t channel = ProtocolGame::translateMessageModeToServer(Lmr::MessageMode(7));
    // How a message names a thing on the map: position, item id, stack position. For the plain
    // item that is 64 00 64 00 07 66 00 01.
    const Bytes plainRef = concat({pos(100, 100, 7), u16(CmdPlain), {1}});
    // The row that moves the coins to the parent container uses this as the source, and repeats
    // the same x and y with z 254 as the destination.
    const Bytes coinsRef = concat({pos(101, 100, 7), u16(CmdCoins), {1}});
    // The position that stands for the inventory instead of a tile, FF FF 00 00 00 in a message.
    const Bytes inventory = pos(65535, 0, 0);

    // One case a line: clang-format would spread each case's lambda over several lines.
    // clang-format off
    const std::vector<Case> cases = {
        // Movement.
        {"walk north", [] { return int(g_gameCommands.walk(D::North)); }, {0x65}, {"onWalk 0", "onForceWalk 0"}, 1},
        {"walk east", [] { return int(g_gameCommands.walk(D::East)); }, {0x66}, {"onWalk 1", "onForceWalk 1"}, 1},
        {"walk south", [] { return int(g_gameCommands.walk(D::South)); }, {0x67}, {"onWalk 2", "onForceWalk 2"}, 1},
        {"walk west", [] { return int(g_gameCommands.walk(D::West)); }, {0x68}, {"onWalk 3", "onForceWalk 3"}, 1},
        {"walk north-east", [] { return int(g_gameCommands.walk(D::NorthEast)); }, {0x6A}, {"onWalk 4", "onForceWalk 4"}, 1},
        {"walk south-east", [] { return int(g_gameCommands.walk(D::SouthEast)); }, {0x6B}, {"onWalk 5", "onForceWalk 5"}, 1},
        {"walk south-west", [] { return int(g_gameCommands.walk(D::SouthWest)); }, {0x6C}, {"onWalk 6", "onForceWalk 6"}, 1},
        {"walk north-west", [] { return int(g_gameCommands.walk(D::NorthWest)); }, {0x6D}, {"onWalk 7", "onForceWalk 7"}, 1},
        {"walk without a direction", [] { return int(g_gameCommands.walk(D::InvalidDirection)); }, {}, {}},
        {"walk beyond the directions", [] { return int(g_gameCommands.walk(D(200))); }, {}, {}},
        {"forceWalk west", [] { g_gameCommands.forceWalk(D::West); return 0; }, {0x68}, {"onForceWalk 3"}},
        {"forceWalk without a direction", [] { g_gameCommands.forceWalk(D::InvalidDirection); return 0; }, {}, {}},
        {"forceWalk beyond the directions", [] { g_gameCommands.forceWalk(D(9)); return 0; }, {}, {}},
        {"turn north", [] { g_gameCommands.turn(D::North); return 0; }, {0x6F}, {}},
        {"turn east", [] { g_gameCommands.turn(D::East); return 0; }, {0x70}, {}},
        {"turn south", [] { g_gameCommands.turn(D::South); return 0; }, {0x71}, {}},
        {"turn west", [] { g_gameCommands.turn(D::West); return 0; }, {0x72}, {}},
        {"turn diagonally", [] { g_gameCommands.turn(D::NorthEast); return 0; }, {}, {}},
        {"turn without a direction", [] { g_gameCommands.turn(D::InvalidDirection); return 0; }, {}, {}},
        {"stop", [] { g_game.stop(); return 0; }, {0x69}, {}},
        {"autoWalk off the known map", [] { g_game.autoWalk({D::East, D::South, D::NorthWest}, Position(10, 10, 7)); return 0; },
         {0x64, 3, 1, 7, 4}, {"onAutoWalk object {1,2,7}"}},
        {"typing", [] { g_game.sendTyping(true); return 0; }, {0x38, 1}, {}},
        {"not typing", [] { g_game.sendTyping(false); return 0; }, {0x38, 0}, {}},
        // Things.
        {"look at an item", [&] { g_gameCommands.look(plain, false); return 0; }, concat({{0x8C}, plainRef}), {}},
        {"look at a creature", [&] { g_gameCommands.look(rat, false); return 0; }, concat({{0x8C}, pos(100, 101, 7), u16(99), {0}}), {}},
        {"look at nothing", [] { g_gameCommands.look(nullptr, true); return 0; }, {}, {}},
        {"move an item", [&] { g_gameCommands.move(plain, Position(102, 100, 7), 1); return 0; },
         concat({{0x78}, plainRef, pos(102, 100, 7), {1}}), {}},
        {"move a count of 0", [&] { g_gameCommands.move(coins, Position(102, 100, 7), 0); return 0; },
         concat({{0x78}, coinsRef, pos(102, 100, 7), {1}}), {}},
        {"move a count below 0", [&] { g_gameCommands.move(coins, Position(102, 100, 7), -5); return 0; },
         concat({{0x78}, coinsRef, pos(102, 100, 7), {1}}), {}},
        {"move part of a stack", [&] { g_gameCommands.move(coins, Position(102, 100, 7), 4); return 0; },
         concat({{0x78}, coinsRef, pos(102, 100, 7), {4}}), {}},
        {"move a creature", [&] { g_gameCommands.move(rat, Position(100, 102, 7), 1); return 0; },
         concat({{0x78}, pos(100, 101, 7), u16(99), {0}, pos(100, 102, 7), {1}}), {}},
        {"move onto its own position", [&] { g_gameCommands.move(plain, Position(100, 100, 7), 1); return 0; }, {}, {}},
        {"move nothing", [] { g_gameCommands.move(nullptr, Position(100, 102, 7), 1); return 0; }, {}, {}},
        {"move to the parent container", [&] { g_gameCommands.moveToParentContainer(coins, 3); return 0; },
         concat({{0x78}, coinsRef, pos(101, 100, 254), {3}}), {}},
        {"move none to the parent container", [&] { g_gameCommands.moveToParentContainer(coins, 0); return 0; }, {}, {}},
        {"rotate", [&] { g_gameCommands.rotate(plain); return 0; }, concat({{0x85}, plainRef}), {}},
        {"wrap", [&] { g_gameCommands.wrap(plain); return 0; }, concat({{0x8B}, plainRef}), {}},
        {"rotate nothing", [] { g_gameCommands.rotate(nullptr); return 0; }, {}, {}},
        {"use", [&] { g_gameCommands.use(plain); return 0; }, concat({{0x82}, plainRef, {0}}), {"onUse (100,100,7) 102 1 0"}},
        {"use an item on no tile", [&] { g_gameCommands.use(stranger); return 0; }, concat({{0x82}, inventory, u16(CmdPlain), {255, 0}}),
         {"onUse (65535,0,0) 102 255 0"}},
        {"use nothing", [] { g_gameCommands.use(nullptr); return 0; }, {}, {}},
        {"use with an item", [&] { g_gameCommands.useWith(plain, coins); return 0; }, concat({{0x83}, plainRef, coinsRef}),
         {"onUseWith (100,100,7) 102 coins 1"}},
        {"use with a creature", [&] { g_gameCommands.useWith(coins, rat); return 0; }, concat({{0x84}, coinsRef, u32(kRatId)}),
         {"onUseWith (101,100,7) 103 rat 1"}},
        {"use with nothing", [&] { g_gameCommands.useWith(plain, nullptr); return 0; }, {}, {}},
        {"use an inventory item", [] { g_gameCommands.useInventoryItem(CmdPlain); return 0; }, concat({{0x82}, inventory, u16(CmdPlain), {0, 0}}),
         {"onUse (65535,0,0) 102 0 0"}},
        {"use the inventory item 0", [] { g_gameCommands.useInventoryItem(0); return 0; }, {}, {}},
        {"use an inventory item beyond the types", [] { g_gameCommands.useInventoryItem(kItemTypes); return 0; }, {}, {}},
        {"use the last inventory item", [] { g_gameCommands.useInventoryItem(kItemTypes - 1); return 0; },
         concat({{0x82}, inventory, u16(kItemTypes - 1), {0, 0}}), {"onUse (65535,0,0) 103 0 0"}},
        {"open", [&] { return g_gameCommands.open(plain, nullptr); }, concat({{0x82}, plainRef, {0}}), {}, 0, -1},
        {"open nothing", [] { return g_gameCommands.open(nullptr, nullptr); }, {}, {}, -1, -1},
        {"open the parent", [&] { g_gameCommands.openParent(bag); return 0; }, {0x88, 3}, {}},
        {"close", [&] { g_gameCommands.close(bag); return 0; }, {0x87, 3}, {}},
        {"refresh", [&] { g_gameCommands.refreshContainer(bag); return 0; }, {0xCA, 3}, {}},
        {"close nothing", [] { g_gameCommands.close(nullptr); return 0; }, {}, {}},
        {"seek", [] { g_gameCommands.seekInContainer(3, 260); return 0; }, {0xCC, 3, 4, 1}, {}},
        {"browse a field", [] { g_gameCommands.browseField(Position(300, 400, 6)); return 0; }, concat({{0xCB}, pos(300, 400, 6)}), {}},
        {"equip an item", [&] { g_gameCommands.equipItem(coins); return 0; }, concat({{0x77}, u16(CmdCoins), {7}}), {}},
        {"equip an item by id", [] { g_gameCommands.equipItemId(CmdPlain, 2); return 0; }, concat({{0x77}, u16(CmdPlain), {2}}), {}},
        {"item information", [&] { g_gameCommands.requestItemInfo(coins, 4); return 0; }, concat({{0xF3, 1}, u16(CmdCoins), {4}}), {}},
        // Talk and channels.
        {"talk", [] { g_gameCommands.talk("hi"); return 0; }, concat({{0x96, say}, str("hi")}), {}},
        {"talk nothing", [] { g_gameCommands.talk(""); return 0; }, {}, {}},
        {"talk whispering", [] { g_gameCommands.talkChannel(Lmr::MessageMode(2), 0, "psst"); return 0; }, concat({{0x96, whisper}, str("psst")}), {}},
        {"talk in a channel", [] { g_gameCommands.talkChannel(Lmr::MessageMode(7), 9, "all"); return 0; },
         concat({{0x96, channel}, u16(9), str("all")}), {}},
        {"talk nothing in a channel", [] { g_gameCommands.talkChannel(Lmr::MessageMode(7), 9, ""); return 0; }, {}, {}},
        {"talk privately", [] { g_gameCommands.talkPrivate(Lmr::MessageMode(5), "Bob", "yo"); return 0; },
         concat({{0x96, privateTo}, str("Bob"), str("yo")}), {}},
        {"talk privately to no one", [] { g_gameCommands.talkPrivate(Lmr::MessageMode(5), "", "yo"); return 0; }, {}, {}},
        {"talk privately nothing", [] { g_gameCommands.talkPrivate(Lmr::MessageMode(5), "Bob", ""); return 0; }, {}, {}},
        {"channels", [] { g_gameCommands.requestChannels(); return 0; }, {0x97}, {}},
        {"join a channel", [] { g_gameCommands.joinChannel(258); return 0; }, {0x98, 2, 1}, {}},
        {"leave a channel", [] { g_gameCommands.leaveChannel(258); return 0; }, {0x99, 2, 1}, {}},
        {"private channel", [] { g_gameCommands.openPrivateChannel("Bob"); return 0; }, concat({{0x9A}, str("Bob")}), {}},
        {"private channel with no one", [] { g_gameCommands.openPrivateChannel(""); return 0; }, {}, {}},
        {"own channel", [] { g_gameCommands.openOwnChannel(); return 0; }, {0xAA}, {}},
        {"invite", [] { g_gameCommands.inviteToOwnChannel("Bob"); return 0; }, concat({{0xAB}, str("Bob")}), {}},
        {"invite no one", [] { g_gameCommands.inviteToOwnChannel(""); return 0; }, {}, {}},
        {"exclude", [] { g_gameCommands.excludeFromOwnChannel("Bob"); return 0; }, concat({{0xAC}, str("Bob")}), {}},
        {"exclude no one", [] { g_gameCommands.excludeFromOwnChannel(""); return 0; }, {}, {}},
        {"close the NPC channel", [] { g_gameCommands.closeNpcChannel(); return 0; }, {0x9E}, {}},
    };
    // clang-format on

    const auto prepare = [&] {
        // The rows that browse a field and seek in a container depend on these two features.
        for (const auto f : {Lmr::FeatureBrowseField, Lmr::FeatureContainerPagination})
            g_game.enableFeature(f);
        build();
        // Cleared after build(), so that neither the start of the session nor the opening of the
        // bag counts against the first row.
        clearEvents();
        g_logger.clearHistory();
    };

    {
        SCOPED_TRACE("online");
        nettest::NetTestServer server;
        startGame(server);
        prepare();
        // Counts the messages the rows should have produced so far, without the fight modes.
        // sent() takes this running total.
        size_t expected = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.call(), c.answer);
            EXPECT_EQ(events(), c.events);
            clearEvents();
            // Silent rows are not waited for one by one. A message sent by mistake would still be
            // noticed, either as a wrong last message in a later row or in the total after the
            // loop.
            if (c.bytes.empty())
                continue;
            ++expected;
            const auto got = sent(server, expected);
            // Stops the whole test, because once a message is lacking or extra, the rows after it
            // would be compared with the wrong ones.
            ASSERT_EQ(got.size(), expected);
            EXPECT_EQ(got.back(), c.bytes);
        }
        // The last rows include silent ones, so late messages need time to arrive before the total
        // means anything.
        settle();
        // The extra one is the fight-modes message that sent() strips and messages() keeps.
        EXPECT_EQ(messages(server).size(), expected + 1) << "rows that send nothing sent something";
        // A line of whatever level fails the test, so commands that are given null, an empty text
        // or an id out of range have to be ignored without logging.
        for (const auto& line : g_logger.getHistory())
            ADD_FAILURE() << "logged: " << line.message;
        g_game.forceLogout();
        g_map.clean();
    }

    // A state in which the game cannot act, and the steps that bring a new session there.
    struct Refusal
    {
        const char* name;
        std::function<void(nettest::NetTestServer&)> reach;
    };
    const Refusal refusals[] = {
        {"logging in", [](nettest::NetTestServer& server) { login(server); }},
        {"dead",
         [](nettest::NetTestServer& server) {
             startGame(server);
             g_game.processDeath(0, 0);
         }},
        {"connection down",
         [](nettest::NetTestServer& server) {
             startGame(server);
             // Closed from the client's side after the game has begun, so the player and the world
             // are still there when the commands are called.
             g_gameLogin.getProtocolGame()->disconnect();
         }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        nettest::NetTestServer server;
        r.reach(server);
        prepare();
        // Reaching the state already produced messages of its own, so the rows are held to this
        // starting count and not to zero.
        const size_t before = messages(server).size();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Just the answers are compared row by row; events, messages and log lines are checked
            // once after the loop, which saves a wait for each row.
            EXPECT_EQ(c.call(), c.refusedAnswer);
        }
        settle();
        EXPECT_EQ(events(), Strings{});
        EXPECT_EQ(messages(server).size(), before);
        for (const auto& line : g_logger.getHistory())
            ADD_FAILURE() << "logged: " << line.message;
        // One of the states stops while logging in and the others come after the game has begun,
        // so both ways of ending a session are called before the map is emptied for the next
        // state.
        g_game.forceLogout();
        g_game.cancelLogin();
        g_map.clean();
    }
}

// ---- auto-walk ----

TEST_F(GameCommandsTest, AutoWalkRefusesPathsItCannotSend)
{
    nettest::NetTestServer server;
    startGame(server);
    using D = Lmr::Direction;
    struct Case
    {
        const char* name;
        std::vector<D> path;
        // An empty text means the path is refused and no log message is looked for; any other text
        // has to be found in the log.
        const char* error; // nullptr: sent
    };
    // The limit is tested from both sides: 127 steps are sent and 128 are refused. The invalid
    // direction is tried both first and last, so checking just one end of the path would not be
    // enough.
    const Case cases[] = {
        {"empty", {}, ""},
        {"128 steps", std::vector<D>(128, D::East), "Auto walk path too great"},
        {"an invalid direction last",
         {D::East, D::South, D::InvalidDirection},
         "Auto walk path has an invalid direction"},
        {"a direction beyond the eight", {D(12), D::East}, "Auto walk path has an invalid direction"},
        {"127 steps", std::vector<D>(127, D::West), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_logger.clearHistory();
        clearEvents();
        g_game.autoWalk(c.path, Position(100, 100, 7));
        if (c.error) {
            EXPECT_EQ(events(), Strings{});
            if (*c.error) {
                EXPECT_TRUE(logged(c.error));
            }
            // A refused path must not have moved the player ahead on the screen either.
            EXPECT_EQ(g_game.getLocalPlayer()->getStepsAhead(), 0);
        } else {
            EXPECT_EQ(events().size(), 1u);
        }
    }
    // One row of the table is accepted, so a single message is expected after the fight modes.
    const auto got = sent(server, 1);
    ASSERT_EQ(got.size(), 1u);
    // The command, the number of steps, then one code for each step. The codes are not the numbers
    // of Lmr::Direction: west is 3 there and 5 here, and north is 0 there and 3 here.
    Bytes expected{0x64, 127};
    expected.insert(expected.end(), 127, 5); // west's code
    EXPECT_EQ(got[0], expected);
    settle();
    EXPECT_EQ(messages(server).size(), 2u);
}

TEST_F(GameCommandsTest, AutoWalkAndStopCancelAFollowFirst)
{
    nettest::NetTestServer server;
    startGame(server);
    const CreaturePtr rat = ratAt(Position(90, 90, 7));
    g_game.follow(rat);
    g_game.autoWalk({Lmr::North}, Position(10, 10, 7));
    g_game.follow(rat);
    g_game.stop();
    g_game.stop(); // following no one
    // The handler gets the new creature first and the old one second, so "nil rat" is the end of a
    // follow. It stands before onAutoWalk, which shows the order, and the second stop adds no
    // event because no follow is left.
    EXPECT_EQ(events(), (Strings{"onFollowingCreatureChange rat nil", "onFollowingCreatureChange nil rat",
                                 "onAutoWalk object {0}", "onFollowingCreatureChange rat nil",
                                 "onFollowingCreatureChange nil rat"}));
    // A follow is ended by the same 0xA2 message with creature id 0, sent ahead of the walk or the
    // stop. Both calls of stop send 0x69, whether or not someone was being followed.
    EXPECT_EQ(sent(server, 7), (std::vector<Bytes>{concat({{0xA2}, u32(kRatId)}),
                                                   {0xA2, 0, 0, 0, 0},
                                                   {0x64, 1, 3},
                                                   concat({{0xA2}, u32(kRatId)}),
                                                   {0xA2, 0, 0, 0, 0},
                                                   {0x69},
                                                   {0x69}}));
}

// The first step is shown at once only when the player stands at the path's start, the tile of
// the step is known and walkable, and the player is free to step.
TEST_F(GameCommandsTest, AutoWalkPreWalksTheFirstStepOnlyWhenThePlayerCanTakeIt)
{
    const Position start(200, 200, 7);
    struct Case
    {
        const char* name;
        // Runs once the player stands on its ground at `start`, spoils one condition, and returns
        // the start to hand to autoWalk.
        std::function<Position(const LocalPlayerPtr&)> arrange; // answers the path's start
        Lmr::Direction first;
        bool preWalked;
    };
    const Case cases[] = {
        {"free", [&](const LocalPlayerPtr&) { return start; }, Lmr::East, true},
        {"diagonally", [&](const LocalPlayerPtr&) { return start; }, Lmr::SouthWest, true},
        {"from elsewhere", [&](const LocalPlayerPtr&) { return start.translated(1, 0); }, Lmr::East, false},
        {"onto an unknown tile",
         [&](const LocalPlayerPtr&) {
             // Removes the tile together with its ground, so the map knows nothing about the place
             // the step leads to.
             g_map.cleanTile(start.translated(1, 0));
             EXPECT_FALSE(g_map.getTile(start.translated(1, 0)));
             return start;
         },
         Lmr::East, false},
        {"onto a blocked tile",
         [&](const LocalPlayerPtr&) {
             // Lands on top of the ground that standPlayer laid, so the tile is known and has a
             // ground but cannot be walked on.
             itemAt(CmdBlocking, start.translated(0, -1));
             return start;
         },
         Lmr::North, false},
        {"onto a tile without ground",
         [&](const LocalPlayerPtr&) {
             // Clearing the tile and then adding a plain item leaves a tile that is known but has
             // no ground, unlike the unknown tile above.
             g_map.cleanTile(start.translated(-1, 0));
             itemAt(CmdPlain, start.translated(-1, 0));
             return start;
         },
         Lmr::West, false},
        {"while locked",
         [&](const LocalPlayerPtr& player) {
             player->lockWalk(1000);
             return start;
         },
         Lmr::East, false},
        {"while walking",
         [&](const LocalPlayerPtr& player) {
             // This step is still under way when autoWalk is called. Returning the player's
             // present position keeps the path's start correct, so the unfinished step is what
             // prevents another pre-walk.
             player->preWalk(Lmr::East);
             return player->getPosition();
         },
         Lmr::East, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nettest::NetTestServer server;
        startGame(server);
        const LocalPlayerPtr player = standPlayer(start);
        const Position from = c.arrange(player);
        // The case that is already walking has a step ahead before the call, so the difference is
        // compared and not the total.
        const int before = player->getStepsAhead();
        g_game.autoWalk({c.first, Lmr::North}, from);
        EXPECT_EQ(player->getStepsAhead() - before, c.preWalked ? 1 : 0);
        if (c.preWalked) {
            // East or south-west.
            const Position stepped = c.first == Lmr::East ? start.translated(1, 0) : start.translated(-1, 1);
            // A pre-walked step moves the player's position at once, without an answer from the
            // server: from (200, 200, 7), south-west leads to (199, 201, 7).
            EXPECT_EQ(player->getPosition(), stepped);
        }
        // The event and the message are expected in all cases, pre-walked or not; the conditions
        // decide just what is shown early. The doubled braces are fmt's escape, so east gives
        // "onAutoWalk Aya {1,0}".
        EXPECT_EQ(events(), Strings{fmt::format("onAutoWalk Aya {{{},0}}", int(c.first))});
        ASSERT_EQ(sent(server, 1).size(), 1u);
        // Done before the logout and the cleaning of the map, because the pre-walked cases leave a
        // step in progress that ties the player to a tile.
        player->stopWalk();
        g_game.forceLogout();
        g_map.clean();
    }
}

// ---- looking, using and opening ----

TEST_F(GameCommandsTest, CreaturesOfTheBattleListAreLookedAtByIdAbove960)
{
    struct Case
    {
        uint16_t version;
        bool battleList;
        Bytes bytes;
    };
    // A creature on the map is named by its tile, the number 99 in place of an item id, and its
    // stack position, which is 0 here because the rat stands on a tile with nothing else.
    const Bytes onTile = concat({{0x8C}, pos(100, 101, 7), u16(99), {0}});
    // Versions 960 and 961 are the two sides of the change. The last row shows that the version
    // alone is not enough: a look from the map still names the tile.
    const Case cases[] = {
        {960, true, onTile},
        {961, true, concat({{0x8D}, u32(kRatId)})},
        {961, false, onTile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << (c.battleList ? " battle list" : " map"));
        nettest::NetTestServer server;
        g_game.setProtocolVersion(c.version);
        startGame(server);
        g_gameCommands.look(ratAt(Position(100, 101, 7)), c.battleList);
        EXPECT_EQ(sent(server, 1), std::vector<Bytes>{c.bytes});
        g_game.forceLogout();
        g_map.clean();
    }
}

TEST_F(GameCommandsTest, UseAndOpenChooseTheContainerId)
{
    nettest::NetTestServer server;
    startGame(server);
    itemAt(CmdGround, Position(100, 100, 7));
    const ItemPtr backpack = itemAt(CmdPlain, Position(100, 100, 7));
    const Bytes ref = concat({pos(100, 100, 7), u16(CmdPlain), {1}});
    // Leaves a gap at id 2, which tells "the first free id" apart from both "the number of open
    // containers" (3) and "the highest id plus one" (4).
    for (const int id : {0, 1, 3})
        g_game.processOpenContainer(uint8_t(id), Item::create(CmdPlain), "bag", 8, false, {}, true, false, 0, 0);
    // Asking for a container does not reserve its id. The server has not answered, so id 2 is
    // still free and the open on the next line chooses it again.
    g_gameCommands.use(backpack);                                        // the first free id: 2
    EXPECT_EQ(g_gameCommands.open(backpack, nullptr), 2);                // the same
    EXPECT_EQ(g_gameCommands.open(backpack, g_game.getContainer(3)), 3); // the previous container's
    // Plays the server's answer. With 0 to 3 all taken, the next free id is 4.
    g_game.processOpenContainer(2, Item::create(CmdPlain), "bag", 8, false, {}, true, false, 0, 0);
    EXPECT_EQ(g_gameCommands.open(backpack, nullptr), 4);
    EXPECT_EQ(sent(server, 4), (std::vector<Bytes>{concat({{0x82}, ref, {2}}), concat({{0x82}, ref, {2}}),
                                                   concat({{0x82}, ref, {3}}), concat({{0x82}, ref, {4}})}));
}

// Older clients use an item the player holds: the first of that id in the inventory slots,
// then in the open containers; newer ones (and older ones holding none) name only the id.
TEST_F(GameCommandsTest, UseInventoryItemWithTakesAHeldItemOnOlderClients)
{
    const Position at(100, 100, 7);
    // `slot` and `inBackpack` say where the coins are held; `from` and `stackPos` say how the
    // message and the event then refer to them.
    struct Case
    {
        const char* name;
        uint16_t clientVersion;
        int slot; // 0: none
        bool inBackpack;
        Bytes from; // the reference of the used item
        int stackPos;
    };
    // The first row holds coins in a slot and in the bag, so it also shows that slots are searched
    // first. In a container, y is 0x40 plus the container's id and z the place inside: the coins
    // come second in container 2, hence 0x42 and 1.
    const Case cases[] = {
        {"in a slot", 760, 5, true, concat({pos(65535, 5, 0), u16(CmdCoins), {0}}), 0},
        {"in the last slot searched", 760, 15, false, concat({pos(65535, 15, 0), u16(CmdCoins), {0}}), 0},
        {"in a container", 760, 0, true, concat({pos(65535, 0x40 + 2, 1), u16(CmdCoins), {1}}), 1},
        {"held nowhere", 760, 0, false, concat({pos(65535, 0, 0), u16(CmdCoins), {0}}), 0},
        {"a newer client", 780, 5, true, concat({pos(65535, 0, 0), u16(CmdCoins), {0}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nettest::NetTestServer server;
        g_game.setClientVersion(c.clientVersion);
        startGame(server);
        if (c.slot)
            g_game.processInventoryChange(uint8_t(c.slot), Item::create(CmdCoins));
        if (c.inBackpack)
            g_game.processOpenContainer(2, Item::create(CmdPlain), "bag", 8, false,
                                        {Item::create(CmdPlain), Item::create(CmdCoins)}, true, false, 0, 0);
        clearEvents();
        itemAt(CmdGround, at);
        const CreaturePtr rat = ratAt(at);
        g_gameCommands.useInventoryItemWith(CmdCoins, rat);
        EXPECT_EQ(sent(server, 1), std::vector<Bytes>{concat({{0x84}, c.from, u32(kRatId)})});
        // Reads y and z back out of the expected bytes so that the event and the message cannot
        // disagree. For the container row, 42 00 01 gives (65535, 66, 1).
        const Position used(65535, c.from[2] | (c.from[3] << 8), c.from[4]);
        EXPECT_EQ(events(), Strings{fmt::format("onUseWith ({},{},{}) {} rat {}", used.x, used.y, int(used.z),
                                                int(CmdCoins), c.stackPos)});
        g_game.forceLogout();
        g_map.clean();
    }
}

// ---- the same commands called from Lua ----

// Lua globals of the rows:
//   plain  item 100 on the map at (0x1234, 0x5678, 7), stack position 2
//   bob    a monster with id 0x10000001
//   bag    container 3
class GameCommandsLuaTest : public commandtable::CommandTableTest
{
protected:
    // The objects are made by hand and are on no map; the commands see just the position, stack
    // position and ids set here. The thing types have to be loaded before Item::create asks for id
    // 100.
    void SetUp() override
    {
        CommandTableTest::SetUp();
        m_scope = std::make_unique<support::ResourceScope>();
        loadCommandThings(*m_scope);
        m_plain = Item::create(100);
        // All four bytes of x and y differ, so a swapped byte order or swapped coordinates would
        // show in the rows: 0x1234 is sent as 34 12 and 0x5678 as 78 56.
        m_plain->setPosition(Position(0x1234, 0x5678, 7));
        m_plain->setStackPos(2);
        m_bob = std::make_shared<Monster>();
        m_bob->setId(0x10000001);
        m_bag = std::make_shared<Container>(3, 8, "bag", Item::create(100), false, true, false, 0, 0);
        // Makes each object a Lua global for the rows and gives it the same name for recorded
        // events, which then print "bob" and not "object".
        for (const auto& [global, object] :
             std::vector<std::pair<const char*, LuaObjectPtr>>{{"plain", m_plain}, {"bob", m_bob}, {"bag", m_bag}}) {
            g_lua.pushObject(object);
            g_lua.setGlobal(global);
            nameObject(object, global);
        }
        // Loading the thing types may have logged something, and rows with logs() should be judged
        // by their own lines.
        g_logger.clearHistory();
    }

    void TearDown() override
    {
        CommandTableTest::TearDown();
        g_things.terminate();
        m_scope.reset();
    }

    std::unique_ptr<support::ResourceScope> m_scope;
    ItemPtr m_plain;
    CreaturePtr m_bob;
    ContainerPtr m_bag;
};

TEST_F(GameCommandsLuaTest, WalkingThingAndTalkCommands)
{
    using commandtable::CommandRow;
    // The item as messages name it: position (0x1234, 0x5678, 7), id 100 as 64 00, stack position
    // 2.
    const std::string plain = "34 12 78 56 07 64 00 02";
    // One tile east of the plain item, as Lua text; toHex below holds the same position as bytes,
    // so the two have to be changed together.
    const std::string to = "{x = 0x1235, y = 0x5678, z = 7}";
    const std::string toHex = "35 12 78 56 07";
    const std::string Bob = "03 00 42 6F 62";
    // A row holds the Lua call and the bytes it should send; without bytes it should send nothing.
    // A returned value is recorded as an event, hence "return true". With feature 104 the count
    // takes two bytes, so moving 300 ends in 2C 01, while the row without it ends in the single
    // byte 01.
    runTable({
        CommandRow("return g_game.walk(0)", "65").raises({"onWalk 0", "onForceWalk 0", "return true"}),
        CommandRow("return g_game.walk(7)", "6D").raises({"onWalk 7", "onForceWalk 7", "return true"}),
        CommandRow("return g_game.walk(8)").raises({"return false"}),
        CommandRow("return g_game.walk(9)").raises({"return false"}),
        CommandRow("g_game.forceWalk(4)", "6A").raises({"onForceWalk 4"}),
        CommandRow("g_game.forceWalk(8)"),
        CommandRow("g_game.turn(0)", "6F"),
        CommandRow("g_game.turn(1)", "70"),
        CommandRow("g_game.turn(2)", "71"),
        CommandRow("g_game.turn(3)", "72"),
        CommandRow("g_game.turn(5)"),
        CommandRow("g_game.stop()", "69"),
        CommandRow("g_game.autoWalk({1, 2, 6}, {x = 10, y = 10, z = 7})", "64 03 01 07 06")
            .raises({"onAutoWalk object {1,2,6}"}),
        CommandRow("g_game.autoWalk({}, {x = 10, y = 10, z = 7})"),
        CommandRow("g_game.autoWalk({1, 8}, {x = 10, y = 10, z = 7})").logs("Auto walk path has an invalid direction"),
        CommandRow("g_game.look(plain, false)", "8C " + plain),
        CommandRow("g_game.look(bob, true)", "8D 01 00 00 10"),
        CommandRow("g_game.look(nil, true)"),
        CommandRow("g_game.move(plain, " + to + ", 0)", "78 " + plain + " " + toHex + " 01"),
        CommandRow("g_game.move(plain, " + to + ", 300)", "78 " + plain + " " + toHex + " 2C 01").withFeatures({104}),
        CommandRow("g_game.move(plain, {x = 0x1234, y = 0x5678, z = 7}, 1)"),
        CommandRow("g_game.moveToParentContainer(plain, 2)", "78 " + plain + " 34 12 78 56 FE 02"),
        CommandRow("g_game.rotate(plain)", "85 " + plain),
        CommandRow("g_game.wrap(plain)", "8B " + plain),
        CommandRow("g_game.wrap(nil)"),
        CommandRow("g_game.use(plain)", "82 " + plain + " 00").raises({"onUse (4660,22136,7) 100 2 0"}),
        CommandRow("g_game.useWith(plain, bob)", "84 " + plain + " 01 00 00 10")
            .raises({"onUseWith (4660,22136,7) 100 bob 2"}),
        CommandRow("return g_game.open(plain, bag)", "82 " + plain + " 03").raises({"return 3"}),
        CommandRow("return g_game.open(nil, bag)").raises({"return -1"}),
        CommandRow("g_game.openParent(bag)", "88 03"),
        CommandRow("g_game.close(bag)", "87 03"),
        CommandRow("g_game.refreshContainer(bag)", "CA 03"),
        CommandRow("g_game.close(nil)"),
        CommandRow("g_game.seekInContainer(3, 260)", "CC 03 04 01").withFeatures({40}),
        CommandRow("g_game.browseField(" + to + ")", "CB " + toHex).withFeatures({58}),
        CommandRow("g_game.equipItem(plain)", "77 64 00 00"),
        CommandRow("g_game.equipItemId(100, 2)", "77 64 00 02"),
        CommandRow("g_game.requestItemInfo(plain, 5)", "F3 00 64 00 05"),
        CommandRow("g_game.talk('hi')", "96 01 02 00 68 69"),
        CommandRow("g_game.talk('')"),
        CommandRow("g_game.talkChannel(1, 0, 'hi')", "96 01 02 00 68 69"),
        CommandRow("g_game.talkPrivate(1, '', 'hi')"),
        CommandRow("g_game.requestChannels()", "97"),
        CommandRow("g_game.joinChannel(258)", "98 02 01"),
        CommandRow("g_game.leaveChannel(258)", "99 02 01"),
        CommandRow("g_game.openPrivateChannel('Bob')", "9A " + Bob),
        CommandRow("g_game.openPrivateChannel('')"),
        CommandRow("g_game.openOwnChannel()", "AA"),
        CommandRow("g_game.inviteToOwnChannel('Bob')", "AB " + Bob),
        CommandRow("g_game.inviteToOwnChannel('')"),
        CommandRow("g_game.excludeFromOwnChannel('Bob')", "AC " + Bob),
        CommandRow("g_game.excludeFromOwnChannel('')"),
        CommandRow("g_game.closeNpcChannel()", "9E"),
    });
}

} // namespace gamecommands_test
