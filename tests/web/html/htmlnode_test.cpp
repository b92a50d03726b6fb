#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "htmlids.h"
#include "ui/uiwidget.h"
#include "util/exception.h"
#include "util/string.h"
#include "web/html/htmlparser.h"

namespace {

std::vector<std::string> childIds(const HtmlNode& node) { return ids(node.getChildren()); }

// Sibling links follow the child order, every child's parent is the holder.
void expectLinked(const HtmlNode& parent)
{
    const auto& children = parent.getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i]->getParent().get(), &parent);
        EXPECT_EQ(children[i]->getPrevSibling(), i > 0 ? children[i - 1] : nullptr);
        EXPECT_EQ(children[i]->getNextSibling(), i + 1 < children.size() ? children[i + 1] : nullptr);
    }
}

TEST(HtmlNode, AttributeLookups)
{
    const HtmlNodePtr node = parseHtml("<a id=x empty>")->getChildren()[0];
    node->setAttribute("data-\xC9", "1");
    EXPECT_EQ(node->getAttribute("ID"), "x");
    EXPECT_EQ(node->getAttribute("data-\xC9"), "1");
    EXPECT_EQ(node->getAttribute("data-\xE9"), "");
    EXPECT_EQ(node->getAttribute("missing"), "");
    EXPECT_FALSE(node->hasAttribute("missing"));
    EXPECT_TRUE(node->hasAttribute("EMPTY"));
    node->setAttribute("Title", "t");
    EXPECT_EQ(node->getAttribute("title"), "t");
    EXPECT_TRUE(node->removeAttribute("TITLE"));
    EXPECT_FALSE(node->removeAttribute("title"));

    const HtmlNodePtr styled = parseHtml("<b align=' Center '>")->getChildren()[0];
    std::unordered_set<std::string> consumed;
    EXPECT_EQ(takeAttribute(*styled, "align", consumed), "center");
    EXPECT_EQ(takeAttribute(*styled, "valign", consumed), "");
    EXPECT_EQ(consumed, (std::unordered_set<std::string>{"align"}));
}

TEST(HtmlNode, IndexQueries)
{
    const HtmlNodePtr doc = parseHtml("<div id=d class='Box a a'><p id=dup>1</p><p id=dup class=box>2</p></div>");
    EXPECT_EQ(doc->getElementsByTagName("DIV").size(), 1u);
    EXPECT_EQ(doc->getElementsByClassName("box").size(), 1u);
    EXPECT_EQ(doc->getElementsByClassName("Box").size(), 1u);
    EXPECT_EQ(doc->getElementsByClassName("a").size(), 2u); // listed once per class entry
    const HtmlNodePtr second = doc->getElementById("dup");
    EXPECT_EQ(second->textContent(), "2");

    // The element registered last answers for a repeated id; when it leaves, the last of
    // those still there answers, and only when none is left does the id answer nothing.
    const struct
    {
        std::vector<size_t> removals;     // places among the three, in removal order
        std::vector<std::string> answers; // text of the element found after each removal
    } cases[] = {
        {{2, 1, 0}, {"2", "1", ""}},
        {{0, 1, 2}, {"3", "3", ""}},
        {{1, 2, 0}, {"3", "1", ""}},
    };
    for (const auto& c : cases) {
        const HtmlNodePtr three = parseHtml("<p id=dup>1</p><p id=dup>2</p><p id=dup>3</p>");
        const HtmlNodeList ps = three->getElementsByTagName("p");
        ASSERT_EQ(ps.size(), 3u);
        EXPECT_EQ(three->getElementById("dup"), ps[2]);
        for (size_t i = 0; i < c.removals.size(); ++i) {
            ps[c.removals[i]]->detach();
            const HtmlNodePtr found = three->getElementById("dup");
            EXPECT_EQ(found ? found->textContent() : "", c.answers[i]) << "removal " << i;
            EXPECT_EQ(three->querySelector("#dup"), found);
        }
    }

    // A released element is skipped.
    const HtmlNodePtr other = parseHtml("<i id=g class=c><b class=c></b></i>");
    other->getChildren()[0]->removeAllChildren();
    EXPECT_EQ(ids(other->getElementsByClassName("c")), (std::vector<std::string>{"g"}));
}

