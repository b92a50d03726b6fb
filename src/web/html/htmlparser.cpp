/*
 * Turns markup into a tree of nodes under one root element, in a single forward pass that carries
 * on over malformed input. The loop in run hands each position to readMarkup or readText, which
 * move m_pos past what they used, while a stack of open elements decides which node receives the
 * next child. Character data is decoded first and then split into plain text nodes and "{{ }}"
 * expression nodes. Nodes enter the tree through appendParsedNode or prependParsedNode, which keep
 * sibling links, child slots, the position generation and the root's indexes in step. Scripts and
 * styles met inside another element wait aside until the end.
 */
#include "web/html/htmlparser.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "web/html/htmlconstants.h"
#include "core/logging/logger.h"
#include "util/string.h"
#include "web/html/htmltext.h"

namespace {

constexpr size_t npos = std::string_view::npos;

using htmltext::isAsciiAlnum;

bool isTagNameByte(char c) { return isAsciiAlnum(c) || c == '-' || c == ':' || c == '_'; }

// Wider than a tag name, so names such as "@click.once", "*if" or "[value]" are read whole. A byte
// refused here ends the name, or is skipped by parseAttributes when no name has begun.
bool isAttributeNameByte(char c)
{
    switch (c) {
        case '#':
        case '(':
        case ')':
        case '*':
        case '-':
        case '.':
        case ':':
        case '@':
        case '[':
        case ']':
        case '_': return true;
        default: return isAsciiAlnum(c);
    }
}

// True for an empty view as well, which the callers rely on: text cut down to nothing counts as
// blank.
bool isWhitespaceOnly(std::string_view text)
{
    for (const char c : text)
        if (!isHtmlWhitespace(c))
            return false;
    return true;
}

// Folds A-Z only; bytes of multi-byte characters must match exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// "</name>" in any letter case, from `from`; npos when absent.
size_t findRawTextEnd(std::string_view text, size_t from, std::string_view name)
{
    for (size_t at = text.find("</", from); at != npos; at = text.find("</", at + 1)) {
        const size_t close = at + 2 + name.size();
        // The bound on close comes first: it proves that the name and the '>' both lie inside the
        // text, so the substr below cannot start past the end.
        if (close < text.size() && text[close] == '>' &&
            equalsIgnoringAsciiCase(text.substr(at + 2, name.size()), name))
            return at;
    }
    return npos;
}

// Text bytes up to 0x20 removed from both ends (the trim of expressions).
std::string_view trimControl(std::string_view text)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, compare
    // as below 0x20 and be cut off UTF-8 text.
    while (!text.empty() && uint8_t(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && uint8_t(text.back()) <= 0x20)
        text.remove_suffix(1);
    return text;
}

// Takes a code point up to 0x10FFFF, which the caller has checked. For example 0x20AC falls in the
// three-byte case and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Takes the name without its '&' and ';', in exact letter case. When it returns false nothing has
// been appended, so the caller can still write the '&' literally.
bool decodeReference(std::string_view name, std::string& out)
{
    if (name == "amp")
        out += '&';
    else if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "quot")
        out += '"';
    else if (name == "apos")
        out += '\'';
    else if (name == "nbsp")
        out += char(0xA0);
    else if (name.size() > 1 && name[0] == '#') {
        int64_t code = 0;
        const bool hex = name[1] == 'x' || name[1] == 'X';
        // The digits start after "#" or "#x": "#65" and "#x41" both give 'A'. Zero and values
        // above the last Unicode code point are refused and so stay as written.
        if (!htmltext::readInt32Prefix(name.substr(hex ? 2 : 1), hex ? 16 : 10, code) || code < 1 || code > 0x10FFFF)
            return false;
        appendUtf8(out, uint32_t(code));
    } else {
        return false;
    }
    return true;
}

} // namespace

// Decodes in one pass and never looks at its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<". A reference needs its ';' to be recognised.
std::string decodeCharacterReferences(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t nextSemicolon = text.find(';');
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c != '&') {
            const size_t amp = text.find('&', i);
            const size_t end = amp == npos ? text.size() : amp;
            result.append(text, i, end - i);
            i = end;
            continue;
        }
        // The next ';' is remembered, so a text full of '&' stays linear.
        if (nextSemicolon != npos && nextSemicolon <= i)
            nextSemicolon = text.find(';', i + 1);
        // Without a further ';' no reference can follow, so the rest is copied as it stands.
        if (nextSemicolon == npos) {
            result.append(text, i, npos);
            break;
        }
        if (decodeReference(text.substr(i + 1, nextSemicolon - i - 1), result)) {
            i = nextSemicolon + 1;
        } else {
            // Only the '&' is given up, and reading resumes right behind it, because a valid
            // reference may start inside the failed one: in "&&lt;" the first '&' stays and "&lt;"
            // still becomes '<'.
            result += '&';
            ++i;
        }
    }
    return result;
}

