// The condition the store records' field lists test (windowrecords.h); their Lua push is the
// one of recordfields.h.

#include "game/state/windowrecordcasts.h"

#include "game/state/game.h"

namespace {

constexpr uint16_t kCompactStoreOffersVersion = 1310;

} // namespace

bool compactStoreOffers() { return g_game.getClientVersion() >= kCompactStoreOffersVersion; }
