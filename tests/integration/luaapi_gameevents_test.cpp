// The game's global events as scripts hear them in the real client: after a login at the
// scripted game server, two map descriptions, then one network message of many server messages
// whose g_game events the script records generically (each argument turned into text: numbers,
// strings, booleans, nil, tables by their fields, objects by class and item id), handlers held
// in tables, g_game replaced by a number while a message is read, and a second world login.
// The test compares every line the script heard, in order, with the rows below.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "clientrun.h"
#include "loginscript.h"
#include "support/game_cyclopedia_builders.h"
#include "support/game_forge_builders.h"
#include "support/game_map_builder.h"
#include "support/game_player_builders.h"
#include "support/game_store_builders.h"
#include "support/game_testserver.h"
#include "support/game_trade_builders.h"
#include "support/game_world_builders.h"
#include "support/thingtype_writer.h"
#include "support/ttf_writer.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
using clientrun::withValue;
using gametest::Bytes;
using gametest::Profile;
namespace msg = gametest::msg;
namespace trade = gametest::trade;

constexpr uint16_t kEventsGround = 100;
constexpr uint32_t kEventsPlayerId = 0x10000001;

Bytes withU16(uint16_t v)
{
    Bytes out;
    gametest::putU16(out, v);
    return out;
}

Bytes withU32(uint32_t v)
{
    Bytes out;
    gametest::putU32(out, v);
    return out;
}

// A server message and the lines the script must hear from it, in order (none: it raises
// nothing).
struct EventRow
{
    Bytes message;
    std::vector<std::string> heard;
};

// The rows of the catalogue message; the script's handlers for "onServerError" and
// "onMultiUseCooldown" are tables (see the script).
std::vector<EventRow> catalogueRows(const Profile& p)
{
    gametest::ItemRecord ground;
    ground.id = kEventsGround;
    gametest::WheelRecord closedWheel;
    closedWheel.playerId = 77;
    closedWheel.canView = 0;
    gametest::BountyPageRecord bounty;
    bounty.slots = {{0, 5, 3}};
    return {
        // Client events: a screenshot kind below 9 raises nothing.
        {msg::clientEvent(1, {8}), {}},
        {msg::clientEvent(1, {9}), {"onClientEvent 1 9"}},
        {msg::clientEvent(11, withU16(65535)), {"onClientEvent 11 65535"}},
        {msg::clientEvent(12, withU16(258)), {"onClientEvent 12 258"}},
        {msg::clientEvent(13, withU32(4000000000u)), {"onClientEvent 13 4000000000"}},
        {trade::marketEnter(3, {{kEventsGround, std::nullopt, 7}}), {"onMarketEnter {{100,0,7}} 3 -1 -1"}},
        {msg::wheel(p, closedWheel), {"onDestinyWheel 77 0 0 0 0 0 {} {} {} {} {} {} 0"}},
        {msg::bountyTasks(bounty), {"onBountyTaskData", "onBountyPreferredData"}},
        {msg::lootTracker(p, ground, "gold"), {"onLootStats Item#100 gold"}},
        // The map's light before the first from the server is intensity 0, colour 215; the
        // same light twice: the second raises nothing.
        {Bytes{0x82, 40, 215}, {"onWorldLightChange {color=215,intensity=40} {color=215,intensity=0}"}},
        {Bytes{0x82, 40, 215}, {}},
        {Bytes{0x82, 41, 200}, {"onWorldLightChange {color=200,intensity=41} {color=215,intensity=40}"}},
        // Two party analyser messages within a second: one event.
        {msg::partyAnalyzer(1, 2, 0, {}, std::nullopt), {"onPartyAnalyzer 1 2 0 {} {}"}},
        {msg::partyAnalyzer(3, 4, 0, {}, std::nullopt), {}},
        {msg::channelEvent(7, "Trade", 1), {"onChannelEvent 7 Trade 1"}},
        {msg::spellCooldown(p, 5, 2000), {"onSpellCooldown 5 2000"}},
        {msg::spellGroupCooldown(2, 1000), {"onSpellGroupCooldown 2 1000"}},
        {msg::passiveData(1, 2, true), {"onPassiveData 1 2 true"}},
        {msg::impactTracker(2, 300, 1, "fire"), {"onImpactTracker 2 300 1 fire"}},
        {msg::questTrackerUpdate(p, 4, 5, "a", "b", "c"), {"onUpdateQuestTracker 4 5 a b c"}},
        {msg::preyTimeLeft(1, 600), {"onPreyTimeLeft 1 600"}},
        {msg::preyFreeRerolls(2, 30), {"onPreyFreeRerolls 2 30"}},
        {msg::storeError(1, "no"), {"onParseStoreError no 1"}},
        {msg::storeOfferDescription(9, "desc"), {"onParseStoreOfferDescriptions 9 desc"}},
        {msg::rewardHistory({{10, 1, "r", 2}}), {"onRewardHistory {{10,true,r,2}}"}},
        {msg::proficiencyExperience(kEventsGround, 70000, 1), {"onWeaponProficiencyExperience 100 70000 true"}},
        {msg::exivaOptions({1, 0, 1, 0, 0, 1}, {{"Aya"}, {}, {"Guild"}, {}}),
         {"onReceiveExivaOptions true false true false false true {Aya} {} {Guild} {}"}},
        {trade::lootContainers(p, true, {{1, kEventsGround, kEventsGround}}),
         {"onQuickLootContainers true {{1,100,100}}"}},
        {trade::supplyStash(p, {{kEventsGround, 5}}), {"onSupplyStashEnter {{100,5}}"}},
        {trade::itemInfo(p, {{kEventsGround, 1, "a plate"}}), {"onItemInfo {{Item#100,a plate}}"}},
        // A table of two handlers whose first answers true: the second never runs.
        {msg::serverError(3, "first"), {"onServerError 3 first"}},
        // A table holding a function and a number: the function runs, the number is logged as a
        // failed call, and the messages after it are still read.
        {msg::multiUseCooldown(500), {"onMultiUseCooldown 500"}},
        {msg::preyTimeLeft(2, 1), {"onPreyTimeLeft 2 1"}},
    };
}

