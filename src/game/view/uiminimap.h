#pragma once

// UIMinimap: a widget that shows the minimap (or the satellite map) around a camera position
// of its own, at a zoom of its own (-5..5 by default: 1/32 to 32 pixels per tile), and pins
// other widgets to map positions through its map anchor layout. The layout is made by the
// first anchoring call, the first child or the first draw, whichever comes first, so anchors
// given before the widget is drawn are kept; a minimap that a style gave another layout
// class warns once when asked to anchor and anchors nothing.
//
// Lua events: "onZoomChange" (zoom, oldZoom) and "onCameraPositionChange" (position,
// oldPosition). Thread: the logic-and-draw thread; drawSelf runs where the user-interface
// pool is filled.

#include <cstdint>
#include <memory>

#include "game/values/position.h"
#include "ui/uiwidget.h"

class UIMapAnchorLayout;

class UIMinimap : public UIWidget
{
public:
    void drawSelf(DrawPoolType drawPane) override;

    // ---- zoom ----
    // True without any change for the current zoom; false outside [min zoom, max zoom].
    // Otherwise sets the scale (2^zoom pixels per tile), updates the layout and raises
    // "onZoomChange".
    bool setZoom(int8_t zoom);
    // At the byte's own ends there is no next level, whatever the limits say.
    bool zoomIn() { return m_zoom < INT8_MAX && setZoom(int8_t(m_zoom + 1)); }
    bool zoomOut() { return m_zoom > INT8_MIN && setZoom(int8_t(m_zoom - 1)); }
    int8_t getZoom() const { return m_zoom; }
    int8_t getMinZoom() const { return m_minZoom; }
    int8_t getMaxZoom() const { return m_maxZoom; }
    // Set the limits only (the first is the minimum; the name is the one scripts know).
    void setMixZoom(int8_t zoom) { m_minZoom = zoom; }
    void setMaxZoom(int8_t zoom) { m_maxZoom = zoom; }
    float getScale() const { return m_scale; }

    // ---- camera ----
    // A changed position updates the layout and raises "onCameraPositionChange".
    void setCameraPosition(const Position& pos);
    const Position& getCameraPosition() const { return m_cameraPosition; }
    // One floor up or down; false (camera kept) past 0 or the highest floor.
    bool floorUp();
    bool floorDown();

    // ---- screen and map (through g_minimap with this widget's padding rectangle) ----
    Point getTilePoint(const Position& pos) const;
    Position getTilePosition(const Point& point) const;
    Rect getTileRect(const Position& pos) const;

    // ---- widgets pinned to map positions ----
    void anchorPosition(const UIWidgetPtr& anchoredWidget, uint8_t anchoredEdge, const Position& hookedPosition,
                        uint8_t hookedEdge);
    void fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);
    void centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);

    // ---- what is shown ----
    void setSatelliteMode(bool enable);
    bool isSatelliteMode() const { return m_satelliteMode; }
    void setUseStaticMinimap(bool enable);
    bool isUseStaticMinimap() const { return m_useStaticMinimap; }
    // Clamped to 0..1 (a non-finite value counts as 0).
    void setFloorSeparatorOpacity(float opacity);
    float getFloorSeparatorOpacity() const { return m_floorSeparatorOpacity; }

    // How often the view was asked to show a changed mode.
    uint32_t getRefreshCount() const { return m_refreshCount; }

protected:
    void onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode) override;
    UILayoutPtr makeChildLayout() override;
    virtual void onZoomChange(int zoom, int oldZoom);
    virtual void onCameraPositionChange(const Position& position, const Position& oldPosition);

private:
    void refreshView();
    // The map anchor layout, made now when the widget has no layout; null (with one warning)
    // when it has a layout of another class.
    UIMapAnchorLayout* mapAnchorLayout();

    Position m_cameraPosition;
    float m_scale = 1.0f;
    int8_t m_zoom = 0;
    int8_t m_minZoom = -5;
    int8_t m_maxZoom = 5;
    bool m_satelliteMode = false;
    bool m_useStaticMinimap = false;
    float m_floorSeparatorOpacity = 1.0f;
    bool m_warnedLayout = false;
    uint32_t m_refreshCount = 0;
};

using UIMinimapPtr = std::shared_ptr<UIMinimap>;
