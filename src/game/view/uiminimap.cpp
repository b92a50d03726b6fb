/*
 * Draws a map view around a camera and keeps child widgets pinned to positions on it. Camera,
 * scale and padding rectangle are the shared state: drawing, the conversions between screen and
 * map, and the position anchors all read the same three, which keeps pinned widgets on their
 * tiles. A change of zoom or camera therefore stores the new value first, then updates the layout,
 * then tells Lua. Changes of display mode leave the layout alone and only ask for a repaint.
 */
#include "game/view/uiminimap.h"

#include <algorithm>
#include <cmath>

#include "core/logging/logger.h"
#include "game/state/gamecasts.h"
#include "game/values/gameconfig.h"
#include "game/view/minimap.h"
#include "game/view/satellitemap.h"
#include "game/view/uimapanchorlayout.h"
#include "luml/lumlnode.h"

// ---------------------------------------------------------------------------------------------
// drawing

void UIMinimap::drawSelf(DrawPoolType drawPane)
{
    UIWidget::drawSelf(drawPane);
    // The base class gets a call for each pane, but the map itself is drawn in the foreground pane
    // only.
    if (drawPane != DrawPoolType::Foreground)
        return;
    if (!m_layout)
        m_layout = makeChildLayout();

    const Rect rect = getPaddingRect();
    const Position& centre = m_cameraPosition;
    // The sources are tried in order, and each needs both its switch and data for the camera's
    // floor. With both switches on and no satellite chunks for the floor, the static minimap is
    // drawn if it has chunks there, otherwise the ordinary one.
    if (m_satelliteMode && g_satelliteMap.hasChunksForView(centre.z))
        g_satelliteMap.draw(rect, centre, m_scale, m_color, m_floorSeparatorOpacity);
    else if (m_useStaticMinimap && g_satelliteMap.hasMinimapChunksForFloor(centre.z))
        g_satelliteMap.drawMinimapChunks(rect, centre, m_scale, m_color);
    else
        g_minimap.draw(rect, centre, m_scale, m_color);
}

// ---------------------------------------------------------------------------------------------
// zoom and camera

bool UIMinimap::setZoom(int8_t zoom)
{
    // Tested before the limits, so the current zoom is still accepted after the limits were
    // narrowed past it.
    if (zoom == m_zoom)
        return true;
    if (zoom < m_minZoom || zoom > m_maxZoom)
        return false;
    const int oldZoom = m_zoom;
    m_zoom = zoom;
    // Each level doubles or halves the scale: zoom 3 gives 8 and zoom -2 gives 0.25. The shift
    // stops at 30 because 1 shifted further would not fit a positive int.
    if (zoom == 0)
        m_scale = 1.0f;
    else if (zoom > 0)
        m_scale = float(1 << std::min(int(zoom), 30));
    else
        m_scale = 1.0f / float(1 << std::min(-int(zoom), 30));
    // Must follow the new scale, since position anchors read it through getTileRect.
    if (m_layout)
        m_layout->update();
    onZoomChange(zoom, oldZoom);
    return true;
}

void UIMinimap::setCameraPosition(const Position& pos)
{
    if (pos == m_cameraPosition)
        return;
    // Copied before the overwrite because the event reports both positions.
    const Position oldPosition = m_cameraPosition;
    m_cameraPosition = pos;
    if (m_layout)
        m_layout->update();
    onCameraPositionChange(pos, oldPosition);
}

bool UIMinimap::floorUp()
{
    // Computed as int so that going up from floor 0 gives -1 and is refused, where a byte would
    // wrap to 255.
    const int z = int(m_cameraPosition.z) - 1;
    if (z < 0 || z > int(g_gameConfig.getMapMaxZ()))
        return false;
    setCameraPosition(Position(m_cameraPosition.x, m_cameraPosition.y, uint8_t(z)));
    return true;
}

bool UIMinimap::floorDown()
{
    const int z = int(m_cameraPosition.z) + 1;
    if (z < 0 || z > int(g_gameConfig.getMapMaxZ()))
        return false;
    setCameraPosition(Position(m_cameraPosition.x, m_cameraPosition.y, uint8_t(z)));
    return true;
}

