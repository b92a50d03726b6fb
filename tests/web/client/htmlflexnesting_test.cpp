// Flex containers nested in each other, loaded as pages and settled by the HTML update. The
// rectangles of every widget stay the ones a table of pages recorded before the layout cached
// its containers (rows, columns, wraps, fixed and percent sizes, paddings, gaps, growing items,
// text, positioned boxes), random pages lay out as they do without the cache, the work of a
// page grows with the depth of the nesting by the same count per level, and 33 levels settle.

#include <functional>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "graphics/fontmanager.h"
#include "ui/uiflexcache.h"
#include "ui/uiflexlayout.h"
#include "web/client/htmlrandompage.h"
#include "web/htmltestenv.h"

#include "support/codefont.h"

namespace {

const char* const kNestingSheet = "div { display: block; width: auto; height: auto }\n"
                                  "span { display: inline-block; width: auto; height: auto }\n"
                                  "#page { width: 600px; height: 600px; position: relative; text-align: left }\n";

class FlexNesting : public HtmlTest
{
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        ASSERT_EQ(run("hooked = false"), 0); // plain widgets: no hook takes an attribute away
        g_fonts.setDefaultWidgetFont(makeCodeFont("nesting"));
    }
    void TearDown() override
    {
        FlexLayoutCache::setEnabled(true);
        g_fonts.setDefaultWidgetFont(nullptr);
        HtmlTest::TearDown();
    }
    // Loads the page in place of the one before and lets the HTML update settle.
    void page(const std::string& css, const std::string& body)
    {
        if (m_document != 0)
            g_html.destroy(m_document);
        m_document = load(std::string("<style>\n") + kNestingSheet + css + "</style>\n<html>" + body + "</html>\n");
        settle();
    }
    // Loads the page like page(), each widget's onGeometryChange logging "id old > new" (a
    // text node by its element's id, as in layout()), and returns the log of the layout
    // that follows.
    std::string geometryEvents(const std::string& css, const std::string& body)
    {
        if (m_document != 0)
            g_html.destroy(m_document);
        m_document = load(std::string("<style>\n") + kNestingSheet + css + "</style>\n<html>" + body + "</html>\n");
        EXPECT_EQ(run("geometry = {}\n"
                      "local function rect(r) return r.x .. ',' .. r.y .. ' ' .. r.width .. 'x' .. r.height end\n"
                      "local function hook(w)\n"
                      "  w.onGeometryChange = function(self, new, old)\n"
                      "    local id = self:getId()\n"
                      "    if id:find('^widget') then id = self:getParent():getId() .. '.text' end\n"
                      "    geometry[#geometry + 1] = id .. ' ' .. rect(old) .. ' > ' .. rect(new)\n"
                      "  end\n"
                      "  for _, child in ipairs(w:getChildren()) do hook(child) end\n"
                      "end\n"
                      "hook(g_html.getRootWidget(" +
                      std::to_string(m_document) + "))"),
                  0);
        settle();
        return eval<std::string>("table.concat(geometry, '; ')");
    }
    static void settle()
    {
        for (int polls = 0; polls < 60; ++polls)
            poll();
    }
    // "id x,y wxh;" of every widget below the document's top widget, in tree order; a text
    // node goes by its element's id.
    std::string layout() const
    {
        std::string out;
        const std::function<void(const UIWidgetPtr&)> walk = [&](const UIWidgetPtr& w) {
            const Rect& r = w->getRect();
            const HtmlNodePtr& node = w->getHtmlNode();
            if (node) {
                const std::string id = node->type == HtmlNodeType::Text ? w->getParent()->getId() + ".text"
                                                                        : w->getId();
                out += (out.empty() ? "" : " ") + id + " " + std::to_string(r.x1) + "," + std::to_string(r.y1) + " " +
                       std::to_string(r.width()) + "x" + std::to_string(r.height()) + ";";
            }
            for (const UIWidgetPtr& c : w->getChildren())
                walk(c);
        };
        walk(g_html.getRootWidget(m_document));
        return out;
    }

private:
    uint32_t m_document = 0;
};

