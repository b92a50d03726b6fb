#pragma once

// UIMap: the widget through which the player sees and clicks the world. It owns one MapView
// (registered with g_map for the widget's whole life), fits the map area into its padding
// rectangle, turns its zoom (a height in tiles) into the view's visible dimension and forwards
// the view's settings to Lua. The map itself is not painted in the widget's draw step: the
// client calls draw(poolType) per frame on the widget it found as "gameMapPanel", which fills
// the map, light and foreground-map pools; drawSelf only frames the map area and cuts it out
// of the user-interface layer.
//
// Thread: the logic-and-draw thread (Lua calls, styles, input, updateMapRect). draw runs on
// the thread that fills the asked pool (the light and foreground-map pools on worker tasks
// while the logic thread waits); it only reads the widget and its view.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/declarations.h"
#include "game/values/position.h"
#include "game/view/mapview.h"
#include "graphics/declarations.h"
#include "ui/uiwidget.h"

class UIMap : public UIWidget
{
public:
    static constexpr uint16_t kDefaultMaxZoomIn = 3;
    static constexpr uint16_t kDefaultMaxZoomOut = 513;

    UIMap();
    ~UIMap() override;

    using UIWidget::draw;

    // ---- per frame, from the client ----
    // Fills one pool from the map view: the map (0, with the creature-information pool 1
    // handed over after it), the light (2) and the foreground map (3); nothing for others.
    void draw(DrawPoolType type);
    // Tells the map view where it is drawn this frame and keeps the cursor of a hovered map.
    void updateMapRect();
    const MapViewPtr& getMapView() const { return m_mapView; }

    // Frames the map area and leaves it transparent in the user-interface layer.
    void drawSelf(DrawPoolType drawPane) override;

    // ---- zoom (a height in tiles) ----
    // Clamped to the limits; always false and raises nothing.
    bool setZoom(int32_t zoom);
    // One or two tiles at a time; false at the limit. Raise "onZoomChange" (zoom, oldZoom).
    bool zoomIn();
    bool zoomOut();
    int getZoom() const { return m_zoom; }
    int getMaxZoomIn() const { return m_maxZoomIn; }
    int getMaxZoomOut() const { return m_maxZoomOut; }
    // Only store the limit; the current zoom stays.
    void setMaxZoomIn(uint16_t maxZoomIn) { m_maxZoomIn = maxZoomIn; }
    void setMaxZoomOut(uint16_t maxZoomOut) { m_maxZoomOut = maxZoomOut; }

    // ---- shape ----
    void setKeepAspectRatio(bool enable);
    bool isKeepAspectRatioEnabled() const { return m_keepAspectRatio; }
    void setLimitVisibleRange(bool limit);
    bool isLimitVisibleRangeEnabled() const { return m_limitVisibleRange; }
    void setVisibleDimension(const Size& visibleDimension);
    void setLimitVisibleDimension(bool limit);
    bool isLimitedVisibleDimension() const;
    void setDrawViewportEdge(bool draw);
    bool isDrawingViewportEdge() const;
    const Rect& getMapRect() const { return m_mapRect; }
    const Rect& getScaledMapRect() const { return m_scaledMapRect; }
    float getAspectRatio() const { return m_aspectRatio; }

    // ---- tile geometry (UI coordinates) ----
    // The origin for an invalid position or one out of the view's range.
    Point getTilePoint(const Position& pos) const;
    // The empty rectangle (0, 0, -1, -1) where getTilePoint gives the origin; at least one pixel
    // wide and high otherwise.
    Rect getTileRect(const Position& pos) const;
    // The invalid position outside the drawn map.
    Position getPosition(const Point& point) const;
    TilePtr getTile(const Point& point) const;
    bool isInRange(const Position& pos) const;

    // ---- forwarded to the map view ----
    void movePixels(int x, int y);
    void followCreature(const CreaturePtr& creature);
    void setCameraPosition(const Position& pos);
    Position getCameraPosition() const;
    CreaturePtr getFollowingCreature() const;
    void lockVisibleFloor(int floor);
    void unlockVisibleFloor();
    void setFloorViewMode(Lmr::FloorViewMode mode);
    Lmr::FloorViewMode getFloorViewMode() const;
    void setFloorFading(uint16_t milliseconds);
    void setAntiAliasingMode(Lmr::AntialiasingMode mode);
    // The map view's shader, faded; the widget's own shader (UIWidget::setShader) stays reachable.
    void setShader(const std::string& name, float fadeIn, float fadeOut);
    using UIWidget::setShader;
    PainterShaderProgramPtr getShader() const;
    PainterShaderProgramPtr getNextShader() const;
    bool isSwitchingShader() const;
    void setMinimumAmbientLight(float intensity);
    float getMinimumAmbientLight() const;
    void setShadowFloorIntensity(float intensity);
    void setDrawNames(bool enable);
    bool isDrawingNames() const;
    void setDrawHealthBars(bool enable);
    bool isDrawingHealthBars() const;
    void setDrawManaBar(bool enable);
    bool isDrawingManaBar() const;
    void setDrawHarmony(bool enable);
    void setDrawHighlightTarget(bool enable);
    void setDrawLights(bool enable);
    bool isDrawingLights() const;
    void setCursorAnimations(bool enable);
    void setCrosshairTexture(const std::string& path);
    Size getVisibleDimension() const;
    std::vector<CreaturePtr> getSpectators(bool multiFloor = false) const;
    std::vector<CreaturePtr> getSightSpectators(bool multiFloor = false) const;
    void clearTiles();

protected:
    void onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onHoverChange(bool hovered) override;
    bool onMouseMove(const Point& mousePos, const Point& mouseMoved) override;
    bool onMousePress(const Point& mousePos, uint8_t button) override;
    bool onMouseRelease(const Point& mousePos, uint8_t button) override;
    bool onMouseWheel(const Point& mousePos, uint8_t direction) override;

private:
    // Fits the map area into the padding rectangle (a one-pixel frame around it), keeping the
    // aspect ratio when asked.
    void updateMapSize();
    // Turns the zoom into an odd visible dimension for the map view.
    void updateVisibleDimension();
    void resetCursor() const;

    MapViewPtr m_mapView;
    Rect m_mapRect{0, 0, 1, 1};
    Rect m_scaledMapRect;
    float m_aspectRatio = 0.0f;
    bool m_keepAspectRatio = true;
    bool m_limitVisibleRange = false;
    uint16_t m_maxZoomIn = kDefaultMaxZoomIn;
    uint16_t m_maxZoomOut = kDefaultMaxZoomOut;
    uint16_t m_zoom = 0;
};

using UIMapPtr = std::shared_ptr<UIMap>;
