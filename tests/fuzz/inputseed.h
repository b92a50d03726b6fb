#pragma once

// Seeds the engine's random generator from a fuzz input, so that the same bytes draw the same
// numbers and a finding replays exactly (the generator is otherwise seeded by the system).

#include <cstddef>
#include <cstdint>

#include "util/random.h"

namespace fuzzinput {

// FNV-1a of the input.
inline uint32_t hashOf(const uint8_t* data, size_t size)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

inline void seedRandom(const uint8_t* data, size_t size) { stdext::random_generator().seed(hashOf(data, size)); }

} // namespace fuzzinput
