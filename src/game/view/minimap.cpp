/*
 * Keeps a small record of flags, colour and speed for map tiles, grouped into square blocks that
 * are stored per floor and created on demand. Map notifications, an imported picture or a saved
 * binary file fill the blocks. Drawing turns a block's colours into a texture when the block next
 * comes into view after a change. The same rectangle calculation links screen points and map
 * positions, so drawing and hit testing agree. Floors must be sized by init before anything can be
 * stored, and a spin lock guards the block lookups and writes that other threads may meet.
 */
#include "game/view/minimap.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <limits>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <zlib.h>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "game/map/map.h"
#include "game/values/gameconfig.h"
#include "game/things/tile.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "util/numeric.h"

Minimap g_minimap;

namespace {

// Released on every path out of a locked section.
class MinimapLockGuard
{
public:
    // The outer exchange takes the lock; the inner loop only reads, so waiting threads do not keep
    // writing to the same cache line. After 64 spins the thread yields. The lock is not recursive:
    // a method that takes it while its caller already holds it would spin forever.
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

// Has static lifetime because getTileRef hands out a reference to it when a position has no block.
const MinimapTile kDefaultTile{};

// Float to int by truncation, with NaN as 0 and the rest held inside the int range (scales
// come from scripts); the parameter types pin which conversion a call site gets.
int minimapTrunc(double v) { return stdext::saturating_int(v); }
int minimapClamp(int64_t v) { return stdext::saturating_int(v); }

// The colour cube index of one pixel whose channels are multiplied by factor: each channel
// as a 0..1 float times 255, truncated, reduced to its low byte and divided by 51.
uint8_t cubeIndex(uint8_t r, uint8_t g, uint8_t b, float factor)
{
    const auto step = [factor](uint8_t v) {
        const float scaled = float(v) / 255.0f * factor * 255.0f;
        // The range test comes first because converting an out-of-range float or NaN to int is
        // undefined; such values count as 0. Values over 255 wrap instead of saturating: 200 with
        // factor 2 gives about 400, whose low byte is about 144, so step 2.
        const int whole = scaled > -2147483648.0f && scaled < 2147483648.0f ? int(scaled) : 0;
        return (whole & 0xff) / 51;
    };
    // Steps run from 0 to 5, so the index runs from 0 to 215. The colour (51, 0, 204) at factor 1
    // has steps 1, 0 and 4, giving 36 + 0 + 4 = 40. MinimapBlock::update reverses this.
    return uint8_t(step(r) * 36 + step(g) * 6 + step(b));
}

// The drawing clip: rect inside the clip already in force (none when that is empty).
Rect minimapClip(const Rect& rect)
{
    const Rect current = g_drawPool.getClipRect();
    return current.isValid() ? rect.intersection(current) : rect;
}

constexpr char kLummSignature[4] = {'L', 'U', 'M', 'M'};
constexpr uint16_t kLummVersion = 1;
// zlib's bound for one block's 12,288 bytes: a longer stored length cannot be a block.
constexpr uint16_t kMaxCompressedBlock = 12304;

// Little-endian reads from a file held in memory; running off the end throws.
class LummReader
{
public:
    // Holds a view only, so the bytes must outlive the reader and every view it returns.
    explicit LummReader(std::string_view bytes) : m_bytes(bytes) {}
    uint8_t u8() { return uint8_t(take(1)[0]); }
    uint16_t u16()
    {
        const char* p = take(2);
        // The casts to uint8_t stop bytes of 0x80 and above from being sign-extended into the high
        // bits. Bytes 0x34, 0x12 read as 0x1234.
        return uint16_t(uint8_t(p[0]) | (uint8_t(p[1]) << 8));
    }
    uint32_t u32()
    {
        const char* p = take(4);
        return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
               uint32_t(uint8_t(p[3])) << 24;
    }
    std::string_view bytes(size_t n) { return {take(n), n}; }
    // What is left, up to n bytes.
    std::string_view upTo(size_t n)
    {
        // A short tail gives a short view, not an exception, so the caller must compare the size
        // with what it asked for.
        const std::string_view out = m_bytes.substr(m_pos, n);
        m_pos += out.size();
        return out;
    }
    void seek(size_t pos)
    {
        if (pos > m_bytes.size())
            throw std::runtime_error("seek past the end of the file");
        m_pos = pos;
    }

private:
    const char* take(size_t n)
    {
        // The subtraction cannot wrap, because seek, upTo and take all keep m_pos at or below the
        // size. Comparing m_pos + n with the size instead could overflow for a large n.
        if (m_bytes.size() - m_pos < n)
            throw std::runtime_error("unexpected end of file");
        const char* p = m_bytes.data() + m_pos;
        m_pos += n;
        return p;
    }

