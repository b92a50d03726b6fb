// Widget geometry and box model, position lookups, visibility, enabling, focus and grabs.

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "graphics/drawpoolmanager.h"
#include "luml/lumlexception.h"
#include "ui/csslength.h"
#include "ui/uianchorlayout.h"
#include "ui/uiflexlayout.h"
#include "ui/uihtmllayout.h"
#include "ui/uiboxlayout.h"
#include "ui/uigridlayout.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"
#include "util/exception.h"
#include "util/string.h"

// ---------------------------------------------------------------------------------------------
// geometry

bool UIWidget::setRect(const Rect& rect)
{
    Rect clamped = rect;
    if (m_minSize.w != -1 || m_minSize.h != -1 || m_maxSize.w != -1 || m_maxSize.h != -1) {
        const int minW = std::max(m_minSize.w, 0);
        const int minH = std::max(m_minSize.h, 0);
        const int maxW = m_maxSize.w < 0 ? 2147483647 : m_maxSize.w;
        const int maxH = m_maxSize.h < 0 ? 2147483647 : m_maxSize.h;
        const int w = std::min(std::max(rect.width(), minW), maxW);
        const int h = std::min(std::max(rect.height(), minH), maxH);
        clamped.x2 = clamped.x1 + w - 1;
        clamped.y2 = clamped.y1 + h - 1;
    }

    if (clamped == m_rect)
        return false;

    const Rect oldRect = m_rect;
    m_rect = clamped;
    noteFlowChange();

    updateLayout();

    const bool resized = oldRect.size() != clamped.size();
    const bool layoutWrite = htmllayout::writingLayout();
    // A flex container that only moved carries its laid-out subtree along instead of being
    // laid out again (the anchors place it once the layout pass has placed its items); the
    // descendants raise no geometry events of their own.
    if (m_htmlNode && !htmllayout::running() && !isFlexLayoutRunning() &&
        !(m_parent && m_parent->isFlexLayoutRunning()) && isFlexDisplay(m_display) && !resized)
        translateDescendants(clamped.topLeft() - oldRect.topLeft());
    if (resized && !layoutWrite && !isDestroyed()) {
        htmllayout::noteSizeChange(*this);
        if (m_htmlNode) {
            // A size given from outside the layout: what a CSS size of the untouched default
            // leaves the widget.
            m_htmlOwnSize = clamped.size();
            const bool widthDefault = isPixelUnit(m_widthSpec.unit) && m_widthSpec.resolved < 0;
            const bool heightDefault = isPixelUnit(m_heightSpec.unit) && m_heightSpec.resolved < 0;
            if ((widthDefault && oldRect.width() != clamped.width()) ||
                (heightDefault && oldRect.height() != clamped.height()))
                noteHtmlLayoutInput();
        } else {
            // A widget of no document (the root widget, a window a script made) holding the top
            // element of a page: the page was sized against its old size.
            for (const UIWidgetPtr& child : m_children)
                if (child->m_htmlNode)
                    htmllayout::noteInputChange(*child);
        }
    }

    scheduleGeometryEvent(oldRect);
    return true;
}

namespace {

// The descendants that move with a widget moved by a delta: all but the absolutely positioned
// boxes placed against a block outside it, which stay where that block holds them, with what
// they hold.
template<typename Children, typename Visit>
void forEachCarried(const Children& children, bool positioned, Visit visit)
{
    std::vector<std::pair<UIWidget*, bool>> stack;
    stack.reserve(children.size());
    for (const UIWidgetPtr& child : children)
        stack.emplace_back(child.get(), positioned);
    while (!stack.empty()) {
        const auto [w, inside] = stack.back();
        stack.pop_back();
        if (!w || w->isDestroyed())
            continue;
        if (w->getPositionType() == PositionType::Absolute && !inside)
            continue;
        visit(*w);
        const bool below = inside || w->getPositionType() != PositionType::Static;
        for (const UIWidgetPtr& child : w->getChildren())
            stack.emplace_back(child.get(), below);
    }
}

} // namespace

