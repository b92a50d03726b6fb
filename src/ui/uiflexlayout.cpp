// The flexible box layout of widgets built from HTML. Logic thread only.

#include "ui/uiflexlayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "core/logging/logger.h"
#include "lua/luainterface.h"
#include "ui/uiflexcache.h"
#include "ui/uiwidget.h"
#include "web/html/htmlnode.h"

namespace {

constexpr double kUnlimited = std::numeric_limits<double>::max();

// Basis units.
constexpr uint8_t kBasisAuto = 0;
constexpr uint8_t kBasisLength = 1;
constexpr uint8_t kBasisPercent = 2;
constexpr uint8_t kBasisContent = 3;
// Align-self codes (after the align-items default).
constexpr uint8_t kAlignStretch = 1;
constexpr uint8_t kAlignEnd = 3;
constexpr uint8_t kAlignCenter = 4;

// The pending subtree resets of one nesting depth.
struct ResetLevel
{
    std::vector<UIWidgetPtr> list;
    absl::flat_hash_set<const UIWidget*> set;
    // The container laid out at this depth: what its layout marks lies below it.
    const UIWidget* container = nullptr;
};

// Index 0 is unused: depths run from 1 to kMaxNesting inside LayoutFlex.
struct FlexLayoutContext
{
    int depth = 0;
    // The band of nesting levels (flexNestingLevel / kMaxNesting) of the outermost layout
    // running, where depth > 0.
    int band = 0;
    uint64_t started = 0;
    std::array<ResetLevel, FlexLimits::kMaxNesting + 1> levels;
    std::vector<UIWidget*> walk;
};

FlexLayoutContext& context()
{
    thread_local FlexLayoutContext ctx;
    return ctx;
}

// Whether `ancestor` lies above the widget, looking no higher than `top` (exclusive).
bool hasAncestor(const UIWidget& widget, const UIWidget* ancestor, const UIWidget* top)
{
    for (UIWidget* p = widget.getParent().get(); p && p != top; p = p->getParent().get())
        if (p == ancestor)
            return true;
    return false;
}

// A CSS width or height changed for one step and put back afterwards, also when
// an exception passes.
class SpecRestore
{
public:
    SpecRestore(UIWidget& widget, LengthSpec& spec) : m_widget(widget), m_spec(spec), m_saved(spec) {}
    ~SpecRestore()
    {
        m_widget.noteFlexKeyChange();
        m_spec = m_saved;
    }
    SpecRestore(const SpecRestore&) = delete;
    SpecRestore& operator=(const SpecRestore&) = delete;

private:
    UIWidget& m_widget;
    LengthSpec& m_spec;
    LengthSpec m_saved;
};

// Only the unit is put back.
class UnitRestore
{
public:
    UnitRestore(UIWidget& widget, LengthSpec& spec) : m_widget(widget), m_spec(spec), m_unit(spec.unit) {}
    ~UnitRestore()
    {
        m_widget.noteFlexKeyChange();
        m_spec.unit = m_unit;
    }
    UnitRestore(const UnitRestore&) = delete;
    UnitRestore& operator=(const UnitRestore&) = delete;

private:
    UIWidget& m_widget;
    LengthSpec& m_spec;
    LengthUnit m_unit;
};

void markPending(LengthSpec& spec)
{
    spec.pending = true;
    spec.stamp = 0;
}

void setPixels(LengthSpec& spec, int32_t pixels)
{
    spec.unit = LengthUnit::Px;
    spec.value = pixels;
    spec.resolved = pixels;
    spec.pending = false;
}

double clampSize(double value, double minimum, double maximum) { return std::min(maximum, std::max(minimum, value)); }

// The widget's sizes along one axis.
struct Axis
{
    bool row;

    int size(const UIWidget& w) const { return row ? w.getWidth() : w.getHeight(); }
    int crossSize(const UIWidget& w) const { return row ? w.getHeight() : w.getWidth(); }
    double padStart(const UIWidget& w) const { return row ? w.getPaddingLeft() : w.getPaddingTop(); }
    double padEnd(const UIWidget& w) const { return row ? w.getPaddingRight() : w.getPaddingBottom(); }
    double crossPadStart(const UIWidget& w) const { return row ? w.getPaddingTop() : w.getPaddingLeft(); }
    double crossPadEnd(const UIWidget& w) const { return row ? w.getPaddingBottom() : w.getPaddingRight(); }
    int minimum(const UIWidget& w) const { return row ? w.getMinWidth() : w.getMinHeight(); }
    int maximum(const UIWidget& w) const { return row ? w.getMaxWidth() : w.getMaxHeight(); }
    int crossMinimum(const UIWidget& w) const { return row ? w.getMinHeight() : w.getMinWidth(); }
    int crossMaximum(const UIWidget& w) const { return row ? w.getMaxHeight() : w.getMaxWidth(); }
    // Writable: taken as a write of the widget's sizes (UIWidget::noteFlexKeyChange).
    LengthSpec& spec(UIWidget& w) const { return row ? w.getWidthSpec() : w.getHeightSpec(); }
    const LengthSpec& readSpec(const UIWidget& w) const { return row ? w.getWidthSpec() : w.getHeightSpec(); }
    const LengthSpec& readCrossSpec(const UIWidget& w) const { return row ? w.getHeightSpec() : w.getWidthSpec(); }
    // A rectangle with the top-left kept and the size on this axis replaced.
    Rect resized(const UIWidget& w, int mainSize) const
    {
        const Rect& r = w.getRect();
        return row ? Rect(r.x1, r.y1, mainSize, r.height()) : Rect(r.x1, r.y1, r.width(), mainSize);
    }
    Rect crossResized(const UIWidget& w, int crossSize) const
    {
        const Rect& r = w.getRect();
        return row ? Rect(r.x1, r.y1, r.width(), crossSize) : Rect(r.x1, r.y1, crossSize, r.height());
    }
};

// Size from a CSS width or height: pixels, a percentage of `inner`, or the widget's current
// size. An item's box is its rectangle, borders included (they are drawn inside it), as in
// the block flow: a pixel width is the rectangle's width there, and so it is here.
double specifiedSize(const LengthSpec& spec, double inner, int current)
{
    double v = -1;
    if (spec.unit == LengthUnit::Px)
        v = spec.value;
    else if (spec.unit == LengthUnit::Percent)
        v = inner > 0 ? spec.value * inner / 100.0 : 0.0;
    if (v < 0)
        v = current;
    return v;
}

// The minimum of an axis: unset (0 or less) gives 0.
double minimumOf(int v) { return v > 0 ? v : 0.0; }
double maximumOf(int v) { return v > 0 ? v : kUnlimited; }

uint8_t alignOf(uint8_t alignSelf, uint8_t alignItems)
{
    if (alignSelf != 0)
        return alignSelf;
    switch (alignItems) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        case 3: return 4;
        case 4: return 5;
        default: return 1;
    }
}

