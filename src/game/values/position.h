#pragma once

// A place in the game world: column x (growing east), row y (growing south) and floor z.
// A value type passed everywhere by value; no thread rules of its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace Lmr {

enum Direction : uint8_t
{
    North = 0,
    East = 1,
    South = 2,
    West = 3,
    NorthEast = 4,
    SouthEast = 5,
    SouthWest = 6,
    NorthWest = 7,
    InvalidDirection = 8,
};

} // namespace Lmr

class Position
{
public:
    // The off-map marker (65535, 65535, 255): things that stand on no tile carry it.
    constexpr Position() = default;
    constexpr Position(int32_t x_, int32_t y_, uint8_t z_) : x(x_), y(y_), z(z_) {}

    // On the map: 0 <= x, y < 65535 and z no higher than the configured top floor number.
    bool isValid() const;
    // False only for the off-map marker itself.
    constexpr bool isDefined() const { return !(x == 65535 && y == 65535 && z == 255); }

    constexpr Position translated(int32_t dx, int32_t dy, int8_t dz = 0) const
    {
        return Position(x + dx, y + dy, static_cast<uint8_t>(z + dz));
    }

    // Moves n floors up along the covering diagonal (x and y grow by n, z shrinks by n); a move
    // that would leave the map leaves the position as it was and answers false.
    bool moveUpFloors(int8_t n);
    // The covering diagonal downwards: (x - n, y - n, z + n); refused (false, unchanged) when
    // it leaves the map.
    bool coveredDown(int8_t n);
    // z - n on the same x and y; refused (false, unchanged) below floor 0 or above the top floor.
    bool up(int8_t n);

    // Whether pos lies in the rectangle [x - minX, x + maxX] x [y - minY, y + maxY]. A position
    // on another floor is false unless ignoreZ, which first moves a copy of it onto this floor.
    // Inline: searches ask it for every tile.
    bool isInRange(const Position& pos, uint16_t minXRange, uint16_t maxXRange, uint16_t minYRange, uint16_t maxYRange,
                   bool ignoreZ = false) const
    {
        Position q = pos;
        if (pos.z != z) {
            if (!ignoreZ)
                return false;
            q.moveUpFloors(int8_t(int(pos.z) - int(z)));
        }
        // 64-bit: ranges near the 32-bit ends must not wrap.
        return int64_t(x) - minXRange <= q.x && q.x <= int64_t(x) + maxXRange && int64_t(y) - minYRange <= q.y &&
               q.y <= int64_t(y) + maxYRange;
    }
    // Whether pos lies within xRange and yRange of this position on this very floor (so with
    // ignoreZ a position on another floor is moved, and still out of range).
    bool isInRange(const Position& pos, uint16_t xRange, uint16_t yRange, bool /*ignoreZ*/ = false) const
    {
        if (pos.z != z)
            return false;
        const int64_t dx = int64_t(x) - pos.x;
        const int64_t dy = int64_t(y) - pos.y;
        return dx <= xRange && -dx <= xRange && dy <= yRange && -dy <= yRange;
    }

    // The eight positions around, column by column from the north-west to the south-east.
    std::array<Position, 8> getNeighbours() const;

    constexpr bool operator==(const Position& other) const = default;

    // The packed key ((x << 13) + y) << 4 plus z in wrapping 32-bit arithmetic, sign-extended:
    // x * 131072 + y * 16 + z modulo 2^32. Cheap, but x values 32768 apart collide and one floor
    // falls into few probe groups: the tables keyed by Position hash with AbslHashValue (or
    // std::hash) below; this is for callers that want the packed value itself.
    struct Hasher
    {
        constexpr size_t operator()(const Position& p) const noexcept
        {
            const uint32_t packed = ((uint32_t(p.x) << 13) + uint32_t(p.y)) * 16u + p.z;
            return size_t(int64_t(int32_t(packed)));
        }
    };

    // For Abseil's hash tables (the map's tiles).
    template<typename H>
    friend H AbslHashValue(H h, const Position& p)
    {
        return H::combine(std::move(h), p.x, p.y, p.z);
    }

    int32_t x = 65535;
    int32_t y = 65535;
    uint8_t z = 255;
};

template<>
struct std::hash<Position>
{
    size_t operator()(const Position& p) const noexcept
    {
        const uint64_t key = (uint64_t(uint32_t(p.x)) << 32) ^ (uint64_t(uint32_t(p.y)) << 8) ^ p.z;
        return std::hash<uint64_t>{}(key * 0x9E3779B97F4A7C15ull);
    }
};

// Radians in [0, 2pi) from `from` to `to` with north up (the floor is ignored); -1 when both
// have the same x and y.
double getAngleFromPos(const Position& from, const Position& to);
// The compass direction of that angle by 45-degree sectors; the same x and y give east.
Lmr::Direction getDirectionFromPos(const Position& from, const Position& to);
