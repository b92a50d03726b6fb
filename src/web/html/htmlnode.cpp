/*
 * Holds the HTML tree: nodes own their children through shared pointers, while parent and sibling
 * links are raw pointers kept in step with the child list by every edit. The topmost node carries
 * the id, class and tag indexes, so a move unregisters the subtree from its old top while it is
 * still linked and registers it again once it hangs in its new place. Sibling positions are
 * computed on demand and go stale through a generation number on the parent. Text output walks the
 * finished tree; new markup comes in through the parser and is moved over node by node.
 */
#include "web/html/htmlnode.h"

#include <algorithm>
#include <cassert>

#include "util/exception.h"
#include "util/string.h"
#include "web/html/htmlparser.h"

namespace {

// One hook for the whole process, called at the end of insertChildAt when the receiving node has a
// live widget; while it is null, inserts notify nobody.
HtmlNode::WidgetHook s_childInsertedHook = nullptr;
uint64_t s_slotsMoved = 0; // logic thread only, as every node

// The hash maps take abseil's own string view.
absl::string_view key(std::string_view text) { return absl::string_view(text.data(), text.size()); }

// Looks at ASCII letters only. Callers use it to skip building a lower-case copy when the name is
// already in lower case.
bool hasUpper(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The result points into the map's own storage, so it must not be kept across a change of that
// map.
template<typename Map>
auto* findIn(const Map& map, std::string_view key)
{
    // The parameter hides the function of the same name, hence the leading colons.
    const auto it = map.find(::key(key));
    return it == map.end() ? nullptr : &it->second;
}

// The ampersand is escaped in both modes, angle brackets only in text and the double quote only in
// attribute values, which serialize puts between double quotes. An ampersand that already begins
// an entity is escaped again, so the input must be plain, unescaped text.
void escapeInto(std::string& out, std::string_view text, bool attribute)
{
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<':
                if (attribute)
                    out += c;
                else
                    out += "&lt;";
                break;
            case '>':
                if (attribute)
                    out += c;
                else
                    out += "&gt;";
                break;
            case '"':
                if (attribute)
                    out += "&quot;";
                else
                    out += c;
                break;
            default: out += c;
        }
    }
}

// The content of "script" and "style" is raw text: written back exactly as read.
bool isVerbatim(const HtmlNode& node) { return node.isElement() && (node.tag == "script" || node.tag == "style"); }

// Both conditions are needed: an element that merely has this tag but sits under a parent is
// written and treated like any other.
bool isDocumentNode(const HtmlNode& node) { return node.tag == "root" && !node.parentNode(); }

// Pre-order over a subtree in document order (the order in which the indexes register a
// subtree, as the parser does, and the queries walk it), without recursion.
template<typename Visit>
void walkSubtree(HtmlNode& top, Visit&& visit)
{
    // The stack holds raw pointers, so the visitor must not release nodes of the subtree. A node's
    // children are read after its visit.
    std::vector<HtmlNode*> pending{&top};
    while (!pending.empty()) {
        HtmlNode* node = pending.back();
        pending.pop_back();
        visit(*node);
        const HtmlNodeSpan children = node->getChildren();
        // Pushed last to first, so the first child is popped next: for children a and b the stack
        // gets b, then a, and a with its whole subtree is visited before b.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(it->get());
    }
}

} // namespace

// ---------------------------------------------------------------------------- attributes

const std::string* HtmlAttributes::find(std::string_view name) const
{
    // The map exists only for larger sets and gives an index into m_items; smaller sets are
    // scanned. Names are compared exactly, so callers pass them in lower case. The returned
    // pointer is good until items are added, erased or reassigned.
    if (m_lookup) {
        const auto it = m_lookup->find(key(name));
        return it == m_lookup->end() ? nullptr : &m_items[it->second].second;
    }
    for (const Item& item : m_items)
        if (item.first == name)
            return &item.second;
    return nullptr;
}

// An existing name keeps its place and gets the new value; a new name goes to the end, so
// iteration follows the order of first setting.
void HtmlAttributes::set(std::string_view name, std::string value)
{
    if (const std::string* existing = find(name)) {
        // Casting const away is allowed here because the string lives in m_items of this non-const
        // object; only find's signature made it const.
        const_cast<std::string&>(*existing) = std::move(value);
        return;
    }
    m_items.emplace_back(std::string(name), std::move(value));
    // Appending moves no index, so an existing map just gains one entry. Without a map, the item
    // that takes the count past kLookupFrom triggers building it for the whole list.
    if (m_lookup)
        m_lookup->emplace(m_items.back().first, uint32_t(m_items.size() - 1));
    else if (m_items.size() > kLookupFrom)
        rebuildLookup();
}

bool HtmlAttributes::erase(std::string_view name)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) { return item.first == name; });
    if (it == m_items.end())
        return false;
    m_items.erase(it);
    // Items behind the erased one moved down by one, so their stored indexes are off; the rebuild
    // also drops the map when the list has shrunk to kLookupFrom.
    rebuildLookup();
    return true;
}

// The lookup sits in a unique_ptr and cannot be copied, so the items are copied and the map is
// built anew from them.
HtmlAttributes& HtmlAttributes::operator=(const HtmlAttributes& other)
{
    if (this != &other) {
        m_items = other.m_items;
        rebuildLookup();
    }
    return *this;
}

