// Widgets built from HTML: fragments and queries from Lua, the element tree following widget
// tree edits and destruction, the overflow scroll bar, "inherit-text", clipping, and hover and
// press on every widget under the mouse.

#include <fstream>
#include <initializer_list>
#include <string>

#include "ui/uianchorlayout.h"
#include "web/htmltestenv.h"

namespace {

class UIWidgetHtml : public HtmlTest
{
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        id = load("<html><div id='page'><ul id='list'><li class='item'>a</li><li class='item'>b</li>"
                  "<li class='item'>c</li></ul></div></html>");
        page = byId("page");
        ASSERT_NE(page, nullptr);
        luavalue_push(page);
        g_lua.setGlobal("page");
    }
    void TearDown() override
    {
        page.reset();
        HtmlTest::TearDown();
    }
    // The tags of an element's element children, in order.
    static std::string elementTags(const HtmlNodePtr& node)
    {
        std::string out;
        for (const HtmlNodePtr& child : node->getChildren())
            if (child->isElement())
                out += (out.empty() ? "" : ",") + child->tag +
                       (child->getAttribute("id").empty() ? "" : "#" + child->getAttribute("id"));
        return out;
    }

    // A selector and what the page answers: the ids of every match | the id of the single match.
    struct Query
    {
        const char* selector;
        const char* expected;
    };
    static constexpr const char* kMatchIds = R"(
function matchIds(selector)
  local out = {}
  for _, w in ipairs(page:querySelectorAll(selector)) do out[#out + 1] = w:getId() end
  local first = page:querySelector(selector)
  return table.concat(out, ',') .. '|' .. (first and first:getId() or '')
end)";
    void expectAnswers(std::initializer_list<Query> queries)
    {
        ASSERT_EQ(run(kMatchIds), 0);
        for (const Query& q : queries) {
            SCOPED_TRACE(q.selector);
            g_lua.pushString(q.selector);
            g_lua.setGlobal("selector");
            EXPECT_EQ(eval<std::string>("matchIds(selector)"), q.expected);
        }
    }

    uint32_t id = 0;
    UIWidgetPtr page;
};

TEST_F(UIWidgetHtml, QueriesFindWidgetsAndRemoveDestroysThem)
{
    EXPECT_EQ(eval<int>("#page:querySelectorAll('li.item')"), 3);
    EXPECT_EQ(eval<std::string>("page:querySelector('#list'):getId()"), "list");
    EXPECT_EQ(eval<bool>("page:querySelector('table') == nil"), true);
    EXPECT_EQ(eval<int>("page:remove('.item')"), 3);
    EXPECT_EQ(byId("list")->getChildCount(), 0);
    EXPECT_EQ(eval<int>("page:remove('.item')"), 0) << "destroyed widgets are no longer found";
    EXPECT_EQ(eval<int>("#page:querySelectorAll('li')"), 0);

    // A widget not built from HTML answers nothing.
    make(root, "plain");
    EXPECT_EQ(eval<bool>("plain:querySelector('div') == nil"), true);
    EXPECT_EQ(eval<int>("#plain:querySelectorAll('div')"), 0);
    EXPECT_EQ(eval<int>("plain:remove('div')"), 0);
    EXPECT_EQ(eval<bool>("plain:append('<b></b>') == nil"), true);
    EXPECT_EQ(eval<bool>("plain:isOnHtml()"), false);
    EXPECT_EQ(eval<bool>("page:isOnHtml()"), true);
    EXPECT_EQ(eval<std::string>("page:getHtmlId()"), page->getHtmlId());
}

