// The shortcuts of the painter and the pools draw the pixels of the long way exactly: programs
// picked without the colour and opacity work that would change nothing, solid fills drawn from
// the atlas's white texels, draws joined to an earlier command of their state (in the user
// interface and in the map), runs of commands that differ only in colour drawn at once (and in
// the map queued as one command with a colour per vertex), and
// frame buffers put in the window texel for texel sampled without filtering. The same picture
// is drawn with the shortcuts off and on over a coloured background and read back.

#include "gltestenv.h"

#include <vector>

#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/framebuffer.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "graphics/textureatlas.h"

namespace {

constexpr int kSide = 64;

// 16 x 16 texels, every alpha from 0 to 255 once, the colours spread over the range.
std::vector<uint8_t> everyAlpha()
{
    std::vector<uint8_t> px(16 * 16 * 4);
    for (int i = 0; i < 256; ++i) {
        px[size_t(i) * 4 + 0] = uint8_t(i * 37 + 11);
        px[size_t(i) * 4 + 1] = uint8_t(i * 13 + 101);
        px[size_t(i) * 4 + 2] = uint8_t(255 - i * 7);
        px[size_t(i) * 4 + 3] = uint8_t(i);
    }
    return px;
}

// Opaque, a colour of its own on every texel: the background the draws blend over.
std::vector<uint8_t> background()
{
    std::vector<uint8_t> px(size_t(kSide) * kSide * 4);
    for (int i = 0; i < kSide * kSide; ++i) {
        px[size_t(i) * 4 + 0] = uint8_t(i * 5);
        px[size_t(i) * 4 + 1] = uint8_t(i * 3 + 40);
        px[size_t(i) * 4 + 2] = uint8_t(i / 16);
        px[size_t(i) * 4 + 3] = 255;
    }
    return px;
}

size_t differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t differ = 0;
    for (size_t i = 0; i + 4 <= a.size() && i + 4 <= b.size(); i += 4)
        differ += !std::equal(a.begin() + long(i), a.begin() + long(i) + 4, b.begin() + long(i));
    return differ;
}

class DrawShortcutsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL();
        gltest::setAtlasSizes(2048, 2048);
        g_drawPool.init();
        g_graphics.resize(Size(kSide, kSide));
        g_drawPool.get(DrawPoolType::Foreground)->resize(Size(kSide, kSide));
        m_background = texture(kSide, kSide, background());
        m_sprite = texture(16, 16, everyAlpha());
    }
    void TearDown() override
    {
        if (!g_painter)
            return; // skipped: no GL
        setShortcuts(true);
        m_background.reset();
        m_sprite.reset();
        g_drawPool.terminate();
        gltest::setAtlasSizes(-1, -1);
    }

    static TexturePtr texture(int w, int h, const std::vector<uint8_t>& px)
    {
        auto t = std::make_shared<Texture>(std::make_shared<Image>(Size(w, h), 4, px.data()));
        t->enableAtlasCache();
        return t;
    }

    static void setShortcuts(bool on)
    {
        g_painter->setPlainPrograms(on);
        DrawPool::setShortcuts({on, on, on, on});
    }

    // The picture of `fill` with the shortcuts off or on, after enough frames for every texture
    // to be drawn from the atlas: the frame buffer's texels.
    std::vector<uint8_t> picture(const std::function<void()>& fill, bool shortcuts)
    {
        setShortcuts(shortcuts);
        std::vector<uint8_t> px(size_t(kSide) * kSide * 4);
        for (int frame = 0; frame < 3; ++frame) {
            g_drawPool.repaint(DrawPoolType::Foreground);
            g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
                g_drawPool.addTexturedRect(Rect(0, 0, kSide, kSide), m_background, Rect(0, 0, kSide, kSide));
                fill();
            });
            g_drawPool.draw();
        }
        const FrameBuffer& fb = *g_drawPool.get(DrawPoolType::Foreground)->getFrameBuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, fb.getId());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer::boundId());
        return px;
    }

    // White where the mask is, transparent between (a mask multiplies only its own pixels).
    static TexturePtr maskTexture()
    {
        std::vector<uint8_t> texels(16 * 16 * 4, 255);
        for (int i = 0; i < 256; ++i)
            if ((i % 16 + i / 16) % 3 == 0)
                std::fill_n(texels.begin() + i * 4, 4, uint8_t(0));
        return texture(16, 16, texels);
    }

    // The window's pixels of a map frame, `map` filling the map pool's picture of `size` and
    // `information` the creature-information pool, with the shortcuts off or on; `calls` gets
    // the draw calls of the last frame.
    static std::vector<uint8_t> mapWindow(bool shortcuts, const Size& size, const std::function<void()>& map,
                                          const std::function<void()>& information, uint64_t& calls)
    {
        setShortcuts(shortcuts);
        DrawPool* pool = g_drawPool.get(DrawPoolType::Map);
        pool->resize(size);
        for (int frame = 0; frame < 3; ++frame) {
            pool->repaint();
            g_drawPool.preDraw(DrawPoolType::Map, [&] { map(); });
            g_drawPool.preDraw(DrawPoolType::CreatureInformation, [&] { information(); });
            const uint64_t before = g_painter->getDrawCallCount();
            g_drawPool.draw();
            calls = g_painter->getDrawCallCount() - before;
        }
        std::vector<uint8_t> px(size_t(kSide) * kSide * 4);
        glFinish();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    // The colour of the map pool's picture (the alpha is not drawn there), after mapWindow.
    static std::vector<uint8_t> mapPicture()
    {
        const FrameBuffer& fb = *g_drawPool.get(DrawPoolType::Map)->getFrameBuffer();
        std::vector<uint8_t> px(size_t(fb.getSize().area()) * 3);
        glBindFramebuffer(GL_FRAMEBUFFER, fb.getId());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, fb.getSize().width(), fb.getSize().height(), GL_RGB, GL_UNSIGNED_BYTE, px.data());
        glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer::boundId());
        return px;
    }

    TexturePtr m_background;
    TexturePtr m_sprite;
};

