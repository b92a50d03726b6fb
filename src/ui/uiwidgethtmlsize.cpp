// Sizes of widgets built from HTML: CSS length texts, the deferred HTML update pump, the size
// update, content measurement and percentage sizes. Thread: the logic-and-draw (Lua) thread.
//
// The pump runs at the end of the dispatcher poll in which the first widget was queued. One
// run handles at most kMaxPumpPasses passes over the queue and kMaxPumpWidgets widgets; what
// is left waits for the next poll, so layout feedback that does not settle still lets every
// frame through. The size generation advances once per run: a size stamped with the current
// generation is not measured again in that run.
//
// A run comes to rest: the size a flex container's layout gives an item is the item's size for
// the rest of the run (its own size update, its measurement and its own flex layout keep it;
// only the container laying it out again decides it anew), a container laying itself out
// queues no size update of itself, and a containing block is brought up to date once a run
// for the positioned boxes it holds. A page whose layout feeds back on itself (a stretched
// item measured again at its content size, a text wrapped at the width it was given) thus
// ends its run with an empty queue, and a poll at rest lays nothing out.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/runtime/eventdispatcher.h"
#include "ui/csslength.h"
#include "ui/uiflexcache.h"
#include "ui/uiflexlayout.h"
#include "ui/uihtmltable.h"
#include "ui/uimanager.h"
#include "ui/uistylewords.h"
#include "ui/uiwidget.h"
#include "util/string.h"
#include "web/html/htmlnode.h"

namespace {

constexpr uint64_t kHtmlReasons = WidgetProp::HtmlFlowUpdate | WidgetProp::HtmlSizeUpdate;
constexpr int kMaxPumpPasses = 48;
constexpr int kMaxPumpWidgets = 2048;
constexpr int kMaxMeasureDepth = UIWidget::kMaxHtmlMeasureDepth;

int32_t s_sizeGeneration = 1;

// Widgets waiting for the deferred HTML update. Weak: a widget destroyed meanwhile drops out.
std::vector<UIWidgetWeakPtr> s_queue;
std::vector<UIWidgetWeakPtr> s_batch;
size_t s_queueCompactAt = 1024;
bool s_pumpScheduled = false;
// Advances whenever the pump takes the reasons off a widget, and when a scheduled run is lost:
// a parent's record of children queued for the flow placement (queueChildrenForFlow) holds
// while the epoch it was made in lasts.
uint64_t s_flowEpoch = 1;
uint64_t s_updateRequests = 0;
// The runs of the pump so far, and whether one is running (a run's number is then s_pumpRuns).
uint64_t s_pumpRuns = 0;
bool s_pumpRunning = false;

int s_measureDepth = 0;
uint64_t s_measureCount = 0;
int s_containingBlockDepth = 0;

std::string trimmedLowered(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string s(text);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isColumnDirection(uint8_t direction) { return direction == 2 || direction == 3; }

int sizeOf(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, kCssLengthLimit)); }

void runPump();

// Releases the pump flag when the dispatcher drops the queued run (a shutdown): the next
// change then schedules a new run instead of waiting for one that never comes.
struct PumpTicket
{
    bool ran = false;
    ~PumpTicket()
    {
        if (!ran) {
            s_pumpScheduled = false;
            ++s_flowEpoch;
        }
    }
};

void postPump(bool nextPoll)
{
    s_pumpScheduled = true;
    auto ticket = std::make_shared<PumpTicket>();
    auto run = [ticket] {
        ticket->ran = true;
        runPump();
    };
    if (nextPoll)
        g_dispatcher.addEvent(run);
    else
        g_dispatcher.deferEvent(run);
}

void runPump()
{
    // One layout pass: what the flex layout learns of its containers holds until the run ends.
    const FlexLayoutCache::Pass pass;
    // The sizes flex layouts give their items hold until the run ends (noteFlexGivenSize).
    struct RunScope
    {
        bool outer = !s_pumpRunning;
        RunScope()
        {
            if (outer) {
                ++s_pumpRuns;
                s_pumpRunning = true;
            }
        }
        ~RunScope()
        {
            if (outer)
                s_pumpRunning = false;
        }
    } runScope;
    TableLayoutAsks tables;
    int passes = 0;
    int processed = 0;
    bool stoppedEarly = false;
    while (!s_queue.empty() && passes < kMaxPumpPasses && !stoppedEarly) {
        // The batch is the whole queue; what the updates queue from here on is the next pass's.
        s_batch.swap(s_queue);
        s_queue.clear();
        for (size_t i = 0; i < s_batch.size(); ++i) {
            if (processed >= kMaxPumpWidgets) {
                s_queue.insert(s_queue.begin(), s_batch.begin() + static_cast<std::ptrdiff_t>(i), s_batch.end());
                stoppedEarly = true;
                break;
            }
            ++processed;
            const UIWidgetPtr widget = s_batch[i].lock();
            if (!widget || widget->isDestroyed())
                continue;
            const uint64_t reasons = widget->getPendingHtmlUpdate();
            widget->setProp(kHtmlReasons, false);
            ++s_flowEpoch;
            if (reasons & WidgetProp::HtmlSizeUpdate)
                widget->updateSize();
            if ((reasons & WidgetProp::HtmlFlowUpdate) && !widget->isDestroyed())
                widget->updateFlowAnchors();
        }
        s_batch.clear();
        tables.layoutAskedTables();
        ++passes;
    }
    s_sizeGeneration = s_sizeGeneration == std::numeric_limits<int32_t>::max() ? 1 : s_sizeGeneration + 1;
    if (s_queue.empty())
        s_pumpScheduled = false;
    else
        postPump(true);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CSS numbers

int32_t readCssNumber(std::string_view text) { return clampCssLength(stdext::round_number(text)); }

int32_t clampCssLength(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, -kCssLengthLimit, kCssLengthLimit));
}

