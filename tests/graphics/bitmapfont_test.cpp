// Bitmap fonts: measuring, layout and alignment, clipping, coordinate buffers and colour
// groups on a font built in code; descriptor loading over glyph sheets written by the test.

#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/bitmapfont.h"
#include "graphics/coordsbuffer.h"
#include "graphics/image.h"
#include "graphics/texturemanager.h"
#include "gltestenv.h"
#include "luml/lumldocument.h"
#include "luml/lumlexception.h"
#include "util/exception.h"

namespace {

struct GlyphDef
{
    char c;
    int advance;
    Size size;
    Rect texture;
};

// A font with the given glyphs, metrics and a small sheet texture (never uploaded here).
BitmapFontPtr makeFont(const std::vector<GlyphDef>& glyphs, int glyphHeight, Size spacing, int yOffset = 0)
{
    auto font = std::make_shared<BitmapFont>("code");
    font->setGlyphHeight(glyphHeight);
    font->setGlyphSpacing(spacing);
    font->setYOffset(yOffset);
    font->setFirstGlyph(32);
    for (const GlyphDef& g : glyphs)
        font->setGlyph(uint8_t(g.c), g.texture, g.size, Point(0, 0), g.advance);
    font->setTexture(makeGlyphSheetTexture(std::make_shared<Image>(Size(64, 64)), false));
    return font;
}

BitmapFontPtr metricFont()
{
    // a 6, b 6, d 5, e 6, c 11, spacing (1, 2), glyph height 12.
    return makeFont({{'a', 6, {6, 12}, {}},
                     {'b', 6, {6, 12}, {}},
                     {'d', 5, {5, 12}, {}},
                     {'e', 6, {6, 12}, {}},
                     {'c', 11, {11, 12}, {}}},
                    12, Size(1, 2));
}

} // namespace

