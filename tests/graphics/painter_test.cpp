// Painter, shader programs and frame buffers on Mesa's software renderer: what is drawn is
// read back from the frame buffer and checked.

#include "gltestenv.h"

#include <array>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "graphics/coordsbuffer.h"
#include "graphics/framebuffer.h"
#include "graphics/painter.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadersources.h"
#include "graphics/texture.h"

namespace {

using gltest::Pixel;
using gltest::readPixel;

void expectNear(const Pixel& got, const Pixel& want, int tolerance, const std::string& what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}

class PainterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL();
        fb = std::make_shared<FrameBuffer>();
        fb->resize(Size(16, 16));
        fb->bind();
        g_painter->resetState();
        g_painter->setAlphaWriting(true);
        g_logger.clearHistory();
    }
    void TearDown() override
    {
        if (fb && g_painter) {
            g_painter->resetState();
            fb->release();
        }
    }

    void fillWhole(const Color& colour)
    {
        CoordsBuffer quad;
        quad.addRect(Rect(0, 0, 16, 16));
        g_painter->setColor(colour);
        g_painter->drawCoords(quad);
    }

    // A 2 x 2 texture of `pixels` (RGBA, rows top first) and a 16 x 16 quad over all of it.
    static TexturePtr texture2x2(const uint8_t (&pixels)[16])
    {
        auto texture = std::make_shared<Texture>(Size(2, 2));
        texture->uploadPixels(pixels);
        return texture;
    }
    static CoordsBuffer wholeTextureQuad()
    {
        CoordsBuffer quad;
        quad.addRect(Rect(0, 0, 16, 16), Rect(0, 0, 2, 2));
        return quad;
    }

    FrameBufferPtr fb;
};

TEST_F(PainterTest, SolidQuadIsColourTimesOpacity)
{
    g_painter->clear(Color::alpha);
    g_painter->setCompositionMode(CompositionMode::Replace);
    g_painter->setOpacity(0.5f);
    fillWhole(Color(200, 100, 50, 255));
    expectNear(readPixel(*fb, 8, 8), {200, 100, 50, 128}, 1, "replace");

    // Normal blending over transparent black: colour × alpha, alpha added.
    g_painter->clear(Color::alpha);
    g_painter->setCompositionMode(CompositionMode::Normal);
    g_painter->setOpacity(0.5f);
    fillWhole(Color(200, 100, 50, 255));
    expectNear(readPixel(*fb, 3, 3), {100, 50, 25, 128}, 1, "normal");
}

TEST_F(PainterTest, BlendPresetsFollowTheirFactors)
{
    const Color dst(40, 120, 200, 160);
    const Color src(220, 60, 100, 192);
    const auto f = [](int v) { return v / 255.0; };
    struct Case
    {
        CompositionMode mode;
        // Per channel: result from (source, destination, source alpha, destination alpha).
        std::function<double(double s, double d, double sa, double da)> rgb, alpha;
    };
    const std::vector<Case> cases = {
        {CompositionMode::Normal, [](double s, double d, double sa, double) { return s * sa + d * (1 - sa); },
         [](double, double, double sa, double da) { return sa + da; }},
        {CompositionMode::Multiply, [](double s, double d, double sa, double) { return s * d + d * (1 - sa); },
         [](double, double, double sa, double da) { return sa * da + da * (1 - sa); }},
        {CompositionMode::Addition, [](double s, double d, double, double) { return s * (1 - s) + d * (1 - s); },
         [](double, double, double sa, double da) { return sa * (1 - sa) + da * (1 - sa); }},
        {CompositionMode::Replace, [](double s, double, double, double) { return s; },
         [](double, double, double sa, double) { return sa; }},
        {CompositionMode::DestBlending, [](double s, double d, double, double da) { return s * (1 - da) + d * da; },
         [](double, double, double sa, double da) { return sa * (1 - da) + da * da; }},
        {CompositionMode::LightBlend, [](double s, double d, double, double) { return d * s; },
         [](double, double, double sa, double da) { return da * sa; }},
    };
    for (const auto& c : cases) {
        g_painter->setCompositionMode(CompositionMode::Replace);
        fillWhole(dst);
        g_painter->setCompositionMode(c.mode);
        fillWhole(src);
        const double sa = f(src.a()), da = f(dst.a());
        const Pixel want = {
            int(std::lround(std::clamp(c.rgb(f(src.r()), f(dst.r()), sa, da), 0.0, 1.0) * 255)),
            int(std::lround(std::clamp(c.rgb(f(src.g()), f(dst.g()), sa, da), 0.0, 1.0) * 255)),
            int(std::lround(std::clamp(c.rgb(f(src.b()), f(dst.b()), sa, da), 0.0, 1.0) * 255)),
            int(std::lround(std::clamp(c.alpha(0, 0, sa, da), 0.0, 1.0) * 255)),
        };
        expectNear(readPixel(*fb, 8, 8), want, 2, "mode " + std::to_string(int(c.mode)));
    }
}

