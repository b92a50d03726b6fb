// The widget toolkit as scripts see it in the real client: g_ui and the UIWidget members of
// the tree, geometry and state, with the events they raise.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"

namespace {

// Rectangles include their last pixel: x 10 with width 10 covers 10 to 19, so a rectangle starting
// at 19 intersects and one at 20 does not. The centre is (10 + 19) / 2 = 14 in whole numbers. The
// child of 12 by 7 centred there covers 9 to 20 and 11 to 17, hence its position {9, 11}. The
// delay of 70000 reads back as 70000 - 65536 = 4464.
TEST(LuaApiUI, WidgetMembers)
{
    REQUIRE_DISPLAY();
    // The raw string ends at the first closing bracket followed by a double quote, so Lua strings
    // in here use single quotes. The outer step lets events of earlier changes arrive before
    // events is emptied. The width then goes from 12 through 20 to 22 in one poll and is reported
    // once, as 12 to 22; the height stays 7, so onHeightChange keeps silent. onResize receives old
    // before new, onWidthChange and onHeightChange new before old.
    clientrun::runLuaChecks(R"(
local root = g_ui.getRootWidget()
eq('root id', root:getId(), 'root')
check('no grabs at start', not g_ui.isMouseGrabbed() and not g_ui.isKeyboardGrabbed())
eq('nothing pressed or dragged', {g_ui.getPressedWidget(), g_ui.getDraggingWidget()}, {})

local w = UIWidget.create()
check('created without a parent', w:getParent() == nil)
check('source names this script', w:getSource():find('init.lua', 1, true) ~= nil, w:getSource())
eq('defaults', {w:getAutoRepeatDelay(), w:getLastFocusReason(), w:getOverflow(), w:getDisplay(), w:isFirstOnStyle()},
   {500, 2, 1, 2, true})
eq('size limits unset', {w:getMinSize(), w:getMaxSize()}, {{width = -1, height = -1}, {width = -1, height = -1}})
w:setAutoRepeatDelay(70000)
eq('auto-repeat delay in 16 bits', w:getAutoRepeatDelay(), 4464)

w:setConditionIf(false)
eq('condition false hides by display', {w:getDisplay(), w:isVisible()}, {0, false})
w:setConditionIf(true)
eq('condition true restores the display', w:getDisplay(), 2)
w:setDisplay(4)
w:setConditionIf(true)
eq('condition true on a shown widget changes nothing', w:getDisplay(), 4)
w:setConditionIf(false)
w:setConditionIf(false)
w:setConditionIf(true)
eq('a second false keeps the remembered display', w:getDisplay(), 4)
w:setDisplay(2)
w:hide()
check('a hidden widget is not effectively visible', not w:isEffectivelyVisible())
w:show()

w:setRect({x = 10, y = 10, width = 10, height = 10})
check('intersects on a shared edge column', w:intersects({x = 19, y = 0, width = 5, height = 50}))
check('no intersection past the edge', not w:intersects({x = 20, y = 0, width = 5, height = 50}))
check('no first child', w:getFirstChild() == nil)
eq('no reverse children', w:getReverseChildren(), {})
eq('center', w:getCenter(), {x = 14, y = 14})

local ids = {}
w.onIdChange = function(self, id) ids[#ids + 1] = id end
w:setWidgetId('x')
w:setId('y')
eq('setWidgetId and setId both raise onIdChange', ids, {'x', 'y'})

root:addChild(w)
local c = g_ui.createWidget('UIWidget', w)
c:setId('c')
check('the parent field names the child', w.c == c)
eq('child index', {w:getChildIndex(c), c:getChildIndex(nil)}, {1, 1})
check('size change reported', c:setSize({width = 30, height = 40}))
check('same size reports no change', not c:setSize({width = 30, height = 40}))
c:setWidth('12px')
eq('setWidth takes pixels', c:getWidth(), 12)
c:setHeight(7)
eq('setHeight takes a number', c:getHeight(), 7)

-- anchors: centred in the parent's padding rectangle
c:centerIn('parent')
eq('anchored edges', c:getAnchors(), {6, 5})
eq('hooked edge', c:getAnchorType(6), 6)
check('anchored', c:getAnchoredLayout() ~= nil)
eq('centred', c:getRect(), {x = 9, y = 11, width = 12, height = 7})

-- events of one poll arrive together after it, against the rectangle before its first change
local events = {}
c.onResize = function(self, old, new) events[#events + 1] = 'resize ' .. old.width .. '>' .. new.width end
c.onWidthChange = function(self, new, old) events[#events + 1] = 'width ' .. new .. ' ' .. old end
c.onHeightChange = function(self, new, old) events[#events + 1] = 'height ' .. new .. ' ' .. old end
-- Each step is scheduled from the one before, so each runs in a poll of its own (the first
-- poll also runs the events of the changes made above).
local function step(f) g_dispatcher.scheduleEvent(f, 50) end
step(function()
  step(function()
    events = {}
    c:breakAnchors()
    c:resize(20, 7)
    c:resize(22, 7)
    c:move(0, 0)
    step(function()
      eq('one set of geometry events per poll', events, {'width 22 12', 'resize 12>22'})
      w:destroy()
      check('destroyed with its children', w:isDestroyed() and c:isDestroyed())
      finish()
    end)
  end)
end)
)");
}

// The layout text first declares the style Panel with a UIBox child, then creates one Panel, so
// the single child 'a' comes from the style and not from the instance. Nesting is given by
// indentation alone, so re-indenting the text changes the tree.
TEST(LuaApiUI, LayoutFromStringAndHostileCalls)
{
    REQUIRE_DISPLAY();
    // The UIBox table with its create function stands ready before the layout that uses the name
    // is loaded. An attribute starting with ! is evaluated as Lua, so 'x' .. 'y' is stored as
    // 'xy'. The misuse calls cover nil, the widget itself, its own parent as a child and a widget
    // that is no child. They are refused without an error, so the script goes on and checks that
    // parent and child count are unchanged; only setLayout(nil) raises.
    clientrun::runLuaChecks(R"(
UIBox = {}
function UIBox.create() return UIWidget.create() end
local order = {}
local w = g_ui.loadUIFromString([[
Panel < UIWidget
  UIBox
    id: a
Panel
  id: top
  !text: 'x' .. 'y'
  $on:
    color: red
]], g_ui.getRootWidget())
check('layout text builds a widget', w ~= nil)
eq('its id and child', {w:getId(), w:getChildCount(), w:getChildById('a'):getId()}, {'top', 1, 'a'})
eq('style name', w:getStyleName(), 'Panel')
eq('evaluated attribute', w:getStyle().text, 'xy')
w:setOn(true)
check('on', w:isOn())
eq('class of an undeclared UI name', g_ui.getStyleClass('UIAnything'), 'UIAnything')
eq('class of a plain unknown name', g_ui.getStyleClass('Anything'), '')
check('bad text gives nil', g_ui.loadUIFromString('Unknown', nil) == nil)
check('create of an unknown style gives nil', g_ui.createWidget('Nope', nil) == nil)

-- wrong calls from scripts end in clear errors or refusals, never a crash
w:addChild(nil)
w:addChild(w)
w:insertChild(5, g_ui.getRootWidget())
w:reorderChildren({})
w:moveChildToIndex(nil, 3)
w:focusChild(g_ui.getRootWidget(), 2)
check('tree intact after misuse', w:getParent() == g_ui.getRootWidget() and w:getChildCount() == 1)
raises('setLayout nil', function() w:setLayout(nil) end)
w:destroy()
w:destroy()
check('a second destroy only warns', w:isDestroyed())
finish()
)");
}

// The layouts depend on each other: the rows set the height of the list, the list's bottom edge
// places the grid, and the grid's width decides its columns. The expected rectangles are therefore
// read only after the deferred passes have run.
TEST(LuaApiUI, LayoutsOfAWindowFile)
{
    REQUIRE_DISPLAY();
    // Anchors name a sibling by its id, so renaming list also means changing the anchor of icons.
    // The script relies on seven icons, with icon4 as the fifth.
    const std::string window = R"(UIWidget
  id: window
  UIWidget
    id: list
    anchors.top: parent.top
    anchors.left: parent.left
    anchors.right: parent.right
    layout:
      type: verticalBox
      spacing: 5
      fit-children: true
    UIWidget
      id: row1
    UIWidget
      id: row2
  UIWidget
    id: icons
    anchors.top: list.bottom
    anchors.left: parent.left
    layout:
      type: grid
      cell-size: 32 32
      cell-spacing: 2
      flow: true
      fit-children: true
    UIWidget
    UIWidget
    UIWidget
    UIWidget
    UIWidget
      id: icon4
    UIWidget
    UIWidget
  UIWidget
    id: button
    anchors.bottom: parent.bottom
    anchors.right: parent.right
)";
    clientrun::runLuaChecks(R"(
local window = g_ui.displayUI('window')
check('window loaded', window ~= nil)
window:setRect({x = 0, y = 0, width = 200, height = 300})
window.list.row1:setHeight(30)
window.list.row2:setHeight(40)
window.list.row1:setMarginLeft(4)
window.list.row1:setMarginRight(2)
window.icons:setWidth(100)
window.button:resize(50, 20)
window.button:setMarginRight(5)
check('layout kinds', window.list:getLayout():isUIVerticalLayout() and window.icons:getLayout():isUIGridLayout()
      and window:getLayout():isUIAnchorLayout())
-- The first poll runs the deferred passes of the changes above; the checks run in a later one.
local function step(f) g_dispatcher.scheduleEvent(f, 50) end
step(function() step(function()
  eq('rows', {window.list.row1:getRect(), window.list.row2:getRect()},
     {{x = 3, y = 0, width = 194, height = 30}, {x = 0, y = 35, width = 200, height = 40}})
  eq('list fitted to its rows', window.list:getRect(), {x = 0, y = 0, width = 200, height = 75})
  eq('grid below the list', window.icons:getPosition(), {x = 0, y = 74})
  eq('grid flow', {window.icons:getLayout():getNumColumns(), window.icons:getLayout():getNumLines()}, {3, 3})
  eq('fifth icon', window.icons.icon4:getRect(), {x = 34, y = 74 + 34, width = 32, height = 32})
  eq('grid fitted to its rows', window.icons:getHeight(), 100)
  eq('button in the corner', window.button:getRect(), {x = 145, y = 280, width = 50, height = 20})
  finish()
end) end)
)",
                            {{"window.luui", window}});
}

} // namespace

namespace {

// The fresh widget is read before any style touches it, so its values are the defaults of the
// class. A second widget then gets its look from layout text, which shows that style attributes
// and getters agree.
TEST(LuaApiUI, AppearanceAndTextMembers)
{
    REQUIRE_DISPLAY();
    // Only one text change is recorded: the second setText repeats the same text, and the third
    // passes true, which changes the text without raising onTextChange. In coloured text a closed
    // {text, colour} group keeps just its text. The hostile string never closes its brace, so all
    // 1 + 100000 characters stay as plain text.
    clientrun::runLuaChecks(R"(
local root = g_ui.getRootWidget()
local fresh = UIWidget.create()
eq('fresh colours', {fresh:getColor(), fresh:getBackgroundColor(), fresh:getBorderTopColor()},
   {{r = 255, g = 255, b = 255, a = 255}, {r = 0, g = 0, b = 0, a = 0}, {r = 0, g = 0, b = 0, a = 255}})
eq('fresh rectangles', {fresh:getBackgroundWidth(), fresh:getIconRect().width, fresh:getImageRect().width,
   fresh:getRotation(), fresh:getImageSource()}, {0, 0, 0, 0, ''})
fresh:setBackgroundOffsetY(5)
eq('background offset y alone', {fresh:getBackgroundOffsetX(), fresh:getBackgroundOffsetY()}, {0, 5})
fresh:setIconOffset({x = 3, y = 4})
eq('icon offset, icon rect untouched', {fresh:getIconOffset(), fresh:getIconRect().width}, {{x = 3, y = 4}, 0})
fresh:setBackgroundDrawOrder(9)
fresh:setImageOffset({x = 2, y = 3})
eq('image offset moves the rectangle', {fresh:getImageOffset(), fresh:getImageSize()},
   {{x = 2, y = 3}, {width = 0, height = 0}})

local w = g_ui.loadUIFromString([[
UIWidget
  id: look
  size: 60 20
  text: old
  color: #ff0000
  opacity: 0.5
  border: 2 blue
  image-color: #00ff00
  text-align: left
]], root)
eq('style read back', {w:getText(), w:getColor().r, w:getBorderLeftWidth(), w:getBorderLeftColor().b,
   w:getImageColor().g, w:getTextAlign()}, {'old', 255, 2, 255, 255, 33})
check('opacity', math.abs(w:getOpacity() - 0.5) < 1e-6)
local seen = {}
w.onTextChange = function(self, text, old) seen[#seen + 1] = text .. '<' .. old end
w:setText('abc')
w:setText('abc', true)
w:setText('def', true)
eq('text changes raised', seen, {'abc<old'})
w:setColoredText('Hello {world, #ff0000}!')
eq('coloured text', w:getText(), 'Hello world!')
w:setColoredText(string.rep('x', 200000))
w:setColoredText('{' .. string.rep(',', 100000))
eq('hostile markup read at once', #w:getText(), 100001)
w:destroy()
finish()
)");
}

// The edit is never attached to a parent, so its text area still reports sizes of -1. Each later
// step starts from the text, cursor and selection left by the previous one, so inserting a step
// changes the expected values after it.
TEST(LuaApiUI, TextEditClass)
{
    REQUIRE_DISPLAY();
    // An insertion is taken whole or not at all: '12a' adds nothing because of its letter, and
    // '55' adds nothing because 2 + 2 characters exceed the maximum of 3. With '12' and the first
    // character selected, '9' replaces the '1', giving '92' with the cursor at 1. setSelection(5,
    // 2) is put in order as 2 to 5 and cut to the length 2, which leaves an empty selection at the
    // end. (-1, -1) selects everything, but -1 as the end alone selects nothing.
    clientrun::runLuaChecks(R"(
local e = UITextEdit.create()
check('created without a parent', e:getParent() == nil)
eq('flags of a new edit', {e:isEditable(), e:isSelectable(), e:isCursorVisible(), e:isChangingCursorImage(),
   e:isMultiline(), e:isTextHidden(), e:isShiftNavigation()}, {true, true, true, true, false, false, false})
eq('numbers of a new edit', {e:getMaxLength(), e:getCursorPos(), e:getSelectionStart(), e:getSelectionEnd()},
   {0, 0, 0, 0})
eq('selection colours', {e:getSelectionColor(), e:getSelectionBackgroundColor()},
   {{r = 255, g = 255, b = 255, a = 255}, {r = 0, g = 0, b = 0, a = 255}})
eq('text area before layout', {e:getTextVirtualOffset(), e:getTextVirtualSize(), e:getTextTotalSize()},
   {{x = 0, y = 0}, {width = -1, height = -1}, {width = -1, height = -1}})
check('a text edit is a widget', e.getId ~= nil and e.setText ~= nil)

e:setText('12')
e:setValidCharacters('0123456789')
e:appendText('12a')
eq('a letter refuses the whole insertion', e:getText(), '12')
e:setSelection(0, 1)
e:appendText('x')
eq('a refused insertion keeps the selection', {e:getText(), e:getSelectionStart(), e:getSelectionEnd()}, {'12', 0, 1})
e:appendText('9')
eq('an accepted one replaces it', {e:getText(), e:getCursorPos(), e:hasSelection()}, {'92', 1, false})
e:setSelection(5, 2)
eq('selection ordered and clamped', {e:getSelectionStart(), e:getSelectionEnd()}, {2, 2})
e:setSelection(-1, -1)
eq('select all', e:getSelection(), '92')
e:setSelection(0, -1)
check('(0, -1) selects nothing', not e:hasSelection())
e:setCursorPos(-7)
eq('a negative position is the end', e:getCursorPos(), 2)
e:setTextHidden(true)
eq('hidden text is masked', {e:getDisplayedText(), e:getText()}, {'**', '92'})
e:setMaxLength(3)
e:appendText('55')
eq('maximum length', e:getText(), '92')
e:destroy()
finish()
)");
}

} // namespace
