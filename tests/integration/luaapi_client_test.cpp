// The client's Lua API as the real client's scripts meet it, on thing types and sprite files of
// our own writers: how calls take their arguments, the global position and colour helpers, the
// feature switches and the operating system, which class's member a call reaches, the defaults
// of new objects and widgets, the sprite file the loader prefers; then, logged in at the
// scripted server, the creatures of the map under their own classes, and on screen an image
// effect on a tile, a widget that follows a creature and effects drawn by their source kind.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "clientrun.h"
#include "support/game_map_builder.h"
#include "support/game_player_builders.h"
#include "support/game_testserver.h"
#include "support/game_world_builders.h"
#include "support/sprite_writer.h"
#include "support/thingtype_writer.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified

// Items 100 and 101, one outfit, one effect and one missile, in the layout of client 860.
std::string clientThingTypes()
{
    thingfile::File file;
    thingfile::Record ground;
    ground.attributes = thingfile::Bytes().u8(0).u16(150);
    // Ids follow the order of the list: the ground is 100 and the plain record 101. The script
    // puts 101 on the map and into the item widgets, so the second record must stay even though it
    // is empty.
    file.items = {ground, thingfile::Record{}};
    thingfile::Record outfit;
    // Four patterns across give the outfit one picture for each direction. It is the only creature
    // record, hence outfit type 1, which the script hands to the UICreature widget.
    outfit.groups[0].patternX = 4;
    file.creatures = {outfit};
    file.effects = {thingfile::Record{}};
    file.missiles = {thingfile::Record{}};
    // Version 860 matches the setClientVersion call that comes before loadDat in the script. The
    // other two switches keep sprite ids below 32 bits and leave animation data out, as the script
    // has enabled no feature by then.
    thingfile::Layout layout;
    layout.version = 860;
    layout.u32Sprites = false;
    layout.animations = false;
    return thingfile::writeFile(file, layout);
}

// "only" has a sprite file alone (signature 0x11223344, two sprites, 16-bit count); "both" has
// one with seven sprites and a catalogue of three beside it; "none" has neither. The catalogue
// needs 64-pixel sprites, which the setup file sets.
std::vector<std::pair<std::string, std::string>> clientFiles()
{
    spritefile::SprSpec two;
    two.signature = 0x11223344;
    // The count is written with 16 bits, so the script switches feature 18 off before it loads any
    // of these sprite files. The files for the screen tests do the opposite: a 32-bit count, read
    // with feature 18 on.
    two.u32Count = false;
    two.sprites = {{spritefile::solid(32, 1, 2, 3), std::nullopt}, {spritefile::solid(32, 4, 5, 6), std::nullopt}};
    // A copy of the first file in which just the signature and the stated count change; its list
    // still holds the same two pictures. The count of 7 is there to be told apart from the
    // catalogue's 3: if the loader took both.spr instead of both.cwm, the script would read 7.
    spritefile::SprSpec seven = two;
    seven.signature = 0x55667788;
    seven.count = 7;
    // One picture serves for all three catalogue entries, since the script looks at the number of
    // sprites and never at their pixels.
    const std::string png = spritefile::png(64, 64, spritefile::solid(64, 9, 8, 7));
    // The paths are relative to the client's files, and the script names them from the root
    // without an extension, as in '/sprites/only'. That is what lets one name stand for a sprite
    // file, a catalogue or both.
    return {
        {"world.dat", clientThingTypes()},
        {"data/setup.luml", "game\n  sprite-size: 64\n"},
        {"sprites/only.spr", spritefile::writeSpr(two)},
        {"sprites/both.spr", spritefile::writeSpr(seven)},
        {"sprites/both.cwm", spritefile::writeCwm({{"1.png", png}, {"2.png", png}, {"3.png", png}}, 3)},
    };
}

