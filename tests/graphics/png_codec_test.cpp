// The PNG reader and writer: every colour type and bit depth to RGBA, interlacing, APNG
// composition (dispose, blend, hidden default image), delays, limits and failures.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "graphics/pngcodec.h"
#include "support/png_writer.h"
#include "util/exception.h"

namespace {

using Pixels = std::vector<uint8_t>;

// Owns what decodePng puts into png. The destructor hands it to releaseDecodedPng, so copying is
// deleted: two copies would release the same buffers. The release also runs after a refused
// decode, so it has to accept a zeroed result.
struct Decoded
{
    int result = -1;
    DecodedPng png;
    Decoded() = default;
    Decoded(const Decoded&) = delete;
    ~Decoded() { releaseDecodedPng(png); }
    // Canvases lie back to back in png.pixels, four bytes per pixel, so canvas k starts at k *
    // width * height * 4. For a 2x1 image, canvas 1 is bytes 8 to 15. k isn't checked and must be
    // below frameCount, and the decode must have succeeded, since a refused one leaves pixels
    // null.
    Pixels canvas(uint32_t k) const
    {
        const size_t n = size_t(png.width) * png.height * 4;
        return Pixels(png.pixels + k * n, png.pixels + (k + 1) * n);
    }
};

void decode(const std::string& bytes, Decoded& out)
{
    std::istringstream in(bytes);
    out.result = decodePng(in, out.png);
}

bool isZeroed(const DecodedPng& p)
{
    return !p.pixels && !p.delays && p.width == 0 && p.height == 0 && p.frameCount == 0 && p.numFrames == 0 &&
           p.channels == 0 && p.firstFrameHidden == 0;
}

// Spreads a sample over the full byte range: 255 / 3 = 85 and 255 / 15 = 17, so the largest sample
// of each depth becomes 255. At depth 2 the value 2 gives 170, at depth 4 the value 9 gives 153.
// Sixteen bits are cut, not rounded: 0x12FF gives 0x12.
uint8_t expandToByte(uint16_t v, uint8_t depth)
{
    switch (depth) {
        case 1: return v ? 255 : 0;
        case 2: return uint8_t(v * 85);
        case 4: return uint8_t(v * 17);
        case 8: return uint8_t(v);
        default: return uint8_t(v >> 8); // 16 bits: the high byte
    }
}

// One row of the colour table. The name only labels failures; withTrns asks makeSpec for a tRNS
// chunk, which means alpha per palette entry for type 3 and one transparent colour for the other
// types.
struct ColourCase
{
    const char* name;
    uint8_t colourType;
    uint8_t bitDepth;
    bool withTrns;
};

// The RGBA the reader must produce for a fixture, worked out sample by sample.
Pixels expectedRgba(const fixtures::PngSpec& spec)
{
    const int ch = fixtures::pngChannels(spec.colourType);
    Pixels out;
    for (size_t i = 0; i < size_t(spec.width) * spec.height; ++i) {
        // Samples are held unpacked, one uint16_t each and interleaved by channel whatever the bit
        // depth, so pixel i starts at i * ch.
        const uint16_t* s = &spec.samples[i * size_t(ch)];
        uint8_t px[4] = {0, 0, 0, 255};
        switch (spec.colourType) {
            case 0:
                px[0] = px[1] = px[2] = expandToByte(s[0], spec.bitDepth);
                // tRNS stores the transparent grey as two bytes, high byte first. It is compared
                // with the raw sample, not the expanded one: 0x1234 and 0x12FF both become 0x12,
                // but only the exact value may turn transparent.
                if (spec.trns && ((uint8_t((*spec.trns)[0]) << 8) | uint8_t((*spec.trns)[1])) == s[0])
                    px[3] = 0;
                break;
            case 2: {
                // Starts true only if there is a tRNS chunk; a single differing channel then
                // clears it, so a pixel turns transparent only when all three raw samples match.
                bool match = bool(spec.trns);
                for (int c = 0; c < 3; ++c) {
                    px[c] = expandToByte(s[c], spec.bitDepth);
                    if (spec.trns && ((uint8_t((*spec.trns)[2 * c]) << 8) | uint8_t((*spec.trns)[2 * c + 1])) != s[c])
                        match = false;
                }
                if (match)
                    px[3] = 0;
                break;
            }
            case 3:
                for (int c = 0; c < 3; ++c)
                    px[c] = spec.palette[s[0] * 3u + c];
                // For a palette image tRNS is a list of alpha bytes by index. It may be shorter
                // than the palette, and an index past its end keeps the 255 set above.
                if (spec.trns && s[0] < spec.trns->size())
                    px[3] = uint8_t((*spec.trns)[s[0]]);
                break;
            case 4:
                px[0] = px[1] = px[2] = expandToByte(s[0], spec.bitDepth);
                px[3] = expandToByte(s[1], spec.bitDepth);
                break;
            case 6:
                for (int c = 0; c < 4; ++c)
                    px[c] = expandToByte(s[c], spec.bitDepth);
                break;
        }
        out.insert(out.end(), px, px + 4);
    }
    return out;
}

// The random seed depends on colour type and depth but not on interlace, so both calls for one
// case give the same samples. The comparison of the plain and interlaced decodes relies on that.
fixtures::PngSpec makeSpec(const ColourCase& c, bool interlace)
{
    fixtures::PngSpec spec;
    spec.width = 13; // odd sizes: partial bytes per row and short Adam7 passes
    spec.height = 7;
    spec.colourType = c.colourType;
    spec.bitDepth = c.bitDepth;
    spec.interlace = interlace;
    const int ch = fixtures::pngChannels(c.colourType);
    // Palette indices are capped at three bits, so depths 4 and 8 use indices 0 to 7 and the
    // palette needs at most eight entries. The palette formulas below then stay within a byte:
    // entry 7 is 220, 60, 49.
    const uint32_t maxSample = c.colourType == 3 ? (1u << std::min<int>(c.bitDepth, 3)) - 1 : (1u << c.bitDepth) - 1;
    std::mt19937 rng(c.colourType * 100 + c.bitDepth);
    for (size_t i = 0; i < size_t(spec.width) * spec.height * ch; ++i)
        spec.samples.push_back(uint16_t(rng() % (maxSample + 1)));
    if (c.colourType == 3) {
        for (uint32_t i = 0; i <= maxSample; ++i)
            spec.palette.insert(spec.palette.end(), {uint8_t(10 + i * 30), uint8_t(200 - i * 20), uint8_t(i * 7)});
        // The length is passed explicitly because the string begins with a zero byte, where a
        // plain literal would end. Index 0 becomes fully transparent, index 1 gets alpha 128 and
        // index 2 stays opaque.
        if (c.withTrns)
            spec.trns = std::string("\x00\x80\xff", 3); // entries past the list stay opaque
    } else if (c.withTrns) {
        // The colour of the first pixel becomes the transparent one, so some pixels match.
        std::string t;
        // Each channel takes two bytes, high byte first, even at low depths: an 8-bit sample of
        // 200 is written as 0 and 200.
        for (int k = 0; k < ch; ++k) {
            t += char(spec.samples[k] >> 8);
            t += char(spec.samples[k] & 0xff);
        }
        spec.trns = t;
    }
    return spec;
}

TEST(PngReader, EveryColourTypeAndDepthComesOutAsRgba)
{
    const ColourCase cases[] = {
        {"grey1", 0, 1, false},      {"grey2", 0, 2, false},        {"grey4", 0, 4, false},
        {"grey8", 0, 8, false},      {"grey16", 0, 16, false},      {"grey8trns", 0, 8, true},
        {"grey16trns", 0, 16, true}, {"grey1trns", 0, 1, true},     {"rgb8", 2, 8, false},
        {"rgb16", 2, 16, false},     {"rgb8trns", 2, 8, true},      {"palette1", 3, 1, false},
        {"palette2", 3, 2, true},    {"palette4", 3, 4, false},     {"palette8trns", 3, 8, true},
        {"greyalpha8", 4, 8, false}, {"greyalpha16", 4, 16, false}, {"rgba8", 6, 8, false},
        {"rgba16", 6, 16, false},
    };
    for (const auto& c : cases) {
        Pixels plain;
        // The plain variant must come first, because it fills the pixels that the interlaced one
        // is compared with.
        for (bool interlace : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (interlace ? " interlaced" : ""));
            const fixtures::PngSpec spec = makeSpec(c, interlace);
            Decoded d;
            decode(fixtures::writePng(spec), d);
            // A failed ASSERT leaves the test at once, so canvas() below is not reached with null
            // pixels.
            ASSERT_EQ(d.result, 0);
            EXPECT_EQ(d.png.width, 13u);
            EXPECT_EQ(d.png.height, 7u);
            EXPECT_EQ(d.png.channels, 4);
            // This is the type of the decoded output, which is RGBA for each source type in the
            // table.
            EXPECT_EQ(d.png.colourType, 6);
            EXPECT_EQ(d.canvas(0), expectedRgba(spec));
            if (!interlace)
                plain = d.canvas(0);
            else
                EXPECT_EQ(d.canvas(0), plain); // interlaced twin decodes to the same pixels
        }
    }
}