TEST_F(PainterTest, ClipRectScissorsInTopLeftCoordinates)
{
    struct Case
    {
        const char* name;
        Rect clip;
        std::vector<std::pair<Point, bool>> painted;
    };
    const std::vector<Case> cases = {
        {"no clip", Rect(), {{{0, 0}, true}, {{15, 15}, true}}},
        {"4x4 at (2, 3)",
         Rect(2, 3, 4, 4),
         {{{2, 3}, true}, {{5, 6}, true}, {{1, 3}, false}, {{2, 2}, false}, {{6, 3}, false}, {{2, 7}, false}}},
        // An empty clip rectangle draws nothing (it is not "no clip").
        {"width 0", Rect(5, 5, 0, 4), {{{5, 5}, false}, {{0, 0}, false}, {{15, 15}, false}}},
        {"outside and empty", Rect(Point(9, 9), Point(3, 3)), {{{5, 5}, false}, {{9, 9}, false}}},
    };
    for (const auto& c : cases) {
        g_painter->setClipRect(Rect());
        g_painter->clear(Color::alpha);
        g_painter->setClipRect(c.clip);
        g_painter->setCompositionMode(CompositionMode::Replace);
        fillWhole(Color::red);
        for (const auto& [p, painted] : c.painted)
            EXPECT_EQ(readPixel(*fb, p.x, p.y)[0], painted ? 255 : 0) << c.name << " at " << p.x << "," << p.y;
    }

    // clearRect leaves the clip in force before it.
    g_painter->setClipRect(Rect(1, 1, 3, 3));
    g_painter->clearRect(Color::blue, Rect(8, 8, 2, 2));
    EXPECT_EQ(g_painter->getClipRect(), Rect(1, 1, 3, 3));
    EXPECT_EQ(readPixel(*fb, 9, 9)[2], 255);
    g_painter->setClipRect(Rect());
}

TEST_F(PainterTest, TexturedDrawsSampleTheBoundTexture)
{
    // A 2x2 texture: red, green / blue, white.
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const TexturePtr texture = texture2x2(pixels);
    const CoordsBuffer quad = wholeTextureQuad();
    g_painter->setCompositionMode(CompositionMode::Replace);
    g_painter->setColor(Color::white);

    // Texture coordinates without a bound texture draw nothing.
    g_painter->clear(Color::alpha);
    g_painter->setTexture(0, 0);
    g_painter->drawCoords(quad);
    EXPECT_EQ(readPixel(*fb, 2, 2), (Pixel{0, 0, 0, 0}));

    g_painter->setTexture(texture.get());
    g_painter->drawCoords(quad);
    expectNear(readPixel(*fb, 2, 2), {255, 0, 0, 255}, 0, "top left");
    expectNear(readPixel(*fb, 13, 2), {0, 255, 0, 255}, 0, "top right");
    expectNear(readPixel(*fb, 2, 13), {0, 0, 255, 255}, 0, "bottom left");

    // Replace-colour program: the colour wherever the texel is not transparent.
    g_painter->setShaderProgram(g_painter->getReplaceColorShader().get());
    g_painter->setColor(Color(10, 20, 30, 255));
    g_painter->drawCoords(quad);
    expectNear(readPixel(*fb, 13, 13), {10, 20, 30, 255}, 1, "silhouette");
    g_painter->resetShaderProgram();
}

