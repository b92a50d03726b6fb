/*
 * Turns LUML text into a tree of nodes in one pass over the lines, and loads and saves documents.
 * For each line taken from readLine, parseLine finds the parent from the indentation and parseNode
 * builds the node and adds it there. A block value makes parseNode pull further lines through
 * readBlock, which shares the read position and line counter with the main loop. Variables are
 * applied only once the whole tree stands. Both overloads of LUMLDocument::parse end in
 * parseString.
 */
#include "luml/lumlparser.h"

#include <istream>
#include <iterator>

#include "core/resources/resourcemanager.h"
#include "luml/lumlemitter.h"
#include "luml/lumlvariables.h"
#include "luml/lumltext.h"

namespace {

using luml::isBlank;
using luml::trimmedView;

// A plain node that any code here can make in one allocation with its control block.
struct PlainNode final : LUMLNode
{
    PlainNode() {} // user-provided: make_shared then skips zero-filling the whole node first
};

} // namespace

void LUMLParser::parse(const LUMLVariableMap& variables)
{
    // Nodes of a document without a source still name their line (":<line>").
    m_sourceName = m_document.m_sourceName ? m_document.m_sourceName : std::make_shared<const std::string>();
    m_currentParent = &m_document;
    // When a line begins, m_parents holds m_currentDepth + 1 entries, entry 0 being the document.
    // m_previousNode is still null here, so an indented first node gets a null parent and
    // parseNode refuses it as orphaned.
    m_parents.assign(1, &m_document);
    do {
        parseLine(readLine());
    } while (!m_atEnd);
    // A text without definitions and without "$" values has nothing to substitute or report.
    if (m_mayHaveVariables)
        luml::applyVariables(m_document, variables, &m_document);
}

std::string_view LUMLParser::readLine()
{
    ++m_currentLine;
    if (m_atEnd)
        return {};
    const size_t newline = m_text.find('\n', m_pos);
    std::string_view line;
    if (newline == std::string_view::npos) {
        // After a final newline m_pos equals the text size, which find and substr both accept; the
        // result is an empty line.
        line = m_text.substr(m_pos);
        m_pos = m_text.size();
        m_atEnd = true;
    } else {
        line = m_text.substr(m_pos, newline - m_pos);
        m_pos = newline + 1;
    }
    return line;
}

// Reports the line readLine counted last, the first line being 1.
void LUMLParser::fail(std::string_view message) const { throw LUMLException(&m_document, message, m_currentLine); }

int LUMLParser::indentDepth(std::string_view line, bool inBlock) const
{
    // Blank lines leave before the indentation checks, so odd spaces on them raise no error.
    // Callers test for blank themselves, since 0 is also a real depth.
    if (isBlank(line))
        return 0;
    size_t spaces = 0;
    while (spaces < line.size() && line[spaces] == ' ')
        ++spaces;
    // Rounds down: five spaces give 2, and the odd count is then refused unless the line is block
    // text deeper than its node.
    const int depth = static_cast<int>(spaces / 2);
    // Lines of a block deeper than its node are text: tabs and odd spaces are theirs.
    if (!inBlock || depth <= m_currentDepth) {
        if (spaces < line.size() && line[spaces] == '\t')
            fail("indentation with tabs are not allowed");
        if (spaces % 2 != 0)
            fail("must indent every 2 spaces");
    }
    return depth;
}

void LUMLParser::parseLine(std::string_view line)
{
    // Depth first: a comment line must be indented correctly too.
    const int depth = indentDepth(line, false);

    line = trimmedView(line);
    if (line.empty() || line.starts_with("//") || line.starts_with('#'))
        return;

    // One level deeper means a child of the node built last; a jump of two levels ends in the
    // error below. Going back, depths 0, 1, 2 and then 1 find the depth 0 node again in
    // m_parents[1], and the entry for depth 2 is dropped.
    if (depth == m_currentDepth + 1) {
        m_currentParent = m_previousNode;
        m_parents.resize(static_cast<size_t>(depth) + 1);
        m_parents[static_cast<size_t>(depth)] = m_currentParent;
    } else if (depth < m_currentDepth) {
        m_currentParent = m_parents[static_cast<size_t>(depth)];
        m_parents.resize(static_cast<size_t>(depth) + 1);
    } else if (depth != m_currentDepth) {
        fail("invalid indentation depth, are you indenting correctly?");
    }
    // Must be set before parseNode, because readBlock measures block lines against the depth of
    // their node.
    m_currentDepth = depth;
    parseNode(line);
}

std::string LUMLParser::readBlock(std::string_view marker)
{
    std::string text;
    // For a node at depth 1 this cuts 4 characters, so a block line with 6 spaces keeps 2. A line
    // deeper than the node has at least this many spaces, so substr cannot throw.
    const size_t cut = 2 * (static_cast<size_t>(m_currentDepth) + 1);
    while (!m_atEnd) {
        const size_t lineStart = m_pos;
        const std::string_view line = readLine();
        const int depth = indentDepth(line, true);
        if (depth > m_currentDepth) {
            text.append(line.substr(cut));
            text += '\n';
        } else if (!isBlank(line)) {
            // The next node: read it again in the main loop.
            m_pos = lineStart;
            // The line put back may have been the last one, which set the flag; left set, the main
            // loop would stop without parsing it.
            m_atEnd = false;
            --m_currentLine;
            break;
        } else {
            text += '\n';
        }
    }
    // With "x" as the only block line, followed by a final newline, the text so far is "x\n\n":
    // "|+" keeps it, "|" gives "x\n" and "|-" gives "x".
    if (marker != "|+") {
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (marker == "|")
            text += '\n';
    }
    return text;
}

