#pragma once

// The room an answer's body grows in on its way to the caller: one string, never copied but
// when it moves to a larger room, and no room it left behind kept touched.
// Used by g_http's request worker. Threads: the transfer's.

#include <cstddef>
#include <cstdint>
#include <string>

namespace bodyroom {

// A body below this doubles its room; one that needs more takes its bound's room at once.
inline constexpr size_t kDoublingBytes = size_t(8) << 20;

// Room for `more` bytes past the body, which with them stays within `bound` (the caller
// checks that).
void makeRoom(std::string& body, size_t more, uint64_t bound);
// A body that took its bound's room and filled at most half of it gives the rest back.
void fitRoom(std::string& body, uint64_t bound);

} // namespace bodyroom
