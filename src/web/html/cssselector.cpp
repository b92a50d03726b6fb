/*
 * Turns selector text into compounds ordered from the subject leftwards, caches them by text and
 * tests HTML nodes against them. A node query splits its list at top-level commas, fetches each
 * compiled piece, gathers candidates from the tree's indexes or a subtree walk, and confirms each
 * one with the right-to-left matcher. Matching is recursive: compounds test pseudo-classes, and
 * the functional ones compile and match further selectors through the same cache. File-level state
 * ties this together: the match depth protects cached selectors and sibling results, and the query
 * scope feeds :scope and candidate filtering. The cache must therefore be trimmed before a guard
 * is taken.
 */
#include "web/html/cssselector.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include "util/string.h"
#include "web/html/htmltext.h"

namespace css {

namespace {

constexpr size_t npos = std::string_view::npos;

// Functional pseudo-classes (:not(:is(:has(...)))) are evaluated this deep; deeper ones fail.
constexpr int kMaxPseudoNesting = 32;

// Number of MatchGuard objects alive. At 0 no selector is in use, so the cache may be emptied; the
// drop back to 0 also discards the remembered sibling walks.
int s_matchDepth = 0;
// Levels of :not, :is, :where and :has being evaluated at this moment, raised and lowered by
// NestingGuard and compared with kMaxPseudoNesting.
int s_pseudoNesting = 0;
uint64_t s_compileCount = 0;
// Set and restored by ScopedQuery. It decides :scope, limits the index entries a query accepts and
// is part of the sibling walk key, because the same selector can give another result under another
// scope.
thread_local const HtmlNode* t_queryScope = nullptr;

using SelectorCache = absl::flat_hash_map<std::string, std::unique_ptr<Selector>>;

// The map moves its entries when it grows. Since each Selector sits behind a unique_ptr, its
// address stays put, so references handed out earlier survive the insertions that nested
// pseudo-classes cause in the middle of a match.
SelectorCache& selectorCache()
{
    static SelectorCache cache;
    return cache;
}

using htmltext::isNameByte;
constexpr bool isSpace(char c) { return htmltext::isCSpace(c); }

// Returns the index after the run of name bytes, or `from` itself when there is none;
// parseCompound compares the two to notice a class dot without a name.
size_t readName(std::string_view text, size_t from)
{
    while (from < text.size() && isNameByte(text[from]))
        ++from;
    return from;
}

// "::" outside parentheses, brackets and quotes.
bool hasPseudoElement(std::string_view text)
{
    int parens = 0, brackets = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Quoted text is jumped over as a whole, so colons or brackets inside it do not count. An
        // unclosed quote ends the scan with "no pseudo-element".
        if (c == '"' || c == '\'') {
            const size_t close = text.find(c, i + 1);
            if (close == npos)
                return false;
            i = close;
        } else if (c == '(') {
            ++parens;
        } else if (c == ')') {
            --parens;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == ':' && parens == 0 && brackets == 0 && i + 1 < text.size() && text[i + 1] == ':') {
            return true;
        }
    }
    return false;
}

// Reads "[...]" from just after the bracket; returns the index after the closing bracket.
size_t readAttributeTest(std::string_view s, size_t i, AttributeTest& test)
{
    const auto skipSpace = [&] {
        while (i < s.size() && isSpace(s[i]))
            ++i;
    };
    const auto isOperatorByte = [](char c) {
        return c == '=' || c == '~' || c == '^' || c == '$' || c == '*' || c == '|';
    };
    // Worked example: for `data-x ^= "ab" ]` the name becomes data-x, the operator Prefix and the
    // value ab, with the spaces around each part dropped. Without an operator the test stays at
    // its default, Exists.
    skipSpace();
    const size_t nameBegin = i;
    while (i < s.size() && !isSpace(s[i]) && s[i] != ']' && !isOperatorByte(s[i]))
        ++i;
    test.name = std::string(s.substr(nameBegin, i - nameBegin));
    stdext::tolower(test.name);
    skipSpace();
    if (i < s.size() && isOperatorByte(s[i])) {
        // The two-byte operators are tried before the plain "=", and both bytes are consumed
        // together so that the value starts after them.
        if (i + 1 < s.size() && s[i + 1] == '=') {
            switch (s[i]) {
                case '~': test.op = AttributeOp::Includes; break;
                case '^': test.op = AttributeOp::Prefix; break;
                case '$': test.op = AttributeOp::Suffix; break;
                case '*': test.op = AttributeOp::Substring; break;
                case '|': test.op = AttributeOp::DashMatch; break;
                default: test.op = AttributeOp::Exists; break; // "=="
            }
            i += 2;
        } else if (s[i] == '=') {
            test.op = AttributeOp::Equals;
            ++i;
        }
        skipSpace();
        if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
            const char quote = s[i];
            // std::min turns npos into the end of the text, so an unclosed quote takes the rest as
            // the value and the lengths computed below stay in range.
            const size_t close = std::min(s.find(quote, i + 1), s.size());
            test.value = std::string(s.substr(i + 1, close - i - 1));
            i = close < s.size() ? close + 1 : close;
        } else {
            // An unquoted value runs up to the closing bracket; spaces inside it are kept and only
            // trailing ones are cut.
            const size_t close = std::min(s.find(']', i), s.size());
            std::string_view value = s.substr(i, close - i);
            while (!value.empty() && isSpace(value.back()))
                value.remove_suffix(1);
            test.value = std::string(value);
            i = close;
        }
    }
    // The search starts behind the value, so a "]" inside quotes belongs to the value here. When
    // no bracket follows, the whole text counts as consumed, which ends the loop in parseCompound.
    const size_t close = s.find(']', i);
    return close == npos ? s.size() : close + 1;
}

