// Lookups in tables keyed by Position over one screen of the map (18 x 14 tiles on each of 16
// floors), hashed as the tables are (AbslHashValue) and, beside it, by the raw packing of
// Position::Hasher, whose values crowd one floor into few probe groups.

#include <cstdint>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/node_hash_map.h>
#include <benchmark/benchmark.h>

#include "game/values/position.h"

namespace {

std::vector<Position> screenPositions()
{
    std::vector<Position> positions;
    for (uint8_t z = 0; z < 16; ++z)
        for (int32_t y = 1000; y < 1014; ++y)
            for (int32_t x = 1000; x < 1018; ++x)
                positions.emplace_back(x, y, z);
    return positions;
}

template<typename Table>
void lookups(benchmark::State& state)
{
    const std::vector<Position> positions = screenPositions();
    Table table;
    for (size_t i = 0; i < positions.size(); ++i)
        table[positions[i]] = int(i);
    int64_t sum = 0;
    for (auto _ : state) {
        for (const Position& p : positions) {
            const auto it = table.find(p);
            sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Seconds per lookup ("12n" reads 12 ns).
    state.counters["per_lookup"] = benchmark::Counter(double(state.iterations()) * double(positions.size()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PositionLookup_Flat(benchmark::State& state) { lookups<absl::flat_hash_map<Position, int>>(state); }
void BM_PositionLookup_Node(benchmark::State& state) { lookups<absl::node_hash_map<Position, int>>(state); }
void BM_PositionLookup_FlatRawHasher(benchmark::State& state)
{
    lookups<absl::flat_hash_map<Position, int, Position::Hasher>>(state);
}
BENCHMARK(BM_PositionLookup_Flat);
BENCHMARK(BM_PositionLookup_Node);
BENCHMARK(BM_PositionLookup_FlatRawHasher);

} // namespace
