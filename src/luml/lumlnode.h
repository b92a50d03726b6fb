#pragma once

// One node of a LUML tree: tag, value text, source position, the unique and null flags and
// the ordered children. Nodes live only behind shared references; a parent owns its children,
// there is no link back. A tree has no lock: one thread at a time builds or reads it.
//
// A node with many children keeps an index of them by tag, so that adding a child under the
// replacement rule costs the same for the five-thousandth sibling as for the first. Nodes do
// not know their parents: a change of tag or unique flag of a node that sits in a parent moves
// a process-wide generation, and an index made before that is rebuilt before its next use.

#include <cstdint>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "luml/lumlexception.h"
#include "util/demangle.h"
#include "util/geometry.h"

class LUMLNode;
class LUMLDocument;
using LUMLNodePtr = std::shared_ptr<LUMLNode>;
using LUMLDocumentPtr = std::shared_ptr<LUMLDocument>;
using LUMLNodeList = std::vector<LUMLNodePtr>;

// Conversions of a node's value text to typed values. Each returns false when the text does not
// convert; LUMLNode::value turns that into the cast error.
namespace luml_cast {

// Enclosing double quotes removed and the escapes \\ \" \t \n \' decoded in one pass from the
// left; text not enclosed in double quotes comes back unchanged. Never fails.
std::string decodeText(std::string_view text);

bool cast(std::string_view text, std::string& out);
bool cast(std::string_view text, int& out);
bool cast(std::string_view text, bool& out);
bool cast(std::string_view text, float& out);
bool cast(std::string_view text, double& out);
bool cast(std::string_view text, unsigned short& out);
// A decimal number from 0 to 255.
bool cast(std::string_view text, unsigned char& out);

// Formatted stream items that must consume the whole text (trailing text of any kind fails).
// A reader that throws (the colour parser does on "#zz0000") counts as a failed cast, so only
// the node's own cast error leaves value().
template<typename T>
bool castStream(std::string_view text, T& out)
{
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    try {
        in >> out;
    } catch (const std::exception&) {
        return false;
    }
    return !in.fail() && in.eof();
}

// Two numbers separated by white space: x then y.
template<typename T>
bool cast(std::string_view text, TPoint<T>& out)
{
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    T x{}, y{};
    in >> x >> y;
    if (in.fail() || !in.eof())
        return false;
    out = TPoint<T>(x, y);
    return true;
}

// Two numbers separated by white space: width then height.
template<typename T>
bool cast(std::string_view text, TSize<T>& out)
{
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    T w{}, h{};
    in >> w >> h;
    if (in.fail() || !in.eof())
        return false;
    out = TSize<T>(w, h);
    return true;
}

// Every other type through its own operator>> (Rect, Color, ...).
template<typename T>
bool cast(std::string_view text, T& out)
{
    return castStream(text, out);
}

template<typename T>
std::string typeName()
{
    if constexpr (std::is_same_v<T, std::string>)
        return "string";
    else if constexpr (std::is_same_v<T, int>)
        return "int";
    else if constexpr (std::is_same_v<T, bool>)
        return "bool";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else if constexpr (std::is_same_v<T, double>)
        return "double";
    else if constexpr (std::is_same_v<T, unsigned short>)
        return "unsigned short";
    else if constexpr (std::is_same_v<T, unsigned char>)
        return "unsigned char";
    else
        return stdext::demangle_type<T>();
}

} // namespace luml_cast

class LUMLNode : public std::enable_shared_from_this<LUMLNode>
{
public:
    virtual ~LUMLNode();

    static LUMLNodePtr create(std::string_view tag = {}, bool unique = false);
    // Unique node with a value.
    static LUMLNodePtr create(std::string_view tag, std::string_view value);
    static LUMLNodePtr create(std::string_view tag, const char* value) { return create(tag, std::string_view(value)); }

    // Throws std::bad_weak_ptr when the node is not held by a shared reference.
    LUMLNodePtr asShared() { return shared_from_this(); }

    const std::string& tag() const { return m_tag; }
    // For a parsed node "<document source>:<line>".
    std::string source() const;
    const std::string& rawValue() const { return m_value; }
    bool isUnique() const { return m_unique; }
    bool isNull() const { return m_null; }
    bool hasTag() const { return !m_tag.empty(); }
    bool hasValue() const { return !m_value.empty(); }
    // Children counted with null nodes.
    int size() const { return static_cast<int>(m_children.size()); }
    // True when at least one child is not a null node.
    bool hasChildren() const;
    // The children that are not null nodes, in order.
    LUMLNodeList children() const;
    // Every child, null nodes included; no copy.
    const LUMLNodeList& allChildren() const { return m_children; }

