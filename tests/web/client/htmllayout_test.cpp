// Pages built from HTML and laid out: small documents with their own sheets, loaded through
// the HTML manager, settled by the HTML update, and checked through the rectangles of their
// widgets. Box sizes with paddings and borders, block margins after flex containers, and
// tables with cell paddings and column spans.

#include <string>
#include <vector>

#include "luml/lumldocument.h"
#include "web/htmltestenv.h"

#include "support/geometryprint.h"
inline void PrintTo(const Size& s, std::ostream* os) { *os << "Size(" << s.width() << ", " << s.height() << ")"; }

namespace {

// What a module's global sheet gives every element: its display and auto sizes.
const char* const kBaseSheet = "div { display: block; width: auto; height: auto }\n"
                               "span { display: inline-block; width: auto; height: auto }\n"
                               "table { display: table; width: auto; height: auto }\n"
                               "tbody { display: table-row-group; width: auto; height: auto }\n"
                               "tr { display: table-row; width: auto; height: auto }\n"
                               "td { display: table-cell; width: auto; height: auto }\n"
                               "#page { width: 600px; height: 600px; position: relative; text-align: left }\n";

class HtmlLayout : public HtmlTest
{
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        ASSERT_EQ(run("hooked = false"), 0); // plain widgets: no hook takes an attribute away
    }
    // Loads `<div id='page'>body</div>` with the base sheet and `css` in place of the page
    // loaded before, and lets the HTML update settle.
    void page(const std::string& css, const std::string& body)
    {
        if (m_document != 0)
            g_html.destroy(m_document);
        m_document = load(std::string("<style>\n") + kBaseSheet + css + "</style>\n<html><div id='page'>" + body +
                          "</div></html>\n");
        settle();
        ASSERT_TRUE(byId("page"));
    }
    static void settle()
    {
        for (int polls = 0; polls < 60; ++polls)
            poll();
    }
    // The widget's rectangle relative to `origin`'s top-left corner.
    Rect at(const std::string& id, const std::string& origin = "page") const
    {
        const UIWidgetPtr w = byId(id);
        const UIWidgetPtr o = byId(origin);
        if (!w || !o) {
            ADD_FAILURE() << "no widget " << (w ? origin : id);
            return Rect();
        }
        const Rect r = w->getRect();
        return Rect(r.x1 - o->getX(), r.y1 - o->getY(), r.width(), r.height());
    }

private:
    uint32_t m_document = 0;
};

// A pixel width and height hold the paddings of their axis, whichever order the sheet's
// properties are applied in ("height" before "padding", "width" after it).
TEST_F(HtmlLayout, PixelSizesAddThePaddingsOfBothAxes)
{
    struct Case
    {
        std::string css;
        int width, height;
    };
    const std::vector<Case> cases = {
        {"width: 140px; height: 64px; padding: 8px", 156, 80},
        {"width: 140px; height: 64px; padding: 2px 4px 6px 8px", 152, 72},
        {"height: 64px; width: 140px; padding-top: 5px", 140, 69},
        {"width: 140px; height: 64px", 140, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css);
        page("#box { " + c.css + " }\n", "<div id='box'></div>");
        EXPECT_EQ(at("box").size(), Size(c.width, c.height));
    }
}

// A box's border is drawn inside its rectangle: the same bordered box keeps its size as an
// item of a row or a column flex container as it does in the block flow.
TEST_F(HtmlLayout, BorderedBoxesKeepTheirSizeInFlexContainers)
{
    for (const char* container : {"display: block", "display: flex", "display: flex; flex-direction: column"}) {
        SCOPED_TRACE(container);
        page("#holder { " + std::string(container) +
                 "; width: 400px; height: 200px }\n"
                 ".item { width: 140px; height: 64px; border-width: 1px; border-color: #000000 }\n",
             "<div id='holder'><div class='item' id='one'></div><div class='item' id='two'></div></div>");
        EXPECT_EQ(at("one", "holder").size(), Size(140, 64));
        EXPECT_EQ(at("two", "holder").size(), Size(140, 64));
    }
}

