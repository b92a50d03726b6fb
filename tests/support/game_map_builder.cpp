/*
 * Holds a model of the map's tiles, each a list of already encoded things, and writes the messages
 * that describe parts of it. The builders work out which rectangle and floors a message covers,
 * and area() encodes those tiles with runs of empty ones compressed. The layout sets the view
 * size, the floor limits and whether move messages carry a position, so area() and its callers
 * must agree on the same floor order and shift.
 */
#include "support/game_map_builder.h"

#include <algorithm>

namespace gametest {

namespace {

void mapU8(Bytes& out, uint8_t v) { out.push_back(v); }
// Writes the low byte first, so the marker 0xFF02 goes out as 02 FF.
void mapU16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

constexpr uint16_t kRunMarker = 0xFF00;
constexpr int kLongestRun = 0xFF;

} // namespace

void putPosition(Bytes& out, MapPos pos)
{
    mapU16(out, uint16_t(pos.x));
    mapU16(out, uint16_t(pos.y));
    mapU8(out, uint8_t(pos.z));
}

Bytes plainItem(uint16_t id)
{
    Bytes out;
    mapU16(out, id);
    return out;
}

// Removes the first thing whose bytes match exactly. A tile that becomes empty is erased too,
// after which the list reference is no longer valid and must not be used.
bool WorldModel::take(MapPos pos, const Bytes& thing)
{
    const auto it = m_tiles.find(pos);
    if (it == m_tiles.end())
        return false;
    auto& list = it->second;
    const auto found = std::find(list.begin(), list.end(), thing);
    if (found == list.end())
        return false;
    list.erase(found);
    if (list.empty())
        m_tiles.erase(it);
    return true;
}

// The pointer leads into the model itself, so a take() that empties the tile leaves it dangling.
const std::vector<Bytes>* WorldModel::tile(MapPos pos) const
{
    const auto it = m_tiles.find(pos);
    return it == m_tiles.end() ? nullptr : &it->second;
}

// The order matters, as tiles are written in it: descending to 0 from the sea floor, but ascending
// below it. With sea floor 7, range 2 and enough depth, z 8 gives 6, 7, 8, 9, 10.
std::vector<int> WorldModel::floorsAround(int z) const
{
    std::vector<int> floors;
    if (z <= m_layout.seaFloor) {
        for (int k = m_layout.seaFloor; k >= 0; --k)
            floors.push_back(k);
    } else {
        for (int k = std::max(0, z - m_layout.range); k <= std::min(m_layout.maxZ, z + m_layout.range); ++k)
            floors.push_back(k);
    }
    return floors;
}

void WorldModel::appendTile(Bytes& out, MapPos pos) const
{
    if (const auto* things = tile(pos))
        for (const Bytes& thing : *things)
            out.insert(out.end(), thing.begin(), thing.end());
}

// Things A, two empty tiles and B come out as A, 02 FF, B, 00 FF. The run is not reset between
// floors, so one marker can span several.
Bytes WorldModel::area(int x, int y, int z, int width, int height, const std::vector<int>& floors) const
{
    Bytes out;
    // Empty tiles after the last described one; -1 while none has been described.
    int run = -1;
    for (const int floor : floors) {
        // Each floor is shifted diagonally by its distance: seen from z 7, floor 5 is read two
        // tiles further along x and y.
        const int offset = z - floor;
        for (int i = 0; i < width; ++i) {
            for (int j = 0; j < height; ++j) {
                const MapPos pos{x + i + offset, y + j + offset, floor};
                const auto* things = tile(pos);
                const bool empty = !things || things->empty();
                // A first empty tile, or one met when the run is at 255, falls through and is
                // described as a tile with no things, which starts a new run at 0.
                if (empty && run >= 0 && run < kLongestRun) {
                    ++run;
                    continue;
                }
                if (run >= 0)
                    mapU16(out, uint16_t(kRunMarker + run));
                appendTile(out, pos);
                run = 0;
            }
        }
    }
    // Closes the last tile; with no floors the run is still -1 and the result stays empty.
    if (run >= 0)
        mapU16(out, uint16_t(kRunMarker + run));
    return out;
}

Bytes WorldModel::mapDescription(MapPos centre) const
{
    Bytes out{0x64};
    putPosition(out, centre);
    const Layout& l = m_layout;
    const Bytes tiles = area(centre.x - l.left, centre.y - l.top, centre.z, l.left + l.right + 1, l.top + l.bottom + 1,
                             floorsAround(centre.z));
    out.insert(out.end(), tiles.begin(), tiles.end());
    return out;
}

Bytes WorldModel::floorDescription(MapPos centre, int floor) const
{
    Bytes out{0x4B};
    putPosition(out, centre);
    mapU8(out, uint8_t(floor));
    const Layout& l = m_layout;
    const Bytes tiles = area(centre.x - l.left, centre.y - l.top, centre.z, l.left + l.right + 1, l.top + l.bottom + 1,
                             {floor});
    out.insert(out.end(), tiles.begin(), tiles.end());
    return out;
}

// The centre is the position before the step, so the strip lies one tile outside the current view.
// One call sends one strip: a dy below 0 wins over dx, and a diagonal step needs a second call.
Bytes WorldModel::mapMove(MapPos centre, int dx, int dy) const
{
    const Layout& l = m_layout;
    const int width = l.left + l.right + 1;
    const int height = l.top + l.bottom + 1;
    Bytes out;
    Bytes tiles;
    const std::vector<int> floors = floorsAround(centre.z);
    if (dy < 0) {
        out.push_back(0x65);
        tiles = area(centre.x - l.left, centre.y - 1 - l.top, centre.z, width, 1, floors);
    } else if (dx > 0) {
        out.push_back(0x66);
        tiles = area(centre.x + 1 + l.right, centre.y - l.top, centre.z, 1, height, floors);
    } else if (dy > 0) {
        out.push_back(0x67);
        tiles = area(centre.x - l.left, centre.y + 1 + l.bottom, centre.z, width, 1, floors);
    } else {
        out.push_back(0x68);
        tiles = area(centre.x - 1 - l.left, centre.y - l.top, centre.z, 1, height, floors);
    }
    if (l.movePositions)
        putPosition(out, centre);
    out.insert(out.end(), tiles.begin(), tiles.end());
    return out;
}

Bytes WorldModel::floorChangeUp(MapPos centre) const
{
    const Layout& l = m_layout;
    Bytes out{0xBE};
    if (l.movePositions)
        putPosition(out, centre);
    const int nz = centre.z - 1;
    std::vector<int> floors;
    // Surfacing sends only floors not yet in view. With sea floor 7 and range 2, going from 8 to 7
    // adds 5 down to 0, as 6 and 7 were already sent.
    if (nz == l.seaFloor) {
        for (int k = l.seaFloor - l.range; k >= 0; --k)
            floors.push_back(k);
    } else if (nz > l.seaFloor && nz - l.range >= 0) {
        floors.push_back(nz - l.range);
    }
    const Bytes tiles = area(centre.x - l.left, centre.y - l.top, centre.z, l.left + l.right + 1, l.top + l.bottom + 1,
                             floors);
    out.insert(out.end(), tiles.begin(), tiles.end());
    return out;
}

Bytes WorldModel::floorChangeDown(MapPos centre) const
{
    const Layout& l = m_layout;
    Bytes out{0xBF};
    if (l.movePositions)
        putPosition(out, centre);
    const int nz = centre.z + 1;
    std::vector<int> floors;
    // Going below the sea floor sends the new floor and those under it; deeper steps add one floor
    // at most, and steps that stay above add none.
    if (nz == l.seaFloor + 1) {
        for (int k = nz; k <= std::min(l.maxZ, nz + l.range); ++k)
            floors.push_back(k);
    } else if (nz > l.seaFloor + 1 && nz + l.range <= l.maxZ) {
        floors.push_back(nz + l.range);
    }
    const Bytes tiles = area(centre.x - l.left, centre.y - l.top, centre.z, l.left + l.right + 1, l.top + l.bottom + 1,
                             floors);
    out.insert(out.end(), tiles.begin(), tiles.end());
    return out;
}

Bytes WorldModel::updateTile(MapPos pos) const
{
    Bytes out{0x69};
    putPosition(out, pos);
    appendTile(out, pos);
    // A run of 0 ends the tile, so an empty one is just the position and this marker.
    mapU16(out, kRunMarker);
    return out;
}

} // namespace gametest
