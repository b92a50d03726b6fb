// The light view's render side on Mesa: the queued action makes the light texture from the
// published pixels (with their size), uploads them, and lays one quad over the destination
// that reads the texels of the source rectangle.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "game/mappoolglenv.h"
#include "game/view/lightview.h"
#include "graphics/painter.h"
#include "graphics/texture.h"

namespace {

class LightViewGlTest : public MapPoolGlTest
{
protected:
    static void lightFrame(LightView& view, const Rect& dest, const Rect& src, const std::function<void()>& body)
    {
        g_drawPool.preDraw(DrawPoolType::Light, [&] {
            view.clear();
            body();
            view.draw(dest, src);
        });
    }

    static std::vector<uint8_t> texturePixels(const Texture& texture)
    {
        std::vector<uint8_t> out(size_t(texture.getSize().area()) * 4);
        glBindTexture(GL_TEXTURE_2D, texture.getId());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        g_painter->invalidateTexture();
        return out;
    }
};

} // namespace

TEST_F(LightViewGlTest, TextureFromThePublishedPixelsAndTheQuadOfTheSource)
{
    auto view = std::make_shared<LightView>(Size(-1, -1));
    view->resize(Size(10, 10), 32);
    view->setGlobalLight(Light{0, 215}, 0.5f);
    const Rect dest(0, 0, 100, 100); // (0, 0)-(99, 99)
    const Rect src(0, 0, 320, 320);  // ten tiles of 32 pixels
    lightFrame(*view, dest, src, [&] { view->addLightSource(Point(2 * 32 + 16, 2 * 32 + 16), Light{3, 180}, 1.0f); });
    ASSERT_TRUE(view->hasPixelsReady());
    const std::vector<uint8_t> published = view->getReadyPixels();
    g_drawPool.draw();

    EXPECT_FALSE(view->hasPixelsReady()) << "uploaded";
    ASSERT_TRUE(view->getTexture());
    EXPECT_EQ(view->getTexture()->getSize(), Size(10, 10));
    EXPECT_TRUE(view->getTexture()->isSmooth());
    EXPECT_EQ(texturePixels(*view->getTexture()), published);

    // Screen corners from (0, 0) to (100, 100), texels from 0 to 10, as two triangles.
    const std::vector<float> screen{0, 0, 100, 0, 0, 100, 0, 100, 100, 0, 100, 100};
    const std::vector<float> texels{0, 0, 10, 0, 0, 10, 0, 10, 10, 0, 10, 10};
    EXPECT_EQ(view->getCoords().vertices(), screen);
    EXPECT_EQ(view->getCoords().texCoords(), texels);

    // A source rectangle two tiles in reads from texel 2 on.
    lightFrame(*view, dest, Rect(64, 32, 160, 96), [] {});
    g_drawPool.draw();
    const std::vector<float> shifted{2, 1, 7, 1, 2, 4, 2, 4, 7, 1, 7, 4};
    EXPECT_EQ(view->getCoords().texCoords(), shifted);
}

TEST_F(LightViewGlTest, ResizedViewGetsATextureOfTheNewSizeOnlyWithItsPixels)
{
    auto view = std::make_shared<LightView>(Size(-1, -1));
    view->setGlobalLight(Light{0, 215}, 0.25f);
    const Rect area(0, 0, 128, 128);

    // No map yet: nothing is made, whatever is drawn.
    lightFrame(*view, area, area, [] {});
    g_drawPool.draw();
    EXPECT_FALSE(view->getTexture());

    view->resize(Size(4, 4), 32);
    lightFrame(*view, area, area, [] {});
    g_drawPool.draw();
    ASSERT_TRUE(view->getTexture());
    EXPECT_EQ(view->getTexture()->getSize(), Size(4, 4));

    // The logic side resizes; the texture follows only with the next published pixels.
    view->resize(Size(7, 5), 16);
    EXPECT_EQ(view->getTexture()->getSize(), Size(4, 4));
    lightFrame(*view, area, Rect(0, 0, 112, 80), [] {});
    g_drawPool.draw();
    EXPECT_EQ(view->getTexture()->getSize(), Size(7, 5));
    const std::vector<uint8_t> pixels = texturePixels(*view->getTexture());
    ASSERT_EQ(pixels.size(), size_t(7 * 5 * 4));
    EXPECT_EQ(pixels[0], 63);
    EXPECT_EQ(pixels[3], 255);
}

// A filling thread publishes new pixels frame after frame while the main thread replays the
// light pool and uploads them; the last publication is what the texture ends with.
// ThreadSanitizer's build runs this too.
TEST_F(LightViewGlTest, PixelsArePublishedWhileTheMainThreadUploads)
{
    auto view = std::make_shared<LightView>(Size(-1, -1));
    view->resize(Size(10, 10), 32);
    view->setGlobalLight(Light{0, 215}, 0.5f);
    const Rect area(0, 0, 320, 320);
    std::atomic<bool> done{false};
    std::thread filler([&] {
        for (int i = 0; i < 200; ++i)
            lightFrame(*view, area, area, [&] {
                view->addLightSource(Point(16 + (i % 10) * 32, 16 + (i / 10 % 10) * 32), Light{3, 180}, 1.0f);
            });
        done = true;
    });
    for (int draws = 0; !done || draws == 0; ++draws)
        g_drawPool.draw();
    filler.join();
    g_drawPool.draw();

    EXPECT_FALSE(view->hasPixelsReady());
    ASSERT_TRUE(view->getTexture());
    EXPECT_EQ(view->getTexture()->getSize(), Size(10, 10));
    EXPECT_EQ(texturePixels(*view->getTexture()), view->getReadyPixels());
}
