/*
 * Turns style-sheet text into rules in stages: comments go first, the text is cut into top-level
 * blocks, and buildRules makes a Rule of each plain block and goes down into at-rule blocks.
 * Comments have to be gone before the cutting, because the later stages would take a brace or
 * semicolon inside one for real. For a selector, the widget states are collected and then removed,
 * so its base text and its state list come from one string. The scanners share skipQuoted and
 * findClosing to keep punctuation in quotes from counting. Slips are appended as the stages meet
 * them, which is not the order of the text, so parse sorts them at the end. Inline style
 * attributes take a separate, simpler path that notes no slips.
 */
#include "web/html/cssparser.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "util/string.h"
#include "web/html/htmltext.h"

namespace css {

namespace {

constexpr size_t npos = std::string_view::npos;

// Functional pseudo-classes whose arguments are selectors are followed this deep.
constexpr int kMaxArgumentNesting = 32;

// The cast keeps bytes of 128 and above from being negative where char is signed; without it the
// bytes of a UTF-8 letter would count as blanks. Control bytes do count as blanks.
bool isBlank(char c) { return uint8_t(c) <= 32; }

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trimBlank(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

using htmltext::isNameByte;

// Index after a quoted run that starts at `at` (a backslash passes over the next byte); the end
// of the text when it is not closed.
size_t skipQuoted(std::string_view text, size_t at)
{
    // Reads text[at] unchecked: `at` must be the index of the opening quote, and a run ends at the
    // same kind of quote. With the text "a\"b" (quotes included) and at = 0, the backslash at 2
    // passes over the quote at 3, the quote at 5 closes the run and 6 is returned.
    const char quote = text[at];
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == quote)
            return i + 1;
    }
    return text.size();
}

// Index of the bracket or parenthesis that closes the one at `at` (nested ones counted, quoted
// runs passed over); npos when it is not closed.
size_t findClosing(std::string_view text, size_t at, char open, char close)
{
    // The scan starts on the opening character itself, which raises the depth to 1, so `at` must
    // point at it. For "(a(b)c)" from 0, the ')' at 4 brings the depth from 2 to 1 and the one at
    // 6 to 0, so 6 is returned.
    int depth = 0;
    for (size_t i = at; i < text.size();) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            i = skipQuoted(text, i);
            continue;
        }
        if (c == open)
            ++depth;
        else if (c == close && --depth == 0)
            return i;
        ++i;
    }
    return npos;
}

// Index after the balanced run that starts at `at`, or the end of the text.
size_t skipBalanced(std::string_view text, size_t at, char open, char close)
{
    const size_t closing = findClosing(text, at, open, close);
    return closing == npos ? text.size() : closing + 1;
}

// The 1-based line of positions of one text, counted forward (a position before the last one
// asked for counts again from the start).
class LineCounter
{
public:
    // Keeps a view, so the text must outlive the counter.
    LineCounter(std::string_view text, int firstLine) : m_text(text), m_first(firstLine), m_line(firstLine) {}
    int at(size_t pos)
    {
        // Callers that ask for rising positions pay for one walk over the text in total; going
        // back costs a new walk from the start.
        if (pos < m_pos) {
            m_pos = 0;
            m_line = m_first;
        }
        for (; m_pos < pos && m_pos < m_text.size(); ++m_pos)
            m_line += m_text[m_pos] == '\n';
        return m_line;
    }

private:
    std::string_view m_text;
    int m_first;
    int m_line;
    size_t m_pos = 0;
};

