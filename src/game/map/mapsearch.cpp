// The map's read-only questions: spectators around a position or in a pattern, items by id,
// the tiles of a floor, and sight and cover between positions. Logic-and-draw thread.

#include <algorithm>
#include <cstdlib>

#include <absl/container/flat_hash_set.h>

#include "core/logging/logger.h"
#include "game/map/map.h"
#include "game/values/gameconfig.h"
#include "game/things/creature.h"
#include "game/things/item.h"

namespace {

// The largest x or y a spectator search looks at; a range that reaches past it is cut off here.
constexpr int64_t kMaxCoordinate = 65534;

// Both ends of a range go through this: a centre at x 5 with a left range of 8 gives -3, which
// becomes 0. collectRow divides by the block size and takes remainders, so it needs these
// non-negative bounds.
int64_t clampCoordinate(int64_t v) { return std::clamp<int64_t>(v, 0, kMaxCoordinate); }

} // namespace

// Adds the tile's creatures to `out`, leaving out those whose id is already in `seen`. One search
// passes the same set to every call, which is what makes its result free of duplicates across
// tiles and floors. A null tile adds nothing, so callers may pass an empty slot.
void Map::appendSpectators(const TilePtr& tile, std::vector<CreaturePtr>& out,
                           absl::flat_hash_set<uint32_t>& seen) const
{
    if (!tile || !tile->hasCreature())
        return;
    const size_t first = out.size();
    tile->appendCreatures(out);
    // A walking creature is reported by two tiles: keep its first appearance.
    size_t kept = first;
    // Compacts the new entries in place: if A, B, C were added and B is already known, A stays, C
    // moves into B's slot and the resize below drops the tail. Entries before `first` belong to
    // earlier tiles and are not touched.
    for (size_t i = first; i < out.size(); ++i) {
        const uint32_t id = out[i]->getId();
        if (!seen.insert(id).second)
            continue;
        if (kept != i)
            out[kept] = std::move(out[i]);
        ++kept;
    }
    out.resize(kept);
}

// Walks one row in pieces that each lie within a single block, so a block is looked up once per
// row and an absent block is skipped whole. Creatures come out in rising x.
void Map::collectRow(int64_t y, int64_t x0, int64_t x1, uint8_t z, std::vector<CreaturePtr>& out,
                     absl::flat_hash_set<uint32_t>& seen) const
{
    const auto& blocks = m_floors[z].tileBlocks;
    int64_t x = x0;
    while (x <= x1) {
        // Last x of the current piece. With a block size of 32, a row from 30 to 70 would be cut
        // into 30-31, 32-63 and 64-70.
        const int64_t blockEnd = std::min<int64_t>(x1, (x / kBlockSize) * kBlockSize + kBlockSize - 1);
        const Position first(int32_t(x), int32_t(y), z);
        const auto it = blocks.find(blockKey(first));
        if (it != blocks.end()) {
            const TileBlock& block = *it->second;
            // A block stores its tiles row by row, so the slot is the row within the block times
            // the block size, plus the column within the block.
            const size_t rowBase = size_t(y % kBlockSize) * kBlockSize;
            for (int64_t cx = x; cx <= blockEnd; ++cx)
                appendSpectators(block[rowBase + size_t(cx % kBlockSize)], out, seen);
        }
        x = blockEnd + 1;
    }
}

// Uses the aware range, whose four sides are kept separately and need not be symmetric.
std::vector<CreaturePtr> Map::getSpectators(const Position& centre, bool multiFloor)
{
    return getSpectatorsInRangeEx(centre, multiFloor, m_awareRange.left, m_awareRange.right, m_awareRange.top,
                                  m_awareRange.bottom);
}

std::vector<CreaturePtr> Map::getSpectatorsInRange(const Position& centre, bool multiFloor, int32_t xRange,
                                                   int32_t yRange)
{
    return getSpectatorsInRangeEx(centre, multiFloor, xRange, xRange, yRange, yRange);
}