const std::string EventsScript = R"lua(
g_gameConfig.setLastSupportedVersion(1600)
g_crypt.rsaSetPublicKey('@N@', '@E@')
g_game.setClientVersion(860)
check('thing types', g_things.loadDat('/world'))
g_game.setClientVersion(@CLIENT@)
g_game.setProtocolVersion(@PROTOCOL@)

-- A cycle that cancels itself on its first run runs once.
local cycles = 0
local cycle
cycle = g_dispatcher.cycleEvent(function()
  cycles = cycles + 1
  cycle:cancel()
end, 10)

local heard = {}
local function dump(v)
  local t = type(v)
  if t == 'number' then return string.format('%.17g', v) end
  if t == 'string' or t == 'boolean' or t == 'nil' then return tostring(v) end
  if t == 'userdata' then
    local s = v:getClassName()
    if s == 'Item' then s = s .. '#' .. v:getId() end
    return s
  end
  if t ~= 'table' then return t end
  local parts = {}
  local n = #v
  for i = 1, n do parts[#parts + 1] = dump(v[i]) end
  local keys = {}
  for k in pairs(v) do
    if type(k) ~= 'number' or k < 1 or k > n or k % 1 ~= 0 then keys[#keys + 1] = k end
  end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. dump(v[k]) end
  return '{' .. table.concat(parts, ',') .. '}'
end
local function hear(name, ...)
  local parts = {name}
  for i = 1, select('#', ...) do parts[#parts + 1] = dump((select(i, ...))) end
  heard[#heard + 1] = table.concat(parts, ' ')
end
local function hearing(name) return function(...) hear(name, ...) end end

for _, name in ipairs({'onTeleport', 'onMapKnown', 'onClientEvent', 'onMarketEnter', 'onDestinyWheel',
    'onLootStats', 'onWorldLightChange', 'onPartyAnalyzer', 'onChannelEvent', 'onSpellCooldown',
    'onSpellGroupCooldown', 'onPassiveData', 'onImpactTracker', 'onUpdateQuestTracker', 'onPreyTimeLeft',
    'onPreyFreeRerolls', 'onParseStoreError', 'onParseStoreOfferDescriptions', 'onRewardHistory',
    'onWeaponProficiencyExperience', 'onReceiveExivaOptions', 'onQuickLootContainers', 'onSupplyStashEnter',
    'onItemInfo'}) do
  g_game[name] = hearing(name)
end
-- The task-board records carry many fields; their names are enough here, and the second
-- argument of the preferred list.
g_game.onBountyTaskData = function() hear('onBountyTaskData') end
g_game.onBountyPreferredData = function(slots, zero, races)
  hear('onBountyPreferredData')
  eq('preferred data: a table, 0, a table', {type(slots), zero, type(races)}, {'table', 0, 'table'})
end
g_game.onServerError = {
  function(...) hear('onServerError', ...) return true end,
  function() hear('the second handler ran') end,
}
g_game.onMultiUseCooldown = {hearing('onMultiUseCooldown'), 5}

local session = 1
local descriptions = 0
function g_game.onMapDescription()
  hear('onMapDescription')
  descriptions = descriptions + 1
  if session == 1 then
    -- The server waits for this line before its next message.
    g_game.talk('described')
  else
    eq('a self-cancelling cycle ran once', cycles, 1)
    for _, line in ipairs(heard) do print('HEARD ' .. line) end
    print('HEARD DONE')
    g_game.forceLogout()
    finish()
  end
end

function g_game.onLoginAdvice(text)
  if text == 'swap' then
    -- The rest of this network message is read with g_game a number.
    local saved = g_game
    g_game = 5
    g_dispatcher.addEvent(function()
      g_game = saved
      hear('g_game restored')
      g_game.talk('restored')
    end)
  elseif text == 'end' then
    session = 2
    g_game.forceLogout()
  else
    hear('onLoginAdvice', text)
  end
end
function g_game.onGameEnd()
  if session ~= 2 or descriptions > 2 then return end
  g_dispatcher.scheduleEvent(function()
    g_game.loginWorld('12345', 'secret', 'Velm', '127.0.0.1', @PORT2@, 'Aya', 'tok', 'sess', '')
  end, 50)
end
function g_game.onConnectionError(text, code)
  check('no connection error', false, text)
  finish()
end
g_game.loginWorld('12345', 'secret', 'Velm', '127.0.0.1', @PORT@, 'Aya', 'tok', 'sess', '')
)lua";

std::vector<std::string> heardLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("HEARD ");
        if (at != std::string::npos && line.compare(at, std::string::npos, "HEARD DONE") != 0)
            lines.push_back(line.substr(at + 6));
    }
    return lines;
}

TEST(LuaApiGameEvents, ServerMessagesRaiseTheCatalogueWithItsValuesInOrder)
{
    REQUIRE_DISPLAY();
    const Profile p{1521, 1521, {}};
    gametest::CreatureRecord player = gametest::creatureRecord(kEventsPlayerId, 0, "Aya");
    gametest::WorldModel world;
    world.fill({85, 85, 7}, {116, 115, 7}, gametest::plainItem(kEventsGround));
    world.put({100, 100, 7}, gametest::rec::creature(p, player));

    const std::vector<EventRow> rows = catalogueRows(p);
    std::vector<std::string> expected = {
        // The first description: the player had no position yet.
        "onTeleport LocalPlayer {x=100,y=100,z=7} nil",
        "onMapKnown",
        "onMapDescription",
        // The second: no "onMapKnown", and the player keeps the first position.
        "onTeleport LocalPlayer {x=101,y=100,z=7} {x=100,y=100,z=7}",
        "onMapDescription",
    };
    for (const EventRow& row : rows)
        expected.insert(expected.end(), row.heard.begin(), row.heard.end());
    expected.push_back("g_game restored");
    // A new world login makes a new protocol and a new player: "onMapKnown" again, and no
    // previous position.
    expected.insert(expected.end(), {"onTeleport LocalPlayer {x=100,y=100,z=7} nil", "onMapKnown", "onMapDescription"});

    gametest::GameTestServer server(p);
    server.timeout = std::chrono::seconds(120);
    server.run([&](gametest::GameTestServer& s) {
        gametest::enterGame(s);
        s.send({world.mapDescription({100, 100, 7})});
        s.expect(0x96);
        s.send({world.mapDescription({101, 100, 7})});
        s.expect(0x96);
        std::vector<Bytes> messages;
        for (const EventRow& row : rows)
            messages.push_back(row.message);
        s.send(messages);
        // An unknown client-event type: the rest of its message is never read.
        s.send({msg::clientEvent(14, msg::loginAdvice("hidden"))});
        // Read while g_game is a number: nothing is raised, nothing breaks.
        s.send({msg::loginAdvice("swap"), msg::serverError(1, "lost"), msg::channelEvent(8, "x", 0),
                Bytes{0x82, 50, 100}});
        s.expect(0x96);
        s.send({msg::loginAdvice("end")});
    });
    gametest::GameTestServer second(p);
    second.timeout = std::chrono::seconds(120);
    second.run([&](gametest::GameTestServer& s) {
        gametest::enterGame(s);
        s.send({world.mapDescription({100, 100, 7})});
        s.expect(0x14); // the script logs out
    });

    std::string script = clientrun::withProfile(EventsScript, p);
    script = withValue(script, "@PORT@", std::to_string(server.port()));
    script = withValue(script, "@PORT2@", std::to_string(second.port()));
    const std::string output = clientrun::runLuaChecks(script, {{"world.dat", thingfile::groundAndOutfitFile()}},
                                                       std::chrono::seconds(180));

    std::vector<std::string> got = heardLines(output);
    EXPECT_EQ(got, expected) << output;
    // The number in the handler table, and the three events raised while g_game was a number:
    // each a logged failure of its own call, nothing more.
    EXPECT_EQ(clientrun::countOf(output, "Protected lua call failed"), 4u) << output;
    EXPECT_EQ(clientrun::countOf(output, "attempt to call a non function"), 1u) << output;
    EXPECT_EQ(clientrun::countOf(output, "attempt to index a number value"), 3u) << output;
    EXPECT_EQ(clientrun::countOf(output, "parse message exception"), 0u) << output;
    EXPECT_EQ(clientrun::countOf(output, "Unhandled opcode"), 0u) << output;
    EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done() && second.done(); }, std::chrono::seconds(30)));
    EXPECT_EQ(server.failure(), "");
    EXPECT_EQ(second.failure(), "");
}

