// The bounty talisman's upgrade curve.

#include "game/state/bountytalisman.h"

#include <algorithm>

namespace {

// The three damage paths share one curve; the fourth (the loot path) has its own.
constexpr uint8_t TalismanLootPath = 3;

} // namespace

uint16_t getBountyTalismanValue(uint8_t level, uint8_t path)
{
    if (level == 0 || path > TalismanLootPath)
        return 0;
    const int l = level;
    if (path == TalismanLootPath)
        return uint16_t(std::min(l <= 20 ? l * 100 : l * 50 + 1000, 10000));
    return uint16_t(std::min(l <= 26 ? l * 50 + 200 : l * 25 + 850, 5000));
}

uint8_t getBountyTalismanMaxLevel(uint8_t path) { return path == TalismanLootPath ? 180 : 166; }
