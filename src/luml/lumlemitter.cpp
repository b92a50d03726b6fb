#include "luml/lumlemitter.h"

#include "luml/lumltext.h"

// The text format has a few spots where a value or tag written as it is would read back as
// something else: edge blanks are trimmed away, "~" is null, "[...]" is an inline list, "|",
// "|-" and "|+" start blocks, enclosing double quotes are stripped by the text conversion,
// "$name" is a variable use, a colon in a tag ends the tag, and a leading '-', '#' or "//"
// makes a list entry or a comment. Such values and tags are written in double quotes with
// backslash escapes, which the reader turns back into the same text.

namespace {

void appendIndent(std::string& out, int depth) { out.append(2 * static_cast<size_t>(depth), ' '); }

void appendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default: out += c; break;
        }
    }
    out += '"';
}

bool hasEdgeSpace(std::string_view text)
{
    return !text.empty() && (stdext::is_space(text.front()) || stdext::is_space(text.back()));
}

// Every address tag ("http://...") holds a colon, so the reader's address-line rules never
// meet a tag written by us.
bool tagNeedsQuotes(std::string_view tag)
{
    return tag.find_first_of(":\n") != std::string_view::npos || hasEdgeSpace(tag) || tag.front() == '-' ||
           tag.front() == '#' || tag.front() == '"' || tag.starts_with("//");
}

// Forms that the reader gives a meaning of their own, or that the text conversion changes.
bool valueHasMeaning(std::string_view v)
{
    if (v.front() == '"' && v.back() == '"')
        return true;
    if (v.size() >= 2 && v.front() == '[' && v.back() == ']')
        return true;
    if (v == "~" || v == "|" || v == "|-" || v == "|+")
        return true;
    // A variable use would be substituted (or reported as undefined) on reading.
    size_t first = 0;
    while (first < v.size() && stdext::is_space(v[first]))
        ++first;
    return first + 1 < v.size() && v[first] == '$';
}

bool plainLineReadsBack(std::string_view v)
{
    return v.find('\n') == std::string_view::npos && !hasEdgeSpace(v) && !valueHasMeaning(v);
}

// A block reads back unless a line of it is white space only (read as an empty line), or the
// node has children (their deeper lines would be taken into the block).
bool blockReadsBack(std::string_view v, bool hasChildren)
{
    if (hasChildren || valueHasMeaning(v))
        return false;
    size_t start = 0;
    while (start < v.size()) {
        size_t end = v.find('\n', start);
        if (end == std::string_view::npos)
            end = v.size();
        const std::string_view line = v.substr(start, end - start);
        if (!line.empty() && luml::isBlank(line))
            return false;
        start = end + 1;
    }
    return true;
}

void appendBlock(std::string& out, std::string_view v, int depth, bool lastInText)
{
    size_t trailing = 0;
    while (trailing < v.size() && v[v.size() - 1 - trailing] == '\n')
        ++trailing;
    const bool keep = trailing >= 2;
    out += keep ? "|+" : (trailing == 1 ? "|" : "|-");

    // The reader takes the empty line after a document's final newline into a "|+" block, so
    // when nothing but that newline follows, the block's last (empty) line is left for it.
    size_t end = v.size();
    if (keep && lastInText)
        --end;
    size_t start = 0;
    while (start < end) {
        size_t lineEnd = v.find('\n', start);
        if (lineEnd == std::string_view::npos)
            lineEnd = v.size();
        out += '\n';
        appendIndent(out, depth + 1);
        out.append(v.substr(start, lineEnd - start));
        start = lineEnd + 1;
    }
}

} // namespace

std::string LUMLEmitter::emitNode(const LUMLNode& node, int depth)
{
    std::string out;
    emitNode(out, node, depth, false);
    return out;
}

void LUMLEmitter::emitNode(std::string& out, const LUMLNode& node, int depth, bool lastInText)
{
    const LUMLNodeList& children = node.allChildren();
    if (depth >= 0) {
        appendIndent(out, depth);
        const std::string& tag = node.tag();
        if (tag.empty()) {
            out += '-';
        } else {
            if (tagNeedsQuotes(tag))
                appendQuoted(out, tag);
            else
                out += tag;
            if (node.hasValue() || node.isUnique() || node.isNull())
                out += ':';
        }

        if (node.isNull()) {
            out += " ~";
        } else if (node.hasValue()) {
            out += ' ';
            // Only a text in double quotes is changed by the conversion.
            const std::string& raw = node.rawValue();
            std::string decoded;
            std::string_view v = raw;
            if (raw.front() == '"' && raw.back() == '"') {
                decoded = luml_cast::decodeText(raw);
                v = decoded;
            }
            if (v.empty())
                out += "\"\""; // keeps a value that converts to the empty text
            else if (plainLineReadsBack(v))
                out += v;
            else if (v.find('\n') != std::string_view::npos && blockReadsBack(v, !children.empty()))
                appendBlock(out, v, depth, lastInText);
            else
                appendQuoted(out, v);
        }
    }

    for (size_t i = 0; i < children.size(); ++i) {
        if (depth >= 0 || i > 0)
            out += '\n';
        emitNode(out, *children[i], depth + 1, lastInText && i + 1 == children.size());
    }
}