// A damage number: the server's text message with a value shows it over the player as an
// animated text in the colour of its index (180, pure red). The window is shot at the message,
// half a lifetime later, late in the fade and after the end. A loaded machine shows a frame up to
// seconds after its pictures were drawn, so each shot is taken again until its texts were drawn
// after its time, and the script notes the milliseconds after the message at which each shot
// was asked for and at which the texts it shows were drawn; the test finds the red pixels in
// each.
const std::string DamageScript = R"lua(
g_resources.setupUserWriteDir(g_app.getCompactName())
g_gameConfig.setLastSupportedVersion(1600)
g_crypt.rsaSetPublicKey('@N@', '@E@')
g_game.setClientVersion(860)
check('thing types', g_things.loadDat('/world'))
g_game.setClientVersion(@CLIENT@)
g_game.setProtocolVersion(@PROTOCOL@)
-- The whole lifetime even at a low frame rate.
g_app.optimize(false)
g_gameConfig.loadFonts()
eq('the animated-text font', g_gameConfig.getAnimatedTextFontName(), 'box_12')

local root = g_ui.getRootWidget()
local size = g_window.getSize()
if size.width < 700 or size.height < 500 then g_window.resize({width = 800, height = 600}) end
-- The client draws the map of the panel with this id.
local map = UIMap.create()
map:setId('gameMapPanel')
root:addChild(map)
map:setRect({x = 0, y = 0, width = 640, height = 480})
map:setDrawNames(false)
map:setDrawHealthBars(false)
map:setDrawManaBar(false)
map:setDrawLights(false)