void HtmlAttributes::rebuildLookup()
{
    if (m_items.size() <= kLookupFrom) {
        m_lookup.reset();
        return;
    }
    m_lookup = std::make_unique<absl::flat_hash_map<std::string, uint32_t>>();
    for (size_t i = 0; i < m_items.size(); ++i)
        m_lookup->emplace(m_items[i].first, uint32_t(i));
}

// ---------------------------------------------------------------------------- node basics

HtmlNodePtr HtmlNode::create(HtmlNodeType type, std::string tag)
{
    // A shared owner from the start is what makes shared_from_this and weak_from_this work in
    // links, indexes and edits.
    auto node = std::make_shared<HtmlNode>();
    node->type = type;
    node->tag = std::move(tag);
    return node;
}

HtmlNode::~HtmlNode()
{
    // Children whose last owner is this node are taken apart here, one level at a time, so a
    // chain of 100,000 nested elements does not recurse through 100,000 destructors. A node
    // that somebody else still holds leaves the released tree: its links are cleared.
    if (m_children.empty())
        return;
    std::vector<HtmlNodePtr> pending = std::move(m_children);
    while (!pending.empty()) {
        HtmlNodePtr node = std::move(pending.back());
        pending.pop_back();
        if (!node)
            continue; // a released slot
        // This pointer is the last owner, so the node dies at the end of the pass. Its children go
        // to the pending list first; its own destructor then finds no children and returns at
        // once.
        if (node.use_count() == 1) {
            for (HtmlNodePtr& child : node->m_children)
                pending.push_back(std::move(child));
            node->m_children.clear();
        } else {
            // The survivor keeps its own children and becomes the top of a separate tree; only its
            // links to the parent and siblings, which may be dying, are cut.
            node->clearLinks();
        }
    }
}

std::string lowerAscii(std::string_view text)
{
    std::string result(text);
    stdext::tolower(result);
    return result;
}

// An absent attribute and one with an empty value both give an empty string; hasAttribute tells
// them apart.
std::string HtmlNode::getAttribute(std::string_view name) const
{
    const std::string* value = hasUpper(name) ? attributes.find(lowerAscii(name)) : attributes.find(name);
    return value ? *value : std::string();
}

bool HtmlNode::hasAttribute(std::string_view name) const
{
    return (hasUpper(name) ? attributes.find(lowerAscii(name)) : attributes.find(name)) != nullptr;
}

void HtmlNode::setAttribute(std::string_view name, std::string value)
{
    const std::string lower = lowerAscii(name);
    if (lower != "id" && lower != "class") {
        attributes.set(lower, std::move(value));
        return;
    }
    const std::string* current = attributes.find(lower);
    // Copied before the write, because set overwrites the very string that current points to, and
    // the old value is needed to find the old index entries.
    const std::string old = current ? *current : std::string();
    attributes.set(lower, std::move(value));
    // Must follow the write: reindexAttribute reads the new value from the attributes. A null old
    // value means the attribute was not there before.
    reindexAttribute(lower, current ? &old : nullptr);
}

bool HtmlNode::removeAttribute(std::string_view name)
{
    const std::string lower = lowerAscii(name);
    const std::string* current = attributes.find(lower);
    if (!current)
        return false;
    // The erase below destroys the stored string, so the old value is saved for the index update.
    const std::string old = *current;
    attributes.erase(lower);
    if (lower == "id" || lower == "class")
        reindexAttribute(lower, &old);
    return true;
}

void HtmlNode::setParentLink(HtmlNode* parent) { m_parent = parent; }
void HtmlNode::setPrevLink(HtmlNode* prev) { m_prev = prev; }
void HtmlNode::setNextLink(HtmlNode* next) { m_next = next; }

// Cuts only this node's side. Neighbours still pointing here have to be relinked by the caller, as
// unlinkChildAt does.
void HtmlNode::clearLinks()
{
    setParentLink(nullptr);
    setPrevLink(nullptr);
    setNextLink(nullptr);
}

// Turns the raw link into an owning pointer. Locking the weak pointer gives null, not an
// exception, when the target has no shared owner any more.
HtmlNodePtr HtmlNode::getParent() const { return m_parent ? m_parent->weak_from_this().lock() : nullptr; }
HtmlNodePtr HtmlNode::getPrevSibling() const { return m_prev ? m_prev->weak_from_this().lock() : nullptr; }
HtmlNodePtr HtmlNode::getNextSibling() const { return m_next ? m_next->weak_from_this().lock() : nullptr; }

// Climbs one link per level, so the cost is the depth; a node without a parent is its own top.
HtmlNode* HtmlNode::topNode()
{
    HtmlNode* node = this;
    while (HtmlNode* parent = node->parentNode())
        node = parent;
    return node;
}

const HtmlNode* HtmlNode::topNode() const { return const_cast<HtmlNode*>(this)->topNode(); }

HtmlNodePtr HtmlNode::getRoot()
{
    HtmlNodePtr self = shared_from_this(); // the standard bad-weak-pointer error when not owned
    HtmlNode* top = topNode();
    return top == this ? self : top->shared_from_this();
}

int64_t HtmlNode::indexInParent() const
{
    const HtmlNode* parent = parentNode();
    return parent ? parent->positionOfChild(*this) : -1;
}

// The node itself counts, which lets insertChildAt catch an ancestor at any height with one climb.
bool HtmlNode::isSelfOrDescendantOf(const HtmlNode& ancestor) const
{
    for (const HtmlNode* node = this; node; node = node->parentNode())
        if (node == &ancestor)
            return true;
    return false;
}

