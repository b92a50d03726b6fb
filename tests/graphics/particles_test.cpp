// Particle effects: importing particle files, creating effects, the fixed-step clock, emitter
// timing, colours, motion, affectors, the hostile-file limits and drawing into a pool. The
// clock is driven by hand, so every step is exact; files are written by the tests.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "app/runtime/clock.h"
#include "gltestenv.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/particlemanager.h"
#include "support/png_writer.h"
#include "util/numeric.h"

namespace {

constexpr int64_t kStart = 5'000'000'000; // clock micros at the start of each test
constexpr int64_t kStep = ParticleSystem::kStepMicros;

// A particle that stands still at the emitter, never dies and is drawn as a 2 x 2 square.
constexpr const char* kStill = "  position-radius: 0\n  velocity: 0\n  acceleration: 0\n  duration: -1\n  size: 2 2\n";

class ParticlesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_clock.setMicros(kStart);
        g_logger.clearHistory();
    }
    void TearDown() override
    {
        g_particles.terminate();
        g_clock.update();
    }

    // Writes the file and imports it.
    bool import(const std::string& name, const std::string& text, const std::string& importName = "")
    {
        m_files.write(name, text);
        return g_particles.importParticle(importName.empty() ? "/" + name : importName);
    }
    // One particle type "p" with the given keys and an effect "e" of one system: an emitter of
    // "p" with the given emitter keys, and the given affector block.
    ParticleEffectPtr effect(const std::string& particleKeys, const std::string& emitterKeys = "",
                             const std::string& affectors = "")
    {
        const std::string text = "Particle\n  name: p\n" + particleKeys + "Effect\n  name: e\n  System\n    Emitter\n" +
                                 "      particle-type: p\n" + emitterKeys + affectors;
        EXPECT_TRUE(import("e.lups", text));
        return g_particles.createEffect("e");
    }
    // Moves the clock to `steps` whole steps after the start and polls once.
    static void pollAt(int64_t steps, int64_t extraMicros = 0)
    {
        g_clock.setMicros(kStart + steps * kStep + extraMicros);
        g_particles.poll();
    }
    static const std::vector<Particle>& particles(const ParticleEffectPtr& e)
    {
        return e->getSystems().at(0)->getParticles();
    }

    gltest::ResourceScope m_files;
};

TEST_F(ParticlesTest, ImportResolvesTheExtension)
{
    m_files.write("fx.lups", "Effect\n  name: plain\n");
    m_files.write("fx.txt.lups", "Effect\n  name: txt\n");
    struct Case
    {
        std::string file;
        std::string effect;
    };
    for (const Case& c : std::vector<Case>{{"/fx", "plain"}, {"/fx.txt", "txt"}, {"/fx.lups", "plain"}}) {
        g_particles.terminate();
        EXPECT_TRUE(g_particles.importParticle(c.file)) << c.file;
        EXPECT_TRUE(g_particles.getEffectsTypes().contains(c.effect)) << c.file;
        EXPECT_EQ(g_particles.getEffectsTypes().size(), 1u) << c.file;
    }
    EXPECT_FALSE(g_particles.importParticle("/missing"));
    EXPECT_TRUE(gltest::logged("Could not load particles file /missing.lups: ", Fw::LogError));
}

TEST_F(ParticlesTest, AnEffectMayComeBeforeItsParticle)
{
    ASSERT_TRUE(import("a.lups", "Effect\n  name: e\n  description: sparks\n  System\n    Emitter\n"
                                 "      particle-type: late\nParticle\n  name: late\n"));
    const ParticleEffectPtr e = g_particles.createEffect("e");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getSystems().size(), 1u);
    EXPECT_EQ(e->getEffectType()->getDescription(), "sparks");
    EXPECT_EQ(g_particles.getEffects().size(), 1u);
}

