// The minimap, progress and graph widgets as scripts see them in the real client: their
// classes and members, the minimap's zoom, camera, tile geometry, events and widgets anchored
// to map positions, the progress rectangle's timed events and its sweep read back from a
// screenshot, the graph's warnings, and hostile calls that must be refused or logged without
// harm.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "clientrun.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified

// Members are looked up with rawget in each class's own table, so a name that is merely inherited
// from UIWidget does not pass. Each class is then created once, to show that its objects still
// answer inherited calls such as getId. UIMapAnchorLayout is checked the other way round: the
// class must exist but hold no create of its own, and the script meets such a layout through a
// minimap's getLayout.
TEST(LuaApiGameWidgets, ClassesAndTheirMembers)
{
    REQUIRE_DISPLAY();
    // This script runs straight through and calls finish() as its last step, while the longer
    // scripts below do their waiting inside run(function() ... end). getMinZoom must read back
    // what setMixZoom stored, so the odd spelling is part of what scripts rely on.
    clientrun::runLuaChecks(R"lua(
local classes = {
  UIMinimap = {'create', 'zoomIn', 'zoomOut', 'setZoom', 'setMixZoom', 'setMaxZoom', 'setCameraPosition', 'floorUp',
    'floorDown', 'getTilePoint', 'getTilePosition', 'getTileRect', 'getCameraPosition', 'getMinZoom', 'getMaxZoom',
    'getZoom', 'getScale', 'anchorPosition', 'fillPosition', 'centerInPosition', 'setSatelliteMode',
    'setUseStaticMinimap', 'isUseStaticMinimap', 'isSatelliteMode', 'setFloorSeparatorOpacity',
    'getFloorSeparatorOpacity'},
  UIProgressRect = {'create', 'setPercent', 'getPercent', 'stop', 'setDuration', 'start', 'showTime', 'showProgress',
    'getTimeElapsed', 'getDuration', 'setPercentReverse', 'isPercentReverse'},
  UIGraph = {'create', 'clear', 'createGraph', 'getGraphsCount', 'addValue', 'setCapacity', 'setTitle', 'setShowLabels',
    'setShowInfo', 'setLineWidth', 'setLineColor', 'setInfoText', 'setInfoLineColor', 'setTextBackground',
    'setGraphVisible'},
}
for class, names in pairs(classes) do
  local own = 0
  for _ in pairs(_G[class]) do own = own + 1 end
  for _, name in ipairs(names) do check(class .. '.' .. name, rawget(_G[class], name) ~= nil) end
  local widget = _G[class].create()
  check(class .. ' objects answer the UIWidget functions', widget:getClassName() == class and widget:getId() ~= '')
  widget:destroy()
end
check('UIMapAnchorLayout has no create of its own', UIMapAnchorLayout ~= nil and rawget(UIMapAnchorLayout, 'create') == nil)

local minimap = UIMinimap.create()
minimap:setMixZoom(-3)
eq('setMixZoom sets the minimum', minimap:getMinZoom(), -3)
minimap:setMaxZoom(4)
eq('setMaxZoom sets the maximum', minimap:getMaxZoom(), 4)
local flag = UIWidget.create()
minimap:addChild(flag)
local layout = minimap:getLayout()
check('the minimap lays out its children with a map anchor layout',
  layout ~= nil and layout:getClassName() == 'UIMapAnchorLayout' and layout:isUIAnchorLayout())
minimap:destroy()
finish()
)lua");
}

