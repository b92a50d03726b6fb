/*
 * Names in a directory listing become keys, keys become two kinds of chunk (satellite and
 * minimap), and a chunk's picture is made only when drawing first needs it. loadFloors moves
 * scanned files into a chunk map and, in step with it, into an index of key lists by floor and
 * level. Both draw methods run beginDraw, then drawLevel for a coarse and a fine level, then
 * endDraw. drawLevel passes a missing picture through loadChunkTexture, decompressChunk and
 * decodeBmp. The load budget and the repaint flags are shared by both kinds, so the begin and end
 * calls must stay paired.
 */
#include "game/view/satellitemap.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include <lzma.h>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "game/values/gameconfig.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/texture.h"

SatelliteMap g_satelliteMap;

namespace {

constexpr int kMaxFloor = 15;
// A chunk covers level x 16 tiles with 512 pixels, so these give 2, 1 and 0.5 pixels per tile.
constexpr int kLevels[] = {16, 32, 64};
// File bytes before the .lzma stream, and the stream's header (properties, dictionary size,
// uncompressed size).
constexpr size_t kChunkHeader = 32;
constexpr size_t kLzmaHeader = 13;
constexpr uint64_t kDecoderMemory = 64ull << 20;
// 64 MiB is 4096 x 4096 pixels of 4 bytes, the largest picture decodeBmp accepts; the extra 2048
// bytes leave room for its headers.
constexpr size_t kMaxDecompressed = (64u << 20) + 2048;
constexpr size_t kDecompressStep = 64 * 1024;
constexpr int kMaxBmpSide = 4096;

// Little-endian, put together byte by byte, so it needs no alignment; the caller must have checked
// that four bytes are there.
uint32_t bmpU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t bmpU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// One decimal integer as sscanf's %d reads it (blanks, an optional sign, digits); false for
// none or one that leaves the int range.
bool parseChunkInt(std::string_view text, size_t& pos, int32_t& out)
{
    // The cast matters: isspace is undefined for a negative char.
    while (pos < text.size() && std::isspace(uint8_t(text[pos])))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    const size_t start = pos;
    int64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos++] - '0');
        // Tested after each digit, so the 64-bit value cannot overflow. One above the maximum
        // passes here because "-2147483648" is valid; without the minus sign the same digits are
        // refused below.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return false;
    }
    if (pos == start)
        return false;
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max())
        return false;
    out = int32_t(value);
    return true;
}

int satelliteTrunc(double v)
{
    // Only NaN differs from itself. It becomes 0 and everything else is clamped, because casting a
    // double outside the int range is undefined.
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

Rect satelliteClip(const Rect& rect)
{
    // An invalid current clip means that none is in force, so the rectangle is used whole.
    const Rect current = g_drawPool.getClipRect();
    return current.isValid() ? rect.intersection(current) : rect;
}

} // namespace

// ---- indexing ----

bool SatelliteMap::parseChunkName(std::string_view name, SatelliteChunkFile& out)
{
    // The extension may stand anywhere in the name, and what lies between the floor number and it
    // is ignored.
    if (name.size() < 9 || name.find(".bmp.lzma") == std::string_view::npos)
        return false;
    size_t pos = 0;
    while (pos < name.size() && pos < 15 && name[pos] >= 'a' && name[pos] <= 'z')
        ++pos;
    if (pos == 0)
        return false;
    const std::string_view kind = name.substr(0, pos);
    int32_t values[4];
    // Each number follows one hyphen, and a second hyphen is its sign:
    // "minimap-16--5-3-7.bmp.lzma" gives level 16, x -5, y 3, floor 7. A word of more than 15
    // letters fails here, as its 16th letter is not a hyphen.
    for (int32_t& value : values) {
        if (pos >= name.size() || name[pos] != '-')
            return false;
        ++pos;
        if (!parseChunkInt(name, pos, value))
            return false;
    }
    if (kind != "satellite" && kind != "minimap")
        return false;
    const auto [level, x, y, floor] = values;
    // Later code relies on this check: with levels below 100, floor * 100 + level is a unique
    // index key. The output is written only once every test has passed.
    if (std::find(std::begin(kLevels), std::end(kLevels), level) == std::end(kLevels) || floor < 0 || floor > kMaxFloor)
        return false;
    out.key = {level, x, y, floor};
    out.satellite = kind == "satellite";
    return true;
}

