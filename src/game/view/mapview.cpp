/*
 * Works out which map tiles a view shows and how they land on the screen. Setters and map
 * notifications mostly just raise flags; `updateRect` then takes a snapshot of the camera and
 * recomputes the source rectangle, and `preLoad` rebuilds the tile lists of the floors and moves
 * the attached widgets. That order matters, because the rebuild returns at once without a valid
 * snapshot. `updateGeometry` sets the tile size, draw dimension and virtual centre that the mouse,
 * screen and light calculations share. Large views split the rebuild among workers and merge the
 * parts on the calling thread.
 */
#include "game/view/mapview.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

#include "app/runtime/eventdispatcher.h"
#include "app/runtime/workerpool.h"
#include "core/logging/logger.h"
#include "game/map/map.h"
#include "game/values/appview.h"
#include "game/values/gamefeatures.h"
#include "game/values/gameconfig.h"
#include "game/things/creature.h"
#include "game/things/tile.h"
#include "game/view/lightview.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics.h"
#include "platform/window/inputevent.h"
#include "platform/window/keys.h"
#include "platform/window/platformwindow.h"
#include "ui/uiwidget.h"
#include "util/numeric.h"

namespace {

// Views whose larger side exceeds this many tiles build their visible tiles on the worker
// pool, group the map pool's commands by state and leave completely covered tiles out.
constexpr int kLargeMapSide = 115;
// Above this many tiles a side halves the scale per doubling.
constexpr int kFullScaleSide = 100;
// Held in `m_lockedFirstVisibleFloor` while no floor is locked. It is the largest `uint8_t`, so
// code that takes a maximum with the locked floor has to test for it first.
constexpr uint8_t kNoFloor = 255;

// The remainder of a negative odd number is -1, so negative sizes count as not odd and
// `setVisibleDimension` refuses them along with the even ones.
bool isOdd(int n) { return n % 2 == 1; }

// What the map announces that no single view owns: a tile's text or timer goes to the game map
// panel's view (none without a panel), and the window's modifier keys go to every view. The
// window calls its listeners on the main thread; the views live on the logic thread, so they
// get a copy of the event there. Registered when this file is linked, which any program that
// makes a map view does.
class GameMapAnnouncements final : public MapObserver
{
public:
    void onMapInit() override
    {
        // A second map init must not add a second listener, or one key event would reach each view
        // twice.
        if (m_listening)
            return;
        m_listening = true;
        g_window->inputListeners().push_back([](const InputEvent& event) {
            g_dispatcher.addEvent([event] {
                // The views are asked for when the event runs, not when it is queued, and kept in
                // a list of their own, so a view that goes in between is not touched and a handler
                // may change the map's list during the loop.
                const std::vector<std::shared_ptr<MapObserver>> views = g_map.getMapViews();
                for (const std::shared_ptr<MapObserver>& observer : views) {
                    if (const auto view = std::dynamic_pointer_cast<MapView>(observer))
                        view->onKeyboardModifiers(event);
                }
            });
        });
    }

    void onTileTextChange(const TilePtr& tile, bool add) override
    {
        const MapViewPtr view = g_appView.getGameMapView();
        if (!view)
            return;
        if (add)
            view->addForegroundTile(tile);
        else
            view->removeForegroundTile(tile);
    }

private:
    bool m_listening = false;
};

// Never destroyed: tiles that die at exit may still announce.
[[maybe_unused]] const bool kAnnouncementsRegistered = [] {
    Map::addObserver(new GameMapAnnouncements);
    return true;
}();

} // namespace

// Placed while the view draws, with the view's own transform.
void MapView::updateAttachedWidgets(const MapPosInfo& posInfo)
{
    const Map::AttachedWidgets& attached = g_map.getAttachedWidgets();
    if (attached.empty())
        return;
    // The view's own scale (frame-buffer pixels per sprite pixel): this runs before the pools
    // are filled, where no pool is selected, and the scale factor of a map fill is 1 anyway.
    const float drawScale = posInfo.scaleFactor;
    const float density = g_window->getDisplayDensity();
    // Turns a stretched map coordinate plus a shift into a widget coordinate. The scaled value is
    // saturated to int first and the sum is made in 64 bits and saturated again, so far-off
    // positions end at the int limits instead of overflowing. The last step divides by the display
    // density: 300 at density 2 gives 300 - 300 * 0.5 = 150. A density that is zero, negative or
    // not finite is ignored.
    const auto toScreen = [density](float scaled, int shift) {
        int c = stdext::saturating_int(int64_t(stdext::saturating_int(double(scaled))) + shift);
        if (density != 1.0f && std::isfinite(density) && density > 0.0f)
            c = stdext::saturating_int(double(float(c) - float(c) * (1.0f - 1.0f / density)));
        return c;
    };

    // The moves are only collected here; the widget map is being iterated, and applying a move
    // inside the loop could change it.
    m_widgetMoves.clear();
    for (const auto& [widget, weakOwner] : attached) {
        if (widget->isDestroyed() || widget->hasState(Fw::HiddenState))
            continue;
        // The lock keeps the owner alive for this pass. A widget whose owner has died is left
        // where it is.
        const std::shared_ptr<AttachableObject> owner = weakOwner.lock();
        if (!owner)
            continue;
        Position pos;
        if (owner->isTile())
            pos = static_cast<Tile*>(owner.get())->getPosition();
        else if (owner->isThing())
            pos = static_cast<Thing*>(owner.get())->getPosition();
        if (!pos.isValid())
            continue;

        // In frame-buffer pixels from the corner of the shown source rectangle; the stretch to
        // widget size follows below.
        Point p = transformPositionTo2D(pos);
        if (owner->isThing() && static_cast<Thing*>(owner.get())->isCreature()) {
            auto* creature = static_cast<Creature*>(owner.get());
            const Point walk = creature->getWalkOffset();
            const bool noDisplacement = g_gameFeatures.getFeature(Lmr::FeatureSignedDisplacement);
            const int dx = noDisplacement ? 0 : creature->getDisplacementX();
            const int dy = noDisplacement ? 0 : creature->getDisplacementY();
            const int e = creature->getDrawElevation();
            // The jump lifts the creature up and to the left, (h, h), and the widget with it.
            const int jump = stdext::saturating_int(double(std::round(creature->getJumpOffset() * drawScale)));
            // The offsets are in sprite pixels and are scaled once as a sum: a walk offset of 8, a
            // displacement of 8 and no elevation give (8 + 16 - 8) * 0.5 = 8 frame-buffer pixels
            // at scale 0.5. The jump was scaled above and is subtracted as it is.
            p.x += stdext::saturating_int(double(float(walk.x + 16 - dx - e) * drawScale)) - jump;
            p.y += stdext::saturating_int(double(float(walk.y - 2 - dy - e) * drawScale)) - jump;
        }

        const Rect& rect = widget->getRect();
        // A left margin pushes the widget right and a right margin pushes it left. For example,
        // p.x = 64 stretched by 1.5 is 96; with the map at 10 and a left margin of 4 the widget's
        // left edge is 110 at density 1.
        const int left = toScreen(float(p.x) * posInfo.horizontalStretchFactor,
                                  posInfo.rect.left() + widget->getMarginLeft() - widget->getMarginRight());
        const int top = toScreen(float(p.y) * posInfo.verticalStretchFactor,
                                 posInfo.rect.top() + widget->getMarginTop() - widget->getMarginBottom());
        // Only a changed corner makes a move, so a still map runs no geometry handlers and asks
        // for no repaint of the foreground.
        if (left != rect.left() || top != rect.top())
            m_widgetMoves.emplace_back(widget, Rect(left, top, rect.width(), rect.height()));
    }
    if (m_widgetMoves.empty())
        return;

    // Moving runs the widgets' geometry handlers, which may attach, detach or destroy: the
    // moves are applied from a list of their own.
    std::vector<std::pair<UIWidgetPtr, Rect>> moves;
    moves.swap(m_widgetMoves);
    // Destruction is tested again because the handler of an earlier move may have destroyed a
    // widget later in the list.
    for (const auto& [widget, rect] : moves) {
        if (widget->isDestroyed())
            continue;
        widget->disableUpdateTemporarily();
        widget->setRect(rect);
    }
    // Clearing first drops the widget pointers, so the member does not keep widgets alive between
    // frames. The larger buffer is then handed back, which spares an allocation the next time
    // widgets move.
    moves.clear();
    if (m_widgetMoves.capacity() < moves.capacity())
        m_widgetMoves.swap(moves);
    g_drawPool.repaint(DrawPoolType::Foreground);
}


