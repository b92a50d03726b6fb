#include "util/heap.h"

#include <malloc.h>

namespace stdext {

namespace {
// Free memory at the top of a heap beyond this much goes back to the system. Each worker
// thread has a heap of its own of at most 64 MB, trimmed only from the top: at 64 MB here they
// never gave anything back, and a crowd's texts drawn by twelve workers in turn left 25 MB
// freed in each.
constexpr int kTrimThreshold = 2 << 20;
// Blocks from this size on get their own mapping (and leave with it): the megabytes of a
// draw pool's large commands go back to the system when their command goes, whichever thread
// made them. At 16 MB they stayed in the heap of the worker that made them, freed and kept.
constexpr int kMmapThreshold = 1 << 20;
} // namespace

void keepFreedHeap()
{
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}

} // namespace stdext