-- Layer 3: the map's foreground, where the animated texts are drawn.
local textLayer = 3
local shown
function g_game.onMapDescription()
  map:followCreature(g_game.getLocalPlayer())
  -- The server sends the damage once the map has been drawn a few times.
  g_dispatcher.scheduleEvent(function() g_game.talk('ready') end, 300)
end
function g_game.onTextMessage(mode, text)
  if shown then return end
  -- The clock the texts are drawn by.
  shown = g_clock.millis()
  run(function()
    local duration = @DURATION@
    local asked, drawn = {}, {}
    local function shot(name, after)
      waitFor(function() return g_clock.millis() >= after end, duration * 2)
      asked[name] = g_clock.millis() - shown
      local fills = frameShot(name, after, textLayer)
      drawn[name] = fills and fills[textLayer] and fills[textLayer] - shown or -1
      print(string.format('SHOT %s %d %d', name, asked[name], drawn[name]))
    end
    -- Any picture drawn after the message shows the text (it starts at the next drawing of the
    -- map's texts); the second shot is asked for half a lifetime after the first.
    shot('a.png', shown)
    shot('b.png', shown + asked['a.png'] + duration / 2)
    g_game.talk('still here')
    -- The middle of the fade's visible part: a picture drawn late still shows the text, and a
    -- text that started late is still in the fade.
    shot('c.png', shown + duration * 0.9)
    g_game.talk('still here')
    -- Past the end of a text that started as late as the first picture was drawn.
    shot('d.png', shown + drawn['a.png'] + duration + 500)
    g_game.forceLogout()
  end)
end
function g_game.onConnectionError(text, code)
  check('no connection error', false, text)
  finish()
end
g_game.loginWorld('12345', 'secret', 'Velm', '127.0.0.1', @PORT@, 'Aya', 'tok', 'sess', '')
)lua";

