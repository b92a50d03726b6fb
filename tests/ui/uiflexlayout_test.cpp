// The flex layout on widgets with pixel sizes: shrinking with minimums, wrapping with its
// half-pixel tolerance, auto margins, the distribution of free space, reverse directions,
// cross sizes cut to the line, nesting, sizes below an item that follow it, the limits of CSS
// numbers, the moves and margin changes of widgets built from HTML, and a change between two
// layouts.

#include <cmath>
#include <limits>

#include "luml/lumldocument.h"
#include "ui/uiflexlayout.h"
#include "uilooktestenv.h"
#include "web/html/htmlnode.h"

#include "support/geometryprint.h"

namespace {

class FlexLayout : public UILookTest
{
protected:
    // A container or item with pixel CSS widths and heights. The containers are
    // inline-flex: a block flex row without element takes its ancestors' width instead.
    static UIWidgetPtr box(const UIWidgetPtr& parent, const std::string& id, int width, int height,
                           DisplayType display = DisplayType::Block)
    {
        auto w = make(parent, id);
        w->setDisplay(display);
        sized(w, width, height);
        return w;
    }
    static void sized(const UIWidgetPtr& w, int width, int height)
    {
        w->getWidthSpec() = {LengthUnit::Px, width, width, 0, false};
        w->getHeightSpec() = {LengthUnit::Px, height, height, 0, false};
        w->setRect(Rect(w->getX(), w->getY(), width, height));
    }
    static UIWidgetPtr flex(const UIWidgetPtr& parent, const std::string& id, int width, int height,
                            uint8_t direction = 0, uint8_t wrap = 0)
    {
        auto c = box(parent, id, width, height, DisplayType::InlineFlex);
        c->setRect(Rect(0, 0, width, height));
        c->setFlexDirection(direction);
        c->setFlexWrap(wrap);
        return c;
    }
    static LUMLNodePtr node(const std::string& text) { return LUMLDocument::parseString(text)->children().front(); }
    // Rectangles relative to the container's top-left corner.
    static Rect local(const UIWidgetPtr& container, const UIWidgetPtr& w)
    {
        Rect r = w->getRect();
        r.translate(Point(-container->getX(), -container->getY()));
        return r;
    }
};

TEST_F(FlexLayout, ShrinkFreezesAtTheMinimumAndSharesTheRest)
{
    auto c = flex(root, "c", 240, 50);
    auto a = box(c, "a", 100, 20);
    auto b = box(c, "b", 100, 20);
    auto d = box(c, "d", 100, 20);
    a->setMinWidth(90);
    poll();
    ASSERT_EQ(run("passes = 0 function c.onLayoutUpdate() passes = passes + 1 end"), 0);
    LayoutFlex(c);
    poll();
    EXPECT_EQ(eval<int>("passes"), 0) << "the items' new rectangles ask no pass of the container's own layout";
    EXPECT_EQ(local(c, a), Rect(0, 0, 90, 20));
    EXPECT_EQ(local(c, b), Rect(90, 0, 75, 20));
    EXPECT_EQ(local(c, d), Rect(165, 0, 75, 20));
    EXPECT_FALSE(c->isFlexLayoutRunning());
    EXPECT_EQ(FlexLayoutScope::depth(), 0);
}

TEST_F(FlexLayout, GrowHonoursMaximumsAndPaddings)
{
    auto c = flex(root, "c", 320, 40);
    c->setPadding(10);
    auto a = box(c, "a", 50, 20);
    auto b = box(c, "b", 50, 20);
    a->setFlexGrow(1);
    b->setFlexGrow(3);
    a->setMaxWidth(70);
    // Free 200: the first pass gives a 50 and b 150; a freezes at 70 and b takes the rest.
    LayoutFlex(c);
    EXPECT_EQ(local(c, a), Rect(10, 10, 70, 20));
    EXPECT_EQ(local(c, b), Rect(80, 10, 230, 20));
}

TEST_F(FlexLayout, WrapBreaksLinesWithHalfAPixelTolerance)
{
    struct Case
    {
        float secondBasis;
        bool secondWraps;
    };
    for (const Case& k : {Case{95.0f, false}, Case{95.4f, false}, Case{95.6f, true}}) {
        SCOPED_TRACE(k.secondBasis);
        auto c = flex(root, "c", 200, 100, 0, 1);
        c->setGap(0, 10);
        c->setAlignContent(1);
        auto a = box(c, "a", 95, 20);
        auto b = box(c, "b", 95, 20);
        auto d = box(c, "d", 95, 20);
        b->setFlexBasis(1, k.secondBasis);
        LayoutFlex(c);
        EXPECT_EQ(local(c, a).topLeft(), Point(0, 0));
        EXPECT_EQ(local(c, b).topLeft(), k.secondWraps ? Point(0, 20) : Point(105, 0));
        EXPECT_EQ(local(c, d).y1, k.secondWraps ? 40 : 20) << "the third item never fits beside the second";
        c->destroy();
    }
}

TEST_F(FlexLayout, AutoMarginsTakeTheFreeSpaceBeforeGrowing)
{
    auto c = flex(root, "c", 200, 30);
    auto a = box(c, "a", 100, 20);
    a->setFlexGrow(1);
    a->parseBaseStyle(node("S\n  margin-left: auto\n  margin-right: auto\n"));
    LayoutFlex(c);
    EXPECT_EQ(local(c, a), Rect(50, 0, 100, 20));
}

TEST_F(FlexLayout, JustifyContentDistributesTheFreeSpace)
{
    // Three items of 40 with gap 10 in 200: 60 free. The gap lies only between items, so
    // space-around and space-evenly leave as much after the last item as before the first.
    struct Case
    {
        uint8_t justify;
        int x[3];
    };
    const Case cases[] = {
        {0, {0, 50, 100}}, {1, {60, 110, 160}}, {2, {30, 80, 130}},
        {3, {0, 80, 160}}, {4, {10, 80, 150}},  {5, {15, 80, 145}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.justify));
        auto c = flex(root, "c", 200, 30);
        c->setGap(0, 10);
        c->setJustifyContent(k.justify);
        UIWidgetPtr items[3];
        for (int i = 0; i < 3; ++i)
            items[i] = box(c, "i" + std::to_string(i), 40, 20);
        LayoutFlex(c);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(local(c, items[i]).x1, k.x[i]) << i;
        c->destroy();
    }
}

