// Texture atlas: admission, placement and splitting, new layers, reuse after removal, the
// statistics text, and the texels copied into a layer.

#include <gtest/gtest.h>

#include <GL/glew.h>

#include "graphics/framebuffer.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "graphics/textureatlas.h"
#include "graphics/texturematrices.h"
#include "gltestenv.h"

namespace {

class TextureAtlasTest : public ::testing::Test
{
protected:
    void SetUp() override { REQUIRE_GL(); }

    // A created texture of that size (GL name, storage), optionally smooth and with pixels.
    static TexturePtr texture(int w, int h, bool smooth = false, const std::vector<uint8_t>* pixels = nullptr)
    {
        auto image = std::make_shared<Image>(Size(w, h), 4, pixels ? pixels->data() : nullptr);
        auto t = std::make_shared<Texture>(image);
        t->setSmooth(smooth);
        t->create();
        return t;
    }
};

TEST_F(TextureAtlasTest, Admission)
{
    TextureAtlas atlas(0, 2048, false);
    const struct
    {
        int w, h;
        bool smooth, admitted;
    } cases[] = {
        {7, 7, false, false},      {8, 8, false, true},        {4, 4, true, true},        {3, 4, true, false},
        {1211, 1211, false, true}, {1212, 1212, false, false}, {1208, 1208, true, false}, {2049, 8, false, false},
    };
    for (const auto& c : cases) {
        Texture t(Size(c.w, c.h));
        t.setSmooth(c.smooth);
        EXPECT_EQ(atlas.canAdd(t), c.admitted) << c.w << "x" << c.h << (c.smooth ? " smooth" : "");
    }
}

TEST_F(TextureAtlasTest, PlacementSplitsTheChosenRectangle)
{
    TextureAtlas atlas(1, 2048, true);
    auto nearest = texture(32, 32);
    atlas.addTexture(*nearest);
    AtlasRegion* region = nearest->getAtlasSlot(1);
    ASSERT_TRUE(region);
    EXPECT_EQ(std::tuple(region->x, region->y, region->layer, region->width, region->height),
              std::tuple(0, 0, 0, 32, 32));
    EXPECT_FALSE(nearest->getAtlasRegion(1)); // not ready before the flush
    // The first layer is 256 texels wide: it grows as textures arrive.
    const std::vector<FreeRect> expected = {{32, 0, 224, 32, 0}, {0, 32, 32, 224, 0}, {32, 32, 224, 224, 0}};
    EXPECT_EQ(atlas.getFreeRects(false), expected);

    auto smooth = texture(32, 32, true);
    atlas.addTexture(*smooth);
    region = smooth->getAtlasSlot(1);
    ASSERT_TRUE(region);
    EXPECT_EQ(std::tuple(region->x, region->y), std::tuple(2, 2)); // inside its 2-texel border
    const std::vector<FreeRect> linear = {{36, 0, 220, 36, 0}, {0, 36, 36, 220, 0}, {36, 36, 220, 220, 0}};
    EXPECT_EQ(atlas.getFreeRects(true), linear);

    atlas.flush();
    EXPECT_TRUE(nearest->getAtlasRegion(1));
    EXPECT_FALSE(nearest->getAtlasRegion(0)); // the other atlas type's slot is empty
}

TEST_F(TextureAtlasTest, NewLayersReuseAndStatistics)
{
    TextureAtlas atlas(0, 64, false); // 64x64 layers: at most 35% of 4096 texels per texture
    EXPECT_EQ(
        atlas.getStats(),
        "size=64x64 cached=0 | nearest:layers=1 textures=0 free=1 inactive=0 | linear:layers=0 textures=0 free=0 inactive=0");
    std::vector<TexturePtr> textures;
    const std::pair<int, int> places[] = {{0, 0}, {32, 0}, {0, 32}, {32, 32}};
    for (const auto& [x, y] : places) {
        textures.push_back(texture(32, 32));
        atlas.addTexture(*textures.back());
        const AtlasRegion* r = textures.back()->getAtlasSlot(0);
        ASSERT_TRUE(r);
        EXPECT_EQ(std::tuple(int(r->x), int(r->y), int(r->layer)), std::tuple(x, y, 0));
    }
    textures.push_back(texture(32, 32)); // fits nowhere: a second layer
    atlas.addTexture(*textures.back());
    EXPECT_EQ(textures.back()->getAtlasSlot(0)->layer, 1);
    EXPECT_EQ(
        atlas.getStats(),
        "size=64x64 cached=5 | nearest:layers=2 textures=5 free=3 inactive=0 | linear:layers=0 textures=0 free=0 inactive=0");
    atlas.flush();
    EXPECT_NE(atlas.getStats().find("textures=0 free=3"), std::string::npos);

    // Removal keeps the place for the next texture of the same size and filter set.
    const AtlasRegion* old = textures[1]->getAtlasSlot(0);
    const auto oldPlace = std::tuple(old->x, old->y, old->layer);
    atlas.removeTexture(textures[1]->getId(), false);
    atlas.removeTexture(123456789, false); // unknown: nothing
    EXPECT_EQ(
        atlas.getStats(),
        "size=64x64 cached=4 | nearest:layers=2 textures=0 free=3 inactive=1 | linear:layers=0 textures=0 free=0 inactive=0");
    auto reused = texture(32, 32);
    atlas.addTexture(*reused);
    const AtlasRegion* r = reused->getAtlasSlot(0);
    EXPECT_EQ(std::tuple(r->x, r->y, r->layer), oldPlace);
    EXPECT_FALSE(reused->getAtlasRegion(0));
    atlas.flush();
    EXPECT_TRUE(reused->getAtlasRegion(0));

    // A smooth texture offered to an atlas without a linear layer makes one.
    auto smooth = texture(8, 8, true);
    atlas.addTexture(*smooth);
    EXPECT_EQ(atlas.getLayerCount(true), 1u);
}

// A layer starts small and doubles when a texture fits nowhere, up to the atlas's size; its
// texture grows at the next flush and keeps its object, its GL name, its matrix index and the
// texels of every region. Only a layer at the atlas's size makes the set open another.
TEST_F(TextureAtlasTest, LayersGrowToWhatTheyHoldKeepingTheirTexels)
{
    TextureAtlas atlas(0, 1024, false);
    EXPECT_EQ(atlas.getLayerSide(false, 0), TextureAtlas::kFirstLayerSide);
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<TexturePtr> textures;
    const auto add = [&](int side) {
        std::vector<uint8_t> px(size_t(side) * side * 4);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint8_t(i * 31 + textures.size() * 17 + 1);
        pixels.push_back(px);
        textures.push_back(texture(side, side, false, &pixels.back()));
        atlas.addTexture(*textures.back());
        return textures.back()->getAtlasSlot(0);
    };
    for (int i = 0; i < 4; ++i)
        add(256);
    atlas.flush();
    const FrameBufferPtr layer = atlas.getLayerFrameBuffer(false, 0);
    const Texture* layerTexture = layer->getTexture().get();
    const uint32_t layerId = layerTexture->getId();
    const uint16_t matrixIndex = layerTexture->getMatrixIndex();
    EXPECT_EQ(layer->getSize(), Size(512, 512));

    const AtlasRegion* grown = add(256); // the fifth fits nowhere in 512 x 512
    EXPECT_EQ(std::tuple(int(grown->x), int(grown->y), int(grown->layer)), std::tuple(512, 0, 0));
    EXPECT_EQ(atlas.getLayerSide(false, 0), 1024);
    EXPECT_EQ(layer->getSize(), Size(512, 512)) << "the texture grows at the flush";
    atlas.flush();
    EXPECT_EQ(layer->getSize(), Size(1024, 1024));
    EXPECT_EQ(layer->getTexture().get(), layerTexture);
    EXPECT_EQ(layerTexture->getId(), layerId);
    EXPECT_EQ(layerTexture->getMatrixIndex(), matrixIndex);
    EXPECT_FLOAT_EQ((*g_textureMatrices.getMatrix(matrixIndex))[0], 1.0f / 1024) << "the index maps the grown texture";

    std::vector<uint8_t> texels(1024 * 1024 * 4);
    glBindTexture(GL_TEXTURE_2D, layerId);
    g_painter->invalidateTexture();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (size_t t = 0; t < textures.size(); ++t) {
        const AtlasRegion* r = textures[t]->getAtlasRegion(0);
        ASSERT_TRUE(r);
        std::vector<uint8_t> copied;
        for (int y = 0; y < 256; ++y) {
            const int row = 1024 - 1 - (r->y + y); // layers are stored bottom row first
            const uint8_t* begin = texels.data() + (size_t(row) * 1024 + r->x) * 4;
            copied.insert(copied.end(), begin, begin + 256 * 4);
        }
        EXPECT_EQ(copied, pixels[t]) << "texture " << t;
    }

    // At the atlas's size the layer is full once its area is: the next texture opens a second
    // layer, as large as it needs.
    for (int i = 0; i < 11; ++i)
        add(256);
    EXPECT_EQ(atlas.getLayerCount(false), 1u);
    EXPECT_EQ(add(256)->layer, 1);
    EXPECT_EQ(atlas.getLayerSide(false, 1), TextureAtlas::kFirstLayerSide);
    TextureAtlas big(0, 2048, false);
    auto large = texture(700, 700);
    big.addTexture(*large);
    EXPECT_EQ(big.getLayerCount(false), 1u);
    EXPECT_EQ(big.getLayerSide(false, 0), 2048) << "the first layer grew until the texture fitted";
}

TEST_F(TextureAtlasTest, RemovedBeforeFlushIsNotDrawnOrMarkedReady)
{
    TextureAtlas atlas(0, 64, false);
    auto gone = texture(16, 16);
    atlas.addTexture(*gone);
    AtlasRegion* region = gone->getAtlasSlot(0);
    atlas.removeTexture(gone->getId(), false);
    atlas.flush();
    EXPECT_FALSE(region->ready.load());
}

// A layer holds no GL memory until a texture is placed in it; then it is made at full size and
// the region points at its texture.
TEST_F(TextureAtlasTest, LayerFrameBufferComesWithItsFirstTexture)
{
    TextureAtlas atlas(1, 64, true);
    EXPECT_EQ(atlas.getLayerCount(false), 1u);
    EXPECT_EQ(atlas.getLayerCount(true), 1u);
    EXPECT_FALSE(atlas.getLayerFrameBuffer(false, 0));
    EXPECT_FALSE(atlas.getLayerFrameBuffer(true, 0));
    atlas.flush(); // nothing pending: nothing to bind

    auto t = texture(16, 16);
    atlas.addTexture(*t);
    const FrameBufferPtr& nearest = atlas.getLayerFrameBuffer(false, 0);
    ASSERT_TRUE(nearest);
    ASSERT_TRUE(nearest->getTexture());
    EXPECT_EQ(nearest->getSize(), Size(64, 64));
    const AtlasRegion* region = t->getAtlasSlot(1);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->layerTexture, nearest->getTexture().get());
    EXPECT_FALSE(atlas.getLayerFrameBuffer(true, 0));
    atlas.flush();
    EXPECT_EQ(t->getAtlasRegion(1), region);
}

