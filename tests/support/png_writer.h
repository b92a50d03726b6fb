#pragma once

// Image fixture writers for the image tests and benchmarks: PNG files of every colour type,
// bit depth and interlace method written chunk by chunk (zlib CRC and deflate), animated PNGs,
// JPEG through stb_image_write and GIF through a small writer of our own. Everything is made
// in memory; nothing is read from outside.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

// One PNG chunk: length, type, data, CRC.
std::string pngChunk(std::string_view type, std::string_view data);

struct PngSpec
{
    uint32_t width = 1;
    uint32_t height = 1;
    uint8_t bitDepth = 8;
    uint8_t colourType = 6; // 0 grey, 2 RGB, 3 palette, 4 grey-alpha, 6 RGBA
    bool interlace = false;
    // width * height * channels sample values (palette: indices), row by row.
    std::vector<uint16_t> samples;
    std::vector<uint8_t> palette; // RGB triples
    std::optional<std::string> trns;
};

int pngChannels(uint8_t colourType);
// The image data before compression: filter byte 0 and packed samples per row, per Adam7
// pass when interlaced.
std::string pngRawData(const PngSpec& spec);
std::string writePng(const PngSpec& spec);

struct ApngFrame
{
    uint32_t width = 0, height = 0, x = 0, y = 0;
    uint16_t delayNum = 0, delayDen = 100;
    uint8_t dispose = 0, blend = 0;
    std::vector<uint8_t> rgba; // width * height * 4
};

struct ApngSpec
{
    uint32_t width = 0, height = 0;
    uint32_t numPlays = 0;
    // When set, this full-size RGBA picture is the default image and no animation frame.
    std::optional<std::vector<uint8_t>> hiddenDefault;
    std::vector<ApngFrame> frames;
    std::optional<uint32_t> announcedFrames; // acTL frame count; frames.size() when unset
};

std::string writeApng(const ApngSpec& spec);

std::string writeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality = 95);

struct GifSpec
{
    uint16_t width = 1, height = 1;
    std::optional<uint16_t> netscapeLoops; // application extension "NETSCAPE2.0" with this value
    struct Frame
    {
        std::vector<uint8_t> indices; // width * height indices into the 4-colour palette
        uint16_t delayCs = 0;         // 1/100 s
    };
    std::vector<Frame> frames;
};
// Palette: 0 black, 1 red, 2 green, 3 blue.
std::string writeGif(const GifSpec& spec);

} // namespace fixtures