TEST_F(UIWidgetHtml, FragmentsPlaceWidgetsAndElements)
{
    const UIWidgetPtr list = byId("list");
    luavalue_push(list);
    g_lua.setGlobal("list");
    ASSERT_EQ(run("list:append('<li id=\"d\">d</li>')"), 0);
    ASSERT_EQ(run("list:prepend('<li id=\"z\">z</li>')"), 0);
    EXPECT_EQ(list->getChildByIndex(1)->getId(), "z");
    EXPECT_EQ(elementTags(list->getHtmlNode()), "li#z,li,li,li,li#d");
    // The insertion position is used up by the build: a following append appends.
    ASSERT_EQ(run("list:append('<li id=\"e\">e</li>')"), 0);
    EXPECT_EQ(list->getLastChild()->getId(), "e");
    EXPECT_EQ(elementTags(list->getHtmlNode()), "li#z,li,li,li,li#d,li#e");
    ASSERT_EQ(run("list:insert(3, '<li id=\"m\">m</li>')"), 0);
    EXPECT_EQ(list->getChildByIndex(3)->getId(), "m");
    EXPECT_EQ(list->getHtmlInsertIndex(), -1);
    // The new element is in the document: queries from the page find it.
    EXPECT_EQ(eval<std::string>("page:querySelector('#m'):getId()"), "m");

    // html() replaces the children; html('') only empties.
    EXPECT_EQ(eval<std::string>("list:html('<li id=\"only\">o</li>'):getId()"), "only");
    EXPECT_EQ(list->getChildCount(), 1);
    EXPECT_EQ(eval<bool>("list:html('') == nil"), true);
    EXPECT_EQ(list->getChildCount(), 0);
    EXPECT_EQ(elementTags(list->getHtmlNode()), "");
}

// Widgets built from HTML text under a page are found in document order, as those of the
// loaded file are, by the class and tag indexes and by a walk alike; querySelector answers
// the first of querySelectorAll.
TEST_F(UIWidgetHtml, QueriesOverFragmentsAnswerInDocumentOrder)
{
    ASSERT_EQ(run(R"(
page:append('<ol id="frag"><li class="n" id="n1">1</li><li class="n" id="n2">2</li><li class="n" id="n3">3</li></ol>')
list = page:querySelector('#list'))"),
              0);
    ASSERT_EQ(run("list:append('<li class=\"item\" id=\"d\">d</li>')"), 0);
    expectAnswers({
        {".n", "n1,n2,n3|n1"},        // class index
        {"ol li", "n1,n2,n3|n1"},     // tag index
        {"#frag > *", "n1,n2,n3|n1"}, // walk
        {"[id^=n]", "n1,n2,n3|n1"},   // walk over the whole page
        {".item#d, .n", "d,n1,n2,n3|d"},
    });
    // The loaded file's own items and the one added to its list keep the order of the page.
    const std::string items = eval<std::string>("matchIds('li.item')");
    EXPECT_EQ(items.substr(items.rfind(',') + 1), "d|" + byId("list")->getChildByIndex(1)->getId());
}

// An element inserted between others: a query by class or tag answers in the order the
// elements were registered with the page, one by id, attributes or "*" in document order, as
// the reference says.
TEST_F(UIWidgetHtml, QueriesByClassOrTagAnswerInRegistrationOrder)
{
    ASSERT_EQ(run(R"(
page:append('<ol id="frag"><li class="n" id="n0">0</li><li class="n" id="n9">9</li><li class="n" id="nA">A</li></ol>')
page:querySelector('#frag'):insert(2, '<li class="n" id="n1">1</li>'))"),
              0);
    ASSERT_EQ(elementTags(byId("frag")->getHtmlNode()), "li#n0,li#n1,li#n9,li#nA") << "the document's order";
    expectAnswers({
        {".n", "n0,n9,nA,n1|n0"},        // class index
        {"ol li", "n0,n9,nA,n1|n0"},     // tag index
        {"#frag > *", "n0,n1,n9,nA|n0"}, // walk
        {"[id^=n]", "n0,n1,n9,nA|n0"},   // walk over the whole page
        {"[id=n1], .n", "n1,n0,n9,nA|n1"},
    });

    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/docs/lua-api.descriptions", std::ios::binary);
    std::string entry;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("UIWidget.querySelectorAll(", 0) == 0)
            entry = line;
    for (const char* phrase : {"names a class or a tag answers in the order the elements were registered with the page",
                               "any other (an id, attributes alone, \"*\") in document order",
                               "gives its matches after those of the one before"})
        EXPECT_NE(entry.find(phrase), std::string::npos) << phrase;
}

