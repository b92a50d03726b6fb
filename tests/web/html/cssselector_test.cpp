/*
 * Covers the CSS selector engine from compiling text to running queries on parsed HTML.
 * compileSelector() turns one selector into a list of compounds, matchNth() and
 * matchAttributeValue() decide single conditions, and querySelector() and querySelectorAll() apply
 * them to a document. Query tests name their expected nodes by id, in the order the query returns
 * them. Compiled selectors are kept in a shared cache with a size limit, and a scope is shared
 * during a query, so some tests check what is left behind afterwards. The last ones use oversized
 * input to check the limits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/html/cssselector.h"
#include "htmlids.h"
#include "web/html/htmlparser.h"

namespace {

using css::AttributeOp;
using css::Combinator;

TEST(CssSelector, Compiles)
{
    // Compounds are stored from right to left, so matching can start at the candidate node: index
    // 0 is "p.a:nth-child(2n + 1)", index 1 is "div". The combinator of a compound joins it to the
    // next index, so the '>' is found on p.
    const css::Selector selector = css::compileSelector("div > p.a:nth-child(2n + 1)");
    ASSERT_EQ(selector.size(), 2u);
    EXPECT_EQ(selector[0].tag, "p");
    EXPECT_EQ(selector[0].classes, (std::vector<std::string>{"a"}));
    EXPECT_EQ(selector[0].pseudoClasses, (std::vector<std::string>{"nth-child(2n + 1)"}));
    EXPECT_EQ(selector[0].combinator, Combinator::Child);
    EXPECT_EQ(selector[1].tag, "div");
    EXPECT_EQ(selector[1].combinator, Combinator::Descendant);

    // Reduces a selector to tag, id, number of classes and pseudo-classes, and combinators, so
    // that two spellings can be compared as text.
    const auto shape = [](std::string_view text) {
        // The combinator of the leftmost compound joins it to nothing and is left out.
        std::string out;
        const css::Selector selector = css::compileSelector(text);
        for (size_t i = 0; i < selector.size(); ++i) {
            const css::Compound& c = selector[i];
            out += c.tag + "#" + c.id + "." + std::to_string(c.classes.size()) + ":" +
                   std::to_string(c.pseudoClasses.size());
            // Only a compound with another one to its left has a meaningful combinator.
            if (i + 1 < selector.size())
                out += "/" + std::to_string(int(c.combinator));
            out += " ";
        }
        return out;
    };
    // Of several combinators in a row the last one counts, so "a + ~ b" equals "a ~ b". A leading
    // one adds no compound, and "*" leaves the tag empty just as leaving it out does.
    const std::vector<std::pair<std::string, std::string>> alike = {
        {"a  b", "a b"}, {"a > > b", "a > b"}, {"a + ~ b", "a ~ b"}, {"> a", "a"}, {"*.x", ".x"}, {"a>b", "a > b"},
    };
    for (const auto& [left, right] : alike)
        EXPECT_EQ(shape(left), shape(right)) << left;
    // Tag names are lowered to agree whatever their case, but ids are case-sensitive and kept as
    // written.
    EXPECT_EQ(css::compileSelector("DIV")[0].tag, "div");
    EXPECT_EQ(css::compileSelector("#A")[0].id, "A");
    // An empty list stands for a selector that selects nothing. Pseudo-elements end up there too,
    // since no node in the tree represents them.
    EXPECT_TRUE(css::compileSelector("").empty());
    EXPECT_TRUE(css::compileSelector("p::before").empty());
    // The argument of :not() is stored as text together with its name and is not compiled into
    // this selector's compounds.
    EXPECT_EQ(css::compileSelector("li:not(:first-child)")[0].pseudoClasses,
              (std::vector<std::string>{"not(:first-child)"}));
    EXPECT_EQ(css::compileSelector("li:first-child.active")[0].pseudoClasses,
              (std::vector<std::string>{"first-child.active"}));

    // Attribute names are lowered, and values lose their quotes and outer spaces: [X~=y] tests "x"
    // for the word "y".
    const std::vector<std::tuple<std::string, std::string, AttributeOp, std::string>> attributes = {
        {"[data-x = \"a b\"]", "data-x", AttributeOp::Equals, "a b"},
        {"[x]", "x", AttributeOp::Exists, ""},
        {"[X~=y]", "x", AttributeOp::Includes, "y"},
        {"[x==y]", "x", AttributeOp::Exists, "y"},
        {"[x|='en']", "x", AttributeOp::DashMatch, "en"},
        {"[x^=a ]", "x", AttributeOp::Prefix, "a"},
    };
    for (const auto& [text, name, op, value] : attributes) {
        const css::Selector s = css::compileSelector(text);
        ASSERT_EQ(s.size(), 1u) << text;
        // Both size checks have to stop the test before index 0 is read below.
        ASSERT_EQ(s[0].attributes.size(), 1u) << text;
        EXPECT_EQ(s[0].attributes[0].name, name) << text;
        EXPECT_EQ(s[0].attributes[0].op, op) << text;
        EXPECT_EQ(s[0].attributes[0].value, value) << text;
    }
}

TEST(CssSelector, NthFormulas)
{
    // A formula an+b holds for position p when some n from 0 upwards gives p = a*n+b. For "-n+3",
    // n = 0, 1, 2 gives 3, 2, 1 and then nothing positive. "n-2147483648" holds everywhere because
    // a large enough n reaches any position. Text that is no formula, or a step too large to
    // store, matches nothing.
    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {"odd", {1, 3, 5}},
        {"even", {2, 4, 6}},
        {"2n+1", {1, 3, 5}},
        {"-n+3", {1, 2, 3}},
        {"n", {1, 2, 3, 4, 5, 6}},
        {"0n+5", {5}},
        {"5", {5}},
        {"3n", {3, 6}},
        {" 2N + 1 ", {1, 3, 5}},
        {"2n+", {}},
        {"abc", {}},
        {"-2147483648n+2147483647", {}},
        {"n-2147483648", {1, 2, 3, 4, 5, 6}},
        {"99999999999n", {}},
        {"+n", {1, 2, 3, 4, 5, 6}},
        {"2n-1", {1, 3, 5}},
    };
    for (const auto& [formula, holds] : cases) {
        std::vector<int> got;
        // Positions count from 1, as :nth-child does.
        for (int p = 1; p <= 6; ++p)
            if (css::matchNth(p, formula))
                got.push_back(p);
        EXPECT_EQ(got, holds) << formula;
    }
    // Extreme steps and offsets are computed without overflow.
    EXPECT_TRUE(css::matchNth(INT32_MIN, "-1n+2147483647"));
    // Here p minus the offset is 2147483647 + 2147483648 = 4294967295, beyond 32 bits. Divided by
    // the step -1 it gives a negative n, so there is no match; cut to 32 bits, the sign could come
    // out wrong.
    EXPECT_FALSE(css::matchNth(INT32_MAX, "-1n-2147483648"));
}

TEST(CssSelector, AttributeValues)
{
    const auto test = [](AttributeOp op, std::string v) { return css::AttributeTest{"x", std::move(v), op}; };
    // DashMatch takes the whole value or a prefix that ends at a '-', so "en" fits "en-US" but not
    // "english". Includes wants a complete word between spaces, so "b" is found in "a b c" but not
    // in "ab". Values are compared with their case.
    const std::vector<std::tuple<std::string, css::AttributeTest, bool>> cases = {
        {"en", test(AttributeOp::DashMatch, "en"), true},       {"en-US", test(AttributeOp::DashMatch, "en"), true},
        {"english", test(AttributeOp::DashMatch, "en"), false}, {"EN", test(AttributeOp::DashMatch, "en"), false},
        {"a b c", test(AttributeOp::Includes, "b"), true},      {"ab", test(AttributeOp::Includes, "b"), false},
        {"a b", test(AttributeOp::Includes, ""), false},        {"abc", test(AttributeOp::Prefix, ""), true},
        {"abc", test(AttributeOp::Suffix, "bc"), true},         {"abc", test(AttributeOp::Substring, "b"), true},
        {"abc", test(AttributeOp::Equals, "ABC"), false},
    };
    for (const auto& [value, attributeTest, expected] : cases)
        EXPECT_EQ(css::matchAttributeValue(value, attributeTest), expected) << value << " " << attributeTest.value;
}

TEST(CssSelector, Queries)
{
    // Text and a comment stand between the list items on purpose: positions and sibling
    // combinators must count elements only, so that "li + li" still finds b and c.
    const HtmlNodePtr doc = parseHtml(
        "<ul id=list>"
        "<li id=a class=x lang=en-US>1</li> text <li id=b disabled>2</li><!-- c --><li id=c aria-checked=true>3</li>"
        "</ul>"
        "<p id=p><span id=s1></span>t<span id=s2 class=x></span><b id=b1></b><span id=s3></span></p>"
        "<div id=e1></div><div id=e2>x</div><div id=e3><i></i></div>");
    // A selector list gives the matches of its first selector, then the new ones of the next, each
    // node once. That is why ".x, li" yields a, s2, b, c and not document order. For div:empty
    // only e1 remains, since e2 holds text and e3 an element.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"li", {"a", "b", "c"}},
        {"li:not(.x)", {"b", "c"}},
        {"li:not(:first-child)", {"b", "c"}},
        {"li:not(ul .x)", {"b", "c"}},
        {"li:is(#a, #c)", {"a", "c"}},
        {"li:nth-child(1)", {"a"}},
        {"li:nth-child(even)", {"b"}},
        {"li:nth-last-child(1)", {"c"}},
        {"li:only-child", {}},
        {"span:first-of-type", {"s1"}},
        {"span:last-of-type", {"s3"}},
        {"b:only-of-type", {"b1"}},
        {"span + b", {"b1"}},
        {"span ~ span", {"s2", "s3"}},
        {"b ~ span", {"s3"}},
        {"li + li", {"b", "c"}},
        {"* > ul", {"list"}},
        {":disabled", {"b"}},
        {"li:enabled", {"a", "c"}},
        {":checked", {"c"}},
        {"[lang|=en]", {"a"}},
        {"ul :has(span)", {}},
        {"body, p:has(b), #list", {"p", "list"}},
        {"li, .x", {"a", "b", "c", "s2"}},
        {".x, li", {"a", "s2", "b", "c"}},
        {"div:empty", {"e1"}},
        {":hover, :focus, :active, :focus-visible, :focus-within", {}},
        {"li:HOVER", {"a", "b", "c"}},
        {"p::before", {}},
        {"", {}},
        {",,", {}},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(ids(doc->querySelectorAll(query)), expected) << query;
    EXPECT_EQ(doc->querySelector("li:not(.x)")->getAttribute("id"), "b");
    EXPECT_EQ(doc->querySelector("nothing"), nullptr);
    // The scope is shared state that exists only while a query runs. Left set, it would point a
    // later match at the wrong node.
    EXPECT_EQ(css::queryScope(), nullptr);
}

// The general sibling combinator looks at every earlier element sibling, across text and
// comments, and chains with the other combinators; nested selectors (:has) and a second
// "~" in one selector match on their own terms, and a changed document is matched afresh.
TEST(CssSelector, GeneralSiblingsMatchEveryEarlierSibling)
{
    // Two parents are used so that a match can leak from one to the other if siblings are not kept
    // apart: nothing in #top may count as an earlier sibling inside #sec.
    const HtmlNodePtr doc = parseHtml("<div id=top><h1 id=h></h1><p id=p1 class=x></p>t<span id=s1></span>"
                                      "<p id=p2></p><!-- c --><span id=s2 class=x></span><em id=e1></em>"
                                      "<p id=p3 class=y></p><span id=s3></span></div>"
                                      "<section id=sec><span id=t1></span><p id=q1 class=x></p><span id=t2></span>"
                                      "</section>");
    using Ids = std::vector<std::string>;
    // Take "span ~ p ~ span": s2 qualifies through p2, which has s1 before it, and t2 through q1,
    // which follows t1. s1 does not, because the only p before it is p1, and no span comes before
    // that.
    const std::vector<std::pair<std::string, Ids>> cases = {
        {"#h ~ *", {"p1", "s1", "p2", "s2", "e1", "p3", "s3"}},
        {"p ~ span", {"s1", "s2", "s3", "t2"}},
        {"p.y ~ *", {"s3"}},
        {"span ~ p", {"p2", "p3", "q1"}},
        {"h1 ~ p ~ span", {"s1", "s2", "s3"}},
        {"span ~ p ~ span", {"s2", "s3", "t2"}},
        {"span ~ span ~ span", {"s3"}},
        {".x ~ .x", {"s2"}},
        {"#top > p ~ em", {"e1"}},
        {"section > * ~ span", {"t2"}},
        {"div span ~ p", {"p2", "p3"}},
        {"section p ~ span", {"t2"}},
        {"article p ~ span", {}},
        {"p + span ~ p", {"p2", "p3"}},
        {"em ~ :not(p)", {"s3"}},
        {"div:has(.x ~ em)", {"top"}},
        {"div:has(.x ~ em) ~ section", {"sec"}},
        {"section:has(em ~ span)", {}},
        {"div:has(em) p ~ span", {"s1", "s2", "s3"}},
        {"#nothing ~ p", {}},
        {"h1 ~ h1", {}},
        {"p ~ span, span ~ p", {"s1", "s2", "s3", "t2", "p2", "p3", "q1"}},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(ids(doc->querySelectorAll(query)), expected) << query;
    // The single-node query must agree with the first entry of the full list.
    EXPECT_EQ(doc->querySelector("span ~ p ~ span")->getAttribute("id"), "s2");

    // What one query learnt about the siblings does not outlive it.
    EXPECT_EQ(ids(doc->querySelectorAll(".x ~ span")), (Ids{"s1", "s2", "s3", "t2"}));
    // Without its class p1 no longer starts a match. The first .x in #top is now s2, so only s3 is
    // left there, while t2 still follows q1.
    doc->getElementById("p1")->removeAttribute("class");
    EXPECT_EQ(ids(doc->querySelectorAll(".x ~ span")), (Ids{"s3", "t2"}));
    // The heading precedes every span of #top, so all three come back.
    doc->getElementById("h")->setAttribute("class", "x");
    EXPECT_EQ(ids(doc->querySelectorAll(".x ~ span")), (Ids{"s1", "s2", "s3", "t2"}));
}

TEST(CssSelector, QueriesStayInsideTheirNode)
{
    // Both halves contain id "same", which makes any lookup by id ambiguous unless it is checked
    // against the node the query started from.
    const HtmlNodePtr doc = parseHtml("<div id=one><p class=note id=n1></p><i id=same></i></div>"
                                      "<div id=two><p id=plain></p><i id=same></i></div>");
    const HtmlNodePtr one = doc->getElementById("one");
    const HtmlNodePtr two = doc->querySelector("#two");
    // The class list lies outside: the walk of the query's node supplies the candidates.
    EXPECT_TRUE(two->querySelectorAll(".note").empty());
    EXPECT_EQ(ids(two->querySelectorAll("p")), (std::vector<std::string>{"plain"}));
    // The id index holds the later duplicate; a query on the earlier one's node still finds it.
    const HtmlNodePtr first = one->querySelector("#same");
    // The pointer is used on the next line, so a null must end the test here.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getParent(), one);
    EXPECT_EQ(two->querySelector("#same")->getParent(), two);
    // :scope stands for the node the query was called on, which lets a selector ask for that
    // node's own children.
    EXPECT_EQ(one->querySelectorAll(":scope > p").size(), 1u);
    // A walk lists its matches in document order.
    EXPECT_EQ(ids(doc->querySelectorAll("div > *")), (std::vector<std::string>{"n1", "same", "plain", "same"}));
    // A query never lists its own node.
    EXPECT_TRUE(one->querySelectorAll("#one").empty());
}

TEST(CssSelector, TextNodesWithTheAllNodesMarker)
{
    const HtmlNodePtr doc = parseHtml("<p id=p>a<b>b</b>c</p>");
    const HtmlNodeList nodes = doc->getElementById("p")->querySelectorAll(":nodes");
    std::string texts;
    // Text nodes are written as their content and elements as a tag, so one string shows both
    // which nodes came back and in what order. The "b" after "<b>" is the text inside that
    // element.
    for (const HtmlNodePtr& node : nodes)
        texts += node->type == HtmlNodeType::Text ? node->text : "<" + node->tag + ">";
    EXPECT_EQ(texts, "a<b>bc"); // document order
    EXPECT_TRUE(doc->querySelectorAll("span:nodes").empty());
}

TEST(CssSelector, CacheCompilesOnceAndStaysBounded)
{
    const HtmlNodePtr doc = parseHtml("<table><tr class=row><td>1</td><td id=two>2</td></tr></table>");
    EXPECT_EQ(doc->querySelectorAll(".row > td:nth-child(2)").size(), 1u);
    // The counter is read after the first query, which may compile the selector. The same text
    // again must be served from the cache and leave the count unchanged.
    const uint64_t compiled = css::selectorCompileCount();
    EXPECT_EQ(doc->querySelectorAll(".row > td:nth-child(2)").size(), 1u);
    EXPECT_EQ(css::selectorCompileCount(), compiled);
    const css::Selector& a = css::getOrCompileSelector("a b");
    // Equal addresses prove that the same cached object is returned. The key is the exact text, so
    // "a  b" gets its own entry even though it compiles to the same thing as "a b".
    EXPECT_EQ(&a, &css::getOrCompileSelector("a b"));
    EXPECT_NE(&a, &css::getOrCompileSelector("a  b"));
    EXPECT_NE(&a, &css::getOrCompileSelector("A b"));
    // Three times the limit in distinct selectors forces entries out of the cache. The reference
    // taken above must not be used after this loop, as its entry may be gone.
    for (int i = 0; i < 3 * int(css::kSelectorCacheLimit); ++i)
        doc->querySelector("#row" + std::to_string(i));
    EXPECT_LE(css::selectorCacheSize(), css::kSelectorCacheLimit);
    // Queries still work once the cache has overflowed.
    EXPECT_EQ(doc->querySelector("#two")->textContent(), "2");
}

TEST(CssSelector, HostileSelectorsStayBounded)
{
    // Eight nested div elements give the chain below many ways to assign its parts to ancestors,
    // though its 200 div compounds can never all be placed.
    const HtmlNodePtr doc =
        parseHtml("<div><div><div><div><div><div><div><div><p>x</p></div></div></div></div></div></div></div></div>");
    // Long failing descendant chains do not backtrack over every combination of ancestors.
    std::string chain = "span";
    for (int i = 0; i < 200; ++i)
        chain += " div";
    chain += " p";
    EXPECT_TRUE(doc->querySelectorAll(chain).empty());
    // What matters here is that the query returns without an exception at such depth; which nodes
    // it finds is left open.
    std::string nested = "p";
    for (int i = 0; i < 5000; ++i)
        nested += ":not(";
    for (int i = 0; i < 5000; ++i)
        nested += ")";
    EXPECT_NO_THROW(doc->querySelectorAll(nested));
    // The loop runs up to and including the limit, so the text has exactly one compound too many.
    // Such a selector compiles to nothing instead of being cut short, since a shortened one could
    // match other nodes.
    std::string many;
    for (size_t i = 0; i <= css::kMaxCompounds; ++i)
        many += "div ";
    EXPECT_TRUE(css::compileSelector(many).empty());
}

} // namespace
