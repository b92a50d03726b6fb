#include "game/map/map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <absl/container/flat_hash_set.h>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/effects/animatedtext.h"
#include "game/effects/statictext.h"
#include "game/values/gamefeatures.h"
#include "game/values/gameconfig.h"
#include "game/things/creature.h"
#include "game/things/effect.h"
#include "game/things/item.h"
#include "game/things/missile.h"
#include "game/things/worldsession.h"
#include "game/values/appview.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/painter.h"
#include "lua/luainterface.h"
#include "ui/uiwidget.h"
#include "util/heap.h"
#include "util/numeric.h"

Map g_map;

namespace {

// Floors before init sizes them from the configuration (its default top floor is 15).
constexpr size_t kDefaultFloorCount = 16;

const TilePtr kNullTile;
const std::list<ThingPtr> kNoMissiles;

// Takes `entry` off its position's list in an index by position; a position left with none
// leaves the index.
template<typename Index, typename Entry>
void dropFromIndex(Index& index, const Position& pos, Entry* entry)
{
    const auto at = index.find(pos);
    if (at == index.end())
        return;
    auto& here = at->second;
    here.erase(std::remove(here.begin(), here.end(), entry), here.end());
    if (here.empty())
        index.erase(at);
}

} // namespace

Map::Map() : m_floors(kDefaultFloorCount) {}

Map::~Map() = default;

// ---- life ----

void Map::init()
{
    for (size_t i = 0; i < observers().size(); ++i)
        observers()[i]->onMapInit();
    // The missiles of floors that go leave the index first.
    const size_t floors = size_t(g_gameConfig.getMapMaxZ()) + 1;
    for (size_t z = floors; z < m_floors.size(); ++z)
        while (!m_floors[z].missiles.empty())
            unlistMissile(m_floors[z].missiles.front().get(), false);
    m_floors.resize(floors);
    resetAwareRange();
}

void Map::clean()
{
    resetWorld();
    for (size_t i = 0; i < observers().size(); ++i)
        observers()[i]->onAmbienceReset();
    for (MapFloor& floor : m_floors)
        floor.tileBlocks.clear();
}

void Map::resetWorld()
{
    for (size_t i = 0; i < observers().size(); ++i)
        observers()[i]->onAmbienceReset();
    for (const std::shared_ptr<MapObserver>& view : viewsSnapshot())
        view->onWorldReset();
    // Over a copy: "onRemoveThing" handlers may add or forget creatures.
    for (const CreaturePtr& creature : knownCreatureList()) {
        creature->setWidgetInformation(nullptr);
        removeThing(creature);
    }
    m_knownCreatures.clear();
    m_knownOrder.clear();
    destroyAttachedWidgets();
    endStepsOnTiles();
    unlistMissiles();
    for (MapFloor& floor : m_floors)
        floor.tileBlocks.clear();
    // The views' text tiles go with the world.
    for (const std::shared_ptr<MapObserver>& view : viewsSnapshot())
        view->onWorldCleared();
    cleanTexts();
    g_lua.collectGarbage();
}

void Map::endStepsOnTiles()
{
    // A walking creature and the tile it walks across hold each other. For a creature the map
    // never knew nothing else ends the step once no walk update is left (the dispatcher has
    // dropped it), and the pair would outlive the tiles dropped here.
    std::vector<CreaturePtr> walkers;
    for (const MapFloor& floor : m_floors) {
        for (const auto& [key, block] : floor.tileBlocks) {
            for (const TilePtr& tile : *block) {
                if (tile && tile->hasWalkingCreatures()) {
                    const auto& onTile = tile->getWalkingCreatures();
                    walkers.insert(walkers.end(), onTile.begin(), onTile.end());
                }
            }
        }
    }
    for (const CreaturePtr& creature : walkers)
        creature->stopWalk();
}

void Map::cleanTexts()
{
    m_staticTextPositions.clear();
    closeWaitingTexts();
    g_textDispatcher.addEvent([this] {
        for (const AnimatedTextPtr& text : m_animatedTexts)
            text->cancelRemoval();
        m_animatedTextPlaces.clear();
        m_animatedTextsAt.clear();
        m_animatedTexts.clear();
        m_staticTextsAt.clear();
        for (const StaticTextPtr& text : m_staticTexts)
            text->releaseDrawing();
        // A crowd's texts let go at once: the heaps are trimmed a little later.
        if (!m_staticTexts.empty())
            stdext::noteHeapRelease();
        m_staticTexts.clear();
    });
}

// ---- views ----

void Map::addMapView(const std::shared_ptr<MapObserver>& view)
{
    if (view)
        m_mapViews.push_back(view);
}