TEST_F(UIWidgetHtml, TreeEditsCarryTheElements)
{
    const UIWidgetPtr list = byId("list");
    const UIWidgetPtr a = list->getChildByIndex(1);
    const UIWidgetPtr c = list->getChildByIndex(3);
    a->setId("a");
    c->setId("c");
    a->getHtmlNode()->setAttribute("id", "a");
    c->getHtmlNode()->setAttribute("id", "c");
    list->moveChildToIndex(c, 1);
    EXPECT_EQ(elementTags(list->getHtmlNode()), "li#c,li#a,li");
    list->raiseChild(c);
    EXPECT_EQ(elementTags(list->getHtmlNode()), "li#a,li,li#c");
    list->lowerChild(c);
    EXPECT_EQ(elementTags(list->getHtmlNode()), "li#c,li#a,li");
    list->removeChild(a);
    EXPECT_EQ(elementTags(list->getHtmlNode()), "li#c,li");
    list->addChild(a);
    EXPECT_EQ(elementTags(list->getHtmlNode()), "li#c,li,li#a");
    c->destroy();
    EXPECT_EQ(elementTags(list->getHtmlNode()), "li,li#a") << "a destroyed widget's element leaves";
    EXPECT_EQ(eval<bool>("page:querySelector('#c') == nil"), true);
}

