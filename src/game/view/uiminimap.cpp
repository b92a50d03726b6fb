#include "game/view/uiminimap.h"

#include <algorithm>

bool UIMinimap::setZoom(int zoom)
{
    if (zoom < m_minZoom || zoom > m_maxZoom)
        return false;
    m_zoom = int8_t(zoom);
    return true;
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
    if (clamped == m_floorSeparatorOpacity)
        return;
    m_floorSeparatorOpacity = clamped;
    refreshView();
}
