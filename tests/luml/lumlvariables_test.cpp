/*
 * Checks how `$name` values are replaced by the text of `&name` definitions, which parseString
 * does as part of parsing. Most checks compare the tree, the log and the document's globals; two
 * call luml::applyVariables on trees built by hand, and the last test exercises the quote removal
 * alone. The log history in g_logger is shared by the whole process, so a test clears it before
 * the step whose messages it reads.
 */
#include <gtest/gtest.h>

#include <map>

#include "luml/lumlvariables.h"
#include "lumltest.h"

using lumltest::dump;
using lumltest::logLines;

namespace {

// One table row: the input and the three results to compare after parsing it.
struct VariableCase
{
    const char* name;
    std::string text;
    // Definitions handed in from outside, keyed by the bare name without & or $.
    LUMLVariableMap scope;
    std::string expected;
    // The log in order, joined as logLines does; empty means that nothing may be logged.
    std::string logs;
    // Top-level definitions only, with quotes removed and references resolved.
    std::map<std::string, std::string> globals;
};

} // namespace

// A use follows names to the end: $a gives $b, then "$c" without its quotes, then 'x', so v
// becomes x while the definitions keep their raw text in the tree. Globals are resolved against
// the caller's scope alone, so in that row a and b are logged as undefined and left out, although
// v resolves. Quoted blanks survive in the globals (" blue ") but are trimmed where the value is
// used.
TEST(LUMLVariables, Substitution)
{
    const std::vector<VariableCase> cases = {
        {"definition after the use", "n:\n  a: $c\n  &c: red", {}, "n:{a:=red; &c:=red}", "", {}},
        {"reference with $&", "&c: red\na: $&c\nb: $ c ", {}, "&c:=red; a:=red; b:=red", "", {{"c", "red"}}},
        {"quotes are removed",
         "&c: \"red\"\n&d: ' blue '\na: $c\nb: $d",
         {},
         "&c:=\"red\"; &d:=' blue '; a:=red; b:=blue",
         "",
         {{"c", "red"}, {"d", " blue "}}},
        {"inner definition shadows for its subtree only",
         "&c: outer\nn:\n  &c: inner\n  a: $c\n  m:\n    b: $c\nm: $c",
         {},
         "&c:=outer; n:{&c:=inner; a:=inner; m:{b:=inner}}; m:=outer",
         "",
         {{"c", "outer"}}},
        {"chains resolve to the final text",
         "&a: $b\n&b: \"$c\"\n&c: 'x'\nv: $a",
         {},
         "&a:=$b; &b:=\"$c\"; &c:='x'; v:=x",
         "E Undefined LUML variable: b | E Undefined LUML variable: c",
         {{"c", "x"}}},
        {"self reference takes the outer value",
         "&c: outer\nn:\n  &c: $c\n  a: $c",
         {},
         "&c:=outer; n:{&c:=$c; a:=outer}",
         "",
         {{"c", "outer"}}},
        {"self reference without an outer value",
         "&c: $c\na: $c",
         {},
         "&c:=$c; a:=$c",
         "E Undefined LUML variable: c | E Circular LUML variable reference: c",
         {}},
        {"cycle of two",
         "n:\n  &a: $b\n  &b: $a\n  x: $a",
         {},
         "n:{&a:=$b; &b:=$a; x:=$a}",
         "E Undefined LUML variable: b | E Undefined LUML variable: b | E Circular LUML variable reference: a",
         {}},
        {"second top-level definition overrides", "&c: 1\n&c: 2\na: $c", {}, "&c:=2; a:=2", "", {{"c", "2"}}},
        {"malformed definition",
         "& : x\nn:\n  &: y",
         {},
         "&:=x; n:{&:=y}",
         "E Malformed LUML variable: & | E Malformed LUML variable: &",
         {}},
        {"undefined use keeps its text", "a: $nope", {}, "a:=$nope", "E Undefined LUML variable: nope", {}},
        {"dollar alone or inside text is plain",
         "a: $\nb: x$y\nc: $&\nd: \"$c\"",
         {},
         "a:=$; b:=x$y; c:=$&; d:=\"$c\"",
         "",
         {}},
        {"null children are neither definitions nor visited",
         "n: ~\n  a: $x\nm:\n  &x: ~\n  b: $x",
         {},
         "n:~{a:=$x}; m:{&x:~; b:=$x}",
         "E Undefined LUML variable: x",
         {}},
        {"deeper definitions stay out of the globals", "n:\n  &d: 1", {}, "n:{&d:=1}", "", {}},
        {"caller scope", "a: $g\n&l: $g", {{"g", "given"}}, "a:=given; &l:=$g", "", {{"l", "given"}}},
        {"caller scope shadowed", "&g: mine\na: $g", {{"g", "given"}}, "&g:=mine; a:=mine", "", {{"g", "mine"}}},
    };
    for (const auto& c : cases) {
        g_logger.clearHistory();
        const auto doc = LUMLDocument::parseString(c.text, "v.luml", c.scope);
        EXPECT_EQ(dump(*doc), c.expected) << c.name;
        EXPECT_EQ(logLines(), c.logs) << c.name;
        // Copied into a std::map so that it compares with the row's literal whatever map type the
        // document uses.
        const std::map<std::string, std::string> globals(doc->globals().begin(), doc->globals().end());
        EXPECT_EQ(globals, c.globals) << c.name;
    }
}

