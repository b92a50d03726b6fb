// Sizes of widgets built from HTML: CSS length texts, display changes and the deferred HTML
// update pump. Thread: the logic-and-draw (Lua) thread.
//
// The pump runs at the end of the dispatcher poll in which the first widget was queued. One
// run takes at most kMaxPumpWidgets widgets off the queue, lays out the pages their changes
// listed (uihtmllayout.h) and sets the anchors of the flow placement; what is left waits for
// the next poll, so a page of many thousands of elements is built in steps that each let a
// frame through, and laid out at the runs of its backlog that runPump names. The size
// generation advances once per run.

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
#include "ui/uihtmllayout.h"
#include "ui/uimanager.h"
#include "ui/uistylewords.h"
#include "ui/uiwidget.h"
#include "util/string.h"
#include "web/html/htmlnode.h"

namespace {

constexpr uint64_t kHtmlReasons = WidgetProp::HtmlFlowUpdate | WidgetProp::HtmlSizeUpdate;
constexpr int kMaxPumpWidgets = 2048;

int32_t s_sizeGeneration = 1;

// Widgets waiting for the deferred HTML update. Weak: a widget destroyed meanwhile drops out.
std::vector<UIWidgetWeakPtr> s_queue;
size_t s_queueHead = 0;
size_t s_queueCompactAt = 1024;
bool s_pumpScheduled = false;
uint64_t s_updateRequests = 0;
// The runs of the pump so far; a widget's anchors are set once a run.
uint64_t s_pumpRuns = 0;
// The runs in a row that ended with widgets still waiting.
uint64_t s_backlogRuns = 0;
// A run laid pages out and the hovered widget is still to be asked for once the queue is done.
bool s_hoverAfterQueue = false;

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

int sizeOf(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, kCssLengthLimit)); }

void runPump();