// Changing "id" or "class" (by any case of the name) moves the element in the indexes and
// renews its class list: queries see the new values and no longer the old ones.
TEST(HtmlNode, IdAndClassChangesReachTheIndexes)
{
    const HtmlNodePtr doc = parseHtml("<div><p id=old class='a b'>1</p><p class=b>2</p><p id=held>3</p></div>");
    const HtmlNodePtr p = doc->getElementById("old");
    const auto texts = [&](const HtmlNodeList& nodes) {
        std::string out;
        for (const HtmlNodePtr& node : nodes)
            out += node->textContent();
        return out;
    };
    const struct
    {
        const char* name;
        const char* value; // null: removed
        std::vector<std::string> classList;
        std::vector<std::pair<std::string, std::string>> queries; // selector, texts of the matches
    } steps[] = {
        {"class", "b  c", {"b", "c"}, {{".a", ""}, {".b", "12"}, {".c", "1"}, {"p.c", "1"}}},
        {"ID", "new", {"b", "c"}, {{"#old", ""}, {"#new", "1"}, {"p#new.b", "1"}}},
        {"Class", nullptr, {}, {{".b", "2"}, {".c", ""}, {"#new", "1"}}},
        {"id", "held", {}, {{"#new", ""}, {"#held", "1"}}},
        {"id", nullptr, {}, {{"#held", "3"}, {"p", "123"}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.name) + "=" + (step.value ? step.value : "(removed)"));
        if (step.value)
            p->setAttribute(step.name, step.value);
        else
            EXPECT_TRUE(p->removeAttribute(step.name));
        EXPECT_EQ(p->classList, step.classList);
        for (const auto& [selector, expected] : step.queries) {
            EXPECT_EQ(texts(doc->querySelectorAll(selector)), expected) << selector;
            const HtmlNodePtr first = doc->querySelector(selector);
            EXPECT_EQ(first ? first->textContent() : "", expected.substr(0, 1)) << selector;
        }
    }
    EXPECT_EQ(doc->getElementById("old"), nullptr);
    EXPECT_EQ(doc->getElementById("held")->textContent(), "3");

    // A node of no tree only renews its class list.
    const HtmlNodePtr loose = HtmlNode::create(HtmlNodeType::Element, "i");
    loose->setAttribute("class", " x\ty ");
    EXPECT_EQ(loose->classList, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(loose->getElementById("x"), nullptr);
}

// Queries list their matches in document order, whether the candidates come from a walk or
// from the indexes, and for a subtree placed into a document as for a parsed one; the single
// query answers the first of them.
TEST(HtmlNode, QueriesAnswerInDocumentOrder)
{
    const std::string markup = "<section><p class=k id=k1 data-x><b class=k id=k2 data-x></b></p>"
                               "<p class=k id=k3 data-x></p></section>";
    const HtmlNodePtr parsed = parseHtml("<div id=host>" + markup + "</div>");
    const HtmlNodePtr placed = parseHtml("<div id=host></div>");
    placed->getElementById("host")->appendChild(parseHtml(markup)->getChildren()[0]);
    const std::vector<std::string> order = {"k1", "k2", "k3"};
    for (const HtmlNodePtr& doc : {parsed, placed}) {
        SCOPED_TRACE(doc == parsed ? "parsed" : "placed");
        const HtmlNodePtr host = doc->getElementById("host");
        EXPECT_EQ(ids(doc->getElementsByClassName("k")), order);
        EXPECT_EQ(ids(doc->getElementsByTagName("p")), (std::vector<std::string>{"k1", "k3"}));
        // class index, tag index, and three walks (no id, class or tag; a class list outside the
        // query's node is left for the walk too)
        for (const char* selector : {".k", "section *", "[data-x]", ":scope section > *, b"}) {
            SCOPED_TRACE(selector);
            const HtmlNodeList all = host->querySelectorAll(selector);
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(host->querySelector(selector), all.front());
        }
        EXPECT_EQ(ids(host->querySelectorAll(".k")), order);
        EXPECT_EQ(ids(host->querySelectorAll("[data-x]")), order);
        EXPECT_EQ(ids(host->querySelectorAll("section *")), order);
        EXPECT_EQ(host->querySelector("[data-x]")->getAttribute("id"), "k1");
    }
}

TEST(HtmlNode, InsertMoveAndRemove)
{
    const HtmlNodePtr doc = parseHtml("<div><i id=A></i><i id=B></i><i id=C></i></div>");
    const HtmlNodePtr div = doc->getChildren()[0];
    const HtmlNodePtr a = doc->getElementById("A"), b = doc->getElementById("B"), c = doc->getElementById("C");
    const std::vector<std::tuple<HtmlNodePtr, size_t, std::vector<std::string>>> moves = {
        {a, 3, {"B", "C", "A"}}, // appending A
        {a, 0, {"A", "B", "C"}},
        {a, 2, {"B", "C", "A"}}, // positions count after the removal
        {c, 0, {"C", "B", "A"}},
    };
    for (const auto& [node, position, expected] : moves) {
        div->insertChildAt(node, position);
        EXPECT_EQ(childIds(*div), expected);
        expectLinked(*div);
    }
    const HtmlNodePtr x = HtmlNode::create(HtmlNodeType::Element, "x");
    div->insertChild(x, 99);
    EXPECT_EQ(div->getChildren().back(), x);
    div->removeChild(b);
    expectLinked(*div);
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(b->getPrevSibling(), nullptr);
    EXPECT_EQ(b->indexInParent(), -1);
    div->removeChild(b); // no longer a child: nothing happens
    EXPECT_EQ(div->getChildren().size(), 3u);
}

// Edits of a child list with nothing read between them: children leaving from the front, new
// ones placed at the front, in the middle and at the end, existing ones moved or taken out in
// the middle. "-k" removes child k, "+k@p" places a new child k at p (at the end without "@"),
// "~k@p" moves child k to p, "clear" removes all.
TEST(HtmlNode, EditsAfterChildrenLeftFromTheFront)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-0", "-1", "+x", "+y@0", "+z@2", "-3"}, "y 2 z 4 5 x"},
        {{"-0", "-1", "-2", "-3", "-4", "-5", "+a"}, "a"},
        {{"-0", "-1", "-2", "-3", "-4"}, "5"},
        {{"-0", "-1", "-2", "~4@0"}, "4 3 5"},
        {{"-0", "~0@0", "-1", "~5@1"}, "0 5 2 3 4"},
        {{"-0", "+a@0", "+b@0", "-b", "-a"}, "1 2 3 4 5"},
        {{"-0", "-5", "-1", "+a@4", "-2"}, "3 4 a"},
        {{"-0", "-1", "clear", "+a"}, "a"},
    };
    for (const auto& [ops, expected] : cases) {
        SCOPED_TRACE(stdext::join(ops, " "));
        const HtmlNodePtr doc = parseHtml("<ul><i id=0></i><i id=1></i><i id=2></i><i id=3></i><i id=4></i>"
                                          "<i id=5></i></ul>");
        const HtmlNodePtr ul = doc->getChildren()[0];
        std::map<std::string, HtmlNodePtr> nodes;
        for (const HtmlNodePtr& child : ul->getChildren())
            nodes[child->getAttribute("id")] = child;
        for (const std::string& op : ops) {
            if (op == "clear") {
                ul->removeAllChildren();
                continue;
            }
            const size_t at = op.find('@');
            const std::string id = op.substr(1, at == std::string::npos ? std::string::npos : at - 1);
            if (op[0] == '-') {
                ul->removeChild(nodes.at(id));
                continue;
            }
            HtmlNodePtr& node = nodes[id];
            if (!node) {
                node = HtmlNode::create(HtmlNodeType::Element, "i");
                node->setAttribute("id", id);
            }
            if (at == std::string::npos)
                ul->appendChild(node);
            else
                ul->insertChildAt(node, std::stoul(op.substr(at + 1)));
        }
        EXPECT_EQ(stdext::join(childIds(*ul), " "), expected);
        expectLinked(*ul);
        std::string markup;
        const HtmlNodeSpan children = ul->getChildren();
        for (size_t i = 0; i < children.size(); ++i) {
            EXPECT_EQ(children[i]->indexInParent(), int64_t(i));
            EXPECT_EQ(children[i]->getElementIndex(), int(i + 1));
            markup += "<i id=\"" + children[i]->getAttribute("id") + "\" />";
        }
        EXPECT_EQ(ul->innerHtml(), markup);
        EXPECT_EQ(ul->clone(true)->innerHtml(), markup);
        for (const auto& [id, node] : nodes)
            if (!node->getParent()) {
                EXPECT_EQ(node->getPrevSibling(), nullptr) << id;
                EXPECT_EQ(node->getNextSibling(), nullptr) << id;
                EXPECT_EQ(doc->getElementById(id), nullptr) << id;
            } else {
                EXPECT_EQ(doc->getElementById(id), node) << id;
            }
    }
    // A tree released while the slots of children that left from the front of its lists (its
    // top's and a child's) are still there: the nodes somebody holds lose their links, the
    // others go with it.
    HtmlNodePtr ul =
        parseHtml("<ul><i id=0></i><i id=1><b></b><b></b><b></b></i><i id=2></i><i id=3></i></ul>")->getChildren()[0];
    HtmlNode& item = *ul->getChildren()[1];
    const HtmlNodePtr last = ul->getChildren()[3];
    const HtmlNodePtr bold = item.getChildren()[2];
    ul->removeChild(ul->getChildren()[0]);
    item.removeChild(item.getChildren()[0]);
    ul.reset();
    EXPECT_EQ(last->getParent(), nullptr);
    EXPECT_EQ(last->getPrevSibling(), nullptr);
    EXPECT_EQ(bold->getParent(), nullptr);
    EXPECT_EQ(bold->getPrevSibling(), nullptr);
}