TEST_F(DrawShortcutsTest, EveryShortcutDrawsThePixelsOfTheLongWay)
{
    const Color tint(200, 100, 50, 180);
    const Color fill(30, 200, 90, 128);
    const struct
    {
        const char* name;
        std::function<void(const TexturePtr&)> draw;
    } cases[] = {
        {"texels as they are",
         [](const TexturePtr& t) { g_drawPool.addTexturedRect(Rect(4, 4, 32, 32), t, Rect(0, 0, 16, 16)); }},
        {"texels tinted",
         [&](const TexturePtr& t) { g_drawPool.addTexturedRect(Rect(4, 4, 32, 32), t, Rect(0, 0, 16, 16), tint); }},
        {"texels at half opacity",
         [](const TexturePtr& t) {
             g_drawPool.setOpacity(0.5f, true);
             g_drawPool.addTexturedRect(Rect(4, 4, 32, 32), t, Rect(0, 0, 16, 16));
         }},
        {"solid fills",
         [&](const TexturePtr&) {
             g_drawPool.addFilledRect(Rect(2, 2, 20, 20), fill);
             g_drawPool.addFilledRect(Rect(30, 2, 20, 20), Color::white);
             g_drawPool.addFilledRect(Rect(2, 30, 20, 20), Color(255, 0, 0, 255));
         }},
        {"solid fill at opacity",
         [&](const TexturePtr&) {
             g_drawPool.setOpacity(0.7f, true);
             g_drawPool.addFilledRect(Rect(10, 10, 40, 40), fill);
         }},
        {"outline and triangle",
         [&](const TexturePtr&) {
             g_drawPool.addBoundingRect(Rect(3, 3, 50, 40), fill, 3);
             g_drawPool.addFilledTriangle(Point(5, 60), Point(60, 50), Point(30, 8), tint);
         }},
        {"widgets side by side",
         [&](const TexturePtr& t) {
             for (int i = 0; i < 4; ++i) {
                 const Rect r((i % 2) * 32, (i / 2) * 32, 32, 32);
                 g_drawPool.addFilledRect(r, fill);
                 g_drawPool.addTexturedRect(Rect(r.topLeft() + Point(4, 4), Size(16, 16)), t, Rect(0, 0, 16, 16));
                 g_drawPool.addBoundingRect(r, tint, 1);
             }
         }},
        {"overlapping draws keep their order",
         [&](const TexturePtr& t) {
             g_drawPool.addFilledRect(Rect(0, 0, 40, 40), fill);
             g_drawPool.addTexturedRect(Rect(10, 10, 32, 32), t, Rect(0, 0, 16, 16));
             g_drawPool.addFilledRect(Rect(20, 20, 40, 40), fill);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draw = [&] { c.draw(m_sprite); };
        const std::vector<uint8_t> longWay = picture(draw, false);
        const std::vector<uint8_t> shortcuts = picture(draw, true);
        EXPECT_EQ(differingPixels(longWay, shortcuts), 0u);
    }
}

// The pools of a map frame: the map pool's sprites with a creature's four colour masks
// multiplied over them (a run of commands that differ only in colour), then health bars in the
// creature-information pool (fills from the white texels, grouped by state), drawn over the
// map's frame buffer into the window.
TEST_F(DrawShortcutsTest, AMapFrameDrawsThePixelsOfTheLongWay)
{
    const TexturePtr mask = maskTexture();
    const auto map = [&] {
        g_drawPool.addTexturedRect(Rect(0, 0, 48, 40), m_background, Rect(0, 0, 48, 40));
        for (int c = 0; c < 3; ++c) {
            const Point at(c * 15, 8);
            g_drawPool.addTexturedRect(Rect(at, Size(16, 16)), m_sprite, Rect(0, 0, 16, 16));
            g_drawPool.setCompositionMode(CompositionMode::Multiply);
            const Color masks[4] = {Color(200, 40, 40, 255), Color(40, 200, 40, 255), Color(40, 40, 200, 255),
                                    Color(250, 250, 0, 255)};
            for (int m = 0; m < 4; ++m)
                g_drawPool.addTexturedRect(Rect(at + Point(0, m * 4), Size(16, 4)), mask, Rect(0, m * 4, 16, 4),
                                           masks[m]);
            g_drawPool.resetCompositionMode();
        }
    };
    const auto information = [] {
        for (int c = 0; c < 3; ++c) {
            g_drawPool.addFilledRect(Rect(c * 15, 2, 14, 4), Color::black);
            g_drawPool.addFilledRect(Rect(c * 15 + 1, 3, 4 + c * 4, 2), Color(0, 192, 0, 255));
        }
    };
    uint64_t longCalls = 0, shortCalls = 0;
    const std::vector<uint8_t> longWay = mapWindow(false, Size(48, 40), map, information, longCalls);
    const std::vector<uint8_t> shortcuts = mapWindow(true, Size(48, 40), map, information, shortCalls);
    EXPECT_EQ(differingPixels(longWay, shortcuts), 0u);
    EXPECT_LT(shortCalls, longCalls) << "the masks of each creature are one draw";
}

// A map of tiles with creatures on some of them and things taller than a tile on the tiles
// after (drawn over the creature before them, masks and all), their names in three colours
// from a texture of their own: the sprites of the tiles join the first command past the masks
// they do not overlap, the masks of the creatures between are one run, the names one more.
TEST_F(DrawShortcutsTest, AMapOfCreaturesAmongTallThingsDrawsThePixelsOfTheLongWay)
{
    const TexturePtr mask = maskTexture();
    // Not offered to the atlas: the pool keeps the texture object with each command.
    const TexturePtr names = std::make_shared<Texture>(std::make_shared<Image>(Size(16, 16), 4, everyAlpha().data()));
    const auto map = [&] {
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const Point at(x * 32, y * 32);
                g_drawPool.addTexturedRect(Rect(at, Size(32, 32)), m_background, Rect(x * 8, y * 8, 8, 8));
                if ((x * 3 + y) % 4 == 1) {
                    g_drawPool.addTexturedRect(Rect(at, Size(32, 32)), m_sprite, Rect(0, 0, 16, 16));
                    g_drawPool.setCompositionMode(CompositionMode::Multiply);
                    const Color masks[4] = {Color(uint8_t(x * 40), 40, uint8_t(y * 40), 255), Color(40, 200, 40, 255),
                                            Color(40, 40, 200, 255), Color(250, 250, 0, 255)};
                    for (int m = 0; m < 4; ++m)
                        g_drawPool.addTexturedRect(Rect(at + Point(0, m * 8), Size(32, 8)), mask, Rect(0, m * 4, 16, 4),
                                                   masks[m]);
                    g_drawPool.resetCompositionMode();
                }
                if ((x + y) % 5 == 2) // a tall thing reaching up over the tile above
                    g_drawPool.addTexturedRect(Rect(at - Point(0, 32), Size(32, 64)), m_sprite, Rect(4, 0, 8, 16));
            }
    };
    const auto information = [&] {
        const Color colours[3] = {Color(255, 80, 80, 255), Color(80, 255, 80, 230), Color(80, 80, 255, 255)};
        for (int c = 0; c < 3; ++c) {
            CoordsBuffer glyphs; // more quads than a run of small commands took before
            for (int g = 0; g < 14; ++g)
                glyphs.addRect(Rect(g * 4, c * 20, 4, 6), Rect(g % 4 * 4, c * 4, 4, 6));
            g_drawPool.addTexturedCoordsBuffer(names, glyphs, colours[c]);
        }
    };
    uint64_t longCalls = 0, shortCalls = 0;
    const std::vector<uint8_t> longWay = mapWindow(false, Size(192, 192), map, information, longCalls);
    const std::vector<uint8_t> longMap = mapPicture();
    const std::vector<uint8_t> shortcuts = mapWindow(true, Size(192, 192), map, information, shortCalls);
    EXPECT_EQ(differingPixels(longWay, shortcuts), 0u);
    EXPECT_EQ(mapPicture(), longMap);
    EXPECT_LT(shortCalls * 3, longCalls);
    // The masks went into commands of several colours, a colour per vertex: fewer commands
    // than masks, every vertex of them with its colour.
    size_t colouredCommands = 0, colouredQuads = 0;
    for (const DrawObject& o : g_drawPool.get(DrawPoolType::Map)->getReplayList()) {
        if (!o.coords || !o.coords->hasColors())
            continue;
        ++colouredCommands;
        colouredQuads += size_t(o.coords->getVertexCount()) / 6;
        EXPECT_EQ(o.coords->colors().size(), size_t(o.coords->getVertexCount()) * 4);
    }
    EXPECT_GT(colouredCommands, 0u);
    EXPECT_GT(colouredQuads, colouredCommands);
}

} // namespace