int32_t roundCssPixels(double value)
{
    if (std::isnan(value))
        return 0;
    value = std::clamp(value, -double(kCssLengthLimit), double(kCssLengthLimit));
    return static_cast<int32_t>(std::round(value));
}

// ---------------------------------------------------------------------------------------------
// size texts

int32_t UIWidget::getHtmlSizeGeneration() { return s_sizeGeneration; }

int UIWidget::getHtmlMeasureDepth() { return s_measureDepth; }

int UIWidget::getHtmlContainingBlockDepth() { return s_containingBlockDepth; }

uint64_t UIWidget::getHtmlMeasureCount() { return s_measureCount; }

uint64_t UIWidget::getHtmlPumpRun() { return s_pumpRunning ? s_pumpRuns : 0; }

void UIWidget::setWidthSpec(std::string_view value) { parseSizeSpec(true, value); }

void UIWidget::setHeightSpec(std::string_view value) { parseSizeSpec(false, value); }

void UIWidget::parseSizeSpec(bool isWidth, std::string_view text)
{
    const std::string s = trimmedLowered(text);
    const LengthSpec spec = parseLengthSpec(s);
    applySizeSpec(isWidth, spec.unit, spec.value);
    if (m_htmlNode && !isDestroyed())
        m_htmlNode->styleGroups["styles"][isWidth ? "width" : "height"] = StyleEntry{s, {}, false, false};
}

void UIWidget::applySizeSpec(bool isWidth, LengthUnit unit, int32_t number)
{
    number = clampCssLength(number);
    if (m_positionType == PositionType::Absolute && unit == LengthUnit::Auto)
        unit = LengthUnit::FitContent;

    bool pending = false;
    int32_t value = number;
    int32_t resolved = -1;
    switch (unit) {
        case LengthUnit::Auto:
            if (isWidth && isAutoWidthBlock(m_display))
                pending = m_parent != nullptr;
            else {
                unit = LengthUnit::FitContent;
                pending = true;
            }
            break;
        case LengthUnit::FitContent: pending = true; break;
        case LengthUnit::Percent: pending = m_display != DisplayType::Inline; break;
        default: {
            int64_t size = number;
            if (m_htmlNode)
                size += isWidth ? int64_t(m_padding.left) + m_padding.right : int64_t(m_padding.top) + m_padding.bottom;
            value = sizeOf(size);
            resolved = std::max(0, number);
            if (isWidth)
                setWidth(value);
            else
                setHeight(value);
            break;
        }
    }

    LengthSpec& spec = isWidth ? m_widthSpec : m_heightSpec;
    const bool changed = spec.unit != unit || spec.value != value || spec.resolved != resolved;
    noteFlexKeyChange();
    spec = LengthSpec{unit, value, resolved, 0, pending};

    if (!m_htmlNode || isDestroyed())
        return;
    if (pending || (isPixelUnit(unit) && isFlexDisplay(m_display)))
        scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    // A size a script or a style sets on a box whose children the pump has sized: they were
    // sized against the old one and nothing else asks them again (a block's own size update
    // leaves its children alone).
    if (changed)
        requeueSizedSubtree();
    refreshHtmlAncestors(true);
}

void UIWidget::queueSubtreeForSizes()
{
    for (const UIWidgetPtr& child : m_children) {
        if (!child->m_htmlNode || child->isDestroyed())
            continue;
        // A size the context decides is decided anew, as when its specification was applied.
        child->noteFlexKeyChange();
        for (LengthSpec* spec : {&child->m_widthSpec, &child->m_heightSpec})
            if (spec->unit == LengthUnit::Auto || spec->unit == LengthUnit::FitContent ||
                (spec->unit == LengthUnit::Percent && child->m_display != DisplayType::Inline)) {
                spec->pending = true;
                spec->stamp = 0;
            }
        child->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
        child->scheduleHtmlUpdate(WidgetProp::HtmlFlowUpdate);
        child->queueSubtreeForSizes();
    }
}

void UIWidget::requeueSizedSubtree()
{
    if (!s_pumpRunning && std::any_of(m_children.begin(), m_children.end(),
                                      [](const UIWidgetPtr& c) { return c->m_htmlNode && c->m_htmlSizedOnce; }))
        queueSubtreeForSizes();
}

void UIWidget::reapplySizeSpec(bool isWidth)
{
    const LengthSpec& spec = isWidth ? m_widthSpec : m_heightSpec;
    // A pixel size stores the applied size (paddings included) as its value and the number
    // given as its resolved value; the untouched default has nothing to apply.
    if (isPixelUnit(spec.unit)) {
        if (spec.resolved >= 0)
            applySizeSpec(isWidth, spec.unit, spec.resolved);
        return;
    }
    applySizeSpec(isWidth, spec.unit, spec.value);
}

void UIWidget::setPositionType(PositionType type)
{
    // Whether the parent's layout gave the widget its size depends on it.
    noteFlexKeyChange();
    m_positionType = type;
    noteFlowChange();
    if (type == PositionType::Absolute) {
        reapplySizeSpec(true);
        reapplySizeSpec(false);
    }
    refreshHtmlAncestors(false);
}

