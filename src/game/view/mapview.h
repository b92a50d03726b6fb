#pragma once

// What one map widget shows of the world. The view keeps the geometry (how many tiles are
// visible, how large a tile is in the map frame buffer, where the camera stands), decides
// which floors are visible above and below the camera, and keeps per floor a cached list of
// the tiles to draw, rebuilt only on request (on the calling thread, or split over the worker
// pool for very large views). It converts screen points to map positions and back, answers
// spectator queries, and takes the map's notifications, which leave requests for the next
// frame. The drawing passes (map, light, foreground), the highlight, the cursor and the map
// shader switch are in mapviewdraw.cpp.
//
// Logic-and-draw thread, except: the frame-buffer resize and the antialiasing switch run as
// tasks on the main thread; the shader record (MapShaderState) is shared with the main thread
// under its own lock; the visible-tile builder of a large view runs on worker tasks while
// the logic thread waits for them.

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "app/runtime/timer.h"
#include "game/declarations.h"
#include "game/map/mapobserver.h"
#include "game/values/awarerange.h"
#include "game/values/position.h"
#include "game/values/mapposinfo.h"
#include "game/view/mapshaderstate.h"
#include "graphics/declarations.h"
#include "lua/luaobject.h"
#include "ui/declarations.h"
#include "util/geometry.h"

struct InputEvent;
class DrawPool;
class LightView;
using LightViewPtr = std::shared_ptr<LightView>;

namespace Lmr {

enum FloorViewMode : int32_t
{
    FloorViewNormal = 0,                 // upper floors hidden where they cover the camera
    FloorViewFade = 1,                   // like Normal, appearing floors fade in and out
    FloorViewLocked = 2,                 // only the camera floor and the floors below it
    FloorViewAlways = 3,                 // the first floor without looking at covering tiles
    FloorViewAlwaysWithTransparency = 4, // upper floors stay, translucent around the player
};

enum AntialiasingMode : uint8_t
{
    AntialiasingDisabled = 0,
    AntialiasingEnabled = 1,
    AntialiasingSupersample = 2, // smoothed and drawn at scale 2
};

} // namespace Lmr

class MapView : public LuaObject, public MapObserver
{
public:
    // The bits of the draw-flag set handed to each tile's drawing.
    enum DrawFlag : uint32_t
    {
        DrawThings = 1,
        DrawHealthBars = 4,
        DrawNames = 8,
        DrawManaBar = 16,
        DrawHarmony = 32,
    };

    // One floor of the visible-tile cache: the tiles in draw order (diagonal by diagonal from
    // the top-left corner, each from its lower-left to its upper-right end) and the tiles that
    // shade the light map, with the floor's fade timer.
    struct FloorCache
    {
        std::vector<TilePtr> shadeTiles;
        std::vector<TilePtr> tiles;
        Timer fadeTimer;
    };

    MapView();
    ~MapView() override;

    // ---- geometry ----
    // Refused with an error for even or negative sides ("visible dimension must be odd") and
    // sides below 3 ("reach max zoom in"); beyond the aware range refused silently while the
    // limit is on. A frame buffer above the largest texture is refused ("reached max zoom out").
    void setVisibleDimension(const Size& visibleDimension);
    const Size& getVisibleDimension() const { return m_visibleDimension; }
    const Size& getDrawDimension() const { return m_drawDimension; }
    void setLimitVisibleDimension(bool limit) { m_limitVisibleDimension = limit; }
    bool isLimitedVisibleDimension() const { return m_limitVisibleDimension; }
    // Also forgets the visible dimension so that the widget's next setVisibleDimension applies.
    void setDrawViewportEdge(bool draw);
    bool isDrawingViewportEdge() const { return m_drawViewportEdge; }
    bool isSkippingRenderCheck() const { return m_skipRenderCheck; }
    bool isLargeMap() const { return m_largeMap; }
    void setAntiAliasingMode(Lmr::AntialiasingMode mode);
    Lmr::AntialiasingMode getAntiAliasingMode() const { return m_antiAliasingMode; }
    uint16_t getTileSize() const { return m_tileSize; }
    const Point& getVirtualCenterOffset() const { return m_virtualCenterOffset; }
    const Rect& getFrameRect() const { return m_frameRect; }
    const AwareRange& getRange() const { return m_range; }
    const AwareRange& getViewport() const { return m_viewport; }
    // The part of the frame buffer shown in a destination of that size.
    Rect calcFramebufferSource(const Size& destSize) const;