// The order matters at the end: `setVisibleDimension` runs `updateGeometry`, which configures the
// pool and sizes the light view, so both must be set before it. It also leaves the view with a
// usable geometry before the first frame.
MapView::MapView()
{
    m_pool = g_drawPool.get(DrawPoolType::Map);
    m_lightView = std::make_shared<LightView>(Size(-1, -1));
    m_tileSize = g_gameConfig.getSpriteSize();
    // Floors are indexed by z from 0 to the largest z inclusive, hence the extra one: a largest z
    // of 15 needs 16 caches.
    const size_t floors = size_t(g_gameConfig.getMapMaxZ()) + 1;
    m_floorCaches.resize(floors);
    // There is at least one set of worker caches even without a pool. `updateVisibleTiles` takes
    // the worker path only with more than one set.
    const size_t threads = g_workerPool ? std::max<size_t>(1, g_workerPool->getThreadCount()) : 1;
    m_threadFloorCaches.resize(threads);
    for (auto& caches : m_threadFloorCaches)
        caches.resize(floors);
    setVisibleDimension(Size(15, 11));
}

MapView::~MapView()
{
    // A task uses `this` and writes the view's worker lists, so none may still be running when the
    // members are destroyed.
    for (auto& task : m_visibleTileTasks)
        if (task.valid())
            task.wait();
    if (m_followingCreature)
        m_followingCreature->setCameraFollowing(false);
}

// ---- geometry ----

void MapView::setVisibleDimension(const Size& visibleDimension)
{
    // An unchanged dimension is skipped unless `setDrawViewportEdge` forced the next call. A
    // refused call returns without changing the old dimension or the force flag.
    if (visibleDimension == m_visibleDimension && !m_dimensionForced)
        return;
    // An odd count on both axes gives the view a single middle tile for the camera.
    if (!isOdd(visibleDimension.width()) || !isOdd(visibleDimension.height())) {
        g_logger.traceError("visible dimension must be odd");
        return;
    }
    if (visibleDimension.width() < 3 || visibleDimension.height() < 3) {
        g_logger.traceError("reach max zoom in");
        return;
    }

    bool skipRenderCheck = m_drawViewportEdge;
    const AwareRange& aware = g_map.getAwareRange();
    // With an aware range of 8 to the left the limit is 16 tiles, so a width of 15 passes and 17
    // goes beyond it. Beyond the limit a limited view keeps its old dimension silently; any other
    // view takes the new one and turns the render check off.
    if (visibleDimension.width() > 2 * aware.left || visibleDimension.height() > 2 * aware.top) {
        if (m_limitVisibleDimension)
            return;
        skipRenderCheck = true;
    }
    // The render check and the force flag change only once the geometry is accepted, so after a
    // refusal the same dimension can be tried again.
    if (updateGeometry(visibleDimension)) {
        m_skipRenderCheck = skipRenderCheck;
        m_dimensionForced = false;
    }
}

// Recomputes everything that depends on the number of visible tiles. It tests the new size first
// and returns false before any member changes, so a refused size leaves the old geometry whole.
bool MapView::updateGeometry(const Size& visible)
{
    float scale = m_antiAliasingMode == Lmr::AntialiasingSupersample ? 2.0f : 1.0f;
    const int larger = std::max(visible.width(), visible.height());
    // The side is halved until it is no more than 100: 150 tiles pass once (scale 0.5), 250 tiles
    // twice (250, 125, then 62, scale 0.25). Supersampling starts from 2, so it ends at twice
    // these values.
    for (int m = larger; m > kFullScaleSide; m /= 2)
        scale *= 0.5f;

    // The frame buffer is three tiles larger than the visible part on each axis, which leaves room
    // for the source rectangle to slide while the camera walks. With 32 pixel tiles, 15 visible
    // columns need (15 + 3) * 32 = 576 pixels. The products are 64 bit so that the comparison with
    // the texture limit sees the true size.
    const auto tileSize = uint16_t(int(float(g_gameConfig.getSpriteSize()) * scale));
    const int64_t frameWidth = int64_t(tileSize) * (int64_t(visible.width()) + 3);
    const int64_t frameHeight = int64_t(tileSize) * (int64_t(visible.height()) + 3);
    const int maxTextureSize = g_graphics.getMaxTextureSize();
    // Without a graphics context the largest texture is unknown (-1): no limit then.
    if (tileSize == 0 || (maxTextureSize > 0 && (frameWidth > maxTextureSize || frameHeight > maxTextureSize))) {
        g_logger.traceError("reached max zoom out");
        return false;
    }

    m_largeMap = larger > kLargeMapSide;
    if (m_pool) {
        m_pool->setGroupByState(m_largeMap);
        m_pool->setScale(scale);
    }
    m_screenInfo.scaleFactor = scale;
    m_visibleDimension = visible;
    m_drawDimension = Size(visible.width() + 3, visible.height() + 3);
    m_tileSize = tileSize;
    // The cell of the draw area that holds the camera tile. A draw dimension of 18 by 14 gives (8,
    // 6); as the source rectangle starts one tile in, that is column 7 of 0 to 14, the middle of
    // the visible part.
    m_virtualCenterOffset = Point(int(m_drawDimension.width() * 0.5) - 1, int(m_drawDimension.height() * 0.5) - 1);
    m_frameRect = Rect(0, 0, int(frameWidth), int(frameHeight));

    // Has to follow the new draw dimension and tile size, which it reads.
    resizeLightView();

    if (DrawPool* pool = m_pool) {
        const Size frameSize{int(frameWidth), int(frameHeight)};
        // The resize is posted to the main thread. The event carries the pool and the size but not
        // the view, so it may run after the view is gone.
        g_mainDispatcher.addEvent([pool, frameSize] { pool->resize(frameSize); });
    }

    const AwareRange& aware = g_map.getAwareRange();
    const int drawW = m_drawDimension.width();
    const int drawH = m_drawDimension.height();
    // For 18 by 14 cells this gives left 8, top 6, right 9 and bottom 7, provided the aware range
    // is at least that wide. `isInRange` and `getSightSpectators` trim these values to the tiles
    // really visible.
    m_range.left = uint8_t(std::min<int>(uint8_t(drawW / 2 - 1), aware.left));
    m_range.top = uint8_t(std::min<int>(uint8_t(drawH / 2 - 1), aware.top));
    m_range.right = uint8_t(m_range.left + 1);
    m_range.bottom = uint8_t(m_range.top + 1);
    m_screenInfo.range = m_range;

    // Half the draw area to the left and top and one more to the right and bottom: 18 columns give
    // 9 and 10. The caps of 254 and 255 keep the values within `uint8_t` and keep right one above
    // left for very large views.
    AwareRange viewport;
    viewport.left = uint8_t(std::min(drawW / 2, 254));
    viewport.top = uint8_t(std::min(drawH / 2, 254));
    viewport.right = uint8_t(drawW / 2 >= 255 ? 255 : drawW / 2 + 1);
    viewport.bottom = uint8_t(drawH / 2 >= 255 ? 255 : drawH / 2 + 1);
    // The entries all start equal. `onCameraMoved` picks one by walking direction, and entry 8
    // when the camera is not following a walking creature.
    std::fill(std::begin(m_viewports), std::end(m_viewports), viewport);
    m_viewport = m_viewports[8];

    // Both results depend on the geometry: the tile lists on the draw dimension, the source
    // rectangle on the tile size.
    m_refreshVisibleTiles = true;
    m_rectDirty = true;
    return true;
}

