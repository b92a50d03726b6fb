// The messages of the player's exchanges fed through a logged-in session's dispatcher:
// containers (also over loopback, with and without paged containers), NPC trade, player trade,
// the market (enter, detail, browse, a handler that ends the session mid-browse), quick-loot
// containers, the supply stash and item information; every fixture cut at every byte and the
// largest counts with nothing after them.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appearances.pb.h"
#include "game/protocol/gamelogin.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/appearancescatalogue.h"
#include "game/state/gamesessionenv.h"
#include "game/things/spriteappearances.h"
#include "game/things/thingtypemanager.h"
#include "net/inputmessage.h"
#include "support/game_feed.h"
#include "support/loghistory.h"
#include "support/game_testserver.h"
#include "support/game_trade_builders.h"
#include "support/game_world_builders.h"
#include "support/resourcescope.h"
#include "util/crypt.h"

namespace protocolgametrade_test {

using gametest::Bytes;
using gametest::ItemRecord;
using gametest::MarketOfferRecord;
using gametest::Profile;
using Strings = std::vector<std::string>;
namespace trade = gametest::trade;

// Item ids of the appearances the fixture loads.
enum : uint16_t
{
    // SetUp adds the appearances in this same order and addresses them by index, so Stack is
    // object 1, Box object 2 and Tiered object 3. A new id belongs at the end of both lists. Plain
    // carries no flag, which makes it the item without count or tier in the expected texts.
    Plain = 100,
    Stack = 101,  // cumulative
    Box = 102,    // container
    Tiered = 103, // upgrade classification 2
};

ItemRecord plainItem() { return ItemRecord{Plain}; }

// The countable trait has to agree with the cumulative flag SetUp gives to Stack: the builder
// writes from the traits while the client reads by the thing type, and a mismatch would shift
// every byte after the item.
ItemRecord stackItem(uint16_t count)
{
    ItemRecord r{Stack};
    r.traits.countable = true;
    r.count = count;
    return r;
}

// As with stackItem, the trait mirrors the flag loaded for the id, here the container flag of Box.
ItemRecord boxItem()
{
    ItemRecord r{Box};
    r.traits.container = true;
    return r;
}

// Fixture with a small catalogue of four items and Lua handlers that turn game callbacks into text
// lines. A test usually calls session() for a profile, passes a message to heard() and compares
// the returned lines, then asks parseErrors() whether the parse failed.
class TradeMessagesTest : public session::GameSessionTest
{
protected:
    // The order matters: the base fixture comes first, the resource scope exists before the
    // catalogue is written into it, and both managers are initialised before the catalogue is
    // loaded. The Lua handlers come last.
    void SetUp() override
    {
        GameSessionTest::SetUp();
        // The cases below use client versions up to 1410, so the limit is raised above them before
        // any session logs in.
        g_gameConfig.setLastSupportedVersion(1600);
        m_scope.emplace();
        g_spriteAppearances.init();
        g_things.init();
        namespace pb = lumaris::protobuf::appearances;
        pb::Appearances apps;
        // add_object() appends an entry and the following line reaches it again by index to set
        // the id. Inserting an object in the middle would move the indexes 1 to 3 and give the ids
        // to the wrong flags.
        apps.add_object()->set_id(Plain);
        apps.add_object()->mutable_flags()->set_cumulative(true);
        apps.mutable_object(1)->set_id(Stack);
        apps.add_object()->mutable_flags()->set_container(true);
        apps.mutable_object(2)->set_id(Box);
        apps.add_object()->mutable_flags()->mutable_upgradeclassification()->set_upgrade_classification(2);
        apps.mutable_object(3)->set_id(Tiered);
        // A fatal assertion inside a helper only leaves the helper; this wrapper makes SetUp stop
        // as well, so no test runs on a half-loaded catalogue.
        ASSERT_NO_FATAL_FAILURE(appearancestest::loadCatalogue(
            [this](const std::string& path, std::string_view bytes) { m_scope->write(path, bytes); }, apps));
        // The tier cases rest on this item being classified. If the flag were lost in loading,
        // they would fail later as misread bytes, so it is checked here where the cause is plain.
        ASSERT_GT(g_things.getThingType(Tiered, ThingCategoryItem)->getClassification(), 0);

        // Items show as i<id> (x<count> when stackable), containers as c<id>.
        g_lua.pushCppFunction([](LuaInterface* lua) {
            LuaObject* object = lua->toObjectRaw(1);
            if (auto* item = dynamic_cast<Item*>(object)) {
                // A stack of five of id 101 becomes "i101x5", while Plain becomes "i100" whatever
                // count a message gave it.
                lua->pushString(item->isStackable() ? fmt::format("i{}x{}", item->getId(), item->getCountOrSubType())
                                                    : fmt::format("i{}", item->getId()));
            } else if (const auto* container = dynamic_cast<const Container*>(object)) {
                lua->pushString(fmt::format("c{}", container->getId()));
            } else {
                lua->pushString("object");
            }
            // Tells Lua how many values were pushed; every branch above pushes exactly one string.
            return 1;
        });
        g_lua.setGlobal("nameOf");
        // sortedMap exists because pairs() visits keys in no fixed order: a table with keys 3 and
        // 1 comes out as "[1=d1,3=d3]" either way, so it can be compared as text. The loop
        // installs a plain recorder for onMarketReadOffer too, which the later definition replaces
        // with one that also checks the argument count; select('#') counts nil arguments as well,
        // so a trailing nil is not missed.
        g_lua.loadFunction(R"(
            local function sortedMap(t)
                local keys = {}
                for k in pairs(t) do keys[#keys + 1] = k end
                table.sort(keys)
                local parts = {}
                for i, k in ipairs(keys) do parts[i] = k .. '=' .. t[k] end
                return '[' .. table.concat(parts, ',') .. ']'
            end
            for _, name in ipairs({'onMarketEnter', 'onMarketReadOffer', 'onMarketBrowse', 'onQuickLootContainers',
                    'onSupplyStashEnter', 'onItemInfo'}) do
                g_game[name] = function(...) record(name, ...) end
            end
            g_game.onMarketDetail = function(id, descriptions, purchases, sales, tier)
                record('onMarketDetail', id, sortedMap(descriptions), purchases, sales, tier)
            end
            g_game.onMarketReadOffer = function(...)
                assert(select('#', ...) == 10, 'ten arguments')
                record('onMarketReadOffer', ...)
            end
        )",
                           "trade recorder");
        // Loading only compiles the chunk. The handlers are in place once it has been called.
        g_lua.safeCall();
        // Whatever the loading logged is dropped, so the log checks of a test see only its own
        // lines.
        g_logger.clearHistory();
    }