// A piece of the sheet for a message: blanks run together, at most 60 bytes.
std::string excerpt(std::string_view text)
{
    std::string out;
    for (const char c : trimBlank(text)) {
        if (isBlank(c)) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    // 57 bytes and the three dots make 60.
    if (out.size() > 60)
        out = out.substr(0, 57) + "...";
    return out;
}

void addFault(std::vector<Fault>* faults, int line, std::string message)
{
    // Callers may pass null when they want no messages; the slip is skipped all the same.
    if (faults)
        faults->push_back({line, std::move(message)});
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Compared in lower case, since CSS units ignore case: "PX" passes. Keep the array size in step
// with the list: a larger size would add empty entries, which would make an empty unit count as
// known.
bool isCssUnit(std::string_view unit)
{
    static constexpr std::array<std::string_view, 45> kUnits{
        "px",  "em",  "rem", "ex",   "ch",   "lh",  "rlh", "vw",  "vh",    "vmin",  "vmax", "vi",   "vb", "svw", "svh",
        "lvw", "lvh", "dvw", "dvh",  "cqw",  "cqh", "cqi", "cqb", "cqmin", "cqmax", "cm",   "mm",   "q",  "in",  "pt",
        "pc",  "deg", "rad", "grad", "turn", "s",   "ms",  "hz",  "khz",   "dpi",   "dpcm", "dppx", "x",  "fr",  "%"};
    const std::string lowered = stdext::lowercase_copy(unit);
    return std::find(kUnits.begin(), kUnits.end(), lowered) != kUnits.end();
}

// Why a token of a value (no blanks, commas, slashes or parentheses in it) is no CSS value; ""
// when it may be one.
std::string tokenFault(std::string_view token)
{
    // Judged as a colour when letters and digits are all that follows the '#': "#fff" is good,
    // "#12345" (five digits) and "#ggg" (not hexadecimal) are faults, while "#a-b" is let through.
    // A lone '#' goes on below and is let through as no number.
    if (token.size() > 1 && token[0] == '#') {
        const std::string_view digits = token.substr(1);
        const bool hex = std::all_of(digits.begin(), digits.end(), isHexDigit);
        const bool alphanumeric = std::all_of(digits.begin(), digits.end(),
                                              [](char c) { return isDigit(c) || isLetter(c); });
        if (alphanumeric &&
            (!hex || (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8)))
            return fmt::format("'{}' is no colour (3, 4, 6 or 8 hexadecimal digits)", token);
        return {};
    }
    // A number: a sign, digits with one point, an exponent; then what follows is its unit.
    size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        ++i;
    const size_t numberStart = i;
    while (i < token.size() && isDigit(token[i]))
        ++i;
    // The point belongs to the number if a digit follows it, with or without digits before it:
    // ".5px" leaves "px" as the unit.
    if (i < token.size() && token[i] == '.' && i + 1 < token.size() && isDigit(token[i + 1])) {
        ++i;
        while (i < token.size() && isDigit(token[i]))
            ++i;
    }
    // The first test also guards the second: when no digit was read, i - 1 could lie before the
    // token.
    if (i == numberStart || !isDigit(token[i - 1]))
        return {}; // no number: a word, a path, ...
    // An 'e' starts an exponent if a digit, or a sign and a digit, comes after it. So "2e3px" has
    // the unit "px", while in "2em" the 'e' stays part of the unit.
    if (i + 1 < token.size() && (token[i] == 'e' || token[i] == 'E') &&
        (isDigit(token[i + 1]) ||
         ((token[i + 1] == '+' || token[i + 1] == '-') && i + 2 < token.size() && isDigit(token[i + 2])))) {
        // Passes over the 'e' and the sign or first digit; the loop takes the remaining digits.
        i += 2;
        while (i < token.size() && isDigit(token[i]))
            ++i;
    }
    const std::string_view unit = token.substr(i);
    if (unit.empty())
        return {};
    // A unit is judged if it is '%' or letters alone. "40xp" leaves "xp", which is letters but not
    // in the list, so it is a fault; "16x16.png" leaves "x16.png", which has digits and a point,
    // so it passes.
    const bool word = unit == "%" || std::all_of(unit.begin(), unit.end(), isLetter);
    if (!word || isCssUnit(unit))
        return {}; // "16x16.png" and the like are no numbers with a unit
    return fmt::format("'{}': '{}' is no CSS unit", token, unit);
}

// The pseudo-class at `colon` (one colon): its lower-case name, its argument when a
// parenthesis follows, and the index after it.
struct PseudoClassText
{
    // `argument` is a view into the selector that was read and lives no longer than it; `name` is
    // a copy, because it is lowered.
    std::string name;
    bool functional = false;
    std::string_view argument;
    size_t end = 0;
};

// For ":Not(.a)" with colon = 0 the name is "not", the argument ".a" and the end 8. The end lies
// at least one past the colon even when no name follows, so the loops that continue from it move
// on.
PseudoClassText readPseudoClass(std::string_view text, size_t colon)
{
    PseudoClassText result;
    size_t i = colon + 1;
    while (i < text.size() && isNameByte(text[i]))
        ++i;
    result.name = std::string(text.substr(colon + 1, i - colon - 1));
    stdext::tolower(result.name);
    result.end = i;
    if (i < text.size() && text[i] == '(') {
        result.functional = true;
        const size_t closing = findClosing(text, i, '(', ')');
        // An argument that is not closed runs to the end of the text, and so does the
        // pseudo-class.
        const size_t argumentEnd = closing == npos ? text.size() : closing;
        result.argument = text.substr(i + 1, argumentEnd - i - 1);
        result.end = closing == npos ? text.size() : closing + 1;
    }
    return result;
}

bool isLogicalPseudoClass(std::string_view name)
{
    return name == "not" || name == "is" || name == "has" || name == "where";
}

// Declared ahead because this function and filterPseudoArgumentAt call each other, one level
// deeper for each argument.
std::string stripPseudoClassesAt(std::string_view selector, int nesting);

// Strips the pieces of the list one by one and joins what is left: ".a, :hover" gives ".a". An
// empty result, also given past the depth limit, tells the caller to drop the whole pseudo-class.
std::string filterPseudoArgumentAt(std::string_view argument, int nesting)
{
    std::string result;
    if (nesting > kMaxArgumentNesting)
        return result;
    for (const std::string& piece : splitSelectorList(argument)) {
        // The copy is needed: the trimmed view points into a temporary string that is gone after
        // this statement.
        const std::string stripped(trimBlank(stripPseudoClassesAt(piece, nesting)));
        // A piece made of states alone comes back as "*". Kept, it would turn ":not(:hover)" into
        // ":not(*)", which matches no element, so it is dropped here and the condition lives on in
        // the rule's states.
        if (stripped.empty() || stripped == "*")
            continue;
        if (!result.empty())
            result += ',';
        result += stripped;
    }
    return result;
}

// Copies the selector and leaves out the pseudo-classes the base selector must not hold:
// "a:hover:first-child:not(.b, :focus)" becomes "a:first-child:not(.b)". Quoted runs and attribute
// brackets are copied whole, so a ':' inside them is not taken for a pseudo-class.
std::string stripPseudoClassesAt(std::string_view s, int nesting)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            const size_t end = skipQuoted(s, i);
            out.append(s, i, end - i);
            i = end;
        } else if (c == '[') {
            const size_t end = skipBalanced(s, i, '[', ']');
            out.append(s, i, end - i);
            i = end;
        } else if (c == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            // A pseudo-element stays in the text; such a selector compiles to one that matches
            // nothing, so no declaration of it reaches an element.
            size_t end = i + 2;
            while (end < s.size() && isNameByte(s[end]))
                ++end;
            out.append(s, i, end - i);
            i = end;
        } else if (c == ':') {
            const PseudoClassText pseudo = readPseudoClass(s, i);
            if (pseudo.functional) {
                if (isLogicalPseudoClass(pseudo.name)) {
                    const std::string argument = filterPseudoArgumentAt(pseudo.argument, nesting + 1);
                    if (!argument.empty())
                        out.append(":").append(pseudo.name).append("(").append(argument).append(")");
                } else if (isNthPseudoClass(pseudo.name)) {
                    // The argument of an nth pseudo-class is a position formula and not a plain
                    // selector list, so it is copied as written. Other functional pseudo-classes,
                    // such as ":lang(en)", vanish with their argument.
                    out.append(":").append(pseudo.name).append("(").append(pseudo.argument).append(")");
                }
            } else if (isStructuralPseudoClass(pseudo.name)) {
                out.append(":").append(pseudo.name);
            }
            i = pseudo.end;
        } else {
            out += c;
            ++i;
        }
    }
    const std::string_view trimmed = trimBlank(out);
    return trimmed.empty() ? std::string("*") : std::string(trimmed);
}