// ---------------------------------------------------------------------------- positions

void HtmlNode::computePositions(bool byType) const
{
    // Callers must have checked that there is a parent. One pass numbers the siblings together, so
    // asking each of n children in turn costs one walk of the list, not n walks.
    const HtmlNode* parent = parentNode();
    // Stamped next to each cached number. Inserting or removing a child raises the parent's
    // generation, which makes the older stamps mismatch without touching the siblings.
    const uint32_t generation = parent->m_childGeneration;
    if (!byType) {
        int32_t count = 0;
        for (const HtmlNodePtr& child : parent->getChildren()) {
            if (!child->isElement())
                continue;
            child->m_elementIndexCache = ++count;
            child->m_cacheGeneration = generation;
        }
        parent->m_elementChildCount = count;
        parent->m_countGeneration = generation;
        return;
    }
    // Numbers only siblings with this node's tag. For the children li, p, li, asked on an li, the
    // two li get 1 and 2 and the p is left alone.
    int32_t count = 0;
    for (const HtmlNodePtr& child : parent->getChildren()) {
        if (!child->isElement() || child->tag != tag)
            continue;
        child->m_typeIndexCache = ++count;
        child->m_typeCacheGeneration = generation;
    }
    // The total is known only after the first pass, so a second one hands it to each sibling of
    // that tag.
    for (const HtmlNodePtr& child : parent->getChildren())
        if (child->isElement() && child->tag == tag)
            child->m_typeCountCache = count;
}

// Elements count from 1, and 0 means there is no parent. For other nodes the result is the number
// of elements before them: a text between the first and second element gives 1.
int HtmlNode::getElementIndex() const
{
    const HtmlNode* parent = parentNode();
    if (!parent)
        return 0;
    if (!isElement()) {
        int count = 0;
        for (const HtmlNodePtr& child : parent->getChildren()) {
            if (child.get() == this)
                break;
            count += child->isElement();
        }
        return count;
    }
    if (m_elementIndexCache < 0 || m_cacheGeneration != parent->m_childGeneration)
        computePositions(false);
    return m_elementIndexCache;
}

int HtmlNode::getTypeIndex() const
{
    const HtmlNode* parent = parentNode();
    if (!parent)
        return 0;
    if (!isElement())
        return 0;
    if (m_typeIndexCache < 0 || m_typeCacheGeneration != parent->m_childGeneration)
        computePositions(true);
    return m_typeIndexCache;
}

// Counts the parent's element children, this node included if it is one. It also works when asked
// on a text node, as the count is kept on the parent.
int HtmlNode::getElementSiblingCount() const
{
    const HtmlNode* parent = parentNode();
    if (!parent)
        return 0;
    if (parent->m_elementChildCount < 0 || parent->m_countGeneration != parent->m_childGeneration)
        computePositions(false);
    return parent->m_elementChildCount;
}

int HtmlNode::getTypeSiblingCount() const
{
    if (!parentNode() || !isElement())
        return 0;
    // Called for its side effect: computePositions(true) fills the index and the count together,
    // so a current index means a current count.
    getTypeIndex();
    return m_typeCountCache;
}

// Needed when a node changes parent: the new parent's generation could happen to equal the stamp
// left by the old one, and the old numbers would pass as current. A value of -1 forces a new
// computation.
void HtmlNode::invalidatePositionCaches()
{
    m_elementIndexCache = -1;
    m_typeIndexCache = -1;
    m_typeCountCache = -1;
}

std::string HtmlNode::getStyle(std::string_view property) const
{
    const std::string* value = findStyle(std::string(property));
    return value ? *value : std::string();
}

