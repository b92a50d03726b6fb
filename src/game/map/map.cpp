#include "game/map/map.h"

#include <algorithm>
#include <cstdlib>

#include "app/runtime/eventdispatcher.h"
#include "game/view/appview.h"
#include "game/things/effect.h"
#include "game/things/item.h"
#include "game/effects/statictext.h"
#include "game/state/gameconfig.h"
#include "game/things/creature.h"
#include "lua/luainterface.h"

Map g_map;

const TilePtr& Map::getTile(const Position& pos) const
{
    const auto it = m_tiles.find(pos);
    return it == m_tiles.end() ? m_nullTile : it->second;
}

const TilePtr& Map::getOrCreateTile(const Position& pos)
{
    if (!pos.isValid())
        return m_nullTile;
    TilePtr& tile = m_tiles[pos];
    if (!tile)
        tile = std::make_shared<Tile>(pos);
    return tile;
}

void Map::clean()
{
    // Taken out first: the removals' handlers may reach the map again.
    const auto tiles = std::move(m_tiles);
    m_tiles.clear();
    for (const auto& [pos, tile] : tiles)
        tile->clean();
    m_staticTexts.clear();
    m_foregroundTiles.clear();
}

void Map::cleanGameObjects()
{
    // Creatures lose their information widgets first: the widgets hold map objects alive.
    for (const auto& [pos, tile] : m_tiles)
        for (const CreaturePtr& creature : tile->getCreatures())
            creature->setWidgetInformation(nullptr);
    clean();
    g_lua.collectGarbage();
}

void Map::resetAwareRange()
{
    const Size viewport = g_gameConfig.getMapViewPort();
    m_awareRange.left = uint8_t(viewport.width());
    m_awareRange.top = uint8_t(viewport.height());
    m_awareRange.right = uint8_t(viewport.width() + 1);
    m_awareRange.bottom = uint8_t(viewport.height() + 1);
}

void Map::addThing(const ThingPtr& thing, const Position& pos, int stackPos)
{
    if (!thing || (thing->isItem() && thing->getId() == 0))
        return;
    const TilePtr& tile = getOrCreateTile(pos);
    if (!tile || (thing->isEffect() && !tile->getGround()))
        return;
    tile->addThing(thing, stackPos);
    notifyTileUpdate(pos, thing, 0);
}

bool Map::removeThing(const ThingPtr& thing)
{
    if (!thing)
        return false;
    const TilePtr tile = thing->getTile();
    if (!tile || !tile->removeThing(thing))
        return false;
    notifyTileUpdate(thing->getPosition(), thing, 1);
    return true;
}

bool Map::isSightClear(const Position& from, const Position& to) const
{
    if (from == to)
        return true;
    const Position& s = from.z <= to.z ? from : to;
    const Position& t = from.z <= to.z ? to : from;
    const int64_t dx = int64_t(t.x) - s.x, dy = int64_t(t.y) - s.y;
    const int sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    const auto error = [&](int64_t px, int64_t py) { return std::llabs(dy * px - dx * py + dx * t.y - dy * t.x); };
    int64_t x = s.x, y = s.y;
    while (x != t.x || y != t.y) {
        if (y == t.y) {
            x += sx;
        } else if (x == t.x) {
            y += sy;
        } else {
            const int64_t eX = error(x + sx, y), eY = error(x, y + sy), eD = error(x + sx, y + sy);
            if (eY < eX || eD < eX) {
                y += sy;
                if (y == t.y || eX < eY || eD < eY)
                    x += sx;
            } else {
                x += sx;
            }
        }
        const TilePtr& tile = getTile(Position(int32_t(x), int32_t(y), s.z));
        if (tile && !tile->isLookPossible())
            return false;
    }
    for (int z = s.z; z < t.z; ++z) {
        const TilePtr& tile = getTile(Position(t.x, t.y, uint8_t(z)));
        if (tile && tile->getThingCount() > 0)
            return false;
    }
    return true;
}

bool Map::isCovered(const Position& pos, bool& loading, int firstFloor) const
{
    Position p = pos;
    while (p.moveUpFloors(1) && p.z >= firstFloor) {
        if (const TilePtr& tile = getTile(p)) {
            if (tile->isLoading()) {
                loading = true;
                return false;
            }
            if (tile->isFullyOpaque())
                return true;
        }
        const TilePtr& next = getTile(p.translated(1, 1));
        if (next && next->hasTallGround(false))
            return true;
    }
    return false;
}

bool Map::isCompletelyCovered(const Position& pos, bool& loading, int firstFloor) const
{
    const TilePtr& origin = getTile(pos);
    Position p = pos;
    while (p.moveUpFloors(1) && p.z >= firstFloor) {
        bool allTop = true;
        for (const auto& [dx, dy] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}}) {
            const TilePtr& tile = getTile(p.translated(dx, dy));
            if (!tile || !tile->hasTallGround(false)) {
                allTop = false;
                break;
            }
        }
        if (allTop)
            return true;
        // Passed when all four are opaque, or at once when the first is and the origin has no
        // large thing and no creature walking across it.
        bool passed = true;
        bool first = true;
        for (const auto& [dx, dy] : {std::pair{0, 0}, {0, -1}, {-1, 0}, {-1, -1}}) {
            const TilePtr& tile = getTile(p.translated(dx, dy));
            if (tile && tile->isLoading()) {
                loading = true;
                return false;
            }
            if (!tile || !tile->isFullyOpaque()) {
                passed = false;
                break;
            }
            if (first && (!origin || (!(origin->getFlags() & TileNotSingleDimension) && !origin->hasWalkingCreatures())))
                break;
            first = false;
        }
        if (passed)
            return true;
    }
    return false;
}

void Map::addForegroundTile(const TilePtr& tile)
{
    if (std::find(m_foregroundTiles.begin(), m_foregroundTiles.end(), tile) == m_foregroundTiles.end())
        m_foregroundTiles.push_back(tile);
}

void Map::removeForegroundTile(const TilePtr& tile)
{
    const auto it = std::find(m_foregroundTiles.begin(), m_foregroundTiles.end(), tile);
    if (it != m_foregroundTiles.end())
        m_foregroundTiles.erase(it);
}

void Map::addStaticText(const StaticTextPtr& text, const Position& pos)
{
    if (!text || !g_appView.isDrawingTexts())
        return;
    g_textDispatcher.addEvent([this, text, pos] {
        const std::string message = text->getLastMessage();
        for (const StaticTextPtr& other : m_staticTexts) {
            if (other->getPosition() == pos && other->addMessage(text->getName(), text->getMessageMode(), message))
                return;
        }
        text->setPosition(pos);
        m_staticTexts.push_back(text);
    });
}

bool Map::removeStaticText(const StaticTextPtr& text)
{
    const auto it = std::find(m_staticTexts.begin(), m_staticTexts.end(), text);
    if (it == m_staticTexts.end())
        return false;
    m_staticTexts.erase(it);
    return true;
}