void SatelliteMap::scanDirectory(const std::string& directory)
{
    // Files added to the same directory later are not noticed until clear() forgets the
    // directory's name.
    if (directory == m_scannedDirectory)
        return;
    m_scannedFiles.clear();
    m_scannedDirectory = directory;
    for (const std::string& name : g_resources.listDirectoryFiles(directory)) {
        SatelliteChunkFile file;
        if (!parseChunkName(name, file))
            continue;
        file.path = directory + "/" + name;
        m_scannedFiles.push_back(std::move(file));
    }
    g_logger.debug("SatelliteMap: scanned {} chunk files from '{}'", m_scannedFiles.size(), directory);
}

int SatelliteMap::loadDirectory(const std::string& directory)
{
    // Clearing also drops the remembered listing, so the directory is read afresh.
    clear();
    return loadFloors(directory, 0, kMaxFloor);
}

int SatelliteMap::loadFloors(const std::string& directory, int firstFloor, int lastFloor)
{
    // This comparison must come before scanDirectory, which overwrites the remembered name;
    // afterwards a change of directory could not be seen and chunks of the old one would stay.
    if (directory != m_scannedDirectory) {
        m_satelliteChunks.clear();
        m_satelliteIndex.clear();
        m_minimapChunks.clear();
        m_minimapIndex.clear();
    }
    scanDirectory(directory);
    int count = 0;
    for (const SatelliteChunkFile& file : m_scannedFiles) {
        const int floor = file.key.floor;
        if (floor < firstFloor || floor > lastFloor)
            continue;
        ChunkMap& chunks = file.satellite ? m_satelliteChunks : m_minimapChunks;
        // A key already present is neither indexed nor counted again, so the key lists hold no
        // duplicates. Loading floors 0 to 7 and then 5 to 9 counts only floors 8 and 9 the second
        // time. Floor 7 at level 32 goes under index key 732.
        if (!chunks.try_emplace(file.key, SatelliteChunk{file.path, nullptr, false}).second)
            continue; // the first file of a key wins
        (file.satellite ? m_satelliteIndex : m_minimapIndex)[floor * 100 + file.key.level].push_back(file.key);
        ++count;
    }
    if (count > 0)
        g_logger.debug("SatelliteMap: indexed {} chunks (floors {}-{}) from '{}'", count, firstFloor, lastFloor,
                       directory);
    return count;
}

void SatelliteMap::clear()
{
    // Dropping the chunks also drops their texture references and their failed marks, so a chunk
    // that failed gets a new try once it is indexed again.
    m_satelliteChunks.clear();
    m_satelliteIndex.clear();
    m_minimapChunks.clear();
    m_minimapIndex.clear();
    m_scannedFiles.clear();
    m_scannedDirectory.clear();
}

bool SatelliteMap::hasChunksForFloor(int floor) const
{
    if (floor < 0 || floor > kMaxFloor)
        return false;
    // An index entry is created only together with its first key, so its presence alone proves
    // that there is a chunk.
    return std::any_of(std::begin(kLevels), std::end(kLevels),
                       [&](int level) { return m_satelliteIndex.contains(floor * 100 + level); });
}

bool SatelliteMap::hasChunksForView(int floor) const
{
    // These are the floors draw() goes through for a centre on that floor; a negative floor counts
    // as 0.
    for (int f = std::max(floor, 0); f <= 7; ++f) {
        if (hasChunksForFloor(f))
            return true;
    }
    return false;
}

bool SatelliteMap::hasMinimapChunksForFloor(int floor) const
{
    if (floor < 0 || floor > kMaxFloor)
        return false;
    return std::any_of(std::begin(kLevels), std::end(kLevels),
                       [&](int level) { return m_minimapIndex.contains(floor * 100 + level); });
}

