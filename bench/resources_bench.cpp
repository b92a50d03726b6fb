// Resource manager figures: cached typed reads, a recursive listing of 10k files and the
// checksum of a 100 MB file, each over files generated in a temporary directory.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "core/resources/filestream.h"
#include "core/resources/resourcemanager.h"
#include "util/checksum.h"
#include "util/crypt.h"

namespace fs = std::filesystem;

namespace {

// One file-system session over a generated tree for the whole run.
class Tree
{
public:
    // The tree is built by the first benchmark that asks for it and removed at program exit.
    // Benchmarks working only in memory don't call this, so running them alone creates no
    // directory.
    static Tree& get()
    {
        static Tree tree;
        return tree;
    }

    ResourceManager rm;
    fs::path root;

private:
    Tree()
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs a writable string, and root can be
        // taken from it only afterwards. It returns null on failure, which ends the run.
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        rm.init("bench");
        rm.addSearchPath(root.generic_string() + "/", false);
    }
    ~Tree()
    {
        // The resource manager is shut down before its search path is deleted. The error_code
        // overload keeps a failed removal from throwing out of the destructor.
        rm.terminate();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Fills the string from a 32-bit xorshift generator with a fixed seed, so equal sizes give equal
// bytes in every run. The seed must not be zero, because the shifts and xors would then yield zero
// forever. Each step keeps the low byte: the first state is 0x2B1F4D63, which stores 0x63.
std::string patternBytes(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

template<typename T>
void cachedReads(benchmark::State& state, T (FileStream::*get)())
{
    constexpr size_t kBytes = 1 << 20;
    FileStream stream("/bench.bin", patternBytes(kBytes));
    // Reads exactly to the end of the megabyte: 524288 reads for uint16_t, 262144 for uint32_t.
    const uint32_t count = kBytes / sizeof(T);
    for (auto _ : state) {
        // Rewinds, since the previous iteration left the stream at its end.
        stream.seek(0);
        T sum = 0;
        for (uint32_t i = 0; i < count; ++i)
            sum += (stream.*get)();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void BM_CachedGetU16(benchmark::State& state) { cachedReads<uint16_t>(state, &FileStream::getU16); }
void BM_CachedGetU32(benchmark::State& state) { cachedReads<uint32_t>(state, &FileStream::getU32); }
BENCHMARK(BM_CachedGetU16);
BENCHMARK(BM_CachedGetU32);

void BM_ListDirectoryRecursive10k(benchmark::State& state)
{
    Tree& tree = Tree::get();
    const fs::path dir = tree.root / "listing";
    // The library may call this function several times while settling the iteration count, so the
    // 100 directories of 100 empty files are made only once.
    if (!fs::exists(dir)) {
        for (int d = 0; d < 100; ++d) {
            fs::create_directories(dir / ("dir" + std::to_string(d)));
            for (int f = 0; f < 100; ++f)
                std::ofstream(dir / ("dir" + std::to_string(d)) / ("file" + std::to_string(f) + ".txt"));
        }
    }
    size_t listed = 0;
    for (auto _ : state) {
        const auto files = tree.rm.listDirectoryFiles("/listing", true, false, true);
        listed = files.size();
        benchmark::DoNotOptimize(files.data());
    }
    // A figure for an incomplete listing would mislead, so it is reported as an error. Only the
    // last iteration's count is checked.
    if (listed != 10000)
        state.SkipWithError("listing did not see 10000 files");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(listed));
}
BENCHMARK(BM_ListDirectoryRecursive10k)->Unit(benchmark::kMillisecond);

constexpr size_t kBigFile = 100u * 1000u * 1000u;

void ensureBigFile()
{
    Tree& tree = Tree::get();
    const fs::path big = tree.root / "big.bin";
    // Written once and then reused. The temporary stream closes at the end of its statement, so
    // the file is complete before it is read.
    if (!fs::exists(big)) {
        const std::string bytes = patternBytes(kBigFile);
        std::ofstream(big, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

// Read through the virtual file system and checksum, afresh each time (no cache).
void BM_FileCrc32_100MB(benchmark::State& state)
{
    ensureBigFile();
    Tree& tree = Tree::get();
    for (auto _ : state) {
        const auto sums = tree.rm.filesChecksums({"/big.bin"});
        if (sums.size() != 1)
            state.SkipWithError("checksum missing");
        benchmark::DoNotOptimize(sums);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigFile));
}
BENCHMARK(BM_FileCrc32_100MB)->Unit(benchmark::kMillisecond);

// Baseline: zlib's CRC-32 over the same bytes already in memory.
void BM_MemoryCrc32_100MB(benchmark::State& state)
{
    // The same generator and size as big.bin, so the gap between the two rates is the cost of
    // going through the file system.
    const std::string bytes = patternBytes(kBigFile);
    for (auto _ : state)
        benchmark::DoNotOptimize(stdext::crc32(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigFile));
}
BENCHMARK(BM_MemoryCrc32_100MB)->Unit(benchmark::kMillisecond);

} // namespace
