// Flex containers and a table built from HTML in the real client: a toolbar row with a gap,
// space-between and one growing item, a wrapping card list, a column panel and a table with
// spans in a head and a body. The rectangles after the HTML update settles are the ones the
// layout rules give, and another run of the update changes none of them.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"

namespace {

// The test loads this through addGlobalStyle before the page, so the tags have their display types
// when the HTML is built. The fixed td size is the source of the table's numbers: three columns of
// 60 make 180, and one head row plus two body rows of 20 make 60. Changing it means changing those
// expected sizes too.
const char* kGlobalSheet = "div { display: block; width: auto; height: auto }\n"
                           "table { display: table; width: auto; height: auto }\n"
                           "thead { display: table-header-group; width: auto; height: auto }\n"
                           "tbody { display: table-row-group; width: auto; height: auto }\n"
                           "tr { display: table-row; width: auto; height: auto }\n"
                           "td { display: table-cell; width: 60px; height: 20px }\n";

// The page sets sizes only where a check needs them. The panel items have no width of their own,
// so their 200 can come only from stretching. The .wide class replaces the 60px of the head cells
// with auto, so their widths must come from the columns: h1 spans two and gets 120, h3 gets 60.
// Cell a spans both body rows, which pushes d and e into the second and third columns. With tb2
// growing, no free space is left for space-between to share out.
const char* kPage =
    "<style>\n"
    "#page { width: 600px }\n"
    "#toolbar { display: flex; width: 500px; height: 30px; gap: 10px; justify-content: space-between }\n"
    ".tool { width: 80px; height: 20px }\n"
    "#tb2 { flex-grow: 1 }\n"
    "#cards { display: flex; flex-wrap: wrap; width: 300px; gap: 10px }\n"
    ".card { width: 90px; height: 40px }\n"
    "#panel { display: flex; flex-direction: column; width: 200px; gap: 5px }\n"
    "#p1 { height: 30px }\n"
    "#p2 { height: 50px }\n"
    ".wide { width: auto }\n"
    "</style>\n"
    "<html><div id='page'>\n"
    "<div id='toolbar'><div class='tool' id='tb1'></div><div class='tool' id='tb2'></div>"
    "<div class='tool' id='tb3'></div></div>\n"
    "<div id='cards'><div class='card' id='c1'></div><div class='card' id='c2'></div>"
    "<div class='card' id='c3'></div><div class='card' id='c4'></div><div class='card' id='c5'></div></div>\n"
    "<div id='panel'><div id='p1'></div><div id='p2'></div></div>\n"
    "<table id='grid'><thead id='head'><tr id='hr'><td id='h1' class='wide' colspan='2'></td>"
    "<td id='h3' class='wide'></td></tr></thead>\n"
    "<tbody id='body'><tr id='r1'><td id='a' rowspan='2'></td><td id='b'></td><td id='c'></td></tr>"
    "<tr id='r2'><td id='d'></td><td id='e'></td></tr></tbody></table>\n"
    "</div></html>\n";

// Expected positions follow from sizes and gaps. In the toolbar, tb2 takes its 80 plus the free
// 240, so it is 320 wide, and tb3 starts at 80 + 10 + 320 + 10 = 420. On the card list a line of
// three needs 290 of the 300, and a fourth card would need 390, so c4 wraps to y = 40 + 10 = 50.
// The panel is 30 + 5 + 50 = 85 high.
TEST(HtmlFlex, ToolbarCardsPanelAndTableSettleWhereTheRulesPutThem)
{
    REQUIRE_DISPLAY();
    // Widget rectangles share one coordinate space, so rel subtracts the container's corner and
    // the checks do not depend on where the page lands. The snapshot keeps the raw coordinates
    // instead, so a shift of the whole page would show too. The second run sets widths equal to
    // those in the style sheet, 500px and 300px, so the update has work to do but no reason to
    // move anything. The two files at the end are stored under the paths that the script loads.
    clientrun::runLuaChecks(clientrun::kLuaAsync + R"lua(
-- the module framework's class for the document's top widget
UIHTML = {}
function UIHTML.create() return UIWidget.create() end

g_html.addGlobalStyle('/global.css')
local id = g_html.load('web', 'page.html', nil)
local page = g_html.getRootWidget(id)
local function w(name) return page:recursiveGetChildById(name) end
-- x, y, width, height of a widget relative to another one's top-left corner
local function rel(name, origin)
  local r, o = w(name):getRect(), w(origin):getRect()
  return { r.x - o.x, r.y - o.y, r.width, r.height }
end
local function size(name) local r = w(name):getRect() return { r.width, r.height } end
local function snapshot()
  local all = {}
  for _, child in ipairs(page:recursiveGetChildren()) do
    local r = child:getRect()
    all[#all + 1] = child:getId() .. '=' .. r.x .. ',' .. r.y .. ',' .. r.width .. ',' .. r.height
  end
  return table.concat(all, ' ')
end

run(function()
  sleepFor(300)

  -- toolbar: 500 wide, 80 + 80 + 80 and two gaps of 10 leave 240 for the growing item
  eq('toolbar', size('toolbar'), { 500, 30 })
  eq('first tool', rel('tb1', 'toolbar'), { 0, 0, 80, 20 })
  eq('growing tool', rel('tb2', 'toolbar'), { 90, 0, 320, 20 })
  eq('last tool', rel('tb3', 'toolbar'), { 420, 0, 80, 20 })

  -- cards: three of 90 with gaps of 10 fit in 300; the height follows the two lines
  eq('cards', size('cards'), { 300, 90 })
  eq('card 1', rel('c1', 'cards'), { 0, 0, 90, 40 })
  eq('card 3', rel('c3', 'cards'), { 200, 0, 90, 40 })
  eq('card 4 on the second line', rel('c4', 'cards'), { 0, 50, 90, 40 })
  eq('card 5', rel('c5', 'cards'), { 100, 50, 90, 40 })

  -- panel: a column as high as its items and the gap, items stretched across it
  eq('panel', size('panel'), { 200, 85 })
  eq('panel item 1', rel('p1', 'panel'), { 0, 0, 200, 30 })
  eq('panel item 2', rel('p2', 'panel'), { 0, 35, 200, 50 })

  -- table: three columns of 60
  eq('table', size('grid'), { 180, 60 })
  eq('head', size('head'), { 180, 20 })
  eq('body', size('body'), { 180, 40 })
  eq('rows', { size('r1'), size('r2') }, { { 180, 20 }, { 180, 20 } })
  -- both passes over the table place the cells on one grid: the spanning head cell has its two
  -- columns, and the second body row starts after the cell that spans down into it
  eq('cells', { size('h1')[1], size('h3')[1], size('a')[1], size('d')[1], size('e')[1] }, { 120, 60, 60, 60, 60 })

  -- another run of the HTML update changes nothing
  local before = snapshot()
  w('toolbar'):setWidth('500px')
  w('cards'):setWidth('300px')
  sleepFor(200)
  eq('a second run changes nothing', snapshot(), before)
end)
)lua",
                            {{"global.css", kGlobalSheet}, {"modules/web/page.html", kPage}});
}

} // namespace