// All these checks share one run of the client, so they also share its state. The thing types are
// loaded first because items, effects and widgets made later need ids 1, 100 and 101, and the
// sprite files come last because each load replaces what the one before had set.
TEST(LuaApiClient, CallsGlobalsSwitchesClassesAndDefaults)
{
    REQUIRE_DISPLAY();
    // Some expected values need a word. Features run from 0 to 137, so 138 is the first number
    // that raises. hasAddon wants every bit of its argument: with addons 1, the arguments 0 and 1
    // pass, while 2 and 3 fail for lack of the second bit. The head colour is set after setColor,
    // which leaves two different colours, 12 and 3, to find again after reset. The missing sprite
    // file is tried twice, once after a catalogue and once after a sprite file, since either could
    // leave its count behind.
    const std::string output = clientrun::runLuaChecks(R"lua(
g_gameConfig.setLastSupportedVersion(1500)
g_game.setClientVersion(860)
check('thing types', g_things.loadDat('/world'))

-- Arguments: one too many is dropped, a missing one arrives as nil (false for a flag).
g_game.enableFeature(5)
g_game.setFeature(5)
eq('setFeature without its flag clears', g_game.getFeature(5), false)
eq('an extra argument is ignored',
  getDirectionFromPos({x = 100, y = 100, z = 7}, {x = 101, y = 100, z = 7}, {x = 100, y = 99, z = 7}), 1)

-- Angle and direction from (100, 100, 7); nil: angle not checked.
local from = {x = 100, y = 100, z = 7}
for _, c in ipairs({
  {'only z differs', {x = 100, y = 100, z = 6}, -1, 1},
  {'the same position', from, -1, 1},
  {'north', {x = 100, y = 99, z = 7}, nil, 0},
  {'east', {x = 101, y = 100, z = 7}, 0, 1},
  {'south-west', {x = 99, y = 101, z = 7}, nil, 6},
}) do
  if c[3] then eq('getAngleFromPos ' .. c[1], getAngleFromPos(from, c[2]), c[3]) end
  eq('getDirectionFromPos ' .. c[1], getDirectionFromPos(from, c[2]), c[4])
end
eq('getOutfitColor past the palette is index 0', getOutfitColor(133), getOutfitColor(0))
check('getOutfitColor of another index differs', not (getOutfitColor(1).r == getOutfitColor(0).r and
  getOutfitColor(1).g == getOutfitColor(0).g and getOutfitColor(1).b == getOutfitColor(0).b))

-- Feature numbers past the set raise; the set stays as it was.
local function features()
  local set = {}
  for n = 0, 137 do set[n] = g_game.getFeature(n) end
  return set
end
g_game.enableFeature(40)
local before = features()
for _, c in ipairs({
  {'getFeature(138)', function() return g_game.getFeature(138) end},
  {'setFeature(138, true)', function() g_game.setFeature(138, true) end},
  {'enableFeature(255)', function() g_game.enableFeature(255) end},
}) do
  local message = raises(c[1] .. ' raises', c[2])
  check(c[1] .. ' names the range', message:find('invalid bitset position', 1, true), message)
end
eq('the feature set is unchanged', features(), before)
g_game.setFeature(40, false)
eq('setFeature(n, false) clears', g_game.getFeature(40), false)
g_game.setFeature(40, true)
eq('setFeature(n, true) sets', g_game.getFeature(40), true)

local platformOs = g_game.getOs()
g_game.setCustomOs(platformOs + 1)
eq('a custom os', g_game.getOs(), platformOs + 1)
g_game.setCustomOs(0)
eq('custom os 0 is the platform again', g_game.getOs(), platformOs)

eq('no packets before login', g_game.getRecivedPacketsCount(), 0)
eq('not logging before login', g_game.isLogging(), false)
eq('no protocol before login', g_game.getProtocolGame(), nil)

-- Which member runs: virtual ones reach the object's own class; bases answer what a class lacks.
local effect = Effect.create()
eq('Effect.create gives an Effect', effect:getClassName(), 'Effect')
effect:setId(1)
eq('setId runs the effect own member', effect:getId(), 1)
local other = Effect.create()
Thing.setId(other, 1)
eq('Thing.setId on an effect runs the effect own member', other:getId(), 1)
local missile = Missile.create()
eq('Missile.create answers isMissile', {missile:getClassName(), missile:isMissile(), missile:isItem()},
  {'Missile', true, false})
local item, creature = Item.create(101), Creature.create()
for _, c in ipairs({
  {'item', item, true}, {'creature', creature, false}, {'effect', effect, false}, {'missile', missile, false},
}) do
  eq('Thing.isItem on a ' .. c[1], Thing.isItem(c[2]), c[3])
end
g_map.setCentralPosition(from)
g_map.addThing(item, from, -1)
eq('an item answers getPosition through Thing', {rawget(Item, 'getPosition'), item:getPosition()}, {nil, from})
eq('a new creature has no name shader', creature:getNameShader(), '')
creature:setNameShader('glow')
eq('name shader round trip', creature:getNameShader(), 'glow')
eq('no icons', creature:getIcons(), {})
eq('no icons again', creature:getIcons(), {})
eq('AttachedEffect.create in category 4', AttachedEffect.create(1, 4), nil)

local paperdoll = g_paperdolls.register(5, 1)
paperdoll:setAddons(1)
for _, c in ipairs({{0, true}, {1, true}, {2, false}, {3, false}}) do
  eq('hasAddon(' .. c[1] .. ') with bit 1 only', paperdoll:hasAddon(c[1]), c[2])
end
paperdoll:setColor(3)
paperdoll:setHeadColor(12)
paperdoll:setCanDrawOnUI(false)
paperdoll:reset()
eq('reset keeps the colours, clears the addons and the flags',
  {paperdoll:getHeadColor(), paperdoll:getBodyColor(), paperdoll:hasAddon(1), paperdoll:canDrawOnUI()},
  {12, 3, false, true})

-- Widgets: their own members beside every UIWidget function, and their defaults.
local map = UIMap.create()
local missing, functions = {}, 0
for name, f in pairs(UIWidget) do
  if type(f) == 'function' and name ~= 'create' then
    functions = functions + 1
    if map[name] == nil then missing[#missing + 1] = name end
  end
end
table.sort(missing)
check('UIWidget functions', functions > 100, functions)
eq('a UIMap answers every UIWidget function', missing, {})
map:destroy()

local shown, cleared = UIItem.create(), UIItem.create()
shown:setSize({width = 40, height = 30})
shown:setId('slot')
shown:setOpacity(0.5)
eq('UIItem answers the UIWidget setters', {shown:getWidth(), shown:getHeight(), shown:getId(), shown:getOpacity()},
  {40, 30, 'slot', 0.5})
for _, w in ipairs({shown, cleared}) do
  w:setItemId(101)
  check('the widget shows its item', w:getItem() ~= nil and w:getItemId() == 101)
end
shown:clearItem()
cleared:setItemId(0)
eq('clearItem is setItemId(0)', {shown:getItemId(), shown:getItem()}, {cleared:getItemId(), cleared:getItem()})
eq('no item after clearItem', {shown:getItemId(), shown:getItem()}, {0, nil})

local minimap = UIMinimap.create()
eq('UIMinimap defaults', {minimap:getZoom(), minimap:getMinZoom(), minimap:getMaxZoom(), minimap:getScale()},
  {0, -5, 5, 1})
eq('UIMinimap has no camera', minimap:getCameraPosition(), nil)
local progress = UIProgressRect.create()
eq('UIProgressRect defaults', {progress:getPercent(), progress:getDuration()}, {0, 0})
local sprite = UISprite.create()
eq('UISprite defaults', {sprite:getSpriteId(), sprite:hasSprite()}, {0, false})
local figure = UICreature.create()
eq('UICreature defaults', {figure:isCentered(), figure:getCreatureSize(), figure:getDirection()}, {true, 0, 8})
eq('UICreature has no creature', figure:getCreature(), nil)
figure:setOutfit({type = 1})
eq('the creature it makes faces the stored south', figure:getDirection(), 2)

-- The sprite loader: a catalogue wins over a sprite file of the same name; no file clears.
g_game.disableFeature(18)
eq('a sprite file alone', {g_sprites.loadSpr('/sprites/only'), g_sprites.getSprSignature(),
  g_sprites.getSpritesCount()}, {true, 0x11223344, 2})
eq('the catalogue beside a sprite file', {g_sprites.loadSpr('/sprites/both'), g_sprites.getSpritesCount()}, {true, 3})
eq('neither file', {g_sprites.loadSpr('/sprites/none'), g_sprites.getSprSignature(), g_sprites.getSpritesCount(),
  g_sprites.isLoaded()}, {false, 0, 0, false})
g_sprites.loadSpr('/sprites/only')
eq('neither file after a sprite file', {g_sprites.loadSpr('/sprites/none'), g_sprites.getSprSignature(),
  g_sprites.getSpritesCount()}, {false, 0, 0})
finish()
)lua",
                                                       clientFiles());
    // Effect 1 exists in the loaded file, so the category alone is the reason for this refusal.
    // The script makes exactly one such call, and the count of 1 demands that it is reported, and
    // reported once.
    const std::string refused = "AttachedEffectManager::getInstance(1, 4): invalid thing with id or category.";
    EXPECT_EQ(clientrun::countOf(output, refused), 1u) << output;
}