TEST_F(TextureAtlasTest, LayerTexelsEqualTheSourceBytes)
{
    std::vector<uint8_t> px(16 * 8 * 4);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(i * 7 + 3);
    for (size_t i = 3; i < px.size(); i += 16)
        px[i] = 0; // transparent texels come through unblended too
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "linear" : "nearest");
        TextureAtlas atlas(1, 64, smooth);
        auto source = texture(16, 8, smooth, &px);
        atlas.addTexture(*source);
        atlas.flush();
        const AtlasRegion* r = source->getAtlasRegion(1);
        ASSERT_TRUE(r);
        const FrameBufferPtr& layer = atlas.getLayerFrameBuffer(smooth, r->layer);
        std::vector<uint8_t> texels(64 * 64 * 4);
        glBindTexture(GL_TEXTURE_2D, layer->getTexture()->getId());
        g_painter->invalidateTexture();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        std::vector<uint8_t> copied;
        for (int y = 0; y < 8; ++y) {
            const int row = 64 - 1 - (r->y + y); // layers are stored bottom row first
            const uint8_t* begin = texels.data() + (size_t(row) * 64 + r->x) * 4;
            copied.insert(copied.end(), begin, begin + 16 * 4);
        }
        EXPECT_EQ(copied, px);
    }
}

