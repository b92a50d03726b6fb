// g_html and the HTML members of UIWidget in the real client: a module's stand-in framework
// written here (the class UIHTML with its hooks, UIRadioGroup) loads a page with a style
// element, a linked sheet and a global sheet, and reads the results through the widget members.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"

namespace {

// UIHTML.create returns a plain widget whose hooks record what the loader hands them: attributes
// go into a list, the script text into scriptRan. The hook for the section element loads
// inner.html while page.html is still being built. The outer load must return 1 and the inner one
// 2, so an id is taken before the build starts, and the empty file loaded earlier, which answered
// 0, used none up. innerId also keeps the nested load from running twice.
TEST(LuaApiHtml, DocumentsStylesFragmentsAndQueries)
{
    REQUIRE_DISPLAY();
    // The list starts with three items; append, prepend and insert add one each, so the query
    // finds 6 and remove reports 6. Insert counts from one: after it the children are zero, half,
    // 1, 2, 3, four. Three sheets set different colours, so each colour read back tells which
    // sheet supplied it, and the blue on the appended item shows that the page's own rules reach
    // fragments. In the attribute search '%-' escapes the hyphen, which is special in Lua
    // patterns. The last check on destroying twice passes simply by being reached, as an error
    // would stop the script before it.
    clientrun::runLuaChecks(
        R"(
local attributes = {}
UIHTML = {}
function UIHTML.create()
  local w = UIWidget.create()
  w.__applyOrBindHtmlAttribute = function(self, name, value)
    attributes[#attributes + 1] = self:getId() .. ':' .. name .. '=' .. value
  end
  w.onCreateByHTML = function(self, tag)
    if tag == 'section' and not innerId then innerId = g_html.load('web', 'inner.html', nil) end
  end
  w.__scriptHtml = function(self, module, text) scriptRan = module .. ':' .. text end
  return w
end
UIRadioGroup = {}
function UIRadioGroup.create()
  local g = UIWidget.create()
  g.count = 0
  g.addWidget = function(self, w) self.count = self.count + 1 end
  groups = (groups or 0) + 1
  return g
end

g_html.addGlobalStyle('/global.css')
eq('a file without nodes stores nothing', g_html.load('web', 'empty.html', nil), 0)
local id = g_html.load('web', 'page.html', nil)
eq('the first document', id, 1)
eq('a load inside the build takes the next id', innerId, 2)
check('the inner document built', g_ui.getRootWidget():recursiveGetChildById('inner') ~= nil)
eq('the module script ran', scriptRan, 'web:started = true')

local main = g_html.getRootWidget(id)
eq('top widget', main:getId(), 'main')
check('built from HTML', main:isOnHtml() and not g_ui.getRootWidget():isOnHtml())
check('html id', main:getHtmlId():match('^html_%d+$') ~= nil, main:getHtmlId())
local title = main:querySelector('#title')
eq('style element', colortostring(title:getColor()), '#ff0000ff')
eq('linked sheet', colortostring(main:querySelector('.note'):getColor()), '#00ff00ff')
eq('global sheet', colortostring(main:getColor()), '#010203ff')
eq('inherited by the text', colortostring(title:getChildByIndex(1):getColor()), '#ff0000ff')
eq('text of the text node', title:getChildByIndex(1):getText(), 'Hello')
check('attribute handed to the hook', table.concat(attributes, ' '):find('title:data%-x=1') ~= nil,
      table.concat(attributes, ' '))
eq('one radio group for two inputs', groups, 1)

eq('three items', #main:querySelectorAll('li'), 3)
local list = main:querySelector('ul')
local added = list:append('<li id="four">4</li>')
eq('append builds at the end', list:getLastChild():getId(), 'four')
check('the new item styled by the document', colortostring(added:getColor()) == '#0000ffff', colortostring(added:getColor()))
list:prepend('<li id="zero">0</li>')
eq('prepend builds first', list:getFirstChild():getId(), 'zero')
list:insert(2, '<li id="half">h</li>')
eq('insert builds at the place', list:getChildByIndex(2):getId(), 'half')
eq('queries see the fragments', #main:querySelectorAll('li'), 6)
eq('remove destroys every match', main:remove('li'), 6)
eq('nothing left', list:getChildCount(), 0)
check('html empties and builds', list:html('<li id="only">o</li>'):getId() == 'only')
check('html of nothing', list:html('') == nil and list:getChildCount() == 0)
check('fragment on an unknown document', g_html.createWidgetFromHTML('<b></b>', list, 99) == nil)

g_html.destroy(id)
check('destroyed with its widgets', g_html.getRootWidget(id) == nil and main:isDestroyed())
g_html.destroy(id)
check('destroy twice is harmless', true)
finish()
)",
        {{"global.css", "section { color: #010203 }"},
         {"modules/web/empty.html", ""},
         {"modules/web/inner.html", "<html><div id='inner'></div></html>"},
         {"modules/web/a.css", ".note { color: #00ff00 }"},
         {"modules/web/page.html",
          "<link href='a.css'>\n<style>#title { color: #ff0000 } li { color: #0000ff }</style>\n"
          "<html><section id='main'>\n"
          "  <h1 id='title' data-x='1'>Hello</h1>\n"
          "  <p class='note'>note</p>\n"
          "  <table width='100'><tr><td id='cell' width='40'>c</td></tr></table>\n"
          "  <input type='radio' name='pick'><input type='radio' name='pick'>\n"
          "  <ul><li>1</li><li>2</li><li>3</li></ul>\n"
          "</section></html>\n"
          "<script>started = true</script>\n"}});
}

// Pages as a module author builds them: queries over widgets added from HTML text answer in
// document order, as over the loaded file; a page whose top element gets no widget fails to
// load as a page that reads as nothing does.
TEST(LuaApiHtml, FragmentQueriesKeepDocumentOrderAndAFailedBuildIsNoDocument)
{
    // The first part needs a working UIHTML and the second part replaces it, so the page used for
    // the queries has to be loaded and read before the failing loads begin.
    REQUIRE_DISPLAY();
    // The box is empty in the file and is filled from text, so every match inside it comes from
    // the fragment. A class, a tag and a child selector are each tried, because each must give
    // a1,a2,a3 on its own, and the single-match form must agree with the first entry. The box
    // follows the three rows in the file, hence r1,r2,r3,a1,a2,a3 together. The child count is
    // taken after the good load, so it includes that page; it must be unchanged after a load with
    // no widget class and one whose create returns nil, which shows that failed builds leave no
    // widgets under the root.
    clientrun::runLuaChecks(
        R"(
UIHTML = {}
function UIHTML.create() return UIWidget.create() end

local function ids(list)
  local out = {}
  for _, w in ipairs(list) do out[#out + 1] = w:getId() end
  return table.concat(out, ',')
end

local id = g_html.load('web', 'list.html', nil)
check('the page loads', id > 0)
local page = g_html.getRootWidget(id)
eq('file items in order', ids(page:querySelectorAll('.row')), 'r1,r2,r3')
eq('first file item', page:querySelector('.row'):getId(), 'r1')
local box = page:querySelector('#box')
box:append('<ul id="added"><li class="row" id="a1">1</li><li class="row" id="a2">2</li><li class="row" id="a3">3</li></ul>')
eq('class matches in order', ids(page:querySelectorAll('#added .row')), 'a1,a2,a3')
eq('tag matches in order', ids(box:querySelectorAll('li')), 'a1,a2,a3')
eq('walk matches in order', ids(box:querySelectorAll('ul > *')), 'a1,a2,a3')
eq('the first match', box:querySelector('li'):getId(), 'a1')
eq('the first match of a walk', box:querySelector('ul > *'):getId(), 'a1')
eq('file and added together', ids(page:querySelectorAll('.row')), 'r1,r2,r3,a1,a2,a3')

local before = g_ui.getRootWidget():getChildCount()
UIHTML = nil
eq('no widget class: no document', g_html.load('web', 'list.html', nil), 0)
UIHTML = { create = function() return nil end }
eq('no widget made: no document', g_html.load('web', 'list.html', nil), 0)
eq('nothing left of them', g_ui.getRootWidget():getChildCount(), before)
eq('a page without nodes answers the same', g_html.load('web', 'empty.html', nil), 0)
finish()
)",
        {{"modules/web/empty.html", ""},
         {"modules/web/list.html", "<html><div id='page'><p class='row' id='r1'>1</p><p class='row' id='r2'>2</p>"
                                   "<p class='row' id='r3'>3</p><div id='box'></div></div></html>"}});
}

} // namespace
