// Reads arbitrary bytes as a style sheet and as an inline style. Besides not crashing or
// hanging: every rule has as many state lists as selectors, no selector is empty, and each
// selector compiles and matches against a small tree without leaving it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/logging/logger.h"
#include "web/html/cssparser.h"
#include "web/html/cssselector.h"
#include "web/html/htmlparser.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

const HtmlNodePtr& tree()
{
    static const HtmlNodePtr document = parseHtml(
        "<div id=main class='a b' lang=en-US><ul><li class=x>1</li><li disabled>2</li><li aria-checked=true>3</li></ul>"
        "<p>t<b id=x class=a>u</b><i></i></p><table><tr class=row><td>1</td><td>2</td></tr></table></div>");
    return document;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const css::StyleSheet sheet = css::parse(input);
    const HtmlNodePtr& document = tree();
    for (const css::Rule& rule : sheet.rules) {
        if (rule.states.size() != rule.selectors.size())
            fail("state lists and selectors differ in number");
        for (const std::string& selector : rule.selectors) {
            if (selector.empty())
                fail("empty selector stored");
            const css::Selector& compiled = css::getOrCompileSelector(selector);
            for (const HtmlNodePtr& node : document->getElementsByTagName("li"))
                css::matchChain(node.get(), compiled, 0);
            for (const HtmlNodePtr& node : document->querySelectorAll(selector))
                if (!node->isSelfOrDescendantOf(*document) || node == document)
                    fail("query result outside the tree");
        }
    }
    std::map<std::string, std::string> inline_;
    css::parseInlineStyle(input, inline_);
    css::parseDeclarations(input);
    return 0;
}
