#pragma once

// One node of a parsed HTML document: element, text, comment or declaration. Nodes live only
// behind shared pointers; a node owns its children, every other link (parent, siblings, the
// document indexes) is weak, so dropping the top node releases the whole tree. The top node of
// a tree keeps the indexes by id, class and tag that the queries read. Logic thread only: no
// lock anywhere. The widget built from an element is only named here (the UI floor sits above).

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

class UIWidget;
class HtmlNode;
using HtmlNodePtr = std::shared_ptr<HtmlNode>;
using HtmlNodeList = std::vector<HtmlNodePtr>;
// The children of a node as the node holds them: valid until the node's child list changes.
using HtmlNodeSpan = std::span<const HtmlNodePtr>;

enum class HtmlNodeType : uint32_t
{
    Element = 0,
    Text = 1,
    Comment = 2,
    Doctype = 3, // any "<!...>" declaration that is not a comment
};

// One style property of a node as the style sheets and inheritance left it.
struct StyleEntry
{
    std::string value;
    std::string inheritedFrom; // HTML id of the widget the value came down from; empty for the node's own rules
    bool important = false;
    bool universal = false; // set by a rule whose selector is exactly "*"
    // Where the value was written (a sheet or a page, and the line), which the widget's error
    // names when it cannot take the value; empty when not known.
    std::shared_ptr<const std::string> file = nullptr;
    int line = 0;
};

// Property -> entry; groups are keyed "styles", or "$" / "$!" and a state name.
using StyleGroup = std::map<std::string, StyleEntry>;

// Attributes in source order, one value per (lower-case) name. Long lists get a hash lookup so
// a hostile tag with thousands of attributes stays linear.
class HtmlAttributes
{
public:
    using Item = std::pair<std::string, std::string>;

    const std::string* find(std::string_view name) const;
    // Replaces the value in place when the name exists, appends otherwise.
    void set(std::string_view name, std::string value);
    bool erase(std::string_view name);

    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    HtmlAttributes() = default;
    HtmlAttributes(const HtmlAttributes& other) : m_items(other.m_items) { rebuildLookup(); }
    HtmlAttributes& operator=(const HtmlAttributes& other);
    HtmlAttributes(HtmlAttributes&&) noexcept = default;
    HtmlAttributes& operator=(HtmlAttributes&&) noexcept = default;

private:
    static constexpr size_t kLookupFrom = 16;
    void rebuildLookup();

    std::vector<Item> m_items;
    std::unique_ptr<absl::flat_hash_map<std::string, uint32_t>> m_lookup;
};

class HtmlNode : public std::enable_shared_from_this<HtmlNode>
{
public:
    // Deeper than this many open elements the parser appends start tags without opening them.
    static constexpr size_t kMaxOpenElements = 256;

    static HtmlNodePtr create(HtmlNodeType type = HtmlNodeType::Element, std::string tag = {});

    HtmlNode() = default;
    HtmlNode(const HtmlNode&) = delete;
    HtmlNode& operator=(const HtmlNode&) = delete;
    // Releases the subtree without recursion, so any depth of nesting is safe.
    ~HtmlNode();

    // ---- data read and written by the parser, the style code and the builder
    bool hovered = false; // never set by the engine; kept by clone
    bool focused = false;
    bool active = false;
    HtmlNodeType type = HtmlNodeType::Element;
    std::string tag;
    HtmlAttributes attributes;
    // The names of the "class" attribute; setAttribute and removeAttribute keep it in step.
    std::vector<std::string> classList;
    std::string text;
    std::map<std::string, StyleGroup> styleGroups;
    std::map<std::string, std::map<std::string, std::string>> inheritedStyles;
    std::map<std::string, std::string> attributeStyles;
    // The widget built from the element. Not owning: the widget owns its element, and a widget
    // taken out of its tree and dropped must not be kept by its element.
    std::weak_ptr<UIWidget> widget;
    bool isExpression = false;
    bool stylesApplied = false;
    // The 1-based line of the parsed text where an element's start tag ends, which is where
    // its content (the sheet of a "style" element) begins; 0 for nodes the parser did not make.
    // Errors of its style and sheet name the line.
    int line = 0;

    bool isElement() const { return type == HtmlNodeType::Element; }
    bool isPlainText() const { return type == HtmlNodeType::Text && !isExpression; }

