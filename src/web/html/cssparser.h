#pragma once

// The forgiving CSS parser: a style-sheet text becomes rules of selector texts, the widget-state
// conditions taken out of those selectors, and plain-text declarations. Nothing here fails or
// logs; what cannot be used is skipped. Stateless; the HTML side calls it on the logic thread.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace css {

struct Declaration
{
    std::string property; // lower case, a leading "--" removed
    std::string value;    // trimmed, without "!important"
    bool important = false;
};

// A widget-state pseudo-class of a rule selector ("hover", "focus", ...); negated inside :not().
struct PseudoState
{
    std::string name;
    bool negated = false;

    bool operator==(const PseudoState&) const = default;
};

struct Rule
{
    std::vector<std::string> selectors;           // base selectors: state pseudo-classes removed, never empty
    std::vector<std::vector<PseudoState>> states; // one list per selector
    std::vector<Declaration> declarations;
    int32_t order = 0; // position among the rules of one parse
};

struct StyleSheet
{
    std::vector<Rule> rules;
};

namespace detail {

// One top-level block of a CSS text.
struct RawBlock
{
    std::string prelude; // text before the opening brace (not trimmed); empty for an at-rule
    std::string body;    // between the braces
    bool nested = false; // an at-rule block: the body holds blocks of its own
    std::string atRule;  // the at-rule header, trimmed
};

std::vector<RawBlock> splitRawBlocks(const std::string& text);

} // namespace detail

// At-rule blocks inside at-rule blocks are read this many levels deep; deeper ones are dropped.
inline constexpr int kMaxAtRuleNesting = 32;

StyleSheet parse(std::string_view text);
std::vector<Declaration> parseDeclarations(std::string_view body);
// A "style" attribute into `target` (entries added or replaced); no case or "!important" handling.
void parseInlineStyle(std::string_view text, std::map<std::string, std::string>& target);

std::string stripComments(std::string_view text);
// Rule selector lists: cut at commas outside quotes, parentheses, brackets and braces; trimmed.
std::vector<std::string> splitSelectorList(std::string_view list);
// The base selector: state and unknown pseudo-classes removed; "*" when nothing is left.
std::string stripPseudoClasses(std::string_view selector);
// The argument of :not() / :is() / :has() / :where() with the state pseudo-classes removed.
std::string filterPseudoArgument(std::string_view argument);
// Appends the state pseudo-classes of a selector, in text order.
void collectStates(std::string_view selector, std::vector<PseudoState>& out, bool negated = false);

bool isStatePseudoClass(std::string_view name);
bool isNthPseudoClass(std::string_view name);
bool isStructuralPseudoClass(std::string_view name);

} // namespace css