void Map::removeMapView(const std::shared_ptr<MapObserver>& view)
{
    const auto it = std::find(m_mapViews.begin(), m_mapViews.end(), view);
    if (it != m_mapViews.end())
        m_mapViews.erase(it);
}

std::vector<MapObserver*>& Map::observers()
{
    // Made at its first use (start-up objects of other files register before g_map exists) and
    // never destroyed, so that the listeners stay reachable while the globals go at exit.
    static auto* const list = new std::vector<MapObserver*>();
    return *list;
}

void Map::addObserver(MapObserver* observer)
{
    std::vector<MapObserver*>& list = observers();
    if (observer && std::find(list.begin(), list.end(), observer) == list.end())
        list.push_back(observer);
}

void Map::removeObserver(MapObserver* observer) { std::erase(observers(), observer); }

void Map::notifyTileTextChange(const TilePtr& tile, bool add)
{
    for (size_t i = 0; i < observers().size(); ++i)
        observers()[i]->onTileTextChange(tile, add);
}

MinimapTile Map::recallTile(const Position& pos) const
{
    MinimapTile tile;
    for (MapObserver* observer : observers()) {
        if (observer->recallTile(pos, tile))
            return tile;
    }
    return MinimapTile{};
}

void Map::notifyTileUpdate(const Position& pos, const ThingPtr& thing, int operation)
{
    if (!pos.isValid())
        return;
    if (!m_mapViews.empty()) {
        for (const std::shared_ptr<MapObserver>& view : viewsSnapshot())
            view->onTileUpdate(pos, thing, operation);
    }
    for (size_t i = 0; i < observers().size(); ++i)
        observers()[i]->onTileUpdate(pos, thing, operation);
}

void Map::notifyCameraMove(const Point& offset)
{
    // The foreground map (texts) and the creature information follow the camera at once.
    g_drawPool.repaint(DrawPoolType::ForegroundMap);
    g_drawPool.repaint(DrawPoolType::CreatureInformation);
    for (const std::shared_ptr<MapObserver>& view : viewsSnapshot())
        view->onCameraMove(offset);
}

// ---- tiles ----

const TilePtr& Map::getTile(const Position& pos) const
{
    if (!hasFloor(pos))
        return kNullTile;
    const auto& blocks = m_floors[pos.z].tileBlocks;
    const auto it = blocks.find(blockKey(pos));
    return it == blocks.end() ? kNullTile : (*it->second)[slotOf(pos)];
}

const TilePtr& Map::getOrCreateTile(const Position& pos)
{
    if (!pos.isValid())
        return kNullTile;
    // A configuration that grew its top floor number after init.
    if (pos.z >= m_floors.size())
        m_floors.resize(size_t(pos.z) + 1);
    // The block is made before it is put in: a failed allocation leaves no empty entry behind,
    // which every walk over the blocks would take for a block.
    auto& blocks = m_floors[pos.z].tileBlocks;
    auto it = blocks.find(blockKey(pos));
    if (it == blocks.end()) {
        auto block = std::make_shared<TileBlock>();
        it = blocks.emplace(blockKey(pos), std::move(block)).first;
    }
    TilePtr& tile = (*it->second)[slotOf(pos)];
    if (!tile)
        tile = std::make_shared<Tile>(pos);
    return tile;
}

void Map::cleanTile(const Position& pos)
{
    if (!hasFloor(pos))
        return;
    auto& blocks = m_floors[pos.z].tileBlocks;
    if (const auto it = blocks.find(blockKey(pos)); it != blocks.end()) {
        const std::shared_ptr<TileBlock> block = it->second;
        if (const TilePtr tile = (*block)[slotOf(pos)]) {
            tile->clean();
            TilePtr& slot = (*block)[slotOf(pos)];
            if (slot == tile && tile->holdsNothing())
                slot.reset();
            notifyTileUpdate(pos, nullptr, 2);
            for (size_t i = 0; i < observers().size(); ++i)
                observers()[i]->onAmbientTileChange(pos);
        } else {
            for (size_t i = 0; i < observers().size(); ++i)
                observers()[i]->onTileForgotten(pos);
        }
    }
    // A description's skip runs clean every position of the area they cover: queuing text work
    // (or ambience work) for each one let a few bytes of skip markers queue hundreds of
    // kilobytes per message. Only a position a static text was posted to gets the text event.
    if (m_staticTextPositions.erase(pos) == 0)
        return;
    closeWaitingTexts();
    g_textDispatcher.addEvent([this, pos] {
        const auto at = m_staticTextsAt.find(pos);
        if (at == m_staticTextsAt.end())
            return;
        absl::InlinedVector<StaticText*, 4> plain;
        for (StaticText* text : at->second) {
            if (text->getMessageMode() == Lmr::MessageMode(0))
                plain.push_back(text);
        }
        for (const StaticText* text : plain)
            unlistStaticText(text);
    });
}

