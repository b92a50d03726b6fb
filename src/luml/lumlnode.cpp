#include "luml/lumlnode.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

#include <absl/container/flat_hash_map.h>

#include "luml/lumldocument.h"
#include "luml/lumlemitter.h"

namespace {
// Moves whenever the tag or unique flag of a node that sits in a parent changes; an index made
// under another value is rebuilt before it is used.
std::atomic<uint64_t> g_tagGeneration{0};
// Below this many children a scan is as fast as a lookup: no index.
constexpr size_t kIndexedFrom = 16;
constexpr uint32_t kNoPosition = UINT32_MAX;
} // namespace

// Per tag: the position of the first child with it, of the first unique one (kNoPosition
// when none), and how many children carry it. Keys view the children's own tag texts.
struct LUMLNode::TagIndex
{
    struct Entry
    {
        uint32_t first;
        uint32_t firstUnique;
        uint32_t count;
    };

    void add(std::string_view tag, uint32_t position, bool unique)
    {
        auto [it, inserted] = byTag.try_emplace(tag, Entry{position, kNoPosition, 0});
        ++it->second.count;
        if (unique && it->second.firstUnique == kNoPosition)
            it->second.firstUnique = position;
    }

    absl::flat_hash_map<std::string_view, Entry> byTag;
    uint64_t generation = 0;
    bool valid = false;
};


LUMLException::LUMLException(const LUMLDocument* document, std::string_view message, int line)
    : stdext::exception([&] {
          std::string text = "LUML error";
          if (document && !document->source().empty())
              text += fmt::format(" in '{}'", document->source());
          if (line >= 0)
              text += fmt::format(" at line {}", line);
          text += ": ";
          text += message;
          return text;
      }())
{}

LUMLException::LUMLException(const LUMLNode& node, std::string_view message)
    : stdext::exception([&] {
          std::string text = "LUML error";
          if (!node.source().empty())
              text += fmt::format(" in '{}'", node.source());
          text += ": ";
          text += message;
          return text;
      }()),
      m_node(node.weak_from_this())
{}

LUMLException::~LUMLException() noexcept = default;

namespace luml_cast {

std::string decodeText(std::string_view text)
{
    if (text.empty() || text.front() != '"' || text.back() != '"')
        return std::string(text);
    text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();

    // One pass from the left: the character after a backslash is consumed with it, so "\\n"
    // is a backslash and an 'n' (running one replacement after another would make it a
    // newline). A backslash before any other character, or at the end, stays.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        switch (text[i + 1]) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case '\'': out += '\''; break;
            default: out += c; continue;
        }
        ++i;
    }
    return out;
}

bool cast(std::string_view text, std::string& out)
{
    out = decodeText(text);
    return true;
}

bool cast(std::string_view text, int& out)
{
    bool negative = false;
    size_t i = 0;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    int64_t magnitude = 0;
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), limit);
    }
    if (negative)
        out = static_cast<int>(-magnitude);
    else
        out = static_cast<int>(std::min<int64_t>(magnitude, limit - 1));
    return true;
}

bool cast(std::string_view text, bool& out)
{
    if (text == "true")
        out = true;
    else if (text == "false")
        out = false;
    else
        return false;
    return true;
}

bool cast(std::string_view text, double& out)
{
    if (text.empty()) {
        out = 0;
        return true;
    }
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-') {
            if (i != 0)
                return false;
        } else if (c == '.') {
            if (dot != std::string_view::npos || i == 0 || i + 1 == text.size())
                return false;
            dot = i;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    const bool negative = text[0] == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty()) {
        out = negative ? -0.0 : 0.0;
        return true;
    }
    // from_chars is locale-independent (the program sets a locale at start-up).
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: infinity or zero, as strtod gives.
        const std::string_view whole = digits.substr(
            0, std::min(digits.size(), dot == std::string_view::npos ? digits.size() : dot - (negative ? 1 : 0)));
        const bool large = whole.find_first_not_of('0') != std::string_view::npos;
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != digits.data() + digits.size()) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

