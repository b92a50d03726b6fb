// The feature windows and the exchanges as scripts see them in the real client: after a login
// at the scripted game server, the server sends forge, prey, cyclopedia, bestiary and tracker
// messages, then a container, a market browse, the store's categories and a task-board page.
// The script's g_game handlers (and Container.onOpen) check the arguments they receive: tables
// with their fields, numbers beyond 32 bits, strings, item and container objects; the test
// checks the order in which the script heard them and that the client logged no parse error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientrun.h"
#include "support/game_cyclopedia_builders.h"
#include "support/game_forge_builders.h"
#include "support/game_store_builders.h"
#include "support/game_testserver.h"
#include "support/game_trade_builders.h"
#include "support/thingtype_writer.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
namespace msg = gametest::msg;
namespace trade = gametest::trade;

// The script and the expected tables write these two ids as plain numbers, so a change here has to
// be made there too.
constexpr uint16_t WindowsPlainItem = 100;
constexpr uint16_t WindowsStackItem = 101;

// Thing types for the session: item 100 plain, item 101 stackable, creature look 1.
std::string windowsThingFile()
{
    // The position in a list decides the id: items count from 100, so plain becomes 100 and stack
    // 101, and the single creature becomes look 1. Reordering the items would make the wrong one
    // stackable.
    thingfile::File file;
    thingfile::Record plain;
    thingfile::Record stack;
    stack.attributes = thingfile::Bytes().u8(5); // stackable
    file.items = {plain, stack};
    // The rat in the prey message wears look 1, and the test requires that no "invalid outfit" is
    // logged.
    file.creatures = {thingfile::Record{}};
    // The layout has to match what the client expects when it reads the file. The script therefore
    // sets version 1332 and enables the features before it calls loadDat.
    thingfile::Layout layout;
    layout.version = 1332;
    layout.u32Sprites = true;
    layout.animations = false;
    return thingfile::writeFile(file, layout);
}

// countable is derived from the id so that the record agrees with the thing file, where only item
// 101 is stackable. For example, windowsItem(WindowsStackItem, 5) is countable, and the container
// check reads the 5 back through getCount.
gametest::ItemRecord windowsItem(uint16_t id, uint16_t count = 1)
{
    gametest::ItemRecord item;
    item.id = id;
    item.traits.countable = id == WindowsStackItem;
    item.count = count;
    return item;
}

// A server message and the handler it must reach, in the order the server sends them.
struct WindowMessage
{
    // This must be spelt exactly as the script's handler records it, and without spaces, because
    // the names are joined with spaces into one line and compared as text.
    std::string heard;
    gametest::Bytes message;
};

std::vector<WindowMessage> featureWindowMessages(const gametest::Profile& p)
{
    gametest::ForgeDataRecord forge;
    // The second price is above 4294967295, the largest 32-bit value, so a price cut to 32 bits on
    // its way to Lua would be noticed.
    forge.classes = {{1, {{1, 100}, {2, 5000000000ull}}}};
    forge.grades = {{1, 2}};
    forge.dustPercent = 5;
    forge.maxDustLevel = 300;
    gametest::OutfitRecord rat;
    rat.lookType = 1;
    rat.head = 7;
    rat.feet = 10;
    // What the handlers receive is not always what is listed here. The prey handler gets a 0
    // between the 70000 and the 9. The first bestiary monster, at level 0, is reported with
    // occurrence 0 although its record holds 9, while the second, at level 2, keeps its 1. The
    // values of 70000 do not fit in 16 bits.
    return {
        {"forgeData", msg::forgeData(p, forge)},
        {"onPreyActive", msg::preyActive(p, 1, {"Rat", rat}, 5, 300, 6, 1200, {70000, 9})},
        {"onCyclopediaCharacterRecentDeaths", msg::cyclopediaRecentDeaths({{100, "a rat"}, {200, "a wolf"}})},
        {"onParseBestiaryOverview", msg::bestiaryOverview(p, "Birds", {{1, 0, 9, 0}, {2, 2, 1, 0}}, 0)},
        {"onParseCyclopediaTracker", msg::cyclopediaTracker(p, 2, {{1, 70000, 3, 4, 5, 6}})},
        {"onLootStats", msg::lootTracker(p, windowsItem(WindowsPlainItem), "gold")},
    };
}

