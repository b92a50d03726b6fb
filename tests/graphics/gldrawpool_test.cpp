// Draw pools replayed through the painter, the shader manager and screenshots, on Mesa's
// software renderer.

#include "gltestenv.h"

#include <png.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "app/runtime/workerpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/framebuffer.h"
#include "graphics/painter.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadermanager.h"
#include "graphics/texture.h"

namespace {

using gltest::Pixel;
using gltest::readPixel;

struct ShotPng
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

ShotPng readPng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ShotPng out;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        out.rgba.clear();
        return out;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    return out;
}

class GlDrawPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL();
        g_drawPool.init();
        g_graphics.resize(Size(64, 64));
        g_logger.clearHistory();
    }
    void TearDown() override
    {
        g_shaders.clearNow();
        g_drawPool.terminate();
    }

    static uint64_t drawCallsOf(const std::function<void()>& frame)
    {
        const uint64_t before = g_painter->getDrawCallCount();
        frame();
        return g_painter->getDrawCallCount() - before;
    }
};

TEST_F(GlDrawPoolTest, UserInterfacePoolRendersIntoItsFrameBuffer)
{
    DrawPool* ui = g_drawPool.get(DrawPoolType::Foreground);
    ui->resize(Size(32, 32));
    g_drawPool.preDraw(DrawPoolType::Foreground, [] {
        g_drawPool.addFilledRect(Rect(0, 0, 32, 32), Color::red);
        g_drawPool.setOpacity(0.5f, true);
        g_drawPool.addFilledRect(Rect(4, 4, 8, 8), Color::blue);
        g_drawPool.setClipRect(Rect(20, 20, 4, 4), true);
        g_drawPool.addFilledRect(Rect(16, 16, 16, 16), Color::green);
    });
    g_drawPool.draw();
    const FrameBuffer& fb = *ui->getFrameBuffer();
    EXPECT_EQ(readPixel(fb, 1, 1), (Pixel{255, 0, 0, 255}));
    const Pixel mixed = readPixel(fb, 6, 6);
    EXPECT_NEAR(mixed[0], 128, 1);
    EXPECT_NEAR(mixed[2], 128, 1);
    EXPECT_EQ(readPixel(fb, 21, 21), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(fb, 17, 17), (Pixel{255, 0, 0, 255})) << "outside the once-only clip";
}

TEST_F(GlDrawPoolTest, SameTextureSpritesAreOneDrawCall)
{
    std::vector<TexturePtr> textures;
    for (int i = 0; i < 4; ++i)
        textures.push_back(std::make_shared<Texture>(Size(8, 8)));

    struct Case
    {
        DrawPoolType type;
        int textureCount;
        uint64_t drawCalls;
    };
    // The light pool merges runs; the foreground-map pool also groups interleaved states.
    const std::vector<Case> cases = {{DrawPoolType::Light, 1, 1}, {DrawPoolType::ForegroundMap, 4, 4}};
    for (const auto& c : cases) {
        g_drawPool.preDraw(c.type, [&] {
            for (int i = 0; i < 1000; ++i)
                g_drawPool.addTexturedRect(Rect(i % 60, i / 60, 8, 8), textures[i % c.textureCount], Rect(0, 0, 8, 8));
        });
        EXPECT_EQ(drawCallsOf([] { g_drawPool.draw(); }), c.drawCalls) << int(c.type);
        // Without a new list the pool replays its last one again.
        EXPECT_EQ(drawCallsOf([] { g_drawPool.draw(); }), c.drawCalls) << int(c.type);
        g_drawPool.preDraw(c.type);
        g_drawPool.draw();
    }
}

