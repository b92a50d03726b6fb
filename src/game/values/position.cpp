/*
 * Checks and moves positions against the map's limits, and turns the offset between two positions
 * into an angle and a compass direction. The floor moves work out the target in wider integers and
 * store it only once it is within bounds. The highest floor is read from g_gameConfig on each
 * call, so a changed maximum counts at once.
 */
#include "game/values/position.h"

#include <cmath>

#include "game/values/gameconfig.h"

bool Position::isValid() const { return x >= 0 && x < 65535 && y >= 0 && y < 65535 && z <= g_gameConfig.getMapMaxZ(); }

namespace {

// n floors up along the covering diagonal (one tile right and down per floor); negative n goes
// down. Fails, changing nothing, when the result leaves the map.
bool shiftAlongCover(Position& pos, int n)
{
    // From (100, 100, 7), n = 2 gives (102, 102, 5).
    const int64_t nx = int64_t(pos.x) + n;
    const int64_t ny = int64_t(pos.y) + n;
    const int nz = int(pos.z) - n;
    if (nx < 0 || nx > 65535 || ny < 0 || ny > 65535 || nz < 0 || nz > g_gameConfig.getMapMaxZ())
        return false;
    pos.x = int32_t(nx);
    pos.y = int32_t(ny);
    pos.z = uint8_t(nz);
    return true;
}

} // namespace

bool Position::moveUpFloors(int8_t n) { return shiftAlongCover(*this, n); }

// Widened before the negation: -128 becomes 128, which int8_t cannot hold.
bool Position::coveredDown(int8_t n) { return shiftAlongCover(*this, -int(n)); }

bool Position::up(int8_t n)
{
    const int nz = int(z) - n;
    if (nz < 0 || nz > g_gameConfig.getMapMaxZ())
        return false;
    z = uint8_t(nz);
    return true;
}

std::array<Position, 8> Position::getNeighbours() const
{
    return {Position(x - 1, y - 1, z), Position(x - 1, y, z),     Position(x - 1, y + 1, z), Position(x, y - 1, z),
            Position(x, y + 1, z),     Position(x + 1, y - 1, z), Position(x + 1, y, z),     Position(x + 1, y + 1, z)};
}

double getAngleFromPos(const Position& from, const Position& to)
{
    if (from.x == to.x && from.y == to.y)
        return -1.0;
    // The rows are subtracted the other way round because y grows south: one tile north gives
    // atan2(1, 0), a quarter turn.
    double angle = std::atan2(double(int64_t(from.y) - to.y), double(int64_t(to.x) - from.x));
    if (angle < 0)
        angle += double(6.2831854820251465f);
    return angle;
}

Lmr::Direction getDirectionFromPos(const Position& from, const Position& to)
{
    static const float pi = std::acos(-1.0f);
    const double degrees = getAngleFromPos(from, to) * 180.0 / double(pi);
    // East spans the zero angle, hence the two tests; the -1 for equal places arrives as about
    // -57.3 and lands here too.
    if (degrees >= 337.5 || degrees < 22.5)
        return Lmr::East;
    if (degrees < 67.5)
        return Lmr::NorthEast;
    if (degrees < 112.5)
        return Lmr::North;
    if (degrees < 157.5)
        return Lmr::NorthWest;
    if (degrees < 202.5)
        return Lmr::West;
    if (degrees < 247.5)
        return Lmr::SouthWest;
    if (degrees < 292.5)
        return Lmr::South;
    return Lmr::SouthEast;
}