// The children of one list moved one by one under another: in order, each appended (as a
// file without an html element and setInnerHtml move them), the last first put in front, the
// first first put in front, and from both ends in turn; with the list read between the moves
// and without. Both lists stay linked, in order and indexed, every child knows its place.
TEST(HtmlNode, ChildrenMovedUnderAnotherNode)
{
    const int count = 60;
    std::string markup = "<ul>";
    std::vector<std::string> all;
    for (int i = 0; i < count; ++i) {
        all.push_back(std::to_string(i));
        markup += "<i id=" + all.back() + "></i>";
    }
    markup += "</ul><ol></ol>";
    enum class Order
    {
        FirstToLast,
        LastFirstToTheFront,
        FirstFirstToTheFront,
        BothEnds,
    };
    const auto expectPlaces = [](const HtmlNode& list) {
        expectLinked(list);
        const HtmlNodeSpan children = list.getChildren();
        for (size_t i = 0; i < children.size(); ++i) {
            EXPECT_EQ(children[i]->indexInParent(), int64_t(i));
            EXPECT_EQ(children[i]->getElementIndex(), int(i + 1));
        }
    };
    for (const bool read : {false, true})
        for (const Order order :
             {Order::FirstToLast, Order::LastFirstToTheFront, Order::FirstFirstToTheFront, Order::BothEnds}) {
            SCOPED_TRACE(std::to_string(int(order)) + (read ? " read between" : ""));
            const HtmlNodePtr doc = parseHtml(markup);
            const HtmlNodePtr ul = doc->getChildren()[0], ol = doc->getChildren()[1];
            std::vector<std::string> left = all, moved;
            for (int i = 0; i < count; ++i) {
                const bool fromBack = order == Order::LastFirstToTheFront || (order == Order::BothEnds && i % 2 == 1);
                const HtmlNodePtr child = fromBack ? ul->getChildren().back() : ul->getChildren().front();
                const std::string id = fromBack ? left.back() : left.front();
                fromBack ? left.pop_back() : void(left.erase(left.begin()));
                if (order == Order::FirstToLast || (order == Order::BothEnds && !fromBack)) {
                    ol->appendChild(child);
                    moved.push_back(id);
                } else {
                    ol->prependChild(child);
                    moved.insert(moved.begin(), id);
                }
                if (read || i == count / 2) {
                    EXPECT_EQ(childIds(*ul), left);
                    EXPECT_EQ(childIds(*ol), moved);
                    expectPlaces(*ul);
                    expectPlaces(*ol);
                }
            }
            EXPECT_TRUE(ul->getChildren().empty());
            EXPECT_EQ(childIds(*ol), moved);
            expectPlaces(*ol);
            if (order != Order::BothEnds) {
                std::vector<std::string> expected = all;
                if (order == Order::FirstFirstToTheFront)
                    std::reverse(expected.begin(), expected.end());
                EXPECT_EQ(moved, expected);
            }
            for (const std::string& id : all)
                EXPECT_EQ(doc->getElementById(id)->getParent(), ol) << id;
            EXPECT_EQ(ol->clone(true)->innerHtml(), ol->innerHtml());
        }
}