// The document already holds a global c before the definitions are applied, which is what triggers
// the warning. Two &c lines in one text give none, because the second replaces the first in the
// tree.
TEST(LUMLVariables, OverrideWarningAndDefinitionsMarkedUnique)
{
    g_logger.clearHistory();
    auto doc = LUMLDocument::create();
    doc->setGlobal("c", "old");
    // Created as not unique on purpose, so the last check on def shows that applying the variables
    // sets the mark.
    auto def = LUMLNode::create("&c", false);
    def->setValue("new");
    doc->addChild(def);
    luml::applyVariables(*doc, {}, doc.get());
    EXPECT_EQ(logLines(), "W Overriding global LUML variable: c");
    EXPECT_EQ(doc->globals().at("c"), "new");
    EXPECT_TRUE(def->isUnique());

    // Without a document nothing is recorded.
    auto node = LUMLNode::create("n", false);
    node->addChild(LUMLNode::create("&x", "1"));
    node->addChild(LUMLNode::create("v", "$x"));
    luml::applyVariables(*node, {}, nullptr);
    EXPECT_EQ(dump(*node), "&x:=1; v:=1");
}

TEST(LUMLVariables, LongChainsAndCyclesEnd)
{
    // A long chain of names, then the same closed into a ring.
    std::string text;
    // The text defines v0 to v299, each pointing to the next name; the final definition of v300
    // added below decides whether it ends or loops.
    const int count = 300;
    for (int i = 0; i < count; ++i)
        text += "&v" + std::to_string(i) + ": $v" + std::to_string(i + 1) + "\n";
    g_logger.clearHistory();
    auto chain = LUMLDocument::parseString(text + "&v" + std::to_string(count) + ": end\nuse: $v0", "c.luml");
    EXPECT_EQ(chain->at("use")->rawValue(), "end");

    g_logger.clearHistory();
    // Here v300 points back to v0, so following the use never reaches plain text. It must stop and
    // leave $v0 as written.
    auto ring = LUMLDocument::parseString(text + "&v" + std::to_string(count) + ": $v0\nuse: $v0", "c.luml");
    EXPECT_EQ(ring->at("use")->rawValue(), "$v0");
    // Only the last entry is compared, since the definitions log their undefined names before the
    // use is resolved.
    EXPECT_EQ(g_logger.getHistory().back().message, "Circular LUML variable reference: v0");
}

// Quotes go only as a matching pair around the whole text. A lone quote is both first and last
// character but no pair, so it stays, and outer blanks are not trimmed first.
TEST(LUMLVariables, UnquoteText)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"a\"", "a"}, {"'a'", "a"}, {"\"a'", "\"a'"}, {"\"", "\""}, {"''", ""}, {"a", "a"}, {" 'a' ", " 'a' "},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(luml::unquoteText(text), expected) << text;
}
