#pragma once

// The bounty talisman's upgrade curve: the value a talisman path gives at a level and the
// highest level a path reaches. Pure functions, any thread.

#include <cstdint>

// Level 0 gives 0. Paths 0 to 2: level x 50 + 200 up to level 26, then level x 25 + 850, at most
// 5000. Path 3: level x 100 up to level 20, then level x 50 + 1000, at most 10000. Any other
// path gives 0.
uint16_t getBountyTalismanValue(uint8_t level, uint8_t path);

// 180 for path 3, 166 for every other path.
uint8_t getBountyTalismanMaxLevel(uint8_t path);
