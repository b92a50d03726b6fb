// HTML table sizes on hand-built widget tables: spans, widening and narrowing of columns,
// row heights, row groups in document order with spans ending at their group, and the
// column pass from the cells' CSS widths.

#include "ui/uihtmltable.h"
#include "uitestenv.h"
#include "web/html/htmlnode.h"

#include "support/geometryprint.h"

namespace {

constexpr DisplayType kTable = DisplayType::Table, kBody = DisplayType::TableRowGroup,
                      kHead = DisplayType::TableHeaderGroup, kFoot = DisplayType::TableFooterGroup,
                      kRow = DisplayType::TableRow, kCell = DisplayType::TableCell,
                      kCaption = DisplayType::TableCaption;

class HtmlTable : public UITest
{
protected:
    // A table part whose width and height are auto, holding a block of the given size (none
    // for an empty size): what its content measures.
    static UIWidgetPtr part(const UIWidgetPtr& parent, DisplayType display, int width = 0, int height = 0)
    {
        auto w = std::make_shared<UIWidget>();
        parent->addChild(w);
        w->setDisplay(display);
        w->getWidthSpec().unit = LengthUnit::Auto;
        w->getHeightSpec().unit = LengthUnit::Auto;
        if (width > 0 || height > 0) {
            auto content = std::make_shared<UIWidget>();
            w->addChild(content);
            content->setDisplay(DisplayType::Block);
            content->getWidthSpec() = {LengthUnit::Px, width, width, 0, false};
            content->getHeightSpec() = {LengthUnit::Px, height, height, 0, false};
            content->setRect(Rect(0, 0, width, height));
        }
        return w;
    }
    // A cell with attributes on its element ("colspan=3 rowspan=2" style pairs).
    static UIWidgetPtr cell(const UIWidgetPtr& row, int width, int height = 0,
                            std::initializer_list<std::pair<const char*, const char*>> attributes = {})
    {
        auto c = part(row, kCell, width, height);
        if (attributes.size() > 0) {
            auto node = HtmlNode::create(HtmlNodeType::Element, "td");
            for (const auto& [name, value] : attributes)
                node->setAttribute(name, value);
            c->setHtmlNode(node);
        }
        return c;
    }
    static void pixelWidth(const UIWidgetPtr& w, int width)
    {
        w->getWidthSpec() = {LengthUnit::Px, width, width, 0, false};
        w->setRect(Rect(w->getX(), w->getY(), width, w->getHeight()));
    }
    UIWidgetPtr table(int width = 0, bool pixels = true)
    {
        auto t = part(root, kTable, width, 0);
        if (pixels)
            pixelWidth(t, width);
        return t;
    }
};

TEST_F(HtmlTable, SpansPlaceCellsOnTheGrid)
{
    // colspan 3 of 100 alone: three columns of ceil(100 / 3).
    {
        auto t = table();
        auto a = cell(part(t, kRow), 100, 10, {{"colspan", "3"}});
        auto r2 = part(t, kRow);
        auto b = cell(r2, 0), c = cell(r2, 0), d = cell(r2, 0);
        t->updateTableLayout();
        EXPECT_EQ(b->getWidth(), 34);
        EXPECT_EQ(c->getWidth(), 34);
        EXPECT_EQ(d->getWidth(), 34);
        EXPECT_EQ(a->getWidth(), 102);
        t->destroy();
    }
    // rowspan 2 (or "colrows" 2 without "rowspan") in the first row pushes the first cell
    // of the second row to the next column (30 and 70 wide).
    for (const char* name : {"rowspan", "colrows"}) {
        SCOPED_TRACE(name);
        auto t = table();
        auto r1 = part(t, kRow);
        cell(r1, 30, 10, {{name, "2"}});
        cell(r1, 70, 10);
        auto c = cell(part(t, kRow), 0);
        t->updateTableLayout();
        EXPECT_EQ(c->getWidth(), 70);
        t->destroy();
    }
    // rowspan 5 in the second-to-last of four rows covers the last two: its 100 of height
    // is shared by two rows, not five.
    {
        auto t = table();
        part(t, kRow, 0, 0);
        part(t, kRow, 0, 0);
        auto r3 = part(t, kRow);
        cell(r3, 30, 100, {{"rowspan", "5"}});
        auto r4 = part(t, kRow);
        auto last = cell(r4, 70, 0);
        t->updateTableLayout();
        EXPECT_EQ(r3->getHeight(), 50);
        EXPECT_EQ(r4->getHeight(), 50);
        EXPECT_EQ(last->getWidth(), 70) << "second column";
        t->destroy();
    }
}

// A spanning auto cell asks for the width the last pass gave it, the sum of its columns; over
// columns of unequal widths that changes nothing, however often the table is laid out.
TEST_F(HtmlTable, SpanningCellKeepsUnequalColumns)
{
    auto t = table();
    auto head = cell(part(t, kRow), 136, 10, {{"colspan", "2"}});
    auto r2 = part(t, kRow);
    auto a = cell(r2, 0), b = cell(r2, 0);
    pixelWidth(a, 58);
    pixelWidth(b, 78);
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        t->updateTableLayout();
        computeAndApplyTableColumns(t);
        EXPECT_EQ(head->getWidth(), 136);
        EXPECT_EQ(a->getWidth(), 58);
        EXPECT_EQ(b->getWidth(), 78);
    }
}

