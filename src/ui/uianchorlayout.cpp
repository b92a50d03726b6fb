#include "ui/uianchorlayout.h"

#include <algorithm>
#include <cctype>

#include "core/logger.h"
#include "ui/uiwidget.h"

uint8_t translateAnchorEdge(std::string_view name)
{
    std::string s;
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

UIWidgetPtr UIAnchor::getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget) const
{
    if (!parentWidget)
        return nullptr;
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
    const Rect r = isParent ? parentWidget->getPaddingRect() : hookedWidget->getRect();
    const Point offset = isParent ? parentWidget->getVirtualOffset() : Point();
    switch (m_hookedEdge) {
        case Fw::AnchorTop:
            return r.y1 - offset.y;
        case Fw::AnchorBottom:
            return r.y2 - offset.y;
        case Fw::AnchorLeft:
            return r.x1 - offset.x;
        case Fw::AnchorRight:
            return r.x2 - offset.x;
        case Fw::AnchorVerticalCenter:
            return r.y1 + (r.y2 - r.y1) / 2 - offset.y;
        case Fw::AnchorHorizontalCenter:
            return r.x1 + (r.x2 - r.x1) / 2 - offset.x;
        default:
            return 0;
    }
}

bool UIAnchorGroup::addAnchor(uint8_t anchoredEdge, std::string_view hookedWidgetId, uint8_t hookedEdge)
{
    for (const UIAnchorPtr& anchor : m_anchors) {
        if (anchor->getAnchoredEdge() != anchoredEdge)
            continue;
        if (anchor->getHookedWidgetId() == hookedWidgetId && anchor->getHookedEdge() == hookedEdge)
            return false;
        anchor->setHook(std::string(hookedWidgetId), hookedEdge);
        return true;
    }
    if (hookedWidgetId == "none")
        return false;
    m_anchors.push_back(std::make_shared<UIAnchor>(anchoredEdge, std::string(hookedWidgetId), hookedEdge));
    return true;
}

