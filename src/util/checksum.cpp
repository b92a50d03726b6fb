#include "util/checksum.h"

#include <zlib.h>

namespace stdext {

uint32_t adler32(const uint8_t* data, size_t size)
{
    // adler32_z takes a size_t length, so buffers over 4 GiB need no chunking.
    return static_cast<uint32_t>(::adler32_z(::adler32_z(0L, nullptr, 0), data, size));
}

uint32_t crc32(const uint8_t* data, size_t size)
{
    return crc32(static_cast<uint32_t>(::crc32_z(0L, nullptr, 0)), data, size);
}

uint32_t crc32(uint32_t crc, const uint8_t* data, size_t size)
{
    return static_cast<uint32_t>(::crc32_z(crc, data, size));
}

} // namespace stdext
