// Image figures: decoding a 2048x2048 RGBA PNG and a 60-frame 256x256 animated PNG (whose
// peak memory is its canvases plus one working canvas, reported as a counter), encoding a
// 1920x1080 screenshot, and placing 1,000 32x32 textures in a texture atlas.
//
// The atlas needs a GL context: run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1; without an
// X display that benchmark reports an error and the others still run.

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/pngcodec.h"
#include "graphics/texture.h"
#include "graphics/textureatlas.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include "support/glcontext.h"

namespace {

// Pictures with some structure (gradients and noise) so that deflate has realistic work.
std::vector<uint8_t> picture(uint32_t w, uint32_t h, uint32_t seed)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x + seed);
            p[1] = uint8_t(y * 2);
            p[2] = uint8_t((x ^ y) + (state >> 29));
            p[3] = uint8_t(200 + (state >> 28));
        }
    }
    return px;
}

std::string encoded(uint32_t w, uint32_t h, const std::vector<uint8_t>& px)
{
    std::ostringstream out;
    encodePng(out, w, h, 4, px.data());
    return out.str();
}

uint32_t be32(const char* p)
{
    return uint32_t(uint8_t(p[0])) << 24 | uint32_t(uint8_t(p[1])) << 16 | uint32_t(uint8_t(p[2])) << 8 | uint8_t(p[3]);
}

void putBe32(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char(v >> shift);
}

std::string chunk(const char* type, const std::string& data)
{
    std::string out;
    putBe32(out, uint32_t(data.size()));
    out.append(type, 4);
    out += data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!data.empty())
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    putBe32(out, uint32_t(crc));
    return out;
}

// The concatenated IDAT contents of a PNG.
std::string imageData(const std::string& png)
{
    std::string data;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t length = be32(&png[pos]);
        if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0)
            data.append(png, pos + 8, length);
        pos += size_t(length) + 12;
    }
    return data;
}

// An APNG of full-canvas frames, each blended over the previous one.
std::string animatedPng(uint32_t w, uint32_t h, int frames)
{
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBe32(header, w);
    putBe32(header, h);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    out += chunk("IHDR", header);
    std::string actl;
    putBe32(actl, uint32_t(frames));
    putBe32(actl, 0);
    out += chunk("acTL", actl);
    uint32_t sequence = 0;
    for (int i = 0; i < frames; ++i) {
        std::string fctl;
        putBe32(fctl, sequence++);
        putBe32(fctl, w);
        putBe32(fctl, h);
        putBe32(fctl, 0);
        putBe32(fctl, 0);
        fctl += std::string("\x00\x01\x00\x0a\x00\x01", 6); // 1/10 s, dispose none, blend over
        out += chunk("fcTL", fctl);
        const std::string data = imageData(encoded(w, h, picture(w, h, uint32_t(i))));
        if (i == 0) {
            out += chunk("IDAT", data);
        } else {
            std::string fdat;
            putBe32(fdat, sequence++);
            out += chunk("fdAT", fdat + data);
        }
    }
    out += chunk("IEND", {});
    return out;
}

void decodeBench(benchmark::State& state, const std::string& file)
{
    uint64_t canvases = 0, canvasBytes = 0;
    for (auto _ : state) {
        std::istringstream in(file);
        DecodedPng png;
        if (decodePng(in, png) != 0) {
            state.SkipWithError("decode failed");
            return;
        }
        canvasBytes = uint64_t(png.width) * png.height * 4;
        canvases = png.frameCount + (png.numFrames > 1 ? 1 : 0);
        benchmark::DoNotOptimize(png.pixels);
        releaseDecodedPng(png);
    }
    state.counters["file_KiB"] = double(file.size()) / 1024.0;
    state.counters["peak_canvas_MiB"] = double(canvases * canvasBytes) / (1024.0 * 1024.0);
}

void BM_DecodePng2048(benchmark::State& state)
{
    static const std::string file = encoded(2048, 2048, picture(2048, 2048, 7));
    decodeBench(state, file);
}
BENCHMARK(BM_DecodePng2048)->Unit(benchmark::kMillisecond);

void BM_DecodeApng60x256(benchmark::State& state)
{
    static const std::string file = animatedPng(256, 256, 60);
    decodeBench(state, file);
}
BENCHMARK(BM_DecodeApng60x256)->Unit(benchmark::kMillisecond);

// A game-like frame: 32x32 tiles of a few flat colours with smooth shading, no noise.
std::vector<uint8_t> tiledPicture(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t tile = (x / 32 * 7 + y / 32 * 13) % 5;
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(40 + tile * 30 + (x % 32));
            p[1] = uint8_t(90 + tile * 20);
            p[2] = uint8_t(60 + (y % 32) * 2);
            p[3] = 255;
        }
    }
    return px;
}

// range(0): 0 the game-like frame, 1 the noisy picture (worst case for deflate).
void BM_EncodeScreenshot1080p(benchmark::State& state)
{
    const std::vector<uint8_t> px = state.range(0) == 0 ? tiledPicture(1920, 1080) : picture(1920, 1080, 3);
    size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        encodePng(out, 1920, 1080, 4, px.data());
        bytes = size_t(out.tellp());
    }
    state.counters["file_KiB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_EncodeScreenshot1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

bool ensureContext()
{
    static const bool ok = gltest::makeHiddenGlContext(64, 64);
    return ok;
}

void BM_AtlasPlace1000x32(benchmark::State& state)
{
    if (!ensureContext()) {
        state.SkipWithError("no X display with GLX");
        return;
    }
    std::vector<std::unique_ptr<Texture>> textures;
    for (int i = 0; i < 1000; ++i)
        textures.push_back(std::make_unique<Texture>(Size(32, 32)));
    for (auto _ : state) {
        state.PauseTiming();
        auto atlas = std::make_unique<TextureAtlas>(1, 2048, false);
        state.ResumeTiming();
        for (auto& texture : textures)
            atlas->addTexture(*texture);
        state.PauseTiming();
        atlas.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_AtlasPlace1000x32)->Unit(benchmark::kMicrosecond);

} // namespace
