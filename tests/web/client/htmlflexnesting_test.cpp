// Flex containers nested in each other, loaded as pages and settled by the HTML update. The
// rectangles of every widget stay the ones a table of pages recorded before the layout cached
// its containers (rows, columns, wraps, fixed and percent sizes, paddings, gaps, growing items,
// text, positioned boxes), random pages lay out as they do without the cache, the work of a
// page grows with the depth of the nesting by the same count per level, within the nesting
// limit and past it, and 33 levels settle. Pages come to rest after their load (with the
// tests' font and with DejaVu Sans) and again after a change.

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/resources/resourcemanager.h"
#include "graphics/fontmanager.h"
#include "ui/uiflexlayout.h"
#include "web/client/htmlrandompage.h"
#include "web/htmltestenv.h"

#include "support/codefont.h"
#include "support/htmlfitcontentrows.h"

namespace {

const char* const kNestingSheet = "div { display: block; width: auto; height: auto }\n"
                                  "span { display: inline-block; width: auto; height: auto }\n"
                                  "#page { width: 600px; height: 600px; position: relative; text-align: left }\n";

// A generated page as the comparison with a browser loads it (htmlbrowser_test.cpp): its reset
// sheet, no page around it.
std::string generatedPage(uint32_t seed)
{
    return "<style>\ndiv { display: block; width: auto; height: auto }\n"
           "span { display: inline-block; width: auto; height: auto }\n</style>\n<html>" +
           RandomPage(seed).body() + "</html>\n";
}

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
        g_fonts.setDefaultWidgetFont(nullptr);
        if (m_systemFont) {
            g_fonts.terminate();
            g_resources.removeSearchPath(kSystemFonts);
        }
        HtmlTest::TearDown();
    }
    static constexpr const char* kSystemFonts = "/usr/share/fonts/truetype/dejavu";
    // Texts measured with DejaVu Sans at 12 px, as the comparison with a browser lays pages
    // out (htmlbrowser_test.cpp); false when the system has no such font.
    bool useDejaVuSans()
    {
        if (!std::filesystem::exists(std::string(kSystemFonts) + "/DejaVuSans.ttf") ||
            !g_resources.addSearchPath(kSystemFonts))
            return false;
        m_systemFont = true;
        g_fonts.init();
        const std::string font = g_fonts.loadTtfFont("/DejaVuSans.ttf", 12, 0, Color::black);
        if (font.empty())
            return false;
        g_fonts.setDefaultWidgetFont(g_fonts.getFont(font));
        return true;
    }
    // Loads the page in place of the one before and lets the HTML update settle.
    void page(const std::string& css, const std::string& body, const UIWidgetPtr& host = nullptr)
    {
        if (m_document != 0)
            g_html.destroy(m_document);
        write("modules/mod/page.html",
              std::string("<style>\n") + kNestingSheet + css + "</style>\n<html>" + body + "</html>\n");
        m_document = g_html.load("mod", "page.html", host);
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

    // The lines each text of the page is drawn in, in document order: what the glyph layouts
    // left, which the rectangles do not show.
    std::string wrappedTexts() const
    {
        std::string out;
        const std::function<void(const UIWidgetPtr&)> walk = [&](const UIWidgetPtr& w) {
            if (!w->getText().empty())
                out += "[" + w->getDrawText() + "]";
            for (const UIWidgetPtr& c : w->getChildren())
                walk(c);
        };
        walk(g_html.getRootWidget(m_document));
        return out;
    }

    // The elements of the page that lie above or left of the block holding them (a block's
    // children are placed inside its box, at its paddings or beyond), as "id x,y in parent x,y".
    std::vector<std::string> leftBehind() const
    {
        std::vector<std::string> out;
        const std::function<void(const UIWidgetPtr&)> walk = [&](const UIWidgetPtr& w) {
            for (const UIWidgetPtr& c : w->getChildren()) {
                const HtmlNodePtr& node = c->getHtmlNode();
                if (node && node->type != HtmlNodeType::Text && w->getDisplay() == DisplayType::Block &&
                    c->getPositionType() != PositionType::Absolute && (c->getX() < w->getX() || c->getY() < w->getY()))
                    out.push_back(c->getId() + " " + std::to_string(c->getX()) + "," + std::to_string(c->getY()) +
                                  " in " + w->getId() + " " + std::to_string(w->getX()) + "," +
                                  std::to_string(w->getY()));
                walk(c);
            }
        };
        walk(g_html.getRootWidget(m_document));
        return out;
    }

    // The widget of the element with that id in the page (the top element included).
    UIWidgetPtr element(const std::string& id) const
    {
        const UIWidgetPtr top = g_html.getRootWidget(m_document);
        return top->getId() == id ? top : top->recursiveGetChildById(id);
    }

private:
    uint32_t m_document = 0;
    bool m_systemFont = false;
};

// What one poll lays out, measures and queues.
struct PollWork
{
    uint64_t layouts = 0, measures = 0, requests = 0;
    bool operator==(const PollWork&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PollWork& w)
{
    return out << w.layouts << " layouts, " << w.measures << " measurements, " << w.requests << " requests";
}

PollWork workOfAPoll()
{
    const uint64_t layouts = FlexLayoutScope::started();
    const uint64_t measures = UIWidget::getHtmlMeasureCount();
    const uint64_t requests = UIWidget::getHtmlUpdateRequests();
    g_dispatcher.poll();
    return {FlexLayoutScope::started() - layouts, UIWidget::getHtmlMeasureCount() - measures,
            UIWidget::getHtmlUpdateRequests() - requests};
}

// Polls until the HTML update has nothing queued, at most `bound` times or for two seconds;
// the polls it took (`bound` + 1 when it did not come to rest).
int pollsToRest(int bound)
{
    const auto start = std::chrono::steady_clock::now();
    for (int polls = 0; polls <= bound; ++polls) {
        if (!UIWidget::isHtmlUpdatePumpScheduled())
            return polls;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2))
            break;
        g_dispatcher.poll();
    }
    return bound + 1;
}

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