void UIMinimap::onZoomChange(int zoom, int oldZoom) { callLuaField("onZoomChange", zoom, oldZoom); }

void UIMinimap::onCameraPositionChange(const Position& position, const Position& oldPosition)
{
    callLuaField("onCameraPositionChange", position, oldPosition);
}

// ---------------------------------------------------------------------------------------------
// screen and map

Point UIMinimap::getTilePoint(const Position& pos) const
{
    // This and the next two conversions pass the rectangle, camera and scale that drawSelf uses.
    // Giving one of them other values would shift clicks or pinned widgets against the picture.
    return g_minimap.getTilePoint(pos, getPaddingRect(), m_cameraPosition, m_scale);
}

Position UIMinimap::getTilePosition(const Point& point) const
{
    return g_minimap.getTilePosition(point, getPaddingRect(), m_cameraPosition, m_scale);
}

Rect UIMinimap::getTileRect(const Position& pos) const
{
    return g_minimap.getTileRect(pos, getPaddingRect(), m_cameraPosition, m_scale);
}

// ---------------------------------------------------------------------------------------------
// anchors

UILayoutPtr UIMinimap::makeChildLayout() { return std::make_shared<UIMapAnchorLayout>(self()); }

UIMapAnchorLayout* UIMinimap::mapAnchorLayout()
{
    if (!m_layout)
        m_layout = makeChildLayout();
    // An existing layout is kept whatever its class, so the cast can fail. The flag limits the
    // warning to one per widget, however many anchors are then requested.
    auto* layout = dynamic_cast<UIMapAnchorLayout*>(m_layout.get());
    if (!layout && !m_warnedLayout) {
        m_warnedLayout = true;
        g_logger.warning(
            "UIMinimap '{}': its layout is no map anchor layout, widgets cannot be anchored to map positions", getId());
    }
    return layout;
}

void UIMinimap::anchorPosition(const UIWidgetPtr& anchoredWidget, uint8_t anchoredEdge, const Position& hookedPosition,
                               uint8_t hookedEdge)
{
    if (UIMapAnchorLayout* layout = mapAnchorLayout())
        layout->addPositionAnchor(anchoredWidget, anchoredEdge, hookedPosition, hookedEdge);
}

void UIMinimap::fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    if (UIMapAnchorLayout* layout = mapAnchorLayout())
        layout->fillPosition(anchoredWidget, hookedPosition);
}

void UIMinimap::centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    if (UIMapAnchorLayout* layout = mapAnchorLayout())
        layout->centerInPosition(anchoredWidget, hookedPosition);
}

// ---------------------------------------------------------------------------------------------
// what is shown

void UIMinimap::refreshView()
{
    // The setters call this only after a real change, so repeating a value neither counts nor
    // repaints.
    ++m_refreshCount;
    repaint();
}

void UIMinimap::setSatelliteMode(bool enable)
{
    if (enable == m_satelliteMode)
        return;
    m_satelliteMode = enable;
    refreshView();
}

void UIMinimap::setUseStaticMinimap(bool enable)
{
    if (enable == m_useStaticMinimap)
        return;
    m_useStaticMinimap = enable;
    refreshView();
}

void UIMinimap::setFloorSeparatorOpacity(float opacity)
{
    // NaN counts as 0.
    const float clamped = opacity > 0.0f ? std::min(opacity, 1.0f) : 0.0f;
    // Compared after clamping: going from 1.5 to 2.0 stores 1.0 both times and refreshes nothing
    // the second time.
    if (clamped == m_floorSeparatorOpacity)
        return;
    m_floorSeparatorOpacity = clamped;
    refreshView();
}

void UIMinimap::onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // Tags take effect in the order of the nodes, and a zoom is checked against the limits of that
    // moment. With the default maximum of 5, a zoom of 7 is refused unless a max-zoom of at least
    // 7 comes before it.
    for (const LUMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "zoom") {
            // A style value outside the byte names no level and is refused.
            const int zoom = node->value<int>();
            if (zoom >= INT8_MIN && zoom <= INT8_MAX)
                setZoom(int8_t(zoom));
        } else if (tag == "max-zoom")
            setMaxZoom(int8_t(node->value<int>()));
        else if (tag == "min-zoom")
            setMixZoom(int8_t(node->value<int>()));
    }
}