void UIWidget::translateDescendants(const Point& delta)
{
    // Every child moves, so the walk memos of this widget and of each moved one start over.
    dropFlowWalk();
    forEachCarried(m_children, m_positionType != PositionType::Static, [&](UIWidget& w) {
        w.m_rect.translate(delta);
        w.dropFlowWalk();
        if (w.m_textExtras)
            for (auto& [rect, text] : w.m_textExtras->textEventRects)
                rect.translate(delta);
    });
}

void UIWidget::carryDescendants(const Point& delta)
{
    dropFlowWalk();
    forEachCarried(m_children, m_positionType != PositionType::Static, [&](UIWidget& w) {
        const Rect oldRect = w.m_rect;
        w.m_rect.translate(delta);
        w.dropFlowWalk();
        if (w.m_textExtras)
            for (auto& [rect, text] : w.m_textExtras->textEventRects)
                rect.translate(delta);
        w.scheduleGeometryEvent(oldRect);
    });
}

namespace {

// Geometry events scheduled one after another, with no other deferred work queued between
// them, share one deferred event that runs them in order: the order against all other
// deferred work is the one they would have with an event each, and a layout pass moving
// thousands of widgets appends to a list instead of queuing thousands of events.
struct GeometryBatch
{
    std::vector<std::pair<UIWidgetPtr, Rect>> entries;
};
thread_local std::shared_ptr<GeometryBatch> t_openGeometryBatch;
thread_local uint64_t t_openGeometryBatchSequence = 0;
// The list of the last batch run, kept empty for the next one.
thread_local std::vector<std::pair<UIWidgetPtr, Rect>> t_spareGeometryEntries;

void runGeometryBatch(const std::shared_ptr<GeometryBatch>& batch)
{
    // Geometry events scheduled from here on go to a new batch, run after this one.
    if (t_openGeometryBatch == batch)
        t_openGeometryBatch.reset();
    std::vector<std::pair<UIWidgetPtr, Rect>> entries = std::move(batch->entries);
    for (auto& [widget, oldRect] : entries) {
        // One failing widget does not keep the others from their events.
        try {
            widget->fireGeometryEvent(oldRect);
        } catch (const std::exception& e) {
            g_logger.error("Dispatcher event '{}' failed: {}", EventDispatcher::kDeferEventName, e.what());
        } catch (...) {
            g_logger.error("Dispatcher event '{}' failed: unknown exception", EventDispatcher::kDeferEventName);
        }
        widget.reset();
    }
    entries.clear();
    if (entries.capacity() > t_spareGeometryEntries.capacity())
        t_spareGeometryEntries = std::move(entries);
}

} // namespace

// One set of geometry events per poll: the task compares the rectangle before the first
// change of the poll with the final one.
void UIWidget::scheduleGeometryEvent(const Rect& oldRect)
{
    if (hasProp(WidgetProp::UpdateEventScheduled))
        return;
    setProp(WidgetProp::UpdateEventScheduled, true);

    // The open batch takes the event while its deferred event is still queued (someone
    // besides this file holds it) and nothing was deferred after it.
    std::shared_ptr<GeometryBatch>& open = t_openGeometryBatch;
    if (open && open.use_count() > 1 && EventDispatcher::deferredSequence() == t_openGeometryBatchSequence) {
        open->entries.emplace_back(self(), oldRect);
        return;
    }
    open = std::make_shared<GeometryBatch>();
    open->entries = std::move(t_spareGeometryEntries);
    open->entries.emplace_back(self(), oldRect);
    g_dispatcher.deferEvent([batch = open] { runGeometryBatch(batch); });
    t_openGeometryBatchSequence = EventDispatcher::deferredSequence();
}

