// The anchor layout and the layout update protocol: placement by edges and centres, hooked
// siblings resolved first, disabled anchors, cycles, and one deferred pass per poll.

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
    EXPECT_EQ(c->getAnchors(), (std::vector<uint8_t>{ Fw::AnchorLeft, Fw::AnchorTop }));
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