// These ids tie three places together: the creature records of screenWorld, the move message of
// the server and the @MONSTER@ and @OTHER@ placeholders of the scripts. Lua receives them as
// decimal numbers.
constexpr uint32_t kPlayerId = 0x10000001;
constexpr uint32_t kOtherPlayerId = 0x10000002;
constexpr uint32_t kMonsterId = 0x40000001;

// A green ground (100), a blue outfit and a red effect (1) of 255 phases, so that an effect
// the server sends stays on its tile for 255 x 75 ms; each colour one solid 32 x 32 sprite. A
// 16 x 16 magenta image for the attached effect.
std::vector<std::pair<std::string, std::string>> screenFiles()
{
    thingfile::File file;
    thingfile::Record ground;
    ground.attributes = thingfile::Bytes().u8(0).u16(150);
    // Sprite numbers start at 1 and follow the list written to world.spr below: 1 is green, 2 red
    // and 3 blue. The colour checks on the screenshots depend on this order.
    ground.groups[0].sprites = {1};
    file.items = {ground};
    thingfile::Record outfit;
    outfit.groups[0].patternX = 4; // the four directions
    // One entry for each of the four directions, all the same blue sprite, so the picture of a
    // creature does not depend on where it looks.
    outfit.groups[0].sprites = {3, 3, 3, 3};
    file.creatures = {outfit};
    thingfile::Record effect;
    effect.groups[0].phases = 255;
    // The list needs one sprite for each phase, so its length must follow the phase count above.
    // With the same red sprite in all 255 phases the colour does not change while the effect runs,
    // whichever phase a screenshot catches. The whole run is 255 x 75 = 19125 ms, and the script
    // accepts a picture only within 19000 ms of its request.
    effect.groups[0].sprites.assign(255, 2);
    file.effects = {effect};
    // These values go with the prelude of the script, which sets client version 1100 and enables
    // feature 18 before it loads the files. The 32-bit sprite ids here and the 32-bit count below
    // have to change together with that feature.
    thingfile::Layout layout;
    layout.version = 1100;
    layout.u32Sprites = true;
    layout.animations = false;

    spritefile::SprSpec sprites;
    sprites.u32Count = true;
    sprites.sprites = {{spritefile::solid(32, 0, 255, 0), std::nullopt},
                       {spritefile::solid(32, 255, 0, 0), std::nullopt},
                       {spritefile::solid(32, 0, 0, 255), std::nullopt}};
    // Both world files share one base name because the script loads '/world' once as thing types
    // and once as sprites. The image is registered as '/images/mark', without its extension.
    return {{"world.dat", thingfile::writeFile(file, layout)},
            {"world.spr", spritefile::writeSpr(sprites)},
            {"images/mark.png", spritefile::png(16, 16, spritefile::solid(16, 255, 0, 255))}};
}

