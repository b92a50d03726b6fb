// The particles widget: its effects in the particle manager's list (added by style keys and
// Lua, taken out by clearEffects, setEffect and destruction), the reference point, drawing in
// the foreground-UI pass only, and clipping to its padding rectangle, down to the pixels.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "graphics/drawpoolmanager.h"
#include "graphics/framebuffer.h"
#include "graphics/gltestenv.h"
#include "graphics/particlemanager.h"
#include "luml/lumldocument.h"
#include "ui/uiparticles.h"
#include "uitestenv.h"

#include <GL/glew.h>

namespace {

constexpr int64_t kStepMs = 17; // a little over one particle step

// One effect "e": a single 40 x 40 square of the given colour standing at the origin for ever.
constexpr const char* kEffect = "Particle\n  name: p\n  position-radius: 0\n  velocity: 0\n  acceleration: 0\n"
                                "  duration: -1\n  size: 40 40\n  colors: red\n"
                                "Effect\n  name: e\n  System\n    Emitter\n      particle-type: p\n"
                                "      burst-rate: 0\n      burst-count: 1\n";

class UIParticlesTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerParticleManagerBindings();
        registerParticleEffectTypeClass();
        registerUIParticlesClass();
        m_files.write("fx.lups", kEffect);
        ASSERT_TRUE(g_particles.importParticle("/fx"));
    }
    void TearDown() override
    {
        g_particles.terminate();
        UITest::TearDown();
    }

    std::shared_ptr<UIParticles> load(const std::string& text)
    {
        const UIWidgetPtr w = g_ui.loadUIFromString(text, root);
        poll();
        return std::dynamic_pointer_cast<UIParticles>(w);
    }
    static void step()
    {
        g_clock.setMicros(g_clock.micros() + kStepMs * 1000);
        g_particles.poll();
    }
    static size_t running() { return g_particles.getEffects().size(); }

    gltest::ResourceScope m_files;
};

TEST_F(UIParticlesTest, StyleKeysAddEffectsAndSetTheReferencePoint)
{
    const auto w = load("UIParticles\n  id: fx\n  effect: e\n  reference-pos: 0 1\n");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getEffects().size(), 1u);
    EXPECT_EQ(running(), 1u);
    EXPECT_EQ(w->getReferencePos(), PointF(0, 1));

    // Every application of a style holding "effect" adds one more.
    w->applyStyle(LUMLDocument::parseString("s\n  effect: e\n")->at("s"));
    EXPECT_EQ(w->getEffects().size(), 2u);
    EXPECT_EQ(running(), 2u);

    // A bad reference point aborts the style application with the markup error.
    EXPECT_EQ(load("UIParticles\n  reference-pos: 1\n")->getReferencePos(), PointF(-1, -1));
    EXPECT_TRUE(logged("failed to cast node value '1'"));
}

TEST_F(UIParticlesTest, EffectsLeaveTheManagerWithTheWidget)
{
    const auto w = load("UIParticles\n  id: fx\n  effect: e\n");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(running(), 1u);
    luavalue_push(w);
    g_lua.setGlobal("fx");

    run("fx:addEffect('e') fx:addEffect('nothing')");
    EXPECT_EQ(running(), 2u);
    EXPECT_EQ(w->getEffects().size(), 2u);
    EXPECT_TRUE(logged("Failed to create effect 'nothing': effect type not found"));

    run("fx:setEffect('e')");
    EXPECT_EQ(running(), 1u);
    run("fx:setEffect('nothing')");
    EXPECT_EQ(running(), 0u);
    EXPECT_TRUE(w->getEffects().empty());

    run("fx:addEffect('e') fx:clearEffects()");
    EXPECT_EQ(running(), 0u);

    run("fx:addEffect('e') fx:destroy()");
    EXPECT_EQ(running(), 0u) << "destroy";

    // A widget that only dies (its last reference dropped) takes its effects out too.
    auto loose = std::make_shared<UIParticles>();
    loose->addEffect("e");
    ASSERT_EQ(running(), 1u);
    loose.reset();
    EXPECT_EQ(running(), 0u) << "last reference";
}