// The texel times the draw's colour, its alpha times the opacity, through each program that
// multiplies: one colour for the draw, and a colour per vertex (a run of commands).
TEST_F(PainterTest, TexturedDrawsTakeTheirColourAndOpacity)
{
    // White on the left, grey on the right.
    const uint8_t pixels[] = {255, 255, 255, 255, 128, 128, 128, 255, 255, 255, 255, 255, 128, 128, 128, 255};
    const TexturePtr texture = texture2x2(pixels);
    const CoordsBuffer quad = wholeTextureQuad();
    g_painter->setCompositionMode(CompositionMode::Replace);
    g_painter->setTexture(texture.get());

    struct Case
    {
        const char* name;
        Color color;
        float opacity;
        bool perVertex;
        Pixel white, grey; // at a white texel and at a grey one
    };
    const Case cases[] = {
        {"one colour", Color(200, 100, 50, 255), 1.0f, false, {200, 100, 50, 255}, {100, 50, 25, 255}},
        {"one colour, half opacity", Color(200, 100, 50, 255), 0.5f, false, {200, 100, 50, 128}, {100, 50, 25, 128}},
        {"translucent colour, half opacity",
         Color(200, 100, 50, 128),
         0.5f,
         false,
         {200, 100, 50, 64},
         {100, 50, 25, 64}},
        {"colour per vertex", Color(40, 80, 160, 255), 1.0f, true, {40, 80, 160, 255}, {20, 40, 80, 255}},
        {"colour per vertex, half opacity", Color(40, 80, 160, 255), 0.5f, true, {40, 80, 160, 128}, {20, 40, 80, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_painter->clear(Color::alpha);
        g_painter->setOpacity(c.opacity);
        if (c.perVertex) {
            g_painter->setColor(Color::white);
            std::vector<float> colors;
            for (int i = 0; i < quad.getVertexCount(); ++i)
                colors.insert(colors.end(), {c.color.rF(), c.color.gF(), c.color.bF(), c.color.aF()});
            g_painter->drawColoredCoords(quad, colors);
        } else {
            g_painter->setColor(c.color);
            g_painter->drawCoords(quad);
        }
        expectNear(readPixel(*fb, 2, 2), c.white, 1, "white texel");
        expectNear(readPixel(*fb, 13, 2), c.grey, 1, "grey texel");
    }
    g_painter->setOpacity(1.0f);
    g_painter->setColor(Color::white);
}

TEST_F(PainterTest, DirectTextureBindsInvalidateTheCachedId)
{
    auto a = std::make_shared<Texture>(Size(4, 4));
    auto b = std::make_shared<Texture>(Size(4, 4));
    g_painter->setTexture(a.get());
    ASSERT_EQ(g_painter->getBoundTextureId(), a->getId());

    // Changing b's sampling binds b directly; the painter must bind a again when asked.
    b->setSmooth(true);
    g_painter->setTexture(a.get());
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), a->getId());

    // Binding the same id with another matrix index keeps the old matrix (no call at all).
    const uint32_t before = g_painter->getBoundTextureId();
    g_painter->setTexture(a->getId(), 999);
    EXPECT_EQ(g_painter->getBoundTextureId(), before);
}