void UIWidget::setInsetPixels(int side, int pixels)
{
    LengthSpec& inset = m_inset[side & 3];
    inset.unit = LengthUnit::Px;
    inset.value = clampCssLength(pixels);
    scheduleHtmlUpdate(WidgetProp::HtmlFlowUpdate);
    scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    updateLayout();
}

void UIWidget::setInsetOffset(std::string_view side, std::string_view text)
{
    static const std::string_view kSides[] = {"top", "right", "bottom", "left"};
    const LengthSpec spec = parseLengthSpec(text);
    for (int i = 0; i < 4; ++i)
        if (side == kSides[i]) {
            m_inset[i].unit = spec.unit;
            m_inset[i].value = spec.value;
        }
}

void UIWidget::setLineHeight(std::string_view text)
{
    const LengthSpec spec = parseLengthSpec(text);
    m_lineHeightSpec = LengthSpec{spec.unit, spec.value, spec.value, 0, true};
}

LengthSpec UIWidget::parseLengthSpec(std::string_view text)
{
    const std::string s = trimmedLowered(text);
    std::string_view number = s;
    LengthSpec spec;
    spec.unit = parseLengthUnit(s);
    if (isContentUnit(spec.unit))
        return spec;
    for (const std::string_view suffix : {"px", "em", "%"})
        if (number.ends_with(suffix)) {
            number.remove_suffix(suffix.size());
            break;
        }
    spec.value = readCssNumber(number);
    return spec;
}

// ---------------------------------------------------------------------------------------------
// display

void UIWidget::setDisplay(DisplayType display)
{
    if (display == m_display)
        return;
    const DisplayType old = m_display;
    // The keys hold whether a flex container lies below, and the children's given sizes
    // depend on their parent's display.
    noteFlexKeyChange(true);
    noteTreeChange();
    m_display = display;
    noteFlowChange();
    if (display == DisplayType::None)
        setVisible(false);
    else if (old == DisplayType::None)
        setVisible(true);
    scheduleHtmlUpdate(WidgetProp::HtmlFlowUpdate);
}

void UIWidget::setConditionIf(bool condition)
{
    if (condition) {
        if (m_display == DisplayType::None)
            setDisplay(m_savedDisplay);
        return;
    }
    // A second false keeps the display remembered by the first: "*if" bindings repeat it.
    if (m_display != DisplayType::None)
        m_savedDisplay = m_display;
    setDisplay(DisplayType::None);
}

// ---------------------------------------------------------------------------------------------
// the update queue and its pump

void UIWidget::scheduleHtmlUpdate(uint64_t reason)
{
    ++s_updateRequests;
    if (FlexLayoutCache::recording())
        FlexLayoutCache::noteHtmlUpdate(*this, reason);
    if (!m_htmlNode || isDestroyed() || (reason != WidgetProp::HtmlFlowUpdate && reason != WidgetProp::HtmlSizeUpdate))
        return;
    // A flex container laying itself out asks nothing of itself: what its layout sets below
    // it (an item's size, a text wrapped at the width it gave) is what the layout decided, and
    // a size update queued by it would only lay the container out again from its own result.
    if (reason == WidgetProp::HtmlSizeUpdate && m_flexLayoutRunning)
        return;
    if (getPendingHtmlUpdate() == 0) {
        // Widgets destroyed while queued leave expired entries; they are swept when the queue
        // has doubled since the last sweep, so it never grows past twice the widgets waiting.
        if (s_queue.size() >= s_queueCompactAt) {
            std::erase_if(s_queue, [](const UIWidgetWeakPtr& w) { return w.expired(); });
            s_queueCompactAt = std::max<size_t>(1024, s_queue.size() * 2);
        }
        s_queue.push_back(self());
    }
    if ((m_props & reason) != reason)
        noteFlexKeyChange();
    m_props |= reason;
    if (!s_pumpScheduled)
        postPump(false);
}

void UIWidget::processHtmlUpdates() { runPump(); }

size_t UIWidget::getHtmlUpdateQueueSize() { return s_queue.size(); }

uint64_t UIWidget::getHtmlUpdateRequests() { return s_updateRequests; }

bool UIWidget::isHtmlUpdatePumpScheduled() { return s_pumpScheduled; }

void UIWidget::noteFlexGivenSize()
{
    noteFlexKeyChange();
    m_flexGivenRun = s_pumpRunning ? s_pumpRuns : 0;
}

void UIWidget::refreshHtmlAncestors(bool scheduleSiblings)
{
    if (!m_htmlNode || !m_parent)
        return;
    reapplyFitContentAncestors(m_parent);
    if (!scheduleSiblings || m_parent == g_ui.getRootWidget())
        return;
    m_parent->queueChildrenForFlow();
}

void UIWidget::queueChildrenForFlow()
{
    // The children before m_flowQueuedChildren were queued in this epoch and wait still, so
    // queueing them again changes nothing: each size the style of a page's row sets asks this
    // of the row's parent, and walking all the rows for each of them made a load of n rows
    // take n * n steps. Children appended since are at the end; any other change of the list
    // or of a child's element starts the record over.
    const size_t count = m_children.size();
    const size_t from = m_flowQueuedEpoch == s_flowEpoch ? std::min<size_t>(m_flowQueuedChildren, count) : 0;
    // Scheduling runs no script and changes no list: the children are walked in place (a copy
    // of them was two allocations for every text set on a widget of a page).
    for (auto it = m_children.begin() + std::ptrdiff_t(from); it != m_children.end(); ++it)
        (*it)->scheduleHtmlUpdate(WidgetProp::HtmlFlowUpdate);
    m_flowQueuedChildren = uint32_t(count);
    m_flowQueuedEpoch = s_flowEpoch;
}

