// Runs a fuzz target as an ordinary program: `replay_fuzz <target> <file or directory>...`
// passes every file given (or found in a directory given) once to the target's input function.
// `make test` replays each target's seed corpus this way, under the test build's sanitizers, so
// a fixed crash stays fixed. The targets are compiled into this one program with their entry
// points renamed (replay_targets.h, made by tests/CMakeLists.txt); the target's initialisation
// sees the arguments after the target's name, as it would as a program of its own.
//
// With --balanced after the target's name, each input runs again, counted by the sanitizer's
// allocation hooks: one that allocates more than it frees in each of three counted runs fails the
// replay, naming the input. libFuzzer counts the same way after each input it runs (such an input
// is run again under the leak check), and turns per-input leak checking off after a thousand
// inputs that keep memory, so every input must leave nothing behind once what it fills once is
// filled.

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

#include "replay_targets.h"

// The sanitizer's allocation hooks; absent without a sanitizer.
extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                                                   size_t),
                                                                               void (*free_hook)(const volatile void*));

namespace {

// The exit code of a replay that cannot run in this build (the tests' SKIP_RETURN_CODE).
constexpr int kSkipped = 77;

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
    const ReplayTarget* target = nullptr;
    for (const ReplayTarget& candidate : kReplayTargets)
        if (argc > 1 && std::strcmp(candidate.name, argv[1]) == 0)
            target = &candidate;
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> <file or directory>...; targets:", argv[0]);
        for (const ReplayTarget& candidate : kReplayTargets)
            std::fprintf(stderr, " %s", candidate.name);
        std::fprintf(stderr, "\n");
        return 1;
    }
    // The program's name, then what follows the target's name.
    std::vector<char*> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    args.push_back(nullptr);
    int targetArgc = argc - 1;
    char** targetArgv = args.data();
    if (target->initialize)
        target->initialize(&targetArgc, &targetArgv);

    bool balanced = false;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < targetArgc; ++i) {
        if (std::strcmp(targetArgv[i], "--balanced") == 0) {
            balanced = true;
            continue;
        }
        const std::filesystem::path path = targetArgv[i];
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
        // A build without a sanitizer has no hooks to count with: the check cannot run there,
        // which is no failure of the target (ctest reads this code as a skip).
        std::fprintf(stderr, "skipped: --balanced needs a sanitizer's allocation hooks\n");
        return kSkipped;
    }
    int kept = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.filename().c_str(), bytes.size());
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        target->input(data, bytes.size());
        if (!balanced)
            continue;
        // The hooks count every thread's allocations, and the engine's worker threads and the GL
        // driver's allocate on their own schedules, which a loaded machine can shift into a
        // counted run: an input fails when each of three counted runs keeps memory, as one that
        // really keeps some does every time.
        bool keeps = true;
        for (int run = 0; run < 3 && keeps; ++run) {
            g_mallocs = 0;
            g_frees = 0;
            g_counting = true;
            target->input(data, bytes.size());
            g_counting = false;
            keeps = g_mallocs.load() > g_frees.load();
        }
        if (keeps) {
            std::fprintf(stderr, "%s keeps memory: its last run allocated %lld times and freed %lld times\n",
                         file.filename().c_str(), static_cast<long long>(g_mallocs.load()),
                         static_cast<long long>(g_frees.load()));
            ++kept;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed\n", files.size());
    return kept == 0 ? 0 : 1;
}
