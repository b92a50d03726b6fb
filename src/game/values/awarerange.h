#pragma once

// The tiles around a centre, in tiles from it to the left, top, right and bottom: the part of
// the world the server keeps the client aware of, and the ranges a map view counts as in
// range or hands to the tiles' render checks. A plain value.

#include <cstdint>

struct AwareRange
{
    uint8_t left = 0;
    uint8_t top = 0;
    uint8_t right = 0;
    uint8_t bottom = 0;

    bool operator==(const AwareRange&) const = default;
};