const SatelliteChunk* SatelliteMap::findChunk(const SatelliteChunkKey& key, bool satellite) const
{
    const ChunkMap& chunks = satellite ? m_satelliteChunks : m_minimapChunks;
    // The pointer leads into a flat hash map: indexing more chunks or clearing may invalidate it,
    // so it must not be kept.
    const auto it = chunks.find(key);
    return it == chunks.end() ? nullptr : &it->second;
}

// ---- drawing ----

int SatelliteMap::chooseLevel(float scale)
{
    // A scale of 2 gives 0.5 and level 16, a scale of 1 gives level 32, and 0.5 gives 2.0 and
    // level 64. Scales in between take the coarser level, so 1.5 stretches level 32.
    const float tilesPerPixel = 1.0f / scale;
    if (tilesPerPixel <= 0.5f)
        return 16;
    if (tilesPerPixel <= 1.0f)
        return 32;
    return 64;
}

bool SatelliteMap::beginDraw(const Rect& rect, const Position& center, const Color& color, Rect& savedClip)
{
    const Rect clip = satelliteClip(rect);
    if (clip.isEmpty())
        return false;
    savedClip = g_drawPool.getClipRect();
    g_drawPool.setClipRect(clip);
    Color background = center.z == g_gameConfig.getMapSeaFloor() ? Color(39, 76, 165, 255) : Color::black;
    background.setAlpha(background.aF() * color.aF());
    g_drawPool.addFilledRect(rect, background);

    // A new fill: its own budget of chunk loads.
    const DrawPool* pool = g_drawPool.getCurrentPool();
    const uint64_t fill = pool ? pool->getFillCount() : 0;
    // Several draws in one fill share one budget, since the count changes only with a new fill.
    // Without a current pool there is no count to compare, and the budget starts anew at each
    // call.
    if (!pool || fill != m_budgetFill) {
        m_budgetFill = fill;
        m_loadsLeft = kLoadsPerFill;
        m_repaintAsked = false;
    }
    return true;
}

void SatelliteMap::endDraw(const Rect& savedClip)
{
    g_drawPool.setClipRect(savedClip);
    // One request per fill is enough. With ten visible chunks missing, the first two fills load
    // four each and ask for another; the third loads the last two and the requests stop.
    if (!m_pendingChunks || m_repaintAsked)
        return;
    m_pendingChunks = false;
    m_repaintAsked = true;
    // A repaint asked inside the fill would be taken by the fill's own hand-over: ask it once
    // the fill is done, from the logic thread.
    g_dispatcher.addEvent([] { g_drawPool.repaint(DrawPoolType::Foreground); });
}

