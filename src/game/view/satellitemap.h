#pragma once

// Pre-rendered pictures of the world, read from one directory of chunk files named
// "<kind>-<level>-<x>-<y>-<floor>-....bmp.lzma". Each holds a 512 x 512 picture of a square of
// level x 16 tiles whose top-left tile is (x x 32, y x 32): "satellite" chunks are drawn for
// every floor from 7 down to the viewed one, "minimap" chunks flat for the viewed floor only.
// A chunk file is 32 bytes of header, then a legacy .lzma stream of a BMP picture.
//
// Indexing runs on the logic-and-draw thread (from Lua); drawing runs in the task that fills
// the user-interface pool while that thread waits, so there is no lock. A chunk is read and
// decoded the first time it is drawn, at most kLoadsPerFill of them per fill (the pool is asked
// to repaint while a visible one is still missing); one that fails is not tried again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "game/values/position.h"
#include "graphics/declarations.h"
#include "graphics/image.h"
#include "util/color.h"
#include "util/geometry.h"

struct SatelliteChunkKey
{
    int32_t level = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t floor = 0;

    bool operator==(const SatelliteChunkKey&) const = default;
    template<typename H>
    friend H AbslHashValue(H h, const SatelliteChunkKey& k)
    {
        return H::combine(std::move(h), k.level, k.x, k.y, k.floor);
    }
};

struct SatelliteChunkFile
{
    SatelliteChunkKey key;
    std::string path;
    bool satellite = true; // otherwise a "minimap" chunk
};

struct SatelliteChunk
{
    std::string path;
    TexturePtr texture;
    bool failed = false;
};

class SatelliteMap
{
public:
    // Chunks read and decoded in one fill of the user-interface pool.
    static constexpr int kLoadsPerFill = 4;
    static constexpr int kChunkPixels = 512;

    // ---- Lua, logic-and-draw thread ----
    // Forgets everything, then indexes floors 0 to 15 of the directory; the chunks indexed.
    int loadDirectory(const std::string& directory);
    // Indexes the chunks of floors lo..hi (the directory's listing is made once and reused
    // while the directory stays the same; another directory starts over); the chunks newly
    // indexed.
    int loadFloors(const std::string& directory, int firstFloor, int lastFloor);
    void clear();
    bool hasChunksForFloor(int floor) const;
    // Some floor from `floor` up to 7 has satellite chunks (false above 7).
    bool hasChunksForView(int floor) const;
    bool hasMinimapChunksForFloor(int floor) const;

    // ---- drawing, the task that fills the user-interface pool ----
    // The background (sea colour on the sea floor, else black, alpha of `color`), then the
    // satellite chunks of floors 7 down to the centre's floor, the floors above the viewed one
    // at `floorSeparatorOpacity` (none at 0). Clipped to rect within the clip in force.
    void draw(const Rect& rect, const Position& center, float scale, const Color& color, float floorSeparatorOpacity);
    // The same for the minimap chunks of the centre's floor only.
    void drawMinimapChunks(const Rect& rect, const Position& center, float scale, const Color& color);

    // ---- building blocks, public for tests, fuzzing and benchmarks ----
    // 16 at two or more pixels per tile, 32 at one or more, else 64.
    static int chooseLevel(float scale);
    // Kind, key and validity of a chunk file name; false for names that do not follow the
    // pattern or name another kind, level or floor.
    static bool parseChunkName(std::string_view name, SatelliteChunkFile& out);
    // The decompressed contents of a chunk file; empty on any failure (logged but for a file of
    // 45 bytes or fewer).
    static std::vector<uint8_t> decompressChunk(std::string_view fileBytes);
    // A 24- or 32-bit BMP (uncompressed or bit fields) as an RGBA image; null when refused.
    static ImagePtr decodeBmp(const uint8_t* bytes, size_t length);
    // Read, decompress, decode and check the size; null (logged) on failure.
    static TexturePtr loadChunkTexture(const std::string& path);

    const std::vector<SatelliteChunkFile>& getScannedFiles() const { return m_scannedFiles; }
    // The chunk of that kind and key; null when not indexed.
    const SatelliteChunk* findChunk(const SatelliteChunkKey& key, bool satellite) const;

private:
    using ChunkMap = absl::flat_hash_map<SatelliteChunkKey, SatelliteChunk>;
    using ChunkIndex = absl::flat_hash_map<int, std::vector<SatelliteChunkKey>>;

    void scanDirectory(const std::string& directory);
    // Queues the chunks of one floor and level that overlap rect; loads missing ones within
    // the fill's budget.
    void drawLevel(ChunkMap& chunks, const std::vector<SatelliteChunkKey>& keys, const Rect& rect,
                   const Position& center, float scale, int level, bool satellite);
    // Clips to rect within the clip in force and draws the background; false when nothing
    // is to be drawn (the clip is then unchanged).
    bool beginDraw(const Rect& rect, const Position& center, const Color& color, Rect& savedClip);
    // Restores the clip; asks for another fill while a visible chunk waits for its load.
    void endDraw(const Rect& savedClip);

    ChunkMap m_satelliteChunks;
    ChunkIndex m_satelliteIndex;
    ChunkMap m_minimapChunks;
    ChunkIndex m_minimapIndex;
    std::vector<SatelliteChunkFile> m_scannedFiles;
    std::string m_scannedDirectory;
    // Loads left in the fill counted m_budgetFill, whether a visible chunk was left for a
    // later fill, and whether that fill already asked for the next.
    int m_loadsLeft = kLoadsPerFill;
    uint64_t m_budgetFill = 0;
    bool m_pendingChunks = false;
    bool m_repaintAsked = false;
};

extern SatelliteMap g_satelliteMap;
