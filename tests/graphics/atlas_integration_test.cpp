// The texture atlases inside the draw pools: created by the manager from the settings, cached
// textures placed on their first replay and drawn from the layer afterwards with the same
// pixels, the statistics text, a dying texture leaving the atlas, and fonts finding their
// sheet's place in the calling thread's pool atlas.

#include "gltestenv.h"

#include <fmt/format.h>

#include <vector>

#include "app/config/configmanager.h"
#include "graphics/bitmapfont.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/framebuffer.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "graphics/textureatlas.h"

namespace {

using gltest::setAtlasSizes;

// The graphics tests share one GL context, so every g_drawPool.init of this program would
// otherwise allocate atlas layers of the card's size on the software renderer. Atlases stay
// off here except in the tests below, which turn them on at a small size.
class AtlasesOffEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { setAtlasSizes(-1, -1); }
};
[[maybe_unused]] ::testing::Environment* const g_atlasesOff =
    ::testing::AddGlobalTestEnvironment(new AtlasesOffEnvironment);

constexpr int kAtlasSize = 2048;

// w x h opaque texels, every one different.
std::vector<uint8_t> pattern(int w, int h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
        px[i * 4 + 0] = uint8_t(i * 37 + 11);
        px[i * 4 + 1] = uint8_t(i * 13 + 101);
        px[i * 4 + 2] = uint8_t(255 - i * 7);
        px[i * 4 + 3] = 255;
    }
    return px;
}

// Alpha bytes set to 0 unless withAlpha.
std::vector<uint8_t> withoutAlpha(std::vector<uint8_t> px, bool withAlpha)
{
    if (!withAlpha)
        for (size_t i = 3; i < px.size(); i += 4)
            px[i] = 0;
    return px;
}

// The texels of rect in a frame buffer, top row first.
std::vector<uint8_t> readRect(const FrameBuffer& fb, const Rect& rect, bool withAlpha)
{
    std::vector<uint8_t> rows(size_t(rect.width()) * rect.height() * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fb.getId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int y = 0; y < rect.height(); ++y)
        glReadPixels(rect.left(), fb.getSize().height() - 1 - (rect.top() + y), rect.width(), 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, rows.data() + size_t(y) * rect.width() * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer::boundId());
    return withoutAlpha(std::move(rows), withAlpha);
}

std::vector<uint8_t> subImage(const std::vector<uint8_t>& px, int width, const Rect& src)
{
    std::vector<uint8_t> out;
    for (int y = src.top(); y <= src.bottom(); ++y) {
        const auto begin = px.begin() + (size_t(y) * width + src.left()) * 4;
        out.insert(out.end(), begin, begin + size_t(src.width()) * 4);
    }
    return out;
}

// The state of the one textured command in a pool's ready list.
const PoolState* texturedState(const DrawPool& pool)
{
    for (const DrawObject& o : pool.getReadyList())
        if (o.coords && (o.state.texture || o.state.textureId != 0))
            return &o.state;
    return nullptr;
}

class AtlasIntegrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL();
        setAtlasSizes(kAtlasSize, kAtlasSize);
        g_drawPool.init();
        g_graphics.resize(Size(64, 64));
    }
    void TearDown() override
    {
        g_drawPool.terminate();
        setAtlasSizes(-1, -1);
    }

    static TexturePtr cachedTexture(int w, int h, bool smooth, const std::vector<uint8_t>& px)
    {
        auto t = std::make_shared<Texture>(std::make_shared<Image>(Size(w, h), 4, px.data()));
        t->setSmooth(smooth);
        t->enableAtlasCache();
        return t;
    }

    // One fill of the pool drawing src of the texture 1:1 at (4, 4), handed over but not drawn.
    static void fill(DrawPoolType type, const TexturePtr& texture, const Rect& src)
    {
        g_drawPool.repaint(type);
        g_drawPool.preDraw(type, [&] {
            if (texture)
                g_drawPool.addTexturedRect(Rect(Point(4, 4), src.size()), texture, src);
        });
    }
};

