// The flow placement of widgets built from HTML and the CSS rules of the anchor layout:
// inline lines and their wrapping, blocks under lines, floats and clear, placement words,
// margin collapsing, centred and right-aligned lines, auto margins, absolute boxes, table
// cells, numbers out of range, deep documents; and the white space of HTML texts.
//
// Sizes are set by hand: only the anchors and the positions they give are under test.

#include <climits>
#include <functional>
#include <vector>

#include "ui/uianchorlayout.h"
#include "ui/uilooktestenv.h"
#include "ui/uiwidgetflow.h"
#include "web/html/htmlnode.h"

namespace {

// A widget built from HTML whose CSS fields the tests set directly.
class FlowWidget : public UIWidget
{
public:
    using UIWidget::m_clear;
    using UIWidget::m_float;
    using UIWidget::m_justifyItems;
    using UIWidget::m_marginAuto;
};
using FlowWidgetPtr = std::shared_ptr<FlowWidget>;

class Flow : public UILookTest
{
protected:
    void SetUp() override
    {
        UILookTest::SetUp();
        g_lua.registerClass<FlowWidget, UIWidget>("FlowWidget");
    }
    // An HTML widget under `parent` with the display and size; adding it hangs its element
    // under the parent's element.
    FlowWidgetPtr add(const UIWidgetPtr& parent, const std::string& id, DisplayType display, int width, int height)
    {
        auto w = std::make_shared<FlowWidget>();
        w->setId(id);
        w->setHtmlNode(HtmlNode::create(HtmlNodeType::Element, "div"));
        if (parent)
            parent->addChild(w);
        w->setDisplay(display);
        w->setRect(Rect(0, 0, width, height));
        return w;
    }
    // A block container at (0, 0) of the root, placed by hand.
    FlowWidgetPtr container(int width, int height, int textAlign = Fw::AlignTopLeft)
    {
        FlowWidgetPtr p = add(nullptr, "p", DisplayType::Block, width, height);
        root->addChild(p);
        p->setRect(Rect(0, 0, width, height));
        p->setTextAlign(textAlign);
        return p;
    }
    // Runs the flow placement of each child in order, then one full layout pass.
    static void flow(const UIWidgetPtr& parent)
    {
        for (const UIWidgetPtr& child : parent->getChildren())
            child->updateFlowAnchors();
        parent->getLayout()->update();
    }
    // "edge:id.edge" of every anchor of the widget, in group order.
    static std::string anchorsOf(const UIWidgetPtr& w)
    {
        static const char* kEdges[] = {"none", "top", "bottom", "left", "right", "verticalcenter", "horizontalcenter"};
        const UIAnchorLayoutPtr layout = w->getAnchoredLayout();
        const UIAnchorGroupPtr group = layout ? layout->getAnchorGroup(w) : nullptr;
        std::string out;
        if (!group)
            return out;
        for (const UIAnchorPtr& a : group->getAnchors()) {
            if (!out.empty())
                out += " ";
            out += std::string(kEdges[a->getAnchoredEdge()]) + ":" + a->getHookedWidgetId() + "." +
                   kEdges[a->getHookedEdge()];
        }
        return out;
    }
};

TEST_F(Flow, InlineChildrenFollowEachOtherAndWrapUnderTheTallest)
{
    const FlowWidgetPtr p = container(100, 200, Fw::AlignLeft | Fw::AlignVerticalCenter); // "left" is 33
    const FlowWidgetPtr a = add(p, "a", DisplayType::Inline, 40, 20);
    const FlowWidgetPtr b = add(p, "b", DisplayType::Inline, 40, 20);
    const FlowWidgetPtr c = add(p, "c", DisplayType::Inline, 40, 20);
    flow(p);
    EXPECT_EQ(anchorsOf(a), "left:parent.left top:parent.top");
    EXPECT_EQ(anchorsOf(b), "left:a.right verticalcenter:a.verticalcenter");
    EXPECT_EQ(anchorsOf(c), "left:parent.left top:a.bottom");
    EXPECT_EQ(a->getRect(), Rect(0, 0, 40, 20));
    EXPECT_EQ(b->getRect(), Rect(40, 0, 40, 20));
    EXPECT_EQ(c->getRect(), Rect(0, 20, 40, 20));

    // A display of none keeps no anchors.
    b->setDisplay(DisplayType::None);
    b->updateFlowAnchors();
    EXPECT_EQ(anchorsOf(b), "");
}

// The line alignment is read from the horizontal bits of the alignment words.
TEST_F(Flow, LinesAlignByTheHorizontalBitsOfTheTextAlignment)
{
    struct Case
    {
        int align;
        std::string firstAnchors;
        int firstX;
    } cases[] = {
        {Fw::AlignLeft | Fw::AlignVerticalCenter, "left:parent.left top:parent.top", 0}, // "left" 33
        {Fw::AlignHorizontalCenter | Fw::AlignVerticalCenter, "horizontalcenter:parent.horizontalcenter top:parent.top",
         40}, // "center" 48: 99 - 45 - 14
        {Fw::AlignRight | Fw::AlignVerticalCenter, "right:parent.right top:parent.top", 80}, // "right" 34
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.align);
        root->destroyChildren();
        const FlowWidgetPtr p = container(200, 100, tc.align);
        const FlowWidgetPtr a = add(p, "a", DisplayType::Inline, 30, 10);
        const FlowWidgetPtr b = add(p, "b", DisplayType::Inline, 40, 10);
        const FlowWidgetPtr c = add(p, "c", DisplayType::Inline, 50, 10);
        flow(p);
        EXPECT_EQ(anchorsOf(a), tc.firstAnchors);
        EXPECT_EQ(anchorsOf(b), "left:a.right verticalcenter:a.verticalcenter");
        // The line keeps its order and stays in one piece wherever it is put.
        EXPECT_EQ(a->getX(), tc.firstX);
        EXPECT_EQ(b->getX(), tc.firstX + 30);
        EXPECT_EQ(c->getX(), tc.firstX + 70);
        if (tc.align & Fw::AlignRight) {
            EXPECT_EQ(c->getRect().x2, 199);
        }
    }
}