TEST_F(FlexLayout, AlignContentSpacesLinesLikeJustify)
{
    // Two lines of 20 with row gap 10 in 110: 60 free on the cross axis.
    struct Case
    {
        uint8_t align;
        int y[2];
    };
    const Case cases[] = {{0, {0, 60}}, {1, {0, 30}},  {2, {60, 90}}, {3, {30, 60}},
                          {4, {0, 90}}, {5, {15, 75}}, {6, {20, 70}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.align));
        auto c = flex(root, "c", 100, 110, 0, 1);
        c->setGap(10, 0);
        c->setAlignContent(k.align);
        c->setAlignItems(1);
        auto a = box(c, "a", 100, 20);
        auto b = box(c, "b", 100, 20);
        LayoutFlex(c);
        EXPECT_EQ(local(c, a).y1, k.y[0]);
        EXPECT_EQ(local(c, b).y1, k.y[1]);
        c->destroy();
    }
}

TEST_F(FlexLayout, ReverseDirectionsAndWrapReverse)
{
    // column-reverse: the first item sits at the bottom of the content box.
    auto col = flex(root, "col", 100, 300, 3);
    auto a = box(col, "a", 100, 50);
    auto b = box(col, "b", 100, 60);
    LayoutFlex(col);
    EXPECT_EQ(local(col, a), Rect(0, 250, 100, 50));
    EXPECT_EQ(local(col, b), Rect(0, 190, 100, 60));

    // row-reverse: from the right edge, margins swapped with the direction.
    auto row = flex(root, "row", 200, 30, 1);
    auto p = box(row, "p", 50, 20);
    auto q = box(row, "q", 50, 20);
    p->setMarginRight(5);
    LayoutFlex(row);
    EXPECT_EQ(local(row, p).x1, 145);
    EXPECT_EQ(local(row, q).x1, 95);

    // wrap-reverse: the last line at the cross start; items keep cross-start alignment.
    auto wr = flex(root, "wr", 200, 60, 0, 2);
    auto x = box(wr, "x", 95, 20);
    auto y = box(wr, "y", 95, 20);
    auto z = box(wr, "z", 95, 20);
    y->setMarginLeft(20); // forces the second item onto its own line
    LayoutFlex(wr);
    // Three lines of 20 fill the 60: z, then y, then x from the top.
    EXPECT_LT(local(wr, z).y1, local(wr, y).y1);
    EXPECT_LT(local(wr, y).y1, local(wr, x).y1);
    EXPECT_EQ(local(wr, z).y1, 0);
}