// A widget taken out of its parent and never destroyed does not keep its element alive, nor
// the element the widget: once nothing else holds them both are freed, whichever side removed
// the widget.
TEST_F(UIWidgetHtml, RemovedAndDroppedWidgetIsFreedWithItsElement)
{
    const auto live = [] { return g_stats.widgetsCreated.load() - g_stats.widgetsDestroyed.load(); };
    const UIWidgetPtr list = byId("list");
    luavalue_push(list);
    g_lua.setGlobal("list");
    const struct
    {
        const char* name;
        int32_t insertAt; // -1 appends
        std::function<void(const UIWidgetPtr&)> remove;
    } cases[] = {
        {"removeChild", -1, [&](const UIWidgetPtr& w) { list->removeChild(w); }},
        {"removeChild from Lua", -1,
         [&](const UIWidgetPtr&) { ASSERT_EQ(run("local w = list:getLastChild(); list:removeChild(w)"), 0); }},
        // The items after it hook it in their flow anchors, which must not hold it either.
        {"first of the list", 1, [&](const UIWidgetPtr& w) { list->removeChild(w); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_lua.collectGarbage();
        poll();
        const int32_t before = live();
        std::weak_ptr<UIWidget> widget;
        std::weak_ptr<HtmlNode> element;
        {
            list->setHtmlInsertIndex(c.insertAt);
            const UIWidgetPtr w = g_html.createWidgetFromHTML("<li id='gone'></li>", list, id);
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(w->getChildCount(), 0);
            widget = w;
            element = w->getHtmlNode();
            EXPECT_GT(live(), before);
            poll(); // the flow placement runs
            c.remove(w);
            EXPECT_EQ(w->getParent(), nullptr);
        }
        g_lua.collectGarbage();
        g_lua.collectGarbage();
        poll();
        EXPECT_TRUE(widget.expired());
        EXPECT_TRUE(element.expired());
        EXPECT_EQ(live(), before);
        EXPECT_EQ(eval<bool>("page:querySelector('#gone') == nil"), true);
    }
}

TEST_F(UIWidgetHtml, OverflowScrollAddsAScrollBarAfterTheWidget)
{
    ASSERT_EQ(run(R"(
UIScrollBar = {}
function UIScrollBar.create()
  local s = UIWidget.create()
  s.setStep = function(self, step) self.step = step end
  s.setPixelsScroll = function(self, on) self.pixels = on end
  return s
end
page.setVerticalScrollBar = function(self, bar) self.bar = bar end)"),
              0);
    g_ui.importStyleFromLUML(LUMLDocument::parseString("VerticalScrollBar < UIScrollBar\n")->children().front());
    page->setOverflow("SCROLL");
    EXPECT_EQ(page->getOverflow(), 2);
    EXPECT_TRUE(page->isClipping());
    const UIWidgetPtr bar = page->getParent()->getChildAfter(page);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getStyleName(), "VerticalScrollBar");
    EXPECT_EQ(eval<int>("page.bar.step"), 48);
    EXPECT_EQ(eval<bool>("page.bar.pixels"), true);
    EXPECT_EQ(bar->getAnchorType(Fw::AnchorRight), Fw::AnchorRight);

    const int children = page->getParent()->getChildCount();
    page->setOverflow("scroll");
    EXPECT_EQ(page->getParent()->getChildCount(), children) << "no change, no second bar";
    page->setOverflow("overlay");
    EXPECT_EQ(page->getOverflow(), 0);
    EXPECT_FALSE(page->isClipping());
    page->setOverflow("clip");
    EXPECT_TRUE(page->isClipping());
}

TEST_F(UIWidgetHtml, InheritTextTakesTheElementsTextAndDropsTheChildren)
{
    load("<html><div id='d' style='inherit-text: true'>a<b>b</b></div>"
         "<div id='bound' style='inherit-text: true'>{{ value }}</div></html>",
         "inherit.html");
    EXPECT_EQ(byId("d")->getText(), "ab");
    EXPECT_EQ(byId("d")->getChildCount(), 0);
    EXPECT_EQ(attributesOf("d"), "");
    // A first child that binds an expression hands "*text" to the module's hook.
    EXPECT_EQ(attributesOf("bound"), "*text=value");
}

// "size" is left to the HTML sizing on a widget built from HTML; only that key is skipped.
TEST_F(UIWidgetHtml, SizeStyleIsSkippedOnHtmlWidgetsOnly)
{
    const UIWidgetPtr plain = make(root, "plain");
    plain->resize(7, 9);
    page->resize(7, 9);
    const LUMLNodePtr style = LUMLDocument::parseString("S\n  size: 50 60\n  opacity: 0.5\n")->children().front();
    for (const UIWidgetPtr& w : {plain, page})
        w->applyStyle(style);
    EXPECT_EQ(plain->getSize(), Size(50, 60));
    EXPECT_EQ(page->getSize(), Size(7, 9));
    EXPECT_FLOAT_EQ(plain->getOpacity(), 0.5f);
    EXPECT_FLOAT_EQ(page->getOpacity(), 0.5f) << "later attributes still apply";
}

TEST_F(UIWidgetHtml, HoverAndPressReachEveryWidgetUnderTheMouse)
{
    const UIWidgetPtr list = byId("list");
    const UIWidgetPtr item = list->getChildByIndex(3);
    const UIWidgetPtr text = item->getChildByIndex(1);
    // The document's own placement runs first; then the widgets are placed by hand, out of the
    // HTML layout and free of the anchors it gave them.
    poll();
    for (const UIWidgetPtr& w : {page, list, item, text, list->getChildByIndex(2)}) {
        w->setTakesPartInHtmlLayout(false);
        w->breakAnchors();
    }
    page->setRect(Rect(0, 0, 200, 200));
    list->setRect(Rect(10, 10, 100, 100));
    item->setRect(Rect(20, 20, 50, 50));
    text->setRect(Rect(20, 20, 50, 50));
    // A disabled sibling below the item, under the mouse as well.
    list->getChildByIndex(2)->setEnabled(false);
    list->getChildByIndex(2)->setRect(Rect(20, 20, 50, 50));
    poll();

    moveTo(Point(30, 30));
    poll();
    EXPECT_TRUE(page->isHovered());
    EXPECT_TRUE(list->isHovered());
    EXPECT_TRUE(item->isHovered());
    EXPECT_FALSE(list->getChildByIndex(2)->isHovered()) << "disabled";
    EXPECT_EQ(g_ui.getHoveredWidget(), item) << "the text is phantom";

    run("clicks = {}; for _, w in ipairs(page:querySelectorAll('ul, li')) do "
        "w.onClick = function(self) clicks[#clicks + 1] = self:getId() end end");
    press(Point(30, 30));
    EXPECT_TRUE(item->isPressed());
    EXPECT_TRUE(list->isPressed());
    release(Point(30, 30));
    EXPECT_FALSE(item->isPressed());
    EXPECT_FALSE(list->isPressed());
    // Clicked from the back of the pressed list (outermost first).
    EXPECT_EQ(eval<std::string>("table.concat(clicks, ',')"), "list," + item->getId());

    moveTo(Point(150, 150));
    poll();
    EXPECT_TRUE(page->isHovered());
    EXPECT_FALSE(list->isHovered());
    EXPECT_FALSE(item->isHovered());

    // Onto a widget that is not HTML: no HTML widget stays hovered.
    const UIWidgetPtr plain = make(root, "plain", Rect(300, 300, 400, 400));
    moveTo(Point(350, 350));
    poll();
    EXPECT_EQ(g_ui.getHoveredWidget(), plain);
    EXPECT_TRUE(plain->isHovered());
    EXPECT_FALSE(page->isHovered());
}

} // namespace
