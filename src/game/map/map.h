#pragma once

// The map in its present form: tiles by position, things added and removed through
// them, the central position, the line-of-sight and covered tests, the list of static texts
// and the tiles whose texts the map view draws. The map-view notifications do nothing until
// map views exist. Logic thread; the text list changes only in tasks of g_textDispatcher.

#include <cstdint>
#include <memory>
#include <vector>

#include <absl/container/node_hash_map.h>

#include "game/declarations.h"
#include "game/map/position.h"
#include "game/things/tile.h"

class UIWidget;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

// The tiles around the central position that the server keeps the client aware of.
struct AwareRange
{
    uint8_t left = 0;
    uint8_t top = 0;
    uint8_t right = 0;
    uint8_t bottom = 0;
};

class Map
{
public:
    // The tile at the position, or the null tile.
    const TilePtr& getTile(const Position& pos) const;
    // The null tile for an invalid position.
    const TilePtr& getOrCreateTile(const Position& pos);
    const TilePtr& createTile(const Position& pos) { return getOrCreateTile(pos); }
    void clean();
    // What a game leaves behind: every creature, the widgets attached to map things, the tiles,
    // the texts; then Lua's garbage is collected, as the game's objects are gone from it.
    void cleanGameObjects();

    // The configuration's viewport extents on the left and top, one more on the right and bottom.
    void resetAwareRange();
    const AwareRange& getAwareRange() const { return m_awareRange; }

    // Places the thing on the tile at the position (created on demand); an effect only on a
    // tile with ground. Items of id 0 are ignored.
    void addThing(const ThingPtr& thing, const Position& pos, int stackPos = -1);
    // Takes the thing off its tile; false when it is on none.
    bool removeThing(const ThingPtr& thing);

    const Position& getCentralPosition() const { return m_centralPosition; }
    void setCentralPosition(const Position& pos) { m_centralPosition = pos; }

    // No wall (projectile-blocking tile) on the line after the start, and no thing on the
    // floors above the target up to the higher of the two floors.
    bool isSightClear(const Position& from, const Position& to) const;
    // Whether the floors above, up to firstFloor, hide the position (wholly: completely).
    // `loading` is set when a thing on the way is still building its textures.
    bool isCovered(const Position& pos, bool& loading, int firstFloor) const;
    bool isCompletelyCovered(const Position& pos, bool& loading, int firstFloor) const;

    // Map-view notifications: operation 0 thing added, 1 removed, 2 tile cleaned.
    void notifyTileUpdate(const Position& /*pos*/, const ThingPtr& /*thing*/, int /*operation*/) {}
    void notifyCameraMove(const Point& /*offset*/) {}
    void addAttachedWidgetToObject(const UIWidgetPtr& /*widget*/, const std::shared_ptr<AttachableObject>& /*object*/) {}
    void removeAttachedWidgetFromObject(const UIWidgetPtr& /*widget*/) {}

    // The tiles whose texts and timers the map view draws.
    void addForegroundTile(const TilePtr& tile);
    void removeForegroundTile(const TilePtr& tile);
    const std::vector<TilePtr>& getForegroundTiles() const { return m_foregroundTiles; }

    // Posts the text's arrival to g_textDispatcher (nothing while texts are not drawn): a
    // static text already standing at the position that accepts the text's last message takes
    // it; otherwise the text is placed there and listed.
    void addStaticText(const StaticTextPtr& text, const Position& pos);
    // Takes the first entry of the text off the list; false when it is not listed.
    bool removeStaticText(const StaticTextPtr& text);
    const std::vector<StaticTextPtr>& getStaticTexts() const { return m_staticTexts; }

private:
    // Node-based: the references getTile hands out survive insertions.
    absl::node_hash_map<Position, TilePtr> m_tiles;
    std::vector<StaticTextPtr> m_staticTexts;
    std::vector<TilePtr> m_foregroundTiles;
    Position m_centralPosition;
    AwareRange m_awareRange;
    TilePtr m_nullTile;
};

extern Map g_map;