// Pops the elements whose end tag may be left out when the given start tag arrives. Only the top
// of the stack is examined each time, so an open "b" inside an "li" stops the search. With select,
// optgroup and option open, a new "optgroup" pops the option, then the old optgroup, and stops at
// select.
void closeImpliedElements(std::string_view tag, std::vector<HtmlNode*>& openElements)
{
    // The root in the first slot is never popped, and one start tag closes at most 32 elements.
    for (int pops = 0; pops < 32 && openElements.size() > 1; ++pops) {
        const HtmlNode& top = *openElements.back();
        if (!top.isElement())
            return;
        const std::string_view open = top.tag; // a view: each comparison checks the length first
        bool closes = false;
        if (open == "p")
            closes = constants::isParagraphClosingTag(tag);
        else if (open == "li")
            closes = tag == "li";
        else if (open == "dt" || open == "dd")
            closes = tag == "dt" || tag == "dd";
        else if (open == "tr")
            closes = tag == "tr" || tag == "tbody" || tag == "thead" || tag == "tfoot";
        else if (open == "th" || open == "td")
            closes = tag == "th" || tag == "td";
        else if (open == "option")
            closes = tag == "option" || tag == "optgroup";
        else if (open == "optgroup")
            closes = tag == "optgroup";
        if (!closes)
            return;
        openElements.pop_back();
    }
}

bool isRawTextElement(std::string_view tag)
{
    return tag == "script" || tag == "style" || tag == "title" || tag == "textarea" || tag == "option";
}

// Adds the node as the last child of parent and registers it in the indexes of root. Plain text
// following plain text is merged into the existing node instead, and the node passed in is then
// dropped, so a caller must not count on its node being in the tree afterwards.
void appendParsedNode(HtmlNode& root, HtmlNode& parent, HtmlNodePtr node)
{
    HtmlNode* last = parent.childCount() == 0 ? nullptr : parent.m_children.back().get();
    if (last && node->isPlainText() && last->isPlainText()) {
        last->text += node->text;
        return;
    }
    if (last) {
        last->setNextLink(node.get());
        node->setPrevLink(last);
    }
    node->setParentLink(&parent);
    // Taken before the move below empties the pointer; the parent's child list keeps the node
    // alive for the registration.
    HtmlNode& placed = *node;
    parent.appendChildSlot(std::move(node));
    // Zero is skipped on wrap-around because it is the initial generation of a child's caches,
    // which would otherwise pass for computed values.
    if (++parent.m_childGeneration == 0)
        parent.m_childGeneration = 1;
    root.registerElement(placed);
}

// Blank text never makes a node of its own: it extends a plain text node just before it, or is
// dropped.
void appendParsedText(HtmlNode& root, HtmlNode& parent, std::string_view text)
{
    if (text.empty())
        return;
    if (isWhitespaceOnly(text)) {
        const auto& children = parent.getChildren();
        if (!children.empty() && children.back()->isPlainText())
            children.back()->text.append(text);
        return;
    }
    HtmlNodePtr node = HtmlNode::create(HtmlNodeType::Text);
    node->text = std::string(text);
    appendParsedNode(root, parent, std::move(node));
}

// Unlike the append, this never merges text. The old first child is linked before the slot is
// placed, since the span from getChildren holds only until the list changes.
void prependParsedNode(HtmlNode& root, HtmlNode& parent, HtmlNodePtr node)
{
    node->clearLinks();
    if (parent.childCount() > 0) {
        HtmlNode* first = parent.getChildren().front().get();
        first->setPrevLink(node.get());
        node->setNextLink(first);
    }
    node->setParentLink(&parent);
    HtmlNode& placed = *node;
    parent.placeChildSlot(0, std::move(node));
    if (++parent.m_childGeneration == 0)
        parent.m_childGeneration = 1;
    root.registerElement(placed);
}