bool cast(std::string_view text, float& out)
{
    double value = 0;
    if (!cast(text, value))
        return false;
    out = static_cast<float>(value);
    return true;
}

bool cast(std::string_view text, unsigned short& out) { return castStream(text, out); }

bool cast(std::string_view text, unsigned char& out)
{
    if (text.empty() || text.size() > 3)
        return false;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    if (value > 255)
        return false;
    out = static_cast<unsigned char>(value);
    return true;
}

} // namespace luml_cast

LUMLNode::LUMLNode() = default;
LUMLNode::~LUMLNode() = default;

void LUMLNode::noteTagChange()
{
    if (m_inParent)
        g_tagGeneration.fetch_add(1, std::memory_order_relaxed);
}

void LUMLNode::dropTagIndex()
{
    if (m_tagIndex)
        m_tagIndex->valid = false;
}

LUMLNode::TagIndex* LUMLNode::tagIndex()
{
    if (m_children.size() < kIndexedFrom)
        return nullptr;
    const uint64_t generation = g_tagGeneration.load(std::memory_order_relaxed);
    if (m_tagIndex && m_tagIndex->valid && m_tagIndex->generation == generation)
        return m_tagIndex.get();
    if (!m_tagIndex)
        m_tagIndex = std::make_unique<TagIndex>();
    TagIndex& index = *m_tagIndex;
    // Cleared before anything reads a key: a stale key may view a tag text that is gone.
    index.byTag.clear();
    index.byTag.reserve(m_children.size());
    for (size_t i = 0; i < m_children.size(); ++i) {
        const LUMLNode& child = *m_children[i];
        if (!child.m_tag.empty())
            index.add(child.m_tag, static_cast<uint32_t>(i), child.m_unique);
    }
    index.generation = generation;
    index.valid = true;
    return &index;
}

namespace {
// Lets make_shared build a plain node (one allocation with its control block) although the
// constructor is not public.
struct PlainNode final : LUMLNode
{
    PlainNode() {} // user-provided: make_shared then skips zero-filling the whole node first
};
} // namespace

LUMLNodePtr LUMLNode::create(std::string_view tag, bool unique)
{
    LUMLNodePtr node = std::make_shared<PlainNode>();
    node->m_tag = tag;
    node->m_unique = unique;
    return node;
}

LUMLNodePtr LUMLNode::create(std::string_view tag, std::string_view value)
{
    LUMLNodePtr node = std::make_shared<PlainNode>();
    node->m_tag = tag;
    node->m_value = value;
    node->m_unique = true;
    return node;
}

std::string LUMLNode::source() const
{
    if (!m_sourceName)
        return {};
    if (m_sourceLine < 0)
        return *m_sourceName;
    return fmt::format("{}:{}", *m_sourceName, m_sourceLine);
}

void LUMLNode::setSource(std::string_view source)
{
    m_sourceName = source.empty() ? nullptr : std::make_shared<const std::string>(source);
    m_sourceLine = -1;
}

void LUMLNode::setSource(std::shared_ptr<const std::string> name, int line)
{
    m_sourceName = std::move(name);
    m_sourceLine = m_sourceName ? line : -1;
}

bool LUMLNode::hasChildren() const
{
    return std::any_of(m_children.begin(), m_children.end(), [](const LUMLNodePtr& c) { return !c->m_null; });
}

LUMLNodeList LUMLNode::children() const
{
    LUMLNodeList list;
    list.reserve(m_children.size());
    for (const auto& child : m_children)
        if (!child->m_null)
            list.push_back(child);
    return list;
}

LUMLNodePtr LUMLNode::get(std::string_view childTag) const
{
    for (const auto& child : m_children)
        if (!child->m_null && child->m_tag == childTag)
            return child;
    return nullptr;
}

