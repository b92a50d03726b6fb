/*
 * Resolves anchors that are tied to a map position instead of another widget. The hooked widget is
 * the layout's parent, and the coordinate is read from that minimap's tile rectangle at the moment
 * of asking. Nothing is cached here, so a later layout pass gets the edge for the camera and scale
 * of that time.
 */
#include "game/view/uimapanchorlayout.h"

#include "game/view/uiminimap.h"

UIWidgetPtr UIPositionAnchor::getHookedWidget(const UIWidgetPtr& /*widget*/, const UIWidgetPtr& parentWidget) const
{
    return parentWidget;
}

int UIPositionAnchor::getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& /*parentWidget*/) const
{
    const auto* minimap = dynamic_cast<const UIMinimap*>(hookedWidget.get());
    if (!minimap)
        return 0;
    return edgeOf(minimap->getTileRect(m_hookedPosition), getHookedEdge());
}

int UIPositionAnchor::edgeOf(const Rect& rect, uint8_t edge)
{
    if (!rect.isValid())
        return 0;
    switch (edge) {
        case Fw::AnchorTop: return rect.top();
        case Fw::AnchorBottom: return rect.bottom();
        case Fw::AnchorLeft: return rect.left();
        case Fw::AnchorRight: return rect.right();
        // Half the extent is added to the near edge in whole numbers: edges 10 and 41 give 10 + 31
        // / 2 = 25.
        case Fw::AnchorVerticalCenter: return rect.top() + (rect.bottom() - rect.top()) / 2;
        case Fw::AnchorHorizontalCenter: return rect.left() + (rect.right() - rect.left()) / 2;
        default: return 0;
    }
}

void UIMapAnchorLayout::addPositionAnchor(const UIWidgetPtr& anchoredWidget, uint8_t anchoredEdge,
                                          const Position& hookedPosition, uint8_t hookedEdge)
{
    if (!anchoredWidget)
        return;
    addAnchor(anchoredWidget, std::make_shared<UIPositionAnchor>(anchoredEdge, hookedPosition, hookedEdge));
}

void UIMapAnchorLayout::fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    // With both edges tied on each axis, the tile determines the widget's size as well as its
    // place.
    addPositionAnchor(anchoredWidget, Fw::AnchorLeft, hookedPosition, Fw::AnchorLeft);
    addPositionAnchor(anchoredWidget, Fw::AnchorRight, hookedPosition, Fw::AnchorRight);
    addPositionAnchor(anchoredWidget, Fw::AnchorTop, hookedPosition, Fw::AnchorTop);
    addPositionAnchor(anchoredWidget, Fw::AnchorBottom, hookedPosition, Fw::AnchorBottom);
}

void UIMapAnchorLayout::centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    // No outer edge is tied here, so the tile gives the widget a place but no size.
    addPositionAnchor(anchoredWidget, Fw::AnchorHorizontalCenter, hookedPosition, Fw::AnchorHorizontalCenter);
    addPositionAnchor(anchoredWidget, Fw::AnchorVerticalCenter, hookedPosition, Fw::AnchorVerticalCenter);
}