// A 100 x 100 minimap at (0, 0) around (1000, 1000, 7): zoom, scale and tile geometry, the
// events with their arguments, floors, the separator opacity, and a widget anchored before the
// first draw that follows the camera once drawn.
TEST(LuaApiGameWidgets, MinimapZoomCameraAndAnchors)
{
    REQUIRE_DISPLAY();
    // The immediate checks come first and move the camera to floors 0 and 1, so the script puts it
    // back to floor 7 and zoom 0 before run(). Without that, getTileRect would give the later
    // checks an empty rectangle, as it does for a tile on another floor. After each camera or zoom
    // change the target is computed once, straight away, and waitFor then polls the flag, because
    // the layout moves it only on a later draw.
    const clientrun::WorkDir work;
    // The scale is 2 to the power of the zoom: 4 at zoom 2, 1/32 at zoom -5. At zoom 0 the
    // camera's tile is 32 pixels wide from x = 34, and its centre, 34 + floor(31 / 2) = 49, is the
    // tile point. Only a real change raises onZoomChange: setting 2 twice, asking for 6 and
    // zooming out at -5 add nothing, which leaves {2, 0}, {-5, 2} and {-4, -5}. The two centre
    // helpers round down alike, so an 8 pixel flag (offset 3) and a 32 pixel tile (offset 15) can
    // be compared exactly.
    const std::string output = clientrun::runAsyncChecksIn(work, R"lua(
local root = g_ui.getRootWidget()
local minimap = UIMinimap.create()
root:addChild(minimap)
minimap:setRect({x = 0, y = 0, width = 100, height = 100})
local zooms, cameras = {}, {}
function minimap:onZoomChange(zoom, old) zooms[#zooms + 1] = {zoom, old} end
function minimap:onCameraPositionChange(pos, old) cameras[#cameras + 1] = {pos, old} end

local flag = UIWidget.create()
minimap:addChild(flag)
flag:setSize({width = 8, height = 8})
minimap:centerInPosition(flag, {x = 1001, y = 1000, z = 7})
local box = UIWidget.create()
minimap:addChild(box)
box:addAnchor(3, 'parent', 3) -- left to the minimap's left
minimap:fillPosition(box, {x = 1000, y = 1002, z = 7})

minimap:setCameraPosition({x = 1000, y = 1000, z = 7})
-- The invalid old position reaches Lua as nil.
eq('camera event', cameras, {{{x = 1000, y = 1000, z = 7}}})
minimap:setCameraPosition({x = 1000, y = 1000, z = 7})
eq('the same camera raises nothing', #cameras, 1)

eq('zoom 0 tile point', minimap:getTilePoint({x = 1000, y = 1000, z = 7}), {x = 49, y = 49})
eq('zoom 0 tile rect', minimap:getTileRect({x = 1000, y = 1000, z = 7}), {x = 34, y = 34, width = 32, height = 32})
eq('another floor has no tile rect', minimap:getTileRect({x = 1000, y = 1000, z = 6}), {x = 0, y = 0, width = 0, height = 0})
check('zoom 2', minimap:setZoom(2))
eq('zoom 2 tile point', minimap:getTilePoint({x = 1000, y = 1000, z = 7}), {x = 50, y = 50})
eq('zoom 2 tile position', minimap:getTilePosition({x = 50, y = 50}), {x = 1000, y = 1000, z = 7})
eq('scale 4', minimap:getScale(), 4)
check('the same zoom is accepted', minimap:setZoom(2))
eq('zoom events so far', zooms, {{2, 0}})
check('zoom -5', minimap:setZoom(-5))
eq('scale 1/32', minimap:getScale(), 1 / 32)
check('zoom 6 is past the maximum', not minimap:setZoom(6))
check('zoomOut at the minimum', not minimap:zoomOut())
eq('zoom kept', minimap:getZoom(), -5)
check('zoomIn', minimap:zoomIn())
eq('zoom events', zooms, {{2, 0}, {-5, 2}, {-4, -5}})

minimap:setFloorSeparatorOpacity(2.0)
eq('opacity clamped up', minimap:getFloorSeparatorOpacity(), 1)
minimap:setFloorSeparatorOpacity(-1.0)
eq('opacity clamped down', minimap:getFloorSeparatorOpacity(), 0)
minimap:setSatelliteMode(true)
minimap:setUseStaticMinimap(true)
check('modes', minimap:isSatelliteMode() and minimap:isUseStaticMinimap())
minimap:setSatelliteMode(false)
minimap:setUseStaticMinimap(false)

minimap:setCameraPosition({x = 1000, y = 1000, z = 0})
check('floorUp on floor 0', not minimap:floorUp())
eq('camera kept', minimap:getCameraPosition(), {x = 1000, y = 1000, z = 0})
check('floorDown', minimap:floorDown())
eq('one floor down', minimap:getCameraPosition().z, 1)
minimap:setCameraPosition({x = 1000, y = 1000, z = 7})
minimap:setZoom(0)

run(function()
  -- Anchored before the first draw: placed by the map anchor layout once drawn and laid out.
  local function centreOf(w)
    local r = w:getRect()
    return {x = r.x + math.floor((r.width - 1) / 2), y = r.y + math.floor((r.height - 1) / 2)}
  end
  local function tileCentre(pos)
    local r = minimap:getTileRect(pos)
    return {x = r.x + math.floor((r.width - 1) / 2), y = r.y + math.floor((r.height - 1) / 2)}
  end
  check('the flag sits on its tile', waitFor(function()
    local c, t = centreOf(flag), tileCentre({x = 1001, y = 1000, z = 7})
    return c.x == t.x and c.y == t.y end, 5000))
  local r = minimap:getTileRect({x = 1000, y = 1002, z = 7})
  eq('the box fills its tile (its left anchor replaced)', box:getRect(), r)
  minimap:setCameraPosition({x = 1010, y = 1000, z = 7})
  local moved = tileCentre({x = 1001, y = 1000, z = 7})
  check('the flag follows the camera', waitFor(function()
    local c = centreOf(flag)
    return c.x == moved.x and c.y == moved.y end, 5000))
  minimap:setZoom(1)
  local zoomed = tileCentre({x = 1001, y = 1000, z = 7})
  check('the flag follows the zoom', waitFor(function()
    local c = centreOf(flag)
    return c.x == zoomed.x and c.y == zoomed.y end, 5000))

  -- Another layout class: anchoring warns once and anchors nothing.
  local other = UIMinimap.create()
  root:addChild(other)
  other:setLayout(UIVerticalLayout.create(other))
  local child = UIWidget.create()
  other:addChild(child)
  other:centerInPosition(child, {x = 1000, y = 1000, z = 7})
  other:fillPosition(child, {x = 1000, y = 1000, z = 7})
  check('the vertical layout stays', other:getLayout():getClassName() == 'UIVerticalLayout')
  other:destroy()
  minimap:destroy()
end)
)lua");
    // Both centerInPosition and fillPosition meet the vertical layout, yet one warning is expected
    // for the two calls. The count spans the whole output, so the first minimap, whose layout does
    // take map anchors, must have logged none.
    EXPECT_EQ(clientrun::countOf(output, "its layout is no map anchor layout"), 1u) << output;
}

// The timed progress in the real client: a zero duration finishes at once; one second reports
// (0, 1000, 0) with the text 1.0s first and (100, 0, 1000) with no text last, then finishes; a
// destroyed running rectangle raises nothing more.
TEST(LuaApiGameWidgets, ProgressEvents)
{
    REQUIRE_DISPLAY();
    // The handlers are attached before start(), because the first update is raised inside that
    // call; for a zero duration so is the finish. The doomed rectangle is started and destroyed
    // before run(), so its opening update with elapsed 0 may be in the list, and the loop objects
    // only to a later one with elapsed above 0.
    const clientrun::WorkDir work;
    // The bound of 14 events follows from one update per 100 ms: a second gives the opening update
    // and ten more, the finish makes 12, and the opening update of the doomed rectangle makes 13.
    // The final update is read at #events - 1 because the finish comes directly after it.
    clientrun::runAsyncChecksIn(work, R"lua(
local root = g_ui.getRootWidget()
local events = {}
local function record(rect, name)
  function rect:onProgressUpdate(percent, remaining, elapsed)
    events[#events + 1] = {name, 'update', percent, remaining, elapsed, self:getText()}
  end
  function rect:onProgressFinish() events[#events + 1] = {name, 'finish'} end
end
local instant = UIProgressRect.create()
root:addChild(instant)
record(instant, 'instant')
instant:start()
eq('a zero duration finishes at once', events, {{'instant', 'update', 100, 0, 0, ''}, {'instant', 'finish'}})
eq('percent 100', instant:getPercent(), 100)

events = {}
local timed = UIProgressRect.create()
root:addChild(timed)
record(timed, 'timed')
timed:setDuration(1000)
timed:start()
eq('the first update at once', events[1], {'timed', 'update', 0, 1000, 0, '1.0s'})

local doomed = UIProgressRect.create()
root:addChild(doomed)
record(doomed, 'doomed')
doomed:setDuration(5000)
doomed:start()
doomed:destroy()
local doomedEvents = #events

run(function()
  check('finished', waitFor(function() return events[#events][2] == 'finish' end, 5000))
  local last = events[#events - 1]
  eq('the last update', last, {'timed', 'update', 100, 0, 1000, ''})
  check('a few updates, at most one per 100 ms', #events >= 3 and #events <= 14, #events)
  local percent = -1
  for _, e in ipairs(events) do
    if e[1] == 'doomed' and e[2] == 'update' and e[5] > 0 then
      check('the destroyed rectangle stays quiet', false, e[5])
    end
    if e[1] == 'timed' and e[2] == 'update' then
      check('the percent grows', e[3] >= percent, e[3])
      percent = e[3]
    end
  end
  eq('elapsed stays at the duration', timed:getTimeElapsed(), 1000)
  timed:destroy()
  instant:destroy()
end)
)lua");
}

// A progress rectangle drawn in the real client: at 25 percent (reverse off) its background
// colour covers the part from a quarter of the sweep to the end, i.e. all but the top-right
// quarter of the outline (the top right corner region and the upper right side).
TEST(LuaApiGameWidgets, ProgressSweepOnScreen)
{
    REQUIRE_DISPLAY();
    // The directory has to outlive the client run, since the screenshot is read back from it
    // below.
    const clientrun::WorkDir work;
    // The four rectangles start at x = 10, 80, 150 and 220, and the hidden one at (10, 100), all
    // on a white sheet so that an uncovered pixel has a known colour. The script sleeps first to
    // let them be drawn, and destroys the sheet only once the file can be opened, because
    // doScreenshot may return before the picture is written.
    clientrun::runAsyncChecksIn(work, R"lua(
local root = g_ui.getRootWidget()
local back = UIWidget.create()
root:addChild(back)
back:setBackgroundColor('#ffffff')
back:setRect({x = 0, y = 0, width = 300, height = 300})
local rects = {}
for i, spec in ipairs({{25, false}, {0, true}, {100, false}, {75, true}}) do
  local rect = UIProgressRect.create()
  back:addChild(rect)
  rect:setRect({x = 10 + (i - 1) * 70, y = 10, width = 61, height = 61})
  rect:setBackgroundColor('#ff0000')
  rect:setPercentReverse(spec[2])
  rect:setPercent(spec[1])
  rects[i] = rect
end
local hidden = UIProgressRect.create()
back:addChild(hidden)
hidden:setRect({x = 10, y = 100, width = 61, height = 61})
hidden:setBackgroundColor('#ff0000')
hidden:showProgress(false)

local function fileThere(name)
  local file = io.open(g_resources.getWriteDir() .. '/' .. name, 'rb')
  if file then file:close() end
  return file ~= nil
end
run(function()
  sleepFor(300)
  g_app.doScreenshot('sweep.png')
  check('screenshot written', waitFor(function() return fileThere('sweep.png') end, 10000))
  back:destroy()
end)
)lua");

    // Both are filled in by decodeRgbaPng through its reference parameters.
    uint32_t width = 0, height = 0;
    // The script looks for the file under getWriteDir() and the test under userDir(), so the two
    // must name the same directory.
    const std::vector<uint8_t> pixels = clientrun::decodeRgbaPng(clientrun::readFile(work.userDir() / "sweep.png"),
                                                                 width, height);
    // The lambda below indexes without a bounds check, so a short or empty buffer has to stop the
    // test here. Widening width before the multiplication keeps the product out of 32 bits.
    ASSERT_EQ(pixels.size(), size_t(width) * height * 4);
    // The rightmost probe is at x = 220 + 30 + 15 = 265. In a narrower picture the index would run
    // on into the next row and read a wrong pixel instead of failing.
    ASSERT_GE(width, 300u);
    // Pixels lie row by row, four bytes each, so (55, 25) starts at byte (25 * width + 55) * 4.
    // The alpha byte is left out of the result.
    const auto at = [&](int x, int y) {
        const size_t i = (size_t(y) * width + size_t(x)) * 4;
        return std::array<int, 3>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    // Colours are compared exactly, without a tolerance. That works because the percentages used
    // put the edges of the sweep on the axes through the centre, while the diagonal probes lie
    // midway between those axes.
    const std::array<int, 3> white{255, 255, 255}, red{255, 0, 0};
    // Each rectangle is 61 x 61 with its centre 30 pixels in; probes 15 pixels from the centre.
    struct Probe
    {
        // 0 to 3 follow the order of the script's list of specs; 4 is the rectangle with its
        // progress hidden.
        int rect;
        // y grows downwards, so a negative dy is above the centre.
        int dx, dy; // from the centre
        std::array<int, 3> want;
        const char* what;
    };
    // The sweep runs clockwise from the top. With reverse off, the colour covers the part from the
    // percentage to the end, so 25 leaves the top right bare; with reverse on, it covers the part
    // from the start to the percentage, so 75 leaves only the top left bare. Hence 0 reversed and
    // 100 not reversed both show nothing.
    const Probe probes[] = {
        {0, 15, -15, white, "25 %: the top-right quarter is swept away"},
        {0, 15, 15, red, "25 %: bottom right still covered"},
        {0, -15, 15, red, "25 %: bottom left still covered"},
        {0, -15, -15, red, "25 %: top left still covered"},
        {1, 15, 15, white, "reversed 0 %: nothing covered"},
        {1, -15, -15, white, "reversed 0 %: nothing covered"},
        {2, -15, -15, white, "100 %: nothing covered"},
        {2, 15, 15, white, "100 %: nothing covered"},
        {3, 15, -15, red, "reversed 75 %: top right covered"},
        {3, 15, 15, red, "reversed 75 %: bottom right covered"},
        {3, -15, 15, red, "reversed 75 %: bottom left covered"},
        {3, -15, -15, white, "reversed 75 %: top left not yet"},
        {4, 0, 10, white, "no sweep while the progress is hidden"},
    };
    for (const Probe& p : probes) {
        // These repeat the script's setRect numbers and must change with them: rectangle 2 has its
        // centre at x = 10 + 140 + 30 = 180 and y = 10 + 30 = 40, the hidden one at (40, 130).
        const int cx = (p.rect < 4 ? 10 + p.rect * 70 : 10) + 30, cy = p.rect < 4 ? 40 : 130;
        EXPECT_EQ(at(cx + p.dx, cy + p.dy), p.want) << p.what << " at (" << cx + p.dx << ", " << cy + p.dy << ")";
    }
}

// The graph's warnings name the widget and the index, the usage text included.
TEST(LuaApiGameWidgets, GraphWarnings)
{
    REQUIRE_DISPLAY();
    // The id is set first because each warning carries it in brackets. Graph indices start at 1,
    // so index 1 is out of bounds until createGraph has returned it, index 0 stays out of bounds,
    // and so does 3 while there is one graph.
    const std::string output = clientrun::runLuaChecks(R"lua(
local graph = UIGraph.create()
graph:setId('fpsGraph')
graph:addValue(1, 5)
eq('no series yet', graph:getGraphsCount(), 0)
eq('createGraph gives the index', graph:createGraph(), 1)
graph:setLineWidth(1, 2)
graph:setLineColor(1, '#FF0000')
graph:setLineColor(3, '#FF0000')
graph:setGraphVisible(0, false)
for i = 1, 150 do graph:addValue(1, i * 1000, i % 2 == 0) end
graph:setCapacity(-1)
graph:setTitle('FPS')
graph:setShowInfo(false)
graph:setShowLabels(false)
graph:setInfoText(1, 'fps:')
graph:setInfoLineColor(1, 'red')
graph:setTextBackground(1, '#00000080')
graph:clear()
eq('clear removes the series', graph:getGraphsCount(), 0)
graph:destroy()
finish()
)lua");
    // Exactly one, although addValue is called 151 times: the 150 calls made after createGraph
    // must not warn.
    EXPECT_EQ(clientrun::countOf(output, "[UIGraph::addValue (fpsGraph)] Graph of index 1 out of bounds. Use:"), 1u)
        << output;
    // The usage text repeats the index the script passed, so it is searched for separately from
    // the warning.
    EXPECT_EQ(clientrun::countOf(output, "graph:addValue(1,value)"), 1u) << output;
    EXPECT_EQ(clientrun::countOf(output, "[UIGraph::setLineColor (fpsGraph)] Graph of index 3 out of bounds."), 1u)
        << output;
    EXPECT_EQ(clientrun::countOf(output, "[UIGraph::setGraphVisible (fpsGraph)] Graph of index 0 out of bounds."), 1u)
        << output;
}

// Every member of the three classes with hostile arguments, on a widget of its class, on nil
// and on objects of other kinds; the widgets are drawn meanwhile, hovered graphs included.
TEST(LuaApiGameWidgets, HostileCallsAreRefused)
{
    REQUIRE_DISPLAY();
    const clientrun::WorkDir work;
    // Each function gets 23 argument lists on 5 receivers, 115 calls a pass. unpack(args, 1, 4)
    // always passes four values, so lists with nil holes arrive whole and {} becomes four nils.
    // calls is raised before pcall, so refused calls count too. The hammering may leave odd limits
    // or a running timer behind, which is why the script resets the zoom limits and stops the
    // progress before asking whether the widgets still answer.
    const std::string output = clientrun::runAsyncChecksIn(work, R"lua(
local hostile = { {}, {nil}, {1}, {-1}, {'x'}, {{}}, {true}, {1e300}, {-1e300}, {0/0}, {1/0}, {-1/0}, {2^31}, {-2^31},
  {2^53, -2^53}, {1, 2^31 - 1, true}, {1, -2^31, true}, {{x = 2^40, y = -2^40, z = 300}}, {{x = 0/0, y = 1/0}},
  {UIWidget.create(), 6, {x = 1000, y = 1000, z = 7}, 6}, {UIWidget.create(), 200, {x = -1, y = 70000, z = 7}, 0},
  {nil, 1, {x = 1, y = 1, z = 1}, 1}, {string.rep('a', 70000)} }
local root = g_ui.getRootWidget()
local widgets = {}
for _, class in ipairs({'UIMinimap', 'UIProgressRect', 'UIGraph'}) do
  local w = _G[class].create()
  root:addChild(w)
  w:setRect({x = 0, y = 0, width = 120, height = 120})
  w:setBackgroundColor('#ff000080')
  widgets[class] = w
end
widgets.UIGraph:createGraph()
widgets.UIGraph:addValue(1, 2^31 - 1)
widgets.UIGraph:addValue(1, -2^31)
local calls = 0
local function hammer()
  for class, w in pairs(widgets) do
    for name, f in pairs(_G[class]) do
      if type(f) == 'function' and name ~= 'create' then
        for _, args in ipairs(hostile) do
          for _, self in ipairs({w, false, 5, {}, UIWidget.create()}) do
            calls = calls + 1
            pcall(f, self, unpack(args, 1, 4))
          end
        end
      end
    end
  end
end
run(function()
  hammer()
  sleepFor(200)
  hammer()
  sleepFor(200)
  check('every call returned to the script', calls > 3000, calls)
  widgets.UIMinimap:setMaxZoom(5)
  widgets.UIMinimap:setMixZoom(-5)
  check('the minimap still answers', widgets.UIMinimap:setZoom(1) and widgets.UIMinimap:getScale() == 2)
  widgets.UIProgressRect:stop()
  widgets.UIProgressRect:setPercent(40)
  eq('the progress still answers', widgets.UIProgressRect:getPercent(), 40)
  for _, w in pairs(widgets) do w:destroy() end
end)
)lua");
    // pcall discards what the calls raise inside Lua, so the client's output is searched as well
    // for trouble that never reached the script as an error.
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

} // namespace