    // Undoes SetUp backwards: the session ends first, then the thing types and the sprites go, and
    // the directory they were loaded from is removed last.
    void TearDown() override
    {
        GameSessionTest::TearDown();
        g_things.terminate();
        g_spriteAppearances.terminate();
        m_scope.reset();
    }

    // A logged-in, started session fed straight through its dispatcher.
    ProtocolGamePtr session(const Profile& profile)
    {
        // Tests call this once per case in a loop. A session left by the previous case is closed
        // and the game reinitialised, so that containers, player and features of one profile do
        // not leak into the next.
        if (const ProtocolGamePtr old = g_gameLogin.getProtocolGame()) {
            old->disconnect();
            g_game.terminate();
            g_game.init();
        }
        m_profile = profile;
        // The version and features are set before the login, since the login itself already
        // depends on them.
        gametest::useProfile(profile);
        // The new server is constructed before the assignment destroys the old one, so the two
        // exist side by side for a moment.
        m_server = std::make_unique<nettest::NetTestServer>();
        login(*m_server);
        const auto protocol = g_gameLogin.getProtocolGame();
        // The game starts with the first message above opcode 50.
        protocol->parseMessage(gametest::wire({0x9A}));
        // The login and the start of the game raise events and log lines of their own; dropping
        // them lets a test begin with empty records.
        clearEvents();
        g_logger.clearHistory();
        return protocol;
    }

    // Unlike heard(), this clears nothing, so events and log lines add up over several calls. The
    // parse runs inside the call: once it returns, the handlers have run.
    static void feed(const ProtocolGamePtr& protocol, const Bytes& body)
    {
        protocol->parseMessage(gametest::wire(body));
    }

    // Counts since the history was last cleared. heard() clears it, so after a heard() this speaks
    // of that message alone and must be asked before the next one.
    static int parseErrors() { return loghistory::loggedCount("ProtocolGame parse message exception"); }

    int packetLogRecords() const { return gametest::packetLogRecords(m_scope->dir()); }

    // Removing a file that does not exist is no error here, so the first call of a test needs no
    // check.
    void removePacketLog() const { std::filesystem::remove(m_scope->dir() / "packet.log"); }

    // Feeds one message and returns what it raised.
    Strings heard(const ProtocolGamePtr& protocol, const Bytes& body)
    {
        // Clearing comes before feeding, so the result holds only what this body raised. A body
        // may join several messages with cat(); they are read in order as one network message, and
        // a reader that takes too many or too few bytes spoils the messages behind it.
        clearEvents();
        g_logger.clearHistory();
        feed(protocol, body);
        return events();
    }