// Leaves pos on the found character, not behind it. When the character is absent, find gives npos,
// the largest size_t, so min picks the end of the text and the rest is returned.
std::string readUntilChar(std::string_view text, size_t& pos, char c)
{
    const size_t end = std::min(text.find(c, pos), text.size());
    std::string result(text.substr(pos, end - pos));
    pos = end;
    return result;
}

void skipHtmlWhitespace(std::string_view text, size_t& pos)
{
    while (pos < text.size() && isHtmlWhitespace(text[pos]))
        ++pos;
}

// Reads attributes up to the end of the tag and leaves pos on '>', on the '/' of "/>", or at the
// end of the text; the caller consumes these. Each round moves pos or returns, so stray bytes
// cannot stall it. A name without '=' is stored with an empty value.
void parseAttributes(HtmlAttributes& attributes, std::vector<std::string>& classes, std::string_view text, size_t& pos)
{
    const size_t n = text.size();
    while (pos < n) {
        skipHtmlWhitespace(text, pos);
        if (pos >= n || text[pos] == '>' || (text[pos] == '/' && pos + 1 < n && text[pos + 1] == '>'))
            return;
        const size_t nameBegin = pos;
        while (pos < n && isAttributeNameByte(text[pos]))
            ++pos;
        if (pos == nameBegin) {
            ++pos; // a stray byte: a lone '/', a quote, '='
            continue;
        }
        std::string name(text.substr(nameBegin, pos - nameBegin));
        stdext::tolower(name);
        skipHtmlWhitespace(text, pos);
        std::string value;
        if (pos < n && text[pos] == '=') {
            ++pos;
            skipHtmlWhitespace(text, pos);
            if (pos < n && (text[pos] == '"' || text[pos] == '\'')) {
                const char quote = text[pos++];
                value = readUntilChar(text, pos, quote);
                // Steps over the closing quote. With no closing quote the value has run to the end
                // of the text and there is nothing to skip.
                if (pos < n)
                    ++pos;
            } else {
                const size_t valueBegin = pos;
                while (pos < n && !isHtmlWhitespace(text[pos]) && text[pos] != '>' && text[pos] != '/')
                    ++pos;
                value = std::string(text.substr(valueBegin, pos - valueBegin));
            }
            if (value.find('&') != std::string::npos)
                value = decodeCharacterReferences(value);
        }
        // The class list is filled here because attributes.set works on the bare attribute list,
        // without the upkeep of classList that HtmlNode::setAttribute does.
        if (std::string_view(name) == "class") {
            for (std::string& className : splitClassNames(value))
                classes.push_back(std::move(className));
        }
        attributes.set(name, std::move(value));
    }
}

// Runs of whitespace count as one separator and give no empty names: "  a  b " yields "a" and "b".
// Order and repeated names are kept.
std::vector<std::string> splitClassNames(std::string_view value)
{
    std::vector<std::string> names;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && isHtmlWhitespace(value[i]))
            ++i;
        const size_t begin = i;
        while (i < value.size() && !isHtmlWhitespace(value[i]))
            ++i;
        if (i > begin)
            names.emplace_back(value.substr(begin, i - begin));
    }
    return names;
}

// Only a value made of digits alone gets the unit: "12" becomes "12px", while "1.5", "50%" and an
// empty value come back without it.
std::string toPixelValue(std::string_view value)
{
    std::string result(value);
    stdext::trim(result);
    if (!result.empty() && std::all_of(result.begin(), result.end(), [](char c) { return c >= '0' && c <= '9'; }))
        result += "px";
    return result;
}

std::string toLowerCopy(std::string_view text)
{
    std::string result(text);
    // std::tolower is undefined for negative values other than EOF, hence the cast to an unsigned
    // byte. The result follows the C locale in force.
    for (char& c : result)
        c = char(std::tolower(uint8_t(c)));
    return result;
}

// One parse. Besides the open-element stack it remembers, for the plain text node that ended
// the last run of character data, where its first "{{" stands: character data split by a
// dropped tag (a stray end tag, a set-aside script) is read as one run, so that the tree is the
// one its own serialisation parses back to.
class HtmlParser
{
public:
    explicit HtmlParser(std::string_view text) : m_text(text) {}