// The first hit wins: attributeStyles, then the group named "styles", then the remaining groups in
// the map's own order. The pointer leads into those maps and lasts only until they change.
const std::string* HtmlNode::findStyle(const std::string& property) const
{
    if (const auto it = attributeStyles.find(property); it != attributeStyles.end())
        return &it->second;
    static const std::string kStyles = "styles";
    const auto own = styleGroups.find(kStyles);
    if (own != styleGroups.end()) {
        if (const auto it = own->second.find(property); it != own->second.end())
            return &it->second.value;
    }
    for (auto group = styleGroups.begin(); group != styleGroups.end(); ++group) {
        // Already searched above.
        if (group == own)
            continue;
        if (const auto it = group->second.find(property); it != group->second.end())
            return &it->second.value;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------- indexes

HtmlNode::Indexes& HtmlNode::indexes()
{
    // Created on first use. Registration runs on the top node, so that is where the indexes come
    // to be.
    if (!m_indexes)
        m_indexes = std::make_unique<Indexes>();
    return *m_indexes;
}

HtmlNode* HtmlNode::liveEntry(const IndexEntry& entry)
{
    // The expiry test must come first, since raw dangles once the node is gone. A serial that
    // differs means the node was unregistered after this entry was made.
    if (entry.node.expired() || entry.raw->m_indexSerial != entry.serial)
        return nullptr;
    return entry.raw;
}

const HtmlNode::IndexList* HtmlNode::classEntries(std::string_view name) const
{
    return m_indexes ? findIn(m_indexes->classIndex, name) : nullptr;
}

const HtmlNode::IndexList* HtmlNode::tagEntries(std::string_view lowerTag) const
{
    return m_indexes ? findIn(m_indexes->tagIndex, lowerTag) : nullptr;
}

const HtmlNode::IndexEntry* HtmlNode::idEntry(std::string_view id) const
{
    const IndexList* list = m_indexes ? findIn(m_indexes->idIndex, id) : nullptr;
    if (!list)
        return nullptr;
    // Searched from the back, so among several live elements with the same id the one registered
    // last is found; stale entries are passed over.
    for (auto it = list->entries.rbegin(); it != list->entries.rend(); ++it)
        if (liveEntry(*it))
            return &*it;
    return nullptr;
}

namespace {

// Creates the list if the name is new. Abseil's flat map may move its values when it grows, so the
// reference is to be used before the next insert into the map.
HtmlNode::IndexList& listFor(absl::flat_hash_map<std::string, HtmlNode::IndexList>& map, std::string_view key)
{
    auto it = map.find(::key(key));
    if (it == map.end())
        it = map.emplace(std::string(key), HtmlNode::IndexList{}).first;
    return it->second;
}

// A departure makes the node's entries stale at once (its serial moved on); the list is
// compacted once as many entries went stale as remain, so removing n members costs O(n).
void noteRemoval(HtmlNode::IndexList& list)
{
    ++list.removed;
    // With 10 entries the first five departures only count up; the sixth, 12 against 10, sweeps
    // the list down to the four live ones. A list with one entry is swept at its first departure.
    if (size_t(list.removed) * 2 <= list.entries.size())
        return;
    std::erase_if(list.entries, [](const HtmlNode::IndexEntry& entry) { return !HtmlNode::liveEntry(entry); });
    list.removed = 0;
}

} // namespace

// To be called on the top node. Entries are appended, so the lists follow the order of
// registration: an element inserted at the front of a filled tree still comes last in them.
void HtmlNode::registerElement(HtmlNode& element)
{
    if (!element.isElement())
        return;
    Indexes& ix = indexes();
    // Carries the serial of this moment; raising the element's serial later kills its entries in
    // every list at once.
    const IndexEntry entry{element.weak_from_this(), &element, element.m_indexSerial};
    // A nameless element or one tagged "root" gets no tag entry, but its id and classes are still
    // listed.
    if (!element.tag.empty() && element.tag != "root") {
        if (hasUpper(element.tag))
            listFor(ix.tagIndex, lowerAscii(element.tag)).entries.push_back(entry);
        else
            listFor(ix.tagIndex, element.tag).entries.push_back(entry);
    }
    if (const std::string* id = element.attributes.find("id"); id && !id->empty())
        listFor(ix.idIndex, *id).entries.push_back(entry);
    for (const std::string& name : element.classList)
        listFor(ix.classIndex, name).entries.push_back(entry);
}

void HtmlNode::unregisterElement(HtmlNode& element)
{
    // Raised before any list is touched, because the sweep in noteRemoval keeps whatever still
    // counts as live. It happens even if this tree has no indexes.
    ++element.m_indexSerial;
    if (!m_indexes || !element.isElement())
        return;
    Indexes& ix = *m_indexes;
    if (!element.tag.empty() && element.tag != "root") {
        const auto it = hasUpper(element.tag) ? ix.tagIndex.find(lowerAscii(element.tag))
                                              : ix.tagIndex.find(element.tag);
        if (it != ix.tagIndex.end())
            noteRemoval(it->second);
    }
    // The id and classes are read as they stand now, so they must be the ones the element was
    // registered with; otherwise the departure is counted in the wrong list.
    if (const std::string* id = element.attributes.find("id"); id && !id->empty()) {
        const auto it = ix.idIndex.find(*id);
        if (it != ix.idIndex.end()) {
            noteRemoval(it->second);
            // An id list that the sweep has emptied leaves the map; tag and class lists stay in
            // place, empty, for later use.
            if (it->second.entries.empty())
                ix.idIndex.erase(it);
        }
    }
    for (const std::string& name : element.classList) {
        const auto it = ix.classIndex.find(name);
        if (it != ix.classIndex.end())
            noteRemoval(it->second);
    }
}

namespace {

// Takes one element's entries (and the dead ones) out of a list, the others keep their order.
void dropEntriesOf(absl::flat_hash_map<std::string, HtmlNode::IndexList>& map, const std::string& key,
                   const HtmlNode& element)
{
    const auto it = map.find(key);
    if (it == map.end())
        return;
    HtmlNode::IndexList& list = it->second;
    // An attribute change does not raise the serial, as the element's other entries must stay
    // live. Its entries here would still count as live, so they are picked out by address.
    std::erase_if(list.entries, [&](const HtmlNode::IndexEntry& entry) {
        return entry.node.expired() || entry.raw == &element || !HtmlNode::liveEntry(entry);
    });
    // The dead entries went with the same sweep, so the count starts afresh.
    list.removed = 0;
    if (list.entries.empty())
        map.erase(it);
}

} // namespace

// Brings classList and the top's lists in line with an attribute that has already been changed;
// oldValue is what it held before, or null.
void HtmlNode::reindexAttribute(std::string_view name, const std::string* oldValue)
{
    // Done before the test for indexes below, as classList must be right for nodes outside an
    // indexed tree too.
    if (name == "class") {
        const std::string* value = attributes.find("class");
        classList = value ? splitClassNames(*value) : std::vector<std::string>();
    }
    // Only an element of a tree whose top keeps indexes is listed anywhere.
    HtmlNode* top = topNode();
    if (!isElement() || !top->m_indexes)
        return;
    Indexes& ix = *top->m_indexes;
    const IndexEntry entry{weak_from_this(), this, m_indexSerial};
    if (name == "id") {
        if (oldValue && !oldValue->empty())
            dropEntriesOf(ix.idIndex, *oldValue, *this);
        if (const std::string* id = attributes.find("id"); id && !id->empty())
            listFor(ix.idIndex, *id).entries.push_back(entry);
        return;
    }
    // Names kept keep their entries (and their places); dropped ones lose them, new ones
    // gain one.
    const std::vector<std::string> before = oldValue ? splitClassNames(*oldValue) : std::vector<std::string>();
    // Going from "a b" to "b c": a is dropped from its list, b is left where it stands, and c is
    // added at the end of its list.
    for (const std::string& old : before)
        if (std::find(classList.begin(), classList.end(), old) == classList.end())
            dropEntriesOf(ix.classIndex, old, *this);
    for (const std::string& now : classList)
        if (std::find(before.begin(), before.end(), now) == before.end())
            listFor(ix.classIndex, now).entries.push_back(entry);
}

// Makes this node the keeper of indexes for its subtree, starting from nothing, so no stale
// entries are carried over.
void HtmlNode::rebuildIndexes()
{
    m_indexes.reset();
    walkSubtree(*this, [this](HtmlNode& node) { registerElement(node); });
}

void HtmlNode::indexSubtree(const HtmlNodePtr& subtree)
{
    if (!subtree)
        return;
    // Looked up once for the whole subtree; climbing from each node would cost its depth every
    // time.
    HtmlNode* root = topNode();
    walkSubtree(*subtree, [root](HtmlNode& node) { root->registerElement(node); });
}

void HtmlNode::unindexSubtree(const HtmlNodePtr& subtree)
{
    if (!subtree)
        return;
    HtmlNode* root = topNode();
    walkSubtree(*subtree, [root](HtmlNode& node) { root->unregisterElement(node); });
}

HtmlNodePtr HtmlNode::getElementById(std::string_view id)
{
    // The search covers the whole tree, whichever node is asked, not just what lies below it.
    const HtmlNodePtr root = getRoot();
    const IndexEntry* entry = root->idEntry(id);
    HtmlNode* node = entry ? liveEntry(*entry) : nullptr;
    return node ? node->shared_from_this() : nullptr;
}

namespace {

// The result owns its nodes, so a caller may edit the tree while going through it; the index lists
// themselves change with such edits.
HtmlNodeList liveNodes(const HtmlNode::IndexList* list)
{
    HtmlNodeList result;
    if (!list)
        return result;
    result.reserve(list->entries.size());
    for (const HtmlNode::IndexEntry& entry : list->entries)
        if (HtmlNode* node = HtmlNode::liveEntry(entry))
            result.push_back(node->shared_from_this());
    return result;
}

} // namespace

HtmlNodeList HtmlNode::getElementsByClassName(std::string_view name)
{
    // The temporary pointer to the root lives until the end of the full expression, which keeps
    // the list valid while it is copied. Class names are matched exactly.
    return liveNodes(getRoot()->classEntries(name));
}

HtmlNodeList HtmlNode::getElementsByTagName(std::string_view tagName)
{
    const HtmlNodePtr root = getRoot();
    // Tag lists are keyed in lower case, so the name may come in any case.
    return liveNodes(hasUpper(tagName) ? root->tagEntries(lowerAscii(tagName)) : root->tagEntries(tagName));
}

// ---------------------------------------------------------------------------- tree edits

void HtmlNode::setChildInsertedHook(WidgetHook hook) { s_childInsertedHook = hook; }

int64_t HtmlNode::positionOfChild(const HtmlNode& child) const
{
    // The list begins with m_childrenGap empty slots, and a child stores its raw slot: with a gap
    // of 7, slot 9 is position 2. The pointer is compared as well, because the number may be left
    // over from another parent.
    const size_t slot = child.m_slot;
    if (slot >= m_childrenGap && slot < m_children.size() && m_children[slot].get() == &child)
        return int64_t(slot - m_childrenGap);
    // Every edit of the list keeps the slot numbers right, so a node not at its slot is no child.
    assert(std::none_of(m_children.begin(), m_children.end(),
                        [&child](const HtmlNodePtr& c) { return c.get() == &child; }));
    return -1;
}

void HtmlNode::renumberSlots(size_t from)
{
    // Every edit that moves slots renumbers them: the count is that of the slots moved.
    from = std::max(from, m_childrenGap);
    s_slotsMoved += m_children.size() - std::min(from, m_children.size());
    // Slots inside the gap hold null pointers; raising the start to the gap keeps them out of this
    // loop.
    for (size_t slot = from; slot < m_children.size(); ++slot)
        m_children[slot]->m_slot = slot;
}

uint64_t HtmlNode::childSlotsMoved() { return s_slotsMoved; }

// Afterwards child 0 is at slot 0. The gap must be zero before the renumbering, which never starts
// below it.
void HtmlNode::closeChildrenGap()
{
    m_children.erase(m_children.begin(), m_children.begin() + ptrdiff_t(m_childrenGap));
    m_childrenGap = 0;
    renumberSlots(0);
}

void HtmlNode::openFrontSlots()
{
    // As many empty slots as there are children: the next that many put in front move nothing.
    const size_t room = std::max<size_t>(8, childCount());
    // Three children get 8 empty slots, twenty get 20. The children's raw slots shift, their
    // positions do not.
    m_children.insert(m_children.begin(), room, nullptr);
    m_childrenGap += room;
    renumberSlots(0);
}

// Fills the slot only. Links, generation and indexes are left to the callers, insertChildAt and
// clone.
void HtmlNode::appendChildSlot(HtmlNodePtr child)
{
    child->m_slot = m_children.size();
    m_children.push_back(std::move(child));
}

void HtmlNode::placeChildSlot(size_t position, HtmlNodePtr child)
{
    if (position >= childCount()) {
        appendChildSlot(std::move(child));
        return;
    }
    // With three children and no gap, 8 slots are opened and the new child takes slot 7, leaving a
    // gap of 7. The next seven prepends then move nothing.
    if (position == 0) {
        if (m_childrenGap == 0)
            openFrontSlots();
        child->m_slot = --m_childrenGap;
        m_children[m_childrenGap] = std::move(child);
        return;
    }
    const size_t at = m_childrenGap + position;
    m_children.insert(m_children.begin() + ptrdiff_t(at), std::move(child));
    // Starts at the new child itself, which has no valid slot number yet, and covers those pushed
    // back by one.
    renumberSlots(at);
}

void HtmlNode::releaseChildSlot(size_t position)
{
    const size_t at = m_childrenGap + position;
    // Removing the first child empties its slot and widens the gap, so nothing moves. The gap is
    // closed once it exceeds twice the remaining children plus 16: emptying 100 children from the
    // front, with no gap at the start, closes it at the 73rd removal, 73 against 70.
    if (position == 0) {
        m_children[at].reset();
        ++m_childrenGap;
        if (childCount() == 0 || m_childrenGap > 2 * childCount() + 16)
            closeChildrenGap();
    } else if (at + 1 == m_children.size()) {
        m_children.pop_back();
    } else {
        m_children.erase(m_children.begin() + ptrdiff_t(at));
        renumberSlots(at);
    }
}

// Leaves the indexes alone, so the caller must unregister the subtree first. The position has to
// be valid.
void HtmlNode::unlinkChildAt(size_t position)
{
    const size_t at = m_childrenGap + position;
    HtmlNode* child = m_children[at].get();
    // Positions, not raw slots, decide whether there is a neighbour in front; the slot before the
    // first child may be an empty one of the gap.
    HtmlNode* before = position > 0 ? m_children[at - 1].get() : nullptr;
    HtmlNode* after = at + 1 < m_children.size() ? m_children[at + 1].get() : nullptr;
    if (before)
        before->setNextLink(after);
    if (after)
        after->setPrevLink(before);
    child->clearLinks();
    child->invalidatePositionCaches();
    // The caller keeps the child alive.
    releaseChildSlot(position);
    // Marks the cached sibling positions as old. On overflow it goes on at 1, so an edit never
    // leaves the generation at 0.
    if (++m_childGeneration == 0)
        m_childGeneration = 1;
}

void HtmlNode::appendChild(const HtmlNodePtr& child) { insertChildAt(child, childCount()); }

void HtmlNode::prependChild(const HtmlNodePtr& child) { insertChildAt(child, 0); }

void HtmlNode::insertChild(const HtmlNodePtr& child, size_t position)
{
    insertChildAt(child, std::min(position, childCount()));
}

void HtmlNode::insertChildAt(const HtmlNodePtr& given, size_t position)
{
    if (!given)
        return;
    // Keeps this node alive while the child leaves its old place and while the hook runs, and
    // throws if no shared pointer owns the node.
    const HtmlNodePtr self = shared_from_this();
    // A copy: the reference may name the child's slot in the list it leaves, which is emptied.
    const HtmlNodePtr child = given;
    // A node placed inside its own subtree would own itself and make every climb endless.
    if (child.get() == this || (child->childCount() > 0 && isSelfOrDescendantOf(*child)))
        throw stdext::exception("an HTML node cannot be placed inside itself or one of its descendants");
    // A child that already has a place is moved, not copied. The check above comes before any
    // change, so a refused insert leaves both trees as they were.
    if (HtmlNode* oldParent = child->parentNode()) {
        // Must come before the unlinking: the old top can only be reached while the child still
        // has its parent link.
        child->topNode()->unindexSubtree(child);
        const int64_t at = child->indexInParent();
        if (at >= 0)
            oldParent->unlinkChildAt(size_t(at));
    }
    child->clearLinks();
    // If the child came from this same list, the list is now one shorter. Appending a again to a,
    // b, c asks for position 3, but two are left, so it becomes 2 and the result is b, c, a.
    position = std::min(position, childCount());
    const size_t at = m_childrenGap + position;
    // Neighbours are taken as node pointers before placeChildSlot, which may shift the slots.
    HtmlNode* before = position > 0 ? m_children[at - 1].get() : nullptr;
    HtmlNode* after = at < m_children.size() ? m_children[at].get() : nullptr;
    if (before) {
        before->setNextLink(child.get());
        child->setPrevLink(before);
    }
    if (after) {
        after->setPrevLink(child.get());
        child->setNextLink(after);
    }
    child->setParentLink(this);
    placeChildSlot(position, child);
    if (++m_childGeneration == 0)
        m_childGeneration = 1;
    child->invalidatePositionCaches();
    // Comes after the linking and covers the whole subtree, so lookups from any node of the tree
    // find the newcomers.
    indexSubtree(child);
    // Runs last, when links, slots and indexes agree again. Only the widget of the direct parent
    // is told, not those further up.
    if (const std::shared_ptr<UIWidget> owner = widget.lock(); owner && s_childInsertedHook)
        s_childInsertedHook(*owner);
}

void HtmlNode::removeChild(const HtmlNodePtr& child)
{
    // A node that is not a child of this one is silently ignored.
    if (!child || child->parentNode() != this)
        return;
    const int64_t position = positionOfChild(*child);
    if (position < 0)
        return;
    // The reference may name the very slot that is emptied below, and that slot may be the last
    // owner.
    const HtmlNodePtr keep = child;
    unindexSubtree(child);
    unlinkChildAt(size_t(position));
}

void HtmlNode::removeAllChildren()
{
    if (childCount() == 0)
        return;
    HtmlNode* root = topNode();
    // Each child is unregistered with its subtree and cut off singly, so one that somebody else
    // still holds lives on without links to its former siblings.
    for (const HtmlNodePtr& child : getChildren()) {
        walkSubtree(*child, [root](HtmlNode& node) { root->unregisterElement(node); });
        child->clearLinks();
        child->invalidatePositionCaches();
    }
    // The children are released when this local goes out of scope, after the node has already been
    // put into its empty state.
    HtmlNodeList released = std::move(m_children);
    m_children.clear();
    m_childrenGap = 0;
    if (++m_childGeneration == 0)
        m_childGeneration = 1;
}

void HtmlNode::detach()
{
    // The parent's slot may be the only owner; this pointer keeps the node alive until the removal
    // is done.
    const HtmlNodePtr self = shared_from_this();
    if (HtmlNode* parent = parentNode())
        parent->removeChild(self);
}

// ---------------------------------------------------------------------------- whole nodes

HtmlNodePtr HtmlNode::clone(bool deep) const
{
    // Copies content, styles and state flags. Links, slot, cached positions, indexes and the
    // widget are not taken over from the source.
    const auto copyOf = [](const HtmlNode& source) {
        HtmlNodePtr copy = create(source.type, source.tag);
        copy->attributes = source.attributes;
        copy->classList = source.classList;
        copy->text = source.text;
        copy->styleGroups = source.styleGroups;
        copy->inheritedStyles = source.inheritedStyles;
        copy->attributeStyles = source.attributeStyles;
        copy->hovered = source.hovered;
        copy->focused = source.focused;
        copy->active = source.active;
        copy->isExpression = source.isExpression;
        copy->line = source.line;
        return copy;
    };
    HtmlNodePtr top = copyOf(*this);
    if (deep) {
        // Pairs each source node with its finished copy; an explicit stack keeps deep trees from
        // using up the call stack. The raw pointers stay good because the copies are owned by
        // their parents, up to top.
        std::vector<std::pair<const HtmlNode*, HtmlNode*>> pending{{this, top.get()}};
        while (!pending.empty()) {
            const auto [source, copy] = pending.back();
            pending.pop_back();
            copy->m_children.reserve(source->getChildren().size());
            for (const HtmlNodePtr& child : source->getChildren()) {
                HtmlNodePtr childCopy = copyOf(*child);
                if (!copy->m_children.empty()) {
                    HtmlNode* last = copy->m_children.back().get();
                    last->setNextLink(childCopy.get());
                    childCopy->setPrevLink(last);
                }
                // Links are set by hand instead of through insertChildAt, so copying runs no hook
                // and does no index work per node; the indexes are built once at the end.
                childCopy->setParentLink(copy);
                pending.emplace_back(child.get(), childCopy.get());
                copy->appendChildSlot(std::move(childCopy));
            }
        }
    }
    top->rebuildIndexes();
    return top;
}

std::string HtmlNode::serialize(bool withChildren) const
{
    std::string out;
    struct Frame
    {
        // One frame per open element: next is the child to write next, and descend tells whether
        // children are written at all.
        const HtmlNode* node;
        size_t next;
        bool descend;
    };
    std::vector<Frame> stack;
    // Writes the beginning of a node. A frame is pushed only for the document node and for
    // elements that still need an end tag; the other kinds are complete at once.
    const auto open = [&](const HtmlNode& node) {
        switch (node.type) {
            case HtmlNodeType::Text:
                if (node.isExpression) {
                    // A brace next to the delimiters would pair with them when read back: "{{}}}".
                    out += "{{";
                    if (!node.text.empty() && node.text.front() == '}')
                        out += ' ';
                    escapeInto(out, node.text, false);
                    if (!node.text.empty() && node.text.back() == '}')
                        out += ' ';
                    out += "}}";
                } else {
                    escapeInto(out, node.text, false);
                }
                return;
            case HtmlNodeType::Comment:
                out += "<!--";
                out += node.text;
                out += "-->";
                return;
            case HtmlNodeType::Doctype:
                out += "<!";
                out += node.text;
                out += '>';
                return;
            case HtmlNodeType::Element: break;
            default: return;
        }
        // The document node stands for its children; an element written as <root> inside a
        // document is an ordinary element.
        if (isDocumentNode(node)) {
            // Always descends, even without withChildren; its children then appear with their own
            // text but not with theirs.
            stack.push_back({&node, 0, true});
            return;
        }
        out += '<';
        out += node.tag;
        for (const auto& [name, value] : node.attributes) {
            out += ' ';
            out += name;
            // An attribute with an empty value is written as its bare name.
            if (!value.empty()) {
                out += "=\"";
                escapeInto(out, value, true);
                out += '"';
            }
        }
        // Decided by content, not by tag name: any element with neither children nor text takes
        // the short form.
        if (node.getChildren().empty() && node.text.empty()) {
            out += " />";
            return;
        }
        out += '>';
        stack.push_back({&node, 0, withChildren});
    };
    open(*this);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.descend && frame.next < frame.node->getChildren().size()) {
            // The index is advanced before open is called, since open may push a frame and so
            // invalidate the frame reference. The child refers into the tree and is not affected.
            const HtmlNode& child = *frame.node->getChildren()[frame.next++];
            open(child);
            continue;
        }
        const HtmlNode& node = *frame.node;
        stack.pop_back();
        if (isDocumentNode(node))
            continue;
        // An element's own text follows its children here, just before the end tag; innerHtml
        // keeps to the same order.
        if (isVerbatim(node))
            out += node.text;
        else
            escapeInto(out, node.text, false);
        out += "</";
        out += node.tag;
        out += '>';
    }
    return out;
}

