#pragma once

// What one map widget shows of the world: its camera, and the requests the map's
// notifications leave for the next frame (rebuild the visible tiles, recompute the screen
// rectangle, reset the tiles' covered caches, recompute the light). The geometry, the
// visible-tile cache and the drawing passes grow here. Logic-and-draw thread.

#include <cstdint>
#include <memory>

#include "game/declarations.h"
#include "game/map/position.h"
#include "lua/luaobject.h"
#include "util/geometry.h"

struct InputEvent;

class MapView : public LuaObject
{
public:
    MapView();
    ~MapView() override;

    // ---- map notifications ----
    // operation: 0 a thing was added, 1 removed, 2 the tile was cleaned.
    void onTileUpdate(const Position& pos, const ThingPtr& thing, int operation);
    void onCameraMove(const Point& offset);
    void onMapCenterChange(const Position& newCenter, const Position& oldCamera);
    void onGlobalLightChange();
    // Shift (modifier bit 4) switches highlighting of any floor; a change clears the highlight.
    void onKeyboardModifiers(const InputEvent& event);

    // ---- camera ----
    // None: the camera stays where it is, at the followed creature's position, or at the map's
    // central position when none was followed.
    void followCreature(const CreaturePtr& creature);
    const CreaturePtr& getFollowingCreature() const { return m_followingCreature; }
    bool isFollowingCreature() const { return m_followingCreature && m_follow; }
    void setCameraPosition(const Position& pos);
    Position getCameraPosition() const;

    // The frame-buffer pixel point of a position for the camera, with upper floors shifted one
    // tile up and left per floor.
    Point transformPositionTo2D(const Position& pos) const;
    uint16_t getTileSize() const { return m_tileSize; }
    const Point& getVirtualCenterOffset() const { return m_virtualCenterOffset; }

    // ---- highlight ----
    void setHighlightTile(const TilePtr& tile);
    const TilePtr& getHighlightTile() const { return m_highlightTile; }
    bool isHighlightingAnyFloor() const { return m_highlightAnyFloor; }
    void clearHighlight();

    // ---- requests read by the next frame ----
    bool mustRefreshVisibleTiles() const { return m_refreshVisibleTiles; }
    bool isRectDirty() const { return m_rectDirty; }
    bool mustResetCoveredCache() const { return m_resetCoveredCache; }
    bool mustUpdateLight() const { return m_updateLight; }
    // What a frame does once it has served the requests.
    void clearRequests();

private:
    CreaturePtr m_followingCreature;
    Position m_customCameraPosition;
    Position m_highlightPosition;
    TilePtr m_highlightTile;
    Point m_virtualCenterOffset;
    uint16_t m_tileSize = 32;
    bool m_follow = true;
    bool m_highlightAnyFloor = false;
    bool m_refreshVisibleTiles = true;
    bool m_rectDirty = true;
    bool m_resetCoveredCache = true;
    bool m_updateLight = true;
};

using MapViewPtr = std::shared_ptr<MapView>;
