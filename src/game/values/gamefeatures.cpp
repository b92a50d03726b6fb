/*
 * Expands the feature list into a constant table of enumerator, name and description, checks its
 * order at compile time and hands it out as a view that stays valid for the whole run.
 */
#include "game/values/gamefeatures.h"

constinit GameFeatures g_gameFeatures;

namespace {

constexpr Lmr::GameFeatureRow GameFeatureList[] = {
#define GAME_FEATURE(number, name, switches) {Lmr::name, #name, switches},
#include "game/values/gamefeatures.def"
#undef GAME_FEATURE
};

// A number listed twice would give one feature two names again.
constexpr bool inNumberOrder()
{
    // Neighbours are compared with >=, so 5, 5 fails just as 6, 5 does.
    for (size_t i = 1; i < std::size(GameFeatureList); ++i) {
        if (GameFeatureList[i - 1].feature >= GameFeatureList[i].feature)
            return false;
    }
    return GameFeatureList[std::size(GameFeatureList) - 1].feature < Lmr::GameFeatureCount;
}
static_assert(inNumberOrder(), "gamefeatures.def lists each feature once, in number order, below GameFeatureCount");

} // namespace

std::span<const Lmr::GameFeatureRow> Lmr::gameFeatureRows() { return GameFeatureList; }