// Ground from (85, 85) to (115, 115) on floor 7; the local player at (100, 100), another player
// at (98, 100) and a monster at (102, 100).
gametest::WorldModel screenWorld(const gametest::Profile& p)
{
    gametest::WorldModel world;
    // The ground reaches 15 tiles from the player in each direction. The map panel shows 7 to the
    // left and right and 5 up and down, so every tile in view, and every tile a check looks at,
    // has green ground.
    world.fill({85, 85, 7}, {115, 115, 7}, gametest::plainItem(100));
    // All three stand in row 100, two tiles apart. The monster has free ground to its east, where
    // the server later moves it, and the rows used for the image effect (97) and the magic effects
    // (103) hold no creature that could cover the pixels under test.
    const struct
    {
        uint32_t id;
        uint8_t type;
        const char* name;
        int x;
    } creatures[] = {{kPlayerId, 0, "Aya", 100}, {kOtherPlayerId, 0, "Bo", 98}, {kMonsterId, 1, "Rat", 102}};
    for (const auto& c : creatures) {
        gametest::CreatureRecord record;
        record.id = c.id;
        record.type = c.type;
        record.name = c.name;
        // Outfit 1 is the only one in the thing types, so all three creatures look alike and the
        // tests tell them apart by id, name and class.
        record.outfit.lookType = 1;
        world.put({c.x, 100, 7}, gametest::rec::creature(p, record));
    }
    return world;
}