    HtmlNodePtr run()
    {
        m_root = HtmlNode::create(HtmlNodeType::Element, "root");
        // The root holds slot 0 for the whole parse, so current() is always valid. The stack
        // stores plain pointers; the tree under m_root owns the nodes.
        m_open.push_back(m_root.get());
        m_heldBack.reserve(10);
        const size_t n = m_text.size();
        while (m_pos < n) {
            if (m_text[m_pos] == '<')
                readMarkup();
            else
                readText();
        }
        m_open.resize(1);
        // Walking backwards while putting each node in front restores source order: with A and B
        // held back, B is placed first and A then goes before it.
        for (auto it = m_heldBack.rbegin(); it != m_heldBack.rend(); ++it)
            prependParsedNode(*m_root, *m_root, std::move(*it));
        return m_root;
    }

private:
    HtmlNode& current() { return *m_open.back(); }

    void readMarkup()
    {
        const std::string_view s = m_text;
        const size_t n = s.size();
        const size_t p = m_pos;
        // Must be tested before the general "<!" case, which would also match and would end the
        // comment at its first '>'. An unclosed comment takes the rest of the text.
        if (n - p >= 4 && s.compare(p, 4, "<!--") == 0) {
            const size_t end = s.find("-->", p + 4);
            HtmlNodePtr node = HtmlNode::create(HtmlNodeType::Comment);
            node->text = std::string(s.substr(p + 4, (end == npos ? n : end) - (p + 4)));
            appendParsedNode(*m_root, current(), std::move(node));
            m_pos = end == npos ? n : end + 3;
            return;
        }
        if (n - p >= 3 && s[p + 1] == '!') {
            const size_t end = s.find('>', p + 2);
            HtmlNodePtr node = HtmlNode::create(HtmlNodeType::Doctype);
            node->text = std::string(s.substr(p + 2, (end == npos ? n : end) - (p + 2)));
            appendParsedNode(*m_root, current(), std::move(node));
            m_pos = end == npos ? n : end + 1;
            return;
        }
        if (n - p >= 2 && s[p + 1] == '/') {
            size_t q = p + 2;
            while (q < n && isTagNameByte(s[q]))
                ++q;
            std::string name(s.substr(p + 2, q - (p + 2)));
            stdext::tolower(name);
            const size_t gt = s.find('>', q);
            m_pos = gt == npos ? n : gt + 1;
            // An end tag closes its own element and everything opened inside it; one that
            // matches no open element is ignored (closing everything would throw the rest of
            // the document out of its container).
            for (size_t i = m_open.size(); i-- > 1;) {
                // The search runs from the innermost element outwards and stops before slot 0, so
                // even "</root>" cannot close the root. With root, div, b and i open, "</div>"
                // matches at 1 and the resize leaves the root alone.
                if (m_open[i]->tag == name) {
                    m_open.resize(i);
                    break;
                }
            }
            return;
        }
        readStartTag();
    }

    void readStartTag()
    {
        const std::string_view s = m_text;
        const size_t n = s.size();
        size_t q = m_pos + 1;
        while (q < n && isTagNameByte(s[q]))
            ++q;
        std::string name(s.substr(m_pos + 1, q - (m_pos + 1)));
        stdext::tolower(name);
        // Has to run before the node is appended, since it can change which element current() is,
        // and before the name is moved into the node.
        closeImpliedElements(name, m_open);
        HtmlNodePtr node = HtmlNode::create(HtmlNodeType::Element, std::move(name));
        m_pos = q;
        skipHtmlWhitespace(s, m_pos);
        parseAttributes(node->attributes, node->classList, s, m_pos);
        bool selfClosing = false;
        if (m_pos < n && s[m_pos] == '/') {
            selfClosing = true;
            ++m_pos;
        }
        if (m_pos < n && s[m_pos] == '>')
            ++m_pos;
        // Taken once the '>' is consumed, so a start tag spread over several lines reports the one
        // on which its content begins.
        node->line = lineAt(m_pos);

        const std::string& tag = node->tag;
        // A trailing "/>" closes any element here, not just the void ones: "<div/>" stays empty
        // and what follows becomes its sibling.
        if (selfClosing || constants::isVoidElement(tag)) {
            appendParsedNode(*m_root, current(), std::move(node));
            return;
        }
        // The content is copied verbatim, with no references decoded and no "{{" split. The
        // element is never put on the open stack.
        if (tag == "script" || tag == "style") {
            const size_t end = findRawTextEnd(s, m_pos, tag);
            node->text = std::string(s.substr(m_pos, (end == npos ? n : end) - m_pos));
            // The 3 covers "</" and ">", so "</style>" advances by 5 + 3 = 8 bytes.
            m_pos = end == npos ? n : end + tag.size() + 3;
            // Directly under the root the element keeps its place. Anywhere deeper it is set
            // aside, and the text on both sides of it then meets as one run in the open parent.
            if (&current() == m_root.get())
                appendParsedNode(*m_root, *m_root, std::move(node));
            else
                m_heldBack.push_back(std::move(node));
            return;
        }
        HtmlNode* raw = node.get();
        appendParsedNode(*m_root, current(), std::move(node));
        // Deeper elements are kept, but not opened: their content goes to the deepest open one.
        if (m_open.size() - 1 >= HtmlNode::kMaxOpenElements) {
            if (!m_warnedDepth) {
                m_warnedDepth = true;
                g_logger.warning("HTML nested deeper than {} elements; deeper start tags are not opened",
                                 HtmlNode::kMaxOpenElements);
            }
            return;
        }
        m_open.push_back(raw);
    }