// A pool that groups by state holds a text's glyph quads by reference (a crowd's 1,000 bubbles
// held 13 MB of copies in the fill's list and as much in the list replayed): the replay draws
// them where they stand among the command's own quads, the same triangles in the same order as
// copies would give, gathered in batches of the painter's flush size with a flush between.
TEST_F(GlDrawPoolTest, GroupedPoolDrawsHeldQuadsInTheirPlaceInBatches)
{
    const TexturePtr texture = std::make_shared<Texture>(Size(8, 8));
    // One-pixel quads along row y.
    const auto row = [](int quads, float y) {
        auto coords = std::make_shared<CoordsBuffer>(CoordsBuffer::Unreserved{});
        for (int q = 0; q < quads; ++q)
            coords->addQuad(float(q % 64), y, float(q % 64 + 1), y + 1, 0, 0, 1, 1);
        return std::shared_ptr<const CoordsBuffer>(std::move(coords));
    };
    // The second text alone is past a batch by 200 triangles.
    const int batch = Painter::kFlushTriangles;
    const std::shared_ptr<const CoordsBuffer> small = row(3, 1), large = row(batch / 2 + 100, 2);
    g_drawPool.preDraw(DrawPoolType::ForegroundMap, [&] {
        g_drawPool.addTexturedRect(Rect(0, 0, 1, 1), texture, Rect(0, 0, 1, 1));
        g_drawPool.addTexturedCoordsBuffer(texture, small);
        g_drawPool.addTexturedRect(Rect(0, 3, 1, 1), texture, Rect(0, 0, 1, 1));
        g_drawPool.addTexturedCoordsBuffer(texture, large);
    });
    const DrawPool* pool = g_drawPool.get(DrawPoolType::ForegroundMap);
    ASSERT_EQ(pool->getReadyList().size(), 1u);
    const CoordsBuffer& command = *pool->getReadyList()[0].coords;
    EXPECT_EQ(command.getVertexCount(), 12); // its own two quads
    ASSERT_EQ(command.sharedParts().size(), 2u);
    EXPECT_EQ(command.sharedParts()[0].coords, small);
    EXPECT_EQ(command.sharedParts()[1].coords, large);

    std::vector<float> expected;
    const auto put = [&](const std::vector<float>& v) { expected.insert(expected.end(), v.begin(), v.end()); };
    put({0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1});
    put(small->vertices());
    put({0, 3, 1, 3, 0, 4, 0, 4, 1, 3, 1, 4});
    put(large->vertices());

    struct Draws : PainterObserver
    {
        std::vector<float> vertices;
        std::vector<int> counts;
        void onDraw(const CoordsBuffer& coords, uint32_t, const float*) override
        {
            vertices.insert(vertices.end(), coords.vertices().begin(), coords.vertices().end());
            counts.push_back(coords.getVertexCount());
        }
    } draws;
    const uint64_t flushes = g_painter->getBatchFlushCount();
    g_painter->setObserver(&draws);
    g_drawPool.draw();
    g_painter->setObserver(nullptr);
    EXPECT_EQ(g_painter->getBatchFlushCount() - flushes, 1u);
    const auto first = std::search(draws.vertices.begin(), draws.vertices.end(), expected.begin(), expected.end());
    EXPECT_NE(first, draws.vertices.end()) << "the command's triangles in their order";
    const int all = int(expected.size() / 2);
    const auto at = std::find(draws.counts.begin(), draws.counts.end(), batch * 3);
    ASSERT_NE(at, draws.counts.end());
    ASSERT_NE(at + 1, draws.counts.end());
    EXPECT_EQ(*(at + 1), all - batch * 3);
}

TEST_F(GlDrawPoolTest, UnchangedMapFrameIsNotReplayed)
{
    DrawPool* map = g_drawPool.get(DrawPoolType::Map);
    map->resize(Size(32, 32));
    const auto fill = [] {
        g_drawPool.preDraw(DrawPoolType::Map, [] { g_drawPool.addFilledRect(Rect(0, 0, 10, 10), Color::red); });
    };
    fill();
    EXPECT_EQ(drawCallsOf([] { g_drawPool.draw(); }), 2u) << "the rectangle, then the frame-buffer quad";
    fill();
    EXPECT_EQ(drawCallsOf([] { g_drawPool.draw(); }), 1u) << "only the frame-buffer quad";
    EXPECT_EQ(readPixel(*map->getFrameBuffer(), 2, 2)[0], 255);
}