std::string HtmlNode::innerHtml() const
{
    // A text, comment or doctype node has no inside, so it is written out whole.
    if (!isElement())
        return serialize(true);
    std::string result;
    result.reserve(128);
    for (const HtmlNodePtr& child : getChildren())
        result += child->serialize(true);
    if (isVerbatim(*this))
        result += text;
    else
        escapeInto(result, text, false);
    return result;
}

std::string HtmlNode::textContent() const
{
    std::string result;
    std::vector<const HtmlNode*> pending{this};
    while (!pending.empty()) {
        const HtmlNode* node = pending.back();
        pending.pop_back();
        // Text is taken unescaped, and an expression comes without its braces. Comments and
        // doctypes add nothing, and an element's own text goes before that of its children.
        if (node->type == HtmlNodeType::Text) {
            result += node->text;
        } else if (node->isElement()) {
            result += node->text;
            const HtmlNodeSpan children = node->getChildren();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                pending.push_back(it->get());
        }
    }
    return result;
}

void HtmlNode::setInnerHtml(std::string_view markup)
{
    if (!isElement())
        return;
    // For raw text elements the markup is not parsed: it becomes the node's text as it stands,
    // with no child nodes.
    if (isRawTextElement(tag)) {
        removeAllChildren();
        text = std::string(markup);
        return;
    }
    std::string wrapped;
    wrapped.reserve(markup.size() + 13);
    wrapped.append("<html>").append(markup).append("</html>");
    // Parsed before the old content goes, so an exception from the parser leaves the node
    // unchanged.
    const HtmlNodePtr document = parseHtml(wrapped);
    const HtmlNodePtr holder = document->querySelector("html");
    removeAllChildren();
    text.clear();
    // Without the wrapper element there is nothing to move over, and the node stays empty.
    if (!holder)
        return;
    // The parsed nodes are moved over; the throw-away document gives them up.
    const HtmlNodeList parsed = holder->copyChildren();
    // Loops over a copy of the list, because each appendChild takes the node out of the holder's
    // own list.
    for (const HtmlNodePtr& node : parsed)
        appendChild(node);
}