LUMLNodePtr LUMLNode::at(std::string_view childTag) const
{
    if (auto child = get(childTag))
        return child;
    throw LUMLException(*this, fmt::format("child node with tag '{}' not found", childTag));
}

LUMLNodePtr LUMLNode::atIndex(int index) const
{
    if (index < 0 || index >= size())
        throw LUMLException(*this, fmt::format("child node with index '{}' not found", index));
    return m_children[static_cast<size_t>(index)];
}

LUMLNodePtr LUMLNode::getIndex(int index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    return m_children[static_cast<size_t>(index)];
}

void LUMLNode::throwCastError(const std::string& typeName) const
{
    throw LUMLException(*this, fmt::format("failed to cast node value '{}' to type '{}'", m_value, typeName));
}

void LUMLNode::addChild(LUMLNodePtr newChild)
{
    if (m_children.empty())
        m_children.reserve(4);
    if (newChild->m_tag.empty()) {
        newChild->m_inParent = true;
        m_children.push_back(std::move(newChild));
        return;
    }

    const bool newUnique = newChild->m_unique;
    TagIndex* index = tagIndex();
    auto same = m_children.end();
    uint32_t sameTagCount = 0;
    if (index) {
        if (const auto it = index->byTag.find(std::string_view(newChild->m_tag)); it != index->byTag.end()) {
            const uint32_t position = newUnique ? it->second.first : it->second.firstUnique;
            if (position != kNoPosition)
                same = m_children.begin() + position;
            sameTagCount = it->second.count;
        }
    } else {
        same = std::find_if(m_children.begin(), m_children.end(), [&](const LUMLNodePtr& c) {
            return (newUnique || c->m_unique) && c->m_tag == newChild->m_tag;
        });
    }
    if (same == m_children.end()) {
        newChild->m_inParent = true;
        m_children.push_back(std::move(newChild));
        if (index)
            index->add(m_children.back()->m_tag, static_cast<uint32_t>(m_children.size() - 1), newUnique);
        return;
    }
    const LUMLNodePtr old = *same;
    const uint64_t generationBefore = g_tagGeneration.load(std::memory_order_relaxed);

    if (!newChild->m_unique) {
        newChild->m_unique = true;
        newChild->noteTagChange();
    }
    if (old->hasChildren() && newChild->hasChildren()) {
        // The new node keeps its tag and source, takes the old one's value and flags, and its
        // children are laid over the old one's children by this same rule. `merged` is ours
        // alone, so its children are handed over instead of being cloned once more.
        const LUMLNodePtr merged = old->clone();
        merged->merge(*newChild);
        const bool tagChanged = newChild->m_tag != merged->m_tag || newChild->m_unique != merged->m_unique;
        newChild->m_tag = merged->m_tag;
        newChild->m_value = merged->m_value;
        newChild->m_unique = merged->m_unique;
        newChild->m_null = merged->m_null;
        newChild->m_fromOutside = merged->m_fromOutside;
        newChild->m_sourceName = merged->m_sourceName;
        newChild->m_sourceLine = merged->m_sourceLine;
        if (tagChanged)
            newChild->noteTagChange();
        newChild->clear();
        for (const auto& child : merged->m_children)
            newChild->addChild(child);
    }

    newChild->m_inParent = true;
    const LUMLNode* added = newChild.get();
    const auto position = static_cast<uint32_t>(same - m_children.begin());
    *same = std::move(newChild);
    if (!index || sameTagCount > 1) {
        std::erase_if(m_children, [&](const LUMLNodePtr& c) { return c.get() != added && c->m_tag == added->m_tag; });
        dropTagIndex();
        return;
    }
    // The only child with that tag was replaced in place: the entry keeps its position and
    // now views the new child's tag text. A tag changed meanwhile (the node added twice, a
    // merge touching a node of this level) leaves the index to be rebuilt instead.
    if (g_tagGeneration.load(std::memory_order_relaxed) != generationBefore) {
        dropTagIndex();
        return;
    }
    index->byTag.erase(std::string_view(added->m_tag));
    index->byTag.emplace(std::string_view(added->m_tag),
                         TagIndex::Entry{position, added->m_unique ? position : kNoPosition, 1});
}

