/*
 * Feeds style sheet text to the CSS parser and compares the result with tables of expected output.
 * The rules() helper flattens a parsed sheet into one line, so a case is just a pair of strings;
 * faults, state conditions and line numbers are compared as structures. Later tests go below the
 * parser to the block splitter, the inline style reader and the text helpers it offers. Parsing is
 * expected to go on after bad input, so many cases check what survives next to what is dropped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/html/cssparser.h"

namespace {

using css::PseudoState;

// "selector|selector {prop=value!, ...} #order" for every rule.
std::string rules(const std::string& text)
{
    // Properties, values and selectors are written out unescaped, so the expected text shows
    // exactly what the parser stored, including inner spaces and letter case.
    std::string out;
    // The loop runs over a member of a temporary sheet. Binding the range to that member keeps the
    // whole sheet alive until the loop ends.
    for (const css::Rule& rule : css::parse(text).rules) {
        if (!out.empty())
            out += " ; ";
        // The separator goes before every entry but the first, so a rule with no entries adds
        // nothing.
        for (size_t i = 0; i < rule.selectors.size(); ++i)
            out += (i ? "|" : "") + rule.selectors[i];
        out += " {";
        for (size_t i = 0; i < rule.declarations.size(); ++i) {
            const css::Declaration& d = rule.declarations[i];
            out += (i ? ", " : "") + d.property + "=" + d.value + (d.important ? "!" : "");
        }
        out += "} #" + std::to_string(rule.order);
    }
    return out;
}

TEST(CssParser, Rules)
{
    // States such as :hover leave the selector text, and a selector made of nothing else becomes
    // "*", while structural classes stay. Order numbers count only the rules kept: in "{ x: y } b
    // { z: w }" the first block has no selector, so b gets #0. Rules inside @media join the same
    // numbering. Property names are lowered and lose a leading "--", so "--Gap" becomes "gap", but
    // values keep their case.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" /* only */ \n", ""},
        {"a, , b { x: y }", "a|b {x=y} #0"},
        {"{ x: y } b { z: w }", "b {z=w} #0"},
        {"a:hover { color: red }", "a {color=red} #0"},
        {"a:not(.x):first-child {}", "a:not(.x):first-child {} #0"},
        {":hover {}", "* {} #0"},
        {"a:visited, a:LINK {}", "a|a {} #0"},
        {"li:nth-child(2n + 1) {}", "li:nth-child(2n + 1) {} #0"},
        {"@media screen { a {x:y} } b {z:w}", "a {x=y} #0 ; b {z=w} #1"},
        {"@import url(x.css); a { x: y }", "a {x=y} #0"},
        {"@font-face { src: x } a {}", "a {} #0"},
        {"a { content: \"}\"; x: y }", "a {content=\"}\", x=y} #0"},
        {"a { x: y", "a {x=y} #0"},
        {"a { color: red /* note */ }", "a {color=red} #0"},
        {"a { color: red !IMPORTANT; b: c!important; d: e ! important }", "a {color=red!, b=c!, d=e ! important} #0"},
        {"a { background: url(a;b); x: y }", "a {background=url(a;b), x=y} #0"},
        {"a { COLOR : Red; --Gap: 4px }", "a {color=Red, gap=4px} #0"},
        {"a { color:; : red; red; x{y}; z: 1 }", "a {color=, z=1} #0"},
        {"li:not(.x:hover, :focus) {}", "li:not(.x) {} #0"},
        {"li:is(.a, .b) {}", "li:is(.a,.b) {} #0"},
        {"a:not(:hover) {}", "a {} #0"},
        {"a[title=':hover'] {}", "a[title=':hover'] {} #0"},
        {"p::before, q {}", "p::before|q {} #0"},
        {"a { x: y } trailing text", "a {x=y} #0"},
        {"@media x", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(rules(text), expected) << text;
}