// A shorter widget centred on a taller one starts lower, but is on the same line: the block
// after the line goes under the tallest, whichever place it has in the line.
TEST_F(Flow, ABlockAfterALineHooksTheTallestOfTheLine)
{
    for (const bool tallFirst : {true, false}) {
        SCOPED_TRACE(tallFirst);
        root->destroyChildren();
        const FlowWidgetPtr p = container(200, 200, Fw::AlignLeft);
        const FlowWidgetPtr i1 = add(p, "i1", DisplayType::Inline, 40, tallFirst ? 30 : 10);
        const FlowWidgetPtr i2 = add(p, "i2", DisplayType::Inline, 40, tallFirst ? 10 : 30);
        const FlowWidgetPtr blk = add(p, "blk", DisplayType::Block, 100, 10);
        flow(p);
        EXPECT_EQ(anchorsOf(blk), std::string("left:parent.left top:") + (tallFirst ? "i1" : "i2") + ".bottom");
        EXPECT_EQ(blk->getY(), 30);
        EXPECT_EQ(std::min(i1->getY(), i2->getY()), 0);
    }
}

// The flow hooks a sibling as itself: an id that is a word of the anchor layout ("parent",
// "prev", "next", "none") or that a later sibling shares places everything as an ordinary
// id does. The block after the line hooks the tallest widget, which is not the one before it.
TEST_F(Flow, SiblingIdsThatAreAnchorWordsOrSharedPlaceAsAnyOther)
{
    const auto place = [this](const std::string& tallId) {
        root->destroyChildren();
        const FlowWidgetPtr p = container(200, 200, Fw::AlignLeft);
        const FlowWidgetPtr tall = add(p, tallId, DisplayType::Inline, 40, 30);
        const FlowWidgetPtr shortOne = add(p, "s", DisplayType::Inline, 40, 10);
        const FlowWidgetPtr block = add(p, "blk", DisplayType::Block, 100, 10);
        flow(p);
        return std::vector<Rect>{tall->getRect(), shortOne->getRect(), block->getRect()};
    };
    const std::vector<Rect> ordinary = place("t");
    ASSERT_EQ(ordinary, (std::vector<Rect>{Rect(0, 0, 40, 30), Rect(40, 10, 40, 10), Rect(0, 30, 100, 10)}));
    for (const char* id : {"parent", "prev", "next", "none", "blk"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(place(id), ordinary);
    }

    // A hooked sibling that leaves the parent hooks nothing any more.
    root->destroyChildren();
    const FlowWidgetPtr p = container(200, 200, Fw::AlignLeft);
    const FlowWidgetPtr first = add(p, "first", DisplayType::Block, 100, 20);
    const FlowWidgetPtr second = add(p, "second", DisplayType::Block, 100, 10);
    flow(p);
    EXPECT_EQ(anchorsOf(second), "left:parent.left top:first.bottom");
    EXPECT_EQ(second->getY(), 20);
    const FlowWidgetPtr elsewhere = container(50, 50);
    p->removeChild(first);
    elsewhere->addChild(first);
    const UIAnchorGroupPtr group = second->getAnchoredLayout()->getAnchorGroup(second);
    ASSERT_NE(group, nullptr);
    for (const UIAnchorPtr& a : group->getAnchors()) {
        if (a->getAnchoredEdge() == Fw::AnchorTop) {
            EXPECT_EQ(a->getHookedWidget(second, p), nullptr);
        }
    }
}

TEST_F(Flow, FloatsLineUpAndClearGoesUnderTheLowerFloat)
{
    const FlowWidgetPtr p = container(300, 300);
    const FlowWidgetPtr l1 = add(p, "l1", DisplayType::Block, 50, 50);
    l1->m_float = FloatType::Left;
    const FlowWidgetPtr l2 = add(p, "l2", DisplayType::Block, 50, 30);
    l2->m_float = FloatType::InlineStart; // inline-start reads as left
    const FlowWidgetPtr r = add(p, "r", DisplayType::Block, 50, 80);
    r->m_float = FloatType::Right;
    const FlowWidgetPtr w = add(p, "w", DisplayType::Block, 100, 10);
    w->m_clear = ClearType::Both;
    flow(p);
    EXPECT_EQ(anchorsOf(l1), "left:parent.left top:parent.top");
    EXPECT_EQ(anchorsOf(l2), "left:l1.right top:l1.top");
    EXPECT_EQ(anchorsOf(r), "right:parent.right top:parent.top");
    EXPECT_EQ(anchorsOf(w), "top:r.bottom left:l2.right right:parent.right");
    EXPECT_EQ(l2->getX(), 50);
    EXPECT_EQ(r->getRect().x2, 299);
    EXPECT_EQ(w->getY(), 80);

    // Clear left takes the last left float.
    w->m_clear = ClearType::Left;
    flow(p);
    EXPECT_EQ(anchorsOf(w), "top:l2.bottom left:l2.right right:parent.right");

    // Inside a flex parent floats are not floats, and the flex layout places the children.
    p->setDisplay(DisplayType::Flex);
    flow(p);
    EXPECT_EQ(anchorsOf(l2), "");
}

TEST_F(Flow, PlacementWords)
{
    struct Case
    {
        std::string text;
        int code;
    } cases[] = {
        {"middle", 48},       {"Center", 48},        {"auto", 0},  {"", 0},           {"top-left", 5},
        {"right-center", 34}, {"center-bottom", 24}, {"bogus", 5}, {" top-right", 5},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(translatePlacement(tc.text), tc.code) << tc.text;

    const FlowWidgetPtr p = container(200, 100);
    const FlowWidgetPtr w = add(p, "w", DisplayType::Block, 40, 20);
    w->setPlacement("middle");
    EXPECT_EQ(w->getPlacement(), 48);
    EXPECT_NE(w->getPendingHtmlUpdate() & WidgetProp::HtmlFlowUpdate, 0u);
    flow(p);
    EXPECT_EQ(anchorsOf(w), "verticalcenter:parent.verticalcenter horizontalcenter:parent.horizontalcenter");
    EXPECT_EQ(w->getRect(), Rect(80, 40, 40, 20));

    w->setPlacement("nowhere");
    EXPECT_EQ(w->getPlacement(), 5);
    w->setRect(Rect(50, 50, 40, 20));
    flow(p);
    EXPECT_EQ(anchorsOf(w), "left:parent.left top:parent.top");
    EXPECT_EQ(w->getRect(), Rect(0, 0, 40, 20));

    // Scripts place by the same words.
    luavalue_push(UIWidgetPtr(w));
    g_lua.setGlobal("w");
    ASSERT_EQ(run("w:setPlacement('Bottom-Right')"), 0);
    flow(p);
    EXPECT_EQ(anchorsOf(w), "right:parent.right bottom:parent.bottom");
    EXPECT_EQ(w->getRect(), Rect(160, 80, 40, 20));
}

TEST_F(Flow, VerticalMarginsOfBlocksCollapse)
{
    struct Case
    {
        int upperBottom, lowerTop, gap;
    } cases[] = {{10, 20, 20}, {10, -5, 5}, {0, 8, 8}, {-4, -6, -10}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::to_string(tc.upperBottom) + "/" + std::to_string(tc.lowerTop));
        root->destroyChildren();
        const FlowWidgetPtr p = container(200, 300);
        const FlowWidgetPtr upper = add(p, "upper", DisplayType::Block, 100, 30);
        upper->setMarginBottom(tc.upperBottom);
        const FlowWidgetPtr lower = add(p, "lower", DisplayType::Block, 100, 30);
        lower->setMarginTop(tc.lowerTop);
        flow(p);
        EXPECT_EQ(anchorsOf(lower), "left:parent.left top:upper.bottom");
        EXPECT_EQ(lower->getY() - (upper->getRect().y2 + 1), tc.gap);
        if (tc.lowerTop == 20) {
            EXPECT_EQ(lower->getY(), 50); // below (0, 0)-(99, 29): 20 empty rows
        }
    }
}

TEST_F(Flow, AutoMarginsCentreABlock)
{
    struct Case
    {
        bool left, right;
        int x;
    } cases[] = {{true, true, 50}, {true, false, 100}, {false, true, 0}};
    for (const Case& tc : cases) {
        root->destroyChildren();
        const FlowWidgetPtr p = container(200, 100);
        const FlowWidgetPtr w = add(p, "w", DisplayType::Block, 100, 20);
        w->m_marginAuto[2] = tc.left;
        w->m_marginAuto[3] = tc.right;
        flow(p);
        EXPECT_EQ(w->getX(), tc.x) << tc.left << tc.right;
    }
}

TEST_F(Flow, AbsoluteBoxesCountEachOffsetOnce)
{
    const FlowWidgetPtr p = container(200, 300);
    p->setPositionType(PositionType::Relative);
    const FlowWidgetPtr w = add(p, "w", DisplayType::Block, 170, 20);
    w->setPositionType(PositionType::Absolute);
    w->setInsetOffset("left", "10px");
    w->setInsetOffset("right", "20px");
    for (int run = 0; run < 2; ++run) {
        flow(p);
        EXPECT_EQ(anchorsOf(w), "left:parent.left right:parent.right top:parent.top");
        EXPECT_EQ(w->getRect().x1, 10);
        EXPECT_EQ(w->getRect().x2, 179);
    }
    // A CSS margin stays the widget's own: it adds to the left offset.
    w->setMarginLeft(5);
    flow(p);
    EXPECT_EQ(w->getRect().x1, 15);
    EXPECT_EQ(w->getRect().x2, 179);

    // Offsets are measured from the padding box of the nearest positioned ancestor.
    root->destroyChildren();
    const FlowWidgetPtr g = container(400, 400);
    g->setPositionType(PositionType::Relative);
    g->setPadding(4);
    g->setRect(Rect(100, 100, 300, 300));
    const FlowWidgetPtr mid = add(g, "mid", DisplayType::Block, 200, 200);
    mid->setRect(Rect(150, 150, 200, 200));
    const FlowWidgetPtr box = add(mid, "box", DisplayType::Block, 20, 20);
    box->setPositionType(PositionType::Absolute);
    box->setInsetOffset("top", "5px");
    box->setInsetOffset("left", "7px");
    box->updateFlowAnchors();
    mid->getLayout()->update();
    EXPECT_EQ(box->getPosition(), Point(107, 105));
}

TEST_F(Flow, OnlyChildOfACellFollowsTheRowsVerticalAlignment)
{
    const FlowWidgetPtr row = container(200, 100);
    row->setDisplay(DisplayType::TableRow);
    row->getHtmlNode()->attributeStyles["vertical-align"] = "bottom";
    const FlowWidgetPtr cell = add(row, "cell", DisplayType::TableCell, 100, 100);
    const FlowWidgetPtr only = add(cell, "only", DisplayType::Inline, 30, 10);
    only->updateFlowAnchors();
    EXPECT_EQ(anchorsOf(only), "left:parent.left bottom:parent.bottom");
    EXPECT_EQ(verticalAlignOf(*only), 2);

    // A second in-flow child: the first goes to the top, the second below it.
    const FlowWidgetPtr second = add(cell, "second", DisplayType::Block, 30, 10);
    only->updateFlowAnchors();
    second->updateFlowAnchors();
    EXPECT_EQ(anchorsOf(only), "left:parent.left top:parent.top");
    EXPECT_EQ(anchorsOf(second), "left:parent.left top:only.bottom");

    // Text alignment written on the cell's element reaches its contents.
    cell->getHtmlNode()->attributeStyles["text-align"] = "center";
    EXPECT_EQ(textAlignOf(*only), 48);
    only->updateFlowAnchors();
    EXPECT_EQ(anchorsOf(only), "horizontalcenter:parent.horizontalcenter top:parent.top");

    // A right-aligned line of inline contents ends at the cell's right edge, in order.
    cell->getHtmlNode()->attributeStyles["text-align"] = "right";
    second->setDisplay(DisplayType::Inline);
    second->resize(40, 10);
    flow(cell);
    EXPECT_EQ(anchorsOf(only), "right:parent.right top:parent.top");
    EXPECT_EQ(anchorsOf(second), "left:only.right verticalcenter:only.verticalcenter");
    EXPECT_EQ(only->getX(), 30);
    EXPECT_EQ(second->getRect().x2, 99);
}

// Margins and offsets from style sheets can be anything: the arithmetic is held to a range
// and runs clean under the sanitizers.
TEST_F(Flow, HugeNumbersAreClampedBeforeArithmetic)
{
    // No content width: nothing wraps.
    const FlowWidgetPtr p = container(0, 100, Fw::AlignLeft);
    p->setPositionType(PositionType::Relative);
    const FlowWidgetPtr a = add(p, "a", DisplayType::Inline, 40, 20);
    a->setMarginRight(INT_MAX);
    const FlowWidgetPtr b = add(p, "b", DisplayType::Inline, 40, 20);
    b->setMarginLeft(INT_MAX);
    b->setMarginTop(INT_MIN);
    const FlowWidgetPtr abs = add(p, "abs", DisplayType::Block, 40, 20);
    abs->setPositionType(PositionType::Absolute);
    abs->setInsetOffset("left", "99999999999px");
    abs->setInsetOffset("top", "-1e400%");
    flow(p);
    EXPECT_EQ(b->getX(), a->getRect().x2 + 1 + 2 * htmlflow::kCssLimit);
    EXPECT_LE(abs->getX(), htmlflow::kCssLimit);
    EXPECT_GE(abs->getY(), -htmlflow::kCssLimit);
}

// A document at the depth limit: every level is placed inside the one above.
TEST_F(Flow, DeeplyNestedBlocksArePlaced)
{
    constexpr int kDepth = 256;
    const FlowWidgetPtr top = container(2000, 2000);
    std::vector<FlowWidgetPtr> levels{top};
    for (int i = 0; i < kDepth; ++i) {
        const FlowWidgetPtr& parent = levels.back();
        const FlowWidgetPtr level = add(parent, "l" + std::to_string(i), DisplayType::Block, 1000, 1000);
        level->setPadding(1);
        level->setText("text");
        levels.push_back(level);
    }
    for (size_t i = 1; i < levels.size(); ++i)
        levels[i]->updateFlowAnchors();
    top->getLayout()->update();
    EXPECT_EQ(levels.back()->getPosition(), Point(kDepth - 1, kDepth - 1));
}

// A placement walks on from where the walk for the sibling before it stopped. A later change
// to a sibling already walked past, or to the list of children, must be seen when a widget
// after it is placed alone: its anchors and line width are those of a walk from the start.
TEST_F(Flow, ALoneReplacementSeesChangesToTheSiblingsBeforeIt)
{
    struct Case
    {
        const char* name;
        std::function<void(const FlowWidgetPtr& p, const FlowWidgetPtr& a, const FlowWidgetPtr& b)> change;
    };
    const std::vector<Case> cases = {
        {"wider", [](auto&, auto& a, auto&) { a->setRect(Rect(0, 0, 50, 10)); }},
        {"margin", [](auto&, auto& a, auto&) { a->setMarginLeft(20); }},
        {"padding", [](auto&, auto&, auto& b) { b->setPadding(5); }},
        {"moved down", [](auto&, auto&, auto& b) { b->move(30, 60); }},
        {"block", [](auto&, auto&, auto& b) { b->setDisplay(DisplayType::Block); }},
        {"absolute", [](auto&, auto&, auto& b) { b->setPositionType(PositionType::Absolute); }},
        {"left out", [](auto&, auto&, auto& b) { b->setTakesPartInHtmlLayout(false); }},
        {"removed", [](auto& p, auto&, auto& b) { p->removeChild(b); }},
        {"inserted",
         [this](auto& p, auto&, auto&) {
             FlowWidgetPtr n = add(nullptr, "n", DisplayType::Inline, 50, 10);
             p->insertChild(2, n);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->destroyChildren();
        const FlowWidgetPtr p = container(100, 200, Fw::AlignLeft | Fw::AlignVerticalCenter);
        const FlowWidgetPtr a = add(p, "a", DisplayType::Inline, 30, 10);
        const FlowWidgetPtr b = add(p, "b", DisplayType::Inline, 30, 10);
        const FlowWidgetPtr last = add(p, "c", DisplayType::Inline, 30, 10);
        flow(p);
        const auto seen = [&] {
            last->updateFlowAnchors();
            return anchorsOf(last) + " | " + std::to_string(collectSiblingInfo(last, FloatType::None).lineWidth);
        };
        const std::string before = seen();
        c.change(p, a, b);
        const std::string alone = seen();
        p->dropFlowWalk();
        const std::string fromStart = seen();
        EXPECT_NE(fromStart, before) << "the change does not show in the placement";
        EXPECT_EQ(alone, fromStart);
        b->destroy(); // a removed widget and its element hold each other until it is destroyed
    }
}

// ---------------------------------------------------------------------------------------------
// white space of HTML texts

class HtmlWhiteSpace : public Flow
{
protected:
    // A text widget between two siblings of the given display ("" is inline), under a parent
    // widget whose element holds the three.
    UIWidgetPtr textBetween(const std::string& siblingDisplay, const std::string& whiteSpace)
    {
        const FlowWidgetPtr p = container(300, 100);
        HtmlNodePtr before = HtmlNode::create(HtmlNodeType::Element, "span");
        HtmlNodePtr text = HtmlNode::create(HtmlNodeType::Text);
        HtmlNodePtr after = HtmlNode::create(HtmlNodeType::Element, "span");
        if (!siblingDisplay.empty()) {
            before->attributeStyles["display"] = siblingDisplay;
            after->attributeStyles["display"] = siblingDisplay;
        }
        if (!whiteSpace.empty())
            text->attributeStyles["white-space"] = whiteSpace;
        p->getHtmlNode()->appendChild(before);
        auto w = std::make_shared<UIWidget>();
        w->setId("t");
        w->setHtmlNode(text);
        p->addChild(w); // appends the text node
        p->getHtmlNode()->appendChild(after);
        return w;
    }
};

TEST_F(HtmlWhiteSpace, CollapsesOrKeepsByTheWhiteSpaceValue)
{
    struct Case
    {
        std::string whiteSpace, siblings, text, expected;
        bool wrap;
    } cases[] = {
        {"", "", "  a   b  ", " a b ", true},
        {"normal", "inline-block", "\t a \n\n b \r\n", " a b ", true},
        {"normal", "block", "  a   b  ", "a b", true},
        {"normal", "", "   ", " ", true},
        {"normal", "block", " \n ", "", true},
        {"nowrap", "block", "  a   b  ", "a b", false},
        {"pre", "", "  a   b  ", "  a   b  ", false},
        {"pre", "", "\n  x\n", "  x\n", false},
        {"pre-wrap", "", "\r\n a  b", " a  b", true},
        {"pre-line", "", "  a  \n  b  ", " a \n b ", true},
        {"pre-line", "block", "\n a\t\tb\n\nc ", "a b\n\nc", true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.whiteSpace + " between " + tc.siblings + ": " + tc.text);
        root->destroyChildren();
        const UIWidgetPtr w = textBetween(tc.siblings, tc.whiteSpace);
        w->setText(tc.text);
        EXPECT_EQ(w->getText(), tc.expected);
        EXPECT_EQ(w->isTextWrap(), tc.wrap);
        EXPECT_EQ(w->isTextHorizontalAutoResize(), !tc.wrap);
        EXPECT_NE(w->getPendingHtmlUpdate() & WidgetProp::HtmlSizeUpdate, 0u);
    }
}

TEST_F(HtmlWhiteSpace, TextNodesTakeTheirParentsWrapOptionsAndMeasureTheText)
{
    const UIWidgetPtr w = textBetween("", "");
    const UIWidgetPtr p = w->getParent();
    ASSERT_EQ(p->getWrapOptions().overflowWrap, 1);
    w->setText("some words");
    // No "overflow-wrap" or "word-break" on the element: the parent's options fall back.
    EXPECT_EQ(p->getWrapOptions().overflowWrap, 0);
    EXPECT_EQ(p->getWrapOptions().wordBreak, 0);
    ASSERT_NE(w->getFontPtr(), nullptr);
    EXPECT_EQ(w->getHtmlTextSize(), w->getFontPtr()->measureText("some words"));
    EXPECT_GT(w->getHtmlTextSize().width(), 0);

    // Widgets not built from HTML lay their text out at once, untouched.
    const UIWidgetPtr plain = make(root, "plain");
    plain->setText("  a   b  ");
    EXPECT_EQ(plain->getText(), "  a   b  ");
    EXPECT_GT(plain->getTextSize().width(), 0);
}

} // namespace