TEST(PngReader, StillImageHasOneFrameAndNoDelays)
{
    fixtures::PngSpec spec;
    spec.width = 2;
    spec.height = 1;
    spec.colourType = 2;
    spec.samples = {1, 2, 3, 4, 5, 6};
    Decoded d;
    decode(fixtures::writePng(spec), d);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.png.frameCount, 1u);
    EXPECT_EQ(d.png.numFrames, 1u);
    EXPECT_EQ(d.png.numPlays, 0u);
    EXPECT_EQ(d.png.firstFrameHidden, 0u);
    EXPECT_EQ(d.png.delays, nullptr);
    EXPECT_EQ(d.canvas(0), (Pixels{1, 2, 3, 255, 4, 5, 6, 255})); // no transparency: alpha 255
}

// Builds one animation frame. By default it leaves the canvas as it is afterwards (dispose 0),
// overwrites its area including alpha (blend 0) and lasts 1/10 second. The rgba data must hold w *
// h * 4 bytes.
fixtures::ApngFrame frame(uint32_t w, uint32_t h, uint32_t x, uint32_t y, Pixels rgba, uint8_t dispose = 0,
                          uint8_t blend = 0, uint16_t num = 1, uint16_t den = 10)
{
    fixtures::ApngFrame f;
    f.width = w;
    f.height = h;
    f.x = x;
    f.y = y;
    f.rgba = std::move(rgba);
    f.dispose = dispose;
    f.blend = blend;
    f.delayNum = num;
    f.delayDen = den;
    return f;
}