    std::string_view m_bytes;
    size_t m_pos = 0;
};

void lummPutU16(std::string& out, uint16_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}

void lummPutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

} // namespace

// Only a colour change makes the texture stale, since flags and speed are not drawn. Code that
// writes tiles by another way, as both loaders do, has to call setMustUpdate itself.
void MinimapBlock::updateTile(int x, int y, const MinimapTile& tile)
{
    MinimapTile& stored = m_tiles[index(x, y)];
    if (stored.color != tile.color)
        m_mustUpdate = true;
    stored = tile;
}

void Minimap::init()
{
    {
        MinimapLockGuard guard(m_lock);
        // One floor for each z from 0 to the maximum, so a maximum of 15 gives 16. Calling init
        // again drops all blocks. The inner scope ends the lock before the observer is registered,
        // so a callback at that point would not spin on it.
        m_floors.assign(size_t(g_gameConfig.getMapMaxZ()) + 1, Floor());
    }
    Map::addObserver(this);
}

// As clean: the floor maps stay, so a late tile update, search or file after the client's
// termination still finds them. The map stops telling the minimap (init listens again), so the
// map's own teardown never reaches a minimap destroyed before it.
void Minimap::terminate()
{
    Map::removeObserver(this);
    clean();
}

void Minimap::onTileUpdate(const Position& pos, const ThingPtr& thing, int /*operation*/)
{
    // Things that are not items, and null things, leave the summary as it is. The tile is
    // summarised afresh from the map, whatever the operation was.
    if (thing && thing->isItem())
        updateTile(pos, g_map.getTile(pos));
}

// Passing no tile stores the record that describe gives for null, which replaces what was known
// there. The block is still created if needed and marked as seen.
void Minimap::onTileForgotten(const Position& pos) { updateTile(pos, nullptr); }

// A position of no block is left to the next listener (the blank tile when there is none).
bool Minimap::recallTile(const Position& pos, MinimapTile& out)
{
    // Success depends on the block, not the tile: a tile never updated inside an existing block
    // also returns true, with whatever the block holds for it.
    const auto [block, tile] = getTile(pos);
    if (!block)
        return false;
    out = tile;
    return true;
}

void Minimap::clean()
{
    MinimapLockGuard guard(m_lock);
    for (Floor& floor : m_floors)
        floor.clear();
}

// Creates the block when it is missing, unlike findBlock and getTile, which leave the floor
// unchanged. Null comes back only for a position that cannot be stored. The caller shares
// ownership, so a block it holds survives clean but is then no longer part of the minimap.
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
    // The record for a missing tile lacks MinimapFlagSeen, so loadImage may still paint over it.
    if (!tile)
        return MinimapTile{MinimapFlagUnpathable | MinimapFlagUnwalkable, 255, 10};
    MinimapTile out;
    out.flags = MinimapFlagSeen;
    if (!tile->isWalkable(true))
        out.flags |= MinimapFlagUnwalkable;
    if (!tile->isPathable())
        out.flags |= MinimapFlagUnpathable;
    out.color = tile->getMinimapColor();
    // Speed is stored in tens, rounded up, to fit one byte: 150 becomes 15, 155 becomes 16 and
    // 3000 is held at 255. The cap comes before the cast, as converting a float beyond the byte's
    // range is undefined.
    const float speed = std::ceil(float(tile->getGroundSpeed()) / 10.0f);
    out.speed = speed > 255.0f ? 255 : uint8_t(speed);
    return out;
}