TEST_F(FlexLayout, CrossSizeIsCutToTheLine)
{
    struct Case
    {
        uint8_t alignItems;
        int marginTop, marginBottom;
        Rect expected;
    };
    // Line of 40: an item 80 high never exceeds it less its margins, whatever its alignment.
    const Case cases[] = {
        {1, 0, 0, Rect(0, 0, 50, 40)},
        {2, 5, 5, Rect(0, 5, 50, 30)},
        {3, 5, 5, Rect(0, 5, 50, 30)},
        {0, 0, 0, Rect(0, 0, 50, 40)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.alignItems));
        auto c = flex(root, "c", 200, 40);
        c->setAlignItems(k.alignItems);
        auto a = box(c, "a", 50, 80);
        a->setMarginTop(k.marginTop);
        a->setMarginBottom(k.marginBottom);
        LayoutFlex(c);
        EXPECT_EQ(local(c, a), k.expected);
        c->destroy();
    }
}

TEST_F(FlexLayout, OrderSortsStablyAndHiddenOrAbsoluteChildrenStay)
{
    auto c = flex(root, "c", 300, 30);
    auto a = box(c, "a", 50, 20);
    auto b = box(c, "b", 50, 20);
    auto d = box(c, "d", 50, 20);
    auto hidden = box(c, "hidden", 50, 20);
    auto abs = box(c, "abs", 50, 20);
    hidden->setDisplay(DisplayType::None);
    hidden->setRect(Rect(7, 7, 50, 20));
    abs->setPositionType(PositionType::Absolute);
    abs->setRect(Rect(9, 9, 50, 20));
    a->setOrder(2);
    d->setOrder(-1);
    LayoutFlex(c);
    EXPECT_EQ(local(c, d).x1, 0);
    EXPECT_EQ(local(c, b).x1, 50);
    EXPECT_EQ(local(c, a).x1, 100);
    EXPECT_EQ(hidden->getRect(), Rect(7, 7, 50, 20));
    EXPECT_EQ(abs->getRect(), Rect(9, 9, 50, 20));

    // Only absolute or hidden children: nothing moves.
    auto e = flex(root, "e", 100, 30);
    auto only = box(e, "only", 10, 10);
    only->setPositionType(PositionType::Absolute);
    only->setRect(Rect(3, 4, 10, 10));
    LayoutFlex(e);
    EXPECT_EQ(only->getRect(), Rect(3, 4, 10, 10));
}

TEST_F(FlexLayout, ContentSizedContainersFollowTheirItems)
{
    // A column with an auto height takes its items' heights; an inline-flex row its widths.
    auto col = flex(root, "col", 100, 10, 2);
    col->getHeightSpec().unit = LengthUnit::Auto;
    col->setGap(5, 0);
    box(col, "a", 100, 30);
    box(col, "b", 100, 40);
    LayoutFlex(col);
    EXPECT_EQ(col->getHeight(), 75);

    auto row = flex(root, "row", 10, 30);
    row->getWidthSpec().unit = LengthUnit::Auto;
    row->setPadding(3);
    box(row, "p", 40, 20);
    box(row, "q", 60, 20);
    LayoutFlex(row);
    EXPECT_EQ(row->getWidth(), 106);

    // A block flex row with an auto CSS width lays out in the width its ancestors leave.
    auto holder = make(root, "holder", Rect(0, 0, 300, 100));
    holder->setPadding(10);
    auto block = flex(holder, "block", 50, 30);
    block->setDisplay(DisplayType::Flex);
    block->setMarginLeft(20);
    auto grow = box(block, "grow", 10, 20);
    grow->setFlexGrow(1);
    LayoutFlex(block);
    EXPECT_EQ(grow->getWidth(), 260) << "300 - paddings 20 - margin 20";
}