uint8_t Map::getMinimapColor(const Position& pos)
{
    if (const TilePtr& tile = getTile(pos)) {
        if (const uint8_t color = tile->getMinimapColor())
            return color;
    }
    return recallTile(pos).color;
}

// ---- things ----

void Map::addThing(const ThingPtr& thing, const Position& pos, int16_t stackPos)
{
    if (!thing || (thing->isItem() && thing->getId() == 0))
        return;
    if (thing->isMissile()) {
        // Only a position on the map has a floor to fly on.
        if (!hasFloor(pos))
            return;
        listMissile(thing, pos);
        thing->setPosition(pos, 0);
        thing->onAppear();
        return;
    }
    const TilePtr tile = getOrCreateTile(pos);
    if (!tile)
        return;
    if (thing->isEffect() && !m_floatingEffect && !tile->getGround())
        return;
    tile->addThing(thing, stackPos);
    notifyTileUpdate(pos, thing, 0);
    if (thing->isItem()) {
        for (size_t i = 0; i < observers().size(); ++i)
            observers()[i]->onAmbientTileChange(pos);
    }
}

bool Map::removeThing(const ThingPtr& thing)
{
    if (!thing)
        return false;
    if (thing->isMissile())
        return unlistMissile(thing.get(), false);
    const TilePtr tile = thing->getTile();
    if (!tile || !tile->removeThing(thing))
        return false;
    const Position pos = thing->getPosition();
    notifyTileUpdate(pos, thing, 1);
    if (thing->isItem()) {
        for (size_t i = 0; i < observers().size(); ++i)
            observers()[i]->onAmbientTileChange(pos);
    }
    return true;
}

bool Map::removeThingByPos(const Position& pos, int16_t stackPos)
{
    const TilePtr& tile = getTile(pos);
    if (!tile)
        return false;
    return removeThing(tile->getThing(stackPos));
}

ThingPtr Map::getThing(const Position& pos, int16_t stackPos)
{
    const TilePtr& tile = getTile(pos);
    return tile ? tile->getThing(stackPos) : nullptr;
}

void Map::colorizeThing(const ThingPtr& thing, const Color& color)
{
    if (!thing)
        return;
    if (thing->isItem()) {
        thing->setMarkedColor(color);
    } else if (thing->isCreature()) {
        // A creature off the map has no tile, and an empty tile no top thing.
        const TilePtr tile = thing->getTile();
        if (!tile)
            return;
        if (const ThingPtr top = tile->getTopThing())
            top->setMarkedColor(color);
    }
}

void Map::removeThingColor(const ThingPtr& thing) { colorizeThing(thing, Color(0, 0, 0, 0)); }

// ---- missiles ----

const std::list<ThingPtr>& Map::getFloorMissiles(uint8_t z) const
{
    return z < m_floors.size() ? m_floors[z].missiles : kNoMissiles;
}

void Map::listMissile(const ThingPtr& missile, const Position& pos)
{
    // Listed once: a missile added again moves (two entries drew it twice, and its removal
    // took only one of them off).
    unlistMissile(missile.get(), false);
    if (const auto at = m_missilesAt.find(pos); at != m_missilesAt.end() && at->second.size() >= kMaxMissilesPerTile)
        unlistMissile(at->second.front(), true);
    if (m_missilePlaces.size() >= kMaxMissiles) {
        // The oldest of the map stands first on its floor: the earliest of the floors' first.
        const Thing* oldest = nullptr;
        uint64_t arrival = UINT64_MAX;
        for (const MapFloor& floor : m_floors) {
            if (floor.missiles.empty())
                continue;
            const Thing* first = floor.missiles.front().get();
            if (const uint64_t a = m_missilePlaces.at(first).arrival; a < arrival) {
                arrival = a;
                oldest = first;
            }
        }
        unlistMissile(oldest, true);
    }
    auto& list = m_floors[pos.z].missiles;
    list.push_back(missile);
    m_missilesAt[pos].push_back(missile.get());
    m_missilePlaces[missile.get()] = {std::prev(list.end()), pos, m_missileArrivals++};
}