TEST_F(HtmlTable, SpanAttributesAreReadSafely)
{
    struct Case
    {
        const char* rowspan;
        const char* colrows;
        int expected;
    };
    const Case cases[] = {{"", "2", 2},       {"3", "2", 3},  {"0", "", 1}, {"-4", "", 1},
                          {"5000", "", 1000}, {"abc", "", 1}, {"", "", 1}};
    for (const Case& k : cases) {
        auto node = HtmlNode::create(HtmlNodeType::Element, "td");
        if (*k.rowspan)
            node->setAttribute("rowspan", k.rowspan);
        if (*k.colrows)
            node->setAttribute("colrows", k.colrows);
        EXPECT_EQ(readSpanAttribute(1000, node, "rowspan", "colrows"), k.expected) << k.rowspan << "/" << k.colrows;
    }
    EXPECT_EQ(readSpanAttribute(1000, nullptr, "rowspan", "colrows"), 1);
}

TEST_F(HtmlTable, ColumnsWidenToTheTableAndNarrowToTheSpaceLeft)
{
    // Widening: 50 and 50 in 130 give 65 and 65; in 131 the first takes the extra pixel.
    for (const auto& [width, first, second] : {std::tuple{130, 65, 65}, std::tuple{131, 66, 65}}) {
        auto t = table(width);
        auto r = part(t, kRow);
        auto a = cell(r, 50), b = cell(r, 50);
        t->updateTableLayout();
        EXPECT_EQ(a->getWidth(), first);
        EXPECT_EQ(b->getWidth(), second);
        EXPECT_EQ(t->getWidth(), width) << "a px table keeps its width";
        t->destroy();
    }

    // Narrowing an auto table to its parent's 150: an explicit 100 keeps its width and the
    // other column takes what is left; two explicit columns share the space and the px cells
    // follow.
    auto holder = make(root, "holder", Rect(0, 0, 150, 100));
    for (const bool bothExplicit : {false, true}) {
        SCOPED_TRACE(bothExplicit);
        auto t = part(holder, kTable);
        auto r = part(t, kRow);
        auto a = cell(r, 100), b = cell(r, 100);
        pixelWidth(a, 100);
        if (bothExplicit)
            pixelWidth(b, 100);
        t->updateTableLayout();
        EXPECT_EQ(a->getWidth(), bothExplicit ? 75 : 100);
        EXPECT_EQ(b->getWidth(), bothExplicit ? 75 : 50);
        EXPECT_EQ(t->getWidth(), 150);
        t->destroy();
    }

    // A px table is never narrowed to its parent.
    auto t = part(holder, kTable);
    pixelWidth(t, 100);
    auto r = part(t, kRow);
    auto a = cell(r, 120), b = cell(r, 80);
    t->updateTableLayout();
    EXPECT_EQ(a->getWidth(), 120);
    EXPECT_EQ(b->getWidth(), 80);
}

TEST_F(HtmlTable, RowHeightsComeFromTheTallestCell)
{
    auto t = table(200);
    auto r1 = part(t, kRow);
    auto a = cell(r1, 50, 20);
    auto b = cell(r1, 50, 22);
    b->setPaddingTop(2);
    b->setPaddingBottom(2);
    auto r2 = part(t, kRow);
    cell(r2, 50, 15);
    t->updateTableLayout();
    // A cell's box holds its paddings: b's content of 22 and its paddings ask for 26, and b gets
    // 26, paddings included once.
    EXPECT_EQ(r1->getHeight(), 26);
    EXPECT_EQ(a->getHeight(), 26);
    EXPECT_EQ(b->getHeight(), 26);
    EXPECT_EQ(r2->getHeight(), 15);
    EXPECT_EQ(t->getHeight(), 41);
    EXPECT_EQ(r1->getWidth(), 200);
    EXPECT_EQ(r1->getHeightSpec().resolved, 26) << "stored";
}

TEST_F(HtmlTable, GroupsAreTakenInDocumentOrderAndEndTheirSpans)
{
    // thead: a row span of 3 in a group of one row; tbody: a row span of 2 in its first row;
    // tfoot: one row. Column 0 is 30 wide, column 1 is 70 wide.
    auto t = table();
    auto caption = part(t, kCaption, 0, 12);
    auto head = part(t, kHead);
    auto h1 = part(head, kRow);
    cell(h1, 30, 10, {{"rowspan", "3"}});
    cell(h1, 70, 10);
    auto body = part(t, kBody);
    auto b1 = part(body, kRow);
    auto p = cell(b1, 0, 20, {{"rowspan", "2"}});
    auto q = cell(b1, 0, 20);
    auto b2 = part(body, kRow);
    auto s = cell(b2, 0, 20);
    auto foot = part(t, kFoot);
    auto f1 = part(foot, kRow);
    auto f = cell(f1, 0, 5);
    t->updateTableLayout();
    EXPECT_EQ(p->getWidth(), 30) << "the head's span ended with the head";
    EXPECT_EQ(q->getWidth(), 70);
    EXPECT_EQ(s->getWidth(), 70) << "pushed by the body's own span";
    EXPECT_EQ(f->getWidth(), 30) << "the body's span ended with the body";
    EXPECT_EQ(head->getHeight(), 10);
    EXPECT_EQ(body->getHeight(), 40);
    EXPECT_EQ(foot->getHeight(), 5);
    EXPECT_EQ(head->getWidth(), 100);
    EXPECT_EQ(caption->getWidth(), 100);
    EXPECT_EQ(t->getHeight(), 12 + 10 + 40 + 5);
}

