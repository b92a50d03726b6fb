/*
 * Pins down how a LUML node keeps its children and turns its text into values. Most trees are
 * built by hand with LUMLNode::create and addChild and compared through the one-line form of
 * lumltest::dump, where := stands before a unique node's value, = before a non-unique one's, - for
 * an entry without a tag, ~ for null, and braces hold children. The first tests settle what
 * addChild does when a sibling has the same tag, and the merge tests build on that rule. Error
 * texts are compared in full, so a reworded message fails here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "luml/lumldocument.h"
#include "lumltest.h"
#include "util/color.h"

using lumltest::dump;

namespace {

struct Add
{
    std::string tag;
    bool unique;
    std::string value;
    std::string child; // tag of one child to give the node ("" for none)
};

// The child takes its node's own value, so a dump shows which side it came from: in s=old{k:=new}
// it is the newer node's.
LUMLNodePtr make(const Add& a)
{
    auto node = LUMLNode::create(a.tag, a.unique);
    node->setValue(a.value);
    if (!a.child.empty())
        node->addChild(LUMLNode::create(a.child, a.value));
    return node;
}

struct AddCase
{
    const char* name;
    std::vector<Add> adds;
    std::string expected;
};

} // namespace

// Nodes of one tag stand side by side only while none is unique; once the new or the existing one
// is, the new node takes the first one's place. For example, x 1 and x 2 are not unique and both
// stay around y; the unique x 3 then takes the place of x 1 and removes x 2, which gives x:=3; y.
TEST(LUMLNode, AddChildReplacementRule)
{
    // Children change the outcome only when both nodes have them: the old value and flag then win,
    // so a non-unique s with old stays s=old. With children on one side, the new node goes in as
    // it is, and children of the old one are lost.
    const std::vector<AddCase> cases = {
        {"unique replaces in place",
         {{"a", false, "", ""}, {"margin", true, "1", ""}, {"b", false, "", ""}, {"margin", true, "2", ""}},
         "a; margin:=2; b"},
        {"non-unique tags accumulate", {{"Label", false, "", ""}, {"Label", false, "", ""}}, "Label; Label"},
        {"non-unique over unique replaces and becomes unique",
         {{"x", true, "1", ""}, {"y", false, "", ""}, {"x", false, "2", ""}},
         "x:=2; y"},
        {"replacement removes every further node of the tag",
         {{"x", false, "1", ""}, {"y", false, "", ""}, {"x", false, "2", ""}, {"x", true, "3", ""}},
         "x:=3; y"},
        {"list entries always append, even unique", {{"", true, "a", ""}, {"", true, "a", ""}}, "-:=a; -:=a"},
        {"only the new node's children: replaced unchanged",
         {{"s", true, "old", ""}, {"s", true, "new", "k"}},
         "s:=new{k:=new}"},
        {"only the old node's children: replaced unchanged",
         {{"s", true, "old", "k"}, {"s", true, "new", ""}},
         "s:=new"},
        {"both have children: old value and flags, children merged",
         {{"s", false, "old", "k"}, {"s", true, "new", "k"}},
         "s=old{k:=new}"},
    };
    for (const auto& c : cases) {
        auto parent = LUMLNode::create("p", false);
        for (const auto& a : c.adds)
            parent->addChild(make(a));
        EXPECT_EQ(dump(*parent), c.expected) << c.name;
    }
}

// The same rule where a level has many siblings (they are then found by tag through an index
// kept with the children), also after children already added changed tag or flag, and after
// removals moved the others.
TEST(LUMLNode, ReplacementRuleAmongManySiblings)
{
    // The fillers are unique nodes f0 to f39, each with its number as its value and index, so an
    // expected position can be read off the tag.
    constexpr int kFillers = 40;
    struct Expect
    {
        int size;
        int index; // where the added node must sit
        std::string tag;
        std::string value;
    };
    struct Case
    {
        const char* name;
        std::function<void(LUMLNode&)> act;
        Expect expect;
    };
    const auto add = [](LUMLNode& parent, const std::string& tag, bool unique, const std::string& value) {
        auto node = LUMLNode::create(tag, unique);
        node->setValue(value);
        parent.addChild(node);
    };
    const std::vector<Case> cases = {
        {"unique replaces in place", [&](LUMLNode& p) { add(p, "f7", true, "x"); }, {kFillers, 7, "f7", "x"}},
        {"non-unique over unique replaces",
         [&](LUMLNode& p) { add(p, "f30", false, "x"); },
         {kFillers, 30, "f30", "x"}},
        {"new tag appends", [&](LUMLNode& p) { add(p, "new", true, "x"); }, {kFillers + 1, kFillers, "new", "x"}},
        {"unique after non-unique duplicates keeps one",
         [&](LUMLNode& p) {
             // The two non-unique L go to indexes 40 and 41. The unique one takes index 40 and
             // removes the other, which leaves 41 children.
             add(p, "L", false, "1");
             add(p, "L", false, "2");
             add(p, "L", true, "u");
         },
         {kFillers + 1, kFillers, "L", "u"}},
        {"renamed child is found under its new tag",
         [&](LUMLNode& p) {
             // The tag changes on the child itself, with no call on the parent, yet the parent
             // must find g at index 3.
             p.atIndex(3)->setTag("g");
             add(p, "g", true, "y");
         },
         {kFillers, 3, "g", "y"}},
        {"child made not unique is no longer replaced by a non-unique one",
         [&](LUMLNode& p) {
             // Now neither f5 is unique, so the new one is appended at index 40 and both remain,
             // which the tag count below allows for.
             p.atIndex(5)->setUnique(false);
             add(p, "f5", false, "y");
         },
         {kFillers + 1, kFillers, "f5", "y"}},
        {"removal moves the others",
         [&](LUMLNode& p) {
             // Without f0 there are 39 children and f39 has moved from index 39 to 38, where the
             // replacement must land.
             p.removeChild(p.atIndex(0));
             add(p, "f39", true, "z");
         },
         {kFillers - 1, kFillers - 2, "f39", "z"}},
        {"replaced child moves the others' tags",
         [&](LUMLNode& p) {
             // h enters at index 2 through replaceChild, not addChild, and the unique h added next
             // must still replace it there.
             p.replaceChild(p.atIndex(2), LUMLNode::create("h", "1"));
             add(p, "h", true, "z");
         },
         {kFillers, 2, "h", "z"}},
        {"the same node added again stays once",
         [&](LUMLNode& p) { p.addChild(p.atIndex(10)); },
         {kFillers, 10, "f10", "10"}},
        {"cleared level starts afresh",
         [&](LUMLNode& p) {
             // Nothing known about f0 to f39 may outlive clear(). Forty non-unique k then pile up,
             // and the unique one folds them into a single child at index 0.
             p.clear();
             for (int i = 0; i < kFillers; ++i)
                 add(p, "k", false, std::to_string(i));
             add(p, "k", true, "last");
         },
         {1, 0, "k", "last"}},
    };
    for (const auto& c : cases) {
        auto parent = LUMLNode::create("p", false);
        for (int i = 0; i < kFillers; ++i)
            parent->addChild(LUMLNode::create("f" + std::to_string(i), std::to_string(i)));
        c.act(*parent);
        // The size has to hold first, since atIndex throws for an index past the end.
        ASSERT_EQ(parent->size(), c.expect.size) << c.name;
        const LUMLNodePtr at = parent->atIndex(c.expect.index);
        EXPECT_EQ(at->tag(), c.expect.tag) << c.name;
        EXPECT_EQ(at->rawValue(), c.expect.value) << c.name;
        // Exactly one child carries the tag, except where a non-unique one was added beside.
        int sameTag = 0;
        for (const auto& child : parent->allChildren())
            sameTag += child->tag() == c.expect.tag ? 1 : 0;
        EXPECT_EQ(sameTag, c.expect.tag == "f5" ? 2 : 1) << c.name;
    }
}

TEST(LUMLNode, MergedReplacementLaysNewChildrenOverOld)
{
    auto parent = LUMLNode::create("p", false);
    auto oldNode = LUMLNode::create("style", true);
    oldNode->setValue("base");
    oldNode->setSource("old.luml:1");
    oldNode->addChild(LUMLNode::create("color", "red"));
    oldNode->addChild(LUMLNode::create("size", "1"));
    oldNode->addChild(LUMLNode::create("Label", false));
    parent->addChild(oldNode);

    auto newNode = LUMLNode::create("style", true);
    newNode->setSource("new.luml:9");
    newNode->addChild(LUMLNode::create("size", "2"));
    newNode->addChild(LUMLNode::create("Label", false));
    newNode->addChild(LUMLNode::create("font", "x"));
    parent->addChild(newNode);

    ASSERT_EQ(parent->size(), 1);
    // The new object itself stays in the tree and keeps its source, although it takes over the old
    // value, base.
    EXPECT_EQ(parent->atIndex(0), newNode);
    EXPECT_EQ(newNode->source(), "new.luml:9");
    // The old children come first: size is replaced where it stood, the non-unique Label appears
    // twice, and font goes to the end.
    EXPECT_EQ(dump(*parent), "style:=base{color:=red; size:=2; Label; Label; font:=x}");
    // The old node is left as it was.
    EXPECT_EQ(dump(*oldNode), "color:=red; size:=1; Label");
}

TEST(LUMLNode, NullChildIsSkippedByQueriesButCounted)
{
    auto parent = LUMLNode::create("p", false);
    parent->setSource("f.luml:4");
    parent->addChild(LUMLNode::create("x", "5"));
    auto null = LUMLNode::create("x", false);
    null->setNull(true);
    // The existing x is unique, so the null node replaces it and the size stays 1. A null node
    // thus takes an earlier one out of get(), at() and children().
    parent->addChild(null);

    EXPECT_EQ(parent->get("x"), nullptr);
    try {
        parent->at("x");
        FAIL() << "at did not throw";
    } catch (const LUMLException& e) {
        EXPECT_STREQ(e.what(), "LUML error in 'f.luml:4': child node with tag 'x' not found");
    }
    EXPECT_TRUE(parent->children().empty());
    EXPECT_FALSE(parent->hasChildren());
    EXPECT_EQ(parent->size(), 1);
    EXPECT_EQ(parent->atIndex(0), null);

    // With one child, -1 and 1 are the nearest indexes out of range. atIndex throws there, while
    // getIndex gives a null pointer.
    for (const int index : {-1, 1}) {
        try {
            parent->atIndex(index);
            FAIL() << "atIndex did not throw for " << index;
        } catch (const LUMLException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "LUML error in 'f.luml:4': child node with index '" + std::to_string(index) + "' not found");
        }
        EXPECT_EQ(parent->getIndex(index), nullptr);
    }
}

TEST(LUMLNode, ExceptionTexts)
{
    // Line -1 leaves the line out of the message, but 0 is printed. A null document is accepted
    // and reads like one without a source.
    auto doc = LUMLDocument::create();
    EXPECT_STREQ(LUMLException(doc.get(), "m", 3).what(), "LUML error at line 3: m");
    EXPECT_STREQ(LUMLException(doc.get(), "m", -1).what(), "LUML error: m");
    doc->setSource("/a.luml");
    EXPECT_STREQ(LUMLException(doc.get(), "m", 3).what(), "LUML error in '/a.luml' at line 3: m");
    EXPECT_STREQ(LUMLException(doc.get(), "m", 0).what(), "LUML error in '/a.luml' at line 0: m");
    EXPECT_STREQ(LUMLException(doc.get(), "m", -1).what(), "LUML error in '/a.luml': m");
    EXPECT_STREQ(LUMLException(nullptr, "m", 3).what(), "LUML error at line 3: m");
    auto node = LUMLNode::create("n", false);
    EXPECT_STREQ(LUMLException(*node, "m").what(), "LUML error: m");
    // For a node, the message takes the node's source, which already carries the line.
    node->setSource("/a.luml:7");
    const LUMLException e(*node, "m");
    // A copy must keep its text, and handlers for stdext::exception must catch this type as well.
    const LUMLException copy = e;
    EXPECT_STREQ(copy.what(), "LUML error in '/a.luml:7': m");
    EXPECT_NE(dynamic_cast<const stdext::exception*>(&copy), nullptr);
}

namespace {

// Failing cases give no expected value; their `expected` is unused.
template<typename T>
struct CastCase
{
    CastCase(std::string t, bool o, T e = T()) : text(std::move(t)), ok(o), expected(e) {}
    std::string text;
    bool ok;
    T expected;
};

// typeName is the name used in the error text, which can differ from the one in the code: Point is
// reported as TPoint<int>.
template<typename T>
void checkCasts(const std::vector<CastCase<T>>& cases, const char* typeName)
{
    for (const auto& c : cases) {
        auto node = LUMLNode::create("n", std::string_view(c.text));
        node->setSource("s.luml:2");
        if (c.ok) {
            // Caught here so that one wrong case is reported and the rest still run; ADD_FAILURE,
            // unlike FAIL, does not leave the function.
            try {
                EXPECT_EQ(node->value<T>(), c.expected) << "'" << c.text << "'";
            } catch (const LUMLException& e) {
                ADD_FAILURE() << "'" << c.text << "' threw " << e.what();
            }
        } else {
            try {
                node->value<T>();
                ADD_FAILURE() << "'" << c.text << "' converted to " << typeName;
            } catch (const LUMLException& e) {
                EXPECT_EQ(std::string(e.what()), "LUML error in 's.luml:2': failed to cast node value '" + c.text +
                                                     "' to type '" + typeName + "'");
            }
        }
    }
}

} // namespace

TEST(LUMLNode, TypedValues)
{
    // Numbers outside the int range are clamped: 2147483648 gives 2147483647. Empty text and a
    // lone minus count as 0, but a plus sign, a decimal point or a space at either end makes the
    // cast fail.
    checkCasts<int>({{"", true, 0},
                     {"-", true, 0},
                     {"007", true, 7},
                     {"-42", true, -42},
                     {"2147483647", true, 2147483647},
                     {"2147483648", true, 2147483647},
                     {"99999999999999999999", true, 2147483647},
                     {"-2147483648", true, std::numeric_limits<int>::min()},
                     {"-99999999999999999999", true, std::numeric_limits<int>::min()},
                     {"1-2", false},
                     {"--5", false},
                     {"+5", false},
                     {"5.0", false},
                     {" 5", false},
                     {"5 ", false}},
                    "int");
    // Only the exact words pass. Empty text fails here, though it is 0 for int and float.
    checkCasts<bool>({{"true", true, true}, {"false", true, false}, {"True", false}, {"1", false}, {"", false}},
                     "bool");
    // EXPECT_EQ compares floats exactly, which works because 0.5 and 12 have exact binary forms.
    // Digits must follow the point, and an exponent is refused.
    checkCasts<float>({{"0.5", true, 0.5f},
                       {"-0.5", true, -0.5f},
                       {"", true, 0.f},
                       {"12", true, 12.f},
                       {"-.5", true, -0.5f},
                       {".5", false},
                       {"5.", false},
                       {"1.2.3", false},
                       {"1e5", false},
                       {"1-", false}},
                      "float");
    checkCasts<double>({{"1.25", true, 1.25}, {"2.", false}}, "double");
    // Unlike int, the unsigned types refuse empty text, and unsigned char refuses 256 instead of
    // clamping it to 255.
    checkCasts<unsigned short>({{"80", true, 80}, {"80 ", false}, {"x", false}, {"", false}}, "unsigned short");
    checkCasts<unsigned char>({{"0", true, 0}, {"255", true, 255}, {"256", false}, {"-1", false}, {"", false}},
                              "unsigned char");
    checkCasts<Point>({{"3 -4", true, Point(3, -4)}, {"3", false}, {"3 4 ", false}, {"3 4 5", false}}, "TPoint<int>");
    checkCasts<Size>({{"10 20", true, Size(10, 20)}, {"10x20", false}}, "TSize<int>");
    checkCasts<PointF>({{"0.5 -1.5", true, PointF(0.5f, -1.5f)}, {"a b", false}}, "TPoint<float>");
    // The colour parser throws on some texts; the node turns that into its own cast error.
    checkCasts<Color>({{"#ff000080", true, Color(255, 0, 0, 128)},
                       {"nocolour", false},
                       {"#zz0000", false},
                       {"rgb(x,0,0)", false},
                       {"rgb(1,2,99999999999)", false}},
                      "Color");
}

TEST(LUMLNode, TextValueDecodesOnePassFromTheLeft)
{
    // The raw literals include the quotes of the LUML text itself. Escapes are decoded only
    // between two double quotes, so 'x' and an unquoted a\nb stay as written. In "a\\nb" the first
    // backslash takes the second with it and yields one, which leaves n a plain letter; a separate
    // pass for each escape could take the second backslash and n for a newline.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("a\"b")", "a\"b"},
        {R"("a\\nb")", "a\\nb"}, // an escaped backslash followed by n, not a newline
        {R"("a\nb")", "a\nb"},
        {R"("\t\'\\")", "\t'\\"},
        {R"("a\qb\")", "a\\qb\\"}, // unknown escape and a lone trailing backslash stay
        {R"("")", ""},
        {"\"", ""},
        {R"('x')", "'x'"},
        {R"(a\nb)", "a\\nb"},
        {R"("a)", "\"a"},
    };
    for (const auto& [raw, expected] : cases) {
        auto node = LUMLNode::create("n", std::string_view(raw));
        EXPECT_EQ(node->value(), expected) << raw;
        EXPECT_EQ(node->rawValue(), raw);
    }
}

TEST(LUMLNode, CloneCopyMerge)
{
    auto doc = LUMLDocument::create();
    doc->setSource("/d.luml");
    doc->setGlobal("v", "1");
    auto child = LUMLNode::create("a", "1");
    child->addChild(LUMLNode::create("b", "2"));
    doc->addChild(child);
    auto null = LUMLNode::create("n", true);
    null->setNull(true);
    doc->addChild(null);

    // Cloning a document gives a plain node that keeps the tag doc, the source, the children and
    // their null marks.
    const LUMLNodePtr clone = doc->clone();
    EXPECT_EQ(std::dynamic_pointer_cast<LUMLDocument>(clone), nullptr);
    EXPECT_EQ(clone->tag(), "doc");
    EXPECT_EQ(clone->source(), "/d.luml");
    EXPECT_EQ(dump(*clone), "a:=1{b:=2}; n:~");
    // The clone is deep, so the original b stays at 2. The changed value turns up again in the
    // merge below.
    clone->at("a")->at("b")->setValue("changed");
    EXPECT_EQ(child->at("b")->rawValue(), "2");

    auto target = LUMLNode::create("t", false);
    target->setValue("keep");
    target->addChild(LUMLNode::create("a", "0"));
    target->addChild(LUMLNode::create("z", "9"));
    // merge takes over the tag and source but keeps target's own value and flag. Children follow
    // the addChild rule: a is replaced in place, z stays, and n is appended as null.
    target->merge(*clone);
    EXPECT_EQ(target->tag(), "doc");
    EXPECT_EQ(target->source(), "/d.luml");
    EXPECT_EQ(target->rawValue(), "keep");
    EXPECT_FALSE(target->isUnique());
    EXPECT_EQ(dump(*target), "a:=1{b:=changed}; z:=9; n:~");

    auto copied = LUMLNode::create("c", false);
    copied->addChild(LUMLNode::create("gone", "1"));
    // Unlike merge, copy takes over the value and flag too and drops the children that were there.
    // The new ones are copies, not nodes shared with child.
    copied->copy(*child);
    EXPECT_EQ(copied->tag(), "a");
    EXPECT_EQ(copied->rawValue(), "1");
    EXPECT_TRUE(copied->isUnique());
    EXPECT_EQ(dump(*copied), "b:=2");
    EXPECT_NE(copied->atIndex(0), child->atIndex(0));

    // Merging and copying a node into itself or from its own subtree keeps it sound.
    child->merge(*child);
    EXPECT_EQ(dump(*child), "b:=2");
    // The source b is one of the children that this copy discards, so its content must be taken
    // over before it goes. What remains is a node tagged b without children.
    child->copy(*child->at("b"));
    EXPECT_EQ(child->tag(), "b");
    EXPECT_EQ(child->size(), 0);
}

TEST(LUMLNode, ChildListOperations)
{
    auto parent = LUMLNode::create("p", false);
    auto a = LUMLNode::create("a", "1");
    auto b = LUMLNode::create("b", "2");
    parent->addChild(a);
    // appendItem adds an entry without a tag and keeps the text as given, outer spaces included.
    parent->appendItem("  item ");
    EXPECT_EQ(dump(*parent), "a:=1; -=  item ");
    // b is not a child yet, so both calls must return false and leave the list as it is.
    EXPECT_FALSE(parent->removeChild(b));
    EXPECT_FALSE(parent->replaceChild(b, a));
    EXPECT_TRUE(parent->replaceChild(a, b));
    EXPECT_EQ(dump(*parent), "b:=2; -=  item ");
    EXPECT_TRUE(parent->removeChild(b));
    EXPECT_EQ(parent->size(), 1);
    EXPECT_EQ(parent->asShared(), parent);
    parent->clear();
    EXPECT_EQ(parent->size(), 0);
}

// Nodes made from text of outside origin keep their mark through every copy, so the style code
// can refuse keys that would run Lua on them.
TEST(LUMLNode, OutsideMarkSurvivesCloneCopyAndMerge)
{
    // Holding the node's pointer keeps it alive after the parsed document is gone. Parsing alone
    // sets no mark, as the last check on own shows.
    const LUMLNodePtr outside = LUMLDocument::parseString("S\n  !text: 1\n  $on\n    !color: 2\n")->children().front();
    const LUMLNodePtr own = LUMLDocument::parseString("T\n  a: 1\n  $on\n    b: 2\n")->children().front();
    outside->markFromOutside();
    EXPECT_TRUE(outside->get("$on")->get("!color")->isFromOutside()) << "the whole subtree is marked";

    const LUMLNodePtr clone = outside->clone();
    EXPECT_TRUE(clone->isFromOutside());
    EXPECT_TRUE(clone->get("!text")->isFromOutside());

    // Merging into a clone keeps own itself unmarked for that last check.
    const LUMLNodePtr merged = own->clone();
    merged->merge(*outside);
    // The receiving node becomes marked, but the mark does not spread down to the children it
    // already had.
    EXPECT_TRUE(merged->isFromOutside());
    EXPECT_FALSE(merged->get("a")->isFromOutside()) << "our own children stay ours";
    EXPECT_TRUE(merged->get("!text")->isFromOutside());

    const LUMLNodePtr copy = LUMLNode::create();
    copy->copy(*outside);
    EXPECT_TRUE(copy->isFromOutside());
    EXPECT_FALSE(own->isFromOutside());
}