// Moving n children under another node moves a number of list slots that grows with n, the
// lists read between the moves: the first read after a child left from the front erased the
// empty slot (all the children shifted), the search for the moved child read the list, and a
// child put in front shifted all the others.
TEST(HtmlNode, MovingChildrenMovesFewSlots)
{
    const int count = 4000;
    std::string markup = "<ul>";
    for (int i = 0; i < count; ++i)
        markup += "<i></i>";
    markup += "</ul><ol></ol>";
    for (const bool toTheFront : {false, true}) {
        SCOPED_TRACE(toTheFront ? "the last first, to the front" : "first to last");
        const HtmlNodePtr doc = parseHtml(markup);
        const HtmlNodePtr ul = doc->getChildren()[0], ol = doc->getChildren()[1];
        const HtmlNodeList children = ul->copyChildren();
        const uint64_t before = HtmlNode::childSlotsMoved();
        size_t seen = 0;
        for (int i = 0; i < count; ++i) {
            const HtmlNodePtr& child = children[size_t(toTheFront ? count - 1 - i : i)];
            toTheFront ? ol->prependChild(child) : ol->appendChild(child);
            seen += ul->getChildren().size() + ol->getChildren().size() + size_t(child->indexInParent());
        }
        EXPECT_LE(HtmlNode::childSlotsMoved() - before, uint64_t(4 * count));
        EXPECT_GT(seen, 0u);
        EXPECT_EQ(ol->copyChildren(), children);
    }
}