bool Map::unlistMissile(const Thing* missile, bool pushed)
{
    const auto place = m_missilePlaces.find(missile);
    if (place == m_missilePlaces.end())
        return false;
    const ListedMissile listed = place->second;
    m_missilePlaces.erase(place);
    dropFromIndex(m_missilesAt, listed.pos, missile);
    // The list's handle may be the last one: kept until the entry is gone.
    const ThingPtr held = std::move(*listed.entry);
    m_floors[listed.pos.z].missiles.erase(listed.entry);
    // Its removal holds it weakly but stays queued for the rest of the flight: cancelled, the
    // dispatcher lets it go (a far flight's lasts some 45 s).
    if (pushed)
        if (auto* flying = dynamic_cast<Missile*>(held.get()))
            flying->cancelRemoval();
    return true;
}

void Map::unlistMissiles()
{
    for (const auto& [missile, listed] : m_missilePlaces)
        if (auto* flying = dynamic_cast<Missile*>(listed.entry->get()))
            flying->cancelRemoval();
    m_missilePlaces.clear();
    m_missilesAt.clear();
    for (MapFloor& floor : m_floors)
        floor.missiles.clear();
}

// ---- creatures ----

namespace {

// Order entries allowed beyond twice the index before the stale ones are dropped.
constexpr size_t kKnownOrderSlack = 1024;

bool standsOnTile(const CreaturePtr& creature)
{
    const TilePtr& tile = creature->getTile();
    return tile && tile->getThingStackPos(creature) >= 0;
}

} // namespace

void Map::addCreature(const CreaturePtr& creature)
{
    if (!creature)
        return;
    const uint32_t id = creature->getId();
    auto [it, inserted] = m_knownCreatures.try_emplace(id);
    if (!inserted && it->second.creature == creature)
        return;
    it->second = KnownCreature{creature, m_nextKnownOrder++};
    m_knownOrder.emplace_back(id, it->second.order);
    if (m_knownCreatures.size() > kMaxKnownCreatures)
        forgetUnplacedCreatures();
    else if (m_knownOrder.size() > 2 * m_knownCreatures.size() + kKnownOrderSlack)
        compactKnownOrder();
}

void Map::forgetOldestCreatures(size_t target, std::vector<CreaturePtr>* forgotten)
{
    const CreaturePtr player = WorldSession::current().getLocalPlayer();
    for (size_t left = m_knownOrder.size(); left > 0 && m_knownCreatures.size() > target; --left) {
        const auto [id, order] = m_knownOrder.front();
        m_knownOrder.pop_front();
        const auto it = m_knownCreatures.find(id);
        if (it == m_knownCreatures.end() || it->second.order != order)
            continue;
        if (it->second.creature == player || (!forgotten && standsOnTile(it->second.creature))) {
            it->second.order = m_nextKnownOrder++;
            m_knownOrder.emplace_back(id, it->second.order);
            continue;
        }
        if (forgotten)
            forgotten->push_back(std::move(it->second.creature));
        m_knownCreatures.erase(it);
    }
}

void Map::forgetUnplacedCreatures()
{
    // Down to seven eighths of the limit, so that the walk below runs once per many new
    // creatures, not for each.
    const size_t target = kMaxKnownCreatures - kMaxKnownCreatures / 8;
    forgetOldestCreatures(target, nullptr);
    // The creatures on tiles alone are past the target: the aware range holds more than any
    // server shows a client (it can be widened to 255 x 255 tiles on every floor, each tile
    // holding a full stack of creatures), and the index must not grow with it. Down to the
    // target as well, or every new creature would walk the index again.
    if (m_knownCreatures.size() > target)
        forgetPlacedCreatures(target);
    compactKnownOrder();
}

void Map::forgetPlacedCreatures(size_t target)
{
    std::vector<CreaturePtr> forgotten;
    forgotten.reserve(m_knownCreatures.size() - std::min(target, m_knownCreatures.size()));
    forgetOldestCreatures(target, &forgotten);
    // Off their tiles once the index is whole again: "onRemoveThing" handlers may reach Lua,
    // which may know or forget creatures.
    for (const CreaturePtr& creature : forgotten) {
        const TilePtr tile = creature->getTile();
        if (!tile || !removeThing(creature) || !tile->holdsNothing())
            continue;
        const Position pos = tile->getPosition();
        if (!hasFloor(pos))
            continue;
        auto& blocks = m_floors[pos.z].tileBlocks;
        if (const auto block = blocks.find(blockKey(pos)); block != blocks.end()) {
            TilePtr& slot = (*block->second)[slotOf(pos)];
            if (slot == tile) {
                slot.reset();
                notifyTileUpdate(pos, nullptr, 2);
            }
        }
    }
}

