/*
 * Checks the HTML parser from text to tree and back. The tree tests reduce a parsed document to a
 * one-line picture through parsed and shape, so a table row can state a whole tree as a string.
 * The serialiser tests parse, write out and parse again, and demand that the second output equals
 * the first. The remaining tests call the helpers directly or edit a tree in place and query it
 * again. Each test builds its own documents, so they share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/html/htmlparser.h"

namespace {

// A compact picture of a tree: elements as tag[children], text as 'text', expressions as
// {expr}, comments as <!text>, declarations as <?text>; an element's own text as tag"text".
std::string shape(const HtmlNode& node)
{
    std::string out;
    // The three leaf kinds return straight from the switch, so the code after it runs for elements
    // alone.
    switch (node.type) {
        case HtmlNodeType::Text: return node.isExpression ? "{" + node.text + "}" : "'" + node.text + "'";
        case HtmlNodeType::Comment: return "<!" + node.text + ">";
        case HtmlNodeType::Doctype: return "<?" + node.text + ">";
        case HtmlNodeType::Element: break;
    }
    out = node.tag;
    // Some elements, such as script, style, title and option, hold their characters in their own
    // text field instead of a text child. Printing that in double quotes keeps option"a" distinct
    // from li['a'].
    if (!node.text.empty())
        out += "\"" + node.text + "\"";
    if (!node.getChildren().empty()) {
        out += "[";
        for (size_t i = 0; i < node.getChildren().size(); ++i)
            out += (i ? " " : "") + shape(*node.getChildren()[i]);
        out += "]";
    }
    return out;
}

// The parsed document is a temporary that lives until the end of this full expression. That is
// long enough because shape returns a string of its own and no reference into the tree.
std::string parsed(const std::string& html) { return shape(*parseHtml(html)); }

TEST(HtmlParser, TreeShapes)
{
    // The rows fix when a start tag ends an open element: a div ends an open p and becomes its
    // sibling, while a span goes inside it. They also fix that script and style nested in other
    // elements move up to the root, ahead of the branch they came from, and that a text run of
    // blanks alone between tags or expressions leaves no node.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "root"},
        {"<p>a<p>b", "root[p['a'] p['b']]"},
        {"<ul><li>a<li>b</ul>", "root[ul[li['a'] li['b']]]"},
        {"<p>a<div>b</div>", "root[p['a'] div['b']]"},
        {"<p>a<span>b</span>", "root[p['a' span['b']]]"},
        {"<li>a<ul><li>b</ul>", "root[li['a' ul[li['b']]]]"},
        {"<table><tr><th>a<td>b</td><tr><td>c", "root[table[tr[th['a'] td['b']] tr[td['c']]]]"},
        {"<tr><td>a<tr>", "root[tr[td['a' tr]]]"},
        {"<tr>a<tbody>", "root[tr['a'] tbody]"},
        {"<dl><dt>a<dd>b<dt>c", "root[dl[dt['a'] dd['b'] dt['c']]]"},
        {"<select><option>a<option>b</select>", "root[select[option\"a\" option\"b\"]]"},
        {"<div><span>x</div></span>y", "root[div[span['x']] 'y']"},
        // A stray end tag is ignored instead of closing every open element.
        {"<div><b>x</i>y</div>z", "root[div[b['xy']] 'z']"},
        {"<div>a</br>b</div>", "root[div['ab']]"},
        {"<br><br/><br />", "root[br br br]"},
        {"<x v=1/>y", "root[x 'y']"},
        {"<p>Hello {{ name }}!</p>", "root[p['Hello ' {name} '!']]"},
        {"{{}}{{   }}", "root"},
        {"{{ a }} {{ b }}", "root[{a} {b}]"},
        {"a {{ b", "root['a {{ b']"},
        {"&#123;&#123;x}}", "root[{x}]"},
        {"<div>\n  <span>x</span>\n</div>", "root[div[span['x']]]"},
        {"<p>a <b>b</b> c</p>", "root[p['a ' b['b'] ' c']]"},
        {"<title>A &amp; {{x}}</title>", "root[title\"A & {{x}}\"]"},
        {"<div><script>if (a<b) f();</script></div>", "root[script\"if (a<b) f();\" div]"},
        {"<script>x", "root[script\"x\"]"},
        // The end tag of raw text matches in any letter case.
        {"<SCRIPT>x</SCRIPT><p>y</p>", "root[script\"x\" p['y']]"},
        {"<style>a{}</Style>b", "root[style\"a{}\" 'b']"},
        {"<!-- c -->", "root[<! c >]"},
        {"<!-->", "root[<!>>]"},
        {"<!DOCTYPE html><p>", "root[<?DOCTYPE html> p]"},
        {"<html><body><style>s</style><p><script>j</script></p></body></html><style>t</style>",
         "root[style\"s\" script\"j\" html[body[p]] style\"t\"]"},
        {"< a=1>x", "root[['x']]"},
        // Text split by a dropped tag reads as one run of character data.
        {"<p>{</i>{ x }}</p>", "root[p[{x}]]"},
        {"<p>a{{b</i>c}}d</p>", "root[p['a' {bc} 'd']]"},
        {"<p>  {{</i>x}}</p>", "root[p[{x}]]"},
        // Blanks before an unclosed "{{" stay with it, whole or split by a dropped tag.
        {"\f{{", "root['\f{{']"},
        {"\f{</>{", "root['\f{{']"},
        {"<p> {{ a</p>", "root[p[' {{ a']]"},
    };
    // The input is streamed into the failure message because the rows share one assertion. EXPECT
    // rather than ASSERT lets the later rows run after a mismatch.
    for (const auto& [html, expected] : cases)
        EXPECT_EQ(parsed(html), expected) << html;
}

TEST(HtmlParser, AttributesAndClasses)
{
    // Only void input ends by itself here and the other tags stay open, so the elements nest as
    // div, a, then input and i side by side, then x inside i. The child indexes below follow that
    // chain.
    const HtmlNodePtr doc = parseHtml("<DIV Class='A b' ID=x><a href=x/y/z><input disabled value='a>b'>"
                                      "<i class=a class=b><x *for='i in items' (click)='go()' [title]=t #ref @on>");
    const auto& div = *doc->getChildren()[0];
    EXPECT_EQ(div.tag, "div");
    // The source spells the name Class, so this lookup also proves that letter case in the source
    // does not matter.
    EXPECT_EQ(div.getAttribute("class"), "A b");
    EXPECT_EQ(div.getAttribute("ID"), "x");
    EXPECT_EQ(div.classList, (std::vector<std::string>{"A", "b"}));
    const auto& a = *div.getChildren()[0];
    // A slash ends an unquoted value: x/y/z becomes href with the value x, followed by two
    // attributes y and z.
    EXPECT_EQ(a.getAttribute("href"), "x");
    EXPECT_TRUE(a.hasAttribute("y"));
    EXPECT_TRUE(a.hasAttribute("z"));
    const auto& input = *a.getChildren()[0];
    EXPECT_TRUE(input.hasAttribute("disabled"));
    // A valueless attribute reads as an empty string, so presence has to be asked through
    // hasAttribute.
    EXPECT_EQ(input.getAttribute("disabled"), "");
    EXPECT_EQ(input.getAttribute("value"), "a>b");
    const auto& i = *a.getChildren()[1];
    // With a repeated attribute the last value wins, but classList gathers the names from both, in
    // source order.
    EXPECT_EQ(i.getAttribute("class"), "b");
    EXPECT_EQ(i.classList, (std::vector<std::string>{"a", "b"}));
    const auto& x = *i.getChildren()[0];
    std::vector<std::string> names;
    for (const auto& [name, value] : x.attributes)
        names.push_back(name);
    // The prefix characters stay part of the name, and attributes iterate in source order, which
    // the vector comparison relies on.
    EXPECT_EQ(names, (std::vector<std::string>{"*for", "(click)", "[title]", "#ref", "@on"}));
    EXPECT_EQ(x.getAttribute("*for"), "i in items");
    EXPECT_EQ(x.getAttribute("ref"), "");
}

TEST(HtmlParser, CharacterReferences)
{
    // Numeric references become UTF-8: 233 is 0xE9, which splits into the bytes C3 and A9. The
    // named nbsp is the exception and yields the single byte A0. A reference that can't be decoded
    // stays as written, including zero, 0x110000 (one past the last code point), numbers too large
    // for 32 bits and the wrongly cased AMP.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a &amp; b", "a & b"},
        {"&lt;b&gt; &amp; &#65;&#x42;&#X43;", "<b> & ABC"},
        {"&quot;&apos;", "\"'"},
        {"&#233;", "\xC3\xA9"},
        {"&nbsp;", "\xA0"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#x20AC;", "\xE2\x82\xAC"},
        {"a & b", "a & b"},
        {"&unknown; x", "&unknown; x"},
        {"&AMP;", "&AMP;"},
        {"&#0;&#x110000;&#-65;", "&#0;&#x110000;&#-65;"},
        {"&#99999999999;", "&#99999999999;"},
        {"&#;&#x;", "&#;&#x;"},
        {"&&amp;", "&&"},
        {"&", "&"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(decodeCharacterReferences(input), expected) << input;
}

TEST(HtmlParser, ImpliedEndTags)
{
    const auto closesOver = [](const std::string& open, const std::string& tag) {
        const HtmlNodePtr root = HtmlNode::create(HtmlNodeType::Element, "root");
        const HtmlNodePtr top = HtmlNode::create(HtmlNodeType::Element, open);
        // The stack holds plain pointers, so root and top must stay in scope as owners while it is
        // used. The open element sits above the root, and a size of 1 afterwards means that it was
        // popped.
        std::vector<HtmlNode*> stack{root.get(), top.get()};
        closeImpliedElements(tag, stack);
        return stack.size() == 1;
    };
    EXPECT_TRUE(closesOver("p", "div"));
    EXPECT_FALSE(closesOver("p", "span"));
    EXPECT_TRUE(closesOver("li", "li"));
    // A ul must not end the li around it, or nested lists would fall out of their item.
    EXPECT_FALSE(closesOver("li", "ul"));
    EXPECT_TRUE(closesOver("td", "th"));
    EXPECT_FALSE(closesOver("tr", "td"));
    EXPECT_TRUE(closesOver("tr", "tbody"));
    EXPECT_TRUE(closesOver("option", "optgroup"));
    std::vector<HtmlNode*> onlyRoot{parseHtml("").get()};
    closeImpliedElements("p", onlyRoot);
    EXPECT_EQ(onlyRoot.size(), 1u);
}

TEST(HtmlParser, SerialisesEscapedMarkup)
{
    // Escaping depends on the place: text escapes the ampersand and the less-than sign but not
    // quotes, attribute values escape the ampersand and the double quote, and script content is
    // written as it is. Blanks around an expression are trimmed, except that one ending in a brace
    // keeps a blank before the closing pair, so its brace does not run into it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<p id=x>a<br>b</p>", "<p id=\"x\">a<br />b</p>"},
        {"<div></div>", "<div />"},
        {"<p>&lt;script&gt; &amp; \"q\"</p>", "<p>&lt;script&gt; &amp; \"q\"</p>"},
        {"<a title='say \"hi\" &amp; go' data-x='<b>'>", "<a title=\"say &quot;hi&quot; &amp; go\" data-x=\"<b>\" />"},
        {"<script>if (a<b && c>d) x();</script>", "<script>if (a<b && c>d) x();</script>"},
        {"<textarea>&lt;b&gt;</textarea>", "<textarea>&lt;b&gt;</textarea>"},
        {"<p>{{ a &lt; b }}</p>", "<p>{{a &lt; b}}</p>"},
        {"{{ } }}{{ a} }}", "{{ } }}{{a} }}"},
        {"<!DOCTYPE html><!-- c --><p>", "<!DOCTYPE html><!-- c --><p />"},
        {"<b class=a id=i data-z=1 hidden>", "<b class=\"a\" id=\"i\" data-z=\"1\" hidden />"},
        {"<title><b>x</b>t</title>", "<title><b>x</b>t</title>"},
    };
    for (const auto& [html, expected] : cases) {
        const std::string once = parseHtml(html)->serialize(true);
        EXPECT_EQ(once, expected) << html;
        // Parsing the output again must change nothing, which catches an escape that is applied
        // twice or lost.
        EXPECT_EQ(parseHtml(once)->serialize(true), once) << html;
    }
}

TEST(HtmlParser, SerialisingIsAFixedPointAfterOneRound)
{
    // These inputs are malformed or awkward, so the first output may differ from the input and
    // only its stability is checked. For example, a p holding a brace, a stray end tag and the
    // rest of an expression x is written as {{x}}, which must then parse to the same tree.
    const std::vector<std::string> inputs = {
        "<div><b>x</i>y</div>z",
        "<p>{</i>{ x }}</p>",
        "<p>a{</i>{{b}}</p>",
        "<div><script></script></div><script></script>",
        "<!-- a-",
        "<!-",
        "<",
        "</",
        "<!>",
        "<p x=\"&amp;&#0;\">&&amp;lt;</p>",
        "<option>a<b>c</b>d</option>",
        "< >x</ >",
        "<root><p>x</p></root>",
        "<p>x<root>y<p>z",
        "<>a<p><root>b<p>c",
        "<p>{{a}}}</p>",
        "{{ } }}{{b }}",
        "{{ a} }}}",
        "<p>x{{{y}}</p>",
        "<div>a<script>s</script>{b}}</div>",
        "<ul><li>a<li>b<p>c<div>d</ul>",
        "<a b='c\"d'>e</a>",
        "<p>a</p>  b  <i>c</i>  ",
        std::string("\x0c{</>{", 6),
        " {{",
        "\t{{</b>x",
    };
    for (const std::string& input : inputs) {
        const std::string once = parseHtml(input)->serialize(true);
        EXPECT_EQ(parseHtml(once)->serialize(true), once) << input;
    }
}

TEST(HtmlParser, TextContentAndInnerHtml)
{
    const HtmlNodePtr doc =
        parseHtml("<p id=x>a<br>b</p><span>t<b>u</b></span><p>Hi {{ name }}</p><script>s&amp;</script>");
    const auto& children = doc->getChildren();
    // The br adds nothing to the text, not even a blank or a line break.
    EXPECT_EQ(children[0]->textContent(), "ab");
    EXPECT_EQ(children[1]->innerHtml(), "t<b>u</b>");
    EXPECT_EQ(children[2]->getChildren()[1]->textContent(), "name");
    // An expression contributes its trimmed content without the braces.
    EXPECT_EQ(children[2]->textContent(), "Hi name");
    // Script content is neither decoded on parsing nor escaped on writing, so the reference comes
    // back unchanged.
    EXPECT_EQ(children[3]->innerHtml(), "s&amp;");
    EXPECT_EQ(children[1]->getChildren()[0]->innerHtml(), "t");
}

TEST(HtmlParser, SetInnerAndOuterHtml)
{
    const HtmlNodePtr doc = parseHtml("<div id=a><p class=old>x</p></div><span id=s>y</span>");
    const HtmlNodePtr div = doc->getElementById("a");
    div->setInnerHtml("<i class=n>1</i><i class=n>2</i>");
    EXPECT_EQ(doc->serialize(true),
              "<div id=\"a\"><i class=\"n\">1</i><i class=\"n\">2</i></div><span id=\"s\">y</span>");
    // Lookups from the document must follow the edit at once: the replaced p is no longer found
    // and both new elements are.
    EXPECT_TRUE(doc->getElementsByClassName("old").empty());
    EXPECT_EQ(doc->getElementsByClassName("n").size(), 2u);

    const HtmlNodePtr span = doc->getElementById("s");
    span->setOuterHtml("<b id=b1>1</b><b>2</b>");
    EXPECT_EQ(doc->serialize(true),
              "<div id=\"a\"><i class=\"n\">1</i><i class=\"n\">2</i></div><b id=\"b1\">1</b><b>2</b>");
    // The local pointer still refers to the replaced span, yet a search from the document must not
    // reach it.
    EXPECT_EQ(doc->getElementById("s"), nullptr);
    EXPECT_NE(doc->getElementById("b1"), nullptr);

    const HtmlNodePtr textarea = parseHtml("<textarea>a</textarea>")->getChildren()[0];
    textarea->setInnerHtml("<b>raw</b>");
    // Markup set on a textarea is taken as plain characters and lands in its own text field.
    EXPECT_EQ(textarea->text, "<b>raw</b>");
}

TEST(HtmlParser, DeepNestingStaysBounded)
{
    std::string html;
    for (int i = 0; i < 100000; ++i)
        html += "<div>";
    html += "x";
    const HtmlNodePtr doc = parseHtml(html);
    size_t depth = 0;
    const HtmlNode* node = doc.get();
    // Following the last child in a loop avoids recursion in the test. The walk ends at the
    // deepest open element, whose last child is the text x and not an element. The root is not
    // counted in depth.
    while (!node->getChildren().empty() && node->getChildren().back()->isElement()) {
        node = node->getChildren().back().get();
        ++depth;
    }
    EXPECT_EQ(depth, HtmlNode::kMaxOpenElements);
    // The unopened elements and the text went to the deepest open element.
    const HtmlNode& deepest = *node;
    // The divs beyond the limit become siblings here, plus one for the text node. With a limit of
    // 500, say, that would be 99500 divs and the text, 99501 children.
    EXPECT_EQ(deepest.getChildren().size(), 100000u - HtmlNode::kMaxOpenElements + 1);
    EXPECT_EQ(deepest.getChildren().back()->text, "x");
    const std::string once = doc->serialize(true);
    EXPECT_EQ(parseHtml(once)->serialize(true), once);
    EXPECT_EQ(doc->textContent(), "x");
}

TEST(HtmlParser, StringHelpers)
{
    // Only a bare number gains the px suffix, after its surrounding blanks are dropped. Values
    // with a unit, words and the empty string pass through unchanged.
    const std::vector<std::pair<std::string, std::string>> pixels = {
        {"12", "12px"}, {" 12 ", "12px"}, {"12px", "12px"}, {"50%", "50%"}, {"auto", "auto"}, {"", ""},
    };
    for (const auto& [input, expected] : pixels)
        EXPECT_EQ(toPixelValue(input), expected) << input;
    EXPECT_EQ(toLowerCopy("Content-TYPE"), "content-type");
}

} // namespace