double outerMain(const FlexItem& item) { return item.marginMainStart + item.targetMain + item.marginMainEnd; }

double usedMain(std::span<FlexItem* const> line, double gap)
{
    double used = 0;
    for (const FlexItem* item : line)
        used += outerMain(*item);
    if (line.size() > 1)
        used += gap * double(line.size() - 1);
    return used;
}

struct FlexLine
{
    size_t begin = 0, end = 0;
    double crossSize = 0;
    double usedMain = 0;
    double length = 0;
    double position = 0;
};

// The width available to a row container that does not size itself: the narrowest content
// width among its ancestors, up to the first one with a pixel or percent width.
int availableWidthOf(const UIWidget& container)
{
    if (FlexLayoutCache::recording())
        FlexLayoutCache::noteAvailableWidthWalk(container);
    int result = 0;
    for (UIWidget* a = container.getParent().get(); a; a = a->getParent().get()) {
        const int c = std::max(0, a->getWidth() - a->getPaddingLeft() - a->getPaddingRight());
        if (c <= 0)
            continue;
        result = result <= 0 ? c : std::min(result, c);
        const LengthUnit unit = a->getWidthSpec().unit;
        if (unit == LengthUnit::Px || unit == LengthUnit::Percent)
            break;
    }
    return result;
}

// The CSS width or height of the widget's element; null without an element or a style for it.
const std::string* cssSizeOf(const UIWidget& w, bool width)
{
    static const std::string kWidth = "width", kHeight = "height";
    const HtmlNodePtr& node = w.getHtmlNode();
    return node ? node->findStyle(width ? kWidth : kHeight) : nullptr;
}

bool cssSizeIsAuto(const UIWidget& w, bool width)
{
    const std::string* v = cssSizeOf(w, width);
    return !v || v->empty() || *v == "auto";
}

// Whether the CSS width or height of the widget's element is "fit-content": such a box is as
// large as its content on that axis, and a line does not stretch it.
bool cssSizeIsFitContent(const UIWidget& w, bool width)
{
    const std::string* v = cssSizeOf(w, width);
    return v && *v == "fit-content";
}

void updateAbsoluteChildren(const UIWidget& container)
{
    for (const UIWidgetPtr& child : container.getChildren())
        if (child && child->getPositionType() == PositionType::Absolute)
            child->updateSize();
}

void layoutFlexContainer(UIWidget& container);

// An item of a document about to be moved to (x, y) by its container carries what it holds
// along: its boxes and texts are placed by the flow from their anchors, which a load sets only
// after the first layouts, so they stayed where they were while the layout moved the item
// about, and each layout of a level met them at other places relative to it (a state met
// once, for every place a level above had put it). The anchors, once set, place them as
// before.
void carryContent(UIWidget& item, int x, int y)
{
    if (item.getHtmlNode() && item.hasChildren() && (x != item.getX() || y != item.getY()))
        item.carryDescendants(Point(x - item.getX(), y - item.getY()), FlexLayoutScope::depth());
}

struct RowBasis
{
    UIWidgetWeakPtr widget;
    int64_t basis = 0;
};

struct RowBases
{
    uint64_t run = 0;
    uint64_t scripts = 0;
    absl::flat_hash_map<const UIWidget*, RowBasis> items;
};

// The bases held in the run of the update pump running (none outside a run). A script that
// ran may have changed what they measured: they are forgotten then.
RowBases* rowBases()
{
    thread_local RowBases bases;
    const uint64_t run = UIWidget::getHtmlPumpRun();
    if (run == 0)
        return nullptr;
    const uint64_t scripts = g_lua.protectedCallCount();
    if (bases.run != run || bases.scripts != scripts) {
        bases.run = run;
        bases.scripts = scripts;
        bases.items.clear();
    }
    return &bases;
}

} // namespace

int64_t flexRowBasisOf(const UIWidget& item)
{
    RowBases* bases = rowBases();
    if (!bases)
        return 0;
    const auto it = bases->items.find(&item);
    if (it == bases->items.end() || it->second.widget.lock().get() != &item)
        return 0;
    return it->second.basis;
}

void forgetFlexRowBasis(const UIWidget& item)
{
    if (RowBases* bases = rowBases())
        bases->items.erase(&item);
}

void rememberFlexRowBasis(UIWidget& item, int64_t basis)
{
    if (RowBases* bases = rowBases())
        bases->items[&item] = {item.self(), basis};
    if (FlexLayoutCache::recording())
        FlexLayoutCache::noteRowBasis(item, basis);
}

int32_t flexNearest(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::round(x); // half away from zero
    if (r >= FlexLimits::kMaxPixel)
        return FlexLimits::kMaxPixel;
    if (r <= -FlexLimits::kMaxPixel)
        return -FlexLimits::kMaxPixel;
    return int32_t(r);
}