    void readText()
    {
        const size_t end = std::min(m_text.find('<', m_pos), m_text.size());
        const std::string_view run = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        // Declared outside the branch because the view named text may point into it until the
        // function ends.
        std::string decoded;
        std::string_view text = run;
        // Decoding comes before the split, so braces written as references count too:
        // "&#123;&#123;x}}" becomes an expression.
        if (run.find('&') != npos) {
            decoded = decodeCharacterReferences(run);
            text = decoded;
        }
        HtmlNode& parent = current();
        // The text goes into the element's own text field instead of a child node, and is not
        // searched for expressions. Scripts and styles are never open, so this concerns title,
        // textarea and option.
        if (isRawTextElement(parent.tag)) {
            parent.text.append(text);
            return;
        }
        // Counts the bytes of the run already used to finish an expression begun in the previous
        // text node; the ordinary split starts behind them.
        size_t q = 0;
        if (!parent.getChildren().empty() && parent.getChildren().back()->isPlainText())
            q = continueOpenInterpolation(parent, text);
        splitInterpolations(parent, text, q);
    }

    // Splits decoded character data at "{{ ... }}" from q on.
    void splitInterpolations(HtmlNode& parent, std::string_view text, size_t q)
    {
        while (q < text.size()) {
            const size_t open = text.size() - q >= 2 ? text.find("{{", q) : npos;
            if (open == npos) {
                emitText(parent, text.substr(q));
                return;
            }
            const size_t close = text.find("}}", open + 2);
            if (close == npos) {
                // An unclosed "{{" is text, one segment with what comes before it: blanks
                // before it are kept as they are when a dropped tag splits the braces.
                emitText(parent, text.substr(q));
                return;
            }
            if (open > q)
                emitText(parent, text.substr(q, open - q));
            // In "Hi {{name}}!" the braces stand at 3 and 9, so the expression is the 4 bytes from
            // 5, and the loop goes on at 11 with "!".
            emitExpression(parent, text.substr(open + 2, close - open - 2));
            q = close + 2;
        }
    }

    void emitExpression(HtmlNode& parent, std::string_view expression)
    {
        expression = trimControl(expression);
        // An empty expression leaves no node, so the text on either side still joins: "a{{}}b"
        // ends as the single text "ab".
        if (expression.empty())
            return;
        HtmlNodePtr node = HtmlNode::create(HtmlNodeType::Text);
        node->isExpression = true;
        node->text = std::string(expression);
        appendParsedNode(*m_root, parent, std::move(node));
    }

    void emitText(HtmlNode& parent, std::string_view segment)
    {
        const auto& children = parent.getChildren();
        HtmlNode* last = children.empty() ? nullptr : children.back().get();
        if (last && last->isPlainText()) {
            const size_t oldSize = last->text.size();
            last->text.append(segment);
            // On a node not tracked yet, the whole text is searched once. After that the first
            // "{{" keeps its offset however much is appended, so it is not searched for again.
            if (m_mergeNode != last) {
                m_mergeNode = last;
                m_mergeOpen = last->text.find("{{");
            } else if (m_mergeOpen == npos) {
                // Starts one byte before the seam, since the pair may be split across it: "a{"
                // followed by "{b" has its "{{" at 1. Older bytes are not scanned again, which
                // keeps many small pieces linear.
                m_mergeOpen = last->text.find("{{", oldSize > 0 ? oldSize - 1 : 0);
            }
            return;
        }
        if (isWhitespaceOnly(segment))
            return;
        HtmlNodePtr node = HtmlNode::create(HtmlNodeType::Text);
        node->text = std::string(segment);
        // Stays the node in the tree: the last child is not plain text at this point, so the
        // append below cannot merge this one away.
        m_mergeNode = node.get();
        m_mergeOpen = node->text.find("{{");
        appendParsedNode(*m_root, parent, std::move(node));
    }