// Releases the pump flag when the dispatcher drops the queued run (a shutdown): the next
// change then schedules a new run instead of waiting for one that never comes.
struct PumpTicket
{
    bool ran = false;
    ~PumpTicket()
    {
        if (!ran)
            s_pumpScheduled = false;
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
    ++s_pumpRuns;
    // The widgets of this run: each stops waiting, and its first run lists its page (the page
    // has one box more). One whose placement changed moves its parent's children.
    int processed = 0;
    while (s_queueHead < s_queue.size() && processed < kMaxPumpWidgets) {
        const UIWidgetPtr widget = s_queue[s_queueHead++].lock();
        ++processed;
        if (!widget || widget->isDestroyed())
            continue;
        const uint64_t reasons = widget->getPendingHtmlUpdate();
        widget->setProp(kHtmlReasons, false);
        const bool fresh = widget->admitToHtmlLayout();
        if (fresh)
            htmllayout::noteInputChange(*widget);
        if ((reasons & WidgetProp::HtmlFlowUpdate) && widget->getParent()) {
            if (widget->getParent()->isOnHtml()) {
                // A widget new to the layout was added after the children before it (or the
                // insertion moved them all already).
                if (fresh)
                    htmllayout::noteChildAppended(*widget);
                else
                    htmllayout::noteChildrenMoved(*widget->getParent());
                htmllayout::noteInputChange(*widget->getParent());
            } else {
                htmllayout::noteTopMoved(*widget);
                htmllayout::noteInputChange(*widget);
            }
        }
    }
    if (s_queueHead >= s_queue.size()) {
        s_queue.clear();
        s_queueHead = 0;
    }
    // A backlog (more widgets waiting than a run takes: a page of many thousands being built)
    // is laid out at its 1st, 2nd, 4th, 8th... run and once it is done: the page shows its
    // first part at once, and the layouts of a page growing by a run's worth at a time cost at
    // most about twice its last one, where a layout at every run cost the square of its size.
    bool laidOut = false;
    const bool backlog = s_queueHead < s_queue.size();
    s_backlogRuns = backlog ? s_backlogRuns + 1 : 0;
    if (!backlog || (s_backlogRuns & (s_backlogRuns - 1)) == 0) {
        laidOut = htmllayout::layoutListedPages();
        htmllayout::placeFlow();
    }
    // The boxes were sized where they were made and then placed: what lies under the mouse is
    // asked again once they stand where they are, and for a page of many runs once its last
    // run placed it (the question walks the whole page).
    s_hoverAfterQueue = s_hoverAfterQueue || laidOut;
    if (s_hoverAfterQueue && s_queueHead >= s_queue.size()) {
        s_hoverAfterQueue = false;
        g_ui.updateHoveredWidget(false);
    }

    s_sizeGeneration = s_sizeGeneration == std::numeric_limits<int32_t>::max() ? 1 : s_sizeGeneration + 1;
    if (s_queueHead >= s_queue.size())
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

uint64_t UIWidget::getHtmlMeasureCount() { return htmllayout::measureCount(); }

void UIWidget::setWidthSpec(std::string_view value) { parseSizeSpec(true, value); }

void UIWidget::setHeightSpec(std::string_view value) { parseSizeSpec(false, value); }

void UIWidget::parseSizeSpec(bool isWidth, std::string_view text)
{
    const std::string s = trimmedLowered(text);
    const LengthSpec spec = parseLengthSpec(s);
    applySizeSpec(isWidth, spec.unit, spec.value);
    if (m_htmlNode && !isDestroyed()) {
        const char* property = isWidth ? "width" : "height";
        m_htmlNode->styleGroups["styles"][property] = StyleEntry{s, {}, false, false};
        // A value of the element's style attribute would hide the one set here from every
        // reader of the element's style (the layout among them).
        if (const auto it = m_htmlNode->attributeStyles.find(property); it != m_htmlNode->attributeStyles.end())
            it->second = s;
    }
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
    spec = LengthSpec{unit, value, resolved, 0, pending};

    if (!m_htmlNode || isDestroyed())
        return;
    // The children's layouts read the unit (a text takes its own width in a box of fit-content
    // width).
    noteHtmlLayoutInput(true);
    if (pending || (isPixelUnit(unit) && isFlexDisplay(m_display)))
        scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    refreshHtmlAncestors(true);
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
    m_positionType = type;
    noteHtmlLayoutInput();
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
            noteHtmlLayoutInput();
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
    m_display = display;
    // How the children are laid out, and whether this widget is at all.
    noteHtmlLayoutInput(true);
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
    if (!m_htmlNode || isDestroyed() || (reason != WidgetProp::HtmlFlowUpdate && reason != WidgetProp::HtmlSizeUpdate))
        return;
    if (reason == WidgetProp::HtmlSizeUpdate)
        htmllayout::noteInputChange(*this);
    // A flex container laying itself out asks nothing of itself.
    if (reason == WidgetProp::HtmlSizeUpdate && m_flexLayoutRunning)
        return;
    if (getPendingHtmlUpdate() == 0) {
        // Widgets destroyed while queued leave expired entries; they are swept when the queue
        // has doubled since the last sweep, so it never grows past twice the widgets waiting.
        if (s_queue.size() >= s_queueCompactAt) {
            s_queue.erase(s_queue.begin(), s_queue.begin() + std::ptrdiff_t(s_queueHead));
            s_queueHead = 0;
            std::erase_if(s_queue, [](const UIWidgetWeakPtr& w) { return w.expired(); });
            s_queueCompactAt = std::max<size_t>(1024, s_queue.size() * 2);
        }
        s_queue.push_back(self());
    }
    m_props |= reason;
    if (!s_pumpScheduled)
        postPump(false);
}

void UIWidget::scheduleHtmlPump()
{
    if (!s_pumpScheduled)
        postPump(false);
}

void UIWidget::processHtmlUpdates() { runPump(); }

size_t UIWidget::getHtmlUpdateQueueSize() { return s_queue.size() - s_queueHead; }

uint64_t UIWidget::getHtmlUpdateRequests() { return s_updateRequests; }

bool UIWidget::isHtmlUpdatePumpScheduled() { return s_pumpScheduled; }

void UIWidget::noteHtmlLayoutInput(bool children)
{
    if (m_htmlNode)
        htmllayout::noteInputChange(*this, children);
    else if (m_parent && m_parent->m_htmlNode && !isDestroyed())
        htmllayout::noteInputChange(*m_parent);
}

void UIWidget::refreshHtmlAncestors(bool /*scheduleSiblings*/)
{
    // The boxes above are laid out again, and the children of each take new anchors where
    // their sizes changed (uihtmllayout.h).
    if (m_htmlNode && m_parent)
        htmllayout::noteInputChange(*this);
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
    if (!m_htmlNode)
        return false;
    if (m_htmlNode->type == HtmlNodeType::Text)
        return true;
    // Asked for every child the layout flows: the style is looked up by a name made once and
    // read in place.
    static const std::string kInheritText = "inherit-text";
    const std::string* value = m_htmlNode->findStyle(kInheritText);
    return value && *value == "true";
}