TEST_F(PainterTest, ProgramsCacheUniformsAndBinds)
{
    auto program = std::make_shared<PainterShaderProgram>();
    ASSERT_TRUE(program->addShaderFromSourceCode(GlEnum::VertexShader, std::string(ShaderSources::kVertexMain) +
                                                                           ShaderSources::kPositionFunction));
    ASSERT_TRUE(program->addShaderFromSourceCode(GlEnum::FragmentShader, std::string(ShaderSources::kFragmentMain) +
                                                                             ShaderSources::kSolidPixel));
    ASSERT_TRUE(program->link());
    EXPECT_TRUE(program->bind());
    EXPECT_FALSE(program->bind()); // already current
    EXPECT_EQ(ShaderProgram::getCurrentProgram(), program->getProgramId());
    EXPECT_NE(program->getUniformLocation(PainterShaderProgram::ColorUniform), -1);

    program->setColor(Color::red);
    GLfloat colour[4] = {};
    glGetUniformfv(program->getProgramId(), program->getUniformLocation(PainterShaderProgram::ColorUniform), colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.0f);

    // A relink keeps the uploaded values.
    program->addShaderFromSourceCode(GlEnum::VertexShader, "void unused() {}");
    ASSERT_TRUE(program->link());
    glGetUniformfv(program->getProgramId(), program->getUniformLocation(PainterShaderProgram::ColorUniform), colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    ShaderProgram::release();
    EXPECT_EQ(ShaderProgram::getCurrentProgram(), 0u);
}

TEST_F(PainterTest, BrokenShadersAreReportedAndStayUnlinked)
{
    auto program = std::make_shared<PainterShaderProgram>();
    EXPECT_FALSE(program->addShaderFromSourceCode(GlEnum::FragmentShader, "void main( { gl_FragColor = ; }"));
    EXPECT_TRUE(gltest::logged("Failed to compile shader: ", Fw::LogError));
    EXPECT_TRUE(program->getShaders().empty());

    // Compiles but does not link (no main in any shader): every bind retries and fails.
    auto unlinkable = std::make_shared<PainterShaderProgram>();
    ASSERT_TRUE(unlinkable->addShaderFromSourceCode(GlEnum::FragmentShader, "void helper() {}"));
    g_logger.clearHistory();
    EXPECT_FALSE(unlinkable->bind());
    EXPECT_FALSE(unlinkable->isLinked());
    EXPECT_FALSE(g_logger.getHistory().empty());
    EXPECT_EQ(g_logger.getHistory().back().level, Fw::LogWarning);
    const size_t lines = g_logger.getHistory().size();
    EXPECT_FALSE(unlinkable->bind());
    EXPECT_GT(g_logger.getHistory().size(), lines);
}

TEST_F(PainterTest, FrameBuffersResizeNestAndFill)
{
    auto a = std::make_shared<FrameBuffer>();
    EXPECT_TRUE(a->resize(Size(8, 8)));
    const TexturePtr first = a->getTexture();
    EXPECT_FALSE(a->resize(Size(8, 8)));
    EXPECT_EQ(a->getTexture(), first);
    a->setSmooth(false); // drops the texture: the same size creates a new one
    EXPECT_TRUE(a->resize(Size(8, 8)));
    EXPECT_NE(a->getTexture(), first);
    EXPECT_FALSE(a->getTexture()->isSmooth());

    // Binds nest and unwind in order; the painter gets its resolution back.
    const Size outer = g_painter->getResolution();
    auto b = std::make_shared<FrameBuffer>();
    b->resize(Size(4, 4));
    b->setColor(Color(0, 255, 0, 255)); // an opaque colour fills instead of clearing
    a->bind();
    EXPECT_EQ(FrameBuffer::boundId(), a->getId());
    EXPECT_EQ(g_painter->getResolution(), Size(8, 8));
    b->bind();
    EXPECT_EQ(FrameBuffer::boundId(), b->getId());
    b->release();
    EXPECT_EQ(FrameBuffer::boundId(), a->getId());
    a->release();
    EXPECT_EQ(FrameBuffer::boundId(), fb->getId());
    EXPECT_EQ(g_painter->getResolution(), outer);
    expectNear(readPixel(*b, 1, 1), {0, 255, 0, 255}, 0, "filled background");
    expectNear(readPixel(*a, 1, 1), {0, 0, 0, 0}, 0, "cleared");

    // prepare: invalid rectangles stand for the whole buffer; flips exchange texel edges.
    struct Case
    {
        FlipMode flip;
        std::vector<float> tex;
    };
    const std::vector<Case> cases = {
        {FlipMode::None, {0, 0, 4, 0, 0, 4, 0, 4, 4, 0, 4, 4}},
        {FlipMode::Horizontal, {4, 0, 0, 0, 4, 4, 4, 4, 0, 0, 0, 4}},
        {FlipMode::Vertical, {0, 4, 4, 4, 0, 0, 0, 0, 4, 4, 4, 0}},
    };
    for (const auto& c : cases) {
        b->prepare(Rect(), Rect(), Color::alpha, c.flip);
        EXPECT_EQ(b->getScreenCoords().vertices(), (std::vector<float>{0, 0, 4, 0, 0, 4, 0, 4, 4, 0, 4, 4}));
        EXPECT_EQ(b->getScreenCoords().texCoords(), c.tex) << int(c.flip);
    }

    // Drawing b's texture into the outer buffer puts its top row at the top.
    b->bind();
    g_painter->setCompositionMode(CompositionMode::Replace);
    CoordsBuffer top;
    top.addRect(Rect(0, 0, 4, 1));
    g_painter->setColor(Color::red);
    g_painter->drawCoords(top);
    b->release();
    g_painter->resetState();
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color::alpha);
    b->prepare(Rect(0, 0, 4, 4), Rect(), Color::alpha);
    b->draw();
    expectNear(readPixel(*fb, 1, 0), {255, 0, 0, 255}, 0, "top row");
    expectNear(readPixel(*fb, 1, 3), {0, 0, 0, 0}, 0, "bottom row (prepare made b's colour transparent)");

    // The fill and the picture reach GL as their two triangles: a strip of the six corners
    // makes two degenerate ones more, which the software rasterizer pays for.
    struct Draws : PainterObserver
    {
        std::vector<std::pair<uint32_t, int>> seen; // mode, vertices
        void onDraw(const CoordsBuffer& coords, uint32_t mode, const float*) override
        {
            seen.emplace_back(mode, coords.getVertexCount());
        }
    } draws;
    g_painter->setObserver(&draws);
    b->setColor(Color(0, 0, 255, 255));
    b->bind();
    b->release();
    b->draw();
    g_painter->setObserver(nullptr);
    const std::pair<uint32_t, int> twoTriangles{GlEnum::Triangles, 6};
    EXPECT_EQ(draws.seen, (std::vector<std::pair<uint32_t, int>>{twoTriangles, twoTriangles}));
    expectNear(readPixel(*fb, 1, 3), {0, 0, 255, 255}, 0, "the filled picture, bottom row");
}

