// Particle effects attached to things and tiles: they run in the particle manager while
// attached and leave it when they are detached, cleared or their owner dies; an item's clone
// runs particles of its own.

#include <gtest/gtest.h>

#include "game/worldtestenv.h"
#include "graphics/particlemanager.h"

namespace {

class AttachedParticlesTest : public world::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        registerWorldClasses();
        put("fx.lups", "Effect\n  name: sparks\nEffect\n  name: smoke\n");
        ASSERT_TRUE(g_particles.importParticle("/fx"));
    }
    void TearDown() override
    {
        g_particles.terminate();
        WorldTest::TearDown();
    }

    static size_t running() { return g_particles.getEffects().size(); }
};

TEST_F(AttachedParticlesTest, ParticlesLeaveTheManagerWithTheirOwner)
{
    const ItemPtr owner = item(world::Ordinary);
    owner->attachParticleEffect("sparks");
    owner->attachParticleEffect("smoke");
    owner->attachParticleEffect("sparks");
    owner->attachParticleEffect("rain"); // no such effect: logged, nothing attached
    EXPECT_EQ(owner->getAttachedParticlesCount(), 3u);
    EXPECT_EQ(running(), 3u);
    EXPECT_TRUE(logged("Failed to create effect 'rain'"));

    EXPECT_TRUE(owner->detachParticleEffectByName("sparks"));
    EXPECT_FALSE(owner->detachParticleEffectByName("Smoke"));
    EXPECT_EQ(owner->getAttachedParticlesCount(), 2u);
    EXPECT_EQ(running(), 2u);

    owner->clearAttachedParticlesEffect();
    EXPECT_EQ(running(), 0u);

    {
        const TilePtr tile = std::make_shared<Tile>(Position(100, 100, 7));
        tile->attachParticleEffect("smoke");
        EXPECT_EQ(running(), 1u);
    }
    EXPECT_EQ(running(), 0u) << "a dead owner's particles keep running unseen";
}

TEST_F(AttachedParticlesTest, AClonedItemRunsParticlesOfItsOwn)
{
    const ItemPtr owner = item(world::Ordinary);
    owner->attachParticleEffect("sparks");
    {
        const ItemPtr copy = owner->clone();
        EXPECT_EQ(copy->getAttachedParticlesCount(), 1u);
        EXPECT_EQ(running(), 2u);
    }
    EXPECT_EQ(running(), 1u);
    EXPECT_EQ(owner->getAttachedParticlesCount(), 1u);
}

} // namespace