// The table's own height stacks its rows, groups and captions and a table set straight
// inside it (a table is not one of its parts, but it stacks like them); other children stay out.
TEST_F(HtmlTable, TableHeightStacksItsPartsAndANestedTable)
{
    auto t = table(100);
    part(t, kCaption, 0, 12);
    cell(part(t, kRow), 100, 10);
    auto nested = part(t, kTable, 100, 30);
    nested->setMarginTop(2);
    part(t, DisplayType::Block, 100, 50);
    t->updateTableLayout();
    EXPECT_EQ(t->getHeight(), 12 + 10 + 2 + 30);
}

TEST_F(HtmlTable, ColumnPassFromCssWidths)
{
    auto t = table(300);
    auto r = part(t, kRow);
    auto a = cell(r, 0), b = cell(r, 0), c = cell(r, 0);
    pixelWidth(a, 100);
    b->getWidthSpec() = {LengthUnit::Percent, 20, -1, 0, false};
    EXPECT_EQ(countTableColumns(*t), 3);
    computeAndApplyTableColumns(t);
    EXPECT_EQ(a->getWidth(), 100);
    EXPECT_EQ(b->getWidth(), 60);
    EXPECT_EQ(c->getWidth(), 140);

    // Fixed widths above the table's are scaled down to it, none below 1 pixel.
    auto small = table(100);
    auto row = part(small, kRow);
    auto x = cell(row, 0), y = cell(row, 0);
    pixelWidth(x, 150);
    pixelWidth(y, 50);
    computeAndApplyTableColumns(small);
    EXPECT_EQ(x->getWidth(), 75);
    EXPECT_EQ(y->getWidth(), 25);
}

// The column pass places the cells as the grid pass does: a column span takes its columns
// (the cell gets their sum) and a row span from above pushes the cells of the rows it reaches.
TEST_F(HtmlTable, ColumnPassPlacesCellsOnTheGrid)
{
    // Row 1: a spans two columns, b is 100; row 2: 50, 60 and an auto cell under b.
    {
        auto t = table(300);
        auto r1 = part(t, kRow);
        auto a = cell(r1, 0, 0, {{"colspan", "2"}});
        auto b = cell(r1, 0);
        pixelWidth(b, 100);
        auto r2 = part(t, kRow);
        auto c = cell(r2, 0), d = cell(r2, 0), e = cell(r2, 0);
        pixelWidth(c, 50);
        pixelWidth(d, 60);
        computeAndApplyTableColumns(t);
        EXPECT_EQ(a->getWidth(), 110);
        EXPECT_EQ(b->getWidth(), 100);
        EXPECT_EQ(c->getWidth(), 50);
        EXPECT_EQ(d->getWidth(), 60);
        EXPECT_EQ(e->getWidth(), 100) << "the third column";
        t->destroy();
    }
    // Row 1: r spans two rows (20), s is 30; row 2: t (40) starts in the second column.
    {
        auto t = table(300);
        auto r1 = part(t, kRow);
        auto r = cell(r1, 0, 0, {{"rowspan", "2"}});
        auto s = cell(r1, 0);
        auto under = cell(part(t, kRow), 0);
        pixelWidth(r, 20);
        pixelWidth(s, 30);
        pixelWidth(under, 40);
        computeAndApplyTableColumns(t);
        EXPECT_EQ(r->getWidth(), 20);
        EXPECT_EQ(s->getWidth(), 40);
        EXPECT_EQ(under->getWidth(), 40);
        t->destroy();
    }
}

TEST_F(HtmlTable, FlowContentHeightStacksBlocksAndWrapsInlineLines)
{
    auto box = make(root, "box", Rect(0, 0, 100, 10));
    EXPECT_EQ(flowContentHeight(*box), -1);
    const auto child = [&](DisplayType display, int w, int h) {
        auto c = make(box, "c" + std::to_string(box->getChildCount()), Rect(0, 0, w, h));
        c->setDisplay(display);
        return c;
    };
    child(DisplayType::Inline, 60, 10);
    child(DisplayType::Inline, 50, 20); // 110 > 100: the first line closes
    child(DisplayType::Block, 100, 5);
    auto abs = child(DisplayType::Block, 100, 500);
    abs->setPositionType(PositionType::Absolute);
    EXPECT_EQ(flowContentHeight(*box), 10 + 20 + 5);
}

} // namespace
