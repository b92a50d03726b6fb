// The client's heap settings: one heap for every thread, set before the worker pool's threads
// start, and freed memory kept for reuse until the heaps are trimmed. glibc's allocator only:
// the sanitizer builds have their own, which ignores the settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "app/runtime/workerpool.h"
#include "util/heap.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcHeap = false;
#else
constexpr bool kGlibcHeap = true;
#endif

// The heaps malloc_info reports.
int heapCount()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    const std::string info(text, size);
    std::free(text);
    int heaps = 0;
    for (size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1))
        ++heaps;
    return heaps;
}

size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// A crowd's texts are made on the logic thread, drawn on whichever worker is free and freed on
// either: with a heap per thread, each heap kept what the others freed (300 MB for a crowd of
// speech bubbles). The heaps are capped before the process-wide pool makes its threads, so its
// workers and any thread made later, all allocating at once, share the one heap.
TEST(Heap, EveryThreadSharesTheOneHeap)
{
    if (!kGlibcHeap)
        GTEST_SKIP() << "the sanitizer's allocator has heaps of its own";
    ASSERT_TRUE(g_workerPool);
    // As many tasks as the pool runs at once (two workers on two cores), and threads of our own.
    const size_t workers = std::min<size_t>(g_workerPool->getThreadCount(), 4);
    constexpr size_t kThreads = 4;
    std::barrier together(std::ptrdiff_t(workers + kThreads + 1));
    const auto allocate = [&together] {
        volatile char* block = static_cast<char*>(std::malloc(4096));
        block[0] = 1;
        together.arrive_and_wait(); // all hold their blocks at once
        together.arrive_and_wait();
        std::free(const_cast<char*>(block));
    };
    std::vector<std::future<void>> tasks;
    for (size_t i = 0; i < workers; ++i)
        tasks.push_back(g_workerPool->submit_task(allocate));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kThreads; ++i)
        threads.emplace_back(allocate);
    together.arrive_and_wait();
    EXPECT_EQ(heapCount(), stdext::kHeapCount);
    together.arrive_and_wait();
    for (auto& task : tasks)
        task.get();
    for (std::thread& thread : threads)
        thread.join();
}

// A document parsed and dropped leaves its blocks in the heap: the next parse reuses the pages
// instead of faulting them in afresh (given back at every release, the parse benchmark's wide
// and deep documents took twice as long). A trim hands them back.
TEST(Heap, FreedMemoryStaysForReuseUntilTheHeapsAreTrimmed)
{
    if (!kGlibcHeap)
        GTEST_SKIP() << "the sanitizer's allocator ignores the settings";
    stdext::keepFreedHeap();
    stdext::trimHeaps();
    constexpr size_t kBlocks = 4096, kBlock = 2048; // 8 MB in small blocks, as a parse makes them
    std::vector<char*> blocks;
    for (size_t i = 0; i < kBlocks; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
        blocks.back()[0] = char(i);
        for (size_t b = 0; b < kBlock; b += 512)
            blocks.back()[b] = char(b);
    }
    const size_t freeBefore = stdext::heapFreeBytes();
    for (char* block : blocks)
        std::free(block);
    const size_t kept = stdext::heapFreeBytes() - freeBefore;
    EXPECT_GE(kept, kBlocks * kBlock * 9 / 10);

    const size_t resident = residentBytes();
    stdext::trimHeaps();
    EXPECT_GE(resident, residentBytes() + kBlocks * kBlock * 3 / 4);
}

} // namespace