// Walks the selector the same way as stripPseudoClassesAt and records what that one removes as a
// state. ":not(:hover):focus" gives hover with negated set, then focus without it. A change to how
// one of the two passes over text belongs in the other too, or base selector and states drift
// apart.
void collectStatesAt(std::string_view s, std::vector<PseudoState>& out, bool negated, int nesting)
{
    // The same depth at which filterPseudoArgumentAt gives up, so an argument too deep to be kept
    // in the base selector adds no state either.
    if (nesting > kMaxArgumentNesting)
        return;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            i = skipQuoted(s, i);
        } else if (c == '[') {
            i = skipBalanced(s, i, '[', ']');
        } else if (c == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            i += 2;
            while (i < s.size() && isNameByte(s[i]))
                ++i;
        } else if (c == ':') {
            const PseudoClassText pseudo = readPseudoClass(s, i);
            if (pseudo.functional && isLogicalPseudoClass(pseudo.name)) {
                // :is(), :has() and :where() hand on the flag they were given; :not() sets it for
                // what it holds.
                const bool inner = pseudo.name == "not" ? true : negated;
                for (const std::string& piece : splitSelectorList(pseudo.argument))
                    collectStatesAt(piece, out, inner, nesting + 1);
            } else if (isStatePseudoClass(pseudo.name)) {
                out.push_back({pseudo.name, negated});
            }
            i = pseudo.end;
        } else {
            ++i;
        }
    }
}