// Query lists cut into views (no copies): the splitting of splitQueryList.
template<typename Emit>
void forEachQueryPiece(std::string_view list, Emit&& emit)
{
    // "a, b:is(c,d)" gives "a" and " b:is(c,d)": the comma inside the parentheses does not cut.
    // Zero-length pieces are dropped, while a piece of spaces is emitted and compiles to an empty
    // selector, which the callers in this file skip.
    int parens = 0, brackets = 0;
    size_t begin = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        switch (list[i]) {
            case '(': ++parens; break;
            case ')': --parens; break;
            case '[': ++brackets; break;
            case ']': --brackets; break;
            case ',':
                if (parens == 0 && brackets == 0) {
                    if (i > begin)
                        emit(list.substr(begin, i - begin));
                    begin = i + 1;
                }
                break;
            default: break;
        }
    }
    if (list.size() > begin)
        emit(list.substr(begin));
}

// Tells the caller how far a failure reaches. FailsLocally rules out this node only, so the next
// ancestor or sibling is worth trying. FailsAllSiblings also rules out every earlier sibling, but
// a higher ancestor may still work. FailsCompletely means no other starting node can help, and
// loops pass it straight up.
enum class Match
{
    Matches,
    FailsLocally,
    FailsAllSiblings,
    FailsCompletely
};

// What the general sibling combinator learnt in the running match: the result of the walk
// back over the element siblings from a sibling on (that sibling included), for one compound
// of one selector in one query scope. A later sibling's walk ends at the first sibling seen
// before, so a query over a long run of siblings walks it once instead of once per sibling
// (it was quadratic). It holds only while a match runs (the document does not change then)
// and is emptied when the outermost one ends. Matching runs on the logic thread only.
struct SiblingWalk
{
    const Selector* selector;
    size_t index;
    const HtmlNode* from;
    const HtmlNode* scope;
    bool operator==(const SiblingWalk& o) const
    {
        return selector == o.selector && index == o.index && from == o.from && scope == o.scope;
    }
    template<typename H>
    friend H AbslHashValue(H h, const SiblingWalk& w)
    {
        return H::combine(std::move(h), w.selector, w.index, w.from, w.scope);
    }
};

// Keys hold raw selector and node addresses, so entries must not outlive the match that made them;
// ~MatchGuard empties the map when the outermost guard goes.
absl::flat_hash_map<SiblingWalk, Match>& siblingWalks()
{
    static absl::flat_hash_map<SiblingWalk, Match> walks;
    return walks;
}