// ---------------------------------------------------------------------------------------------
// nesting context and pending resets

FlexLayoutScope::FlexLayoutScope(UIWidget& container) : m_container(container)
{
    m_container.setFlexLayoutRunning(true);
    FlexLayoutContext& ctx = context();
    ++ctx.depth;
    ++ctx.started;
    if (ctx.depth <= FlexLimits::kMaxNesting)
        ctx.levels[size_t(ctx.depth)].container = &m_container;
}

FlexLayoutScope::~FlexLayoutScope()
{
    flushSubtreeResets();
    m_container.setFlexLayoutRunning(false);
    --context().depth;
}

int FlexLayoutScope::depth() { return context().depth; }

uint64_t FlexLayoutScope::started() { return context().started; }

void markSubtreeForReset(const UIWidgetPtr& widget)
{
    FlexLayoutContext& ctx = context();
    if (!widget || widget->isDestroyed() || ctx.depth <= 0 || ctx.depth > FlexLimits::kMaxNesting)
        return;
    ResetLevel& level = ctx.levels[size_t(ctx.depth)];
    // What is recorded lies below the container of this depth: no higher is looked.
    if (!level.set.empty())
        for (const UIWidget* p = widget.get(); p && p != level.container; p = p->getParent().get())
            if (level.set.contains(p))
                return;
    // Recorded widgets below this one are covered by it from now on.
    if (!level.set.empty())
        for (UIWidgetPtr& slot : level.list)
            if (slot &&
                (slot->isDestroyed() || (widget->hasChildren() && hasAncestor(*slot, widget.get(), level.container)))) {
                level.set.erase(slot.get());
                slot.reset();
            }
    level.list.push_back(widget);
    level.set.insert(widget.get());
}

void flushSubtreeResets()
{
    FlexLayoutContext& ctx = context();
    if (ctx.depth <= 0 || ctx.depth > FlexLimits::kMaxNesting)
        return;
    ResetLevel& level = ctx.levels[size_t(ctx.depth)];
    // resetContextSizes touches no flex state, so the list does not change under the loop.
    for (const UIWidgetPtr& slot : level.list)
        if (slot && level.set.erase(slot.get()) && !slot->isDestroyed())
            resetContextSizes(slot);
    level.list.clear();
    level.set.clear();
}

void resetContextSizes(const UIWidgetPtr& widget)
{
    if (!widget)
        return;
    // An explicit stack: a deep document must not exhaust the call stack.
    std::vector<UIWidget*>& stack = context().walk;
    const size_t base = stack.size();
    const bool tracking = FlexLayoutCache::tracking();
    stack.push_back(widget.get());
    while (stack.size() > base) {
        UIWidget* w = stack.back();
        stack.pop_back();
        if (tracking)
            FlexLayoutCache::noteResetReaches(*w);
        for (const UIWidgetPtr& child : w->getChildren()) {
            if (!child || child->isDestroyed() || child->getDisplay() == DisplayType::None)
                continue;
            // Read first: a size already pending from no generation is not written (nor marked).
            const auto resets = [](const LengthSpec& s) {
                return (isContentUnit(s.unit) || s.unit == LengthUnit::Percent) && (!s.pending || s.stamp != 0);
            };
            const UIWidget& c = *child;
            if (resets(c.getWidthSpec()))
                markPending(child->getWidthSpec());
            if (resets(c.getHeightSpec()))
                markPending(child->getHeightSpec());
            if (child->hasChildren())
                stack.push_back(child.get());
        }
    }
    if (tracking)
        FlexLayoutCache::endSubtreeReset();
}

// ---------------------------------------------------------------------------------------------
// flexible lengths

namespace {

// Passes over the unfrozen items of a line: each takes its share (its weight over the total
// weight of the unfrozen items) of `amount`, and `take` freezes an item that reaches its limit
// and returns what it really took. Another pass follows only when an item froze and more
// than 0.1 is left. Returns what is left.
template<typename Weight, typename Take>
double distributeOverLine(std::span<FlexItem* const> line, double amount, Weight&& weight, Take&& take)
{
    for (FlexItem* item : line)
        item->frozen = false;
    if (amount <= 0.1)
        return amount;
    while (true) {
        double sum = 0;
        for (const FlexItem* item : line)
            if (!item->frozen)
                sum += weight(*item);
        if (sum <= 0 || line.empty())
            break;
        const double ratio = amount / sum;
        bool froze = false;
        for (FlexItem* item : line) {
            if (item->frozen)
                continue;
            amount -= take(*item, weight(*item) * ratio);
            froze = froze || item->frozen;
            if (amount <= 0.1)
                break;
        }
        if (!froze || amount <= 0.1)
            break;
    }
    return amount;
}

} // namespace

void growItems(std::span<FlexItem* const> line, double& freeSpace)
{
    freeSpace = distributeOverLine(
        line, freeSpace, [](const FlexItem& item) { return item.grow; },
        [](FlexItem& item, double add) {
            const bool limited = item.maxMain > 0 && item.maxMain < kUnlimited;
            if (limited && item.targetMain + add > item.maxMain) {
                add = item.maxMain - item.targetMain;
                item.targetMain = item.maxMain;
                item.frozen = true;
            } else
                item.targetMain += add;
            return add;
        });
    if (freeSpace < 0)
        freeSpace = 0;
}

// The minimum is the item's own minimum size only: without one an item shrinks to 0.
void shrinkItems(std::span<FlexItem* const> line, double& freeSpace)
{
    const double excess = distributeOverLine(
        line, -freeSpace, [](const FlexItem& item) { return item.shrink * item.baseSize; },
        [](FlexItem& item, double cut) {
            if (item.targetMain - cut < item.minMain) {
                cut = item.targetMain - item.minMain;
                item.targetMain = item.minMain;
                item.frozen = true;
            } else
                item.targetMain -= cut;
            return cut;
        });
    freeSpace = std::fabs(excess) < 0.1 ? 0.0 : -excess;
}

