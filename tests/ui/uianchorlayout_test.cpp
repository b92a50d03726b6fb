// The anchor layout and the layout update protocol: placement by edges and centres, hooked
// siblings resolved first, disabled anchors, cycles, and one deferred pass per poll.

#include "luml/lumldocument.h"
#include "ui/uianchorlayout.h"
#include "uitestenv.h"

namespace {

class AnchorLayout : public UITest
{};

TEST_F(AnchorLayout, EdgesMoveThenStretchAndCentresMove)
{
    auto p = make(root, "p", Rect(0, 0, 200, 100));
    auto c = make(p, "c", Rect(0, 0, 50, 20));
    c->setMargin(5);
    c->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    c->addAnchor(Fw::AnchorRight, "parent", Fw::AnchorRight);
    EXPECT_EQ(c->getRect(), Rect(Point(145, 5), Point(194, 24)));
    c->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
    EXPECT_EQ(c->getRect(), Rect(Point(5, 5), Point(194, 24))) << "a second anchor on an axis stretches";

    c->breakAnchors();
    c->setMargin(0);
    c->setRect(Rect(0, 0, 50, 20));
    c->centerIn("parent");
    EXPECT_EQ(c->getRect(), Rect(Point(75, 40), Point(124, 59)));
    EXPECT_TRUE(c->isAnchored());
}

TEST_F(AnchorLayout, HookedSiblingsArePlacedFirstAndMissingOnesDisableTheAnchor)
{
    auto p = make(root, "p", Rect(0, 0, 200, 100));
    auto first = make(p, "first", Rect(7, 0, 10, 10));
    auto second = make(p, "second", Rect(0, 0, 10, 10));
    first->addAnchor(Fw::AnchorLeft, "second", Fw::AnchorRight);
    first->addAnchor(Fw::AnchorTop, "prev", Fw::AnchorBottom); // the first child has no prev
    second->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
    second->setMarginLeft(30);
    EXPECT_EQ(second->getRect().x1, 30);
    p->getLayout()->update();
    EXPECT_EQ(first->getRect().x1, 39) << "placed against its sibling declared later";
    EXPECT_EQ(first->getRect().y1, 0);
}

TEST_F(AnchorLayout, RemovedAnchorsStayListedAndRepeatsChangeNothing)
{
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    auto c = make(p, "c", Rect(0, 0, 10, 10));
    c->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
    c->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    c->removeAnchor(Fw::AnchorLeft);
    EXPECT_EQ(c->getAnchors(), (std::vector<uint8_t>{Fw::AnchorLeft, Fw::AnchorTop}));
    EXPECT_EQ(c->getAnchorType(Fw::AnchorLeft), Fw::AnchorNone);
    c->breakAnchors();
    EXPECT_TRUE(c->getAnchors().empty());

    auto loose = make(nullptr, "loose");
    loose->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    EXPECT_TRUE(logged("cannot add anchors to widget 'loose': the parent doesn't use anchors layout"));
}

TEST_F(AnchorLayout, CyclesAreReportedAndEndTheResolution)
{
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    auto a = make(p, "a", Rect(0, 0, 10, 10));
    auto b = make(p, "b", Rect(0, 0, 10, 10));
    a->addAnchor(Fw::AnchorLeft, "b", Fw::AnchorRight);
    b->addAnchor(Fw::AnchorLeft, "a", Fw::AnchorRight);
    EXPECT_TRUE(logged("is recursively anchored to itself, please fix this"));
    auto self = make(p, "self", Rect(0, 0, 10, 10));
    g_logger.clearHistory();
    self->addAnchor(Fw::AnchorLeft, "self", Fw::AnchorRight);
    EXPECT_TRUE(logged("Child 'self' of parent widget 'p' is recursively anchored to itself"));
}

TEST_F(AnchorLayout, CyclesDeeperInTheChainEndTheResolutionToo)
{
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    auto a = make(p, "a", Rect(0, 0, 10, 10));
    auto b = make(p, "b", Rect(0, 0, 10, 10));
    auto c = make(p, "c", Rect(0, 0, 10, 10));
    p->getLayout()->disableUpdates();
    a->addAnchor(Fw::AnchorLeft, "b", Fw::AnchorRight);
    b->addAnchor(Fw::AnchorLeft, "c", Fw::AnchorRight);
    c->addAnchor(Fw::AnchorLeft, "b", Fw::AnchorRight);
    p->getLayout()->enableUpdates();
    for (int pass = 1; pass <= 3; ++pass) {
        g_logger.clearHistory();
        p->getLayout()->update();
        // The first anchored child starts the chain, so the same widget is named every run.
        EXPECT_EQ(loggedCount("recursively anchored"), 1) << "pass " << pass;
        EXPECT_TRUE(logged("Child 'b' of parent widget 'p' is recursively anchored to itself, please fix this"));
    }
    EXPECT_EQ(a->getX(), b->getRect().x2) << "the rest of the chain is still placed";
}

TEST_F(AnchorLayout, ALongChainOfPrevAnchorsResolves)
{
    // Anchored from the last child backwards, so the first group visited needs the whole
    // chain below it: 10,000 levels deep.
    constexpr int kCount = 10000;
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    auto layout = std::make_shared<UIAnchorLayout>(p);
    p->setLayout(layout);
    layout->disableUpdates();
    for (int i = 0; i < kCount; ++i) {
        auto w = std::make_shared<UIWidget>();
        p->addChild(w);
        w->resize(10, 2);
    }
    for (int i = kCount; i >= 1; --i) {
        const UIWidgetPtr w = p->getChildByIndex(i);
        if (i == 1)
            w->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
        else
            w->addAnchor(Fw::AnchorTop, "prev", Fw::AnchorBottom);
    }
    layout->enableUpdates();
    layout->update();
    EXPECT_EQ(p->getLastChild()->getY(), kCount - 1) << "each top on the bottom row of the one before";
    EXPECT_FALSE(logged("recursively anchored"));
    p->destroy();
    poll();
}

TEST_F(AnchorLayout, ScrolledParentsAndRepeatedAnchors)
{
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    auto c = make(p, "c", Rect(0, 0, 10, 10));
    c->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    c->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
    p->setVirtualOffset(Point(0, 30));
    EXPECT_EQ(c->getRect(), Rect(0, -30, 10, 10)) << "moved up by the scroll offset";

    poll();
    run("passes = 0 p.onLayoutUpdate = function() passes = passes + 1 end");
    c->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    c->removeAnchor(Fw::AnchorBottom); // no anchor on that edge: nothing changes
    poll();
    EXPECT_EQ(eval<int>("passes"), 0) << "the same anchor again runs no pass";
    c->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorBottom);
    EXPECT_EQ(eval<int>("passes"), 1);
}