void MapView::setDrawViewportEdge(bool draw)
{
    m_drawViewportEdge = draw;
    // The next setVisibleDimension applies even when the dimension is unchanged, so the render
    // check follows the switch. The dimension itself stays: a refused next dimension must not
    // leave the view without one.
    m_dimensionForced = true;
}

void MapView::setAntiAliasingMode(Lmr::AntialiasingMode mode)
{
    if (mode > Lmr::AntialiasingSupersample) {
        g_logger.traceError(fmt::format("unknown antialiasing mode {}", int(mode)));
        return;
    }
    m_antiAliasingMode = mode;
    if (DrawPool* pool = m_pool) {
        const bool smooth = mode != Lmr::AntialiasingDisabled;
        // Runs on the main thread and may find that the pool has no frame buffer yet. Like the
        // resize, it holds the pool and not the view.
        g_mainDispatcher.addEvent([pool, smooth] {
            if (const FrameBufferPtr& frameBuffer = pool->getFrameBuffer())
                frameBuffer->setSmooth(smooth);
        });
    }
    // Supersampling doubles the scale, so a change of mode changes the tile size and frame size
    // too. Before a first dimension is set there is nothing to recompute.
    if (m_visibleDimension.width() >= 3 && m_visibleDimension.height() >= 3)
        updateGeometry(m_visibleDimension);
}

// Answers the part of the frame buffer that is stretched over a widget of the given size. It
// starts from the visible tiles, shifts by the walk or move offset and crops to the widget's
// proportions around the centre. Drawing and the mouse lookup both use it, so a click finds the
// tile that is shown there.
Rect MapView::calcFramebufferSource(const Size& destSize) const
{
    const int tile = m_tileSize;
    const int visW = m_visibleDimension.width();
    const int visH = m_visibleDimension.height();
    // The draw area is three tiles larger than the visible one, so this comes to one tile on each
    // axis: one spare tile before the visible part and two after it.
    Point offset(int((m_drawDimension.width() - visW - 1) * 0.5) * tile,
                 int((m_drawDimension.height() - visH - 1) * 0.5) * tile);

    const float scale = m_screenInfo.scaleFactor;
    // The walk offset of a followed creature wins; the offset from `movePixels` counts only for a
    // free camera. Both are in sprite pixels and have to be scaled to the frame buffer.
    if (isFollowingCreature()) {
        const Point& walk = m_followingCreature->getWalkOffset();
        offset += Point(int(float(walk.x) * scale), int(float(walk.y) * scale));
    } else if (!m_moveOffset.isNull()) {
        offset += Point(int(float(m_moveOffset.x) * scale), int(float(m_moveOffset.y) * scale));
    }

    const int sw = visW * tile;
    const int sh = visH * tile;
    int w = sw;
    int h = sh;
    // Keeps the widget's proportions without stretching one axis more than the other. For a source
    // of 480 by 352, a widget of 800 by 600 gives w = 800 * 352 / 600 = 469 at full height; one of
    // 1000 by 500 would need 704, so w is held at 480 and h becomes 500 * 480 / 1000 = 240. A
    // widget with a zero side gets the whole source.
    if (destSize.width() != 0 && destSize.height() != 0) {
        w = int(int64_t(destSize.width()) * sh / destSize.height());
        if (w > sw) {
            w = sw;
            h = int(int64_t(destSize.height()) * sw / destSize.width());
        } else {
            h = sh;
        }
    }
    return Rect(offset.x + (sw - w) / 2, offset.y + (sh - h) / 2, w, h);
}

// ---- camera ----

void MapView::followCreature(const CreaturePtr& creature)
{
    if (creature == m_followingCreature)
        return;
    // Following nothing turns into a free camera that stays where the followed creature stood.
    if (!creature) {
        setCameraPosition(m_followingCreature ? m_followingCreature->getPosition() : g_map.getCentralPosition());
        return;
    }
    if (m_followingCreature)
        m_followingCreature->setCameraFollowing(false);
    m_followingCreature = creature;
    m_followingCreature->setCameraFollowing(true);
    // An empty last position makes the next rebuild treat the change as a jump: light and visible
    // floors are recomputed and no floor fades from the old place.
    m_lastCameraPosition = Position();
    m_follow = true;
    m_refreshVisibleTiles = true;
}

// Ends any following, since `getCameraPosition` would otherwise go on answering the creature's
// position instead of this one.
void MapView::setCameraPosition(const Position& pos)
{
    if (m_followingCreature)
        m_followingCreature->setCameraFollowing(false);
    m_follow = false;
    m_followingCreature = nullptr;
    m_customCameraPosition = pos;
    m_refreshVisibleTiles = true;
}

// The live position, which can change during a frame. The tile lists and screen points use the
// snapshot from `updateRect` instead, so that they agree with each other.
Position MapView::getCameraPosition() const
{
    if (m_follow && m_followingCreature)
        return m_followingCreature->getPosition();
    return m_customCameraPosition;
}