    // ---- queries on one node
    // Names are looked up lower-cased (A-Z only); a missing attribute reads as "".
    std::string getAttribute(std::string_view name) const;
    bool hasAttribute(std::string_view name) const;
    // A change of "id" or "class" moves the element's entries in the indexes of its tree, and
    // one of "class" renews classList.
    void setAttribute(std::string_view name, std::string value);
    bool removeAttribute(std::string_view name);

    HtmlNodePtr getParent() const;
    HtmlNodePtr getPrevSibling() const;
    HtmlNodePtr getNextSibling() const;
    HtmlNodeSpan getChildren() const { return HtmlNodeSpan(m_children).subspan(m_childrenGap); }
    // A copy, for a walk that changes the list.
    HtmlNodeList copyChildren() const
    {
        const HtmlNodeSpan children = getChildren();
        return HtmlNodeList(children.begin(), children.end());
    }
    HtmlNodePtr getRoot();
    // 0-based place among all children of the parent; -1 without a live parent.
    int64_t indexInParent() const;
    bool isSelfOrDescendantOf(const HtmlNode& ancestor) const;

    // 1-based positions among the parent's element children (all of them / those with this
    // node's tag); 0 without a parent. Computed for all siblings at once and cached.
    int getElementIndex() const;
    int getTypeIndex() const;
    // Element children of the parent (with this node's tag); 0 without a parent.
    int getElementSiblingCount() const;
    int getTypeSiblingCount() const;

    // The attribute styles first, then the "styles" group, then the state groups in key order.
    std::string getStyle(std::string_view property) const;
    // The same without copying: null where no style sets the property.
    const std::string* findStyle(const std::string& property) const;

    // ---- document indexes (answered by the top node of the tree)
    HtmlNodePtr getElementById(std::string_view id);
    HtmlNodeList getElementsByClassName(std::string_view name);
    HtmlNodeList getElementsByTagName(std::string_view tag);

    // Empties this node's indexes and registers every element of its subtree in them.
    void rebuildIndexes();
    // Registers (or removes) every element of the subtree, in document order, in the indexes
    // of this node's top node.
    void indexSubtree(const HtmlNodePtr& subtree);
    void unindexSubtree(const HtmlNodePtr& subtree);

    // ---- tree edits; each keeps links, indexes and position caches right. Placing a node
    // under itself or one of its descendants throws stdext::exception and changes nothing.
    void appendChild(const HtmlNodePtr& child);
    void prependChild(const HtmlNodePtr& child);
    void insertChild(const HtmlNodePtr& child, size_t position); // position clamped to the child count
    void insertChildAt(const HtmlNodePtr& child, size_t position);
    void removeChild(const HtmlNodePtr& child);
    void removeAllChildren();
    void detach();
    void invalidatePositionCaches();

    // ---- whole-node operations
    HtmlNodePtr clone(bool deep) const;
    // Markup of the node (with its subtree when withChildren); text is escaped, the content
    // of "script" and "style" is written as it stands.
    std::string serialize(bool withChildren = true) const;
    std::string outerHtml() const { return serialize(true); }
    std::string innerHtml() const;
    std::string textContent() const;
    void setInnerHtml(std::string_view markup);
    void setOuterHtml(std::string_view markup);

    // ---- selector queries over this node's subtree (the node itself is never a result)
    HtmlNodePtr querySelector(std::string_view selectors);
    HtmlNodeList querySelectorAll(std::string_view selectors);

    // Slots of child lists moved or renumbered by edits since the start: tests and benchmarks
    // tell from it whether the edits of a list cost its length.
    static uint64_t childSlotsMoved();

    // Called after a child was placed under a node that has a widget (the UI installs it to
    // refresh the widget's HTML ids).
    using WidgetHook = void (*)(UIWidget& widget);
    static void setChildInsertedHook(WidgetHook hook);

    // Parent and sibling without taking ownership: null when absent. A node that outlives its
    // tree loses these links when the tree is released, so they never dangle.
    HtmlNode* parentNode() const { return m_parent; }
    HtmlNode* prevSiblingNode() const { return m_prev; }

private:
    friend class HtmlParser;
    friend void appendParsedNode(HtmlNode& root, HtmlNode& parent, HtmlNodePtr node);
    friend void prependParsedNode(HtmlNode& root, HtmlNode& parent, HtmlNodePtr node);

public:
    struct IndexEntry
    {
        std::weak_ptr<HtmlNode> node;
        HtmlNode* raw = nullptr; // read only while `node` has not expired
        uint32_t serial = 0;
    };
    struct IndexList
    {
        std::vector<IndexEntry> entries;
        uint32_t removed = 0; // entries known to have gone stale since the last compaction
    };
    struct Indexes
    {
        // Every element registered with the id, so the others still answer once the last one
        // leaves; lookups take the last live entry.
        absl::flat_hash_map<std::string, IndexList> idIndex;
        absl::flat_hash_map<std::string, IndexList> classIndex;
        absl::flat_hash_map<std::string, IndexList> tagIndex;
    };

