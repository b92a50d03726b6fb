// Throughput of the digests behind file checksums and downloads (CRC-32, SHA-256 as text)
// and of the message checksum (Adler-32), with zlib's raw CRC-32 as the baseline.

#include "util/checksum.h"
#include "util/crypt.h"

#include <benchmark/benchmark.h>

#include <string>
#include <zlib.h>

namespace {

// A xorshift generator with a fixed start: equal sizes give equal bytes, so the benchmarks digest
// the same input on every run. The start value must not be zero, since the shifts and XORs would
// then yield only zeros.
std::string makeData(size_t size)
{
    std::string data(size, '\0');
    uint32_t x = 2463534242u;
    for (auto& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Keeps the low eight bits of each 32-bit step.
        c = static_cast<char>(x);
    }
    return data;
}

// The data is made once outside the loop, so only the digest and its text are timed. The 64-byte
// case shows the fixed cost of a call, the 1 MiB case the rate per byte.
void BM_Crc32Text(benchmark::State& state)
{
    const std::string data = makeData(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(g_crypt.crc32(data, false));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32Text)->Arg(64)->Arg(4 << 10)->Arg(1 << 20);

void BM_Crc32ZlibBaseline(benchmark::State& state)
{
    const std::string data = makeData(static_cast<size_t>(state.range(0)));
    // Starts from 0, zlib's initial CRC, and covers the buffer in one call. The largest size, 1 <<
    // 20, fits the uInt length.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32ZlibBaseline)->Arg(64)->Arg(4 << 10)->Arg(1 << 20);

void BM_Sha256Text(benchmark::State& state)
{
    const std::string data = makeData(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(g_crypt.sha256(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256Text)->Arg(64)->Arg(4 << 10)->Arg(1 << 20);

void BM_Adler32(benchmark::State& state)
{
    const std::string data = makeData(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(stdext::adler32(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Adler32)->Arg(1024)->Arg(65536);

} // namespace