// A row whose height follows its line re-measures an item after the item grew: a column
// holding a block of three 100 pixel wide boxes is 60 high at its own width of 100 and 20 high
// at the 300 it grows to. The row and its line take the 20 measured last; the 60 measured
// before the item grew is not handed to the line as free space to stretch the item back to.
TEST_F(FlexLayout, ContentSizedRowTakesTheHeightsMeasuredAfterGrowing)
{
    const LengthSpec autoSize{LengthUnit::Auto, 0, -1, 0, true};
    auto row = flex(root, "row", 300, 10);
    row->getHeightSpec() = autoSize;
    auto column = box(row, "column", 100, 10, DisplayType::Flex);
    column->setFlexDirection(2);
    column->setFlexGrow(1);
    column->getHeightSpec() = autoSize;
    auto words = make(column, "words", Rect(0, 0, 10, 10));
    words->setDisplay(DisplayType::Block);
    words->getWidthSpec() = autoSize;
    words->getHeightSpec() = autoSize;
    words->setFlexBasis(1, 20); // 20 pixels: the column takes the larger measured height
    for (const char* id : {"w1", "w2", "w3"})
        box(words, id, 100, 20, DisplayType::InlineBlock);
    LayoutFlex(row);
    EXPECT_EQ(local(row, column), Rect(0, 0, 300, 20));
    EXPECT_EQ(words->getSize(), Size(300, 20));
    EXPECT_EQ(row->getSize(), Size(300, 20));
}

TEST_F(FlexLayout, SameOrientationItemIsNotResizedByItsContent)
{
    // An inline-flex row measures its width from its items, except as an item of a row.
    for (const uint8_t parentDirection : {uint8_t(0), uint8_t(2)}) {
        SCOPED_TRACE(int(parentDirection));
        auto parent = flex(root, "parent", 400, 400, parentDirection);
        auto inner = flex(parent, "inner", 150, 50);
        inner->getWidthSpec().unit = LengthUnit::Auto;
        box(inner, "a", 100, 20);
        box(inner, "b", 100, 20);
        LayoutFlex(inner);
        EXPECT_EQ(inner->getWidth(), parentDirection == 0 ? 150 : 200);
        parent->destroy();
    }
}

// Containers nested in each other are each laid out, however deep: the innermost of 33
// places its box, and nothing is refused.
TEST_F(FlexLayout, NestedContainersAreLaidOutAtAnyDepth)
{
    UIWidgetPtr levels[33];
    UIWidgetPtr parent = root;
    for (int i = 0; i < 33; ++i) {
        levels[i] = flex(parent, "l" + std::to_string(i), 100, 50);
        levels[i]->setRect(Rect());
        parent = levels[i];
    }
    levels[0]->setRect(Rect(0, 0, 100, 50));
    auto leaf = box(levels[32], "leaf", 10, 10);
    leaf->setRect(Rect(500, 500, 10, 10));
    g_logger.clearHistory();
    LayoutFlex(levels[0]);
    EXPECT_EQ(levels[31]->getRect(), Rect(0, 0, 100, 50));
    EXPECT_EQ(levels[32]->getRect(), Rect(0, 0, 100, 50));
    EXPECT_EQ(leaf->getRect(), Rect(0, 0, 10, 10)) << "placed by the innermost container";
    EXPECT_EQ(FlexLayoutScope::depth(), 0);
    for (const auto& l : levels)
        EXPECT_FALSE(l->isFlexLayoutRunning());
    EXPECT_FALSE(logged("exceeded"));

    levels[0]->setRect(Rect(10, 0, 100, 50));
    LayoutFlex(levels[0]);
    EXPECT_EQ(leaf->getRect(), Rect(10, 0, 10, 10));
}

// A layout is a function of what it lays out: the same state again gives the same rectangles,
// and a change made in between (here by a script, a margin) is seen.
TEST_F(FlexLayout, ALayoutAfterAChangeSeesIt)
{
    auto c = flex(root, "c", 200, 50);
    auto a = box(c, "a", 20, 10);
    auto inner = flex(c, "inner", 100, 30);
    box(inner, "b", 10, 10);
    LayoutFlex(c);
    LayoutFlex(c);
    ASSERT_EQ(local(c, inner).x1, 20);
    ASSERT_EQ(run("a:setMarginLeft(7)"), 0);
    LayoutFlex(c);
    EXPECT_EQ(local(c, a).x1, 7);
    EXPECT_EQ(local(c, inner).x1, 27);
}