void UIWidget::fireGeometryEvent(const Rect& oldRect)
{
    setProp(WidgetProp::UpdateEventScheduled, false);
    const Rect newRect = m_rect;
    if (oldRect == newRect) {
        if (isTextWrap())
            updateText();
        return;
    }
    if (newRect.contains(g_ui.getMousePosition()))
        g_ui.updateHoveredWidget(false);
    if (oldRect.width() != newRect.width())
        callField("onWidthChange", newRect.width(), oldRect.width());
    if (oldRect.height() != newRect.height())
        callField("onHeightChange", newRect.height(), oldRect.height());
    callField("onResize", oldRect, newRect);
    onGeometryChange(oldRect, newRect);
}

// A move shifts the rectangle at once and lets one deferred setRect of the poll do the rest
// (limits, layout, events) against the rectangle the widget had before the move, so the
// events report the real old rectangle and a pure move raises no size events.
void UIWidget::move(int x, int y)
{
    if (x == m_rect.x1 && y == m_rect.y1)
        return;

    const Rect before = m_rect;
    if (!hasProp(WidgetProp::UpdateMoveScheduled)) {
        setProp(WidgetProp::UpdateMoveScheduled, true);
        g_dispatcher.deferEvent([self = self(), before] {
            // setRect must see a change to apply the limits and lay the children out. The
            // geometry task of the move was queued when it happened, so this one queues none.
            const Rect target = self->m_rect;
            const bool eventPending = self->hasProp(WidgetProp::UpdateEventScheduled);
            self->m_rect = before;
            self->noteFlowChange();
            self->setProp(WidgetProp::UpdateEventScheduled, true);
            self->setRect(target);
            self->setProp(WidgetProp::UpdateEventScheduled, eventPending);
            self->setProp(WidgetProp::UpdateMoveScheduled, false);
        });
    }
    m_rect.moveTo(Point(x, y));
    noteFlowChange();
    scheduleGeometryEvent(before);
}

void UIWidget::afterPaddingChange()
{
    noteFlowChange();
    // A pixel size of a widget built from HTML holds the paddings of its axis, so a padding
    // set after the size (a style applies its properties by name: "height" comes before
    // "padding", "width" after it) reaches the applied size too; the box does not depend on
    // the order of its properties.
    if (m_htmlNode && !isDestroyed())
        for (const bool isWidth : {true, false}) {
            const LengthSpec& spec = isWidth ? m_widthSpec : m_heightSpec;
            if (!isPixelUnit(spec.unit) || spec.resolved < 0)
                continue;
            const int64_t paddings = isWidth ? int64_t(m_padding.left) + m_padding.right
                                             : int64_t(m_padding.top) + m_padding.bottom;
            if (spec.value != std::clamp<int64_t>(int64_t(spec.resolved) + paddings, 0, kCssLengthLimit))
                applySizeSpec(isWidth, spec.unit, spec.resolved);
        }
    noteHtmlLayoutInput();
    updateLayout();
}

void UIWidget::afterMarginChange()
{
    noteFlowChange();
    updateParentLayout();
    updateFlexParent();
}

namespace {

// The sides of an edge set in the order of the margin's auto flags: top, bottom, left, right.
template<typename Edges>
std::array<int*, 4> edgeSlots(Edges& edges)
{
    return {&edges.top, &edges.bottom, &edges.left, &edges.right};
}

} // namespace

void UIWidget::setMarginSides(unsigned sides, int m)
{
    const std::array<int*, 4> slots = edgeSlots(m_margin);
    for (size_t side = 0; side < slots.size(); ++side)
        if (sides & (1u << side)) {
            *slots[side] = m;
            m_marginAuto[side] = false;
        }
    afterMarginChange();
}

void UIWidget::setPaddingSides(unsigned sides, int p)
{
    const std::array<int*, 4> slots = edgeSlots(m_padding);
    for (size_t side = 0; side < slots.size(); ++side)
        if (sides & (1u << side))
            *slots[side] = p;
    afterPaddingChange();
}

void UIWidget::setVirtualOffset(const Point& offset)
{
    m_virtualOffset = offset;
    if (m_layout)
        m_layout->update();
}

void UIWidget::setFixedSize(bool fixed)
{
    setProp(WidgetProp::FixedSize, fixed);
    updateParentLayout();
}