void Map::compactKnownOrder()
{
    std::erase_if(m_knownOrder, [this](const std::pair<uint32_t, uint64_t>& entry) {
        const auto it = m_knownCreatures.find(entry.first);
        return it == m_knownCreatures.end() || it->second.order != entry.second;
    });
}

std::vector<CreaturePtr> Map::knownCreatureList() const
{
    std::vector<CreaturePtr> creatures;
    creatures.reserve(m_knownCreatures.size());
    for (const auto& [id, known] : m_knownCreatures)
        creatures.push_back(known.creature);
    return creatures;
}

void Map::stopCreatureWalks()
{
    for (const CreaturePtr& creature : knownCreatureList())
        creature->stopWalk();
}

CreaturePtr Map::getCreatureById(uint32_t id) const
{
    const auto it = m_knownCreatures.find(id);
    return it == m_knownCreatures.end() ? nullptr : it->second.creature;
}

void Map::removeCreatureById(uint32_t id)
{
    if (id != 0)
        m_knownCreatures.erase(id);
}

// ---- centre and aware range ----

void Map::setCentralPosition(const Position& pos)
{
    if (pos == m_centralPosition)
        return;
    const Position old = m_centralPosition;
    m_centralPosition = pos;
    removeUnawareThings();

    // A step (diagonal included) keeps the item ambience; anything else rescans it.
    bool step = false;
    if (old.isValid() && old.z == pos.z) {
        const double dx = double(int64_t(pos.x) - old.x), dy = double(int64_t(pos.y) - old.y);
        step = std::sqrt(dx * dx + dy * dy) <= 1.5;
    }
    if (!step)
        for (size_t i = 0; i < observers().size(); ++i)
            observers()[i]->onAmbienceRebuild();

    g_dispatcher.addEvent([this] { checkPlayerPosition(); });
    for (const std::shared_ptr<MapObserver>& view : viewsSnapshot())
        view->onCenterChange(pos);
}

void Map::checkPlayerPosition()
{
    const WorldSession& session = WorldSession::current();
    const CreaturePtr player = session.getLocalPlayer();
    if (!player)
        return;
    const auto expected = [&] {
        return session.getLocalPlayerStepsAhead() > 0 ? session.getLocalPlayerLastPrediction() : player->getPosition();
    };
    if (expected() == m_centralPosition)
        return;
    const TilePtr tile = player->getTile();
    if (tile && tile->getThingStackPos(player) >= 0)
        return;
    if (expected() == m_centralPosition)
        return;
    if (!player->isRemoved())
        player->onDisappear();
    player->setPosition(m_centralPosition, 0);
    player->onAppear();
    g_logger.debug("Forced player position update");
}

void Map::setAwareRange(const AwareRange& range)
{
    m_awareRange = range;
    removeUnawareThings();
}

void Map::resetAwareRange()
{
    const Size viewport = g_gameConfig.getMapViewPort();
    AwareRange range;
    range.left = uint8_t(viewport.width());
    range.top = uint8_t(viewport.height());
    range.right = uint8_t(viewport.width() + 1);
    range.bottom = uint8_t(viewport.height() + 1);
    setAwareRange(range);
}

namespace {

uint8_t firstAwareFloorOf(int z)
{
    if (z <= g_gameConfig.getMapSeaFloor())
        return 0;
    // Stops at the top floor: in 8 bits z - range would wrap and make every floor unaware.
    return uint8_t(std::max(0, z - int(g_gameConfig.getMapAwareUndergroundFloorRange())));
}

uint8_t lastAwareFloorOf(int z)
{
    if (z <= g_gameConfig.getMapSeaFloor())
        return g_gameConfig.getMapSeaFloor();
    return uint8_t(std::min(z + int(g_gameConfig.getMapAwareUndergroundFloorRange()), int(g_gameConfig.getMapMaxZ())));
}

} // namespace

uint8_t Map::getFirstAwareFloor() const { return firstAwareFloorOf(m_centralPosition.z); }

uint8_t Map::getLastAwareFloor() const { return lastAwareFloorOf(m_centralPosition.z); }

bool Map::isAwareOfPosition(const Position& pos, const AwareRange& range) const
{
    return isAwareOfPosition(pos, m_centralPosition, range, range == m_awareRange);
}

