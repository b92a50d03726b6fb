/*
 * Shows a map view inside a widget and translates between widget points and map positions. A
 * geometry change leads to updateMapSize, which computes the map rectangle in interface
 * coordinates and again in window pixels; zoom and ratio lead to updateVisibleDimension, which
 * tells the view how many tiles to show. These two call each other, but in opposite modes: with
 * the aspect ratio kept the visible dimension triggers the rectangle, otherwise the rectangle
 * triggers the visible dimension. Per frame, updateMapRect hands the pixel rectangle to the view
 * and draw fills the pools from it. Most remaining methods pass straight through to the view.
 */
#include "game/view/uimap.h"

#include <cmath>
#include <limits>

#include <GL/glew.h>

#include "app/mouse/mouse.h"
#include "core/logging/logger.h"
#include "game/map/map.h"
#include "game/values/gameconfig.h"
#include "game/things/creature.h"
#include "game/things/tile.h"
#include "game/view/lightview.h"
#include "graphics/drawpoolmanager.h"
#include "platform/window/platformwindow.h"
#include "ui/uimanager.h"

namespace {

// The float truncated toward zero into an int; values beyond the int range stop at its ends
// and NaN gives 0 (a huge zoom or aspect ratio from a script must not reach a C conversion).
int truncToInt(double value)
{
    // NaN compares false with both ends, so without this test it would fall through to the int
    // conversion, which is undefined for it.
    if (std::isnan(value))
        return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return value <= lo ? std::numeric_limits<int>::min() : value >= hi ? std::numeric_limits<int>::max() : int(value);
}

// Callers add and multiply in 64 bits and narrow here, so an edge one past the largest int stops
// at 2147483647 instead of overflowing.
int clampToInt(int64_t value)
{
    return int(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The window's display density; a broken density counts as 1 so that no division fails.
float displayDensity()
{
    const float d = g_window->getDisplayDensity();
    return std::isfinite(d) && d > 0.0f ? d : 1.0f;
}

const Color kSeaFloorBackground(39, 76, 165, 255);

} // namespace

UIMap::UIMap()
{
    setDraggable(true);
    m_mapView = std::make_shared<MapView>();
    g_map.addMapView(m_mapView);
    // Zoom and ratio start from the view's own visible size: 15x11 tiles give zoom 11 and a ratio
    // of about 1.36. A height of 0 or less leaves the ratio at 0, and the max keeps a negative
    // height from wrapping in the unsigned zoom.
    const Size visible = m_mapView->getVisibleDimension();
    if (visible.height() > 0)
        m_aspectRatio = float(visible.width()) / float(visible.height());
    m_zoom = uint16_t(std::max(0, visible.height()));
}

// The member still holds the view while the destructor body runs, so the map can be told which
// view to drop.
UIMap::~UIMap() { g_map.removeMapView(m_mapView); }

// ---------------------------------------------------------------------------------------------
// drawing

void UIMap::draw(DrawPoolType type)
{
    const MapView& view = *m_mapView;
    switch (type) {
        case DrawPoolType::Map: {
            const Color background = view.getCameraPosition().z == g_gameConfig.getMapSeaFloor() ? kSeaFloorBackground
                                                                                                 : Color::black;
            // Worked out once before the pass, so the whole floor drawing uses one answer. A
            // grabbed mouse counts like hovering.
            const bool highlightAllowed = isHovered() || g_ui.isMouseGrabbed();
            const MapPosInfo& info = view.getScreenInfo();
            g_drawPool.preDraw(
                DrawPoolType::Map, [&] { m_mapView->drawFloor(highlightAllowed); },
                [&] { m_mapView->registerEvents(); }, info.rect, info.srcRect, background);
            // The creature information queued by the map pass goes with this frame.
            g_drawPool.preDraw(
                DrawPoolType::CreatureInformation, [] {}, [] {}, Rect(), Rect(), Color::alpha);
            break;
        }
        case DrawPoolType::Light:
            // The callbacks capture locals by reference, so preDraw has to run them before it
            // returns; they must not be stored for later.
            g_drawPool.preDraw(DrawPoolType::Light, [&] {
                const MapPosInfo& info = view.getScreenInfo();
                const LightViewPtr& light = m_mapView->getLightView();
                if (!light)
                    return;
                // The order matters: the light view is emptied, the map view adds its lights, and
                // only then is the result drawn into the same rectangles as the map pass.
                light->clear();
                m_mapView->drawLights();
                light->draw(info.rect, info.srcRect);
            });
            break;
        case DrawPoolType::ForegroundMap:
            g_drawPool.preDraw(DrawPoolType::ForegroundMap, [&] { m_mapView->drawForeground(m_scaledMapRect); });
            break;
        default: break;
    }
}

void UIMap::drawSelf(DrawPoolType drawPane)
{
    // Only inside the fill of the user-interface pool: a script may call this at any time, and
    // the pool selected on this thread then is another one (or none), which the frame and the
    // cut-out must not reach.
    if (drawPane != DrawPoolType::Foreground || g_drawPool.getCurrentType() != DrawPoolType::Foreground)
        return;
    UIWidget::drawSelf(drawPane);
    // One pixel larger than the map area on every side. updateMapSize leaves exactly that pixel
    // free inside the padding.
    const Rect frame(Point(m_mapRect.left() - 1, m_mapRect.top() - 1),
                     Point(m_mapRect.right() + 1, m_mapRect.bottom() + 1));
    g_drawPool.addBoundingRect(frame, Color::black);
    // With blending off the transparent rectangle writes zero alpha into the interface
    // layer, so the map pool drawn under it shows through exactly there.
    g_drawPool.addAction([] { glDisable(GL_BLEND); });
    g_drawPool.addFilledRect(m_mapRect, Color::alpha);
    // These actions are queued with the drawing, so blending has to come back on right after the
    // rectangle, or whatever is queued later in this pool would be drawn without it.
    g_drawPool.addAction([] { glEnable(GL_BLEND); });
}

void UIMap::updateMapRect()
{
    m_mapView->updateRect(m_scaledMapRect);
    // Refreshes the cursor each frame even when the mouse rests, since what lies under it can
    // change. A default Position counts as no tile under the mouse.
    if (isHovered() && m_mapView->getMousePosition() != Position())
        m_mapView->updateMouseCursor(m_mapView->getMousePosition());
}

// ---------------------------------------------------------------------------------------------
// shape and zoom

void UIMap::updateMapSize()
{
    const Rect padding = getPaddingRect();
    const int x1 = padding.left(), y1 = padding.top(), x2 = padding.right(), y2 = padding.bottom();
    // One pixel of frame on every side.
    const int availableWidth = clampToInt(int64_t(x2) - 1 - (int64_t(x1) + 1) + 1);
    // Edges are inclusive: a padding from 0 to 479 leaves 478 pixels between the frame lines.
    const int availableHeight = clampToInt(int64_t(y2) - 1 - (int64_t(y1) + 1) + 1);

    int width = availableWidth;
    int height = availableHeight;
    if (m_keepAspectRatio) {
        // n is the width in tiles that belongs to the zoom. With zoom 10 and ratio 1.5 it is 15.
        const int n = truncToInt(double(m_zoom) * double(m_aspectRatio));
        // Guards both divisions below. When either value is 0, the map simply takes all the
        // available space.
        if (n != 0 && m_zoom != 0) {
            // Tries the full height first. For 478x358 pixels and 15:10 tiles the width would be
            // 537, which is too much, so the width becomes 478 and the height 478 * 10 / 15 = 318.
            // With 600 pixels available, 537x358 would stand.
            const int64_t fillWidth = int64_t(availableHeight) * n / m_zoom;
            if (fillWidth > availableWidth) {
                width = availableWidth;
                height = clampToInt(int64_t(availableWidth) * m_zoom / n);
            } else {
                width = clampToInt(fillWidth);
            }
        }
    }

    // Centres the area between the padding edges. For edges 0 and 479 and width 478, left is 239 -
    // 238 = 1 and right is 478, so the frame lands on 0 and 479.
    const int64_t left = (int64_t(x1) + x2) / 2 - (int64_t(width) - 1) / 2;
    const int64_t top = (int64_t(y1) + y2) / 2 - (int64_t(height) - 1) / 2;
    m_mapRect = Rect(Point(clampToInt(left), clampToInt(top)),
                     Point(clampToInt(left + width - 1), clampToInt(top + height - 1)));

    // Origin and size are scaled separately and the inclusive far edge follows from them: at
    // density 1.5, left 1 stays 1, width 478 becomes 717, and right is 717.
    const double d = displayDensity();
    const int scaledLeft = truncToInt(double(m_mapRect.left()) * d);
    const int scaledTop = truncToInt(double(m_mapRect.top()) * d);
    m_scaledMapRect = Rect(Point(scaledLeft, scaledTop),
                           Point(clampToInt(int64_t(scaledLeft) + truncToInt(double(width) * d) - 1),
                                 clampToInt(int64_t(scaledTop) + truncToInt(double(height) * d) - 1)));

    // Only the free shape derives the visible tiles from the rectangle. Without this condition,
    // the kept ratio would make the two methods call each other without end.
    if (!m_keepAspectRatio)
        updateVisibleDimension();
}

void UIMap::updateVisibleDimension()
{
    double ratio = m_aspectRatio;
    // With a free shape and no range limit, the tiles follow the rectangle's proportions; in the
    // other cases the stored ratio is used.
    if (!m_limitVisibleRange && !m_keepAspectRatio && m_mapRect.isValid())
        ratio = double(m_mapRect.width()) / double(m_mapRect.height());
    // A free 800x400 area at zoom 10 gives 20x10 tiles, which the steps below turn into 21x11.
    // m_zoom itself stays 10.
    int width = truncToInt(double(m_zoom) * ratio);
    int height = m_zoom;
    // Both sides odd, so that the camera sits on the centre tile.
    if (width % 2 == 0 && width < std::numeric_limits<int>::max())
        ++width;
    if (height % 2 == 0)
        ++height;
    m_mapView->setVisibleDimension(Size(width, height));
    if (m_keepAspectRatio)
        updateMapSize();
}

bool UIMap::setZoom(int32_t zoom)
{
    // Compared as a 32-bit value before narrowing: with the default limits 65540 gives 513, while
    // casting first would have made it 4.
    if (zoom > m_maxZoomOut)
        m_zoom = m_maxZoomOut;
    else
        m_zoom = uint16_t(std::max<int32_t>(zoom, m_maxZoomIn));
    updateVisibleDimension();
    return false;
}

bool UIMap::zoomIn()
{
    const int zoom = m_zoom;
    // Two tiles keep an odd zoom odd; a single tile is used only when two would pass the limit.
    // With limit 3, zoom 4 goes to 3, and the next call returns false without an event.
    const int step = zoom - 2 >= m_maxZoomIn ? 2 : 1;
    if (zoom - step < m_maxZoomIn)
        return false;
    m_zoom = uint16_t(zoom - step);
    updateVisibleDimension();
    // Raised after the view has its new dimension, so a handler that asks for it gets the new
    // state.
    callLuaField("onZoomChange", int(m_zoom), zoom);
    return true;
}

bool UIMap::zoomOut()
{
    const int zoom = m_zoom;
    // The mirror of zoomIn: with limit 513, zoom 512 takes a single step to 513. The sums are made
    // in int, so they cannot wrap in 16 bits.
    const int step = zoom + 2 <= m_maxZoomOut ? 2 : 1;
    if (zoom + step > m_maxZoomOut)
        return false;
    m_zoom = uint16_t(zoom + step);
    updateVisibleDimension();
    callLuaField("onZoomChange", int(m_zoom), zoom);
    return true;
}

void UIMap::setKeepAspectRatio(bool enable)
{
    m_keepAspectRatio = enable;
    if (enable) {
        // Turning the ratio on freezes the shape shown now: 21x11 visible tiles give about 1.91.
        // Turning it off keeps the stored value, but updateMapSize then fills the padding and
        // recomputes the visible tiles.
        const Size visible = m_mapView->getVisibleDimension();
        if (visible.width() > 0 && visible.height() > 0)
            m_aspectRatio = float(visible.width()) / float(visible.height());
    }
    updateMapSize();
}

void UIMap::setLimitVisibleRange(bool limit)
{
    m_limitVisibleRange = limit;
    // The limit has an effect only while the aspect ratio is not kept; otherwise the stored ratio
    // is used either way.
    updateVisibleDimension();
}

void UIMap::setVisibleDimension(const Size& visibleDimension)
{
    // The zoom is not changed here, so the size given lasts until something recomputes the visible
    // dimension from the zoom, such as setZoom.
    m_mapView->setVisibleDimension(visibleDimension);
    // A side of 0 or less has no ratio (the map view refuses the size and says why).
    if (visibleDimension.width() > 0 && visibleDimension.height() > 0)
        m_aspectRatio = float(visibleDimension.width()) / float(visibleDimension.height());
    if (m_keepAspectRatio)
        updateMapSize();
}

void UIMap::setLimitVisibleDimension(bool limit)
{
    m_mapView->setLimitVisibleDimension(limit);
    // Sends the dimension again so that it is applied under the new setting.
    updateVisibleDimension();
}

bool UIMap::isLimitedVisibleDimension() const { return m_mapView->isLimitedVisibleDimension(); }

void UIMap::setDrawViewportEdge(bool draw)
{
    m_mapView->setDrawViewportEdge(draw);
    updateVisibleDimension();
}

bool UIMap::isDrawingViewportEdge() const { return m_mapView->isDrawingViewportEdge(); }

// ---------------------------------------------------------------------------------------------
// tile geometry

Point UIMap::getTilePoint(const Position& pos) const
{
    // The origin returned here can also be the point of a real tile, so callers that must tell
    // them apart need isInRange or getTileRect.
    if (!pos.isValid() || !m_mapView || !m_mapView->isInRange(pos, false))
        return Point();
    const MapView& view = *m_mapView;
    const MapPosInfo& info = view.getScreenInfo();
    const int64_t tile = view.getTileSize();
    const Position& camera = info.camera;
    const Point& center = view.getVirtualCenterOffset();
    // Each floor of difference moves the tile one tile diagonally: a position one floor above the
    // camera (z smaller by 1) lies one tile further left and up.
    const int64_t dz = int64_t(pos.z) - camera.z;
    const double d = displayDensity();
    // With tile size 32, centre offset 7, camera x 100 and position x 103 on the same floor, fx is
    // (7 - 100 + 103) * 32 = 320, less the draw offset.
    const int64_t fx = (int64_t(center.x) + dz - camera.x + pos.x) * tile - info.drawOffset.x;
    const int64_t fy = (int64_t(center.y) + dz - camera.y + pos.y) * tile - info.drawOffset.y;
    // From source pixels to window pixels, then to interface units: 320 at stretch 2 is 640, plus
    // a left edge of 10 is 650, and density 2 gives 325.
    const int x =
        truncToInt(double(int64_t(truncToInt(double(fx) * info.horizontalStretchFactor)) + m_scaledMapRect.left()) / d);
    const int y =
        truncToInt(double(int64_t(truncToInt(double(fy) * info.verticalStretchFactor)) + m_scaledMapRect.top()) / d);
    return Point(x, y);
}

Rect UIMap::getTileRect(const Position& pos) const
{
    // Tested again here because the origin from getTilePoint would not show that the position was
    // refused.
    if (!pos.isValid() || !m_mapView || !m_mapView->isInRange(pos, false))
        return Rect();
    const Point point = getTilePoint(pos);
    const MapPosInfo& info = m_mapView->getScreenInfo();
    const double d = displayDensity();
    const double tile = m_mapView->getTileSize();
    // Rounded to the nearest pixel, unlike the truncated origin: 32 at stretch 1.5 and density 1
    // is 48, so the inclusive right edge is x + 47.
    const int w = truncToInt(std::round(tile * info.horizontalStretchFactor / d));
    const int h = truncToInt(std::round(tile * info.verticalStretchFactor / d));
    return Rect(point, Point(clampToInt(int64_t(point.x) + std::max(w, 1) - 1),
                             clampToInt(int64_t(point.y) + std::max(h, 1) - 1)));
}

Position UIMap::getPosition(const Point& point) const { return m_mapView->getPosition(point); }

TilePtr UIMap::getTile(const Point& point) const { return m_mapView->getTile(getPosition(point)); }

bool UIMap::isInRange(const Position& pos) const { return m_mapView->isInRange(pos, false); }

// ---------------------------------------------------------------------------------------------
// input

void UIMap::onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for (const LUMLNodePtr& node : styleNode->children()) {
        if (node->tag() == "draw-lights")
            setDrawLights(node->value<bool>());
    }
}

void UIMap::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    UIWidget::onGeometryChange(oldRect, newRect);
    // Runs for every change of the widget's bounds, after the base class has handled it; both map
    // rectangles are stale until then.
    updateMapSize();
}