// Collects small moves and turns full sprite sizes into tile steps. At 32 pixels an offset of 70
// moves two tiles and keeps 6; -40 moves one tile back and keeps -8, because division and
// remainder both round towards zero. The tile lists are rebuilt only when a tile border is
// crossed, while the source rectangle is marked stale each time.
void MapView::movePixels(int x, int y)
{
    m_moveOffset += Point(x, y);
    const int s = std::max<int>(1, g_gameConfig.getSpriteSize());
    bool moved = false;
    if (const int tiles = m_moveOffset.x / s; tiles != 0) {
        m_customCameraPosition.x += tiles;
        m_moveOffset.x %= s;
        moved = true;
    }
    if (const int tiles = m_moveOffset.y / s; tiles != 0) {
        m_customCameraPosition.y += tiles;
        m_moveOffset.y %= s;
        moved = true;
    }
    if (moved)
        m_refreshVisibleTiles = true;
    onCameraMoved();
}

// ---- floors ----

void MapView::lockVisibleFloor(int z)
{
    m_lockedFirstVisibleFloor = (z >= 0 && z <= g_gameConfig.getMapMaxZ()) ? uint8_t(z) : kNoFloor;
    m_refreshVisibleTiles = true;
}

void MapView::unlockVisibleFloor()
{
    m_lockedFirstVisibleFloor = kNoFloor;
    m_refreshVisibleTiles = true;
}

void MapView::setFloorViewMode(Lmr::FloorViewMode mode)
{
    if (mode < Lmr::FloorViewNormal || mode > Lmr::FloorViewAlwaysWithTransparency) {
        g_logger.traceError(fmt::format("unknown floor view mode {}", int(mode)));
        return;
    }
    m_floorViewMode = mode;
    // The visible floors are recomputed only when the camera differs from the last position, so
    // without this a new mode would keep the old floors until the camera moved.
    m_lastCameraPosition = Position();
    m_refreshVisibleTiles = true;
}

// Clamped to what `uint16_t` holds. Zero turns fading off, as `getFadeLevel` then answers 1.
void MapView::setFloorFading(int ms) { m_floorFading = uint16_t(std::clamp(ms, 0, 65535)); }

// Answers the highest floor to draw; smaller z is higher. The base comes from the locked floor or
// the camera's depth, and the optional check then lowers the view below floors that would hide the
// camera's surroundings.
uint8_t MapView::calcFirstVisibleFloor(bool checkLimitsFloorsView) const
{
    const uint8_t maxZ = g_gameConfig.getMapMaxZ();
    const uint8_t seaFloor = g_gameConfig.getMapSeaFloor();
    const Position camera = m_cameraSnapshot.isValid() ? m_cameraSnapshot : getCameraPosition();

    int z;
    if (m_lockedFirstVisibleFloor != kNoFloor) {
        z = m_lockedFirstVisibleFloor;
    } else if (!camera.isValid()) {
        z = seaFloor;
    } else if (camera.z <= seaFloor) {
        z = 0;
    } else {
        // Underground only a few floors above the camera are shown, and nothing above the
        // underground limit. With a range of 2 and a limit of 8, a camera on 12 starts at 10 and
        // one on 9 starts at 8.
        z = std::max<int>(int(camera.z) - g_gameConfig.getMapAwareUndergroundFloorRange(),
                          g_gameConfig.getMapUndergroundFloor());
    }

    // Checks the camera's tile and its four straight neighbours, the neighbours only where one can
    // look through them. It stops early once z reaches the camera's own floor, since nothing can
    // be hidden further than that.
    if (checkLimitsFloorsView && camera.isValid()) {
        for (int ix = -1; ix <= 1 && z < camera.z; ++ix) {
            for (int iy = -1; iy <= 1 && z < camera.z; ++iy) {
                // The diagonal neighbours never limit the view.
                if (ix != 0 && iy != 0)
                    continue;
                const Position pos = camera.translated(ix, iy);
                const bool lookPossible = g_map.isLookPossible(pos);
                if (ix != 0 || iy != 0) {
                    if (!lookPossible)
                        continue;
                }
                Position upper = pos;
                Position covered = pos;
                // upper climbs straight up, covered along the covering diagonal.
                const auto climb = [](Position& p) {
                    if (p.z == 0)
                        return false;
                    --p.z;
                    return true;
                };
                // Climbs floor by floor until a tile hides what is above it. With the camera on 7
                // and a hiding tile on 5, z becomes 6 and floors 0 to 5 are left out. Later
                // positions climb only as far as the z found so far, so each of them can push the
                // first floor down but not raise it again.
                while (covered.moveUpFloors(1) && climb(upper) && upper.z >= z) {
                    if (const TilePtr& tile = g_map.getTile(upper); tile && tile->hidesFloorsAbove(!lookPossible)) {
                        z = upper.z + 1;
                        break;
                    }
                    if (const TilePtr& tile = g_map.getTile(covered); tile && tile->hidesFloorsAbove(lookPossible)) {
                        z = covered.z + 1;
                        break;
                    }
                }
            }
        }
    }
    return uint8_t(std::min<int>(z, maxZ));
}

uint8_t MapView::calcLastVisibleFloor() const
{
    const uint8_t maxZ = g_gameConfig.getMapMaxZ();
    const uint8_t seaFloor = g_gameConfig.getMapSeaFloor();
    const Position camera = m_cameraSnapshot.isValid() ? m_cameraSnapshot : getCameraPosition();
    uint8_t z = seaFloor;
    // Down to the sea floor for a camera at or above it. Below it the view reaches a few floors
    // deeper than the camera: with a range of 2, a camera on 9 sees down to 11, cut at the map's
    // deepest floor.
    if (camera.isValid() && camera.z > seaFloor)
        z = uint8_t(camera.z + g_gameConfig.getMapAwareUndergroundFloorRange());
    if (m_lockedFirstVisibleFloor != kNoFloor)
        z = std::max(z, m_lockedFirstVisibleFloor);
    return std::min(z, maxZ);
}

float MapView::getFadeLevel(uint8_t z) const
{
    if (m_floorViewMode != Lmr::FloorViewFade || m_floorFading == 0 || z >= m_floorCaches.size())
        return 1.0f;
    // Floors above the first visible one are on their way out and fall from 1 to 0, the others
    // rise from 0 to 1. With a fading time of 1000 ms and 250 ms elapsed, a leaving floor has 0.75
    // and an arriving one 0.25.
    const float f = std::clamp(float(m_floorCaches[z].fadeTimer.ticksElapsed()) / float(m_floorFading), 0.0f, 1.0f);
    return z < m_cachedFirstVisibleFloor ? 1.0f - f : f;
}

// ---- per frame ----

