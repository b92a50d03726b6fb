#include "game/view/mapview.h"

// The map view's drawing: the map, light and foreground passes, the screen hooks with the map
// shader and its fade, the target highlight, the crosshair and the mouse cursor.
// clearHighlight and setHighlightTile live in mapview.cpp.

void MapView::setDrawHighlightTarget(bool /*enable*/) {}

void MapView::setCrosshairTexture(const std::string& /*path*/) {}

void MapView::setShader(std::string_view /*name*/, float /*fadeIn*/, float /*fadeOut*/) {}

PainterShaderProgramPtr MapView::getShader() const
{
    const std::lock_guard lock(m_shaderMutex);
    return m_shaderState.shader;
}

PainterShaderProgramPtr MapView::getNextShader() const
{
    const std::lock_guard lock(m_shaderMutex);
    return m_shaderState.nextShader;
}

bool MapView::isSwitchingShader() const
{
    const std::lock_guard lock(m_shaderMutex);
    return !m_shaderState.switchDone;
}

void MapView::addForegroundTile(const TilePtr& /*tile*/) {}

void MapView::removeForegroundTile(const TilePtr& /*tile*/) {}

void MapView::clearForegroundTiles() {}

uint32_t MapView::getDrawFlags() const { return DrawThings; }

void MapView::drawFloor(bool /*highlightAllowed*/) {}

void MapView::registerEvents() {}

void MapView::drawLights() {}

void MapView::drawForeground(const Rect& /*rect*/) {}

void MapView::setHighlight(const Position& /*pos*/) {}

void MapView::onMouseMove(const Position& /*pos*/) {}

void MapView::updateMouseCursor(const Position& /*pos*/) {}
