// Image: decoding through the three decoders, the pixel operations and their edge cases,
// QR codes and saving.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "core/resources/resourcemanager.h"
#include "graphics/image.h"
#include "graphics/pngcodec.h"
#include "gltestenv.h"
#include "pngfixtures.h"
#include "support/png_writer.h"
#include "util/exception.h"

namespace {

using Pixels = std::vector<uint8_t>;

ImagePtr imageOf(int w, int h, Pixels px) { return std::make_shared<Image>(Size(w, h), 4, px.data()); }

TEST(Image, FlipVertically)
{
    const struct
    {
        int w, h;
        Pixels in, out;
    } cases[] = {
        {3, 1, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}},
        {1, 3, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}},
        {1, 2, {1, 1, 1, 1, 2, 2, 2, 2}, {2, 2, 2, 2, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        auto image = imageOf(c.w, c.h, c.in);
        image->flipVertically();
        EXPECT_EQ(image->getPixels(), c.out) << c.w << "x" << c.h;
    }
}

TEST(Image, NextMipmap)
{
    // Sizes: halved, never below 1; 1x1 is the end.
    const struct
    {
        int w, h, nw, nh;
    } sizes[] = {{4, 4, 2, 2}, {5, 3, 2, 1}, {1, 4, 1, 2}, {8, 1, 4, 1}};
    for (const auto& s : sizes) {
        Image image(Size(s.w, s.h));
        ASSERT_TRUE(image.nextMipmap());
        EXPECT_EQ(image.getSize(), Size(s.nw, s.nh));
        EXPECT_EQ(image.getPixels().size(), size_t(s.nw * s.nh * 4));
    }
    Image one(Size(1, 1));
    EXPECT_FALSE(one.nextMipmap());
    Image none(Size(0, 0));
    EXPECT_FALSE(none.nextMipmap());

    const struct
    {
        const char* name;
        int w, h;
        Pixels in, out;
    } values[] = {
        // Only pixels with alpha of at least 16 give colour; alpha is the quarter of their sum.
        {"one opaque of four", 2, 2, {0, 0, 0, 0, 90, 60, 30, 255, 0, 0, 0, 0, 7, 7, 7, 15}, {90, 60, 30, 63}},
        {"all opaque", 2, 2, {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 41, 0, 0, 255}, {25, 0, 0, 255}},
        {"all clear", 2, 2, Pixels(16, 0), {0, 0, 0, 0}},
        // A line one pixel wide or high is averaged along its length.
        {"column",
         1,
         4,
         {100, 0, 0, 255, 200, 0, 0, 255, 0, 0, 0, 0, 50, 60, 70, 255},
         {150, 0, 0, 255, 50, 60, 70, 127}},
        {"row", 2, 1, {100, 10, 0, 255, 201, 20, 0, 255}, {150, 15, 0, 255}},
    };
    for (const auto& v : values) {
        auto image = imageOf(v.w, v.h, v.in);
        ASSERT_TRUE(image->nextMipmap());
        EXPECT_EQ(image->getPixels(), v.out) << v.name;
    }
}

TEST(Image, BlitAndPaste)
{
    const Pixels clear(16, 0);
    auto target = imageOf(2, 2, Pixels(16, 9));
    target->blit(Point(0, 0), *imageOf(2, 2, clear));
    EXPECT_EQ(target->getPixels(), Pixels(16, 9)); // alpha 0 leaves the destination
    target->paste(*imageOf(2, 2, clear));
    EXPECT_EQ(target->getPixels(), clear); // paste copies alpha 0 too

    // Sources reaching past any edge are clipped, not written past the buffer.
    const Pixels src = {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 0};
    const struct
    {
        Point at;
        Pixels expected;
    } blits[] = {
        {Point(1, 1), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 255}},
        {Point(-1, -1), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, // the only pixel inside has alpha 0
        {Point(-1, 0), {2, 2, 2, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {Point(5, 5), clear},
    };
    for (const auto& b : blits) {
        auto image = imageOf(2, 2, clear);
        image->blit(b.at, *imageOf(2, 2, src));
        EXPECT_EQ(image->getPixels(), b.expected) << b.at.x << "," << b.at.y;
    }
    auto small = imageOf(1, 1, clear);
    small->paste(*imageOf(2, 2, src));
    EXPECT_EQ(small->getPixels(), (Pixels{1, 1, 1, 255}));
}

TEST(Image, ColourOperations)
{
    auto image = imageOf(3, 1, {255, 0, 0, 255, 0, 0, 0, 0, 1, 2, 3, 4});
    image->overwriteMask(Color(255, 0, 0, 255), Color(10, 20, 30, 40), Color(0, 0, 0, 255));
    EXPECT_EQ(image->getPixels(), (Pixels{10, 20, 30, 40, 0, 0, 0, 255, 0, 0, 0, 255}));

    image = imageOf(3, 1, {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 1});
    image->overwrite(Color(5, 6, 7, 8));
    EXPECT_EQ(image->getPixels(), (Pixels{5, 6, 7, 8, 0, 0, 0, 0, 5, 6, 7, 8}));
    image->fillAlpha(77);
    EXPECT_EQ(image->getPixels(), (Pixels{5, 6, 7, 77, 0, 0, 0, 77, 5, 6, 7, 77}));
    image->swapRedBlue();
    EXPECT_EQ(image->getPixels(), (Pixels{7, 6, 5, 77, 0, 0, 0, 77, 7, 6, 5, 77}));

    Image rgb(Size(2, 1), 3, Pixels{1, 2, 3, 4, 5, 6}.data());
    rgb.swapRedBlue();
    EXPECT_EQ(rgb.getPixels(), (Pixels{3, 2, 1, 6, 5, 4}));
}

TEST(Image, SetPixelOutsideChangesNothing)
{
    Image image(Size(2, 2));
    for (auto [x, y] : {std::pair{-1, 0}, {2, 1}, {0, -1}, {0, 2}, {2, 0}})
        image.setPixel(x, y, 0xffffffffu);
    EXPECT_EQ(image.getPixels(), Pixels(16, 0));
    image.setPixel(1, 1, 0x04030201u);
    image.setPixel(0, 0, Color(255, 0, 0, 255));
    const uint8_t raw[4] = {9, 8, 7, 6};
    image.setPixel(1, 0, raw);
    EXPECT_EQ(image.getPixels(), (Pixels{255, 0, 0, 255, 9, 8, 7, 6, 0, 0, 0, 0, 1, 2, 3, 4}));
}

TEST(Image, TransparencyMarkLooksAtAlphaOnly)
{
    const struct
    {
        const char* name;
        Pixels px;
        bool mark;
    } cases[] = {
        {"opaque with black pixels", {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, false},
        {"one clear pixel", {255, 255, 255, 255, 255, 255, 255, 0, 1, 1, 1, 255}, true},
        {"half transparent", {9, 9, 9, 128, 9, 9, 9, 255, 9, 9, 9, 255}, false},
    };
    for (const auto& c : cases) {
        auto image = Image::loadFromMemory(rgbaPng(3, 1, c.px));
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->hasTransparentPixel(), c.mark) << c.name;
        EXPECT_EQ(image->getPixels(), c.px);
    }
}

TEST(Image, AnimatedPngBecomesFrames)
{
    fixtures::ApngSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.hiddenDefault = Pixels{1, 1, 1, 255};
    for (uint8_t v : {10, 20}) {
        fixtures::ApngFrame f;
        f.width = f.height = 1;
        f.rgba = {v, v, v, 255};
        f.delayNum = v;
        f.delayDen = 1000;
        spec.frames.push_back(f);
    }
    auto image = Image::loadFromMemory(fixtures::writeApng(spec));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixels(), (Pixels{10, 10, 10, 255})); // the first animation frame, not the default image
    ASSERT_EQ(image->getFrames().size(), 2u);
    EXPECT_EQ(image->getFrames()[1].image->getPixels(), (Pixels{20, 20, 20, 255}));
    EXPECT_EQ(image->getFrames()[0].delay, 10);
    EXPECT_EQ(image->getFrames()[1].delay, 20);

    spec.hiddenDefault.reset();
    spec.frames.pop_back(); // one animation frame: a still image
    image = Image::loadFromMemory(fixtures::writeApng(spec));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->getFrames().empty());
}

TEST(Image, Jpeg)
{
    Pixels rgb;
    for (int i = 0; i < 16 * 8; ++i)
        rgb.insert(rgb.end(), {200, 40, 40});
    const std::string jpeg = fixtures::writeJpeg(16, 8, rgb);
    auto image = Image::loadFromMemory(jpeg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getSize(), Size(16, 8));
    const uint8_t* p = image->getPixel(5, 5);
    EXPECT_NEAR(p[0], 200, 6);
    EXPECT_NEAR(p[1], 40, 6);
    EXPECT_EQ(p[3], 255);

    // The same file claiming 4097x4096 (above 16,777,216 pixels) is refused before decoding.
    std::string big = jpeg;
    const size_t sof = big.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    const uint8_t dims[4] = {0x10, 0x00, 0x10, 0x01}; // height 4096, width 4097
    std::memcpy(big.data() + sof + 5, dims, 4);
    EXPECT_FALSE(Image::loadJpeg(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
    EXPECT_FALSE(Image::loadJpeg(reinterpret_cast<const uint8_t*>("\xff\xd8"), 2));
}

// A Huffman table whose sixteen code counts add up to more than 256 overran the JPEG decoder's
// list of code sizes; such files, and files whose segments cannot be walked, are refused before
// decoding, while the files of an encoder still load.
TEST(Image, JpegHuffmanTablesAreCheckedBeforeDecoding)
{
    Pixels rgb;
    for (int i = 0; i < 16 * 8; ++i)
        rgb.insert(rgb.end(), {30, 90, 160});
    const std::string jpeg = fixtures::writeJpeg(16, 8, rgb);
    const size_t sof = jpeg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    // A table segment (class, id) holding tables with these code counts and as many values.
    const auto tables = [](std::initializer_list<std::vector<uint8_t>> counts) {
        std::string body;
        for (const auto& c : counts) {
            body += char(0x00);
            size_t codes = 0;
            for (size_t i = 0; i < 16; ++i) {
                const uint8_t n = i < c.size() ? c[i] : 0;
                body += char(n);
                codes += n;
            }
            body += std::string(codes, '\x01');
        }
        const size_t length = body.size() + 2;
        return std::string("\xff\xc4") + char(length >> 8) + char(length & 0xFF) + body;
    };
    const auto before = [&](const std::string& segment) { return jpeg.substr(0, sof) + segment + jpeg.substr(sof); };
    const std::vector<uint8_t> allLengths(16, 255); // 4080 codes
    const struct
    {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"the encoder's file", jpeg, true},
        {"an extra table of 256 codes", before(tables({{0, 0, 0, 0, 0, 0, 0, 255, 1}})), true},
        {"a table of 257 codes", before(tables({{0, 0, 0, 0, 0, 0, 0, 255, 2}})), false},
        {"a table of 4080 codes", before(tables({allLengths})), false},
        {"a second table of 257 codes", before(tables({{1, 1}, {0, 0, 0, 0, 0, 0, 0, 255, 2}})), false},
        {"a table alone", std::string("\xff\xd8") + tables({allLengths}) + "\xff\xd9", false},
        {"a segment past the end", jpeg.substr(0, sof) + "\xff\xc4\x7f\xff\x00", false},
        {"a byte where a marker belongs", before("\x42"), false},
    };
    for (const auto& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(bool(Image::loadJpeg(bytes, c.bytes.size())), c.loads) << c.name;
    }
}

// A Huffman table that names a coefficient of 15 bits (8-bit pictures have at most 10) ran the
// earlier decoder's bit buffer below empty: an undefined shift, and table reads out of bounds,
// which the fuzz target found. Such a file, and coded data that runs out before the picture
// does (a scan cut short, a scan repeated and the repeat cut short), now load what their data
// holds, and a picture whose rows are all read keeps them when what follows is broken.
TEST(Image, JpegCorruptCodedDataIsReadSafely)
{
    Pixels rgb;
    for (int i = 0; i < 24 * 16; ++i)
        rgb.insert(rgb.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    const std::string jpeg = fixtures::writeJpeg(24, 16, rgb);
    const size_t sos = jpeg.find("\xff\xda");
    ASSERT_NE(sos, std::string::npos);
    const size_t data = sos + 2 + ((size_t(uint8_t(jpeg[sos + 2])) << 8) | uint8_t(jpeg[sos + 3]));
    const size_t eoi = jpeg.rfind("\xff\xd9");
    ASSERT_GT(eoi, data + 8);
    const std::string head = jpeg.substr(0, data), scan = jpeg.substr(sos, data - sos),
                      coded = jpeg.substr(data, eoi - data);
    // One symbol of the luminance AC table (a run of 10 zeros, then 1 bit) made a run of 14, then 15 bits.
    std::string wide = jpeg;
    const size_t symbol = wide.find("\x42\x91\xa1\xb1\xc1");
    ASSERT_NE(symbol, std::string::npos);
    wide[symbol + 2] = char(0xef);
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"the scan cut to half", head + coded.substr(0, coded.size() / 2) + "\xff\xd9"},
        {"the scan cut to four bytes", head + coded.substr(0, 4) + "\xff\xd9"},
        {"the scan repeated, the repeat cut short",
         head + coded + scan + coded.substr(0, coded.size() / 2) + "\xff\xd9"},
        {"the scan repeated without an end", head + coded + scan + coded.substr(0, coded.size() / 3)},
        {"coded data of ones", head +
                                   [] {
                                       std::string ones;
                                       for (int i = 0; i < 64; ++i)
                                           ones += std::string("\xff\x00", 2);
                                       return ones;
                                   }() +
                                   "\xff\xd9"},
        {"a coefficient of 15 bits in the table", wide},
    };
    for (const auto& c : cases) {
        const ImagePtr image = Image::loadJpeg(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->getSize(), Size(24, 16)) << c.name;
        EXPECT_EQ(image->getPixels().size(), size_t(24 * 16 * 4)) << c.name;
    }
    // The whole file still decodes to its colours.
    const ImagePtr whole = Image::loadJpeg(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size());
    ASSERT_TRUE(whole);
    const uint8_t* p = whole->getPixel(3, 0);
    EXPECT_NEAR(p[0], 3, 12);
    EXPECT_NEAR(p[1], 252, 12);
    EXPECT_EQ(p[3], 255);
}

// The GIF decoder restored a frame disposed of by "restore previous" from before the start of
// its frame list; such frames are decoded as disposed to the background, so the animation loads
// whole and its frames show what was drawn.
TEST(Image, GifFramesThatRestoreThePreviousPictureLoad)
{
    fixtures::GifSpec spec;
    spec.width = 2;
    spec.height = 1;
    spec.frames = {{{1, 1}, 10}, {{2, 2}, 10}, {{3, 3}, 10}, {{1, 2}, 10}};
    const std::string plain = fixtures::writeGif(spec);
    // Disposal method 3 in every frame's control extension, or in the second only.
    const auto restoring = [&](bool all) {
        std::string gif = plain;
        int seen = 0;
        for (size_t at = gif.find("\x21\xf9\x04"); at != std::string::npos; at = gif.find("\x21\xf9\x04", at + 1)) {
            if (all || seen == 1)
                gif[at + 3] = char((uint8_t(gif[at + 3]) & ~0x1c) | (3 << 2));
            ++seen;
        }
        EXPECT_EQ(seen, 4);
        return gif;
    };
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no frame restores", plain},
        {"every frame restores", restoring(true)},
        {"the second restores", restoring(false)},
    };
    for (const auto& c : cases) {
        const auto image = Image::loadFromMemory(c.bytes);
        ASSERT_TRUE(image) << c.name;
        ASSERT_EQ(image->getFrames().size(), 4u) << c.name;
        const ImagePtr& last = image->getFrames()[3].image;
        ASSERT_TRUE(last) << c.name;
        // The last frame covers the canvas: its two pixels differ whatever was disposed of.
        EXPECT_NE(std::memcmp(last->getPixel(0, 0), last->getPixel(1, 0), 3), 0) << c.name;
    }
}