// `depth` containers of class "n" inside each other, level i with id "n<i>" and the extra
// markup `before(i)` and `after(i)` around the next level; the innermost holds `leaf`.
std::string nestedBody(int depth, const std::function<std::string(int)>& before,
                       const std::function<std::string(int)>& after, const std::string& leaf)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<div class='n' id='n" + std::to_string(i) + "'>" + before(i);
    s += leaf;
    for (int i = depth - 1; i >= 0; --i)
        s += after(i) + "</div>";
    return s;
}

std::string none(int) { return {}; }

const char* const kLeaf = "<div id='leaf' style='width: 5px; height: 5px'></div>";

std::string sizedBox(const std::string& id, int w, int h)
{
    return "<div id='" + id + "' style='width: " + std::to_string(w) + "px; height: " + std::to_string(h) +
           "px'></div>";
}

std::string inPage(const std::string& body) { return "<div id='page'>" + body + "</div>"; }

// Levels of one kind in turn with another, each with a box before the next level.
std::string alternating(int depth, const std::function<std::string(int)>& classes,
                        const std::function<std::string(int)>& before)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<div class='" + classes(i) + "' id='n" + std::to_string(i) + "'>" + before(i);
    s += kLeaf;
    for (int i = 0; i < depth; ++i)
        s += "</div>";
    return s;
}

struct NestedPage
{
    std::string name, css, body;
};

std::vector<NestedPage> nestedPages()
{
    const auto numbered = [](const std::string& prefix, int i) { return prefix + std::to_string(i); };
    const auto span = [&](const std::string& prefix, const std::string& text) {
        return [=](int i) {
            return "<span id='" + prefix + std::to_string(i) + "'>" + text + std::to_string(i) + "</span>";
        };
    };
    return {
        {"rows", ".n { display: flex }\n", nestedBody(8, none, none, kLeaf)},
        {"columns", ".n { display: flex; flex-direction: column }\n", nestedBody(8, none, none, kLeaf)},
        {"rows in a fixed page", ".n { display: flex; padding: 2px; gap: 3px }\n",
         inPage(nestedBody(
             7, [&](int i) { return sizedBox(numbered("a", i), 10 + i, 6); },
             [&](int i) { return sizedBox(numbered("z", i), 4, 3 + i); }, kLeaf))},
        {"columns with gaps and margins",
         ".n { display: flex; flex-direction: column; padding: 3px; margin: 1px; gap: 4px; align-items: flex-end }\n",
         inPage(nestedBody(
             7, [&](int i) { return sizedBox(numbered("a", i), 20 - i, 7); }, none, kLeaf))},
        {"wraps", ".n { display: flex; flex-wrap: wrap; gap: 3px }\n",
         inPage(nestedBody(
             6, [&](int i) { return sizedBox(numbered("a", i), 40 + 5 * i, 10); },
             [&](int i) { return sizedBox(numbered("z", i), 300 - 20 * i, 12); }, kLeaf))},
        {"fixed and auto widths", ".n { display: flex; padding: 2px }\n.w { width: 200px }\n.h { height: 40px }\n",
         inPage(alternating(
             8, [](int i) { return std::string("n") + (i % 2 == 0 ? " w" : "") + (i % 3 == 0 ? " h" : ""); },
             [&](int i) { return sizedBox(numbered("a", i), 10, 10); }))},
        {"rows and columns in turn",
         ".n { display: flex; padding: 1px; gap: 2px }\n.c { flex-direction: column; justify-content: center }\n"
         ".r { justify-content: space-between; align-items: center }\n",
         inPage(alternating(
             8, [](int i) { return std::string("n ") + (i % 2 == 0 ? "r" : "c"); },
             [&](int i) { return sizedBox(numbered("a", i), 6, 4 + i); }))},
        {"growing items in a fixed row",
         ".n { display: flex; gap: 2px }\n#n0 { width: 400px; height: 30px }\n.n .n { flex-grow: 1 }\n"
         ".b { flex-basis: 20px; height: 8px }\n",
         inPage(nestedBody(
             7, [&](int i) { return "<div class='b' id='" + numbered("a", i) + "'></div>"; }, none, kLeaf))},
        {"percent widths in columns",
         ".n { display: flex; flex-direction: column; width: 90%; padding: 2px }\n#n0 { width: 300px }\n",
         inPage(nestedBody(
             6, [&](int i) { return sizedBox(numbered("a", i), 12, 5); }, none, kLeaf))},
        {"inline-flex columns around text", ".n { display: inline-flex; flex-direction: column; padding: 2px }\n",
         inPage(nestedBody(6, span("t", "level "), none, "<span id='leaf'>the innermost words</span>"))},
        {"positioned badges in rows",
         ".n { display: flex; position: relative; padding: 4px }\n#n0 { width: 300px }\n"
         ".badge { position: absolute; top: 0; right: 0; width: 3px; height: 3px }\n",
         inPage(nestedBody(
             3,
             [&](int i) {
                 return "<div class='badge' id='" + numbered("b", i) + "'></div>" + sizedBox(numbered("a", i), 8, 8);
             },
             none, kLeaf))},
        {"rows around text", ".n { display: flex; gap: 4px }\n#n0 { width: 500px }\n",
         inPage(nestedBody(6, span("t", "item "), none, "<span id='leaf'>last words</span>"))},
    };
}