void UIWidget::reapplyFitContentAncestors(const UIWidgetPtr& from)
{
    UIWidgetPtr widthAncestor;
    UIWidgetPtr heightAncestor;
    for (UIWidgetPtr a = from; a && a->m_htmlNode; a = a->m_parent) {
        if (a->m_widthSpec.unit == LengthUnit::FitContent)
            widthAncestor = a;
        if (a->m_heightSpec.unit == LengthUnit::FitContent)
            heightAncestor = a;
    }
    // Each re-application walks up again from a higher widget and finds nothing above the
    // topmost fit-content ancestor, so this ends.
    if (widthAncestor)
        widthAncestor->reapplySizeSpec(true);
    if (heightAncestor)
        heightAncestor->reapplySizeSpec(false);
}

void UIWidget::invalidateFitContentHeights() { invalidateFitContentHeightsFrom(m_parent); }

void UIWidget::invalidateFitContentHeightsFrom(const UIWidgetPtr& from, bool inLayout)
{
    if (from && FlexLayoutCache::recording())
        FlexLayoutCache::noteFitContentWalk(*from);
    for (UIWidgetPtr a = from; a && a->m_htmlNode && a->m_heightSpec.unit == LengthUnit::FitContent; a = a->m_parent) {
        a->noteFlexKeyChange();
        a->m_heightSpec.pending = true;
        a->m_heightSpec.stamp = 0;
        // While a flex layout runs in the pump, what it changes below (a text wrapped at the
        // width it gave) is the layout's own result: the heights are marked for the next
        // measurement, and queuing the boxes again would lay the same layout out anew.
        if (!(s_pumpRunning && (inLayout || FlexLayoutScope::depth() > 0)))
            a->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    }
}

// ---------------------------------------------------------------------------------------------
// the size update

void UIWidget::storeSize(bool isWidth)
{
    LengthSpec& spec = isWidth ? m_widthSpec : m_heightSpec;
    noteFlexKeyChange();
    spec.resolved = isWidth ? getWidth() : getHeight();
    spec.stamp = s_sizeGeneration;
    spec.pending = false;
}

void UIWidget::setAxisSize(bool isWidth, int64_t size)
{
    if (isWidth)
        setWidth(sizeOf(size));
    else
        setHeight(sizeOf(size));
}

bool UIWidget::hasInlineSiblings() const
{
    if (!isInlineLevel(m_display) || !m_parent)
        return false;
    for (const UIWidgetPtr& s : m_parent->m_children)
        if (s.get() != this && isInlineLevel(s->m_display) && s->m_htmlLayoutParticipation &&
            s->m_positionType != PositionType::Absolute && s->m_float == FloatType::None)
            return true;
    return false;
}

bool UIWidget::inheritsHtmlText() const
{
    return m_htmlNode && (m_htmlNode->type == HtmlNodeType::Text || m_htmlNode->getStyle("inherit-text") == "true");
}

void UIWidget::updateInheritedTextSize()
{
    const UIWidgetPtr parent = m_parent;
    if (hasFlexGivenSize()) {
        updateText();
        return;
    }
    setProp(WidgetProp::TextVerticalAutoResize, true);
    int target;
    const bool inlineSiblings = hasInlineSiblings();
    if (FlexLayoutCache::recording())
        FlexLayoutCache::noteFitContentWidthRead(*parent);
    if (parent->m_widthSpec.unit == LengthUnit::FitContent) {
        setProp(WidgetProp::TextHorizontalAutoResize, true);
        target = m_htmlTextSize.w;
        if (parent->m_display == DisplayType::TableCell && parent->getWidth() > 0) {
            const int available = std::max(0, parent->getWidth() - parent->m_padding.left - parent->m_padding.right);
            if (available > 0 && available < target) {
                setProp(WidgetProp::TextHorizontalAutoResize, false);
                target = available;
            }
        }
    } else {
        setProp(WidgetProp::TextHorizontalAutoResize, false);
        target = parent->getWidth();
        if (m_htmlTextSize.w > 0 && inlineSiblings && m_htmlTextSize.w < target)
            target = m_htmlTextSize.w;
    }
    target = std::max(0, target);
    if (target != getWidth()) {
        setWidth(target);
        if (inlineSiblings) {
            const UIWidgetList siblings = parent->m_children;
            for (const UIWidgetPtr& s : siblings)
                s->scheduleHtmlUpdate(WidgetProp::HtmlFlowUpdate);
            if (parent->m_widthSpec.unit != LengthUnit::FitContent)
                invalidateFitContentHeights();
        }
    }
    updateText();
}

// The height of a flex container's children stacked (a column) or side by side (a row), with
// its gaps and paddings. A child with a CSS height in pixels counts with it and a flex
// container of content height with its own children: their current heights are what an
// earlier layout gave them, and a container once given no room squeezed its children to 0 and
// measured that again.
int64_t UIWidget::stackedFlexHeight(int depth) const
{
    const bool column = isColumnDirection(m_flex.direction);
    int64_t total = 0;
    int counted = 0;
    for (const UIWidgetPtr& c : m_children) {
        if (c->m_display == DisplayType::None || c->m_positionType == PositionType::Absolute)
            continue;
        const LengthSpec& spec = c->m_heightSpec;
        int64_t own = c->getHeight();
        if (isPixelUnit(spec.unit) && spec.resolved >= 0)
            own = spec.value;
        else if (isFlexDisplay(c->m_display) && isContentUnit(spec.unit) && c->m_htmlNode &&
                 depth < FlexLimits::kMaxNesting && !c->m_children.empty())
            own = std::max(own, c->stackedFlexHeight(depth + 1));
        const int64_t outer = std::max<int64_t>(0, own) + int64_t(c->m_margin.top) + c->m_margin.bottom;
        total = column ? total + outer : std::max(total, outer);
        ++counted;
    }
    if (column && counted >= 2 && m_flex.rowGap > 0)
        total += int64_t(counted - 1) * m_flex.rowGap;
    return std::max<int64_t>(0, total + m_padding.top + m_padding.bottom);
}