std::vector<WindowMessage> exchangeMessages(const gametest::Profile& p)
{
    gametest::ContainerOpenRecord bag;
    bag.id = 3;
    bag.item = windowsItem(WindowsPlainItem);
    bag.name = "bag";
    bag.capacity = 8;
    // The size equals the number of items listed below, and the script expects to find both in the
    // container.
    bag.size = 2;
    bag.items = {windowsItem(WindowsPlainItem), windowsItem(WindowsStackItem, 5)};
    gametest::MarketBrowseRecord browse;
    // The handler receives each offer as a flat row whose request column holds the item id 100,
    // not this 3. The player names arrive in a separate list in the same order, buy offers first:
    // Bob, then Cy.
    browse.request = 3; // one item's offers, each with its player's name
    browse.itemId = WindowsPlainItem;
    browse.buyOffers = {{13, 4, 0, {}, 5, 5000000000ull, 0, "Bob"}};
    browse.sellOffers = {{15, 6, 0, {}, 2, 70, 0, "Cy"}};
    // Fire names Runes as its parent, so the script expects it twice: inside the subCategories of
    // Runes and again as an entry of its own. The hunting shop values are numbers here but reach
    // the handler as texts, so 500 is compared with '500'.
    return {
        {"Container.onOpen", trade::openContainer(p, bag)},
        {"onMarketBrowse", trade::marketBrowse(p, browse)},
        {"onParseStoreGetCategories", msg::storeCategories(p, {{"Runes", 1, {"r.png"}, ""}, {"Fire", 0, {}, "Runes"}})},
        {"onTaskHuntingShopData",
         msg::huntingShop({{4, "", "", 3, 0, 500, 4}, {3, "Sword", "sharp", WindowsStackItem, 0, 7, 0}})},
    };
}

// The script's checks by handler; every handler adds its name to `heard` first.
const std::string WindowsScript = R"lua(
g_gameConfig.setLastSupportedVersion(1600)
g_game.setClientVersion(1332)
g_game.setProtocolVersion(1332)
for _, f in ipairs({@FEATURES@}) do g_game.enableFeature(f) end
check('thing types', g_things.loadDat('/windows'))