// Edits at random places of two lists, the same as on a model of them: moves from one to the
// other and within one, at the front, at the end and between, removals, new children.
TEST(HtmlNode, RandomEditsOfTwoListsFollowTheirModel)
{
    const HtmlNodePtr doc = parseHtml("<ul></ul><ol></ol>");
    const HtmlNodePtr lists[2] = {doc->getChildren()[0], doc->getChildren()[1]};
    std::vector<std::string> model[2];
    std::map<std::string, HtmlNodePtr> nodes;
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    int made = 0;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const int to = int(next(2));
        const int from = int(next(2));
        const size_t size = model[to].size();
        // Front and end are the places the lists are made to handle cheaply: half the edits.
        const uint32_t kind = next(4);
        size_t at = kind == 0 ? 0 : kind == 1 ? size : next(uint32_t(size) + 1);
        const uint32_t what = next(10);
        if (what < 2 || model[from].empty()) {
            const std::string id = "n" + std::to_string(made++);
            nodes[id] = HtmlNode::create(HtmlNodeType::Element, "i");
            nodes[id]->setAttribute("id", id);
            lists[to]->insertChildAt(nodes[id], at);
            model[to].insert(model[to].begin() + ptrdiff_t(at), id);
        } else {
            const size_t kindFrom = next(4);
            const size_t fromSize = model[from].size();
            const size_t position = kindFrom == 0 ? 0 : kindFrom == 1 ? fromSize - 1 : next(uint32_t(fromSize));
            const std::string id = model[from][position];
            model[from].erase(model[from].begin() + ptrdiff_t(position));
            if (what < 4) {
                lists[from]->removeChild(nodes[id]);
                EXPECT_EQ(nodes[id]->indexInParent(), -1);
                nodes.erase(id);
            } else {
                // Within one list the place counts after the removal.
                at = std::min(at, model[to].size());
                lists[to]->insertChildAt(nodes[id], at);
                model[to].insert(model[to].begin() + ptrdiff_t(at), id);
            }
        }
        if (step % 50 == 0 || step == 2999)
            for (int l = 0; l < 2; ++l) {
                ASSERT_EQ(childIds(*lists[l]), model[l]);
                expectLinked(*lists[l]);
                for (size_t i = 0; i < model[l].size(); ++i)
                    ASSERT_EQ(nodes[model[l][i]]->indexInParent(), int64_t(i));
            }
    }
    for (const auto& [id, node] : nodes)
        EXPECT_EQ(doc->getElementById(id), node);
}

