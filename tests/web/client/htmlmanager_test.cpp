// g_html: document ids, loads inside builds, destroy (twice, from hooks, during the build),
// the top widget, fragments and the module script gate.

#include <string>
#include <vector>

#include "util/string.h"
#include "web/htmltestenv.h"

namespace {

class HtmlManagerTest : public HtmlTest
{};

TEST_F(HtmlManagerTest, IdsGrowAndAnEmptyFileStoresNothing)
{
    const uint32_t first = load("<html><div id='a'></div></html>");
    ASSERT_GT(first, 0u);
    EXPECT_EQ(load("", "empty.html"), 0u);
    EXPECT_EQ(load("   ", "blank.html"), 0u) << "white space only: no top-level node";
    EXPECT_EQ(load("<html><div></div></html>"), first + 1) << "a load that stored nothing takes no id";
    EXPECT_NE(g_html.getDocument(first), nullptr);
}

TEST_F(HtmlManagerTest, LoadInsideABuildTakesTheNextIdWhileTheOuterReturnsItsOwn)
{
    write("modules/mod/inner.html", "<html><span id='inner'></span></html>");
    run("UIHTML.create = (function(create) return function() "
        "  local w = create(); w.onCreateByHTML = function(self, tag) "
        "    if tag == 'div' and not innerId then innerId = g_html.load('mod', 'inner.html', nil) end end; "
        "  return w end end)(UIHTML.create)");
    const uint32_t outer = load("<html><div id='outer'></div></html>");
    EXPECT_EQ(eval<uint32_t>("innerId"), outer + 1);
    EXPECT_NE(byId("inner"), nullptr);
    EXPECT_NE(byId("outer"), nullptr);
}

TEST_F(HtmlManagerTest, LoadWithoutParentBuildsUnderTheRoot)
{
    load("<html><div id='top'></div></html>");
    ASSERT_NE(byId("top"), nullptr);
    EXPECT_EQ(byId("top")->getParent(), root);
}

TEST_F(HtmlManagerTest, UnreadableFileIsALuaErrorAndStoresNothing)
{
    const size_t before = g_html.getDocumentCount();
    EXPECT_ANY_THROW(run("g_html.load('mod', 'missing.html', nil)"));
    EXPECT_EQ(g_html.getDocumentCount(), before);
}

// A document whose top element gets no widget (no widget class for the "UIHTML" style, or
// one that makes none) was not built: the load answers 0, from C++ and from Lua, as a load
// that read nothing does, says why, and keeps nothing of the document.
TEST_F(HtmlManagerTest, ATopElementWithoutAWidgetFailsTheLoad)
{
    const struct
    {
        const char* name;
        const char* framework;
    } cases[] = {
        {"no UIHTML class", "UIHTML = nil"},
        {"create makes nothing", "UIHTML = { create = function() return nil end }"},
        {"create raises", "UIHTML = { create = function() error('broken') end }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t documents = g_html.getDocumentCount();
        const int children = root->getChildCount();
        ASSERT_EQ(run(c.framework), 0);
        g_logger.clearHistory();
        EXPECT_EQ(load("<html><div id='top'><p>x</p></div><b id='later'></b></html>"), 0u);
        EXPECT_TRUE(logged("HTML document '/modules/mod/page.html' not loaded")) << "the reason is logged";
        EXPECT_EQ(eval<int>("g_html.load('mod', 'page.html', nil)"), 0);
        EXPECT_EQ(g_html.getDocumentCount(), documents);
        EXPECT_EQ(root->getChildCount(), children);
        SetUpHooks();
    }
    // With the class back the same file loads.
    const uint32_t id = g_html.load("mod", "page.html", nullptr);
    EXPECT_NE(id, 0u);
    ASSERT_NE(g_html.getRootWidget(id), nullptr);
    EXPECT_EQ(g_html.getRootWidget(id)->getId(), "top");
}

// A file written without an html element is built as if its top-level elements stood in one
// (a browser implies the element); one with nothing to build says so and stores nothing.
TEST_F(HtmlManagerTest, FilesWithoutAnHtmlElementAreBuiltOrRefusedAloud)
{
    struct Case
    {
        std::string file;
        std::vector<std::string> built; // ids of the root's new children, in order; none: refused
        std::string red;                // an element the file's sheet colours
    };
    const std::vector<Case> cases = {
        {"<div id='a'>x</div><p id='b'>y</p>", {"a", "b"}, ""},
        {"<style>p { color: #ff0000 }</style><div id='a'></div><!-- note --><p id='b'>y</p>", {"a", "b"}, "b"},
        {"<!DOCTYPE html><script>s()</script><p id='only'>x</p>", {"only"}, ""},
        {"<style>p { color: #ff0000 }</style><!-- nothing else -->", {}, ""},
        {"<!-- only a comment -->", {}, ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        const std::string name = "nohtml" + std::to_string(i) + ".html";
        const size_t documents = g_html.getDocumentCount();
        const int children = root->getChildCount();
        g_logger.clearHistory();
        const uint32_t id = load(c.file, name);
        if (c.built.empty()) {
            EXPECT_EQ(id, 0u);
            EXPECT_TRUE(logged("HTML document '/modules/mod/" + name + "' not loaded: it has no html element"));
            EXPECT_EQ(g_html.getDocumentCount(), documents);
            EXPECT_EQ(root->getChildCount(), children);
            continue;
        }
        ASSERT_NE(id, 0u);
        ASSERT_EQ(root->getChildCount(), children + int(c.built.size()));
        for (size_t k = 0; k < c.built.size(); ++k)
            EXPECT_EQ(root->getChildByIndex(children + 1 + int(k))->getId(), c.built[k]);
        ASSERT_NE(g_html.getRootWidget(id), nullptr);
        EXPECT_EQ(g_html.getRootWidget(id)->getId(), c.built.front());
        if (!c.red.empty()) {
            EXPECT_EQ(styleValue(byId(c.red), "color"), "#ff0000");
        }
        g_html.destroy(id);
        EXPECT_EQ(root->getChildCount(), children) << "destroy finds the implied element's widgets";
    }
}

TEST_F(HtmlManagerTest, RootWidgetIsTheFirstElementUnderHtml)
{
    const uint32_t id = load("<html><!-- note --><p id='first'>a</p><div id='second'></div></html>");
    ASSERT_NE(g_html.getRootWidget(id), nullptr);
    EXPECT_EQ(g_html.getRootWidget(id)->getId(), "first");
    // nil cases: unknown id, no element under html, destroyed document
    EXPECT_EQ(g_html.getRootWidget(id + 100), nullptr);
    const uint32_t bare = load("<html><!-- only a comment --></html><p>x</p>", "bare.html");
    EXPECT_EQ(g_html.getRootWidget(bare), nullptr);
    g_html.destroy(id);
    EXPECT_EQ(g_html.getRootWidget(id), nullptr);
}

TEST_F(HtmlManagerTest, DestroyTakesEveryTopLevelHtmlElementAndRadioGroupsTwiceHarmlessly)
{
    const uint32_t id = load("<html><div id='a'><input type='radio' name='g'></div></html>"
                             "<html><div id='b'></div></html>");
    ASSERT_NE(byId("a"), nullptr);
    ASSERT_NE(byId("b"), nullptr);
    ASSERT_EQ(g_html.getDocument(id)->radioGroups.size(), 1u);
    const UIWidgetPtr group = g_html.getDocument(id)->radioGroups.begin()->second;
    const UIWidgetPtr a = byId("a");
    const UIWidgetPtr b = byId("b");
    const HtmlNodePtr aNode = a->getHtmlNode();

    g_html.destroy(id);
    EXPECT_TRUE(a->isDestroyed());
    EXPECT_TRUE(b->isDestroyed()) << "the second html element's widgets go too";
    EXPECT_TRUE(group->isDestroyed());
    EXPECT_EQ(g_html.getDocument(id), nullptr);
    // No link is left between a destroyed widget and its element.
    EXPECT_TRUE(aNode->widget.expired());
    EXPECT_EQ(a->getHtmlNode(), nullptr);

    g_html.destroy(id); // harmless
    EXPECT_EQ(g_html.getDocument(id), nullptr);
}

// What the page looks like to each widget's "onDestroy" (and to a destroy callback) while
// g_html.destroy takes it down: children go before their parent, first to last, and each
// element leaves its parent's child list only after its widget's handlers ran. So a handler
// finds through a query the widgets still to go, and its own element still among its
// parent's children, with the siblings before it gone.
TEST_F(HtmlManagerTest, DestroyRaisesEachOnDestroyInOrderOnThePageAsItStands)
{
    struct Case
    {
        std::string page;
        std::string seenByHandlers;  // id[the widgets a query of the top widget still finds]
        std::string seenByCallbacks; // id<the ids among the parent element's children>
    };
    const std::vector<Case> cases = {
        {"<div id='list'><i id='a'></i><i id='b'></i><i id='c'></i><i id='d'></i><i id='e'></i></div>",
         "a[b c d e] b[c d e] c[d e] d[e] e[] list[]", "a<a b c d e> b<b c d e> c<c d e> d<d e> e<e> list<list>"},
        {"<div id='list'><div id='x'><i id='x1'></i><i id='x2'></i><i id='x3'></i></div><i id='y'></i>"
         "<div id='z'><i id='z1'></i></div></div>",
         "x1[x2 x3 y z z1] x2[x3 y z z1] x3[y z z1] x[y z z1] y[z z1] z1[] z[] list[]",
         "x1<x1 x2 x3> x2<x2 x3> x3<x3> x<x y z> y<y z> z1<z1> z<z> list<list>"},
    };
    ASSERT_EQ(run(R"(
function noteDestroy(self)
  local seen = {}
  for _, w in ipairs(top:querySelectorAll('*')) do seen[#seen + 1] = w:getId() end
  destroyed[#destroyed + 1] = self:getId() .. '[' .. table.concat(seen, ' ') .. ']'
end)"),
              0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const uint32_t id = load("<html>" + c.page + "</html>");
        const UIWidgetPtr top = g_html.getRootWidget(id);
        ASSERT_NE(top, nullptr);
        g_lua.pushObject(top);
        g_lua.setGlobal("top");
        ASSERT_EQ(run("destroyed = {}"), 0);
        std::vector<std::string> callbacks;
        UIWidgetList widgets = top->querySelectorAll("*");
        widgets.insert(widgets.begin(), top);
        for (const UIWidgetPtr& widget : widgets) {
            g_lua.pushObject(widget);
            g_lua.setGlobal("target");
            ASSERT_EQ(run("target.onDestroy = noteDestroy"), 0);
            widget->addDestroyCallback("seen", [raw = widget.get(), &callbacks] {
                std::vector<std::string> siblings;
                if (const HtmlNodePtr& node = raw->getHtmlNode(); node && node->parentNode())
                    for (const HtmlNodePtr& sibling : node->parentNode()->getChildren())
                        siblings.push_back(sibling->getAttribute("id"));
                callbacks.push_back(raw->getId() + "<" + stdext::join(siblings, " ") + ">");
            });
        }
        g_html.destroy(id);
        EXPECT_EQ(eval<std::string>("table.concat(destroyed, ' ')"), c.seenByHandlers);
        EXPECT_EQ(stdext::join(callbacks, " "), c.seenByCallbacks);
        for (const UIWidgetPtr& widget : widgets)
            EXPECT_EQ(widget->getHtmlNode(), nullptr) << widget->getId();
        ASSERT_EQ(run("top = nil; target = nil"), 0);
    }
}

TEST_F(HtmlManagerTest, DestroyedDocumentLeavesNoWidgetReferenced)
{
    std::weak_ptr<UIWidget> a;
    std::weak_ptr<UIWidget> text;
    {
        const uint32_t id = load("<html><div id='a'><p>words <b>bold</b></p></div></html>");
        a = byId("a");
        text = byId("a")->getChildByIndex(1)->getChildByIndex(1);
        ASSERT_FALSE(text.expired());
        g_html.destroy(id);
    }
    g_lua.collectGarbage();
    g_lua.collectGarbage();
    poll();
    EXPECT_TRUE(a.expired());
    EXPECT_TRUE(text.expired());
}

TEST_F(HtmlManagerTest, DestroyFromHooksDuringTheBuildRunsWhenTheBuildEnds)
{
    // Each hook destroys the document being built; the build finishes on live data and the
    // destroy happens afterwards.
    for (const char* hook : {"onCreateByHTML", "__applyOrBindHtmlAttribute", "__scriptHtml", "__childFor"}) {
        SCOPED_TRACE(hook);
        run(std::string("building = nil; UIHTML.create = (function(create) return function() local w = create(); w.") +
            hook + " = function(self) g_html.destroy(building) end; return w end end)(UIHTML.create)");
        write("modules/mod/self.html", "<html><div id='d' title='t'><p *for='x in xs'>p</p><span>s</span></div></html>"
                                       "<script>code()</script>");
        // The id the load will take is the next one; the hooks read it from Lua.
        const uint32_t next = load("<html><i></i></html>", "probe.html") + 1;
        run("building = " + std::to_string(next));
        const uint32_t id = g_html.load("mod", "self.html", nullptr);
        EXPECT_EQ(id, next);
        EXPECT_EQ(g_html.getDocument(id), nullptr) << "destroyed once the build ended";
        EXPECT_EQ(byId("d"), nullptr);
        run("UIHTML.create = nil");
        SetUpHooks();
    }
}

TEST_F(HtmlManagerTest, HooksDestroyingParentOrResultMidBuildCreateNothingUnderThem)
{
    // "onCreate" of the second element takes the whole parent away: nothing more is built
    // under it and nothing crashes.
    const UIWidgetPtr host = make(root, "host", Rect(0, 0, 100, 100));
    run("UIHTML.create = (function(create) return function() local w = create(); "
        "w.onCreate = function(self) if self:getParent() and self:getParent():getId() == 'host' and "
        "self:getParent():getChildCount() == 2 then self:getParent():destroy() end end; return w end end)(UIHTML.create)");
    write("modules/mod/p.html",
          "<html><div id='one'><b></b></div><div id='two'><i></i></div><div id='three'></div></html>");
    g_html.load("mod", "p.html", host);
    EXPECT_TRUE(host->isDestroyed());
    EXPECT_EQ(host->getChildCount(), 0);
    EXPECT_EQ(calls("created"), 0) << "the result is gone: no style step or onCreateByHTML";

    // __scriptHtml destroys the result: no sheets, styles or events afterwards.
    run("calls = {}; UIHTML.create = nil");
    SetUpHooks();
    run("UIHTML.create = (function(create) return function() local w = create(); "
        "w.__scriptHtml = function(self) self:destroy() end; return w end end)(UIHTML.create)");
    load("<html><div id='x'>t</div></html><script>s()</script>", "s.html");
    EXPECT_EQ(byId("x"), nullptr);
    EXPECT_EQ(calls("created"), 0);
}

TEST_F(HtmlManagerTest, ScriptsRunOnlyFromModuleFiles)
{
    const uint32_t id = load("<html><div id='page'></div></html><script>hello()</script>");
    ASSERT_EQ(calls("script"), 1);
    EXPECT_EQ(eval<std::string>("find('script')[3]"), "mod");
    EXPECT_EQ(eval<std::string>("find('script')[4]"), "hello()");

    // Fragments may be server text: their script is dropped with a warning naming the module.
    const UIWidgetPtr page = byId("page");
    run("page = g_ui.getRootWidget():recursiveGetChildById('page')");
    for (const char* call : {"page:append", "page:html", "page:prepend", "g_html.createWidgetFromHTML"}) {
        SCOPED_TRACE(call);
        g_logger.clearHistory();
        const std::string args = std::string(call) == "g_html.createWidgetFromHTML"
                                     ? "('<b>x</b><script>evil()</script>', page, " + std::to_string(id) + ")"
                                     : "('<b>x</b><script>evil()</script>')";
        ASSERT_EQ(run(std::string(call) + args), 0);
        EXPECT_EQ(calls("script"), 1);
        EXPECT_TRUE(logged("[mod] script of HTML text not run"));
    }
    // A module name cannot lead a load out of the module directories.
    write("downloads/page.html", "<html><div></div></html><script>evil()</script>");
    EXPECT_ANY_THROW(g_html.load("mod/../../downloads", "page.html", nullptr));
    EXPECT_EQ(calls("script"), 1);
}

TEST_F(HtmlManagerTest, FragmentsNeedADocumentAndAnHtmlParent)
{
    const uint32_t id = load("<html><div id='page'></div></html>");
    const UIWidgetPtr plain = make(root, "plain");
    EXPECT_EQ(g_html.createWidgetFromHTML("<b></b>", byId("page"), id + 50), nullptr);
    EXPECT_EQ(g_html.createWidgetFromHTML("<b></b>", plain, id), nullptr);
    EXPECT_EQ(g_html.createWidgetFromHTML("<b></b>", nullptr, id), nullptr);
    EXPECT_EQ(plain->getChildCount(), 0);

    // Leading blanks are trimmed; "<html>" is not wrapped again, "<HTML>" is.
    const UIWidgetPtr w = g_html.createWidgetFromHTML("  \n<html><em id='e1'></em></html>", byId("page"), id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getId(), "e1");
    EXPECT_EQ(w->getHtmlNode()->getParent(), byId("page")->getHtmlNode());
    const UIWidgetPtr upper = g_html.createWidgetFromHTML("<HTML><em id='e2'></em></HTML>", byId("page"), id);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->getHtmlNode()->tag, "html") << "wrapped: the inner html element is the result";
}

TEST_F(HtmlManagerTest, GlobalStyleAppliesToLaterBuildsOnly)
{
    const uint32_t id = load("<html><div id='page'><kbd id='old'>x</kbd></div></html>");
    write("global.css", "kbd { color: #ff0000 }");
    g_html.addGlobalStyle("/global.css");
    EXPECT_EQ(styleValue(byId("old"), "color"), "");
    const UIWidgetPtr added = byId("page")->append("<kbd id='new'>y</kbd>");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(styleValue(added, "color"), "#ff0000");
    EXPECT_EQ(styleValue(byId("old"), "color"), "") << "finished nodes are not restyled";
    EXPECT_ANY_THROW(run("g_html.addGlobalStyle('/none.css')"));
    (void)id;
}

} // namespace
