#include "web/client/bodyroom.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace bodyroom {

namespace {

// Rooms below this hand nothing back: what a body leaves below it is a few pages.
constexpr size_t kReleaseBytes = size_t(64) << 10;

// Hands the whole pages of a room the body has left back to the system, before the room is
// freed (the pages are still ours, and the allocator's own words about the block sit outside
// them). Freed with its pages touched, a room stays resident: the allocator keeps what a
// thread of its own arena frees as that heap's free top, which it gives back only past a trim
// threshold that rises with the large blocks the process has freed before (to 64 MiB), and
// which malloc_trim does not reach. The doubling rooms of a body (up to 8 MiB, 16 MiB in all)
// then sat beside its bound's room: a gzip bomb of the 64 MiB bound peaked at +80 MiB resident
// and a brotli bomb, with the decoder's 16 MiB window, at +96 MiB.
void releasePages(std::string& left)
{
    if (left.capacity() < kReleaseBytes)
        return;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(left.data());
    const uintptr_t begin = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + left.capacity()) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// The body in a room of `room` bytes; the room it leaves hands its pages back first.
void moveTo(std::string& body, size_t room)
{
    std::string moved;
    moved.reserve(room);
    moved.append(body);
    releasePages(body);
    body.swap(moved);
}

} // namespace

// The body grows in one string that is never copied on its way to the caller. A string that
// doubles holds its old room and its new one at once while it copies: an endless body of the
// 64 MiB bound rose to 96 MiB that way, and a download of the 1 GiB bound to 1.5 GiB. So the
// room doubles only up to kDoublingBytes; a body that needs more gets the whole bound at once,
// of which only what the body fills is ever touched. An announced length is reserved whole at
// the start (by the caller). Either way the room, and what of it is touched, stay within the
// bound and kDoublingBytes (but for the moment of fitRoom's copy).
void makeRoom(std::string& body, size_t more, uint64_t bound)
{
    const size_t needed = body.size() + more;
    if (needed <= body.capacity())
        return;
    const size_t room = std::max(needed, body.capacity() * 2);
    if (room > kDoublingBytes) {
        try {
            moveTo(body, static_cast<size_t>(bound));
            return;
        } catch (const std::bad_alloc&) {
            // The system grants no room of the bound's size at once: grow as the string does.
        }
    }
    moveTo(body, room);
}

// A download kept in the store then holds its own size and not its bound's. The copy touches
// twice the body at most, within the bound (the heap's counters, which count room reserved,
// see the bound and the body for that moment). The bound's room is a mapping of its own,
// which the free gives back whole.
void fitRoom(std::string& body, uint64_t bound)
{
    if (body.capacity() > kDoublingBytes && body.size() <= bound / 2 && body.capacity() - body.size() > kDoublingBytes)
        body.shrink_to_fit();
}

} // namespace bodyroom