// An author's slips: each is noted with its line and skipped alone, and the rules after it are
// read, as a browser reads them.
TEST(CssParser, SlipsAreNotedWithTheirLineAndSkippedAlone)
{
    struct Case
    {
        // The expected rules are in the format of rules(), and the faults in the order in which
        // the parser notes them.
        std::string text, rules;
        std::vector<css::Fault> faults;
    };
    const std::vector<Case> cases = {
        {"#a { color: #333333\n.x { width: 10px }\n#b { width: 30px }",
         "#a {color=#333333} #0 ; .x {width=10px} #1 ; #b {width=30px} #2",
         {{1, "rule '#a' has no '}': it ends where '.x' begins"}}},
        {"#a { color: red; .x { width: 1px }\n#b {}",
         "#a {color=red} #0 ; .x {width=1px} #1 ; #b {} #2",
         {{1, "rule '#a' has no '}': it ends where '.x' begins"}}},
        {"#a { color: red\n.x,\n.y { z: 1 }",
         "#a {color=red} #0 ; .x|.y {z=1} #1",
         {{1, "rule '#a' has no '}': it ends where '.x, .y' begins"}}},
        {"a {\n color: red\n width: 10px;\n height: 2px }",
         "a {height=2px} #0",
         {{2, "declaration 'color: red width: 10px' skipped: its value holds a ':' (a ';' missing before it?)"}}},
        {"a { width: 40xp; height: 1.5em;\nmargin: 2px 3xp }",
         "a {height=1.5em} #0",
         {{1, "declaration 'width: 40xp' skipped: '40xp': 'xp' is no CSS unit"},
          {2, "declaration 'margin: 2px 3xp' skipped: '3xp': 'xp' is no CSS unit"}}},
        {"a { color: #33333g; background: #fff; border-color: #12345 }",
         "a {background=#fff} #0",
         {{1, "declaration 'color: #33333g' skipped: '#33333g' is no colour (3, 4, 6 or 8 hexadecimal digits)"},
          {1, "declaration 'border-color: #12345' skipped: '#12345' is no colour (3, 4, 6 or 8 hexadecimal digits)"}}},
        {"a { color: red; .b { x: y; z: w } width: 1px }",
         "a {color=red, width=1px} #0",
         {{1, "rule '.b' inside a rule is not read: rules do not nest"}}},
        {"a { x: y } } b { z: w }", "a {x=y} #0 ; b {z=w} #1", {{1, "'}' before 'b' is not read"}}},
        {"/* one\ntwo */\na { colr }", "a {} #0", {{3, "'colr' skipped: it is no declaration (no ':')"}}},
        {"a { : red }\n{ x: y }\nb { z: w } trailing",
         "a {} #0 ; b {z=w} #1",
         {{1, "': red' skipped: a declaration without a property name"},
          {2, "a rule without a selector is not read"},
          {3, "'trailing' is not read: no '{' follows it"}}},
        // Values a widget or a browser takes: no slip in them.
        {"a { image-source: /icons/16x16.png; font: verdana-11px-rounded; background: url(4xp.png) no-repeat; "
         "width: calc(100% - 10px); transition: opacity 0.3s; margin: -4px 1e2px .5em; content: 'a:b'; "
         "font: 12px/1.5 sans; color: rgba(0, 0, 0, 0.5); x: #0a0B0c; y: 2fr 45deg 1x }",
         "a {image-source=/icons/16x16.png, font=verdana-11px-rounded, background=url(4xp.png) no-repeat, "
         "width=calc(100% - 10px), transition=opacity 0.3s, margin=-4px 1e2px .5em, content='a:b', "
         "font=12px/1.5 sans, color=rgba(0, 0, 0, 0.5), x=#0a0B0c, y=2fr 45deg 1x} #0",
         {}},
    };
    // Rules and faults are compared separately, so a slip that is noted but spoils its neighbours
    // fails just as one that passes silently.
    for (const Case& c : cases) {
        EXPECT_EQ(rules(c.text), c.rules) << c.text;
        EXPECT_EQ(css::parse(c.text).faults, c.faults) << c.text;
    }
    // Lines count from where the sheet begins in its file; declarations keep theirs.
    const css::StyleSheet sheet = css::parse("\na { width: 4xp;\n  height: 2px }", 10);
    EXPECT_EQ(sheet.faults,
              (std::vector<css::Fault>{{11, "declaration 'width: 4xp' skipped: '4xp': 'xp' is no CSS unit"}}));
    // Only "height" is left after the faulty width, and the check must stop the test before index
    // 0 is read.
    ASSERT_EQ(sheet.rules.at(0).declarations.size(), 1u);
    EXPECT_EQ(sheet.rules[0].declarations[0].line, 12);
}

TEST(CssParser, StateConditions)
{
    const css::StyleSheet sheet =
        css::parse("a:hover, b:not(:focus), c:not(:not(:checked)):disabled, d::before:active, :is(e:pressed) {}");
    ASSERT_EQ(sheet.rules.size(), 1u);
    // The list runs parallel to the rule's selectors: states[i] holds the conditions taken out of
    // selectors[i].
    const auto& states = sheet.rules[0].states;
    ASSERT_EQ(states.size(), 5u);
    // The flag tells whether the state stood inside :not(): plain a:hover gives false,
    // b:not(:focus) gives true.
    EXPECT_EQ(states[0], (std::vector<PseudoState>{{"hover", false}}));
    EXPECT_EQ(states[1], (std::vector<PseudoState>{{"focus", true}}));
    EXPECT_EQ(states[2], (std::vector<PseudoState>{{"checked", true}, {"disabled", false}}));
    EXPECT_EQ(states[3], (std::vector<PseudoState>{{"active", false}}));
    EXPECT_EQ(states[4], (std::vector<PseudoState>{{"pressed", false}}));
    // Taking the state out of :is(e:pressed) leaves the rest of the argument in place, so the
    // selector still matches e, and the condition is kept apart in states[4].
    EXPECT_EQ(sheet.rules[0].selectors[4], ":is(e)");
    EXPECT_EQ(css::parse(":hover {}").rules[0].states[0], (std::vector<PseudoState>{{"hover", false}}));
}