// What lies below an item is laid out at the size the item's line gives it: a percentage width
// inside a growing item follows the item when the container's width changes.
TEST_F(FlexLayout, SizesBelowAnItemFollowItsSize)
{
    auto c = flex(root, "c", 200, 30);
    auto a = box(c, "a", 10, 20);
    a->setFlexGrow(1);
    auto half = box(a, "half", 10, 10);
    half->getWidthSpec() = {LengthUnit::Percent, 50, -1, 0, true};
    LayoutFlex(c);
    EXPECT_EQ(a->getWidth(), 200);
    EXPECT_EQ(half->getWidth(), 100);
    c->setRect(Rect(0, 0, 120, 30));
    LayoutFlex(c);
    EXPECT_EQ(a->getWidth(), 120);
    EXPECT_EQ(half->getWidth(), 60);
}

TEST_F(FlexLayout, FlexibleLengthsOfOneLine)
{
    FlexItem a, b;
    a.baseSize = a.targetMain = 100;
    b.baseSize = b.targetMain = 100;
    a.grow = 1;
    b.grow = 1;
    FlexItem* line[] = {&a, &b};
    double free = 0.05; // below the tolerance: nothing grows
    growItems(line, free);
    EXPECT_DOUBLE_EQ(a.targetMain, 100);
    free = -50;
    a.shrink = 0;
    shrinkItems(line, free);
    EXPECT_DOUBLE_EQ(a.targetMain, 100) << "shrink 0 keeps its size";
    EXPECT_DOUBLE_EQ(b.targetMain, 50);
    EXPECT_DOUBLE_EQ(free, 0);
    // Nothing can shrink: the overflow stays negative.
    a.minMain = a.targetMain = 100;
    b.minMain = b.targetMain = 50;
    b.shrink = 1;
    free = -30;
    shrinkItems(line, free);
    EXPECT_DOUBLE_EQ(free, -30);
}