void UIWidget::bindRectToParent()
{
    if (isDestroyed())
        return;
    Rect r = m_rect;
    if (m_parent) {
        const Rect p = m_parent->getPaddingRect();
        const bool rEmpty = r.width() == 0 && r.height() == 0;
        const bool pEmpty = p.width() == 0 && p.height() == 0;
        if (!rEmpty && !pEmpty) {
            if (p.x2 < r.x2)
                r.translate(Point(p.x2 - r.x2, 0));
            if (p.y2 < r.y2)
                r.translate(Point(0, p.y2 - r.y2));
            if (r.x1 < p.x1)
                r.translate(Point(p.x1 - r.x1, 0));
            if (r.y1 < p.y1)
                r.translate(Point(0, p.y1 - r.y1));
        }
    }
    setRect(r);
}

Rect UIWidget::getMarginRect() const
{
    return Rect(Point(m_rect.x1 - m_margin.left, m_rect.y1 - m_margin.top),
                Point(m_rect.x2 + m_margin.right, m_rect.y2 + m_margin.bottom));
}

Rect UIWidget::getPaddingRect() const
{
    return Rect(Point(m_rect.x1 + m_padding.left, m_rect.y1 + m_padding.top),
                Point(m_rect.x2 - m_padding.right, m_rect.y2 - m_padding.bottom));
}

Rect UIWidget::getChildrenRect() const
{
    Rect result;
    for (const UIWidgetPtr& child : m_children) {
        if (!child->isExplicitlyVisible() || !child->getRect().isValid())
            continue;
        const Rect m = child->getMarginRect();
        if (!result.isValid())
            result = m;
        else
            result = Rect(Point(std::min(result.x1, m.x1), std::min(result.y1, m.y1)),
                          Point(std::max(result.x2, m.x2), std::max(result.y2, m.y2)));
    }
    const Rect padding = getPaddingRect();
    if (!result.isValid())
        return padding;
    if (result.width() < padding.width())
        result.setWidth(padding.width());
    if (result.height() < padding.height())
        result.setHeight(padding.height());
    return result;
}

// ---------------------------------------------------------------------------------------------
// CSS-side values

void UIWidget::setOverflow(std::string_view overflow)
{
    std::string text(overflow);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    uint8_t code = 0;
    bool clipping = false;
    if (text == "hidden") {
        code = 1;
        clipping = true;
    } else if (text == "scroll") {
        code = 2;
        clipping = true;
    } else if (text == "auto") {
        code = 3;
    } else if (text == "clip") {
        code = 4;
        clipping = true;
    }
    if (code != m_overflow) {
        m_overflow = code;
        if (code == 2 && m_parent)
            addOverflowScrollBar();
    }
    setProp(WidgetProp::Clipping, clipping);
}

// Overflow "scroll": a vertical scroll bar beside the widget, hooked to its right edge. One is
// made every time the overflow turns to scroll; none is taken away when it turns back.
void UIWidget::addOverflowScrollBar()
{
    const UIWidgetPtr bar = g_ui.createWidget("VerticalScrollBar", nullptr);
    if (!bar)
        return;
    bar->setTakesPartInHtmlLayout(false);
    bar->setDisplay(m_display);
    const UIWidgetPtr parent = m_parent;
    if (!parent)
        return;
    parent->insertChild(parent->getChildIndex(self()) + 1, bar);
    callField("setVerticalScrollBar", bar);
    bar->addAnchor(Fw::AnchorTop, m_id, Fw::AnchorTop);
    bar->addAnchor(Fw::AnchorRight, m_id, Fw::AnchorRight);
    bar->addAnchor(Fw::AnchorBottom, m_id, Fw::AnchorBottom);
    bar->callField("setStep", 48);
    bar->callField("setPixelsScroll", true);
}

// ---------------------------------------------------------------------------------------------
// position lookups

UIWidgetPtr UIWidget::getChildByPos(const Point& pos) const
{
    if (!getPaddingRect().contains(pos))
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if ((*it)->isExplicitlyVisible() && (*it)->getRect().contains(pos))
            return *it;
    return nullptr;
}

