// Image effects placed through the map pool with a live GL context (textures get their sizes
// only there): the image's own size at a drawing scale, a set size, the direction's offset,
// the bounce lifting it up-left and the glide moving it, read from the queued rectangles; and,
// read back from the frame buffer, the same placement at the map view's scales 1 and 2 and a
// pulse that grows the effect where it stands.

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/runtime/clock.h"
#include "game/effects/attachedeffect.h"
#include "game/mappoolglenv.h"
#include "game/values/gameconfig.h"
#include "support/png_writer.h"

namespace {

class AttachedEffectGlTest : public MapPoolGlTest
{
protected:
    void SetUp() override
    {
        MapPoolGlTest::SetUp();
        if (IsSkipped())
            return;
        g_gameConfig.setSpriteSize(32);
    }

    static void at(int64_t ms) { g_clock.setMicros(ms * 1000); }
    static int64_t now() { return g_clock.millis(); }

    // An RGBA image of that size written to the work directory, white or solid red; its
    // resource path.
    std::string image(const std::string& name, uint32_t w, uint32_t h, bool red = false)
    {
        fixtures::PngSpec spec;
        spec.width = w;
        spec.height = h;
        spec.samples.assign(size_t(w) * h * 4, 255);
        if (red)
            for (size_t i = 0; i < spec.samples.size(); i += 4)
                spec.samples[i + 1] = spec.samples[i + 2] = 0;
        put(name + ".png", fixtures::writePng(spec));
        return "/" + name + ".png";
    }

    // The rectangle (corners inclusive) of the first textured draw queued in the pool.
    static Rect queuedRect(DrawPool* pool)
    {
        for (int order = 0; order < DrawOrder::LastDrawOrder; ++order) {
            for (const DrawObject& o : pool->getObjects(DrawOrder(order))) {
                if (!o.coords || o.coords->getVertexCount() == 0)
                    continue;
                const auto& v = o.coords->vertices();
                float x1 = std::numeric_limits<float>::max(), y1 = x1, x2 = -x1, y2 = -x1;
                for (size_t i = 0; i + 1 < v.size(); i += 2) {
                    x1 = std::min(x1, v[i]), y1 = std::min(y1, v[i + 1]);
                    x2 = std::max(x2, v[i]), y2 = std::max(y2, v[i + 1]);
                }
                return Rect(Point(int(x1), int(y1)), Size(int(x2 - x1), int(y2 - y1)));
            }
        }
        return Rect();
    }

    // The smallest rectangle holding every red pixel of the map pool's frame buffer (in the
    // pool's top-down coordinates), empty when none is red: one read of the whole buffer.
    static Rect redBounds()
    {
        const FrameBuffer& fb = *g_drawPool.get(DrawPoolType::Map)->getFrameBuffer();
        const Size size = fb.getSize();
        std::vector<uint8_t> rgba(size_t(size.area()) * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, fb.getId());
        glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer::boundId());
        int x1 = size.width(), y1 = size.height(), x2 = -1, y2 = -1;
        for (int row = 0; row < size.height(); ++row)
            for (int x = 0; x < size.width(); ++x) {
                const uint8_t* p = &rgba[(size_t(row) * size.width() + x) * 4];
                if (p[0] != 255 || p[1] != 0 || p[2] != 0)
                    continue;
                const int y = size.height() - 1 - row;
                x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
            }
        return x2 < 0 ? Rect() : Rect(Point(x1, y1), Point(x2, y2));
    }

    // One map fill at the view's scale (the pool's sizing value), drawing the effects at their
    // points; the red they leave.
    static Rect drawnAt(float scale, const std::vector<std::pair<AttachedEffectPtr, Point>>& effects)
    {
        frame([&] {
            DrawPool* pool = g_drawPool.getCurrentPool();
            pool->setScale(scale);
            for (const auto& [e, dest] : effects)
                e->draw(dest, false, nullptr, true);
            EXPECT_EQ(pool->getScale(), scale) << "the effect puts the drawing scale back";
            EXPECT_EQ(pool->getScaleFactor(), 1.0f);
            pool->resetScale();
        });
        return redBounds();
    }
};