void Minimap::updateTile(const Position& pos, const TilePtr& tile)
{
    // The tile is queried before the lock is taken, which keeps the locked section down to the
    // lookup and the write.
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

// The reference points into the block's storage and carries no ownership, so it lasts only while
// something keeps that block alive. Use getTile for a copy together with a share of the block.
const MinimapTile& Minimap::getTileRef(const Position& pos)
{
    MinimapLockGuard guard(m_lock);
    if (!isStorable(pos))
        return kDefaultTile;
    const Floor& floor = m_floors[pos.z];
    const auto it = floor.find(blockIndex(pos));
    return it == floor.end() ? kDefaultTile : it->second->getTile(pos.x, pos.y);
}

// Does nothing until a colour has changed, so draw can call it for each visible block on each
// frame.
void MinimapBlock::update()
{
    if (!m_mustUpdate)
        return;
    m_image = std::make_shared<Image>(Size(kSize, kSize), 4);
    uint8_t* out = m_image->getPixelData();
    bool coloured = false;
    for (size_t i = 0; i < m_tiles.size(); ++i, out += 4) {
        const uint8_t c = m_tiles[i].color;
        if (c == 255) {
            // Only alpha is written here: the colour bytes are expected to be zero in a new image,
            // as the transparent case below also relies on.
            out[3] = 255; // opaque black
            continue;
        }
        coloured = true;
        if (c >= 1 && c <= 215) {
            // Splits the cube index back into channels: 40 gives steps 1, 0 and 4, so (51, 0,
            // 204).
            out[0] = uint8_t((c / 36 % 6) * 51);
            out[1] = uint8_t((c / 6 % 6) * 51);
            out[2] = uint8_t((c % 6) * 51);
            out[3] = 255;
        } // 0 and 216..254 stay transparent
    }
    // A block holding nothing but 255 gets no texture, so draw leaves its background colour
    // visible there. One tile of another value is enough to make a texture, and then the 255 tiles
    // around it show as black.
    m_texture = coloured ? std::make_shared<Texture>(m_image, true, false) : nullptr;
    m_mustUpdate = false;
}

MinimapBlockPtr Minimap::findBlock(const Position& pos)
{
    MinimapLockGuard guard(m_lock);
    if (!isStorable(pos))
        return nullptr;
    const Floor& floor = m_floors[pos.z];
    const auto it = floor.find(blockIndex(pos));
    return it == floor.end() ? nullptr : it->second;
}

// Gives the inclusive range of tiles that rect shows around center. A 200 by 100 rect at scale 2
// centred on (1000, 1000) covers 100 by 50 tiles: x from 951 to 1050 and y from 976 to 1025. Width
// is cut down but height is rounded up, so at scale 3 the same rect covers 66 by 34. A negative
// scale gives an empty range.
Rect Minimap::calcMapRect(const Rect& rect, const Position& center, float scale)
{
    // Held to a sane span so that scripts' extreme scales cannot overflow the edges.
    constexpr int64_t kMaxSpan = int64_t(1) << 24;
    const int64_t w = std::clamp<int64_t>(minimapTrunc(double(float(rect.width()) / scale)), 0, kMaxSpan);
    const int64_t h = std::clamp<int64_t>(minimapTrunc(std::ceil(double(float(rect.height()) / scale))), 0, kMaxSpan);
    const int64_t left = int64_t(center.x) - (w - 1) / 2;
    const int64_t top = int64_t(center.y) - (h - 1) / 2;
    return Rect(Point(minimapClamp(left), minimapClamp(top)),
                Point(minimapClamp(left + w - 1), minimapClamp(top + h - 1)));
}

void Minimap::draw(const Rect& rect, const Position& center, float scale, const Color& color)
{
    if (rect.isEmpty())
        return;
    const Rect clip = minimapClip(rect);
    if (clip.isEmpty())
        return;
    const Rect savedClip = g_drawPool.getClipRect();
    // Blocks at the edges reach past rect, so the clip cuts them off. The saved clip is put back
    // at the end, and there is no return in between that would skip this.
    g_drawPool.setClipRect(clip);

    const Rect mapRect = calcMapRect(rect, center, scale);
    g_drawPool.addFilledRect(rect, color);

    const float blockPixels = scale * float(MinimapBlock::kSize);
    // The loops below need a step that moves on after truncation: with half a pixel per block, y
    // would go from 5 to 5.5 and back to 5 without end. A NaN scale fails this test too.
    if (blockPixels > 1.0f && center.isValid()) {
        const int side = minimapTrunc(blockPixels);
        const int oy = mapRect.top() % MinimapBlock::kSize;
        const int drawnHeight = minimapTrunc(double(int64_t(mapRect.bottom()) - mapRect.top() + 1) * scale);
        int y = rect.top() - minimapTrunc((int64_t(rect.top()) - 1 + drawnHeight - rect.bottom()) * 0.5) -
                minimapTrunc(oy * scale);
        // Tiles between the block's edge and the first visible tile. With a left edge of -10 the
        // remainder is -10, so the walk starts at block 0, drawn ten tiles further in; nothing is
        // lost, as blocks at negative coordinates are skipped anyway.
        const int ox = mapRect.left() % MinimapBlock::kSize;
        const int drawnWidth = minimapTrunc(double(int64_t(mapRect.right()) - mapRect.left() + 1) * scale);
        // Centres the drawn tiles in rect, then steps back to the edge of the first block. At
        // scale 3, 66 tiles fill 198 of 200 pixels, so the map starts one pixel in.
        const int x0 = rect.left() - minimapTrunc((int64_t(rect.left()) - 1 + drawnWidth - rect.right()) * 0.5) -
                       minimapTrunc(ox * scale);
        int64_t by = int64_t(mapRect.top()) - oy;
        const int64_t bx0 = int64_t(mapRect.left()) - ox;
        const Rect source(0, 0, MinimapBlock::kSize, MinimapBlock::kSize);
        while (y < rect.bottom()) {
            if (by >= 0 && by <= 65535 && x0 < rect.right()) {
                int64_t bx = bx0;
                int x = x0;
                while (x < rect.right()) {
                    if (bx >= 0 && bx <= 65535) {
                        const Position origin(int32_t(bx), int32_t(by), center.z);
                        if (hasBlock(origin)) {
                            // The shared pointer keeps the block alive while it is updated and
                            // drawn, even if clean drops it from the floor meanwhile.
                            if (const MinimapBlockPtr block = findBlock(origin)) {
                                block->update();
                                if (const TexturePtr& texture = block->getTexture())
                                    g_drawPool.addTexturedRect(Rect(Point(x, y), Point(x + side - 1, y + side - 1)),
                                                               texture, source);
                            }
                        }
                    }
                    bx += MinimapBlock::kSize;
                    x = minimapTrunc(float(x) + blockPixels);
                }
            }
            by += MinimapBlock::kSize;
            y = minimapTrunc(float(y) + blockPixels);
        }
    }

    g_drawPool.setClipRect(savedClip);
}

// Returns the middle of a tile on screen, or (-1, -1) when rect is empty or the tile is on another
// floor. With a 200 by 100 rect at (0, 0), scale 2 and centre (1000, 1000), the centre tile lies
// 49 columns and 24 rows in, so the result is (98 + 1, 48 + 1) = (99, 49). The centring must match
// that in draw, or markers drift off the map.
Point Minimap::getTilePoint(const Position& pos, const Rect& rect, const Position& center, float scale)
{
    if (rect.isEmpty() || pos.z != center.z)
        return {-1, -1};
    const Rect m = calcMapRect(rect, center, scale);
    const int half = minimapTrunc(minimapTrunc(scale) * 0.5);
    const auto axis = [&](int lo, int hi, int mapLo, int mapHi, int p) {
        const int drawn = minimapTrunc(double(int64_t(mapHi) - mapLo + 1) * scale);
        const int64_t v = int64_t(lo) + half - minimapTrunc((int64_t(lo) - 1 - hi + drawn) * 0.5) +
                          minimapTrunc(double(int64_t(p) - mapLo) * scale);
        return minimapClamp(v);
    };
    return {axis(rect.left(), rect.right(), m.left(), m.right(), pos.x),
            axis(rect.top(), rect.bottom(), m.top(), m.bottom(), pos.y)};
}

// The reverse of getTilePoint: with the same rect, scale and centre, x 99 gives 99 / 2, truncated
// to 49, and 951 + 49 = 1000. The floor is taken from center. An empty rect gives a default
// position.
Position Minimap::getTilePosition(const Point& point, const Rect& rect, const Position& center, float scale)
{
    if (rect.isEmpty())
        return {};
    const Rect m = calcMapRect(rect, center, scale);
    const auto axis = [&](int lo, int hi, int mapLo, int mapHi, int q) {
        const int drawn = minimapTrunc(double(int64_t(mapHi) - mapLo + 1) * scale);
        const int64_t offset = int64_t(q) - lo + minimapTrunc((int64_t(drawn) - (int64_t(hi) - lo + 1)) * 0.5);
        return minimapClamp(int64_t(mapLo) + minimapTrunc(double(offset) / scale));
    };
    return {axis(rect.left(), rect.right(), m.left(), m.right(), point.x),
            axis(rect.top(), rect.bottom(), m.top(), m.bottom(), point.y), center.z};
}

Rect Minimap::getTileRect(const Position& pos, const Rect& rect, const Position& center, float scale)
{
    if (rect.isEmpty() || pos.z != center.z)
        return {};
    // The size is that of a sprite multiplied by scale, not of one minimap tile. A 32 pixel sprite
    // at scale 2 gives 64 pixels, so around x 99 the rect runs from 68 to 131. The limits keep the
    // later sums small and turn a negative scale into an empty rect.
    const int n = std::clamp(minimapTrunc(double(g_gameConfig.getSpriteSize()) * scale), 0, 1 << 24);
    const Point p = getTilePoint(pos, rect, center, scale);
    const int k = (n - 1) / 2;
    const int left = minimapClamp(int64_t(p.x) - k);
    const int top = minimapClamp(int64_t(p.y) - k);
    return Rect(Point(left, top), Point(minimapClamp(int64_t(left) + n - 1), minimapClamp(int64_t(top) + n - 1)));
}

bool Minimap::loadImage(const std::string& fileName, const Position& topLeft, float colorFactor)
{
    // Written as a negated comparison so that NaN is caught as well. Unusable factors fall back to
    // leaving the colours unchanged.
    if (!(colorFactor > 0.01f) || !std::isfinite(colorFactor))
        colorFactor = 1.0f;
    try {
        if (!topLeft.isValid() || topLeft.z >= m_floors.size())
            throw std::runtime_error(
                fmt::format("invalid top-left position ({}, {}, {})", topLeft.x, topLeft.y, int(topLeft.z)));
        const ImagePtr image = Image::load(fileName);
        if (!image)
            throw std::runtime_error(fmt::format("unable to decode image '{}'", fileName));
        const int bpp = image->getBpp();
        if (bpp != 3 && bpp != 4)
            throw std::runtime_error(fmt::format("unsupported image format ({} bytes per pixel)", bpp));
        // Pixels are compared by cube index, so near shades are skipped along with the exact one:
        // at factor 1, (60, 10, 210) also comes to 40.
        const uint8_t key = cubeIndex(0x33, 0x00, 0xcc, 1.0f);
        const uint8_t* pixel = image->getPixelData();
        for (int y = 0; y < image->getHeight(); ++y) {
            // The pixel pointer moves in the loop header so that each continue below still steps
            // to the next pixel.
            for (int x = 0; x < image->getWidth(); ++x, pixel += bpp) {
                const uint8_t alpha = bpp == 4 ? pixel[3] : 255;
                const uint8_t c = cubeIndex(pixel[0], pixel[1], pixel[2], colorFactor);
                if (c == key || alpha == 0)
                    continue;
                // Pixels beyond the map's last column or row would alias other blocks.
                const Position pos(topLeft.x + x, topLeft.y + y, topLeft.z);
                if (!isStorable(pos))
                    continue;
                MinimapLockGuard guard(m_lock);
                MinimapBlockPtr& block = m_floors[pos.z][blockIndex(pos)];
                if (!block)
                    block = std::make_shared<MinimapBlock>();
                MinimapTile& tile = block->getTileRef(pos.x, pos.y);
                // What was seen on the real map wins over the picture.
                if (tile.flags & MinimapFlagSeen)
                    continue;
                tile.color = c;
                // Leaves the tile unseen, so a later picture can repaint it. The block is not
                // marked as seen here either, and serializeLumm writes only blocks that are.
                tile.flags = 0;
                block->setMustUpdate();
            }
        }
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load LUMM minimap: {}", e.what());
        return false;
    }
}

void Minimap::saveImage(const std::string&, const Rect&) {}

// Builds a header, then one record per seen block (x, y, floor, packed length, packed tiles), then
// an end marker. The header is 4 + 2 + 2 + 4 + 2 bytes plus the 8 of the description, so the data
// offset is 22. Throws when compression fails.
std::string Minimap::serializeLumm()
{
    std::string out;
    out.append(kLummSignature, 4);
    lummPutU16(out, 0); // data offset, set below
    lummPutU16(out, kLummVersion);
    lummPutU32(out, 0);
    const std::string_view description = "LUMM 1.0";
    lummPutU16(out, uint16_t(description.size()));
    out.append(description);
    const uint16_t dataOffset = uint16_t(out.size());
    out[4] = char(dataOffset & 0xff);
    out[5] = char(dataOffset >> 8);

    // Each floor's blocks by index (row by row, west to east): the map's own order changes from
    // one process to the next, and the same minimap must give the same file.
    std::array<Bytef, kMaxCompressedBlock> packed;
    std::vector<std::pair<uint32_t, const MinimapBlock*>> seen;
    for (size_t z = 0; z < m_floors.size(); ++z) {
        seen.clear();
        for (const auto& [index, block] : m_floors[z])
            if (block->isSeen())
                seen.emplace_back(index, block.get());
        std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [index, block] : seen) {
            // Reset for each block: compress2 reads it as the room available and overwrites it
            // with the length used.
            uLongf length = packed.size();
            if (compress2(packed.data(), &length, block->tileBytes(), MinimapBlock::kTileBytes, 3) != Z_OK)
                throw std::runtime_error("block compression failed");
            // The index counts 1024 blocks to a row, so index 1025 is column 1, row 1, and both
            // stored coordinates equal kSize.
            lummPutU16(out, uint16_t((index % 1024) * MinimapBlock::kSize));
            lummPutU16(out, uint16_t((index / 1024) * MinimapBlock::kSize));
            out.push_back(char(uint8_t(z)));
            lummPutU16(out, uint16_t(length));
            out.append(reinterpret_cast<const char*>(packed.data()), length);
        }
    }
    // The end marker has no length field; loadLummBytes stops on it before reading one.
    lummPutU16(out, 0xFFFF);
    lummPutU16(out, 0xFFFF);
    out.push_back(char(0xFF));
    return out;
}