UIWidgetPtr UIWidget::getNearestChild(const Point& pos) const
{
    UIWidgetPtr best;
    float bestDistance = 0.0f;
    for (const UIWidgetPtr& child : m_children) {
        if (!child->isExplicitlyVisible())
            continue;
        const Point c = child->getCenter();
        const float dx = static_cast<float>(c.x - pos.x);
        const float dy = static_cast<float>(c.y - pos.y);
        const float d = std::sqrt(dx * dx + dy * dy);
        if (!best || d < bestDistance) {
            best = child;
            bestDistance = d;
        }
    }
    return best;
}

UIWidgetPtr UIWidget::recursiveGetChildByPos(const Point& pos, bool wantsPhantom) const
{
    if (isClippedOut(pos))
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->isExplicitlyVisible())
            continue;
        if (UIWidgetPtr w = child->recursiveGetChildByPos(pos, wantsPhantom))
            return w;
        if (child->getRect().contains(pos) && (wantsPhantom || !child->isPhantom()))
            return child;
    }
    return nullptr;
}

template<bool (UIWidget::*Holds)(const Point&) const>
void UIWidget::collectChildrenAt(const Point& pos, UIWidgetList& out) const
{
    if (isClippedOut(pos))
        return;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->isExplicitlyVisible())
            continue;
        child->collectChildrenAt<Holds>(pos, out);
        if (((*child).*Holds)(pos))
            out.push_back(child);
    }
}

UIWidgetList UIWidget::recursiveGetChildrenByPos(const Point& pos) const
{
    UIWidgetList out;
    collectChildrenAt<&UIWidget::containsPoint>(pos, out);
    return out;
}

UIWidgetList UIWidget::recursiveGetChildrenByMarginPos(const Point& pos) const
{
    UIWidgetList out;
    collectChildrenAt<&UIWidget::containsMarginPoint>(pos, out);
    return out;
}

UIWidgetPtr UIWidget::getHoveredChild() const
{
    const UIWidgetPtr hovered = g_ui.getHoveredWidget();
    if (!hovered)
        return nullptr;
    const UIWidgetPtr child = getChildById(hovered->getId());
    return child == hovered ? child : nullptr;
}

// ---------------------------------------------------------------------------------------------
// visibility and enabling

void UIWidget::setVisible(bool visible)
{
    if (visible == hasProp(WidgetProp::Visible))
        return;
    setProp(WidgetProp::Visible, visible);

    if (!visible && isFocused() && m_parent)
        m_parent->focusPreviousChild(Fw::OtherFocusReason, true);

    updateParentLayout();
    updateState(Fw::ActiveState);
    updateState(Fw::HiddenState);

    if (visible) {
        playSound(Fw::DisplaySound);
        g_ui.onWidgetAppear(self());
    } else {
        g_ui.onWidgetDisappear(self());
    }
    refreshHtmlAncestors(true);
}

void UIWidget::showChildren()
{
    for (const UIWidgetPtr& child : UIWidgetList(m_children))
        child->setVisible(true);
}

void UIWidget::hideChildren()
{
    for (const UIWidgetPtr& child : UIWidgetList(m_children))
        child->setVisible(false);
}

void UIWidget::setEnabled(bool enabled)
{
    if (enabled == hasProp(WidgetProp::Enabled))
        return;
    setProp(WidgetProp::Enabled, enabled);
    updateState(Fw::DisabledState);
    updateState(Fw::ActiveState);
    callField("onEnabled", enabled);
}

// ---------------------------------------------------------------------------------------------
// focus

namespace {

bool qualifiesForFocus(const UIWidgetPtr& w) { return w->isFocusable() && w->isExplicitlyEnabled() && !w->isHidden(); }

} // namespace

