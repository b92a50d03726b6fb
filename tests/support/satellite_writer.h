#pragma once

// Satellite chunk fixtures: BMP files (24-bit bottom-up, 32-bit top-down, 32-bit with bit
// fields) written from RGBA pixels, and chunk files around them (32 header bytes, then the
// picture as a legacy .lzma stream made by liblzma's encoder, ending with its marker).

#include <lzma.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace satellitefile {

// Pixels top row first, four bytes (red, green, blue, alpha) each.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    static Picture pattern(int width, int height, uint8_t seed = 0)
    {
        Picture p{width, height, {}};
        p.rgba.reserve(size_t(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                p.rgba.push_back(uint8_t(x * 7 + seed));
                p.rgba.push_back(uint8_t(y * 5 + seed));
                p.rgba.push_back(uint8_t((x ^ y) + seed));
                p.rgba.push_back(255);
            }
        }
        return p;
    }
};

enum class BmpKind
{
    Bgr24BottomUp,
    Bgra32TopDown,
    BitFields32TopDown
};

inline void putLe(std::string& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

// The bit-field file stores red in the low byte, green, blue, alpha above it (masks
// 0xFF, 0xFF00, 0xFF0000): another layout than the plain 32-bit one.
inline std::string writeBmp(const Picture& picture, BmpKind kind)
{
    const int bpp = kind == BmpKind::Bgr24BottomUp ? 3 : 4;
    const bool bitFields = kind == BmpKind::BitFields32TopDown;
    const uint32_t stride = (uint32_t(picture.width) * bpp + 3) & ~3u;
    const uint32_t offset = bitFields ? 66 : 54;
    std::string out = "BM";
    putLe(out, offset + stride * uint32_t(picture.height), 4);
    putLe(out, 0, 4);
    putLe(out, offset, 4);
    putLe(out, 40, 4);
    putLe(out, uint32_t(picture.width), 4);
    putLe(out, uint32_t(kind == BmpKind::Bgr24BottomUp ? picture.height : -picture.height), 4);
    putLe(out, 1, 2);
    putLe(out, uint32_t(bpp * 8), 2);
    putLe(out, bitFields ? 3 : 0, 4);
    putLe(out, stride * uint32_t(picture.height), 4);
    putLe(out, 2835, 4);
    putLe(out, 2835, 4);
    putLe(out, 0, 4);
    putLe(out, 0, 4);
    if (bitFields) {
        putLe(out, 0x000000FF, 4);
        putLe(out, 0x0000FF00, 4);
        putLe(out, 0x00FF0000, 4);
    }
    for (int row = 0; row < picture.height; ++row) {
        const int y = kind == BmpKind::Bgr24BottomUp ? picture.height - 1 - row : row;
        const size_t start = out.size();
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
            if (bitFields) {
                out.append({char(p[0]), char(p[1]), char(p[2]), char(p[3])});
            } else {
                out.append({char(p[2]), char(p[1]), char(p[0])});
                if (bpp == 4)
                    out.push_back(char(p[3]));
            }
        }
        out.append(stride - (out.size() - start), '\0');
    }
    return out;
}

// 32 header bytes, then the bytes as a legacy .lzma stream (uncompressed size not stored).
inline std::string writeChunk(const std::string& bytes)
{
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, 1))
        throw std::runtime_error("lzma preset");
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
        throw std::runtime_error("lzma alone encoder");
    std::string out(32, 'H');
    std::vector<uint8_t> buffer(64 * 1024);
    stream.next_in = reinterpret_cast<const uint8_t*>(bytes.data());
    stream.avail_in = bytes.size();
    for (;;) {
        stream.next_out = buffer.data();
        stream.avail_out = buffer.size();
        const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
        if (ret == LZMA_STREAM_END)
            break;
        if (ret != LZMA_OK) {
            lzma_end(&stream);
            throw std::runtime_error("lzma encode");
        }
    }
    lzma_end(&stream);
    return out;
}

} // namespace satellitefile
