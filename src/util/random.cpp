#include "util/random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace stdext {

std::mt19937& random_generator()
{
    thread_local std::mt19937 engine = [] {
        std::random_device device;
        std::array<uint32_t, 8> seeds;
        for (auto& seed : seeds)
            seed = device();
        std::seed_seq sequence(seeds.begin(), seeds.end());
        return std::mt19937(sequence);
    }();
    return engine;
}

int random_range(int a, int b)
{
    const int64_t lo = std::min(a, b);
    const int64_t hi = std::max(a, b);
    const uint64_t span = static_cast<uint64_t>(hi - lo) + 1; // 1 .. 2^32
    auto& engine = random_generator();
    if (span > UINT32_MAX)
        return static_cast<int>(lo + static_cast<int64_t>(engine()));

    // Multiply-shift with rejection: the high word is uniform over [0, span) once draws whose
    // low word falls below 2^32 mod span are thrown away.
    const uint32_t threshold = static_cast<uint32_t>((UINT64_C(1) << 32) % span);
    for (;;) {
        const uint64_t product = static_cast<uint64_t>(engine()) * span;
        if (static_cast<uint32_t>(product) >= threshold)
            return static_cast<int>(lo + static_cast<int64_t>(product >> 32));
    }
}

float random_range_float(float a, float b)
{
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    const float u = static_cast<float>(random_generator()() >> 8) * 0x1p-24f;
    return lo + u * (hi - lo);
}

int random_range_normal(int a, int b)
{
    thread_local std::normal_distribution<float> distribution(0.5f, 0.25f);
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    auto& engine = random_generator();
    float d;
    do {
        d = distribution(engine);
    } while (!(d >= 0.0f && d <= 1.0f));
    // Computed in double so spans near the int range keep their precision; round() rounds
    // halves away from zero.
    return static_cast<int>(std::round((static_cast<double>(hi) - lo) * d + lo));
}

bool random_bool(double probability)
{
    if (!(probability >= 0.0 && probability <= 1.0))
        throw std::invalid_argument("Probability must be between 0 and 1");
    auto& engine = random_generator();
    const uint64_t high = engine() >> 11; // 21 bits
    const uint64_t low = engine();        // 32 bits
    const double u = static_cast<double>((high << 32) | low) * 0x1p-53;
    return probability > u;
}

} // namespace stdext
