// The room an answer's body grows in: a body reaches its bound whole, in rooms within the bound,
// and the rooms it grew through are handed back as it leaves them rather than kept touched
// beside the next (a bomb's peak held 16 MiB of them beside the 64 MiB bound).

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "web/client/bodyroom.h"

namespace {

// The bytes of the whole pages of [data, data + size) the system holds in memory; a range no
// longer mapped holds none.
size_t residentBytes(const char* data, size_t size)
{
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (end <= begin)
        return 0;
    std::vector<unsigned char> pages((end - begin) / page);
    if (::mincore(reinterpret_cast<void*>(begin), end - begin, pages.data()) != 0)
        return 0;
    return size_t(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; })) * page;
}

TEST(BodyRoom, ABodyGrowsToItsBoundWithoutKeepingTheRoomsItLeft)
{
    constexpr uint64_t kBound = uint64_t(64) << 20;
    // A large block freed raises the allocator's threshold for blocks of their own mapping, as
    // a client's textures and earlier answers do: the body's rooms then come from its heap,
    // which kept them touched when they were freed.
    void* (*volatile allocate)(size_t) = std::malloc;
    void* large = allocate(size_t(16) << 20);
    std::free(large);

    std::string body;
    const std::string piece(16 << 10, 'b');
    size_t kept = 0; // bytes of the rooms the body left found resident right after each move
    size_t moves = 0;
    while (body.size() + piece.size() <= kBound) {
        const char* room = body.data();
        const size_t capacity = body.capacity();
        bodyroom::makeRoom(body, piece.size(), kBound);
        if (body.data() != room) {
            ++moves;
            kept += residentBytes(room, capacity);
        }
        body.append(piece);
        ASSERT_LE(body.capacity(), kBound);
    }
    // The smallest rooms, of a few pages, may stay.
    EXPECT_LE(kept, size_t(256) << 10) << (kept >> 10) << " KiB of the rooms the body left stayed resident";
    EXPECT_GT(moves, 5u);
    EXPECT_EQ(body.size(), kBound);
    EXPECT_EQ(std::count(body.begin(), body.end(), 'b'), int64_t(kBound)) << "the body came through its moves whole";
}

} // namespace
