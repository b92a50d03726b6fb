#pragma once

// Checksums of byte ranges, as zlib computes them. Stateless: any thread.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace stdext {

// Adler-32 from zlib's initial value 1 (so no bytes give 1).
uint32_t adler32(const uint8_t* data, size_t size);
inline uint32_t adler32(std::string_view bytes)
{
    return adler32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// CRC-32 (zlib's polynomial) from the CRC of nothing (0).
uint32_t crc32(const uint8_t* data, size_t size);
// The CRC-32 of the bytes that gave `crc` followed by these: a long input in pieces.
uint32_t crc32(uint32_t crc, const uint8_t* data, size_t size);
inline uint32_t crc32(std::string_view bytes)
{
    return crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

} // namespace stdext
