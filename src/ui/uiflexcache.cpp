// The flex layout's memory of the containers it laid out during one layout pass. Logic thread
// only: every piece of state below is thread-local.

#include "ui/uiflexcache.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "core/logging/logger.h"
#include "lua/luainterface.h"
#include "ui/uiflexlayout.h"
#include "ui/uilayout.h"
#include "ui/uiwidget.h"

namespace {

// A widget holds at most this many results of a kind; a further one takes the place of the
// oldest.
constexpr size_t kEntriesPerContainer = 32;
// After this many calls of a widget that found no result, none of its calls (of that kind) is
// looked up or recorded again in the pass.
constexpr uint32_t kMissesWithoutHit = 8;

// A CSS size as a key holds it: the fields of LengthSpec without its padding, so that states
// compare and hash as the bytes they are.
struct CachedSpec
{
    int32_t value = 0, resolved = -1, stamp = 0;
    LengthUnit unit = LengthUnit::Px;
    uint8_t pending = 0;
    uint8_t unused[2] = {};

    static CachedSpec of(const LengthSpec& s) { return {s.value, s.resolved, s.stamp, s.unit, uint8_t(s.pending)}; }
    LengthSpec spec() const
    {
        LengthSpec s;
        s.unit = unit;
        s.value = value;
        s.resolved = resolved;
        s.stamp = stamp;
        s.pending = pending != 0;
        return s;
    }
    bool operator==(const CachedSpec&) const = default;
};

// What a key or a result holds of one widget below a container. Every byte is a field (no
// padding): a list of states is compared and hashed as one block of memory.
struct CachedWidget
{
    UIWidget* widget = nullptr;
    Rect rect;
    CachedSpec width, height;
    uint64_t props = 0;
    uint8_t running = 0;
    uint8_t layoutDisabled = 0;
    // Whether the size the parent's layout gave the widget holds (UIWidget::hasFlexGivenSize).
    uint8_t given = 0;
    // Whether its parent's measurement walks it as an auto-width block that keeps its width.
    uint8_t autoWidthWalked = 0;
    uint8_t unused[4] = {};
    bool operator==(const CachedWidget&) const = default;
};
static_assert(std::has_unique_object_representations_v<CachedWidget>, "a widget's state must compare as its bytes");

bool sameStates(const std::vector<CachedWidget>& a, const std::vector<CachedWidget>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(CachedWidget)) == 0);
}

// Word by word, inline: called for every widget a recorded call leaves.
bool sameState(const CachedWidget& a, const CachedWidget& b)
{
    static_assert(sizeof(CachedWidget) % sizeof(uint64_t) == 0);
    uint64_t differ = 0;
    for (size_t i = 0; i < sizeof(CachedWidget); i += sizeof(uint64_t)) {
        uint64_t x, y;
        std::memcpy(&x, reinterpret_cast<const char*>(&a) + i, sizeof x);
        std::memcpy(&y, reinterpret_cast<const char*>(&b) + i, sizeof y);
        differ |= x ^ y;
    }
    return differ == 0;
}

// The nesting of flex layouts (the depth a LayoutFlex call is made at), of content
// measurements and of containing-block updates (the depth of the innermost one running).
struct Depths
{
    int layout = 0, measure = 0, block = 0;
    bool operator==(const Depths&) const = default;
};

Depths currentDepths()
{
    return {FlexLayoutScope::depth(), UIWidget::getHtmlMeasureDepth(), UIWidget::getHtmlContainingBlockDepth()};
}

Depths deepest(const Depths& a, const Depths& b)
{
    return {std::max(a.layout, b.layout), std::max(a.measure, b.measure), std::max(a.block, b.block)};
}

// A value of the container or of an ancestor that a recorded call read and the key lacks.
enum class ReadKind : uint8_t
{
    ContentSizing,   // the container's content-sizing decisions (flexContentSizing)
    WidthStops,      // whether the container's width unit ends the available-width walk
    AvailableStep,   // an ancestor's content width and whether its unit ends that walk
    FitContentWidth, // whether the container's width unit is fit-content
    RowBasis,        // the content size held for an item in the run (flexRowBasisOf)
};

struct CachedRead
{
    const UIWidget* widget;
    ReadKind kind;
    int64_t value;
};

enum class EffectKind : uint8_t
{
    Geometry,       // UIWidget::scheduleGeometryEvent(rect)
    LayoutLater,    // UILayout::updateLater
    HtmlUpdate,     // UIWidget::scheduleHtmlUpdate(reason)
    ContentSizes,   // FlexLayoutCache::markContentSizesPending
    FitContentWalk, // UIWidget::invalidateFitContentHeightsFrom (reason: made within a layout)
    ParentLayout,   // the widget's rectangle changed: its parent's layout is updated later
    RowBasis,       // rememberFlexRowBasis(reason)
};

struct CachedEffect
{
    EffectKind kind;
    UIWidget* widget;
    UILayoutPtr layout;
    Rect rect;
    uint64_t reason;
};

// Texts and the rectangles they were laid out at, each text once (at the last one).
struct TextList
{
    std::vector<std::pair<UIWidget*, Rect>> entries;
    // The last gathering of a recorder's texts that took this list whole, and at which offset.
    mutable uint64_t gathering = 0;
    mutable Point delta;
};

// One recorded call: the key it started from and what it left.
struct CachedCall
{
    // key
    uint64_t hash = 0;
    // The widget itself: of a layout's container its size (the layout reads no more of it but
    // its units, which `reads` hold), of a measured widget its size and CSS sizes too.
    CachedWidget root;
    int available = 0; // of a measurement
    int32_t generation = 0;
    // Pre-order, the container excluded; shared with the states a call left where a later call
    // started from them.
    std::shared_ptr<const std::vector<CachedWidget>> below;
    std::vector<CachedRead> reads;
    // The depths the call started at and how much deeper it went. A result holds at other
    // depths as long as no limit refused work: from depths where the same work stays within
    // the limits. One that met a limit holds only at the depths it was recorded at.
    Depths start, used;
    bool limitReached = false;
    // result
    CachedWidget rootResult;
    int measuredWidth = 0, measuredHeight = 0;
    std::vector<uint32_t> changed; // the indices where `after` differs from `below`
    std::vector<CachedEffect> effects;
    std::shared_ptr<const TextList> texts; // shared with the calls recorded around a replay of it
    // The states below the container the call left, and their hash: the key of the container's
    // next call while nothing below it changes.
    std::shared_ptr<const std::vector<CachedWidget>> after;
    uint64_t afterHash = 0;
};