TEST_F(AtlasIntegrationTest, StatisticsOnceAtlasesExist)
{
    const std::string map = "size=2048x2048 cached=0 | nearest:layers=1 textures=0 free=1 inactive=0 | "
                            "linear:layers=0 textures=0 free=0 inactive=0";
    const std::string fg = "size=2048x2048 cached=0 | nearest:layers=1 textures=0 free=1 inactive=0 | "
                           "linear:layers=1 textures=0 free=1 inactive=0";
    EXPECT_EQ(g_drawPool.getStats(), "map=" + map + " | fg=" + fg);
    // The light pool has none; the three foreground pools share one.
    EXPECT_FALSE(g_drawPool.get(DrawPoolType::Light)->getAtlas());
    EXPECT_EQ(g_drawPool.get(DrawPoolType::Map)->getAtlas()->getType(), 0);
    for (DrawPoolType type : {DrawPoolType::CreatureInformation, DrawPoolType::ForegroundMap})
        EXPECT_EQ(g_drawPool.get(type)->getAtlas(), g_drawPool.get(DrawPoolType::Foreground)->getAtlas());
    EXPECT_EQ(g_drawPool.get(DrawPoolType::Foreground)->getAtlas()->getType(), 1);

    // A setting that is not positive leaves that atlas out.
    g_drawPool.terminate();
    setAtlasSizes(-1, kAtlasSize);
    g_drawPool.init();
    EXPECT_EQ(g_drawPool.getStats(), "map=disabled | fg=" + fg);
    EXPECT_FALSE(g_drawPool.get(DrawPoolType::Map)->getAtlas());
}

TEST_F(AtlasIntegrationTest, QuadFromTheAtlasReadsBackLikeTheTexture)
{
    const struct
    {
        const char* name;
        DrawPoolType pool;
        Size size;
        bool smooth;
        Rect src;
        bool admitted;
    } cases[] = {
        {"ui nearest whole", DrawPoolType::Foreground, Size(16, 16), false, Rect(0, 0, 16, 16), true},
        {"ui nearest part", DrawPoolType::Foreground, Size(16, 16), false, Rect(3, 5, 8, 6), true},
        {"ui linear part", DrawPoolType::Foreground, Size(12, 10), true, Rect(2, 1, 9, 7), true},
        {"map nearest part", DrawPoolType::Map, Size(16, 16), false, Rect(5, 2, 10, 12), true},
        {"map linear whole", DrawPoolType::Map, Size(8, 8), true, Rect(0, 0, 8, 8), true},
        {"too small for the atlas", DrawPoolType::Foreground, Size(7, 7), false, Rect(1, 1, 5, 5), false},
    };
    // Fillers take the top-left corner of every layer, so the textures below land away from
    // (0, 0) and a source that is not moved to the copy's place shows.
    std::vector<TexturePtr> fillers;
    for (DrawPoolType type : {DrawPoolType::Map, DrawPoolType::Foreground}) {
        for (bool smooth : {false, true}) {
            fillers.push_back(cachedTexture(24, 24, smooth, pattern(24, 24)));
            fillers.back()->create();
            g_drawPool.get(type)->getAtlas()->addTexture(*fillers.back());
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawPool* pool = g_drawPool.get(c.pool);
        pool->resize(Size(32, 32));
        const int atlasType = pool->getAtlas()->getType();
        const auto px = pattern(c.size.width(), c.size.height());
        const TexturePtr texture = cachedTexture(c.size.width(), c.size.height(), c.smooth, px);
        const Rect dest(Point(4, 4), c.src.size());
        // The map pool's frame buffer does not write alpha: compare colours only there.
        const bool withAlpha = c.pool != DrawPoolType::Map;
        auto drawn = [&] { return readRect(*pool->getFrameBuffer(), dest, withAlpha); };
        const auto expected = withoutAlpha(subImage(px, c.size.width(), c.src), withAlpha);

        // First frame: the texture itself is drawn and offered to the atlas on replay.
        fill(c.pool, texture, c.src);
        const PoolState* state = texturedState(*pool);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->texture, texture);
        g_drawPool.draw();
        EXPECT_EQ(drawn(), expected);
        const AtlasRegion* region = texture->getAtlasRegion(atlasType);
        ASSERT_EQ(region != nullptr, c.admitted) << "ready after the flush that followed the replay";
        if (region) {
            EXPECT_GT(region->x, 0);
        }

        // Second frame: drawn from the layer (bound by name), same pixels.
        fill(c.pool, texture, c.src);
        state = texturedState(*pool);
        ASSERT_TRUE(state);
        EXPECT_FALSE(state->texture);
        EXPECT_EQ(state->textureId, region ? region->layerTexture->getId() : texture->getId());
        g_drawPool.draw();
        EXPECT_EQ(drawn(), expected);

        // Nothing else holds the texture once the older lists are gone; its death frees the place.
        fill(c.pool, nullptr, c.src);
        g_drawPool.draw();
        fill(c.pool, nullptr, c.src);
        ASSERT_EQ(texture.use_count(), 1);
    }
}