void LUMLParser::parseNode(std::string_view line)
{
    // Taken now because readBlock moves m_currentLine past the block.
    const int nodeLine = m_currentLine;
    std::string_view tag;
    std::string_view value;
    std::string quotedTag;
    bool isQuotedTag = false;
    bool unique = false;

    const bool isUrl = line.starts_with("http://") || line.starts_with("https://");
    if (isUrl && line.back() == ':') {
        tag = line.substr(0, line.size() - 1);
        unique = true;
    } else {
        size_t separator = std::string_view::npos;
        if (isUrl) {
            // A colon inside the address (a port) is no separator; one followed by a blank is.
            const size_t start = line.find("://") + 3;
            separator = line.find(": ", start);
            if (separator == std::string_view::npos)
                separator = line.find(":\t", start);
        } else {
            separator = line.find(':');
        }

        if (line[0] == '-') {
            // The tag stays empty and the whole rest is the value: "- a: b" becomes a list entry
            // with the value "a: b".
            value = line.substr(1);
            unique = separator != std::string_view::npos;
        } else {
            // A tag in double quotes, followed by ':' or the end of the line, holds any text
            // (colons, edge blanks, a leading '-' or '#'): the emitter writes such tags so.
            if (line[0] == '"') {
                size_t close = 1;
                // A backslash skips the character after it, so an escaped quote does not close the
                // tag. This can step past the end, hence the size test below.
                while (close < line.size() && line[close] != '"')
                    close += line[close] == '\\' ? 2 : 1;
                if (close < line.size() && (close + 1 == line.size() || line[close + 1] == ':')) {
                    quotedTag = luml_cast::decodeText(line.substr(0, close + 1));
                    isQuotedTag = true;
                    // Replaces the colon found earlier, which may lie inside the quotes: "a:b" in
                    // quotes with nothing after it is a tag without a value.
                    separator = close + 1 < line.size() ? close + 1 : std::string_view::npos;
                }
            }
            if (separator == std::string_view::npos) {
                tag = line;
            } else {
                tag = line.substr(0, separator);
                value = line.substr(separator + 1);
                unique = true;
            }
        }
    }
    tag = trimmedView(tag);
    value = trimmedView(value);

    std::string blockText;
    const bool isBlock = value == "|" || value == "|-" || value == "|+";
    if (isBlock) {
        blockText = readBlock(value);
        // From here value views blockText, so it must not be read after blockText is moved into
        // the node.
        value = blockText;
    }

    LUMLNodePtr node = std::make_shared<PlainNode>();
    // The fields are written directly, without the setters' index bookkeeping, as the node has no
    // parent yet.
    node->m_tag = isQuotedTag ? std::move(quotedTag) : std::string(tag);
    node->m_unique = unique;
    node->m_sourceName = m_sourceName;
    node->m_sourceLine = nodeLine;

    if (!m_mayHaveVariables)
        m_mayHaveVariables = node->m_tag.starts_with('&') || value.find('$') != std::string_view::npos;

    if (value == "~") {
        node->m_null = true;
    } else if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
        // "[a, b]" gives two untagged children, "a" and "b", and leaves the node's own value
        // empty.
        for (const auto& piece : stdext::split(value.substr(1, value.size() - 2), ","))
            node->appendItem(trimmedView(piece));
    } else if (isBlock) {
        node->m_value = std::move(blockText);
    } else {
        node->m_value = value;
    }

    if (!m_currentParent)
        fail(fmt::format("orphaned node detected (indentation error?): '{}'", node->m_tag));
    // Taken before the move below, which empties the pointer.
    m_previousNode = node.get();
    m_currentParent->addChild(std::move(node));
}

LUMLDocumentPtr LUMLDocument::create()
{
    struct Made final : LUMLDocument
    {};
    LUMLDocumentPtr document = std::make_shared<Made>();
    document->setTag("doc");
    return document;
}

LUMLDocumentPtr LUMLDocument::parseString(std::string_view text, std::string_view source,
                                          const LUMLVariableMap& variables)
{
    struct Made final : LUMLDocument
    {};
    LUMLDocumentPtr document = std::make_shared<Made>();
    // Must precede the parse, which takes the source name from the document at its start and
    // shares it with the nodes.
    document->setSource(source);
    LUMLParser(*document, text).parse(variables);
    return document;
}

LUMLDocumentPtr LUMLDocument::parse(std::istream& in, std::string_view source, const LUMLVariableMap& variables)
{
    if (in.bad() || in.fail()) {
        struct Made final : LUMLDocument
        {};
        Made document;
        document.setSource(source);
        throw LUMLException(&document, "cannot read from input stream", -1);
    }
    std::string text;
    // A stream already at its end, but not failed, gives an empty document.
    if (!in.eof())
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return parseString(text, source, variables);
}

LUMLDocumentPtr LUMLDocument::parse(const std::string& fileName, const LUMLVariableMap& variables)
{
    const std::string path = g_resources.resolvePath(fileName);
    // An empty file is an empty document (reading it through a stream used to leave the
    // stream at its end, which was taken for an unreadable input).
    const std::string text = g_resources.readFileContents(path);
    return parseString(text, path, variables);
}

bool LUMLDocument::save(const std::string& fileName)
{
    const std::string text = emit();
    // The source changes even when the write then reports failure.
    setSource(fileName);
    return g_resources.writeFileContents(fileName, text);
}

std::string LUMLDocument::emit() const
{
    std::string out;
    LUMLEmitter::emitNode(out, *this, -1, true);
    out += '\n';
    return out;
}