void UIWidget::setFocusable(bool focusable)
{
    if (focusable == hasProp(WidgetProp::Focusable))
        return;
    setProp(WidgetProp::Focusable, focusable);
    if (!m_parent)
        return;
    if (focusable && !m_parent->getFocusedChild() && m_parent->getAutoFocusPolicy() != Fw::AutoFocusNone)
        focus();
    else if (!focusable && isFocused())
        m_parent->focusPreviousChild(Fw::OtherFocusReason, true);
}

void UIWidget::focus()
{
    if (isFocusable() && !isDestroyed() && m_parent)
        m_parent->focusChild(self(), Fw::OtherFocusReason);
}

void UIWidget::focusUpward(uint8_t reason)
{
    UIWidgetPtr child = self();
    for (UIWidgetPtr parent = m_parent; parent; child = parent, parent = parent->m_parent)
        if (child->isFocusable())
            parent->focusChild(child, reason);
}

void UIWidget::focusChild(const UIWidgetPtr& child, uint8_t reason)
{
    if (isDestroyed() || child == m_focusedChild)
        return;
    if (child && !hasChild(child)) {
        g_logger.error("Attempt to focus an unknown child in a UIWidget");
        return;
    }

    const UIWidgetPtr oldFocused = m_focusedChild;
    m_focusedChild = child;

    if (child) {
        child->setLastFocusReason(reason);
        child->updateState(Fw::FocusState);
        child->updateState(Fw::ActiveState);
        child->onFocusChange(true, reason);
    }
    if (oldFocused) {
        oldFocused->setLastFocusReason(reason);
        oldFocused->updateState(Fw::FocusState);
        oldFocused->updateState(Fw::ActiveState);
        oldFocused->onFocusChange(false, reason);
    }
    onChildFocusChange(child, oldFocused, reason);
}

// The first qualifying child after the focused one, walking the children forwards (step 1) or
// backwards (step -1). With rotation the walk wraps past the end and stops before the focused
// child; without it, it stops at the end, and finds nothing when the focused child is not among
// the children. The walk steps over the list itself: a copy of it for every focus move cost
// as much as the list was long, even when the next child qualified.
UIWidgetPtr UIWidget::nextFocusCandidate(int step, bool rotate) const
{
    const int count = static_cast<int>(m_children.size());
    // The focused child's position, -1 when it is not among the children.
    const int at = m_focusedChild ? positionOf(m_focusedChild) : -1;
    if (!rotate && m_focusedChild && at < 0)
        return nullptr;

    const int first = at >= 0 ? at + step : (step > 0 ? 0 : count - 1);
    const int steps = at >= 0 ? (rotate ? count - 1 : (step > 0 ? count - 1 - at : at)) : count;
    int pos = first;
    for (int n = 0; n < steps; ++n, pos += step) {
        if (pos >= count)
            pos = 0;
        else if (pos < 0)
            pos = count - 1;
        const UIWidgetPtr& child = m_children[static_cast<size_t>(pos)];
        if (qualifiesForFocus(child))
            return child;
    }
    return nullptr;
}

void UIWidget::focusNextChild(uint8_t reason, bool rotate)
{
    if (isDestroyed())
        return;
    const UIWidgetPtr chosen = nextFocusCandidate(1, rotate);
    if (chosen && chosen != m_focusedChild)
        focusChild(chosen, reason);
}

void UIWidget::focusPreviousChild(uint8_t reason, bool rotate)
{
    if (isDestroyed())
        return;
    const UIWidgetPtr chosen = nextFocusCandidate(-1, rotate);
    if (chosen && chosen != m_focusedChild)
        focusChild(chosen, reason);
}

void UIWidget::grabMouse()
{
    if (!isDestroyed())
        g_ui.setMouseReceiver(self());
}

void UIWidget::ungrabMouse()
{
    if (g_ui.getMouseReceiver().get() == this)
        g_ui.resetMouseReceiver();
}

void UIWidget::grabKeyboard()
{
    if (!isDestroyed())
        g_ui.setKeyboardReceiver(self());
}

void UIWidget::ungrabKeyboard()
{
    if (g_ui.getKeyboardReceiver().get() == this)
        g_ui.resetKeyboardReceiver();
}