TEST(HtmlNode, MovedElementKeepsOneIndexEntry)
{
    const HtmlNodePtr doc = parseHtml("<ul><li id=m class='k k2'>x</li></ul><ol></ol>");
    const HtmlNodePtr item = doc->getElementById("m");
    const HtmlNodePtr ol = doc->getElementsByTagName("ol")[0];
    ol->appendChild(item);
    ol->prependChild(item);
    doc->getChildren()[0]->appendChild(item);
    EXPECT_EQ(doc->getElementsByTagName("li").size(), 1u);
    EXPECT_EQ(doc->getElementsByClassName("k").size(), 1u);
    EXPECT_EQ(doc->getElementsByClassName("k2").size(), 1u);
    EXPECT_EQ(doc->getElementById("m"), item);
    EXPECT_EQ(doc->querySelectorAll(".k").size(), 1u);

    // Moving it into another document takes it out of this one's indexes.
    const HtmlNodePtr other = parseHtml("<div></div>");
    other->getChildren()[0]->appendChild(item);
    EXPECT_TRUE(doc->getElementsByTagName("li").empty());
    EXPECT_EQ(doc->getElementById("m"), nullptr);
    EXPECT_EQ(other->getElementById("m"), item);
    EXPECT_TRUE(doc->querySelectorAll("li, .k, #m").empty());
}

TEST(HtmlNode, DetachedSubtreeLeavesTheQueries)
{
    const HtmlNodePtr doc = parseHtml("<div id=d><p class=n id=p><b class=n>x</b></p></div><p class=n>y</p>");
    const HtmlNodePtr p = doc->getElementById("p");
    p->detach();
    EXPECT_EQ(doc->querySelectorAll(".n").size(), 1u);
    EXPECT_EQ(doc->querySelector("b"), nullptr);
    EXPECT_EQ(doc->querySelector("#p"), nullptr);
    EXPECT_EQ(doc->getElementsByTagName("b").size(), 0u);
    // The detached subtree still answers queries on itself through a walk.
    EXPECT_EQ(p->querySelectorAll(".n").size(), 1u);
    p->detach(); // without a parent: nothing happens
    EXPECT_EQ(p->getParent(), nullptr);
}

TEST(HtmlNode, NodesOutlivingTheirTreeLoseTheirLinks)
{
    HtmlNodePtr doc = parseHtml("<div><i id=a></i><b id=b><u id=u></u></b></div>");
    const HtmlNodePtr b = doc->getElementById("b");
    const HtmlNodePtr u = doc->getElementById("u");
    doc.reset();
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(b->getPrevSibling(), nullptr);
    EXPECT_EQ(b->getRoot(), b);
    EXPECT_EQ(u->getParent(), b); // the held subtree stays whole
    EXPECT_EQ(b->querySelector("u"), u);
}

TEST(HtmlNode, PlacingANodeInsideItselfIsRefused)
{
    const HtmlNodePtr doc = parseHtml("<div id=a><div id=b></div></div>");
    const HtmlNodePtr a = doc->getElementById("a"), b = doc->getElementById("b");
    EXPECT_THROW(b->appendChild(a), stdext::exception);
    EXPECT_THROW(a->appendChild(a), stdext::exception);
    EXPECT_EQ(a->getParent(), doc);
    EXPECT_EQ(b->getParent(), a);
    EXPECT_EQ(doc->getRoot(), doc);
    EXPECT_EQ(b->getRoot(), doc);
}

TEST(HtmlNode, PositionsFollowEdits)
{
    const HtmlNodePtr doc = parseHtml("<ul><li id=a></li> t <li id=b></li><!--c--><b id=c></b></ul>");
    const HtmlNodePtr ul = doc->getChildren()[0];
    const HtmlNodePtr a = doc->getElementById("a"), b = doc->getElementById("b"), c = doc->getElementById("c");
    EXPECT_EQ(b->getElementIndex(), 2);
    EXPECT_EQ(b->getTypeIndex(), 2);
    EXPECT_EQ(c->getTypeIndex(), 1);
    EXPECT_EQ(b->indexInParent(), 2);
    EXPECT_EQ(ul->getChildren()[3]->indexInParent(), 3);
    EXPECT_EQ(doc->querySelector("li:first-child"), a);
    const HtmlNodePtr d = parseHtml("<li id=d>")->getChildren()[0];
    ul->insertChildAt(d, 0);
    EXPECT_EQ(a->getElementIndex(), 2);
    EXPECT_EQ(doc->querySelector("li:first-child"), d);
    EXPECT_EQ(doc->querySelector(":nth-child(3)"), b);
    ul->removeChild(d);
    EXPECT_EQ(d->getElementIndex(), 0);
    EXPECT_EQ(doc->querySelector("li:first-child"), a);
    EXPECT_EQ(doc->querySelector("li:last-of-type"), b);
}