// A draw of more triangles than a batch reaches GL in batches with a flush between each two,
// and all of them are drawn, through both programs that draw a pool's commands. Mesa's
// software rasterizer bins what it was handed since the last flush before it rasterizes:
// these draws of 200,000 triangles in one batch held 52 MB and 38 MB of its blocks at once, in
// batches of 48K triangles 27 MB and 13 MB on an idle machine, and in the client a crowd's frame
// peaked 10 MB lower with batches of 16K than of 48K (a frame of 1,000 speech bubbles draws 240,000;
// bench_longtexts measures the heap, which here would depend on how far the rasterizer's
// threads lag behind on a loaded machine).
TEST_F(PainterTest, LargeDrawsReachTheRasterizerInFlushedBatches)
{
    constexpr int kBatch = Painter::kFlushTriangles;
    // Four batches of one-pixel quads on the top left pixel, then a fifth of 256 quads, one on
    // each pixel: the fifth batch alone reaches the bottom right.
    const int early = 2 * kBatch;
    const int quads = early + 256;
    const auto quadAt = [&](int q) {
        return q < early ? Rect(0, 0, 1, 1) : Rect((q - early) % 16, (q - early) / 16, 1, 1);
    };
    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    const TexturePtr texture = texture2x2(white);
    for (const bool coloured : {false, true}) {
        SCOPED_TRACE(coloured ? "vertices with their colours" : "the painter's colour");
        CoordsBuffer coords(CoordsBuffer::Unreserved{});
        coords.reserveQuads(size_t(quads));
        std::vector<float> colours;
        for (int q = 0; q < quads; ++q) {
            if (coloured) {
                coords.addRect(quadAt(q), Rect(0, 0, 2, 2));
                for (int v = 0; v < 6; ++v)
                    colours.insert(colours.end(), {0.0f, 1.0f, 0.0f, 1.0f});
            } else {
                coords.addRect(quadAt(q));
            }
        }
        g_painter->setCompositionMode(CompositionMode::Replace);
        g_painter->clear(Color::alpha);
        g_painter->setColor(Color::green);
        g_painter->setTexture(coloured ? texture.get() : nullptr);
        glFinish();
        const uint64_t calls = g_painter->getDrawCallCount();
        const uint64_t flushes = g_painter->getBatchFlushCount();
        if (coloured)
            g_painter->drawColoredCoords(coords, colours);
        else
            g_painter->drawCoords(coords);
        glFinish();
        EXPECT_EQ(g_painter->getDrawCallCount() - calls, 5u);
        EXPECT_EQ(g_painter->getBatchFlushCount() - flushes, 4u);
        expectNear(readPixel(*fb, 0, 0), {0, 255, 0, 255}, 0, "first batches");
        expectNear(readPixel(*fb, 15, 15), {0, 255, 0, 255}, 0, "last batch");
    }
    g_painter->setTexture(nullptr);
}