// Index of the brace that closes the block opened just before `from`; npos when unterminated.
size_t findBlockEnd(const std::string& text, size_t from)
{
    // Starts at 1 because the opening brace lies before `from`. A quote that is not closed runs to
    // the end of the text and so gives npos.
    int depth = 1;
    for (size_t i = from; i < text.size();) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            i = skipQuoted(text, i);
            continue;
        }
        if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i;
        }
        ++i;
    }
    return npos;
}

// The first '{' after `from`, outside quotes, before a '}' that closes the block: npos when
// the block closes first or there is none.
size_t findNestedBrace(const std::string& text, size_t from)
{
    for (size_t i = from; i < text.size();) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            i = skipQuoted(text, i);
            continue;
        }
        if (c == '{')
            return i;
        if (c == '}')
            return npos;
        ++i;
    }
    return npos;
}

// Where the prelude of a rule that begins at `brace` inside an unclosed block (body from
// `from`) starts: after the last ';' or line break before it, earlier lines that end in ','
// (a selector list on several lines) included.
size_t nestedPreludeStart(const std::string& text, size_t from, size_t brace)
{
    // Worked example: the run "x:1\n.b,\n.c " has line breaks at 3 and 7. The text before 7 ends
    // in ',', so the cut moves back to 3; the text before 3 ends in '1', so it stays there. The
    // prelude starts at 4 with ".b,\n.c ".
    const std::string_view run = std::string_view(text).substr(from, brace - from);
    const size_t semicolon = run.rfind(';');
    size_t cut = run.rfind('\n');
    // The test for cut > 0 also keeps cut - 1 below from wrapping round.
    while (cut != npos && cut > 0) {
        const std::string_view before = trimBlank(run.substr(0, cut));
        if (before.empty() || before.back() != ',')
            break;
        const size_t previous = run.rfind('\n', cut - 1);
        // There is no earlier line to go back to in this declaration's reach: the list begins
        // right after the semicolon, or at the start of the body when there is none.
        if (previous == npos || (semicolon != npos && previous < semicolon)) {
            cut = semicolon;
            break;
        }
        cut = previous;
    }
    size_t start = 0;
    // The later of the two cuts wins, so with "x:1; .b " on one line the prelude starts after the
    // ';'.
    if (semicolon != npos)
        start = semicolon + 1;
    if (cut != npos && cut + 1 > start)
        start = cut + 1;
    return from + start;
}