    // The parent's last child is plain text T that the new run continues. When T holds a "{{"
    // (or ends with '{' and the run starts with one) that the run closes, the expression is
    // taken out of both; returns where the ordinary split of the run goes on.
    size_t continueOpenInterpolation(HtmlNode& parent, std::string_view run)
    {
        // All offsets below count in the joined text, T followed by the run. With T "{{a" and the
        // run "b}}" after a dropped tag, open is 0 and close is 3 + 1 = 4, the expression is "a"
        // plus "b", T is cut to nothing, and 4 + 2 - 3 = 3 says the whole run is used.
        HtmlNode* last = parent.getChildren().back().get();
        std::string& held = last->text;
        const size_t length = held.size();
        size_t open = m_mergeNode == last ? m_mergeOpen : held.find("{{");
        if (open == npos && length > 0 && held.back() == '{' && !run.empty() && run.front() == '{')
            open = length - 1;
        if (open == npos)
            return 0;
        // T has no "}}" after its first "{{": the closing pair straddles the seam or lies in the run.
        size_t close = npos;
        // The closing pair is split over the seam: for "{{a}" and "}c" close is 3, the expression
        // is "a", and the split goes on at 1 with "c".
        if (length >= open + 3 && held.back() == '}' && !run.empty() && run.front() == '}') {
            close = length - 1;
        } else {
            // When the opening pair itself straddles the seam, the run's first '{' belongs to it
            // and is stepped over: for "x{" and "{y}}" open is 1 and from is 3 - 2 = 1.
            const size_t from = open + 2 > length ? open + 2 - length : 0;
            const size_t found = run.find("}}", from);
            if (found != npos)
                close = length + found;
        }
        if (close == npos)
            return 0;
        std::string expression;
        if (open + 2 < length)
            expression.append(held, open + 2, std::min(close, length) - (open + 2));
        if (close > length) {
            const size_t from = open + 2 > length ? open + 2 - length : 0;
            expression.append(run.substr(from, close - length - from));
        }
        held.resize(open);
        // The remembered offset no longer fits the shortened text, and the node may be released
        // just below, so its address must not be matched later.
        m_mergeNode = nullptr;
        if (isWhitespaceOnly(held)) {
            // Nothing of T is left but blanks, which alone never make a node.
            const HtmlNodeSpan children = parent.getChildren();
            // The sibling link is a plain pointer and has to be cleared before the last child
            // goes. From the release on, last and held must not be used; the expression is a
            // separate copy.
            if (children.size() > 1)
                children[children.size() - 2]->setNextLink(nullptr);
            parent.releaseChildSlot(children.size() - 1);
            if (++parent.m_childGeneration == 0)
                parent.m_childGeneration = 1;
        }
        emitExpression(parent, expression);
        return close + 2 - length;
    }

    // The 1-based line of the text at `pos`, which never goes back between calls: the lines
    // of a parse are counted once.
    int lineAt(size_t pos)
    {
        for (; m_linePos < pos && m_linePos < m_text.size(); ++m_linePos)
            m_line += m_text[m_linePos] == '\n';
        return m_line;
    }

    // A view only: the text must stay alive and unchanged while the parse runs.
    std::string_view m_text;
    size_t m_pos = 0;
    size_t m_linePos = 0;
    int m_line = 1;
    HtmlNodePtr m_root;
    std::vector<HtmlNode*> m_open;
    std::vector<HtmlNodePtr> m_heldBack;
    bool m_warnedDepth = false;
    // Only its address is compared, it is never followed. m_mergeOpen is the offset of the first
    // "{{" in that node's text, npos when it has none.
    HtmlNode* m_mergeNode = nullptr;
    size_t m_mergeOpen = npos;
};

// The nodes hold their own copies of the text, so the view needs to last only for the call. The
// result is never null: empty input gives a root without children.
HtmlNodePtr parseHtml(std::string_view text) { return HtmlParser(text).run(); }