void resolveFlexibleLengths(std::span<FlexItem* const> line, int autoMargins, double& freeSpace)
{
    if (autoMargins > 0 && freeSpace > 0) {
        const double share = freeSpace / autoMargins;
        for (FlexItem* item : line) {
            if (item->autoMarginMainStart)
                item->marginMainStart = share;
            if (item->autoMarginMainEnd)
                item->marginMainEnd = share;
        }
        freeSpace = 0;
    }
    if (freeSpace > 0)
        growItems(line, freeSpace);
    else if (freeSpace < 0)
        shrinkItems(line, freeSpace);
}

// The gap lies only between items: space-around puts half a share before the first item,
// space-evenly a whole share, and the end keeps the same amount.
void flexDistribute(int justify, double freeSpace, size_t count, double gap, double& offset, double& spacing)
{
    const double p = std::max(0.0, freeSpace);
    const double n = double(count);
    spacing = gap;
    offset = 0;
    switch (justify) {
        case 1: offset = freeSpace; break;
        case 2: offset = freeSpace * 0.5; break;
        case 3:
            if (count > 1)
                spacing = p / (n - 1) + gap;
            break;
        case 4:
            if (count > 0) {
                spacing = p / n + gap;
                offset = p / n * 0.5;
            }
            break;
        case 5:
            spacing = p / (n + 1) + gap;
            offset = p / (n + 1);
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// the layout

int flexNestingLevel(const UIWidget& widget) { return widget.getFlexNestingLevel(); }

int UIWidget::getFlexNestingLevel() const
{
    // Every layout asks, and a walk to the root for each made a deep page cost its depth again:
    // the count is kept per widget, from the nearest ancestor that holds one, until the tree
    // changes.
    if (m_flexLevelEpoch == s_treeEpoch)
        return m_flexLevel;
    thread_local std::vector<const UIWidget*> path;
    path.clear();
    const UIWidget* a = this;
    for (; a && a->m_flexLevelEpoch != s_treeEpoch; a = a->m_parent.get())
        path.push_back(a);
    int level = a ? a->m_flexLevel : 0;
    const UIWidget* above = a;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (above && above->m_htmlNode && isFlexDisplay(above->m_display))
            ++level;
        else if (!above)
            level = 0;
        (*it)->m_flexLevel = level;
        (*it)->m_flexLevelEpoch = s_treeEpoch;
        above = *it;
    }
    return m_flexLevel;
}

void LayoutFlex(const UIWidgetPtr& container)
{
    if (!container || container->isFlexLayoutRunning())
        return;
    // The levels of the document are bands of kMaxNesting: inside another layout, a container
    // of another band than the outermost layout's is refused and keeps the rectangles below it
    // (a measurement reaches into a band without laying out the container at its top); its own
    // size update lays it out from the top. What a layout refuses below it is so a matter of
    // the tree, not of the depth the call was made at, and its result (cached) holds at any
    // depth: with the refusals decided by the depth of the calls, a result that met the limit
    // served only at the depth it was recorded at, and the work past the limit grew
    // exponentially again. The layouts of one band nest fewer than kMaxNesting deep, so the
    // depth limit below holds only for layouts that nest otherwise.
    const int band = flexNestingLevel(*container) / FlexLimits::kMaxNesting;
    if (context().depth > 0 && band != context().band) {
        g_logger.warning("LayoutFlex: maximum nesting depth ({}) exceeded, skipping layout", FlexLimits::kMaxNesting);
        return;
    }
    struct BandScope
    {
        int outer;
        ~BandScope() { context().band = outer; }
    } const bandScope{std::exchange(context().band, band)};
    if (context().depth >= FlexLimits::kMaxNesting) {
        g_logger.warning("LayoutFlex: maximum nesting depth ({}) exceeded, skipping layout", FlexLimits::kMaxNesting);
        if (FlexLayoutCache::recording())
            FlexLayoutCache::noteLimitReached();
        return;
    }
    if (FlexLayoutCache::recording())
        FlexLayoutCache::noteDepths();
    const FlexLayoutCache::Pass pass;
    FlexLayoutCache::Call call(*container);
    if (call.replayed())
        return;
    {
        FlexLayoutScope scope(*container);
        layoutFlexContainer(*container);
    }
    call.finish();
}

bool isFlexBandTop(const UIWidget& widget)
{
    if (!widget.getHtmlNode() || !isFlexDisplay(widget.getDisplay()))
        return false;
    const int level = flexNestingLevel(widget);
    return level > 0 && level % FlexLimits::kMaxNesting == 0;
}

bool isPlacedByFlexLayout(const UIWidget& widget)
{
    const UIWidgetPtr& parent = widget.getParent();
    return parent && parent->getHtmlNode() && isFlexDisplay(parent->getDisplay()) &&
           widget.getPositionType() != PositionType::Absolute;
}

uint8_t flexContentSizing(const UIWidget& container)
{
    const UIWidget& c = container;
    const bool row = c.getFlexDirection() < 2;
    const UIWidgetPtr& parent = c.getParent();
    const bool isFlexItem = parent && c.getPositionType() != PositionType::Absolute &&
                            isFlexDisplay(parent->getDisplay());
    const bool parentIsColumn = parent && parent->getFlexDirection() >= 2;
    // A size the parent's layout gave the container in this run stays: its content decides
    // it again only when the parent lays it out again (a main size of 0 excepted, which the
    // container's content may still open).
    const bool given = isFlexItem && c.hasFlexGivenSize();
    const LengthUnit mainUnit = row ? c.getWidthSpec().unit : c.getHeightSpec().unit;
    const LengthUnit crossUnit = row ? c.getHeightSpec().unit : c.getWidthSpec().unit;
    const bool inlineFlex = c.getDisplay() == DisplayType::InlineFlex;

    bool main = mainUnit == LengthUnit::FitContent || (mainUnit == LengthUnit::Auto && (!row || inlineFlex));
    if (isFlexItem && (row ? c.getWidth() : c.getHeight()) > 0 && parentIsColumn == !row)
        main = false;
    // A row container that is not sized by its content takes the width its ancestors leave.
    if (row && c.getDisplay() == DisplayType::Flex && !isFlexItem && cssSizeIsAuto(c, true))
        main = false;
    bool cross = crossUnit == LengthUnit::FitContent || (crossUnit == LengthUnit::Auto && (row || inlineFlex));
    if (isFlexItem && (row ? c.getHeight() : c.getWidth()) > 0)
        cross = false;
    if (given && (row ? c.getWidth() : c.getHeight()) > 0)
        main = false;
    if (given)
        cross = false;
    return uint8_t(main) | uint8_t(cross) << 1;
}

namespace {

void layoutFlexContainer(UIWidget& container)
{
    const FlexStyle style = container.getFlexStyle();
    const Axis axis{style.direction < 2};
    const Axis cross{!axis.row};
    const bool reverse = style.direction == 1 || style.direction == 3;
    const double mainGap = axis.row ? style.columnGap : style.rowGap;
    const double crossGap = axis.row ? style.rowGap : style.columnGap;

    const UIWidgetPtr parent = container.getParent();
    const bool isFlexItem = parent && style.position != PositionType::Absolute && isFlexDisplay(parent->getDisplay());

    const double mainPads = axis.padStart(container) + axis.padEnd(container);
    const double crossPads = axis.crossPadStart(container) + axis.crossPadEnd(container);
    double innerMain = std::max(0.0, axis.size(container) - mainPads);
    double innerCross = std::max(0.0, axis.crossSize(container) - crossPads);
    const int containerMinMain = axis.minimum(container), containerMaxMain = axis.maximum(container);
    const int containerMinCross = axis.crossMinimum(container), containerMaxCross = axis.crossMaximum(container);
    const double minInnerMain = containerMinMain > 0 ? std::max(0.0, containerMinMain - mainPads) : 0.0;
    const double maxInnerMain = containerMaxMain > 0 ? std::max(0.0, containerMaxMain - mainPads) : kUnlimited;

    // Whether the content sizes the container, decided from its units (read once: the cache
    // of the layout checks the same decision before it reuses a result).
    const uint8_t sizing = flexContentSizing(container);
    if (FlexLayoutCache::recording())
        FlexLayoutCache::noteContentSizing(container, sizing);
    const bool mainContentSized = (sizing & 1) != 0;

    // A row container that is not sized by its content takes the width its ancestors leave.
    if (axis.row) {
        int available = -1;
        const auto fallback = [&] {
            if (available < 0)
                available = availableWidthOf(container);
            double w = std::max(0.0, available - (std::max(0, container.getMarginLeft()) +
                                                  double(std::max(0, container.getMarginRight()))));
            return std::max(0.0, w - mainPads);
        };
        if (style.display == DisplayType::Flex && !isFlexItem && cssSizeIsAuto(container, true)) {
            if (const double w = fallback(); w > 0)
                innerMain = w;
        }
        if (style.wrap != 0 && innerMain <= 0)
            if (const double w = fallback(); w > 0)
                innerMain = w;
    }

    // Items.
    const UIWidgetList& children = container.getChildren();
    std::vector<FlexItem> items;
    items.reserve(children.size());
    uint32_t domIndex = 0;
    for (const UIWidgetPtr& childPtr : children) {
        if (!childPtr || childPtr->getDisplay() == DisplayType::None ||
            childPtr->getPositionType() == PositionType::Absolute)
            continue;
        UIWidget& child = *childPtr;
        // A row measures an item that is a flex container at its content size once a run: each
        // layout of the row measured it again from the widths its last layouts left below it,
        // and each measurement laid the levels below out again, a new width for every call.
        const uint8_t basisUnit = axis.row ? child.getFlexStyle().basisUnit : kBasisLength;
        const bool rowBasis = axis.row && isFlexDisplay(child.getDisplay()) && child.hasChildren() &&
                              (basisUnit == kBasisAuto || basisUnit == kBasisContent) &&
                              isContentUnit(axis.readSpec(child).unit);
        const int64_t heldBasis = rowBasis ? flexRowBasisOf(child) : 0;
        if (rowBasis && FlexLayoutCache::recording())
            FlexLayoutCache::noteRowBasisRead(child);
        bool remembered = false;
        if (heldBasis != 0) {
            const int64_t b = heldBasis - 1;
            remembered = child.setRect(Rect(child.getX(), child.getY(), int(b >> 32), int(b & 0xffffffff)));
        }
        if (heldBasis == 0)
            child.updateSize();
        const FlexStyle& cs = child.getFlexStyle();
        const uint8_t align = alignOf(cs.alignSelf, style.alignItems);

        // A stretching item of a column is measured at the column's width, and that width
        // stays in force until its height has been measured below: with its auto width back,
        // the height measurement sized it at its content width and took the height of that.
        std::optional<SpecRestore> stretchedWidth;
        if (!axis.row && style.wrap == 0 && innerCross > 0 && isContentUnit(std::as_const(child).getWidthSpec().unit) &&
            align == kAlignStretch && !cssSizeIsFitContent(child, true)) {
            stretchedWidth.emplace(child, child.getWidthSpec());
            const int w =
                std::max(0, flexNearest(std::max(0.0, innerCross - child.getMarginLeft() - child.getMarginRight())));
            child.setRect(Rect(child.getX(), child.getY(), w, child.getHeight()));
            setPixels(child.getWidthSpec(), w);
            if (isContentUnit(std::as_const(child).getHeightSpec().unit))
                markPending(child.getHeightSpec());
            markSubtreeForReset(childPtr);
            flushSubtreeResets();
            child.updateSize();
        }
        if (!axis.row && style.wrap != 0 && isContentUnit(std::as_const(child).getWidthSpec().unit)) {
            LengthSpec& ws = child.getWidthSpec();
            UnitRestore keep(child, ws);
            markPending(ws);
            ws.unit = LengthUnit::FitContent;
            child.updateSize();
        }
        if (heldBasis == 0 && (cs.basisUnit == kBasisAuto || cs.basisUnit == kBasisContent) &&
            isContentUnit(axis.readSpec(child).unit)) {
            // Measured at its content size.
            LengthSpec& ms = axis.spec(child);
            {
                UnitRestore keep(child, ms);
                markPending(ms);
                ms.unit = LengthUnit::FitContent;
                child.updateSize();
            }
            if (rowBasis && !child.isDestroyed())
                rememberFlexRowBasis(
                    child,
                    (int64_t(std::max(0, child.getWidth())) << 32 | int64_t(std::max(0, child.getHeight()))) + 1);
        }
        stretchedWidth.reset(); // the item's sizes below are read with its own width spec

        FlexItem& item = items.emplace_back();
        item.widget = &child;
        item.remembered = remembered;
        item.domIndex = domIndex++;
        item.order = cs.order;
        item.grow = std::max(0.0f, cs.grow);
        item.shrink = std::max(0.0f, cs.shrink);
        item.basisUnit = cs.basisUnit;
        item.basis = cs.basis;
        item.alignSelf = cs.alignSelf;
        item.specMain = specifiedSize(axis.readSpec(child), innerMain, axis.size(child));
        item.specCross = specifiedSize(axis.readCrossSpec(child), innerCross, axis.crossSize(child));
        // A text of the container's own, with no element of its own around it, has no CSS
        // size (its sizes are the untouched defaults): its words size it, along a row their
        // unwrapped width, along a column the height they took at the width they were given.
        const bool ownText = child.inheritsHtmlText() && axis.readSpec(child).resolved < 0 &&
                             isPixelUnit(axis.readSpec(child).unit);
        if (ownText) {
            item.specMain = axis.row ? std::max(0, child.getHtmlTextSize().width()) : child.getHeight();
            item.specCross = axis.crossSize(child);
        }
        if (cs.basisUnit == kBasisLength)
            item.baseSize = cs.basis;
        else if (cs.basisUnit == kBasisPercent)
            item.baseSize = innerMain > 0 ? cs.basis * innerMain / 100.0 : 0.0;
        else
            item.baseSize = item.specMain;
        item.minMain = minimumOf(axis.minimum(child));
        item.maxMain = maximumOf(axis.maximum(child));
        item.targetMain = clampSize(item.baseSize, item.minMain, item.maxMain);
        // A child without element counts by its unit only.
        item.crossAuto = ownText || isContentUnit(axis.readCrossSpec(child).unit) ||
                         (child.getHtmlNode() && cssSizeIsAuto(child, !axis.row));
        item.crossStretch = item.crossAuto && !cssSizeIsFitContent(child, !axis.row);
        item.crossPercentOfContent = (sizing & 2) != 0 && axis.readCrossSpec(child).unit == LengthUnit::Percent;
        item.minCross = minimumOf(axis.crossMinimum(child));
        item.maxCross = maximumOf(axis.crossMaximum(child));
        item.crossSize = clampSize(item.specCross, item.minCross, item.maxCross);
        if (axis.row) {
            item.marginMainStart = child.getMarginLeft();
            item.marginMainEnd = child.getMarginRight();
            item.marginCrossStart = child.getMarginTop();
            item.marginCrossEnd = child.getMarginBottom();
            item.autoMarginMainStart = cs.autoMarginLeft;
            item.autoMarginMainEnd = cs.autoMarginRight;
        } else {
            item.marginMainStart = child.getMarginTop();
            item.marginMainEnd = child.getMarginBottom();
            item.marginCrossStart = child.getMarginLeft();
            item.marginCrossEnd = child.getMarginRight();
            item.autoMarginMainStart = cs.autoMarginTop;
            item.autoMarginMainEnd = cs.autoMarginBottom;
        }
        if (reverse) {
            std::swap(item.marginMainStart, item.marginMainEnd);
            std::swap(item.autoMarginMainStart, item.autoMarginMainEnd);
        }
    }

    if (items.empty()) {
        updateAbsoluteChildren(container);
        return;
    }

    const auto byOrder = [](const FlexItem& a, const FlexItem& b) { return a.order < b.order; };
    if (!std::is_sorted(items.begin(), items.end(), byOrder))
        std::stable_sort(items.begin(), items.end(), byOrder); // ties keep the document order

    std::vector<FlexItem*> order(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        order[i] = &items[i];
    const auto lineItems = [&](const FlexLine& line) {
        return std::span<FlexItem* const>(order.data() + line.begin, line.end - line.begin);
    };

    // Lines.
    std::vector<FlexLine> lines;
    lines.push_back({});
    double running = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const double outer = outerMain(items[i]);
        FlexLine& current = lines.back();
        if (style.wrap != 0 && current.end > current.begin && innerMain > 0) {
            running += mainGap;
            if (running + outer - 0.5 > innerMain) {
                lines.push_back({i, i});
                running = 0;
            }
        }
        lines.back().end = i + 1;
        running += outer;
    }

    // A percentage of a cross size the lines decide counts as the size the container came
    // with (its content measured it): the percentage of it shrank the container at every
    // layout, and the measurement widened it again.
    const double startCross = innerCross;
    const auto measureLines = [&] {
        double total = 0;
        for (size_t l = 0; l < lines.size(); ++l) {
            double c = 0;
            for (const FlexItem* item : lineItems(lines[l])) {
                c = std::max(c, item->crossSize + item->marginCrossStart + item->marginCrossEnd);
                if (item->crossPercentOfContent)
                    c = std::max(c, startCross);
            }
            lines[l].crossSize = c;
            total += c + (l > 0 ? crossGap : 0.0);
        }
        return total;
    };
    double totalCross = measureLines();

    const bool crossContentSized = (sizing & 2) != 0;
    // The inner cross size of a container sized by its lines, within its own limits.
    const auto contentCross = [&](double total) {
        double v = total;
        if (containerMinCross > 0)
            v = std::max(v, std::max(0.0, containerMinCross - crossPads));
        if (containerMaxCross > 0)
            v = std::min(v, std::max(0.0, containerMaxCross - crossPads));
        return std::max(0.0, v);
    };
    if (crossContentSized)
        innerCross = contentCross(totalCross);
    else if (lines.size() == 1)
        lines[0].crossSize = std::max(0.0, innerCross);

    // Main sizes and positions, line by line.
    for (FlexLine& line : lines) {
        const std::span<FlexItem* const> li = lineItems(line);
        int autoMargins = 0;
        for (const FlexItem* item : li)
            autoMargins += int(item->autoMarginMainStart) + int(item->autoMarginMainEnd);
        double used = usedMain(li, mainGap);
        double length, freeSpace;
        if (mainContentSized) {
            for (FlexItem* item : li)
                if (item->specMain > item->targetMain)
                    item->targetMain = clampSize(item->specMain, item->minMain, item->maxMain);
            used = usedMain(li, mainGap);
            length = std::min(maxInnerMain, std::max(minInnerMain, used));
            freeSpace = length - used;
        } else {
            length = innerMain;
            freeSpace = innerMain - used;
        }
        resolveFlexibleLengths(li, autoMargins, freeSpace);
        line.usedMain = usedMain(li, mainGap);
        line.length = length;
        double offset, spacing;
        flexDistribute(style.justifyContent, length - line.usedMain, li.size(), mainGap, offset, spacing);
        if (!reverse) {
            double pos = offset;
            for (FlexItem* item : li) {
                pos += item->marginMainStart;
                item->mainPos = pos;
                pos += item->targetMain + item->marginMainEnd + spacing;
            }
        } else {
            double pos = length - offset;
            for (FlexItem* item : li) {
                pos -= item->marginMainStart + item->targetMain;
                item->mainPos = pos;
                pos -= item->marginMainEnd + spacing;
            }
        }
    }
    if (mainContentSized) {
        innerMain = 0;
        for (const FlexLine& line : lines)
            innerMain = std::max(innerMain, line.usedMain);
    }

    // Rows: the heights follow the widths just found.
    if (axis.row) {
        for (FlexItem& item : items) {
            item.widthChanged = false;
            if (!item.crossAuto)
                continue;
            const int w = std::max(0, flexNearest(item.targetMain));
            if (item.widget->getWidth() != w || item.remembered) {
                // At its place on the line already: laid out where it was, the item's boxes lay
                // where its last layout had left them relative to it, and each call of the row
                // laid the levels below out from another state.
                const int x =
                    flexNearest(double(container.getX()) + container.getPaddingLeft() + flexNearest(item.mainPos));
                carryContent(*item.widget, x, item.widget->getY());
                item.widget->setRect(Rect(x, item.widget->getY(), w, item.widget->getHeight()));
                item.widthChanged = true;
                markSubtreeForReset(item.widget->self());
            }
        }
        flushSubtreeResets();
        for (FlexItem& item : items) {
            if (!item.crossAuto || !(item.widthChanged || item.widget->getHeight() <= 0))
                continue;
            UIWidget& child = *item.widget;
            if (isFlexDisplay(child.getDisplay())) {
                LengthSpec& ws = child.getWidthSpec();
                const bool pending = ws.pending;
                ws.pending = false;
                LayoutFlex(child.self());
                child.noteFlexKeyChange();
                ws.pending = pending;
            } else {
                child.updateText();
                for (const UIWidgetPtr& grandchild : child.getChildren())
                    if (grandchild)
                        grandchild->updateSize();
            }
        }
        for (FlexItem& item : items)
            if (item.crossAuto)
                item.crossSize = clampSize(item.widget->getHeight(), item.minCross, item.maxCross);
    }

    totalCross = measureLines();
    // A container sized by its lines takes their heights as just measured: the size found
    // before the re-measurement would hand the difference to the lines as free space (or take
    // it from them) below.
    if (crossContentSized)
        innerCross = contentCross(totalCross);
    else if (lines.size() == 1)
        lines[0].crossSize = std::max(0.0, innerCross);
    totalCross = 0;
    for (size_t l = 0; l < lines.size(); ++l)
        totalCross += lines[l].crossSize + (l > 0 ? crossGap : 0.0);

    // Lines on the cross axis.
    const double freeCross = innerCross - totalCross;
    double lineOffset = 0, lineSpacing = crossGap;
    if (style.alignContent == 0) {
        if (freeCross > 0)
            for (FlexLine& line : lines)
                line.crossSize += freeCross / double(lines.size());
    } else
        flexDistribute(style.alignContent - 1, freeCross, lines.size(), crossGap, lineOffset, lineSpacing);
    {
        double pos = lineOffset;
        const bool wrapReverse = style.wrap == 2;
        for (size_t k = 0; k < lines.size(); ++k) {
            FlexLine& line = lines[wrapReverse ? lines.size() - 1 - k : k];
            line.position = pos;
            pos += line.crossSize + lineSpacing;
        }
    }

    // Items on the cross axis, then their rectangles.
    for (const FlexLine& line : lines)
        for (FlexItem* item : lineItems(line)) {
            const uint8_t a = alignOf(item->alignSelf, style.alignItems);
            const double avail = std::max(0.0, line.crossSize - item->marginCrossStart - item->marginCrossEnd);
            if (a == kAlignStretch && item->crossStretch)
                item->crossSize = clampSize(avail, item->minCross, item->maxCross);
            else
                item->crossSize = std::min(avail, clampSize(item->crossSize, item->minCross, item->maxCross));
            if (a == kAlignEnd)
                item->crossPos = line.position + line.crossSize - item->marginCrossEnd - item->crossSize;
            else if (a == kAlignCenter)
                item->crossPos = line.position +
                                 (line.crossSize - item->crossSize - item->marginCrossStart - item->marginCrossEnd) *
                                     0.5 +
                                 item->marginCrossStart;
            else
                item->crossPos = line.position + item->marginCrossStart;
        }

    const Rect& box = container.getRect();
    const double originX = double(box.x1) + container.getPaddingLeft();
    const double originY = double(box.y1) + container.getPaddingTop();
    for (FlexItem* item : order) {
        UIWidget& child = *item->widget;
        const double x = axis.row ? item->mainPos : item->crossPos;
        const double y = axis.row ? item->crossPos : item->mainPos;
        const double boxWidth = axis.row ? item->targetMain : item->crossSize;
        const double boxHeight = axis.row ? item->crossSize : item->targetMain;
        const int left = flexNearest(originX + flexNearest(x));
        const int top = flexNearest(originY + flexNearest(y));
        const int width = std::max(0, flexNearest(boxWidth));
        const int height = std::max(0, flexNearest(boxHeight));
        // An item of a document moved carries its subtree along, as a box carries its content:
        // the widgets below it that no flex layout places (the text of a label, the lines of a
        // block) are placed by the flow placement only after the run, so every move of a level
        // left them further from it, and the layouts of the levels below, which the cache keys
        // by the rectangles relative to their container, never met a state they had been laid
        // out from (a column of n levels laid each level out once for every level above it).
        // Other widgets follow their anchors, updated as the item's rectangle is set.
        carryContent(child, left, top);
        // An item that took its held content size and was not laid out again for its height is
        // laid out at its rectangle below, moved or not: what it holds was laid out at another.
        item->geometryChanged = child.setRect(Rect(left, top, width, height)) ||
                                (item->remembered && !item->widthChanged);
        child.noteFlexGivenSize();
    }

    // The container's own size, when its content decides it.
    bool resized = false;
    const auto applySize = [&](bool mainAxis, double inner, double pads, int minimum, int maximum) {
        int v = std::max(0, flexNearest(pads + inner));
        if (minimum >= 0)
            v = std::max(v, minimum);
        if (maximum > 0)
            v = std::min(v, maximum);
        const Axis& a = mainAxis ? axis : cross;
        if (v != a.size(container)) {
            container.setRect(a.resized(container, v));
            resized = true;
        }
    };
    if (mainContentSized)
        applySize(true, innerMain, mainPads, containerMinMain, containerMaxMain);
    if (crossContentSized)
        applySize(false, totalCross, crossPads, containerMinCross, containerMaxCross);
    if (resized && style.position != PositionType::Absolute && parent) {
        FlexLayoutCache::markContentSizesPending(*parent);
        parent->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    }

    // Nested containers and subtrees whose box changed.
    for (const FlexItem& item : items)
        if (item.geometryChanged && item.widget->hasChildren())
            markSubtreeForReset(item.widget->self());
    flushSubtreeResets();
    for (const FlexItem& item : items) {
        if (!item.geometryChanged || !item.widget->hasChildren())
            continue;
        UIWidget& child = *item.widget;
        if (isFlexDisplay(child.getDisplay())) {
            SpecRestore keepWidth(child, child.getWidthSpec());
            SpecRestore keepHeight(child, child.getHeightSpec());
            setPixels(child.getWidthSpec(), std::max(0, child.getWidth()));
            setPixels(child.getHeightSpec(), std::max(0, child.getHeight()));
            LayoutFlex(child.self());
        } else
            for (const UIWidgetPtr& grandchild : child.getChildren())
                if (grandchild)
                    grandchild->updateSize();
    }

    updateAbsoluteChildren(container);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// widget side

const FlexStyle& UIWidget::getFlexStyle()
{
    FlexStyle& s = m_flexStyle;
    s.display = m_display;
    s.position = m_positionType;
    s.direction = m_flex.direction;
    s.wrap = m_flex.wrap;
    s.justifyContent = m_flex.justifyContent;
    s.alignItems = m_flex.alignItems;
    s.alignContent = m_flex.alignContent;
    s.rowGap = m_flex.rowGap;
    s.columnGap = m_flex.columnGap;
    s.order = m_flex.order;
    s.grow = m_flex.grow;
    s.shrink = m_flex.shrink;
    s.basisUnit = m_flex.basisUnit;
    s.basis = m_flex.basis;
    s.alignSelf = m_flex.alignSelf;
    s.width = m_widthSpec;
    s.height = m_heightSpec;
    s.minWidth = m_minSize.w;
    s.minHeight = m_minSize.h;
    s.maxWidth = m_maxSize.w;
    s.maxHeight = m_maxSize.h;
    s.autoMarginTop = m_marginAuto[0];
    s.autoMarginBottom = m_marginAuto[1];
    s.autoMarginLeft = m_marginAuto[2];
    s.autoMarginRight = m_marginAuto[3];
    return s;
}

void UIWidget::updateFlexParent()
{
    if (m_positionType != PositionType::Absolute && m_parent && isFlexDisplay(m_parent->getDisplay()))
        m_parent->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
}