// `counter` is passed by reference through the recursion, so rules inside at-rules are numbered
// along with the others in text order: a rule, an at-rule block with two rules and another rule
// get 0, 1, 2 and 3. Blocks that give no rule use up no number.
void buildRules(const std::vector<detail::RawBlock>& blocks, int32_t& counter, StyleSheet& sheet, int nesting)
{
    for (const detail::RawBlock& block : blocks) {
        if (block.nested) {
            // The at-rule's condition is not evaluated: its rules apply as top-level ones.
            if (nesting < kMaxAtRuleNesting)
                buildRules(detail::splitRawBlocks(block.body, block.bodyLine, &sheet.faults), counter, sheet,
                           nesting + 1);
            continue;
        }
        std::vector<std::string> selectors = splitSelectorList(block.prelude);
        // Happens for a bare "{ ... }" and for a prelude of commas and blanks, since empty pieces
        // are not returned.
        if (selectors.empty()) {
            sheet.faults.push_back({block.line, "a rule without a selector is not read"});
            continue;
        }
        Rule rule;
        // Sized up front so that states[i] belongs to selectors[i]; both lists must keep the same
        // length and order.
        rule.states.resize(selectors.size());
        for (size_t i = 0; i < selectors.size(); ++i) {
            // Collect first: the next line overwrites the selector with a text that no longer
            // holds its states.
            collectStates(selectors[i], rule.states[i], false);
            selectors[i] = stripPseudoClasses(selectors[i]);
        }
        rule.selectors = std::move(selectors);
        rule.declarations = parseDeclarations(block.body, block.bodyLine, &sheet.faults);
        rule.order = counter++;
        sheet.rules.push_back(std::move(rule));
    }
}

} // namespace

namespace detail {

// A turn of the loop reads one block or passes over one at-rule statement, then moves `pos`
// forward past it. The blocks own copies of their text, so they may outlive `text`.
std::vector<RawBlock> splitRawBlocks(const std::string& text, int firstLine, std::vector<Fault>* faults)
{
    std::vector<RawBlock> blocks;
    LineCounter lines(text, firstLine);
    size_t pos = 0;
    for (;;) {
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        RawBlock block;
        block.line = lines.at(pos);
        size_t brace;
        if (text[pos] == '@') {
            // Whichever comes first decides the kind: a ';' ends a statement such as "@import",
            // which is passed over without a fault, and a '{' opens a block.
            const size_t stop = text.find_first_of("{;", pos);
            if (stop == npos) {
                addFault(faults, block.line,
                         fmt::format("'{}' is not read: no '{{' or ';' ends it", excerpt(text.substr(pos))));
                break;
            }
            if (text[stop] == ';') {
                pos = stop + 1;
                continue;
            }
            block.atRule = std::string(trimBlank(std::string_view(text).substr(pos, stop - pos)));
            block.nested = true;
            brace = stop;
        } else {
            brace = text.find('{', pos);
            if (brace == npos) {
                addFault(faults, block.line,
                         fmt::format("'{}' is not read: no '{{' follows it", excerpt(text.substr(pos))));
                break;
            }
            // A stray '}' or ';' before a selector is a slip of the rule before: the rule
            // after it is read all the same.
            size_t start = pos;
            for (size_t i = pos; i < brace; ++i) {
                if (text[i] == '"' || text[i] == '\'') {
                    // One less than the end of the quoted run, because the loop adds one.
                    i = skipQuoted(text, i) - 1;
                    continue;
                }
                if (text[i] == '}' || text[i] == ';')
                    start = i + 1;
            }
            if (start != pos) {
                addFault(faults, block.line,
                         fmt::format("'{}' before '{}' is not read", excerpt(text.substr(pos, start - pos)),
                                     excerpt(text.substr(start, brace - start))));
                while (start < brace && isBlank(text[start]))
                    ++start;
                block.line = lines.at(start);
            }
            block.prelude = text.substr(start, brace - start);
        }
        // The body starts on the brace's line, so this number can be handed on as the first line
        // of the body.
        block.bodyLine = lines.at(brace);
        size_t end = findBlockEnd(text, brace + 1);
        // At-rule blocks are left out because braces inside them are normal and say nothing about
        // a missing '}'.
        if (end == npos && !block.nested) {
            // No '}' up to the end while a rule begins inside: the '}' is missing before that
            // rule, which begins after the last ';' or on the last line before its '{' (lines
            // of a selector list that end in ',' with it).
            if (const size_t inner = findNestedBrace(text, brace + 1); inner != npos) {
                const size_t cut = nestedPreludeStart(text, brace + 1, inner);
                addFault(faults, block.line,
                         fmt::format("rule '{}' has no '}}': it ends where '{}' begins", excerpt(block.prelude),
                                     excerpt(text.substr(cut, inner - cut))));
                // For ".a { color: red\n.b { top: 0 }" the first body is " color: red\n" and
                // reading goes on at ".b". The cut lies behind the opening brace, so the loop
                // moves forward here too.
                block.body = text.substr(brace + 1, cut - brace - 1);
                blocks.push_back(std::move(block));
                pos = cut;
                continue;
            }
        }
        // A block still open at the end of the text is read up to there without a fault, as CSS
        // itself closes open blocks at the end of the input.
        block.body = text.substr(brace + 1, (end == npos ? text.size() : end) - brace - 1);
        blocks.push_back(std::move(block));
        if (end == npos)
            break;
        pos = end + 1;
    }
    return blocks;
}

} // namespace detail

