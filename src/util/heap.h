#pragma once

// Process-wide heap settings of the client, and when it hands freed memory back.
//
// glibc's allocator gives a thread that finds the heaps busy a heap (arena) of its own, up to
// eight per core, and frees a block into the heap it came from: a heap gives memory back only
// from its top, past the trim threshold, or when it is trimmed. So the client caps the heaps at
// one (limitHeaps) and keeps the trim threshold high (keepFreedHeap): the logic thread's own
// churn (a document parsed and dropped, thousands of events posted and run) reuses its pages
// instead of faulting them in afresh. What a burst left behind (a crowd's texts gone) goes back
// when the application trims the heaps: a few seconds after code that let much go said so
// (noteHeapRelease), when a look every few seconds finds much free (heapFreeBytes), and every
// minute.
//
// The sanitizer builds have allocators of their own that ignore all of this.

#include <cstddef>
#include <cstdint>

namespace stdext {

// Keeps memory the program freed in the process for reuse instead of handing it back to the
// system after every large release. A burst of work that builds and drops many small objects
// (a big document loaded and discarded, thousands of events posted and run) would otherwise
// fault the same pages in afresh every time, and page faults then cost more than the work.
// Thread: once at the start of main.
void keepFreedHeap();

// Caps the allocator's heaps at kHeapCount. A heap is given to a thread at its first allocation
// and an existing one stays, so this runs before the process's threads start: the process-wide
// worker pool calls it before it makes its threads (during static initialisation, before main).
void limitHeaps();
constexpr int kHeapCount = 1;

// Code that let go of much memory at once (a pool's buffers of a crowd's bubbles, the map's
// texts at the end of a game) counts it here; the application trims the heaps a little later,
// once the freeing is over. Any thread.
void noteHeapRelease();
uint64_t heapReleaseCount();
// Hands the free memory of every heap back to the system, also from the middle of a heap.
void trimHeaps();
// The bytes the heaps hold free (mapped blocks aside): a walk of their free lists, some
// microseconds. 0 under a sanitizer's allocator.
size_t heapFreeBytes();

} // namespace stdext