void UIMap::onHoverChange(bool hovered)
{
    UIWidget::onHoverChange(hovered);
    if (!hovered) {
        resetCursor();
        return;
    }
    // The hover event carries no point, so the mouse is read from the window. This gives the view
    // its tile on entry, before the mouse moves again.
    const Position pos = getPosition(g_window->getMousePosition());
    if (!pos.isValid())
        return;
    m_mapView->onMouseMove(pos);
    // Stored after onMouseMove, so the view handles the move before its mouse position is
    // replaced.
    m_mapView->setMousePosition(pos);
    m_mapView->updateMouseCursor(pos);
}

bool UIMap::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    const Position pos = getPosition(mousePos);
    // Over the frame or padding there is no tile: the default cursor comes back and the base class
    // is not asked.
    if (!pos.isValid()) {
        if (isHovered())
            resetCursor();
        return false;
    }
    if (!isHovered())
        return UIWidget::onMouseMove(mousePos, mouseMoved);
    // The view hears of a move only when the tile changes, while the cursor is refreshed on every
    // move.
    if (pos != m_mapView->getMousePosition()) {
        m_mapView->onMouseMove(pos);
        m_mapView->setMousePosition(pos);
    }
    m_mapView->updateMouseCursor(pos);
    return UIWidget::onMouseMove(mousePos, mouseMoved);
}