TEST_F(AnchorLayout, StyleAttributes)
{
    auto p = make(root, "p", Rect(0, 0, 200, 100));
    auto c = make(p, "c", Rect(0, 0, 50, 20));
    const auto apply = [&](const UIWidgetPtr& w, const std::string& body) {
        w->applyStyle(LUMLDocument::parseString("S\n" + body)->children().front());
    };
    apply(c, "  anchors.top: parent.top\n  anchors.Right: parent.RIGHT\n");
    EXPECT_EQ(c->getRect(), Rect(150, 0, 50, 20)) << "edge names ignore case";
    apply(c, "  anchors.right: none\n  anchors.centerIn: parent\n");
    EXPECT_EQ(c->getRect(), Rect(75, 40, 50, 20));
    auto filled = make(p, "filled", Rect(0, 0, 5, 5));
    apply(filled, "  anchors.fill: parent\n");
    EXPECT_EQ(filled->getRect(), Rect(0, 0, 200, 100));

    struct Case
    {
        std::string attribute;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"anchors.left: parent", "invalid anchor description"},
        {"anchors.left: parent.left.x", "invalid anchor description"},
        {"anchors.middle: parent.left", "invalid anchor edge"},
        {"anchors.left: parent.middle", "invalid anchor target edge"},
    };
    for (const Case& k : cases) {
        auto w = make(p, "w", Rect(0, 0, 10, 10));
        g_logger.clearHistory();
        apply(w, "  anchors.top: parent.bottom\n  " + k.attribute + "\n  anchors.bottom: parent.bottom\n");
        EXPECT_TRUE(logged("failed to apply style to widget 'w'")) << k.attribute;
        EXPECT_TRUE(logged(k.error)) << k.attribute;
        EXPECT_EQ(w->getAnchors(), (std::vector<uint8_t>{Fw::AnchorTop, Fw::AnchorBottom}))
            << "only the bad key is skipped";
        w->destroy();
    }

    auto loose = make(nullptr, "loose");
    apply(loose, "  anchors.top: parent.top\n");
    EXPECT_TRUE(logged("cannot create anchor, there is no parent widget!"));
    auto styled = make(nullptr, "styled");
    apply(styled, "  id: styled\n");
    g_logger.clearHistory();
    apply(styled, "  anchors.top: parent.top\n");
    EXPECT_FALSE(logged("cannot create anchor")) << "only the first style application refuses it";

    auto boxed = make(root, "boxed");
    apply(boxed, "  layout: verticalBox\n");
    auto inside = make(boxed, "inside");
    apply(inside, "  anchors.top: parent.top\n");
    EXPECT_TRUE(logged("cannot create anchor, the parent widget doesn't use anchor layout!"));
}

TEST_F(AnchorLayout, UpdatesCoalesceAndNeverNest)
{
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    make(p, "kid"); // the first child brings the anchor layout
    poll();
    run(R"(passes = 0 nested = false inside = false
p.onLayoutUpdate = function(self)
  if inside then nested = true end
  inside = true
  passes = passes + 1
  if passes == 1 then self:getLayout():update() end
  inside = false
end)");
    const UILayoutPtr layout = p->getLayout();
    layout->updateLater();
    layout->updateLater();
    poll();
    EXPECT_EQ(eval<int>("passes"), 2) << "two requests, one pass, and the one asked inside it after it";
    EXPECT_FALSE(eval<bool>("nested"));

    run("p.onLayoutUpdate = nil passes = 0");
    layout->disableUpdates();
    layout->update();
    layout->enableUpdates();
    layout->enableUpdates();
    EXPECT_FALSE(layout->isUpdateDisabled());
    EXPECT_EQ(eval<int>("passes"), 0);
    EXPECT_THROW(p->setLayout(nullptr), stdext::exception);
}

} // namespace
