/*
 * Places the children of a widget by anchors, each tying one edge of a child to an edge of its
 * parent or a sibling. internalUpdate walks the groups, one per anchored child; updateWidget first
 * places the siblings a child hooks, then placeWidget turns its anchors into a rectangle. A
 * group's updated flag marks it placed in this pass, its resolving flag marks it as on the stack,
 * which exposes cycles. Anchors apply in list order, as the first on an axis moves the child and
 * later edge anchors stretch it. Widgets built from HTML add margin, line and offset rules.
 */
#include "ui/uianchorlayout.h"

#include <algorithm>
#include <cctype>

#include "core/logging/logger.h"
#include "ui/uihtmllayout.h"
#include "ui/uiwidget.h"
#include "ui/uiwidgetflow.h"

uint8_t translateAnchorEdge(std::string_view name)
{
    std::string s;
    // All white space goes and case is ignored, so "Vertical Center" matches "verticalcenter". An
    // unknown name gives AnchorNone, which the placing code skips as a hooked edge.
    for (const char c : name)
        if (!std::isspace(static_cast<unsigned char>(c)))
            s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (s == "top")
        return Fw::AnchorTop;
    if (s == "bottom")
        return Fw::AnchorBottom;
    if (s == "left")
        return Fw::AnchorLeft;
    if (s == "right")
        return Fw::AnchorRight;
    if (s == "verticalcenter")
        return Fw::AnchorVerticalCenter;
    if (s == "horizontalcenter")
        return Fw::AnchorHorizontalCenter;
    return Fw::AnchorNone;
}

UIAnchor::UIAnchor(uint8_t anchoredEdge, const UIWidgetPtr& hookedSibling, uint8_t hookedEdge)
    : m_anchoredEdge(anchoredEdge), m_hookedEdge(hookedEdge), m_hooksSibling(true),
      m_hookedWidgetId(hookedSibling ? hookedSibling->getId() : std::string()), m_hookedSibling(hookedSibling)
{}

// Resolves the hook anew on each call, so "next" and "prev" follow the current order of the
// children. Null means the anchor has no target now, and callers pass over it. For an absolute box
// placeWidget hands in the containing block as parentWidget, and "parent" then means that block.
UIWidgetPtr UIAnchor::getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget) const
{
    if (!parentWidget)
        return nullptr;
    if (m_hooksSibling) {
        UIWidgetPtr sibling = m_hookedSibling.lock();
        // A sibling that has died or moved to another parent no longer counts as a target.
        return sibling && sibling->getParent() == parentWidget ? sibling : nullptr;
    }
    if (m_hookedWidgetId == "parent")
        return parentWidget;
    if (m_hookedWidgetId == "next")
        return parentWidget->getChildAfter(widget);
    if (m_hookedWidgetId == "prev")
        return parentWidget->getChildBefore(widget);
    return parentWidget->getChildById(m_hookedWidgetId);
}

int UIAnchor::getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget) const
{
    const bool isParent = hookedWidget == parentWidget;
    // The parent offers its padding rectangle shifted by its virtual offset, so children move when
    // it scrolls. A sibling's rectangle is taken as it stands, without that shift.
    const Rect r = isParent ? parentWidget->getPaddingRect() : hookedWidget->getRect();
    const Point offset = isParent ? parentWidget->getVirtualOffset() : Point();
    switch (m_hookedEdge) {
        case Fw::AnchorTop: return r.y1 - offset.y;
        case Fw::AnchorBottom: return r.y2 - offset.y;
        case Fw::AnchorLeft: return r.x1 - offset.x;
        case Fw::AnchorRight: return r.x2 - offset.x;
        // Rectangles include their last pixel, so the halved span rounds down: edges 10 and 19
        // give 14.
        case Fw::AnchorVerticalCenter: return r.y1 + (r.y2 - r.y1) / 2 - offset.y;
        case Fw::AnchorHorizontalCenter: return r.x1 + (r.x2 - r.x1) / 2 - offset.x;
        default: return 0;
    }
}