// What the last call of a widget (of either kind) left below it, and the window of change marks
// that began when it ended (FlexLayoutCache::changeWindow).
struct LastState
{
    std::shared_ptr<const std::vector<CachedWidget>> below;
    uint64_t hash = 0;
    uint64_t window = 0;
    Point origin;
    // The sizes below were set pending since (resetContextSizes): the states are `below` with
    // the sizes the widgets hold now, worked out when a call asks for them (`hash` is then not
    // known yet).
    bool reset = false;
};

// A call being recorded.
struct CallRecorder
{
    UIWidget* root = nullptr;
    CachedCall entry;
    uint64_t rootProps = 0;
    // The tree and the window of change marks when the call began: a widget whose parent has
    // no mark in that window or later kept its state.
    uint64_t treeEpoch = 0;
    uint64_t startWindow = 0;
    uint64_t scripts = 0;
    bool poisoned = false;
    // The deepest depths reached in the calls around this one, restored when it ends.
    Depths outerDeepest;
    absl::flat_hash_set<std::tuple<uint8_t, const void*, uint64_t>> effectsSeen;
    absl::flat_hash_set<std::pair<const UIWidget*, uint8_t>> readsSeen;
    // The text layouts noted, in their order: one text, or the texts of a call this one replayed
    // (moved by `delta`) or of one recorded within it. Put in one list when the call ends, so that
    // a replay notes its texts once, not text by text in every call recorded around it.
    struct TextPiece
    {
        std::shared_ptr<const TextList> list;
        Point delta;
        UIWidget* widget = nullptr;
        Rect rect;
    };
    std::vector<TextPiece> texts;
    // The container and its ancestors, in order, once asked for: no widget changes its parent
    // during a layout.
    std::vector<const UIWidget*> path;

    void reset(UIWidget& container)
    {
        root = &container;
        path.clear();
        entry = CachedCall{};
        poisoned = false;
        effectsSeen.clear();
        readsSeen.clear();
        texts.clear();
    }
    // The texts noted, each once at the rectangle it was laid out at last; null for none.
    std::shared_ptr<const TextList> takeTexts();
    void addEffect(EffectKind kind, UIWidget* widget, const UILayoutPtr& layout, const Rect& rect, uint64_t reason)
    {
        if (poisoned)
            return;
        const void* target = layout ? static_cast<const void*>(layout.get()) : widget;
        if (effectsSeen.insert({uint8_t(kind), target, reason}).second)
            entry.effects.push_back({kind, widget, layout, rect, reason});
    }
    void addRead(const UIWidget& widget, ReadKind kind, int64_t value)
    {
        if (poisoned)
            return;
        if (readsSeen.insert({&widget, uint8_t(kind)}).second)
            entry.reads.push_back({&widget, kind, value});
    }
};

// The results of one widget's calls of one kind, and how often they served.
struct CallSlot
{
    std::vector<CachedCall> calls;
    size_t next = 0; // the one a further result replaces once the list is full
    uint32_t misses = 0, hits = 0;
};

struct FlexCacheState
{
    bool enabled = true;
    int passes = 0;
    uint64_t scripts = 0;
    // By widget and kind (a measurement or a layout).
    absl::flat_hash_map<std::pair<const UIWidget*, bool>, CallSlot> slots;
    absl::flat_hash_map<const UIWidget*, LastState> last;
    // Counts the times `last` was emptied (UIWidget::m_flexLastGeneration).
    uint64_t lastGeneration = 1;
    // The states below a widget whose sizes a flex layout is setting pending (resetContextSizes),
    // taken where nothing below it changed since its last call; and, by the states a reset started
    // from, those it left (the same reset from the same states is met at every layout above).
    std::vector<std::pair<UIWidget*, std::shared_ptr<const std::vector<CachedWidget>>>> resetFrom;
    struct ResetResult
    {
        std::shared_ptr<const std::vector<CachedWidget>> from; // keeps the address a key
        uint64_t treeEpoch = 0;
        std::shared_ptr<const std::vector<CachedWidget>> states;
        uint64_t hash = 0;
    };
    absl::flat_hash_map<const std::vector<CachedWidget>*, ResetResult> resets;
    // Every list of states the cache keeps, once per content, by hash (internStates): lists
    // equal in content are one list, so keys compare by pointer.
    absl::flat_hash_map<uint64_t, std::vector<std::weak_ptr<const std::vector<CachedWidget>>>> interned;
    // Keys taken from a call's result that a walk of the subtree found different (a change
    // made without its mark): counted for the tests, which check there are none.
    uint64_t unmarkedChanges = 0;
    // Recorders in use are the first `active`, the innermost last; the rest wait for reuse.
    std::vector<std::unique_ptr<CallRecorder>> recorders;
    size_t active = 0;
    std::vector<CachedWidget> scratch;
    std::vector<UIWidget*> walk;
    // The deepest depths reached since the innermost recorded call began.
    Depths deepest;
};

FlexCacheState& flexCache()
{
    thread_local FlexCacheState state;
    return state;
}

Rect moved(Rect r, const Point& by)
{
    r.translate(by);
    return r;
}

// A hash of the states' bytes, eight at a time. Two lanes keep the multiplications apart; the
// lists it tells apart are compared in full before a result is used.
uint64_t hashStates(const std::vector<CachedWidget>& states)
{
    static_assert(sizeof(CachedWidget) % sizeof(uint64_t) == 0);
    constexpr uint64_t k1 = 0x9e3779b97f4a7c15ull, k2 = 0xc2b2ae3d27d4eb4full;
    const size_t words = states.size() * sizeof(CachedWidget) / sizeof(uint64_t);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(states.data());
    uint64_t a = states.size(), b = ~a;
    for (size_t i = 0; i + 1 < words; i += 2) {
        uint64_t x, y;
        std::memcpy(&x, bytes + i * sizeof(uint64_t), sizeof x);
        std::memcpy(&y, bytes + (i + 1) * sizeof(uint64_t), sizeof y);
        a = (a ^ x) * k1;
        b = (b ^ y) * k2;
    }
    if (words % 2 != 0) {
        uint64_t x;
        std::memcpy(&x, bytes + (words - 1) * sizeof(uint64_t), sizeof x);
        a = (a ^ x) * k1;
    }
    a ^= a >> 29;
    b ^= b >> 31;
    return (a ^ (b * k1)) ^ ((a ^ b) >> 32);
}