TEST(HtmlNode, CloneCopiesWithFreshLinksAndIndexes)
{
    const HtmlNodePtr doc = parseHtml("<div id=a class=c title=t><span class=s>x</span><span class=s>y</span></div>");
    const HtmlNodePtr div = doc->getChildren()[0];
    div->stylesApplied = true;
    div->styleGroups["styles"]["color"] = StyleEntry{"red", ""};
    const HtmlNodePtr shallow = div->clone(false);
    EXPECT_TRUE(shallow->getChildren().empty());
    EXPECT_EQ(shallow->tag, "div");
    EXPECT_EQ(shallow->classList, div->classList);
    EXPECT_EQ(shallow->getAttribute("title"), "t");
    EXPECT_FALSE(shallow->stylesApplied);
    EXPECT_EQ(shallow->getStyle("color"), "red");

    const HtmlNodePtr deep = div->clone(true);
    expectLinked(*deep);
    const HtmlNodeList spans = deep->getElementsByTagName("span");
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0]->getParent(), deep);
    EXPECT_NE(spans[0], div->getChildren()[0]);
    EXPECT_EQ(deep->outerHtml(), div->outerHtml());
    doc->appendChild(deep);
    EXPECT_EQ(doc->getElementsByClassName("s").size(), 4u);
}

TEST(HtmlNode, StyleLookupOrder)
{
    const HtmlNodePtr node = HtmlNode::create();
    node->styleGroups["$hover"]["color"] = StyleEntry{"blue", ""};
    node->styleGroups["$active"]["width"] = StyleEntry{"1", ""};
    node->styleGroups["$hover"]["width"] = StyleEntry{"2", ""};
    EXPECT_EQ(node->getStyle("color"), "blue");
    EXPECT_EQ(node->getStyle("width"), "1");
    node->styleGroups["styles"]["color"] = StyleEntry{"red", ""};
    EXPECT_EQ(node->getStyle("color"), "red");
    node->attributeStyles["color"] = "green";
    EXPECT_EQ(node->getStyle("color"), "green");
    EXPECT_EQ(node->getStyle("height"), "");
}

// Runs `work` on a thread with a 256 KiB stack, where a walk that recursed once per level of a
// 10,000-deep tree would overflow.
template<typename Work>
void onSmallStack(Work work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* arg) -> void* {
                      (*static_cast<Work*>(arg))();
                      return nullptr;
                  },
                  &work),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(HtmlNode, VeryDeepTreesAreWalkedWithoutRecursion)
{
    constexpr size_t kDepth = 10000;
    HtmlNodePtr doc = parseHtml("");
    HtmlNodePtr parent = doc;
    for (size_t i = 0; i < kDepth; ++i) {
        const HtmlNodePtr child = HtmlNode::create(HtmlNodeType::Element, "div");
        child->classList.push_back("d");
        parent->appendChild(child);
        parent = child;
    }
    const HtmlNodePtr leaf = HtmlNode::create(HtmlNodeType::Text);
    leaf->text = "x";
    parent->appendChild(leaf);
    parent.reset();
    onSmallStack([&] {
        EXPECT_EQ(doc->textContent(), "x");
        EXPECT_EQ(doc->serialize(true).size(), kDepth * 11 + 1);
        EXPECT_EQ(doc->querySelectorAll("div:empty").size(), 0u);
        EXPECT_EQ(doc->querySelectorAll(".d .d").size(), kDepth - 1);
        HtmlNodePtr copy = doc->clone(true);
        EXPECT_EQ(copy->getElementsByClassName("d").size(), kDepth);
        copy.reset();
        doc->getChildren()[0]->detach();
        doc.reset();
    });
}

TEST(HtmlNode, InsertHookSeesTheWidget)
{
    static int calls = 0;
    HtmlNode::setChildInsertedHook([](UIWidget&) { ++calls; });
    const HtmlNodePtr node = HtmlNode::create();
    node->appendChild(HtmlNode::create());
    EXPECT_EQ(calls, 0); // no widget, no call
    static UIWidget* seen = nullptr;
    HtmlNode::setChildInsertedHook([](UIWidget& widget) {
        ++calls;
        seen = &widget;
    });
    // The element only observes its widget: the test owns it meanwhile.
    const auto owner = std::make_shared<UIWidget>();
    node->widget = owner;
    node->appendChild(HtmlNode::create());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, owner.get());
    node->widget.reset();
    HtmlNode::setChildInsertedHook(nullptr);
}

} // namespace