void MapView::updateRect(const Rect& widgetRect)
{
    // The camera is compared with the last snapshot here, so a followed creature's step is noticed
    // without any notification. The snapshot then stays fixed for the tile rebuild and the screen
    // points.
    const Position camera = getCameraPosition();
    if (camera != m_cameraSnapshot) {
        m_cameraSnapshot = camera;
        m_screenInfo.camera = camera;
        m_refreshVisibleTiles = true;
        m_rectDirty = true;
    }

    if (widgetRect == m_screenInfo.rect && !m_rectDirty)
        return;
    m_rectDirty = false;
    m_screenInfo.rect = widgetRect;
    // Everything below derives from this rectangle, so the order counts. The stretch factors are
    // widget pixels per source pixel: 720 pixels over a source of 480 give 1.5. An empty source
    // gives 1, which avoids a division by zero.
    m_screenInfo.srcRect = calcFramebufferSource(widgetRect.size());
    m_screenInfo.drawOffset = m_screenInfo.srcRect.topLeft();
    const Rect& src = m_screenInfo.srcRect;
    m_screenInfo.horizontalStretchFactor = src.width() > 0 ? float(widgetRect.width()) / float(src.width()) : 1.0f;
    m_screenInfo.verticalStretchFactor = src.height() > 0 ? float(widgetRect.height()) / float(src.height()) : 1.0f;

    // A still mouse can come to lie over another tile when the map scrolls or the widget changes,
    // so the tile is looked up again here. The lookup reads the rectangle stored above.
    const Position mouse = getPosition(g_window->getMousePosition());
    if (mouse != m_mousePosition) {
        m_mousePosition = mouse;
        onMouseMove(mouse);
    }
}

void MapView::preLoad()
{
    if (m_refreshVisibleTiles)
        updateVisibleTiles();
    // Once the first visible floor has faded in, one more rebuild is requested for the next frame,
    // because a large view leaves out covered tiles only at full opacity. `m_fadeFinished` keeps
    // it to a single rebuild until other floors appear.
    if (m_floorViewMode == Lmr::FloorViewFade && m_floorFading != 0 && !m_fadeFinished &&
        getFadeLevel(m_cachedFirstVisibleFloor) == 1.0f) {
        m_refreshVisibleTiles = true;
        m_fadeFinished = true;
    }
    updateAttachedWidgets(m_screenInfo);
}

void MapView::updateVisibleTiles()
{
    // The refresh flag stays set, so the rebuild is tried again as soon as there is a camera.
    if (!m_cameraSnapshot.isValid())
        return;
    const Position camera = m_cameraSnapshot;

    // A large view rewrites every floor's lists in place when its workers are done (see
    // mergeThreadFloorCaches); the others start from empty lists.
    const bool onWorkers = m_largeMap && g_workerPool && m_threadFloorCaches.size() > 1;
    if (!onWorkers) {
        for (int z = m_floorMin; z <= m_floorMax && z < int(m_floorCaches.size()); ++z) {
            m_floorCaches[z].tiles.clear();
            m_floorCaches[z].shadeTiles.clear();
        }
        // What a large view's workers kept is let go here, on this thread.
        for (auto& caches : m_threadFloorCaches)
            for (FloorCache& cache : caches) {
                cache.tiles.clear();
                cache.shadeTiles.clear();
            }
    }
    // Marks the range of filled floors as empty by putting the minimum above the maximum. A camera
    // change sets both to the camera's floor, and the floors found below widen the range.
    m_floorMin = uint8_t(m_floorMax + 1);

    m_lockedFirstVisibleFloor = m_floorViewMode == Lmr::FloorViewLocked ? camera.z : kNoFloor;

    const uint8_t oldFirstFloor = m_cachedFirstVisibleFloor;
    if (camera != m_lastCameraPosition) {
        // The light depends on the camera's floor, since underground replaces the map's light, so
        // a step on the same floor needs no update.
        if (!m_lastCameraPosition.isValid() || m_lastCameraPosition.z != camera.z)
            updateLight();
        m_cachedFirstVisibleFloor = calcFirstVisibleFloor(m_floorViewMode != Lmr::FloorViewAlways);
        // Never less than the first floor, so at least one floor is looked at.
        m_cachedLastVisibleFloor = std::max(m_cachedFirstVisibleFloor, calcLastVisibleFloor());
        m_floorMin = m_floorMax = camera.z;
    }

    uint8_t startFloor = m_cachedFirstVisibleFloor;
    // These modes also need the floors above the first visible one, which are drawn transparent or
    // still fading out; their lists are built from the unlimited first floor.
    if (m_floorViewMode == Lmr::FloorViewAlwaysWithTransparency ||
        (m_floorViewMode == Lmr::FloorViewFade && m_floorFading != 0))
        startFloor = calcFirstVisibleFloor(false);

    const auto restartFade = [this](int from, int to) {
        for (int z = from; z < to && z < int(m_floorCaches.size()); ++z) {
            Timer& timer = m_floorCaches[z].fadeTimer;
            // Passes the part of the fade that was left, not below zero: of 1000 ms with 250
            // elapsed it passes 750, and a finished fade passes 0.
            const int64_t left = std::max<int64_t>(0, int64_t(m_floorFading) - timer.ticksElapsed());
            timer.restart(int(left));
        }
    };
    // A move of less than three tiles on the same floor counts as walking, so a diagonal step
    // (about 1.41) may fade floors and a jump of three tiles may not. A refresh without any camera
    // move has distance 0 and leaves the fades alone.
    const bool nearStep = m_lastCameraPosition.isValid() && m_lastCameraPosition.z == camera.z &&
                          std::hypot(double(m_lastCameraPosition.x) - camera.x,
                                     double(m_lastCameraPosition.y) - camera.y) < 3.0;
    if (nearStep) {
        // A larger first floor means floors at the top are leaving; a smaller one means floors are
        // appearing. Only the floors between the old and the new value get their timers restarted.
        if (oldFirstFloor < m_cachedFirstVisibleFloor) {
            m_fadeDirection = 2;
            restartFade(oldFirstFloor, m_cachedFirstVisibleFloor);
        } else if (oldFirstFloor > m_cachedFirstVisibleFloor) {
            m_fadeDirection = 1;
            m_fadeFinished = false;
            restartFade(m_cachedFirstVisibleFloor, oldFirstFloor);
        }
    } else {
        m_fadeDirection = 0;
        for (int z = m_cachedLastVisibleFloor; z >= startFloor; --z)
            if (z < int(m_floorCaches.size()))
                m_floorCaches[z].fadeTimer.restart(m_floorFading);
    }

    // Set only now, because the comparisons above need the previous position.
    m_lastCameraPosition = camera;
    clearHighlight();

    // While the first visible floor is still fading, tiles beneath it show through and have to be
    // drawn, so covered tiles are left out only at full opacity.
    const bool skipCovered = m_largeMap && getFadeLevel(m_cachedFirstVisibleFloor) == 1.0f;
    const int diagonals = m_drawDimension.width() + m_drawDimension.height() - 1;

    FloorRange range;
    if (onWorkers) {
        // The tasks take consecutive runs of diagonals holding about the same number of cells
        // (diagonals near the middle are the longest), so none of them waits for a larger share;
        // the lists come out in the same order as from one run.
        const int n = int(m_threadFloorCaches.size());
        const int drawW = m_drawDimension.width(), drawH = m_drawDimension.height();
        const int64_t cells = int64_t(drawW) * drawH;
        // The number of cells on one diagonal. In an area of 18 by 14, diagonal 0 has one cell and
        // diagonal 20 runs from column 7 to 17, which is 11 cells.
        const auto cellsOf = [drawW, drawH](int diagonal) {
            return std::min(diagonal, drawW - 1) - std::max(0, diagonal - drawH + 1) + 1;
        };
        // Task i takes the diagonals from bounds[i] up to but not including bounds[i + 1].
        // Starting from the total means the last task runs to the end, and a bound that is never
        // set leaves an empty run.
        std::vector<int> bounds(size_t(n) + 1, diagonals);
        bounds[0] = 0;
        {
            int64_t taken = 0;
            int task = 1;
            // A bound is set once the cells taken reach the task's share. With 252 cells and 4
            // tasks the first share is 63; diagonals 0 to 9 hold 55 cells and 0 to 10 hold 66, so
            // the first run ends before diagonal 11. The inner loop lets one long diagonal
            // complete several shares.
            for (int diagonal = 0; diagonal < diagonals && task < n; ++diagonal) {
                taken += cellsOf(diagonal);
                while (task < n && taken * n >= cells * task)
                    bounds[size_t(task++)] = diagonal + 1;
            }
        }
        // One range for each task, so the workers share no value they write. The list has its full
        // size before the first task starts, as the tasks refer to its elements.
        std::vector<FloorRange> ranges;
        ranges.resize(size_t(n));
        for (auto& task : m_visibleTileTasks)
            if (task.valid())
                task.wait();
        m_visibleTileTasks.clear();
        for (int i = 0; i < n; ++i) {
            const int first = bounds[size_t(i)];
            const int last = bounds[size_t(i) + 1];
            m_visibleTileTasks.push_back(
                g_workerPool->submit_task([this, i, first, last, startFloor, skipCovered, &ranges] {
                    // The task rewrites its own lists: what they still hold after the last merge are
                    // empty pointers and tiles the view's lists hold as well, so no tile is released
                    // for the last time on a worker. A failed task contributes nothing.
                    const auto dropPart = [this, i] {
                        for (FloorCache& cache : m_threadFloorCaches[i]) {
                            cache.tiles.clear();
                            cache.shadeTiles.clear();
                        }
                    };
                    try {
                        buildVisibleTiles(m_threadFloorCaches[i], first, last, startFloor, skipCovered, ranges[i]);
                    } catch (const std::exception& e) {
                        dropPart();
                        g_logger.error(fmt::format("visible tiles: {}", e.what()));
                    } catch (...) {
                        dropPart();
                        g_logger.error("visible tiles: unknown failure");
                    }
                }));
        }
        // The tasks write the worker lists and refer to the local `ranges`, so they have to be
        // finished before the merge and before this function returns.
        for (auto& task : m_visibleTileTasks)
            task.wait();
        for (size_t z = 0; z < m_floorCaches.size(); ++z) {
            FloorCache& cache = m_floorCaches[z];
            size_t tiles = 0, shades = 0;
            // The parts are taken in task order, which keeps the diagonal order of a single run.
            for (int i = 0; i < n; ++i) {
                FloorCache& part = m_threadFloorCaches[i][z];
                mergeTileList(cache.tiles, tiles, part.tiles);
                mergeTileList(cache.shadeTiles, shades, part.shadeTiles);
            }
            // Cuts off what the last refresh left beyond the new end, so these tiles are released
            // on this thread and not on a worker.
            cache.tiles.resize(tiles);
            cache.shadeTiles.resize(shades);
        }
        for (const FloorRange& r : ranges) {
            range.min = std::min(range.min, r.min);
            range.max = std::max(range.max, r.max);
        }
    } else {
        buildVisibleTiles(m_floorCaches, 0, diagonals, startFloor, skipCovered, range);
    }
    // The minimum stays above the maximum when no tile was found; the floor range is then left as
    // it is.
    if (range.min <= range.max) {
        m_floorMin = std::min(m_floorMin, range.min);
        m_floorMax = std::max(m_floorMax, range.max);
    }

    // Cleared only after the build, since the visits read `m_resetCoveredCache`.
    m_refreshVisibleTiles = false;
    m_resetCoveredCache = false;
    // The highlight was dropped before the build and is now set again from the last known mouse
    // position.
    setHighlight(m_mousePosition);
}