bool unitEndsWalk(LengthUnit unit) { return unit == LengthUnit::Px || unit == LengthUnit::Percent; }

int64_t availableStepOf(const UIWidget& a)
{
    const int64_t c = std::max(0, a.getWidth() - a.getPaddingLeft() - a.getPaddingRight());
    return c << 1 | int64_t(unitEndsWalk(a.getWidthSpec().unit));
}

int64_t readNow(const UIWidget& w, ReadKind kind)
{
    switch (kind) {
        case ReadKind::ContentSizing: return flexContentSizing(w);
        case ReadKind::WidthStops: return unitEndsWalk(w.getWidthSpec().unit);
        case ReadKind::AvailableStep: return availableStepOf(w);
        case ReadKind::FitContentWidth: return w.getWidthSpec().unit == LengthUnit::FitContent;
        case ReadKind::RowBasis: return flexRowBasisOf(w);
    }
    return -1;
}

std::vector<UIWidget*>& walkStack() { return flexCache().walk; }

// The recorder at `index` counted from the innermost (0).
CallRecorder& recorderAt(size_t index)
{
    FlexCacheState& c = flexCache();
    return *c.recorders[c.active - 1 - index];
}

// The innermost recorder ended (`active` counts it no more): its texts in one list, which the
// recorder around it, if any, notes too.
std::shared_ptr<const TextList> endTexts(CallRecorder& r)
{
    std::shared_ptr<const TextList> texts = r.takeTexts();
    if (texts && flexCache().active > 0)
        recorderAt(0).texts.push_back({texts, Point(), nullptr, Rect()});
    return texts;
}

// The innermost recorder's container and its ancestors, in order.
const std::vector<const UIWidget*>& recorderPath()
{
    CallRecorder& r = recorderAt(0);
    if (r.path.empty())
        for (const UIWidget* w = r.root; w; w = w->getParent().get())
            r.path.push_back(w);
    return r.path;
}

// How many recorders, from the innermost, have `widget` at or above their container
// (inclusive) or strictly above it: the containers of the active recorders lie on one path.
size_t recordersUnder(const UIWidget& widget, bool inclusive)
{
    FlexCacheState& c = flexCache();
    const std::vector<const UIWidget*>& path = recorderPath();
    size_t count = 0;
    for (const UIWidget* w : path) {
        const bool isWidget = w == &widget;
        if (isWidget && !inclusive)
            return count;
        while (count < c.active && recorderAt(count).root == w)
            ++count;
        if (isWidget)
            return count;
    }
    return 0; // below every container: nothing of it is outside a recorded subtree
}

} // namespace

// Reaches the widget's and the layout's own state for the cache: keys, results and the
// effects repeated from a result.
struct FlexCacheAccess
{
    static bool plain(const UIWidget& w)
    {
        if (w.m_plainClass < 0)
            w.m_plainClass = typeid(w) == typeid(UIWidget) ? 1 : 0;
        if (w.m_plainClass == 0)
            return false;
        if (w.m_layout && !w.m_layout->isUIAnchorLayout())
            return false;
        return !w.hasEventListener(Fw::TextClickEvent | Fw::TextHoverEvent);
    }

    // Rectangles are kept relative to the container's top-left corner: the layout of a
    // subtree moves with its container, so a container laid out elsewhere with everything
    // else equal takes the same result, moved.
    // `run`: the pump's run now (UIWidget::getHtmlPumpRun). A size given in an earlier run (or
    // outside one) does not hold: most widgets are decided by their run number alone.
    static void readState(CachedWidget& s, UIWidget& w, const Point& origin, uint64_t run)
    {
        s.widget = &w;
        s.rect = moved(w.m_rect, -origin);
        s.width = CachedSpec::of(w.m_widthSpec);
        s.height = CachedSpec::of(w.m_heightSpec);
        s.props = w.m_props;
        s.running = w.m_flexLayoutRunning;
        s.layoutDisabled = w.m_layout && w.m_layout->isUpdateDisabled();
        s.given = w.hasFlexGivenSizeIn(run);
        s.autoWidthWalked = w.m_autoWidthWalked;
    }

    // Whether a flex container with children lies below the widget: only such a subtree is
    // laid out again by the layout of its root. A walk of pointers that stops at the first
    // one, where a collection copies the state of every widget.
    static bool holdsNestedContainer(const UIWidget& root)
    {
        std::vector<UIWidget*>& stack = walkStack();
        stack.clear();
        for (const UIWidgetPtr& child : root.m_children)
            if (child && !child->m_children.empty())
                stack.push_back(child.get());
        while (!stack.empty()) {
            UIWidget* w = stack.back();
            stack.pop_back();
            if (isFlexDisplay(w->m_display))
                return true;
            for (const UIWidgetPtr& child : w->m_children)
                if (child && !child->m_children.empty())
                    stack.push_back(child.get());
        }
        return false;
    }

    // The state of every widget below the container, in pre-order; false when the subtree
    // holds something the cache cannot repeat, or no flex container that a layout of this
    // one would lay out again.
    static bool collect(UIWidget& root, std::vector<CachedWidget>& out)
    {
        out.clear();
        if (!plain(root))
            return false;
        bool nested = false;
        const Point origin = root.m_rect.topLeft();
        const uint64_t run = UIWidget::getHtmlPumpRun();
        std::vector<UIWidget*>& stack = walkStack();
        stack.clear();
        stack.push_back(&root);
        // The children of each widget are pushed last first, so that the walk is in pre-order.
        while (!stack.empty()) {
            UIWidget* parent = stack.back();
            stack.pop_back();
            if (parent != &root) {
                if (!plain(*parent))
                    return false;
                nested = nested || isFlexDisplay(parent->m_display);
                readState(out.emplace_back(), *parent, origin, run);
            }
            const UIWidgetList& children = parent->m_children;
            for (size_t i = children.size(); i-- > 0;) {
                UIWidget* c = children[i].get();
                if (!c)
                    return false;
                // The walk is bound by the first touch of each widget's fields: ask for them
                // while the widgets before it are read.
                c->prefetchLayoutFields();
                c->prefetchChildList();
                stack.push_back(c);
            }
        }
        return nested;
    }

