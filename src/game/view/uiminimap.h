#pragma once

// A widget that shows the minimap around a camera position. Its drawing and the minimap's
// behaviour come later; for now the state it starts with, its plain accessors and the zoom
// limits. Logic thread.

#include <cstdint>
#include <memory>

#include "game/map/position.h"
#include "ui/uiwidget.h"

class UIMinimap : public UIWidget
{
public:
    const Position& getCameraPosition() const { return m_cameraPosition; }
    float getScale() const { return m_scale; }

    int8_t getZoom() const { return m_zoom; }
    int8_t getMinZoom() const { return m_minZoom; }
    int8_t getMaxZoom() const { return m_maxZoom; }
    // Sets the minimum zoom (the name is the one scripts know).
    void setMixZoom(int8_t zoom) { m_minZoom = zoom; }
    void setMaxZoom(int8_t zoom) { m_maxZoom = zoom; }
    // A zoom outside the limits is refused (false).
    bool setZoom(int zoom);
    bool zoomIn() { return setZoom(int(m_zoom) + 1); }
    bool zoomOut() { return setZoom(int(m_zoom) - 1); }

    void setSatelliteMode(bool enable);
    bool isSatelliteMode() const { return m_satelliteMode; }
    void setUseStaticMinimap(bool enable);
    bool isUseStaticMinimap() const { return m_useStaticMinimap; }
    // Clamped to 0..1.
    void setFloorSeparatorOpacity(float opacity);
    float getFloorSeparatorOpacity() const { return m_floorSeparatorOpacity; }

    // How often the view was asked to show a changed mode (the minimap's drawing reads it).
    uint32_t getRefreshCount() const { return m_refreshCount; }

private:
    void refreshView() { ++m_refreshCount; }

    Position m_cameraPosition;
    float m_scale = 1.0f;
    int8_t m_zoom = 0;
    int8_t m_minZoom = -5;
    int8_t m_maxZoom = 5;
    bool m_satelliteMode = false;
    bool m_useStaticMinimap = false;
    float m_floorSeparatorOpacity = 1.0f;
    uint32_t m_refreshCount = 0;
};

using UIMinimapPtr = std::shared_ptr<UIMinimap>;