// The containers laid out plus the contents measured while `load` runs (a page's load and
// settling).
uint64_t workOf(const std::function<void()>& load)
{
    const uint64_t layouts = FlexLayoutScope::started();
    const uint64_t measures = UIWidget::getHtmlMeasureCount();
    load();
    return FlexLayoutScope::started() - layouts + UIWidget::getHtmlMeasureCount() - measures;
}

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
// again for every size asked of it), where a browser lays them out the same; three pages where
// it did not now have the browser's rectangles.
const absl::flat_hash_map<std::string, std::string> kRecordedLayouts = {
    {"rows", "n0 0,0 800x5; n1 0,0 5x5; n2 0,0 5x5; n3 0,0 5x5; n4 0,0 5x5; n5 0,0 5x5; n6 0,0 5x5; n7 0,0 5x5; "
             "leaf 0,0 5x5;"},
    {"columns", "n0 0,0 800x5; n1 0,0 800x5; n2 0,0 800x5; n3 0,0 800x5; n4 0,0 800x5; n5 0,0 800x5; n6 0,0 800x5; "
                "n7 0,0 800x5; leaf 0,0 5x5;"},
    // Each row is as high as its tallest box and its paddings (n6: 2 + 9 + 2), as a browser has
    // it; a pixel each level above came of a height measured again from what a layout before left.
    {"rows in a fixed page",
     "page 0,0 600x600; n0 0,0 600x37; a0 2,2 10x6; n1 15,2 170x33; a1 17,4 11x6; n2 31,4 145x29; "
     "a2 33,6 12x6; n3 48,6 119x25; a3 50,8 13x6; n4 66,8 92x21; a4 68,10 14x6; n5 85,10 64x17; "
     "a5 87,12 15x6; n6 105,12 35x13; a6 107,14 16x6; leaf 126,14 5x5; z6 134,14 4x9; z5 143,12 4x8; "
     "z4 152,10 4x7; z3 161,8 4x6; z2 170,6 4x5; z1 179,4 4x4; z0 188,2 4x3;"},
    {"columns with gaps and margins",
     "page 0,0 600x600; n0 1,1 600x136; a0 578,4 20x7; n1 537,16 60x117; a1 575,19 19x7; n2 541,31 52x98; "
     "a2 572,34 18x7; n3 545,46 44x79; a3 569,49 17x7; n4 549,61 36x60; a4 566,64 16x7; n5 553,76 28x41; "
     "a5 563,79 15x7; n6 557,91 20x22; a6 560,94 14x7; leaf 569,105 5x5;"},
    // Each wrapping container is as high as its lines, and its last line lies below the lines
    // of the container before it, as a browser has them (they used to be laid over each other).
    {"wraps", "page 0,0 600x600; n0 0,0 600x124; a0 0,0 40x10; n1 0,13 600x96; a1 0,13 45x10; n2 0,26 600x68; "
              "a2 0,26 50x10; n3 0,39 600x40; a3 0,39 55x10; n4 0,52 562x12; a4 0,52 60x10; n5 63,52 276x12; "
              "a5 63,52 65x10; leaf 131,52 5x5; z5 139,52 200x12; z4 342,52 220x12; z3 0,67 240x12; "
              "z2 0,82 260x12; z1 0,97 280x12; z0 0,112 300x12;"},
    // The auto-width rows n3 and n5 used to take as their bases the widths earlier layouts had
    // left them, far wider than their content (4 + 10 + 204 = 218 px), so the boxes beside them
    // (a2, a4) kept 10 px in rows 54 and 78 px too narrow: each row now shrinks its items by
    // their content bases, a2 to 8 px and a4 to 7 px as a0 to 9 px.
    {"fixed and auto widths",
     "page 0,0 600x600; n0 0,0 204x44; a0 2,2 9x10; n1 11,2 191x40; a1 13,4 9x10; n2 22,4 178x36; "
     "a2 24,6 8x10; n3 32,6 166x32; a3 34,8 8x10; n4 42,8 154x28; a4 44,10 7x10; n5 51,10 143x24; "
     "a5 53,12 6x10; n6 59,12 133x20; a6 61,14 10x10; n7 71,14 19x16; a7 73,16 10x10; leaf 83,16 5x5;"},
    {"rows and columns in turn",
     "page 0,0 600x600; n0 0,0 600x61; a0 1,29 6x4; n1 555,1 44x59; a1 556,2 6x5; n2 556,9 42x50; "
     "a2 557,31 6x6; n3 565,10 32x48; a3 566,11 6x7; n4 566,20 30x37; a4 567,35 6x8; n5 575,21 20x35; "
     "a5 576,22 6x9; n6 576,33 18x22; a6 577,39 6x10; n7 585,34 8x20; a7 586,35 6x11; leaf 586,48 5x5;"},
    {"growing items in a fixed row",
     "page 0,0 600x600; n0 0,0 400x30; a0 0,0 20x8; n1 22,0 378x30; a1 22,0 20x8; n2 44,0 356x30; "
     "a2 44,0 20x8; n3 66,0 334x30; a3 66,0 20x8; n4 88,0 312x30; a4 88,0 20x8; n5 110,0 290x30; "
     "a5 110,0 20x8; n6 132,0 268x30; a6 132,0 20x8; leaf 154,0 5x5;"},
    // The inner columns used to take the heights their own earlier layouts had squeezed their
    // boxes to (a3 to a5 and the leaf 0 px high): each column now holds its boxes.
    {"percent widths in columns",
     "page 0,0 600x600; n0 0,0 304x59; a0 2,2 12x5; n1 2,7 270x50; a1 4,9 12x5; n2 4,14 239x41; "
     "a2 6,16 12x5; n3 6,21 212x32; a3 8,23 12x5; n4 8,28 187x23; a4 10,30 12x5; n5 10,35 165x14; "
     "a5 12,37 12x5; leaf 12,42 5x5;"},
    {"inline-flex columns around text",
     "page 0,0 600x600; n0 0,0 115x94; t0 2,2 111x10; t0.text 2,2 33x10; n1 2,12 111x80; t1 4,14 107x10; "
     "t1.text 4,14 33x10; n2 4,24 107x66; t2 6,26 103x10; t2.text 6,26 33x10; n3 6,36 103x52; "
     "t3 8,38 99x10; t3.text 8,38 33x10; n4 8,48 99x38; t4 10,50 95x10; t4.text 10,50 33x10; "
     "n5 10,60 95x24; t5 12,62 91x10; t5.text 12,62 33x10; leaf 12,72 91x10; leaf.text 12,72 91x10;"},
    // The badges stand out of the rows' heights (n2: 4 + 8 + 4), as a browser has them.
    {"positioned badges in rows",
     "page 0,0 600x600; n0 0,0 308x32; b0 305,0 3x3; a0 4,4 8x8; n1 12,4 37x24; b1 46,4 3x3; a1 16,8 8x8; "
     "n2 24,8 21x16; b2 42,8 3x3; a2 28,12 8x8; leaf 36,12 5x5;"},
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

// The geometry events of a load are a function of the page: loaded again, the page raises the
// same events, with the same rectangles, in the same order, each widget's one event going from
// where it was made to where it ends.
TEST_F(FlexNesting, GeometryEventsOfALoadAreAFunctionOfThePage)
{
    for (const NestedPage& p : nestedPages()) {
        SCOPED_TRACE(p.name);
        const std::string first = geometryEvents(p.css, p.body);
        const std::string second = geometryEvents(p.css, p.body);
        EXPECT_NE(first, "");
        EXPECT_EQ(second, first);
    }
}

// The containers laid out and the contents measured to settle a page of nested containers:
// each level adds the same work, where each level used to cost about 2.5 times (rows) or 3
// times (columns) the one inside it.
TEST_F(FlexNesting, WorkGrowsByTheSameCountPerLevel)
{
    for (const char* css : {".n { display: flex }\n", ".n { display: flex; flex-direction: column }\n"}) {
        SCOPED_TRACE(css);
        const auto work = [&](int depth) { return workOf([&] { page(css, nestedBody(depth, none, none, kLeaf)); }); };
        const uint64_t w3 = work(3), w6 = work(6), w9 = work(9);
        ASSERT_LE(w9 - w6, w6 - w3) << "levels 3 to 6 cost " << w6 - w3 << ", levels 6 to 9 " << w9 - w6;
        const uint64_t perLevel = (w9 - w3 + 5) / 6;
        EXPECT_LE(work(32) - w9, 23 * perLevel) << "levels 9 to 32, at " << perLevel << " a level";
    }
}

// 33 containers nested in each other are all laid out, the innermost as the others, and the
// page settles without a word of a depth.
TEST_F(FlexNesting, ThirtyThreeLevelsSettle)
{
    g_logger.clearHistory();
    page(".n { display: flex }\n", nestedBody(33, none, none, kLeaf));
    EXPECT_FALSE(logged("deeper")) << "no limit of depth is met";
    std::string expected = "n0 0,0 800x5;";
    for (int i = 1; i < 33; ++i)
        expected += " n" + std::to_string(i) + " 0,0 5x5;";
    EXPECT_EQ(layout(), expected + " leaf 0,0 5x5;");
    EXPECT_EQ(FlexLayoutScope::depth(), 0);
}

// Past the nesting limit a container is refused by the layout of the container 32 levels above
// it wherever that layout was called from, and laid out by its own size update: the work of a
// page grows by the same count per level beyond the limit as within it, where it grew
// exponentially when a refusal depended on the depth the outer call was made at.
TEST_F(FlexNesting, WorkPastTheLimitGrowsByTheSameCountPerLevel)
{
    for (const char* css : {".n { display: flex }\n", ".n { display: flex; flex-direction: column }\n"}) {
        SCOPED_TRACE(css);
        const auto work = [&](int depth) { return workOf([&] { page(css, nestedBody(depth, none, none, kLeaf)); }); };
        const uint64_t w16 = work(16), w32 = work(32);
        const uint64_t perLevel = (w32 - w16 + 15) / 16;
        const uint64_t w40 = work(40);
        EXPECT_LE(w40 - w32, 8 * 2 * perLevel) << "levels 32 to 40, at " << perLevel << " a level within the limit";
        const uint64_t w64 = work(64);
        EXPECT_LE(w64 - w40, 24 * 2 * perLevel) << "levels 40 to 64, at " << perLevel << " a level within the limit";
        EXPECT_EQ(FlexLayoutScope::depth(), 0);
    }
}

// A measurement reached into the bands below the one it ran in, and each level above measured
// them all again: columns 200 levels deep took 46,443 content measurements to settle. A
// container at the top of a band that its parent's layout has sized is not measured from the
// band above; the work grows by the same count per band, however many bands lie above.
TEST_F(FlexNesting, MeasurementsPastTheLimitGrowByTheSameCountPerBand)
{
    const char* const css = ".n { display: flex; flex-direction: column }\n";
    const auto work = [&](int depth) { return workOf([&] { page(css, nestedBody(depth, none, none, kLeaf)); }); };
    const uint64_t w64 = work(64), w96 = work(96), w128 = work(128);
    EXPECT_LE(w128 - w96, (w96 - w64) * 5 / 4)
        << "levels 64 to 96 cost " << w96 - w64 << ", levels 96 to 128 " << w128 - w96;
    EXPECT_EQ(FlexLayoutScope::depth(), 0);
}

// Rows (or columns) of a label and a text beside the next level, `depth` levels in a box 800 px
// wide.
std::string labelsAndTexts(int depth)
{
    const auto level = [](int i) {
        return "<span id='t" + std::to_string(i) + "'>label " + std::to_string(i) + "</span><div id='w" +
               std::to_string(i) + "'>the words of level " + std::to_string(i) + " that wrap where the box ends</div>";
    };
    return "<div id='box' style='width: 800px'>" + nestedBody(depth, level, none, "") + "</div>";
}

// Columns of a label and a text beside the next level: each level adds the same work. An item
// the layout moved left the texts below it where they were, so the levels below never met a
// state the cache had laid them out from, and each level was laid out again for every level
// above it (the work was 712 / 2,657 / 5,307 / 8,741 at 4 / 8 / 12 / 16 levels).
TEST_F(FlexNesting, LabelAndTextColumnsGrowByTheSameCountPerLevel)
{
    const char* const css = ".n { display: flex; flex-direction: column; gap: 4px }\n";
    const auto work = [&](int depth) { return workOf([&] { page(css, labelsAndTexts(depth)); }); };
    const uint64_t w4 = work(4), w8 = work(8), w12 = work(12), w16 = work(16);
    EXPECT_LE(w12 - w8, (w8 - w4) * 5 / 4) << "levels 4 to 8 cost " << w8 - w4 << ", levels 8 to 12 " << w12 - w8;
    EXPECT_LE(w16 - w12, (w8 - w4) * 5 / 4) << "levels 4 to 8 cost " << w8 - w4 << ", levels 12 to 16 " << w16 - w12;
}

// Generated pages where the flex layout moved a block and left what it holds behind, outside
// it (seed 149: x4 at 0,7 in b3 at 76,3): the flow placement does not move every box inside a
// block again, and the boxes stayed where the block had been. An item of a document the layout
// moves carries its subtree along.
TEST_F(FlexNesting, ABlockMovedByTheLayoutTakesWhatItHoldsAlong)
{
    for (const uint32_t seed : {61u, 149u, 158u}) {
        SCOPED_TRACE(seed);
        page("", RandomPage(seed).body());
        EXPECT_EQ(leftBehind(), std::vector<std::string>());
    }
}

// Rows of a label and a text beside the next level. A row measured each item that is a flex
// container again at every layout, from the widths its last layouts had left below it, so each
// call offered the level below a new width and the work grew about four times a level (78,791
// layouts at 8 levels); measured once a run, the levels still met the texts below them where
// the load had left them, at another place relative to them for every place a level above had
// put them, and the work grew as the square of the depth. Now each level adds about the same
// work: at most a quarter more a level from 8 to 16 levels than from 4 to 8, and half as much
// again from 16 to 32 (the boxes are narrower and their texts wrap into more lines there).
TEST_F(FlexNesting, LabelAndTextRowsWorkGrowsWithTheDepth)
{
    const char* const css = ".n { display: flex; gap: 4px }\n";
    const auto work = [&](int depth) { return workOf([&] { page(css, labelsAndTexts(depth)); }); };
    const uint64_t w4 = work(4), w6 = work(6), w8 = work(8);
    ASSERT_LE(w8 - w6, 2 * (w6 - w4)) << "levels 4 to 6 cost " << w6 - w4 << ", levels 6 to 8 " << w8 - w6;
    const uint64_t perLevel = (w8 - w4 + 3) / 4;
    const uint64_t w16 = work(16);
    EXPECT_LE(w16 - w8, 8 * perLevel * 5 / 4) << "levels 8 to 16, at " << perLevel << " a level from 4 to 8";
    EXPECT_LE(work(32) - w16, 16 * perLevel * 3 / 2) << "levels 16 to 32, at " << perLevel << " a level from 4 to 8";
}

// The flex layout and its cache lay each text out many times in a run, mostly at the width it
// was laid out at just before: a text laid out again from the same inputs keeps its glyphs, so
// the texts wrapped follow the widths tried, not the layouts (columns wrapped each of their 12
// texts 133 times a load, rows 19,190 texts for 23,860 layouts and measurements).
TEST_F(FlexNesting, TextsAreWrappedOncePerWidthInARun)
{
    const struct
    {
        const char* css;
        uint64_t perText; // wraps of each of the 12 texts, at most
        bool halfTheWork; // the texts wrapped at most half the layouts and measurements
    } cases[] = {         // Rows measure their items once a run and lay each level out at few widths: the
                 // work is little more than the wraps.
                 {".n { display: flex; gap: 4px }\n", 40, false},
                 {".n { display: flex; flex-direction: column; gap: 4px }\n", 20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.css);
        const uint64_t glyphs = UIWidget::getTextGlyphLayoutCount();
        const uint64_t work = workOf([&] { page(c.css, labelsAndTexts(6)); });
        const uint64_t wrapped = UIWidget::getTextGlyphLayoutCount() - glyphs;
        if (c.halfTheWork) {
            EXPECT_LE(2 * wrapped, work) << wrapped << " texts wrapped";
        }
        EXPECT_LE(wrapped, 12 * c.perText);
    }
}

// A page has the rectangles and the wrapped lines of its texts whatever was laid out before
// it: loaded alone, and loaded after another page that was then destroyed.
TEST_F(FlexNesting, RandomPagesLayOutTheSameWhateverCameBefore)
{
    for (uint32_t seed = 0; seed < 40; ++seed) {
        const std::string body = RandomPage(seed).body();
        SCOPED_TRACE(body);
        page("", body);
        const std::string alone = layout();
        const std::string aloneTexts = wrappedTexts();
        page("", RandomPage(seed + 1000).body());
        page("", body);
        EXPECT_EQ(layout(), alone);
        EXPECT_EQ(wrappedTexts(), aloneTexts);
    }
}

// Pages that kept the client laying them out at every poll: the flex layout stretched an item
// and the item's own size update measured it again, or a container's layout queued the
// container itself again, and a box positioned in a block above laid that block out again for
// each box. Within one run of the update pump a size a container's layout gave an item now
// holds, and a container laying itself out queues nothing of itself.
struct RestPage
{
    std::string name, html;
};

std::vector<RestPage> restPages()
{
    const std::string sheet = std::string("<style>\n") + kNestingSheet;
    // Media rows: an avatar beside a column of a title and a long text.
    std::string media = sheet +
                        ".feed { display: flex; flex-direction: column; gap: 6px; padding: 8px; width: 600px }\n"
                        ".media { display: flex; flex-direction: row; gap: 8px; align-items: flex-start }\n"
                        ".avatar { width: 48px; height: 48px; flex-shrink: 0 }\n"
                        ".body { display: flex; flex-direction: column; flex-grow: 1; gap: 2px }\n"
                        "</style>\n<html><div id='page'><div class='feed'>";
    for (int i = 0; i < 10; ++i)
        media += "<div class='media'><div class='avatar'></div><div class='body'><div>Author " + std::to_string(i) +
                 "</div><div>the quick brown fox jumps over the lazy dog while a web author writes ordinary "
                 "layout text number " +
                 std::to_string(i) + "</div></div></div>";
    media += "</div></div></html>";
    return {
        {"text wider than its flex container",
         "<html><div style='display: flex; width: 100px; height: auto'>aaaaaaaaaaaaaaaaaaaaaaaaa</div></html>"},
        {"the same in a column", "<html><div style='display: flex; flex-direction: column; width: 100px; height: auto'>"
                                 "aaaaaaaaaaaaaaaaaaaaaaaaa</div></html>"},
        {"media list", media},
        {"fit-content rows, four levels", fitContentRowsPage(4)},
        {"generated page small",
         R"(<html><div style="width: 640px; height: 480px">)"
         R"(<div style="display: flex; padding: 3px; width: 18px; height: fit-content; ">)"
         R"(<div style="display: inline-flex; flex-direction: column; width: fit-content; height: auto; position: re)"
         R"(lative; "><div style="width: 11px; height: 24px"></div>)"
         R"(<div style="display: inline-flex; flex-direction: column; gap: 2px; width: auto; height: 64%; ">)"
         R"(<div style="display: block; width: auto; height: 145px; align-items: center; ">)"
         R"(<div style="width: 19px; height: 7px"></div><div style="width: 42px; height: 22px"></div>)"
         R"(<div style="width: 4px; height: 24px"></div></div></div></div>)"
         R"(<div style="display: inline-flex; flex-direction: column; width: auto; height: auto; position: relative;)"
         R"( "><div style="display: inline-flex; padding: 2px; width: auto; height: 51%; flex-grow: 1; ">)"
         R"(<div style="display: inline-flex; flex-direction: column; gap: 5px; width: fit-content; height: auto; po)"
         R"(sition: relative; "><span>a long sword of fire</span></div></div></div>)"
         R"(<div style="display: flex; flex-direction: column; width: 29px; height: auto; flex-grow: 1; ">)"
         R"(<div style="width: 5px; height: 11px"></div>)"
         R"(<div style="display: inline-flex; gap: 6px; padding: 1px; width: auto; height: auto; justify-content: sp)"
         R"(ace-between; "><div style="width: 8px; height: 14px"></div>)"
         R"(<div style="display: block; gap: 1px; padding: 5px; width: auto; height: auto; ">)"
         R"(<div>backpack gold and more words to wrap</div>)"
         R"(<div style="position: absolute; top: 1px; left: 1px; width: 5px; height: 5px"></div></div>)"
         R"(<div style="display: flex; flex-direction: column; width: auto; height: 74px; ">)"
         R"(<div style="position: absolute; top: 1px; left: 1px; width: 5px; height: 5px"></div></div></div></div>)"
         R"(</div></div></html>)"},
        {"generated page half-core",
         R"(<html><div style="width: 640px; height: 480px">)"
         R"(<div style="display: flex; flex-direction: column; flex-wrap: wrap; gap: 0px; width: auto; height: auto;)"
         R"( position: relative; "><div>rope silver coins and more words to wrap</div>)"
         R"(<div style="display: flex; width: auto; height: fit-content; ">)"
         R"(<div style="display: flex; flex-direction: column; width: 148px; height: 56px; align-items: center; just)"
         R"(ify-content: space-between; position: relative; "><div style="width: 18px; height: 14px"></div>)"
         R"(<div style="display: flex; flex-direction: column; width: auto; height: auto; ">)"
         R"(<div style="display: flex; flex-direction: column; width: auto; height: auto; position: relative; ">)"
         R"(<div style="width: 30px; height: 12px"></div></div><span>rope</span>)"
         R"(<div style="display: block; gap: 0px; width: 56%; height: 74%; align-items: center; ">)"
         R"(<div style="position: absolute; top: 1px; left: 1px; width: 5px; height: 5px"></div>)"
         R"(<div style="width: 38px; height: 24px"></div><div style="width: 50px; height: 6px"></div></div></div>)"
         R"(</div><div style="display: inline-flex; flex-direction: column; flex-wrap: wrap; padding: 1px; width: fi)"
         R"(t-content; height: auto; justify-content: space-between; ">)"
         R"(<div>silver coins a long sword of fire and more words to wrap</div>)"
         R"(<div>silver coins a long sword of fire and more words to wrap</div>)"
         R"(<div style="display: flex; width: 46px; height: auto; ">)"
         R"(<div style="display: flex; flex-direction: column; width: auto; height: auto; ">)"
         R"(<div style="position: absolute; top: 1px; left: 1px; width: 5px; height: 5px"></div>)"
         R"(<div style="width: 6px; height: 17px"></div></div>)"
         R"(<div style="display: flex; width: auto; height: auto; justify-content: space-between; position: relative)"
         R"(; "><div>silver coins gold and more words to wrap</div>)"
         R"(<div>the quick brown fox jumps silver coins and more words to wrap</div></div>)"
         R"(<div style="display: flex; padding: 2px; width: auto; height: fit-content; flex-grow: 1; align-items: ce)"
         R"(nter; "><div style="width: 48px; height: 21px"></div><div>backpack rope and more words to wrap</div>)"
         R"(</div></div></div><span>backpack</span></div></div></div></html>)"},
        {"generated page full-core-1",
         R"(<html><div style="width: 640px; height: 480px">)"
         R"(<div style="display: flex; padding: 1px; width: 87px; height: 56%; ">)"
         R"(<div style="display: block; flex-direction: column; flex-wrap: wrap; gap: 1px; width: fit-content; heigh)"
         R"(t: auto; "><div style="display: flex; width: fit-content; height: 75px; ">)"
         R"(<div style="position: absolute; top: 1px; left: 1px; width: 5px; height: 5px"></div>)"
         R"(<div style="display: flex; flex-direction: column; flex-wrap: wrap; width: auto; height: 62px; position:)"
         R"( relative; "><div style="display: flex; flex-direction: column; flex-wrap: wrap; padding: 4px; width: au)"
         R"(to; height: 94%; justify-content: space-between; ">)"
         R"(<div style="position: absolute; top: 1px; left: 1px; width: 5px; height: 5px"></div>)"
         R"(<span>a long sword of fire</span><div style="width: 26px; height: 21px"></div></div>)"
         R"(<span>silver coins</span>)"
         R"(<div style="display: block; padding: 5px; width: 93%; height: 46%; flex-grow: 1; position: relative; ">)"
         R"(<div style="width: 38px; height: 15px"></div><div style="width: 6px; height: 13px"></div>)"
         R"(<span>a long sword of fire</span></div></div>)"
         R"(<div style="display: flex; flex-direction: column; flex-wrap: wrap; padding: 3px; width: auto; height: a)"
         R"(uto; "><div style="display: flex; flex-direction: column; gap: 5px; width: auto; height: 81%; align-item)"
         R"(s: center; position: relative; "><div style="width: 50px; height: 4px"></div></div>)"
         R"(<div style="display: flex; flex-direction: column; gap: 3px; width: auto; height: 38%; flex-grow: 1; jus)"
         R"(tify-content: space-between; ">)"
         R"(<div style="position: absolute; top: 1px; left: 1px; width: 5px; height: 5px"></div></div></div></div>)"
         R"(</div><div style="display: inline-flex; padding: 0px; width: auto; height: auto; flex-grow: 1; ">)"
         R"(<div style="display: inline-flex; padding: 0px; width: 161px; height: 39px; ">)"
         R"(<div style="width: 11px; height: 18px"></div>)"
         R"(<div style="display: flex; flex-direction: column; gap: 4px; width: 108px; height: auto; flex-grow: 1; ")"
         R"(><div style="display: flex; gap: 7px; width: 55%; height: auto; flex-grow: 1; align-items: center; ">)"
         R"(<span>silver coins</span></div>)"
         R"(<div style="display: flex; flex-direction: column; gap: 1px; width: 29%; height: 47%; flex-grow: 1; ">)"
         R"(<div style="width: 29px; height: 23px"></div></div>)"
         R"(<div style="position: absolute; top: 1px; left: 1px; width: 5px; height: 5px"></div></div>)"
         R"(<span>silver coins</span></div>)"
         R"(<div style="display: flex; flex-direction: column; width: auto; height: auto; "><span>backpack</span>)"
         R"(</div><div style="display: flex; gap: 7px; padding: 0px; width: auto; height: 146px; flex-grow: 1; ">)"
         R"(<div style="width: 45px; height: 21px"></div>)"
         R"(<div style="display: block; gap: 5px; width: fit-content; height: fit-content; ">)"
         R"(<div style="position: absolute; top: 1px; left: 1px; width: 5px; height: 5px"></div>)"
         R"(<div style="display: inline-flex; flex-direction: column; width: auto; height: 58px; ">)"
         R"(<div style="width: 43px; height: 21px"></div>)"
         R"(<div style="position: absolute; top: 1px; left: 1px; width: 5px; height: 5px"></div></div>)"
         R"(<div style="display: flex; flex-wrap: wrap; width: 67%; height: 80px; "><span>rope</span>)"
         R"(<span>gold</span></div></div></div></div><span>silver coins</span></div></div></html>)"},
        {"generated page full-core-2",
         R"(<html><div style="width: 640px; height: 480px">)"
         R"(<div style="display: flex; flex-wrap: wrap; padding: 3px; width: auto; height: fit-content; ">)"
         R"(<div style="display: flex; flex-direction: column; width: fit-content; height: auto; ">)"
         R"(<div style="display: flex; width: 136px; height: fit-content; ">)"
         R"(<div style="display: flex; gap: 4px; width: auto; height: auto; flex-grow: 1; ">)"
         R"(<div style="display: inline-flex; width: auto; height: auto; "><span>a long sword of fire</span>)"
         R"(<div style="width: 27px; height: 7px"></div></div></div></div>)"
         R"(<div style="display: block; flex-direction: column; flex-wrap: wrap; padding: 4px; width: auto; height: )"
         R"(auto; align-items: center; "><div style="width: 30px; height: 25px"></div></div>)"
         R"(<div style="display: flex; width: auto; height: 47%; ">)"
         R"(<div style="display: block; flex-direction: column; width: 58%; height: auto; flex-grow: 1; ">)"
         R"(<div style="width: 13px; height: 15px"></div>)"
         R"(<div style="display: block; flex-direction: column; flex-wrap: wrap; gap: 5px; padding: 4px; width: auto)"
         R"(; height: 59%; "><div style="position: absolute; top: 1px; left: 1px; width: 5px; height: 5px"></div>)"
         R"(</div><div style="display: block; gap: 5px; width: auto; height: 53px; ">)"
         R"(<div style="width: 15px; height: 15px"></div><div style="width: 26px; height: 18px"></div>)"
         R"(<div>silver coins silver coins and more words to wrap</div></div></div>)"
         R"(<div style="display: flex; flex-direction: column; width: auto; height: auto; position: relative; ">)"
         R"(<div style="display: flex; flex-direction: column; flex-wrap: wrap; gap: 1px; width: 76px; height: 92px;)"
         R"( align-items: center; "><div style="width: 37px; height: 5px"></div>)"
         R"(<span>the quick brown fox jumps</span>)"
         R"(<div style="position: absolute; top: 1px; left: 1px; width: 5px; height: 5px"></div></div></div>)"
         R"(<div>rope silver coins and more words to wrap</div></div></div>)"
         R"(<div style="display: flex; flex-wrap: wrap; width: 41%; height: auto; ">)"
         R"(<div style="display: inline-flex; width: fit-content; height: auto; align-items: center; ">)"
         R"(<div style="width: 16px; height: 21px"></div><div style="width: 44px; height: 25px"></div>)"
         R"(<div style="display: flex; flex-wrap: wrap; width: auto; height: fit-content; ">)"
         R"(<div style="display: inline-flex; gap: 4px; width: auto; height: 40%; "><span>backpack</span></div>)"
         R"(</div></div><div style="display: block; flex-wrap: wrap; padding: 3px; width: auto; height: auto; ">)"
         R"(<div style="width: 7px; height: 18px"></div></div>)"
         R"(<div>silver coins a long sword of fire and more words to wrap</div></div>)"
         R"(<div style="display: flex; flex-direction: column; padding: 3px; width: fit-content; height: 84%; ">)"
         R"(<div style="position: absolute; top: 1px; left: 1px; width: 5px; height: 5px"></div>)"
         R"(<div style="display: block; flex-direction: column; width: auto; height: 51px; flex-grow: 1; ">)"
         R"(<div style="display: flex; width: auto; height: auto; justify-content: space-between; ">)"
         R"(<div style="width: 31px; height: 17px"></div></div></div>)"
         R"(<div style="display: flex; flex-direction: column; padding: 5px; width: auto; height: 77%; flex-grow: 1;)"
         R"( "><div style="display: block; flex-direction: column; width: auto; height: 28%; flex-grow: 1; ">)"
         R"(<div style="width: 42px; height: 15px"></div></div><div>rope backpack and more words to wrap</div>)"
         R"(</div></div></div></div></html>)"},
    };
}

