// The whole client Lua API under wrong and hostile calls in the real binary: offline, right
// after start-up with thing types loaded, and online, logged in to the scripted game server
// with the local player, a monster, a tile and an open container at hand. Every call gives a
// value, a Lua error or the nil-object warning; the client keeps running and the sanitizers
// report nothing (the runner fails on any report).

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "clientapisweep.h"
#include "clientrun.h"
#include "loginscript.h"
#include "support/game_map_builder.h"
#include "support/game_player_builders.h"
#include "support/game_testserver.h"
#include "support/game_trade_builders.h"
#include "support/game_world_builders.h"
#include "support/thingtype_writer.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
using clientrun::withValue;
using gametest::Profile;

constexpr uint16_t kSweepGround = 100;
constexpr uint16_t kSweepBag = 101;
constexpr uint32_t kSweepPlayerId = 0x10000001;
constexpr uint32_t kSweepMonsterId = 0x40000001;

// A ground, a bag, one outfit, one effect and one missile in the thing-type layout of client 860.
std::string sweepWorldDat()
{
    thingfile::File file = thingfile::groundAndOutfit();
    file.items.push_back(thingfile::Record{}); // the bag
    file.effects.push_back(thingfile::Record{});
    file.missiles.push_back(thingfile::Record{});
    const thingfile::Layout layout = thingfile::layout860();
    return thingfile::writeFile(file, layout);
}

// Widgets of every game class in the root, so that frames draw them whatever the sweep set.
const std::string kSweepObjects = R"lua(
function sweepObjects()
  local objects = {}
  local root = g_ui.getRootWidget()
  for _, class in ipairs({ 'UIItem', 'UIEffect', 'UIMissile', 'UISprite', 'UICreature', 'UIMap', 'UIMinimap',
      'UIProgressRect', 'UIGraph' }) do
    local widget = _G[class].create()
    root:addChild(widget)
    widget:setRect({ x = 10, y = 10, width = 160, height = 120 })
    objects[class] = widget
  end
  local item = Item.create(100)
  local creature = Creature.create()
  objects.ProtocolGame = ProtocolGame.create()
  objects.AttachableObject = item
  objects.Thing = item
  objects.Item = item
  objects.Creature = creature
  objects.Player = creature
  objects.Npc = creature
  objects.Monster = creature
  objects.ThingType = g_things.getThingType(100, 0)
  objects.Effect = Effect.create()
  objects.Missile = Missile.create()
  objects.AttachedEffect = AttachedEffect.create(1, 0)
  objects.Paperdoll = g_paperdolls.register(7, 1)
  objects.StaticText = StaticText.create()
  objects.LocalPlayer = g_game.getLocalPlayer()
  objects.Tile = g_map.createTile({ x = 100, y = 100, z = 7 })
  return objects
end
)lua";

TEST(LuaApiClientSweep, OfflineEveryFunctionTakesHostileCalls)
{
    REQUIRE_DISPLAY();
    const std::string script = clientrun::kLuaAsync + clientsweep::sweepLua() + kSweepObjects + R"lua(
g_gameConfig.setLastSupportedVersion(1600)
g_game.setClientVersion(860)
check('thing types', g_things.loadDat('/world'))
local objects = sweepObjects()
for _, class in ipairs({ 'ThingType', 'AttachedEffect', 'Paperdoll', 'Tile' }) do
  check('a live ' .. class, objects[class] ~= nil)
end
local calls, swept = sweepClientApi(objects)
-- The manifest's functions but the session ones left out.
eq('functions swept', swept, @SWEPT@)
check('calls made', calls > 100000, calls)
run(function()
  -- A few frames draw the widgets in whatever state the sweep left them.
  sleepFor(300)
  check('still running', g_app.isRunning())
end)
)lua";
    clientrun::runLuaChecks(withValue(script, "@SWEPT@", std::to_string(clientsweep::sweptFunctionCount())),
                            {{"world.dat", sweepWorldDat()}}, std::chrono::seconds(280));
}

