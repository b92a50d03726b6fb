#pragma once

// The scripted game server's world: a small model of tiles (each a list of thing records as
// the wire carries them: items, creatures) and the map messages made from it, as a server
// writes them: whole and one-floor descriptions, the row or column after a step, the floors a
// floor change brings into view and single tiles. Floors go in the client's floor order (on or
// above the sea floor from the sea floor up to 0, underground from "range" above to "range"
// below), each floor shifted diagonally by centre floor - floor, tiles column by column, and
// runs of empty tiles written as one 0xFF00 + n marker that carries across floors.

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "support/net_frames.h"

namespace gametest {

using nettest::Bytes;

struct MapPos
{
    int x = 0;
    int y = 0;
    int z = 0;

    auto operator<=>(const MapPos&) const = default;
};

class WorldModel
{
public:
    // The client's aware range and the floor layout of its setup.
    struct Layout
    {
        int left = 8, top = 6, right = 9, bottom = 7;
        int maxZ = 15, seaFloor = 7, range = 2;
        bool movePositions = false; // feature 31: moves and floor changes carry the centre
    };

    WorldModel() = default;
    explicit WorldModel(Layout layout) : m_layout(layout) {}

    const Layout& layout() const { return m_layout; }
    Layout& layout() { return m_layout; }

    // Appends a thing record to the tile (stack positions in the order given).
    void put(MapPos pos, const Bytes& thing) { m_tiles[pos].push_back(thing); }
    // Puts `thing` on every tile from `from` to `to` (corners included) of floor from.z.
    void fill(MapPos from, MapPos to, const Bytes& thing)
    {
        for (int x = from.x; x <= to.x; ++x)
            for (int y = from.y; y <= to.y; ++y)
                put({x, y, from.z}, thing);
    }
    void clear(MapPos pos) { m_tiles.erase(pos); }
    // Takes the first record equal to `thing` off the tile; false when it is not there.
    bool take(MapPos pos, const Bytes& thing);
    const std::vector<Bytes>* tile(MapPos pos) const;
    const std::map<MapPos, std::vector<Bytes>>& tiles() const { return m_tiles; }

    // The floors the client keeps around a centre on floor z, in its reading order.
    std::vector<int> floorsAround(int z) const;

    // The tiles of the area whose top-left corner on floor z is (x, y), for each of `floors`
    // in order, with the skip runs carried across them; what follows the last run marker.
    Bytes area(int x, int y, int z, int width, int height, const std::vector<int>& floors) const;

    // ---- messages (opcode first) ----
    Bytes mapDescription(MapPos centre) const;              // 0x64
    Bytes floorDescription(MapPos centre, int floor) const; // 0x4B
    // 0x65-0x68 for a step from `centre` by (dx, dy), one of the four directions.
    Bytes mapMove(MapPos centre, int dx, int dy) const;
    Bytes floorChangeUp(MapPos centre) const;   // 0xBE, from the old centre
    Bytes floorChangeDown(MapPos centre) const; // 0xBF, from the old centre
    Bytes updateTile(MapPos pos) const;         // 0x69

private:
    // The tile's records, then the end of the tile (without the run marker).
    void appendTile(Bytes& out, MapPos pos) const;

    Layout m_layout;
    std::map<MapPos, std::vector<Bytes>> m_tiles;
};

// A position as the wire carries it.
void putPosition(Bytes& out, MapPos pos);
// An item record of a type with no count, phase, container or podium fields.
Bytes plainItem(uint16_t id);

} // namespace gametest