void UIWidget::updateSize()
{
    if (!m_htmlLayoutParticipation || !m_parent || isDestroyed())
        return;
    m_htmlSizedOnce = true;
    const UIWidgetPtr parent = m_parent;
    const UIWidgetPtr keep = self();

    if (inheritsHtmlText()) {
        updateInheritedTextSize();
        return;
    }

    const bool absolute = m_positionType == PositionType::Absolute;
    const bool flexItem = !absolute && isFlexDisplay(parent->m_display);
    const bool columnFlexItem = flexItem && isColumnDirection(parent->m_flex.direction);
    const bool parentLaying = parent->m_flexLayoutRunning;
    const int32_t generation = s_sizeGeneration;
    const auto contextSized = [](const LengthSpec& s, int size) { return s.pending || s.resolved < 0 || size <= 0; };

    // The size the parent's layout gave this item in this run stays.
    const bool given = flexItem && hasFlexGivenSize();
    const bool widthNeeds =
        !given &&
        ((flexItem && parentLaying && isContentUnit(m_widthSpec.unit) && contextSized(m_widthSpec, getWidth())) ||
         (m_widthSpec.pending && (m_widthSpec.unit == LengthUnit::Auto || m_widthSpec.unit == LengthUnit::Percent) &&
          m_widthSpec.stamp != generation));
    const bool heightNeeds = !given && ((columnFlexItem && parentLaying && isContentUnit(m_heightSpec.unit) &&
                                         contextSized(m_heightSpec, getHeight())) ||
                                        (m_heightSpec.pending && m_heightSpec.unit == LengthUnit::Percent &&
                                         m_heightSpec.stamp != generation));

    if (widthNeeds || heightNeeds) {
        UIWidgetPtr context = parent;
        if (absolute) {
            while (context->m_positionType == PositionType::Static && context->m_parent)
                context = context->m_parent;
            if (FlexLayoutCache::recording())
                FlexLayoutCache::noteOutsideRead(*context);
        }
        int availableWidth = -1;
        int availableHeight = -1;

        if (isFlexDisplay(context->m_display) && isContentUnit(m_widthSpec.unit)) {
            const LengthUnit unit = m_widthSpec.unit;
            noteFlexKeyChange();
            m_widthSpec.pending = true;
            m_widthSpec.stamp = 0;
            m_widthSpec.unit = LengthUnit::FitContent;
            int contentWidth = 0;
            int contentHeight = 0;
            measureContent(contentWidth, contentHeight, -1);
            int64_t outer = std::max<int64_t>(0, int64_t(m_padding.left) + m_padding.right + contentWidth);
            if (outer == 0 && !m_text.empty())
                outer = std::max<int64_t>(0, int64_t(m_htmlTextSize.w) + m_padding.left + m_padding.right);
            if (std::abs(outer - getWidth()) > 1)
                setAxisSize(true, outer);
            noteFlexKeyChange();
            m_widthSpec.unit = unit;
            storeSize(true);
        } else {
            availableWidth = context->getWidth();
            if (availableWidth >= 0 && !absolute)
                availableWidth -= context->m_padding.left + context->m_padding.right;
        }

        if (isFlexDisplay(context->m_display) && isColumnDirection(context->m_flex.direction) &&
            isContentUnit(m_heightSpec.unit)) {
            const LengthUnit unit = m_heightSpec.unit;
            noteFlexKeyChange();
            m_heightSpec.pending = true;
            m_heightSpec.stamp = 0;
            m_heightSpec.unit = LengthUnit::FitContent;
            int64_t h = 0;
            if (isFlexDisplay(m_display)) {
                if (!isColumnDirection(m_flex.direction) && m_flex.wrap != 0 && getWidth() > 0) {
                    LayoutFlex(keep);
                    h = std::max(0, getHeight());
                } else {
                    h = stackedFlexHeight(0);
                }
                if (h == 0) {
                    if (getHeight() > 0)
                        h = getHeight();
                    else if (!m_text.empty())
                        h = std::max<int64_t>(0, int64_t(m_htmlTextSize.h) + m_padding.top + m_padding.bottom);
                }
            } else {
                int contentWidth = 0;
                int contentHeight = 0;
                measureContent(contentWidth, contentHeight, -1);
                h = std::max<int64_t>(0, int64_t(m_padding.top) + m_padding.bottom + contentHeight);
                if (h == 0 && !m_text.empty())
                    h = std::max<int64_t>(0, int64_t(m_htmlTextSize.h) + m_padding.top + m_padding.bottom);
            }
            if (std::abs(h - getHeight()) > 1)
                setAxisSize(false, h);
            noteFlexKeyChange();
            m_heightSpec.unit = unit;
            storeSize(false);
        } else {
            availableHeight = context->getHeight();
            if (availableHeight >= 0 && !absolute)
                availableHeight -= context->m_padding.top + context->m_padding.bottom;
        }

        if (availableWidth >= 0 || availableHeight >= 0)
            resolvePercentSizes(availableWidth, availableHeight);
    }

    if (absolute && !isDestroyed())
        updateAbsoluteSize();

    if (isDestroyed() || (m_children.empty() && m_text.empty())) {
        if (!isDestroyed()) {
            noteFlexKeyChange();
            m_widthSpec.pending = false;
            m_heightSpec.pending = false;
        }
        return;
    }

    const bool flexContainer = isFlexDisplay(m_display);
    if (!flexContainer) {
        const auto stale = [generation](const LengthSpec& s) {
            return s.pending && s.unit == LengthUnit::FitContent && s.stamp != generation;
        };
        if (stale(m_widthSpec) || stale(m_heightSpec)) {
            int contentWidth = 0;
            int contentHeight = 0;
            measureContent(contentWidth, contentHeight, -1);
        }
        if (m_display == DisplayType::Table) {
            updateTableLayout();
            computeAndApplyTableColumns(keep);
        } else if (isTablePart(m_display)) {
            for (UIWidgetPtr a = m_parent; a; a = a->m_parent)
                if (a->m_display == DisplayType::Table) {
                    // Inside a flex layout the cache may record: the grid pass runs there and
                    // then, as a part of the call it can repeat.
                    if (FlexLayoutCache::recording()) {
                        FlexLayoutCache::noteOutsideRead(*a);
                        a->updateTableLayout();
                    } else
                        TableLayoutAsks::ask(*a);
                    break;
                }
        }
        if (m_htmlNode && !m_text.empty() && !isDestroyed())
            updateText();
        return;
    }
    LayoutFlex(keep);
    if (!isDestroyed()) {
        noteFlexKeyChange();
        m_widthSpec.pending = false;
        m_heightSpec.pending = false;
    }
}