bool isStatePseudoClass(std::string_view name)
{
    // Names are compared as they are, so they must come in lower case, as readPseudoClass gives
    // them. A name listed here must not be a structural one as well: it would stay in the base
    // selector and also become a state.
    static constexpr std::array<std::string_view, 10> kStates{"hover",        "focus",   "active",   "focus-visible",
                                                              "focus-within", "checked", "disabled", "enabled",
                                                              "pressed",      "dragging"};
    for (const std::string_view state : kStates)
        if (state == name)
            return true;
    return false;
}

bool isNthPseudoClass(std::string_view name)
{
    // Tests prefixes, so a name that still carries its argument, like "nth-child(2n+1)", passes
    // too.
    return name.starts_with("nth-child") || name.starts_with("nth-last-child") || name.starts_with("nth-of-type") ||
           name.starts_with("nth-last-of-type");
}

bool isStructuralPseudoClass(std::string_view name)
{
    static constexpr std::array<std::string_view, 9> kNames{"first-child",  "last-child",    "only-child",
                                                            "only-of-type", "first-of-type", "last-of-type",
                                                            "empty",        "root",          "scope"};
    // The nth names count as structural, so callers that must treat their arguments apart ask
    // isNthPseudoClass first.
    if (isNthPseudoClass(name))
        return true;
    for (const std::string_view structural : kNames)
        if (structural == name)
            return true;
    return false;
}

std::string stripComments(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t open = text.find("/*", i);
        if (open == npos) {
            out.append(text, i, npos);
            break;
        }
        out.append(text, i, open - i);
        const size_t close = text.find("*/", open + 2);
        const std::string_view comment = text.substr(open, close == npos ? npos : close - open);
        out.append(size_t(std::count(comment.begin(), comment.end(), '\n')), '\n');
        if (close == npos)
            break;
        i = close + 2;
    }
    return out;
}

std::vector<std::string> splitSelectorList(std::string_view list)
{
    std::vector<std::string> pieces;
    int parens = 0, brackets = 0, braces = 0;
    size_t begin = 0;
    // Empty pieces are dropped, so "a,,b" gives two selectors and a blank list gives none.
    const auto finish = [&](size_t end) {
        const std::string_view piece = trimBlank(list.substr(begin, end - begin));
        if (!piece.empty())
            pieces.emplace_back(piece);
    };
    for (size_t i = 0; i < list.size();) {
        const char c = list[i];
        if (c == '"' || c == '\'') {
            i = skipQuoted(list, i);
            continue;
        }
        switch (c) {
            case '(': ++parens; break;
            case ')': --parens; break;
            case '[': ++brackets; break;
            case ']': --brackets; break;
            case '{': ++braces; break;
            case '}': --braces; break;
            case ',':
                // The comma in "a:is(.b,.c), d" that stands inside the parentheses does not cut;
                // the result is "a:is(.b,.c)" and "d".
                if (parens == 0 && brackets == 0 && braces == 0) {
                    finish(i);
                    begin = i + 1;
                }
                break;
            default: break;
        }
        ++i;
    }
    // The last piece has no comma after it.
    finish(list.size());
    return pieces;
}

