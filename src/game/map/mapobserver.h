#pragma once

// What the map and its tiles announce, so that the world never calls what shows or plays it.
// Two kinds of listener take these: the map views, each registered with Map::addMapView, and
// the world's other listeners (the minimap's memory of seen tiles, the sound ambience, the game
// map panel's texts and the keyboard for the views), registered with Map::addObserver by their
// own floor at start-up. Every call has a default that does nothing; a listener overrides what
// it cares for. Logic thread (recallTile also from path-finding workers).

#include <string_view>

#include "game/declarations.h"
#include "game/map/minimaptile.h"
#include "game/values/position.h"
#include "util/geometry.h"

class MapObserver
{
public:
    virtual ~MapObserver() = default;

    // Every Map::init.
    virtual void onMapInit() {}
    // Operation 0 thing added, 1 removed, 2 tile cleaned: the views first, then the others.
    virtual void onTileUpdate(const Position& /*pos*/, const ThingPtr& /*thing*/, int /*operation*/) {}
    // A position without a tile was cleaned.
    virtual void onTileForgotten(const Position& /*pos*/) {}
    // An item came or went at the position, or its tile was cleaned.
    virtual void onAmbientTileChange(const Position& /*pos*/) {}
    // The item ambience must be gathered afresh (a jump of the centre, dropped tile blocks).
    virtual void onAmbienceRebuild() {}
    // Every ambient sound stops (a world reset, a map clean).
    virtual void onAmbienceReset() {}
    // The world is reset: views stop following a creature.
    virtual void onWorldReset() {}
    // The world's creatures, tiles and widgets are gone: views drop the tiles whose texts they drew.
    virtual void onWorldCleared() {}
    virtual void onCameraMove(const Point& /*offset*/) {}
    virtual void onCenterChange(const Position& /*newCenter*/) {}
    virtual void onGlobalLightChange() {}
    // A tile got its first text or timer (add), or was cleaned; one server beat after it happened.
    virtual void onTileTextChange(const TilePtr& /*tile*/, bool /*add*/) {}
    // The remembered tile of a position; true when this listener remembers positions.
    virtual bool recallTile(const Position& /*pos*/, MinimapTile& /*out*/) { return false; }
    // The server's map shader (for the first view).
    virtual void setShader(std::string_view /*name*/, float /*fadeIn*/, float /*fadeOut*/) {}
};