// An absolutely positioned widget: its size from the insets of its containing block. The
// insets place the widget through the anchor rules, which add each set offset to the CSS
// margin once; the margins here stay the CSS margins, so a later update sizes the same.
void UIWidget::updateAbsoluteSize()
{
    UIWidgetPtr block = m_parent;
    while (block->m_parent && block->m_positionType != PositionType::Absolute &&
           block->m_positionType != PositionType::Relative)
        block = block->m_parent;
    if (FlexLayoutCache::recording())
        FlexLayoutCache::noteOutsideRead(*block);
    // The block is brought up to date once a run: each box it holds asking again laid the
    // block out again, and the block's layout the boxes below it, so the work multiplied with
    // every positioned box nested in another's block.
    const bool upToDate = s_pumpRunning && block->m_containingBlockRun == s_pumpRuns;
    if (!block->m_flexLayoutRunning && !upToDate && s_containingBlockDepth < kMaxMeasureDepth) {
        if (s_pumpRunning)
            block->m_containingBlockRun = s_pumpRuns;
        ++s_containingBlockDepth;
        if (FlexLayoutCache::recording())
            FlexLayoutCache::noteDepths();
        block->updateSize();
        --s_containingBlockDepth;
        if (isDestroyed())
            return;
    } else if (!block->m_flexLayoutRunning && !upToDate && FlexLayoutCache::recording()) {
        FlexLayoutCache::noteLimitReached();
    }
    const int64_t blockWidth = std::max(0, block->getWidth());
    const int64_t blockHeight = std::max(0, block->getHeight());

    // Inset offsets in pixels (0 top, 1 right, 2 bottom, 3 left).
    const auto offset = [&](int side) -> int64_t {
        const LengthSpec& inset = m_inset[side];
        if (inset.unit == LengthUnit::Px)
            return inset.value;
        if (inset.unit == LengthUnit::Percent)
            return roundCssPixels(inset.value / 100.0 * double(side == 1 || side == 3 ? blockWidth : blockHeight));
        return 0;
    };
    const auto isSet = [&](int side) { return m_inset[side].unit != LengthUnit::Auto; };

    const auto sizeAxis = [&](bool isWidth) {
        LengthSpec& spec = isWidth ? m_widthSpec : m_heightSpec;
        noteFlexKeyChange();
        const int start = isWidth ? 3 : 0;
        const int end = isWidth ? 1 : 2;
        if (isContentUnit(spec.unit)) {
            int64_t size;
            if (isSet(start) && isSet(end))
                size = (isWidth ? blockWidth - m_margin.left - m_margin.right
                                : blockHeight - m_margin.top - m_margin.bottom) -
                       offset(start) - offset(end);
            else
                size = isWidth ? measureContentWidth() : measureContentHeight();
            setAxisSize(isWidth, size);
            storeSize(isWidth);
        }
        const int minimum = isWidth ? m_minSize.w : m_minSize.h;
        const int maximum = isWidth ? m_maxSize.w : m_maxSize.h;
        if (minimum > 0 || maximum > 0) {
            int current = isWidth ? getWidth() : getHeight();
            if (current <= 0 && spec.resolved >= 0)
                current = spec.resolved;
            int h = std::max({current, minimum, 0});
            if (maximum > 0)
                h = std::min(h, maximum);
            if (h != (isWidth ? getWidth() : getHeight())) {
                setAxisSize(isWidth, h);
                storeSize(isWidth);
            }
        }
    };
    sizeAxis(true);
    if (!isDestroyed())
        sizeAxis(false);
}

// ---------------------------------------------------------------------------------------------
// content measurement

int UIWidget::measureContentWidth()
{
    int width = 0;
    int height = 0;
    measureContent(width, height, -1);
    return std::max(0, width);
}

int UIWidget::measureContentHeight()
{
    int width = 0;
    int height = 0;
    measureContent(width, height, -1);
    return std::max(0, height);
}