// Returns each creature once, ordered by floor, then y, then x. A floor is walked either by rows
// or by its existing blocks, whichever looks cheaper, and both ways must give this same order.
std::vector<CreaturePtr> Map::getSpectatorsInRangeEx(const Position& centre, bool multiFloor, int32_t minXRange,
                                                     int32_t maxXRange, int32_t minYRange, int32_t maxYRange)
{
    std::vector<CreaturePtr> out;
    // 64-bit bounds clamped to the map: ranges near 2^31 from Lua neither wrap nor loop for ever.
    const int64_t x0 = clampCoordinate(int64_t(centre.x) - minXRange);
    const int64_t x1 = clampCoordinate(int64_t(centre.x) + maxXRange);
    const int64_t y0 = clampCoordinate(int64_t(centre.y) - minYRange);
    const int64_t y1 = clampCoordinate(int64_t(centre.y) + maxYRange);
    // Negative ranges can turn the rectangle inside out: centre x 100 with a minimum range of -5
    // and a maximum of 2 gives 105 to 102, and the result is empty.
    if (x0 > x1 || y0 > y1)
        return out;
    int minZ = centre.z, maxZ = centre.z;
    if (multiFloor) {
        minZ = getFirstAwareFloor();
        maxZ = getLastAwareFloor();
    }
    // Keeps the floor index within m_floors. A centre on a floor beyond the last one leaves minZ
    // above maxZ, so the loop below does not run.
    maxZ = std::min<int>(maxZ, int(m_floors.size()) - 1);
    out.reserve(m_knownCreatures.size());
    absl::flat_hash_set<uint32_t> seen;
    seen.reserve(m_knownCreatures.size());
    std::vector<const TilePtr*> found;
    for (int z = minZ; z <= maxZ; ++z) {
        const auto& blocks = m_floors[size_t(z)].tileBlocks;
        if (blocks.empty())
            continue;
        // Estimates the row walk as rows times the block columns touched, which is its number of
        // block look-ups. With a block size of 32, x 100 to 117 touches one column, so 14 rows
        // cost 14. The other side of the comparison is the number of rows held by the floor's
        // existing blocks.
        const int64_t rowSegments = (y1 - y0 + 1) * (x1 / kBlockSize - x0 / kBlockSize + 1);
        if (rowSegments <= int64_t(blocks.size()) * kBlockSize) {
            for (int64_t y = y0; y <= y1; ++y)
                collectRow(y, x0, x1, uint8_t(z), out, seen);
            continue;
        }
        // A rectangle far larger than the floor's blocks: look at the tiles there are, then
        // take them in reading order.
        found.clear();
        // `found` keeps pointers to the slots inside the blocks, not copies. They hold because the
        // blocks are not changed before the loop below has used them, and the list is cleared for
        // each floor.
        for (const auto& [key, block] : blocks) {
            for (const TilePtr& tile : *block) {
                if (!tile || !tile->hasCreature())
                    continue;
                const Position& p = tile->getPosition();
                if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1)
                    found.push_back(&tile);
            }
        }
        std::sort(found.begin(), found.end(), [](const TilePtr* a, const TilePtr* b) {
            const Position &pa = (*a)->getPosition(), &pb = (*b)->getPosition();
            return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
        });
        for (const TilePtr* tile : found)
            appendSpectators(*tile, out, seen);
    }
    return out;
}

// Reads the pattern into a flat list of cells, row by row, and lays its middle cell on the centre.
// A direction letter counts as set only when it matches `direction`, so one pattern can serve four
// facings. Only the centre's floor is searched.
std::vector<CreaturePtr> Map::getSpectatorsByPattern(const Position& centre, const std::string& pattern,
                                                     Lmr::Direction direction)
{
    std::vector<bool> cells;
    size_t width = 0, height = 0, rowCells = 0;
    bool badWidth = false;
    // The first finished row fixes the width, and a later row of another length marks the pattern
    // as bad.
    const auto endRow = [&] {
        if (height == 0)
            width = rowCells;
        else if (rowCells != width)
            badWidth = true;
        ++height;
        rowCells = 0;
    };
    for (const char c : pattern) {
        bool in = false;
        switch (c) {
            case '1':
            case '+': in = true; break;
            case '0':
            case '-': in = false; break;
            case 'N':
            case 'n': in = direction == Lmr::North; break;
            case 'E':
            case 'e': in = direction == Lmr::East; break;
            case 'S':
            case 's': in = direction == Lmr::South; break;
            case 'W':
            case 'w': in = direction == Lmr::West; break;
            default:
                // Any other character ends a row of at least two cells (a CR LF ends it once).
                if (rowCells >= 2)
                    endRow();
                // This break leaves only the switch; the same test after the switch then leaves
                // the loop.
                if (badWidth)
                    break;
                continue;
        }
        if (badWidth)
            break;
        cells.push_back(in);
        ++rowCells;
    }
    // The last row needs no separator after it, and here even a single cell counts, so the pattern
    // "1" is a 1 by 1 grid.
    if (!badWidth && rowCells > 0)
        endRow();
    if (badWidth) {
        g_logger.error("Invalid pattern for getSpectatorsByPattern: {}", pattern);
        return {};
    }
    // Only odd sizes have a middle cell to put on the centre. An empty pattern has size 0 by 0 and
    // is refused here too.
    if (width % 2 == 0 || height % 2 == 0) {
        g_logger.error(
            "Invalid pattern for getSpectatorsByPattern, width and height should be odd (height: {} width: {})", height,
            width);
        return {};
    }
    std::vector<CreaturePtr> out;
    out.reserve(m_knownCreatures.size());
    absl::flat_hash_set<uint32_t> seen;
    seen.reserve(m_knownCreatures.size());
    // With width 5 and centre x 100, left is 98 and the columns cover 98 to 102.
    const int64_t top = int64_t(centre.y) - int64_t(height / 2), left = int64_t(centre.x) - int64_t(width / 2);
    for (size_t row = 0; row < height; ++row) {
        for (size_t col = 0; col < width; ++col) {
            if (!cells[row * width + col])
                continue;
            const int64_t x = left + int64_t(col), y = top + int64_t(row);
            // Cells beyond the map are skipped rather than clamped, as clamping would look at an
            // edge tile the pattern did not name.
            if (x < 0 || y < 0 || x > kMaxCoordinate || y > kMaxCoordinate)
                continue;
            appendSpectators(getTile(Position(int32_t(x), int32_t(y), centre.z)), out, seen);
        }
    }
    return out;
}