// The bottom margin of a block-level box that lays out its own content (a flex or grid
// container, a list item) meets the next block's top margin as a block's does: the larger
// of the two lies between them.
TEST_F(HtmlLayout, BottomMarginsOfBlockLevelBoxesSeparateTheNextBlock)
{
    struct Case
    {
        std::string display;
        int bottom, top, gap;
    };
    const std::vector<Case> cases = {
        {"block", 15, 5, 15}, {"flex", 15, 5, 15}, {"flex", 5, 25, 25}, {"grid", 15, 0, 15}, {"list-item", 12, 4, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display + " " + std::to_string(c.bottom) + "/" + std::to_string(c.top));
        page("#upper { display: " + c.display + "; height: 20px; margin-bottom: " + std::to_string(c.bottom) +
                 "px }\n" + "#lower { height: 10px; margin-top: " + std::to_string(c.top) + "px }\n",
             "<div id='upper'></div><div id='lower'></div>");
        const Rect upper = at("upper");
        EXPECT_EQ(upper.height(), 20);
        EXPECT_EQ(at("lower").y1 - (upper.y2 + 1), c.gap);
    }
}

// Cells with "cellpadding" fill their columns and rows with their boxes: three columns of
// 150 cover the 450 of the table, and each row starts where the cells above it end.
TEST_F(HtmlLayout, PaddedCellsFillTheirColumnsAndRows)
{
    page("#grid { width: 450px }\n"
         "td { height: 20px }\n",
         "<table id='grid' cellpadding='3'><tbody>"
         "<tr id='r1'><td id='a1'></td><td id='b1'></td><td id='c1'></td></tr>"
         "<tr id='r2'><td id='a2'></td><td id='b2'></td><td id='c2'></td></tr></tbody></table>");
    EXPECT_EQ(at("grid").size(), Size(450, 52));
    const char* const columns[] = {"a", "b", "c"};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            const std::string id = columns[column] + std::to_string(row + 1);
            SCOPED_TRACE(id);
            EXPECT_EQ(at(id, "grid"), Rect(150 * column, 26 * row, 150, 26));
        }
    EXPECT_EQ(at("r2", "grid"), Rect(0, 26, 450, 26));
}

// Both passes over a table place the cells on the same grid: a cell spanning two columns
// takes both, and the pixel widths of padded cells (their paddings included once) decide the
// columns of an auto table.
TEST_F(HtmlLayout, SpanningAndPaddedPixelCellsLayOutToThePixel)
{
    page("td { height: 20px }\n"
         "#a { width: 50px }\n"
         "#b { width: 70px }\n"
         "#c { width: 30px }\n",
         "<table id='grid' cellpadding='4'><tbody>"
         "<tr id='r1'><td id='head' colspan='2'></td><td id='c'></td></tr>"
         "<tr id='r2'><td id='a'></td><td id='b'></td><td id='d'></td></tr></tbody></table>");
    // columns: 50 + 8, 70 + 8, 30 + 8
    EXPECT_EQ(at("grid").size(), Size(174, 56));
    EXPECT_EQ(at("head", "grid"), Rect(0, 0, 136, 28));
    EXPECT_EQ(at("c", "grid"), Rect(136, 0, 38, 28));
    EXPECT_EQ(at("a", "grid"), Rect(0, 28, 58, 28));
    EXPECT_EQ(at("b", "grid"), Rect(58, 28, 78, 28));
    EXPECT_EQ(at("d", "grid"), Rect(136, 28, 38, 28));
}

// A table is laid out a few times in the load of a page, however many rows it has: the size
// update of each of its parts laid the whole table out (a table of 400 rows 401 times), so a
// load took the square of the rows. The rows keep their places.
TEST_F(HtmlLayout, TablesAreLaidOutAFewTimesPerLoadWhateverTheirRows)
{
    const auto loadRows = [&](int rows, const std::string& cell) {
        std::string body = "<table id='grid'>";
        for (int i = 0; i < rows; ++i)
            body += "<tr id='r" + std::to_string(i) + "'>" + cell + "</tr>";
        const uint64_t before = UIWidget::getHtmlTableLayoutCount();
        page("", body + "</table>");
        return UIWidget::getHtmlTableLayoutCount() - before;
    };
    for (const std::string cell : {"<td style='width: 50px; height: 10px'>x</td>",
                                   "<td style='height: 10px' colspan='1000' rowspan='1000'>x</td>"}) {
        SCOPED_TRACE(cell);
        const uint64_t few = loadRows(20, cell);
        const uint64_t many = loadRows(400, cell);
        EXPECT_LE(few, 8u);
        EXPECT_EQ(many, few);
    }
    loadRows(400, "<td style='width: 50px; height: 10px'></td>");
    EXPECT_EQ(at("grid").size(), Size(50, 4000));
    EXPECT_EQ(at("r399", "grid"), Rect(0, 3990, 50, 10));
}