void UIAnchorGroup::addAnchor(const UIAnchorPtr& anchor)
{
    for (UIAnchorPtr& existing : m_anchors)
        if (existing->getAnchoredEdge() == anchor->getAnchoredEdge()) {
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
    const auto [it, inserted] = m_groupIndex.try_emplace(anchoredWidget.get(), m_groups.size());
    if (inserted)
        m_groups.push_back({ anchoredWidget, std::make_shared<UIAnchorGroup>() });
    // Hold the group: the pass that follows may run Lua that drops it.
    const UIAnchorGroupPtr group = m_groups[it->second].group;
    if (group->addAnchor(anchoredEdge, hookedWidgetId, hookedEdge))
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
    addAnchor(anchoredWidget, Fw::AnchorLeft, hookedWidgetId, Fw::AnchorLeft);
    addAnchor(anchoredWidget, Fw::AnchorRight, hookedWidgetId, Fw::AnchorRight);
    addAnchor(anchoredWidget, Fw::AnchorTop, hookedWidgetId, Fw::AnchorTop);
    addAnchor(anchoredWidget, Fw::AnchorBottom, hookedWidgetId, Fw::AnchorBottom);
}

bool UIAnchorLayout::fixesChildSize(const UIWidgetPtr& child, bool vertical) const
{
    const UIAnchorGroupPtr group = getAnchorGroup(child);
    if (!group || !m_parentWidget)
        return false;
    // The first anchor on an axis moves the child, a later edge anchor on it stretches it.
    bool placed = false;
    for (const UIAnchorPtr& anchor : group->getAnchors()) {
        const uint8_t edge = anchor->getAnchoredEdge();
        const bool onAxis = vertical ? (edge == Fw::AnchorTop || edge == Fw::AnchorBottom || edge == Fw::AnchorVerticalCenter)
                                     : (edge == Fw::AnchorLeft || edge == Fw::AnchorRight || edge == Fw::AnchorHorizontalCenter);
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

bool UIAnchorLayout::updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup)
{
    const UIWidgetPtr parentWidget = m_parentWidget;
    if (!parentWidget)
        return false;

    // Depth-first over the hooked siblings not yet placed in this pass: a frame is placed once
    // every sibling it hooks is placed. A sibling already on the stack closes a cycle; it is
    // reported and the frame that met it is placed against its current rectangle.
    m_stack.clear();
    anchorGroup->setResolving(true);
    m_stack.push_back({ widget, anchorGroup, 0 });
    bool changed = false;
    while (!m_stack.empty()) {
        Frame& frame = m_stack.back();
        const std::vector<UIAnchorPtr>& anchors = frame.group->getAnchors();
        UIWidgetPtr dependency;
        UIAnchorGroupPtr dependencyGroup;
        while (frame.nextAnchor < anchors.size()) {
            const UIAnchorPtr& anchor = anchors[frame.nextAnchor++];
            if (anchor->getHookedEdge() == Fw::AnchorNone)
                continue;
            UIWidgetPtr hooked = anchor->getHookedWidget(frame.widget, parentWidget);
            if (!hooked || hooked == parentWidget)
                continue;
            UIAnchorGroupPtr hookedGroup = getAnchorGroup(hooked);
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
            m_stack.push_back({ std::move(dependency), std::move(dependencyGroup), 0 });
            continue;
        }

        const Frame done = std::move(m_stack.back());
        m_stack.pop_back();
        const bool placedChanged = placeWidget(done.widget, *done.group, parentWidget);
        done.group->setResolving(false);
        if (m_stack.empty())
            changed = placedChanged;
    }
    return changed;
}

bool UIAnchorLayout::placeWidget(const UIWidgetPtr& widget, UIAnchorGroup& anchorGroup, const UIWidgetPtr& parentWidget)
{
    Rect r = widget->getRect();
    bool horizontalDone = false;
    bool verticalDone = false;

    for (const UIAnchorPtr& anchor : anchorGroup.getAnchors()) {
        if (anchor->getHookedEdge() == Fw::AnchorNone)
            continue;
        const UIWidgetPtr hooked = anchor->getHookedWidget(widget, parentWidget);
        if (!hooked)
            continue;

        const int point = anchor->getHookedPoint(hooked, parentWidget);
        switch (anchor->getAnchoredEdge()) {
            case Fw::AnchorHorizontalCenter: {
                const int w1 = r.x2 - r.x1;
                r.x1 = point + (widget->getMarginLeft() - widget->getMarginRight()) - w1 / 2;
                r.x2 = r.x1 + w1;
                horizontalDone = true;
                break;
            }
            case Fw::AnchorLeft: {
                const int x = point + widget->getMarginLeft();
                if (!horizontalDone) {
                    r.moveTo(Point(x, r.y1));
                    horizontalDone = true;
                } else {
                    r.x1 = x;
                }
                break;
            }
            case Fw::AnchorRight: {
                const int x = point - widget->getMarginRight();
                if (!horizontalDone) {
                    r.moveTo(Point(x - (r.x2 - r.x1), r.y1));
                    horizontalDone = true;
                } else {
                    r.x2 = x;
                }
                break;
            }
            case Fw::AnchorVerticalCenter: {
                const int h1 = r.y2 - r.y1;
                r.y1 = point + widget->getMarginTop() - widget->getMarginBottom() - h1 / 2;
                r.y2 = r.y1 + h1;
                verticalDone = true;
                break;
            }
            case Fw::AnchorTop: {
                const int y = point + widget->getMarginTop();
                if (!verticalDone) {
                    r.moveTo(Point(r.x1, y));
                    verticalDone = true;
                } else {
                    r.y1 = y;
                }
                break;
            }
            case Fw::AnchorBottom: {
                const int y = point - widget->getMarginBottom();
                if (!verticalDone) {
                    r.moveTo(Point(r.x1, y - (r.y2 - r.y1)));
                    verticalDone = true;
                } else {
                    r.y2 = y;
                }
                break;
            }
            default:
                break;
        }
    }

    anchorGroup.setUpdated(true);
    return widget->setRect(r);
}