// Keeps at most one anchor for an edge. The result tells the layout whether anything changed, so
// repeating the same anchor starts no new pass.
bool UIAnchorGroup::addAnchor(uint8_t anchoredEdge, std::string_view hookedWidgetId, uint8_t hookedEdge)
{
    for (const UIAnchorPtr& anchor : m_anchors) {
        if (anchor->getAnchoredEdge() != anchoredEdge)
            continue;
        if (!anchor->hooksSibling() && anchor->getHookedWidgetId() == hookedWidgetId &&
            anchor->getHookedEdge() == hookedEdge)
            return false;
        // The anchor is changed where it stands, which keeps its place in the list and with it the
        // choice of which anchor moves and which stretches.
        anchor->setHook(std::string(hookedWidgetId), hookedEdge);
        return true;
    }
    // Reached only when the edge has no anchor yet, so there is nothing for "none" to undo.
    if (hookedWidgetId == "none")
        return false;
    m_anchors.push_back(std::make_shared<UIAnchor>(anchoredEdge, std::string(hookedWidgetId), hookedEdge));
    return true;
}

void UIAnchorGroup::addAnchor(const UIAnchorPtr& anchor)
{
    for (UIAnchorPtr& existing : m_anchors)
        if (existing->getAnchoredEdge() == anchor->getAnchoredEdge()) {
            // Replaced in its slot, so the order of the anchors stays.
            existing = anchor;
            return;
        }
    m_anchors.push_back(anchor);
}

void UIAnchorLayout::addAnchor(const UIWidgetPtr& anchoredWidget, uint8_t anchoredEdge, std::string_view hookedWidgetId,
                               uint8_t hookedEdge)
{
    if (!anchoredWidget)
        return;
    // m_groupIndex maps a widget to its position in m_groups. The size taken before the push is
    // exactly the index the new entry gets, so the two containers must be changed together.
    const auto [it, inserted] = m_groupIndex.try_emplace(anchoredWidget.get(), m_groups.size());
    if (inserted)
        m_groups.push_back({anchoredWidget, std::make_shared<UIAnchorGroup>()});
    // Hold the group: the pass that follows may run Lua that drops it.
    const UIAnchorGroupPtr group = m_groups[it->second].group;
    if (group->addAnchor(anchoredEdge, hookedWidgetId, hookedEdge))
        update();
}

void UIAnchorLayout::addSiblingAnchor(const UIWidgetPtr& anchoredWidget, uint8_t anchoredEdge,
                                      const UIWidgetPtr& hookedSibling, uint8_t hookedEdge)
{
    if (!anchoredWidget || !hookedSibling)
        return;
    addAnchor(anchoredWidget, std::make_shared<UIAnchor>(anchoredEdge, hookedSibling, hookedEdge));
}

void UIAnchorLayout::addAnchor(const UIWidgetPtr& anchoredWidget, const UIAnchorPtr& anchor)
{
    if (!anchoredWidget || !anchor)
        return;
    const auto [it, inserted] = m_groupIndex.try_emplace(anchoredWidget.get(), m_groups.size());
    if (inserted)
        m_groups.push_back({anchoredWidget, std::make_shared<UIAnchorGroup>()});
    const UIAnchorGroupPtr group = m_groups[it->second].group;
    group->addAnchor(anchor);
    // Unlike the overload that takes an id, this one updates even when an equal anchor was already
    // there.
    update();
}

void UIAnchorLayout::removeAnchors(const UIWidgetPtr& anchoredWidget)
{
    const auto it = m_groupIndex.find(anchoredWidget.get());
    if (it == m_groupIndex.end())
        return;
    const size_t index = it->second;
    m_groupIndex.erase(it);
    m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(index));
    // Entries behind the removed one slid down by one, so their stored positions are rewritten:
    // with A, B, C and B removed, C goes from 2 to 1. Without this, lookups would reach a
    // neighbour's group or run past the end.
    for (size_t i = index; i < m_groups.size(); ++i)
        m_groupIndex[m_groups[i].widget.get()] = i;
    update();
}

