// The store and reward messages, the task board and soulseals, the outfit window and the other
// feature messages, fed through a logged-in session's dispatcher: the versions' layouts, the
// Lua arguments, the category list, bounded counts, truncated messages, and unknown layouts.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/protocol/gamelogin.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/state/bountytalisman.h"
#include "game/state/gamesessionenv.h"
#include "game/things/thingtypemanager.h"
#include "net/inputmessage.h"
#include "staticdata.pb.h"
#include "support/allocationwatch.h"
#include "support/game_feed.h"
#include "support/loghistory.h"
#include "support/game_store_builders.h"
#include "support/game_testserver.h"
#include "support/resourcescope.h"
#include "support/thingtype_writer.h"

namespace protocolgamestore_test {

using gametest::Bytes;
using gametest::Profile;
using loghistory::loggedCount;
using Strings = std::vector<std::string>;
namespace msg = gametest::msg;

// Every event of this area is logged as "name arg arg ...", tables with their keys sorted
// (array entries first), and its arguments are kept in args[name] for closer looks.
constexpr const char* StoreRecorder = R"(
    args = {}
    function dump(v)
        local t = type(v)
        if t == 'userdata' then return 'obj' end
        if t ~= 'table' then return tostring(v) end
        local n = #v
        local parts = {}
        for i = 1, n do parts[#parts + 1] = dump(v[i]) end
        local keys = {}
        for k in pairs(v) do
            if not (type(k) == 'number' and k >= 1 and k <= n and k % 1 == 0) then keys[#keys + 1] = k end
        end
        table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
        for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. dump(v[k]) end
        return '{' .. table.concat(parts, ',') .. '}'
    end
    for _, name in ipairs({'onParseStoreGetCategories', 'onParseStoreCreateHome', 'onParseStoreCreateProducts',
            'onParseStoreOfferDescriptions', 'onParseStoreError', 'onParseStoreGetCoin',
            'onParseStoreGetPurchaseStatus', 'onParseStoreGetHistory', 'onOpenRewardWall', 'onDailyReward',
            'onDailyRewardCollectionState', 'onRewardHistory', 'onBountyTaskData', 'onBountyPreferredData',
            'onWeeklyTaskData', 'onTaskHuntingShopData', 'onSoulsealsData', 'onReceiveExivaOptions',
            'onWeaponProficiencyExperience', 'onWeaponProficiency'}) do
        g_game[name] = function(...)
            args[name] = {...}
            local parts = {name}
            for i = 1, select('#', ...) do parts[#parts + 1] = dump((select(i, ...))) end
            log[#log + 1] = table.concat(parts, ' ')
        end
    end
    for _, name in ipairs({'onHarmonyChange', 'onSereneChange'}) do
        LocalPlayer[name] = function(self, ...) record(name, ...) end
    end
)";

// A test calls session() with a version and feature list, then feed() or fed() with message
// bodies, and reads the outcome from three places: the event lines the Lua recorder wrote, the raw
// arguments kept in args, and the logger's history. m_protocol stays null until session() has run,
// so feeding before that would dereference a null pointer.
class StoreMessagesTest : public session::GameSessionTest
{
protected:
    void SetUp() override
    {
        // StoreRecorder writes to log and calls record without defining either, and it replaces
        // handlers on g_game and LocalPlayer, so the base set-up goes first.
        GameSessionTest::SetUp();
        // The profiles used below run from 1000 to 1332, all under this bound.
        g_gameConfig.setLastSupportedVersion(1600);
        luachunks::run(StoreRecorder);
    }

    // A logged-in, started session fed straight through its dispatcher.
    ProtocolGamePtr session(const Profile& profile)
    {
        // Message builders take a profile because their layout depends on it. Tests that pass
        // m_profile to a builder must therefore build after the session() call, or the bytes
        // follow the previous version's layout.
        m_profile = profile;
        // The previous session of the test ends first: versions change only offline.
        if (m_protocol) {
            // Cancelling ends the login, the reset drops the fixture's own reference to the old
            // protocol, and the polls let pending connection work run before another version is
            // set.
            g_game.cancelLogin();
            m_protocol.reset();
            for (int i = 0; i < 3; ++i)
                Connection::poll();
        }
        // Version and features are set before the login, so the login itself already runs under
        // the profile being tested.
        gametest::useProfile(profile);
        // The new server is constructed before the assignment destroys the old one, so the two
        // exist together for a moment.
        m_server = std::make_unique<nettest::NetTestServer>();
        login(*m_server);
        // The protocol is fetched after login() because it belongs to the login just made; a
        // pointer taken earlier would be that of the session before.
        m_protocol = g_gameLogin.getProtocolGame();
        // The game starts with the first message above opcode 50.
        m_protocol->parseMessage(gametest::wire({0x9A}));
        // Logging in and starting the game may raise events and log lines of their own. Both
        // records are emptied here so that a test sees just what its own messages cause.
        clearEvents();
        g_logger.clearHistory();
        return m_protocol;
    }

    // Hands the body to the parser directly, without the socket, so parsing has finished when the
    // call returns and no polling is needed before checking results.
    void feed(const Bytes& body) { m_protocol->parseMessage(gametest::wire(body)); }

    // Feeds one network message and answers the events it raised.
    Strings fed(const Bytes& body)
    {
        // Both records are cleared before the message and not after it, so loggedCount(), eval()
        // on args and events() can still be asked about this message once fed() has returned. The
        // args table is not cleared: an entry of an earlier message stays until the same event
        // comes again.
        clearEvents();
        g_logger.clearHistory();
        feed(body);
        return events();
    }

    // Results come back as text, which is why numbers, booleans and absent fields are compared
    // with strings such as "10000", "true" and "nil" throughout.
    static std::string eval(const std::string& expression) { return luachunks::eval(expression); }

    Profile m_profile;
    std::unique_ptr<nettest::NetTestServer> m_server;
    // Declared after m_server, so it is released first when the fixture is destroyed.
    ProtocolGamePtr m_protocol;
};

// Wall-clock seconds, the unit in which the weekly page's expiry is sent. Tests add an offset to
// it, so they must leave room for the time that passes before the client compares it with its own
// clock.
int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- store ----

TEST_F(StoreMessagesTest, CategoriesNestOneLevelAndDropOrphans)
{
    struct Case
    {
        const char* what;
        std::vector<gametest::StoreCategoryRecord> categories;
        // The complete event line in the recorder's notation, with each table's keys in
        // alphabetical order. Only joined categories have a parent key.
        std::string expected;
    };
    // In the first case B names A as its parent, so it appears twice: nested in A's subCategories
    // and again as a list entry right after A. C names X, which is not in the message, and
    // disappears from both places.
    const Case cases[] = {
        {"parent and orphan",
         {{"A", 1, {"a.png"}, ""}, {"B", 2, {}, "A"}, {"C", 0, {}, "X"}},
         "onParseStoreGetCategories {{icons={a.png},name=A,state=1,subCategories={{icons={},name=B,parent=A,state=2,"
         "subCategories={}}}},{icons={},name=B,parent=A,state=2,subCategories={}}}"},
        // An empty parent never makes a sub-category, whatever the names.
        {"empty names",
         {{"", 0, {}, ""}, {"", 0, {}, ""}},
         "onParseStoreGetCategories {{icons={},name=,state=0,subCategories={}},{icons={},name=,state=0,subCategories={}}}"},
        // A sub-category joins every top-level category of its parent's name.
        {"repeated top-level name",
         {{"A", 0, {}, ""}, {"A", 0, {}, ""}, {"B", 0, {}, "A"}},
         "onParseStoreGetCategories {{icons={},name=A,state=0,subCategories={{icons={},name=B,parent=A,state=0,"
         "subCategories={}}}},{icons={},name=B,parent=A,state=0,subCategories={}},{icons={},name=A,state=0,"
         "subCategories={{icons={},name=B,parent=A,state=0,subCategories={}}}},{icons={},name=B,parent=A,state=0,"
         "subCategories={}}}"},
    };
    // Each case runs on both sides of the change in the message's front part; the expected
    // category list is the same at 1100 and 1332.
    for (const Profile& profile : {Profile{1100, 1100, {74}}, Profile{1332, 1332, {74}}}) {
        session(profile);
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{} at {}", c.what, profile.clientVersion));
            EXPECT_EQ(fed(msg::storeCategories(profile, c.categories)), Strings{c.expected});
        }
    }
    // At 1100 the coin block in front reaches the local player.
    session(Profile{1100, 1100, {}});
    // The category list is empty here, so only the front block matters. The expected balances 100
    // and 40 are not passed in by the test; they are what the builder writes for this version.
    fed(msg::storeCategories(m_profile, {}));
    EXPECT_EQ(m_protocol->getLocalPlayer()->getResourceBalance(Lmr::ResourceTypes_t(90)), 100u);
    EXPECT_EQ(m_protocol->getLocalPlayer()->getResourceBalance(Lmr::ResourceTypes_t(91)), 40u);
}

TEST_F(StoreMessagesTest, ManyEmptyNamedCategoriesGiveOneEntryEach)
{
    session(Profile{1332, 1332, {}});
    // Value-initialised records have an empty name and an empty parent. If an empty parent matched
    // an empty name, these would ask for 10,000 times 10,000 joins; instead the list keeps 10,000
    // entries and the last one has no sub-categories.
    std::vector<gametest::StoreCategoryRecord> categories(10000);
    fed(msg::storeCategories(m_profile, categories));
    EXPECT_EQ(eval("#args.onParseStoreGetCategories[1]"), "10000");
    EXPECT_EQ(eval("#args.onParseStoreGetCategories[1][10000].subCategories"), "0");
}

// Equal names multiply the joins: a message of a hundred top-level "A" and a hundred
// sub-categories of "A" asks for ten thousand; the first 4096 are made, in wire order.
TEST_F(StoreMessagesTest, SubCategoryJoinsAreBoundedPerMessage)
{
    // The hundred parents come first on the wire and the hundred children after them, so a child's
    // parent is known by name when the joins are made. Names S0 to S99 make it visible which
    // children were joined before the limit.
    session(Profile{1332, 1332, {}});
    std::vector<gametest::StoreCategoryRecord> categories;
    for (int i = 0; i < 100; ++i)
        categories.push_back({"A", 0, {}, ""});
    for (int i = 0; i < 100; ++i)
        categories.push_back({fmt::format("S{}", i), 0, {}, "A"});
    g_logger.clearHistory();
    fed(msg::storeCategories(m_profile, categories));
    struct Entry
    {
        int index; // 1-based, in the list handed to Lua
        std::string name;
        std::string subCategories;
    };
    // Forty tops take all hundred (101 entries each), the 41st takes 96, the rest none.
    const Entry entries[] = {
        {1, "A", "100"},           {2, "S0", "0"},
        {101, "S99", "0"},         {102, "A", "100"},
        {40 * 101 + 1, "A", "96"}, {40 * 101 + 97, "S95", "0"},
        {40 * 101 + 98, "A", "0"},
    };
    // Each full parent takes 101 places, itself and its hundred children, so parent k starts at (k
    // - 1) * 101 + 1. Forty of them use 4000 joins, leaving 96 for the parent at 4041: its
    // children S0 to S95 end at 4137, and the next parent follows at 4138 with none.
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.index);
        const std::string at = fmt::format("args.onParseStoreGetCategories[1][{}]", e.index);
        EXPECT_EQ(eval(at + ".name"), e.name);
        EXPECT_EQ(eval("#" + at + ".subCategories"), e.subCategories);
    }
    // Each join adds one flat entry next to its parent, so the list is the 100 parents plus the
    // 4096 joins. Parents past the limit are still listed.
    EXPECT_EQ(eval("#args.onParseStoreGetCategories[1]"), std::to_string(100 + 4096));
    // The limit is reported once for the message, not once for each of the 5904 joins that are
    // left out.
    EXPECT_EQ(loggedCount("more than 4096 sub-category joins"), 1);
}

// The joins are bounded in bytes as well: a sub-category with 250 long icons joined to 200
// top-level categories of its parent's name would copy its 38 KB 400 times from one 32 KB
// message. The joins stop before they copy 256 KB; the first three are made.
TEST_F(StoreMessagesTest, SubCategoryJoinsAreBoundedInBytes)
{
    session(Profile{1332, 1332, {}});
    // Two hundred parents share the name A, and one child carries almost all the bytes: 250 icon
    // names of 120 characters. The number of joins, 200, is far below the 4096 limit, so only the
    // byte limit can stop them.
    std::vector<gametest::StoreCategoryRecord> categories(200, {"A", 0, {}, ""});
    categories.push_back({"S", 0, std::vector<std::string>(250, std::string(120, 'i')), "A"});
    const Bytes body = msg::storeCategories(m_profile, categories);
    // Only the list is kept: the recorder's text of it would cost more than the client does.
    luachunks::run("g_game.onParseStoreGetCategories = function(list) args.onParseStoreGetCategories = {list} end");
    // The byte count is checked only if the allocation watch could be installed; the checks on the
    // list itself run either way.
    const bool watched = allocationwatch::install();
    g_logger.clearHistory();
    // The message is wrapped before the measurement starts, so its own buffer is not counted. For
    // the same reason parseMessage is called directly instead of through fed().
    const InputMessagePtr message = gametest::wire(body);
    const size_t allocated = allocationwatch::bytesDuring([&] { m_protocol->parseMessage(message); });

    struct Entry
    {
        int index; // 1-based, in the list handed to Lua
        std::string name;
        std::string subCategories;
    };
    // Each join copies the child twice, once into the parent and once into the flat list, about 76
    // KB. Three joins come to some 228 KB, and a fourth would reach 304 KB, over the limit of
    // 262,144 bytes. So parents at places 1, 3 and 5 have a child, and from place 7 on the parents
    // stand alone.
    const Entry entries[] = {{1, "A", "1"}, {2, "S", "0"}, {5, "A", "1"},
                             {6, "S", "0"}, {7, "A", "0"}, {203, "A", "0"}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.index);
        const std::string at = fmt::format("args.onParseStoreGetCategories[1][{}]", e.index);
        EXPECT_EQ(eval(at + ".name"), e.name);
        EXPECT_EQ(eval("#" + at + ".subCategories"), e.subCategories);
    }
    // 200 parents and three joined copies: reaching the byte limit drops joins but no parent.
    EXPECT_EQ(eval("#args.onParseStoreGetCategories[1]"), "203");
    // What is joined is whole.
    EXPECT_EQ(eval("#args.onParseStoreGetCategories[1][5].subCategories[1].icons"), "250");
    // The length operator on a string gives its length, so this shows that the last icon name was
    // copied in full and not cut to meet the limit.
    EXPECT_EQ(eval("#args.onParseStoreGetCategories[1][6].icons[250]"), "120");
    EXPECT_EQ(loggedCount("sub-category joins would copy more than 262144 bytes"), 1);
    // The message costs a few times its size, not the 15 MB of all its joins.
    if (watched) {
        // For a body of about 32 KB this allows roughly half a megabyte, which leaves room for the
        // Lua tables and the three joins, yet is far below what 200 joins would need.
        EXPECT_LT(allocated, 16 * body.size()) << "of a message of " << body.size() << " bytes";
    }
}