TEST_F(ParticlesTest, BadFilesFailWithTheirReasonAndKeepEarlierNodes)
{
    struct Case
    {
        std::string badNode;
        std::string reason;
    };
    const std::string huge(400, '9');
    const std::vector<Case> cases = {
        {"Particle\n  name: bad\n  colors: red nocolour\n", "failed to cast value"},
        {"Particle\n  name: bad\n  colors: red\n  colors-stops: 0 x\n", "failed to cast value"},
        {"Particle\n  name: bad\n  colors: red blue\n", "particle colors must be equal to colorstops-1"},
        {"Particle\n  name: bad\n  velocity: " + huge + "\n",
         "failed to cast node value '" + huge + "' to type 'float'"},
        {"Particle\n  name: bad\n  size: 10\n", "failed to cast node value '10'"},
    };
    for (const Case& c : cases) {
        g_particles.terminate();
        g_logger.clearHistory();
        EXPECT_FALSE(import("bad.lups",
                            "Particle\n  name: good\nEffect\n  name: before\n" + c.badNode + "Effect\n  name: after\n"))
            << c.badNode;
        EXPECT_TRUE(gltest::logged("Could not load particles file /bad.lups: ", Fw::LogError)) << c.badNode;
        EXPECT_TRUE(gltest::logged(c.reason, Fw::LogError)) << c.badNode;
        EXPECT_NE(g_particles.getParticleType("good"), nullptr);
        EXPECT_TRUE(g_particles.getEffectsTypes().contains("before"));
        EXPECT_EQ(g_particles.getParticleType("bad"), nullptr);
        EXPECT_FALSE(g_particles.getEffectsTypes().contains("after"));
    }
}

TEST_F(ParticlesTest, ReimportReplacesTheTemplateButRunningEffectsKeepTheirs)
{
    ASSERT_TRUE(import("r.lups", "Effect\n  name: e\n  description: old\n"));
    const ParticleEffectPtr running = g_particles.createEffect("e");
    ASSERT_NE(running, nullptr);
    ASSERT_TRUE(import("r.lups", "Effect\n  name: e\n  description: new\n"));
    EXPECT_EQ(g_particles.getEffectsTypes().at("e")->getDescription(), "new");
    EXPECT_EQ(running->getEffectType()->getDescription(), "old");
}

TEST_F(ParticlesTest, CreateEffectFailures)
{
    struct Case
    {
        std::string file;
        std::string name;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"Effect\n  name: e\n", "x", "Failed to create effect 'x': effect type not found"},
        {"Effect\n  name: e\n  System\n    Emitter\n      burst-rate: 1\n", "e",
         "Failed to create effect 'e': emitter didn't provide a valid particle type"},
        {"Effect\n  name: e\n  System\n    Emitter\n      particle-type: nowhere\n", "e",
         "Failed to create effect 'e': emitter didn't provide a valid particle type"},
        {"Particle\n  name: p\nEffect\n  name: e\n  System\n    GravityAffector\n      gravity: much\n", "e",
         "failed to cast node value 'much' to type 'float'"},
    };
    for (const Case& c : cases) {
        g_particles.terminate();
        g_logger.clearHistory();
        ASSERT_TRUE(import("c.lups", c.file));
        EXPECT_EQ(g_particles.createEffect(c.name), nullptr) << c.reason;
        EXPECT_TRUE(gltest::logged(c.reason, Fw::LogError)) << c.reason;
        EXPECT_TRUE(g_particles.getEffects().empty()) << c.reason;
    }
    // After terminate a formerly known name is unknown, and removing a stranger is refused.
    ASSERT_TRUE(import("c.lups", "Effect\n  name: e\n"));
    g_particles.terminate();
    EXPECT_TRUE(g_particles.getEffectsTypes().empty());
    EXPECT_EQ(g_particles.createEffect("e"), nullptr);
    EXPECT_FALSE(g_particles.removeEffect(std::make_shared<ParticleEffect>()));
}

