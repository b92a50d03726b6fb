// Reads arbitrary bytes as an HTML document. Besides not crashing or hanging: the markup that
// the parsed tree serialises to parses back to a tree that serialises the same way, and a few
// queries over the tree keep to it (every result lies inside the document, listed once).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/logging/logger.h"
#include "web/html/htmlparser.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "%s\n--- text ---\n%s\n--- end ---\n", what, text.c_str());
    std::abort();
}

void checkQuery(const HtmlNodePtr& document, std::string_view selectors, const std::string& input)
{
    std::unordered_set<const HtmlNode*> seen;
    for (const HtmlNodePtr& node : document->querySelectorAll(selectors)) {
        if (node == document || !node->isSelfOrDescendantOf(*document))
            fail("query result outside the document", input);
        if (!seen.insert(node.get()).second)
            fail("query result listed twice", input);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The depth warning is logged; only fatal lines would be written.
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const HtmlNodePtr document = parseHtml(input);
    const std::string once = document->serialize(true);
    const std::string twice = parseHtml(once)->serialize(true);
    if (once != twice) {
        std::fprintf(stderr, "--- first serialisation ---\n%s\n", once.c_str());
        fail("serialising is not a fixed point after one round", twice);
    }
    document->textContent();
    checkQuery(document, "*", input);
    checkQuery(document, "div p, .a > b, #x ~ *, :first-child, [id], li:nth-child(2n+1), :nodes", input);
    // The first element's own markup, given as its inner markup, rebuilds the same content.
    if (!document->getChildren().empty()) {
        const HtmlNodePtr first = document->getChildren().front();
        if (first->isElement())
            first->setInnerHtml(first->innerHtml());
    }
    return 0;
}