    // The first non-null child with that tag, or empty.
    LUMLNodePtr get(std::string_view childTag) const;
    // As get; throws LUMLException "child node with tag '<tag>' not found".
    LUMLNodePtr at(std::string_view childTag) const;
    // The child at that position (null nodes too); throws "child node with index '<i>' not found".
    LUMLNodePtr atIndex(int index) const;
    // The child at that position, or empty.
    LUMLNodePtr getIndex(int index) const;

    // The value text converted to T; throws LUMLException
    // "failed to cast node value '<value>' to type '<T>'".
    template<typename T = std::string>
    T value() const
    {
        T result{};
        if (!luml_cast::cast(std::string_view(m_value), result))
            throwCastError(luml_cast::typeName<T>());
        return result;
    }

    void setTag(std::string_view tag)
    {
        m_tag = tag;
        noteTagChange();
    }
    void setValue(std::string_view value) { m_value = value; }
    void setSource(std::string_view source);
    // "<name>:<line>" (the name alone for a negative line), the name shared with its other
    // holders: nodes made from one file's text each get a source without a text of their own.
    void setSource(std::shared_ptr<const std::string> name, int line);
    void setUnique(bool unique = true)
    {
        if (m_unique != unique) {
            m_unique = unique;
            noteTagChange();
        }
    }
    void setNull(bool null = true) { m_null = null; }
    // Nodes made from text of outside origin (web pages, downloaded files) carry this mark
    // through clone, copy and merge; style keys that would run Lua are refused on them.
    bool isFromOutside() const { return m_fromOutside; }
    // Marks this node and its whole subtree.
    void markFromOutside();

    // Adds under the replacement rule: a child with the same tag where either is unique is
    // replaced in place (merging their children when both have some), and every further
    // child of that tag is removed. Untagged children (list entries) are always appended.
    void addChild(LUMLNodePtr newChild);
    // Appends a list entry (untagged, not unique) with the text as its value.
    void appendItem(std::string_view text);
    void addItem(std::string_view text) { appendItem(text); }
    bool removeChild(const LUMLNodePtr& oldChild);
    // Removes each listed child (by identity, its first occurrence), in one pass when they are
    // listed in the order they stand; the others keep their order. Removing many children one
    // by one moves the rest each time.
    void removeChildren(const LUMLNodeList& oldChildren) noexcept;
    bool replaceChild(const LUMLNodePtr& oldChild, const LUMLNodePtr& newChild);
    void clear()
    {
        m_children.clear();
        dropTagIndex();
    }

    // Deep copy as a plain LUMLNode (a document's globals are not copied).
    LUMLNodePtr clone() const;
    // Takes every field of `other` and clones of all its children.
    void copy(const LUMLNode& other);
    // Adds clones of `other`'s children with addChild, then takes its tag and source.
    void merge(const LUMLNode& other);

    // The LUML text of this node and its subtree, the node at depth 0, no final newline.
    virtual std::string emit() const;

protected:
    LUMLNode();
    LUMLNode(const LUMLNode&) = delete;
    LUMLNode& operator=(const LUMLNode&) = delete;

private:
    struct TagIndex;

    [[noreturn]] void throwCastError(const std::string& typeName) const;
    // The children's tag index, brought up to date; null while there are too few children to
    // be worth one.
    TagIndex* tagIndex();
    void dropTagIndex();
    // Called after this node's tag or unique flag changed.
    void noteTagChange();

    std::string m_tag;
    std::string m_value;
    // The source is kept as the name of the text it comes from, shared by every node of a parse,
    // and the line in it (-1: the name alone is the source). Parsing makes no text per node.
    std::shared_ptr<const std::string> m_sourceName;
    int m_sourceLine{-1};
    LUMLNodeList m_children;
    std::unique_ptr<TagIndex> m_tagIndex;
    bool m_unique{false};
    bool m_null{false};
    bool m_fromOutside{false};
    // Set once the node was added to a parent: only then can a change of its tag make an
    // index stale.
    bool m_inParent{false};

    friend class LUMLParser;
};