TEST_F(FlexLayout, NumbersFromCssAreKeptWithinLimits)
{
    auto c = flex(root, "c", 300, 40);
    c->parseBaseStyle(node("S\n  gap: 2147483647px\n"));
    EXPECT_EQ(c->getColumnGap(), FlexLimits::kMaxLength);
    auto a = box(c, "a", 50, 20);
    auto b = box(c, "b", 50, 20);
    a->applyStyle(node("S\n  order: -2147483648\n  flex-grow: 1e400\n"));
    EXPECT_TRUE(logged("failed to apply style to widget 'a'"));
    EXPECT_EQ(a->getFlexGrow(), 0.0f) << "not a number the style reads: refused";
    a->applyStyle(node("S\n  flex-grow: 100000000000000000000000000000000000000000000000000\n"));
    b->applyStyle(node("S\n  flex-basis: 1e30px\n  flex-grow: 1\n"));
    EXPECT_EQ(a->getFlexGrow(), FlexLimits::kMaxFactor);
    EXPECT_EQ(a->getOrder(), -FlexLimits::kMaxOrder);
    EXPECT_EQ(b->getFlexBasis(), float(FlexLimits::kMaxLength));
    b->setFlexGrow(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(b->getFlexGrow(), 1.0f) << "not a number: refused";
    b->setFlexShrink(std::numeric_limits<float>::infinity());
    EXPECT_EQ(b->getFlexShrink(), FlexLimits::kMaxFactor);
    b->setFlexBasis(2, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(b->getFlexBasis(), 0.0f);
    b->setFlexBasis(1, 1e30f);

    LayoutFlex(c);
    for (const UIWidgetPtr& w : {a, b}) {
        const Rect r = w->getRect();
        EXPECT_GE(r.width(), 0);
        EXPECT_LE(std::abs(r.x1), FlexLimits::kMaxPixel);
        EXPECT_LE(std::abs(r.x2), 2 * FlexLimits::kMaxPixel);
    }
    EXPECT_EQ(local(c, a).x1, 0) << "order -1000000 comes first";

    // Huge paddings and margins of the container itself.
    c->setPaddingLeft(2147483647);
    c->setMarginLeft(2147483647);
    c->setFlexWrap(1);
    LayoutFlex(c);
    EXPECT_LE(std::abs(a->getRect().x1), FlexLimits::kMaxPixel);
}

TEST_F(FlexLayout, NearestRoundsHalfAwayFromZeroAndSaturates)
{
    struct Case
    {
        double in;
        int32_t out;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{2.5, 3},
                          {-2.5, -3},
                          {2.4999, 2},
                          {std::nan(""), 0},
                          {1e300, FlexLimits::kMaxPixel},
                          {-inf, -FlexLimits::kMaxPixel},
                          {std::numeric_limits<double>::max(), FlexLimits::kMaxPixel}};
    for (const Case& k : cases)
        EXPECT_EQ(flexNearest(k.in), k.out) << k.in;
}

TEST_F(FlexLayout, MovedHtmlContainerCarriesItsSubtreeWithoutEvents)
{
    auto c = flex(root, "c", 200, 50);
    c->setHtmlNode(HtmlNode::create(HtmlNodeType::Element, "div"));
    auto a = box(c, "a", 50, 20);
    auto g = box(a, "g", 10, 10);
    LayoutFlex(c);
    g->setRect(Rect(5, 5, 10, 10));
    poll();
    ASSERT_EQ(run("events = 0\n"
                  "function a.onGeometryChange() events = events + 1 end\n"
                  "function g.onGeometryChange() events = events + 1 end\n"),
              0);
    c->setRect(Rect(30, 40, 200, 50));
    EXPECT_EQ(a->getRect(), Rect(30, 40, 50, 20));
    EXPECT_EQ(g->getRect(), Rect(35, 45, 10, 10));
    poll();
    EXPECT_EQ(eval<int>("events"), 0);

    // The text-event spans of a descendant move with it.
    auto label = box(a, "label", 100, 20);
    label->setTextAlign(Fw::AlignTopLeft);
    label->setEventListener(Fw::TextClickEvent);
    label->setText("Go [text-event]north[/text-event]");
    ASSERT_EQ(label->getTextEventRects().size(), 1u);
    const Rect span = label->getTextEventRects()[0].first;
    c->setRect(Rect(50, 40, 200, 50));
    EXPECT_EQ(label->getTextEventRects()[0].first, Rect(span.x1 + 20, span.y1, span.width(), span.height()));
    EXPECT_EQ(label->getTextByPos(label->getTextEventRects()[0].first.topLeft() + Point(1, 1)), "north");
    c->setRect(Rect(30, 40, 200, 50));

    // A resize is a layout matter, not a translation.
    c->setRect(Rect(0, 0, 150, 50));
    EXPECT_EQ(g->getRect(), Rect(35, 45, 10, 10));
}

TEST_F(FlexLayout, MarginChangeOfAnItemQueuesItsFlexParent)
{
    auto c = flex(root, "c", 200, 50);
    c->setHtmlNode(HtmlNode::create(HtmlNodeType::Element, "div"));
    auto a = box(c, "a", 50, 20);
    poll();
    c->setProp(WidgetProp::HtmlSizeUpdate | WidgetProp::HtmlFlowUpdate, false);
    a->setMarginLeft(7);
    EXPECT_TRUE(c->hasProp(WidgetProp::HtmlSizeUpdate));

    poll();
    a->setPositionType(PositionType::Absolute);
    poll();
    a->setMarginLeft(9);
    EXPECT_FALSE(c->hasProp(WidgetProp::HtmlSizeUpdate)) << "absolute children are no flex items";
}

TEST_F(FlexLayout, MarginChangeRelaysOutTheFlexParentInTheSamePoll)
{
    auto c = flex(root, "c", 200, 50);
    c->setHtmlNode(HtmlNode::create(HtmlNodeType::Element, "div"));
    auto a = box(c, "a", 50, 20);
    auto b = box(c, "b", 50, 20);
    LayoutFlex(c);
    poll();
    EXPECT_EQ(local(c, b).x1, 50);
    a->setMarginLeft(7);
    poll();
    EXPECT_EQ(local(c, a).x1, 7);
    EXPECT_EQ(local(c, b).x1, 57);
}

} // namespace