TEST_F(FlexNesting, PagesComeToRest)
{
    for (const RestPage& p : restPages()) {
        SCOPED_TRACE(p.name);
        const uint32_t id = load(p.html);
        for (int polls = 0; polls < 100 && UIWidget::isHtmlUpdatePumpScheduled(); ++polls)
            poll();
        poll();
        EXPECT_FALSE(UIWidget::isHtmlUpdatePumpScheduled());
        // At rest a poll lays nothing out, measures nothing and queues nothing.
        const uint64_t layouts = FlexLayoutScope::started();
        const uint64_t measures = UIWidget::getHtmlMeasureCount();
        const uint64_t requests = UIWidget::getHtmlUpdateRequests();
        poll();
        EXPECT_EQ(FlexLayoutScope::started() - layouts, 0u);
        EXPECT_EQ(UIWidget::getHtmlMeasureCount() - measures, 0u);
        EXPECT_EQ(UIWidget::getHtmlUpdateRequests() - requests, 0u);
        g_html.destroy(id);
        poll();
    }
}

// A text of a flex container's own, wider than the container, takes the container's width
// and wraps there; the container's auto height holds it.
TEST_F(FlexNesting, AContainersOwnTextIsSizedByItsWords)
{
    page("", inPage("<div id='row' style='display: flex; width: 100px; height: auto'>aaaaaaaaaaaaaaaaaaaaaaaaa</div>"
                    "<div id='short' style='display: flex; width: 100px; height: auto'>abc</div>"));
    EXPECT_EQ(layout(),
              "page 0,0 600x600; row 0,0 100x20; row.text 0,0 100x20; short 0,20 100x10; short.text 0,20 15x10;");
}


