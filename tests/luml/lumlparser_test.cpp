/*
 * Parses short LUML texts and compares the outcome with literals: the one-line picture dump makes
 * of the tree, the source of single nodes, or the text of a thrown LUMLException. The table tests
 * keep their cases as ParseCase rows and loop over them. The two tables of valid input go through
 * parsed(), while the error table calls parseString directly, because there a normal return is the
 * failure.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "luml/lumldocument.h"
#include "lumltest.h"

using lumltest::dump;

namespace {

// One table row. The meaning of expected depends on the table: a dump picture in Structure and
// BlockValues, the complete exception text in Errors.
struct ParseCase
{
    const char* name;
    std::string text;
    std::string expected;
};

// The returned document is a temporary that lives until the full expression ends, so dump can
// still walk it and hand back an independent string.
std::string parsed(const std::string& text) { return dump(*LUMLDocument::parseString(text, "t.luml")); }

} // namespace

// Depth comes from pairs of leading spaces. In "a, b, c, d, e" with indents 0, 2, 4, 2, 4 the line
// d returns to depth 1, so it becomes a sibling of b and e its child: a{b{c}; d{e}}. A url line
// splits only at a colon followed by a blank or tab, which keeps the port in the tag. In an inline
// list a blank between commas makes an empty entry, but adjacent commas collapse.
TEST(LUMLParser, Structure)
{
    const std::vector<ParseCase> cases = {
        {"unique tag replaced at one level", "a: 1\na: 2", "a:=2"},
        {"bare tags accumulate", "Label\nLabel", "Label; Label"},
        {"trailing colon: unique, no value", "a:\n  b: 1", "a:{b:=1}"},
        {"list entry", "- 5\n-\n-x", "-=5; -; -=x"},
        {"list entry with a colon is unique, value whole", "- a: b", "-:=a: b"},
        {"value holds further colons", "k: a:b: c", "k:=a:b: c"},
        {"value beginning with a url", "key: http://x:80/a", "key:=http://x:80/a"},
        {"url line splits at colon-blank", "https://host:8080/x: v", "https://host:8080/x:=v"},
        {"url line splits at colon-tab", "http://h/x:\tv", "http://h/x:=v"},
        {"url line ending in a colon", "http://host:80/x:", "http://host:80/x:"},
        {"url line with a port only", "http://host:80/x", "http://host:80/x"},
        {"comments and blanks are skipped", "# c\n// c\n\n   \na: 1 # not a comment\n\t\n", "a:=1 # not a comment"},
        {"back several levels at once", "a\n  b\n    c\n      d\ne", "a{b{c{d}}}; e"},
        {"back one level", "a\n  b\n    c\n  d\n    e", "a{b{c}; d{e}}"},
        {"inline list", "l: [a, ,b]", "l:{-=a; -; -=b}"},
        {"inline list, runs of commas", "l: [a,,b]\nm: []\nn: [x]", "l:{-=a; -=b}; m:; n:{-=x}"},
        {"null and quoted tilde", "a: ~\nb: \"~\"\n- ~", "a:~; b:=\"~\"; -~"},
        {"quotes and escapes stay in the raw value", "a: \"x\\n\"", "a:=\"x\\n\""},
        {"inline list merged over earlier children", "l:\n  - a\nl: [b]", "l:{-=a; -=b}"},
        {"unique tag again drops the earlier subtree", "s:\n  a: 1\ns: 2", "s:=2"},
        {"carriage-return line ends", "a: 1\r\nb:\r\n  c\r\n", "a:=1; b:{c}"},
        {"quoted tag holds a colon", "\"127.0.0.1:7171\": x\n\"a\\\"b\"\n\" e \":", "127.0.0.1:7171:=x; a\"b;  e :"},
        {"quote not followed by a colon is plain text", "\"a\" b: c", "\"a\" b:=c"},
        {"empty text", "", ""},
    };
    for (const auto& c : cases) {
        // Caught inside the loop, so a row that throws is reported by its name and the remaining
        // rows still run.
        try {
            EXPECT_EQ(parsed(c.text), c.expected) << c.name;
        } catch (const LUMLException& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

// The block's own indent, one level below its node, is cut from each line and the rest is kept.
// For t at depth 1 that is four spaces: a line with seven spaces before x keeps three, and a tab
// after the fourth space is text, not an indentation error. The markers differ in the final
// newlines: with two empty lines after b, |+ yields three newlines, while | ends in one and |- in
// none.
TEST(LUMLParser, BlockValues)
{
    const std::vector<ParseCase> cases = {
        {"| keeps one final newline", "t: |\n  a\n\n  b\nn: 1", "t:=a\\n\\nb\\n; n:=1"},
        {"|- keeps none", "t: |-\n  a\n\n  b\nn: 1", "t:=a\\n\\nb; n:=1"},
        {"|+ keeps all up to the next node", "t: |+\n  a\n\n  b\n\n\nn: 1", "t:=a\\n\\nb\\n\\n\\n; n:=1"},
        {"| followed directly by a node", "t: |\nn: 1", "t:=\\n; n:=1"},
        {"|- followed directly by a node", "t: |-\nn: 1", "t:; n:=1"},
        {"|+ followed directly by a node", "t: |+\nn: 1", "t:; n:=1"},
        {"|+ at the end gains the last empty line", "t: |+\n  a\n", "t:=a\\n\\n"},
        {"|+ at the very end without newline", "t: |+\n  a", "t:=a\\n"},
        {"|+ as the last line", "t: |+", "t:"},
        {"deeper lines keep extra spaces, tabs and odd indents", "a:\n  t: |-\n       x\n      \ty\n   \n  n",
         "a:{t:=   x\\n  \ty; n}"},
        {"lines are text", "t: |-\n  # c\n  - ~\n  [a]\n  k: v", "t:=# c\\n- ~\\n[a]\\nk: v"},
        {"a comment at the node's depth ends the block", "t: |-\n  a\n# c\n  b: 1", "t:=a{b:=1}"},
        {"children after a block", "t: |\n  a\n  b\n  c: 1", "t:=a\\nb\\nc: 1\\n"},
        {"carriage returns stay on block lines", "t: |-\r\n  a\r\n\r\n  b\r\nn\r\n", "t:=a\\r\\n\\nb\\r; n"},
        {"block text that is a list", "t: |-\n  [a]", "t:{-=a}"},
        {"block on a list entry", "- |\n  x", "-=x\\n"},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(parsed(c.text), c.expected) << c.name;
        } catch (const LUMLException& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

TEST(LUMLParser, SourcesAndLines)
{
    auto doc = LUMLDocument::parseString("a\n\n# c\n  b: 1\nc: |\n  x\n  y\nd", "/f.luml");
    EXPECT_EQ(doc->tag(), "");
    EXPECT_EQ(doc->source(), "/f.luml");
    EXPECT_EQ(doc->at("a")->source(), "/f.luml:1");
    EXPECT_EQ(doc->at("a")->at("b")->source(), "/f.luml:4");
    EXPECT_EQ(doc->at("c")->source(), "/f.luml:5");
    EXPECT_EQ(doc->at("d")->source(), "/f.luml:8");
}

// Messages are compared whole, so a change of wording fails here too. A first line at depth 1 is
// an orphan, but at depth 2 it is already rejected as too deep. Comment lines have their
// indentation checked as well, unlike the blank line of three spaces accepted in Structure. The
// tab test precedes the odd-space test, so " \tb" reports the tab.
TEST(LUMLParser, Errors)
{
    const std::vector<ParseCase> cases = {
        {"first line indented", "  a",
         "LUML error in 't.luml' at line 1: orphaned node detected (indentation error?): 'a'"},
        {"first line indented twice", "    a",
         "LUML error in 't.luml' at line 1: invalid indentation depth, are you indenting correctly?"},
        {"two levels deeper", "a\nb\n      c",
         "LUML error in 't.luml' at line 3: invalid indentation depth, are you indenting correctly?"},
        {"odd spaces", "a\n   b", "LUML error in 't.luml' at line 2: must indent every 2 spaces"},
        {"odd spaces on a comment", "a\n\n   # c", "LUML error in 't.luml' at line 3: must indent every 2 spaces"},
        {"tab", "a\n\tb", "LUML error in 't.luml' at line 2: indentation with tabs are not allowed"},
        {"tab after spaces on a comment", "a\n  \t// c",
         "LUML error in 't.luml' at line 2: indentation with tabs are not allowed"},
        {"tab test comes first", " \tb", "LUML error in 't.luml' at line 1: indentation with tabs are not allowed"},
        {"odd line ending a block", "t: |\n  a\n b", "LUML error in 't.luml' at line 3: must indent every 2 spaces"},
        {"orphan block node names the block's last line", "  t: |\n    a\n    b",
         "LUML error in 't.luml' at line 3: orphaned node detected (indentation error?): 't'"},
    };
    for (const auto& c : cases) {
        try {
            LUMLDocument::parseString(c.text, "t.luml");
            // Reached only when the parser accepted the text. The failure is not fatal, so the
            // loop goes on to the next row.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const LUMLException& e) {
            EXPECT_STREQ(e.what(), c.expected.c_str()) << c.name;
        }
    }
}

TEST(LUMLParser, Streams)
{
    std::istringstream text("a: 1\nb");
    EXPECT_EQ(dump(*LUMLDocument::parse(text, "s")), "a:=1; b");

    // A stream already read to its end is an empty input, not an unreadable one.
    std::istringstream empty("");
    // Building a stream on an empty string does not set eofbit, so it is set by hand.
    empty.setstate(std::ios::eofbit);
    ASSERT_TRUE(empty.eof());
    const auto doc = LUMLDocument::parse(empty, "s");
    EXPECT_EQ(doc->size(), 0);

    // Failbit without eofbit is what separates an unreadable stream from an empty one. The
    // expected message names the source but no line.
    std::istringstream broken("a");
    broken.setstate(std::ios::failbit);
    try {
        LUMLDocument::parse(broken, "src");
        FAIL() << "no error";
    } catch (const LUMLException& e) {
        EXPECT_STREQ(e.what(), "LUML error in 'src': cannot read from input stream");
    }
}