void SatelliteMap::drawLevel(ChunkMap& chunks, const std::vector<SatelliteChunkKey>& keys, const Rect& rect,
                             const Position& center, float scale, int level, bool satellite)
{
    // level * 0.03125 * 512 is level x 16, the tiles along one side. The 1 is taken off because
    // the far corner is inclusive: level 32 at scale 0.5 is 256 pixels wide, so side is 255. A
    // scale of 0 gives -1 and draws nothing.
    const int side = satelliteTrunc(std::ceil(float(level) * 0.03125f * 512.0f * scale)) - 1;
    if (side < 0)
        return;
    const int64_t cx = (int64_t(rect.left()) + rect.right()) / 2;
    const int64_t cy = (int64_t(rect.top()) + rect.bottom()) / 2;
    const Rect source(0, 0, kChunkPixels, kChunkPixels);
    for (const SatelliteChunkKey& key : keys) {
        // Chunk coordinates count 32 tiles at every level. With key.x 31, centre 1000, scale 2 and
        // cx 400, x is (992 - 1000) * 2 + 400 = 384. Rounding the position down and the size up
        // leaves no gap between neighbours, which may overlap by a pixel.
        const int64_t x = satelliteTrunc(std::floor(double(int64_t(key.x) * 32 - center.x) * scale + double(cx)));
        const int64_t y = satelliteTrunc(std::floor(double(int64_t(key.y) * 32 - center.y) * scale + double(cy)));
        // Done before any loading, so chunks outside the rectangle use up none of the budget.
        if (rect.right() < x || x + side < rect.left() || rect.bottom() < y || y + side < rect.top())
            continue;
        const auto it = chunks.find(key);
        if (it == chunks.end())
            continue;
        SatelliteChunk& chunk = it->second;
        if (!chunk.texture) {
            // Tested before the budget, so a failed chunk neither costs a load again nor keeps
            // asking for repaints.
            if (chunk.failed)
                continue;
            if (m_loadsLeft <= 0) {
                m_pendingChunks = true; // a later fill loads it
                continue;
            }
            // Counted before the attempt, so a failed load uses up its share as well.
            --m_loadsLeft;
            chunk.texture = loadChunkTexture(chunk.path);
            if (!chunk.texture) {
                chunk.failed = true;
                if (satellite)
                    g_logger.warning("SatelliteMap: failed to load chunk '{}'", chunk.path);
                else
                    g_logger.warning("SatelliteMap: failed to load minimap chunk '{}'", chunk.path);
                continue;
            }
        }
        // x and y lie within the rect's reach here, so the far corner stays in the int range.
        const Rect dest(Point(int(x), int(y)),
                        Point(int(std::min<int64_t>(x + side, std::numeric_limits<int>::max())),
                              int(std::min<int64_t>(y + side, std::numeric_limits<int>::max()))));
        g_drawPool.addTexturedRect(dest, chunk.texture, source);
    }
}

void SatelliteMap::draw(const Rect& rect, const Position& center, float scale, const Color& color,
                        float floorSeparatorOpacity)
{
    // With no satellite chunk indexed, not even the background is drawn. For a centre beyond floor
    // 7 the background is all there is.
    if (rect.isEmpty() || m_satelliteChunks.empty())
        return;
    Rect savedClip;
    if (!beginDraw(rect, center, color, savedClip))
        return;
    if (center.z <= 7) {
        const int level = chooseLevel(scale);
        // The next coarser level, or the same one when level 64 is already the coarsest.
        const int under = level == 16 ? 32 : 64;
        const float baseOpacity = g_drawPool.getOpacity();
        const float p = floorSeparatorOpacity;
        // Floor 7 comes first, so each smaller floor number covers it. For a centre on floor 5,
        // floors 7 and 6 are drawn with the reduced opacity, then 5 on top with the full base
        // opacity.
        for (int floor = 7; floor >= int(center.z); --floor) {
            const bool above = floor != center.z;
            if (above) {
                // Written as a negation so that NaN skips these floors too.
                if (!(p > 0.0f))
                    continue;
                if (p < 1.0f)
                    g_drawPool.setOpacity(baseOpacity * p);
            }
            // The coarse level goes first and the fine one over it, so the coarse picture stays
            // visible where a fine chunk does not exist or still waits for its load. It also gets
            // first call on the budget.
            for (const int l : {under, level}) {
                const auto it = m_satelliteIndex.find(floor * 100 + l);
                if (it != m_satelliteIndex.end())
                    drawLevel(m_satelliteChunks, it->second, rect, center, scale, l, true);
                if (under == level)
                    break;
            }
            // Put back after each floor; otherwise the reduced value would carry over to the
            // viewed floor and to later drawing.
            if (above && p < 1.0f)
                g_drawPool.setOpacity(baseOpacity);
        }
    }
    endDraw(savedClip);
}

void SatelliteMap::drawMinimapChunks(const Rect& rect, const Position& center, float scale, const Color& color)
{
    if (rect.isEmpty() || m_minimapChunks.empty())
        return;
    Rect savedClip;
    if (!beginDraw(rect, center, color, savedClip))
        return;
    const int level = chooseLevel(scale);
    const int under = level == 16 ? 32 : 64;
    for (const int l : {under, level}) {
        // There is no floor 7 limit here: any indexed floor, up to 15, can be shown.
        const auto it = m_minimapIndex.find(int(center.z) * 100 + l);
        if (it != m_minimapIndex.end())
            drawLevel(m_minimapChunks, it->second, rect, center, scale, l, false);
        if (under == level)
            break;
    }
    endDraw(savedClip);
}