UIAnchorGroupPtr UIAnchorLayout::getAnchorGroup(const UIWidgetPtr& anchoredWidget) const
{
    const auto it = m_groupIndex.find(anchoredWidget.get());
    return it != m_groupIndex.end() ? m_groups[it->second].group : nullptr;
}

void UIAnchorLayout::centerIn(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId)
{
    addAnchor(anchoredWidget, Fw::AnchorHorizontalCenter, hookedWidgetId, Fw::AnchorHorizontalCenter);
    addAnchor(anchoredWidget, Fw::AnchorVerticalCenter, hookedWidgetId, Fw::AnchorVerticalCenter);
}

void UIAnchorLayout::fill(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId)
{
    // Left comes before right and top before bottom: the first of each pair moves the widget, the
    // second stretches it. A widget 50 wide without margins, in a parent spanning 0 to 199, goes
    // to 0..49 and then to 0..199.
    addAnchor(anchoredWidget, Fw::AnchorLeft, hookedWidgetId, Fw::AnchorLeft);
    addAnchor(anchoredWidget, Fw::AnchorRight, hookedWidgetId, Fw::AnchorRight);
    addAnchor(anchoredWidget, Fw::AnchorTop, hookedWidgetId, Fw::AnchorTop);
    addAnchor(anchoredWidget, Fw::AnchorBottom, hookedWidgetId, Fw::AnchorBottom);
}

// Tells whether the anchors set the child's width, or its height when vertical is true, by
// replaying the move-or-stretch rule without placing anything. Left and then right gives true;
// left and then horizontal centre gives false, since a centre anchor keeps the size. It has to
// stay in step with placeWidget.
bool UIAnchorLayout::fixesChildSize(const UIWidgetPtr& child, bool vertical) const
{
    const UIAnchorGroupPtr group = getAnchorGroup(child);
    if (!group || !m_parentWidget)
        return false;
    // The first anchor on an axis moves the child, a later edge anchor on it stretches it.
    bool placed = false;
    for (const UIAnchorPtr& anchor : group->getAnchors()) {
        const uint8_t edge = anchor->getAnchoredEdge();
        const bool onAxis =
            vertical ? (edge == Fw::AnchorTop || edge == Fw::AnchorBottom || edge == Fw::AnchorVerticalCenter)
                     : (edge == Fw::AnchorLeft || edge == Fw::AnchorRight || edge == Fw::AnchorHorizontalCenter);
        // An anchor without a target does not count, just as placeWidget passes over it.
        if (!onAxis || anchor->getHookedEdge() == Fw::AnchorNone || !anchor->getHookedWidget(child, m_parentWidget))
            continue;
        const bool centre = edge == Fw::AnchorVerticalCenter || edge == Fw::AnchorHorizontalCenter;
        if (placed && !centre)
            return true;
        placed = true;
    }
    return false;
}

bool UIAnchorLayout::internalUpdate()
{
    // All flags are cleared before the first child is placed, because placing one child may also
    // place siblings further down the list, which the loop below then skips.
    for (const Entry& entry : m_groups)
        entry.group->setUpdated(false);

    // Placing a child runs its own layout and so possibly Lua that changes the groups: walk
    // them by index against their current count, holding each entry while it is placed.
    bool changed = false;
    for (size_t i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].group->isUpdated())
            continue;
        const UIWidgetPtr widget = m_groups[i].widget;
        const UIAnchorGroupPtr group = m_groups[i].group;
        if (updateWidget(widget, group))
            changed = true;
    }
    return changed;
}

