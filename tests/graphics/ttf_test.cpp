// TrueType fonts: faces written by the test (box glyphs), loaded at a size with and without a
// stroke; names, search places, metrics and every failure path.

#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/fontmanager.h"
#include "graphics/texture.h"
#include "graphics/ttfloader.h"
#include "gltestenv.h"
#include "support/ttf_writer.h"

namespace {

using ttfwriter::BoxGlyph;

ttfwriter::FontSpec boxSpec()
{
    ttfwriter::FontSpec spec;
    spec.glyphs = {
        {' ', 250, 0, 0, 0, 0},        {'A', 700, 100, 0, 600, 700},
        {'a', 500, 50, 0, 450, 500},   {'C', 0, 100, 0, 500, 700}, // no advance of its own
        {0xE9, 600, 100, 0, 500, 800},
    };
    return spec;
}

class TtfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TTFLoader::init();
        g_logger.clearHistory();
    }
    void TearDown() override { TTFLoader::terminate(); }

    void writeFont(const std::string& name, const ttfwriter::FontSpec& spec)
    {
        m_resources.write(name, ttfwriter::makeFont(spec));
    }

    gltest::ResourceScope m_resources;
};

} // namespace

TEST_F(TtfTest, LoadsBoxGlyphsAtASize)
{
    writeFont("fonts/sans.ttf", boxSpec());
    const BitmapFontPtr font = TTFLoader::load("/fonts/sans.ttf", 20);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->getName(), "sans_20");
    ASSERT_TRUE(font->getTexture());
    EXPECT_EQ(font->getFirstGlyph(), 32);
    EXPECT_EQ(font->getGlyphSpacing(), Size(0, 0));
    EXPECT_EQ(font->getYOffset(), 0);
    EXPECT_GE(font->getGlyphHeight(), 20); // at least the face's line height (ascender 16 + descender 4)

    EXPECT_EQ(font->getGlyphAdvance('A'), 14);
    EXPECT_EQ(font->getGlyphAdvance('a'), 10);
    EXPECT_NEAR(font->getGlyphSize('A').width(), 10, 1);
    EXPECT_NEAR(font->getGlyphSize('A').height(), 14, 1);
    // A sits on the baseline (ascender 16): its top is 16 - 14 below the line top.
    EXPECT_NEAR(font->getGlyphOffset('A').y, 2, 1);
    EXPECT_NEAR(font->getGlyphOffset('A').x, 2, 1);
    // Cells: widest bitmap + 2, glyph bitmaps at the cell's top-left, byte c at (c % 16, c / 16).
    const Rect a = font->getGlyphTextureCoords('A');
    EXPECT_EQ(a.width(), font->getGlyphSize('A').width());
    EXPECT_EQ(a.height(), font->getGlyphSize('A').height());
    const int cellWidth = a.x1 / ('A' % 16);
    EXPECT_EQ(font->getGlyphTextureCoords('a').topLeft(),
              Point(('a' % 16) * cellWidth, ('a' / 16) * (a.y1 / ('A' / 16))));

    // Space: advance from the face, never drawn.
    EXPECT_EQ(font->getGlyphAdvance(' '), 5);
    EXPECT_EQ(font->getGlyphSize(' '), Size(0, 0));
    // No advance of its own: its width plus its left bearing.
    EXPECT_EQ(font->getGlyphAdvance('C'), font->getGlyphSize('C').width() + font->getGlyphOffset('C').x);
    // Glyphs the face does not map have no size and no texture rectangle.
    EXPECT_EQ(font->getGlyphSize('Z').width(), 0);
    EXPECT_FALSE(font->getGlyphTextureCoords('Z').isValid());
    EXPECT_EQ(font->getGlyphSize('\n'), Size(1, font->getGlyphHeight()));
    EXPECT_EQ(font->getGlyphAdvance(127), 1);
    EXPECT_EQ(font->measureText("Aa"), Size(24, font->getGlyphHeight()));
}