// Writes `part` into `list` from index `at` on. A slot that already holds the same tile keeps
// it and the part keeps its copy; any other slot takes the part's pointer by moving it, so the
// tile it held before is released here. A refresh that finds the same tiles changes no
// reference count on this thread.
void MapView::mergeTileList(std::vector<TilePtr>& list, size_t& at, std::vector<TilePtr>& part)
{
    // The index goes on from the previous part, so parts of 3 and 2 tiles fill slots 0 to 2 and 3
    // to 4. The list may still hold older tiles after that; the caller cuts them.
    for (TilePtr& tile : part) {
        if (at < list.size()) {
            if (list[at] != tile)
                list[at] = std::move(tile);
        } else {
            list.push_back(std::move(tile));
        }
        ++at;
    }
}

// Fills the lists for the diagonals from `first` up to but not including `last`. Several calls may
// run at once on the workers: each writes its own caches and range, and different diagonals lead
// to different map cells. The view's other fields used here have to stay unchanged until the calls
// are done.
void MapView::buildVisibleTiles(std::vector<FloorCache>& caches, int first, int last, uint8_t startFloor,
                                bool skipCovered, FloorRange& range)
{
    const Position camera = m_cameraSnapshot;
    const int drawW = m_drawDimension.width();
    const int drawH = m_drawDimension.height();
    const bool lights = isDrawingLights();
    const bool transparency = m_floorViewMode == Lmr::FloorViewAlwaysWithTransparency;

    // Each list is written in place from its start and cut to what was written: a worker's list
    // still holds the tiles of the last refresh (see mergeTileList), and a slot that gets the
    // same tile again changes no reference count. A floor not visited is emptied.
    for (int z = 0; z < int(caches.size()); ++z) {
        if (z > int(m_cachedLastVisibleFloor) || z < int(startFloor)) {
            caches[z].tiles.clear();
            caches[z].shadeTiles.clear();
        }
    }
    // From the deepest floor upwards. The counter is an int because an unsigned one would wrap
    // below floor 0 and the loop would not end.
    for (int z = m_cachedLastVisibleFloor; z >= int(startFloor); --z) {
        if (z >= int(caches.size()))
            continue;
        FloorCache& cache = caches[z];
        size_t tilesAt = 0, shadesAt = 0;
        // A diagonal's cells lie in different cache lines of the map's blocks and their tiles
        // anywhere on the heap: a batch of cells is looked up first and its tiles fetched ahead,
        // so the misses overlap instead of following one another.
        constexpr int kBatch = 32;
        // These point at the map's own tile pointers, which avoids reference counting for each
        // cell. They hold only while the map is not changed during the build.
        const TilePtr* slots[kBatch];
        Position positions[kBatch];
        for (int diagonal = first; diagonal < last; ++diagonal) {
            // The first column whose row still lies inside the area. For diagonal 20 and 14 rows
            // it is 7, with row 13; from there each step goes one column right and one row up.
            const int startX = std::max(0, diagonal - drawH + 1);
            for (int ix = startX, iy = diagonal - startX; ix < drawW && iy >= 0;) {
                int count = 0;
                for (; count < kBatch && ix < drawW && iy >= 0; ++count, ++ix, --iy) {
                    // The cell at the virtual centre is the camera's tile. Moving along the
                    // covering diagonal then finds the tile that is drawn at the same cell on
                    // floor z, matching the shift in `getScreenPoint`.
                    Position pos = camera.translated(ix - m_virtualCenterOffset.x, iy - m_virtualCenterOffset.y);
                    pos.moveUpFloors(int8_t(int(camera.z) - z));
                    positions[count] = pos;
                    slots[count] = &g_map.getTile(pos);
                }
                for (int k = 0; k < count; ++k) {
                    if (const Tile* ahead = slots[k]->get()) {
                        // The fields asked of a tile lie in its first 176 bytes.
                        const char* bytes = reinterpret_cast<const char*>(ahead);
                        // One fetch for each 64 bytes, and one for the last byte in use, which can
                        // lie in a further cache line when the tile does not start on a line
                        // border. They are hints and do not change the result.
                        __builtin_prefetch(bytes);
                        __builtin_prefetch(bytes + 64);
                        __builtin_prefetch(bytes + 128);
                        __builtin_prefetch(bytes + 175);
                    }
                }
                for (int k = 0; k < count; ++k)
                    visitVisibleTile(cache, tilesAt, shadesAt, *slots[k], positions[k], z, camera, skipCovered,
                                     transparency, lights, range);
            }
        }
        // Drops the entries of the last refresh beyond what was written now.
        cache.tiles.resize(tilesAt);
        cache.shadeTiles.resize(shadesAt);
    }
}