    // The top node of the tree, without taking ownership.
    HtmlNode* topNode();
    const HtmlNode* topNode() const;
    // A live index entry: the node exists and has not left the indexes since it was registered.
    static HtmlNode* liveEntry(const IndexEntry& entry);
    // Index lists of the top node; null when nothing was ever registered there.
    const IndexList* classEntries(std::string_view name) const;
    const IndexList* tagEntries(std::string_view lowerTag) const;
    // The live entry of the element registered last with this id; null when none is left.
    const IndexEntry* idEntry(std::string_view id) const;

private:
    void setParentLink(HtmlNode* parent);
    void setPrevLink(HtmlNode* prev);
    void setNextLink(HtmlNode* next);
    void clearLinks();
    Indexes& indexes();
    void registerElement(HtmlNode& element);
    void unregisterElement(HtmlNode& element);
    // Moves this element's "id" or "class" entries from the old attribute value to the
    // current one in the indexes of its top node.
    void reindexAttribute(std::string_view name, const std::string* oldValue);
    // Takes the child at this 0-based place among the children out of the list.
    void unlinkChildAt(size_t position);
    void computePositions(bool byType) const;
    size_t childCount() const { return m_children.size() - m_childrenGap; }
    // The child list alone, without the links: the child goes to (or leaves) this 0-based place
    // among the children and every child keeps its slot number right.
    void appendChildSlot(HtmlNodePtr child);
    void placeChildSlot(size_t position, HtmlNodePtr child);
    void releaseChildSlot(size_t position);
    // Where a node stands among the children, from its slot number; -1 when it is not one.
    int64_t positionOfChild(const HtmlNode& child) const;
    // Erases the empty slots at the front of m_children (openFrontSlots makes some).
    void closeChildrenGap();
    void openFrontSlots();
    void renumberSlots(size_t from);

    // The children in order, behind m_childrenGap empty slots, each child knowing the slot it
    // holds (m_slot), so its place is found without a walk over its siblings. A child leaving
    // from the front only empties its slot, and one put in front takes an empty slot, room
    // being made for as many as there are children when none is left: a parent whose children
    // are destroyed first to last (each element leaves as its widget goes) shifted all that
    // followed at every departure, moving n children under another node searched and shifted
    // the list at every move, and both took quadratic time. Readers see the children alone
    // (getChildren starts after the empty slots); the slots are erased once they are more than
    // twice the children.
    HtmlNodeList m_children;
    size_t m_childrenGap = 0;
    size_t m_slot = 0; // this node's slot in its parent's m_children
    // Not owning: a parent owns its children, and the release of a tree clears these links on
    // every node of it that somebody else still holds.
    HtmlNode* m_parent = nullptr;
    HtmlNode* m_prev = nullptr;
    HtmlNode* m_next = nullptr;
    std::unique_ptr<Indexes> m_indexes;

    // Position caches. A child's values hold while its generation equals the parent's
    // m_childGeneration, which every edit of the parent's child list advances.
    mutable int32_t m_elementIndexCache = -1;
    mutable int32_t m_typeIndexCache = -1;
    mutable int32_t m_typeCountCache = -1;
    mutable uint32_t m_cacheGeneration = 0;
    mutable uint32_t m_typeCacheGeneration = 0;
    mutable int32_t m_elementChildCount = -1;
    mutable uint32_t m_countGeneration = 0;
    uint32_t m_childGeneration = 1;

    // Advanced whenever the node leaves the indexes, which makes its older entries stale.
    uint32_t m_indexSerial = 0;

public:
    // Marks a node as listed by the running query (no per-query set to allocate).
    mutable uint32_t queryMark = 0;
};

// Attribute readers of the style translation: the value trimmed and lower-cased (A-Z); the
// taking form also records the name in the caller's set of consumed names when present.
std::string normalizedAttribute(const HtmlNode& node, std::string_view name);
std::string takeAttribute(const HtmlNode& node, std::string_view name, std::unordered_set<std::string>& consumed);

// Lower-cases A-Z only, as tag and attribute names are stored.
std::string lowerAscii(std::string_view text);
