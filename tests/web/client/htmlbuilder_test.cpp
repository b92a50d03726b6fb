// The HTML-to-UI builder: widgets per node with the loop, option and radio directives, ids,
// presentational attributes and sheets turned into widget styles, inheritance, state blocks
// and the Lua hooks.

#include "web/htmltestenv.h"
#include "web/client/htmlbuilder.h"
#include "support/loghistory.h"
#include "util/string.h"
#include "web/html/htmlparser.h"

namespace {

// Adds nothing to HtmlTest but a suite name. The table test below uses plain TEST without this
// fixture, and GoogleTest does not let TEST and TEST_F share a suite, hence its separate name.
class HtmlBuilderTest : public HtmlTest
{};

// ---------------------------------------------------------------------------------------------
// tables

TEST(HtmlBuilderTables, AttributeNamesAndWidgetStyles)
{
    struct Rename
    {
        std::string_view style, tag, name, expected;
    };
    // The new name depends on the widget style and the tag together: "value" becomes "text" for
    // QtCheckBox and UIHTML but stays for CheckBox, and "width" becomes "image-width" on an img
    // but not on a div. A leading star survives the rename, as in "*src" to "*image-source".
    for (const Rename& c : std::vector<Rename>{{"QtCheckBox", "input", "value", "text"},
                                               {"CheckBox", "input", "value", "value"},
                                               {"ComboBox", "select", "*value", "*value"},
                                               {"UIHTML", "p", "*value", "*text"},
                                               {"UIHTML", "img", "src", "image-source"},
                                               {"UIHTML", "img", "*src", "*image-source"},
                                               {"UIHTML", "img", "value", "text"},
                                               {"UIHTML", "div", "width", "width"},
                                               {"UIHTML", "img", "width", "image-width"},
                                               {"UIHTML", "div", "*style", "*mergeStyle"},
                                               {"UIHTML", "div", "*if", "*condition-if"}}) {
        // The function rewrites its argument in place, so it gets a string copied from the row's
        // view.
        std::string name(c.name);
        rewriteHtmlAttributeName(c.style, c.tag, name);
        EXPECT_EQ(name, c.expected) << c.style << " " << c.tag << " " << c.name;
    }

    struct Tag
    {
        std::string_view html, expected;
    };
    // The type is matched by exact case: "Radio" and "CHECKBOX" give TextEdit, the same as an
    // input with no type. A tag without a mapping gives its own name, as the div does.
    for (const Tag& c : std::vector<Tag>{{"<select></select>", "QtComboBox"},
                                         {"<hr>", "HorizontalSeparator"},
                                         {"<textarea></textarea>", "MultilineTextEdit"},
                                         {"<table></table>", "UIHTML"},
                                         {"<input type='checkbox'>", "QtCheckBox"},
                                         {"<input type='radio'>", "QtCheckBox"},
                                         {"<input type='Radio'>", "TextEdit"},
                                         {"<input type='CHECKBOX'>", "TextEdit"},
                                         {"<input>", "TextEdit"},
                                         {"<div></div>", "div"}}) {
        // The parser returns a root above the parsed elements, so the element of the row is that
        // root's first child.
        const HtmlNodePtr node = parseHtml(c.html)->getChildren().front();
        EXPECT_EQ(tagToWidgetStyle(node->tag, *node), c.expected) << c.html;
    }

    // One leading star is looked past, two are not, and the case of the letters counts.
    EXPECT_TRUE(isInheritableProperty("color"));
    EXPECT_TRUE(isInheritableProperty("*font-size"));
    EXPECT_FALSE(isInheritableProperty("**color"));
    EXPECT_FALSE(isInheritableProperty("Color"));
    EXPECT_TRUE(isHeadingTag("h6"));
    EXPECT_FALSE(isHeadingTag("h7"));
    // "h10" begins like the heading "h1", so it catches a check that looks at the first two
    // characters alone.
    EXPECT_FALSE(isHeadingTag("h10"));
}

// ---------------------------------------------------------------------------------------------
// presentational attributes

TEST_F(HtmlBuilderTest, PresentationalAttributesBecomeProperties)
{
    struct Case
    {
        std::string html;                                          // the document's body
        std::string id;                                            // the element looked at
        // Lengths get a unit on the way: "300" becomes 300px, " 40 " is trimmed to 40px and "50%"
        // stays as it is. A width of 0 on the img sets no property, though its hook still receives
        // it. A table's border and cellpadding reach its cells: border 2 gives the table 2px and
        // the cell 1px, and border 0 gives neither of them one.
        std::vector<std::pair<std::string, std::string>> expected; // "" = absent
        // Pairs of name=value joined by commas in the order of the attributes, under their
        // rewritten names, so src shows up as image-source. In the last case onclick, *for-x and
        // anchor are held back from the hook, and *if arrives as *condition-if.
        std::string hooked;                                        // the attributes its hook received
    };
    // The bgcolor cases fix where presentational attributes rank: a rule for the tag beats them,
    // so the cell stays black, while a universal rule loses to them, so the cell turns white. An
    // inline style beats them too, as the padding of 0 against cellpadding 4 shows.
    const std::vector<Case> cases = {
        {"<table id='e' align='center' width='300'></table>",
         "e",
         {{"margin-left", "auto"}, {"margin-right", "auto"}, {"width", "300px"}},
         ""},
        {"<table><tr><td id='e' align='CENTER' width=' 40 '>x</td></tr></table>",
         "e",
         {{"text-align", "center"}, {"width", "40px"}},
         ""},
        {"<table><tr><td id='e' width='50%'>x</td></tr></table>", "e", {{"width", "50%"}}, ""},
        {"<img id='e' width='32' src='a.png'>", "e", {{"width", "32px"}}, "image-width=32,image-source=a.png"},
        {"<img id='e' width='0'>", "e", {{"width", ""}}, "image-width=0"},
        {"<div id='e' align='middle'></div>", "e", {{"text-align", ""}}, ""},
        {"<table id='e' border='2' cellpadding='4'><tr><td>x</td></tr></table>",
         "e",
         {{"border-width", "2px"}, {"border-color", "#808080"}},
         ""},
        {"<table border='2' cellpadding='4'><tr><td id='e'>x</td></tr></table>",
         "e",
         {{"padding", "4px"}, {"border-width", "1px"}, {"border-color", "#808080"}},
         ""},
        {"<table id='e' border='0'><tr><td id='f'>x</td></tr></table>", "e", {{"border-width", ""}}, ""},
        {"<table border='0'><tr><td id='e'>x</td></tr></table>", "e", {{"border-width", ""}}, ""},
        {"<table cellpadding='4'><tr><td id='e' style='padding: 0'>x</td></tr></table>", "e", {{"padding", "0"}}, ""},
        {"<style>td { background-color: black }</style><table><tr><td id='e' bgcolor='white'>x</td></tr></table>",
         "e",
         {{"background-color", "black"}},
         ""},
        {"<style>* { background-color: black }</style><table><tr><td id='e' bgcolor='white'>x</td></tr></table>",
         "e",
         {{"background-color", "white"}},
         ""},
        {"<style>p { color: red !important }</style><p id='e' style='color: blue'>x</p>", "e", {{"color", "blue"}}, ""},
        {"<p id='e' style='color: blue !important'>x</p>", "e", {{"color", "blue !important"}}, ""},
        {"<p id='e' onclick='x()' *for-x='1' anchor='a' *if='cond' title='t'>x</p>",
         "e",
         {},
         "*condition-if=cond,title=t"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        // The table of recorded calls is a Lua global that outlives the documents, so it is
        // emptied before each load to keep an earlier case's calls out of the comparison.
        run("calls = {}");
        const std::string file = "case" + std::to_string(n++) + ".html";
        // Sheets go before the html element, the body inside it.
        std::string sheet, body = c.html;
        if (body.starts_with("<style>")) {
            // The 8 is the length of "</style>", which puts end just past the tag. A case that
            // opens with a style element must also close it: a failed find plus 8 would wrap round
            // to 7 and cut the markup in the wrong place.
            const size_t end = body.find("</style>") + 8;
            sheet = body.substr(0, end);
            body = body.substr(end);
        }
        // The extra div gives the tested element a parent that is itself built from HTML.
        const uint32_t id = load(sheet + "<html><div>" + body + "</div></html>", file);
        const UIWidgetPtr widget = byId(c.id);
        ASSERT_NE(widget, nullptr);
        for (const auto& [property, value] : c.expected)
            EXPECT_EQ(styleValue(widget, property), value) << property;
        EXPECT_EQ(attributesOf(c.id), c.hooked);
        // Nearly all cases use the id "e", so the document goes before the next one loads and the
        // lookup can only meet the current widget.
        g_html.destroy(id);
    }
}

// ---------------------------------------------------------------------------------------------
// sheets, inheritance and states

TEST_F(HtmlBuilderTest, InheritedColourFollowsPrecedence)
{
    struct Case
    {
        std::string sheet, expected;
    };
    // The parent's colour is set inline, so "blue" means the span inherited it. A plain universal
    // rule matches the span itself and still leaves the inherited value standing; it takes
    // !important, or a rule that names the tag, to replace it.
    const std::vector<Case> cases = {{"", "blue"},
                                     {"* { color: red }", "blue"},
                                     {"* { color: red !important }", "red"},
                                     {"span { color: green }", "green"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        run("calls = {}");
        const uint32_t id = load("<style>" + c.sheet +
                                     "</style><html><div id='p' style='color: blue'>"
                                     "<span id='c'>x</span></div></html>",
                                 "inherit" + std::to_string(n++) + ".html");
        EXPECT_EQ(styleValue(byId("c"), "color"), c.expected);
        if (c.sheet.empty()) {
            // The child's report names the parent's widget as the source of its colour.
            const std::string parentHtmlId = byId("p")->getHtmlId();
            // A loop is a statement and eval needs an expression, so the search is wrapped in a
            // function that is called at once. In a recorded call, field 1 is the kind, field 2
            // the widget's id, and for "finished" field 3 holds the inherited properties with
            // their source.
            EXPECT_EQ(eval<std::string>("(function() for _, c in ipairs(calls) do if c[1] == 'finished' and "
                                        "c[2] == 'c' then return c[3] end end end)()"),
                      "color=" + parentHtmlId);
            // The text node under the span inherits as well.
            const UIWidgetPtr text = byId("c")->getChildByIndex(1);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(styleValue(text, "color"), "blue");
            EXPECT_EQ(text->getText(), "x");
        }
        g_html.destroy(id);
    }
}

TEST_F(HtmlBuilderTest, StateSelectorsFillStateBlocksOnly)
{
    load("<style>a:hover, b:not(:focus) { color: red }</style>"
         "<html><div><a id='a'>x</a><b id='b'>y</b></div></html>");
    for (const std::string id : {"a", "b"}) {
        SCOPED_TRACE(id);
        const HtmlNodePtr node = byId(id)->getHtmlNode();
        EXPECT_EQ(node->styleGroups.at("$hover").at("color").value, "red");
        EXPECT_EQ(node->styleGroups.at("$!focus").at("color").value, "red");
        // A colour bound to a state must not leak into the resting style, whether the "styles"
        // group is missing or merely has no colour. The contains check comes first because at()
        // throws on a missing key.
        EXPECT_TRUE(!node->styleGroups.contains("styles") || !node->styleGroups.at("styles").contains("color"));
        const LUMLNodePtr style = byId(id)->getStyle();
        // These two stop the test on null, since the next line reads through the returned node.
        ASSERT_NE(style->get("$hover"), nullptr);
        ASSERT_NE(style->get("$!focus"), nullptr);
        EXPECT_EQ(style->get("$hover")->get("color")->rawValue(), "red");
        // No state is set on the widget, so its resting style has no colour at all.
        EXPECT_EQ(styleValue(byId(id), "color"), "");
    }
}

TEST_F(HtmlBuilderTest, SheetAndAttributeStylesAreOutsideText)
{
    // Keys that would run Lua never run from a sheet or a style attribute; each is named.
    load("<style>div { !text: os.exit(1) }</style>"
         "<html><div id='d' style='@onClick: function() end; &field: 1'>x</div></html>");
    // Had the '!text' value run, os.exit(1) would have ended the test process, so getting this far
    // is part of the check.
    EXPECT_TRUE(logged("style key '!text'"));
    EXPECT_TRUE(logged("style key '@onClick'"));
    EXPECT_TRUE(logged("style key '&field'"));
    EXPECT_EQ(eval<bool>("g_ui.getRootWidget():recursiveGetChildById('d').field == nil"), true);

    // A style named by "class" is the module's own: its Lua keys run.
    g_ui.importStyleFromLUML(LUMLDocument::parseString("Fancy < UIWidget\n  &field: 7\n")->children().front());
    // "Unknown" names no style that was imported; it is passed over and does not stop "Fancy" from
    // applying.
    load("<html><div id='f' class='Fancy Unknown'>x</div></html>", "class.html");
    EXPECT_EQ(eval<int>("g_ui.getRootWidget():recursiveGetChildById('f').field"), 7);

    // Each name counts, however many spaces part them.
    g_ui.importStyleFromLUML(LUMLDocument::parseString("Second < UIWidget\n  &other: 8\n")->children().front());
    // Fancy sets field to 7 and Second sets other to 8, so "78" means both applied. A lost style
    // would show as "nil" in its place, such as "7nil". The two set different fields, so their
    // order does not change the result.
    for (const std::string classes : {"Second Fancy", "  Fancy   Second  ", "Unknown Second Fancy", "Fancy Second"}) {
        const uint32_t id = load("<html><div id='g' class='" + classes + "'>x</div></html>", "classes.html");
        EXPECT_EQ(eval<std::string>("(function() local w = g_ui.getRootWidget():recursiveGetChildById('g') "
                                    "return tostring(w.field) .. tostring(w.other) end)()"),
                  "78")
            << classes;
        g_html.destroy(id);
    }
}

// Each widget's hooks are found as Lua indexes that widget: its own fields, then its class;
// a widget without them gets no call, whatever the widgets before it had.
TEST_F(HtmlBuilderTest, HooksAreLookedUpOnEachWidgetAndItsClass)
{
    struct Case
    {
        // Lua run after the hooks are put back and before the page loads. The setups that wrap
        // UIHTML.create set hooked before calling the wrapped function, so that the new value
        // already holds for the widget being made.
        const char* setup;
        int created, finished;
        std::string attributes; // those the div's hook received
    };
    // The page makes three widgets, the div first, then the p and its text. With n == 2 the div
    // has no hooks, so there is one call of each kind and no attributes for "d". With odd n the
    // div and the third widget have them, so there are two calls and "t=1". The class function
    // alone gives three "created" calls and no "finished" ones.
    const std::vector<Case> cases = {
        // only the second widget made gets the fields
        {"local n = 0; UIHTML.create = (function(create) return function() n = n + 1; hooked = n == 2; "
         "return create() end end)(UIHTML.create)",
         1, 1, ""},
        {"", 3, 3, "t=1"}, // the stand-in framework's own fields on every widget
        {"hooked = false", 0, 0, ""},
        {"hooked = false; function UIWidget.onCreateByHTML(self, tag) calls[#calls + 1] = {'created', self:getId()} end",
         3, 0, ""},
        // only the first and third widget made get the fields
        {"local n = 0; UIHTML.create = (function(create) return function() n = n + 1; hooked = n % 2 == 1; "
         "return create() end end)(UIHTML.create)",
         2, 2, "t=1"},
    };
    int page = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        // Each case must start from the full set of hooks. If the first case's wrapper stayed in
        // place, it would set hooked to false for every widget after its second, and the next case
        // would count no calls instead of 3.
        ASSERT_EQ(run("calls = {}; hooked = true; UIWidget.onCreateByHTML = nil"), 0);
        SetUpHooks();
        ASSERT_EQ(run(c.setup), 0);
        const uint32_t id = load("<html><div id='d' t='1'><p id='p'>x</p></div></html>",
                                 "hooks" + std::to_string(++page) + ".html");
        EXPECT_EQ(calls("created"), c.created);
        EXPECT_EQ(calls("finished"), c.finished);
        EXPECT_EQ(attributesOf("d"), c.attributes);
        g_html.destroy(id);
    }
    // The function sits on the class table and not on a widget, so destroying the documents does
    // not remove it.
    ASSERT_EQ(run("UIWidget.onCreateByHTML = nil"), 0);
}

TEST_F(HtmlBuilderTest, HookErrorIsLoggedAndTheBuildGoesOn)
{
    // The wrapper raises its error before passing the call on, so "first" never reaches the
    // recording hook, while every other attribute goes through unchanged.
    run("UIHTML.create = (function(create) return function() local w = create(); "
        "local hook = w.__applyOrBindHtmlAttribute; "
        "w.__applyOrBindHtmlAttribute = function(self, name, ...) if name == 'first' then error('bad attribute') end "
        "hook(self, name, ...) end; return w end end)(UIHTML.create)");
    load("<html><div><p id='e' first='1' second='2'>x</p></div></html>");
    EXPECT_TRUE(logged("bad attribute"));
    EXPECT_EQ(attributesOf("e"), "second=2");
    EXPECT_EQ(eval<int>("count('finished')"), 3) << "div, p and the text node all finish";
    EXPECT_TRUE(byId("e")->getHtmlNode()->stylesApplied);
}

TEST_F(HtmlBuilderTest, AttributeHookThatDestroysOrEditsStopsTheWalkSafely)
{
    // The hook of "e" removes the node's later attributes and then destroys its widget; the
    // walk goes over its own snapshot, stops for the destroyed widget, and the build goes on.
    run("UIHTML.create = (function(create) return function() local w = create(); "
        "local hook = w.__applyOrBindHtmlAttribute; "
        "w.__applyOrBindHtmlAttribute = function(self, name, ...) hook(self, name, ...) "
        "if self:getId() == 'e' and name == 'a' then self:destroy() end end; return w end end)(UIHTML.create)");
    // The wrapper records "a" before it destroys the widget, so "a=1" is expected and "b" is what
    // the stopped walk leaves out. The sibling "f" shows that the build carries on past the
    // destroyed widget.
    load("<html><div><p id='e' a='1' b='2'>x</p><p id='f' c='3'>y</p></div></html>");
    EXPECT_EQ(attributesOf("e"), "a=1");
    EXPECT_EQ(attributesOf("f"), "c=3");
    EXPECT_EQ(byId("e"), nullptr);
    EXPECT_NE(byId("f"), nullptr);
    // Counts the "finished" calls for "e" alone; a widget destroyed while its attributes are
    // handed out must not get one.
    EXPECT_EQ(eval<int>("(function() local n = 0 for _, c in ipairs(calls) do "
                        "if c[1] == 'finished' and c[2] == 'e' then n = n + 1 end end return n end)()"),
              0);
}

// ---------------------------------------------------------------------------------------------
// building

TEST_F(HtmlBuilderTest, SelectOptionsGoToTheSelectHook)
{
    load("<html><div><select id='s'><option value='1'>One</option><option>Two</option>"
         "<option value='3'>Three</option></select></div></html>");
    EXPECT_EQ(calls("option"), 3);
    // Field 3 of an option call is the label and field 4 the value, so "One" and "1" join to
    // "One1". The second option has no value attribute and must give an empty string: the bar
    // makes that visible, and a nil there would be a Lua error.
    EXPECT_EQ(eval<std::string>("find('option', 1)[3] .. find('option', 1)[4]"), "One1");
    EXPECT_EQ(eval<std::string>("find('option', 2)[3] .. '|' .. find('option', 2)[4]"), "Two|");
    EXPECT_EQ(eval<std::string>("find('option', 3)[3]"), "Three");
    // Options are data for the select's hook and become no widgets of their own.
    EXPECT_EQ(byId("s")->getChildCount(), 0);
}

TEST_F(HtmlBuilderTest, LoopDirectiveIsHandedToLua)
{
    load("<html><ul id='l'><li>a</li><li>b</li><li *for='x in xs' *for-finished='done()'>{{x}}</li></ul></html>");
    // Stops here if the hook was not called, since the lines below read the fields of that call:
    // the parent's id, the module, the loop expression, the element's markup, the number of
    // siblings before it and the finishing expression.
    ASSERT_EQ(calls("childFor"), 1);
    EXPECT_EQ(eval<std::string>("find('childFor')[2]"), "l");
    EXPECT_EQ(eval<std::string>("find('childFor')[3]"), "mod");
    EXPECT_EQ(eval<std::string>("find('childFor')[4]"), "x in xs");
    const std::string html = eval<std::string>("find('childFor')[5]");
    EXPECT_NE(html.find("<li"), std::string::npos);
    // The markup given to Lua must have lost its directives, or an item built from it under the
    // list would count as a loop again. Searching for "*for" covers "*for-finished" as well.
    EXPECT_EQ(html.find("*for"), std::string::npos);
    EXPECT_EQ(eval<int>("find('childFor')[6]"), 2) << "the siblings built before it";
    EXPECT_EQ(eval<std::string>("find('childFor')[7]"), "done()");
    // Only the two plain items have widgets; the loop element itself gets none.
    EXPECT_EQ(byId("l")->getChildCount(), 2);

    // Directly under a widget not built from HTML the loop is an ordinary attribute.
    load("<html><p id='once' *for='y in ys'>z</p></html>", "plain.html");
    ASSERT_NE(byId("once"), nullptr);
    EXPECT_EQ(byId("once")->getHtmlNode()->getAttribute("*for"), "y in ys");
    // The calls were not cleared between the two loads, so a count still at 1 means the second
    // page added none.
    EXPECT_EQ(calls("childFor"), 1);
}

TEST_F(HtmlBuilderTest, TextNodesAndExpressions)
{
    load("<html><p id='p'>hello {{ name }}</p></html>");
    const UIWidgetPtr p = byId("p");
    // One run of text becomes two widgets, split where the expression begins.
    ASSERT_EQ(p->getChildCount(), 2);
    for (const UIWidgetPtr& text : p->getChildren()) {
        EXPECT_EQ(text->getStyleName(), "UIHTML");
        EXPECT_EQ(text->getTextAlign(), Fw::AlignTopLeft);
        EXPECT_FALSE(text->isFocusable());
        EXPECT_TRUE(text->isPhantom());
    }
    // Child indexes start at 1. The space before the braces is kept.
    EXPECT_EQ(p->getChildByIndex(1)->getText(), "hello ");
    // The expression is taken without its braces and the spaces inside them. The same string
    // serves as the widget's text and as the "*text" attribute its hook receives.
    EXPECT_EQ(p->getChildByIndex(2)->getText(), "name");
    EXPECT_EQ(p->getChildByIndex(2)->getHtmlNode()->getAttribute("*text"), "name");
    EXPECT_EQ(attributesOf(p->getChildByIndex(2)->getId()), "*text=name");
}

TEST_F(HtmlBuilderTest, WidgetStyleByTagWhenTheUIDefinesIt)
{
    // Only these two styles are defined here. A tag's style is used when it exists, and UIHTML
    // takes its place otherwise, as for the div. The input of type "Radio" maps to TextEdit
    // because the type is matched by exact case, so it falls back too. The "table" style is there
    // to show that it is not picked even when defined.
    g_ui.importStyleFromLUML(LUMLDocument::parseString("QtCheckBox < UIHTML\n")->children().front());
    g_ui.importStyleFromLUML(LUMLDocument::parseString("table < UIHTML\n")->children().front());
    load("<html><div><input id='c' type='checkbox'><input id='r' type='Radio'><table id='t'></table>"
         "<div id='d'></div></div></html>");
    EXPECT_EQ(byId("c")->getStyleName(), "QtCheckBox");
    EXPECT_EQ(byId("r")->getStyleName(), "UIHTML") << "TextEdit is not defined";
    EXPECT_EQ(byId("t")->getStyleName(), "UIHTML") << "a table is always UIHTML";
    EXPECT_EQ(byId("d")->getStyleName(), "UIHTML");
}

TEST_F(HtmlBuilderTest, DuplicateIdsAreReassignedWithAWarning)
{
    const uint32_t id = load("<html><div id='page'><div><span id='x'>1</span></div><div><span id='x'>2</span></div>"
                             "</div></html>");
    const UIWidgetPtr page = byId("page");
    // The spans are reached by position, first child of the first and of the second inner div,
    // because a lookup by "x" can only give one of them.
    const UIWidgetPtr first = page->getChildByIndex(1)->getChildByIndex(1);
    const UIWidgetPtr second = page->getChildByIndex(2)->getChildByIndex(1);
    // The document's index holds the later one; the earlier is the duplicate.
    EXPECT_EQ(second->getId(), "x");
    EXPECT_EQ(first->getId(), first->getHtmlId());
    EXPECT_TRUE(logged("[mod] Duplicate id 'x' detected. Widget id reassigned to '" + first->getHtmlId() + "'."));

    // A fragment's top element keeps an id no node holds yet; one the document holds is a duplicate.
    const UIWidgetPtr fresh = page->append("<em id='fresh'>f</em>");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getId(), "fresh");
    const UIWidgetPtr again = page->append("<em id='x'>g</em>");
    ASSERT_NE(again, nullptr);
    // Here the newcomer loses the id, the reverse of a load, where the later element keeps it and
    // the earlier one is renamed.
    EXPECT_EQ(again->getId(), again->getHtmlId());
    (void)id;
}

TEST_F(HtmlBuilderTest, HtmlIdsAreProcessWideAndRunning)
{
    load("<html><div id='a'></div><div id='b'></div></html>");
    const std::string a = byId("a")->getHtmlId();
    const std::string b = byId("b")->getHtmlId();
    // The next line cuts off the 5 characters of "html_", so the prefix has to be certain first.
    // Only the step between the two numbers is compared, since the counter does not start again
    // for each document.
    ASSERT_TRUE(a.starts_with("html_"));
    EXPECT_EQ(std::stoi(b.substr(5)), std::stoi(a.substr(5)) + 1);
}

TEST_F(HtmlBuilderTest, RadioGroupsByExactName)
{
    const uint32_t id = load("<html><div><input type='radio' name='g' id='1'><input type='radio' name='g' id='2'>"
                             "<input type='radio' name='G' id='3'><input type='radio' id='4'>"
                             "<input type='Radio' name='g' id='5'></div></html>");
    const HtmlDocument* document = g_html.getDocument(id);
    ASSERT_NE(document, nullptr);
    // The groups are "g", with inputs 1 and 2, and "G", with input 3. Input 4 has no name, and
    // input 5 is no radio button because its type is spelt "Radio"; neither joins a group, yet all
    // five still become children of the div.
    EXPECT_EQ(document->radioGroups.size(), 2u);
    EXPECT_EQ(calls("group"), 2);
    EXPECT_EQ(eval<int>("#g_ui.getRootWidget():recursiveGetChildById('1'):getParent():getChildren()"), 5);
    run("groupG = nil");
    const UIWidgetPtr g = document->radioGroups.at("g");
    // The member list is a Lua field, so the group is handed to Lua under a global name to be
    // counted there.
    g_lua.pushObject(g);
    g_lua.setGlobal("groupG");
    EXPECT_EQ(eval<int>("#groupG.members"), 2);

    // No group coming back: the enrolment is skipped, nothing breaks.
    run("UIRadioGroup.create = function() return nil end");
    load("<html><div><input type='radio' name='h' id='h1'></div></html>", "nogroup.html");
    ASSERT_NE(byId("h1"), nullptr);
}

TEST_F(HtmlBuilderTest, NoResultMeansNoStylesTextOrEvents)
{
    // The last child of the html element is a comment and not an element. The widgets for the p
    // and its text still exist, but the colour, the text, the hooks and the script are all left
    // out.
    load("<html><p id='p' style='color: red'>text</p><!-- last --></html><script>s()</script>");
    const UIWidgetPtr p = byId("p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(styleValue(p, "color"), "");
    EXPECT_EQ(p->getChildByIndex(1)->getText(), "");
    EXPECT_EQ(calls("created"), 0);
    EXPECT_EQ(calls("script"), 0);
}

TEST_F(HtmlBuilderTest, SheetsFromStyleAndLinkElementsAnywhereAtTheTop)
{
    // The sheet must be on disk before the load, and the bare "a.css" in the link is found in the
    // module's folder. Both sheets stand after the html element, so they have to be gathered
    // before any element is styled.
    write("modules/mod/a.css", "em { color: #00ff00 }");
    load(
        "<html><div><em id='e'>x</em><b id='b'>y</b></div></html><link href='a.css'><style>b { color: #0000ff }</style>");
    EXPECT_EQ(styleValue(byId("e"), "color"), "#00ff00");
    EXPECT_EQ(styleValue(byId("b"), "color"), "#0000ff");
}

// A page's CSS as a browser takes it: a slip the reader finds is logged with the file and
// line and skipped, a value the widget cannot take is logged once for the page (however many
// elements it reaches, inherited ones too) with where it was written, and in both cases the
// rest of the style and the rules after it apply.
TEST_F(HtmlBuilderTest, CssSlipsAreLoggedWithTheirFileAndLineAndSkippedAlone)
{
    // Counts the matching messages at error level, so the checks below catch a repeated message as
    // well as a missing one.
    const auto errors = [](const std::string& text) { return loghistory::loggedAt(Fw::LogError, text); };
    // The slip sits on the second line on purpose, to prove that the line is counted within the
    // sheet. The valid height after it must still apply, which gives the 12 by 6 checked below.
    write("modules/mod/page.css", "#linked { width: 12px;\n  height: 4xp; height: 6px }\n");
    // Starts the counts from zero, since messages from before this page would otherwise be
    // included.
    g_logger.clearHistory();
    // The numbers on the right are the lines the messages must name; adding or removing a line of
    // this markup shifts the expected values below.
    load("<link href='page.css'><html>\n"                                                            // 1
         "<style>\n"                                                                                 // 2
         "#a { color: #333333\n"                                                                     // 3
         ".q { color: redd; width: 20px; height: 10px }\n"                                           // 4
         "#b:hover { color: bluu }\n"                                                                // 5
         "</style>\n"                                                                                // 6
         "<div id='a'>t</div><div class='q' id='b'>u</div><div class='q' id='c'>v</div>\n"           // 7
         "<div id='d' style='width: 3px; height: 5xp; color: nope'>w</div><div id='linked'></div>\n" // 8
         "</html>");
    // Several rounds are polled before counting, so that a message logged again by later work
    // would show up as a count above 1.
    for (int i = 0; i < 5; ++i)
        poll();
    EXPECT_EQ(errors("CSS error in '/modules/mod/page.html:3': rule '#a' has no '}': it ends where '.q' begins"), 1);
    // The value 'redd' reaches both "b" and "c" through one rule and must still be logged once.
    EXPECT_EQ(errors("LUML error in '/modules/mod/page.html:4': failed to cast node value 'redd' to type 'Color'"), 1);
    EXPECT_EQ(errors("CSS error in '/modules/mod/page.html:8': declaration 'height: 5xp' of the style attribute "
                     "skipped: '5xp': 'xp' is no CSS unit"),
              1);
    EXPECT_EQ(errors("LUML error in '/modules/mod/page.html:8': failed to cast node value 'nope' to type 'Color'"), 1);
    EXPECT_EQ(errors("CSS error in '/modules/mod/page.css:2': declaration 'height: 4xp' skipped"), 1);
    for (const char* id : {"b", "c"}) {
        ASSERT_TRUE(byId(id));
        EXPECT_EQ(byId(id)->getSize(), Size(20, 10)) << id << ": the rest of the rule applies";
    }
    EXPECT_EQ(byId("a")->getColor(), Color("#333333"));
    EXPECT_EQ(byId("d")->getWidth(), 3);
    EXPECT_EQ(byId("linked")->getSize(), Size(12, 6));

    // A state block's bad value: once, however often the state comes.
    for (int i = 0; i < 3; ++i) {
        // The state is switched on and off with a poll after each change, so the bad value in the
        // hover block comes up three times.
        byId("b")->setState(Fw::HoverState, true);
        poll();
        byId("b")->setState(Fw::HoverState, false);
        poll();
    }
    EXPECT_EQ(errors("LUML error in '/modules/mod/page.html:5': failed to cast node value 'bluu' to type 'Color'"), 1);
    // The three are 'redd', 'nope' and 'bluu', one for each bad value and not for each element.
    // The three CSS errors counted next are the unclosed rule, the '5xp' in the style attribute
    // and the '4xp' in the linked sheet.
    EXPECT_EQ(errors("failed to apply style"), 3);
    EXPECT_EQ(errors("CSS error"), 3);
}

// Every top-level element of a fragment joins the document, in document order and at the
// place asked for: the sheets style each, queries find each, and the widgets and the
// elements under the parent stand in the same order. Only the last one joined before.
TEST_F(HtmlBuilderTest, EveryTopElementOfAFragmentJoinsTheDocument)
{
    struct Case
    {
        std::string call;     // Lua on the page widget `page`
        std::string expected; // ids of the page's widgets, and of its element's children
    };
    // Positions count from 1, so insert(2, ...) lands between "a" and "b". The largest 32-bit int
    // stands past the end and must append; the second element's place would be one further, which
    // no longer fits the type. The comment between two elements takes no place among the widgets,
    // and html() replaces what was there.
    const std::vector<Case> cases = {
        {"page:append(\"<em id='one'>1</em><em id='two'>2</em>\")", "a,b,one,two"},
        {"page:insert(2, \"<em id='one'>1</em><!-- c --><em id='two'>2</em>\")", "a,one,two,b"},
        {"page:insert(1, \"<em id='one'>1</em><em id='two'>2</em>\")", "one,two,a,b"},
        {"page:insert(2147483647, \"<em id='one'>1</em><em id='two'>2</em>\")", "a,b,one,two"},
        {"page:html(\"<em id='one'>1</em><em id='two'>2</em>\")", "one,two"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.call);
        const uint32_t id = load("<style>em { color: #ff0000 }</style><html><div id='page' style='font-size: 9px'>"
                                 "<b id='a'></b><b id='b'></b></div></html>",
                                 "page" + std::to_string(i) + ".html");
        const UIWidgetPtr page = byId("page");
        ASSERT_NE(page, nullptr);
        // The calls in the table are Lua text, so the widget is given the global name "page" that
        // they use.
        g_lua.pushObject(page);
        g_lua.setGlobal("page");
        ASSERT_EQ(run("result = " + c.call), 0);
        EXPECT_EQ(eval<std::string>("result:getId()"), "two") << "the last one is the result";

        std::vector<std::string> widgets, elements;
        for (const UIWidgetPtr& child : page->getChildren())
            widgets.push_back(child->getId());
        // The element's children can include nodes without a widget, such as the comment in the
        // second case, so they are filtered before the two orders are compared.
        for (const HtmlNodePtr& node : page->getHtmlNode()->getChildren())
            if (node->isElement())
                elements.push_back(node->getAttribute("id"));
        EXPECT_EQ(stdext::join(widgets, ","), c.expected);
        EXPECT_EQ(stdext::join(elements, ","), c.expected);

        for (const char* em : {"one", "two"}) {
            SCOPED_TRACE(em);
            // The sheet and the page's font size were read at load time; the new elements must get
            // both when they join later.
            EXPECT_EQ(styleValue(byId(em), "color"), "#ff0000");
            EXPECT_EQ(styleValue(byId(em), "font-size"), "9px") << "what the page hands down";
            // The query has to find the very widget the id lookup finds, so the pointers are
            // compared and not just the ids.
            EXPECT_EQ(page->querySelector(std::string("#") + em).get(), byId(em).get());
        }
        EXPECT_EQ(page->querySelectorAll("em").size(), 2u);
        g_html.destroy(id);
        EXPECT_EQ(byId("one"), nullptr) << "destroying the document takes the fragment's widgets too";
    }
}

} // namespace