// Right-to-left matching with early exits: when the rest of a selector cannot match from an
// ancestor (or an earlier sibling), it cannot match from any further one either, so deep trees
// and long descendant chains stay polynomial instead of backtracking over every combination.
Match matchFrom(const HtmlNode* node, const Selector& selector, size_t index)
{
    // A null node or an index past the end, which includes any index into an empty selector, is a
    // final failure. The function takes no guard itself: matchChain and runQuery hold one around
    // it, so sibling results persist between the compound tests it makes.
    if (!node || index >= selector.size())
        return Match::FailsCompletely;
    if (!matchCompound(*node, selector[index]))
        return Match::FailsLocally;
    // The leftmost compound has matched, so the chain is complete; its combinator is not looked
    // at.
    if (index + 1 == selector.size())
        return Match::Matches;
    switch (selector[index].combinator) {
        case Combinator::Descendant:
            for (const HtmlNode* ancestor = node->parentNode(); ancestor; ancestor = ancestor->parentNode()) {
                const Match result = matchFrom(ancestor, selector, index + 1);
                // FailsLocally and FailsAllSiblings both let the climb go on, since a higher
                // ancestor has other siblings and other parents. The remaining two results are
                // final for every ancestor above.
                if (result == Match::Matches || result == Match::FailsCompletely)
                    return result;
            }
            return Match::FailsCompletely;
        case Combinator::Child: {
            const HtmlNode* parent = node->parentNode();
            if (!parent)
                return Match::FailsCompletely;
            const Match result = matchFrom(parent, selector, index + 1);
            // FailsAllSiblings spoke about the parent's siblings. One level down it is weakened to
            // FailsLocally, so that the walk which led to this node goes on trying its other
            // candidates.
            return result == Match::FailsAllSiblings ? Match::FailsLocally : result;
        }
        case Combinator::Adjacent: {
            if (!node->parentNode())
                return Match::FailsAllSiblings;
            const HtmlNode* sibling = node->prevSiblingNode();
            // Text and other non-element nodes between two elements do not break adjacency, so
            // they are stepped over.
            while (sibling && !sibling->isElement())
                sibling = sibling->prevSiblingNode();
            // With no element before this one, an earlier sibling would have none either, hence
            // the failure for all siblings and not just this one.
            if (!sibling)
                return Match::FailsAllSiblings;
            return matchFrom(sibling, selector, index + 1);
        }
        case Combinator::Sibling: {
            if (!node->parentNode())
                return Match::FailsAllSiblings;
            auto& walks = siblingWalks();
            // The siblings passed on the way back share the walk's result.
            absl::InlinedVector<const HtmlNode*, 8> passed;
            Match result = Match::FailsAllSiblings;
            for (const HtmlNode* sibling = node->prevSiblingNode(); sibling; sibling = sibling->prevSiblingNode()) {
                if (!sibling->isElement())
                    continue;
                // The stored result is copied out before any further matchFrom call, because
                // nested sibling walks may insert into the same map and invalidate the iterator.
                if (const auto known = walks.find(SiblingWalk{&selector, index, sibling, t_queryScope});
                    known != walks.end()) {
                    result = known->second;
                    break;
                }
                passed.push_back(sibling);
                result = matchFrom(sibling, selector, index + 1);
                // Only a local failure leaves an earlier sibling worth trying. Success ends the
                // walk, and so do the wider failures, which already cover the siblings further
                // back.
                if (result != Match::FailsLocally)
                    break;
                result = Match::FailsAllSiblings;
            }
            // Each sibling passed failed locally, except possibly the last one, so a walk starting
            // at any of them would end in this same result. Storing it for all of them lets the
            // walk of a later sibling stop at the first one it meets.
            for (const HtmlNode* sibling : passed)
                walks.emplace(SiblingWalk{&selector, index, sibling, t_queryScope}, result);
            return result;
        }
    }
    return Match::FailsCompletely;
}

// True when the state attribute reads "true" or "1", or when the plain attribute is present with
// whatever value: disabled="false" still counts as disabled, and so does a plain attribute next to
// aria-disabled="false".
bool hasState(const HtmlNode& node, std::string_view stateAttribute, std::string_view plainAttribute)
{
    const std::string* state = node.attributes.find(stateAttribute);
    if (state && (*state == "true" || *state == "1"))
        return true;
    return node.attributes.find(plainAttribute) != nullptr;
}

// Element descendants of a node, depth first, without recursion; stops when visit says so.
template<typename Visit>
bool anyElementBelow(const HtmlNode& node, Visit&& visit)
{
    // An explicit stack keeps deep trees from using up the call stack. Children are pushed last to
    // first, so the first child is popped first and nodes are visited in document order; the
    // starting node itself is not visited.
    std::vector<const HtmlNode*> pending;
    const auto pushChildren = [&pending](const HtmlNode& parent) {
        const HtmlNodeSpan children = parent.getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->isElement())
                pending.push_back(it->get());
    };
    pushChildren(node);
    while (!pending.empty()) {
        const HtmlNode* current = pending.back();
        pending.pop_back();
        if (visit(*current))
            return true;
        pushChildren(*current);
    }
    return false;
}

// Ties the level count to a scope, so that each return path out of a functional pseudo-class
// lowers it again.
struct NestingGuard
{
    NestingGuard() { ++s_pseudoNesting; }
    ~NestingGuard() { --s_pseudoNesting; }
};

// The argument of "name(...)" when the text has that form.
bool functionalArgument(std::string_view text, std::string_view prefix, std::string_view& argument)
{
    // The length test comes first because back() needs a non-empty text. For "nth-child(2n+1)" the
    // prefix is 10 bytes of 15, so the argument is the 4 bytes "2n+1"; "not()" passes with an
    // empty argument. On failure `argument` is left untouched.
    if (text.size() < prefix.size() + 1 || !text.starts_with(prefix) || text.back() != ')')
        return false;
    argument = text.substr(prefix.size(), text.size() - prefix.size() - 1);
    return true;
}

