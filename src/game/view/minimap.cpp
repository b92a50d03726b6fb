#include "game/view/minimap.h"

#include <cmath>
#include <thread>

#include "game/state/gameconfig.h"
#include "game/things/tile.h"

Minimap g_minimap;

namespace {

// Released on every path out of a locked section.
class MinimapLockGuard
{
public:
    explicit MinimapLockGuard(std::atomic<bool>& flag) : m_flag(flag)
    {
        for (int spins = 0; m_flag.exchange(true, std::memory_order_acquire); ++spins) {
            while (m_flag.load(std::memory_order_relaxed)) {
                if (++spins > 64)
                    std::this_thread::yield();
            }
        }
    }
    ~MinimapLockGuard() { m_flag.store(false, std::memory_order_release); }
    MinimapLockGuard(const MinimapLockGuard&) = delete;
    MinimapLockGuard& operator=(const MinimapLockGuard&) = delete;

private:
    std::atomic<bool>& m_flag;
};

const MinimapTile kDefaultTile{};

} // namespace

void MinimapBlock::updateTile(int x, int y, const MinimapTile& tile)
{
    MinimapTile& stored = m_tiles[index(x, y)];
    if (stored.color != tile.color)
        m_mustUpdate = true;
    stored = tile;
}

void Minimap::init()
{
    MinimapLockGuard guard(m_lock);
    m_floors.assign(size_t(g_gameConfig.getMapMaxZ()) + 1, Floor());
}

void Minimap::terminate()
{
    MinimapLockGuard guard(m_lock);
    m_floors.clear();
}

void Minimap::clean()
{
    MinimapLockGuard guard(m_lock);
    for (Floor& floor : m_floors)
        floor.clear();
}

MinimapBlockPtr Minimap::getBlock(const Position& pos)
{
    MinimapLockGuard guard(m_lock);
    if (!isStorable(pos))
        return nullptr;
    MinimapBlockPtr& block = m_floors[pos.z][blockIndex(pos)];
    if (!block)
        block = std::make_shared<MinimapBlock>();
    return block;
}

bool Minimap::hasBlock(const Position& pos) const
{
    return isStorable(pos) && m_floors[pos.z].contains(blockIndex(pos));
}

MinimapTile Minimap::describe(const TilePtr& tile)
{
    if (!tile)
        return MinimapTile{MinimapFlagUnpathable | MinimapFlagUnwalkable, 255, 10};
    MinimapTile out;
    out.flags = MinimapFlagSeen;
    if (!tile->isWalkable(true))
        out.flags |= MinimapFlagUnwalkable;
    if (!tile->isPathable())
        out.flags |= MinimapFlagUnpathable;
    out.color = tile->getMinimapColor();
    const float speed = std::ceil(float(tile->getGroundSpeed()) / 10.0f);
    out.speed = speed > 255.0f ? 255 : uint8_t(speed);
    return out;
}

void Minimap::updateTile(const Position& pos, const TilePtr& tile)
{
    const MinimapTile value = describe(tile);
    // The block's tile is written under the lock too: a worker copying it must not see it torn.
    MinimapLockGuard guard(m_lock);
    if (!isStorable(pos))
        return;
    MinimapBlockPtr& block = m_floors[pos.z][blockIndex(pos)];
    if (!block)
        block = std::make_shared<MinimapBlock>();
    block->updateTile(pos.x, pos.y, value);
    block->setSeen(true);
}

std::pair<MinimapBlockPtr, MinimapTile> Minimap::getTile(const Position& pos)
{
    MinimapLockGuard guard(m_lock);
    if (!isStorable(pos))
        return {nullptr, kDefaultTile};
    const Floor& floor = m_floors[pos.z];
    const auto it = floor.find(blockIndex(pos));
    if (it == floor.end())
        return {nullptr, kDefaultTile};
    return {it->second, it->second->getTile(pos.x, pos.y)};
}

const MinimapTile& Minimap::getTileRef(const Position& pos)
{
    MinimapLockGuard guard(m_lock);
    if (!isStorable(pos))
        return kDefaultTile;
    const Floor& floor = m_floors[pos.z];
    const auto it = floor.find(blockIndex(pos));
    return it == floor.end() ? kDefaultTile : it->second->getTile(pos.x, pos.y);
}

void MinimapBlock::update() {}

void Minimap::draw(const Rect&, const Position&, float, const Color&) {}

Rect Minimap::calcMapRect(const Rect&, const Position&, float) { return {}; }

Point Minimap::getTilePoint(const Position&, const Rect&, const Position&, float) { return {-1, -1}; }

Position Minimap::getTilePosition(const Point&, const Rect&, const Position&, float) { return {}; }

Rect Minimap::getTileRect(const Position&, const Rect&, const Position&, float) { return {}; }

bool Minimap::loadImage(const std::string&, const Position&, float) { return false; }

void Minimap::saveImage(const std::string&, const Rect&) {}

bool Minimap::loadLumm(const std::string&) { return false; }

bool Minimap::saveLumm(const std::string&) { return false; }

std::string Minimap::serializeLumm() { return {}; }