TEST_F(UIParticlesTest, DrawsAroundItsReferencePointInTheForegroundPassOnly)
{
    struct Case
    {
        PointF reference;
        Point origin;
    };
    const std::array<Case, 4> cases = {{
        {{-1, -1}, {59, 34}},
        {{0, 1}, {10, 60}},
        {{-1, 0.5f}, {-90, 35}},
        {{0, 0}, {10, 10}},
    }};
    g_drawPool.init();
    const auto w = load("UIParticles\n  effect: e\n");
    w->setRect(Rect(10, 10, 100, 50));
    step();
    for (const Case& c : cases) {
        // Fresh pools for each case: a fill's lists are only emptied by the hand-over.
        g_drawPool.select(DrawPoolType::Last);
        g_drawPool.terminate();
        g_drawPool.init();
        w->setReferencePos(c.reference);
        g_drawPool.select(DrawPoolType::Map);
        g_drawPool.getCurrentPool()->resetState();
        w->drawSelf(DrawPoolType::Map);
        EXPECT_TRUE(g_drawPool.getCurrentPool()->getObjects(DrawOrder::First).empty()) << "map pass";

        // Filled into a pool without frame buffer, whose lists hold just what was queued.
        g_drawPool.select(DrawPoolType::Light);
        DrawPool* pool = g_drawPool.getCurrentPool();
        pool->resetState();
        w->drawSelf(DrawPoolType::Foreground);
        const auto& objects = pool->getObjects(DrawOrder::First);
        ASSERT_EQ(objects.size(), 1u);
        float x = 0, y = 0;
        objects[0].state.transformMatrix.map(0, 0, x, y);
        EXPECT_EQ(Point(int(x), int(y)), c.origin) << c.reference.x << " " << c.reference.y;
        EXPECT_EQ(objects[0].state.clipRect, w->getPaddingRect());
        EXPECT_EQ(pool->getCurrentState().transformMatrix, Matrix3()) << "transform restored";
        EXPECT_EQ(pool->getClipRect(), Rect()) << "clip restored";
    }

    // Within a clip in force: the intersection; disjoint from it: nothing at all.
    DrawPool* pool = g_drawPool.getCurrentPool();
    pool->setClipRect(Rect(0, 0, 30, 30));
    w->drawSelf(DrawPoolType::Foreground);
    ASSERT_EQ(pool->getObjects(DrawOrder::First).size(), 2u);
    EXPECT_EQ(pool->getObjects(DrawOrder::First)[1].state.clipRect, Rect(10, 10, 20, 20));
    pool->setClipRect(Rect(200, 200, 10, 10));
    w->drawSelf(DrawPoolType::Foreground);
    EXPECT_EQ(pool->getObjects(DrawOrder::First).size(), 2u);
    EXPECT_EQ(pool->getClipRect(), Rect(200, 200, 10, 10));

    g_drawPool.select(DrawPoolType::Last);
    g_drawPool.terminate();
}

TEST_F(UIParticlesTest, PixelsOutsideThePaddingRectangleStayUntouched)
{
    REQUIRE_GL();
    g_drawPool.init();
    g_graphics.resize(Size(64, 64));
    g_drawPool.get(DrawPoolType::Foreground)->resize(Size(64, 64));
    // Rectangle (10, 10)-(29, 29), padding 5: particles may show in (15, 15)-(24, 24) only,
    // although the 40 x 40 square around the centre covers the whole widget and more.
    const auto w = load("UIParticles\n  effect: e\n");
    w->setRect(Rect(10, 10, 20, 20));
    w->setPadding(5);
    step();
    g_ui.render(DrawPoolType::Foreground);
    g_drawPool.draw();

    const FrameBuffer& fb = *g_drawPool.get(DrawPoolType::Foreground)->getFrameBuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, fb.getId());
    const auto pixel = [&](int x, int y) {
        std::array<uint8_t, 4> p{};
        glReadPixels(x, fb.getSize().height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    };
    using Pixel = std::array<uint8_t, 4>;
    EXPECT_EQ(pixel(15, 15), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixel(24, 24), (Pixel{255, 0, 0, 255}));
    for (const Point& p : {Point(14, 20), Point(25, 20), Point(20, 14), Point(20, 25), Point(12, 12), Point(40, 40)})
        EXPECT_EQ(pixel(p.x, p.y), (Pixel{0, 0, 0, 0})) << p.x << "," << p.y;
    glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer::boundId());

    g_drawPool.terminate();
}

} // namespace