// The red pixels of a window shot: the top row they reach (and the column of the first pixel
// there), how many, and the most red (red less green, which is 255 for the opaque text and below
// 0 for the sea-floor blue behind it).
struct RedText
{
    int top = -1;
    int left = -1;
    int count = 0;
    int brightest = 0;
};

RedText findRedText(const std::string& png)
{
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = clientrun::decodeRgbaPng(png, width, height);
    RedText found;
    if (pixels.size() != size_t(width) * height * 4)
        return found;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            const int redness = int(p[0]) - int(p[1]);
            if (redness < 20)
                continue;
            if (found.top < 0) {
                found.top = int(y);
                found.left = int(x);
            }
            ++found.count;
            found.brightest = std::max(found.brightest, redness);
        }
    }
    return found;
}

TEST(LuaApiGameEvents, ADamageNumberRisesTwentyFourPixelsInHalfItsLifetimeAndFades)
{
    REQUIRE_DISPLAY();
    // A long lifetime: the fade lasts 4.8 s, so that a picture drawn seconds late and a text
    // that started late still meet in it.
    constexpr int kDuration = 28800;
    const Profile p{1100, 1100, {}};
    gametest::CreatureRecord player = gametest::creatureRecord(kEventsPlayerId, 0, "Aya");
    gametest::WorldModel world;
    world.fill({85, 85, 7}, {115, 115, 7}, gametest::plainItem(kEventsGround));
    world.put({100, 100, 7}, gametest::rec::creature(p, player));

    gametest::GameTestServer server(p);
    server.timeout = std::chrono::seconds(120);
    server.run([&](gametest::GameTestServer& s) {
        gametest::enterGame(s);
        s.send({world.mapDescription({100, 100, 7})});
        s.expect(0x96);
        // Code 23 is a damage message at protocol 1100: two values, the zero one not shown.
        s.send({msg::textMessageNumbers(23, {100, 100, 7}, {{15, 180}, {0, 180}}, "You lose 15 hitpoints.")});
        // The client ends a session the server is silent in for 30 s: a ping after the second
        // and the third shot (the client answers each with its own).
        for (int shot = 0; shot < 2; ++shot) {
            s.expectPassing(0x96, 0x1E);
            s.send({msg::ping()});
        }
    });

    ttfwriter::FontSpec font;
    for (char c = '0'; c <= '9'; ++c)
        font.glyphs.push_back({uint32_t(c), 600, 50, 0, 550, 700});
    const clientrun::WorkDir work;
    std::string script = clientrun::withProfile(DamageScript, p);
    script = withValue(script, "@PORT@", std::to_string(server.port()));
    script = withValue(script, "@DURATION@", std::to_string(kDuration));
    work.write("init.lua", clientrun::kLuaCheckPrelude + clientrun::kLuaAsync + script);
    work.write("world.dat", thingfile::groundAndOutfitFile());
    work.write("fonts/box.ttf", ttfwriter::makeFont(font));
    work.write("data/setup.luml", "font\n  animated-text: /fonts/box.ttf|12\ngame\n  render\n"
                                  "    animated-text-duration: " +
                                      std::to_string(kDuration) + "\n");
    const clientrun::RunResult r = clientrun::runClient(work.dir(), {work.userDirArg()}, nullptr,
                                                        std::chrono::seconds(180));
    clientrun::addFailedChecks(r.output);
    ASSERT_NE(r.output.find("CHECKS DONE 0"), std::string::npos) << r.output;

    // The milliseconds after the message at which each shot was asked for, and at which the
    // texts it shows were drawn.
    struct ShotTimes
    {
        int asked = -1;
        int drawn = -1;
    };
    const auto shotAt = [&](const std::string& name) {
        ShotTimes t;
        const size_t at = r.output.find("SHOT " + name + " ");
        if (at != std::string::npos)
            std::istringstream(r.output.substr(at + 6 + name.size())) >> t.asked >> t.drawn;
        return t;
    };
    const RedText first = findRedText(clientrun::readFile(work.userDir() / "a.png"));
    const RedText half = findRedText(clientrun::readFile(work.userDir() / "b.png"));
    const RedText late = findRedText(clientrun::readFile(work.userDir() / "c.png"));
    const RedText gone = findRedText(clientrun::readFile(work.userDir() / "d.png"));
    ASSERT_GT(first.count, 0) << r.output;
    ASSERT_GT(half.count, 0);
    // 48 pixels over the lifetime, measured between the times the two pictures were drawn
    // (a loaded machine shows a frame up to seconds after it was drawn); the shots were asked
    // for half a lifetime apart, 24 pixels of rise.
    const ShotTimes a = shotAt("a.png"), b = shotAt("b.png");
    ASSERT_GE(a.drawn, 0) << r.output;
    ASSERT_GE(b.drawn, 0) << r.output;
    EXPECT_NEAR(first.top - half.top, 48.0 * (b.drawn - a.drawn) / kDuration, 1.5)
        << "drawn " << a.drawn << " and " << b.drawn << " ms after the message";
    EXPECT_NEAR(48.0 * (b.asked - a.asked) / kDuration, 24.0, 2.0);
    EXPECT_GE(half.brightest, 240) << "not faded at half its lifetime";
    // From 5/6 of the lifetime on the alpha falls to 0: the brightest red of the late picture is
    // that of the alpha at the text's age then, over the map's background (just above the text).
    // The text is at least as old as the time between the first picture and this one, and at
    // most as old as the time since the message.
    const ShotTimes c = shotAt("c.png");
    const std::array<int, 3> background = clientrun::Screenshot(work.userDir() / "c.png").at({late.left, late.top - 4});
    const auto redness = [&](int age) {
        const double fadeStart = kDuration / 1.2;
        const double alpha = std::clamp(1.0 - (age - fadeStart) / (kDuration - fadeStart), 0.0, 1.0);
        return 255.0 * alpha + (background[0] - background[1]) * (1.0 - alpha);
    };
    EXPECT_GT(late.count, 0) << "drawn " << c.drawn << " ms after the message";
    EXPECT_LE(late.brightest, redness(c.drawn - a.drawn) + 4) << "drawn " << c.drawn << " ms after the message";
    EXPECT_GE(late.brightest, redness(c.drawn) - 4) << "drawn " << c.drawn << " ms after the message";
    EXPECT_EQ(gone.count, 0) << "removed after its lifetime";
    EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, std::chrono::seconds(30)));
    EXPECT_EQ(server.failure(), "");
}

} // namespace
