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
    UIAnchorGroupPtr& group = m_anchorsGroups[anchoredWidget];
    if (!group)
        group = std::make_shared<UIAnchorGroup>();
    if (group->addAnchor(anchoredEdge, hookedWidgetId, hookedEdge))
        update();
}

void UIAnchorLayout::removeAnchors(const UIWidgetPtr& anchoredWidget)
{
    if (m_anchorsGroups.erase(anchoredWidget) > 0)
        update();
}

UIAnchorGroupPtr UIAnchorLayout::getAnchorGroup(const UIWidgetPtr& anchoredWidget) const
{
    const auto it = m_anchorsGroups.find(anchoredWidget);
    return it != m_anchorsGroups.end() ? it->second : nullptr;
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

bool UIAnchorLayout::internalUpdate()
{
    // Copies: placing a child runs Lua-free widget code only, but keep the walk independent
    // of any change to the groups made meanwhile.
    std::vector<std::pair<UIWidgetPtr, UIAnchorGroupPtr>> groups(m_anchorsGroups.begin(), m_anchorsGroups.end());
    for (auto& [widget, group] : groups)
        group->setUpdated(false);

    bool changed = false;
    std::vector<UIWidget*> chain;
    for (auto& [widget, group] : groups) {
        if (group->isUpdated())
            continue;
        chain.clear();
        if (updateWidget(widget, group, chain))
            changed = true;
    }
    return changed;
}

bool UIAnchorLayout::updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup,
                                  std::vector<UIWidget*>& chain)
{
    const UIWidgetPtr parentWidget = getParentWidget();
    if (!parentWidget)
        return false;

    if (std::find(chain.begin(), chain.end(), widget.get()) != chain.end()) {
        g_logger.error("Child '{}' of parent widget '{}' is recursively anchored to itself, please fix this",
                       widget->getId(), parentWidget->getId());
        return false;
    }
    chain.push_back(widget.get());

    Rect r = widget->getRect();
    bool horizontalDone = false;
    bool verticalDone = false;

    for (const UIAnchorPtr& anchor : anchorGroup->getAnchors()) {
        if (anchor->getHookedEdge() == Fw::AnchorNone)
            continue;
        const UIWidgetPtr hooked = anchor->getHookedWidget(widget, parentWidget);
        if (!hooked)
            continue;
        if (hooked != parentWidget) {
            if (const UIAnchorGroupPtr hookedGroup = getAnchorGroup(hooked); hookedGroup && !hookedGroup->isUpdated())
                updateWidget(hooked, hookedGroup, chain);
        }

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

    chain.pop_back();
    anchorGroup->setUpdated(true);
    return widget->setRect(r);
}