    // The states of the widgets of `before` now, in its order (the tree is the one it was read
    // from), and those that changed: the widgets below one marked in `window` or later are read
    // again, the others kept theirs. False where a widget is no longer one whose calls the
    // cache repeats, or one whose running or disabled layout changed.
    static bool readAgain(UIWidget& root, const std::vector<CachedWidget>& before, std::vector<CachedWidget>& out,
                          std::vector<uint32_t>& changed, uint64_t window)
    {
        out.assign(before.begin(), before.end());
        const Point origin = root.m_rect.topLeft();
        const uint64_t run = UIWidget::getHtmlPumpRun();
        for (uint32_t i = 0; i < before.size(); ++i) {
            UIWidget& w = *before[i].widget;
            if (w.m_parent->m_flexKeyWindow < window)
                continue;
            if (!plain(w))
                return false;
            CachedWidget s;
            readState(s, w, origin, run);
            const CachedWidget& was = before[i];
            if (s.running != was.running || s.layoutDisabled != was.layoutDisabled)
                return false;
            if (!sameState(s, was)) {
                out[i] = s;
                changed.push_back(i);
            }
        }
        return true;
    }

    static void write(UIWidget& w, const CachedWidget& s, const Point& origin)
    {
        w.noteFlexKeyChange();
        w.m_rect = moved(s.rect, origin);
        w.m_widthSpec = s.width.spec();
        w.m_heightSpec = s.height.spec();
        if (((w.m_props ^ s.props) & WidgetProp::TextWrap) != 0)
            UIWidget::noteTextInputsChange();
        w.m_props = s.props;
        if (s.given)
            w.noteFlexGivenSize();
    }

    static void perform(const CachedEffect& e, const Point& delta)
    {
        switch (e.kind) {
            case EffectKind::Geometry: e.widget->scheduleGeometryEvent(moved(e.rect, delta)); break;
            case EffectKind::LayoutLater: e.layout->updateLater(); break;
            case EffectKind::HtmlUpdate: e.widget->scheduleHtmlUpdate(e.reason); break;
            case EffectKind::ContentSizes: FlexLayoutCache::markContentSizesPending(*e.widget); break;
            case EffectKind::FitContentWalk:
                UIWidget::invalidateFitContentHeightsFrom(e.widget->self(), e.reason != 0);
                break;
            case EffectKind::RowBasis: rememberFlexRowBasis(*e.widget, int64_t(e.reason)); break;
            case EffectKind::ParentLayout:
                if (const UIWidgetPtr& parent = e.widget->m_parent;
                    parent && parent->m_layout && !parent->m_flexLayoutRunning)
                    parent->m_layout->updateLater();
                break;
        }
    }

    // Writes a recorded result: the effects in their order, then the states below and the
    // container's rectangle, then the text layouts. The walk memos of the flow placement are
    // dropped for every widget written and its parent: they are caches of what the rectangles
    // were (the widgets not written keep their states, and their memos with them).
    static void replay(UIWidget& root, const CachedCall& e, bool measure)
    {
        // The geometry events and the text layouts hold rectangles of the subtree too.
        const Point origin = root.m_rect.topLeft();
        const Point delta = origin - e.root.rect.topLeft();
        for (const CachedEffect& effect : e.effects)
            perform(effect, delta);
        for (const uint32_t index : e.changed) {
            const CachedWidget& state = (*e.after)[index];
            UIWidget& w = *state.widget;
            write(w, state, origin);
            w.dropFlowWalk();
            w.m_parent->dropFlowWalk();
        }
        root.dropFlowWalk();
        if (const Rect result = moved(e.rootResult.rect, delta); root.m_rect != result) {
            root.noteFlexKeyChange();
            root.m_rect = result;
            root.noteFlowChange();
        }
        if (measure) {
            root.noteFlexKeyChange();
            root.m_widthSpec = e.rootResult.width.spec();
            root.m_heightSpec = e.rootResult.height.spec();
        }
        if (!e.texts)
            return;
        if (FlexLayoutCache::recording())
            recorderAt(0).texts.push_back({e.texts, delta, nullptr, Rect()});
        for (const auto& [widget, rect] : e.texts->entries) {
            const Rect kept = widget->m_rect;
            widget->m_rect = moved(rect, delta);
            widget->layoutTextGlyphs();
            widget->m_textQuadsStale = true;
            widget->m_rect = kept;
        }
        UIWidget::repaint();
    }

    // Ends the window of change marks made so far: a mark made from now on is in a later one.
    static uint64_t endChangeWindow()
    {
        if (FlexLayoutCache::s_windowMarked) {
            ++FlexLayoutCache::s_window;
            FlexLayoutCache::s_windowMarked = false;
        }
        return FlexLayoutCache::s_window;
    }

    // Whether nothing below the widget changed since its last call left `last`: no mark in the
    // window that began then or later, the widget where it was (the states below are relative
    // to its corner), and still one whose calls the cache repeats.
    static bool unchangedSince(const UIWidget& w, const LastState& last)
    {
        return last.below && w.m_flexKeyWindow < last.window && w.m_rect.topLeft() == last.origin && plain(w);
    }

    static void rememberLast(UIWidget& w, const CachedCall& e)
    {
        FlexCacheState& c = flexCache();
        c.last[&w] = {e.after, e.afterHash, endChangeWindow(), w.m_rect.topLeft()};
        w.m_flexLastGeneration = c.lastGeneration;
    }
    static bool mayHaveLast(const UIWidget& w) { return w.m_flexLastGeneration == flexCache().lastGeneration; }

    // The widget's own state, its rectangle where it is (the origin of the subtree's).
    static CachedWidget rootOf(UIWidget& w)
    {
        CachedWidget s;
        readState(s, w, Point(), UIWidget::getHtmlPumpRun());
        return s;
    }
    static uint64_t treeEpoch() { return UIWidget::s_treeEpoch; }
    // A new gathering of texts, and whether it meets the widget for the first time.
    static uint64_t nextTextGathering()
    {
        static thread_local uint64_t gatherings = 0;
        return ++gatherings;
    }
    static bool firstInGathering(UIWidget& w, uint64_t gathering)
    {
        if (w.m_flexTextGathering == gathering)
            return false;
        w.m_flexTextGathering = gathering;
        return true;
    }
    // The states with the CSS sizes the widgets hold now, the rest as they were.
    static void rereadSizes(std::vector<CachedWidget>& states)
    {
        for (CachedWidget& s : states) {
            s.width = CachedSpec::of(s.widget->m_widthSpec);
            s.height = CachedSpec::of(s.widget->m_heightSpec);
        }
    }
    static uint64_t propsOf(const UIWidget& w) { return w.m_props; }
    static bool isLayoutOf(const UIWidget& w, const UILayout& layout) { return w.m_layout.get() == &layout; }
};