TEST(Image, GifLoopCountsAndDelays)
{
    auto gif = [](std::optional<uint16_t> loops, std::vector<uint16_t> delays) {
        fixtures::GifSpec spec;
        spec.width = 2;
        spec.height = 1;
        spec.netscapeLoops = loops;
        uint8_t colour = 0;
        for (uint16_t d : delays)
            spec.frames.push_back({{uint8_t(colour++ % 4), 1}, d});
        return fixtures::writeGif(spec);
    };
    const struct
    {
        const char* name;
        std::optional<uint16_t> loops;
        uint16_t expected;
    } loops[] = {
        {"no extension", std::nullopt, 1},
        {"forever", 0, 0},
        {"two", 2, 3},
        {"capped", 65535, 65535},
    };
    for (const auto& l : loops) {
        auto image = Image::loadFromMemory(gif(l.loops, {5, 5}));
        ASSERT_TRUE(image) << l.name;
        EXPECT_EQ(image->getLoopCount(), l.expected) << l.name;
    }
    // Delays in 1/100 s: 0 and 10 ms become 100 ms, 20 ms stays.
    auto image = Image::loadFromMemory(gif(std::nullopt, {0, 1, 2}));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getFrames().size(), 3u);
    EXPECT_EQ(image->getFrames()[0].delay, 100);
    EXPECT_EQ(image->getFrames()[1].delay, 100);
    EXPECT_EQ(image->getFrames()[2].delay, 20);
    EXPECT_EQ(image->getPixels(), (Pixels{0, 0, 0, 255, 255, 0, 0, 255}));
    EXPECT_EQ(image->getFrames()[1].image->getPixels(), (Pixels{255, 0, 0, 255, 255, 0, 0, 255}));

    image = Image::loadFromMemory(gif(std::nullopt, {5}));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->getFrames().empty());

    // More than 1024 frames: only the first picture.
    image = Image::loadFromMemory(gif(0, std::vector<uint16_t>(1025, 5)));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->getFrames().empty());
    EXPECT_EQ(image->getSize(), Size(2, 1));

    // A broken block structure is refused.
    std::string broken = gif(std::nullopt, {5, 5});
    broken.resize(broken.size() - 4);
    broken += "\x99";
    EXPECT_FALSE(Image::loadGif(reinterpret_cast<const uint8_t*>(broken.data()), broken.size()));
}