TEST_F(AttachedEffectGlTest, AnImageEffectIsPlacedByScaleOffsetBounceAndGlide)
{
    const std::string path = image("square", 40, 20);
    DrawPool* pool = selectPool();
    const auto drawAt = [&](const AttachedEffectPtr& e, float scale) {
        pool->release();
        pool->resetState();
        pool->setScale(scale);
        e->draw(Point(100, 100), false, nullptr, true);
        const Rect r = queuedRect(pool);
        pool->resetScale();
        return r;
    };

    AttachedEffectPtr e = std::make_shared<AttachedEffect>();
    e->setTexture(path, true);
    ASSERT_TRUE(e->getTexture());
    EXPECT_EQ(drawAt(e, 0.5f), Rect(Point(100, 100), Size(20, 10))); // half of 40 x 20
    e->setSize(Size(8, 6));
    EXPECT_EQ(drawAt(e, 1.0f), Rect(Point(100, 100), Size(8, 6)));
    e->setOffset(4, -2);
    EXPECT_EQ(drawAt(e, 1.0f).topLeft(), Point(96, 102));
    e->setOffset(0, 0);

    // Bounce 0/10 at speed 100: up-left by 0..10 px and back in 20 ms; speed 1000 in 200 ms.
    struct Bounce
    {
        uint16_t speed;
        int64_t elapsed;
        int lift;
    };
    const Bounce bounces[] = {{100, 0, 0},  {100, 5, 5},     {100, 10, 10},  {100, 15, 5},
                              {100, 20, 0}, {1000, 100, 10}, {1000, 200, 0}, {1000, 50, 5}};
    for (const Bounce& b : bounces) {
        e->setBounce(0, 10, b.speed);
        at(now() + b.elapsed);
        EXPECT_EQ(drawAt(e, 1.0f).topLeft(), Point(100 - b.lift, 100 - b.lift)) << b.speed << " " << b.elapsed;
    }
    e->setBounce(0, 0, 0);

    // A glide of (32, 0) over 1000 ms: 16 px at 500 ms, 32 from 1000 on.
    e->setDuration(1000);
    e->move(Position(100, 100, 7), Position(101, 100, 7));
    EXPECT_EQ(e->getMoveOffset(), Point(32, 0));
    const std::pair<int64_t, int> glide[] = {{0, 0}, {500, 16}, {500, 32}, {700, 32}};
    for (const auto& [step, x] : glide) {
        at(now() + step);
        EXPECT_EQ(drawAt(e, 1.0f).topLeft(), Point(100 + x, 100)) << step;
    }
}

TEST_F(AttachedEffectGlTest, OffsetSizeBounceAndGlideFollowTheMapViewsScale)
{
    // An 8 x 8 red square drawn at (20, 20), 4 px right and 2 px down of it by its offset.
    const std::string path = image("scaled", 8, 8, true);
    struct Case
    {
        const char* what;
        float scale;
        Rect drawn; // corners inclusive
    };
    const Case cases[] = {
        {"still", 1.0f, Rect(Point(24, 22), Size(8, 8))},
        {"still", 2.0f, Rect(Point(28, 24), Size(16, 16))},
        // Bounce 0/10 at speed 100, 15 ms in: 5 px up-left at scale 1, 15 at scale 2 (the
        // wave's height doubles, its time does not).
        {"bounce", 1.0f, Rect(Point(19, 17), Size(8, 8))},
        {"bounce", 2.0f, Rect(Point(13, 9), Size(16, 16))},
        // A glide of one tile east over 1000 ms, half-way: 16 sprite pixels, 32 at scale 2.
        {"glide", 1.0f, Rect(Point(40, 22), Size(8, 8))},
        {"glide", 2.0f, Rect(Point(60, 24), Size(16, 16))},
    };
    for (const Case& c : cases) {
        AttachedEffectPtr e = std::make_shared<AttachedEffect>();
        e->setTexture(path, false);
        ASSERT_TRUE(e->getTexture());
        e->setOffset(-4, -2);
        const std::string what = c.what;
        if (what == "bounce") {
            e->setBounce(0, 10, 100);
            at(now() + 15);
        } else if (what == "glide") {
            e->setDuration(1000);
            e->move(Position(100, 100, 7), Position(101, 100, 7));
            at(now() + 500);
        }
        EXPECT_EQ(drawnAt(c.scale, {{e, Point(20, 20)}}), c.drawn) << c.what << " at scale " << c.scale;
    }
}

TEST_F(AttachedEffectGlTest, APulseGrowsTheEffectWhereItStands)
{
    const std::string path = image("pulsing", 8, 8, true);
    // Pulse 20/1: 20 to 21 hundredths more; at its start 20, so the square is 1.2 times its
    // size (9 px) at scale 1 and 2.4 times (19 px) at scale 2, from the same corner.
    struct Case
    {
        float scale;
        Point dest;
        Rect drawn;
    };
    const Case cases[] = {
        {1.0f, Point(60, 60), Rect(Point(60, 60), Size(9, 9))},
        {2.0f, Point(60, 60), Rect(Point(60, 60), Size(19, 19))},
        {1.0f, Point(100, 10), Rect(Point(100, 10), Size(9, 9))},
    };
    for (const Case& c : cases) {
        AttachedEffectPtr e = std::make_shared<AttachedEffect>();
        e->setTexture(path, false);
        e->setPulse(20, 1, 100);
        EXPECT_EQ(drawnAt(c.scale, {{e, c.dest}}), c.drawn) << c.scale << " at " << c.dest.x << "," << c.dest.y;
    }

    // What is drawn after a pulsing effect has its own size again.
    AttachedEffectPtr pulsing = std::make_shared<AttachedEffect>();
    pulsing->setTexture(path, false);
    pulsing->setPulse(20, 1, 100);
    AttachedEffectPtr plain = std::make_shared<AttachedEffect>();
    plain->setTexture(path, false);
    EXPECT_EQ(drawnAt(1.0f, {{pulsing, Point(8, 8)}, {plain, Point(17, 17)}}), Rect(Point(8, 8), Point(24, 24)));
}

} // namespace