namespace {

std::shared_ptr<const TextList> CallRecorder::takeTexts()
{
    if (texts.empty())
        return nullptr;
    if (texts.size() == 1 && texts[0].list && texts[0].delta == Point()) {
        std::shared_ptr<const TextList> only = std::move(texts[0].list);
        texts.clear();
        return only;
    }
    // From the last note back: a text's first one met is its last layout, and a list met
    // again (at the same offset) earlier holds nothing a later note of it did not set.
    auto out = std::make_shared<TextList>();
    const uint64_t gathering = FlexCacheAccess::nextTextGathering();
    const auto add = [&](UIWidget* widget, const Rect& rect) {
        if (FlexCacheAccess::firstInGathering(*widget, gathering))
            out->entries.emplace_back(widget, rect);
    };
    for (size_t i = texts.size(); i-- > 0;) {
        const TextPiece& piece = texts[i];
        if (!piece.list) {
            add(piece.widget, piece.rect);
            continue;
        }
        const TextList& list = *piece.list;
        if (list.gathering == gathering && list.delta == piece.delta)
            continue;
        list.gathering = gathering;
        list.delta = piece.delta;
        for (const auto& [widget, rect] : list.entries) {
            Rect r = rect;
            r.translate(piece.delta);
            add(widget, r);
        }
    }
    std::reverse(out->entries.begin(), out->entries.end());
    texts.clear();
    return out;
}

// The kept list of these states, null for none.
std::shared_ptr<const std::vector<CachedWidget>> findStates(const std::vector<CachedWidget>& states, uint64_t hash)
{
    FlexCacheState& c = flexCache();
    const auto it = c.interned.find(hash);
    if (it == c.interned.end())
        return nullptr;
    std::vector<std::weak_ptr<const std::vector<CachedWidget>>>& lists = it->second;
    for (size_t i = 0; i < lists.size();) {
        if (std::shared_ptr<const std::vector<CachedWidget>> list = lists[i].lock()) {
            if (sameStates(*list, states))
                return list;
            ++i;
        } else {
            lists[i] = std::move(lists.back());
            lists.pop_back();
        }
    }
    return nullptr;
}

// The kept list of these states: the one kept already, else these, kept from now on.
std::shared_ptr<const std::vector<CachedWidget>> internStates(std::vector<CachedWidget>&& states, uint64_t hash)
{
    if (std::shared_ptr<const std::vector<CachedWidget>> known = findStates(states, hash))
        return known;
    auto list = std::make_shared<const std::vector<CachedWidget>>(std::move(states));
    flexCache().interned[hash].push_back(list);
    return list;
}

// The states below a widget whose sizes were set pending since `last` was taken, while nothing
// else below it changed: those of `last` with the sizes the widgets hold now. The reset reads
// nothing but the states it started from and the tree (its displays), so from the same states
// in the same tree it leaves the same ones, which are kept.
void resolveReset(LastState& last)
{
    FlexCacheState& c = flexCache();
    const uint64_t epoch = FlexCacheAccess::treeEpoch();
    FlexCacheState::ResetResult& result = c.resets[last.below.get()];
    if (!result.states || result.from != last.below || result.treeEpoch != epoch) {
        std::vector<CachedWidget> states = *last.below;
        FlexCacheAccess::rereadSizes(states);
        result.hash = hashStates(states);
        result.states = internStates(std::move(states), result.hash);
        result.from = last.below;
        result.treeEpoch = epoch;
    }
    last.below = result.states;
    last.hash = result.hash;
    last.reset = false;
}

// Everything learned of the containers goes (the end of a pass, a script, the cache switched).
void forgetLearned(FlexCacheState& c)
{
    c.slots.clear();
    c.last.clear();
    ++c.lastGeneration;
    c.resets.clear();
    c.resetFrom.clear();
    c.interned.clear();
}

// A script may have changed anything: what was learned goes, and so do the calls recorded.
void forgetIfScriptsRan()
{
    FlexCacheState& c = flexCache();
    const uint64_t now = g_lua.protectedCallCount();
    if (now == c.scripts)
        return;
    c.scripts = now;
    forgetLearned(c);
    for (size_t i = 0; i < c.active; ++i)
        c.recorders[i]->poisoned = true;
}

bool depthsAllow(const CachedCall& e, const Depths& now)
{
    if (now == e.start)
        return true;
    return !e.limitReached && now.layout + e.used.layout < FlexLimits::kMaxNesting &&
           now.measure + e.used.measure <= UIWidget::kMaxHtmlMeasureDepth &&
           now.block + e.used.block <= UIWidget::kMaxHtmlMeasureDepth;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// passes and calls

FlexLayoutCache::Pass::Pass()
{
    ++flexCache().passes;
    ++s_passes;
}

FlexLayoutCache::Pass::~Pass()
{
    FlexCacheState& c = flexCache();
    --s_passes;
    if (--c.passes == 0)
        forgetLearned(c);
}

FlexLayoutCache::Call::Call(UIWidget& container) : m_widget(container), m_measure(false) { begin(); }

FlexLayoutCache::Call::Call(UIWidget& widget, int availableWidth)
    : m_widget(widget), m_measure(true), m_available(availableWidth)
{
    begin();
}

void FlexLayoutCache::Call::begin()
{
    FlexCacheState& c = flexCache();
    if (!c.enabled || c.passes == 0)
        return;
    // A measurement lays nested containers out only from a flex container: the others
    // measure their children, whose own calls the cache answers.
    if (m_measure && !isFlexDisplay(m_widget.getDisplay()))
        return;
    forgetIfScriptsRan();
    const std::pair<const UIWidget*, bool> key{&m_widget, m_measure};
    if (!FlexCacheAccess::holdsNestedContainer(m_widget))
        return;
    // The first call of a widget in a pass is laid out without the cache: most widgets are
    // laid out once, and nothing recorded before could answer it. A widget whose later calls
    // never start from a state met before is laid out without the cache for the rest of the
    // pass: keys that cannot serve are work for nothing.
    const auto [it, first] = c.slots.try_emplace(key);
    if (first || (it->second.hits == 0 && it->second.misses >= kMissesWithoutHit))
        return;
    // The states below: those the widget's last call left while nothing below changed since,
    // else a walk of the subtree.
    const std::vector<CachedWidget>* below = nullptr;
    std::shared_ptr<const std::vector<CachedWidget>> lastBelow;
    uint64_t hash = 0;
    if (const auto last = c.last.find(&m_widget);
        last != c.last.end() && FlexCacheAccess::unchangedSince(m_widget, last->second)) {
        if (last->second.reset)
            resolveReset(last->second);
        lastBelow = last->second.below;
        below = lastBelow.get();
        hash = last->second.hash;
#ifndef NDEBUG
        // Debug builds (the tests) check that every change below was marked.
        if (!FlexCacheAccess::collect(m_widget, c.scratch) || !sameStates(c.scratch, *below)) {
            ++c.unmarkedChanges;
            g_logger.error("flex layout cache: a change below a container was not marked");
            below = nullptr;
            lastBelow.reset();
        }
#endif
    }
    if (!below) {
        if (!FlexCacheAccess::collect(m_widget, c.scratch))
            return;
        hash = hashStates(c.scratch);
        // Every list of states a result holds is kept once per content: states not kept are
        // those of no result.
        lastBelow = findStates(c.scratch, hash);
        below = lastBelow ? lastBelow.get() : &c.scratch;
    }
    CallSlot& slot = it->second;
    const CachedWidget root = FlexCacheAccess::rootOf(m_widget);
    const int32_t generation = UIWidget::getHtmlSizeGeneration();
    const Depths depths = currentDepths();
    const auto sameRoot = [&](const CachedWidget& recorded) {
        if (recorded.rect.size() != root.rect.size() || recorded.layoutDisabled != root.layoutDisabled ||
            recorded.running != root.running)
            return false;
        return !m_measure || (recorded.width == root.width && recorded.height == root.height &&
                              recorded.autoWidthWalked == root.autoWidthWalked);
    };

    for (const CachedCall& e : slot.calls) {
        if (below == &c.scratch)
            break;
        if (e.hash != hash || e.below.get() != below || !sameRoot(e.root) || e.available != m_available ||
            e.generation != generation || !depthsAllow(e, depths))
            continue;
        bool readsHold = true;
        for (const CachedRead& r : e.reads)
            if (readNow(*r.widget, r.kind) != r.value) {
                readsHold = false;
                break;
            }
        if (!readsHold)
            continue;
        // The calls recorded around this one met what this result met.
        if (recording()) {
            if (e.limitReached)
                noteLimitReached();
            c.deepest = deepest(c.deepest, {depths.layout + e.used.layout, depths.measure + e.used.measure,
                                            depths.block + e.used.block});
        }
        ++slot.hits;
        FlexCacheAccess::replay(m_widget, e, m_measure);
        FlexCacheAccess::rememberLast(m_widget, e);
        m_measuredWidth = e.measuredWidth;
        m_measuredHeight = e.measuredHeight;
        m_replayed = true;
        return;
    }
    ++slot.misses;
#ifndef NDEBUG
    // Debug builds check that every list a result holds is the kept one of its content.
    for (const CachedCall& e : slot.calls)
        if (e.below.get() != below && sameStates(*e.below, *below)) {
            ++c.unmarkedChanges;
            g_logger.error("flex layout cache: a list of states was not kept once");
        }
#endif

    if (c.active == c.recorders.size())
        c.recorders.push_back(std::make_unique<CallRecorder>());
    CallRecorder& r = *c.recorders[c.active++];
    ++s_recorders;
    m_recording = true;
    r.reset(m_widget);
    if (below == &c.scratch) {
        const size_t size = c.scratch.size();
        r.entry.below = internStates(std::move(c.scratch), hash);
        c.scratch.clear();
        c.scratch.reserve(size);
    } else {
        r.entry.below = std::move(lastBelow);
    }
    r.entry.hash = hash;
    r.entry.root = root;
    r.entry.available = m_available;
    r.entry.generation = generation;
    r.entry.start = depths;
    r.outerDeepest = c.deepest;
    c.deepest = depths;
    r.rootProps = FlexCacheAccess::propsOf(m_widget);
    r.treeEpoch = FlexCacheAccess::treeEpoch();
    r.startWindow = FlexCacheAccess::endChangeWindow();
    r.scripts = g_lua.protectedCallCount();
}

FlexLayoutCache::Call::~Call()
{
    if (!m_recording)
        return;
    // Left early (a widget destroyed, an exception): nothing is stored.
    FlexCacheState& c = flexCache();
    CallRecorder& r = *c.recorders[c.active - 1];
    c.deepest = deepest(r.outerDeepest, c.deepest);
    --c.active;
    --s_recorders;
    endTexts(r);
}

void FlexLayoutCache::Call::finish(int measuredWidth, int measuredHeight)
{
    m_measuredWidth = measuredWidth;
    m_measuredHeight = measuredHeight;
    finish();
}

void FlexLayoutCache::Call::finish()
{
    if (!m_recording)
        return;
    FlexCacheState& c = flexCache();
    m_recording = false;
    CallRecorder& r = *c.recorders[c.active - 1];
    r.entry.used = {c.deepest.layout - r.entry.start.layout, c.deepest.measure - r.entry.start.measure,
                    c.deepest.block - r.entry.start.block};
    c.deepest = deepest(r.outerDeepest, c.deepest);
    --c.active;
    --s_recorders;
    r.entry.texts = endTexts(r);
    forgetIfScriptsRan();
    if (r.poisoned || r.scripts != g_lua.protectedCallCount() || r.root != &m_widget)
        return;

    CachedCall& e = r.entry;
    const CachedWidget after = FlexCacheAccess::rootOf(m_widget);
    // The widget's property bits may only have changed by the events and updates queued. A
    // container's CSS sizes (which its key does not hold) may only have been marked pending, by
    // the effects; a measured widget's are part of its result.
    constexpr uint64_t kQueuedBits = WidgetProp::UpdateEventScheduled | WidgetProp::HtmlFlowUpdate |
                                     WidgetProp::HtmlSizeUpdate;
    if (((after.props ^ r.rootProps) & ~kQueuedBits) != 0 || after.running != e.root.running ||
        after.layoutDisabled != e.root.layoutDisabled)
        return;
    if (!m_measure && !(after.width == e.root.width && after.height == e.root.height)) {
        const auto sameButMarks = [](const CachedSpec& a, const CachedSpec& b) {
            return a.unit == b.unit && a.value == b.value && a.resolved == b.resolved;
        };
        bool marked = false;
        for (const CachedEffect& effect : e.effects)
            marked = marked ||
                     ((effect.kind == EffectKind::ContentSizes || effect.kind == EffectKind::FitContentWalk) &&
                      effect.widget == &m_widget);
        if (!marked || !sameButMarks(after.width, e.root.width) || !sameButMarks(after.height, e.root.height))
            return;
    }

    std::vector<CachedWidget>& now = c.scratch;
    const std::vector<CachedWidget>& before = *e.below;
    // The widgets below are those the call started from while the tree stayed as it was: their
    // states are read again from that list, and only where a mark says a field changed.
    bool compared = false;
    if (r.treeEpoch == FlexCacheAccess::treeEpoch() && m_widget.getRect().topLeft() == e.root.rect.topLeft()) {
        if (!FlexCacheAccess::readAgain(m_widget, before, now, e.changed, r.startWindow))
            return;
        compared = true;
#ifndef NDEBUG
        std::vector<CachedWidget> walked;
        FlexCacheAccess::collect(m_widget, walked);
        if (!sameStates(walked, now)) {
            ++c.unmarkedChanges;
            g_logger.error("flex layout cache: a change below a container was not marked");
            now = std::move(walked);
            e.changed.clear();
            compared = false;
        }
#endif
    } else {
        FlexCacheAccess::collect(m_widget, now);
    }
    if (!compared) {
        if (now.size() != before.size())
            return;
        for (uint32_t i = 0; i < now.size(); ++i) {
            const CachedWidget& was = before[i];
            const CachedWidget& state = now[i];
            if (state.widget != was.widget || state.running != was.running ||
                state.layoutDisabled != was.layoutDisabled)
                return;
            if (!sameState(state, was))
                e.changed.push_back(i);
        }
    }
    e.rootResult = after;
    if (e.changed.empty()) {
        // A call that changed nothing below left the states it started from.
        e.afterHash = e.hash;
        e.after = e.below;
    } else {
        e.afterHash = hashStates(now);
        e.after = internStates(std::move(now), e.afterHash);
        now.clear();
        now.reserve(before.size());
    }
    FlexCacheAccess::rememberLast(m_widget, e);
    e.measuredWidth = m_measuredWidth;
    e.measuredHeight = m_measuredHeight;

    CallSlot& slot = c.slots[{&m_widget, m_measure}];
    if (slot.calls.size() < kEntriesPerContainer)
        slot.calls.push_back(std::move(e));
    else {
        slot.calls[slot.next] = std::move(e);
        slot.next = (slot.next + 1) % kEntriesPerContainer;
    }
}

void FlexLayoutCache::noteResetReaches(UIWidget& widget)
{
    FlexCacheState& c = flexCache();
    if (!c.enabled || c.passes == 0 || !FlexCacheAccess::mayHaveLast(widget))
        return;
    if (const auto last = c.last.find(&widget);
        last != c.last.end() && FlexCacheAccess::unchangedSince(widget, last->second))
        c.resetFrom.emplace_back(&widget, last->second.below);
}

void FlexLayoutCache::endSubtreeReset()
{
    FlexCacheState& c = flexCache();
    if (c.resetFrom.empty())
        return;
    // What the states are after the reset is worked out only for the widgets whose calls ask
    // (a reset reaches every container below, most of which its layout does not call again).
    const uint64_t window = FlexCacheAccess::endChangeWindow();
    for (auto& [widget, from] : c.resetFrom)
        c.last[widget] = {std::move(from), 0, window, widget->getRect().topLeft(), true};
    c.resetFrom.clear();
}

// ---------------------------------------------------------------------------------------------
// notes

void FlexLayoutCache::noteGeometryEvent(UIWidget& widget, const Rect& oldRect)
{
    FlexCacheState& c = flexCache();
    if (widget.hasProp(WidgetProp::UpdateEventScheduled)) {
        // The event waits already, so this call schedules nothing. Below every recorded
        // container the property bits are part of the keys: a result used again meets the
        // same bit and repeats the same nothing. Only a recorder whose subtree does not hold
        // the widget (its container is the widget, or lies below or beside it) keeps the call,
        // since its key does not hold the widget's bits.
        const auto strictlyBelow = [&widget](const UIWidget* container) {
            for (const UIWidget* a = widget.getParent().get(); a; a = a->getParent().get())
                if (a == container)
                    return true;
            return false;
        };
        if (strictlyBelow(recorderAt(0).root)) // below the innermost, so below them all
            return;
        for (size_t i = 0; i < c.active; ++i)
            if (!strictlyBelow(recorderAt(i).root))
                recorderAt(i).addEffect(EffectKind::Geometry, &widget, nullptr, oldRect, 0);
        return;
    }
    for (size_t i = 0; i < c.active; ++i)
        recorderAt(i).addEffect(EffectKind::Geometry, &widget, nullptr, oldRect, 0);
}

void FlexLayoutCache::noteLayoutLater(UILayout& layout)
{
    // Every recorder around one that noted the layout was active then and holds it too (or
    // leaves it out by the rule below, as it does now): the notes stop at the first recorder
    // from the innermost out that holds it (a replay repeats the updates of every layout
    // below, and a walk over all the recorders for each made the replays of a deep page cost
    // its depth again).
    FlexCacheState& c = flexCache();
    const std::tuple<uint8_t, const void*, uint64_t> seen{uint8_t(EffectKind::LayoutLater), &layout, uint64_t(0)};
    UILayoutPtr held;
    for (size_t i = 0; i < c.active; ++i) {
        CallRecorder& r = recorderAt(i);
        if (r.effectsSeen.contains(seen))
            return;
        // The layout of the recorded widget's parent: noteParentLayoutUpdate holds that one.
        const UIWidgetPtr& parent = r.root->getParent();
        if (parent && FlexCacheAccess::isLayoutOf(*parent, layout))
            continue;
        if (!held)
            held = std::static_pointer_cast<UILayout>(layout.shared_from_this());
        r.addEffect(EffectKind::LayoutLater, nullptr, held, Rect(), 0);
    }
}

void FlexLayoutCache::noteParentLayoutUpdate(UIWidget& widget)
{
    for (size_t i = 0; i < flexCache().active; ++i)
        if (recorderAt(i).root == &widget)
            recorderAt(i).addEffect(EffectKind::ParentLayout, &widget, nullptr, Rect(), 0);
}

void FlexLayoutCache::noteHtmlUpdate(UIWidget& widget, uint64_t reason)
{
    for (size_t i = 0; i < flexCache().active; ++i)
        recorderAt(i).addEffect(EffectKind::HtmlUpdate, &widget, nullptr, Rect(), reason);
}

void FlexLayoutCache::noteTextLayout(UIWidget& widget)
{
    // The innermost recorder notes it; the ones around it take its texts when it ends.
    std::vector<CallRecorder::TextPiece>& texts = recorderAt(0).texts;
    if (!texts.empty() && !texts.back().list && texts.back().widget == &widget)
        texts.back().rect = widget.getRect();
    else
        texts.push_back({nullptr, Point(), &widget, widget.getRect()});
}

void FlexLayoutCache::noteFitContentWalk(UIWidget& widget)
{
    // The walk goes up from `widget` while the widgets have elements and fit-content heights.
    // For each recorder it is repeated from the first widget at or above the container that
    // it reaches: from the container itself, or from `widget` when that lies above it.
    // A walk made within a flex layout the call started queues nothing; a replay comes before
    // the layout it repeats would begin, so it is told so.
    FlexCacheState& c = flexCache();
    const int depth = FlexLayoutScope::depth();
    const auto inLayout = [&](size_t i) { return uint64_t(depth > recorderAt(i).entry.start.layout); };
    const size_t above = recordersUnder(widget, false);
    for (size_t i = 0; i < above; ++i)
        recorderAt(i).addEffect(EffectKind::FitContentWalk, &widget, nullptr, Rect(), inLayout(i));
    size_t next = above;
    for (UIWidget* a = &widget; a && next < c.active; a = a->getParent().get()) {
        while (next < c.active && recorderAt(next).root == a) {
            recorderAt(next).addEffect(EffectKind::FitContentWalk, a, nullptr, Rect(), inLayout(next));
            ++next;
        }
        if (!a->getHtmlNode() || std::as_const(*a).getHeightSpec().unit != LengthUnit::FitContent)
            break;
    }
}

void FlexLayoutCache::noteAvailableWidthWalk(const UIWidget& container)
{
    // Repeats the walk of the flex layout's available width, recording for each recorder the
    // steps at and above its container.
    FlexCacheState& c = flexCache();
    size_t reached = 0;
    while (reached < c.active && recorderAt(reached).root == &container)
        ++reached;
    for (const UIWidget* a = container.getParent().get(); a; a = a->getParent().get()) {
        for (size_t i = 0; i < reached; ++i)
            recorderAt(i).addRead(*a, ReadKind::AvailableStep, availableStepOf(*a));
        while (reached < c.active && recorderAt(reached).root == a) {
            recorderAt(reached).addRead(*a, ReadKind::WidthStops, unitEndsWalk(a->getWidthSpec().unit));
            ++reached;
        }
        // The walk ends at the first ancestor with content width whose unit is pixels or percent.
        if (a->getWidth() - a->getPaddingLeft() - a->getPaddingRight() > 0 && unitEndsWalk(a->getWidthSpec().unit))
            break;
    }
}

void FlexLayoutCache::noteContentSizing(const UIWidget& container, uint8_t sizing)
{
    for (size_t i = 0; i < flexCache().active; ++i)
        if (recorderAt(i).root == &container)
            recorderAt(i).addRead(container, ReadKind::ContentSizing, sizing);
}

void FlexLayoutCache::noteRowBasisRead(const UIWidget& item)
{
    // Every recorded call running holds the item below its container.
    const int64_t held = flexRowBasisOf(item);
    for (size_t i = 0; i < flexCache().active; ++i)
        recorderAt(i).addRead(item, ReadKind::RowBasis, held);
}

void FlexLayoutCache::noteRowBasis(UIWidget& item, int64_t basis)
{
    for (size_t i = 0; i < flexCache().active; ++i)
        recorderAt(i).addEffect(EffectKind::RowBasis, &item, nullptr, Rect(), uint64_t(basis));
}

void FlexLayoutCache::noteFitContentWidthRead(const UIWidget& parent)
{
    for (size_t i = 0; i < flexCache().active; ++i)
        if (recorderAt(i).root == &parent)
            recorderAt(i).addRead(parent, ReadKind::FitContentWidth,
                                  parent.getWidthSpec().unit == LengthUnit::FitContent);
}

void FlexLayoutCache::noteOutsideRead(const UIWidget& widget)
{
    const size_t below = recordersUnder(widget, false);
    for (size_t i = 0; i < below; ++i)
        recorderAt(i).poisoned = true;
}

void FlexLayoutCache::noteDepths()
{
    FlexCacheState& c = flexCache();
    c.deepest = deepest(c.deepest, currentDepths());
}

void FlexLayoutCache::noteLimitReached()
{
    for (size_t i = 0; i < flexCache().active; ++i)
        recorderAt(i).entry.limitReached = true;
}

void FlexLayoutCache::markContentSizesPending(UIWidget& widget)
{
    if (recording()) {
        const size_t below = recordersUnder(widget, true);
        for (size_t i = 0; i < below; ++i)
            recorderAt(i).addEffect(EffectKind::ContentSizes, &widget, nullptr, Rect(), 0);
    }
    for (LengthSpec* spec : {&widget.getWidthSpec(), &widget.getHeightSpec()})
        if (isContentUnit(spec->unit)) {
            spec->pending = true;
            spec->stamp = 0;
        }
    // A container below changed its size: the content size a row holds for the widget is
    // measured again.
    forgetFlexRowBasis(widget);
}

void FlexLayoutCache::anchorsChanged(const UIWidget& widget)
{
    FlexCacheState& c = flexCache();
    for (const UIWidget* a = widget.getParent().get(); a; a = a->getParent().get()) {
        c.slots.erase({a, false});
        c.slots.erase({a, true});
        c.last.erase(a);
        for (size_t i = 0; i < c.active; ++i)
            if (c.recorders[i]->root == a)
                c.recorders[i]->poisoned = true;
    }
}

void FlexLayoutCache::setEnabled(bool enabled)
{
    FlexCacheState& c = flexCache();
    c.enabled = enabled;
    forgetLearned(c);
}

bool FlexLayoutCache::isEnabled() { return flexCache().enabled; }

uint64_t FlexLayoutCache::unmarkedChanges() { return flexCache().unmarkedChanges; }
