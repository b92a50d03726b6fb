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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "game/declarations.h"
#include "game/map/mapobserver.h"
#include "game/map/minimaptile.h"
#include "game/values/position.h"
#include "graphics/declarations.h"
#include "graphics/image.h"
#include "util/color.h"
#include "util/geometry.h"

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
    // Marks the picture stale (after tiles were written through getTileRef or replaced whole).
    void setMustUpdate() { m_mustUpdate = true; }

    // Rebuilds the picture when a colour changed since the last build: one pixel per tile,
    // colour 255 opaque black, 1 to 215 the cube colour, the rest transparent. A block with no
    // coloured tile gets no texture. Drawing thread.
    void update();
    const TexturePtr& getTexture() const { return m_texture; }
    const ImagePtr& getImage() const { return m_image; }

    // The 12,288 bytes of the tile array (flags, colour, speed per tile, row by row).
    static constexpr size_t kTileBytes = size_t(kSize) * kSize * sizeof(MinimapTile);
    const uint8_t* tileBytes() const { return reinterpret_cast<const uint8_t*>(m_tiles.data()); }
    uint8_t* tileBytes() { return reinterpret_cast<uint8_t*>(m_tiles.data()); }

private:
    static size_t index(int x, int y) { return size_t(y % kSize) * kSize + size_t(x % kSize); }

    std::array<MinimapTile, kSize * kSize> m_tiles{};
    TexturePtr m_texture;
    ImagePtr m_image;
    bool m_mustUpdate = true;
    bool m_seen = false;
};

using MinimapBlockPtr = std::shared_ptr<MinimapBlock>;

// Listens to the map from init to terminate: the items that come and go are remembered, and
// the map recalls the tiles it no longer holds from here.
class Minimap : private MapObserver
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

    // Drawing into the current pool (the task that fills the user-interface pool): the
    // background in `color` over `rect`, then the known blocks of the centre's floor around
    // `center` at `scale` screen pixels per tile, all clipped to `rect` within the clip already
    // in force. A scale of 1/64 or less, or an invalid centre, leaves only the background.
    void draw(const Rect& rect, const Position& center, float scale, const Color& color);
    // Screen and map conversions of a minimap shown in `rect` around `center` at `scale`.
    // The centre of the tile's square on screen; (-1, -1) for an empty rect or another floor.
    Point getTilePoint(const Position& pos, const Rect& rect, const Position& center, float scale);
    // The tile under a screen point; the invalid position for an empty rect.
    Position getTilePosition(const Point& point, const Rect& rect, const Position& center, float scale);
    // The square of one sprite size at that scale around the tile point; the empty rectangle
    // for an empty rect or another floor.
    Rect getTileRect(const Position& pos, const Rect& rect, const Position& center, float scale);
    // The map tiles a screen rectangle shows around the centre (width truncated, height
    // rounded up).
    static Rect calcMapRect(const Rect& rect, const Position& center, float scale);

    // Colours the tiles not seen yet from a picture whose top-left pixel lands on `topLeft`;
    // the channels are multiplied by `colorFactor` (0.01 or less acts as 1). Transparent
    // pixels and those of the key colour #3300cc are skipped, as are pixels off the map.
    // False (logged) when the picture cannot be loaded or the position is invalid.
    bool loadImage(const std::string& fileName, const Position& topLeft, float colorFactor);
    // Kept for scripts; writes nothing.
    void saveImage(const std::string& fileName, const Rect& mapRect);
    // Adds the blocks of a LUMM file (any search path). False (logged) for a file that cannot
    // be opened or has a wrong signature or version; a bad record ends the load with true,
    // the blocks before it kept.
    bool loadLumm(const std::string& fileName);
    // Writes the seen blocks as a LUMM file in the write directory, built whole in memory and
    // put in place in one step: a failed save leaves the old file as it was.
    bool saveLumm(const std::string& fileName);
    // The bytes saveLumm writes.
    std::string serializeLumm();
    // loadLumm on a file already in memory.
    bool loadLummBytes(std::string_view bytes);

private:
    void onTileUpdate(const Position& pos, const ThingPtr& thing, int operation) override;
    void onTileForgotten(const Position& pos) override;
    bool recallTile(const Position& pos, MinimapTile& out) override;

    // The position's block when there is one; never creates one.
    MinimapBlockPtr findBlock(const Position& pos);

    using Floor = absl::flat_hash_map<uint32_t, MinimapBlockPtr>;

    static uint32_t blockIndex(const Position& pos)
    {
        return uint32_t(pos.y / MinimapBlock::kSize) * 1024u + uint32_t(pos.x / MinimapBlock::kSize);
    }
    // Positions whose block index and in-block offsets are defined.
    bool isStorable(const Position& pos) const
    {
        return pos.x >= 0 && pos.y >= 0 && pos.x < 65535 && pos.y < 65535 && pos.z < m_floors.size();
    }

    std::vector<Floor> m_floors;
    alignas(64) std::atomic<bool> m_lock{false};
};

extern Minimap g_minimap;