// The server moves a known creature, named by its id, onto `to`.
gametest::Bytes moveCreature(uint32_t id, gametest::MapPos to)
{
    // The message names the creature by id and gives just the new position, not the old one. It
    // therefore works only after a map description has introduced that id to the client.
    gametest::Bytes out{0x6D};
    gametest::putU16(out, 0xFFFF);
    gametest::putU32(out, id);
    gametest::putPosition(out, to);
    return out;
}

// One magic effect (8-bit id) with its source kind, as protocol 1203 with feature 132 sends it.
gametest::Bytes magicEffect(gametest::MapPos pos, uint8_t id, uint8_t source)
{
    gametest::Bytes out{0x83};
    gametest::putPosition(out, pos);
    // Of these four bytes only the effect id and the source kind vary between calls. The kind is
    // what the alpha check is about: the same red effect is sent with kinds 0, 1, 2 and 5.
    out.insert(out.end(), {3, id, source, 0});
    return out;
}

// A line the server says, which the script waits for: what came before it has been handled.
gametest::Bytes say(const gametest::Profile& p, const std::string& text)
{
    // The onTalk handler of the script notes the text alone and ignores speaker, level and mode.
    // Each text used as a signal must therefore be different within a test, as "moved" and "sent"
    // are.
    gametest::TalkLine line;
    line.name = "Aya";
    line.code = 1;
    line.position = gametest::WirePosition{100, 100, 7};
    line.text = text;
    return gametest::msg::talk(p, line);
}

// The script's steps, before and after each thing the server does on its request.
const char* const kScreenPrelude = R"lua(
g_gameConfig.setLastSupportedVersion(1600)
g_crypt.rsaSetPublicKey('@N@', '@E@')
g_game.setClientVersion(1100)
g_game.setProtocolVersion(1203)
for _, f in ipairs({1, 18, 132}) do g_game.enableFeature(f) end
check('thing types', g_things.loadDat('/world'))
check('sprites', g_sprites.loadSpr('/world'))
local size = g_window.getSize()
if size.width < 800 or size.height < 600 then g_window.resize({width = 1000, height = 700}) end

-- A picture of what the script has changed: every layer of it drawn after this moment (a
-- loaded machine shows a frame seconds after the model had it). Answers when its map was drawn.
function shot(name)
  local fills = frameShot(name, g_clock.millis())
  return fills and fills[0]
end
function printRect(name, r)
  print(string.format('RECT %s %d %d %d %d', name, r.x, r.y, r.width, r.height))
  return r
end
local heard = {}
function heard.wait(text) return waitFor(function() return heard[text] end, 20000) end
function g_game.onTalk(name, level, mode, text) heard[text] = true end
function g_game.onConnectionError(text, code)
  check('no connection error', false, text)
  finish()
end

-- The game map panel, 482 x 354 at (100, 100): 15 x 11 tiles of 32 pixels around the player.
function g_game.onGameStart()
  local map = UIMap.create()
  map:setId('gameMapPanel')
  g_ui.getRootWidget():addChild(map)
  map:setRect({x = 100, y = 100, width = 482, height = 354})
  map:setDrawLights(false)
  map:setDrawNames(false)
  map:setDrawHealthBars(false)
  run(function()
    check('the map arrives', waitFor(function()
      return g_map.getCreatureById(@MONSTER@) ~= nil and g_game.getLocalPlayer():getPosition() ~= nil end, 20000))
    map:followCreature(g_game.getLocalPlayer())
    -- The client takes the panel as its game map at its next map draw; the edge flag read
    -- through the global tells when.
    map:setDrawViewportEdge(true)
    check('the client draws the panel', waitFor(isDrawingViewportEdge, 20000))
    map:setDrawViewportEdge(false)
    check('the panel is drawn', waitFor(function() return map:getTileRect({x = 100, y = 100, z = 7}).width == 32 end,
      20000))
    onScreen(map)
    g_game.forceLogout()
  end)
end
)lua";

