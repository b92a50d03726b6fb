#include "net/xtea.h"


#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The sums and key words of the 64 half-rounds do not depend on the data, so they are
// computed once per call. Blocks are independent: four blocks at a time run through all
// cycles side by side in SSE2 lanes (left halves in one vector, right halves in another),
// the remainder block by block. The result is the same as running each cycle over every
// block in turn.

namespace stdext {

namespace {

constexpr uint32_t DELTA = 0x9E3779B9;
constexpr int CYCLES = 32;

struct RoundKeys
{
    uint32_t left[CYCLES];  // sum + k[sum & 3], before the sum advances
    uint32_t right[CYCLES]; // sum + k[(sum >> 11) & 3], after it advanced
};

RoundKeys makeKeys(const xtea_key& k)
{
    RoundKeys keys;
    uint32_t sum = 0;
    for (int i = 0; i < CYCLES; ++i) {
        keys.left[i] = sum + k[sum & 3];
        sum += DELTA;
        keys.right[i] = sum + k[(sum >> 11) & 3];
    }
    return keys;
}

inline uint32_t loadLE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void storeLE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t mix(uint32_t v) { return ((v << 4) ^ (v >> 5)) + v; }

void encryptBlock(uint8_t* block, const RoundKeys& keys)
{
    uint32_t l = loadLE(block), r = loadLE(block + 4);
    for (int i = 0; i < CYCLES; ++i) {
        l += mix(r) ^ keys.left[i];
        r += mix(l) ^ keys.right[i];
    }
    storeLE(block, l);
    storeLE(block + 4, r);
}

void decryptBlock(uint8_t* block, const RoundKeys& keys)
{
    uint32_t l = loadLE(block), r = loadLE(block + 4);
    for (int i = CYCLES - 1; i >= 0; --i) {
        r -= mix(l) ^ keys.right[i];
        l -= mix(r) ^ keys.left[i];
    }
    storeLE(block, l);
    storeLE(block + 4, r);
}

#if defined(__SSE2__) && (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
#define VELMORA_XTEA_SSE2 1

inline __m128i mix4(__m128i v) { return _mm_add_epi32(_mm_xor_si128(_mm_slli_epi32(v, 4), _mm_srli_epi32(v, 5)), v); }

// Splits four blocks (32 bytes) into their left and right halves and back.
inline void load4(const uint8_t* p, __m128i& l, __m128i& r)
{
    __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));      // l0 r0 l1 r1
    __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))); // l2 r2 l3 r3
    l = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    r = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

inline void store4(uint8_t* p, __m128i l, __m128i r)
{
    __m128 lf = _mm_castsi128_ps(l), rf = _mm_castsi128_ps(r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_unpacklo_ps(lf, rf)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_castps_si128(_mm_unpackhi_ps(lf, rf)));
}

// Runs `cycles` over eight blocks at a time, as two sets of four whose dependency chains
// interleave; returns how many blocks it did. The lambda is inlined, the lanes stay in registers.
template<typename Cycles>
size_t runWide(uint8_t* data, size_t blocks, Cycles cycles)
{
    size_t done = 0;
    for (; done + 8 <= blocks; done += 8) {
        uint8_t* p = data + done * 8;
        __m128i l0, r0, l1, r1;
        load4(p, l0, r0);
        load4(p + 32, l1, r1);
        cycles(l0, r0, l1, r1);
        store4(p, l0, r0);
        store4(p + 32, l1, r1);
    }
    return done;
}

size_t encryptWide(uint8_t* data, size_t blocks, const RoundKeys& keys)
{
    return runWide(data, blocks, [&keys](__m128i& l0, __m128i& r0, __m128i& l1, __m128i& r1) {
        for (int i = 0; i < CYCLES; ++i) {
            const __m128i kl = _mm_set1_epi32(int(keys.left[i]));
            const __m128i kr = _mm_set1_epi32(int(keys.right[i]));
            l0 = _mm_add_epi32(l0, _mm_xor_si128(mix4(r0), kl));
            l1 = _mm_add_epi32(l1, _mm_xor_si128(mix4(r1), kl));
            r0 = _mm_add_epi32(r0, _mm_xor_si128(mix4(l0), kr));
            r1 = _mm_add_epi32(r1, _mm_xor_si128(mix4(l1), kr));
        }
    });
}

size_t decryptWide(uint8_t* data, size_t blocks, const RoundKeys& keys)
{
    return runWide(data, blocks, [&keys](__m128i& l0, __m128i& r0, __m128i& l1, __m128i& r1) {
        for (int i = CYCLES - 1; i >= 0; --i) {
            const __m128i kl = _mm_set1_epi32(int(keys.left[i]));
            const __m128i kr = _mm_set1_epi32(int(keys.right[i]));
            r0 = _mm_sub_epi32(r0, _mm_xor_si128(mix4(l0), kr));
            r1 = _mm_sub_epi32(r1, _mm_xor_si128(mix4(l1), kr));
            l0 = _mm_sub_epi32(l0, _mm_xor_si128(mix4(r0), kl));
            l1 = _mm_sub_epi32(l1, _mm_xor_si128(mix4(r1), kl));
        }
    });
}
#endif

// Every whole 8-byte block in one direction: the wide path takes what it can, the block path the
// rest (all of it without SSE2); a tail shorter than a block stays as it is.
template<bool Encrypt>
void cryptBlocks(uint8_t* data, size_t size, const xtea_key& key)
{
    const RoundKeys keys = makeKeys(key);
    const size_t blocks = size / 8;
    size_t done = 0;
#ifdef VELMORA_XTEA_SSE2
    done = Encrypt ? encryptWide(data, blocks, keys) : decryptWide(data, blocks, keys);
#endif
    for (; done < blocks; ++done) {
        if constexpr (Encrypt)
            encryptBlock(data + done * 8, keys);
        else
            decryptBlock(data + done * 8, keys);
    }
}

} // namespace

void xtea_encrypt(uint8_t* data, size_t size, const xtea_key& key) { cryptBlocks<true>(data, size, key); }

void xtea_decrypt(uint8_t* data, size_t size, const xtea_key& key) { cryptBlocks<false>(data, size, key); }

} // namespace stdext