// A frame buffer that keeps its alpha from drawing (the map's picture) starts every bind
// cleared in all four channels, and drawing there still leaves the alpha alone.
TEST_F(PainterTest, FrameBuffersThatKeepTheirAlphaStartEachBindTransparent)
{
    auto keep = std::make_shared<FrameBuffer>();
    keep->resize(Size(4, 4));
    keep->setAlphaWriting(false);
    CoordsBuffer quad;
    quad.addRect(Rect(0, 0, 4, 4));
    keep->bind();
    g_painter->setAlphaWriting(true); // behind the buffer's back: alpha 255 where it is drawn
    g_painter->setCompositionMode(CompositionMode::Replace);
    g_painter->setColor(Color(255, 255, 255, 255));
    g_painter->drawCoords(quad);
    keep->release();

    keep->bind();
    EXPECT_FALSE(g_painter->getAlphaWriting());
    keep->release();
    expectNear(readPixel(*keep, 1, 1), {0, 0, 0, 0}, 0, "bound again");

    keep->bind();
    g_painter->setColor(Color(70, 80, 90, 200));
    g_painter->drawCoords(quad);
    keep->release();
    expectNear(readPixel(*keep, 1, 1), {70, 80, 90, 0}, 0, "drawn, alpha kept");
    g_painter->setAlphaWriting(true);
}