// A table's rectangle holds its own paddings, as any box's does: an auto table is as wide as
// its columns and its paddings, its rows start inside them, and it is as tall as its rows and
// its paddings. Rows and row groups take no paddings: a row group is as tall as its rows, a
// table as its groups. The expected boxes are what a browser draws for the same documents
// (with no spacing between the cells, which these tables do not have).
TEST_F(HtmlLayout, TablePaddingsCountOnceAndOnlyOnTheTable)
{
    struct Box
    {
        std::string id;
        Rect rect; // relative to the table
    };
    struct Case
    {
        std::string name, css, body;
        std::vector<Box> boxes;
        // Only the heights: the cells of a padded row or group still sit inside its paddings,
        // where a browser gives rows and groups none.
        bool heightsOnly = false;
    };
    const std::vector<Case> cases = {
        {"table paddings",
         "td { height: 20px }\n#grid { padding: 6px 10px }\n#a { width: 50px }\n#b { width: 70px }\n",
         "<table id='grid'><tbody id='body'><tr id='r1'><td id='a'></td><td id='b'></td></tr></tbody></table>",
         {{"grid", Rect(0, 0, 140, 32)},
          {"body", Rect(10, 6, 120, 20)},
          {"r1", Rect(10, 6, 120, 20)},
          {"a", Rect(10, 6, 50, 20)},
          {"b", Rect(60, 6, 70, 20)}}},
        {"row paddings",
         "td { height: 20px; width: 50px }\ntr { padding: 5px }\n",
         "<table id='grid'><tbody id='body'><tr id='r1'><td id='a'></td></tr><tr id='r2'><td id='b'></td></tr>"
         "</tbody></table>",
         {{"grid", Rect(0, 0, 50, 40)},
          {"body", Rect(0, 0, 50, 40)},
          {"r1", Rect(0, 0, 50, 20)},
          {"r2", Rect(0, 20, 50, 20)}},
         true},
        {"row group paddings",
         "td { height: 20px; width: 50px }\ntbody { padding: 4px }\n",
         "<table id='grid'><tbody id='body'><tr id='r1'><td id='a'></td></tr></tbody></table>",
         {{"grid", Rect(0, 0, 50, 20)}, {"body", Rect(0, 0, 50, 20)}},
         true},
        {"paddings everywhere",
         "td { height: 20px; padding: 4px }\n#grid { padding: 3px }\ntbody { padding: 2px }\n#r1 { padding: 5px }\n"
         "#a { width: 40px }\n#c { width: 30px }\n#d { width: 60px }\n",
         "<table id='grid'><tbody id='body'><tr id='r1'><td id='a'></td><td id='b'></td></tr>"
         "<tr id='r2'><td id='c'></td><td id='d'></td></tr></tbody></table>",
         {{"grid", Rect(0, 0, 122, 62)},
          {"body", Rect(3, 3, 116, 56)},
          {"r1", Rect(3, 3, 116, 28)},
          {"a", Rect(3, 3, 48, 28)},
          {"r2", Rect(3, 31, 116, 28)}},
         true},
        {"pixel table with paddings",
         "td { height: 20px }\n#grid { padding: 5px; width: 300px }\n",
         "<table id='grid'><tbody id='body'><tr id='r1'><td id='a'></td><td id='b'></td><td id='c'></td></tr>"
         "</tbody></table>",
         {{"grid", Rect(0, 0, 310, 30)},
          {"body", Rect(5, 5, 300, 20)},
          {"a", Rect(5, 5, 100, 20)},
          {"b", Rect(105, 5, 100, 20)},
          {"c", Rect(205, 5, 100, 20)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page(c.css, c.body);
        for (const Box& box : c.boxes) {
            SCOPED_TRACE(box.id);
            const Rect rect = box.id == "grid" ? at("grid") : at(box.id, "grid");
            if (c.heightsOnly)
                EXPECT_EQ(rect.height(), box.rect.height());
            else
                EXPECT_EQ(rect, box.rect);
        }
    }
}

// A column's stretched item with an auto width keeps the column's width when it is measured
// for its height: its lines wrap at that width (measured at its content width it took the
// height of one long line). The expected boxes are what a browser draws.
TEST_F(HtmlLayout, StretchedColumnItemsTakeTheirHeightAtTheColumnWidth)
{
    struct Box
    {
        std::string id;
        Rect rect; // relative to the column
    };
    struct Case
    {
        std::string name, css, body;
        std::vector<Box> boxes;
    };
    const std::string five = "<span></span><span></span><span></span><span></span><span></span>";
    const std::vector<Case> cases = {
        {"plain",
         "#col { display: flex; flex-direction: column; width: 300px }\n"
         "span { width: 100px; height: 20px }\n#next { height: 10px }\n",
         "<div id='col'><div id='item'>" + five + "</div><div id='next'></div></div>",
         {{"col", Rect(0, 0, 300, 50)}, {"item", Rect(0, 0, 300, 40)}, {"next", Rect(0, 40, 300, 10)}}},
        {"paddings and margins",
         "#col { display: flex; flex-direction: column; width: 300px; padding: 10px }\n"
         "span { width: 100px; height: 20px }\n#item { padding: 5px; margin: 0 20px }\n",
         "<div id='col'><div id='item'><span></span><span></span><span></span><span></span></div></div>",
         {{"col", Rect(0, 0, 320, 70)}, {"item", Rect(30, 10, 260, 50)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page(c.css, c.body);
        for (const Box& box : c.boxes) {
            SCOPED_TRACE(box.id);
            EXPECT_EQ(box.id == "col" ? at("col") : at(box.id, "col"), box.rect);
        }
    }
}

// Items a flex container places past its own edges stay where the layout put them: wrapped
// lines below a container too low for them, items that do not shrink beside or below a
// container too small for them, also after an item is hidden and shown again. The container's
// geometry change moved them back inside it, laying the last lines over each other. The
// expected boxes are what a browser draws.
TEST_F(HtmlLayout, FlexItemsPastTheContainerKeepTheirPlaces)
{
    struct Case
    {
        std::string name, container, item;
        int items;
        std::vector<Rect> rects; // relative to the container
    };
    const std::vector<Case> cases = {
        {"wrapped lines below a low container",
         "display: flex; flex-wrap: wrap; gap: 8px; width: 300px; height: 100px",
         "width: 120px; height: 40px",
         7,
         {Rect(0, 0, 120, 40), Rect(128, 0, 120, 40), Rect(0, 48, 120, 40), Rect(128, 48, 120, 40),
          Rect(0, 96, 120, 40), Rect(128, 96, 120, 40), Rect(0, 144, 120, 40)}},
        {"a row of items that do not shrink",
         "display: flex; width: 100px; height: 20px",
         "width: 50px; height: 20px; flex-shrink: 0",
         3,
         {Rect(0, 0, 50, 20), Rect(50, 0, 50, 20), Rect(100, 0, 50, 20)}},
        {"a column of items that do not shrink",
         "display: flex; flex-direction: column; width: 40px; height: 50px",
         "width: 40px; height: 30px; flex-shrink: 0",
         3,
         {Rect(0, 0, 40, 30), Rect(0, 30, 40, 30), Rect(0, 60, 40, 30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = "<div id='box'>";
        for (int i = 0; i < c.items; ++i)
            body += "<div id='i" + std::to_string(i) + "'></div>";
        page("#box { " + c.container + " }\n#box div { " + c.item + " }\n", body + "</div>");
        const auto expectPlaces = [&] {
            for (int i = 0; i < c.items; ++i)
                EXPECT_EQ(at("i" + std::to_string(i), "box"), c.rects[size_t(i)]) << "item " << i;
        };
        expectPlaces();
        const UIWidgetPtr last = byId("i" + std::to_string(c.items - 1));
        last->hide();
        settle();
        last->show();
        settle();
        SCOPED_TRACE("hidden and shown");
        expectPlaces();
    }
}

// Rows sized by a rule of their class, the CSS rule or a LUML style merged by the class, among
// unsized rows, inline boxes and texts: every row is sized by its class and placed after the
// ones before it, in the places the page had when a size set on one row queued all its
// siblings again.
TEST_F(HtmlLayout, RowsSizedByTheirClassTakeTheirPlaces)
{
    const std::string body = "<div id='list'><div id='a0' class='row'>zero</div><div id='a1' class='row tall'>one</div>"
                             "<span id='s0' class='cell'>x</span><span id='s1' class='cell'>y</span>"
                             "<div id='a2' class='row'>two</div><div id='a3'>three</div>"
                             "<div id='a4' class='row'><span id='s2' class='cell'></span></div></div>";
    // The test fonts give the texts no height, so the row of text alone is 0 high.
    const std::vector<std::pair<std::string, Rect>> places = {
        {"list", Rect(0, 0, 600, 111)}, {"a0", Rect(0, 0, 600, 20)},  {"a1", Rect(0, 24, 600, 35)},
        {"s0", Rect(0, 59, 30, 12)},    {"s1", Rect(30, 59, 30, 12)}, {"a2", Rect(0, 71, 600, 20)},
        {"a3", Rect(0, 91, 600, 0)},    {"a4", Rect(0, 91, 600, 20)}, {"s2", Rect(0, 91, 30, 12)},
    };
    for (const bool luml : {false, true}) {
        SCOPED_TRACE(luml ? "LUML styles" : "CSS rules");
        std::string css = ".cell { width: 30px; height: 12px }\n";
        if (luml) {
            g_ui.importStyleFromLUML(LUMLDocument::parseString("row < UIWidget\n  height: 20\n")->children().front());
            g_ui.importStyleFromLUML(
                LUMLDocument::parseString("tall < UIWidget\n  height: 35\n  margin-top: 4\n")->children().front());
        } else {
            css += ".row { height: 20px }\n.tall { height: 35px; margin-top: 4px }\n";
        }
        page(css, body);
        for (const auto& [id, rect] : places)
            EXPECT_EQ(at(id), rect) << id;
    }
}

// A page of rows sized by their class asks for HTML updates a number of times that grows with
// its rows, in the load and in the layout after it (about ten a row); a size set on one row
// queued every sibling again, n * n requests for n rows.
TEST_F(HtmlLayout, RowsSizedByTheirClassAreQueuedOncePerLoad)
{
    g_ui.importStyleFromLUML(LUMLDocument::parseString("lumlrow < UIWidget\n  height: 20\n")->children().front());
    const int rows = 400;
    for (const std::string rowClass : {"row", "lumlrow"}) {
        SCOPED_TRACE(rowClass);
        std::string body = "<div id='list'>";
        for (int i = 0; i < rows; ++i)
            body += "<div id='r" + std::to_string(i) + "' class='" + rowClass + "'>" + std::to_string(i) + "</div>";
        const uint64_t before = UIWidget::getHtmlUpdateRequests();
        page(".row { height: 20px }\n", body + "</div>");
        EXPECT_LE(UIWidget::getHtmlUpdateRequests() - before, uint64_t(16 * rows));
        EXPECT_EQ(at("r" + std::to_string(rows - 1), "list"), Rect(0, 20 * (rows - 1), 600, 20));
    }
}

} // namespace

namespace {

// What is not displayed takes no room in its parent, however it was hidden (an inline style, a
// rule, setDisplay): a block of 20, a hidden 30 and a block of 20 make 40; a closed entry is as
// high as its head. An absolutely positioned box of an auto height holds its paddings around
// its content, and an empty growing item of a centred row is 0 high, as in a browser.
TEST_F(HtmlLayout, HiddenBoxesTakeNoRoomAndBoxesHoldWhatTheyShould)
{
    page(".b { height: 20px }\n.h { height: 30px }\n.closed .qbody { display: none }\n"
         ".qhead { height: 22px }\n",
         "<div id='stack'><div class='b'></div><div class='h' style='display: none'></div><div class='b'></div></div>"
         "<div id='quest' class='closed'><div class='qhead'></div><div class='qbody'>the body of a quest</div></div>"
         "<div id='later'><div class='b'></div><div class='h' id='goes'></div><div class='b'></div></div>"
         "<div id='dialog' style='position: absolute; top: 300px; left: 0px; width: 100px; padding: 10px'>"
         "<div style='height: 30px'></div></div>"
         "<div id='row' style='display: flex; width: 200px; align-items: center'>"
         "<div id='empty' style='flex-grow: 1'></div><div style='width: 20px; height: 16px'></div></div>");
    EXPECT_EQ(at("stack").height(), 40);
    EXPECT_EQ(at("quest").height(), 22);
    EXPECT_EQ(at("later").height(), 70);
    byId("goes")->setDisplay(DisplayType::None);
    settle();
    EXPECT_EQ(at("later").height(), 40) << "hidden after the load";
    EXPECT_EQ(at("dialog").size(), Size(120, 50));
    EXPECT_EQ(at("empty").height(), 0);
}

} // namespace