std::string stripPseudoClasses(std::string_view selector) { return stripPseudoClassesAt(selector, 0); }

// Starts at depth 1, because the argument already stands inside one pseudo-class.
std::string filterPseudoArgument(std::string_view argument) { return filterPseudoArgumentAt(argument, 1); }

void collectStates(std::string_view selector, std::vector<PseudoState>& out, bool negated)
{
    collectStatesAt(selector, out, negated, 0);
}

// Reads one declaration per turn and goes on after its end, whether it was kept or skipped, so one
// slip does not cost the declarations behind it.
std::vector<Declaration> parseDeclarations(std::string_view s, int firstLine, std::vector<Fault>* faults)
{
    std::vector<Declaration> declarations;
    LineCounter lines(s, firstLine);
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i >= s.size())
            break;
        const int line = lines.at(i);
        // Without a match the search gives npos, which is brought down to the end of the text.
        const size_t stop = std::min(s.find_first_of(":;{}", i), s.size());
        std::string property(trimBlank(s.substr(i, stop - i)));
        if (stop < s.size() && s[stop] == '{') {
            // A rule inside the rule: passed over whole, braces and all.
            const size_t closing = findClosing(s, stop, '{', '}');
            addFault(faults, line,
                     fmt::format("rule '{}' inside a rule is not read: rules do not nest", excerpt(property)));
            i = closing == npos ? s.size() : closing + 1;
            continue;
        }
        // Reached when the text before the next ';', '}' or end has no ':', or when nothing stands
        // before the ':'. A lone ';' leaves an empty text and is passed over without a fault.
        if (property.empty() || stop >= s.size() || s[stop] != ':') {
            const size_t semicolon = s.find(';', stop);
            const size_t next = semicolon == npos ? s.size() : semicolon + 1;
            const std::string text = excerpt(s.substr(i, (semicolon == npos ? s.size() : semicolon) - i));
            if (!text.empty())
                addFault(faults, line,
                         fmt::format("'{}' skipped: {}", text,
                                     property.empty() ? "a declaration without a property name"
                                                      : "it is no declaration (no ':')"));
            i = next;
            continue;
        }
        stdext::tolower(property);
        // The value ends at a semicolon outside quotes, parentheses, brackets and braces.
        int parens = 0, brackets = 0, braces = 0;
        size_t end = stop + 1;
        // Because braces are counted, the inner semicolon of "a:hover { x: 1; y: 2 }" does not
        // cut: the whole comes out as one value of "a", which valueFault then refuses for its '{'.
        // Parentheses likewise protect a ';' inside url().
        while (end < s.size()) {
            const char c = s[end];
            if (c == '"' || c == '\'') {
                end = skipQuoted(s, end);
                continue;
            }
            if (c == ';' && parens == 0 && brackets == 0 && braces == 0)
                break;
            parens += (c == '(') - (c == ')');
            brackets += (c == '[') - (c == ']');
            braces += (c == '{') - (c == '}');
            ++end;
        }
        // Set before the value is judged, so that skipping a faulty declaration still moves on.
        i = end < s.size() ? end + 1 : s.size();
        Declaration declaration;
        std::string_view value = trimBlank(s.substr(stop + 1, end - stop - 1));
        constexpr std::string_view kImportant = "!important";
        // Taken off before valueFault sees the value: in "40xp!important" the rest after the
        // number is not letters alone, so the bad unit would go unnoticed. The case is ignored,
        // and "red !important" leaves "red".
        if (value.size() >= kImportant.size()) {
            const std::string tail = stdext::lowercase_copy(value.substr(value.size() - kImportant.size()));
            if (tail == kImportant) {
                declaration.important = true;
                value = trimBlank(value.substr(0, value.size() - kImportant.size()));
            }
        }
        if (const std::string fault = valueFault(value); !fault.empty()) {
            addFault(faults, line, fmt::format("declaration '{}: {}' skipped: {}", property, excerpt(value), fault));
            continue;
        }
        // Done after the fault message, which so shows the name as written. "--accent" is stored
        // as "accent". An empty value is no fault and is kept.
        if (property.starts_with("--"))
            property.erase(0, 2);
        declaration.property = std::move(property);
        declaration.value = std::string(value);
        declaration.line = line;
        declarations.push_back(std::move(declaration));
    }
    return declarations;
}

