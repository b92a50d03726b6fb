#pragma once

// Hash primitives of the draw pools and matrices. Everything here is plain arithmetic on
// 64-bit unsigned values, the same on every thread and every platform.
//
// The byte hash is 64-bit FNV-1a written out by hand: the standard library's std::hash is
// not FNV-1a on every toolchain (libstdc++ uses another function), and the pools' merging
// and change detection must not depend on that choice.

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "util/geometry.h"

namespace stdext {

inline constexpr uint64_t kFnvOffset = 14695981039346656037ull;
inline constexpr uint64_t kFnvPrime = 1099511628211ull;

inline uint64_t fnv1a(const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint64_t h = kFnvOffset;
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= kFnvPrime;
    }
    return h;
}

// FNV-1a of a float's four bytes, +0 for -0 (usable in constant expressions).
inline constexpr uint64_t hashFloat(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value == 0.0f ? 0.0f : value);
    uint64_t h = kFnvOffset;
    for (int i = 0; i < 4; ++i) {
        h ^= (bits >> (8 * i)) & 0xffu;
        h *= kFnvPrime;
    }
    return h;
}

// FNV-1a of the value's bytes; a float or double equal to zero is hashed as +0.
template<typename T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
inline uint64_t hashValue(T value)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (value == T(0))
            value = T(0);
    }
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    return fnv1a(bytes, sizeof(T));
}

inline constexpr uint64_t hashCombine(uint64_t h, uint64_t v) { return h ^ (v + 0x9E3779B9ull + (h << 6) + (h >> 2)); }

// The pair mix of one corner: ((x * 76963 ^ 0x1E8537) * 54059) ^ y * 76963, each product of
// a coordinate taken in 32-bit arithmetic and sign-extended.
[[gnu::always_inline]] inline constexpr uint64_t hashCorner(int x, int y)
{
    const auto p = uint64_t(int64_t(int32_t(uint32_t(x) * 76963u)));
    const auto q = uint64_t(int64_t(int32_t(uint32_t(y) * 76963u)));
    return ((p ^ 0x1E8537ull) * 54059ull) ^ q;
}

// Hash of a rectangle. Both corners enter: a rectangle that keeps its top-left corner and
// only changes size must not look like a repeat of the previous draw (a hash of the top-left
// corner alone made the frame-buffer pools drop such a draw and keep a stale picture).
[[gnu::always_inline]] inline constexpr uint64_t hashRect(const Rect& r)
{
    return hashCombine(hashCorner(r.x1, r.y1), hashCorner(r.x2, r.y2));
}

// x * 15 + y + 1575 in 32-bit arithmetic, sign-extended.
inline constexpr uint64_t hashPoint(const Point& p)
{
    return uint64_t(int64_t(int32_t(uint32_t(p.x) * 15u + uint32_t(p.y) + 1575u)));
}

// The multiply-and-xorshift step of the MurmurHash3 64-bit finaliser.
inline constexpr uint64_t hashMix(uint64_t x)
{
    const uint64_t p = x * 0xff51afd7ed558ccdull;
    return p ^ (p >> 33);
}

} // namespace stdext