TEST(Image, Undecodable)
{
    for (std::string bytes : {std::string(), std::string("hello"), std::string("\x89PNG\r\n\x1a\n junk", 13)})
        EXPECT_FALSE(Image::loadFromMemory(bytes));
}

TEST(Image, QrCode)
{
    auto image = Image::fromQrCode("velmora", 2);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getSize(), Size(25, 25)); // version 1: 21 modules
    auto isWhite = [&](int x, int y) {
        const uint8_t* p = image->getPixel(x, y);
        return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
    };
    for (int i = 0; i < 25; ++i)
        for (int b : {0, 1, 23, 24})
            EXPECT_TRUE(isWhite(i, b) && isWhite(b, i)) << i << "," << b;
    EXPECT_FALSE(isWhite(2, 2)); // corner of a finder pattern
    EXPECT_EQ(image->getPixel(2, 2)[3], 255);
    EXPECT_FALSE(Image::fromQrCode(std::string(2400, 'x'), 2)); // too long for any version

    // A negative border is no border: the finder pattern's dark corner is the first pixel.
    image = Image::fromQrCode("velmora", -3);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getSize(), Size(21, 21));
    EXPECT_FALSE(isWhite(0, 0));
    // A border past any texture is refused before anything is allocated.
    g_logger.clearHistory();
    EXPECT_FALSE(Image::fromQrCode("velmora", 1 << 30));
    EXPECT_TRUE(gltest::logged("Failed to encode qr-code: 'velmora': the image of ", Fw::LogError));
}

TEST(Image, SavePngWritesAFileThatDecodesToTheSamePixels)
{
    gltest::ResourceScope scope;
    const Pixels px = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    imageOf(2, 2, px)->savePNG("/saved.png");
    auto back = Image::load("/saved");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getPixels(), px);
    EXPECT_THROW(Image::load("/missing.png"), std::exception);
    EXPECT_THROW(imageOf(0, 0, {})->savePNG("/empty.png"), stdext::exception);
}

} // namespace
