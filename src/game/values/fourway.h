#pragma once

// The four-way direction a creature and its paperdolls show, shared by both.

#include <cstdint>

#include "game/values/position.h"

// North-east and south-east show as east, south-west and north-west as west; the others (and
// directions out of range) as they are.
constexpr uint8_t fourWay(Lmr::Direction d)
{
    switch (d) {
        case Lmr::NorthEast:
        case Lmr::SouthEast: return Lmr::East;
        case Lmr::SouthWest:
        case Lmr::NorthWest: return Lmr::West;
        default: return uint8_t(d);
    }
}