// A column growing in a fixed column, holding a column of auto height with two blocks of 16
// px: the inner column is as high as its blocks with its padding and gap (52 px), the blocks
// 16 px each at 8 and 28, as a browser has them. The inner column's height was measured from
// the heights its own earlier layout gave the blocks: given 20 px once (its padding and gap),
// it squeezed them to 0 and measured 20 again.
TEST_F(FlexNesting, AnAutoColumnInAGrowingColumnHoldsItsBlocks)
{
    page("#app { position: absolute; left: 310px; top: 0px; width: 300px; height: 300px; display: flex;"
         " flex-direction: column }\n"
         "#content { display: flex; flex-direction: column; flex-grow: 1 }\n"
         "#login { height: auto; display: flex; flex-direction: column; padding: 8px; gap: 4px }\n"
         ".label { display: block; height: 16px }\n",
         "<div id='app'><div id='content'><div id='login'><div class='label' id='account'>Account</div>"
         "<div class='label' id='x'>x</div></div></div></div>");
    EXPECT_EQ(layout(), "app 310,0 300x300; content 310,0 300x300; login 310,0 300x52; account 318,8 284x16; "
                        "account.text 318,8 284x10; x 318,28 284x16; x.text 318,28 284x10;");
}


// A line stretches an item whose cross size is auto, not one whose cross size is fit-content:
// that one is as large as its content, as in a browser.
// A size a script sets on a box already laid out lays out what is inside it: the page then
// stands as a fresh load of the page with that size written in its style. A block's children
// kept the sizes of the box's old width, the top element's too.
TEST_F(FlexNesting, ASizeSetOnALaidOutBoxLaysOutWhatItHolds)
{
    const std::string css = "#page { width: 300px }\n.row { display: flex }\n.half { width: 50%; height: 10px }\n";
    // The page with the given inline styles on the top element, the block and the row.
    const auto body = [](const std::string& top, const std::string& block, const std::string& row) {
        return "<div id='page' style='" + top + "'><div id='row' class='row' style='" + row +
               "'><div id='b' class='half'></div><div id='t'>some words that wrap in the row</div></div>"
               "<div id='block' style='" +
               block + "'><div id='c'><div id='d' class='half'></div></div><span id='s'>a text</span></div></div>";
    };
    const struct
    {
        const char* name;
        const char* id;
        const char* call;
        std::string changed;
    } cases[] = {
        {"the top element wider", "page", "setWidth('500px')", body("width: 500px", "", "")},
        {"the top element narrower", "page", "setWidth('120px')", body("width: 120px", "", "")},
        {"the top element's height", "page", "setHeight('90px')", body("height: 90px", "", "")},
        {"a block inside it", "block", "setWidth('200px')", body("", "width: 200px", "")},
        {"a block by a percentage", "block", "setWidth('40%')", body("", "width: 40%", "")},
        {"a flex row", "row", "setWidth('150px')", body("", "", "width: 150px")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page(css, c.changed);
        const std::string fresh = layout();
        page(css, body("", "", ""));
        ASSERT_TRUE(element(c.id));
        ASSERT_EQ(run(std::string("local root = g_ui.getRootWidget()\n"
                                  "local w = root:recursiveGetChildById('") +
                      c.id + "') or root:getChildById('" + c.id + "')\nw:" + c.call),
                  0);
        settle();
        EXPECT_EQ(layout(), fresh);
    }
}

// A page is laid out again when the widget it was loaded into changes size (the root widget
// when the window is resized, a window of a script's): it then stands as a fresh load into a
// widget of that size. It kept the sizes of the old one: percentages of it, the auto width
// that filled it, the rows that spread over it.
TEST_F(FlexNesting, APageFollowsTheSizeOfTheWidgetItIsIn)
{
    const std::string css =
        "#top { width: 50%; height: 50% }\n.row { display: flex }\n.grow { flex-grow: 1; height: 10px }\n"
        ".half { width: 50%; height: 10px }\n";
    const std::string body = "<div id='top'><div id='b' class='half'></div><div id='row' class='row'><div id='g' "
                             "class='grow'></div><div id='t'>some words that wrap in the row</div></div></div>";
    const UIWidgetPtr window = g_ui.createWidget("UIWidget", root);
    const struct
    {
        const char* name;
        UIWidgetPtr host; // nullptr: the root widget
        Size before, after;
    } cases[] = {
        {"the root widget narrower", nullptr, {800, 600}, {400, 300}},
        {"the root widget wider", nullptr, {800, 600}, {1000, 700}},
        {"a script's window", window, {300, 200}, {500, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto resize = [&](const Size& size) {
            if (c.host)
                c.host->setSize(size);
            else
                g_ui.resize(size);
        };
        resize(c.after);
        page(css, body, c.host);
        const std::string fresh = layout();
        resize(c.before);
        page(css, body, c.host);
        ASSERT_NE(layout(), fresh);
        resize(c.after);
        settle();
        EXPECT_EQ(layout(), fresh);
    }
    g_ui.resize(Size(800, 600));
}

TEST_F(FlexNesting, AFitContentCrossSizeIsNotStretched)
{
    page(".row { display: flex; width: 300px; height: 40px }\n"
         ".col { display: flex; flex-direction: column; width: 200px; height: 100px }\n"
         ".c { display: flex; flex-direction: column }\n",
         inPage("<div class='row' id='row'><div class='c' id='fit' style='height: fit-content'>" +
                sizedBox("a", 20, 10) + "</div><div class='c' id='auto'>" + sizedBox("b", 20, 10) +
                "</div></div><div class='col' id='col'><div id='fitw' style='width: fit-content'>" +
                sizedBox("c", 30, 10) + "</div><div id='autow'>" + sizedBox("d", 30, 10) + "</div></div>"));
    EXPECT_EQ(layout(), "page 0,0 600x600; row 0,0 300x40; fit 0,0 20x10; a 0,0 20x10; auto 20,0 20x40; b 20,0 20x10; "
                        "col 0,40 200x100; fitw 0,40 30x10; c 0,40 30x10; autow 0,50 200x10; d 0,50 30x10;");
}

// The generator's pages come to rest, every one of the first 250 seeds (all of the first 1,000
// do; 250 run in a few seconds here): after the load settles, a poll lays nothing out,
// measures nothing and queues nothing.
TEST_F(FlexNesting, RandomPagesComeToRest)
{
    for (uint32_t seed = 0; seed < 250; ++seed) {
        const std::string body = RandomPage(seed).body();
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + body);
        page("", body);
        const uint64_t layouts = FlexLayoutScope::started();
        const uint64_t measures = UIWidget::getHtmlMeasureCount();
        const uint64_t requests = UIWidget::getHtmlUpdateRequests();
        poll();
        EXPECT_FALSE(UIWidget::isHtmlUpdatePumpScheduled());
        EXPECT_EQ(FlexLayoutScope::started() - layouts, 0u);
        EXPECT_EQ(UIWidget::getHtmlMeasureCount() - measures, 0u);
        EXPECT_EQ(UIWidget::getHtmlUpdateRequests() - requests, 0u);
    }
}

// Generated pages that kept laying out at every poll with the texts of DejaVu Sans, loaded as
// the comparison with a browser loads them (htmlbrowser_test.cpp). Seed 3: a box of a fixed
// width whose content overflowed it counted with its content in the measurement of the row
// around it, so the fit-content column holding that row, stretched, grew by the overflow at
// every measurement, and the row with it. Seeds 159 and 169: the layout cache repeated a
// fit-content walk a running layout had made without queuing, before the layout it stood for
// began, and so queued the boxes above again. Seed 417: a column of fit-content width took the
// percentage of its own width its item asked for as its lines' width, shrinking at every
// layout, and its measurement widened it to its content again.
TEST_F(FlexNesting, GeneratedPagesComeToRestWithDejaVuSans)
{
    if (!useDejaVuSans())
        GTEST_SKIP() << "no DejaVu Sans in " << kSystemFonts;
    for (const uint32_t seed : {3u, 159u, 169u, 417u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const uint32_t id = load(generatedPage(seed));
        EXPECT_LE(pollsToRest(60), 60);
        EXPECT_EQ(workOfAPoll(), PollWork{});
        g_html.destroy(id);
        pollsToRest(60);
    }
}

// Auto-width blocks of generated pages (DejaVu Sans) that settled as wide as their content, not
// as their containing block. A row holds the content size it measured for an item that is a
// flex container for the run, until a flex container below the item changes its own size: held
// past that, the top element of seed 141 was 37 px wide. And an auto-width block that is not a
// flex item keeps its containing block's width when a flex container below it resizes and
// marks its sizes pending (its height is measured again): measured as its content, the top
// element of seed 51 was 104 px wide. The same while the measurement of a box above walks the
// block as fit-content: marked pending during that walk, the column below the top element of
// seed 297 (b0) took its content's width, 113 px.
TEST_F(FlexNesting, AutoWidthBlocksOfGeneratedPagesKeepTheirContainersWidth)
{
    if (!useDejaVuSans())
        GTEST_SKIP() << "no DejaVu Sans in " << kSystemFonts;
    const struct
    {
        uint32_t seed;
        const char* block; // "page" for the top element, or the id of a box below it
    } cases[] = {{141, "page"}, {51, "page"}, {297, "page"}, {297, "b0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " " + c.block);
        const uint32_t id = load(generatedPage(c.seed));
        EXPECT_LE(pollsToRest(60), 60);
        const UIWidgetPtr top = g_html.getRootWidget(id);
        ASSERT_TRUE(top);
        const UIWidgetPtr block = top->getId() == c.block ? top : top->recursiveGetChildById(c.block);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->getWidth(), 800);
        g_html.destroy(id);
        pollsToRest(60);
    }
}

// An auto-width block in a block of fit-content width follows that block's width, which the
// measurement of the block decides: there the auto-width block counts with its content's
// width, not with the one it had. Counted with the one it had, the fit-content block b20 of
// seed 19 (DejaVu Sans), growing in a row beside b24, was measured from the width it had grown
// to itself and took 626 px, and b24 14 (418 and 217 in a browser).
TEST_F(FlexNesting, AnAutoWidthBlockInAFitContentBlockCountsWithItsContent)
{
    if (!useDejaVuSans())
        GTEST_SKIP() << "no DejaVu Sans in " << kSystemFonts;
    const uint32_t id = load(generatedPage(19));
    EXPECT_LE(pollsToRest(60), 60);
    const UIWidgetPtr top = g_html.getRootWidget(id);
    ASSERT_TRUE(top);
    const UIWidgetPtr fit = top->recursiveGetChildById("b20");
    const UIWidgetPtr beside = top->recursiveGetChildById("b24");
    ASSERT_TRUE(fit && beside);
    EXPECT_EQ(fit->getWidth(), 422);
    EXPECT_EQ(beside->getWidth(), 219);
    g_html.destroy(id);
    pollsToRest(60);
}

// A page at rest comes to rest again after each change: a style, a text, a child added and
// one removed, the top element resized; within a few polls, and a poll then lays nothing out,
// measures nothing and queues nothing.
TEST_F(FlexNesting, PagesComeToRestAfterAChange)
{
    // The four levels of fit-content rows take seconds a change in a test build: two here.
    std::vector<RestPage> pages = restPages();
    std::erase_if(pages, [](const RestPage& p) { return p.name == "fit-content rows, four levels"; });
    pages.push_back({"fit-content rows, two levels", fitContentRowsPage(2)});
    for (const uint32_t seed : {5u, 42u, 159u, 417u})
        pages.push_back(
            {"generated page " + std::to_string(seed),
             std::string("<style>\n") + kNestingSheet + "</style>\n<html>" + RandomPage(seed).body() + "</html>\n"});
    // The first element below the top one that holds an element and a text somewhere below it,
    // and the first text widget of the page.
    const auto firstBox = [](const UIWidgetPtr& top) {
        for (const UIWidgetPtr& c : top->getChildren())
            if (c->getHtmlNode() && c->getHtmlNode()->type == HtmlNodeType::Element && c->hasChildren())
                return c;
        return top;
    };
    const std::function<UIWidgetPtr(const UIWidgetPtr&)> firstText = [&](const UIWidgetPtr& w) -> UIWidgetPtr {
        if (w->getHtmlNode() && w->getHtmlNode()->type == HtmlNodeType::Text)
            return w;
        for (const UIWidgetPtr& c : w->getChildren())
            if (UIWidgetPtr t = firstText(c))
                return t;
        return nullptr;
    };
    for (const RestPage& p : pages) {
        SCOPED_TRACE(p.name);
        const uint32_t id = load(p.html);
        ASSERT_LE(pollsToRest(60), 60);
        const UIWidgetPtr top = g_html.getRootWidget(id);
        ASSERT_TRUE(top);
        UIWidgetPtr added;
        const std::vector<std::pair<std::string, std::function<void()>>> changes = {
            {"a width", [&] { firstBox(top)->setWidthSpec("70%"); }},
            {"a height", [&] { firstBox(top)->setHeightSpec("fit-content"); }},
            {"a text",
             [&] {
                 if (const UIWidgetPtr t = firstText(top))
                     t->setText("other words, more of them than before, that wrap in a narrow box");
             }},
            {"a child added",
             [&] {
                 added = g_html.createWidgetFromHTML(
                     "<div style='display: flex; width: fit-content'><div>new words to wrap</div>"
                     "<div style='width: 20px; height: 7px'></div></div>",
                     firstBox(top), id);
                 ASSERT_TRUE(added);
             }},
            {"a child removed", [&] { added->destroy(); }},
            {"the top element resized", [&] { top->setWidthSpec("500px"); }},
        };
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(name);
            change();
            EXPECT_LE(pollsToRest(20), 20);
            EXPECT_EQ(workOfAPoll(), PollWork{});
        }
        g_html.destroy(id);
        pollsToRest(60);
    }
}

} // namespace
