#pragma once

// Process-wide heap settings of the client. Thread: call once at the start of main, before
// other threads run.

namespace stdext {

// Keeps memory the program freed in the process for reuse instead of handing it back to the
// system after every large release. A burst of work that builds and drops many small objects
// (a big document loaded and discarded, thousands of events posted and run) would otherwise
// fault the same pages in afresh every time, and page faults then cost more than the work.
// Blocks below the mapping threshold come from the heap, so they are reused as well.
void keepFreedHeap();

} // namespace stdext