TEST_F(AtlasIntegrationTest, DestroyedTextureLeavesTheAtlas)
{
    DrawPool* ui = g_drawPool.get(DrawPoolType::Foreground);
    ui->resize(Size(32, 32));
    const auto px = pattern(16, 16);
    TexturePtr texture = cachedTexture(16, 16, false, px);
    fill(DrawPoolType::Foreground, texture, Rect(0, 0, 16, 16));
    g_drawPool.draw();
    ASSERT_TRUE(texture->getAtlasRegion(1));
    EXPECT_NE(g_drawPool.getStats().find("fg=size=2048x2048 cached=2 |"), std::string::npos)
        << "the white block and the texture";

    // The hand-overs drop the lists that held the texture; the release runs on this thread.
    fill(DrawPoolType::Foreground, nullptr, Rect());
    g_drawPool.draw();
    fill(DrawPoolType::Foreground, nullptr, Rect());
    ASSERT_EQ(texture.use_count(), 1);
    texture.reset();
    EXPECT_NE(g_drawPool.getStats().find("fg=size=2048x2048 cached=1 | nearest:layers=1 textures=0 free=5 inactive=1"),
              std::string::npos)
        << g_drawPool.getStats();

    // Asking for a texture the atlases do not hold changes nothing.
    const std::string before = g_drawPool.getStats();
    g_drawPool.removeTextureFromAtlas(123456789, false);
    EXPECT_EQ(g_drawPool.getStats(), before);
}

TEST_F(AtlasIntegrationTest, FontFindsItsSheetInTheCallingThreadsPoolAtlas)
{
    DrawPool* ui = g_drawPool.get(DrawPoolType::Foreground);
    ui->resize(Size(32, 32));
    const auto px = pattern(16, 16);
    const TexturePtr sheet = cachedTexture(16, 16, false, px);
    BitmapFont font("atlas");
    font.setTexture(sheet);

    FontAtlasOffset inUi, inMap, inLight;
    auto ask = [&] {
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] { inUi = font.getAtlasRegion(); });
        g_drawPool.preDraw(DrawPoolType::Map, [&] { inMap = font.getAtlasRegion(); });
        g_drawPool.preDraw(DrawPoolType::Light, [&] { inLight = font.getAtlasRegion(); });
    };
    ask();
    EXPECT_FALSE(inUi) << "not placed yet";

    fill(DrawPoolType::Foreground, sheet, Rect(0, 0, 16, 16));
    g_drawPool.draw();
    const AtlasRegion* region = sheet->getAtlasRegion(1);
    ASSERT_TRUE(region);
    ask();
    EXPECT_EQ(inUi, Point(region->x, region->y));
    EXPECT_FALSE(inMap) << "the map atlas never got the sheet";
    EXPECT_FALSE(inLight) << "the light pool has no atlas";
    EXPECT_FALSE(font.getAtlasRegion()) << "outside any fill";
}

} // namespace