bool UIWidget::needsRecompute(const LengthSpec& spec)
{
    return spec.pending && !isPixelUnit(spec.unit) && spec.stamp != s_sizeGeneration;
}

void UIWidget::measureContent(int& contentWidth, int& contentHeight, int availableWidth)
{
    if (s_measureDepth >= kMaxMeasureDepth) {
        if (FlexLayoutCache::recording())
            FlexLayoutCache::noteLimitReached();
        return;
    }
    // A measurement lays nested flex containers out: the layout cache answers one repeated
    // from an equal state.
    FlexLayoutCache::Call call(*this, availableWidth);
    if (call.replayed()) {
        addMeasuredContent(contentWidth, contentHeight, call.measuredWidth(), call.measuredHeight());
        return;
    }
    ++s_measureCount;
    struct DepthScope
    {
        DepthScope()
        {
            ++s_measureDepth;
            if (FlexLayoutCache::recording())
                FlexLayoutCache::noteDepths();
        }
        ~DepthScope() { --s_measureDepth; }
    } depth;
    const UIWidgetPtr keep = self();

    const bool flexContainer = isFlexDisplay(m_display);
    const bool columnFlex = flexContainer && isColumnDirection(m_flex.direction);
    const bool rowFlex = flexContainer && !columnFlex;
    int64_t gap = 0;
    if (flexContainer)
        gap = std::max(0, columnFlex ? m_flex.rowGap : m_flex.columnGap);

    int64_t available = availableWidth;
    if (available < 0)
        available =
            m_widthSpec.unit == LengthUnit::FitContent ? 0 : std::max(0, getWidth() - m_padding.left - m_padding.right);

    int64_t width = 0;
    int64_t sum = 0;
    int64_t line = 0;
    int64_t lineHeight = 0;
    int placed = 0;
    const auto closeLine = [&] {
        if (line > 0 || lineHeight > 0) {
            width = std::max(width, line);
            sum += lineHeight;
            line = 0;
            lineHeight = 0;
        }
    };

    const UIWidgetList children = m_children;
    for (const UIWidgetPtr& s : children) {
        if (isDestroyed())
            return;
        if (s->isDestroyed() || s->m_float != FloatType::None || s->m_positionType == PositionType::Absolute)
            continue;

        int64_t d;
        int64_t e;
        if (s->m_htmlNode && s->m_htmlNode->type == HtmlNodeType::Text) {
            if (m_widthSpec.unit == LengthUnit::FitContent && s->m_htmlTextSize.w > 0) {
                d = s->m_htmlTextSize.w;
                e = std::max(s->m_htmlTextSize.h, s->getHeight());
            } else {
                s->updateSize();
                d = s->getWidth();
                e = s->getHeight();
            }
        } else {
            d = s->getWidth();
            e = s->getHeight();
        }

        int64_t l = 0;
        int64_t m = 0;
        const bool hasWidth = (d > 0 || s->m_widthSpec.resolved >= 0) && !needsRecompute(s->m_widthSpec);
        const bool hasHeight = (e > 0 || s->m_heightSpec.resolved >= 0) && !needsRecompute(s->m_heightSpec);
        const DisplayType sd = s->m_display;
        // None, block, or a display past the table ones: nothing inline or tabular to measure.
        const bool contentFree = sd == DisplayType::None || sd == DisplayType::Block || sd > DisplayType::TableCaption;
        if (!(hasWidth && hasHeight && contentFree)) {
            if (!s->m_children.empty()) {
                const LengthSpec saved = s->m_widthSpec;
                const int childAvailable = saved.unit == LengthUnit::Auto && isBlockLevel(sd) && s->getWidth() > 0
                                               ? std::max(0, s->getWidth() - s->m_padding.left - s->m_padding.right)
                                               : -1;
                s->noteFlexKeyChange();
                s->m_widthSpec.unit = LengthUnit::FitContent;
                // An auto-width block that has a width, in a box whose width its content does not
                // decide, is measured here for this box's content size only: a size marked pending
                // below meanwhile must not give it its content's width (see fillsBlock below). In a
                // box of fit-content width its width follows the box's, which this measurement
                // decides; and one not sized yet takes its content's for now.
                const bool ownWidth = m_widthSpec.unit != LengthUnit::FitContent || m_autoWidthWalked;
                const bool walked = std::exchange(s->m_autoWidthWalked,
                                                  ownWidth && saved.unit == LengthUnit::Auto && childAvailable >= 0);
                int cw = 0;
                int ch = 0;
                // A container at the top of a band that its parent's layout sized in this run
                // keeps that size: measured from here, the walk went down through every band
                // below it, and every level above walked them all again.
                if (!s->hasFlexGivenSize() || !isFlexBandTop(*s))
                    s->measureContent(cw, ch, childAvailable);
                s->noteFlexKeyChange();
                s->m_widthSpec = saved;
                s->m_autoWidthWalked = walked;
                if (isFlexDisplay(sd) && !s->m_flexLayoutRunning)
                    LayoutFlex(s);
                m = std::max<int64_t>(ch, s->getHeight());
                l = std::max<int64_t>(cw, s->getWidth());
            } else if (!s->m_text.empty()) {
                l = s->m_htmlTextSize.w;
                m = s->m_htmlTextSize.h;
            }
        }

        const auto outer = [](int64_t current, int64_t measured, int32_t resolved) {
            if (current > 0 && measured > 0)
                return std::max(current, measured);
            if (current > 0)
                return current;
            if (resolved >= 0)
                return int64_t(resolved);
            return measured;
        };
        // A child with a CSS width in pixels counts with its box: a content wider than the box
        // overflows it. Counted, the overflow made a fit-content box above, and the boxes
        // stretched in it, grow by it at every measurement.
        const bool fixedWidth = isPixelUnit(s->m_widthSpec.unit) && s->m_widthSpec.resolved >= 0;
        const int64_t o = fixedWidth ? d : outer(d, l, s->m_widthSpec.resolved);
        const int64_t t = outer(e, m, s->m_heightSpec.resolved);
        const int64_t u = std::max<int64_t>(0, o + s->m_margin.left + s->m_margin.right);
        const int64_t h = std::max<int64_t>(0, t + s->m_margin.top + s->m_margin.bottom);

        if (columnFlex || (!flexContainer && isBlockLevel(sd))) {
            closeLine();
            if (columnFlex && placed > 0)
                sum += gap;
            sum += h;
            width = std::max(width, u);
        } else {
            if (!flexContainer && line > 0 && available > 0 && line + u > available)
                closeLine();
            if (rowFlex && placed > 0)
                line += gap;
            line += u;
            lineHeight = std::max(lineHeight, h);
        }
        ++placed;
    }
    closeLine();

    width = std::clamp<int64_t>(width, 0, kCssLengthLimit);
    sum = std::clamp<int64_t>(sum, 0, kCssLengthLimit);
    addMeasuredContent(contentWidth, contentHeight, static_cast<int>(width), static_cast<int>(sum));

    const bool given = hasFlexGivenSize();
    // An auto-width block that is not a flex item is as wide as its containing block, not as its
    // content (a pending width is resolved from the block). A flex container below that resized
    // marks it pending, and measured then the top block of a page took its content's width. The
    // same holds while its parent walks it as fit-content (its unit is then the walk's): marked
    // pending during the walk, the column below the top element of a generated page took its
    // content's width and kept it.
    const bool fillsBlock = (m_widthSpec.unit == LengthUnit::Auto || m_autoWidthWalked) &&
                            isAutoWidthBlock(m_display) && !(m_parent && isFlexDisplay(m_parent->m_display));
    if (needsRecompute(m_widthSpec) && !given && !fillsBlock) {
        setAxisSize(true, int64_t(m_padding.left) + m_padding.right + width);
        storeSize(true);
    }
    if (needsRecompute(m_heightSpec) && !given) {
        setAxisSize(false, int64_t(m_padding.top) + m_padding.bottom + sum);
        storeSize(false);
    }
    if (!isDestroyed())
        call.finish(static_cast<int>(width), static_cast<int>(sum));
}