// What the code before the cache laid out for the pages above (it laid a nested container out
// again for every size asked of it).
const absl::flat_hash_map<std::string, std::string> kRecordedLayouts = {
    {"rows", "n0 0,0 800x5; n1 0,0 5x5; n2 0,0 5x5; n3 0,0 5x5; n4 0,0 5x5; n5 0,0 5x5; n6 0,0 5x5; n7 0,0 5x5; "
             "leaf 0,0 5x5;"},
    {"columns", "n0 0,0 800x5; n1 0,0 800x5; n2 0,0 800x5; n3 0,0 800x5; n4 0,0 800x5; n5 0,0 800x5; n6 0,0 800x5; "
                "n7 0,0 800x5; leaf 0,0 5x5;"},
    {"rows in a fixed page",
     "page 0,0 600x600; n0 0,0 600x38; a0 2,2 10x6; n1 15,2 170x34; a1 17,4 11x6; n2 31,4 145x30; "
     "a2 33,6 12x6; n3 48,6 119x26; a3 50,8 13x6; n4 66,8 92x22; a4 68,10 14x6; n5 85,10 64x18; "
     "a5 87,12 15x6; n6 105,12 35x14; a6 107,14 16x6; leaf 126,14 5x5; z6 134,14 4x9; z5 143,12 4x8; "
     "z4 152,10 4x7; z3 161,8 4x6; z2 170,6 4x5; z1 179,4 4x4; z0 188,2 4x3;"},
    {"columns with gaps and margins",
     "page 0,0 600x600; n0 1,1 600x136; a0 578,4 20x7; n1 537,16 60x117; a1 575,19 19x7; n2 541,31 52x98; "
     "a2 572,34 18x7; n3 545,46 44x79; a3 569,49 17x7; n4 549,61 36x60; a4 566,64 16x7; n5 553,76 28x41; "
     "a5 563,79 15x7; n6 557,91 20x22; a6 560,94 14x7; leaf 569,105 5x5;"},
    // The lines of a wrapping container lower than them lie below it (they were moved back
    // inside it, over each other).
    {"wraps", "page 0,0 600x600; n0 0,0 600x40; a0 0,0 40x10; n1 0,13 600x12; a1 0,13 45x10; n2 0,26 600x12; "
              "a2 0,26 50x10; n3 0,39 600x12; a3 0,39 55x10; n4 0,52 562x12; a4 0,52 60x10; n5 63,52 276x12; "
              "a5 63,52 65x10; leaf 131,52 5x5; z5 139,52 200x12; z4 342,52 220x12; z3 0,67 240x12; "
              "z2 0,54 260x12; z1 0,41 280x12; z0 0,28 300x12;"},
    {"fixed and auto widths",
     "page 0,0 600x600; n0 0,0 204x44; a0 2,2 9x10; n1 11,2 191x40; a1 13,4 9x10; n2 22,4 178x36; "
     "a2 24,6 10x10; n3 34,6 164x32; a3 36,8 7x10; n4 43,8 153x28; a4 45,10 10x10; n5 55,10 139x24; "
     "a5 57,12 6x10; n6 63,12 129x20; a6 65,14 10x10; n7 75,14 19x16; a7 77,16 10x10; leaf 87,16 5x5;"},
    {"rows and columns in turn",
     "page 0,0 600x600; n0 0,0 600x61; a0 1,29 6x4; n1 555,1 44x59; a1 556,2 6x5; n2 556,9 42x50; "
     "a2 557,31 6x6; n3 565,10 32x48; a3 566,11 6x7; n4 566,20 30x37; a4 567,35 6x8; n5 575,21 20x35; "
     "a5 576,22 6x9; n6 576,33 18x22; a6 577,39 6x10; n7 585,34 8x20; a7 586,35 6x11; leaf 586,48 5x5;"},
    {"growing items in a fixed row",
     "page 0,0 600x600; n0 0,0 400x30; a0 0,0 20x8; n1 22,0 378x30; a1 22,0 20x8; n2 44,0 356x30; "
     "a2 44,0 20x8; n3 66,0 334x30; a3 66,0 20x8; n4 88,0 312x30; a4 88,0 20x8; n5 110,0 290x30; "
     "a5 110,0 20x8; n6 132,0 268x30; a6 132,0 20x8; leaf 154,0 5x5;"},
    {"percent widths in columns",
     "page 0,0 600x600; n0 0,0 304x32; a0 2,2 12x5; n1 2,7 270x23; a1 4,9 12x5; n2 4,14 239x14; "
     "a2 6,16 12x5; n3 6,21 212x5; a3 8,23 12x0; n4 8,23 187x1; a4 10,25 12x0; n5 10,25 165x0; "
     "a5 12,27 12x0; leaf 12,27 5x0;"},
    {"inline-flex columns around text",
     "page 0,0 600x600; n0 0,0 115x94; t0 2,2 111x10; t0.text 2,2 33x10; n1 2,12 111x80; t1 4,14 107x10; "
     "t1.text 4,14 33x10; n2 4,24 107x66; t2 6,26 103x10; t2.text 6,26 33x10; n3 6,36 103x52; "
     "t3 8,38 99x10; t3.text 8,38 33x10; n4 8,48 99x38; t4 10,50 95x10; t4.text 10,50 33x10; "
     "n5 10,60 95x24; t5 12,62 91x10; t5.text 12,62 33x10; leaf 12,72 91x10; leaf.text 12,72 91x10;"},
    {"positioned badges in rows",
     "page 0,0 600x600; n0 0,0 308x34; b0 305,0 3x3; a0 4,4 8x8; n1 12,4 37x26; b1 46,4 3x3; a1 16,8 8x8; "
     "n2 24,8 21x18; b2 42,8 3x3; a2 28,12 8x8; leaf 36,12 5x5;"},
    {"rows around text",
     "page 0,0 600x600; n0 0,0 500x10; t0 0,0 28x10; t0.text 0,0 28x10; n1 32,0 208x10; t1 32,0 28x10; "
     "t1.text 32,0 28x10; n2 64,0 176x10; t2 64,0 28x10; t2.text 64,0 28x10; n3 96,0 144x10; "
     "t3 96,0 28x10; t3.text 96,0 28x10; n4 128,0 112x10; t4 128,0 28x10; t4.text 128,0 28x10; "
     "n5 160,0 80x10; t5 160,0 28x10; t5.text 160,0 28x10; leaf 192,0 48x10; leaf.text 192,0 48x10;"},
};