bool matchLogical(const HtmlNode& node, std::string_view text)
{
    std::string_view argument;
    const bool negate = functionalArgument(text, "not(", argument);
    if (!negate && !functionalArgument(text, "is(", argument) && !functionalArgument(text, "where(", argument))
        return true; // not one of ours: the caller goes on
    // Bounds the recursion through matchCompound, matchPseudoClass and back here. Past the limit
    // the result is false for :not as well, since the negation below is not reached.
    if (s_pseudoNesting >= kMaxPseudoNesting)
        return false;
    NestingGuard nesting;
    bool any = false;
    forEachQueryPiece(argument, [&](std::string_view piece) {
        // forEachQueryPiece cannot be stopped from inside, so the remaining pieces are skipped
        // once one has matched; this also saves compiling them.
        if (any)
            return;
        const Selector& selector = getOrCompileSelector(piece);
        if (!selector.empty() && matchCompound(node, selector.front()))
            any = true;
    });
    // :not over a list holds only if no piece matched: for "not(.a, .b)" an element with class b
    // sets `any` and is rejected.
    return negate ? !any : any;
}

} // namespace

// ---------------------------------------------------------------------------- compiling

std::vector<std::string> tokenizeSelector(std::string_view text)
{
    // "div > p:nth-child(2n + 1)" becomes "div", ">" and "p:nth-child(2n + 1)". Inside parentheses
    // and brackets spaces and combinator characters are ordinary text, which also keeps the "~" of
    // "[a~=v]" from being taken for a sibling combinator.
    std::vector<std::string> tokens;
    std::string token;
    int parens = 0, brackets = 0;
    for (const char c : text) {
        if (parens != 0 || brackets != 0) {
            token += c;
        } else if (c == '>' || c == '+' || c == '~') {
            if (!token.empty())
                tokens.push_back(std::move(token));
            // A moved-from string has an unspecified value, so it is cleared before the next token
            // is built in it.
            token.clear();
            tokens.emplace_back(1, c);
            continue;
        } else if (isSpace(c)) {
            if (!token.empty())
                tokens.push_back(std::move(token));
            token.clear();
            continue;
        } else {
            token += c;
        }
        // The depth changes after the byte has been appended, so an opening or closing bracket
        // always ends up in the token it belongs to.
        parens += (c == '(') - (c == ')');
        brackets += (c == '[') - (c == ']');
    }
    if (!token.empty())
        tokens.push_back(std::move(token));
    return tokens;
}

