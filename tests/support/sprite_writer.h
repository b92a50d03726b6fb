#pragma once

// Writers of sprite fixtures for tests and benchmarks: classic sprite files (run-length encoded
// records), sprite catalogues of PNG entries, and LZMA-compressed sprite sheets (compressed by
// liblzma's raw LZMA1 encoder, which ends the data with the end marker).

#include <lzma.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/png_writer.h"
#include "support/thingtype_writer.h"

namespace spritefile {

using thingfile::Bytes;

// RGBA pixels, rows top to bottom.
using Pixels = std::vector<uint8_t>;

inline Pixels solid(int side, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    Pixels p(size_t(side) * side * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = r;
        p[i + 1] = g;
        p[i + 2] = b;
        p[i + 3] = a;
    }
    return p;
}

// An outfit's colour mask of 32 x 32: four bands of eight rows in the mask colours, yellow
// (head), red (body), green (legs) and blue (feet), top to bottom.
inline Pixels maskBands()
{
    Pixels p(32 * 32 * 4, 0);
    const uint8_t colours[4][3] = {{255, 255, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* px = p.data() + (size_t(y) * 32 + x) * 4;
            const uint8_t* c = colours[y / 8];
            px[0] = c[0], px[1] = c[1], px[2] = c[2], px[3] = 255;
        }
    return p;
}

// The pixel data of a record: runs of transparent (alpha 0) pixels followed by coloured ones.
inline std::string encodeRuns(const Pixels& pixels, bool alpha)
{
    Bytes out;
    const size_t count = pixels.size() / 4;
    size_t i = 0;
    while (i < count) {
        uint16_t transparent = 0, coloured = 0;
        while (i < count && pixels[i * 4 + 3] == 0 && transparent < 0xffff) {
            ++transparent;
            ++i;
        }
        const size_t start = i;
        while (i < count && pixels[i * 4 + 3] != 0 && coloured < 0xffff) {
            ++coloured;
            ++i;
        }
        out.u16(transparent).u16(coloured);
        for (size_t k = start; k < start + coloured; ++k) {
            out.u8(pixels[k * 4]).u8(pixels[k * 4 + 1]).u8(pixels[k * 4 + 2]);
            if (alpha)
                out.u8(pixels[k * 4 + 3]);
        }
    }
    return out.data();
}

// A sprite record's pixel data, either pixels to encode or raw run bytes as they are.
struct Sprite
{
    std::optional<Pixels> pixels;
    std::optional<std::string> raw;
};

struct SprSpec
{
    uint32_t signature = 0x5a5a1234;
    bool u32Count = true; // feature 18
    bool alpha = false;   // feature 56
    // Sprite ids 1..n; an entry with neither pixels nor raw data has table entry 0.
    std::vector<Sprite> sprites;
    std::optional<uint32_t> count; // declared count, by default the number of sprites
};

inline std::string writeSpr(const SprSpec& spec)
{
    Bytes out;
    out.u32(spec.signature);
    const uint32_t count = spec.count.value_or(uint32_t(spec.sprites.size()));
    if (spec.u32Count)
        out.u32(count);
    else
        out.u16(uint16_t(count));
    const size_t table = out.data().size();
    uint32_t next = uint32_t(table + spec.sprites.size() * 4);
    std::string records;
    for (const Sprite& s : spec.sprites) {
        if (!s.pixels && !s.raw) {
            out.u32(0);
            continue;
        }
        const std::string data = s.raw ? *s.raw : encodeRuns(*s.pixels, spec.alpha);
        out.u32(next);
        Bytes record;
        record.u8(0xff).u8(0).u8(0xff).u16(uint16_t(data.size()));
        records += record.data() + data;
        next += uint32_t(5 + data.size());
    }
    return out.data() + records;
}

inline std::string png(int width, int height, const Pixels& rgba)
{
    fixtures::PngSpec spec;
    spec.width = uint32_t(width);
    spec.height = uint32_t(height);
    spec.samples.assign(rgba.begin(), rgba.end());
    return fixtures::writePng(spec);
}

struct CwmEntry
{
    CwmEntry(std::string name, std::string data, std::optional<uint32_t> size = std::nullopt)
        : name(std::move(name)), data(std::move(data)), size(size)
    {}
    std::string name;
    std::string data;             // PNG bytes
    std::optional<uint32_t> size; // declared size, by default the data's
};

inline std::string writeCwm(const std::vector<CwmEntry>& entries, uint16_t spriteCount, uint8_t version = 1,
                            std::optional<uint32_t> entryCount = std::nullopt)
{
    Bytes out;
    out.u8(version).u16(spriteCount).u32(entryCount.value_or(uint32_t(entries.size())));
    std::string region;
    for (const CwmEntry& e : entries) {
        out.u32(uint32_t(region.size())).u32(e.size.value_or(uint32_t(e.data.size()))).str(e.name);
        region += e.data;
    }
    return out.data() + region;
}

// The decoded bitmap of a sheet: a header with the pixel offset at byte 10, then 384 x 384
// pixels of blue, green, red, alpha, the bottom row first. `rgba` is the sheet top row first.
inline std::string sheetBitmap(const Pixels& rgba, uint32_t pixelOffset = 54, size_t truncateTo = 0)
{
    std::string bmp(pixelOffset, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    for (int i = 0; i < 4; ++i)
        bmp[10 + i] = char((pixelOffset >> (8 * i)) & 0xff);
    bmp.reserve(pixelOffset + 384 * 384 * 4);
    for (int row = 383; row >= 0; --row) {
        for (int x = 0; x < 384; ++x) {
            const uint8_t* p = rgba.data() + (size_t(row) * 384 + x) * 4;
            bmp += char(p[2]);
            bmp += char(p[1]);
            bmp += char(p[0]);
            bmp += char(p[3]);
        }
    }
    if (truncateTo)
        bmp.resize(truncateTo);
    return bmp;
}

// A sheet file around the given decoded bytes: header, then raw LZMA1 data with end marker.
inline std::string writeSheet(const std::string& decoded, uint8_t lc = 3, uint8_t lp = 0, uint8_t pb = 2,
                              uint32_t dictionary = 1u << 16)
{
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, 1))
        throw std::runtime_error("lzma preset");
    options.dict_size = dictionary;
    options.lc = lc;
    options.lp = lp;
    options.pb = pb;
    const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        throw std::runtime_error("lzma encoder");
    std::string compressed(decoded.size() + decoded.size() / 2 + 4096, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(decoded.data());
    stream.avail_in = decoded.size();
    stream.next_out = reinterpret_cast<uint8_t*>(compressed.data());
    stream.avail_out = compressed.size();
    const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    compressed.resize(stream.total_out);
    lzma_end(&stream);
    if (ret != LZMA_STREAM_END)
        throw std::runtime_error("lzma encode");

    Bytes out;
    out.u8(0).u8(0).u8(0x70);       // zero bytes, ended by a non-zero one
    out.u32(0x01020304);            // skipped
    out.u8(0x85).u8(0x81).u8(0x01); // variable-length integer
    out.u8(uint8_t((pb * 5 + lp) * 9 + lc)).u32(dictionary);
    out.u32(0xffffffff).u32(0xffffffff); // skipped
    return out.data() + compressed;
}

} // namespace spritefile