TEST_F(FlexNesting, PagesKeepTheRectanglesRecordedBeforeTheCache)
{
    for (const NestedPage& p : nestedPages()) {
        SCOPED_TRACE(p.name);
        page(p.css, p.body);
        ASSERT_TRUE(kRecordedLayouts.contains(p.name));
        EXPECT_EQ(layout(), kRecordedLayouts.at(p.name));
    }
}

// A container answered from an earlier result raises the geometry events its layout raised,
// with the same rectangles, in the same order.
TEST_F(FlexNesting, GeometryEventsAreTheOnesOfTheLayoutWithoutTheCache)
{
    for (const NestedPage& p : nestedPages()) {
        SCOPED_TRACE(p.name);
        FlexLayoutCache::setEnabled(false);
        const std::string uncached = geometryEvents(p.css, p.body);
        FlexLayoutCache::setEnabled(true);
        const std::string cached = geometryEvents(p.css, p.body);
        EXPECT_NE(uncached, "");
        EXPECT_EQ(cached, uncached);
    }
}

// The containers laid out and the contents measured to settle a page of nested containers:
// each level adds the same work, where each level used to cost about 2.5 times (rows) or 3
// times (columns) the one inside it.
TEST_F(FlexNesting, WorkGrowsByTheSameCountPerLevel)
{
    for (const char* css : {".n { display: flex }\n", ".n { display: flex; flex-direction: column }\n"}) {
        SCOPED_TRACE(css);
        const auto work = [&](int depth) {
            const uint64_t layouts = FlexLayoutScope::started();
            const uint64_t measures = UIWidget::getHtmlMeasureCount();
            page(css, nestedBody(depth, none, none, kLeaf));
            return FlexLayoutScope::started() - layouts + UIWidget::getHtmlMeasureCount() - measures;
        };
        const uint64_t w3 = work(3), w6 = work(6), w9 = work(9);
        ASSERT_LE(w9 - w6, w6 - w3) << "levels 3 to 6 cost " << w6 - w3 << ", levels 6 to 9 " << w9 - w6;
        const uint64_t perLevel = (w9 - w3 + 5) / 6;
        EXPECT_LE(work(32) - w9, 23 * perLevel) << "levels 9 to 32, at " << perLevel << " a level";
    }
}

