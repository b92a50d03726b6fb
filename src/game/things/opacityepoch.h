#pragma once

// A counter that rises whenever a thing type learns whether it is opaque (its texture is built
// or its appearance is loaded) and whenever the types are loaded anew. Whoever keeps an answer
// that depends on types' opacity stamps it with the counter and asks again once it moved.
// Any thread; relaxed: a stamp only has to change after the opacity it announces.

#include <atomic>
#include <cstdint>

inline std::atomic<uint64_t> g_thingOpacityEpoch{0};

inline void announceThingOpacityChange() { g_thingOpacityEpoch.fetch_add(1, std::memory_order_relaxed); }