    // ---- camera ----
    // None: the camera stays where it is, at the followed creature's position, or at the map's
    // central position when none was followed.
    void followCreature(const CreaturePtr& creature);
    const CreaturePtr& getFollowingCreature() const { return m_followingCreature; }
    bool isFollowingCreature() const { return m_followingCreature && m_follow; }
    void setCameraPosition(const Position& pos);
    Position getCameraPosition() const;
    // The camera taken for the current frame by updateRect.
    const Position& getCameraSnapshot() const { return m_cameraSnapshot; }
    const Position& getLastCameraPosition() const { return m_lastCameraPosition; }
    void movePixels(int x, int y);
    const Point& getMoveOffset() const { return m_moveOffset; }

    // ---- floors ----
    void lockVisibleFloor(int z);
    void unlockVisibleFloor();
    uint8_t getLockedFirstVisibleFloor() const { return m_lockedFirstVisibleFloor; }
    void setFloorViewMode(Lmr::FloorViewMode mode);
    Lmr::FloorViewMode getFloorViewMode() const { return m_floorViewMode; }
    void setFloorFading(int ms);
    uint16_t getFloorFading() const { return m_floorFading; }
    uint8_t calcFirstVisibleFloor(bool checkLimitsFloorsView) const;
    uint8_t calcLastVisibleFloor() const;
    uint8_t getCachedFirstVisibleFloor() const { return m_cachedFirstVisibleFloor; }
    uint8_t getCachedLastVisibleFloor() const { return m_cachedLastVisibleFloor; }
    // 0..1: how far floor z has faded in (mode Fade with a non-zero fading), else 1.
    float getFadeLevel(uint8_t z) const;
    int getFadeDirection() const { return m_fadeDirection; }
    bool isFadeFinished() const { return m_fadeFinished; }

    // ---- per frame ----
    void updateRect(const Rect& widgetRect);
    // Rebuilds the visible tiles when asked, ends a fade-in, places the attached widgets.
    void preLoad();
    const MapPosInfo& getScreenInfo() const { return m_screenInfo; }
    // Places every widget the map lists that is neither destroyed nor hidden over its object,
    // for this view: posInfo gives the view's screen origin and stretch. Logic thread, during
    // the view's drawing; allocates nothing while no widget moves.
    void updateAttachedWidgets(const MapPosInfo& posInfo);
    // The cache the draw passes walk: floors floorMin..floorMax (empty when min > max).
    uint8_t getFloorMin() const { return m_floorMin; }
    uint8_t getFloorMax() const { return m_floorMax; }
    const FloorCache& getFloorCache(uint8_t z) const { return m_floorCaches[z]; }
    size_t getFloorCount() const { return m_floorCaches.size(); }

    // ---- queries ----
    // The map position under a window point; invalid outside the view's screen rectangle.
    Position getPosition(const Point& mouse);
    // The map position of a point inside a map area of the given size.
    Position getPosition(const Point& point, const Size& mapSize);
    // The tile a click at the position means, or none.
    TilePtr getTile(const Position& pos);
    bool isInRange(const Position& pos, bool ignoreZ = false) const;
    std::vector<CreaturePtr> getSpectators(bool multiFloor = false);
    std::vector<CreaturePtr> getSightSpectators(bool multiFloor = false);
    // The point of a position relative to the shown part of the frame buffer (its pixel point
    // for the frame's camera less the draw offset); stretch it and add the screen rectangle's
    // top-left to get the window point.
    Point transformPositionTo2D(const Position& pos) const;
    // The frame-buffer pixel point of a position for the frame's camera, with upper floors
    // shifted one tile up and left per floor.
    Point getScreenPoint(const Position& pos) const;

    // ---- map notifications ----
    // operation: 0 a thing was added, 1 removed, 2 the tile was cleaned.
    void onTileUpdate(const Position& pos, const ThingPtr& thing, int operation) override;
    void onCameraMove(const Point& offset) override;
    void onMapCenterChange(const Position& newCenter, const Position& oldCamera);
    void onGlobalLightChange() override;
    // The map's other announcements: a new centre (with the camera of that moment), a world
    // reset (stop following), a cleared world (no text tiles left).
    void onCenterChange(const Position& newCenter) override { onMapCenterChange(newCenter, getCameraPosition()); }
    void onWorldReset() override { followCreature(nullptr); }
    void onWorldCleared() override { clearForegroundTiles(); }
    // Shift (modifier bit 4) switches highlighting of any floor; a change clears the highlight.
    void onKeyboardModifiers(const InputEvent& event);