// Decides for one cell whether its tile goes into the draw list, the shade list, both or neither,
// and widens the floor range if it went into one.
void MapView::visitVisibleTile(FloorCache& cache, size_t& tilesAt, size_t& shadesAt, const TilePtr& tile,
                               const Position& pos, int z, const Position& camera, bool skipCovered, bool transparency,
                               bool lights, FloorRange& range)
{
    if (!tile)
        return;
    const bool hasEffects = tile->getEffects() && !tile->getEffects()->empty();
    // A tile without things still matters when a creature walks over it or an effect plays on it.
    if (tile->isEmpty() && !tile->hasWalkingCreatures() && !hasEffects && tile->getAttachedEffects().empty())
        return;

    const auto put = [](std::vector<TilePtr>& list, size_t& at, const TilePtr& tile) {
        if (at < list.size()) {
            if (list[at] != tile)
                list[at] = tile;
        } else {
            list.push_back(tile);
        }
        ++at;
    };
    bool added = false;
    bool covered = skipCovered && tile->isCompletelyCovered(m_cachedFirstVisibleFloor, m_resetCoveredCache);
    // With transparency, only a covered tile above the camera's floor may be left out; those on
    // the camera's floor and below stay in the list.
    if (covered && transparency)
        covered = pos.z < camera.z && tile->isCovered(int8_t(m_cachedFirstVisibleFloor));
    if (!covered) {
        put(cache.tiles, tilesAt, tile);
        tile->prepareForView();
        added = true;
    }
    // Asked apart from the draw list: a tile left out as covered can still be needed as a shade
    // while lights are drawn.
    if (lights && (tile->isFullGround() || tile->isFullyOpaque() || tile->hasTallGround(false))) {
        put(cache.shadeTiles, shadesAt, tile);
        added = true;
    }
    if (added) {
        range.min = std::min(range.min, uint8_t(z));
        range.max = std::max(range.max, uint8_t(z));
    }
}

// ---- queries ----

Position MapView::getPosition(const Point& mouse)
{
    // The mouse comes in window units and the map rectangle is in scaled pixels, so this
    // multiplies by the density that widget placement divides by.
    const float density = g_window->getDisplayDensity();
    const Point point(int(float(mouse.x) * density), int(float(mouse.y) * density));
    const Rect& rect = m_screenInfo.rect;
    if (!rect.isValid() || !rect.contains(point))
        return Position();
    return getPosition(point - rect.topLeft(), rect.size());
}

// Takes a point measured from the map widget's corner back through the source rectangle to a tile
// on the camera's floor. For 15 by 11 tiles of 32 pixels in a widget of 720 by 528, the middle x
// of 360 becomes 32 + 240 = 272, which is column 8, and 8 + 8 - 18 + 2 = 0 is the camera's own
// column.
Position MapView::getPosition(const Point& point, const Size& mapSize)
{
    const Position camera = getCameraPosition();
    if (!camera.isValid() || mapSize.width() <= 0 || mapSize.height() <= 0 || m_tileSize == 0)
        return Position();

    const Rect src = calcFramebufferSource(mapSize);
    const float sx = float(src.width()) / float(mapSize.width());
    const float sy = float(src.height()) / float(mapSize.height());
    const int64_t fx = int64_t(src.left()) + int64_t(float(point.x) * sx);
    const int64_t fy = int64_t(src.top()) + int64_t(float(point.y) * sy);
    const int64_t x = camera.x + fx / m_tileSize + m_virtualCenterOffset.x - m_drawDimension.width() + 2;
    const int64_t y = camera.y + fy / m_tileSize + m_virtualCenterOffset.y - m_drawDimension.height() + 2;
    // The sums are made in 64 bits so that this check sees the true value; anything outside 0 to
    // 65535 yields the empty position.
    if (x < 0 || y < 0 || x > 65535 || y > 65535)
        return Position();
    const Position pos(int32_t(x), int32_t(y), camera.z);
    if (pos == Position())
        return Position();
    return pos;
}

TilePtr MapView::getTile(const Position& pos)
{
    if (!pos.isValid())
        return nullptr;

    // Close to the camera the floors above are seen through in this mode, so the camera floor's
    // tile is taken directly and upper floors do not catch the lookup.
    if (m_floorViewMode == Lmr::FloorViewAlwaysWithTransparency && pos.z == m_lastCameraPosition.z) {
        const int range = g_gameConfig.getTileTransparentFloorViewRange();
        if (std::abs(int64_t(pos.x) - m_lastCameraPosition.x) <= range &&
            std::abs(int64_t(pos.y) - m_lastCameraPosition.y) <= range)
            return g_map.getTile(pos);
    }

    Position shifted = pos;
    // Starts at the tile drawn on the same spot on the first visible floor and goes down from
    // there: for a position on 7 and a first floor of 5 it looks at floors 5, 6 and 7. The first
    // tile that is clickable or on the camera's floor wins.
    shifted.moveUpFloors(int8_t(int(pos.z) - int(m_cachedFirstVisibleFloor)));
    for (int z = m_cachedFirstVisibleFloor; z <= m_floorMax; ++z) {
        if (const TilePtr& tile = g_map.getTile(shifted);
            tile && (tile->getPosition().z == m_lastCameraPosition.z || tile->isClickable()))
            return tile;
        if (!shifted.moveUpFloors(-1))
            break;
    }
    return nullptr;
}