// ---------------------------------------------------------------------------------------------
// layout

void UIWidget::setLayout(const UILayoutPtr& layout)
{
    if (!layout)
        throw stdext::exception("attempt to set a nil layout to a widget");

    if (m_layout)
        m_layout->disableUpdates();
    layout->setParent(self());
    layout->disableUpdates();
    for (const UIWidgetPtr& child : UIWidgetList(m_children)) {
        if (m_layout)
            m_layout->removeWidget(child);
        layout->addWidget(child);
    }
    if (m_layout) {
        m_layout->enableUpdates();
        m_layout->setParent(nullptr);
        m_layout->update();
    }
    layout->enableUpdates();
    m_layout = layout;
}

UIAnchorLayoutPtr UIWidget::getAnchoredLayout() const
{
    if (!m_parent)
        return nullptr;
    const UILayoutPtr layout = m_parent->getLayout();
    if (!layout || !layout->isUIAnchorLayout())
        return nullptr;
    return std::static_pointer_cast<UIAnchorLayout>(layout);
}

void UIWidget::updateLayout()
{
    if (isDestroyed())
        return;
    // While the HTML layout writes sizes, the anchors place the children once it is done.
    if (m_layout) {
        if (htmllayout::running())
            m_layout->updateLater();
        else
            m_layout->update();
    }
    // A flex container lays its children out itself while its flex layout runs.
    if (m_parent && m_parent->m_layout) {
        if (!m_parent->isFlexLayoutRunning())
            m_parent->m_layout->updateLater();
    }
}

void UIWidget::updateParentLayout()
{
    if (isDestroyed())
        return;
    if (m_parent)
        m_parent->updateLayout();
    else
        updateLayout();
}

void UIWidget::disableUpdateTemporarily()
{
    if (hasProp(WidgetProp::DisableUpdateTemporarily) || !m_layout)
        return;
    setProp(WidgetProp::DisableUpdateTemporarily, true);
    m_layout->disableUpdates();
    g_dispatcher.deferEvent([self = self()] {
        if (self->m_layout)
            self->m_layout->enableUpdates();
        self->updateLayout();
        self->setProp(WidgetProp::DisableUpdateTemporarily, false);
    });
}

bool UIWidget::isAnchored() const
{
    const UIAnchorLayoutPtr layout = getAnchoredLayout();
    return layout && layout->hasAnchors(std::const_pointer_cast<UIWidget>(
                         std::static_pointer_cast<const UIWidget>(shared_from_this())));
}

void UIWidget::addAnchor(uint8_t anchoredEdge, std::string_view hookedWidgetId, uint8_t hookedEdge)
{
    if (isDestroyed())
        return;
    if (const UIAnchorLayoutPtr layout = getAnchoredLayout())
        layout->addAnchor(self(), anchoredEdge, hookedWidgetId, hookedEdge);
    else
        g_logger.traceError("cannot add anchors to widget '{}': the parent doesn't use anchors layout", m_id);
}

void UIWidget::removeAnchor(uint8_t anchoredEdge) { addAnchor(anchoredEdge, "none", Fw::AnchorNone); }

void UIWidget::fill(std::string_view hookedWidgetId)
{
    if (isDestroyed())
        return;
    if (const UIAnchorLayoutPtr layout = getAnchoredLayout())
        layout->fill(self(), hookedWidgetId);
    else
        g_logger.traceError("cannot add anchors to widget '{}': the parent doesn't use anchors layout", m_id);
}

void UIWidget::centerIn(std::string_view hookedWidgetId)
{
    if (isDestroyed())
        return;
    if (const UIAnchorLayoutPtr layout = getAnchoredLayout())
        layout->centerIn(self(), hookedWidgetId);
    else
        g_logger.traceError("cannot add anchors to widget '{}': the parent doesn't use anchors layout", m_id);
}

void UIWidget::breakAnchors()
{
    if (isDestroyed())
        return;
    if (const UIAnchorLayoutPtr layout = getAnchoredLayout())
        layout->removeAnchors(self());
}