// ---- loading ----

TexturePtr SatelliteMap::loadChunkTexture(const std::string& path)
{
    std::string bytes;
    // A read error is turned into a null texture here, so it does not escape through the drawing
    // code.
    try {
        bytes = g_resources.readFileContents(path);
    } catch (const std::exception& e) {
        g_logger.warning("SatelliteMap: cannot read '{}': {}", path, e.what());
        return nullptr;
    }
    const std::vector<uint8_t> bmp = decompressChunk(bytes);
    if (bmp.empty())
        return nullptr;
    const ImagePtr image = decodeBmp(bmp.data(), bmp.size());
    if (!image)
        return nullptr;
    // drawLevel uses a fixed 512 x 512 source rectangle, so a picture of another size cannot be
    // used.
    if (image->getWidth() != kChunkPixels || image->getHeight() != kChunkPixels) {
        g_logger.error("SatelliteMap: chunk '{}' has unexpected size {}x{} (expected 512x512), skipping", path,
                       image->getWidth(), image->getHeight());
        return nullptr;
    }
    return std::make_shared<Texture>(image, false, false);
}

std::vector<uint8_t> SatelliteMap::decompressChunk(std::string_view fileBytes)
{
    if (fileBytes.size() <= kChunkHeader + kLzmaHeader)
        return {};
    // A copy without the 32 leading bytes, because the size field, bytes 5 to 12 of the .lzma
    // header, is overwritten next. All bits set is how the format says that the size is unknown.
    std::vector<uint8_t> input(fileBytes.begin() + kChunkHeader, fileBytes.end());
    // The stored uncompressed size is not trusted: the stream must end with its marker.
    std::memset(input.data() + 5, 0xFF, 8);

    lzma_stream stream = LZMA_STREAM_INIT;
    // The memory limit refuses streams whose dictionary would need more than 64 MiB. From here on
    // every way out must call lzma_end, or the decoder's memory leaks.
    const lzma_ret init = lzma_alone_decoder(&stream, kDecoderMemory);
    if (init != LZMA_OK) {
        if (init == LZMA_MEMLIMIT_ERROR)
            g_logger.warning("SatelliteMap: LZMA decoder init failed: memory limit exceeded");
        else
            g_logger.warning("SatelliteMap: failed to init LZMA decoder");
        lzma_end(&stream);
        return {};
    }
    std::vector<uint8_t> out;
    // Enough for a 512 x 512 picture at 32 bits with its headers, so a usual chunk never makes the
    // vector grow.
    out.reserve(size_t(kChunkPixels) * kChunkPixels * 4 + 2048);
    std::vector<uint8_t> step(kDecompressStep);
    stream.next_in = input.data();
    stream.avail_in = input.size();
    for (;;) {
        stream.next_out = step.data();
        stream.avail_out = step.size();
        // LZMA_FINISH tells the decoder that no more input will come. A stream cut short then
        // makes no progress and ends in an error instead of looping forever.
        const lzma_ret ret = lzma_code(&stream, stream.avail_in > 0 ? LZMA_RUN : LZMA_FINISH);
        const size_t produced = step.size() - stream.avail_out;
        // Checked before appending, so the output never passes the limit, however far a small
        // input expands.
        if (out.size() + produced > kMaxDecompressed) {
            g_logger.warning("SatelliteMap: decompressed size exceeds limit, aborting '{}'", "chunk");
            lzma_end(&stream);
            return {};
        }
        // Appended before the result is looked at, because the call that reports the end of the
        // stream may also deliver the last bytes.
        out.insert(out.end(), step.begin(), step.begin() + std::ptrdiff_t(produced));
        if (ret == LZMA_STREAM_END)
            break;
        if (ret != LZMA_OK) {
            g_logger.warning("SatelliteMap: LZMA decompression error ({})", int(ret));
            lzma_end(&stream);
            return {};
        }
    }
    lzma_end(&stream);
    return out;
}