std::string valueFault(std::string_view value)
{
    // Brackets and quotes first: a ':' or a brace outside them ends no CSS value.
    int parens = 0, brackets = 0;
    for (size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (c == '"' || c == '\'') {
            i = skipQuoted(value, i);
            continue;
        }
        if (parens == 0 && brackets == 0) {
            // With "color: red\n top: 5px;" the missing ';' makes the value "red\n top: 5px", and
            // its ':' gives the slip away; both declarations are lost together.
            if (c == ':')
                return "its value holds a ':' (a ';' missing before it?)";
            if (c == '{' || c == '}')
                return fmt::format("its value holds a '{}' (a '}}' or ';' missing before it?)", c);
        }
        parens += (c == '(') - (c == ')');
        brackets += (c == '[') - (c == ']');
        ++i;
    }
    // Then each token: the text between blanks, commas, slashes and parentheses, outside
    // quotes and the argument of url().
    size_t begin = 0;
    // Runs one step past the end, where a blank stands in for the missing character, so that the
    // last token is judged like the others.
    for (size_t i = 0; i <= value.size(); ++i) {
        const char c = i < value.size() ? value[i] : ' ';
        if (c == '"' || c == '\'') {
            // The quoted run is no token, and the next one begins behind it.
            i = skipQuoted(value, i) - 1;
            begin = i + 1;
            continue;
        }
        // An address may hold ':' or pieces like "40xp" that mean nothing as values, so the
        // argument is jumped over whole.
        if (c == '(' && i >= 3 && stdext::lowercase_copy(value.substr(i - 3, 3)) == "url") {
            const size_t closing = findClosing(value, i, '(', ')');
            i = closing == npos ? value.size() : closing;
            begin = i + 1;
            continue;
        }
        if (!isBlank(c) && c != ',' && c != '/' && c != '(' && c != ')')
            continue;
        // "calc(100% - 4px)" is judged as "calc", "100%", "-" and "4px"; separators in a row leave
        // an empty token, which is passed over.
        if (i > begin)
            if (std::string fault = tokenFault(value.substr(begin, i - begin)); !fault.empty())
                return fault;
        begin = i + 1;
    }
    return {};
}

// When a property comes twice the later one wins: "a:1;a:2" leaves a = 2. Entries of `target` that
// the text does not name stay as they were.
void parseInlineStyle(std::string_view text, std::map<std::string, std::string>& target)
{
    for (std::string piece : stdext::split(text, ";")) {
        stdext::trim(piece);
        std::vector<std::string> parts = stdext::split(piece, ":");
        if (parts.size() < 2)
            continue;
        stdext::trim(parts[0]);
        stdext::trim(parts[1]);
        target[parts[0]] = parts[1];
    }
}

StyleSheet parse(std::string_view text, int firstLine)
{
    StyleSheet sheet;
    int32_t counter = 0;
    buildRules(detail::splitRawBlocks(stripComments(text), firstLine, &sheet.faults), counter, sheet, 0);
    // Faults between blocks of the whole sheet are noted before those inside the first block, so
    // they come out of order. The stable sort keeps the order of discovery for faults on one line.
    std::stable_sort(sheet.faults.begin(), sheet.faults.end(),
                     [](const Fault& a, const Fault& b) { return a.line < b.line; });
    return sheet;
}

} // namespace css
