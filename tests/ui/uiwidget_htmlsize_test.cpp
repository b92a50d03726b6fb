// Sizes of widgets built from HTML: size texts, display changes, the deferred update pump,
// the size update (absolute insets, inherited text sizes), content measurement and
// percentage sizes, and the numbers of hostile CSS.

#include <gtest/gtest.h>

#include "ui/csslength.h"
#include "ui/uihtmllayout.h"
#include "web/html/htmlnode.h"
#include "web/htmltestenv.h"

// A widget whose measured HTML text size the test sets (the text measurement is the text
// code's; here only what the sizing does with it counts).
class HtmlSizeTextNode : public UIWidget
{
public:
    void setMeasuredText(const Size& size) { m_htmlTextSize = size; }
};

namespace {

class HtmlSizeTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        g_lua.registerClass<HtmlSizeTextNode, UIWidget>("HtmlSizeTextNode");
    }
    // A widget built from HTML (an element of its own) under `parent`, with a display.
    static UIWidgetPtr element(const UIWidgetPtr& parent, const std::string& id, DisplayType display,
                               const Rect& rect = Rect())
    {
        UIWidgetPtr w = make(nullptr, id);
        w->setHtmlNode(HtmlNode::create(HtmlNodeType::Element, "div"));
        if (parent)
            parent->addChild(w);
        w->setDisplay(display);
        if (rect.isValid())
            w->setRect(rect);
        return w;
    }
    static std::shared_ptr<HtmlSizeTextNode> textNode(const UIWidgetPtr& parent, const Size& measured)
    {
        auto w = std::make_shared<HtmlSizeTextNode>();
        w->setHtmlNode(HtmlNode::create(HtmlNodeType::Text));
        parent->addChild(w);
        w->setMeasuredText(measured);
        return w;
    }
    // Polls until the HTML update pump has nothing left (a bounded number of polls).
    static int settle()
    {
        int polls = 0;
        do {
            poll();
            ++polls;
        } while ((UIWidget::isHtmlUpdatePumpScheduled() || UIWidget::getHtmlUpdateQueueSize() > 0) && polls < 100);
        return polls;
    }
};

TEST_F(HtmlSizeTest, SizeTextsGiveUnitValueAndPending)
{
    struct Case
    {
        const char* text;
        bool width;
        DisplayType display;
        PositionType position;
        LengthUnit unit;
        int32_t value;
        int32_t resolved;
        bool pending;
        bool queued; // a size update of the widget is queued
        int size;    // the applied size, -1 when the text applies none
    };
    using D = DisplayType;
    using P = PositionType;
    using U = LengthUnit;
    const Case cases[] = {
        {"50%", true, D::Inline, P::Static, U::Percent, 50, -1, false, false, -1},
        {"50%", true, D::Block, P::Static, U::Percent, 50, -1, true, true, -1},
        {"auto", true, D::Block, P::Static, U::Auto, 0, -1, true, true, -1},
        {" AUTO ", true, D::Inline, P::Static, U::FitContent, 0, -1, true, true, -1},
        {"auto", false, D::Block, P::Static, U::FitContent, 0, -1, true, true, -1},
        {"auto", true, D::Block, P::Absolute, U::FitContent, 0, -1, true, true, -1},
        {"fit-content", true, D::Block, P::Static, U::FitContent, 0, -1, true, true, -1},
        {"100px", true, D::Inline, P::Static, U::Px, 110, 100, false, false, 110},
        {"12.5", true, D::Inline, P::Static, U::Px, 23, 13, false, false, 23},
        {"3em", false, D::Inline, P::Static, U::Em, 13, 3, false, false, 13},
        {"100px", true, D::Flex, P::Static, U::Px, 110, 100, false, true, 110},
        {"20 pt", true, D::Inline, P::Static, U::Px, 30, 20, false, false, 30},
    };
    const UIWidgetPtr parent = element(root, "parent", DisplayType::Block, Rect(0, 0, 300, 300));
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.width ? " width" : " height") + " display " +
                     std::to_string(int(c.display)));
        const UIWidgetPtr w = element(parent, "w", c.display, Rect(0, 0, 7, 7));
        w->setPadding(5);
        w->setPositionType(c.position);
        settle();
        ASSERT_EQ(w->getPendingHtmlUpdate(), 0u);
        if (c.width)
            w->setWidthSpec(c.text);
        else
            w->setHeightSpec(c.text);
        const LengthSpec& spec = c.width ? w->getWidthSpec() : w->getHeightSpec();
        EXPECT_EQ(spec.unit, c.unit);
        EXPECT_EQ(spec.value, c.value);
        EXPECT_EQ(spec.resolved, c.resolved);
        EXPECT_EQ(spec.pending, c.pending);
        EXPECT_EQ((w->getPendingHtmlUpdate() & WidgetProp::HtmlSizeUpdate) != 0, c.queued);
        if (c.size >= 0) {
            EXPECT_EQ(c.width ? w->getWidth() : w->getHeight(), c.size);
        }
        w->destroy();
        settle();
    }
}