// Goes through the existing tiles floor by floor and stops at `max` matches. The result holds one
// item per position: emplace keeps the first match of a tile, while further matches there still
// count.
std::unordered_map<Position, ItemPtr> Map::findItemsById(uint16_t itemId, uint32_t max)
{
    std::unordered_map<Position, ItemPtr> out;
    uint32_t count = 0;
    for (const MapFloor& floor : m_floors) {
        for (const auto& [key, block] : floor.tileBlocks) {
            for (const TilePtr& tile : *block) {
                if (!tile || tile->isEmpty())
                    continue;
                for (const ItemPtr& item : tile->getItems()) {
                    if (item->getId() != itemId)
                        continue;
                    out.emplace(tile->getPosition(), item);
                    // Tested after the item was added, so a `max` of 0 still returns one match.
                    if (++count >= max)
                        return out;
                }
            }
        }
    }
    return out;
}

// A negative floor asks for every floor up to the lower of the configured maximum and the last one
// held; a floor above that gives an empty list.
std::vector<TilePtr> Map::getTiles(int8_t floor)
{
    std::vector<TilePtr> out;
    const int maxZ = std::min<int>(g_gameConfig.getMapMaxZ(), int(m_floors.size()) - 1);
    if (floor > maxZ)
        return out;
    const int first = floor < 0 ? 0 : floor, last = floor < 0 ? maxZ : floor;
    for (int z = first; z <= last; ++z) {
        for (const auto& [key, block] : m_floors[size_t(z)].tileBlocks) {
            for (const TilePtr& tile : *block) {
                if (tile)
                    out.push_back(tile);
            }
        }
    }
    return out;
}

// A position without a tile answers false here, whereas isSightClear lets sight pass through such
// a position.
bool Map::isLookPossible(const Position& pos) const
{
    const TilePtr& tile = getTile(pos);
    return tile && tile->isLookPossible();
}

// Starts from the end with the smaller z, walks on that floor to the other end's column, then goes
// down that column. The starting tile itself is not tested by the walk.
bool Map::isSightClear(const Position& from, const Position& to) const
{
    if (from == to)
        return true;
    const Position& s = from.z <= to.z ? from : to;
    const Position& t = from.z <= to.z ? to : from;
    const int64_t dx = int64_t(t.x) - s.x, dy = int64_t(t.y) - s.y;
    const int sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    // How far a point lies from the straight line between the ends, scaled by the line's length.
    // It stays in integers, so comparisons are exact; at the target it is 0.
    const auto error = [&](int64_t px, int64_t py) { return std::llabs(dy * px - dx * py + dx * t.y - dy * t.x); };
    int64_t x = s.x, y = s.y;
    while (x != t.x || y != t.y) {
        if (y == t.y) {
            x += sx;
        } else if (x == t.x) {
            y += sy;
        } else {
            const int64_t eX = error(x + sx, y), eY = error(x, y + sy), eD = error(x + sx, y + sy);
            // Ties favour the x step. From (0,0) to (4,2) the first step has errors 2 for x, 4 for
            // y and 2 for the diagonal, so x moves alone; from (1,0) they are 4, 2 and 0, so both
            // move. The walk visits (1,0), (2,1), (3,1), (4,2).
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
    // From z 5 to z 7 this looks at floors 5 and 6 of the target column, where a single thing
    // blocks sight. Ends on one floor skip the loop.
    for (int z = s.z; z < t.z; ++z) {
        const TilePtr& tile = getTile(Position(t.x, t.y, uint8_t(z)));
        if (tile && tile->getThingCount() > 0)
            return false;
    }
    return true;
}

// Climbs floor by floor until something covers the position. `loading` is only ever set to true
// here, so the caller must clear it first; false together with `loading` means the answer is not
// settled yet.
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

// Each higher floor gets two tests: tall ground on the four tiles towards larger x and y, then
// opaque tiles on the four towards smaller x and y. `loading` works as in isCovered.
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
            // Unlike the break above, this one leaves `passed` true, so one opaque tile is enough.
            // A missing origin tile counts as having nothing large on it.
            if (first &&
                (!origin || (!(origin->getFlags() & TileNotSingleDimension) && !origin->hasWalkingCreatures())))
                break;
            first = false;
        }
        if (passed)
            return true;
    }
    return false;
}