// Joins the pieces in the order Lua needs them. The helpers run, waitFor and the rest come first,
// then the prelude with its handlers, then the body, which has to define onScreen(map). The login
// is the last statement, so every handler is in place before the server can answer. Statements of
// the body outside onScreen run before the login.
std::string screenScript(const std::string& body, uint16_t port)
{
    const auto& key = gametest::rsaTestKey();
    std::string script = clientrun::kLuaAsync + kScreenPrelude + body +
                         "\ng_game.loginWorld('12345', 'secret', 'Velm', '127.0.0.1', @PORT@, 'Aya', 'tok', 'sess', "
                         "'')\n";
    // The placeholders are filled in after the pieces are joined, so a body may use @MONSTER@ as
    // the prelude does. A placeholder of the body's own, such as @OTHER@, is left as it is and is
    // the caller's task.
    script = clientrun::withValue(script, "@N@", key.n);
    script = clientrun::withValue(script, "@E@", key.e);
    script = clientrun::withValue(script, "@MONSTER@", std::to_string(kMonsterId));
    return clientrun::withValue(script, "@PORT@", std::to_string(port));
}

// Logged in: the creatures of the map reach Lua under their own classes and find what those
// lack through their bases; the local player's "getVocation" is its own, another player's the
// creature's.
TEST(LuaApiClient, CreaturesOfTheMapUnderTheirClasses)
{
    REQUIRE_DISPLAY();
    // The prelude has client version 1100, protocol 1203 and features 1, 18 and 132 written into
    // it. The server must speak with the same values, so a change here needs the same change
    // there.
    const gametest::Profile p{1100, 1203, {1, 18, 132}};
    const gametest::WorldModel world = screenWorld(p);
    gametest::GameTestServer server(p);
    server.timeout = std::chrono::seconds(120);
    // run returns while the server is still waiting, and the client is started afterwards. The
    // lambda reads the world by reference during that time; the world is declared before the
    // server and so outlives it.
    server.run([&](gametest::GameTestServer& s) {
        gametest::enterGame(s);
        // The map is centred on the local player's tile. It is sent apart from the login answer,
        // which is why the prelude waits for the monster to be known before it calls onScreen.
        s.send({world.mapDescription({100, 100, 7})});
    });

    // A nil from rawget shows that Monster itself has no such function, so the answer must come
    // from a base class. For the vocation, the value 9 is stored through Creature on both players:
    // the local player still answers 0 from its own member and gives 9 only when asked through
    // Creature, whereas the other player gives 9 directly.
    clientrun::runLuaChecks(clientrun::withValue(screenScript(R"lua(
function onScreen(map)
  local player = g_game.getLocalPlayer()
  local other, monster = g_map.getCreatureById(@OTHER@), g_map.getCreatureById(@MONSTER@)
  eq('classes', {player:getClassName(), other:getClassName(), monster:getClassName()},
    {'LocalPlayer', 'Player', 'Monster'})
  eq('a Monster answers getName and getPosition through its bases',
    {rawget(Monster, 'getName'), rawget(Monster, 'getPosition'), monster:getName(), monster:getPosition()},
    {nil, nil, 'Rat', {x = 102, y = 100, z = 7}})
  Creature.setVocation(player, 9)
  Creature.setVocation(other, 9)
  eq('the local player reports its own vocation', {player:getVocation(), Creature.getVocation(player)}, {0, 9})
  eq('another player answers the creature vocation', other:getVocation(), 9)
  eq('online: not logging', g_game.isLogging(), false)
  check('online: messages counted', g_game.getRecivedPacketsCount() > 0, g_game.getRecivedPacketsCount())
end
)lua",
                                                              server.port()),
                                                 "@OTHER@", std::to_string(kOtherPlayerId)),
                            screenFiles());
    // The client has ended by now, but the server's side may still be closing down, so this waits
    // up to 30 seconds for it. The failure text is read afterwards, when the server can no longer
    // add to it.
    EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, std::chrono::seconds(30)));
    EXPECT_EQ(server.failure(), "");
}