TEST(LuaApiClientSweep, OnlineEveryFunctionTakesHostileCalls)
{
    REQUIRE_DISPLAY();
    const Profile p{1100, 1203, {1}};
    gametest::CreatureRecord player = gametest::creatureRecord(kSweepPlayerId, 0, "Aya");
    gametest::CreatureRecord monster = gametest::creatureRecord(kSweepMonsterId, 1, "Rat");
    gametest::WorldModel world;
    world.fill({85, 85, 7}, {115, 115, 7}, gametest::plainItem(kSweepGround));
    world.put({100, 100, 7}, gametest::rec::creature(p, player));
    world.put({101, 100, 7}, gametest::rec::creature(p, monster));
    gametest::ContainerOpenRecord bag;
    bag.id = 3;
    bag.item.id = kSweepBag;
    bag.name = "bag";
    bag.capacity = 8;
    bag.size = 1;
    gametest::ItemRecord content;
    content.id = kSweepGround;
    bag.items = {content};

    gametest::GameTestServer server(p);
    server.timeout = std::chrono::seconds(240);
    server.run([&](gametest::GameTestServer& s) {
        gametest::enterGame(s);
        s.send({world.mapDescription({100, 100, 7}), gametest::trade::openContainer(p, bag)});
        // The session stays open while the client sweeps; what it sends is read by no one.
    });

    std::string script = clientrun::kLuaAsync + clientsweep::sweepLua() + kSweepObjects + R"lua(
g_gameConfig.setLastSupportedVersion(1600)
g_crypt.rsaSetPublicKey('@N@', '@E@')
g_game.setClientVersion(860)
check('thing types', g_things.loadDat('/world'))
g_game.setClientVersion(@CLIENT@)
g_game.setProtocolVersion(@PROTOCOL@)
for _, f in ipairs({@FEATURES@}) do g_game.enableFeature(f) end
function g_game.onConnectionError(text) print('connection error: ' .. tostring(text)) end
run(function()
  check('in the game with the bag open', waitFor(function()
    return g_game.isOnline() and g_game.getContainer(3) ~= nil and g_map.getCreatureById(@MONSTER@) ~= nil
  end, 60000))
  local objects = sweepObjects()
  local player = g_game.getLocalPlayer()
  local monster = g_map.getCreatureById(@MONSTER@)
  objects.LocalPlayer = player
  objects.Player = player
  objects.Creature = monster
  objects.Monster = monster
  objects.Thing = monster
  objects.AttachableObject = player
  objects.Container = g_game.getContainer(3)
  objects.Tile = g_map.getTile({ x = 100, y = 100, z = 7 })
  objects.ProtocolGame = g_game.getProtocolGame()
  objects.UIMap:followCreature(player)
  objects.UICreature:setCreature(monster)
  for _, class in ipairs({ 'LocalPlayer', 'Monster', 'Container', 'Tile', 'ProtocolGame' }) do
    check('a live ' .. class, objects[class] ~= nil)
  end
  local calls, swept = sweepClientApi(objects)
  eq('functions swept', swept, @SWEPT@)
  check('calls made', calls > 100000, calls)
  sleepFor(300)
  check('still running', g_app.isRunning())
end)
)lua";
    script = clientrun::withProfile(script, p);
    script = withValue(script, "@MONSTER@", std::to_string(kSweepMonsterId));
    script = withValue(script, "@SWEPT@", std::to_string(clientsweep::sweptFunctionCount()));
    script += "g_game.loginWorld('12345', 'secret', 'Velm', '127.0.0.1', " + std::to_string(server.port()) +
              ", 'Aya', 'tok', 'sess', '')\n";
    clientrun::runLuaChecks(script, {{"world.dat", sweepWorldDat()}}, std::chrono::seconds(280));
    EXPECT_EQ(server.failure(), "");
}

} // namespace
