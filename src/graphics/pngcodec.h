#pragma once

// The PNG codec: a reader that turns a PNG or animated PNG into fully composed 8-bit RGBA
// canvases, and a writer for 8-bit PNGs of 1 to 4 channels. Both are reentrant (all state
// lives in the call), so they run on any thread: loaders on worker threads, screenshots on
// the pool.
//
// The system libpng has no animated-PNG support, so the reader walks the chunk stream itself
// (acTL, fcTL, fdAT, sequence numbers, CRCs) and hands each frame to libpng as a small
// stand-alone PNG of the frame's size for the pixel decoding.

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>

// Result of decodePng; the pixel and delay blocks come from the C heap (one free each).
struct DecodedPng
{
    uint8_t* pixels = nullptr; // frameCount canvases of width * height * 4 bytes, RGBA, rows top down
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t firstFrameHidden = 0; // 1: canvas 0 is a default image that is not part of the animation
    uint32_t frameCount = 0;       // canvases in pixels: numFrames + firstFrameHidden
    uint8_t channels = 0;          // always 4
    uint8_t colourType = 0;        // always 6 (RGBA)
    uint32_t numFrames = 0;        // acTL frame count; 1 for a still image
    uint32_t numPlays = 0;         // acTL play count (0: endless); 0 for a still image
    uint16_t* delays = nullptr;    // numFrames durations in ms, or null for a still image
};

// Error of the reader and the writer; the reader never lets it out.
class PngError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Limits checked before anything is allocated: a side above kMaxPngSide or all canvases of
// an animation (plus the working canvas) above kMaxPngCanvasBytes make the file refused.
inline constexpr uint32_t kMaxPngSide = 16384;
inline constexpr uint64_t kMaxPngCanvasBytes = uint64_t(1) << 30;

// Reads the whole stream; 0 on success, -1 on failure with `out` all zero. Logs nothing.
int decodePng(std::istream& in, DecodedPng& out);
// Frees both blocks (either may be null) and zeroes the record.
void releaseDecodedPng(DecodedPng& png);

// channels: 1 grey, 2 grey-alpha, 3 RGB, 4 RGBA; rows top to bottom, width * channels bytes
// each. Throws PngError.
void encodePng(std::ostream& out, uint32_t width, uint32_t height, int channels, const uint8_t* pixels);
// encodePng with any std::exception turned into stdext::exception "failed to save PNG: {}".
void savePng(std::ostream& out, uint32_t width, uint32_t height, int channels, const uint8_t* pixels);

// Frame delay of an fcTL (numerator / denominator seconds) in milliseconds: a denominator of
// 0 means 100, the result is capped at 65535.
uint16_t apngDelayToMilliseconds(uint16_t numerator, uint16_t denominator);