bool MapView::isInRange(const Position& pos, bool ignoreZ) const
{
    const Position camera = getCameraPosition();
    Position q = pos;
    if (pos.z != camera.z) {
        if (!ignoreZ)
            return false;
        // Moves the position to the cell where it appears on the camera's floor, so the comparison
        // is made on one floor.
        q.moveUpFloors(int8_t(int(pos.z) - int(camera.z)));
    }
    const int64_t dx = int64_t(q.x) - camera.x;
    const int64_t dy = int64_t(q.y) - camera.y;
    // A range of 8, 9, 6 and 7 (left, right, top, bottom) accepts -7 to 7 across and -5 to 5 down,
    // which is the 15 by 11 tiles that are visible.
    return -(int64_t(m_range.left) - 1) <= dx && dx <= int64_t(m_range.right) - 2 &&
           -(int64_t(m_range.top) - 1) <= dy && dy <= int64_t(m_range.bottom) - 2;
}

std::vector<CreaturePtr> MapView::getSpectators(bool multiFloor)
{
    return g_map.getSpectatorsInRangeEx(getCameraPosition(), multiFloor, m_range.left, m_range.right, m_range.top,
                                        m_range.bottom);
}

std::vector<CreaturePtr> MapView::getSightSpectators(bool multiFloor)
{
    // The same trimming as in `isInRange`, so creatures in the hidden border around the view are
    // not counted.
    return g_map.getSpectatorsInRangeEx(getCameraPosition(), multiFloor, m_range.left - 1, m_range.right - 2,
                                        m_range.top - 1, m_range.bottom - 2);
}

// The tile's corner in the frame buffer. Each floor above the camera shifts it one tile up and
// left: the tile straight above the camera has dz = -1, so with a centre of 8 and 32 pixel tiles
// its x is 7 * 32 = 224.
Point MapView::getScreenPoint(const Position& pos) const
{
    const Position camera = m_cameraSnapshot.isValid() ? m_cameraSnapshot : getCameraPosition();
    const int dz = int(pos.z) - int(camera.z);
    return Point((pos.x - camera.x + dz + m_virtualCenterOffset.x) * m_tileSize,
                 (pos.y - camera.y + dz + m_virtualCenterOffset.y) * m_tileSize);
}

Point MapView::transformPositionTo2D(const Position& pos) const
{
    return getScreenPoint(pos) - m_screenInfo.drawOffset;
}

// ---- map notifications ----

void MapView::onTileUpdate(const Position& pos, const ThingPtr& thing, int operation)
{
    if (operation == 0) {
        // Only asks that the stored cover results be renewed; they are used at the next rebuild,
        // which this branch does not request.
        if (thing && thing->isCreature())
            m_resetCoveredCache = true;
    } else if (operation == 1 || operation == 2) {
        if (m_highlightTile && m_highlightTile->getPosition() == pos)
            clearHighlight();
        m_refreshVisibleTiles = true;
    }
}

void MapView::onCameraMove(const Point& /*offset*/) { onCameraMoved(); }

void MapView::onCameraMoved()
{
    // The walk or move offset is part of the source rectangle, so `updateRect` has to recompute it
    // even if the widget did not change.
    m_rectDirty = true;
    if (isFollowingCreature() && m_followingCreature->isWalking() &&
        m_followingCreature->getDirection() < Lmr::InvalidDirection)
        m_viewport = m_viewports[m_followingCreature->getDirection()];
    else
        m_viewport = m_viewports[8];
}

void MapView::onMapCenterChange(const Position& /*newCenter*/, const Position& /*oldCamera*/)
{
    m_refreshVisibleTiles = true;
}

void MapView::onGlobalLightChange()
{
    m_updateLight = true;
    updateLight();
}

void MapView::onKeyboardModifiers(const InputEvent& event)
{
    const bool shift = (event.keyboardModifiers & Fw::KeyboardShiftModifier) != 0;
    // Changes of other modifier keys leave the highlight alone.
    if (shift == m_highlightAnyFloor)
        return;
    m_highlightAnyFloor = shift;
    clearHighlight();
}

// ---- light ----

void MapView::setMinimumAmbientLight(float intensity)
{
    m_minimumAmbientLight = intensity;
    updateLight();
}

void MapView::setShadowFloorIntensity(float intensity)
{
    m_shadowFloorIntensity = intensity;
    updateLight();
}

void MapView::setDrawLights(bool enable)
{
    m_drawLights = enable;
    if (enable) {
        resizeLightView();
        // Shade tiles are collected only while lights are drawn, so the present lists may have
        // none.
        m_refreshVisibleTiles = true;
    }
    updateLight();
}

bool MapView::isDrawingLights() const { return m_drawLights && m_lightView && m_lightView->isEnabled(); }

// Gives the light view its global light and switches the light pool on or off to match. It has to
// run again when the camera's floor, the map's light or one of the light settings changes.
void MapView::updateLight()
{
    m_updateLight = false;
    if (!m_lightView)
        return;
    const Position camera = getCameraPosition();
    Light light = g_map.getLight();
    if (camera.isValid() && camera.z > g_gameConfig.getMapSeaFloor())
        light = Light{0, 215};
    m_lightView->setGlobalLight(light, m_minimumAmbientLight);
    if (DrawPool* lightPool = g_drawPool.get(DrawPoolType::Light))
        lightPool->setEnable(isDrawingLights());
}

void MapView::resizeLightView()
{
    if (!m_lightView)
        return;
    const DrawPool* lightPool = g_drawPool.get(DrawPoolType::Light);
    if (!lightPool || !lightPool->isEnabled())
        return;
    const AwareRange& aware = g_map.getAwareRange();
    // Covers the aware range unless the draw area is larger on either axis, in which case the draw
    // dimension is taken whole. A range of 8 and 6 gives 17 by 13, so a draw area of 18 by 14 is
    // used instead.
    Size size(2 * aware.left + 1, 2 * aware.top + 1);
    if (m_drawDimension.width() > size.width() || m_drawDimension.height() > size.height())
        size = m_drawDimension;
    m_lightView->resize(size, m_tileSize);
}

// ---- highlight ----

void MapView::setHighlightTile(const TilePtr& tile)
{
    m_highlightTile = tile;
    m_highlightPosition = tile ? tile->getPosition() : Position();
}

void MapView::clearHighlight()
{
    // The tile has to be unselected before the pointer is dropped, or it would stay marked with
    // nobody left to undo it.
    if (m_highlightTile)
        m_highlightTile->unselect();
    m_highlightTile = nullptr;
    m_highlightPosition = Position();
}

// Drops pending work without doing it. The next camera move, map change or setting raises the
// flags it needs again.
void MapView::clearRequests()
{
    m_refreshVisibleTiles = false;
    m_rectDirty = false;
    m_resetCoveredCache = false;
    m_updateLight = false;
}