// On screen: an image effect registered in g_attachedEffects and attached to a tile shows at
// its offset and is gone after its duration; a widget attached to a creature follows it one
// tile east; effects the server sends are drawn with the alpha of their source kind.
TEST(LuaApiClient, AttachmentsAndEffectAlphasOnScreen)
{
    REQUIRE_DISPLAY();
    const gametest::Profile p{1100, 1203, {1, 18, 132}};
    const gametest::WorldModel world = screenWorld(p);
    gametest::GameTestServer server(p);
    server.timeout = std::chrono::seconds(120);
    // The server follows the script step by step: it sends the map, then waits for a spoken line
    // before each further action. Both waits look for the same message type and do not compare the
    // words, so only their order links "move" to the step and "effects" to the magic effects. The
    // script must talk in that order.
    server.run([&](gametest::GameTestServer& s) {
        gametest::enterGame(s);
        s.send({world.mapDescription({100, 100, 7})});
        s.expect(0x96); // "move"
        // The spoken line follows the move in one send. Once the script has heard "moved", the
        // monster's new position is already set, though its walk may still be running; the script
        // waits for that separately.
        s.send({moveCreature(kMonsterId, {103, 100, 7}), say(p, "moved")});
        s.expect(0x96); // "effects"
        // The effects lie on every second tile of row 103, so each has bare ground beside it and
        // its colour can be read on its own.
        s.send({magicEffect({96, 103, 7}, 1, 0), magicEffect({98, 103, 7}, 1, 1), magicEffect({100, 103, 7}, 1, 2),
                magicEffect({102, 103, 7}, 1, 5), say(p, "sent")});
    });

    // The test holds the working directory itself, because the screenshots are read from it after
    // the client has ended.
    const clientrun::WorkDir work;
    // The script sets up the user directory first, as the pictures are written there, and sets the
    // two alphas and registers the image before the login. Three pictures follow: the first with
    // the image effect and the tag in place, the second after the step and after the effect's
    // 20000 ms are over, the third with the magic effects. Clock checks on the first and third
    // make a slow machine fail with a clear message rather than with a wrong colour. The printed
    // RECT lines carry the screen positions over to the C++ checks.
    const std::string output = clientrun::runLuaChecksIn(work,
                                                         screenScript(R"lua(
g_resources.setupUserWriteDir(g_app.getCompactName())
g_client.setOwnSpellEffectAlpha(0.25)
g_client.setEffectAlpha(0.5)
check('image effect registered', g_attachedEffects.registerByImage(1, 'mark', '/images/mark', false) ~= nil)

function onScreen(map)
  local marked = {x = 96, y = 97, z = 7}
  local mark = g_attachedEffects.getById(1)
  mark:setOffset(-8, -8)
  mark:setDuration(20000)
  g_map.getTile(marked):attachEffect(mark)
  local attachedAt = g_clock.millis()
  local monster = g_map.getCreatureById(@MONSTER@)
  local tag = UIWidget.create()
  tag:setSize({width = 10, height = 6})
  tag:setBackgroundColor('#ffff00')
  monster:attachWidget(tag)
  eq('the tag sits in the map panel', tag:getParent() == map, true)

  local function placed(pos)
    local r = map:getTileRect(pos)
    return tag:getX() == r.x + 16 and tag:getY() == r.y - 2
  end
  check('the tag is placed over the monster', waitFor(function() return placed(monster:getPosition()) end, 30000),
    string.format('%d,%d', tag:getX(), tag:getY()))
  local drawn = shot('attached.png')
  check('the attached picture is drawn before the effect ends', drawn and drawn < attachedAt + 20000,
    drawn and drawn - attachedAt)
  printRect('marked', map:getTileRect(marked))
  printRect('tag', tag:getRect())
  check('the effect is still attached', #g_map.getTile(marked):getAttachedEffects() == 1)

  local before = tag:getRect()
  g_game.talk('move')
  check('the server moved the monster', heard.wait('moved'))
  eq('one tile east', monster:getPosition(), {x = 103, y = 100, z = 7})
  check('the tag follows the step', waitFor(function()
    return not monster:isWalking() and placed(monster:getPosition()) end, 30000),
    string.format('%d,%d', tag:getX(), tag:getY()))
  eq('the tag moved 32 pixels east', {tag:getX() - before.x, tag:getY() - before.y}, {32, 0})

  check('the effect leaves after its duration', waitFor(function()
    return #g_map.getTile(marked):getAttachedEffects() == 0 end, 40000))
  shot('expired.png')
  printRect('moved', tag:getRect())

  local askedAt = g_clock.millis()
  g_game.talk('effects')
  check('the server sent the effects', heard.wait('sent'))
  -- The effects start once they arrive, after the request, and last 255 x 75 ms.
  drawn = shot('effects.png')
  check('the effects picture is drawn before they end', drawn and drawn < askedAt + 19000, drawn and drawn - askedAt)
  for _, c in ipairs({{'kind0', 96}, {'kind1', 98}, {'kind2', 100}, {'kind5', 102}}) do
    printRect(c[1], map:getTileRect({x = c[2], y = 103, z = 7}))
  end
end
)lua",
                                                                      server.port()),
                                                         screenFiles());

    using clientrun::printedRect;
    const clientrun::Screenshot attached(work.userDir() / "attached.png"), expired(work.userDir() / "expired.png"),
        effects(work.userDir() / "effects.png");
    // The checks below read pixels, so a picture that is missing or broken has to stop the test
    // here. The client's output goes with the failure, since it tells which step of the script was
    // reached.
    ASSERT_TRUE(attached.valid() && expired.valid() && effects.valid()) << output;
    const std::array<int, 3> green{0, 255, 0}, magenta{255, 0, 255}, yellow{255, 255, 0};

    // The 16 x 16 image moved by its offset (-8, -8) covers (8, 8)-(23, 23) of its tile.
    const clientrun::PrintedRect marked = printedRect(output, "marked");
    // The probes are offsets in screen pixels. They fit only when a tile is drawn at its full 32
    // pixels, without scaling.
    ASSERT_EQ(marked.width, 32) << output;
    // A negative offset moves the image right and down: its first pixel goes from 0 to 8 and its
    // last from 15 to 23. The corner probes (8, 8) and (23, 23) must be magenta and (7, 16), one
    // pixel left of the image, must be green, so a shift by a single pixel to the right or down is
    // noticed. In the second picture every probe must be ground again.
    const struct
    {
        int dx, dy;
        std::array<int, 3> attached, expired;
    } probes[] = {
        {8, 8, magenta, green}, {23, 23, magenta, green}, {16, 16, magenta, green},
        {4, 4, green, green},   {26, 26, green, green},   {7, 16, green, green},
    };
    for (const auto& probe : probes) {
        EXPECT_EQ(attached.at(marked.offset(probe.dx, probe.dy)), probe.attached) << probe.dx << "," << probe.dy;
        // The same rectangle serves for both pictures because the map follows the local player,
        // who never moves in this test.
        EXPECT_EQ(expired.at(marked.offset(probe.dx, probe.dy)), probe.expired) << probe.dx << "," << probe.dy;
    }

    // The tag drawn over the monster, then one tile east of there.
    const clientrun::PrintedRect tag = printedRect(output, "tag"), moved = printedRect(output, "moved");
    EXPECT_EQ(moved.x, tag.x + 32);
    EXPECT_EQ(attached.at(tag.centre()), yellow);
    EXPECT_EQ(expired.at(moved.centre()), yellow);
    // The tag is 10 pixels wide and has moved by 32, so its old centre lies well outside its new
    // place. The check asks only that the yellow is gone, not what is seen there instead.
    EXPECT_NE(expired.at(tag.centre()), yellow);

    // Red over green: kind 0 at the effect alpha 0.5, kind 1 at its own 0.25, kinds 2 and 5 whole.
    const struct
    {
        const char* name;
        double alpha;
    } kinds[] = {{"kind0", 0.5}, {"kind1", 0.25}, {"kind2", 1.0}, {"kind5", 1.0}};
    // Drawing red (255, 0, 0) with alpha a over green (0, 255, 0) gives 255a red and 255(1 - a)
    // green. Kind 1 at 0.25 should thus be near 63.75 and 191.25, and kind 0 at 0.5 near 127.5 for
    // both. The tolerance of 2 allows for rounding. Neither colour has any blue, so that channel
    // must be exactly 0.
    for (const auto& kind : kinds) {
        // The effect's sprite is one solid colour over the whole 32 x 32 tile, so the centre pixel
        // speaks for all of it.
        const std::array<int, 3> got = effects.at(printedRect(output, kind.name).centre());
        EXPECT_NEAR(got[0], 255 * kind.alpha, 2) << kind.name;
        EXPECT_NEAR(got[1], 255 * (1 - kind.alpha), 2) << kind.name;
        EXPECT_EQ(got[2], 0) << kind.name;
    }

    // Reaching the end also proves that the server got both spoken lines it waited for.
    EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, std::chrono::seconds(30)));
    EXPECT_EQ(server.failure(), "");
}

} // namespace
