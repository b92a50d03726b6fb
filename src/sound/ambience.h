#pragma once

// The records of the item ambience around the local player that SoundManager keeps
// (ambience.cpp): what one map tile adds to each ambience object stream of the catalogue, each
// stream's total and closest tile, and the looping source of each stream that sounds.
// Plain values. Thread: logic-and-draw.

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "sound/sounddebug.h"

class SoundSource;

// A position as one 64-bit key, unique for every position (16 bits each of x and y, 8 of z),
// so that the ambience tables never mix up two tiles however far apart they lie.
constexpr uint64_t ambientKey(const SoundPosition& p)
{
    return (uint64_t(p.x) << 24) | (uint64_t(p.y) << 8) | uint64_t(p.z);
}
constexpr SoundPosition ambientKeyPosition(uint64_t key)
{
    return SoundPosition{uint16_t(key >> 24), uint16_t(key >> 8), uint8_t(key)};
}

// What one tile adds: per stream, how many of its counted items lie within that stream's
// distance of the player; whether it holds any counted item type at all (it keeps its record
// then, even when nothing is near enough); and the smallest and largest distance of the
// streams of its items, which tell whether a step of the player can change its counts.
struct TileAmbience
{
    static constexpr uint32_t kNoDistance = std::numeric_limits<uint32_t>::max();

    // (stream id, count > 0): a tile holds items of few streams, so a short list.
    std::vector<std::pair<uint32_t, int32_t>> counts;
    bool hasAmbientItems = false;
    uint32_t minDistance = kNoDistance;
    uint32_t maxDistance = 0;

    int32_t countOf(uint32_t stream) const
    {
        for (const auto& [id, count] : counts)
            if (id == stream)
                return count;
        return 0;
    }
    void add(uint32_t stream)
    {
        for (auto& [id, count] : counts)
            if (id == stream) {
                ++count;
                return;
            }
        counts.emplace_back(stream, 1);
    }
    void clear()
    {
        counts.clear();
        hasAmbientItems = false;
        minDistance = kNoDistance;
        maxDistance = 0;
    }
};

// One stream with counted items in range: their total and the tile closest to the player
// (none: the invalid position and the largest finite distance).
struct AmbienceStreamState
{
    int32_t count = 0;
    double closestDistance = std::numeric_limits<double>::max();
    SoundPosition closestPosition;
    bool active = false; // marks the streams whose sound an update keeps or starts
};

// The looping sound of one stream.
struct AmbiencePlayback
{
    uint32_t soundId = 0;
    std::shared_ptr<SoundSource> source;
};
