// HTML sizes and flow placement in the real client: a page written here, with a global sheet
// giving every element its display and "auto" sizes (as modules do) and the page's own rules,
// holds blocks, a line of inline boxes, floats with a clearing block, and an absolute box.
// The rectangles read through getRect are the ones the CSS flow gives.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"

namespace {

TEST(LuaApiHtmlLayout, BlocksLinesFloatsAndAnAbsoluteBox)
{
    REQUIRE_DISPLAY();
    clientrun::runLuaChecks(
        R"(
UIHTML = {}
function UIHTML.create() return UIWidget.create() end

g_html.addGlobalStyle('/global.css')
local id = g_html.load('web', 'page.html', nil)
local page = g_html.getRootWidget(id)

-- The HTML update runs at the end of polls: a few polls later the page is settled.
local function after(polls, f)
  if polls == 0 then return f() end
  g_dispatcher.addEvent(function() after(polls - 1, f) end)
end

after(20, function()
  local base = page:getRect()
  local function at(name)
    local r = page:recursiveGetChildById(name):getRect()
    return { x = r.x - base.x, y = r.y - base.y, width = r.width, height = r.height }
  end
  eq('page', { width = base.width, height = base.height }, { width = 300, height = 300 })
  eq('a block with an auto width fills the page', at('head'), { x = 0, y = 0, width = 300, height = 20 })
  eq('the first inline box starts a line under the block', at('a'), { x = 0, y = 20, width = 40, height = 10 })
  eq('the second follows it on the line', at('b'), { x = 40, y = 20, width = 40, height = 10 })
  eq('a block after the line', at('box'), { x = 0, y = 30, width = 300, height = 100 })
  local box = at('box')
  local function inBox(name)
    local r = at(name)
    return { x = r.x - box.x, y = r.y - box.y, width = r.width, height = r.height }
  end
  eq('left float', inBox('l1'), { x = 0, y = 0, width = 50, height = 50 })
  eq('second left float beside it', inBox('l2'), { x = 50, y = 0, width = 50, height = 30 })
  eq('right float at the right edge', inBox('r'), { x = 250, y = 0, width = 50, height = 80 })
  eq('clear both goes under the lower float', inBox('w').y, 80)
  eq('absolute box between its insets', at('abs'), { x = 10, y = 50, width = 270, height = 5 })
  finish()
end)
)",
        {{"global.css", "div { display: block; width: auto; height: auto; }\n"
                        "span { display: inline-block; width: auto; height: auto; }\n"},
         {"modules/web/page.html",
          "<style>\n"
          "#page { width: 300px; height: 300px; position: relative; text-align: left; }\n"
          "#head { height: 20px; }\n"
          "#a, #b { width: 40px; height: 10px; }\n"
          "#box { height: 100px; }\n"
          "#l1 { float: left; width: 50px; height: 50px; }\n"
          "#l2 { float: left; width: 50px; height: 30px; }\n"
          "#r { float: right; width: 50px; height: 80px; }\n"
          "#w { clear: both; width: 100px; height: 10px; }\n"
          "#abs { position: absolute; left: 10px; right: 20px; top: 50px; height: 5px; }\n"
          "</style>\n"
          "<html><div id='page'><div id='head'></div><span id='a'></span><span id='b'></span>"
          "<div id='box'><div id='l1'></div><div id='l2'></div><div id='r'></div><div id='w'></div></div>"
          "<div id='abs'></div></div></html>\n"}});
}

} // namespace
