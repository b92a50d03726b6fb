// Runs a fuzz target as an ordinary program: every file given (or found in a directory given)
// is passed once to LLVMFuzzerTestOneInput. `make test` replays each target's seed corpus this
// way, under the test build's sanitizers, so a fixed crash stays fixed.
//
// With --balanced before the files, each input runs twice and its second run is counted by the
// sanitizer's allocation hooks: one that allocates more than it frees fails the replay, naming
// the input. libFuzzer counts the same way after each input it runs (such an input is run again
// under the leak check), and turns per-input leak checking off after a thousand inputs that
// keep memory, so every input must leave nothing behind once what it fills once is filled.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// The sanitizer's allocation hooks; absent without a sanitizer.
extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                                               void (*free_hook)(const volatile void*));

namespace {

std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_mallocs{0};
std::atomic<int64_t> g_frees{0};

void countMalloc(const volatile void*, size_t)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_mallocs.fetch_add(1, std::memory_order_relaxed);
}

void countFree(const volatile void* pointer)
{
    if (pointer && g_counting.load(std::memory_order_relaxed))
        g_frees.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    bool balanced = false;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--balanced") == 0) {
            balanced = true;
            continue;
        }
        const std::filesystem::path path = argv[i];
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no input files\n");
        return 1;
    }
    if (balanced && (!__sanitizer_install_malloc_and_free_hooks ||
                     __sanitizer_install_malloc_and_free_hooks(countMalloc, countFree) == 0)) {
        std::fprintf(stderr, "--balanced needs a sanitizer's allocation hooks\n");
        return 1;
    }
    int kept = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.filename().c_str(), bytes.size());
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        LLVMFuzzerTestOneInput(data, bytes.size());
        if (!balanced)
            continue;
        g_mallocs = 0;
        g_frees = 0;
        g_counting = true;
        LLVMFuzzerTestOneInput(data, bytes.size());
        g_counting = false;
        if (g_mallocs.load() > g_frees.load()) {
            std::fprintf(stderr, "%s keeps memory: its second run allocated %lld times and freed %lld times\n",
                         file.filename().c_str(), static_cast<long long>(g_mallocs.load()),
                         static_cast<long long>(g_frees.load()));
            ++kept;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed\n", files.size());
    return kept == 0 ? 0 : 1;
}
