/*
 * Checks the XTEA functions in two steps. Fixed vectors first confirm both the code under test and
 * the plain reference from the test support; the reference then serves as the judge for random
 * buffers of many lengths, for which no published results are at hand. Both work in place, so the
 * tests keep copies to compare with.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "net/xtea.h"
#include "support/net_frames.h"

namespace {

// Word-level test vectors of XTEA (32 cycles) as they are usually published: key words,
// plaintext words, ciphertext words.
struct Vector
{
    stdext::xtea_key key;
    uint32_t plain[2];
    uint32_t cipher[2];
};

const std::vector<Vector> kVectors = {
    {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x41424344, 0x45464748}, {0x497DF3D0, 0x72612CB5}},
    {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x41414141, 0x41414141}, {0xE78F2D13, 0x744341D8}},
    {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x5A5B6E27, 0x8948D77F}, {0x41414141, 0x41414141}},
    {{0, 0, 0, 0}, {0x41424344, 0x45464748}, {0xA0390589, 0xF8B8EFA5}},
    {{0, 0, 0, 0}, {0x41414141, 0x41414141}, {0xED23375A, 0x821A8C2D}},
    {{0, 0, 0, 0}, {0x70E1225D, 0x6E4E7655}, {0x41414141, 0x41414141}},
};

// The cipher takes bytes while the vectors are words, so each word is laid out lowest byte first:
// 0x41424344 becomes 44 43 42 41.
std::vector<uint8_t> blockOf(const uint32_t words[2])
{
    std::vector<uint8_t> block(8);
    nettest::putLe32(block.data(), words[0]);
    nettest::putLe32(block.data() + 4, words[1]);
    return block;
}

TEST(Xtea, PublishedVectors)
{
    for (const auto& v : kVectors) {
        auto block = blockOf(v.plain);
        stdext::xtea_encrypt(block.data(), block.size(), v.key);
        EXPECT_EQ(block, blockOf(v.cipher)) << std::hex << v.plain[0];
        // Decrypts the result just produced in the same block, so this must lead back to the
        // plaintext.
        stdext::xtea_decrypt(block.data(), block.size(), v.key);
        EXPECT_EQ(block, blockOf(v.plain));

        // The textbook form in the test agrees with the same vectors.
        uint32_t words[2] = {v.plain[0], v.plain[1]};
        nettest::referenceXteaEncipher(words, v.key);
        EXPECT_EQ(words[0], v.cipher[0]);
        EXPECT_EQ(words[1], v.cipher[1]);
    }
}

TEST(Xtea, MatchesTheReferenceOnBuffersOfEveryShape)
{
    // Lengths around the wide path's 8-block batches, and a trailing partial block that must
    // be left alone.
    std::mt19937 random(1405);
    // 56, 64 and 72 bytes are 7, 8 and 9 blocks, one either side of a full batch; 1000 is 15
    // batches and 5 blocks. 13 and 67 leave 5 and 3 bytes over, and 0 must be accepted too.
    for (size_t size : {0u, 8u, 56u, 64u, 72u, 128u, 136u, 1000u, 65528u, 13u, 67u}) {
        std::vector<uint8_t> plain(size);
        for (auto& b : plain)
            b = uint8_t(random());
        // Braces evaluate their elements from left to right, so the fixed seed gives the same keys
        // on each run.
        const stdext::xtea_key key = {uint32_t(random()), uint32_t(random()), uint32_t(random()), uint32_t(random())};

        auto ours = plain;
        auto reference = plain;
        stdext::xtea_encrypt(ours.data(), ours.size(), key);
        nettest::referenceXteaBytes(reference.data(), reference.size(), key, true);
        EXPECT_EQ(ours, reference) << size;

        stdext::xtea_decrypt(ours.data(), ours.size(), key);
        EXPECT_EQ(ours, plain) << size;
    }
}

} // namespace