TEST_F(StoreMessagesTest, ProductPagesFollowTheirVersion)
{
    // The values all differ from what an unread field would show, so a field read from the wrong
    // place changes at least one expected text.
    gametest::StoreProductOfferRecord offer;
    offer.name = "boots";
    gametest::StoreSubOfferRecord sub;
    sub.id = 77;
    sub.count = 2;
    sub.price = 250;
    sub.coinType = 1;
    sub.disabled = true;
    // Several reasons are sent but Lua receives a single number. With 4, 5 and 6 the expected
    // value 6 shows that the last one wins and that the whole list was consumed.
    sub.reasons = {4, 5, 6};
    sub.state = 2;
    sub.validUntil = 1000;
    sub.basePrice = 300;
    offer.subOffers = {sub};
    offer.type = 3;
    offer.id = 3079;
    offer.collection = 12;
    offer.popularity = 9;
    offer.configurable = true;
    offer.productsCapacity = 2;

    struct Case
    {
        uint16_t client;
        std::string category;
        std::string reasonId; // the sub-offer's last reason, kept from 1300 on
        std::string collection;
        std::string tooMany;
    };
    // Rows sit on both sides of three changes: the reason from 1300, the page's disableReasons
    // from 1310 and the collection from 1311. The lower-case "home" row expects an ordinary
    // product page, so the name that selects the home layout is matched with its case. Only
    // "Search" has the tooManyResults flag.
    const Case cases[] = {
        {1291, "Items", "0", "0", "nil"},  {1300, "Items", "6", "0", "nil"}, {1310, "Items", "6", "0", "nil"},
        {1311, "Items", "6", "12", "nil"}, {1311, "home", "6", "12", "nil"}, {1311, "Search", "6", "12", "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.client, c.category));
        session(Profile{c.client, c.client, {}});
        gametest::StorePageHeader header;
        header.category = c.category;
        header.redirectId = 5;
        header.menuFilter = {"all"};
        // The header holds a block the client has to step over. If its length were misjudged, the
        // fields behind it would be read from the wrong position and the error message after the
        // page would not be recognised.
        header.skipped = {0xFC, 0x00, 0x00, 0xFF};
        header.disableReasons = {"why"};
        // An empty optional means that no flag is written, and Lua then finds nil rather than
        // false.
        const std::optional<bool> tooMany = c.category == "Search" ? std::optional<bool>(true) : std::nullopt;
        // The error message behind the page proves that the page was read to its exact end: one
        // byte too few or too many would make the parser take the wrong byte for the next opcode.
        const Strings got = fed(
            gametest::cat({msg::storeProductPage(m_profile, header, {offer}, tooMany), msg::storeError(3, "after")}));
        ASSERT_EQ(got.size(), 2u);
        // Lua gets the text first and the number second, the reverse of the builder's argument
        // order.
        EXPECT_EQ(got[1], "onParseStoreError after 3");
        EXPECT_EQ(eval("args.onParseStoreCreateProducts[1].categoryName"), c.category);
        EXPECT_EQ(eval("args.onParseStoreCreateProducts[1].redirectId"), "5");
        EXPECT_EQ(eval("dump(args.onParseStoreCreateProducts[1].menuFilter)"), "{all}");
        // This list starts at 1310, later than the reason of the sub-offer. Before that the table
        // is present but empty, so scripts can loop over it at any of these versions.
        EXPECT_EQ(eval("dump(args.onParseStoreCreateProducts[1].disableReasons)"), c.client >= 1310 ? "{why}" : "{}");
        EXPECT_EQ(eval("args.onParseStoreCreateProducts[1].tooManyResults"), c.tooMany);
        EXPECT_EQ(eval("args.onParseStoreCreateProducts[1].banners"), "nil");
        const std::string o = "args.onParseStoreCreateProducts[1].offers[1]";
        EXPECT_EQ(eval(o + ".name"), "boots");
        // The offer's id arrives as itemId because its type is 3; the next test shows the names
        // used for the other types.
        EXPECT_EQ(eval(o + ".itemId"), "3079");
        EXPECT_EQ(eval(o + ".collection"), c.collection);
        EXPECT_EQ(eval(o + ".popularityScore"), "9");
        EXPECT_EQ(eval(o + ".productsCapacity"), "2");
        EXPECT_EQ(eval(o + ".subOffers[1].reasonIdDisable"), c.reasonId);
        EXPECT_EQ(eval(o + ".subOffers[1].basePrice"), "300");
        EXPECT_EQ(eval(o + ".subOffers[1].validUntil"), "1000");
        EXPECT_EQ(eval(o + ".subOffers[1].disabled"), "true");
    }
}

TEST_F(StoreMessagesTest, OfferTypesReadTheirOwnFields)
{
    session(Profile{1320, 1320, {}});
    gametest::StorePageHeader header;
    header.category = "Mixed";
    struct Case
    {
        uint8_t type;
        Strings fields; // the type fields of the offer's table, in the order of typeKeys
    };
    // Results are collected in this order and compared as a list, so each row's fields must be
    // written in the same order.
    const char* const typeKeys[] = {"icon",       "mountId",      "outfitId",       "itemId",
                                    "sex",        "maleOutfitId", "femaleOutfitId", "outfitHead",
                                    "outfitBody", "outfitLegs",   "outfitFeet"};
    // One id, 368, is sent for each type, and the type decides the key under which it appears:
    // mountId for 1, outfitId for 2, itemId for 3. Type 0 carries an icon text, type 4 a sex with
    // two outfits, and type 9 stands for a type without fields of its own, which must still leave
    // the reader in step.
    const Case cases[] = {
        {0, {"icon=i.png"}},
        {1, {"mountId=368"}},
        {2, {"outfitId=368", "outfitHead=1", "outfitBody=2", "outfitLegs=3", "outfitFeet=4"}},
        {3, {"itemId=368"}},
        {4,
         {"sex=1", "maleOutfitId=1100", "femaleOutfitId=1101", "outfitHead=1", "outfitBody=2", "outfitLegs=3",
          "outfitFeet=4"}},
        {9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        gametest::StoreProductOfferRecord offer;
        offer.name = "x";
        offer.type = c.type;
        offer.icon = "i.png";
        offer.id = 368;
        offer.sex = 1;
        offer.maleOutfit = 1100;
        offer.femaleOutfit = 1101;
        offer.colours = {1, 2, 3, 4};
        offer.popularity = 77;
        // The same offer is sent twice. If a type read one byte too many or too few, the first
        // offer could still look right, but the second one's popularity would no longer be 77.
        fed(msg::storeProductPage(m_profile, header, {offer, offer}));
        // Both offers read whole: the second has the same fields.
        EXPECT_EQ(eval("args.onParseStoreCreateProducts[1].offers[2].popularityScore"), "77");
        Strings got;
        for (const char* key : typeKeys) {
            const std::string value = eval(fmt::format("args.onParseStoreCreateProducts[1].offers[1].{}", key));
            // A field of another type must be absent, not zero, so a nil result is left out and
            // any unexpected key makes the lists differ.
            if (value != "nil")
                got.push_back(fmt::format("{}={}", key, value));
        }
        EXPECT_EQ(got, c.fields);
    }
}

TEST_F(StoreMessagesTest, HomePageReadsHomeOffersAndBanners)
{
    // The two versions lie on either side of 1300, where the offer's reason index begins to reach
    // Lua.
    for (const uint16_t client : {uint16_t(1299), uint16_t(1310)}) {
        SCOPED_TRACE(client);
        session(Profile{client, client, {}});
        gametest::StorePageHeader header;
        header.category = "Home";
        gametest::StoreHomeOfferRecord offer;
        offer.name = "pack";
        offer.id = 9;
        offer.price = 750;
        offer.coinType = 1;
        offer.disabled = true;
        offer.reasonIndex = 3;
        offer.type = 2;
        // The same 16-bit field means different things by type: for this offer of type 2 it
        // becomes sexId, for the type 1 offer below it becomes mountClientId.
        offer.id16 = 1;
        offer.colours = {5, 6, 7, 8};
        offer.productsCapacity = 4;
        // A second offer of another type shows that the first one was read to its end.
        gametest::StoreHomeOfferRecord mount;
        mount.name = "horse";
        mount.type = 1;
        mount.id16 = 368;
        const Strings got = fed(msg::storeHomePage(m_profile, header, {offer, mount}, {{"b.png", 2, 9}}, 10));
        ASSERT_EQ(got.size(), 1u);
        // Only the event's name is compared here, to show that the page went to the home handler
        // and not to the products handler; the contents are checked field by field below.
        EXPECT_EQ(got[0].rfind("onParseStoreCreateHome ", 0), 0u) << got[0];
        const std::string page = "args.onParseStoreCreateHome[1]";
        EXPECT_EQ(eval(page + ".bannerDelay"), "10");
        EXPECT_EQ(eval("dump(" + page + ".banners)"),
                  "{{bannerType=2,image=b.png,offerId=9,unknownByte1=0,unknownByte2=0}}");
        // Before 1300 the field is still handed over, with the value 0.
        EXPECT_EQ(eval(page + ".offers[1].disabledReasonIndex"), client >= 1300 ? "3" : "0");
        EXPECT_EQ(eval(page + ".offers[1].sexId"), "1");
        EXPECT_EQ(eval("dump(" + page + ".offers[1].outfit)"), "{lookBody=6,lookFeet=8,lookHead=5,lookLegs=7}");
        EXPECT_EQ(eval(page + ".offers[1].productsCapacity"), "4");
        // The test sets neither this value, nor the 8, nor the 5 of the second offer. They are
        // constants written by the builder, so a change there must be made here too.
        EXPECT_EQ(eval(page + ".offers[1].unknownByte"), "7");
        EXPECT_EQ(eval(page + ".offers[1].unknownU16"), "8");
        EXPECT_EQ(eval(page + ".offers[2].mountClientId"), "368");
        EXPECT_EQ(eval(page + ".offers[2].userConfiguration"), "5");
    }
}

TEST_F(StoreMessagesTest, PagesBeforeTheNewStoreCarryTextsAndIcons)
{
    gametest::OldStoreOfferRecord offer;
    offer.id = 4;
    offer.name = "rune";
    offer.description = "hot";
    offer.price = 30;
    offer.state = 2;
    offer.newUntil = 11;
    offer.basePrice = 40;
    offer.disabled = true;
    offer.reason = "level";
    // Two icons are sent for the offer, but Lua gets one icon field and the last name wins, hence
    // b.png below. A sub-offer keeps its icons as a list.
    offer.icons = {"a.png", "b.png"};
    offer.subOffers = {{"one", "first", {"s.png"}, "rune"}};
    struct Case
    {
        Profile profile;
        std::string basePrice, reason;
    };
    // The base price arrives at 1097 but not at 1096 or 1290, and the reason arrives at 1096 and
    // 1097 but not at 1290. Where a value does not arrive, scripts get 0 or an empty text instead
    // of nil.
    for (const Case& c : {Case{{1097, 1097, {74}}, "40", "level"}, Case{{1096, 1096, {74}}, "0", "level"},
                          Case{{1290, 1290, {}}, "0", ""}}) {
        SCOPED_TRACE(c.profile.clientVersion);
        session(c.profile);
        const Strings got =
            fed(gametest::cat({msg::storeOldPage(m_profile, "Runes", {offer}), msg::storeError(1, "x")}));
        ASSERT_EQ(got.size(), 2u);
        const std::string o = "args.onParseStoreCreateProducts[1].offers[1]";
        EXPECT_EQ(eval(o + ".id"), "4");
        EXPECT_EQ(eval(o + ".description"), "hot");
        EXPECT_EQ(eval(o + ".icon"), "b.png");
        EXPECT_EQ(eval(o + ".basePrice"), c.basePrice);
        EXPECT_EQ(eval(o + ".reasonIdDisable"), c.reason);
        EXPECT_EQ(eval(o + ".subOffers[1].name"), "one");
        EXPECT_EQ(eval("dump(" + o + ".subOffers[1].icons)"), "{s.png}");
        EXPECT_EQ(eval(o + ".subOffers[1].parent"), "rune");
        // The sub-offer record sends four values, none of them a price, and the table still has a
        // price of 0.
        EXPECT_EQ(eval(o + ".subOffers[1].price"), "0");
    }
}

TEST_F(StoreMessagesTest, SmallStoreMessagesByVersion)
{
    struct Case
    {
        Profile profile;
        Bytes body;
        Strings expected;
    };
    // Each body is built with the same profile as the session that reads it. The pair 1290 and
    // 1291 marks a change in several of these messages, so both are used.
    const Profile p1090{1090, 1090, {}};
    const Profile p1096{1096, 1096, {}};
    const Profile p1290{1290, 1290, {}};
    const Profile p1291{1291, 1291, {92}};
    // History amounts are signed: 0xFFFFFF9C arrives as -100 and 0x80000000 as -2147483648, while
    // the offer id 0xFFFFFFFF stays 4294967295. At 1290 a purchase status also raises a coin
    // event, before the status; at 1291 it does not. At 1096 both page numbers are 0 whatever is
    // passed. In the reward history any flag other than 0 counts as true, here 2.
    const Case cases[] = {
        {p1291, msg::storeOfferDescription(0xFFFFFFFF, "big"), {"onParseStoreOfferDescriptions 4294967295 big"}},
        {p1291, msg::storeError(2, "no"), {"onParseStoreError no 2"}},
        {p1290, msg::storeCoinBalance(p1290, true, 0, 0), {}},
        {p1291, msg::storeCoinBalance(p1291, false, 0, 0), {}},
        {p1291, msg::storeCoinBalance(p1291, true, 300, 20), {"onParseStoreGetCoin 300 20"}},
        {p1290,
         msg::storePurchaseStatus(p1290, "ok", 5, 6),
         {"onParseStoreGetCoin 5 6", "onParseStoreGetPurchaseStatus ok"}},
        {p1291, msg::storePurchaseStatus(p1291, "ok", 5, 6), {"onParseStoreGetPurchaseStatus ok"}},
        {p1096,
         msg::storeHistory(p1096, 3, 4, {{10, 1, 0xFFFFFF9C, 0, "spent"}}),
         {"onParseStoreGetHistory 0 0 {{10,1,-100,1,spent}}"}},
        {p1290,
         msg::storeHistory(p1290, 3, 4, {{10, 1, 100, 0, "got"}}),
         {"onParseStoreGetHistory 3 4 {{10,1,100,1,got}}"}},
        {p1291,
         msg::storeHistory(p1291, 1, 2, {{10, 0, 0x80000000, 2, "a"}, {11, 1, 7, 0, "b"}}),
         {"onParseStoreGetHistory 1 2 {{10,0,-2147483648,2,a},{11,1,7,0,b}}"}},
        {p1090, msg::rewardWall(1, 2, 3, 1, "m", false, 0, 0, 0, 9), {"onOpenRewardWall 1 2 3 1 m 0 0 9 0"}},
        {p1090, msg::rewardWall(1, 2, 3, 1, "m", true, 5, 0, 0, 9), {"onOpenRewardWall 1 2 3 1 m 5 0 9 0"}},
        {p1090, msg::rewardWall(1, 2, 3, 0, "", false, 5, 7, 8, 9), {"onOpenRewardWall 1 2 3 0  5 8 9 7"}},
        {p1090, msg::dailyRewardState(4), {"onDailyRewardCollectionState 4"}},
        {p1090,
         msg::rewardHistory({{100, 2, "won", 7}, {101, 0, "lost", 65535}}),
         {"onRewardHistory {{100,true,won,7},{101,false,lost,65535}}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("0x{:02X} at {}", c.body[0], c.profile.clientVersion));
        // A new session for each row, because the rows differ in version and a version can change
        // only between sessions.
        session(c.profile);
        // A message after it in the same network message shows it read exactly its bytes.
        Strings expected = c.expected;
        expected.push_back("onDailyRewardCollectionState 9");
        EXPECT_EQ(fed(gametest::cat({c.body, msg::dailyRewardState(9)})), expected);
    }
}

TEST_F(StoreMessagesTest, DailyRewardReadsItsCollections)
{
    session(Profile{1200, 1200, {}});
    gametest::RewardCollectionRecord select;
    // Mode 1 gives a choice: a number to pick and a list of items with weights. Its bundleItems
    // list stays empty, as selectableItems does for mode 2.
    select.mode = 1;
    select.itemsToSelect = 2;
    select.selectable = {{3031, "gold", 10}, {3035, "platinum", 20}};
    gametest::RewardCollectionRecord bundle;
    bundle.mode = 2;
    // The entry type decides which values count. Type 1 keeps item, name and number as sent; type
    // 2 takes only the number and the client supplies the name; type 3 puts its value, 60, into
    // itemId and leaves the count at 0. Type 9 yields an entry with zeros and an empty name.
    bundle.bundle = {{1, 3043, "crystal", 5}, {2, 0, "", 3}, {3, 60, "", 0}, {9, 0, "", 0}};
    gametest::RewardCollectionRecord none;
    // A mode that is neither 1 nor 2 leaves both lists empty and the number to select at 0, but
    // still takes its place among the day's rewards.
    none.mode = 7;
    // Each day is a pair, the free reward first and the premium one second. The two days are split
    // into two lists, so select goes to freeRewards and bundle to premiumRewards, each followed by
    // the second day's empty collection.
    EXPECT_EQ(
        fed(msg::dailyReward({{select, bundle}, {none, none}}, {{"bonus", 4}}, 2)),
        Strings{"onDailyReward {bonuses={{id=4,name=bonus}},days=2,freeRewards={"
                "{bundleItems={},itemsToSelect=2,redeemMode=1,selectableItems={{itemId=3031,name=gold,weight=10},"
                "{itemId=3035,name=platinum,weight=20}}},"
                "{bundleItems={},itemsToSelect=0,redeemMode=7,selectableItems={}}},maxUnlockableDragons=2,"
                "premiumRewards={{bundleItems={{bundleType=1,count=5,itemId=3043,name=crystal},"
                "{bundleType=2,count=3,itemId=0,name=Prey Wildcards},{bundleType=3,count=0,itemId=60,name=XP Boost},"
                "{bundleType=9,count=0,itemId=0,name=}},itemsToSelect=0,redeemMode=2,selectableItems={}},"
                "{bundleItems={},itemsToSelect=0,redeemMode=7,selectableItems={}}}}"});
}

TEST_F(StoreMessagesTest, StoreHeaderBlockIsBoundedByTheMessage)
{
    session(Profile{1320, 1320, {}});
    gametest::StorePageHeader header;
    header.category = "Items";
    header.skipped = {1, 2, 3};
    // The header claims 4000 bytes to step over while three follow, so stepping over them runs
    // past the end of the message.
    header.skippedLength = 4000;
    const Strings got = fed(gametest::cat({msg::storeProductPage(m_profile, header, {}), msg::dailyRewardState(1)}));
    // Neither the page nor the message packed behind it raises an event: after the failed read the
    // position in the network message can no longer be relied on.
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(loggedCount("InputMessage eof reached"), 1);
    // The failure ends with that network message, and the session parses the next one normally.
    EXPECT_EQ(fed(msg::dailyRewardState(2)), Strings{"onDailyRewardCollectionState 2"});
}

// ---- task board ----

TEST(BountyTalisman, ValuesAndMaximumLevels)
{
    struct Case
    {
        uint8_t level, path;
        uint16_t value;
    };
    // Paths 0 to 2 start at 250 and gain 50 a level up to level 26, then 25 a level: level 100
    // gives 1500 + 74 * 25 = 3350 and level 166 gives 5000. Path 3 gains 100 a level up to 20 and
    // then 50, reaching 10,000 at 180. Levels above the maximum keep its value; level 0 and
    // unknown paths give 0.
    const Case cases[] = {
        {0, 0, 0},       {1, 0, 250},     {26, 0, 1500}, {27, 1, 1525}, {100, 1, 3350},
        {166, 2, 5000},  {200, 2, 5000},  {1, 3, 100},   {20, 3, 2000}, {21, 3, 2050},
        {180, 3, 10000}, {255, 3, 10000}, {10, 4, 0},    {10, 255, 0},  {0, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getBountyTalismanValue(c.level, c.path), c.value) << int(c.level) << " on path " << int(c.path);
    // Unknown paths such as 4 and 255 still report 166 here, although their value is 0 at any
    // level tested above.
    for (const uint8_t path : {0, 1, 2, 4, 255})
        EXPECT_EQ(getBountyTalismanMaxLevel(path), 166) << int(path);
    EXPECT_EQ(getBountyTalismanMaxLevel(3), 180);
}

// Races 5 (twice), 3 (without a category), 70000, 0, 6, and a boss 4, written as the static data.
void writeRaces(const support::ResourceScope& scope)
{
    namespace sd = lumaris::protobuf::staticdata;
    sd::Staticdata data;
    const auto add = [](google::protobuf::RepeatedPtrField<sd::Creature>* list, uint32_t id, const char* name,
                        std::optional<uint32_t> category) {
        sd::Creature* c = list->Add();
        c->set_raceid(id);
        c->set_name(name);
        // The category is set only when given, so a race without one (3) can be told apart from a
        // race whose category is 0 (6).
        if (category)
            c->set_category(*category);
        // The look type follows from the id, which lets the soulseals test recognise each race by
        // its outfit: 5 gives 5, while 70000 gives 0.
        c->mutable_outfit()->set_looktype(id % 1000);
    };
    // Each entry covers one rule: a repeated id, no category, a category too large for a byte, an
    // id above 16 bits, the id 0, and a boss whose id no monster has.
    add(data.mutable_monsters(), 5, "wolf", 2);
    add(data.mutable_monsters(), 3, "rat", std::nullopt);
    add(data.mutable_monsters(), 5, "winter wolf", 7000);
    add(data.mutable_monsters(), 70000, "giant", 1);
    add(data.mutable_monsters(), 0, "nothing", 1);
    add(data.mutable_monsters(), 6, "bear", 0);
    add(data.mutable_bosses(), 4, "boss", 1);
    // The loader is given the directory /s/ and finds the data through this catalogue, so the file
    // name here has to match the one written next.
    scope.write("s/catalog-content.json", R"([{"type":"staticdata","file":"sd.dat"}])");
    scope.write("s/sd.dat", data.SerializeAsString());
}

TEST_F(StoreMessagesTest, BountyPageRaisesTasksThenPreferredCreatures)
{
    support::ResourceScope scope;
    writeRaces(scope);
    // The races are loaded before the session starts, and the load is asserted, since without them
    // the list of creatures below would be empty for the wrong reason.
    g_things.init();
    ASSERT_TRUE(g_things.loadStaticData("/s/"));
    session(Profile{1332, 1332, {}});

    gametest::BountyPageRecord page;
    // State 2 makes a task active, 3 makes it completed and 0 neither. The experience is a signed
    // 32-bit number, so 0x80000001 arrives as -2147483647. The last value, 7 in the first task,
    // comes out as rarity 2, the highest shown here.
    page.tasks = {{0, 5, 100, 0x80000001, 3, 40, 2, 7}, {1, 6, 10, 5, 1, 10, 3, 0}, {2, 7, 10, 5, 1, 0, 0, 1}};
    page.rerollPoints = 4;
    // The value is turned round on its way to Lua: 0 on the wire becomes claimDaily=1.
    page.claimDaily = 0;
    page.difficulty = 255;
    // A talisman's position is its path. Level 166 on path 0 is the maximum, so its next value is
    // 0; level 100 gives 3350 and then 3375. The third has level 100 too, but an upgrade cost of
    // 0, and therefore no next value. The fourth is on path 3, where level 20 gives 2000 and level
    // 21 gives 2050.
    page.talismans = {{166, 1, 9}, {100, 0, 5}, {100, 0, 0}, {20, 1, 1}};
    // The first value is inverted for Lua: 0 gives locked=1 and 1 gives locked=0. Slots are
    // numbered from 1 by their position.
    page.slots = {{0, 5, 3}, {1, 0, 0}};
    // One message raises two events, and their order matters to scripts that fill the task list
    // before the preferred creatures.
    const Strings got = fed(msg::bountyTasks(page));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0],
              "onBountyTaskData {claimDaily=1,difficulty=1,rerollPoints=4} "
              "{{currentKills=40,isActive=1,isCompleted=0,raceId=5,rarity=2,rewardPoints=3,rewardReroll=1,"
              "rewardXp=-2147483647,taskIndex=0,totalKills=100},"
              "{currentKills=10,isActive=0,isCompleted=1,raceId=6,rarity=0,rewardPoints=1,rewardReroll=1,rewardXp=5,"
              "taskIndex=1,totalKills=10},"
              "{currentKills=0,isActive=0,isCompleted=0,raceId=7,rarity=1,rewardPoints=1,rewardReroll=1,rewardXp=5,"
              "taskIndex=2,totalKills=10}} "
              "{{currentValue=5000,isActiveUpgrade=1,nextValue=0,upgradeCost=9},"
              "{currentValue=3350,isActiveUpgrade=0,nextValue=3375,upgradeCost=5},"
              "{currentValue=3350,isActiveUpgrade=0,nextValue=0,upgradeCost=0},"
              "{currentValue=2000,isActiveUpgrade=1,nextValue=2050,upgradeCost=1}}");
    // Ascending, once each, no boss, no 0 and nothing above 65535.
    EXPECT_EQ(got[1], "onBountyPreferredData {{locked=1,preferred=5,price=0,slot=1,unwanted=3},"
                      "{locked=0,preferred=0,price=0,slot=2,unwanted=0}} 0 {3,5,6}");

    struct Difficulty
    {
        uint8_t byte;
        std::string value;
    };
    // The byte is shown one higher and at most as 4: 2 gives 3, while 3 and 5 both give 4. The 255
    // sent above gave 1, the same as 0.
    for (const Difficulty& d : {Difficulty{0, "1"}, Difficulty{2, "3"}, Difficulty{3, "4"}, Difficulty{5, "4"}}) {
        page.difficulty = d.byte;
        fed(msg::bountyTasks(page));
        EXPECT_EQ(eval("args.onBountyTaskData[1].difficulty"), d.value) << int(d.byte);
    }
    // g_things is shared by the whole process, so the races are removed again before another test
    // looks at it.
    g_things.terminate();
}

TEST_F(StoreMessagesTest, WeeklyPageDerivesItsSummary)
{
    session(Profile{1332, 1332, {}});
    // The level in the event is not in the message; it is taken from the local player, so it is
    // set before the page is fed.
    m_protocol->getLocalPlayer()->setLevel(321, 0);
    gametest::WeeklyPageRecord page;
    // These two numbers become the first kill row: 7 of 5, with race 0, ahead of the rows for
    // particular races.
    page.a = 5;
    page.b = 7;
    // A kill row is done when its count reaches the total: 10 of 10 is, 9 of 10 is not. A total of
    // 0 is never done, even though 3 is more than 0.
    page.kills = {{21, 10, 10}, {22, 0, 3}, {23, 10, 9}};
    // A delivery counts as done when enough items are there, 5 of 5, or when it has been claimed,
    // as the first row shows with only 2 of 5. A total of 0 without a claim is not done.
    page.deliveries = {{1, 3031, 5, 2, 1}, {2, 3035, 5, 5, 0}, {3, 3043, 0, 4, 0}};
    page.difficulty = 1;
    // The experience is handed on as a signed 32-bit number, so the largest value arrives as -1.
    page.maxExperience = 0xFFFFFFFF;
    page.maxDeliveryExperience = 500;
    page.completedKills = 2;
    page.completedDeliveries = 1;
    // The unlocked difficulty is limited to 4, so 9 becomes 4. That totalTaskSlots is also 9 is a
    // coincidence: it comes from extraSlot, and the pages below without an extra slot give 6.
    page.unlocked = 9;
    // Days are rounded up: 90,000 seconds are one day and an hour, shown as 2. The hour of slack
    // keeps the result the same if the test runs slowly.
    page.expiry = uint32_t(nowSeconds() + 90000);
    page.extraSlot = 1;
    page.points = 12;
    page.soulseals = 13;
    const Strings got = fed(msg::weeklyTasks(page));
    EXPECT_EQ(got, Strings{"onWeeklyTaskData {completedDeliveryTasks=1,completedKillTasks=2,currentPlayerLevel=321,"
                           "difficulty=2,extraSlot=1,maxDeliveryExperience=500,maxExperience=-1,pointsEarned=12,"
                           "remainingDays=2,soulsealsEarned=13,totalTaskSlots=9,unlockedDifficulty=4,"
                           "weeklyProgressFinished=0} "
                           "{{current=7,raceId=0,state=1,total=5},{current=10,raceId=21,state=1,total=10},"
                           "{current=3,raceId=22,state=0,total=0},{current=9,raceId=23,state=0,total=10}} "
                           "{{claimed=1,current=2,itemId=3031,slotIndex=1,state=1,total=5},"
                           "{claimed=0,current=5,itemId=3035,slotIndex=2,state=1,total=5},"
                           "{claimed=0,current=4,itemId=3043,slotIndex=3,state=0,total=0}}"});

    struct Case
    {
        const char* what;
        int64_t expiryAhead; // seconds from now; 0 sends 0
        uint8_t progressFinished;
        std::string difficulty, days;
    };
    // These pages have no rows. The difficulty is then 0 unless the progress is marked finished,
    // in which case the byte 1 is shown as 2 as usual. Remaining days are 0 for an expiry of 0 or
    // in the past and stop at 255, so 400 days give 255.
    for (const Case& c : {Case{"a day", 86400, 0, "0", "1"}, Case{"none", 0, 0, "0", "0"},
                          Case{"past", -10, 1, "2", "0"}, Case{"far", 86400LL * 400, 0, "0", "255"}}) {
        SCOPED_TRACE(c.what);
        gametest::WeeklyPageRecord empty;
        empty.difficulty = 1;
        empty.progressFinished = c.progressFinished;
        // Zero is sent as a plain 0 and not as the current time, so that "no expiry" is tested
        // apart from one that has just passed.
        empty.expiry = c.expiryAhead == 0 ? 0 : uint32_t(nowSeconds() + c.expiryAhead);
        fed(msg::weeklyTasks(empty));
        EXPECT_EQ(eval("args.onWeeklyTaskData[1].difficulty"), c.difficulty);
        EXPECT_EQ(eval("args.onWeeklyTaskData[1].remainingDays"), c.days);
        EXPECT_EQ(eval("args.onWeeklyTaskData[1].totalTaskSlots"), "6");
        EXPECT_EQ(eval("#args.onWeeklyTaskData[2]"), "0");
    }
}

TEST_F(StoreMessagesTest, HuntingShopOffersAreTextMaps)
{
    session(Profile{1332, 1332, {}});
    // For type 4 the id field is a purchase counter: 3 gives currentPurchases 2, and 0 stays 0
    // instead of going below it. It counts as bought in state 4, or in the first row with counter
    // and price 0, but not in state 1 at price 500. Type 1 uses the field as an outfit, type 2 as
    // an outfit with addons, type 3 as an item, and the unknown type 7 as an item too.
    const std::vector<gametest::HuntingShopOfferRecord> offers = {
        {4, "", "", 0, 0, 0, 1},     {4, "", "", 3, 0, 500, 4},   {4, "", "", 3, 0, 500, 1},
        {1, "t", "d", 130, 0, 9, 4}, {2, "o", "p", 131, 3, 8, 0}, {3, "i", "j", 3043, 0, 7, 4},
        {7, "x", "y", 42, 0, 6, 0},
    };
    const Strings got = fed(msg::huntingShop(offers));
    EXPECT_EQ(
        got,
        Strings{
            "onTaskHuntingShopData {"
            "{bought=1,currentPurchases=0,description=,id=0,itemId=0,lookAddons=0,lookType=0,maxPurchases=0,nextCost=0,"
            "offerType=4,price=0,title=},"
            "{bought=1,currentPurchases=2,description=,id=1,itemId=0,lookAddons=0,lookType=0,maxPurchases=0,nextCost=500,"
            "offerType=4,price=500,title=},"
            "{bought=0,currentPurchases=2,description=,id=2,itemId=0,lookAddons=0,lookType=0,maxPurchases=0,nextCost=500,"
            "offerType=4,price=500,title=},"
            "{bought=1,currentPurchases=0,description=d,id=3,itemId=0,lookAddons=0,lookType=130,maxPurchases=0,nextCost=0,"
            "offerType=1,price=9,title=t},"
            "{bought=0,currentPurchases=0,description=p,id=4,itemId=0,lookAddons=3,lookType=131,maxPurchases=0,nextCost=0,"
            "offerType=2,price=8,title=o},"
            "{bought=1,currentPurchases=0,description=j,id=5,itemId=3043,lookAddons=0,lookType=0,maxPurchases=0,"
            "nextCost=0,offerType=3,price=7,title=i},"
            "{bought=0,currentPurchases=0,description=y,id=6,itemId=42,lookAddons=0,lookType=0,maxPurchases=0,nextCost=0,"
            "offerType=7,price=6,title=x}}"});
    // The recorder's text looks the same for the number 0 and the string "0", so the type is asked
    // for separately.
    EXPECT_EQ(eval("type(args.onTaskHuntingShopData[1][1].price)"), "string");
}

TEST_F(StoreMessagesTest, UnknownTaskBoardSubtypeRaisesNothing)
{
    session(Profile{1332, 1332, {}});
    // The length of an unknown subtype's data cannot be known, so the rest of the network message
    // is given up, including the well-formed message packed behind it.
    const Strings got = fed(gametest::cat({msg::taskBoard(3, {0, 0, 0}), msg::dailyRewardState(1)}));
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(loggedCount("[ProtocolGame::parseTaskBoardData] Unknown subtype 3"), 1);
    EXPECT_EQ(fed(msg::dailyRewardState(2)), Strings{"onDailyRewardCollectionState 2"});
}

TEST_F(StoreMessagesTest, SoulsealsListTheRacesWithCategories)
{
    support::ResourceScope scope;
    writeRaces(scope);
    g_things.init();
    ASSERT_TRUE(g_things.loadStaticData("/s/"));
    session(Profile{1332, 1332, {134}});
    // 5 is listed; 0 is skipped; 3 has no category, 4 is a boss and 9 is unknown: entries of their own.
    fed(gametest::cat({msg::soulseals({5, 0, 3, 4, 9, 3}), msg::dailyRewardState(1)}));
    // fed() has returned, but its events are still there: one for the soulseals and one for the
    // message behind them.
    EXPECT_EQ(events().size(), 2u);
    // Joins the fields with blanks, so an empty name shows as a leading blank, as in the entry for
    // race 9.
    const auto entry = [](int i) {
        const std::string e = fmt::format("args.onSoulsealsData[1][{}]", i);
        return fmt::format("{} {} {} {} {} {}", eval(e + ".name"), eval(e + ".raceId"), eval(e + ".category"),
                           eval(e + ".soulsealPoints"), eval(e + ".done"), eval(e + ".outfit.type"));
    };
    // Three entries come from the loaded races and three from ids in the message that the list
    // does not have. The second 3 adds no further entry, and the races 0 and 70000 are left out
    // although they have a category.
    ASSERT_EQ(eval("#args.onSoulsealsData[1]"), "6");
    EXPECT_EQ(entry(1), "wolf 5 2 30 true 5");
    // Points are ten times the category plus one, so category 2 gives 30. Category 7000 would give
    // 70,010 and is held at 65535, and the category itself at 255. Being done goes by id, so both
    // races numbered 5 are marked.
    EXPECT_EQ(entry(2), "winter wolf 5 255 65535 true 5");
    EXPECT_EQ(entry(3), "bear 6 0 10 false 6");
    EXPECT_EQ(entry(4), "rat 3 0 0 true 3");
    // Without a category the points are 0, unlike category 0, which gives the bear 10.
    EXPECT_EQ(entry(5), "boss 4 1 20 true 4");
    EXPECT_EQ(entry(6), " 9 0 0 true 0");

    // Without feature 134 the message is read and dropped.
    session(Profile{1332, 1332, {}});
    EXPECT_EQ(fed(gametest::cat({msg::soulsealsOld(2, 3), msg::dailyRewardState(1)})),
              Strings{"onDailyRewardCollectionState 1"});
    // Removes the races from the shared manager, so that tests run later start without them.
    g_things.terminate();
}

// ---- outfit window and the other feature messages ----

TEST_F(StoreMessagesTest, OutfitWindowLayouts)
{
    struct Case
    {
        const char* what;
        Profile profile;
        gametest::OutfitWindowRecord window;
        std::string outfits, mounts, familiars, extras;
    };
    // Older layouts send a first and a last look type instead of a list of outfits. Both ends are
    // included, and the entries get an empty name.
    gametest::OutfitWindowRecord range;
    range.lookType = 128;
    range.range = {128, 130};
    gametest::OutfitWindowRecord reversed = range;
    reversed.range = {131, 130};
    // The range ends at the largest 16-bit number. A 16-bit counter would wrap to 0 after it and
    // never pass the end, so this case guards the loop's termination.
    gametest::OutfitWindowRecord top = range;
    top.range = {65534, 65535};
    gametest::OutfitWindowRecord full;
    full.lookType = 128;
    full.outfits = {{128, "citizen", 3, 0}, {129, "hunter", 1, 1}};
    full.mounts = {{368, "horse", 1}, {369, "bear", 0}};
    full.familiars = {{5, "fam", 1}};
    full.extras[0] = {{1, "w"}};
    full.extras[3] = {{4, "s"}, {5, "t"}};
    // Having a current mount changes the front of the message while the lists stay the same, so
    // this row shows that they are still found at the right place.
    gametest::OutfitWindowRecord mounted = full;
    mounted.mount = 368;
    // Sets the last value of one outfit and one mount to 0, which is what the 1280 row expects for
    // them; from 1281 on the record with ones is used.
    gametest::OutfitWindowRecord narrow = full;
    std::get<3>(narrow.outfits[1]) = 0;
    std::get<2>(narrow.mounts[0]) = 0;
    const Case cases[] = {
        {"range", {1100, 1100, {42}}, range, "{{128,,0,0},{129,,0,0},{130,,0,0}}", "{}", "{}", "{} {} {} {}"},
        {"reversed range", {1100, 1100, {42}}, reversed, "{}", "{}", "{}", "{} {} {} {}"},
        {"range to the top", {1100, 1100, {42}}, top, "{{65534,,0,0},{65535,,0,0}}", "{}", "{}", "{} {} {} {}"},
        {"byte range", {1000, 1000, {}}, range, "{{128,,0,0},{129,,0,0},{130,,0,0}}", "{}", "{}", "{} {} {} {}"},
        {"1280",
         {1280, 1280, {12, 42, 44, 49, 118, 123}},
         narrow,
         "{{128,citizen,3,0},{129,hunter,1,0}}",
         "{{368,horse,0},{369,bear,0}}",
         "{{5,fam}}",
         "{{1,w}} {} {} {{4,s},{5,t}}"},
        {"1281",
         {1281, 1281, {12, 42, 44, 49, 118, 123}},
         full,
         "{{128,citizen,3,0},{129,hunter,1,1}}",
         "{{368,horse,1},{369,bear,0}}",
         "{{5,fam}}",
         "{{1,w}} {} {} {{4,s},{5,t}}"},
        {"1281 mounted",
         {1281, 1281, {12, 42, 44, 49, 118, 123}},
         mounted,
         "{{128,citizen,3,0},{129,hunter,1,1}}",
         "{{368,horse,1},{369,bear,0}}",
         "{{5,fam}}",
         "{{1,w}} {} {} {{4,s},{5,t}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session(c.profile);
        // The message behind the window gives the second event only if the window was read to its
        // exact end.
        const Strings got = fed(gametest::cat({msg::outfitWindow(m_profile, c.window), msg::dailyRewardState(1)}));
        ASSERT_EQ(got.size(), 2u) << (got.empty() ? "" : got[0]);
        // The second object is handed over only with feature 12; without it scripts get nil. This
        // event is not in StoreRecorder's list, so its line has the word "object" and not the
        // "obj" of dump().
        const std::string mount = c.profile.has(12) ? "object" : "nil";
        EXPECT_EQ(got[0], fmt::format("onOpenOutfitWindow object {} {} {} {} {}", c.outfits, mount, c.mounts,
                                      c.familiars, c.extras));
    }
}

// A wide range names no more look types than a byte range can: from its first, 256 at most, so
// that eleven bytes do not make 65,536 entries.
TEST_F(StoreMessagesTest, OutfitRangesAreCutToTheLookTypesOfAByteRange)
{
    struct Case
    {
        Profile profile;
        std::pair<uint16_t, uint16_t> range;
        uint32_t firstMade, lastMade;
        bool cut;
    };
    // The bounds are inclusive: 65280 to 65535 is exactly 256 look types and stays whole, while
    // 100 to 356 is 257 and loses its last one. A byte range spans 256 at most and is therefore
    // never cut.
    const Case cases[] = {
        {{1100, 1100, {42}}, {1, 65535}, 1, 256, true},
        {{1100, 1100, {42}}, {0, 65535}, 0, 255, true},
        {{1100, 1100, {42}}, {65280, 65535}, 65280, 65535, false},
        {{1100, 1100, {42}}, {100, 356}, 100, 355, true},
        {{1000, 1000, {}}, {0, 255}, 0, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} to {} at {}", c.range.first, c.range.second, c.profile.clientVersion));
        session(c.profile);
        gametest::OutfitWindowRecord window;
        window.lookType = 128;
        window.range = c.range;
        std::string outfits;
        // The counter is wider than a look type, because the third row ends at 65535 and a 16-bit
        // counter could not step beyond it. In the format string the doubled braces print single
        // ones, giving entries such as {1,,0,0}.
        for (uint32_t lookType = c.firstMade; lookType <= c.lastMade; ++lookType)
            outfits += fmt::format("{}{{{},,0,0}}", outfits.empty() ? "" : ",", lookType);
        EXPECT_EQ(fed(msg::outfitWindow(m_profile, window)),
                  Strings{fmt::format("onOpenOutfitWindow object {{{}}} nil {{}} {{}} {{}} {{}} {{}} {{}}", outfits)});
        EXPECT_EQ(loggedCount("is cut to its first 256 look types"), c.cut ? 1 : 0);
    }
}

// Windows packed into one network message share a budget of look types spelled out from
// ranges: past it each window keeps the first look type of its range, and the next network
// message has the whole budget again.
TEST_F(StoreMessagesTest, OutfitRangesOfOneNetworkMessageShareABudget)
{
    session(Profile{1100, 1100, {42}});
    gametest::OutfitWindowRecord window;
    window.lookType = 128;
    // 256 look types, the most a single window may name, so four windows use up the budget of 1024
    // exactly.
    window.range = {1000, 1255};
    const Bytes one = msg::outfitWindow(m_profile, window);
    std::string whole;
    for (uint32_t lookType = 1000; lookType <= 1255; ++lookType)
        whole += fmt::format("{}{{{},,0,0}}", whole.empty() ? "" : ",", lookType);
    const std::string wholeEvent = fmt::format("onOpenOutfitWindow object {{{}}} nil {{}} {{}} {{}} {{}} {{}} {{}}",
                                               whole);
    const std::string firstOnly = "onOpenOutfitWindow object {{1000,,0,0}} nil {} {} {} {} {} {}";
    // The first four windows are whole, and the fifth and sixth find nothing left. They still
    // raise their event with one outfit, so a window opens for each message.
    EXPECT_EQ(fed(gametest::cat({one, one, one, one, one, one})),
              (Strings{wholeEvent, wholeEvent, wholeEvent, wholeEvent, firstOnly, firstOnly}));
    // One line for each window that was shortened, not one for the network message.
    EXPECT_EQ(loggedCount("the outfit windows of one network message name more than 1024 look types"), 2);
    EXPECT_EQ(fed(one), Strings{wholeEvent});
}

TEST_F(StoreMessagesTest, HarmonyKinds)
{
    session(Profile{1332, 1332, {}});
    // The event carries the new value and then the old one.
    EXPECT_EQ(fed(msg::harmony(0, {3})), Strings{"onHarmonyChange 3 0"});
    // The byte is a flag, and any value other than 0, here 2, means true.
    EXPECT_EQ(fed(msg::harmony(1, {2})), Strings{"onSereneChange true false"});
    // The virtues are only logged (at debug level): read whole, nothing changes.
    EXPECT_EQ(fed(gametest::cat({msg::harmony(2, {3, 1, 0, 2, 0, 3, 0}), msg::dailyRewardState(5)})),
              Strings{"onDailyRewardCollectionState 5"});
    // The values set by the first two messages are still there after the virtues message.
    EXPECT_EQ(m_protocol->getLocalPlayer()->getHarmony(), 3);
    EXPECT_TRUE(m_protocol->getLocalPlayer()->isSerene());

    // An unknown kind: its bytes and everything after it in the network message stay unread.
    EXPECT_TRUE(fed(gametest::cat({msg::harmony(3, {0xDE, 9}), msg::dailyRewardState(1)})).empty());
    EXPECT_EQ(loggedCount("Unknown kind 3 of opcode 0xC1"), 1);
    // An unknown kind is reported and left, without an exception, unlike a truncated message.
    EXPECT_EQ(loggedCount("ProtocolGame parse message exception"), 0);
    EXPECT_EQ(fed(msg::dailyRewardState(2)), Strings{"onDailyRewardCollectionState 2"});
}

TEST_F(StoreMessagesTest, ExivaOptionsAndWeaponProficiency)
{
    session(Profile{1332, 1332, {}});
    // Flags count as true for any value other than 0, so 2 and 255 do as well. The four name lists
    // keep their places, and an empty one arrives as an empty table, so the number of arguments
    // does not change.
    EXPECT_EQ(fed(msg::exivaOptions({1, 0, 2, 0, 0, 255}, {{"a", "b"}, {}, {"c"}, {}})),
              Strings{"onReceiveExivaOptions true false true false false true {a,b} {} {c} {}"});
    // The experience is unsigned here: 0xFFFFFFFF arrives as 4294967295, not as -1 as on the
    // weekly page.
    EXPECT_EQ(fed(msg::proficiencyExperience(3280, 0xFFFFFFFF, 2)),
              Strings{"onWeaponProficiencyExperience 3280 4294967295 true"});
    // The last argument is the market category. It is not in the message, and 32 stands in when
    // the item has no market data.
    EXPECT_EQ(fed(msg::proficiencyInfo(0, 9, {{1, 2}, {3, 4}})), Strings{"onWeaponProficiency 0 9 {{1,2},{3,4}} 32"});
    EXPECT_EQ(fed(msg::proficiencyInfo(60000, 9, {})), Strings{"onWeaponProficiency 60000 9 {} 32"});
}

TEST_F(StoreMessagesTest, WeaponProficiencyTakesTheMarketCategory)
{
    support::ResourceScope scope;
    g_things.init();
    {
        // Items 100 (market data "axe", category 0x0117) and 101 (no market data).
        g_game.setClientVersion(1098);
        // Version and features decide how the item file is read, so they are set before loading
        // and have to suit the layout the file is written with.
        g_game.enableFeature(Lmr::FeatureWideSpriteIds);
        thingfile::File file;
        thingfile::Record market;
        // Raw code 34 is the market attribute in files from 1000 on.
        market.attributes = thingfile::Bytes().u8(34).u16(0x0117).u16(0).u16(0).str("axe").u16(0).u16(0);
        // Records get their ids in order from 100, so the order of these two lines decides which
        // item has the market data.
        file.items.push_back(market);
        file.items.push_back(thingfile::Record{});
        scope.write("things/t.dat", thingfile::writeFile(file, thingfile::Layout{}));
        ASSERT_TRUE(g_things.loadDat("/things/t.dat"));
    }
    // Confirms that the market data was really loaded; otherwise a wrong category below could not
    // be told from a file that was read wrongly.
    ASSERT_EQ(g_things.getThingType(100, ThingCategoryItem)->getMarketData().name, "axe");
    session(Profile{1098, 1098, {18}});
    EXPECT_EQ(fed(msg::proficiencyInfo(100, 1, {})), Strings{"onWeaponProficiency 100 1 {} 23"});
    EXPECT_EQ(fed(msg::proficiencyInfo(101, 1, {})), Strings{"onWeaponProficiency 101 1 {} 32"});
    // The file ends at 101, so 102 is an item that does not exist. It gets the same 32 as an item
    // without market data.
    EXPECT_EQ(fed(msg::proficiencyInfo(102, 1, {})), Strings{"onWeaponProficiency 102 1 {} 32"});
    g_things.terminate();
}

TEST_F(StoreMessagesTest, SkippedRowsOfTheFeatureWindows)
{
    struct Case
    {
        uint16_t client;
        Bytes body;
    };
    // The third byte of a 0xBB body is its kind, and each kind has rows of another length. The two
    // rows of kind 5 show the change between versions: the body at 1285 is one byte longer than
    // the one at 1284.
    const Case cases[] = {
        {1200, {0xAF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {1100, {0xBB, 9, 0, 1, 1, 2, 3, 4}},
        {1100, {0xBB, 9, 2, 2, 0, 1, 0, 2, 3, 0, 4, 1, 2, 3, 4}},
        {1100, {0xBB, 9, 3, 0, 0, 1, 2, 3, 4}},
        {1100, {0xBB, 9, 4, 1, 0, 2, 3, 0, 4, 0, 5, 1, 2, 3, 4}},
        {1284, {0xBB, 9, 5, 1, 0, 2, 3, 0, 4, 0, 1, 2, 3, 4}},
        {1285, {0xBB, 9, 5, 1, 0, 2, 3, 0, 4, 0, 5, 1, 2, 3, 4}},
        {1100, {0xBB, 9, 7, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("0x{:02X} kind {} at {}", c.body[0], c.body.size() > 2 ? c.body[2] : 0, c.client));
        session(Profile{c.client, c.client, {}});
        // These messages raise no event of their own, so the one behind them is the only proof
        // that exactly their bytes were stepped over.
        EXPECT_EQ(fed(gametest::cat({c.body, msg::dailyRewardState(6)})), Strings{"onDailyRewardCollectionState 6"});
        // The opcodes must be known and skipped on purpose, not passed over as unhandled.
        EXPECT_EQ(loggedCount("Unhandled opcode"), 0);
        // One byte short: the end-of-message error, nothing after it runs.
        EXPECT_TRUE(fed(Bytes(c.body.begin(), c.body.end() - 1)).empty());
        EXPECT_EQ(loggedCount("InputMessage eof reached"), 1);
    }
}

// ---- hostile server ----

std::vector<Bytes> everyFixture(const Profile& p)
{
    // The records are filled so that optional parts are present: a disabled sub-offer with
    // reasons, a state with extra fields, at least one row in most lists. Cutting such a message
    // at each length then reaches the reads inside those branches. A new optional field should be
    // filled here as well.
    gametest::StorePageHeader header;
    header.category = "Items";
    header.menuFilter = {"m"};
    header.skipped = {1};
    header.disableReasons = {"r"};
    gametest::StoreProductOfferRecord offer;
    offer.name = "o";
    gametest::StoreSubOfferRecord sub;
    sub.disabled = true;
    sub.reasons = {1, 2};
    sub.state = 2;
    offer.subOffers = {sub};
    // Type 4 is the offer with the most fields of its own, which gives the most places to cut.
    offer.type = 4;
    offer.productsCapacity = 1;
    gametest::StorePageHeader home = header;
    home.category = "Home";
    gametest::StoreHomeOfferRecord homeOffer;
    homeOffer.name = "h";
    homeOffer.disabled = true;
    homeOffer.type = 2;
    gametest::StorePageHeader search = header;
    search.category = "Search";
    gametest::RewardCollectionRecord select;
    select.mode = 1;
    select.selectable = {{1, "s", 2}};
    gametest::RewardCollectionRecord bundle;
    bundle.mode = 2;
    bundle.bundle = {{1, 2, "b", 3}, {2, 0, "", 4}, {3, 5, "", 0}};
    gametest::BountyPageRecord bounty;
    bounty.tasks = {{1, 2, 3, 4, 5, 6, 1, 1}};
    bounty.slots = {{1, 2, 3}};
    gametest::WeeklyPageRecord weekly;
    weekly.kills = {{1, 2, 3}};
    weekly.deliveries = {{1, 2, 3, 4, 0}};
    gametest::OutfitWindowRecord window;
    window.lookType = 128;
    window.outfits = {{128, "c", 0, 1}};
    window.mounts = {{1, "m", 1}};
    window.familiars = {{2, "f", 1}};
    window.extras[1] = {{3, "a"}};
    gametest::OldStoreOfferRecord old;
    old.name = "old";
    old.state = 2;
    old.disabled = true;
    old.reason = "r";
    old.icons = {"i"};
    old.subOffers = {{"n", "d", {"i"}, "p"}};
    std::vector<Bytes> pages;
    // Store pages change their whole format at 1291, so a profile gets either the product, search
    // and home pages or the older page, never both.
    if (p.clientVersion >= 1291)
        pages = {msg::storeProductPage(p, header, {offer}), msg::storeProductPage(p, search, {offer}, true),
                 msg::storeHomePage(p, home, {homeOffer}, {{"b", 1, 2}}, 3)};
    else
        pages = {msg::storeOldPage(p, "Runes", {old})};
    // Each body must suit the profile of the session it will be fed to. The soulseals entry, for
    // example, has two formats and is chosen by feature 134.
    std::vector<Bytes> fixtures = {
        msg::storeCategories(p, {{"A", 1, {"i"}, ""}, {"B", 0, {}, "A"}}),
        msg::storeOfferDescription(1, "d"),
        msg::storeError(1, "e"),
        msg::storeCoinBalance(p, true, 1, 2),
        msg::storePurchaseStatus(p, "s", 1, 2),
        msg::storeHistory(p, 1, 2, {{1, 2, 3, 4, "h"}}),
        msg::rewardWall(1, 2, 3, 1, "m", true, 4, 0, 0, 5),
        msg::rewardWall(1, 2, 3, 0, "", false, 4, 5, 6, 7),
        msg::dailyReward({{select, bundle}}, {{"b", 1}}, 2),
        msg::dailyRewardState(1),
        msg::rewardHistory({{1, 1, "r", 2}}),
        msg::bountyTasks(bounty),
        msg::weeklyTasks(weekly),
        msg::huntingShop({{4, "", "", 1, 0, 2, 0}, {2, "t", "d", 1, 1, 2, 0}, {3, "t", "d", 1, 0, 2, 0}}),
        p.has(134) ? msg::soulseals({1, 2}) : msg::soulsealsOld(1, 1),
        msg::outfitWindow(p, window),
        msg::exivaOptions({1}, {{"a"}, {"b"}}),
        msg::harmony(0, {1}),
        msg::harmony(2, {1, 5, 0}),
        msg::proficiencyExperience(1, 2, 1),
        msg::proficiencyInfo(1, 2, {{1, 2}}),
    };
    fixtures.insert(fixtures.end(), pages.begin(), pages.end());
    return fixtures;
}

TEST_F(StoreMessagesTest, EveryTruncatedMessageEndsInEofAndTheNextApplies)
{
    support::ResourceScope scope;
    // Parser errors are written to this file as well, and the test counts its entries in addition
    // to the logger's lines.
    const auto log = scope.dir() / "packet.log";
    for (const Profile& profile :
         {Profile{1332, 1332, {12, 42, 44, 49, 74, 92, 118, 123, 134}}, Profile{1100, 1100, {74}}}) {
        session(profile);
        const std::vector<Bytes> fixtures = everyFixture(profile);
        const Bytes after = msg::dailyRewardState(77);
        for (const Bytes& whole : fixtures) {
            g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
            // The whole message reads exactly its bytes.
            const Strings complete = fed(gametest::cat({whole, after}));
            ASSERT_FALSE(complete.empty()) << fmt::format("0x{:02X}", whole[0]);
            EXPECT_EQ(complete.back(), "onDailyRewardCollectionState 77") << fmt::format("0x{:02X}", whole[0]);
            // Starts at 1 so that the opcode is there and its parser is entered, and ends one byte
            // short of the whole message.
            for (size_t length = 1; length < whole.size(); ++length) {
                g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
                SCOPED_TRACE(fmt::format("0x{:02X} cut to {} of {} at {}", whole[0], length, whole.size(),
                                         profile.clientVersion));
                // The file would otherwise grow from message to message, and the count of entries
                // below would include earlier ones.
                std::filesystem::remove(log);
                const Strings got = fed(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
                // The player statistics a harmony message changes are not events of this log.
                EXPECT_TRUE(got.empty()) << got.front();
                // Exactly one: the error is raised and caught once, and the parser does not try to
                // go on with what is left.
                EXPECT_EQ(loggedCount("ProtocolGame parse message exception"), 1);
                EXPECT_EQ(loggedCount("InputMessage eof reached"), 1);
                std::ifstream file(log);
                std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
                // An entry in the file has a single opening bracket, so counting brackets counts
                // entries.
                EXPECT_EQ(std::count(text.begin(), text.end(), '['), 1) << text;
                // Shows after each cut that no position or half-read state is carried over into
                // the next network message.
                EXPECT_EQ(fed(after), Strings{"onDailyRewardCollectionState 77"});
            }
        }
    }
    // After all the faulty messages the connection is still open: a truncated message costs its
    // own contents and not the session.
    EXPECT_TRUE(m_protocol->isConnected());
}

TEST_F(StoreMessagesTest, MaximumCountsWithNothingAfterReserveNothing)
{
    const Profile profile{1332, 1332, {12, 42, 49, 74, 118, 123, 134}};
    session(profile);
    gametest::StorePageHeader header;
    header.category = "Items";
    gametest::StoreProductOfferRecord offer;
    offer.name = "o";
    // Announces 65,535 products while the builder writes none.
    offer.productsCapacity = 0xFFFF;
    offer.productsWritten = 0;
    // The page's offer count raised to 0xFFFF with one offer there.
    Bytes manyOffers = msg::storeProductPage(profile, header, {gametest::StoreProductOfferRecord{}});
    // The offset of the offer count, 18 here. The 2 + 5 in the sum are the length and text of
    // "Items", so another category, or entries in the header's lists, would move the count and the
    // bytes set below would hit something else.
    const size_t countAt = 1 + 2 + 5 + 4 + 1 + 1 + 2 + 2;
    manyOffers[countAt] = 0xFF;
    manyOffers[countAt + 1] = 0xFF;
    // The bodies written out by hand have an opcode, zeros or small values for the fields in
    // front, and then the largest count as their last bytes, with no rows after it.
    const std::vector<Bytes> oversized = {
        msg::storeProductPage(profile, header, {offer}),
        manyOffers,
        Bytes{0xFB, 0xFF, 0xFF},
        Bytes{0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF},
        Bytes{0xE5, 0xFF},
        Bytes{0xE4, 0xFF},
        Bytes{0xE4, 1, 1, 0, 0xFF},
        Bytes{0x5B, 0, 0xFF},
        Bytes{0x5B, 1, 0, 0, 0, 0, 0xFF},
        Bytes{0x5B, 2, 0xFF},
        Bytes{0xBA, 0xFF, 0xFF},
        Bytes{0xCA, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF},
        Bytes{0xC4, 0, 0, 0, 0, 0, 0, 0xFF},
    };
    const bool watched = allocationwatch::install();
    for (const Bytes& body : oversized) {
        SCOPED_TRACE(fmt::format("0x{:02X} of {} bytes", body[0], body.size()));
        // The few bytes of the message behind are taken for the first rows, so it raises no event,
        // and the reader then reaches the end.
        const Bytes wire = gametest::cat({body, msg::dailyRewardState(1)});
        clearEvents();
        g_logger.clearHistory();
        // Wrapping the message allocates too, so it is done outside the measured part.
        const InputMessagePtr message = gametest::wire(wire);
        // Looks at the largest single allocation and not at the sum, because room set aside from a
        // count in advance shows up as one large block.
        const size_t largest = allocationwatch::largestDuring([&] { m_protocol->parseMessage(message); });
        EXPECT_EQ(loggedCount("InputMessage eof reached"), 1);
        const Strings got = events();
        EXPECT_TRUE(got.empty()) << got.front();
        // Nothing is reserved for entries the message cannot hold: no single allocation comes
        // near the size of a network message.
        if (watched) {
            // Even a single byte for each of 65,535 announced entries would be four times this
            // limit, so reserving by the announced count would be noticed.
            EXPECT_LT(largest, size_t(16 * 1024));
        }
    }
}

} // namespace protocolgamestore_test