// A smooth frame buffer drawn texel for texel samples without filtering and with the repeat wrap
// (the same pixels for less work); drawn any other way it keeps its filter and clamps to its
// edges, and both follow each draw.
TEST_F(PainterTest, SmoothFrameBuffersFilterWhatIsNotDrawnTexelForTexel)
{
    // A 4x4 picture of a colour of its own on every texel, drawn into a smooth frame buffer.
    std::vector<uint8_t> texels(4 * 4 * 4);
    for (int i = 0; i < 16; ++i) {
        texels[size_t(i) * 4 + 0] = uint8_t(i * 16);
        texels[size_t(i) * 4 + 1] = uint8_t(255 - i * 9);
        texels[size_t(i) * 4 + 2] = uint8_t(i % 2 ? 200 : 30);
        texels[size_t(i) * 4 + 3] = 255;
    }
    auto texture = std::make_shared<Texture>(Size(4, 4));
    texture->uploadPixels(texels.data());
    auto picture = std::make_shared<FrameBuffer>();
    ASSERT_TRUE(picture->isSmooth());
    picture->resize(Size(4, 4));
    picture->bind();
    g_painter->setCompositionMode(CompositionMode::Replace);
    g_painter->setTexture(texture.get());
    CoordsBuffer whole;
    whole.addRect(Rect(0, 0, 4, 4), Rect(0, 0, 4, 4));
    g_painter->drawCoords(whole);
    picture->release();

    const auto parameter = [&](GLenum name) {
        GLint value = 0;
        picture->getTexture()->bind();
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    };
    const auto magFilter = [&] { return parameter(GL_TEXTURE_MAG_FILTER); };
    // The texel at (x, y) of the picture, top row first.
    const auto texel = [&](int x, int y) {
        const uint8_t* t = texels.data() + size_t(y * 4 + x) * 4;
        return Pixel{t[0], t[1], t[2], t[3]};
    };
    const struct
    {
        const char* name;
        Rect dest, src;
        std::function<void()> setUp;
        GLint filter, wrap;
    } cases[] = {
        {"texel for texel", Rect(2, 2, 4, 4), Rect(), [] {}, GL_NEAREST, GL_REPEAT},
        {"scaled", Rect(0, 0, 8, 8), Rect(), [] {}, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {"a part at its size", Rect(5, 5, 2, 2), Rect(1, 1, 2, 2), [] {}, GL_NEAREST, GL_REPEAT},
        {"a part reaching past the edge", Rect(5, 5, 2, 2), Rect(3, 1, 2, 2), [] {}, GL_NEAREST, GL_CLAMP_TO_EDGE},
        {"through a program of its own", Rect(2, 2, 4, 4), Rect(),
         [] { g_painter->setShaderProgram(g_painter->getReplaceColorShader().get()); }, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {"moved by a transform", Rect(2, 2, 4, 4), Rect(),
         [] { g_painter->setTransformMatrix(Matrix3(1, 0, 0, 0, 1, 0, 0.5f, 0, 1)); }, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {"the shortcut off", Rect(2, 2, 4, 4), Rect(), [] { FrameBuffer::setUnfilteredCopies(false); }, GL_LINEAR,
         GL_CLAMP_TO_EDGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_painter->resetState();
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color::alpha);
        c.setUp();
        picture->prepare(c.dest, c.src);
        picture->draw();
        g_painter->resetShaderProgram();
        FrameBuffer::setUnfilteredCopies(true);
        EXPECT_EQ(magFilter(), c.filter);
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), c.wrap);
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), c.wrap);
    }

    // Scaled after a draw texel for texel: the filter at the corner reaches past the edge and
    // finds the corner's own texel again, not the one across the picture.
    g_painter->resetState();
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color::alpha);
    picture->prepare(Rect(2, 2, 4, 4), Rect());
    picture->draw();
    picture->prepare(Rect(0, 0, 8, 8), Rect());
    picture->draw();
    EXPECT_EQ(readPixel(*fb, 0, 0), texel(0, 0));
    EXPECT_EQ(readPixel(*fb, 7, 7), texel(3, 3));
    // At its size from a source reaching past the right edge: the column beyond is the edge's
    // own again, not the picture's first.
    g_painter->clear(Color::alpha);
    picture->prepare(Rect(5, 5, 2, 2), Rect(3, 1, 2, 2));
    picture->draw();
    EXPECT_EQ(readPixel(*fb, 6, 5), texel(3, 1));
    EXPECT_EQ(readPixel(*fb, 6, 6), texel(3, 2));

    // Texel for texel, both ways give the picture's texels exactly.
    for (const bool unfiltered : {true, false}) {
        SCOPED_TRACE(unfiltered ? "unfiltered" : "filtered");
        FrameBuffer::setUnfilteredCopies(unfiltered);
        g_painter->resetState();
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color::alpha);
        picture->prepare(Rect(2, 2, 4, 4), Rect());
        picture->draw();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(readPixel(*fb, 2 + x, 2 + y), texel(x, y)) << x << "," << y;
    }
    FrameBuffer::setUnfilteredCopies(true);

    // A frame buffer that is not smooth never filters.
    picture->setSmooth(false);
    picture->resize(Size(4, 4));
    picture->prepare(Rect(0, 0, 8, 8), Rect());
    picture->draw();
    EXPECT_EQ(magFilter(), GL_NEAREST);
}

} // namespace

namespace {

TEST(GraphicsLifecycle, RestartReplacesThePainterAndKeepsTheSmallerLimit)
{
    REQUIRE_GL();
    const int maxSize = g_graphics.getMaxTextureSize();
    EXPECT_GT(maxSize, 0);
    EXPECT_FALSE(g_graphics.getRenderer().empty());

    auto texture = std::make_shared<Texture>(Size(4, 4));
    EXPECT_NE(texture->getId(), 0u);
    // A side over the card's maximum is refused and leaves the texture without GL object.
    auto tooLarge = std::make_shared<Texture>(Size(maxSize + 1, 1));
    EXPECT_EQ(tooLarge->getId(), 0u);
    EXPECT_EQ(tooLarge->getSize(), Size());

    g_graphics.terminate();
    EXPECT_FALSE(g_graphics.isAlive());
    EXPECT_EQ(g_painter, nullptr);
    texture.reset(); // after termination the GL name is forgotten, nothing is posted

    g_graphics.init();
    EXPECT_TRUE(g_graphics.isAlive());
    ASSERT_NE(g_painter, nullptr);
    EXPECT_EQ(g_graphics.getMaxTextureSize(), maxSize);
    g_graphics.init(); // twice: the painter is replaced, nothing leaks or breaks
    ASSERT_NE(g_painter, nullptr);
    EXPECT_TRUE(g_painter->getReplaceColorShader()->isLinked());
}

} // namespace