// Works on one token and reads the optional tag or "*" first, then parts by their leading byte.
// "a.b:not(.c):hover" gives tag a, class b and the pseudo-classes "not(.c)" and "hover".
// Pseudo-class texts are kept raw and interpreted at match time. A leading "*" leaves the tag
// empty, which means any.
Compound parseCompound(std::string_view s)
{
    Compound compound;
    size_t i = 0;
    if (!s.empty() && s[0] == '*') {
        i = 1;
    } else if (!s.empty() && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) {
        i = readName(s, 0);
        compound.tag = std::string(s.substr(0, i));
        stdext::tolower(compound.tag);
    }
    while (i < s.size()) {
        const char c = s[i];
        if (c == '.') {
            const size_t end = readName(s, i + 1);
            if (end > i + 1)
                compound.classes.emplace_back(s.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '#') {
            const size_t end = readName(s, i + 1);
            compound.id = std::string(s.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '[') {
            AttributeTest test;
            i = readAttributeTest(s, i + 1, test);
            compound.attributes.push_back(std::move(test));
        } else if (c == ':') {
            // The text runs to the next colon outside parentheses and brackets, so that
            // ":not(:first-child)" stays one pseudo-class.
            int parens = 0, brackets = 0;
            size_t end = i + 1;
            for (; end < s.size(); ++end) {
                const char d = s[end];
                if (d == ':' && parens <= 0 && brackets <= 0)
                    break;
                parens += (d == '(') - (d == ')');
                brackets += (d == '[') - (d == ']');
            }
            compound.pseudoClasses.emplace_back(s.substr(i + 1, end - i - 1));
            i = end;
        } else {
            // A byte that starts no known part is stepped over; without this the loop would never
            // end.
            ++i;
        }
    }
    return compound;
}

// Each compound is first kept with the combinator written before it, then the list is reversed, so
// that this combinator leads to the next entry. "div > p a" yields a with Descendant, p with
// Child, then div. White space makes no token, so `pending` falls back to a space, read as
// Descendant.
Selector compileSelector(std::string_view text)
{
    const std::vector<std::string> tokens = tokenizeSelector(text);
    std::vector<std::pair<Compound, char>> kept;
    char pending = ' ';
    for (const std::string& token : tokens) {
        if (token == ">" || token == "+" || token == "~") {
            pending = token[0];
            continue;
        }
        // One pseudo-element or one compound too many voids the entire selector, not just the part
        // concerned.
        if (hasPseudoElement(token) || kept.size() >= kMaxCompounds)
            return {};
        kept.emplace_back(parseCompound(token), pending);
        pending = ' ';
    }
    Selector selector;
    selector.reserve(kept.size());
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        Compound& compound = it->first;
        switch (it->second) {
            case '>': compound.combinator = Combinator::Child; break;
            case '+': compound.combinator = Combinator::Adjacent; break;
            case '~': compound.combinator = Combinator::Sibling; break;
            default: compound.combinator = Combinator::Descendant; break;
        }
        selector.push_back(std::move(compound));
    }
    return selector;
}

MatchGuard::MatchGuard() { ++s_matchDepth; }
MatchGuard::~MatchGuard()
{
    // Guards nest, for instance a query's around those of its compound tests, so results are
    // dropped only when the last one goes. Checking for an empty map first avoids a clear at the
    // end of matches that used no sibling combinator.
    if (--s_matchDepth == 0 && !siblingWalks().empty())
        siblingWalks().clear();
}

// During a match the cache may grow past its limit, because emptying it then would destroy
// selectors that callers up the stack still refer to. The excess goes at the first call made with
// no guard alive.
void trimSelectorCache()
{
    SelectorCache& cache = selectorCache();
    if (s_matchDepth == 0 && cache.size() >= kSelectorCacheLimit)
        cache.clear();
}

const Selector& getOrCompileSelector(std::string_view text)
{
    SelectorCache& cache = selectorCache();
    // Looking up by view avoids building a string on a hit. Texts are compared byte for byte, so "
    // a" and "a" take separate entries.
    if (const auto it = cache.find(absl::string_view(text.data(), text.size())); it != cache.end())
        return *it->second;
    // Trimming comes before the insertion; the other way round it could destroy the selector about
    // to be returned.
    trimSelectorCache();
    ++s_compileCount;
    auto compiled = std::make_unique<Selector>(compileSelector(text));
    // Texts that compile to nothing are stored too, as empty selectors, so repeated requests for
    // them are not compiled again.
    return *cache.emplace(std::string(text), std::move(compiled)).first->second;
}

size_t selectorCacheSize() { return selectorCache().size(); }
uint64_t selectorCompileCount() { return s_compileCount; }

// ---------------------------------------------------------------------------- matching

bool matchChain(const HtmlNode* node, const Selector& selector, size_t index)
{
    // Keeps the cache and the sibling results in place for the whole chain; otherwise the guard of
    // each compound test could be the outermost one and discard those results on its way out.
    MatchGuard guard;
    return matchFrom(node, selector, index) == Match::Matches;
}

bool wantsAllNodes(const Compound& compound)
{
    for (const std::string& pseudo : compound.pseudoClasses)
        if (pseudo == "node-all" || pseudo == "all-node" || pseudo == "nodes")
            return true;
    return false;
}

// All conditions must hold, and they are tested roughly from cheap to costly: tag, id, classes and
// attributes before pseudo-classes, which may search the subtree. The guard also covers direct
// calls, as a pseudo-class can request further selectors from the cache.
bool matchCompound(const HtmlNode& node, const Compound& compound)
{
    MatchGuard guard;
    // Text nodes take part only when the compound asks for all nodes, and a tag, id, class or
    // attribute condition rules them out.
    if (node.type == HtmlNodeType::Text) {
        return wantsAllNodes(compound) && (compound.tag.empty() || compound.tag == "*") && compound.id.empty() &&
               compound.classes.empty() && compound.attributes.empty();
    }
    if (!node.isElement())
        return false;
    if (!compound.tag.empty() && compound.tag != "*" && node.tag != compound.tag)
        return false;
    if (!compound.id.empty()) {
        const std::string* id = node.attributes.find("id");
        if (!id || *id != compound.id)
            return false;
    }
    for (const std::string& name : compound.classes)
        if (std::find(node.classList.begin(), node.classList.end(), name) == node.classList.end())
            return false;
    for (const AttributeTest& test : compound.attributes) {
        const std::string* value = node.attributes.find(test.name);
        // Presence is decided here from the pointer, because a string view cannot tell an absent
        // attribute from an empty one.
        if (test.op == AttributeOp::Exists) {
            if (!value)
                return false;
        } else if (!matchAttributeValue(value ? std::string_view(*value) : std::string_view(), test)) {
            return false;
        }
    }
    for (const std::string& pseudo : compound.pseudoClasses)
        if (!matchPseudoClass(node, pseudo))
            return false;
    return true;
}

// Plain names are compared first, then the forms with an argument. Whatever is not recognised
// falls through to true and so puts no condition on the node.
bool matchPseudoClass(const HtmlNode& node, std::string_view text)
{
    if (text == "node-all" || text == "all-node" || text == "nodes")
        return true;
    if (text == "hover")
        return node.hovered;
    if (text == "focus" || text == "focus-visible")
        return node.focused;
    if (text == "active")
        return node.active;
    if (text == "focus-within")
        return node.focused || anyElementBelow(node, [](const HtmlNode& below) { return below.focused; });
    if (text == "disabled")
        return hasState(node, "aria-disabled", "disabled");
    if (text == "enabled")
        return !hasState(node, "aria-disabled", "disabled");
    if (text == "checked")
        return hasState(node, "aria-checked", "checked");
    if (text == "root")
        return node.parentNode() == nullptr;
    if (text == "scope")
        return t_queryScope == &node;
    // The parent test keeps a node without a parent from counting as a first child; the other
    // child and type tests below apart from the nth forms share it.
    if (text == "first-child")
        return node.parentNode() && node.getElementIndex() == 1;
    if (text == "last-child")
        return node.parentNode() && node.isElement() && node.getElementIndex() == node.getElementSiblingCount();
    if (text == "only-child")
        return node.parentNode() && node.getElementSiblingCount() == 1;
    if (text == "only-of-type")
        return node.parentNode() && node.getTypeSiblingCount() == 1;
    if (text == "empty") {
        for (const HtmlNodePtr& child : node.getChildren()) {
            // Only elements and non-empty text count as content: a text node holding just a space
            // makes the element non-empty, while other node types do not.
            if (child->isElement() || (child->type == HtmlNodeType::Text && !child->text.empty()))
                return false;
        }
        return true;
    }
    if (text == "first-of-type")
        return node.parentNode() && node.getTypeIndex() == 1;
    if (text == "last-of-type")
        return node.parentNode() && node.isElement() && node.getTypeIndex() == node.getTypeSiblingCount();

    std::string_view argument;
    if (functionalArgument(text, "nth-child(", argument))
        return matchNth(node.getElementIndex(), argument);
    // Positions are mirrored to count from the end: with 5 element siblings, the one at index 4
    // gets 5 - 4 + 1 = 2.
    if (functionalArgument(text, "nth-last-child(", argument))
        return matchNth(node.getElementSiblingCount() - node.getElementIndex() + 1, argument);
    if (functionalArgument(text, "nth-of-type(", argument))
        return matchNth(node.getTypeIndex(), argument);
    if (functionalArgument(text, "nth-last-of-type(", argument))
        return matchNth(node.getTypeSiblingCount() - node.getTypeIndex() + 1, argument);
    if (text.starts_with("not(") || text.starts_with("is(") || text.starts_with("where("))
        return matchLogical(node, text);
    if (functionalArgument(text, "has(", argument)) {
        if (s_pseudoNesting >= kMaxPseudoNesting)
            return false;
        NestingGuard nesting;
        const Selector& selector = getOrCompileSelector(argument);
        if (selector.empty())
            return false;
        // Each element below is tried as the subject of the inner selector, and the search stops
        // at the first that matches. The sibling results gathered on the way are shared between
        // these attempts.
        return anyElementBelow(node,
                               [&](const HtmlNode& below) { return matchFrom(&below, selector, 0) == Match::Matches; });
    }
    return true; // unknown names, pseudo-elements, unclosed functional forms
}

// Solves position = a*k + b for a whole k of at least 0. For "2n+1" at position 5 the difference
// is 4, divisible by 2 with k = 2, so it matches. For "-n+3" position 2 gives k = 1 and matches,
// while position 4 gives k = -1 and does not.
bool matchNth(int position, std::string_view formula)
{
    std::string f;
    f.reserve(formula.size());
    for (const char c : formula) {
        if (isSpace(c))
            continue;
        f += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }
    const int64_t p = position;
    if (f == "odd")
        return p % 2 != 0;
    // The keywords must be handled before the search for "n", since "even" contains one and would
    // be cut up as a formula.
    if (f == "even")
        return p % 2 == 0;
    const size_t n = f.find('n');
    if (n == npos) {
        int64_t value = 0;
        return htmltext::readInt32Prefix(f, 10, value) && value == p;
    }
    const std::string_view stepText = std::string_view(f).substr(0, n);
    const std::string_view offsetText = std::string_view(f).substr(n + 1);
    int64_t a = 0, b = 0;
    // A bare sign or nothing before the "n" stands for a step of one: "n+2", "+n+2" and "-n+2"
    // have no digits to read.
    if (stepText.empty() || stepText == "+")
        a = 1;
    else if (stepText == "-")
        a = -1;
    else if (!htmltext::readInt32Prefix(stepText, 10, a))
        return false;
    if (!offsetText.empty() && !htmltext::readInt32Prefix(offsetText, 10, b))
        return false;
    // 64-bit arithmetic: no step or offset of 32 bits can overflow it.
    const int64_t difference = p - b;
    // Has to come before the division below, which is undefined for a step of 0; "0n+3" therefore
    // matches position 3 alone.
    if (a == 0)
        return difference == 0;
    return difference % a == 0 && difference / a >= 0;
}

// Comparisons are case-sensitive and work on bytes; the operator was settled when the selector was
// compiled.
bool matchAttributeValue(std::string_view value, const AttributeTest& test)
{
    const std::string_view v = test.value;
    switch (test.op) {
        case AttributeOp::Exists: return !value.empty();
        case AttributeOp::Equals: return value == v;
        case AttributeOp::Includes: {
            // No word is empty, so an empty operand cannot match. For the value "a bc d" the loop
            // compares "a", "bc" and "d" in turn, which means "b" does not match.
            if (v.empty())
                return false;
            size_t i = 0;
            while (i < value.size()) {
                while (i < value.size() && isSpace(value[i]))
                    ++i;
                const size_t begin = i;
                while (i < value.size() && !isSpace(value[i]))
                    ++i;
                if (i > begin && value.substr(begin, i - begin) == v)
                    return true;
            }
            return false;
        }
        case AttributeOp::Prefix: return value.starts_with(v);
        case AttributeOp::Suffix: return value.ends_with(v);
        case AttributeOp::Substring: return value.find(v) != npos;
        case AttributeOp::DashMatch:
            // "en" accepts "en" and "en-US" but not "english". The size comparison ensures that
            // there is a byte after the prefix to inspect.
            return value == v || (v.size() < value.size() && value.starts_with(v) && value[v.size()] == '-');
    }
    return false;
}

std::vector<std::string> splitQueryList(std::string_view list)
{
    std::vector<std::string> pieces;
    forEachQueryPiece(list, [&](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

const HtmlNode* queryScope() { return t_queryScope; }

// ---------------------------------------------------------------------------- queries

void collectSelectorCandidates(HtmlNode& context, const Selector& selector, std::vector<HtmlNode*>& out)
{
    // Fills `out` with nodes that may match; runQuery still tests each in full. Only the subject
    // compound is used, by the first that applies of all-nodes, id, class and tag, with the
    // subtree walk as the last resort. Entries already in `out` are kept.
    if (selector.empty())
        return;
    const Compound& subject = selector.front();
    const HtmlNode* root = context.topNode();
    // A query of a whole document (the style sheets' at every load and fragment) keeps every
    // node its indexes hold: they are the document's, so no ancestor walk is needed for each.
    const HtmlNode* scope = t_queryScope == root ? nullptr : t_queryScope;
    const auto inScope = [scope](const HtmlNode& node) { return !scope || node.isSelfOrDescendantOf(*scope); };
    // Pre-order in document order, so the first match of a walk is the first in the document.
    const auto walk = [&context, &out](bool withText) {
        // Starts with `context` itself, which runQuery later leaves out. Children are stacked in
        // reverse so that they are popped in document order.
        std::vector<HtmlNode*> pending{&context};
        while (!pending.empty()) {
            HtmlNode* node = pending.back();
            pending.pop_back();
            if (node->isElement() || (withText && node->type == HtmlNodeType::Text))
                out.push_back(node);
            const HtmlNodeSpan children = node->getChildren();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                pending.push_back(it->get());
        }
    };

    if (wantsAllNodes(subject)) {
        const size_t before = out.size();
        walk(true);
        if (scope)
            out.erase(std::remove_if(out.begin() + ptrdiff_t(before), out.end(),
                                     [&](HtmlNode* node) { return !inScope(*node); }),
                      out.end());
        return;
    }
    if (!subject.id.empty()) {
        const HtmlNode::IndexEntry* entry = root->idEntry(subject.id);
        HtmlNode* node = entry ? HtmlNode::liveEntry(*entry) : nullptr;
        // A miss in the id index is final, in contrast to the class and tag indexes, where finding
        // nothing leads on to the next method.
        if (!node)
            return;
        if (node->isElement() && inScope(*node)) {
            out.push_back(node);
            return;
        }
        // The index keeps the last element of a repeated id; when that one lies outside the
        // query's node, an earlier one inside it can still match: look through the subtree.
        walk(false);
        return;
    }
    const bool specificTag = !subject.tag.empty() && subject.tag != "*";
    if (!subject.classes.empty()) {
        const size_t before = out.size();
        bool appended = false;
        if (const HtmlNode::IndexList* list = root->classEntries(subject.classes.front())) {
            for (const HtmlNode::IndexEntry& entry : list->entries) {
                HtmlNode* node = HtmlNode::liveEntry(entry);
                if (!node || !node->isElement() || !inScope(*node))
                    continue;
                // Set before the tag is compared: once the class has live elements in scope, those
                // with another tag simply cannot match, and no wider search is needed even if
                // nothing was added.
                appended = true;
                if (!specificTag || node->tag == subject.tag)
                    out.push_back(node);
            }
        }
        if (appended)
            return;
        out.resize(before);
    }
    if (specificTag) {
        bool appended = false;
        if (const HtmlNode::IndexList* list = root->tagEntries(subject.tag)) {
            for (const HtmlNode::IndexEntry& entry : list->entries) {
                HtmlNode* node = HtmlNode::liveEntry(entry);
                if (node && node->isElement() && inScope(*node)) {
                    out.push_back(node);
                    appended = true;
                }
            }
        }
        if (appended)
            return;
    }
    walk(false);
}

} // namespace css

// ---------------------------------------------------------------------------- node queries

namespace {

// Each query gets a new number, so nodes marked by an earlier one need no resetting. On wraparound
// 0 is skipped, so a query never uses 0 as its mark.
uint32_t nextQueryMark()
{
    static uint32_t mark = 0;
    if (++mark == 0)
        ++mark;
    return mark;
}

// Sets the query scope for one query and restores the previous one.
class ScopedQuery
{
public:
    // Keeping the previous scope lets a query run inside another one and leaves the outer scope
    // intact when it ends.
    explicit ScopedQuery(const HtmlNode* scope) : m_previous(css::t_queryScope) { css::t_queryScope = scope; }
    ~ScopedQuery() { css::t_queryScope = m_previous; }

private:
    const HtmlNode* m_previous;
};

template<typename OnMatch>
void runQuery(HtmlNode& context, std::string_view text, OnMatch&& onMatch)
{
    // The order matters: trimming works only while no guard is alive, and from the guard on,
    // selectors and sibling results last until the query ends. Matches are reported piece by piece
    // in the order of the list.
    css::trimSelectorCache();
    css::MatchGuard guard;
    ScopedQuery scope(&context);
    const uint32_t mark = nextQueryMark();
    std::vector<HtmlNode*> candidates;
    bool done = false;
    css::forEachQueryPiece(text, [&](std::string_view piece) {
        // The splitter runs to the end of the list regardless, so this flag turns the remaining
        // pieces into no-ops once the callback has asked to stop.
        if (done)
            return;
        const css::Selector& selector = css::getOrCompileSelector(piece);
        if (selector.empty())
            return;
        candidates.clear();
        css::collectSelectorCandidates(context, selector, candidates);
        for (HtmlNode* candidate : candidates) {
            // The query's own node is never a result. The mark keeps a node that matches several
            // pieces, as in "p, .x", from being reported twice.
            if (candidate == &context || candidate->queryMark == mark)
                continue;
            if (css::matchFrom(candidate, selector, 0) != css::Match::Matches)
                continue;
            // Marked only after a match, so a candidate that fails one piece can still be found
            // through a later one.
            candidate->queryMark = mark;
            if (!onMatch(*candidate)) {
                done = true;
                return;
            }
        }
    });
}

} // namespace

HtmlNodePtr HtmlNode::querySelector(std::string_view selectors)
{
    // Holds a reference to the node for the length of the query, which works with raw pointers.
    // shared_from_this needs a node already owned by a shared pointer.
    const HtmlNodePtr self = shared_from_this();
    HtmlNodePtr found;
    runQuery(*this, selectors, [&](HtmlNode& node) {
        found = node.shared_from_this();
        // Returning false ends the query at the first match; when nothing matches, the null
        // pointer is returned.
        return false;
    });
    return found;
}

HtmlNodeList HtmlNode::querySelectorAll(std::string_view selectors)
{
    const HtmlNodePtr self = shared_from_this();
    HtmlNodeList result;
    runQuery(*this, selectors, [&](HtmlNode& node) {
        result.push_back(node.shared_from_this());
        // Returning true keeps the query going through all candidates and pieces.
        return true;
    });
    return result;
}
