// Vertical and horizontal boxes: placement with margins, spacing and alignment, hidden and
// fixed-size children, fit-children (also against an outer layout that fixes the same
// dimension), the clamped spacing, and the layout update protocol they share.

#include "lua/luabinder.h"
#include "luml/lumldocument.h"
#include "ui/uianchorlayout.h"
#include "ui/uiboxlayout.h"
#include "ui/uigridlayout.h"
#include "uitestenv.h"

namespace {

class BoxLayout : public UITest
{
protected:
    template<typename L>
    static std::shared_ptr<L> layOut(const UIWidgetPtr& parent)
    {
        auto layout = std::make_shared<L>(parent);
        parent->setLayout(layout);
        return layout;
    }
    static LUMLNodePtr node(const std::string& text) { return LUMLDocument::parseString(text)->children().front(); }
};

// Gives access to the text alignment, which the box reads for fixed-size children.
struct AlignedWidget : UIWidget
{
    void align(int flags) { m_textAlign = flags; }
};

TEST_F(BoxLayout, VerticalWorkedExampleAndFitChildren)
{
    auto p = make(root, "p", Rect(10, 20, 100, 200));
    auto box = layOut<UIVerticalLayout>(p);
    box->setSpacing(5);
    auto a = make(p, "a", Rect(0, 0, 10, 30));
    auto b = make(p, "b", Rect(0, 0, 10, 40));
    a->setMarginLeft(4);
    a->setMarginRight(2);
    poll();
    EXPECT_EQ(a->getRect(), Rect(Point(13, 20), Point(106, 49)));
    EXPECT_EQ(b->getRect(), Rect(Point(10, 55), Point(109, 94)));

    box->setFitChildren(true);
    poll();
    EXPECT_EQ(p->getHeight(), 75);

    b->setHeight(60);
    poll();
    EXPECT_EQ(p->getHeight(), 95) << "fit-children follows the children";
}

TEST_F(BoxLayout, HiddenChildrenTakeNoRoomAndAlignBottomStartsFromTheEnd)
{
    auto p = make(root, "p", Rect(0, 0, 100, 200));
    auto box = layOut<UIVerticalLayout>(p);
    box->setSpacing(3);
    auto a = make(p, "a", Rect(0, 0, 10, 10));
    auto hidden = make(p, "hidden", Rect(0, 0, 10, 50));
    auto c = make(p, "c", Rect(0, 0, 10, 20));
    hidden->hide();
    poll();
    EXPECT_EQ(c->getY(), 13) << "no room and no spacing for the hidden child";

    c->setMarginBottom(4);
    box->setAlignBottom(true);
    poll();
    EXPECT_EQ(c->getRect().y2, 199 - 4 - 1) << "the last child is placed first, ending at B - mb - 1";
    EXPECT_EQ(c->getY(), 199 - 4 - 20);
    EXPECT_EQ(a->getRect().y2, c->getY() - 3 - 1);
    EXPECT_TRUE(box->isAlignBottom());

    box->setFitChildren(true);
    a->hide();
    c->hide();
    poll();
    EXPECT_EQ(p->getHeight(), -3) << "no visible children: paddings minus the spacing";
}

TEST_F(BoxLayout, FixedSizeChildrenKeepTheirCrossSize)
{
    g_lua.registerBoundClass<AlignedWidget, UIWidget>();
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    layOut<UIVerticalLayout>(p);
    auto centred = make(p, "centred");
    auto left = std::make_shared<AlignedWidget>();
    p->addChild(left);
    auto wide = make(p, "wide");
    for (const auto& w : {centred, UIWidgetPtr(left), wide}) {
        w->setFixedSize(true);
        w->setMarginLeft(6);
    }
    centred->resize(40, 10);
    left->resize(40, 10);
    wide->resize(140, 10);
    left->align(Fw::AlignLeft);
    p->getLayout()->update();
    EXPECT_EQ(centred->getRect(), Rect(0 + (100 - 6 - 40) / 2, 0, 40, 10));
    EXPECT_EQ(left->getRect(), Rect(6, 10, 40, 10));
    EXPECT_EQ(wide->getX(), 0) << "a centred child wider than the area starts at its left";

    // The horizontal box: top, bottom and centred by the vertical bits.
    auto h = make(root, "h", Rect(0, 0, 200, 50));
    layOut<UIHorizontalLayout>(h);
    struct Case
    {
        int align;
        int y;
    };
    for (const Case& c :
         {Case{Fw::AlignTop, 2}, Case{Fw::AlignBottom, 49 - 3 - 10}, Case{Fw::AlignCenter, (50 - 2 - 10 - 3) / 2}}) {
        auto w = std::make_shared<AlignedWidget>();
        h->addChild(w);
        w->setFixedSize(true);
        w->resize(10, 10);
        w->setMarginTop(2);
        w->setMarginBottom(3);
        w->align(c.align);
        h->getLayout()->update();
        EXPECT_EQ(w->getY(), c.y) << "alignment " << c.align;
        EXPECT_EQ(w->getHeight(), 10);
        w->destroy();
    }
}

TEST_F(BoxLayout, HorizontalSpacingRunsBothWays)
{
    auto p = make(root, "p", Rect(0, 0, 200, 30));
    auto box = layOut<UIHorizontalLayout>(p);
    box->setSpacing(-3);
    auto a = make(p, "a", Rect(0, 0, 20, 5));
    auto b = make(p, "b", Rect(0, 0, 30, 5));
    poll();
    EXPECT_EQ(b->getX(), 17) << "a negative spacing overlaps";
    EXPECT_EQ(a->getHeight(), 30) << "stretched across";

    box->setAlignRight(true);
    poll();
    EXPECT_EQ(b->getRect().x2, 198);
    EXPECT_EQ(a->getRect().x2, b->getX() + 3 - 1) << "the same overlap leftwards";
    EXPECT_TRUE(box->isAlignRight());

    box->setFitChildren(true);
    poll();
    EXPECT_EQ(p->getWidth(), 20 + 30 - 3);
}

TEST_F(BoxLayout, SpacingIsClampedNotWrapped)
{
    struct Case
    {
        std::string how;
        int stored;
    };
    const std::vector<Case> cases = {
        {"style 300", 127}, {"style -300", -128}, {"style 200", 127}, {"style -7", -7},
        {"lua 300", 127},   {"lua -129", -128},   {"lua 44", 44},
    };
    for (const Case& c : cases) {
        auto p = make(root, "p", Rect(0, 0, 100, 1000));
        auto a = make(p, "a", Rect(0, 0, 10, 10));
        auto b = make(p, "b", Rect(0, 0, 10, 10));
        const std::string value = c.how.substr(c.how.find(' ') + 1);
        if (c.how.starts_with("style")) {
            p->applyStyle(node("P\n  layout:\n    type: verticalBox\n    spacing: " + value + "\n"));
        } else {
            run("p:setLayout(UIVerticalLayout.create(p)) p:getLayout():setSpacing(" + value + ")");
        }
        const auto box = std::dynamic_pointer_cast<UIVerticalLayout>(p->getLayout());
        ASSERT_TRUE(box) << c.how;
        EXPECT_EQ(box->getSpacing(), c.stored) << c.how;
        box->update();
        EXPECT_EQ(b->getY() - a->getRect().y2 - 1, c.stored) << c.how;
        p->destroy();
    }
}

TEST_F(BoxLayout, FitChildrenYieldsToAnOuterLayoutThatFixesTheSize)
{
    auto outer = make(root, "outer", Rect(0, 0, 300, 300));
    auto p = make(outer, "p", Rect(0, 0, 100, 100));
    auto box = layOut<UIVerticalLayout>(p);
    make(p, "a", Rect(0, 0, 10, 30));
    make(p, "b", Rect(0, 0, 10, 40));
    box->setFitChildren(true);
    p->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    p->addAnchor(Fw::AnchorBottom, "parent", Fw::AnchorBottom);
    poll();
    EXPECT_EQ(p->getHeight(), 300) << "both vertical anchors win";
    run("passes = 0 p.onLayoutUpdate = function() passes = passes + 1 end");
    for (int i = 0; i < 3; ++i)
        poll();
    EXPECT_EQ(eval<int>("passes"), 0) << "settled within the poll, no resizing back and forth";
    EXPECT_EQ(p->getHeight(), 300);

    p->removeAnchor(Fw::AnchorBottom);
    p->getChildById("b")->setHeight(50);
    poll();
    EXPECT_EQ(p->getHeight(), 80) << "with one anchor the children decide again";

    // A grid cell fixes both dimensions.
    auto grid = make(root, "grid", Rect(400, 0, 200, 200));
    auto gridLayout = layOut<UIGridLayout>(grid);
    gridLayout->setCellSize(Size(50, 50));
    auto cell = make(grid, "cell");
    auto cellBox = layOut<UIHorizontalLayout>(cell);
    make(cell, "x", Rect(0, 0, 120, 10));
    cellBox->setFitChildren(true);
    poll();
    run("passes = 0 cell.onLayoutUpdate = function() passes = passes + 1 end");
    poll();
    poll();
    EXPECT_EQ(cell->getSize(), Size(50, 50));
    EXPECT_EQ(eval<int>("passes"), 0);
}

TEST_F(BoxLayout, AScriptReplacingTheLayoutDuringItsPass)
{
    // A child's own layout reports its pass to Lua while the parent's box is still placing.
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    auto box = layOut<UIVerticalLayout>(p);
    box->setFitChildren(true);
    auto c = make(p, "c", Rect(0, 0, 10, 10));
    make(c, "inner");
    make(p, "d", Rect(0, 0, 10, 10));
    poll();
    run("c.onLayoutUpdate = function() p:setLayout(UIAnchorLayout.create(p)) end");
    p->setPaddingTop(5);
    poll();
    EXPECT_TRUE(p->getLayout()->isUIAnchorLayout());
    EXPECT_FALSE(box->getParentWidget());
}

TEST_F(BoxLayout, LayoutAttribute)
{
    struct Case
    {
        std::string style;
        bool (UILayout::*test)() const;
    };
    const std::vector<Case> cases = {
        {"  layout: verticalBox\n", &UILayout::isUIVerticalLayout},
        {"  layout:\n    type: horizontalBox\n", &UILayout::isUIHorizontalLayout},
        {"  layout: grid\n", &UILayout::isUIGridLayout},
        {"  layout:\n    type: anchor\n", &UILayout::isUIAnchorLayout},
    };
    for (const Case& c : cases) {
        auto w = make(root, "w");
        w->applyStyle(node("S\n" + c.style));
        ASSERT_TRUE(w->getLayout()) << c.style;
        EXPECT_TRUE((*w->getLayout().*c.test)()) << c.style;
        EXPECT_EQ(w->getLayout()->getParentWidget(), w);
        w->destroy();
    }

    // A block without a type restyles the current layout; the same type again replaces it.
    auto w = make(root, "w", Rect(0, 0, 50, 100));
    w->applyStyle(node("S\n  layout:\n    type: verticalBox\n    spacing: 4\n"));
    const UILayoutPtr first = w->getLayout();
    w->applyStyle(node("S\n  layout:\n    align-bottom: true\n    spacing: 6\n"));
    ASSERT_EQ(w->getLayout(), first);
    EXPECT_TRUE(std::static_pointer_cast<UIVerticalLayout>(first)->isAlignBottom());
    EXPECT_EQ(std::static_pointer_cast<UIVerticalLayout>(first)->getSpacing(), 6);
    w->applyStyle(node("S\n  layout: verticalBox\n"));
    EXPECT_NE(w->getLayout(), first);

    // Errors: the layout stays, and what came before the bad key keeps its effect.
    const UILayoutPtr kept = w->getLayout();
    g_logger.clearHistory();
    w->applyStyle(node("S\n  layout: flexbox\n"));
    EXPECT_TRUE(logged("failed to apply style to widget 'w'"));
    EXPECT_TRUE(logged("cannot determine layout type"));
    EXPECT_EQ(w->getLayout(), kept);
    g_logger.clearHistory();
    w->applyStyle(node("S\n  layout:\n    spacing: 9\n    fit-children: maybe\n    align-bottom: true\n"));
    EXPECT_TRUE(logged("failed to cast node value 'maybe'"));
    EXPECT_EQ(std::static_pointer_cast<UIVerticalLayout>(kept)->getSpacing(), 9);
    EXPECT_FALSE(std::static_pointer_cast<UIVerticalLayout>(kept)->isAlignBottom());
}

TEST_F(BoxLayout, LayoutClassesForLua)
{
    make(root, "p", Rect(0, 0, 100, 100));
    auto c = make(root->getChildById("p"), "c", Rect(0, 0, 10, 10));
    run(R"(
v = UIVerticalLayout.create(p)
h = UIHorizontalLayout.create(p)
a = UIAnchorLayout.create(p)
kinds = {v:isUIBoxLayout(), h:isUIBoxLayout(), v:isUIVerticalLayout(), h:isUIVerticalLayout(),
         h:isUIHorizontalLayout(), a:isUIAnchorLayout(), a:isUIBoxLayout(), v:isUpdating(),
         v:getParentWidget() == p, p:getLayout() ~= v}
p:setLayout(v)
v:setSpacing(2)
v:addWidget(c)
children = p:getChildCount()
p:setLayout(a)
c:addAnchor(1, 'parent', 1)
a:removeWidget(c)
anchors = #c:getAnchors()
)");
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(eval<bool>("kinds[" + std::to_string(i) + "]"), i != 4 && i != 7 && i != 8) << "kind test " << i;
    EXPECT_EQ(eval<int>("children"), 1) << "addWidget only updates";
    EXPECT_EQ(eval<int>("anchors"), 0) << "removeWidget of the anchor layout drops the anchors";
}

TEST_F(BoxLayout, UpdateProtocol)
{
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    auto box = layOut<UIVerticalLayout>(p);
    run("passes = 0 p.onLayoutUpdate = function() passes = passes + 1 end");
    box->enableUpdates();
    EXPECT_FALSE(box->isUpdateDisabled()) << "enabling at zero stays at zero";
    poll();
    EXPECT_EQ(eval<int>("passes"), 0) << "and starts nothing";

    box->disableUpdates();
    box->update();
    box->updateLater();
    box->enableUpdates();
    poll();
    EXPECT_EQ(eval<int>("passes"), 0) << "disabled: no pass, none queued, none on enabling";

    // Two temporary disablings in one poll: one callback, one pass, the counter back at zero.
    p->disableUpdateTemporarily();
    p->disableUpdateTemporarily();
    EXPECT_TRUE(box->isUpdateDisabled());
    make(p, "a", Rect(0, 0, 10, 10));
    make(p, "b", Rect(0, 0, 10, 10));
    EXPECT_EQ(eval<int>("passes"), 0);
    EXPECT_EQ(p->getChildById("b")->getY(), 0);
    poll();
    EXPECT_FALSE(box->isUpdateDisabled());
    EXPECT_EQ(p->getChildById("b")->getY(), 10);
    run("passes = 0");
    p->disableUpdateTemporarily();
    p->disableUpdateTemporarily();
    p->setPadding(0);
    poll();
    EXPECT_EQ(eval<int>("passes"), 1) << "one queued callback, and a pass that moved nothing";
    EXPECT_FALSE(box->isUpdateDisabled());

    // Replacing the layout leaves the children where they are until the next trigger.
    auto h = std::make_shared<UIHorizontalLayout>(p);
    p->setLayout(h);
    EXPECT_EQ(p->getChildById("b")->getRect(), Rect(0, 10, 100, 10));
    EXPECT_FALSE(box->getParentWidget()) << "the old layout lets go of the widget";
    h->update();
    EXPECT_EQ(p->getChildById("b")->getX(), 100) << "after its sibling, which kept its width";
}

} // namespace