// Presses go to the base widget unchanged, as do releases and wheel turns below; nothing here
// turns the wheel into a zoom.
bool UIMap::onMousePress(const Point& mousePos, uint8_t button) { return UIWidget::onMousePress(mousePos, button); }

bool UIMap::onMouseRelease(const Point& mousePos, uint8_t button) { return UIWidget::onMouseRelease(mousePos, button); }

bool UIMap::onMouseWheel(const Point& mousePos, uint8_t direction)
{
    return UIWidget::onMouseWheel(mousePos, direction);
}

void UIMap::resetCursor() const
{
    // Leaves the cursor alone when the map does not manage it, or when the mouse reports a changed
    // cursor that the default one would replace.
    if (!m_mapView->isCursorAnimations() || g_mouse.isCursorChanged())
        return;
    g_mouse.showDefaultCursor();
}

// ---------------------------------------------------------------------------------------------
// forwarded to the map view

void UIMap::movePixels(int x, int y) { m_mapView->movePixels(x, y); }
void UIMap::followCreature(const CreaturePtr& creature) { m_mapView->followCreature(creature); }
void UIMap::setCameraPosition(const Position& pos) { m_mapView->setCameraPosition(pos); }
Position UIMap::getCameraPosition() const { return m_mapView->getCameraPosition(); }
CreaturePtr UIMap::getFollowingCreature() const { return m_mapView->getFollowingCreature(); }
void UIMap::lockVisibleFloor(int floor) { m_mapView->lockVisibleFloor(floor); }
void UIMap::unlockVisibleFloor() { m_mapView->unlockVisibleFloor(); }
void UIMap::setFloorViewMode(Lmr::FloorViewMode mode)
{
    // A value outside the enum is logged and dropped, and the mode in use stays.
    if (mode < Lmr::FloorViewNormal || mode > Lmr::FloorViewAlwaysWithTransparency) {
        g_logger.warning("UIMap: unknown floor view mode {}", int(mode));
        return;
    }
    m_mapView->setFloorViewMode(mode);
}
Lmr::FloorViewMode UIMap::getFloorViewMode() const { return m_mapView->getFloorViewMode(); }
void UIMap::setFloorFading(uint16_t milliseconds) { m_mapView->setFloorFading(milliseconds); }
void UIMap::setAntiAliasingMode(Lmr::AntialiasingMode mode)
{
    // Modes above the last one are refused in the same way, before they reach the view.
    if (mode > Lmr::AntialiasingSupersample) {
        g_logger.warning("UIMap: unknown antialiasing mode {}", int(mode));
        return;
    }
    m_mapView->setAntiAliasingMode(mode);
}
void UIMap::setShader(const std::string& name, float fadeIn, float fadeOut)
{
    m_mapView->setShader(name, fadeIn, fadeOut);
}
PainterShaderProgramPtr UIMap::getShader() const { return m_mapView->getShader(); }
PainterShaderProgramPtr UIMap::getNextShader() const { return m_mapView->getNextShader(); }
bool UIMap::isSwitchingShader() const { return m_mapView->isSwitchingShader(); }
void UIMap::setMinimumAmbientLight(float intensity) { m_mapView->setMinimumAmbientLight(intensity); }
float UIMap::getMinimumAmbientLight() const { return m_mapView->getMinimumAmbientLight(); }
void UIMap::setShadowFloorIntensity(float intensity) { m_mapView->setShadowFloorIntensity(intensity); }
void UIMap::setDrawNames(bool enable) { m_mapView->setDrawNames(enable); }
bool UIMap::isDrawingNames() const { return m_mapView->isDrawingNames(); }
void UIMap::setDrawHealthBars(bool enable) { m_mapView->setDrawHealthBars(enable); }
bool UIMap::isDrawingHealthBars() const { return m_mapView->isDrawingHealthBars(); }
void UIMap::setDrawManaBar(bool enable) { m_mapView->setDrawManaBar(enable); }
bool UIMap::isDrawingManaBar() const { return m_mapView->isDrawingManaBar(); }
void UIMap::setDrawHarmony(bool enable) { m_mapView->setDrawHarmony(enable); }
void UIMap::setDrawHighlightTarget(bool enable) { m_mapView->setDrawHighlightTarget(enable); }
// Also reached from the "draw-lights" style tag.
void UIMap::setDrawLights(bool enable) { m_mapView->setDrawLights(enable); }
bool UIMap::isDrawingLights() const { return m_mapView->isDrawingLights(); }
// resetCursor asks the view for this setting, so with it off the map no longer restores the
// default cursor.
void UIMap::setCursorAnimations(bool enable) { m_mapView->setCursorAnimations(enable); }
void UIMap::setCrosshairTexture(const std::string& path) { m_mapView->setCrosshairTexture(path); }
// This is the view's size in tiles, not the zoom: zoom 10 asks the view for a height of 11.
Size UIMap::getVisibleDimension() const { return m_mapView->getVisibleDimension(); }
std::vector<CreaturePtr> UIMap::getSpectators(bool multiFloor) const { return m_mapView->getSpectators(multiFloor); }
std::vector<CreaturePtr> UIMap::getSightSpectators(bool multiFloor) const
{
    return m_mapView->getSightSpectators(multiFloor);
}
// Clears only the view's foreground tiles; the tiles of the map itself are not touched here.
void UIMap::clearTiles() { m_mapView->clearForegroundTiles(); }