TEST(BitmapFontLayout, MeasuresTextBoxes)
{
    const BitmapFontPtr font = metricFont();
    struct Case
    {
        std::string text;
        Size box;
    };
    const std::vector<Case> cases = {
        {"", {0, 12}},
        {"a\nbb", {13, 26}}, // line widths 6 and 13; second line starts at 12 + 2
        {"de", {12, 12}},    // 5 + 1 + 6: no spacing after the last glyph
        {"dd", {11, 12}},
        {"a\x01\x1f"
         "b",
         {13, 12}}, // control bytes take no room (the spacing after a still counts)
        {"a\n", {6, 26}},
        {"\n\n", {0, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font->measureText(c.text), c.box) << "text '" << c.text << "'";

    const BitmapFontPtr offset = makeFont({{'a', 6, {6, 12}, {}}}, 12, Size(0, 0), 3);
    EXPECT_EQ(offset->measureText(""), Size(0, 15));
    EXPECT_EQ(offset->measureText("a\na"), Size(6, 27));
}

TEST(BitmapFontLayout, PlacesGlyphsForEachAlignment)
{
    const BitmapFontPtr font = metricFont();
    struct Case
    {
        std::string text;
        int align;
        std::vector<Point> expected; // per byte; (-9, -9) for bytes that get no position
    };
    const Point none(-9, -9);
    const std::vector<Case> cases = {
        // The pen moves by advance + spacing even after the last glyph of a line.
        {"ddd", Fw::AlignTopLeft, {{0, 0}, {6, 0}, {12, 0}}},
        {"de", Fw::AlignTopLeft, {{0, 0}, {6, 0}}},
        // Right: line widths 6 and 20, the first line's glyph at W - advance of a.
        {"a\nbbb", Fw::AlignRight, {{14, 0}, none, {0, 14}, {7, 14}, {14, 14}}},
        // Centre with an odd difference of 5 starts at 2.
        {"a\nc", Fw::AlignCenter, {{2, 0}, none, {0, 14}}},
        // Right wins over horizontal centre.
        {"a\nc", Fw::AlignRight | Fw::AlignHorizontalCenter, {{5, 0}, none, {0, 14}}},
        {"a\x02"
         "b",
         Fw::AlignTopLeft,
         {{0, 0}, none, {7, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Point> positions(c.text.size(), none);
        font->layoutGlyphs(c.text, c.align, positions);
        EXPECT_EQ(positions, c.expected) << "text '" << c.text << "' align " << c.align;
    }

    // The array grows to the text but is never shrunk; an empty text with a box leaves it alone.
    std::vector<Point> positions(10, none);
    Size box;
    font->layoutGlyphs("ab", Fw::AlignTopLeft, positions, &box);
    EXPECT_EQ(positions.size(), 10u);
    EXPECT_GE(positions.capacity(), 10u);
    font->layoutGlyphs("", Fw::AlignTopLeft, positions, &box);
    EXPECT_EQ(box, Size(0, 12));
    std::vector<Point> small;
    font->layoutGlyphs("ab", Fw::AlignTopLeft, small);
    EXPECT_EQ(small.size(), 2u);
    EXPECT_GE(small.capacity(), 1024u);
}

namespace {

// One glyph g of 8 x 10 at (16, 0) in the sheet.
BitmapFontPtr clipFont()
{
    return makeFont({{'g', 8, {8, 10}, Rect(Point(16, 0), Point(23, 9))}, {' ', 4, {0, 0}, {}}}, 10, Size(0, 0));
}

GlyphRects clip(const BitmapFont& font, const std::string& text, int align, const Rect& screen)
{
    std::vector<Point> positions;
    Size box;
    font.layoutGlyphs(text, align, positions, &box);
    return font.clipGlyphs(text, box, align, screen, positions);
}

} // namespace

TEST(BitmapFontClip, CutsGlyphsToTheScreenRectangle)
{
    const BitmapFontPtr font = clipFont();
    struct Case
    {
        const char* what;
        std::string text;
        int align;
        Rect screen;
        GlyphRects expected;
    };
    auto r = [](int l, int t, int rr, int b) { return Rect(Point(l, t), Point(rr, b)); };
    const std::vector<Case> cases = {
        {"inside", "g", Fw::AlignTopLeft, r(0, 0, 99, 99), {{r(0, 0, 7, 9), r(16, 0, 23, 9)}}},
        {"offset screen centred", "g", Fw::AlignCenter, r(10, 20, 29, 39), {{r(16, 25, 23, 34), r(16, 0, 23, 9)}}},
        {"half above: source top moves down",
         "g",
         Fw::AlignBottom | Fw::AlignLeft,
         r(0, 0, 99, 4),
         {{r(0, 0, 7, 4), r(16, 5, 23, 9)}}},
        {"half left: source left moves in",
         "g",
         Fw::AlignRight | Fw::AlignTop,
         r(0, 0, 3, 99),
         {{r(0, 0, 3, 9), r(20, 0, 23, 9)}}},
        {"crossing the right edge", "g", Fw::AlignTopLeft, r(0, 0, 4, 99), {{r(0, 0, 4, 9), r(16, 0, 20, 9)}}},
        {"crossing the bottom edge", "g", Fw::AlignTopLeft, r(5, 5, 99, 9), {{r(5, 5, 12, 9), r(16, 0, 23, 4)}}},
        {"entirely right is dropped", "gg", Fw::AlignTopLeft, r(0, 0, 7, 99), {{r(0, 0, 7, 9), r(16, 0, 23, 9)}}},
        {"entirely below is dropped", "g\ng", Fw::AlignTopLeft, r(0, 0, 99, 9), {{r(0, 0, 7, 9), r(16, 0, 23, 9)}}},
        {"zero-size space not drawn",
         "g g",
         Fw::AlignTopLeft,
         r(0, 0, 99, 99),
         {{r(0, 0, 7, 9), r(16, 0, 23, 9)}, {r(12, 0, 19, 9), r(16, 0, 23, 9)}}},
        {"invalid screen", "g", Fw::AlignTopLeft, r(10, 0, 9, 99), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clip(*font, c.text, c.align, c.screen), c.expected) << c.what;

    BitmapFont bare("bare"); // no texture: nothing to draw
    bare.setGlyph('g', Rect(Point(0, 0), Point(7, 9)), Size(8, 10), Point(0, 0), 8);
    EXPECT_TRUE(clip(bare, "g", Fw::AlignTopLeft, r(0, 0, 99, 99)).empty());
}

TEST(BitmapFontClip, FillsCoordinateBuffersWithTheClippedQuads)
{
    const BitmapFontPtr font = clipFont();
    std::vector<Point> positions;
    Size box;
    font->layoutGlyphs("gg", Fw::AlignTopLeft, positions, &box);

    CoordsBuffer coords;
    coords.addRect(Rect(Point(0, 0), Point(1, 1)), Rect(Point(0, 0), Point(1, 1)));
    font->fillCoords(coords, "gg", box, Fw::AlignTopLeft, Rect(Point(2, 3), Point(13, 50)), positions);
    ASSERT_EQ(coords.getVertexCount(), 12); // cleared first, then two quads
    // Second glyph at x 10, cut at the screen's right edge 13 together with its source.
    EXPECT_EQ(std::vector<float>(coords.vertices().begin() + 12, coords.vertices().begin() + 16),
              (std::vector<float>{10, 3, 14, 3}));
    EXPECT_EQ(std::vector<float>(coords.texCoords().begin() + 12, coords.texCoords().begin() + 16),
              (std::vector<float>{16, 0, 20, 0}));

    font->fillCoords(coords, "gg", box, Fw::AlignTopLeft, Rect(Point(5, 5), Point(4, 4)), positions);
    EXPECT_TRUE(coords.empty());
}

TEST(BitmapFontClip, GroupsGlyphsByColourSpans)
{
    const BitmapFontPtr font = clipFont();
    const std::string text = "gggg";
    std::vector<Point> positions;
    Size box;
    font->layoutGlyphs(text, Fw::AlignTopLeft, positions, &box);
    const Rect screen(Point(0, 0), Point(99, 99));

    struct Case
    {
        const char* what;
        ColorSpans spans;
        std::vector<std::pair<uint32_t, int>> groups; // packed colour, quads, in order of first use
    };
    const std::vector<Case> cases = {
        {"no spans: one transparent group", {}, {{0u, 4}}},
        {"two spans", {{0, Color::red}, {2, Color::blue}}, {{Color::red.rgba(), 2}, {Color::blue.rgba(), 2}}},
        // Two spans starting at the same byte: the later one is in force there at once.
        {"same start",
         {{0, Color::red}, {2, Color::blue}, {2, Color::green}},
         {{Color::red.rgba(), 2}, {Color::green.rgba(), 2}}},
        {"colour used twice shares its buffer",
         {{0, Color::red}, {1, Color::blue}, {3, Color::red}},
         {{Color::red.rgba(), 2}, {Color::blue.rgba(), 2}}},
        {"first span after the start covers the bytes before it", {{2, Color::blue}}, {{Color::blue.rgba(), 4}}},
    };
    for (const Case& c : cases) {
        ColorSpans spans = c.spans;
        ColoredCoordsList out;
        font->fillColoredCoords(out, text, spans, box, Fw::AlignTopLeft, screen, positions);
        std::vector<std::pair<uint32_t, int>> groups;
        for (const auto& [color, coords] : out)
            groups.emplace_back(color.rgba(), coords->getVertexCount() / 6);
        EXPECT_EQ(groups, c.groups) << c.what;
        EXPECT_TRUE(spans.empty()) << c.what;
    }

    ColorSpans spans = {{0, Color::red}};
    ColoredCoordsList out;
    font->fillColoredCoords(out, text, spans, box, Fw::AlignTopLeft, Rect(Point(1, 1), Point(0, 0)), positions);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(spans.empty());
}

// ---- descriptors ----

namespace {

class FontDescriptorTest : public ::testing::Test
{
protected:
    // Sheets are rewritten under the same names from test to test; the texture cache keys by
    // path, so each test starts with an empty cache.
    void SetUp() override { g_textures.clearCache(); }
    void TearDown() override { g_textures.clearCache(); }

    // A 4-byte sheet; ink is one opaque pixel at (x, y).
    void writeSheet(const std::string& name, Size size, const std::vector<Point>& ink)
    {
        Image image(size);
        for (const Point& p : ink)
            image.getPixelData()[(size_t(p.y) * size.width() + p.x) * 4 + 3] = 255;
        image.savePNG(name);
    }

    BitmapFontPtr load(const std::string& body)
    {
        const LUMLDocumentPtr doc = LUMLDocument::parseString("Font\n" + body, "/fonts/test.lufont");
        auto font = std::make_shared<BitmapFont>("test");
        font->load(doc->at("Font"));
        return font;
    }

    gltest::ResourceScope m_resources;
};

// Cell of glyph g in a 16-column grid of 8 x 16 cells starting at first glyph 32.
Point cellOf(int g, int first = 32)
{
    const int k = g - first;
    return Point((k % 16) * 8, (k / 16) * 16);
}

} // namespace

TEST_F(FontDescriptorTest, MeasuresWidthsFromTheSheetAlpha)
{
    std::filesystem::create_directories(m_resources.dir() / "fonts");
    // A: ink in its 3rd column; C: ink only below the glyph height (row 15 of a 14-high glyph).
    writeSheet("/fonts/sheet.png", Size(128, 224),
               {cellOf('A') + Point(2, 5), cellOf('C') + Point(6, 15), cellOf('D') + Point(7, 0)});
    const BitmapFontPtr font = load("  texture: sheet.png\n  glyph-size: 8 16\n  height: 14\n");

    EXPECT_EQ(font->getFirstGlyph(), 32);
    EXPECT_EQ(font->getGlyphHeight(), 14);
    EXPECT_EQ(font->getYOffset(), 0);
    EXPECT_EQ(font->getGlyphSpacing(), Size(0, 0));
    ASSERT_TRUE(font->getTexture());
    EXPECT_EQ(font->getGlyphTextureCoords('A'), Rect(Point(8, 32), Point(10, 45)));
    EXPECT_EQ(font->getGlyphSize('A'), Size(3, 14));
    EXPECT_EQ(font->getGlyphAdvance('A'), 3);
    EXPECT_EQ(font->getGlyphSize('B').width(), 8); // blank cell keeps the cell width
    EXPECT_EQ(font->getGlyphSize('C').width(), 8); // ink below the glyph height does not count
    EXPECT_EQ(font->getGlyphSize('D').width(), 8);
    EXPECT_EQ(font->getGlyphAdvance(' '), 8); // space width defaults to the cell width
    EXPECT_EQ(font->getGlyphSize(127).width(), 1);
    EXPECT_EQ(font->getGlyphSize('\n'), Size(1, 14));
    EXPECT_EQ(font->getGlyphAdvance('\n'), 0);
    EXPECT_EQ(font->getGlyphAdvance(31), 0);
    EXPECT_EQ(font->measureText("AB"), Size(11, 14));
}

TEST_F(FontDescriptorTest, ReadsFixedWidthsAndOptionalKeys)
{
    std::filesystem::create_directories(m_resources.dir() / "fonts");
    // Its own file name: the texture manager caches sheets by path.
    writeSheet("/fonts/sheet256.png", Size(128, 256), {});
    const BitmapFontPtr fixed = load("  texture: sheet256.png\n  glyph-size: 8 16\n  height: 14\n"
                                     "  fixed-glyph-width: 6\n  space-width: 3\n  y-offset: 2\n  spacing: 1 4\n");
    EXPECT_EQ(fixed->getGlyphSize('A'), Size(6, 14));
    EXPECT_EQ(fixed->getGlyphAdvance('A'), 6);
    EXPECT_EQ(fixed->getGlyphSize(255), Size(6, 14));
    EXPECT_EQ(fixed->getGlyphAdvance(' '), 3);
    EXPECT_EQ(fixed->getGlyphAdvance(127), 1);
    EXPECT_EQ(fixed->getYOffset(), 2);
    EXPECT_EQ(fixed->getGlyphSpacing(), Size(1, 4));

    // First glyph 0: code 0 in the first cell and the line feed becomes one pixel wide.
    const BitmapFontPtr zero =
        load("  texture: /fonts/sheet256.png\n  glyph-size: 8 16\n  height: 16\n  first-glyph: 0\n");
    EXPECT_EQ(zero->getGlyphTextureCoords(0), Rect(Point(0, 0), Point(7, 15)));
    EXPECT_EQ(zero->getGlyphAdvance('\n'), 1);
    EXPECT_EQ(zero->getGlyphTextureCoords(255).topLeft(), Point(120, 240));
}

TEST_F(FontDescriptorTest, RejectsDescriptorsWithoutAUsableGrid)
{
    std::filesystem::create_directories(m_resources.dir() / "fonts");
    writeSheet("/fonts/sheet.png", Size(128, 224), {});
    struct Case
    {
        const char* what;
        std::string body;
        std::string message;
    };
    const std::string base = "  texture: sheet.png\n  height: 14\n";
    const std::vector<Case> cases = {
        {"zero cell width", base + "  glyph-size: 0 16\n", "invalid glyph-size 0 16"},
        {"zero cell height", base + "  glyph-size: 8 0\n", "invalid glyph-size 8 0"},
        {"no column", base + "  glyph-size: 200 16\n", "narrower than one 200-pixel cell"},
        {"cells below the sheet", base + "  glyph-size: 8 17\n", "its glyph cells need"},
        {"first glyph out of range", base + "  glyph-size: 8 16\n  first-glyph: 256\n", "invalid first-glyph 256"},
        {"missing height", "  texture: sheet.png\n  glyph-size: 8 16\n", "height"},
        {"bad size", base + "  glyph-size: eight\n", "failed to cast"},
        // Found by fuzzing: the cell height times the last row overflowed int and passed.
        {"cells far below the sheet", "  texture: sheet.png\n  glyph-size: 8 10000000\n  height: 1\n",
         "its glyph cells need"},
        {"huge height", "  texture: sheet.png\n  glyph-size: 8 16\n  height: 2000000000\n",
         "invalid height 2000000000"},
        {"negative height", "  texture: sheet.png\n  glyph-size: 8 16\n  height: -1\n", "invalid height -1"},
        {"huge space width", base + "  glyph-size: 8 16\n  space-width: 2147483647\n", "invalid space-width"},
        {"negative fixed width", base + "  glyph-size: 8 16\n  fixed-glyph-width: -5\n",
         "invalid fixed-glyph-width -5"},
        {"huge spacing", base + "  glyph-size: 8 16\n  spacing: 1 2147483647\n", "invalid spacing 2147483647"},
        {"huge offset", base + "  glyph-size: 8 16\n  y-offset: -2147483648\n", "invalid y-offset"},
        {"missing sheet", "  texture: absent.png\n  height: 14\n  glyph-size: 8 16\n",
         "unable to load the glyph sheet '/fonts/absent.png'"},
    };
    for (const Case& c : cases) {
        try {
            load(c.body);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const stdext::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(BitmapFontWidths, ScansOnlyInsideTheImage)
{
    // A 20 x 16 image with 8-pixel cells: two columns; the third column of cells would start
    // at 16 and reach past the edge, rows past the bottom are outside too.
    Image image(Size(20, 16));
    image.getPixelData()[(size_t(3) * 20 + 9) * 4 + 3] = 255; // glyph 33, column 1 of its cell
    BitmapFont font("w");
    font.setFirstGlyph(32);
    font.setGlyphHeight(16);
    font.measureGlyphWidths(image, Size(8, 8));
    EXPECT_EQ(font.getGlyphSize(32), Size(8, 16));
    EXPECT_EQ(font.getGlyphSize(33), Size(2, 16));
    EXPECT_EQ(font.getGlyphSize(255), Size(8, 16)); // far outside: blank
}