TEST_F(HtmlSizeTest, SizeTextIsWrittenToTheElementAndPlainWidgetsOnlyStoreIt)
{
    const UIWidgetPtr w = element(root, "w", DisplayType::Block);
    w->setWidthSpec(" 40PX ");
    EXPECT_EQ(w->getHtmlNode()->styleGroups["styles"]["width"].value, "40px");
    EXPECT_EQ(w->getWidth(), 40);

    // Without an element: stored and applied, nothing queued, no paddings added.
    const UIWidgetPtr plain = make(root, "plain");
    plain->setPadding(5);
    plain->setWidthSpec("30");
    EXPECT_EQ(plain->getWidth(), 30);
    plain->setHeightSpec("50%");
    EXPECT_EQ(plain->getHeightSpec().unit, LengthUnit::Percent);
    EXPECT_EQ(plain->getPendingHtmlUpdate(), 0u);
    EXPECT_EQ(eval<int>("plain:setWidth('12px') or plain:getWidth()"), 12);
}

TEST_F(HtmlSizeTest, HostileNumbersAreClampedBeforeArithmetic)
{
    const UIWidgetPtr parent = element(root, "parent", DisplayType::Block, Rect(0, 0, 1000, 1000));
    const UIWidgetPtr w = element(parent, "w", DisplayType::Block);
    w->setPadding(5);
    w->setWidthSpec("99999999999px");
    EXPECT_EQ(w->getWidthSpec().resolved, kCssLengthLimit);
    EXPECT_EQ(w->getWidth(), kCssLengthLimit);
    w->setWidthSpec("-99999999999999999999999px");
    EXPECT_EQ(w->getWidth(), 0);
    w->setHeightSpec("1e400%");
    w->setWidthSpec("99999999999999999999%");
    EXPECT_EQ(w->getWidthSpec().value, kCssLengthLimit);
    settle();
    EXPECT_EQ(w->getWidth(), kCssLengthLimit) << "a million percent of 1000 is held at the limit";
    EXPECT_EQ(w->getHeight(), 14000) << "1e400% reads as 1400%";

    // Insets and line heights read through the same reader.
    w->setInsetOffset("left", "1e999999999999px");
    EXPECT_EQ(w->getInsetSpec(3).value, kCssLengthLimit);
    w->setLineHeight("-123456789012345678901234567890");
    EXPECT_EQ(w->getLineHeight(), -kCssLengthLimit);

    EXPECT_EQ(roundCssPixels(2.5), 3);
    EXPECT_EQ(roundCssPixels(-2.5), -3);
    EXPECT_EQ(roundCssPixels(1e300), kCssLengthLimit);
    EXPECT_EQ(roundCssPixels(-1e300), -kCssLengthLimit);
    EXPECT_EQ(roundCssPixels(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST_F(HtmlSizeTest, DisplayHidesShowsAndConditionRemembersIt)
{
    const UIWidgetPtr w = element(root, "w", DisplayType::InlineBlock);
    settle();
    w->setDisplay(DisplayType::None);
    EXPECT_FALSE(w->isExplicitlyVisible());
    EXPECT_NE(w->getPendingHtmlUpdate() & WidgetProp::HtmlFlowUpdate, 0u);
    w->setDisplay(DisplayType::Block);
    EXPECT_TRUE(w->isExplicitlyVisible());
    settle();
    w->setDisplay(DisplayType::Block);
    EXPECT_EQ(w->getPendingHtmlUpdate(), 0u) << "the same display again changes nothing";

    struct Step
    {
        bool condition;
        DisplayType display;
    };
    // From inline-block: false, false again (the "*if" binding repeating), true.
    w->setDisplay(DisplayType::InlineBlock);
    const DisplayType none = DisplayType::None, inlineBlock = DisplayType::InlineBlock;
    const Step steps[] = {{false, none},       {false, none}, {true, inlineBlock},
                          {true, inlineBlock}, {false, none}, {true, inlineBlock}};
    for (const Step& s : steps) {
        w->setConditionIf(s.condition);
        EXPECT_EQ(w->getDisplay(), s.display);
        EXPECT_EQ(w->isExplicitlyVisible(), s.display != DisplayType::None);
    }
    EXPECT_EQ(
        eval<int>("w:setConditionIf(false) or w:setConditionIf(false) or w:setConditionIf(true) or w:getDisplay()"), 3);
}

TEST_F(HtmlSizeTest, PumpRunsAtTheEndOfThePollAndBoundsARun)
{
    // Detached widgets: the size update returns at once, so only the queue is measured.
    std::vector<UIWidgetPtr> widgets;
    for (int i = 0; i < 3000; ++i) {
        widgets.push_back(std::make_shared<UIWidget>());
        widgets.back()->setHtmlNode(HtmlNode::create());
        widgets.back()->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
        widgets.back()->scheduleHtmlUpdate(WidgetProp::HtmlFlowUpdate);
    }
    widgets[5]->destroy();
    EXPECT_EQ(UIWidget::getHtmlUpdateQueueSize(), 3000u) << "a widget is queued once for both reasons";
    EXPECT_TRUE(UIWidget::isHtmlUpdatePumpScheduled());

    const int32_t generation = UIWidget::getHtmlSizeGeneration();
    poll();
    EXPECT_EQ(UIWidget::getHtmlUpdateQueueSize(), 952u) << "2048 widgets per run, a destroyed one counting";
    EXPECT_EQ(UIWidget::getHtmlSizeGeneration(), generation + 1);
    EXPECT_EQ(widgets[2047]->getPendingHtmlUpdate(), 0u);
    EXPECT_NE(widgets[2048]->getPendingHtmlUpdate(), 0u);
    // A widget queued meanwhile waits behind the rest of the batch.
    const auto late = std::make_shared<UIWidget>();
    late->setHtmlNode(HtmlNode::create());
    late->scheduleHtmlUpdate(WidgetProp::HtmlFlowUpdate);
    EXPECT_EQ(UIWidget::getHtmlUpdateQueueSize(), 953u);

    poll();
    EXPECT_EQ(UIWidget::getHtmlUpdateQueueSize(), 0u);
    EXPECT_EQ(UIWidget::getHtmlSizeGeneration(), generation + 2);
    EXPECT_EQ(late->getPendingHtmlUpdate(), 0u);
    EXPECT_FALSE(UIWidget::isHtmlUpdatePumpScheduled());

    // At rest nothing runs: no pump, no generation.
    poll();
    EXPECT_EQ(UIWidget::getHtmlSizeGeneration(), generation + 2);

    // Reasons other than the two, and widgets without an element, are ignored.
    late->scheduleHtmlUpdate(WidgetProp::Visible);
    widgets[0]->setHtmlNode(nullptr);
    widgets[0]->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    EXPECT_EQ(UIWidget::getHtmlUpdateQueueSize(), 0u);
    EXPECT_FALSE(UIWidget::isHtmlUpdatePumpScheduled());
    for (const UIWidgetPtr& w : widgets)
        w->destroy();
    late->destroy();
}

// The children of a box take new anchors where what their places hang on changed: a box on a
// line that grew pushes the boxes after it to the next line, a child added or inserted takes
// its place, and a change made while the run that would follow it was lost with the dispatcher
// schedules another.
TEST_F(HtmlSizeTest, ChildrenTakeNewAnchorsWhereTheirLinesChange)
{
    const UIWidgetPtr list = element(root, "list", DisplayType::Block);
    list->setWidthSpec("100px");
    list->setTextAlign(Fw::AlignLeft);
    const auto inlineBox = [&](const std::string& id, int width) {
        const UIWidgetPtr w = element(list, id, DisplayType::InlineBlock);
        w->setWidthSpec(std::to_string(width) + "px");
        w->setHeightSpec("10px");
        return w;
    };
    const UIWidgetPtr a = inlineBox("a", 40);
    const UIWidgetPtr b = inlineBox("b", 40);
    settle();
    const auto at = [&](const UIWidgetPtr& w) { return w->getPosition() - list->getPosition(); };
    EXPECT_EQ(at(b), Point(40, 0));

    a->setWidthSpec("70px");
    settle();
    EXPECT_EQ(at(b), Point(0, 10)) << "b no longer fits beside a";
    a->setWidthSpec("40px");
    settle();
    EXPECT_EQ(at(b), Point(40, 0)) << "and fits again";

    const UIWidgetPtr c = inlineBox("c", 20);
    settle();
    EXPECT_EQ(at(c), Point(80, 0)) << "appended";
    const UIWidgetPtr e = element(nullptr, "e", DisplayType::InlineBlock);
    e->setWidthSpec("30px");
    e->setHeightSpec("10px");
    list->insertChild(2, e);
    settle();
    EXPECT_EQ(at(e), Point(40, 0)) << "inserted";
    EXPECT_EQ(at(b), Point(0, 10)) << "pushed to the next line";
    EXPECT_EQ(at(c), Point(40, 10));

    g_dispatcher.shutdown();
    g_dispatcher.init(1);
    EXPECT_FALSE(UIWidget::isHtmlUpdatePumpScheduled());
    e->setWidthSpec("10px");
    EXPECT_TRUE(UIWidget::isHtmlUpdatePumpScheduled()) << "a run that was lost is scheduled again";
    settle();
    EXPECT_EQ(at(b), Point(50, 0));
}

TEST_F(HtmlSizeTest, PumpDroppedByADispatcherShutdownIsScheduledAgain)
{
    const auto w = std::make_shared<UIWidget>();
    w->setHtmlNode(HtmlNode::create());
    w->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    g_dispatcher.shutdown();
    g_dispatcher.init(1);
    EXPECT_FALSE(UIWidget::isHtmlUpdatePumpScheduled());
    w->scheduleHtmlUpdate(WidgetProp::HtmlFlowUpdate);
    EXPECT_TRUE(UIWidget::isHtmlUpdatePumpScheduled());
    poll();
    EXPECT_EQ(w->getPendingHtmlUpdate(), 0u);
    w->destroy();
}

// The insets place the widget through the anchor rules; the size update takes them off the
// containing block's size and leaves the margins the CSS margins, so every update agrees.
TEST_F(HtmlSizeTest, AbsoluteInsetsCountOnce)
{
    const UIWidgetPtr block = element(root, "block", DisplayType::Block, Rect(0, 0, 200, 300));
    block->setPositionType(PositionType::Relative);
    const UIWidgetPtr w = element(block, "w", DisplayType::Block, Rect(0, 0, 9, 9));
    w->setInsetOffset("left", "10px");
    w->setInsetOffset("right", "20px");
    w->setPositionType(PositionType::Absolute);
    w->setWidthSpec("auto");
    settle();
    EXPECT_EQ(w->getWidthSpec().unit, LengthUnit::FitContent);
    EXPECT_EQ(w->getWidth(), 170);
    EXPECT_EQ(w->getMarginLeft(), 0);
    EXPECT_EQ(w->getMarginRight(), 0);

    for (int round = 0; round < 2; ++round) {
        w->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
        settle();
        EXPECT_EQ(w->getWidth(), 170);
    }
    w->setWidthSpec("auto");
    settle();
    EXPECT_EQ(w->getWidth(), 170);

    w->setMarginLeft(5);
    settle();
    w->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    settle();
    EXPECT_EQ(w->getWidth(), 165);
    EXPECT_EQ(w->getMarginLeft(), 5);
    w->setRight(30);
    settle();
    EXPECT_EQ(w->getWidth(), 155);
    EXPECT_EQ(w->getMarginLeft(), 5);
    EXPECT_EQ(w->getMarginRight(), 0);
}

TEST_F(HtmlSizeTest, AbsolutePercentInsetsAndLimits)
{
    const UIWidgetPtr block = element(root, "block", DisplayType::Block, Rect(0, 0, 200, 300));
    block->setPositionType(PositionType::Relative);
    // Static in between: the containing block is the positioned ancestor.
    const UIWidgetPtr between = element(block, "between", DisplayType::Block, Rect(0, 0, 49, 49));
    const UIWidgetPtr w = element(between, "w", DisplayType::Block, Rect(0, 0, 9, 9));
    w->setPositionType(PositionType::Absolute);
    w->setInsetOffset("top", "50%");
    w->setHeightSpec("fit-content");
    w->setMinWidth(30);
    w->setMaxHeight(8);
    settle();
    EXPECT_EQ(w->getWidth(), 30) << "no content: the minimum width";
    EXPECT_EQ(w->getHeight(), 0) << "one vertical inset: the content height";

    // Both vertical insets in percent of the containing block's 300: 150 and 30 off.
    w->setInsetOffset("bottom", "10%");
    w->setMaxHeight(-1);
    w->setHeightSpec("auto");
    settle();
    EXPECT_EQ(w->getHeight(), 120);
    w->setMaxHeight(100);
    w->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    settle();
    EXPECT_EQ(w->getHeight(), 100);
    EXPECT_EQ(w->getMarginTop(), 0);
}

TEST_F(HtmlSizeTest, InheritedTextTakesItsWidth)
{
    // Under a fit-content parent: the text width; in a cell with a content width of 80 a
    // text 120 wide is cut to 80 with its horizontal auto-resize off.
    const UIWidgetPtr parent = element(root, "parent", DisplayType::InlineBlock, Rect(0, 0, 299, 99));
    parent->setWidthSpec("fit-content");
    const auto text = textNode(parent, Size(120, 14));
    text->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    settle();
    EXPECT_EQ(text->getWidth(), 120);
    EXPECT_TRUE(text->isTextHorizontalAutoResize());
    EXPECT_TRUE(text->isTextVerticalAutoResize());

    // The table narrows its column to the 90 its holder leaves it.
    const UIWidgetPtr holder = element(root, "holder", DisplayType::Block);
    holder->setWidthSpec("90px");
    const UIWidgetPtr table = element(holder, "table", DisplayType::Table);
    table->setWidthSpec("auto");
    const UIWidgetPtr row = element(table, "row", DisplayType::TableRow);
    const UIWidgetPtr cell = element(row, "cell", DisplayType::TableCell);
    cell->setPadding(5);
    cell->setWidthSpec("fit-content");
    const auto cut = textNode(cell, Size(120, 14));
    cut->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    settle();
    EXPECT_EQ(cell->getWidth(), 90);
    EXPECT_EQ(cut->getWidth(), 80);
    EXPECT_FALSE(cut->isTextHorizontalAutoResize());

    // Not fit-content: the parent's width, or the text width beside inline siblings.
    const UIWidgetPtr block = element(root, "block", DisplayType::Block, Rect(0, 0, 200, 100));
    const auto alone = textNode(block, Size(50, 14));
    alone->setDisplay(DisplayType::Inline);
    alone->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    settle();
    EXPECT_EQ(alone->getWidth(), 200);
    const UIWidgetPtr beside = element(block, "beside", DisplayType::InlineBlock, Rect(0, 0, 9, 9));
    alone->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    poll();
    EXPECT_EQ(alone->getWidth(), 50);
}

TEST_F(HtmlSizeTest, ContentMeasurement)
{
    // Three inline children of outer width 40 in 100: two on the first line, one wrapped.
    const UIWidgetPtr flow = element(root, "flow", DisplayType::Block, Rect(0, 0, 99, 9));
    for (int i = 0; i < 3; ++i) {
        const UIWidgetPtr c = element(flow, "c" + std::to_string(i), DisplayType::InlineBlock,
                                      Rect(0, 0, 30, 10 + i * 5));
        c->setMarginLeft(10);
    }
    settle();
    const htmllayout::Content lines = htmllayout::measureContent(*flow, 100);
    EXPECT_EQ(lines.width, 80);
    EXPECT_EQ(lines.height, 15 + 20) << "two lines: the taller of 10 and 15, then 20";

    // A column flex with gap 8 and three children 20 high.
    const UIWidgetPtr column = element(root, "column", DisplayType::Flex, Rect(0, 0, 99, 9));
    column->setFlexDirection(2);
    column->setGap(8, 0);
    for (int i = 0; i < 3; ++i)
        element(column, "k" + std::to_string(i), DisplayType::Block, Rect(0, 0, 30, 20));
    settle();
    EXPECT_EQ(htmllayout::measureContent(*column, -1).height, 76);

    // A row flex never wraps while measured: five of outer width 50 with gap 10.
    const UIWidgetPtr row = element(root, "row", DisplayType::Flex, Rect(0, 0, 99, 9));
    row->setGap(0, 10);
    for (int i = 0; i < 5; ++i)
        element(row, "r" + std::to_string(i), DisplayType::Block, Rect(0, 0, 50, 10));
    settle();
    EXPECT_EQ(htmllayout::measureContent(*row, -1).width, 290);

    // Floats and absolute children are not measured, nor hidden ones; a fit-content width
    // takes the content plus the paddings.
    const UIWidgetPtr fit = element(root, "fit", DisplayType::InlineBlock, Rect(0, 0, 9, 9));
    fit->setPadding(3);
    element(fit, "a", DisplayType::InlineBlock, Rect(0, 0, 30, 10));
    const UIWidgetPtr floating = element(fit, "f", DisplayType::InlineBlock, Rect(0, 0, 499, 9));
    floating->setPositionType(PositionType::Absolute);
    const UIWidgetPtr hidden = element(fit, "h", DisplayType::InlineBlock, Rect(0, 0, 499, 9));
    hidden->setDisplay(DisplayType::None);
    fit->setWidthSpec("fit-content");
    settle();
    EXPECT_EQ(fit->getWidth(), 36);
    EXPECT_EQ(fit->getWidthSpec().resolved, 36);
    EXPECT_FALSE(fit->getWidthSpec().pending);
}

TEST_F(HtmlSizeTest, PercentSizes)
{
    // 50 % of a content box of 101 x 50 is 51 (50.5 rounded half away from zero) x 25, and
    // the new content box is handed down.
    const UIWidgetPtr box = element(root, "box", DisplayType::Block);
    box->setPadding(5);
    box->setWidthSpec("101px");
    box->setHeightSpec("50px");
    const UIWidgetPtr half = element(box, "half", DisplayType::Block);
    half->setWidthSpec("50%");
    half->setHeightSpec("50%");
    const UIWidgetPtr inner = element(half, "inner", DisplayType::Block);
    inner->setWidthSpec("100%");
    settle();
    EXPECT_EQ(half->getWidth(), 51);
    EXPECT_EQ(half->getHeight(), 25);
    EXPECT_EQ(inner->getWidth(), 51);

    // A block-level auto width takes the available width, but not as a flex item, whose
    // content measures it.
    const UIWidgetPtr block = element(box, "block", DisplayType::Block);
    block->setWidthSpec("auto");
    const UIWidgetPtr flex = element(root, "flex", DisplayType::Flex);
    flex->setWidthSpec("90px");
    const UIWidgetPtr item = element(flex, "item", DisplayType::Block);
    item->setWidthSpec("auto");
    element(item, "content", DisplayType::Block)->setWidthSpec("10px");
    settle();
    EXPECT_EQ(block->getWidth(), 101);
    EXPECT_EQ(item->getWidth(), 10);

    // The parent's content width follows the parent's own auto width.
    box->setWidthSpec("auto");
    settle();
    EXPECT_EQ(box->getWidth(), 800);
    EXPECT_EQ(half->getWidth(), 395);
}

// A change below a fit-content box lays it out again: a child added grows it, a child removed
// shrinks it; a block without a size of its own counts with what it holds.
TEST_F(HtmlSizeTest, TreeChangesLayOutFitContentAncestorsAgain)
{
    const UIWidgetPtr outer = element(root, "outer", DisplayType::InlineBlock, Rect(0, 0, 9, 9));
    outer->setWidthSpec("fit-content");
    outer->setHeightSpec("fit-content");
    const UIWidgetPtr mid = element(outer, "mid", DisplayType::Block);
    settle();
    const UIWidgetPtr leaf = element(mid, "leaf", DisplayType::InlineBlock, Rect(0, 0, 60, 20));
    settle();
    EXPECT_EQ(outer->getWidth(), 60);
    EXPECT_EQ(outer->getHeight(), 20);

    mid->removeChild(leaf);
    EXPECT_TRUE(UIWidget::isHtmlUpdatePumpScheduled()) << "the page is laid out again";
    settle();
    EXPECT_EQ(outer->getWidth(), 0) << "a removed child is laid out no more";
    leaf->destroy();
}

TEST_F(HtmlSizeTest, OffsetSettersQueueBothReasons)
{
    const UIWidgetPtr w = element(root, "w", DisplayType::Block);
    settle();
    ASSERT_EQ(run("w:setTop(7)"), 0);
    EXPECT_EQ(w->getPendingHtmlUpdate(), WidgetProp::HtmlFlowUpdate | WidgetProp::HtmlSizeUpdate);
    EXPECT_EQ(w->getInsetSpec(0).unit, LengthUnit::Px);
    EXPECT_EQ(w->getCssOffset(0), 7);
    const UIWidgetPtr plain = make(root, "plain");
    plain->setLeft(3);
    EXPECT_EQ(plain->getCssOffset(3), 3);
    EXPECT_EQ(plain->getPendingHtmlUpdate(), 0u);
}

class HtmlSizeDocument : public HtmlTest
{};

TEST_F(HtmlSizeDocument, DocumentAtTheDepthLimitIsSized)
{
    std::string html = "<html><style>div { display: block; width: auto; height: fit-content; }</style>";
    for (int i = 0; i < 256; ++i)
        html += "<div id='d" + std::to_string(i) + "'>t";
    for (int i = 0; i < 256; ++i)
        html += "</div>";
    html += "</html>";
    ASSERT_NE(load(html), 0u);
    int polls = 0;
    while ((UIWidget::isHtmlUpdatePumpScheduled() || UIWidget::getHtmlUpdateQueueSize() > 0) && polls < 200) {
        poll();
        ++polls;
    }
    EXPECT_LT(polls, 200) << "the document settles";
    const UIWidgetPtr top = byId("d0");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->getWidth(), 800);
    EXPECT_EQ(byId("d255")->getWidth(), 800);
}

} // namespace