    // ---- light ----
    void setMinimumAmbientLight(float intensity);
    float getMinimumAmbientLight() const { return m_minimumAmbientLight; }
    void setShadowFloorIntensity(float intensity);
    float getShadowFloorIntensity() const { return m_shadowFloorIntensity; }
    void setDrawLights(bool enable);
    // Lights switched on and the ambient light dark enough.
    bool isDrawingLights() const;
    const LightViewPtr& getLightView() const { return m_lightView; }
    // The ambient light from the world light, the camera floor and the minimum ambient light.
    void updateLight();

    // ---- drawing switches (read by the next pass) ----
    void setDrawNames(bool enable) { m_drawNames = enable; }
    bool isDrawingNames() const { return m_drawNames; }
    void setDrawHealthBars(bool enable) { m_drawHealthBars = enable; }
    bool isDrawingHealthBars() const { return m_drawHealthBars; }
    void setDrawManaBar(bool enable) { m_drawManaBar = enable; }
    bool isDrawingManaBar() const { return m_drawManaBar; }
    void setDrawHarmony(bool enable) { m_drawHarmony = enable; }
    bool isDrawingHarmony() const { return m_drawHarmony; }
    void setCursorAnimations(bool enable) { m_cursorAnimations = enable; }
    bool isCursorAnimations() const { return m_cursorAnimations; }
    // The set for the tile drawing from the switches above.
    uint32_t getDrawFlags() const;

    // ---- drawing (mapviewdraw.cpp) ----
    void setDrawHighlightTarget(bool enable);
    bool isDrawingHighlightTarget() const { return m_drawHighlightTarget; }
    // An empty path removes the crosshair.
    void setCrosshairTexture(const std::string& path);
    const TexturePtr& getCrosshairTexture() const { return m_crosshairTexture; }
    void setShader(std::string_view name, float fadeIn, float fadeOut) override;
    PainterShaderProgramPtr getShader() const;
    PainterShaderProgramPtr getNextShader() const;
    bool isSwitchingShader() const;
    void addForegroundTile(const TilePtr& tile);
    void removeForegroundTile(const TilePtr& tile);
    void clearForegroundTiles();
    const std::vector<TilePtr>& getForegroundTiles() const { return m_foregroundTiles; }
    // The map pass into the map pool; highlightAllowed while the pointer is over the widget.
    void drawFloor(bool highlightAllowed);
    // Queues the screen hooks that draw the map frame buffer through the map shader.
    void registerEvents();
    // The light pass into the light view.
    void drawLights();
    // The foreground pass (texts) into the foreground-map pool; rect is the widget's map area.
    void drawForeground(const Rect& rect);
    void setHighlight(const Position& pos);
    void onMouseMove(const Position& pos);
    void updateMouseCursor(const Position& pos);

    // ---- highlight ----
    void setHighlightTile(const TilePtr& tile);
    const TilePtr& getHighlightTile() const { return m_highlightTile; }
    const Position& getHighlightPosition() const { return m_highlightPosition; }
    const Position& getMousePosition() const { return m_mousePosition; }
    // The map widget's record of the position under the pointer (hover and mouse moves).
    void setMousePosition(const Position& pos) { m_mousePosition = pos; }
    bool isHighlightingAnyFloor() const { return m_highlightAnyFloor; }
    void clearHighlight();

    // ---- drawing passes: helpers and scratch (mapviewdraw.cpp) ----
    // The map shader and its fade: one record under its own lock, shared by the logic thread
    // (setShader, the getters), the main-thread switch task and the screen hooks.
    const MapShaderStatePtr& getShaderState() const { return m_shaderState.state; }
    // A static text's window point divided by the static-text scale.
    static Point staticTextPoint(const Point& absolute, float scale);

    // ---- requests read by the next frame ----
    bool mustRefreshVisibleTiles() const { return m_refreshVisibleTiles; }
    bool isRectDirty() const { return m_rectDirty; }
    bool mustResetCoveredCache() const { return m_resetCoveredCache; }
    bool mustUpdateLight() const { return m_updateLight; }
    // What a frame does once it has served the requests.
    void clearRequests();

private:
    // The range of floors one builder run appended tiles to (min > max: none).
    struct FloorRange
    {
        uint8_t min = 255;
        uint8_t max = 0;
    };