void HtmlNode::setOuterHtml(std::string_view markup)
{
    // Removing the node from its parent may drop its last other owner, so it is held until the
    // end.
    const HtmlNodePtr self = shared_from_this();
    HtmlNode* parent = parentNode();
    // With no parent there is no place to put a replacement, so the content is replaced instead
    // and the node itself stays.
    if (!parent) {
        setInnerHtml(markup);
        return;
    }
    std::string wrapped;
    wrapped.reserve(markup.size() + 11);
    wrapped.append("<div>").append(markup).append("</div>");
    const HtmlNodePtr document = parseHtml(wrapped);
    const HtmlNodePtr holder = document->querySelector("div");
    // Taken before the removal, after which the node no longer knows its place.
    const int64_t position = indexInParent();
    if (position < 0)
        return;
    const HtmlNodePtr parentRef = parent->shared_from_this();
    parentRef->removeChild(self);
    if (!holder)
        return;
    const HtmlNodeList parsed = holder->copyChildren();
    size_t at = size_t(position);
    // The new nodes take the freed place in order: replacing position 2 by three nodes puts them
    // at 2, 3 and 4, and later siblings move behind them.
    for (const HtmlNodePtr& node : parsed)
        parentRef->insertChildAt(node, at++);
}

// ---------------------------------------------------------------------------- attribute readers

std::string normalizedAttribute(const HtmlNode& node, std::string_view name)
{
    // For values compared by keyword: blanks at the ends and letter case are removed. A missing
    // attribute gives an empty string.
    std::string value = node.getAttribute(name);
    stdext::trim(value);
    stdext::tolower(value);
    return value;
}

std::string takeAttribute(const HtmlNode& node, std::string_view name, std::unordered_set<std::string>& consumed)
{
    if (!node.hasAttribute(name))
        return {};
    // Recorded under the name as the caller spelled it, and even if the value is empty; a missing
    // attribute is not recorded, which tells the two empty results apart.
    consumed.emplace(name);
    return normalizedAttribute(node, name);
}