TEST_F(TtfTest, StrokeWidensEveryAdvanceAndNamesTheFont)
{
    writeFont("fonts/sans.ttf", boxSpec());
    const BitmapFontPtr plain = TTFLoader::load("/fonts/sans.ttf", 14);
    const BitmapFontPtr stroked = TTFLoader::load("/fonts/sans.ttf", 14, 2, Color::black);
    ASSERT_TRUE(plain && stroked);
    EXPECT_EQ(plain->getName(), "sans_14");
    EXPECT_EQ(stroked->getName(), "sans_14_s2_000000ff");
    for (uint8_t c : {uint8_t('A'), uint8_t('a'), uint8_t(' '), uint8_t(0xE9)})
        EXPECT_EQ(stroked->getGlyphAdvance(c), plain->getGlyphAdvance(c) + 2) << int(c);
    // The stroke grows the bitmap by its width on each side.
    EXPECT_NEAR(stroked->getGlyphSize('A').width(), plain->getGlyphSize('A').width() + 4, 1);

    EXPECT_EQ(TTFLoader::fontName("dir\\sub/Sans.Bold.ttf", 9, 1, Color(255, 128, 0, 64)), "Sans.Bold_9_s1_ff800040");
}

TEST_F(TtfTest, GlyphsAboveTheAscenderGetAYOffset)
{
    ttfwriter::FontSpec spec = boxSpec();
    spec.glyphs.push_back({'B', 600, 0, -200, 500, 900}); // 2 px above the ascender at 20 px
    spec.glyphs[0].advance = 0;                           // space without advance: size / 3
    writeFont("tall.ttf", spec);
    const BitmapFontPtr font = TTFLoader::load("/tall.ttf", 20);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->getYOffset(), 2);
    EXPECT_EQ(font->getGlyphHeight(), 22);
    EXPECT_EQ(font->getGlyphOffset('B').y, 0);
    EXPECT_EQ(font->getGlyphAdvance(' '), 6);
}

TEST_F(TtfTest, FindsFilesAndReportsEveryFailure)
{
    writeFont("data/fonts/ttf/found.ttf", boxSpec());
    writeFont("UPPER.OTF", boxSpec());
    m_resources.write("empty.ttf", "");
    m_resources.write("garbage.ttf", "this is not a font at all");

    struct Case
    {
        const char* what;
        std::string file;
        int size;
        std::string name;    // expected font name, empty for none
        std::string message; // logged on failure
    };
    const std::vector<Case> cases = {
        {"no extension, found under the font directory", "found", 12, "found_12", ""},
        {"upper-case extension kept", "/UPPER.OTF", 12, "UPPER_12", ""},
        {"absolute name is its only candidate", "/found.ttf", 12, "",
         "TTF font file not found: /found.ttf (searched in /data/fonts/ and other locations)"},
        {"empty file", "/empty.ttf", 12, "", "Failed to read TTF file: /empty.ttf"},
        {"not a face", "/garbage.ttf", 12, "", "Failed to load TTF font: /garbage.ttf"},
        {"unusable size", "/UPPER.OTF", 0, "", "Failed to set font size: /UPPER.OTF"},
    };
    for (const Case& c : cases) {
        g_logger.clearHistory();
        const BitmapFontPtr font = TTFLoader::load(c.file, c.size);
        EXPECT_EQ(font ? font->getName() : "", c.name) << c.what;
        if (!c.message.empty()) {
            EXPECT_TRUE(gltest::logged(c.message, Fw::LogError)) << c.what;
        }
    }

    TTFLoader::terminate();
    EXPECT_FALSE(TTFLoader::load("found", 12));
    EXPECT_TRUE(gltest::logged("FreeType library not initialized. Call TTFLoader::init() first", Fw::LogError));
}

