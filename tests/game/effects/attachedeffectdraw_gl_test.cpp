// Image effects placed through the map pool with a live GL context (textures get their sizes
// only there): the image's own size at a drawing scale, a set size, the direction's offset,
// the bounce lifting it up-left and the glide moving it, read from the queued rectangles.

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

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

    // An RGBA image of that size written to the work directory; its resource path.
    std::string image(const std::string& name, uint32_t w, uint32_t h)
    {
        fixtures::PngSpec spec;
        spec.width = w;
        spec.height = h;
        spec.samples.assign(size_t(w) * h * 4, 255);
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
};

TEST_F(AttachedEffectGlTest, AnImageEffectIsPlacedByScaleOffsetBounceAndGlide)
{
    const std::string path = image("square", 40, 20);
    DrawPool* pool = selectPool();
    const auto drawAt = [&](const AttachedEffectPtr& e, float scale) {
        pool->release();
        pool->resetState();
        pool->setScaleFactor(scale);
        e->draw(Point(100, 100), false, nullptr, true);
        const Rect r = queuedRect(pool);
        pool->setScaleFactor(1.0f);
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
    const Bounce bounces[] = {{100, 0, 0}, {100, 5, 5}, {100, 10, 10}, {100, 15, 5}, {100, 20, 0},
                              {1000, 100, 10}, {1000, 200, 0}, {1000, 50, 5}};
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

} // namespace