// Places the widget after the siblings it depends on. If A hooks B and B hooks C, the stack grows
// to A, B, C and they are placed as C, B, A. The result speaks for the widget asked for, not for
// siblings placed on the way.
bool UIAnchorLayout::updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup)
{
    const UIWidgetPtr parentWidget = m_parentWidget;
    if (!parentWidget)
        return false;

    // Depth-first over the hooked siblings not yet placed in this pass: a frame is placed once
    // every sibling it hooks is placed. A sibling already on the stack closes a cycle; it is
    // reported and the frame that met it is placed against its current rectangle.
    m_stack.clear();
    // The starting widget is marked too, so a chain that leads back to it is caught as a cycle.
    anchorGroup->setResolving(true);
    m_stack.push_back({widget, anchorGroup, 0});
    bool changed = false;
    while (!m_stack.empty()) {
        Frame& frame = m_stack.back();
        const std::vector<UIAnchorPtr>& anchors = frame.group->getAnchors();
        UIWidgetPtr dependency;
        UIAnchorGroupPtr dependencyGroup;
        while (frame.nextAnchor < anchors.size()) {
            // The position is kept in the frame, so after a dependency is placed the scan goes on
            // with the next anchor instead of starting over.
            const UIAnchorPtr& anchor = anchors[frame.nextAnchor++];
            if (anchor->getHookedEdge() == Fw::AnchorNone)
                continue;
            UIWidgetPtr hooked = anchor->getHookedWidget(frame.widget, parentWidget);
            if (!hooked || hooked == parentWidget)
                continue;
            UIAnchorGroupPtr hookedGroup = getAnchorGroup(hooked);
            // A sibling without a group is not placed by this layout, so its present rectangle is
            // used. One already placed in this pass needs no second visit.
            if (!hookedGroup || hookedGroup->isUpdated())
                continue;
            if (hookedGroup->isResolving()) {
                g_logger.error("Child '{}' of parent widget '{}' is recursively anchored to itself, please fix this",
                               hooked->getId(), parentWidget->getId());
                continue;
            }
            dependency = std::move(hooked);
            dependencyGroup = std::move(hookedGroup);
            break;
        }
        if (dependency) {
            dependencyGroup->setResolving(true);
            // The push may move the stack's storage, so the frame reference is dead from here on
            // and the loop fetches it again.
            m_stack.push_back({std::move(dependency), std::move(dependencyGroup), 0});
            continue;
        }

        // The frame is taken off before placing, as placeWidget can run other layouts and Lua; the
        // local copy keeps the widget and its group alive meanwhile.
        const Frame done = std::move(m_stack.back());
        m_stack.pop_back();
        const bool placedChanged = placeWidget(done.widget, *done.group, parentWidget);
        done.group->setResolving(false);
        if (m_stack.empty())
            changed = placedChanged;
    }
    return changed;
}

// Places one child outside a full pass. Hooked siblings whose updated flag is still set keep their
// place; those without it are placed first.
void UIAnchorLayout::placeChildNow(const UIWidgetPtr& child)
{
    const UIAnchorGroupPtr group = getAnchorGroup(child);
    if (!group || !m_parentWidget || m_updateDisabled != 0)
        return;
    // m_stack is shared by all passes of this layout, and a nested updateWidget would clear it
    // under the running one, so the work is put off.
    if (m_updating) {
        updateLater();
        return;
    }
    // With the flag left set, a sibling hooking back to this child would take it as placed, and
    // the cycle would go unreported.
    group->setUpdated(false);
    m_updating = true;
    updateWidget(child, group);
    m_updating = false;
}

namespace {

using namespace htmlflow;

bool isFloated(const UIWidget& w) { return w.getFloat() != FloatType::None; }

// Collapsed vertical margin between two blocks.
int64_t collapsedMargin(int64_t a, int64_t b) { return a > 0 && b > 0 ? std::max(a, b) : a + b; }

// A sibling whose vertical margins meet the next block's: a block box, whatever it lays out
// inside (a flex, grid or table container keeps its own margins like a block does).
bool hasBlockMargins(DisplayType d)
{
    return d == DisplayType::Block || d == DisplayType::Flex || d == DisplayType::Grid || d == DisplayType::Table ||
           d == DisplayType::ListItem;
}

// The resolved line height of a widget built from HTML (pixels; other units count 0).
int64_t lineHeightPx(const UIWidget& w)
{
    const LengthSpec& spec = w.getLineHeightSpec();
    return isPixelUnit(spec.unit) ? css(spec.value) : 0;
}

// The first anchor on an axis moves the widget to the edge (its size kept), a later one moves
// only that edge (the widget is stretched).
void placeEdge(int64_t& edge, int64_t& other, int64_t value, bool& axisDone)
{
    // The far edge is worked out from the old near edge, so this must come before the assignment
    // below. Edges 10 and 59 with value 100 become 100 and 149; a later call for the other edge
    // with 199 then gives 100 and 199.
    if (!axisDone)
        other = value + (other - edge);
    edge = value;
    axisDone = true;
}

int sideOf(uint8_t edge)
{
    switch (edge) {
        case Fw::AnchorTop: return Top;
        case Fw::AnchorBottom: return Bottom;
        case Fw::AnchorLeft: return Left;
        case Fw::AnchorRight: return Right;
        // Centre edges have no side. The negative result keeps them from the offset lookup, so
        // they stay tied to the parent and not to the containing block.
        default: return -1;
    }
}

} // namespace

