#pragma once

// Anchors to map positions: UIPositionAnchor ties an edge of a child of the minimap widget to
// an edge of the minimap's tile rectangle of a map position, and UIMapAnchorLayout (the
// minimap's layout, an anchor layout in every other respect) files them. Whenever the
// minimap's zoom or camera changes it updates its layout, so the children follow the map.
// Thread: the logic-and-draw thread.

#include <memory>

#include "game/values/position.h"
#include "ui/uianchorlayout.h"

class UIPositionAnchor : public UIAnchor
{
public:
    UIPositionAnchor(uint8_t anchoredEdge, const Position& hookedPosition, uint8_t hookedEdge)
        : UIAnchor(anchoredEdge, std::string(), hookedEdge), m_hookedPosition(hookedPosition)
    {}

    // The widget that owns the layout (the minimap).
    UIWidgetPtr getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget) const override;
    // The hooked edge of the position's tile rectangle on the minimap; 0 when the position has
    // none there (another floor, no valid padding rectangle) or the hooked widget is no minimap.
    int getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget) const override;

    const Position& getHookedPosition() const { return m_hookedPosition; }

    // The coordinate of `edge` of `rect`; 0 for an invalid rectangle or an unknown edge.
    static int edgeOf(const Rect& rect, uint8_t edge);

private:
    Position m_hookedPosition;
};

class UIMapAnchorLayout : public UIAnchorLayout
{
public:
    using UIAnchorLayout::UIAnchorLayout;
    ~UIMapAnchorLayout() override = default;

    // Nothing for a null widget; an anchor on the same anchored edge is replaced.
    void addPositionAnchor(const UIWidgetPtr& anchoredWidget, uint8_t anchoredEdge, const Position& hookedPosition,
                           uint8_t hookedEdge);
    // Left, right, top and bottom to those of the position's tile.
    void fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);
    // Both centre lines to those of the position's tile.
    void centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);
};

using UIMapAnchorLayoutPtr = std::shared_ptr<UIMapAnchorLayout>;