// A frame buffer made anew for a new size shows no picture until a fill is replayed into it:
// the time of the picture on show (which screenshots report) is none meanwhile, and the old
// picture's time does not come back.
TEST_F(GlDrawPoolTest, AFrameBufferMadeAnewShowsNoPictureUntilItsNextFill)
{
    DrawPool* map = g_drawPool.get(DrawPoolType::Map);
    map->resize(Size(32, 32));
    const auto fill = [] {
        g_clock.setMicros(g_clock.micros() + 50'000);
        g_drawPool.preDraw(DrawPoolType::Map, [] { g_drawPool.addFilledRect(Rect(0, 0, 10, 10), Color::red); });
        return g_clock.millis();
    };
    const int64_t first = fill();
    g_drawPool.draw();
    EXPECT_EQ(map->getReplayFillMillis(), first);
    map->resize(Size(48, 48));
    EXPECT_EQ(map->getReplayFillMillis(), -1);
    g_drawPool.draw();
    EXPECT_EQ(map->getReplayFillMillis(), -1) << "nothing new was replayed into it";
    const int64_t refilled = fill(); // the same picture, forced through by the new size
    g_drawPool.draw();
    EXPECT_EQ(map->getReplayFillMillis(), refilled);
    EXPECT_EQ(readPixel(*map->getFrameBuffer(), 2, 2)[0], 255);
    g_clock.update();
}

// The map frame buffer is cleared with the background its frame carries, from the first frame
// on; an unchanged picture keeps it, and a new background alone hands the frame over.
TEST_F(GlDrawPoolTest, MapFrameBufferIsClearedWithTheFramesBackground)
{
    DrawPool* map = g_drawPool.get(DrawPoolType::Map);
    map->resize(Size(32, 32));
    const auto fill = [](const Color& background) {
        g_drawPool.preDraw(
            DrawPoolType::Map, [] { g_drawPool.addFilledRect(Rect(0, 0, 10, 10), Color::red); }, [] {}, Rect(), Rect(),
            background);
    };
    // The map buffer does not write alpha: colours only.
    const auto rgb = [map](int x, int y) {
        const Pixel p = readPixel(*map->getFrameBuffer(), x, y);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const Color sea(39, 76, 165, 255);
    for (int frame = 0; frame < 2; ++frame) {
        fill(sea);
        g_drawPool.draw();
        EXPECT_EQ(rgb(20, 20), (std::array<int, 3>{39, 76, 165})) << "frame " << frame;
        EXPECT_EQ(rgb(2, 2), (std::array<int, 3>{255, 0, 0})) << "frame " << frame;
    }
    fill(Color::black);
    EXPECT_TRUE(map->isFrameReady()) << "the background is part of the picture";
    g_drawPool.draw();
    EXPECT_EQ(rgb(20, 20), (std::array<int, 3>{0, 0, 0}));
}

// Every frame starts from opaque black, its alpha too, and the pools' draws still leave the
// alpha alone. The test window has no alpha channel, so a frame buffer bound as the frame's
// target stands for the client's window, which has one.
TEST_F(GlDrawPoolTest, EveryFrameStartsFromOpaqueBlack)
{
    auto window = std::make_shared<FrameBuffer>();
    window->resize(Size(64, 64));
    window->bind(); // all four channels transparent
    g_drawPool.draw();
    EXPECT_EQ(readPixel(*window, 10, 10), (Pixel{0, 0, 0, 255}));

    g_painter->setCompositionMode(CompositionMode::Replace);
    g_painter->setColor(Color(255, 0, 0, 0));
    CoordsBuffer quad;
    quad.addRect(Rect(0, 0, 8, 8));
    g_painter->drawCoords(quad);
    window->release();
    EXPECT_EQ(readPixel(*window, 2, 2), (Pixel{255, 0, 0, 255})) << "drawing after the clear writes colours only";
}

// The main loop draws and swaps only when the picture would differ from the one on screen.
TEST_F(GlDrawPoolTest, ScreenNeedsDrawingOnlyWhenSomethingChanged)
{
    DrawPool* map = g_drawPool.get(DrawPoolType::Map);
    map->resize(Size(32, 32));
    EXPECT_TRUE(g_drawPool.needsDraw()) << "the viewport is not settled yet";
    g_drawPool.draw();
    EXPECT_FALSE(g_drawPool.needsDraw()) << "nothing changed";

    const auto fill = [] {
        g_drawPool.preDraw(DrawPoolType::Map, [] { g_drawPool.addFilledRect(Rect(0, 0, 10, 10), Color::red); });
    };
    fill();
    EXPECT_TRUE(g_drawPool.needsDraw()) << "a pool handed over a new frame";
    g_drawPool.draw();
    EXPECT_FALSE(g_drawPool.needsDraw());
    fill();
    EXPECT_FALSE(g_drawPool.needsDraw()) << "the same frame again is no new frame";

    g_graphics.resize(Size(48, 48));
    EXPECT_TRUE(g_drawPool.needsDraw()) << "the viewport changed";
    g_drawPool.draw();
    EXPECT_FALSE(g_drawPool.needsDraw());

    map->setBeforeDraw([] {});
    EXPECT_TRUE(g_drawPool.needsDraw()) << "a pool with draw hooks is drawn every frame";
    map->setBeforeDraw({});
    EXPECT_FALSE(g_drawPool.needsDraw());
}

TEST_F(GlDrawPoolTest, FrameBufferBlocksDrawThroughATemporaryBuffer)
{
    g_drawPool.draw(); // settles the viewport, so the frame below is drawn at the target's size
    auto target = std::make_shared<FrameBuffer>();
    target->resize(Size(16, 16));
    g_drawPool.preDraw(DrawPoolType::Light, [] {
        g_drawPool.bindFrameBuffer(Size(4, 4));
        g_drawPool.addFilledRect(Rect(0, 0, 4, 4), Color::blue);
        g_drawPool.releaseFrameBuffer(Rect(8, 8, 4, 4));
    });
    target->bind();
    g_drawPool.draw();
    target->release();
    EXPECT_EQ(readPixel(*target, 9, 9), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(readPixel(*target, 2, 2), (Pixel{0, 0, 0, 255})) << "the frame's opaque black, nothing of the block";
}

TEST_F(GlDrawPoolTest, ShaderManagerRegistersLinkedProgramsOnly)
{
    const std::string fragment = R"(
        varying mediump vec2 v_TexCoord;
        uniform lowp vec4 u_Color;
        void main() { gl_FragColor = u_Color; }
    )";
    g_shaders.createFragmentShaderFromCode("flat", fragment);
    g_shaders.createFragmentShaderFromCode("flat", fragment, true); // same name: the first stays
    g_shaders.createFragmentShaderFromCode("broken", "void main( {");
    ASSERT_NE(g_shaders.getShader("flat"), nullptr);
    EXPECT_FALSE(g_shaders.getShader("flat")->isUseFrameBuffer());
    EXPECT_EQ(g_shaders.getShader("flat")->getShaderId(), 1);
    EXPECT_EQ(g_shaders.getShaderById(1), g_shaders.getShader("flat"));
    EXPECT_EQ(g_shaders.getShaderById(0), nullptr);
    EXPECT_EQ(g_shaders.getShaderById(2), nullptr);
    EXPECT_EQ(g_shaders.getShader("broken"), nullptr);
    EXPECT_TRUE(gltest::logged("Unable to load fragment shader 'broken'", Fw::LogError));
    EXPECT_TRUE(gltest::logged("Failed to compile shader: ", Fw::LogError));

    // A file path gets ".frag" unless it already ends so.
    gltest::ResourceScope resources;
    resources.write("shaders/tint.frag", fragment);
    g_shaders.createFragmentShader("tint", "/shaders/tint");
    g_shaders.createFragmentShader("tint2", "/shaders/tint.frag");
    g_shaders.createFragmentShader("missing", "/shaders/none");
    EXPECT_NE(g_shaders.getShader("tint"), nullptr);
    EXPECT_NE(g_shaders.getShader("tint2"), nullptr);
    EXPECT_TRUE(
        gltest::logged("Unable to load fragment shader 'missing' from source file '/shaders/none.frag'", Fw::LogError));

    // Screen shader: a registered name sets it, "" or an unknown one removes it.
    g_shaders.setScreenShader("flat");
    EXPECT_EQ(g_drawPool.getScreenShader(), g_shaders.getShader("flat"));
    g_shaders.setScreenShader("nothing");
    EXPECT_EQ(g_drawPool.getScreenShader(), nullptr);
    g_shaders.setScreenShader("flat");
    g_drawPool.draw(); // the screen pass runs through the program
    g_shaders.setScreenShader("");
    EXPECT_EQ(g_drawPool.getScreenShader(), nullptr);

    // clear forgets every name and id; a program still held loses its id.
    const auto held = g_shaders.getShader("flat");
    g_shaders.clear();
    EXPECT_EQ(g_shaders.getShader("flat"), nullptr);
    EXPECT_EQ(held->getShaderId(), 0);
    g_shaders.createFragmentShaderFromCode("again", fragment);
    EXPECT_EQ(g_shaders.getShader("again")->getShaderId(), 1);
}

TEST_F(GlDrawPoolTest, SilhouetteProgramIsKeptAndShadersMayNeedAFrameBuffer)
{
    auto program = std::make_shared<PainterShaderProgram>();
    program->setUseFrameBuffer(true);
    g_drawPool.select(DrawPoolType::Light);
    DrawPool* pool = g_drawPool.getCurrentPool();
    pool->resetState();
    g_drawPool.setShaderProgram(program);
    EXPECT_TRUE(g_drawPool.shaderNeedsFrameBuffer());
    EXPECT_EQ(pool->getShaderRefreshDelay(), 50);

    pool->resetState();
    g_drawPool.setShaderProgram(g_painter->getReplaceColorShader());
    EXPECT_EQ(pool->getShaderRefreshDelay(), 0) << "the silhouette program sets no refresh delay";
    g_drawPool.setShaderProgram(program, true);
    g_drawPool.resetShaderProgram();
    EXPECT_EQ(pool->getShaderProgram(), g_painter->getReplaceColorShader().get());
    EXPECT_FALSE(g_drawPool.shaderNeedsFrameBuffer());
    pool->resetState();
    g_drawPool.select(DrawPoolType::Last);
}

// Made from another thread, a shader is compiled and registered by the main thread's next poll,
// never during the call.
TEST_F(GlDrawPoolTest, ShadersMadeOffTheMainThreadWaitForItsPoll)
{
    if (g_mainDispatcher.getThreadContextCount() == 0)
        g_mainDispatcher.init(4);
    std::thread([] {
        g_shaders.createFragmentShaderFromCode("later", "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }");
    }).join();
    EXPECT_EQ(g_shaders.getShader("later"), nullptr);
    g_mainDispatcher.poll();
    EXPECT_NE(g_shaders.getShader("later"), nullptr);
}

TEST_F(GlDrawPoolTest, ShaderIdsStopAt255)
{
    for (int i = 1; i <= 255; ++i)
        ASSERT_TRUE(g_shaders.registerShader("s" + std::to_string(i), std::make_shared<PainterShaderProgram>()));
    EXPECT_EQ(g_shaders.getShader("s255")->getShaderId(), 255);
    auto extra = std::make_shared<PainterShaderProgram>();
    EXPECT_FALSE(g_shaders.registerShader("s256", extra));
    EXPECT_EQ(extra->getShaderId(), 0);
    EXPECT_EQ(g_shaders.getShader("s256"), nullptr);
    EXPECT_EQ(g_shaders.getShaderById(1), g_shaders.getShader("s1"));
    EXPECT_TRUE(gltest::logged("Unable to register shader 's256'", Fw::LogError));
}

TEST_F(GlDrawPoolTest, ScreenshotWritesTheFrameAsPng)
{
    gltest::ResourceScope resources;
    // A 48x40 picture whose pixel (x, y) from the top left is (x * 5, y * 6, 77, alpha 100).
    std::vector<uint8_t> pattern;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            pattern.insert(pattern.end(), {uint8_t(x * 5), uint8_t(y * 6), 77, 100});
    auto picture = std::make_shared<Texture>(Size(48, 40));
    picture->uploadPixels(pattern.data());

    auto fb = std::make_shared<FrameBuffer>();
    fb->resize(Size(48, 40));
    fb->bind();
    g_painter->setCompositionMode(CompositionMode::Replace);
    g_painter->setTexture(picture.get());
    CoordsBuffer quad;
    quad.addRect(Rect(0, 0, 48, 40), Rect(0, 0, 48, 40));
    g_painter->drawCoords(quad);
    g_painter->resetState();
    fb->release();

    fb->doScreenshot("", 0, 0); // nothing
    fb->doScreenshot("shot.png", 6, 6);
    fb->doScreenshot("too_big.png", 48, 0);
    g_workerPool->wait();

    // Margins (6, 6): 42 x 34 pixels read from (2, 4) counted from the bottom, so the file
    // starts at the picture's (2, 2) and runs top to bottom, alpha made opaque.
    const ShotPng png = readPng((resources.dir() / "shot.png").string());
    ASSERT_EQ(png.width, 42);
    ASSERT_EQ(png.height, 34);
    for (const auto& [i, j] : {std::pair(0, 0), std::pair(41, 0), std::pair(0, 33), std::pair(17, 20)}) {
        const uint8_t* p = &png.rgba[(size_t(j) * 42 + size_t(i)) * 4];
        EXPECT_EQ(p[0], (2 + i) * 5) << i << "," << j;
        EXPECT_EQ(p[1], (2 + j) * 6) << i << "," << j;
        EXPECT_EQ(p[2], 77);
        EXPECT_EQ(p[3], 255);
    }
    EXPECT_FALSE(std::filesystem::exists(resources.dir() / "too_big.png"));
    EXPECT_TRUE(gltest::logged("Can't do map screenshot: margins 48x0", Fw::LogError));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(resources.dir()), {}), 1);
}

} // namespace