// Works out what the anchors alone cannot tell: how the widget's neighbours on the same line shift
// it. It only reads the children and their current sizes; placeWidget applies the values.
UIAnchorLayout::HtmlLine UIAnchorLayout::htmlLineValues(const UIWidgetPtr& widget, const UIAnchorGroup& anchorGroup,
                                                        const UIWidgetPtr& parentWidget) const
{
    HtmlLine line;
    const UIWidget& w = *widget;
    const UIWidget& p = *parentWidget;
    const DisplayType display = w.getDisplay();
    const bool inlineBox = isInlineBox(display);
    const UIWidgetList& children = p.getChildren();
    const int index = p.getChildIndex(widget); // 1-based; the followers start at children[index]
    const UIWidget* previous = index >= 2 && size_t(index - 2) < children.size() ? children[size_t(index - 2)].get()
                                                                                 : nullptr;

    // A line starts at the first child or right after a plain block. The top margin is taken from
    // inline-block boxes only; an inline box adds none.
    const bool lineStart = inlineBox && (!previous || previous->getDisplay() == DisplayType::Block);
    if (lineStart && display == DisplayType::InlineBlock)
        line.topMargin = css(w.getMarginTop());
    // Wider than lineStart: any predecessor other than an inline or inline-block box will do, for
    // example a flex container.
    const bool centred = inlineBox &&
                         (horizontalAlign(p.getTextAlign()) == Fw::AlignHorizontalCenter || p.getJustifyItems() == 1) &&
                         (!previous || !isInlineBox(previous->getDisplay()));
    if (centred)
        line.extra = (css(w.getPaddingLeft()) + css(w.getPaddingRight())) / 2;

    if ((lineStart || centred) && index >= 1) {
        const int64_t available = p.getPaddingRect().width();
        // Adds up the boxes that share the line with this one. With 200 pixels available and a
        // widget of 80, a follower of 70 fits (150), the next of 60 does not (210), so extra grows
        // by 70 only.
        int64_t used = int64_t(w.getWidth()) + css(w.getMarginLeft()) + css(w.getMarginRight());
        for (size_t i = size_t(index); i < children.size(); ++i) {
            const UIWidget& f = *children[i];
            if (!isInlineBox(f.getDisplay()) || isAbsolute(f))
                break;
            const int64_t s = css(f.getPaddingLeft()) + css(f.getPaddingRight()) + css(f.getMarginLeft()) +
                              f.getWidth();
            // A parent without width sets no limit; otherwise all followers would be cut off
            // before it has been sized.
            if (available > 0 && used + s > available)
                break;
            used += s;
            if (centred)
                line.extra += s;
            // The tallest top margin on the line counts for the whole line.
            if (lineStart && f.getDisplay() == DisplayType::InlineBlock)
                line.topMargin = std::max(line.topMargin, css(f.getMarginTop()));
        }
    }

    // Centring in the line: the followers chained to this widget by their vertical centres
    // give the line its height.
    bool hasVerticalCentre = false;
    // A widget with its own vertical centre anchor hangs on another box, so only the head of such
    // a chain computes the line's height.
    for (const UIAnchorPtr& a : anchorGroup.getAnchors())
        if (a->getAnchoredEdge() == Fw::AnchorVerticalCenter)
            hasVerticalCentre = true;
    if (inlineBox && !hasVerticalCentre && index >= 1) {
        int64_t lineHeight = w.getHeight();
        const UIWidget* reference = &w;
        for (size_t i = size_t(index); i < children.size(); ++i) {
            const UIWidgetPtr& s = children[i];
            bool chained = false;
            if (const UIAnchorGroupPtr group = getAnchorGroup(s))
                for (const UIAnchorPtr& a : group->getAnchors())
                    if (a->getAnchoredEdge() == Fw::AnchorVerticalCenter &&
                        a->getHookedEdge() == Fw::AnchorVerticalCenter &&
                        a->getHookedWidget(s, parentWidget).get() == reference)
                        chained = true;
            // Each chained box becomes the reference for the next one. Absolute, floated and
            // hidden boxes in between are passed over, and the first other box ends the line.
            if (chained) {
                lineHeight = std::max<int64_t>(lineHeight, s->getHeight());
                reference = s.get();
            } else if (!(isAbsolute(*s) || isFloated(*s) || s->hasState(Fw::HiddenState))) {
                break;
            }
        }
        // Lowers the head so that a taller follower centred on it starts at the line's top: a head
        // of 20 with a follower of 50 moves down by 15.
        line.verticalOffset = std::max<int64_t>(0, (lineHeight - w.getHeight()) / 2);
    }

    const DisplayType pd = p.getDisplay();
    // Auto side margins act only on block-like boxes in normal flow, inside a parent that stacks
    // its children as blocks; a flex or grid parent is left out.
    line.autoCentre = (w.isMarginAuto(2) || w.isMarginAuto(3)) && !isAbsolute(w) && !isFloated(w) &&
                      (isAutoWidthBlock(display) || display == DisplayType::Table) &&
                      (pd == DisplayType::Block || pd == DisplayType::InlineBlock || pd == DisplayType::TableCell ||
                       pd == DisplayType::ListItem);
    return line;
}