bool Minimap::saveLumm(const std::string& fileName)
{
    try {
        const std::string bytes = serializeLumm();
        // The write call takes a 32-bit size, and the cast would silently cut a longer one.
        if (bytes.size() > std::numeric_limits<uint32_t>::max())
            throw std::runtime_error("minimap too large");
        // Written whole through a temporary file: the old file stays until the new one is in.
        if (!g_resources.writeFileBuffer(fileName, bytes.data(), uint32_t(bytes.size()), false))
            throw std::runtime_error(fmt::format("unable to write file '{}'", fileName));
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to save LUMM minimap: {}", e.what());
        return false;
    }
}

bool Minimap::loadLumm(const std::string& fileName)
{
    try {
        // The temporary string lives until the call returns, which keeps the view valid. Parsing
        // errors are caught inside loadLummBytes, so the handler here deals with a failed read.
        return loadLummBytes(g_resources.readFileContents(fileName));
    } catch (const std::exception& e) {
        g_logger.error("Failed to load LUMM minimap: {}", e.what());
        return false;
    }
}

// A bad header, or bytes that run out before a record's packed data, gives false. An unknown
// floor, an overlong length or a block that does not unpack just ends the read and gives true.
// Blocks stored before that point stay in both cases.
bool Minimap::loadLummBytes(std::string_view bytes)
{
    try {
        LummReader in(bytes);
        if (in.bytes(4) != std::string_view(kLummSignature, 4))
            throw std::runtime_error("invalid LUMM file");
        const uint16_t dataOffset = in.u16();
        if (in.u16() != kLummVersion)
            throw std::runtime_error("LUMM version not supported");
        in.u32();           // flags
        in.bytes(in.u16()); // description
        // Jumps by the stored offset instead of trusting the position after the description, so
        // extra header bytes are skipped.
        in.seek(dataOffset);

        // Blocks are unpacked here first, so a damaged one never reaches the minimap, and the lock
        // is not held during decompression.
        std::array<Bytef, MinimapBlock::kTileBytes> tiles;
        for (;;) {
            const uint16_t x = in.u16();
            const uint16_t y = in.u16();
            const uint8_t z = in.u8();
            if ((x == 0xFFFF && y == 0xFFFF && z == 0xFF) || z >= m_floors.size())
                break;
            const uint16_t length = in.u16();
            if (length > kMaxCompressedBlock)
                break;
            const std::string_view packed = in.upTo(length);
            uLongf size = tiles.size();
            // An unpacked block must fill the buffer exactly; a shorter result would leave tiles
            // of the previous record in the rest.
            if (packed.size() != length ||
                uncompress(tiles.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())) !=
                    Z_OK ||
                size != tiles.size())
                break;
            const Position origin(x, y, z);
            MinimapLockGuard guard(m_lock);
            MinimapBlockPtr& block = m_floors[z][blockIndex(origin)];
            if (!block)
                block = std::make_shared<MinimapBlock>();
            // Replaces the whole block, including tiles already seen. The copy bypasses
            // updateTile, so the texture has to be marked stale by hand.
            std::memcpy(block->tileBytes(), tiles.data(), tiles.size());
            block->setMustUpdate();
            block->setSeen(true);
        }
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load LUMM minimap: {}", e.what());
        return false;
    }
}
