// The widget tree: adding, inserting, moving and removing children, identity and lookups,
// script fields named after children, locking and destruction.

#include <map>
#include <sstream>

#include "uitestenv.h"
#include "util/stats.h"

namespace {

using Ids = std::vector<std::string>;

// A null entry becomes "nil" instead of crashing, so a bad list shows up as a readable mismatch.
Ids idsOf(const UIWidgetList& list)
{
    Ids ids;
    for (const auto& w : list)
        ids.push_back(w ? w->getId() : "nil");
    return ids;
}

// The tests act on small trees under root, then compare the order of ids, the positions and the
// lookups with what the step should leave. Positions count from 1, and a negative one counts from
// the end. Misuse is expected to log and to leave the tree as it was, so those tests check both
// the message and the structure.
class WidgetTree : public UITest
{};

TEST_F(WidgetTree, DefaultIdsCountEveryWidgetOfTheProcess)
{
    // Made directly, because the make helper would give them ids of its own. No other widget may
    // be created between these two lines, or the second number would not be the first plus one.
    auto a = std::make_shared<UIWidget>();
    auto b = std::make_shared<UIWidget>();
    const int na = std::stoi(a->getId().substr(6));
    EXPECT_EQ(a->getId().substr(0, 6), "widget");
    EXPECT_EQ(b->getId(), "widget" + std::to_string(na + 1));
    EXPECT_EQ(a->getSource(), ":0") << "made without Lua code running";
}

// The statistics' widget census counts a widget once when it is made and once when it goes.
TEST_F(WidgetTree, EachWidgetCountsOnceInTheCensus)
{
    // The counters belong to the whole process and already include other widgets, so only the
    // differences are compared.
    const int32_t created = g_stats.widgetsCreated.load();
    const int32_t destroyed = g_stats.widgetsDestroyed.load();
    {
        auto w = std::make_shared<UIWidget>();
        EXPECT_EQ(g_stats.widgetsCreated.load() - created, 1);
        EXPECT_EQ(g_stats.widgetsDestroyed.load() - destroyed, 0);
    }
    // The scope's end dropped the last owner. The widget is counted as gone although destroy was
    // never called on it.
    EXPECT_EQ(g_stats.widgetsDestroyed.load() - destroyed, 1);
}

// A change of the disabled state reaches every descendant, however many children each has.
TEST_F(WidgetTree, DisablingReachesEveryDescendant)
{
    for (const int count : {0, 1, 4, 5, 9}) {
        SCOPED_TRACE(count);
        auto p = make(root, "p");
        std::vector<UIWidgetPtr> all;
        for (int i = 0; i < count; ++i) {
            // Each child gets one child of its own, so a count of 9 means 18 descendants on two
            // levels, and 0 covers a parent with nothing below it.
            auto kid = make(p, "k" + std::to_string(i));
            all.push_back(kid);
            all.push_back(make(kid, "g" + std::to_string(i)));
        }
        p->setEnabled(false);
        EXPECT_TRUE(p->isDisabled());
        for (const auto& w : all)
            EXPECT_TRUE(w->isDisabled()) << w->getId();
        p->setEnabled(true);
        for (const auto& w : all)
            EXPECT_FALSE(w->isDisabled()) << w->getId();
        p->destroy();
    }
}

// Disabled, hidden and active come down from every ancestor: to a subtree built apart and then
// added under a disabled, hidden parent, to a widget added deep below it, and along the chain
// of focused children up to the root, each change reaching the bottom.
TEST_F(WidgetTree, InheritedStatesComeFromEveryAncestorWhereverAWidgetJoins)
{
    auto p = make(root, "p");
    auto d = make(nullptr, "d");
    auto e = make(d, "e");
    p->setEnabled(false);
    p->hide();
    // d is not in the tree yet, so p's states can't reach its child.
    EXPECT_FALSE(e->isDisabled());
    p->addChild(d);
    // f joins two levels below p, after p was disabled and hidden. It has to pick up both states
    // from its ancestors, as no change of p will announce them.
    auto f = make(e, "f");
    for (const auto& w : {d, e, f}) {
        EXPECT_TRUE(w->isDisabled()) << w->getId();
        EXPECT_TRUE(w->isHidden()) << w->getId();
    }
    p->setEnabled(true);
    p->show();
    for (const auto& w : {d, e, f}) {
        EXPECT_FALSE(w->isDisabled()) << w->getId();
        EXPECT_FALSE(w->isHidden()) << w->getId();
    }

    // A widget is active only while every link from the root down to it is the focused child, so
    // the chain is built one link at a time.
    root->focusChild(p, Fw::OtherFocusReason);
    p->focusChild(d, Fw::OtherFocusReason);
    d->focusChild(e, Fw::OtherFocusReason);
    e->focusChild(f, Fw::OtherFocusReason);
    EXPECT_TRUE(f->isActive());
    // Disabling the middle of the chain deactivates what lies below it but not p above. Enabling d
    // again is enough to bring f back, with no new focusChild call.
    d->setEnabled(false);
    EXPECT_FALSE(f->isActive());
    EXPECT_TRUE(p->isActive());
    d->setEnabled(true);
    EXPECT_TRUE(f->isActive());
    auto other = make(p, "other");
    // This breaks the chain at d. Neither e nor f is touched directly, yet both must stop being
    // active.
    p->focusChild(other, Fw::OtherFocusReason);
    EXPECT_FALSE(e->isActive());
    EXPECT_FALSE(f->isActive());
    p->destroy();
}

TEST_F(WidgetTree, AddChildMovesAWidgetFromItsOldParentAndRenumbersBoth)
{
    auto p1 = make(root, "p1");
    auto p2 = make(root, "p2");
    auto a = make(p1, "a");
    auto b = make(p1, "b");
    auto c = make(p1, "c");
    // b is still p1's child here: addChild has to take it out of the old parent first. That closes
    // the gap in p1, so c moves from position 3 to 2, and b is no longer found there by id.
    p2->addChild(b);
    EXPECT_EQ(idsOf(p1->getChildren()), (Ids{"a", "c"}));
    EXPECT_EQ(c->getParent()->getChildIndex(c), 2);
    EXPECT_EQ(b->getParent(), p2);
    EXPECT_EQ(p2->getChildIndex(b), 1);
    EXPECT_EQ(p1->getChildById("b"), nullptr);
}

TEST_F(WidgetTree, InsertChildPositions)
{
    struct Case
    {
        int index;
        Ids expected;
    };
    // With three children, 1 puts x in front, while 0 appends it. Negative positions count from
    // the end as it is before the insertion: -1 is c's place, so x lands between b and c.
    // Positions out of range are limited to the nearest end, 9 to the back and -9 to the front.
    const std::vector<Case> cases = {
        {1, {"x", "a", "b", "c"}},  {2, {"a", "x", "b", "c"}}, {0, {"a", "b", "c", "x"}},
        {-1, {"a", "b", "x", "c"}}, {9, {"a", "b", "c", "x"}}, {-9, {"x", "a", "b", "c"}},
    };
    for (const Case& c : cases) {
        auto p = make(root, "p");
        make(p, "a");
        make(p, "b");
        make(p, "c");
        auto x = make(nullptr, "x");
        p->insertChild(c.index, x);
        EXPECT_EQ(idsOf(p->getChildren()), c.expected) << "index " << c.index;
        // Position and lookup must be inverses for every child, which shows that the insertion
        // renumbered those behind x.
        for (int i = 1; i <= p->getChildCount(); ++i)
            EXPECT_EQ(p->getChildIndex(p->getChildByIndex(i)), i);
        p->destroy();
    }
}

// Positions past 32,767 children (a long generated list) stay right, and so do the first
// and last states that follow them.
TEST_F(WidgetTree, ChildPositionsHoldBeyondSixteenBits)
{
    constexpr int kCount = 33000;
    auto p = make(root, "p");
    for (int i = 0; i < kCount; ++i)
        p->addChild(std::make_shared<UIWidget>());
    const UIWidgetPtr last = p->getChildByIndex(-1);
    EXPECT_EQ(p->getChildIndex(last), kCount);
    EXPECT_TRUE(last->hasState(Fw::LastState));
    // Inserting at the front shifts every other child by one, so the last goes from 33000 to
    // 33001, both too large for a signed 16-bit number.
    p->insertChild(1, std::make_shared<UIWidget>());
    EXPECT_EQ(p->getChildIndex(last), kCount + 1);
    EXPECT_EQ(p->getChildByIndex(kCount + 1), last);
    p->destroy();
}

TEST_F(WidgetTree, MisuseIsRefusedAndTheTreeStaysIntact)
{
    auto p = make(root, "p");
    auto a = make(p, "a");
    auto dead = make(nullptr, "dead");
    dead->destroy();

    // Each of these eight calls must be refused without a partial effect, since all of them act on
    // the same small tree, which is checked once at the end. A call that removed a child from its
    // parent before checking the new one would show there.
    p->addChild(nullptr);
    p->insertChild(1, dead);
    p->addChild(dead);
    p->addChild(a);
    a->addChild(p);       // an ancestor into its descendant
    a->insertChild(1, a); // itself
    // setParent is another way to the same cycle, p below its own child, and must be refused like
    // addChild.
    p->setParent(a);
    p->removeChild(dead);

    EXPECT_EQ(idsOf(p->getChildren()), (Ids{"a"}));
    EXPECT_EQ(p->getParent(), root);
    EXPECT_FALSE(a->hasChildren());
    EXPECT_TRUE(logged("attempt to add a null child into a UIWidget"));
    EXPECT_TRUE(logged("attempt to add a destroyed child into a UIWidget"));
    EXPECT_TRUE(logged("attempt to insert a destroyed child into a UIWidget"));
    EXPECT_TRUE(logged("attempt to add a child again into a UIWidget"));
    EXPECT_TRUE(logged("attempt to remove an unknown child from a UIWidget"));
}

TEST_F(WidgetTree, ReorderTakesOnlyAPermutation)
{
    auto p = make(root, "p");
    auto a = make(p, "a");
    auto b = make(p, "b");
    auto stranger = make(root, "s");
    // The three refused lists each break one rule: the right length with a widget from another
    // parent, too few children, and the right length with one child given twice. Comparing lengths
    // alone would let the first and third through.
    p->reorderChildren({a, stranger});
    p->reorderChildren({a});
    p->reorderChildren({a, a});
    EXPECT_EQ(loggedCount("Invalid parameter for reorderChildren"), 3);
    EXPECT_EQ(idsOf(p->getChildren()), (Ids{"a", "b"}));
    p->reorderChildren({b, a});
    EXPECT_EQ(idsOf(p->getChildren()), (Ids{"b", "a"}));
    EXPECT_EQ(p->getChildIndex(a), 2);
}

TEST_F(WidgetTree, NeighboursOfANonChildAreNil)
{
    auto p = make(root, "p");
    auto a = make(p, "a");
    auto b = make(p, "b");
    auto q = make(root, "q");
    // far1 is at position 1 in q. If p used that position without checking the parent,
    // getChildAfter would return p's second child b for a widget that is not its own.
    auto far = make(q, "far1");
    make(q, "far2");
    make(q, "far3");
    EXPECT_EQ(p->getChildAfter(a), b);
    EXPECT_EQ(p->getChildBefore(b), a);
    EXPECT_EQ(p->getChildAfter(b), nullptr);
    EXPECT_EQ(p->getChildBefore(far), nullptr);
    EXPECT_EQ(p->getChildAfter(far), nullptr);
    // Positions start at 1, so 0 finds nothing here, although insertChild takes 0 as a request to
    // append.
    EXPECT_EQ(p->getChildByIndex(0), nullptr);
    EXPECT_EQ(p->getChildByIndex(-1), b);
    EXPECT_EQ(a->getNextWidget(), b);
    EXPECT_EQ(a->getPrevWidget(), nullptr);
}

TEST_F(WidgetTree, ScriptFieldsAndIdEntriesFollowOnlyTheChildTheyName)
{
    auto p = make(root, "p");
    // Defined before any child exists, so that the name onClick is already taken by a function
    // when a child of that id arrives.
    run("function p.onClick() end");
    auto a = make(p, "a");
    EXPECT_TRUE(eval<bool>("p.a == a"));
    auto twin = make(p, "twin");
    // Two children now share the id a. The lookup by id and the script field settle this
    // differently: the lookup goes to the child named last, the field stays with the one that had
    // it first.
    twin->setId("a");
    EXPECT_EQ(p->getChildById("a"), twin) << "the one given the id last";
    EXPECT_TRUE(eval<bool>("p.a == a")) << "the field keeps the first child";

    // Removing twin must clear only what points to twin. The lookup falls back to a, and the
    // field, which names a, must not be wiped merely because the ids are equal.
    p->removeChild(twin);
    EXPECT_EQ(p->getChildById("a"), a) << "the duplicate stays findable";
    EXPECT_TRUE(eval<bool>("p.a == a")) << "the field names the other child and stays";

    twin->setId("onClick");
    // The field p.onClick is left alone because it holds the handler, but the lookup by id is
    // independent of it and still finds twin.
    p->addChild(twin);
    EXPECT_TRUE(eval<bool>("type(p.onClick) == 'function'")) << "a handler is never overwritten";
    EXPECT_EQ(p->getChildById("onClick"), twin);

    // A rename moves the field along: p.a is cleared and p.b set.
    a->setId("b");
    EXPECT_TRUE(eval<bool>("p.a == nil and p.b == a"));
    EXPECT_EQ(p->getChildById("b"), a);
    p->destroyChildren();
    EXPECT_TRUE(eval<bool>("p.b == nil and type(p.onClick) == 'function'"));
}

TEST_F(WidgetTree, DestroyRaisesOnDestroyChildrenFirstAndOnlyOnce)
{
    auto p = make(root, "p");
    auto a = make(p, "a");
    make(a, "a1");
    make(p, "b");
    run("trail = {} for _, w in ipairs({p, a, a1, b}) do w.onDestroy = function(self) trail[#trail + 1] = self:getId() end end");
    p->destroy();
    // Children finish before their parent and siblings go front to back: a1 before a, then b, and
    // p last.
    EXPECT_EQ(eval<std::string>("table.concat(trail, ' ')"), "a1 a b p");
    EXPECT_FALSE(root->hasChild(p));
    EXPECT_TRUE(a->isDestroyed());
    EXPECT_FALSE(a->hasChildren());

    // The second call only logs. Running the handlers again would add a second round of ids to the
    // trail.
    p->destroy();
    EXPECT_EQ(loggedCount("two times"), 1);
    EXPECT_EQ(eval<std::string>("table.concat(trail, ' ')"), "a1 a b p") << "nothing runs again";
}

TEST_F(WidgetTree, LockingEnablesOnlyTheTopLock)
{
    auto p = make(root, "p");
    auto a = make(p, "a");
    auto b = make(p, "b");
    auto c = make(p, "c");
    p->lockChild(a);
    p->lockChild(b);
    // The locks form a stack. With b's lock gone, a's is on top again, so a is enabled and focused
    // while b and c are disabled. Only when the last lock is released are all of them enabled.
    p->unlockChild(b);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(c->isEnabled());
    EXPECT_EQ(p->getFocusedChild(), a);
    p->unlockChild(a);
    EXPECT_TRUE(b->isEnabled() && c->isEnabled());
}

TEST_F(WidgetTree, RemovingTheFocusedChildFocusesThePreviousOneUnderAPolicy)
{
    auto p = make(root, "p");
    auto a = make(p, "a");
    auto b = make(p, "b");
    auto c = make(p, "c");
    p->focusChild(b, Fw::OtherFocusReason);
    // The children were a, b, c. With b gone, c moves up to position 2, the place b had, and
    // receives the focus.
    p->removeChild(b);
    EXPECT_EQ(p->getFocusedChild(), c) << "rotating backwards from the removed one's place";

    p->setAutoFocusPolicy(Fw::AutoFocusNone);
    // a is still there and could take the focus, but without a policy nobody does.
    p->removeChild(c);
    EXPECT_EQ(p->getFocusedChild(), nullptr);
}

TEST_F(WidgetTree, LookupsByStateAndStyleAndRecursively)
{
    auto p = make(root, "p");
    auto a = make(p, "a");
    auto a1 = make(a, "a1");
    auto b = make(p, "b");
    // The states are set in an order unlike any of the expected results, so those come from the
    // tree and not from the order of the changes.
    b->setOn(true);
    a1->setOn(true);
    a->setOn(true);
    EXPECT_EQ(p->getChildByState(Fw::OnState), b) << "topmost first";
    // The search by state goes through the children back to front, b before a's branch, and the
    // plain one below goes front to back. Both list a widget's descendants before the widget
    // itself, so a1 precedes a each time.
    EXPECT_EQ(idsOf(p->recursiveGetChildrenByState(Fw::OnState)), (Ids{"b", "a1", "a"}));
    EXPECT_EQ(idsOf(p->recursiveGetChildren()), (Ids{"a1", "a", "b"}));
    EXPECT_EQ(p->recursiveGetChildById("a1"), a1);
    // The search climbs from a1 through its ancestors: nothing in a matches, and b is found among
    // the children of p.
    EXPECT_EQ(a1->backwardsGetWidgetById("b"), b);
    EXPECT_EQ(a1->getRootParent(), root);
}

// The children-by-id entries through renames, duplicate ids, insertions, removals and moves
// between parents. Each case is a script of steps on the widgets it names (made on first use,
// detached): "add p a x" adds a under p with the id x, "ins p 1 a x" inserts it at 1, "id a y"
// renames a, "rm p a" removes a from p, "to q a" adds a to q, "clear p" destroys p's children.
// Then "p x=a" expects p's child of id x to be a, "p x=-" no child of that id.
TEST_F(WidgetTree, ChildIdsFollowRenamesDuplicatesAndMoves)
{
    struct Case
    {
        const char* steps;
        const char* expected;
    };
    // Among children that share an id, the one that received it last is found, wherever it stands:
    // "ins p 1 b x" puts b in front of a, and x still gives b. When that child leaves or is
    // renamed, the lookup must fall back to another holder, so in "add p a x; add p b y; id b x;
    // id b y" x goes to b and then returns to a. The cases with q check that a move clears the old
    // parent's entry and that a rename made under q does not reach p.
    const std::vector<Case> cases = {
        {"add p a widgetA; id a row1", "p row1=a p widgetA=-"},
        {"add p a x; add p b x", "p x=b"},
        {"add p a x; add p b x; rm p b", "p x=a"},
        {"add p a x; add p b x; rm p b; rm p a", "p x=-"},
        {"add p a x; add p b x; rm p a", "p x=b"},
        {"add p a x; add p b x; rm p a; rm p b", "p x=-"},
        {"add p a x; add p b x; add p c x; rm p c", "p x=b"},
        {"add p a x; add p b x; add p c x; id c z; rm p b", "p x=a p z=c"},
        {"add p a x; add p b x; id b y; id a y", "p x=- p y=a"},
        {"add p a x; add p b x; id b y; id a y; rm p a", "p y=b p x=-"},
        {"add p a x; add p b y; id b x; id b y", "p x=a p y=b"},
        {"add p a x; id a x; add p b x; rm p b; rm p a", "p x=-"},
        {"add p a x; ins p 1 b x", "p x=b"},
        {"add p a x; ins p 1 b x; rm p b", "p x=a"},
        {"add p a x; add p b x; ins p 1 c x; rm p c", "p x=b"},
        {"add p a x; add p b x; to q b", "p x=a q x=b"},
        {"add p a x; add p b x; to q b; to q a", "p x=- q x=a"},
        {"add p a x; to q a; id a y; to p a", "p y=a p x=- q y=- q x=-"},
        {"add p a x; add p b y; clear p; add p c x", "p x=c p y=-"},
        {"add p a x; add p b x; clear p", "p x=-"},
    };
    for (const Case& c : cases) {
        std::map<std::string, UIWidgetPtr> widgets;
        const auto named = [&](const std::string& name) {
            // The reference is to the map's own slot, so a widget made here is kept there, and a
            // name means the same widget for the whole case.
            UIWidgetPtr& w = widgets[name];
            if (!w)
                w = std::make_shared<UIWidget>();
            return w;
        };
        // Attached without ids of their own: the names p and q exist only in the map.
        root->addChild(named("p"));
        root->addChild(named("q"));
        std::stringstream steps(c.steps);
        std::string step;
        while (std::getline(steps, step, ';')) {
            std::istringstream in(step);
            // Steps have fewer words than there are variables, and the unused ones stay empty. The
            // space left after each ';' is skipped by the extraction.
            std::string op, a, b, d, e;
            in >> op >> a >> b >> d >> e;
            if (op == "add") {
                // The id is set before the child joins, so this step tests an arrival under a
                // given id, while the "id" step tests renaming a child in place.
                named(b)->setId(d);
                named(a)->addChild(named(b));
            } else if (op == "ins") {
                // The position comes second in this step, so the widget and its id are one word
                // further on than in "add".
                named(d)->setId(e);
                named(a)->insertChild(std::stoi(b), named(d));
            } else if (op == "id")
                named(a)->setId(b);
            else if (op == "rm")
                named(a)->removeChild(named(b));
            else if (op == "to")
                named(a)->addChild(named(b));
            else if (op == "clear")
                named(a)->destroyChildren();
            else
                FAIL() << "unknown step " << step;
        }
        std::istringstream expectations(c.expected);
        std::string parent, lookup;
        // Expectations are read in pairs: from "p row1=a p widgetA=-" come "p" with "row1=a", then
        // "p" with "widgetA=-".
        while (expectations >> parent >> lookup) {
            const size_t eq = lookup.find('=');
            const std::string id = lookup.substr(0, eq), who = lookup.substr(eq + 1);
            const UIWidgetPtr found = named(parent)->getChildById(id);
            EXPECT_EQ(found, who == "-" ? nullptr : named(who)) << c.steps << ": " << parent << " " << lookup;
        }
        // The map is sorted by name, so a, b and c are destroyed before p and q and not through
        // them. Widgets already destroyed by a "clear" step get a second call, which is only
        // logged.
        for (auto& [name, w] : widgets)
            w->destroy();
    }
}

// A long list renamed and thinned: every row is found under its new id only, the removed rows
// under none, and the script fields follow; a row that leaves the list leaves its parent.
TEST_F(WidgetTree, ChildIdsOfALongList)
{
    constexpr int kRows = 300;
    auto p = make(root, "p");
    std::vector<UIWidgetPtr> rows;
    for (int i = 0; i < kRows; ++i) {
        rows.push_back(std::make_shared<UIWidget>());
        p->addChild(rows.back());
        // Unlike the "add" step above, the row is named once it is already a child, so its default
        // id has to be replaced in the parent's entries; the next loop renames it again.
        rows.back()->setId("row" + std::to_string(i));
    }
    for (int i = 0; i < kRows; ++i)
        rows[size_t(i)]->setId("item" + std::to_string(i));
    for (int i = 0; i < kRows; i += 2)
        p->removeChild(rows[size_t(i)]);
    for (int i = 0; i < kRows; ++i) {
        const std::string item = "item" + std::to_string(i);
        EXPECT_EQ(p->getChildById("row" + std::to_string(i)), nullptr) << i;
        // The loop above removed the even rows, so only odd numbers may be found, and none under
        // the old "row" ids.
        EXPECT_EQ(p->getChildById(item), i % 2 ? rows[size_t(i)] : nullptr) << i;
        EXPECT_EQ(eval<bool>("p." + item + " ~= nil"), i % 2 == 1) << i;
    }
    // 150 of the 300 rows are left, and the last of them has moved from position 300 to 150.
    EXPECT_EQ(p->getChildIndex(rows[kRows - 1]), kRows / 2);
    for (int i = 0; i < kRows; i += 2) {
        EXPECT_EQ(rows[size_t(i)]->getParent(), nullptr) << i;
        EXPECT_EQ(rows[size_t(i)]->getChildIndex(nullptr), -1) << i;
    }
    // Emptied through its parent, from the end and all at once: no row keeps the parent.
    for (int i = 0; i < 10; ++i)
        p->getLastChild()->destroy();
    // Ten of the 150 remaining rows have just been destroyed one by one from the end; this takes
    // the other 140.
    p->destroyChildren();
    EXPECT_FALSE(p->hasChildren());
    // A row must leave its parent exactly once. If both its own destruction and the parent's
    // clearing removed it, the second attempt would be logged.
    EXPECT_FALSE(logged("attempt to remove an unknown child from a UIWidget"));
    // The vector still holds all 300 rows, so those removed and those destroyed can both be
    // checked here after the parent let them go.
    for (const UIWidgetPtr& row : rows) {
        EXPECT_EQ(row->getParent(), nullptr);
        EXPECT_EQ(row->getChildIndex(nullptr), -1);
    }
    // Row 1 is odd and far from the end, so it stayed in p until destroyChildren, which has to
    // destroy the children and not just detach them.
    EXPECT_TRUE(rows[1]->isDestroyed());
}

} // namespace