TEST_F(TtfTest, FontManagerImportsTrueTypeFiles)
{
    writeFont("fonts/box.ttf", boxSpec());
    FontManager manager;
    EXPECT_TRUE(manager.importFont("/fonts/box.ttf"));
    EXPECT_TRUE(manager.fontExists("box_12"));
    EXPECT_EQ(manager.getDefaultFont()->getName(), "box_12");
    EXPECT_EQ(manager.loadTtfFont("/fonts/box.ttf", 16, 1, Color::white), "box_16_s1_ffffffff");
    EXPECT_EQ(manager.getFonts().size(), 2u);

    EXPECT_EQ(manager.loadTtfFont("/fonts/none.ttf", 16), "");
    EXPECT_TRUE(gltest::logged("Failed to load TTF font: /fonts/none.ttf", Fw::LogError));
    EXPECT_FALSE(manager.importFont("/fonts/none.ttf"));
}

TEST_F(TtfTest, SheetHoldsWhiteGlyphsWithTheStrokeAround)
{
    REQUIRE_GL();
    writeFont("fonts/sans.ttf", boxSpec());
    auto readPixel = [](const BitmapFontPtr& font, Point p) {
        const TexturePtr& texture = font->getTexture();
        texture->create();
        std::vector<uint8_t> pixels(size_t(texture->getWidth()) * size_t(texture->getHeight()) * 4);
        texture->bind();
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        const uint8_t* px = &pixels[(size_t(p.y) * size_t(texture->getWidth()) + size_t(p.x)) * 4];
        return std::vector<int>{px[0], px[1], px[2], px[3]};
    };

    const BitmapFontPtr plain = TTFLoader::load("/fonts/sans.ttf", 20);
    ASSERT_TRUE(plain);
    const Rect a = plain->getGlyphTextureCoords('A');
    EXPECT_EQ(readPixel(plain, Point(a.x1 + a.width() / 2, a.y1 + a.height() / 2)),
              (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(readPixel(plain, Point(a.x2 + 1, a.y1))[3], 0); // cell padding stays transparent

    const BitmapFontPtr stroked = TTFLoader::load("/fonts/sans.ttf", 20, 2, Color(255, 0, 0, 255));
    ASSERT_TRUE(stroked);
    const Rect s = stroked->getGlyphTextureCoords('A');
    EXPECT_EQ(readPixel(stroked, Point(s.x1 + s.width() / 2, s.y1 + s.height() / 2)),
              (std::vector<int>{255, 255, 255, 255}));
    const std::vector<int> edge = readPixel(stroked, Point(s.x1 + 1, s.y1 + s.height() / 2));
    EXPECT_EQ(edge[0], 255);
    EXPECT_LT(edge[1], 64);
    EXPECT_GT(edge[3], 128);
}

// A size whose glyph sheet would not fit in one texture is refused before any glyph bitmap is
// made (one glyph at 100,000 pixels would take gigabytes); a size that fits still loads.
TEST_F(TtfTest, SizeBeyondTheMaximumTextureIsRefused)
{
    if (!gltest::ensureContext())
        GTEST_SKIP() << "needs an X display";
    writeFont("fonts/box.ttf", boxSpec());
    FontManager manager;
    const int largest = g_graphics.getMaxTextureSize() / 16 - 2; // 16 cells per row, 2 pixels of margin
    struct Case
    {
        int size;
        bool loads;
    };
    for (const Case& c : {Case{100000, false}, Case{2 * largest, false}, Case{24, true}}) {
        SCOPED_TRACE(c.size);
        g_logger.clearHistory();
        EXPECT_EQ(manager.importFontWithSize("/fonts/box.ttf", c.size), c.loads);
        EXPECT_EQ(manager.fontExists("box_" + std::to_string(c.size)), c.loads);
        EXPECT_EQ(gltest::logged("Unable to load TTF font from file '/fonts/box.ttf': ", Fw::LogError), !c.loads);
    }
}
