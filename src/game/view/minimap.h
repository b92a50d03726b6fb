#pragma once

// The minimap's tile store: for every tile the player has had in view, whether it was seen,
// walkable and pathable, its minimap colour and its ground speed, in blocks of 64 x 64 tiles
// per floor. Logic thread, except getTile, which worker threads (the asynchronous path search)
// call: every access to the floor maps and every tile write goes under the one-byte spin lock.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "game/declarations.h"
#include "game/map/position.h"

enum MinimapTileFlag : uint8_t
{
    MinimapFlagSeen = 1,
    MinimapFlagUnpathable = 2,
    MinimapFlagUnwalkable = 4,
};

struct MinimapTile
{
    uint8_t flags = 0;
    uint8_t color = 255;
    uint8_t speed = 10;

    bool operator==(const MinimapTile&) const = default;
};

class MinimapBlock
{
public:
    static constexpr int kSize = 64;

    // Stores the tile at column x mod 64, row y mod 64; a changed colour makes the picture stale.
    void updateTile(int x, int y, const MinimapTile& tile);
    const MinimapTile& getTile(int x, int y) const { return m_tiles[index(x, y)]; }
    MinimapTile& getTileRef(int x, int y) { return m_tiles[index(x, y)]; }
    bool mustUpdate() const { return m_mustUpdate; }
    bool isSeen() const { return m_seen; }
    void setSeen(bool seen) { m_seen = seen; }

private:
    static size_t index(int x, int y) { return size_t(y % kSize) * kSize + size_t(x % kSize); }

    std::array<MinimapTile, kSize * kSize> m_tiles{};
    bool m_mustUpdate = true;
    bool m_seen = false;
};

using MinimapBlockPtr = std::shared_ptr<MinimapBlock>;

class Minimap
{
public:
    void init();
    // Drops the blocks and the floor maps.
    void terminate();
    // Drops every block of every floor.
    void clean();
    size_t getFloorCount() const { return m_floors.size(); }

    // The block that holds the position, created empty when missing. The floor must exist.
    MinimapBlockPtr getBlock(const Position& pos);
    // Whether the position's floor map has its block; no lock (logic thread).
    bool hasBlock(const Position& pos) const;
    // Records what the game now knows of the position's tile; no tile means nothing can stand
    // there (flags 6).
    void updateTile(const Position& pos, const TilePtr& tile);
    // A copy of the stored tile and the block that holds it, or no block and the default tile.
    // Any thread.
    std::pair<MinimapBlockPtr, MinimapTile> getTile(const Position& pos);
    // The stored tile, or the default one; never creates a block. Logic thread only: the
    // reference outlives the lock.
    const MinimapTile& getTileRef(const Position& pos);

    // What updateTile stores for a tile (or for none).
    static MinimapTile describe(const TilePtr& tile);

private:
    using Floor = absl::flat_hash_map<uint32_t, MinimapBlockPtr>;

    static uint32_t blockIndex(const Position& pos) { return uint32_t(pos.y / MinimapBlock::kSize) * 1024u + uint32_t(pos.x / MinimapBlock::kSize); }
    // Positions whose block index and in-block offsets are defined.
    bool isStorable(const Position& pos) const
    {
        return pos.x >= 0 && pos.y >= 0 && pos.x < 65535 && pos.y < 65535 && pos.z < m_floors.size();
    }

    std::vector<Floor> m_floors;
    alignas(64) std::atomic<bool> m_lock{false};
};

extern Minimap g_minimap;