TEST(CssParser, NestingIsBounded)
{
    // Builds 40 @media blocks inside one another, each opening with a rule of its own, followed by
    // a plain rule after all the closing braces.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "@media x { a" + std::to_string(i) + " {} ";
    for (int i = 0; i < 40; ++i)
        deep += "}";
    deep += " z {}";
    const css::StyleSheet sheet = css::parse(deep);
    // Each level within the limit gives its one rule, deeper ones give none, and z adds the last.
    // The sum works out only while the limit is no more than 40. That z is found also shows that
    // the braces of the skipped levels were matched correctly.
    ASSERT_EQ(sheet.rules.size(), size_t(css::kMaxAtRuleNesting) + 1);
    EXPECT_EQ(sheet.rules.back().selectors[0], "z");

    // Ten thousand open parentheses would exhaust the call stack if each level cost a recursive
    // call without a bound. The rule must still come out as one.
    std::string pseudo = "a";
    for (int i = 0; i < 10000; ++i)
        pseudo += ":not(";
    for (int i = 0; i < 10000; ++i)
        pseudo += ")";
    EXPECT_EQ(css::parse(pseudo + " {}").rules.size(), 1u);
}

TEST(CssParser, RawBlocks)
{
    // In the CSS text the last value reads 'h}\'}', a string holding two braces and an escaped
    // quote, none of which may end the block. The @charset statement has no block and gives no
    // entry.
    const auto blocks =
        css::detail::splitRawBlocks("@charset 'x'; a  { b: c } @media (x) { d{} e{} } f { g: 'h}\\'}' }");
    ASSERT_EQ(blocks.size(), 3u);
    // Preludes and bodies are raw text: spaces are kept, and trimming is left to later steps.
    EXPECT_EQ(blocks[0].prelude, "a  ");
    EXPECT_EQ(blocks[0].body, " b: c ");
    EXPECT_FALSE(blocks[0].nested);
    // A nested block hands over its body unsplit, so the rules inside @media have to be split by
    // another call on that body.
    EXPECT_TRUE(blocks[1].nested);
    EXPECT_EQ(blocks[1].atRule, "@media (x)");
    EXPECT_EQ(blocks[1].body, " d{} e{} ");
    EXPECT_EQ(blocks[2].body, " g: 'h}\\'}' ");
    EXPECT_TRUE(css::detail::splitRawBlocks(" \n\t").empty());
    // A block left open at the end of the text gets everything that remains as its body.
    EXPECT_EQ(css::detail::splitRawBlocks("a { b").at(0).body, " b");
}

TEST(CssParser, InlineStyle)
{
    // The map is filled in place and entries already there stay. Pieces without a ':' add nothing.
    // Names keep their case here, unlike in a sheet, so "color" and "Color" end up as two entries.
    std::map<std::string, std::string> style{{"keep", "1"}};
    css::parseInlineStyle("color: red; ; width:10px; Color: blue; x: a:b; lonely", style);
    EXPECT_EQ(style, (std::map<std::string, std::string>{
                         {"keep", "1"}, {"color", "red"}, {"width", "10px"}, {"Color", "blue"}, {"x", "a"}}));
}

TEST(CssParser, Helpers)
{
    EXPECT_EQ(css::stripComments("a/*x*/b/*y"), "ab");
    EXPECT_EQ(css::stripComments("a*/b"), "a*/b");
    EXPECT_EQ(css::stripComments("a/* x\ny\n*/b"), "a\n\nb") << "the lines keep their numbers";
    // Commas inside quotes or parentheses do not split. The pieces are trimmed and empty ones
    // dropped, so the trailing comma adds no selector.
    EXPECT_EQ(css::splitSelectorList(" a , b[x=','] , :is(c, d) ,"),
              (std::vector<std::string>{"a", "b[x=',']", ":is(c, d)"}));
    // Works entry by entry: ".x:hover" is cut to ".x", and ":focus" and "*" leave nothing to keep.
    EXPECT_EQ(css::filterPseudoArgument(".x:hover, :focus, *"), ".x");
    // This decides where a pseudo-class goes: structural ones depend on the position in the tree
    // and stay in the selector, others can become state conditions.
    EXPECT_TRUE(css::isStructuralPseudoClass("nth-last-of-type"));
    EXPECT_FALSE(css::isStructuralPseudoClass("hover"));
}

} // namespace