    Profile m_profile;
    // Optional because its lifetime is narrower than the fixture's: made in SetUp after the base
    // is ready, dropped in TearDown after the managers are gone.
    std::optional<support::ResourceScope> m_scope;
    std::unique_ptr<nettest::NetTestServer> m_server;
};

// ---- containers ----

// The server opens a container, adds, updates and removes items and the client's Container
// follows, over a real session, paged (feature 40) and not.
TEST_F(TradeMessagesTest, ContainersFollowTheServerOverLoopback)
{
    const auto& key = gametest::rsaTestKey();
    // Has to be set before playScript() logs the client in to the test server.
    g_crypt.rsaSetPublicKey(key.n, key.e);
    struct Case
    {
        Profile profile;
        Strings expected;
        bool unlocked;
        bool hasPages;
        int size;
        int firstIndex;
    };
    // Paged, the size starts at the 5 the server states, not at the two items sent. The add at
    // slot 0 makes it 6 and pushes the stack from slot 1 to slot 2, which is why the update names
    // slot 2; its event gives the new item, then the old one. The remove brings the item that
    // moves up from the next page: it is appended at slot 2 (size 7), then the size drops to 5,
    // one less than before the remove.
    const Case cases[] = {
        {Profile{1100, 1100, {40}},
         {"c3.onOpen nil", "c3.onSizeChange 6", "c3.onAddItem 0 i100", "c3.onUpdateItem 2 i101x9 i101x5",
          "c3.onSizeChange 7", "c3.onAddItem 2 i102", "c3.onSizeChange 5", "c3.onRemoveItem 0 i100"},
         false,
         true,
         5,
         0},
        // Without feature 40 the container is unlocked, without pages, of size 0 from index 0,
        // and a remove carries no item: the advice after it in the same network message is read.
        {Profile{1100, 1100, {}},
         {"c3.onOpen nil", "c3.onSizeChange 1", "c3.onAddItem 0 i100", "c3.onUpdateItem 2 i101x9 i101x5",
          "c3.onSizeChange 0", "c3.onRemoveItem 0 i100"},
         true,
         false,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("features {}", c.profile.features.size()));
        // This test plays a script over a real connection and does not use session(), so it has to
        // undo its own state at the end of the loop body.
        gametest::GameTestServer server(c.profile);
        server.run([](gametest::GameTestServer& s) {
            const Profile& p = s.profile();
            gametest::enterGame(s);
            // Both cases fill in the same record; the builder takes the profile and decides which
            // of these fields go on the wire. That is how the second case can expect an unlocked
            // container of size 0 although the record says otherwise.
            gametest::ContainerOpenRecord open;
            open.id = 3;
            open.item = boxItem();
            open.name = "bag";
            open.capacity = 8;
            open.unlocked = false;
            open.hasPages = true;
            open.size = 5;
            open.items = {plainItem(), stackItem(5)};
            // Sent as two network messages, so the container opened by the first has to persist
            // until the second arrives.
            s.send({trade::openContainer(p, open), trade::containerAdd(p, 3, 0, plainItem())});
            s.send({trade::containerUpdate(p, 3, 2, stackItem(9)), trade::containerRemove(p, 3, 0, boxItem()),
                    gametest::msg::loginAdvice("end")});
        });
        playScript(server, c.profile);
        Strings containerEvents;
        // Keeps the events starting with "c3."; entering the game and the closing advice raise
        // others that are not under test here.
        for (const std::string& e : events())
            if (e.rfind("c3.", 0) == 0)
                containerEvents.push_back(e);
        EXPECT_EQ(containerEvents, c.expected);
        // The checks below dereference the container, so its absence has to end the test at once.
        const ContainerPtr container = g_game.getContainer(3);
        ASSERT_TRUE(container);
        EXPECT_EQ(container->getName(), "bag");
        EXPECT_EQ(container->getCapacity(), 8);
        EXPECT_EQ(container->isUnlocked(), c.unlocked);
        EXPECT_EQ(container->hasPages(), c.hasPages);
        EXPECT_EQ(container->getSize(), c.size);
        EXPECT_EQ(container->getFirstIndex(), c.firstIndex);
        // The advice event was filtered out above, so these two checks stand in for it: a remove
        // that read an item where none was sent would leave the reader inside the advice, and that
        // shows as an exception or an unknown opcode.
        EXPECT_FALSE(logged("exception"));
        EXPECT_FALSE(logged("Unhandled opcode"));
        g_game.forceLogout();
        // Lets pending connection handlers run after the logout while the game is still
        // initialised.
        for (int i = 0; i < 3; ++i)
            Connection::poll();
        g_game.terminate();
        g_game.init();
        // Feature 40 of the first case would otherwise stay on and make the second, which needs it
        // off, read a paged container.
        for (int f = 0; f < Lmr::GameFeatureCount; ++f)
            g_game.disableFeature(Lmr::GameFeature(f));
    }
}

// Proves the skipping indirectly. The open is followed by two closes in the same network message,
// so an extra field left unread would be taken for an opcode and "c1.onClose" would be missing.
TEST_F(TradeMessagesTest, ContainerOpenSkipsTheFieldsOfLaterClientsAndClosesById)
{
    for (const Profile& profile :
         {Profile{1281, 1281, {40}}, Profile{1340, 1340, {40, 113}}, Profile{1100, 1100, {113}}}) {
        SCOPED_TRACE(profile.clientVersion);
        const auto protocol = session(profile);
        gametest::ContainerOpenRecord open;
        open.id = 1;
        open.item = boxItem();
        open.name = "quiver";
        open.capacity = 4;
        open.hasParent = true;
        open.items = {stackItem(3)};
        // Two pairs with texts of different lengths, so that skipping them by a fixed size would
        // not work.
        open.seekPairs = {{1, "a"}, {2, "bc"}};
        // Container 7 was never opened: closing it raises no event and counts as no parse error.
        EXPECT_EQ(heard(protocol, gametest::cat({trade::openContainer(profile, open), trade::closeContainer(1),
                                                 trade::closeContainer(7)})),
                  (Strings{"c1.onOpen nil", "c1.onClose"}));
        EXPECT_EQ(parseErrors(), 0);
    }
}

// ---- NPC and player trade ----

TEST_F(TradeMessagesTest, NpcTradeEntriesCarryTheirItemsAndPrices)
{
    // Arrow is given a price of 0xFFFFFFFF, which reaches Lua as 0, while the 400 of the sword
    // passes unchanged. The sword's count of 0 does not show, as it is not stackable.
    const std::vector<gametest::NpcTradeEntry> goods{{Stack, 7, "arrow", 70, 0xFFFFFFFF, 1},
                                                     {Plain, 0, "sword", 3500, 400, 100}};
    const std::string expected = "onOpenNpcTrade {{i101x7,arrow,70,0,1},{i100,sword,3500,400,100}}";
    // Below 900 the count is a byte; feature 5 adds the NPC's name; from 1281 a word and a text.
    for (const Profile& profile : {Profile{860, 860, {}}, Profile{1100, 1100, {5}}, Profile{1281, 1281, {5}}}) {
        SCOPED_TRACE(profile.clientVersion);
        const auto protocol = session(profile);
        EXPECT_EQ(heard(protocol, gametest::cat({trade::npcTrade(profile, "Ada", goods), trade::closeNpcTrade()})),
                  (Strings{expected, "onCloseNpcTrade"}));
        EXPECT_EQ(parseErrors(), 0);
    }
}

// The goods arrive in Lua as items with an amount beside them: the "x0" in "i101x0" is the count
// of the item object, the number after the comma is what the player holds.
TEST_F(TradeMessagesTest, PlayerGoodsReadTheMoneyAndCountOfTheirVersion)
{
    struct Case
    {
        Profile profile;
        uint64_t money;
        std::vector<std::pair<uint16_t, uint16_t>> goods;
        std::string expected;
    };
    std::vector<std::pair<uint16_t, uint16_t>> many;
    std::string manyText;
    // 300 entries do not fit a byte. A reader that cut the count down would stop after 300 - 256 =
    // 44 of them, and the text would not match.
    for (int i = 0; i < 300; ++i) {
        many.emplace_back(Plain, uint16_t(i));
        // Puts a comma before every entry but the first: "{i100,0}" for 0, then ",{i100,1}" for 1.
        // Doubled braces are fmt's way to print one.
        manyText += fmt::format("{}{{i100,{}}}", i ? "," : "", i);
    }
    // The values sit beyond the narrower type. 4000000000 is above the signed 32-bit maximum of
    // 2147483647, 5000000000 needs 64 bits, and an amount of 1000 needs more than the byte that
    // holds 200.
    const Case cases[] = {
        {Profile{1100, 1100, {}}, 4000000000u, {{Stack, 200}}, "onPlayerGoods 4000000000 {{i101x0,200}}"},
        {Profile{1100, 1100, {98, 39}}, 5000000000ull, {{Stack, 1000}}, "onPlayerGoods 5000000000 {{i101x0,1000}}"},
        // From 1281 the money is the bank balance and the gold carried, off the wire.
        {Profile{1281, 1281, {39}}, 0, {{Plain, 2}}, "onPlayerGoods 1234 {{i100,2}}"},
        // From 1334 the count is a word, used whole.
        {Profile{1334, 1334, {39}}, 0, many, "onPlayerGoods 1234 {" + manyText + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile.clientVersion);
        const auto protocol = session(c.profile);
        // Set after session(), because each session brings its own local player. 1000 + 234 gives
        // the 1234 expected from version 1281 on; the 1100 cases have the balances as well and
        // must still report the money from the message.
        g_game.getLocalPlayer()->setResourceBalance(Lmr::ResourceBankBalance, 1000);
        g_game.getLocalPlayer()->setResourceBalance(Lmr::ResourceGoldEquipped, 234);
        clearEvents();
        EXPECT_EQ(heard(protocol, trade::playerGoods(c.profile, c.money, c.goods)), Strings{c.expected});
        EXPECT_EQ(parseErrors(), 0);
    }
}

TEST_F(TradeMessagesTest, PlayerTradeOffersNameTheTraderAndListTheItems)
{
    const Profile profile{1100, 1100, {22}};
    const auto protocol = session(profile);
    // The names are sent in lower case and reported capitalised, word by word. An offer without
    // items is valid and gives an empty list.
    EXPECT_EQ(heard(protocol, gametest::cat({trade::ownTrade(profile, "john doe", {plainItem(), stackItem(4)}),
                                             trade::counterTrade(profile, "jane", {}), trade::closeTrade()})),
              (Strings{"onOwnTrade John Doe {i100,i101x4}", "onCounterTrade Jane {}", "onCloseTrade"}));
}

// ---- market ----

TEST_F(TradeMessagesTest, MarketEnterListsTheDepotByVersion)
{
    struct Case
    {
        Profile profile;
        Bytes message;
        std::string expected;
    };
    // The event lists the items, then the number of offers, the balance and the vocation. An item
    // without a tier reports 0 in the first case and has no tier field at all in the older ones.
    // The last case hands the builder vocation 9 and still expects 4, the player's own.
    const Case cases[] = {
        // From 1281 a tier follows classified items only (an id without a type has none);
        // balance and vocation are -1.
        {Profile{1281, 1281, {}},
         trade::marketEnter(3, {{Tiered, uint8_t(2), 5}, {Plain, std::nullopt, 7}, {5000, std::nullopt, 1}}),
         "onMarketEnter {{103,2,5},{100,0,7},{5000,0,1}} 3 -1 -1"},
        // Before 950 the vocation is on the wire; a 32-bit balance before 981.
        {Profile{940, 940, {}}, trade::marketEnterOld(Profile{940, 940, {}}, 4000000000u, 2, 1, {{Plain, {}, 9}}),
         "onMarketEnter {{100,9}} 1 4000000000 2"},
        // From 950 the vocation is the local player's.
        {Profile{1100, 1100, {}}, trade::marketEnterOld(Profile{1100, 1100, {}}, 5000000000ull, 9, 0, {}),
         "onMarketEnter {} 0 5000000000 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile.clientVersion);
        const auto protocol = session(c.profile);
        // Differs from the 2 and the 9 given to the builder, so the expected text shows which
        // source the vocation came from.
        g_game.getLocalPlayer()->setPlayerVocation(4);
        EXPECT_EQ(heard(protocol, c.message), Strings{c.expected});
        EXPECT_EQ(parseErrors(), 0);
        // Asking whether an unknown id has a tier is no error of the thing types.
        EXPECT_FALSE(logged("Invalid thing type"));
    }
}

TEST_F(TradeMessagesTest, MarketDetailReadsTheSlotsOfItsVersion)
{
    // The start of yesterday (UTC), taken around the call in case the day turns meanwhile.
    const auto yesterday = [] {
        // Integer arithmetic on whole days: at second 172900 the remainder is 100, so the result
        // is 172900 - 100 - 86400 = 86400, the start of the day before.
        const int64_t now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        return now - now % 86400 - 86400;
    };
    struct Case
    {
        Profile profile;
        int slots; // of the version
        std::optional<uint8_t> tier;
        std::string descriptions;
        // T is a placeholder for the day's timestamp, filled in below. An entry then holds 0 for a
        // purchase or 1 for a sale, followed by the four values of its record; the number at the
        // end is the tier.
        std::string statistics;
    };
    const Case cases[] = {
        {Profile{1100, 1100, {}}, 17, std::nullopt, "[1=d1,3=d3,17=d17]",
         "{{T,0,4,10,20,30}} {{T,1,5,1,2,3},{T,1,6,4,5,6}} 0"},
        // 22 slots at 1281, 23 at 1282, slot 16 on the wire only with feature 110.
        {Profile{1281, 1281, {}}, 22, uint8_t(3), "[1=d1,3=d3,17=d17,22=d22]",
         "{{T,0,4,10,20,30}} {{T,1,5,1,2,3},{T,1,6,4,5,6}} 3"},
        {Profile{1282, 1282, {110}}, 23, uint8_t(1), "[1=d1,3=d3,16=d16,17=d17,23=d23]",
         "{{T,0,4,10,20,30}} {{T,1,5,1,2,3},{T,1,6,4,5,6}} 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile.clientVersion);
        const auto protocol = session(c.profile);
        gametest::MarketDetailRecord detail;
        // Only a classified item has a tier on the wire, so the item is chosen by whether the case
        // names one.
        detail.itemId = c.tier ? Tiered : Plain;
        detail.tier = c.tier;
        // Slots 1, 3, 16, 17 and the last hold texts, the others a zero word; slot 16 is on
        // the wire with feature 110 only.
        const bool withSlot16 = c.profile.has(110);
        // A skipped slot 16 adds nothing to the record, so the next text sent belongs to slot 17.
        // The expected "17=d17" therefore fails if the reader keeps counting as though 16 had been
        // sent.
        for (int i = 1; i <= c.slots; ++i) {
            if (i == 16 && !withSlot16)
                continue;
            const bool filled = i == 1 || i == 3 || i == 16 || i == 17 || i == c.slots;
            detail.descriptions.push_back(filled ? fmt::format("d{}", i) : "");
        }
        detail.purchases = {{4, 10, 20, 30}};
        detail.sales = {{5, 1, 2, 3}, {6, 4, 5, 6}};
        // The two readings enclose the parse. They are equal unless midnight passes between them,
        // and the result has to match one or the other.
        const int64_t before = yesterday();
        const Strings got = heard(protocol, trade::marketDetail(c.profile, detail));
        const int64_t after = yesterday();
        // Fatal, because got[0] is read below.
        ASSERT_EQ(got.size(), 1u);
        std::string expectedBefore = fmt::format("onMarketDetail {} {} {}", detail.itemId, c.descriptions,
                                                 c.statistics);
        std::string expectedAfter = expectedBefore;
        for (std::string* text : {&expectedBefore, &expectedAfter}) {
            const std::string stamp = fmt::format("{}", text == &expectedBefore ? before : after);
            // Searching from the start again is enough: the stamp consists of digits, so a
            // replaced T is never found twice and the loop ends. It also means no other capital T
            // may appear in the expected text.
            for (size_t at = text->find('T'); at != std::string::npos; at = text->find('T'))
                text->replace(at, 1, stamp);
        }
        EXPECT_TRUE(got[0] == expectedBefore || got[0] == expectedAfter) << got[0] << "\n" << expectedBefore;
        EXPECT_EQ(parseErrors(), 0);
    }
}

// The tier comes last here so that it can be left out, whereas the record holds it right after the
// item id.
MarketOfferRecord offer(uint32_t timestamp, uint16_t counter, uint16_t itemId, uint16_t amount, uint64_t price,
                        uint8_t state, std::string name, std::optional<uint8_t> tier = std::nullopt)
{
    return MarketOfferRecord{timestamp, counter, itemId, tier, amount, price, state, std::move(name)};
}

TEST_F(TradeMessagesTest, MarketBrowseRaisesEachOfferBeforeTheList)
{
    struct Case
    {
        std::string name;
        Profile profile;
        gametest::MarketBrowseRecord browse;
        Strings expected;
    };
    const Profile old{1200, 1200, {}};
    const Profile recent{1300, 1300, {}};
    // An offer event reads: 0 for buy or 1 for sell, amount, counter, item id, name, price, state,
    // timestamp, request, tier. In "0 2 1 100  300 1 10 65535 0" the doubled space is an empty
    // name. The final list repeats the other nine values and gives the names apart, so two
    // nameless offers leave "{,}" and a single one "{}". For the request, kinds 1 and 2 report the
    // kind itself, but kind 3 reports the item id, 103.
    const Case cases[] = {
        // The player's own offers: item id and a state byte, no name.
        {"own offers",
         old,
         {0xFFFF, 0, {}, {offer(10, 1, Plain, 2, 300, 1, "")}, {offer(11, 2, Stack, 3, 400, 2, "")}},
         {"onMarketReadOffer 0 2 1 100  300 1 10 65535 0", "onMarketReadOffer 1 3 2 101  400 2 11 65535 0",
          "onMarketBrowse {{0,2,1,100,300,1,10,65535,0},{1,3,2,101,400,2,11,65535,0}} {,}"}},
        // The player's history: item id, neither state nor name.
        {"history",
         old,
         {0xFFFE, 0, {}, {}, {offer(12, 3, Plain, 1, 50, 0, "")}},
         {"onMarketReadOffer 1 1 3 100  50 0 12 65534 0", "onMarketBrowse {{1,1,3,100,50,0,12,65534,0}} {}"}},
        // An item's offers: the item is the request, each offer names its player.
        {"item",
         old,
         {Plain, 0, {}, {offer(13, 4, 0, 5, 60, 0, "Bob")}, {}},
         {"onMarketReadOffer 0 5 4 100 Bob 60 0 13 100 0", "onMarketBrowse {{0,5,4,100,60,0,13,100,0}} {Bob}"}},
        // Kind 1 from 1281 is the own-offers request: a tier after classified items, a state byte.
        {"kind 1",
         recent,
         {1, 0, {}, {offer(14, 5, Tiered, 1, 5000000000ull, 2, "", uint8_t(4))}, {}},
         {"onMarketReadOffer 0 1 5 103  5000000000 2 14 1 4", "onMarketBrowse {{0,1,5,103,5000000000,2,14,1,4}} {}"}},
        // Kind 3 names a classified item whose tier byte is skipped; offers carry names.
        {"kind 3",
         recent,
         {3, Tiered, uint8_t(2), {}, {offer(15, 6, 0, 2, 70, 0, "Cy")}},
         {"onMarketReadOffer 1 2 6 103 Cy 70 0 15 103 0", "onMarketBrowse {{1,2,6,103,70,0,15,103,0}} {Cy}"}},
        // Kind 2 is the history request.
        {"kind 2",
         recent,
         {2, 0, {}, {offer(16, 7, Plain, 9, 80, 0, "")}, {}},
         {"onMarketReadOffer 0 9 7 100  80 0 16 2 0", "onMarketBrowse {{0,9,7,100,80,0,16,2,0}} {}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto protocol = session(c.profile);
        // The advice after it shows the browse ended where its last offer did.
        EXPECT_EQ(heard(protocol,
                        gametest::cat({trade::marketBrowse(c.profile, c.browse), gametest::msg::loginAdvice("next")})),
                  [&] {
                      Strings all = c.expected;
                      all.push_back("onLoginAdvice next");
                      return all;
                  }());
        EXPECT_EQ(parseErrors(), 0);
    }
}

// A handler of "onMarketReadOffer" that ends the session: the parse stops there, nothing more of
// the message is read and nothing crashes.
TEST_F(TradeMessagesTest, EndingTheSessionInsideAnOfferStopsTheBrowse)
{
    const Profile profile{1300, 1300, {}};
    for (const bool logout : {false, true}) {
        SCOPED_TRACE(logout ? "forceLogout" : "disconnect");
        const auto protocol = session(profile);
        int offers = 0;
        // Takes the place of the recorder, so the offers are counted here and no longer appear in
        // events().
        onEvent("onMarketReadOffer", [&offers, logout] {
            ++offers;
            // Fetched before the logout, which may drop the login's own reference; holding the
            // pointer also keeps the protocol alive while its method runs.
            const ProtocolGamePtr current = g_gameLogin.getProtocolGame();
            if (logout)
                g_game.forceLogout();
            if (current)
                current->disconnect();
        });
        // Two buy offers and one sell offer, so there is something left to read in both lists
        // after the first offer ends the session.
        gametest::MarketBrowseRecord browse{1,
                                            0,
                                            {},
                                            {offer(1, 1, Plain, 1, 1, 0, ""), offer(2, 2, Plain, 1, 1, 0, "")},
                                            {offer(3, 3, Plain, 1, 1, 0, "")}};
        clearEvents();
        feed(protocol, gametest::cat({trade::marketBrowse(profile, browse), gametest::msg::loginAdvice("lost")}));
        EXPECT_EQ(offers, 1);
        // Neither the closing onMarketBrowse nor the advice behind it may arrive: stopping has to
        // abandon the rest of the network message, not just the offers.
        for (const std::string& e : events()) {
            EXPECT_EQ(e.find("onMarket"), std::string::npos) << e;
            EXPECT_EQ(e.find("onLoginAdvice"), std::string::npos) << e;
        }
        // Ending early is not a failed parse, so nothing may be logged as one.
        EXPECT_EQ(parseErrors(), 0);
        EXPECT_TRUE(protocol->isDisconnected());
        g_game.terminate();
        g_game.init();
        // Puts a recorder back where the counting handler was.
        g_lua.loadFunction("g_game.onMarketReadOffer = function(...) record('onMarketReadOffer', ...) end");
        g_lua.safeCall();
    }
}

// ---- quick loot, supply stash, item information ----

TEST_F(TradeMessagesTest, LootContainersStashAndItemInformationByVersion)
{
    struct Case
    {
        std::string name;
        Profile profile;
        // A function of the profile, so a case states its profile once and the message cannot be
        // built for another.
        std::function<Bytes(const Profile&)> message;
        Strings expected;
    };
    // The third value of an entry is reported as 0 at version 1100 and as the 7 and 8 given here
    // at 1332, as the first two cases expect.
    const std::vector<std::tuple<uint8_t, uint16_t, uint16_t>> loot{{1, Box, 7}, {30, Plain, 8}};
    // 4000000000 shows that stash amounts are read unsigned. The two item information cases differ
    // in width: 12 fits a byte, while 300 needs the wider count that comes with feature 104.
    const Case cases[] = {
        {"loot 1100",
         {1100, 1100, {}},
         [&](const Profile& p) { return trade::lootContainers(p, true, loot); },
         {"onQuickLootContainers true {{1,102,0},{30,100,0}}"}},
        {"loot 1332",
         {1332, 1332, {}},
         [&](const Profile& p) { return trade::lootContainers(p, false, loot); },
         {"onQuickLootContainers false {{1,102,7},{30,100,8}}"}},
        {"stash 1281",
         {1281, 1281, {}},
         [](const Profile& p) {
             return trade::supplyStash(p, {{Plain, 4000000000u}, {Stack, 3}});
         },
         {"onSupplyStashEnter {{100,4000000000},{101,3}}"}},
        {"stash 1410",
         {1410, 1410, {}},
         [](const Profile& p) { return trade::supplyStash(p, {}); },
         {"onSupplyStashEnter {}"}},
        {"item info",
         {1100, 1100, {}},
         [](const Profile& p) {
             return trade::itemInfo(p, {{Stack, 12, "twelve"}, {Plain, 0, "plain"}});
         },
         {"onItemInfo {{i101x12,twelve},{i100,plain}}"}},
        {"item info wide",
         {1100, 1100, {104}},
         [](const Profile& p) {
             return trade::itemInfo(p, {{Stack, 300, "many"}});
         },
         {"onItemInfo {{i101x300,many}}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto protocol = session(c.profile);
        Strings expected = c.expected;
        // The advice sent behind the message is reported only if the reader stopped exactly at its
        // end.
        expected.push_back("onLoginAdvice next");
        EXPECT_EQ(heard(protocol, gametest::cat({c.message(c.profile), gametest::msg::loginAdvice("next")})), expected);
        EXPECT_EQ(parseErrors(), 0);
    }
}

// The flag raises no event, so it is read from the player. Going to true and then back to false
// shows that the value is taken from the message and that a default cannot pass for it.
TEST_F(TradeMessagesTest, SupplyStashAvailabilityIsThePlayersFlag)
{
    for (const Profile& profile : {Profile{1200, 1200, {}}, Profile{1220, 1220, {}}}) {
        SCOPED_TRACE(profile.protocolVersion);
        const auto protocol = session(profile);
        // Has to follow session(), which replaces the player of the previous profile.
        const LocalPlayerPtr player = g_game.getLocalPlayer();
        EXPECT_EQ(heard(protocol,
                        gametest::cat({trade::supplyStashAvailable(profile, true), gametest::msg::loginAdvice("a")})),
                  Strings{"onLoginAdvice a"});
        EXPECT_TRUE(player->isSupplyStashAvailable());
        feed(protocol, trade::supplyStashAvailable(profile, false));
        EXPECT_FALSE(player->isSupplyStashAvailable());
        EXPECT_EQ(parseErrors(), 0);
    }
}

// ---- hostile server ----

struct CutFixture
{
    // The profile the message was built for; the session that reads it must use the same one, or
    // even the whole message would not parse.
    Profile profile;
    Bytes message;
};

// The order matters. The test feeds a fixture whole after its cuts, so container 2 is open by the
// time the add, update and remove that name it are fed, and these four share one profile so that
// no new session closes it between them.
std::vector<CutFixture> cutFixtures()
{
    std::vector<CutFixture> out;
    // Turns on the optional features together, so that the cuts also fall inside the fields those
    // features add.
    const Profile paged{1340, 1340, {40, 113, 5, 39, 104}};
    const Profile old{1200, 1200, {98}};
    const Profile recent{1300, 1300, {}};
    gametest::ContainerOpenRecord open;
    open.id = 2;
    open.item = boxItem();
    open.name = "bag";
    open.capacity = 4;
    open.items = {plainItem(), stackItem(2)};
    open.seekPairs = {{1, "x"}};
    out.push_back({paged, trade::openContainer(paged, open)});
    out.push_back({paged, trade::containerAdd(paged, 2, 1, stackItem(3))});
    out.push_back({paged, trade::containerUpdate(paged, 2, 1, plainItem())});
    out.push_back({paged, trade::containerRemove(paged, 2, 0, stackItem(1))});
    out.push_back({paged, trade::npcTrade(paged, "Ada", {{Plain, 1, "a", 1, 2, 3}, {Stack, 2, "b", 4, 5, 6}})});
    out.push_back({old, trade::playerGoods(old, 77, {{Plain, 1}, {Stack, 2}})});
    out.push_back({paged, trade::playerGoods(paged, 0, {{Plain, 1}, {Stack, 2}})});
    out.push_back({paged, trade::ownTrade(paged, "a", {plainItem(), stackItem(2)})});
    out.push_back({paged, trade::counterTrade(paged, "b", {stackItem(9)})});
    out.push_back({recent, trade::marketEnter(1, {{Tiered, uint8_t(1), 2}, {Plain, std::nullopt, 3}})});
    out.push_back({old, trade::marketEnterOld(old, 5, 1, 1, {{Plain, {}, 2}})});
    gametest::MarketDetailRecord detail;
    detail.itemId = Tiered;
    detail.tier = 1;
    // These are consecutive texts, not slot numbers: without feature 110 slot 16 is not sent, so
    // the 16th text belongs to slot 17. Mixing empty and filled ones puts cuts both inside a
    // length and inside a text.
    for (int i = 1; i <= 22; ++i)
        detail.descriptions.push_back(i % 5 == 0 ? "t" : "");
    detail.purchases = {{1, 2, 3, 4}};
    detail.sales = {{5, 6, 7, 8}};
    out.push_back({recent, trade::marketDetail(recent, detail)});
    out.push_back(
        {recent,
         trade::marketBrowse(
             recent, {1, 0, {}, {offer(1, 1, Tiered, 1, 1, 1, "", uint8_t(2))}, {offer(2, 2, Plain, 2, 2, 0, "")}})});
    out.push_back({old, trade::marketBrowse(
                            old, {Plain, 0, {}, {offer(1, 1, 0, 1, 1, 0, "Al")}, {offer(2, 2, 0, 1, 1, 0, "Bo")}})});
    out.push_back({paged, trade::lootContainers(paged, true, {{1, Box, 2}})});
    out.push_back({old, trade::supplyStash(old, {{Plain, 1}, {Stack, 2}})});
    out.push_back({old, trade::supplyStashAvailable(old, true)});
    out.push_back({paged, trade::itemInfo(paged, {{Stack, 3, "s"}})});
    return out;
}

// Every fixture cut at every byte: one error line and one "packet.log" record, no event but the
// offers read whole, and the next network message is handled.
TEST_F(TradeMessagesTest, EveryMessageCutAtEveryByteFailsCleanly)
{
    // Equal to no fixture's profile, so the first turn always opens a session.
    Profile current{0, 0, {}};
    ProtocolGamePtr protocol;
    for (const CutFixture& fixture : cutFixtures()) {
        g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
        // A login per fixture would be slow and is not needed. The session is kept while the
        // profile stays the same, which also shows that it survives the many broken messages fed
        // to it.
        if (fixture.profile.clientVersion != current.clientVersion || fixture.profile.features != current.features) {
            current = fixture.profile;
            protocol = session(current);
        }
        const Bytes& whole = fixture.message;
        // Starts at 1, which leaves the opcode, and stops short of the full size, as the whole
        // message is not a broken one.
        for (size_t length = 1; length < whole.size(); ++length) {
            g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
            SCOPED_TRACE(fmt::format("client {} opcode 0x{:02X} cut to {} of {}", current.clientVersion, whole[0],
                                     length, whole.size()));
            // Starts the log afresh, so that the single record counted below belongs to this cut.
            removePacketLog();
            const Strings got = heard(protocol, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
            // Offers are raised while the browse is still being read, so those before the cut have
            // already been reported. The closing onMarketBrowse does not pass this check and must
            // not come.
            for (const std::string& e : got)
                EXPECT_EQ(e.rfind("onMarketReadOffer ", 0), 0u) << e;
            EXPECT_EQ(parseErrors(), 1);
            EXPECT_EQ(packetLogRecords(), 1);
            // Comes last on purpose: heard() clears the log history that parseErrors() counts.
            EXPECT_EQ(heard(protocol, gametest::msg::loginAdvice("after")), Strings{"onLoginAdvice after"});
        }
        // Whole, it reads without an error.
        heard(protocol, whole);
        // Guards the loop above: if the fixture itself were malformed, its cuts would fail for the
        // wrong reason and prove nothing.
        EXPECT_EQ(parseErrors(), 0);
    }
}

// Counts far beyond what the message holds end it at once, before anything is kept for them.
TEST_F(TradeMessagesTest, LargestCountsWithNothingAfterEndTheMessage)
{
    struct Case
    {
        std::string name;
        Profile profile;
        Bytes message;
    };
    // The counts are the largest their field can hold: 4294967295 in four bytes, 65535 in two, 255
    // in one. The sell case first states zero buy offers so that the reader gets as far as the
    // second count.
    const Case cases[] = {
        {"browse buy count", {1300, 1300, {}}, {0xF9, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"browse sell count", {1300, 1300, {}}, {0xF9, 0x02, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"browse before 1281", {1200, 1200, {}}, {0xF9, 0x64, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"player goods", {1334, 1334, {}}, {0x7B, 0xFF, 0xFF}},
        {"npc trade", {1100, 1100, {}}, {0x7A, 0xFF, 0xFF}},
        {"market enter", {1300, 1300, {}}, {0xF6, 0x00, 0xFF, 0xFF}},
        {"supply stash", {1300, 1300, {}}, {0x29, 0xFF, 0xFF}},
        {"item info", {1100, 1100, {}}, {0xF4, 0xFF}},
        {"container items",
         {1100, 1100, {}},
         gametest::cat({Bytes{0x6E, 1}, gametest::rec::item({1100, 1100, {}}, boxItem()), Bytes{0, 0, 4, 0, 0xFF}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto protocol = session(c.profile);
        // Even a list event with no entries would be wrong here, since the message ends before its
        // list is complete.
        EXPECT_TRUE(heard(protocol, c.message).empty());
        EXPECT_EQ(parseErrors(), 1);
        // Ties the failure to running out of bytes, so that an unrelated exception does not pass
        // for it. It is checked before the next heard() clears the log.
        EXPECT_TRUE(logged("InputMessage eof reached"));
        EXPECT_EQ(heard(protocol, gametest::msg::loginAdvice("after")), Strings{"onLoginAdvice after"});
    }
}

} // namespace protocolgametrade_test
