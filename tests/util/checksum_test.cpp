#include "util/checksum.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

TEST(Checksum, KnownVectors)
{
    struct Case
    {
        std::string bytes;
        uint32_t adler;
        uint32_t crc;
    };
    const std::vector<Case> cases = {
        {"", 1u, 0u},
        {"Wikipedia", 0x11E60398u, 0xADAAC02Eu},
        {"123456789", 0x091E01DEu, 0xCBF43926u},
        {std::string("a\0b", 3), 0x018800C4u, 0x15E87871u}, // a zero byte is data, not an end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stdext::adler32(c.bytes), c.adler) << c.bytes;
        EXPECT_EQ(stdext::crc32(c.bytes), c.crc) << c.bytes;
    }
}

// A buffer long enough to overflow the Adler sums many times over (zlib folds them every
// 5552 bytes) must still match zlib's own streaming result, also when zlib is fed in pieces.
TEST(Checksum, MatchesZlibOnLargeBuffers)
{
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);

    uLong adler = ::adler32(0L, nullptr, 0);
    uLong crc = ::crc32(0L, nullptr, 0);
    for (size_t off = 0; off < data.size(); off += 4099) {
        const uInt n = static_cast<uInt>(std::min<size_t>(4099, data.size() - off));
        adler = ::adler32(adler, data.data() + off, n);
        crc = ::crc32(crc, data.data() + off, n);
    }
    EXPECT_EQ(stdext::adler32(data.data(), data.size()), adler);
    EXPECT_EQ(stdext::crc32(data.data(), data.size()), crc);
}

} // namespace