    // False (with an error) when the frame buffer would be too large; nothing changes then.
    bool updateGeometry(const Size& visibleDimension);
    void updateVisibleTiles();
    // Fills the caches for the diagonals [first, last); startFloor is the top floor visited.
    void buildVisibleTiles(std::vector<FloorCache>& caches, int first, int last, uint8_t startFloor, bool skipCovered,
                           FloorRange& range);
    // One cell of the builder: appends the tile to the floor's lists where it belongs.
    void visitVisibleTile(FloorCache& cache, size_t& tilesAt, size_t& shadesAt, const TilePtr& tile,
                          const Position& pos, int z, const Position& camera, bool skipCovered, bool transparency,
                          bool lights, FloorRange& range);
    static void mergeTileList(std::vector<TilePtr>& list, size_t& at, std::vector<TilePtr>& part);
    void resizeLightView();
    void onCameraMoved();

    // ---- geometry and camera ----
    Size m_visibleDimension{-1, -1};
    Size m_drawDimension{18, 14};
    Point m_virtualCenterOffset{8, 6};
    uint16_t m_tileSize = 32;
    Rect m_frameRect;
    bool m_limitVisibleDimension = true;
    bool m_drawViewportEdge = false;
    bool m_dimensionForced = false; // set by setDrawViewportEdge
    bool m_skipRenderCheck = false;
    bool m_largeMap = false;
    Position m_customCameraPosition;
    CreaturePtr m_followingCreature;
    bool m_follow = true;
    Point m_moveOffset;
    Position m_cameraSnapshot;
    Position m_lastCameraPosition;
    AwareRange m_viewports[9];
    AwareRange m_viewport;
    AwareRange m_range;
    MapPosInfo m_screenInfo;
    // The widgets updateAttachedWidgets moves, kept for its capacity.
    std::vector<std::pair<UIWidgetPtr, Rect>> m_widgetMoves;
    Lmr::AntialiasingMode m_antiAliasingMode = Lmr::AntialiasingDisabled;

    // ---- floors ----
    uint8_t m_lockedFirstVisibleFloor = 255;
    uint8_t m_cachedFirstVisibleFloor = 0;
    uint8_t m_cachedLastVisibleFloor = 0;
    uint8_t m_floorMin = 0;
    uint8_t m_floorMax = 0;
    Lmr::FloorViewMode m_floorViewMode = Lmr::FloorViewNormal;
    uint16_t m_floorFading = 500;
    int m_fadeDirection = 0;
    bool m_fadeFinished = false;
    std::vector<FloorCache> m_floorCaches;
    std::vector<std::vector<FloorCache>> m_threadFloorCaches;
    std::vector<std::future<void>> m_visibleTileTasks;

    // ---- requests ----
    bool m_refreshVisibleTiles = true;
    bool m_rectDirty = true;
    bool m_resetCoveredCache = true;
    bool m_updateLight = true;

    // ---- drawing ----
    bool m_drawNames = true;
    bool m_drawHealthBars = true;
    bool m_drawManaBar = true;
    bool m_drawHarmony = true;
    bool m_drawLights = true;
    bool m_drawHighlightTarget = false;
    bool m_highlightAnyFloor = false;
    bool m_highlightActive = false;
    bool m_cursorAnimations = true;
    float m_minimumAmbientLight = 0.0f;
    float m_shadowFloorIntensity = 0.0f;
    Position m_mousePosition;
    Position m_highlightPosition;
    TilePtr m_highlightTile;
    TexturePtr m_crosshairTexture;
    std::vector<TilePtr> m_foregroundTiles;
    LightViewPtr m_lightView;
    DrawPool* m_pool = nullptr;

    // ---- drawing passes: helpers and scratch (mapviewdraw.cpp) ----
    // The window point of a position: its frame-buffer point less the draw offset, stretched,
    // from the rectangle's top-left.
    Point absoluteScreenPoint(const Position& pos, const Rect& rect) const;
    // The fade of floor z in mode Fade with a fading time, else 1.
    float floorFade(int z) const;
    // For an upper floor in mode AlwaysWithTransparency: the camera moved up to floor z.
    bool translucentFloorOrigin(int z, Position& origin) const;
    // Within the transparency range of that origin on its floor (drawn fainter, casts no shade).
    bool isNearTranslucentOrigin(const Position& tilePos, const Position& origin) const;
    // Draws the tiles waiting for their up-right neighbour, the last first.
    void drawPendingTiles(const Position* translucentOrigin);
    MapShaderHandle m_shaderState;
    // Kept for their capacity: a frame allocates nothing.
    std::vector<std::pair<Tile*, uint32_t>> m_pendingTiles;
    std::vector<StaticTextPtr> m_staticTextsCopy;
    std::vector<AnimatedTextPtr> m_animatedTextsCopy;
};

using MapViewPtr = std::shared_ptr<MapView>;
