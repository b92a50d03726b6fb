#pragma once

// Compiled CSS selectors and their matching against HTML node trees, with the process-wide
// cache of compiled selector texts and the scope of the running node query. Logic thread
// only: the cache and the query scope take no lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "web/html/htmlnode.h"

namespace css {

enum class Combinator : int32_t
{
    Descendant = 0, // white space
    Child = 1,      // ">"
    Adjacent = 2,   // "+"
    Sibling = 3,    // "~"
};

enum class AttributeOp : int32_t
{
    Exists = 0,    // [a]
    Equals = 1,    // [a=v]
    Includes = 2,  // [a~=v]
    Prefix = 3,    // [a^=v]
    Suffix = 4,    // [a$=v]
    Substring = 5, // [a*=v]
    DashMatch = 6, // [a|=v]
};

struct AttributeTest
{
    std::string name; // lower case
    std::string value;
    AttributeOp op = AttributeOp::Exists;
};

struct Compound
{
    std::string tag; // lower case; empty or "*" is any
    std::string id;
    std::vector<std::string> classes;
    std::vector<AttributeTest> attributes;
    std::vector<std::string> pseudoClasses;         // the text after each colon, e.g. "nth-child(2n+1)"
    Combinator combinator = Combinator::Descendant; // joins this compound to the next one of the list
};

// The compounds from the subject (rightmost in the text) to the leftmost; empty matches nothing.
using Selector = std::vector<Compound>;

// Selectors with more compounds than this compile to nothing.
inline constexpr size_t kMaxCompounds = 256;
// The cache keeps at most this many texts; it is emptied when full, never while a match runs.
inline constexpr size_t kSelectorCacheLimit = 4096;

std::vector<std::string> tokenizeSelector(std::string_view text);
Compound parseCompound(std::string_view text);
// A selector with a pseudo-element ("p::before") compiles to nothing.
Selector compileSelector(std::string_view text);
// The compiled selector of a text, compiled on the first request. The reference holds until
// the cache is next emptied: never during a match or a query, only by a later request made
// while none runs.
const Selector& getOrCompileSelector(std::string_view text);
size_t selectorCacheSize();
uint64_t selectorCompileCount();

// Whether the node matches the selector from compound `index` on (0 for the whole selector).
bool matchChain(const HtmlNode* node, const Selector& selector, size_t index = 0);
bool matchCompound(const HtmlNode& node, const Compound& compound);
bool matchPseudoClass(const HtmlNode& node, std::string_view text);
// The an+b test of the :nth-...() pseudo-classes for a 1-based position.
bool matchNth(int position, std::string_view formula);
bool matchAttributeValue(std::string_view value, const AttributeTest& test);
// Query selector lists: cut at commas outside parentheses and brackets, not trimmed.
std::vector<std::string> splitQueryList(std::string_view list);
// "node-all", "all-node" or "nodes" among the pseudo-classes: text nodes may match too.
bool wantsAllNodes(const Compound& compound);

// The node a query runs on, null outside queries.
const HtmlNode* queryScope();

// The candidates of a query for one selector: index entries where the subject compound allows,
// a walk of the context's subtree otherwise.
void collectSelectorCandidates(HtmlNode& context, const Selector& selector, std::vector<HtmlNode*>& out);

// Held while selectors are matched, so the cache is not emptied under a selector in use.
class MatchGuard
{
public:
    MatchGuard();
    ~MatchGuard();
    MatchGuard(const MatchGuard&) = delete;
    MatchGuard& operator=(const MatchGuard&) = delete;
};

// Empties the cache when it is full and no match runs (queries call it before they start).
void trimSelectorCache();

} // namespace css