void UIWidget::addMeasuredContent(int& contentWidth, int& contentHeight, int width, int height)
{
    contentWidth = std::max(contentWidth, width);
    contentHeight = static_cast<int>(std::min<int64_t>(int64_t(contentHeight) + height, kCssLengthLimit));
}

// ---------------------------------------------------------------------------------------------
// percentages

bool UIWidget::resolvePercentSizes(int availableWidth, int availableHeight)
{
    // Iterative: a box handed down to the children is visited from this list, so deep trees
    // cost no stack.
    struct Item
    {
        UIWidgetPtr widget;
        int width, height;
    };
    std::vector<Item> work{{self(), availableWidth, availableHeight}};
    bool result = false;
    bool first = true;
    while (!work.empty()) {
        Item item = std::move(work.back());
        work.pop_back();
        UIWidget& w = *item.widget;
        if (w.isDestroyed())
            continue;
        const bool set = w.resolveOwnPercentSizes(item.width, item.height);
        if (first)
            result = set;
        first = false;
        if (!set || isFlexDisplay(w.m_display) || w.isDestroyed())
            continue;
        const int boxWidth = std::max(0, w.getWidth() - w.m_padding.left - w.m_padding.right);
        const int boxHeight = std::max(0, w.getHeight() - w.m_padding.top - w.m_padding.bottom);
        for (auto it = w.m_children.rbegin(); it != w.m_children.rend(); ++it) {
            const UIWidgetPtr& c = *it;
            if (c->m_widthSpec.unit == LengthUnit::Auto || c->m_widthSpec.unit == LengthUnit::Percent ||
                c->m_heightSpec.unit == LengthUnit::Percent)
                work.push_back({c, boxWidth, boxHeight});
        }
    }
    return result;
}

bool UIWidget::resolveOwnPercentSizes(int availableWidth, int availableHeight)
{
    const int32_t generation = s_sizeGeneration;
    const bool flexItem = m_parent && isFlexDisplay(m_parent->m_display) && m_positionType != PositionType::Absolute;
    bool set = false;
    if (availableWidth >= 0) {
        const LengthSpec& spec = m_widthSpec;
        const bool fresh = spec.pending && spec.stamp != generation;
        if (fresh && spec.unit == LengthUnit::Percent) {
            setAxisSize(true, roundCssPixels(spec.value / 100.0 * availableWidth));
            storeSize(true);
            set = true;
        } else if (!flexItem && spec.unit == LengthUnit::Auto && (fresh || isAutoWidthBlock(m_display))) {
            setAxisSize(true, availableWidth);
            storeSize(true);
            set = true;
        }
    }
    if (availableHeight >= 0 && !isDestroyed()) {
        const LengthSpec& spec = m_heightSpec;
        if (spec.pending && spec.stamp != generation && spec.unit == LengthUnit::Percent) {
            setAxisSize(false, roundCssPixels(spec.value / 100.0 * availableHeight));
            storeSize(false);
            set = true;
        }
    }
    return set;
}
