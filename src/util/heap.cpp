#include "util/heap.h"

#include <malloc.h>

namespace stdext {

namespace {
// Free memory at the top of the heap beyond this much goes back to the system.
constexpr int kTrimThreshold = 64 << 20;
// Blocks from this size on get their own mapping (and leave with it).
constexpr int kMmapThreshold = 16 << 20;
} // namespace

void keepFreedHeap()
{
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}

} // namespace stdext
