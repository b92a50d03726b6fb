#pragma once

// The forgiving CSS parser: a style-sheet text becomes rules of selector texts, the widget-state
// conditions taken out of those selectors, and plain-text declarations. Nothing here fails or
// logs; what cannot be used is skipped and, where an author made a slip (a ';' or '}' missing,
// a value no CSS value is), noted with its line as a fault of the sheet, which the HTML side
// logs with the file. A rule whose '}' is missing ends where the next rule begins, so the
// rules after a slip are kept, as a browser keeps them. Stateless; the HTML side calls it on
// the logic thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace css {

struct Declaration
{
    std::string property; // lower case, a leading "--" removed
    std::string value;    // trimmed, without "!important"
    bool important = false;
    int line = 0; // 1-based, of the property's first byte in the parsed text; 0 when not known
};

// A slip found in a sheet: the line where it stands and what was skipped, in words.
struct Fault
{
    int line = 0;
    std::string message;

    bool operator==(const Fault&) const = default;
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
    std::vector<Fault> faults; // in the order of the text
    // The file the text came from, for the errors of the values it gives (set by the reader).
    std::shared_ptr<const std::string> file;
};

namespace detail {

// One top-level block of a CSS text.
struct RawBlock
{
    std::string prelude; // text before the opening brace (not trimmed); empty for an at-rule
    std::string body;    // between the braces
    bool nested = false; // an at-rule block: the body holds blocks of its own
    std::string atRule;  // the at-rule header, trimmed
    int line = 0;        // where the prelude (the at-rule) begins
    int bodyLine = 0;    // where the body begins: the line of the opening brace
};

// Lines count from `firstLine`; slips between and around the blocks go to `faults`.
std::vector<RawBlock> splitRawBlocks(const std::string& text, int firstLine = 1, std::vector<Fault>* faults = nullptr);

} // namespace detail

// At-rule blocks inside at-rule blocks are read this many levels deep; deeper ones are dropped.
inline constexpr int kMaxAtRuleNesting = 32;

// `firstLine` is the line of the text's first byte in the file it comes from (a "style"
// element's sheet begins on the element's line).
StyleSheet parse(std::string_view text, int firstLine = 1);
// Declarations that are slips (see valueFault, and text that is no declaration) are left out
// and noted in `faults`.
std::vector<Declaration> parseDeclarations(std::string_view body, int firstLine = 1,
                                           std::vector<Fault>* faults = nullptr);
// Why no property can take the value, in words ("" when it may be good): a ':', '{' or '}'
// outside brackets and quotes (a ';' or '}' missing before it), a number with a unit CSS does
// not have ("40xp"), a '#' colour that is not 3, 4, 6 or 8 hexadecimal digits. Whether the
// property takes it is the widget's to say.
std::string valueFault(std::string_view value);
// A "style" attribute into `target` (entries added or replaced); no case or "!important" handling.
void parseInlineStyle(std::string_view text, std::map<std::string, std::string>& target);

// Comments removed; the line breaks inside a comment stay, so lines keep their numbers.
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