bool Map::isAwareOfPosition(const Position& pos, const Position& centre, const AwareRange& range, bool checkFloors)
{
    if (checkFloors && (pos.z < firstAwareFloorOf(centre.z) || pos.z > lastAwareFloorOf(centre.z)))
        return false;
    int64_t x = pos.x, y = pos.y;
    int z = pos.z;
    const int cz = centre.z;
    while (z != cz) {
        if (z > cz) {
            if (x >= 65535 || y >= 65535)
                break;
            ++x, ++y, --z;
        } else {
            if (x <= 0 || y <= 0)
                break;
            --x, --y, ++z;
        }
    }
    if (z != cz)
        return false;
    const int64_t cx = centre.x, cy = centre.y;
    return cx - range.left <= x && x <= cx + range.right && cy - range.top <= y && y <= cy + range.bottom;
}

void Map::removeUnawareThings()
{
    // Over a copy: "onRemoveThing" handlers may add or forget creatures.
    for (const CreaturePtr& creature : knownCreatureList()) {
        if (!isAwareOfPosition(creature->getPosition()))
            removeThing(creature);
    }

    // The centre and the range as they are now: the logic thread may move them while the text
    // thread runs this.
    for (auto it = m_staticTextPositions.begin(); it != m_staticTextPositions.end();) {
        if (isAwareOfPosition(*it, m_centralPosition, m_awareRange, true))
            ++it;
        else
            m_staticTextPositions.erase(it++);
    }
    closeWaitingTexts();
    g_textDispatcher.addEvent([this, centre = m_centralPosition, range = m_awareRange] {
        unlistStaticTextsIf([&](const StaticText& text) {
            return text.getMessageMode() == Lmr::MessageMode(0) &&
                   !isAwareOfPosition(text.getPosition(), centre, range, true);
        });
    });

    if (g_gameFeatures.getFeature(Lmr::FeatureKeepAllTiles))
        return;

    AwareRange range = m_awareRange;
    if (g_gameFeatures.getFeature(Lmr::FeatureWideTileCache)) {
        // Four times the range, held in a byte: 70 keeps 255 rather than wrapping to 24.
        const auto times4 = [](uint8_t v) { return uint8_t(std::min(int(v) * 4, 255)); };
        range = AwareRange{times4(range.left), times4(range.top), times4(range.right), times4(range.bottom)};
    }

    bool dropped = false;
    std::vector<uint32_t> keys;
    for (size_t z = 0; z < m_floors.size(); ++z) {
        keys.clear();
        for (const auto& [key, block] : m_floors[z].tileBlocks)
            keys.push_back(key);
        for (const uint32_t key : keys) {
            auto& blocks = m_floors[z].tileBlocks;
            auto it = blocks.find(key);
            if (it == blocks.end())
                continue;
            const std::shared_ptr<TileBlock> block = it->second;
            for (TilePtr& slot : *block) {
                if (!slot || isAwareOfPosition(slot->getPosition(), range))
                    continue;
                const TilePtr tile = std::move(slot);
                slot.reset();
                if (!tile->isEmpty())
                    tile->clean();
                else
                    tile->clearAttachedWidgets(true);
                dropped = true;
                notifyTileUpdate(tile->getPosition(), nullptr, 2);
            }
            it = m_floors[z].tileBlocks.find(key);
            if (it != m_floors[z].tileBlocks.end() &&
                std::all_of(it->second->begin(), it->second->end(), [](const TilePtr& t) { return !t; }))
                m_floors[z].tileBlocks.erase(it);
        }
    }
    if (dropped)
        for (size_t i = 0; i < observers().size(); ++i)
            observers()[i]->onAmbienceRebuild();
}

// ---- other state ----

void Map::setLight(const Light& light)
{
    m_light = light;
    for (const std::shared_ptr<MapObserver>& view : viewsSnapshot())
        view->onGlobalLightChange();
}

void Map::beginGhostMode(float opacity)
{
    // The painter belongs to the main thread.
    g_mainDispatcher.addEvent([opacity] {
        if (g_painter)
            g_painter->setOpacity(opacity);
    });
}

void Map::endGhostMode()
{
    g_mainDispatcher.addEvent([] {
        if (g_painter)
            g_painter->resetOpacity();
    });
}

// ---- texts ----

void Map::addStaticText(const StaticTextPtr& text, const Position& pos)
{
    if (!text || !g_appView.isDrawingTexts())
        return;
    m_staticTextPositions.insert(pos);
    waitForTextThread(m_waiting.statics, text, pos);
}

// ---- arrivals waiting for the text thread ----

