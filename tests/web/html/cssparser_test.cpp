#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/html/cssparser.h"

namespace {

using css::PseudoState;

// "selector|selector {prop=value!, ...} #order" for every rule.
std::string rules(const std::string& text)
{
    std::string out;
    for (const css::Rule& rule : css::parse(text).rules) {
        if (!out.empty())
            out += " ; ";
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

TEST(CssParser, StateConditions)
{
    const css::StyleSheet sheet =
        css::parse("a:hover, b:not(:focus), c:not(:not(:checked)):disabled, d::before:active, :is(e:pressed) {}");
    ASSERT_EQ(sheet.rules.size(), 1u);
    const auto& states = sheet.rules[0].states;
    ASSERT_EQ(states.size(), 5u);
    EXPECT_EQ(states[0], (std::vector<PseudoState>{{"hover", false}}));
    EXPECT_EQ(states[1], (std::vector<PseudoState>{{"focus", true}}));
    EXPECT_EQ(states[2], (std::vector<PseudoState>{{"checked", true}, {"disabled", false}}));
    EXPECT_EQ(states[3], (std::vector<PseudoState>{{"active", false}}));
    EXPECT_EQ(states[4], (std::vector<PseudoState>{{"pressed", false}}));
    EXPECT_EQ(sheet.rules[0].selectors[4], ":is(e)");
    EXPECT_EQ(css::parse(":hover {}").rules[0].states[0], (std::vector<PseudoState>{{"hover", false}}));
}

TEST(CssParser, NestingIsBounded)
{
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "@media x { a" + std::to_string(i) + " {} ";
    for (int i = 0; i < 40; ++i)
        deep += "}";
    deep += " z {}";
    const css::StyleSheet sheet = css::parse(deep);
    ASSERT_EQ(sheet.rules.size(), size_t(css::kMaxAtRuleNesting) + 1);
    EXPECT_EQ(sheet.rules.back().selectors[0], "z");

    std::string pseudo = "a";
    for (int i = 0; i < 10000; ++i)
        pseudo += ":not(";
    for (int i = 0; i < 10000; ++i)
        pseudo += ")";
    EXPECT_EQ(css::parse(pseudo + " {}").rules.size(), 1u);
}

TEST(CssParser, RawBlocks)
{
    const auto blocks =
        css::detail::splitRawBlocks("@charset 'x'; a  { b: c } @media (x) { d{} e{} } f { g: 'h}\\'}' }");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].prelude, "a  ");
    EXPECT_EQ(blocks[0].body, " b: c ");
    EXPECT_FALSE(blocks[0].nested);
    EXPECT_TRUE(blocks[1].nested);
    EXPECT_EQ(blocks[1].atRule, "@media (x)");
    EXPECT_EQ(blocks[1].body, " d{} e{} ");
    EXPECT_EQ(blocks[2].body, " g: 'h}\\'}' ");
    EXPECT_TRUE(css::detail::splitRawBlocks(" \n\t").empty());
    EXPECT_EQ(css::detail::splitRawBlocks("a { b").at(0).body, " b");
}

TEST(CssParser, InlineStyle)
{
    std::map<std::string, std::string> style{{"keep", "1"}};
    css::parseInlineStyle("color: red; ; width:10px; Color: blue; x: a:b; lonely", style);
    EXPECT_EQ(style, (std::map<std::string, std::string>{
                         {"keep", "1"}, {"color", "red"}, {"width", "10px"}, {"Color", "blue"}, {"x", "a"}}));
}

TEST(CssParser, Helpers)
{
    EXPECT_EQ(css::stripComments("a/*x*/b/*y"), "ab");
    EXPECT_EQ(css::stripComments("a*/b"), "a*/b");
    EXPECT_EQ(css::splitSelectorList(" a , b[x=','] , :is(c, d) ,"),
              (std::vector<std::string>{"a", "b[x=',']", ":is(c, d)"}));
    EXPECT_EQ(css::filterPseudoArgument(".x:hover, :focus, *"), ".x");
    EXPECT_TRUE(css::isStructuralPseudoClass("nth-last-of-type"));
    EXPECT_FALSE(css::isStructuralPseudoClass("hover"));
}

} // namespace