ImagePtr SatelliteMap::decodeBmp(const uint8_t* bytes, size_t length)
{
    // 54 bytes are the 14-byte file header and the 40-byte info header, which covers every fixed
    // field read below.
    if (!bytes || length < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return nullptr;
    const int32_t width = int32_t(bmpU32(bytes + 18));
    const int32_t height = int32_t(bmpU32(bytes + 22));
    // In 64 bits: the magnitude of -2^31 does not fit an int.
    const int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
    if (width < 1 || width > kMaxBmpSide || rows < 1 || rows > kMaxBmpSide)
        return nullptr;
    const uint32_t compression = bmpU32(bytes + 30);
    if (compression != 0 && compression != 3) {
        g_logger.warning("SatelliteMap: unsupported BMP compression {}", compression);
        return nullptr;
    }
    const uint16_t bitsPerPixel = bmpU16(bytes + 28);
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return nullptr;
    uint32_t redMask = 0x00FF0000u, greenMask = 0x0000FF00u, blueMask = 0x000000FFu, alphaMask = 0xFF000000u;
    const bool bitFields = compression == 3;
    if (bitFields) {
        if (bitsPerPixel != 32) {
            g_logger.warning("SatelliteMap: BI_BITFIELDS only supported for 32-bpp");
            return nullptr;
        }
        // The three 4-byte colour masks follow the headers: 54 + 12 = 66.
        if (length < 66)
            return nullptr;
        redMask = bmpU32(bytes + 54);
        greenMask = bmpU32(bytes + 58);
        blueMask = bmpU32(bytes + 62);
        // Alpha gets the bits that no colour claims: for the usual masks that is 0xFF000000, with
        // a shift of 24.
        alphaMask = ~(redMask | greenMask | blueMask);
    }
    // An empty mask needs its own case: countr_zero would return 32, and shifting a 32-bit value
    // by 32 is undefined.
    const auto shiftOf = [](uint32_t mask) { return mask ? std::countr_zero(mask) : 0; };
    const int redShift = shiftOf(redMask), greenShift = shiftOf(greenMask), blueShift = shiftOf(blueMask),
              alphaShift = shiftOf(alphaMask);

    const uint64_t offset = bmpU32(bytes + 10);
    const int bytesPerPixel = bitsPerPixel / 8;
    // Rows are padded to a multiple of four bytes: five pixels at 24 bits take 15 bytes and are
    // stored in 16.
    const uint64_t stride = (uint64_t(width) * uint64_t(bytesPerPixel) + 3) & ~uint64_t(3);
    // In 64 bits the sum cannot wrap, and it covers every row with its padding, so the loops below
    // stay inside the buffer.
    if (offset >= length || uint64_t(length) < offset + uint64_t(rows) * stride)
        return nullptr;

    auto image = std::make_shared<Image>(Size(width, int(rows)), 4);
    uint8_t* out = image->getPixelData();
    for (int64_t row = 0; row < rows; ++row) {
        // A positive height means the bottom row is stored first: of 512 rows, output row 0 is
        // read from stored row 511. A negative height means top row first.
        const int64_t stored = height < 0 ? row : rows - 1 - row;
        const uint8_t* in = bytes + offset + uint64_t(stored) * stride;
        for (int32_t x = 0; x < width; ++x, in += bytesPerPixel, out += 4) {
            if (bitsPerPixel == 24) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 255;
            } else if (!bitFields) {
                // The file stores blue, green, red; the image wants red first. The fourth byte is
                // taken over as alpha unchanged.
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            } else {
                const uint32_t v = bmpU32(in);
                out[0] = uint8_t((v & redMask) >> redShift);
                out[1] = uint8_t((v & greenMask) >> greenShift);
                out[2] = uint8_t((v & blueMask) >> blueShift);
                // When the colour masks take up all 32 bits, nothing is left for alpha and the
                // pixel is opaque.
                out[3] = alphaMask ? uint8_t((v & alphaMask) >> alphaShift) : 255;
            }
        }
    }
    return image;
}
