// The map widget as scripts see it in the real client: its zoom and limits, the visible
// dimension it asks of its map view, the map area it fits into its padding rectangle (read
// back from a screenshot of its frame), the globals that reach the game map panel, and wrong
// calls that must be refused or logged without harm.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <utility>
#include <vector>
#include <string>

#include "clientrun.h"
#include "support/game_testserver.h"
#include "support/sprite_writer.h"
#include "support/thingtype_writer.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified

// The expected dimensions fit one rule: the zoom is the visible height, the width is that height
// times the aspect ratio with its fraction cut off, and an even result goes up by one. At 15/11,
// zoom 10 gives 13.6, so 13, by 10, so 11; zoom 3 gives 4.09, so 4 and then 5, by 3. Zoom 513 asks
// for far more than the limit allows, so the view stays at 15 x 11.
TEST(LuaApiUIMap, ZoomLimitsAndVisibleDimension)
{
    REQUIRE_DISPLAY();
    const clientrun::WorkDir work;
    // setZoom clamps and stores but returns false and raises no event, while zoomIn and zoomOut
    // move by up to two, stop at the limit, and return true and raise onZoomChange only if the
    // zoom moved. The handler looks up the variable events at each call, so assigning it a fresh
    // table drops the earlier records. Each block that changes the limits or the ratio puts them
    // back, because the expectations after it are worked out from 3, 513 and 15/11.
    clientrun::runAsyncChecksIn(work, R"lua(
local names = {'create', 'drawSelf', 'movePixels', 'setZoom', 'zoomIn', 'zoomOut', 'followCreature',
  'setCameraPosition', 'setMaxZoomIn', 'setMaxZoomOut', 'lockVisibleFloor', 'unlockVisibleFloor',
  'setVisibleDimension', 'setFloorViewMode', 'setDrawNames', 'setDrawHealthBars', 'setDrawLights',
  'setLimitVisibleDimension', 'setDrawManaBar', 'setKeepAspectRatio', 'setShader', 'getShader', 'getNextShader',
  'isSwitchingShader', 'setMinimumAmbientLight', 'setShadowFloorIntensity', 'setLimitVisibleRange',
  'setDrawViewportEdge', 'isDrawingNames', 'isDrawingHealthBars', 'isDrawingLights', 'isLimitedVisibleDimension',
  'isDrawingManaBar', 'isLimitVisibleRangeEnabled', 'isKeepAspectRatioEnabled', 'isInRange', 'getVisibleDimension',
  'getFloorViewMode', 'getFollowingCreature', 'getCameraPosition', 'getTilePoint', 'getTileRect', 'getPosition',
  'getTile', 'getMaxZoomIn', 'getMaxZoomOut', 'getZoom', 'getMinimumAmbientLight', 'getSpectators',
  'getSightSpectators', 'setCrosshairTexture', 'setDrawHighlightTarget', 'setCursorAnimations',
  'setAntiAliasingMode', 'setFloorFading', 'clearTiles', 'setDrawHarmony'}
for _, name in ipairs(names) do check('UIMap.' .. name, rawget(UIMap, name) ~= nil) end
check('the viewport-edge query is a global, not a member', rawget(UIMap, 'isDrawingViewportEdge') == nil and
  type(isDrawingViewportEdge) == 'function' and type(setDrawViewportEdge) == 'function')

local map = UIMap.create()
check('a widget', map:getClassName() == 'UIMap' and map.setRect ~= nil)
eq('limits', {map:getMaxZoomIn(), map:getMaxZoomOut()}, {3, 513})
eq('first zoom', map:getZoom(), 11)
eq('first dimension', map:getVisibleDimension(), {width = 15, height = 11})
eq('keeps the aspect ratio', map:isKeepAspectRatioEnabled(), true)
eq('no range limit', map:isLimitVisibleRangeEnabled(), false)
eq('dimension limited', map:isLimitedVisibleDimension(), true)

local events = {}
map.onZoomChange = function(self, zoom, old) events[#events + 1] = {zoom, old} end
-- zoom, expected zoom, expected dimension (15 x 11 stays where the wider view is beyond the aware range)
local cases = {
  {1000, 513, {width = 15, height = 11}},
  {0, 3, {width = 5, height = 3}},
  {10, 10, {width = 13, height = 11}},
  {-7, 3, {width = 5, height = 3}},
  {2 ^ 40, 3, {width = 5, height = 3}},   -- reduced to 32 bits: 0
  {1e300, 3, {width = 5, height = 3}},
  {0 / 0, 3, {width = 5, height = 3}},
  {7, 7, {width = 9, height = 7}},
  {10, 10, {width = 13, height = 11}},
}
for _, c in ipairs(cases) do
  eq('setZoom ' .. tostring(c[1]) .. ' result', map:setZoom(c[1]), false)
  eq('setZoom ' .. tostring(c[1]), {map:getZoom(), map:getVisibleDimension()}, {c[2], c[3]})
end
eq('setZoom raises nothing', #events, 0)

eq('zoomIn', map:zoomIn(), true)
eq('zoomIn by two', {map:getZoom(), map:getVisibleDimension()}, {8, {width = 11, height = 9}})
eq('onZoomChange', events, {{8, 10}})

map:setZoom(4)
events = {}
eq('zoomIn to the limit', {map:zoomIn(), map:getZoom()}, {true, 3})
eq('zoomIn at the limit', {map:zoomIn(), map:getZoom()}, {false, 3})
map:setZoom(512)
eq('zoomOut to the limit', {map:zoomOut(), map:getZoom()}, {true, 513})
eq('zoomOut at the limit', {map:zoomOut(), map:getZoom()}, {false, 513})
eq('events by one step', events, {{3, 4}, {513, 512}})

-- The limits are only stored.
map:setZoom(11)
map:setMaxZoomIn(13)
map:setMaxZoomOut(20)
eq('limits stored, zoom kept', {map:getMaxZoomIn(), map:getMaxZoomOut(), map:getZoom()}, {13, 20, 11})
eq('zoomIn below the lower limit', map:zoomIn(), false)
eq('zoomOut above a raised lower limit', {map:zoomOut(), map:getZoom()}, {true, 13})
map:setMaxZoomIn(3)
map:setMaxZoomOut(513)

-- A dimension of the caller's: the map view takes it, and the aspect ratio follows it.
map:setZoom(11)
map:setVisibleDimension({width = 9, height = 11})
eq('setVisibleDimension', map:getVisibleDimension(), {width = 9, height = 11})
map:setZoom(11)
eq('the zoom keeps the new ratio', map:getVisibleDimension(), {width = 9, height = 11})
map:setVisibleDimension({width = 14, height = 11})
eq('an even width is refused', map:getVisibleDimension(), {width = 9, height = 11})
map:setVisibleDimension({width = 0, height = 0})
map:setVisibleDimension({width = 7, height = -1})
map:setVisibleDimension({width = 2 ^ 31 - 1, height = 1})
eq('broken sizes are refused', map:getVisibleDimension(), {width = 9, height = 11})
map:setZoom(11)
eq('a width beyond every range is refused', map:getVisibleDimension(), {width = 9, height = 11})
map:setVisibleDimension({width = 15, height = 11})
map:setZoom(11)
eq('the ratio back', map:getVisibleDimension(), {width = 15, height = 11})

-- Limits off: wide zooms reach the map view, which refuses what it cannot draw.
map:setLimitVisibleDimension(false)
eq('limit off', map:isLimitedVisibleDimension(), false)
map:setZoom(21)
eq('beyond the aware range', map:getVisibleDimension(), {width = 29, height = 21})
map:setMaxZoomIn(0)
map:setMaxZoomOut(65535)
map:setZoom(0)
eq('a zoom of 0 asks for 1 x 1, which is refused', map:getVisibleDimension(), {width = 29, height = 21})
map:setZoom(65535)
check('the widest zoom is refused or scaled down, not a crash', map:getVisibleDimension().height ~= 0)
eq('zoomOut at 65535', map:zoomOut(), false)
map:setZoom(1)
eq('zoomIn from 1 to 0', map:zoomIn(), true)
eq('zoomIn at 0', map:zoomIn(), false)

-- The viewport edge: the map view forgets its dimension so the same one is applied again.
map:setMaxZoomIn(3)
map:setMaxZoomOut(513)
map:setZoom(11)
map:setDrawViewportEdge(true)
eq('dimension applied again', map:getVisibleDimension(), {width = 15, height = 11})
map:setDrawViewportEdge(false)

-- Lights come from the style.
local styled = g_ui.loadUIFromString("UIMap\n  draw-lights: false\n", g_ui.getRootWidget())
eq('draw-lights from the style', styled and styled:isDrawingLights(), false)
styled:setDrawLights(true)
eq('setDrawLights', styled:isDrawingLights(), true)
styled:destroy()
map:destroy()
finish()
)lua");
}

// Padding rectangle 802 x 402 at (10, 10) inside a white parent, zoom 11, aspect ratio 15/11:
// the map area is 545 x 400 (the width that fills the height), centred, with its one-pixel
// black frame drawn at (137, 10)-(683, 411) and the area itself cut out of the interface.
TEST(LuaApiUIMap, MapAreaFitsThePaddingRect)
{
    REQUIRE_DISPLAY();
    // Must outlive the client's run: the screenshot is read back from its user directory after the
    // script has ended.
    const clientrun::WorkDir work;
    // The picture is taken before the white parent is destroyed, as the pixel checks below need
    // both widgets in it. In the second part a 602 x 302 widget loses one pixel on each side,
    // which leaves 600 x 300, a ratio of 2: zoom 11 gives 22 and so 23 wide, zoom 5 gives 10 and
    // so 11 wide. The first width needs a wait, since the ratio is taken from the area some time
    // after setRect; the later zoom uses the known ratio at once.
    clientrun::runAsyncChecksIn(work, R"lua(
local root = g_ui.getRootWidget()
local size = g_window.getSize()
if size.width < 900 or size.height < 500 then g_window.resize({width = 1000, height = 600}) end
local back = UIWidget.create()
root:addChild(back)
back:setBackgroundColor('#ffffff')
back:setRect({x = 0, y = 0, width = 900, height = 500})
local fitted = UIMap.create()
back:addChild(fitted)
fitted:setRect({x = 10, y = 10, width = 802, height = 402})

run(function()
  -- The window's new size comes from the X server some time later, and the interface's frame
  -- buffer is made anew for it: the picture is taken once the interface has that size.
  check('the window is large enough', waitFor(function()
    return root:getWidth() >= 900 and root:getHeight() >= 500 end, 30000), sizetostring(root:getSize()))
  drawnShot('fitted.png')
  back:destroy()

  -- Aspect ratio and limits off: the visible width follows the shape of a 600 x 300 map area.
  local free = UIMap.create()
  root:addChild(free)
  free:setKeepAspectRatio(false)
  free:setLimitVisibleDimension(false)
  free:setRect({x = 0, y = 0, width = 602, height = 302})
  check('the free map follows its area', waitFor(function()
    return free:getVisibleDimension().width == 23 end, 5000), sizetostring(free:getVisibleDimension()))
  eq('600 x 300 at zoom 11', free:getVisibleDimension(), {width = 23, height = 11})
  free:setZoom(5)
  eq('600 x 300 at zoom 5', free:getVisibleDimension(), {width = 11, height = 5})
end)
)lua");

    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = clientrun::decodeRgbaPng(clientrun::readFile(work.userDir() / "fitted.png"),
                                                                 width, height);
    // These three assertions end the test before any pixel is looked up, because the lookup below
    // checks no bounds. The farthest probes are at x = 800 and y = 412, inside the 900 x 500 asked
    // for here.
    ASSERT_EQ(pixels.size(), size_t(width) * height * 4);
    ASSERT_GE(width, 900u);
    ASSERT_GE(height, 500u);
    // Rows follow each other without gaps, four bytes a pixel. In a picture 1000 wide, (137, 210)
    // starts at byte (210 * 1000 + 137) * 4 = 840548. Alpha is left out of the result, so the
    // comparisons are on red, green and blue alone.
    const auto at = [&](int x, int y) {
        const size_t i = (size_t(y) * width + size_t(x)) * 4;
        return std::array<int, 3>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    const std::array<int, 3> white{255, 255, 255}, black{0, 0, 0};
    struct Probe
    {
        int x, y;
        std::array<int, 3> want;
        const char* what;
    };
    // The frame probes come in pairs, one pixel on the line and its neighbour outside. The padding
    // rectangle without its border is 800 x 400 from (11, 11); 400 * 15 / 11 is 545 wide, and half
    // of the 255 left over, 127, puts the area at x = 138 to 682. The frame therefore stands at
    // 137 and 683, and at 10 and 411 vertically. The last two probes lie in the widget but beside
    // the map, where the parent has to show.
    const Probe probes[] = {
        {136, 210, white, "left of the frame"},
        {137, 210, black, "left frame"},
        {683, 210, black, "right frame"},
        {684, 210, white, "right of the frame"},
        {410, 9, white, "above the widget"},
        {410, 10, black, "top frame"},
        {410, 411, black, "bottom frame"},
        {410, 412, white, "below the widget"},
        {20, 210, white, "the widget beside the map"},
        {800, 210, white, "the widget beside the map"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run shows which sides of the frame are
    // off.
    for (const Probe& p : probes)
        EXPECT_EQ(at(p.x, p.y), p.want) << p.what << " at (" << p.x << ", " << p.y << ")";
    // The map area itself is cut out of the interface: the white parent does not show there.
    const std::array<std::pair<int, int>, 3> inside{{{138, 11}, {410, 210}, {682, 410}}};
    // The points are the area's first pixel, its middle and its last pixel. Only white is ruled
    // out: no world is loaded here, so the test leaves open which colour the map itself puts
    // there.
    for (const auto& [x, y] : inside)
        EXPECT_NE(at(x, y), white) << "inside the map area at (" << x << ", " << y << ")";
}

// A call on nil gives the script an empty value of the return type and a log line, not a Lua
// error, so the script carries on after it.
TEST(LuaApiUIMap, NilObjectAndViewportEdgeWithoutPanel)
{
    REQUIRE_DISPLAY();
    // The edge setter is called before any map widget exists, so it finds no panel to change and
    // the query stays false. The widget made afterwards is never added to the root nor given a
    // rectangle, which is why positions turn into empty rectangles and points into nil.
    const std::string output = clientrun::runLuaChecks(R"lua(
eq('getTileRect on nil', UIMap.getTileRect(nil, {x = 100, y = 100, z = 7}), {x = 0, y = 0, width = 0, height = 0})
eq('no panel: not drawing the edge', isDrawingViewportEdge(), false)
setDrawViewportEdge(true)
eq('no panel: setDrawViewportEdge does nothing', isDrawingViewportEdge(), false)
local map = UIMap.create()
eq('getTileRect off the view', map:getTileRect({x = 100, y = 100, z = 7}), {x = 0, y = 0, width = 0, height = 0})
eq('getTilePoint off the view', map:getTilePoint({x = 100, y = 100, z = 7}), {x = 0, y = 0})
eq('getTileRect of an invalid position', map:getTileRect({x = 65535, y = 65535, z = 255}),
  {x = 0, y = 0, width = 0, height = 0})
eq('getPosition outside the drawn map', map:getPosition({x = 5, y = 5}), nil)
eq('getTile outside the drawn map', map:getTile({x = 5, y = 5}), nil)
finish()
)lua");
    // Exactly one, because the script passes nil as the object once, in its first check. A second
    // line would mean that another call had lost its object.
    EXPECT_EQ(clientrun::countOf(output, "member function call skipped because the passed object is nil"), 1u)
        << output;
}

// Every member with hostile arguments, on a map widget, on nil and on objects of other kinds.
TEST(LuaApiUIMap, WrongCallsAreRefused)
{
    REQUIRE_DISPLAY();
    // There are 18 argument lists and 5 objects, so each member is called 90 times, and more than
    // 1000 calls takes at least 12 members. Lua errors are counted but accepted; what matters is
    // that control comes back and the widget still has a usable zoom and size. destroy is left out
    // because the map must survive to the last check. The object list holds false and not nil, at
    // which ipairs would stop.
    clientrun::runLuaChecks(R"lua(
local hostile = { {}, {nil}, {1}, {-1}, {'x'}, {{}}, {true}, {1e300}, {-1e300}, {0/0}, {2^31}, {2^53, -2^53},
  {{width = 2^31 - 1, height = 2^31 - 1}}, {{width = -2^31, height = 3}}, {{x = 2^40, y = -2^40, z = 300}},
  {'', 1e300, -1e300}, {'no shader', 0/0, 1/0}, {string.rep('a', 70000)} }
local map = UIMap.create()
g_ui.getRootWidget():addChild(map)
map:setRect({x = 0, y = 0, width = 300, height = 200})
local calls, failed = 0, 0
for name, f in pairs(UIMap) do
  if type(f) == 'function' and name ~= 'create' and name ~= 'destroy' then
    for _, args in ipairs(hostile) do
      for _, self in ipairs({map, false, 5, {}, UIWidget.create()}) do
        calls = calls + 1
        if not pcall(f, self, unpack(args, 1, 4)) then failed = failed + 1 end
      end
    end
  end
end
check('every call returned to the script', calls > 1000, calls .. ' calls, ' .. failed .. ' errors')
check('the widget still answers', map:getZoom() >= 0 and map:getVisibleDimension().width > 0, tostring(map:getZoom()) .. ' ' .. tostring(map:getVisibleDimension().width) .. 'x' .. tostring(map:getVisibleDimension().height))
map:destroy()
finish()
)lua");
}

// Thing types for the shown map: a green ground (100), a red item (101) and a creature outfit,
// each drawn from its own solid 32 x 32 sprite of the sprite file written beside it.
std::vector<std::pair<std::string, std::string>> shownWorldFiles()
{
    thingfile::File file;
    thingfile::Record ground;
    ground.attributes = thingfile::Bytes().u8(0).u16(150);
    // Sprite numbers start at 1 and follow the order in which the colours are pushed below.
    ground.groups[0].sprites = {1};
    thingfile::Record item;
    item.groups[0].sprites = {2};
    // The order sets the ids the scripts use: the first record becomes item 100, the second item
    // 101.
    file.items = {ground, item};
    thingfile::Record outfit;
    outfit.groups[0].patternX = 4; // the four directions
    // One entry for each of the four patterns declared above; all name the same sprite, so the
    // creature looks the same whichever way it faces.
    outfit.groups[0].sprites = {3, 3, 3, 3};
    file.creatures = {outfit};
    thingfile::Layout layout;
    // Has to agree with the version the scripts set before they load the files, 1100.
    layout.version = 1100;
    // The width of sprite numbers here and of the sprite count below are set together, both to 32
    // bits; change one only with the other.
    layout.u32Sprites = true;
    layout.animations = false;

    spritefile::SprSpec sprites;
    sprites.u32Count = true;
    // The order is what gives sprite 1 green, 2 red and 3 blue. The pixel checks compare with
    // these exact values, so a new shade here needs new expectations in both tests below.
    const std::array<std::array<uint8_t, 3>, 3> colours{{{0, 255, 0}, {255, 0, 0}, {0, 0, 255}}};
    for (const auto& [r, g, b] : colours)
        sprites.sprites.push_back({spritefile::solid(32, r, g, b), std::nullopt});
    // The names are part of the contract with the scripts, which load '/world' as thing types and
    // as sprites.
    return {{"world.dat", thingfile::writeFile(file, layout)}, {"world.spr", spritefile::writeSpr(sprites)}};
}

using clientrun::printedRect;
using TileRect = clientrun::PrintedRect;

// The real client logged in at the scripted server shows floor 7 around a creature (its outfit
// and its health bar drawn) through a 482 x 354 "gameMapPanel" that follows it: ground green, the red item red, the bare tile in the
// sea-floor colour, the frame around the map black; one step east moves the item 32 pixels
// left; lights on at a minimum ambient light of 0.5 halve the ground's green.
TEST(LuaApiUIMap, TheGameMapPanelShowsTheWorld)
{
    REQUIRE_DISPLAY();
    // Made and started before the client, since its port is written into the script in place of
    // @PORT@.
    gametest::GameTestServer server({1100, 1100, {1}});
    // Longer than the script's own waits, which add up to at most 60 seconds besides the
    // screenshots.
    server.timeout = std::chrono::seconds(120);
    server.run(gametest::enterGame);

    const clientrun::WorkDir work;
    // The files must be in place before the client starts: the script loads them in its first
    // lines, ahead of the login.
    for (const auto& [name, bytes] : shownWorldFiles())
        work.write(name, bytes);
    // The handlers are set before loginWorld, the script's last statement, and the world is built
    // in onGameStart. A panel of 482 x 354 leaves 480 x 352 inside its frame, which is 15 x 11
    // tiles of 32 pixels, so the view reaches 7 tiles sideways from the centre: x = 1002 is in
    // range and x = 1008 is not. The ground runs from -9 to 10, so the view is still filled after
    // the step east. onConnectionError calls finish so that a failed login ends the run.
    const std::string output =
        clientrun::runAsyncChecksIn(work, clientrun::withValue(R"lua(
g_gameConfig.setLastSupportedVersion(1600)
g_game.setClientVersion(1100)
g_game.setProtocolVersion(1100)
g_game.enableFeature(1)
g_game.enableFeature(18)
check('thing types', g_things.loadDat('/world'))
check('sprites', g_sprites.loadSpr('/world'))

local size = g_window.getSize()
if size.width < 800 or size.height < 600 then g_window.resize({width = 1000, height = 700}) end
local centre = {x = 1000, y = 1000, z = 7}
local item = {x = 1002, y = 1000, z = 7}
local ground = {x = 998, y = 999, z = 7}
local bare = {x = 997, y = 1002, z = 7}
local function printRect(name, pos, map)
  local r = map:getTileRect(pos)
  print(string.format('RECT %s %d %d %d %d', name, r.x, r.y, r.width, r.height))
  return r
end

function g_game.onGameStart()
  g_map.setCentralPosition(centre)
  for dx = -9, 10 do
    for dy = -7, 8 do
      local p = {x = centre.x + dx, y = centre.y + dy, z = 7}
      if p.x ~= bare.x or p.y ~= bare.y then g_map.addThing(Item.create(100), p, -1) end
    end
  end
  g_map.addThing(Item.create(101), item, -1)
  local creature = Creature.create()
  creature:setOutfit({type = 1})
  eq('the creature wears look type 1', creature:getOutfit().type, 1)
  g_map.addThing(creature, centre, -1)

  local map = UIMap.create()
  map:setId('gameMapPanel')
  g_ui.getRootWidget():addChild(map)
  map:setRect({x = 100, y = 100, width = 482, height = 354})
  map:setDrawLights(false)
  map:setDrawHealthBars(true)
  map:followCreature(creature)
  eq('following', map:getFollowingCreature() == creature, true)

  run(function()
    check('the panel is drawn', waitFor(function() return map:getTileRect(item).width > 0 end, 20000))
    -- The window's new size comes from the X server some time later, and the interface's frame
    -- buffer is made anew for it: the pictures are taken once the interface has that size.
    local root = g_ui.getRootWidget()
    check('the window is large enough', waitFor(function()
      return root:getWidth() >= 800 and root:getHeight() >= 600 end, 30000), sizetostring(root:getSize()))
    eq('camera', map:getCameraPosition(), centre)
    eq('tile rect size', {map:getTileRect(item).width, map:getTileRect(item).height}, {32, 32})
    eq('in range', {map:isInRange(item), map:isInRange({x = 1008, y = 1000, z = 7})}, {true, false})
    -- The panel's first picture reaches the screen frames after the model has it: the map's
    -- frame buffer is made on the main thread once the panel has its size, and only a later fill
    -- is replayed into it. A second's sleep before the picture was not enough on a loaded machine
    -- running a ThreadSanitizer build (the picture showed the empty buffer without a tile):
    -- drawnShot waits for a frame drawn after the change instead, here and below.
    drawnShot('first.png')
    local itemRect = printRect('item', item, map)
    eq('getPosition of the item rect', map:getPosition({x = itemRect.x + 16, y = itemRect.y + 16}), item)
    local clicked = map:getTile({x = itemRect.x + 16, y = itemRect.y + 16})
    eq('getTile there', clicked and clicked:getPosition(), item)
    eq('getPosition outside the map area', map:getPosition({x = 99, y = 200}), nil)
    printRect('ground', ground, map)
    printRect('bare', bare, map)
    printRect('creature', centre, map)

    g_map.removeThing(creature)
    g_map.addThing(creature, {x = centre.x + 1, y = centre.y, z = 7}, -1)
    check('the view follows the step', waitFor(function() return map:getTileRect(item).x == itemRect.x - 32 end, 10000))
    drawnShot('moved.png')
    printRect('moveditem', item, map)

    map:setDrawLights(true)
    map:setMinimumAmbientLight(0.5)
    eq('minimum ambient light', map:getMinimumAmbientLight(), 0.5)
    drawnShot('lit.png')
    printRect('litground', ground, map)

    eq('the panel draws no edge', isDrawingViewportEdge(), false)
    setDrawViewportEdge(true)
    eq('setDrawViewportEdge reaches the panel', {isDrawingViewportEdge(), map:getVisibleDimension()},
      {true, {width = 15, height = 11}})
    setDrawViewportEdge(false)
    eq('and back', isDrawingViewportEdge(), false)
    g_game.forceLogout()
  end)
end
function g_game.onConnectionError(text, code)
  check('no connection error', false, text)
  finish()
end
g_game.loginWorld('12345', 'secret', 'Velm', '127.0.0.1', @PORT@, 'Aya', 'tok', 'sess', '')
)lua",
                                                               "@PORT@", std::to_string(server.port())));

    // EXPECT and not ASSERT, because a googletest ASSERT can only be used in a function that
    // returns void, and this lambda returns the picture.
    const auto load = [&](const char* name) {
        clientrun::Screenshot shot(work.userDir() / name);
        EXPECT_TRUE(shot.valid()) << name;
        return shot;
    };
    const clientrun::Screenshot first = load("first.png"), moved = load("moved.png"), lit = load("lit.png");
    // The rectangles come from the RECT lines the script prints, so the names here must match
    // those given to printRect. Each was printed next to the picture it belongs to: the item has
    // one rectangle before the step and another after it.
    const TileRect item = printedRect(output, "item"), ground = printedRect(output, "ground"),
                   bare = printedRect(output, "bare"), movedItem = printedRect(output, "moveditem"),
                   litGround = printedRect(output, "litground");
    // An empty rectangle would send the pixel checks below to meaningless places, so the test
    // stops here and shows the client's output.
    ASSERT_GT(item.width, 0) << output;

    const std::array<int, 3> red{255, 0, 0}, green{0, 255, 0}, sea{39, 76, 165}, black{0, 0, 0};
    EXPECT_EQ(first.at(item.centre()), red);
    EXPECT_EQ(first.at(ground.centre()), green);
    EXPECT_EQ(first.at(bare.centre()), sea);
    // The map area is 480 x 352 at (101, 101): its frame and what lies beyond are black.
    EXPECT_EQ(first.at({100, 276}), black);
    // The area starts at 101 and is 480 wide, so 580 is its last column and 581 the first one
    // beyond. Row 276 runs through the middle row of tiles, whose outer tiles are plain ground.
    EXPECT_EQ(first.at({581, 276}), black);
    EXPECT_EQ(first.at({101, 276}), green);
    EXPECT_EQ(first.at({580, 276}), green);

    // The creature: its blue outfit on its tile and, above it, a new creature's health (101)
    // filling the whole 29 pixels of its bar in the information colour (white until the
    // server sends a health), between black ends.
    const TileRect creature = printedRect(output, "creature");
    EXPECT_EQ(first.at(creature.centre()), (std::array<int, 3>{0, 0, 255}));
    const std::array<int, 3> healthy{255, 255, 255};
    // The bar is searched for, not expected at a fixed place: from 24 pixels above the tile down
    // to its lower edge, and 16 pixels to either side.
    int longest = 0, rowOfLongest = -1, startOfLongest = -1;
    for (int y = creature.y - 24; y < creature.y + creature.height; ++y) {
        // Starts anew in each row, so white at the end of one row cannot join white at the start
        // of the next.
        int run = 0;
        for (int x = creature.x - 16; x < creature.x + creature.width + 16; ++x) {
            run = first.at({x, y}) == healthy ? run + 1 : 0;
            // Strictly greater keeps the first row that has the longest run, as the bar may be
            // several rows high. The start is counted back from the current pixel: a run of 29
            // that ends at x = 340 began at 340 - 29 + 1 = 312.
            if (run > longest)
                longest = run, rowOfLongest = y, startOfLongest = x - run + 1;
        }
    }
    EXPECT_EQ(longest, 29);
    // The pixels just before and just after the run. Together with the length they show that the
    // bar is full: an unfilled part would put another colour or a shorter run here.
    EXPECT_EQ(first.at({startOfLongest - 1, rowOfLongest}), black);
    EXPECT_EQ(first.at({startOfLongest + 29, rowOfLongest}), black);

    // The camera follows the creature one tile east, so the item, which has not moved, slides one
    // tile of 32 pixels to the left and keeps its row.
    EXPECT_EQ(movedItem.x, item.x - 32);
    EXPECT_EQ(movedItem.y, item.y);
    EXPECT_EQ(moved.at(movedItem.centre()), red);

    const std::array<int, 3> dim = lit.at(litGround.centre());
    EXPECT_EQ(dim[0], 0);
    // Half of 255 is 127.5; the tolerance of 1 accepts it rounded either way. Red and blue have to
    // stay exactly 0, so the light may darken the ground but not tint it.
    EXPECT_NEAR(dim[1], 127, 1);
    EXPECT_EQ(dim[2], 0);

    // The client has already exited, but the server may still be ending its side after the logout.
    // Its result is read only once it is done, or after 30 seconds.
    EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, std::chrono::seconds(30)));
    EXPECT_EQ(server.failure(), "");
}

// The map's pools keep their last picture until a fill replaces it: a game screen hidden while
// the game runs, and a game that ended, left the last map frame (ground, creature, health bar)
// on screen under whatever was drawn next. The panel of 482 x 354 at (100, 100) lies in a
// screen widget without a background, so the window shows through wherever the map is not.
TEST(LuaApiUIMap, TheMapLeavesTheScreenWithItsPanelAndWithTheGame)
{
    REQUIRE_DISPLAY();
    gametest::GameTestServer server({1100, 1100, {1}});
    server.timeout = std::chrono::seconds(120);
    server.run(gametest::enterGame);

    const clientrun::WorkDir work;
    for (const auto& [name, bytes] : shownWorldFiles())
        work.write(name, bytes);
    // The parent is hidden, not the map, so the picture has to go even though the panel's own
    // state was not touched. The screen is shown again before the logout, and that is why the last
    // picture tests the end of the game alone: the panel is still there and visible. It is taken
    // only after isOnline has turned false.
    clientrun::runAsyncChecksIn(work, clientrun::withValue(R"lua(
g_gameConfig.setLastSupportedVersion(1600)
g_game.setClientVersion(1100)
g_game.setProtocolVersion(1100)
g_game.enableFeature(1)
g_game.enableFeature(18)
check('thing types', g_things.loadDat('/world'))
check('sprites', g_sprites.loadSpr('/world'))
local size = g_window.getSize()
if size.width < 800 or size.height < 600 then g_window.resize({width = 1000, height = 700}) end
local centre = {x = 1000, y = 1000, z = 7}

function g_game.onGameStart()
  g_map.setCentralPosition(centre)
  for dx = -9, 10 do
    for dy = -7, 8 do g_map.addThing(Item.create(100), {x = centre.x + dx, y = centre.y + dy, z = 7}, -1) end
  end
  local creature = Creature.create()
  creature:setOutfit({type = 1})
  g_map.addThing(creature, centre, -1)

  local root = g_ui.getRootWidget()
  local screen = UIWidget.create()
  root:addChild(screen)
  screen:setRect({x = 0, y = 0, width = 800, height = 600})
  local map = UIMap.create()
  map:setId('gameMapPanel')
  screen:addChild(map)
  map:setRect({x = 100, y = 100, width = 482, height = 354})
  map:setDrawLights(false)
  map:setDrawHealthBars(true)
  map:followCreature(creature)

  run(function()
    check('the panel is drawn', waitFor(function() return map:getTileRect(centre).width > 0 end, 20000))
    check('the window is large enough', waitFor(function()
      return root:getWidth() >= 800 and root:getHeight() >= 600 end, 30000))
    drawnShot('shown.png')
    screen:hide()
    drawnShot('hidden.png')
    screen:show()
    drawnShot('again.png')
    g_game.forceLogout()
    check('the game ended', waitFor(function() return not g_game.isOnline() end, 10000))
    drawnShot('ended.png')
  end)
end
function g_game.onConnectionError(text, code)
  check('no connection error', false, text)
  finish()
end
g_game.loginWorld('12345', 'secret', 'Velm', '127.0.0.1', @PORT@, 'Aya', 'tok', 'sess', '')
)lua",
                                                           "@PORT@", std::to_string(server.port())));

    const std::array<int, 3> green{0, 255, 0}, black{0, 0, 0};
    struct Expected
    {
        const char* shot;
        bool mapShown;
    };
    // One row for each picture the script takes, in the same order. The "again" picture shows that
    // hiding did not remove the map for good.
    const Expected expected[] = {{"shown.png", true}, {"hidden.png", false}, {"again.png", true}, {"ended.png", false}};
    for (const Expected& e : expected) {
        const clientrun::Screenshot shot(work.userDir() / e.shot);
        ASSERT_TRUE(shot.valid()) << e.shot;
        // The map area is 480 x 352 at (101, 101); the creature stands in its middle tile.
        int samples = 0, greens = 0, blacks = 0;
        // A pixel in three each way, from the area's first to its last row and column: 118 rows of
        // 160 make 18,880 samples.
        for (int y = 101; y <= 452; y += 3) {
            for (int x = 101; x <= 580; x += 3) {
                const std::array<int, 3> at = shot.at({x, y});
                ++samples;
                greens += at == green;
                // Each comparison adds 0 or 1. A sample that is neither green nor black counts in
                // neither sum, so a leftover of the creature or its bar also fails the check for
                // all black.
                blacks += at == black;
            }
        }
        // Nine tenths of 18,880 is 16,992. The creature's tile takes only some 110 samples, so the
        // remaining tenth leaves ample room for the tile, the name and the bar, but not for a map
        // that is partly missing.
        if (e.mapShown) {
            // Ground everywhere but under the creature, its name and its health bar.
            EXPECT_GT(greens, samples * 9 / 10) << e.shot;
        } else {
            // Equality and not a share: a single sample left from the old frame fails the picture.
            EXPECT_EQ(blacks, samples) << e.shot << ": the last map frame is still on screen";
        }
    }

    // As in the test before, the server gets time to end its side after the logout before its
    // result is read.
    EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, std::chrono::seconds(30)));
    EXPECT_EQ(server.failure(), "");
}

} // namespace