void LUMLNode::appendItem(std::string_view text)
{
    LUMLNodePtr item = create({}, false);
    item->m_value = text;
    addChild(item);
}

bool LUMLNode::removeChild(const LUMLNodePtr& oldChild)
{
    const auto it = std::find(m_children.begin(), m_children.end(), oldChild);
    if (it == m_children.end())
        return false;
    m_children.erase(it);
    dropTagIndex();
    return true;
}

void LUMLNode::removeChildren(const LUMLNodeList& oldChildren) noexcept
{
    // One walk for children listed in the order they stand (the usual case); any listed child
    // the walk passed by is removed on its own afterwards. Nothing is allocated, so the call is
    // safe from a destructor.
    size_t next = 0;
    const auto end = std::remove_if(m_children.begin(), m_children.end(), [&](const LUMLNodePtr& c) {
        if (next < oldChildren.size() && c == oldChildren[next]) {
            ++next;
            return true;
        }
        return false;
    });
    m_children.erase(end, m_children.end());
    for (; next < oldChildren.size(); ++next)
        if (const auto it = std::find(m_children.begin(), m_children.end(), oldChildren[next]); it != m_children.end())
            m_children.erase(it);
    if (!oldChildren.empty())
        dropTagIndex();
}

bool LUMLNode::replaceChild(const LUMLNodePtr& oldChild, const LUMLNodePtr& newChild)
{
    const auto it = std::find(m_children.begin(), m_children.end(), oldChild);
    if (it == m_children.end())
        return false;
    *it = newChild;
    newChild->m_inParent = true;
    dropTagIndex();
    return true;
}

void LUMLNode::markFromOutside()
{
    m_fromOutside = true;
    for (const auto& child : m_children)
        child->markFromOutside();
}

LUMLNodePtr LUMLNode::clone() const
{
    LUMLNodePtr node = std::make_shared<PlainNode>();
    node->m_tag = m_tag;
    node->m_value = m_value;
    node->m_unique = m_unique;
    node->m_null = m_null;
    node->m_fromOutside = m_fromOutside;
    node->m_sourceName = m_sourceName;
    node->m_sourceLine = m_sourceLine;
    node->m_children.reserve(m_children.size());
    for (const auto& child : m_children)
        node->addChild(child->clone());
    return node;
}

void LUMLNode::copy(const LUMLNode& other)
{
    if (&other == this)
        return;
    // Clone first: `other` may sit inside this node's own subtree.
    LUMLNodeList clones;
    clones.reserve(other.m_children.size());
    for (const auto& child : other.m_children)
        clones.push_back(child->clone());
    m_tag = other.m_tag;
    m_value = other.m_value;
    m_unique = other.m_unique;
    m_null = other.m_null;
    m_fromOutside = other.m_fromOutside;
    m_sourceName = other.m_sourceName;
    m_sourceLine = other.m_sourceLine;
    noteTagChange();
    clear();
    for (const auto& child : clones)
        addChild(child);
}

void LUMLNode::merge(const LUMLNode& other)
{
    LUMLNodeList clones;
    clones.reserve(other.m_children.size());
    for (const auto& child : other.m_children)
        clones.push_back(child->clone());
    for (const auto& child : clones)
        addChild(child);
    // Copied last and through temporaries: `other` may be this node.
    std::string tag = other.m_tag;
    if (tag != m_tag) {
        m_tag = std::move(tag);
        noteTagChange();
    }
    m_fromOutside = m_fromOutside || other.m_fromOutside;
    m_sourceName = other.m_sourceName;
    m_sourceLine = other.m_sourceLine;
}

std::string LUMLNode::emit() const { return LUMLEmitter::emitNode(*this, 0); }