void UIWidget::resetAnchors()
{
    if (isDestroyed())
        return;
    if (const UIAnchorLayoutPtr layout = getAnchoredLayout())
        if (const UIAnchorGroupPtr group = layout->getAnchorGroup(self()))
            group->clear();
}

std::vector<uint8_t> UIWidget::getAnchors() const
{
    std::vector<uint8_t> edges;
    const UIAnchorLayoutPtr layout = getAnchoredLayout();
    if (!layout)
        return edges;
    const auto me = std::const_pointer_cast<UIWidget>(std::static_pointer_cast<const UIWidget>(shared_from_this()));
    if (const UIAnchorGroupPtr group = layout->getAnchorGroup(me))
        for (const UIAnchorPtr& anchor : group->getAnchors())
            edges.push_back(anchor->getAnchoredEdge());
    return edges;
}

uint8_t UIWidget::getAnchorType(uint8_t edge) const
{
    const UIAnchorLayoutPtr layout = getAnchoredLayout();
    if (!layout)
        return Fw::AnchorNone;
    const auto me = std::const_pointer_cast<UIWidget>(std::static_pointer_cast<const UIWidget>(shared_from_this()));
    if (const UIAnchorGroupPtr group = layout->getAnchorGroup(me))
        for (const UIAnchorPtr& anchor : group->getAnchors())
            if (anchor->getAnchoredEdge() == edge)
                return anchor->getHookedEdge();
    return Fw::AnchorNone;
}

// ---------------------------------------------------------------------------------------------
// layout and anchor attributes of styles

void UIWidget::applyLayoutAttribute(const LUMLNodePtr& node)
{
    std::string type;
    if (node->hasValue())
        type = node->value();
    else if (const LUMLNodePtr typeNode = node->get("type"))
        type = typeNode->value();

    if (!type.empty()) {
        UILayoutPtr layout;
        if (type == "horizontalBox")
            layout = std::make_shared<UIHorizontalLayout>(self());
        else if (type == "verticalBox")
            layout = std::make_shared<UIVerticalLayout>(self());
        else if (type == "grid")
            layout = std::make_shared<UIGridLayout>(self());
        else if (type == "anchor")
            layout = std::make_shared<UIAnchorLayout>(self());
        else
            throw LUMLException(*node, "cannot determine layout type");
        setLayout(layout);
    }

    if (node->hasChildren()) {
        if (m_layout)
            m_layout->applyStyle(node);
        else
            g_logger.traceWarning("a layout block without type on a widget without layout is ignored");
    }
}

void UIWidget::applyAnchorAttribute(const LUMLNodePtr& node)
{
    const std::string_view key = std::string_view(node->tag()).substr(std::string_view("anchors.").size());
    if (!m_parent) {
        if (isFirstOnStyle())
            throw LUMLException(*node, "cannot create anchor, there is no parent widget!");
        return;
    }
    const UILayoutPtr parentLayout = m_parent->getLayout();
    if (!parentLayout || !parentLayout->isUIAnchorLayout())
        throw LUMLException(*node, "cannot create anchor, the parent widget doesn't use anchor layout!");

    const std::string value = node->value();
    if (key == "fill") {
        fill(value);
        return;
    }
    if (key == "centerIn") {
        centerIn(value);
        return;
    }

    const uint8_t anchoredEdge = translateAnchorEdge(key);
    if (value == "none") {
        removeAnchor(anchoredEdge);
        return;
    }
    const std::vector<std::string> parts = stdext::split(value, ".");
    if (parts.size() != 2)
        throw LUMLException(*node, "invalid anchor description");
    if (anchoredEdge == Fw::AnchorNone)
        throw LUMLException(*node, "invalid anchor edge");
    const uint8_t hookedEdge = translateAnchorEdge(parts[1]);
    if (hookedEdge == Fw::AnchorNone)
        throw LUMLException(*node, "invalid anchor target edge");
    addAnchor(anchoredEdge, parts[0], hookedEdge);
}