// A layout of the outermost of 33 containers lays the outer 32 out and refuses the innermost;
// the innermost is laid out by its own size update, and the page settles.
TEST_F(FlexNesting, ThirtyThreeLevelsSettle)
{
    g_logger.clearHistory();
    page(".n { display: flex }\n", nestedBody(33, none, none, kLeaf));
    EXPECT_GE(loggedCount("LayoutFlex: maximum nesting depth (32) exceeded, skipping layout"), 1);
    std::string expected = "n0 0,0 800x5;";
    for (int i = 1; i < 33; ++i)
        expected += " n" + std::to_string(i) + " 0,0 5x5;";
    EXPECT_EQ(layout(), expected + " leaf 0,0 5x5;");
    EXPECT_EQ(FlexLayoutScope::depth(), 0);
}

// Seeds of pages that settle within a few polls: the generator also makes pages that keep
// laying out for seconds in a test build, with the cache as without it.
TEST_F(FlexNesting, RandomPagesLayOutAsWithoutTheCache)
{
    for (const uint32_t seed : {0u,  1u,  2u,  3u,  7u,  9u,  10u, 11u, 12u, 13u, 14u, 16u, 17u, 19u, 20u, 21u,
                                23u, 24u, 25u, 26u, 28u, 29u, 30u, 31u, 33u, 34u, 35u, 36u, 37u, 38u, 39u}) {
        const std::string body = RandomPage(seed).body();
        SCOPED_TRACE(body);
        FlexLayoutCache::setEnabled(false);
        page("", body);
        const std::string uncached = layout();
        FlexLayoutCache::setEnabled(true);
        page("", body);
        EXPECT_EQ(layout(), uncached);
    }
}

} // namespace