TEST(PngReader, AnimationWithHiddenDefaultImageComposesFrameByFrame)
{
    fixtures::ApngSpec spec;
    spec.width = spec.height = 2;
    spec.numPlays = 7;
    spec.hiddenDefault = Pixels{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    // First animation frame: "over" and "previous" act as "source" and "background".
    spec.frames.push_back(frame(1, 1, 0, 0, {200, 100, 50, 128}, 2, 1, 1, 0));
    // Its four pixels cover the blending cases: half alpha over a cleared pixel, alpha 0, opaque,
    // and half alpha over red.
    spec.frames.push_back(
        frame(2, 2, 0, 0, {200, 100, 50, 128, 9, 9, 9, 0, 0, 255, 0, 255, 0, 0, 255, 128}, 2, 1, 0, 7));
    spec.frames.push_back(frame(1, 1, 1, 1, {1, 2, 3, 4}, 0, 0, 65535, 1));
    Decoded d;
    decode(fixtures::writeApng(spec), d);
    ASSERT_EQ(d.result, 0);
    // The hidden default image takes a canvas of its own, so there are four canvases but only
    // three animation frames and three delays. Animation frame n is therefore canvas n, counting
    // from 1.
    EXPECT_EQ(d.png.frameCount, 4u);
    EXPECT_EQ(d.png.numFrames, 3u);
    EXPECT_EQ(d.png.firstFrameHidden, 1u);
    EXPECT_EQ(d.png.numPlays, 7u);
    ASSERT_NE(d.png.delays, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(d.png.delays, d.png.delays + 3), (std::vector<uint16_t>{10, 0, 65535}));

    EXPECT_EQ(d.canvas(0), *spec.hiddenDefault);
    // Copied, not blended over the red default image that stays around it.
    EXPECT_EQ(d.canvas(1), (Pixels{200, 100, 50, 128, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
    // Blended over the canvas whose first pixel the background disposal cleared:
    // over transparent black, alpha 0 keeps red, opaque copies, half alpha over red mixes.
    EXPECT_EQ(d.canvas(2), (Pixels{100, 50, 25, 128, 255, 0, 0, 255, 0, 255, 0, 255, 127, 0, 128, 255}));
    // The previous disposal restored the canvas of before frame 2.
    EXPECT_EQ(d.canvas(3), (Pixels{0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 1, 2, 3, 4}));
}

TEST(PngReader, FirstAnimationFrameIsCopiedEvenWhenItSaysOver)
{
    fixtures::ApngSpec spec;
    spec.width = 2;
    spec.height = 1;
    // Alpha 40 tells copying from blending: blended over transparent black, the red value 10 would
    // shrink to 1 or 2. The next frame covers only the right pixel, so the left one shows what the
    // disposal left behind.
    spec.frames.push_back(frame(2, 1, 0, 0, {10, 20, 30, 40, 0, 0, 0, 0}, 1, 1));
    spec.frames.push_back(frame(1, 1, 1, 0, {9, 9, 9, 255}, 0, 1));
    Decoded d;
    decode(fixtures::writeApng(spec), d);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.png.firstFrameHidden, 0u);
    EXPECT_EQ(d.png.frameCount, 2u);
    EXPECT_EQ(d.canvas(0), (Pixels{10, 20, 30, 40, 0, 0, 0, 0}));
    EXPECT_EQ(d.canvas(1), (Pixels{0, 0, 0, 0, 9, 9, 9, 255})); // background disposal cleared frame 0
}

TEST(PngReader, DelayConversion)
{
    struct Case
    {
        uint16_t num, den, ms;
    };
    // The delay is num / den seconds. A zero den counts as 100, so 1/0 gives 1000 / 100 = 10 ms.
    // Fractions are cut, 1/3 giving 333, and results too big for 16 bits are held at 65535, as
    // with 100/1 = 100000 ms.
    const Case cases[] = {{0, 0, 0},   {0, 50, 0},        {1, 0, 10},      {1, 100, 10},
                          {1, 3, 333}, {65535, 1, 65535}, {100, 1, 65535}, {3, 1000, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(apngDelayToMilliseconds(c.num, c.den), c.ms) << c.num << "/" << c.den;
}

std::string withChunkByteFlipped(std::string png, size_t offset)
{
    // XOR with a nonzero value is sure to change the byte. The string is taken by value, so the
    // caller's copy stays intact; offset must lie inside it.
    png[offset] = char(png[offset] ^ 0x5a);
    return png;
}

// A PNG header announcing a size, with a valid CRC, followed by nothing useful.
std::string headerOnly(uint32_t w, uint32_t h, const std::string& extra = {})
{
    std::string d;
    // PNG integers are big-endian, so the shifts run from the top byte down, width before height.
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            d += char(v >> s);
    d += std::string("\x08\x06\x00\x00\x00", 5);
    // The extra chunks go between IHDR and IDAT, where acTL has to stand for the file to count as
    // animated.
    return std::string("\x89PNG\r\n\x1a\n", 8) + fixtures::pngChunk("IHDR", d) + extra +
           fixtures::pngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           fixtures::pngChunk("IEND", {});
}

TEST(PngReader, RefusedInputGivesMinusOneAndAZeroedResult)
{
    fixtures::PngSpec spec;
    spec.width = spec.height = 4;
    spec.samples.assign(64, 7);
    const std::string good = fixtures::writePng(spec);

    fixtures::ApngSpec outside;
    outside.width = outside.height = 2;
    outside.frames.push_back(frame(2, 2, 0, 0, Pixels(16, 1)));
    outside.frames.push_back(frame(2, 1, 1, 0, Pixels(8, 2))); // one pixel past the right edge
    // Each variant starts from the spec with the misplaced frame and removes or replaces that
    // frame, so the case is refused for its own reason.
    fixtures::ApngSpec missing = outside;
    missing.frames.pop_back();
    missing.announcedFrames = 2; // announces a frame the file does not hold
    fixtures::ApngSpec emptyFrame = outside;
    emptyFrame.frames[1] = frame(0, 1, 0, 0, {});

    std::string manyFrames; // 2^30 frames of 64x64 announced by a file of a few bytes
    {
        // One canvas takes 64 * 64 * 4 = 2^14 bytes, so the total is 2^44. That is 0 modulo 2^32,
        // so a size computed in 32 bits would look harmless.
        std::string actl("\x40\x00\x00\x00\x00\x00\x00\x00", 8);
        manyFrames = headerOnly(64, 64, fixtures::pngChunk("acTL", actl));
    }
    // Every one of its 256 frames is in the file, but 256 canvases of 1024x1024 plus the
    // working one pass the memory cap by one canvas: only the cap refuses it.
    fixtures::ApngSpec overCap;
    overCap.width = overCap.height = 1024;
    overCap.frames.push_back(frame(1024, 1024, 0, 0, Pixels(size_t(1024) * 1024 * 4, 0)));
    // The later frames are single pixels to keep the input small; each still needs a full canvas
    // once decoded.
    for (int i = 1; i < 256; ++i)
        overCap.frames.push_back(frame(1, 1, 0, 0, {1, 2, 3, 255}));
    // Ties the case to the cap: 256 canvases of 4 MiB just fit and the working one makes 257. If
    // the cap moves, the build stops here instead of the case silently testing something else.
    static_assert(kMaxPngCanvasBytes / (uint64_t(1024) * 1024 * 4) == 256);

    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a png", "GIF89a not a png at all"},
        {"truncated", good.substr(0, good.size() - 20)},
        {"crc error", withChunkByteFlipped(good, 40)},
        {"zero width", headerOnly(0, 4)},
        {"huge sides", headerOnly(100000, 100000)},
        {"too many frames announced", manyFrames},
        {"canvases over the memory cap", fixtures::writeApng(overCap)},
        {"frame outside", fixtures::writeApng(outside)},
        {"frame missing", fixtures::writeApng(missing)},
        {"empty frame", fixtures::writeApng(emptyFrame)},
    };
    // A fresh Decoded for each case keeps results apart, and EXPECT rather than ASSERT lets the
    // remaining cases run after a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d;
        decode(c.bytes, d);
        EXPECT_EQ(d.result, -1);
        EXPECT_TRUE(isZeroed(d.png));
    }
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated.
Pixels randomPixels(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Pixels p(n);
    for (auto& b : p)
        b = uint8_t(rng());
    return p;
}

TEST(PngWriter, RoundTripsEveryChannelCount)
{
    const uint32_t w = 37, h = 23;
    for (int channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        const Pixels src = randomPixels(size_t(w) * h * channels, unsigned(channels));
        std::ostringstream out;
        // The source rows are packed without padding; at 3 channels a row is 37 * 3 = 111 bytes.
        encodePng(out, w, h, channels, src.data());
        Decoded d;
        decode(out.str(), d);
        ASSERT_EQ(d.result, 0);
        Pixels expected;
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            const uint8_t* s = &src[i * channels];
            // One and two channels mean grey and grey with alpha, and the reader repeats the grey
            // in R, G and B. Alpha comes from the source with 2 or 4 channels and is 255
            // otherwise.
            const bool grey = channels <= 2;
            expected.push_back(s[0]);
            expected.push_back(grey ? s[0] : s[1]);
            expected.push_back(grey ? s[0] : s[2]);
            expected.push_back(channels == 2 ? s[1] : channels == 4 ? s[3] : 255);
        }
        EXPECT_EQ(d.canvas(0), expected); // 4 channels: byte for byte the source
    }
}

TEST(PngWriter, Errors)
{
    // 64 bytes cover the largest image in the table, 4 * 4 * 4, so no case depends on a short
    // buffer.
    const Pixels px(64, 1);
    std::ostringstream ok;
    std::ostringstream broken;
    // With badbit set beforehand, every write to this stream fails, which makes the writer report
    // an error although its arguments are valid.
    broken.setstate(std::ios::badbit);
    const struct
    {
        std::ostream* out;
        uint32_t w, h;
        int channels;
        const uint8_t* pixels;
        const char* message;
    } cases[] = {
        {&ok, 0, 4, 4, px.data(), "invalid image"},
        {&ok, 4, 4, 4, nullptr, "invalid image"},
        {&ok, 2, 2, 5, px.data(), "unsupported channel count"},
        {&ok, 2, 2, 0, px.data(), "unsupported channel count"},
        {&broken, 2, 2, 4, px.data(), "png writer failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Reaching ADD_FAILURE means nothing was thrown. An exception of another type isn't caught
        // here and fails the test through the framework.
        try {
            encodePng(*c.out, c.w, c.h, c.channels, c.pixels);
            ADD_FAILURE() << "no error";
        } catch (const PngError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The same arguments go through savePng, which must report the encoder's message behind
        // its own prefix, for example "failed to save PNG: invalid image".
        try {
            savePng(*c.out, c.w, c.h, c.channels, c.pixels);
            ADD_FAILURE() << "no error";
        } catch (const stdext::exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("failed to save PNG: ") + c.message);
        }
    }
}

} // namespace