template<typename TextPtr>
void Map::waitForTextThread(std::deque<WaitingText<TextPtr>>& waiting, const TextPtr& text, const Position& pos)
{
    // A dispatcher that queues nothing would never run the task, and every later arrival would
    // wait behind it for ever.
    if (g_textDispatcher.isStopped() || g_textDispatcher.getThreadContextCount() == 0)
        return;
    TextPtr dropped; // let go outside the lock: the last hold of a text may end with it
    bool post = false;
    {
        const std::lock_guard lock(m_waitingMutex);
        if (waiting.size() >= kMaxWaitingTexts) {
            dropped = std::move(waiting.front().text);
            waiting.pop_front();
        }
        waiting.push_back({text, pos, ++m_waiting.arrivals});
        post = !m_waiting.placingPosted;
        m_waiting.placingPosted = true;
    }
    if (post)
        g_textDispatcher.addEvent([this] { placeWaitingTexts(); });
}

void Map::closeWaitingTexts()
{
    const std::lock_guard lock(m_waitingMutex);
    if (!m_waiting.placingPosted)
        return;
    m_waiting.placingPosted = false;
    m_waiting.closings.push_back(m_waiting.arrivals);
}

void Map::placeWaitingTexts()
{
    std::vector<WaitingText<StaticTextPtr>> statics;
    std::vector<WaitingText<AnimatedTextPtr>> animated;
    {
        const std::lock_guard lock(m_waitingMutex);
        // Text tasks run in the order they were posted: the first closing is this task's.
        uint64_t last = m_waiting.arrivals;
        if (!m_waiting.closings.empty()) {
            last = m_waiting.closings.front();
            m_waiting.closings.pop_front();
        } else {
            m_waiting.placingPosted = false;
        }
        const auto take = [last](auto& from, auto& to) {
            while (!from.empty() && from.front().number <= last) {
                to.push_back(std::move(from.front()));
                from.pop_front();
            }
        };
        take(m_waiting.statics, statics);
        take(m_waiting.animated, animated);
    }
    // What waits is dropped at the exit: nothing draws it any more.
    if (g_textDispatcher.isShuttingDown())
        return;
    for (const auto& arrival : statics)
        placeStaticText(arrival.text, arrival.pos);
    for (const auto& arrival : animated)
        placeAnimatedText(arrival.text, arrival.pos);
}

size_t Map::getWaitingAnimatedTextCount() const
{
    const std::lock_guard lock(m_waitingMutex);
    return m_waiting.animated.size();
}

size_t Map::getWaitingStaticTextCount() const
{
    const std::lock_guard lock(m_waitingMutex);
    return m_waiting.statics.size();
}

void Map::placeStaticText(const StaticTextPtr& text, const Position& pos)
{
    if (const auto at = m_staticTextsAt.find(pos); at != m_staticTextsAt.end()) {
        const std::string message = text->getLastMessage();
        const std::string name = text->getName();
        const Lmr::MessageMode mode = text->getMessageMode();
        for (StaticText* other : at->second) {
            ++m_staticTextVisits;
            if (other->addMessage(name, mode, message))
                return;
        }
    }
    // Listed once: a text given again for another position moves there (two entries of one
    // text drew it twice, and its expiry took only one of them off the list).
    unlistStaticText(text.get());
    text->setPosition(pos);
    auto& here = m_staticTextsAt[pos];
    if (here.size() >= kMaxStaticTextsPerTile)
        unlistStaticText(here.front());
    if (m_staticTexts.size() >= kMaxStaticTexts)
        unlistStaticText(m_staticTexts.front().get());
    // Looked up again: a position emptied above is erased from the index.
    m_staticTextsAt[pos].push_back(text.get());
    m_staticTexts.push_back(text);
}

bool Map::unlistStaticText(const StaticText* text)
{
    // The index first: a text that is not listed (one that gave its message to another, the
    // most common expiry) is known not to be at once, without a walk of the list.
    const auto at = m_staticTextsAt.find(text->getPosition());
    if (at == m_staticTextsAt.end())
        return false;
    auto& here = at->second;
    const auto entry = std::find(here.begin(), here.end(), text);
    if (entry == here.end())
        return false;
    here.erase(entry);
    if (here.empty())
        m_staticTextsAt.erase(at);
    const auto it = std::find_if(m_staticTexts.begin(), m_staticTexts.end(),
                                 [text](const StaticTextPtr& listed) { return listed.get() == text; });
    // Last: the list's handle may be the text's last one.
    if (it != m_staticTexts.end()) {
        (*it)->releaseDrawing();
        m_staticTexts.erase(it);
    }
    return true;
}

template<typename Pred>
void Map::unlistStaticTextsIf(Pred&& pred)
{
    std::erase_if(m_staticTexts, [&](const StaticTextPtr& text) {
        if (!pred(*text))
            return false;
        text->releaseDrawing();
        const auto at = m_staticTextsAt.find(text->getPosition());
        if (at != m_staticTextsAt.end()) {
            auto& here = at->second;
            here.erase(std::remove(here.begin(), here.end(), text.get()), here.end());
            if (at->second.empty())
                m_staticTextsAt.erase(at);
        }
        return true;
    });
}