TEST_F(TextureAtlasTest, SmoothingChangeAndDestructionTakeTheTextureOut)
{
    TextureAtlas atlas(0, 64, false);
    auto t = texture(16, 16, true);
    t->enableAtlasCache();
    EXPECT_TRUE(t->isSmooth()); // kept across the flag change
    EXPECT_TRUE(t->canCacheInAtlas());
    atlas.addTexture(*t);
    atlas.flush();
    ASSERT_TRUE(t->getAtlasRegion(0));
    t->setSmooth(false); // leaves the linear set; offered again under the new smoothing
    EXPECT_FALSE(t->getAtlasSlot(0));
    EXPECT_NE(atlas.getStats().find("cached=0"), std::string::npos);
    EXPECT_NE(atlas.getStats().find("linear:layers=1 textures=0 free=3 inactive=1"), std::string::npos);

    atlas.addTexture(*t);
    ASSERT_TRUE(t->getAtlasSlot(0));
    t.reset(); // the release runs on this (main) thread and forgets the region
    EXPECT_NE(atlas.getStats().find("cached=0 | nearest:layers=1 textures=0 free=3 inactive=1"), std::string::npos);
}

TEST(TextureAtlasText, StatsTextAndConfiguredSizes)
{
    EXPECT_EQ(atlasStatsText(nullptr, nullptr), "map=disabled | fg=disabled");
    EXPECT_EQ(atlasSizeFromConfig(-1), 0);
    EXPECT_EQ(atlasSizeFromConfig(1024), 1024);
    EXPECT_EQ(atlasSizeFromConfig(30000), 8192); // capped by maxAtlasSize
}

} // namespace