TEST_F(ParticlesTest, StepsAreWholeAndTheRemainderIsCarried)
{
    // One particle moving right at 60 px/s: its x tells how many steps ran.
    const ParticleEffectPtr e = effect("  position-radius: 0\n  velocity: 60\n  velocity-angle: 0\n"
                                       "  acceleration: 0\n  duration: -1\n",
                                       "      burst-rate: 0\n      burst-count: 1\n");
    ASSERT_NE(e, nullptr);
    const auto stepsRun = [&] {
        return particles(e).empty() ? 0 : int(std::lround(particles(e)[0].getPosition().x / (60 * 0.0166f)));
    };
    g_clock.setMicros(kStart + kStep - 1);
    g_particles.poll();
    EXPECT_EQ(stepsRun(), 0) << "under one step nothing runs";
    g_clock.setMicros(kStart + 50'000);
    g_particles.poll();
    EXPECT_EQ(stepsRun(), 3);
    g_clock.setMicros(kStart + 50'000 + kStep - 201);
    g_particles.poll();
    EXPECT_EQ(stepsRun(), 3) << "200 us were carried, not more";
    g_clock.setMicros(kStart + 50'000 + kStep - 200);
    g_particles.poll();
    EXPECT_EQ(stepsRun(), 4);
}

TEST_F(ParticlesTest, EmitterTiming)
{
    struct Case
    {
        std::string emitterKeys;
        std::vector<std::pair<int, size_t>> countAfterStep; // particles alive after that step
    };
    const std::vector<Case> cases = {
        // Delay 1, duration 2: a burst in the first step after 1 s (61), one at 2 s (121),
        // none after 3 s.
        {"      delay: 1\n      duration: 2\n      burst-count: 1\n", {{60, 0}, {61, 1}, {120, 1}, {121, 2}, {300, 2}}},
        // Burst rate 0: exactly one burst, when the emitter becomes active.
        {"      burst-rate: 0\n      burst-count: 3\n", {{1, 3}, {200, 3}}},
        // The defaults: 32 at once, 32 more each second; duration 0 bursts for ever.
        {"      duration: 0\n", {{1, 32}, {60, 32}, {61, 64}, {600, 32 * 10}}},
    };
    for (const Case& c : cases) {
        g_particles.terminate();
        g_clock.setMicros(kStart);
        const ParticleEffectPtr e = effect(kStill, c.emitterKeys);
        ASSERT_NE(e, nullptr);
        for (const auto& [step, count] : c.countAfterStep) {
            pollAt(step);
            EXPECT_EQ(particles(e).size(), count) << c.emitterKeys << " step " << step;
        }
    }
    // The finished emitter is dropped; the system lives on while it has particles.
    g_particles.terminate();
    g_clock.setMicros(kStart);
    const ParticleEffectPtr e = effect(kStill, "      delay: 1\n      duration: 2\n      burst-count: 1\n");
    pollAt(182);
    EXPECT_EQ(e->getSystems().at(0)->getEmitterCount(), 0u);
    EXPECT_FALSE(e->hasFinished());
}

TEST_F(ParticlesTest, ColourStops)
{
    struct Case
    {
        std::string keys;
        int steps;
        float red, blue, alpha;
    };
    // Duration 10 steps; the colour of a step is taken at the age before it, so after step n
    // the particle's colour is that of the fraction (n - 1) / 10.
    const std::string life = "  duration: 0.166\n";
    const std::vector<Case> cases = {
        {life, 6, 1, 1, 128 / 255.0f},                                          // no colours: white, alpha 128
        {life + "  colors: red blue\n  colors-stops: 0 1\n", 6, 0.5f, 0.5f, 1}, // half-way: the average
        {life + "  colors: red blue\n  colors-stops: 0 0.5\n", 4, 0.4f, 0.6f, 1},
        {life + "  colors: red blue\n  colors-stops: 0 0.5\n", 6, 0.2f, 0.8f, 1}, // dropped, unchanged
        {life + "  colors: red blue\n  colors-stops: 0 0.5\n", 7, 0, 1, 1},       // exactly the second
    };
    for (const Case& c : cases) {
        g_particles.terminate();
        g_clock.setMicros(kStart);
        const ParticleEffectPtr e = effect(kStill + c.keys, "      burst-rate: 0\n      burst-count: 1\n");
        ASSERT_NE(e, nullptr);
        pollAt(c.steps);
        ASSERT_EQ(particles(e).size(), 1u) << c.keys;
        const Color& colour = particles(e)[0].getColor();
        EXPECT_NEAR(colour.rF(), c.red, 0.01f) << c.keys << " step " << c.steps;
        EXPECT_NEAR(colour.bF(), c.blue, 0.01f) << c.keys << " step " << c.steps;
        EXPECT_NEAR(colour.aF(), c.alpha, 0.01f) << c.keys << " step " << c.steps;
    }
}

TEST_F(ParticlesTest, MotionUsesYUpVelocitiesAndYDownPositions)
{
    struct Case
    {
        std::string keys;
        int steps;
        PointF position;
    };
    const float step = 0.0166f;
    const std::vector<Case> cases = {
        // Spawned at an angle of 90 degrees: below the emitter.
        {"  position-radius: 10\n  position-angle: 90\n  velocity: 0\n  acceleration: 0\n", 1, {0, 10}},
        // A velocity angle of 90 rises straight up.
        {"  position-radius: 0\n  velocity: 100\n  velocity-angle: 90\n  acceleration: 0\n", 2, {0, -200 * step}},
        // Acceleration adds to the velocity after each move.
        {"  position-radius: 0\n  velocity: 0\n  acceleration: 100\n  acceleration-angle: 0\n",
         3,
         {100 * step * step * 3, 0}},
        // Reversed bounds behave like ordered ones.
        {"  position-radius: 0\n  min-velocity: 50\n  max-velocity: 50\n  velocity-angle: 180\n  acceleration: 0\n",
         2,
         {-100 * step, 0}},
        // Physics frozen from the start: the particle stays at its spawn point.
        {"  position-radius: 0\n  velocity: 100\n  ignore-physics-after: 0\n", 5, {0, 0}},
    };
    for (const Case& c : cases) {
        g_particles.terminate();
        g_clock.setMicros(kStart);
        const ParticleEffectPtr e = effect(c.keys + "  duration: -1\n",
                                           "      position: 0 0\n      burst-rate: 0\n      burst-count: 1\n");
        ASSERT_NE(e, nullptr);
        pollAt(c.steps);
        ASSERT_EQ(particles(e).size(), 1u) << c.keys;
        EXPECT_NEAR(particles(e)[0].getPosition().x, c.position.x, 0.01f) << c.keys;
        EXPECT_NEAR(particles(e)[0].getPosition().y, c.position.y, 0.01f) << c.keys;
    }
}

TEST_F(ParticlesTest, SizesGrowByWholePixelsPerSecond)
{
    // 10 -> 20 over 1 s is 10 px/s: after 0.5 s of age 15 wide; the rectangle is centred.
    const ParticleEffectPtr e = effect("  position-radius: 0\n  velocity: 0\n  acceleration: 0\n  duration: 1\n"
                                       "  start-size: 10 4\n  final-size: 20 4\n",
                                       "      position: 100 50\n      burst-rate: 0\n      burst-count: 1\n");
    ASSERT_NE(e, nullptr);
    pollAt(32); // age before the 32nd step: 31 * 0.0166 = 0.5146 s
    ASSERT_EQ(particles(e).size(), 1u);
    EXPECT_EQ(particles(e)[0].getRect(), Rect(100 - 7, 50 - 2, 15, 4));
}

TEST_F(ParticlesTest, Affectors)
{
    struct Case
    {
        std::string affector;
        PointF velocity; // the particle's velocity (y up) after three steps
    };
    const float step = 0.0166f;
    const std::vector<Case> cases = {
        // The first step only starts an affector's clock: two steps of effect.
        {"    GravityAffector\n", {0, -9.8f * step * 2}},
        {"    GravityAffector\n      angle: 90\n      gravity: 10\n", {0, 10 * step * 2}},
        {"    GravityAffector\n      delay: 2\n", {0, 0}},
        {"    GravityAffector\n      duration: 0\n", {0, 0}},
        // Pulled toward a point to the right of the particle (and the particle sits still).
        {"    AttractionAffector\n      position: 50 0\n      acceleration: 10\n", {10 * step * 2, 0}},
        {"    AttractionAffector\n      position: 50 0\n      acceleration: 10\n      repelish: true\n",
         {-10 * step * 2, 0}},
        // Destination on the particle: nothing changes, no division by zero.
        {"    AttractionAffector\n      position: 0 0\n", {0, 0}},
    };
    for (const Case& c : cases) {
        g_particles.terminate();
        g_clock.setMicros(kStart);
        const ParticleEffectPtr e = effect("  position-radius: 0\n  velocity: 0\n  acceleration: 0\n  duration: -1\n"
                                           "  ignore-physics-after: 0\n",
                                           "      burst-rate: 0\n      burst-count: 1\n", c.affector);
        ASSERT_NE(e, nullptr);
        pollAt(3);
        ASSERT_EQ(particles(e).size(), 1u) << c.affector;
        EXPECT_NEAR(particles(e)[0].getVelocity().x, c.velocity.x, 1e-4f) << c.affector;
        EXPECT_NEAR(particles(e)[0].getVelocity().y, c.velocity.y, 1e-4f) << c.affector;
    }

    // A velocity reduction of 100 % a second keeps 0.9834 of the velocity per step.
    g_particles.terminate();
    g_clock.setMicros(kStart);
    const ParticleEffectPtr e = effect("  position-radius: 0\n  velocity: 100\n  velocity-angle: 0\n"
                                       "  acceleration: 0\n  duration: -1\n",
                                       "      burst-rate: 0\n      burst-count: 1\n",
                                       "    AttractionAffector\n      position: 5000 0\n      acceleration: 0\n"
                                       "      velocity-reduction-percent: 100\n");
    ASSERT_NE(e, nullptr);
    pollAt(2);
    const float before = particles(e)[0].getVelocity().x;
    pollAt(3);
    EXPECT_NEAR(particles(e)[0].getVelocity().x / before, 0.9834f, 1e-5f);
    pollAt(3 + 60);
    EXPECT_NEAR(particles(e)[0].getVelocity().x / before, std::pow(0.9834f, 61.0f), 1e-3f);
}

TEST_F(ParticlesTest, FinishedSystemsAndEffectsLeaveInOrder)
{
    // A system with only an affector finishes at its first step; the effect loses the system
    // at the next poll and leaves the running list at the poll after that.
    ASSERT_TRUE(import("f.lups", "Effect\n  name: e\n  System\n    GravityAffector\n"));
    const ParticleEffectPtr e = g_particles.createEffect("e");
    ASSERT_NE(e, nullptr);
    pollAt(1);
    EXPECT_TRUE(e->getSystems().at(0)->hasFinished());
    pollAt(2);
    EXPECT_TRUE(e->hasFinished());
    EXPECT_EQ(g_particles.getEffects().size(), 1u);
    pollAt(3);
    EXPECT_TRUE(g_particles.getEffects().empty());

    // removeEffect takes a running effect out at once.
    const ParticleEffectPtr other = g_particles.createEffect("e");
    EXPECT_TRUE(g_particles.removeEffect(other));
    EXPECT_FALSE(g_particles.removeEffect(other));
}

TEST_F(ParticlesTest, HostileFilesAndClockJumpsAreBounded)
{
    // Two billion particles a burst at 10^30 bursts a second, then an hour's jump: one update
    // runs at most 602 steps and a system holds at most 20,000 particles, with one warning.
    const ParticleEffectPtr e = effect("  position-radius: 0\n  velocity: 1\n  velocity-angle: 0\n  acceleration: 0\n"
                                       "  duration: -1\n",
                                       "      burst-rate: 1000000000000000000000000000000\n"
                                       "      burst-count: 2000000000\n");
    ASSERT_NE(e, nullptr);
    g_clock.setMicros(kStart + 3'600'000'000);
    g_particles.poll();
    ASSERT_EQ(particles(e).size(), ParticleSystem::kMaxParticles);
    EXPECT_NEAR(particles(e)[0].getPosition().x, 602 * 0.0166f, 0.01f);
    g_clock.setMicros(kStart + 3'600'000'000 + kStep * 10);
    g_particles.poll();
    EXPECT_EQ(particles(e).size(), ParticleSystem::kMaxParticles);
    size_t warnings = 0;
    for (const auto& m : g_logger.getHistory())
        warnings += m.level == Fw::LogWarning && m.message.find("particle system holds 20000") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
}

TEST_F(ParticlesTest, FarDriftAndHugeGrowthSaturate)
{
    // 10^38 px/s drifts past the int range in one step; a 10^-30 s life makes the growth per
    // second overflow an int. Both saturate instead.
    const ParticleEffectPtr e = effect("  position-radius: 0\n  velocity: 100000000000000000000000000000000000000\n"
                                       "  velocity-angle: 0\n  acceleration: 0\n  duration: -1\n  size: 4 4\n",
                                       "      burst-rate: 0\n      burst-count: 1\n");
    ASSERT_NE(e, nullptr);
    pollAt(2);
    ASSERT_EQ(particles(e).size(), 1u);
    EXPECT_EQ(particles(e)[0].getRect().left(), INT_MAX - 2);
    EXPECT_EQ(particles(e)[0].getRect().right(), INT_MAX);

    EXPECT_EQ(stdext::saturating_int(1e300), INT_MAX);
    EXPECT_EQ(stdext::saturating_int(-1e300), INT_MIN);
    EXPECT_EQ(stdext::saturating_int(std::nan("")), 0);
    EXPECT_EQ(stdext::saturating_int(-2.9), -2);
    EXPECT_EQ(stdext::saturating_int(int64_t(1) << 40), INT_MAX);
}

class ParticlesDrawTest : public ParticlesTest
{
protected:
    void SetUp() override
    {
        ParticlesTest::SetUp();
        g_drawPool.init();
        // A pool without frame buffer: it keeps exact repeats, so every particle is counted.
        g_drawPool.select(DrawPoolType::Light);
        g_drawPool.getCurrentPool()->resetState();
    }
    void TearDown() override
    {
        g_drawPool.select(DrawPoolType::Last);
        g_drawPool.terminate();
        ParticlesTest::TearDown();
    }
    static const std::vector<DrawObject>& queued() { return g_drawPool.getCurrentPool()->getObjects(DrawOrder::First); }
};

TEST_F(ParticlesDrawTest, UntexturedParticlesQueueFilledRectanglesInTheirColour)
{
    const ParticleEffectPtr e = effect(std::string(kStill) + "  colors: #00ff0080\n", "      burst-count: 3\n");
    ASSERT_NE(e, nullptr);
    pollAt(1);
    ASSERT_EQ(particles(e).size(), 3u);
    const Rect rect = particles(e)[0].getRect();
    const float x = particles(e)[0].getPosition().x;

    e->render();
    ASSERT_EQ(queued().size(), 1u) << "one state: the three squares share one command";
    EXPECT_EQ(queued()[0].state.color, Color(0, 255, 0, 128));
    EXPECT_EQ(queued()[0].state.texture, nullptr);
    EXPECT_EQ(queued()[0].coords->getVertexCount(), 18);

    e->render();
    EXPECT_EQ(particles(e)[0].getRect(), rect) << "rendering changes no particle";
    EXPECT_EQ(particles(e)[0].getPosition().x, x);
}

TEST_F(ParticlesDrawTest, FarDriftedParticlesAreDrawnWithoutOverflow)
{
    // 10^38 px/s for a ten-second life: the rectangle saturates at INT_MAX after one step and
    // the particle is still drawn. Its quad ends one past INT_MAX, reached in float.
    const ParticleEffectPtr e = effect("  position-radius: 0\n  velocity: 100000000000000000000000000000000000000\n"
                                       "  velocity-angle: 45\n  acceleration: 0\n  duration: 10\n  size: 4 4\n",
                                       "      burst-rate: 0\n      burst-count: 1\n");
    ASSERT_NE(e, nullptr);
    pollAt(2);
    ASSERT_EQ(particles(e).size(), 1u);
    EXPECT_EQ(particles(e)[0].getRect().right(), INT_MAX);
    EXPECT_EQ(particles(e)[0].getRect().top(), INT_MIN);

    e->render();
    ASSERT_EQ(queued().size(), 1u);
    const std::vector<float>& v = queued()[0].coords->vertices();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[10], 2147483648.0f) << "right edge";
    EXPECT_EQ(v[1], -2147483648.0f) << "top edge";
}

TEST_F(ParticlesDrawTest, TexturedParticlesUseTheirModeForTheirDrawOnly)
{
    REQUIRE_GL();
    fixtures::PngSpec spec;
    spec.width = spec.height = 4;
    spec.samples.assign(4 * 4 * 4, 255);
    m_files.write("spark.png", fixtures::writePng(spec));
    const ParticleEffectPtr e = effect(std::string(kStill) + "  texture: /spark.png\n  composition-mode: addition\n",
                                       "      burst-count: 2\n");
    ASSERT_NE(e, nullptr);
    pollAt(1);
    e->render();
    g_drawPool.addFilledRect(Rect(0, 0, 2, 2), Color::red);
    ASSERT_EQ(queued().size(), 2u);
    EXPECT_NE(queued()[0].state.textureUid, 0u);
    EXPECT_EQ(queued()[0].state.compositionMode, CompositionMode::Addition);
    EXPECT_EQ(queued()[0].coords->getVertexCount(), 12) << "both particles in one command";
    EXPECT_EQ(queued()[1].state.compositionMode, CompositionMode::Normal) << "the mode was for the particles only";
}

} // namespace