bool Map::removeStaticText(const StaticTextPtr& text) { return text && unlistStaticText(text.get()); }

// ---- animated texts ----

void Map::addAnimatedText(const AnimatedTextPtr& text, const Position& pos)
{
    if (!text || !g_appView.isDrawingTexts())
        return;
    waitForTextThread(m_waiting.animated, text, pos);
}

void Map::placeAnimatedText(const AnimatedTextPtr& text, const Position& pos)
{
    // Listed once: a text given again moves (as a static text does).
    unlistAnimatedText(text.get());
    AnimatedText* previous = nullptr;
    if (const auto at = m_animatedTextsAt.find(pos); at != m_animatedTextsAt.end()) {
        for (AnimatedText* other : at->second) {
            ++m_animatedTextVisits;
            previous = other;
            if (other->merge(text)) {
                // Not listed, so neither started nor given a removal: a burst of numbers merges
                // into one text, and each of them held for a lifetime cost as much as its text.
                text->setPosition(pos);
                return;
            }
        }
    }
    // Stacked below a young text at the position, never more than 12 px down; alone at its
    // position a text keeps the offset it was given.
    if (previous) {
        const float age = float(previous->getAge());
        const float d = float(AnimatedText::duration());
        const Point above = previous->getOffset();
        const int step = d * 0.25f > age ? int(12.0f - age * 48.0f / d) : 0;
        text->setOffset(Point(above.x, std::min(12, above.y + step)));
    }
    if (const auto at = m_animatedTextsAt.find(pos);
        at != m_animatedTextsAt.end() && at->second.size() >= kMaxAnimatedTextsPerTile)
        unlistAnimatedText(at->second.front());
    if (m_animatedTexts.size() >= kMaxAnimatedTexts)
        unlistAnimatedText(m_animatedTexts.front().get());
    m_animatedTextsAt[pos].push_back(text.get());
    m_animatedTexts.push_back(text);
    m_animatedTextPlaces[text.get()] = {std::prev(m_animatedTexts.end()), pos};
    text->setPosition(pos);
    text->onAppear();
}

bool Map::unlistAnimatedText(const AnimatedText* text)
{
    const auto place = m_animatedTextPlaces.find(text);
    if (place == m_animatedTextPlaces.end())
        return false;
    const ListedAnimatedText listed = place->second;
    m_animatedTextPlaces.erase(place);
    dropFromIndex(m_animatedTextsAt, listed.pos, text);
    // Its removal holds it too: gone with it, a text pushed out is let go now.
    (*listed.entry)->cancelRemoval();
    // Last: the list's handle may be the text's last one.
    m_animatedTexts.erase(listed.entry);
    return true;
}

bool Map::removeAnimatedText(const AnimatedTextPtr& text) { return text && unlistAnimatedText(text.get()); }

// ---- attached widgets ----

void Map::addAttachedWidgetToObject(const UIWidgetPtr& widget, const std::shared_ptr<AttachableObject>& object)
{
    if (widget)
        m_attachedWidgets.try_emplace(widget, object);
}

bool Map::isWidgetAttached(const UIWidgetPtr& widget) const { return widget && m_attachedWidgets.contains(widget); }

bool Map::removeAttachedWidgetFromObject(const UIWidgetPtr& widget)
{
    if (!widget)
        return false;
    const auto it = m_attachedWidgets.find(widget);
    if (it == m_attachedWidgets.end())
        return false;
    // Forgotten first: the destruction runs handlers that may reach this registry again.
    const UIWidgetPtr keep = widget;
    m_attachedWidgets.erase(it);
    if (!keep->isDestroyed())
        keep->destroy();
    return true;
}

void Map::destroyAttachedWidgets()
{
    if (m_attachedWidgets.empty())
        return;
    // Over a copy: each destruction tells the widget's owner, which detaches it (and its
    // handlers may attach or destroy others).
    std::vector<UIWidgetPtr> widgets;
    widgets.reserve(m_attachedWidgets.size());
    for (const auto& [widget, owner] : m_attachedWidgets)
        widgets.push_back(widget);
    for (const UIWidgetPtr& widget : widgets) {
        if (!widget->isDestroyed())
            widget->destroy();
    }
    // What no owner took off (a creature's information widget, an owner already gone).
    absl::erase_if(m_attachedWidgets, [](const auto& entry) { return entry.first->isDestroyed(); });
}
