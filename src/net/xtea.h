#pragma once

// XTEA (extended TEA) over whole 8-byte blocks, in place: 128-bit key, 32 cycles, no chaining.
// Each block is two little-endian uint32 halves, left from bytes 0..3, right from 4..7.
// Pure functions, any thread.

#include <array>
#include <cstddef>
#include <cstdint>

namespace stdext {

using xtea_key = std::array<uint32_t, 4>;

// `size` must be a multiple of 8; a trailing partial block is left untouched.
void xtea_encrypt(uint8_t* data, size_t size, const xtea_key& key);
void xtea_decrypt(uint8_t* data, size_t size, const xtea_key& key);

} // namespace stdext