local heard = {}
local function hear(name, f)
  g_game[name] = function(...)
    heard[#heard + 1] = name
    f(...)
  end
end

hear('forgeData', function(data)
  eq('forge data is a table', type(data), 'table')
  eq('forge prices, one beyond 32 bits', data.classPrices,
    {{classId = 1, tiers = {{tier = 1, price = 100}, {tier = 2, price = 5000000000}}}})
  eq('forge grades', data.fusionGrades, {{tier = 1, exaltedCores = 2}})
  eq('forge values', {data.dustPercent, data.maxDustLevel, data.hasConvergence}, {5, 300, false})
  eq('no convergence dust without convergence', data.convergenceDustFusion, nil)
end)
hear('onPreyActive', function(slot, name, outfit, firstDetail, detailValue, secondDetail, timeLeft, time, zero,
    trailing)
  eq('prey slot and name', {slot, name}, {1, 'Rat'})
  eq('prey outfit is a table', type(outfit), 'table')
  eq('prey outfit', {outfit.type, outfit.head, outfit.feet}, {1, 7, 10})
  eq('prey details', {firstDetail, detailValue, secondDetail, timeLeft, time, zero, trailing},
    {5, 300, 6, 1200, 70000, 0, 9})
end)
hear('onCyclopediaCharacterRecentDeaths', function(deaths)
  eq('recent deaths', deaths, {{timestamp = 100, cause = 'a rat'}, {timestamp = 200, cause = 'a wolf'}})
end)
hear('onParseBestiaryOverview', function(name, monsters, animusPoints)
  eq('bestiary class', name, 'Birds')
  eq('bestiary monsters', monsters, {
    {id = 1, currentLevel = 0, occurrence = 0, creatureAnimusMasteryBonus = 0},
    {id = 2, currentLevel = 2, occurrence = 1, creatureAnimusMasteryBonus = 0}})
  eq('bestiary animus points', animusPoints, 0)
end)
hear('onParseCyclopediaTracker', function(kind, entries)
  eq('tracker', {kind, entries}, {2, {{1, 70000, 3, 4, 5, 6}}})
end)
hear('onLootStats', function(item, name)
  eq('loot item is an object', type(item), 'userdata')
  eq('loot item', {item:isItem(), item:getId(), name}, {true, 100, 'gold'})
end)
function Container.onOpen(container, previous)
  heard[#heard + 1] = 'Container.onOpen'
  eq('container', {container:getId(), container:getName(), container:getCapacity(), previous},
    {3, 'bag', 8, nil})
  eq('container item', container:getContainerItem():getId(), 100)
  local items = container:getItems()
  eq('container items', #items, 2)
  eq('first item', {items[1]:isItem(), items[1]:getId()}, {true, 100})
  eq('stacked item', {items[2]:getId(), items[2]:getCount()}, {101, 5})
end
hear('onMarketBrowse', function(offers, names)
  -- action, amount, counter, item, price, state, time, request, tier
  eq('market offers', offers, {{0, 5, 4, 100, 5000000000, 0, 13, 100, 0}, {1, 2, 6, 100, 70, 0, 15, 100, 0}})
  eq('market names', names, {'Bob', 'Cy'})
end)
hear('onParseStoreGetCategories', function(categories)
  local fire = {name = 'Fire', parent = 'Runes', state = 0, icons = {}, subCategories = {}}
  eq('store categories', categories,
    {{name = 'Runes', state = 1, icons = {'r.png'}, subCategories = {fire}}, fire})
end)
hear('onTaskHuntingShopData', function(offers)
  eq('hunting shop offers', #offers, 2)
  eq('offer values are texts', {type(offers[1].price), type(offers[2].itemId)}, {'string', 'string'})
  eq('charm offer', {offers[1].offerType, offers[1].price, offers[1].nextCost, offers[1].bought},
    {'4', '500', '500', '1'})
  eq('item offer', {offers[2].offerType, offers[2].title, offers[2].description, offers[2].itemId, offers[2].price},
    {'3', 'Sword', 'sharp', '101', '7'})
end)

function g_game.onLoginAdvice(text)
  if text ~= 'end' then return end
  print('HEARD ' .. table.concat(heard, ' '))
  g_game.forceLogout()
  finish()
end
function g_game.onConnectionError(text, code)
  check('no connection error', false, text)
  finish()
end
g_game.loginWorld('12345', 'secret', 'Velm', '127.0.0.1', @PORT@, 'Aya', 'tok', 'sess', '')
)lua";

// The two message lists serve both sides: the server sends their bytes, and their names form the
// line the script should print. After both batches the server sends the advice "end", on which the
// script prints what it heard, logs out and finishes. Messages that reach a wrong handler, arrive
// out of order or get lost therefore all show up as a difference in that one line.
TEST(LuaApiGameWindows, FeatureWindowAndExchangeMessagesReachTheirScriptHandlers)
{
    REQUIRE_DISPLAY();
    // The version equals the one the script sets, and the feature list is pasted into the script
    // below, so that server and client agree on the fields each message has.
    const gametest::Profile profile{1332, 1332, {1, 18, 40, 42, 74, 93}};
    // The server's script refers to both lists while the client runs, so they are declared before
    // the server and outlive it.
    const std::vector<WindowMessage> windows = featureWindowMessages(profile);
    const std::vector<WindowMessage> exchanges = exchangeMessages(profile);
    std::string expected = "HEARD";
    for (const auto* list : {&windows, &exchanges})
        for (const WindowMessage& m : *list)
            expected += " " + m.heard;

    gametest::GameTestServer server(profile);
    server.timeout = std::chrono::seconds(120);
    server.run([&](gametest::GameTestServer& s) {
        gametest::enterGame(s);
        // Each list goes out as one send, so several messages reach the client together and one
        // that is read to a wrong length would upset those behind it.
        for (const auto* list : {&windows, &exchanges}) {
            std::vector<gametest::Bytes> messages;
            for (const WindowMessage& m : *list)
                messages.push_back(m.message);
            s.send(messages);
        }
        // Apart, so that a message read wrongly above cannot take the end marker with it.
        s.send({msg::loginAdvice("end")});
    });

    std::string features;
    // std::to_string turns each uint8_t into a number, which gives "1, 18, 40, 42, 74, 93";
    // appending the bytes themselves would insert characters.
    for (const uint8_t f : profile.features)
        features += (features.empty() ? "" : ", ") + std::to_string(f);
    // The port is known only once the server exists, so it is filled in here. The file name
    // matches the script's loadDat('/windows'), which is given without the extension.
    const std::string output = clientrun::runLuaChecks(
        clientrun::withValue(clientrun::withValue(WindowsScript, "@PORT@", std::to_string(server.port())), "@FEATURES@",
                             features),
        {{"windows.dat", windowsThingFile()}}, std::chrono::seconds(120));

    const size_t at = output.find("HEARD");
    ASSERT_NE(at, std::string::npos) << output;
    // The text is cut at the end of the line. If no newline follows, the length is huge and substr
    // takes the rest of the output.
    EXPECT_EQ(output.substr(at, output.find('\n', at) - at), expected);
    // The handlers can all have been heard although the client complained about a message, so the
    // log is checked separately for the three complaints.
    EXPECT_EQ(clientrun::countOf(output, "parse message exception"), 0u) << output;
    EXPECT_EQ(clientrun::countOf(output, "Unhandled opcode"), 0u) << output;
    EXPECT_EQ(clientrun::countOf(output, "invalid outfit"), 0u) << output;
    // failure() is read only after the server's script has had up to 30 seconds to end; an empty
    // text means that it reported nothing.
    EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, std::chrono::seconds(30)));
    EXPECT_EQ(server.failure(), "");
}

} // namespace