// The inset offsets of absolute and relative boxes built from HTML act here, in the margin
// terms of their anchors, and only here: a widget's margins stay its CSS margins, and the HTML
// size update takes the offsets off the containing block's size without writing them into the
// margins. So each offset counts once however often the size update runs.
bool UIAnchorLayout::placeWidget(const UIWidgetPtr& widget, UIAnchorGroup& anchorGroup, const UIWidgetPtr& parentWidget)
{
    const UIWidget& w = *widget;
    const bool html = w.isOnHtml();
    const bool absolute = isAbsolute(w);
    const bool positioned = absolute || isRelative(w);
    // Other widgets get the default values, and the branches below then use their plain margins
    // alone.
    const HtmlLine line = html ? htmlLineValues(widget, anchorGroup, parentWidget) : HtmlLine();
    const bool inlineBox = html && isInlineBox(w.getDisplay());

    // Edges in 64 bits: a widget built from HTML may carry numbers from style sheets.
    int64_t x1 = w.getRect().x1, y1 = w.getRect().y1, x2 = w.getRect().x2, y2 = w.getRect().y2;
    bool horizontalDone = false;
    bool verticalDone = false;
    UIWidgetPtr containing;

    for (const UIAnchorPtr& anchor : anchorGroup.getAnchors()) {
        if (anchor->getHookedEdge() == Fw::AnchorNone)
            continue;
        const uint8_t edge = anchor->getAnchoredEdge();

        // An absolute box is held by its set offsets against its containing block.
        UIWidgetPtr base = parentWidget;
        // Only a side with a set offset switches to the containing block; other anchors stay with
        // the parent. The block is looked up once, on first need, and the parent stands in when
        // there is none.
        if (absolute && sideOf(edge) >= 0 && hasOffset(w, sideOf(edge))) {
            if (!containing)
                containing = containingBlock(w);
            if (containing)
                base = containing;
        }
        const UIWidgetPtr hooked = anchor->getHookedWidget(widget, base);
        if (!hooked)
            continue;
        const int64_t point = anchor->getHookedPoint(hooked, base);
        const UIWidget& h = *hooked;
        const bool sibling = hooked != base;
        const bool edgesDiffer = edge != anchor->getHookedEdge();

        // Auto margins override the hooked point: the box is placed within the parent's padding
        // rectangle and keeps its width, whichever horizontal anchor led here.
        if (html && line.autoCentre && !sibling &&
            (edge == Fw::AnchorLeft || edge == Fw::AnchorRight || edge == Fw::AnchorHorizontalCenter)) {
            const Rect box = base->getPaddingRect();
            const bool autoLeft = w.isMarginAuto(2), autoRight = w.isMarginAuto(3);
            const int64_t ml = autoLeft ? 0 : css(w.getMarginLeft());
            const int64_t mr = autoRight ? 0 : css(w.getMarginRight());
            const int64_t width = x2 - x1 + 1;
            // A box wider than its parent has no free space and stays at the left side instead of
            // moving out past it. With 300 available and a width of 100, two auto margins shift it
            // by 100, a left one alone by 200, a right one alone by 0.
            const int64_t free = std::max<int64_t>(0, box.width() - width - ml - mr);
            const int64_t shift = autoLeft && autoRight ? free / 2 : autoLeft ? free : 0;
            int64_t relative = 0;
            // The left offset wins over the right one; a right offset pushes the box leftwards,
            // hence the minus.
            if (isRelative(w))
                relative = hasOffset(w, Left) ? offsetPx(w, Left) : hasOffset(w, Right) ? -offsetPx(w, Right) : 0;
            x1 = box.x1 - base->getVirtualOffset().x + relative + shift + ml;
            x2 = x1 + width - 1;
            horizontalDone = true;
            continue;
        }

        switch (edge) {
            case Fw::AnchorHorizontalCenter: {
                const int64_t w1 = x2 - x1;
                // On a centred line the widget moves left by half of what follows it, so that the
                // whole run is centred and not just its first box: followers of 60 give -30.
                // Otherwise the full difference of the side margins counts, not half of it.
                const int64_t term = html && line.extra > 0 ? -(line.extra / 2)
                                                            : int64_t(css(w.getMarginLeft())) - css(w.getMarginRight());
                // In a parent spanning 0 to 199 the point is 99; a widget of 100 pixels has w1 =
                // 99, so it lands on 50..149.
                x1 = point + term - w1 / 2;
                x2 = x1 + w1;
                horizontalDone = true;
                break;
            }
            case Fw::AnchorVerticalCenter: {
                const int64_t h1 = y2 - y1;
                y1 = point + css(w.getMarginTop()) - css(w.getMarginBottom()) - h1 / 2;
                y2 = y1 + h1;
                verticalDone = true;
                break;
            }
            case Fw::AnchorLeft: {
                int64_t m = css(w.getMarginLeft());
                if (html) {
                    // Side margins of neighbouring inline boxes add up and do not collapse. A
                    // sibling ending at 49 with right margin 4, and an own left margin of 6, puts
                    // the left edge at 60, counting the extra pixel added below.
                    if (sibling && isInlineBox(h.getDisplay()))
                        m += css(h.getMarginRight());
                    if (positioned) {
                        // A set offset first takes back the hooked box's left padding: with
                        // padding 8, offset 20 and no margin, the edge lies 12 past the hooked
                        // point.
                        if (hasOffset(w, Left))
                            m -= css(h.getPaddingLeft());
                        m += offsetPx(w, Left);
                    }
                    // The hooked right edge is the last pixel the other box covers, so the next
                    // box begins one further.
                    if (edgesDiffer)
                        m += 1;
                }
                const int64_t x = point + m;
                placeEdge(x1, x2, x, horizontalDone);
                break;
            }
            case Fw::AnchorRight: {
                // On the right and bottom the margin is subtracted from the point, so a larger m
                // moves the edge inwards.
                int64_t m = css(w.getMarginRight());
                if (html) {
                    // With both offsets set the right one still counts (the margin holds none).
                    if (absolute && hasOffset(w, Right))
                        m += offsetPx(w, Right) - css(h.getPaddingRight());
                    else if (isRelative(w) && !hasOffset(w, Left))
                        m += offsetPx(w, Right);
                    // The first widget of a right-aligned line leaves room for the rest of it.
                    if (!sibling && isInlineLevel(w.getDisplay()) && !absolute) {
                        const DisplayType pd = h.getDisplay();
                        // A block parent is asked for its own text alignment, while in a table
                        // cell the value is looked up through the widget.
                        if (((pd == DisplayType::Block || pd == DisplayType::InlineBlock) &&
                             horizontalAlign(h.getTextAlign()) == Fw::AlignRight) ||
                            (pd == DisplayType::TableCell && textAlignOf(w) == 2))
                            m += lineFollowersWidth(widget);
                    }
                }
                const int64_t x = point - m;
                placeEdge(x2, x1, x, horizontalDone);
                break;
            }
            case Fw::AnchorTop: {
                int64_t m = css(w.getMarginTop());
                if (html) {
                    if (sibling) {
                        // Inline boxes share their line's top margin. Floats line up by their
                        // outer margins, so the sibling's margin is taken off. Blocks collapse: 10
                        // below 20 gives 20, and -5 below 20 gives 15, as a margin that is not
                        // positive is simply added.
                        if (inlineBox)
                            m = line.topMargin;
                        else if (isFloated(w))
                            m = css(w.getMarginTop()) - css(h.getMarginTop());
                        else if (hasBlockMargins(h.getDisplay()))
                            m = collapsedMargin(css(w.getMarginTop()), css(h.getMarginBottom()));
                        // A relative sibling is drawn away from its place in the flow, but what
                        // follows it must not move along, so its top offset is taken out again.
                        if (isRelative(h))
                            m -= offsetPx(h, Top);
                    } else if (inlineBox) {
                        m = line.topMargin;
                    }
                    // A box with a larger line height than the hooked one sits lower by the
                    // difference, 24 against 16 giving 8, plus the drop that centres taller
                    // followers.
                    if (inlineBox)
                        m += lineHeightPx(w) - lineHeightPx(h) + line.verticalOffset;
                    if (positioned) {
                        if (hasOffset(w, Top))
                            m -= css(h.getPaddingTop());
                        m += offsetPx(w, Top);
                    }
                    if (edgesDiffer)
                        m += 1;
                }
                const int64_t y = point + m;
                placeEdge(y1, y2, y, verticalDone);
                break;
            }
            case Fw::AnchorBottom: {
                int64_t m = css(w.getMarginBottom());
                if (html) {
                    if (sibling) {
                        if (isFloated(w))
                            m = css(w.getMarginBottom()) - css(h.getMarginBottom());
                        else if (w.getDisplay() == DisplayType::Inline)
                            m = 0;
                        else if (hasBlockMargins(h.getDisplay()))
                            m = collapsedMargin(css(w.getMarginBottom()), css(h.getMarginTop()));
                        if (isRelative(h))
                            m += offsetPx(h, Bottom);
                    }
                    if (absolute && hasOffset(w, Bottom))
                        m += offsetPx(w, Bottom) - css(h.getPaddingBottom());
                    else if (isRelative(w) && !hasOffset(w, Top))
                        m += offsetPx(w, Bottom);
                }
                const int64_t y = point - m;
                placeEdge(y2, y1, y, verticalDone);
                break;
            }
            default: break;
        }
    }

    // The flag goes up before the rectangle is set, since setting it can run the widget's own
    // layout and Lua, and lookups made from there should find this group placed.
    anchorGroup.setUpdated(true);
    // The 64-bit edges are brought back to the rectangle's range only here, after all sums are
    // done.
    const Rect rect(Point(coord(x1), coord(y1)), Point(coord(x2), coord(y2)));
    // A place the anchors give a box built from HTML is the layout's, not a size of its own.
    return html ? htmllayout::setLayoutRect(*widget, rect) : widget->setRect(rect);
}
