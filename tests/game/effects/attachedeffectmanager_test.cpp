// The attached-effect registry: duplicates, image paths completed with ".png", lookups that
// check the thing and hand out copies.

#include <gtest/gtest.h>

#include "game/effects/attachedeffect.h"
#include "game/effects/attachedeffectmanager.h"
#include "game/worldtestenv.h"
#include "support/png_writer.h"

namespace {

// Definitions go into the global g_attachedEffects by thing or by image, and getById then hands
// them back as copies or refuses them with a logged message. The registry is shared by the tests,
// so the fixture empties it after each one. Without that, id 3, which two tests register, would be
// refused as a duplicate the second time.
class AttachedEffectRegistryTest : public world::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        registerWorldClasses();
        g_lua.registerBoundClass<AttachedEffect, LuaObject>();
    }
    void TearDown() override
    {
        g_attachedEffects.clear();
        WorldTest::TearDown();
    }
};

TEST_F(AttachedEffectRegistryTest, ADuplicateIdIsLoggedAndTheFirstKept)
{
    const AttachedEffectPtr first = g_attachedEffects.registerByThing(5, "spark", 1, ThingCategoryEffect);
    ASSERT_TRUE(first);
    EXPECT_FALSE(g_attachedEffects.registerByThing(5, "other", 2, ThingCategoryEffect));
    EXPECT_TRUE(logged("AttachedEffectManager::registerByThing(5, other): has already been registered."));
    // No image is put at this path, yet the message is about the id: both ways of registering
    // share one set of ids.
    EXPECT_FALSE(g_attachedEffects.registerByImage(5, "image", "/missing", true));
    EXPECT_TRUE(logged("AttachedEffectManager::registerByImage(5, image): has already been registered."));
    const AttachedEffectPtr copy = g_attachedEffects.getById(5);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getName(), "spark");
    EXPECT_EQ(copy->getThingId(), 1);
}

TEST_F(AttachedEffectRegistryTest, AnImagePathIsCompletedWithPngAndKeptAsGiven)
{
    fixtures::PngSpec spec;
    spec.width = 2;
    spec.height = 2;
    // 2 x 2 pixels with four samples each make 16.
    spec.samples.assign(16, 255);
    put("glow.png", fixtures::writePng(spec));

    const AttachedEffectPtr e = g_attachedEffects.registerByImage(3, "glow", "/glow", false);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getTexturePath(), "/glow");
    EXPECT_FALSE(g_attachedEffects.registerByImage(4, "none", "/nothing", false));
    EXPECT_TRUE(logged("AttachedEffectManager::registerByImage(4, none): Texture(/nothing) not found."));
    const AttachedEffectPtr copy = g_attachedEffects.getById(3);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getTexturePath(), "/glow");
    EXPECT_EQ(copy->getThingId(), 0);
}

TEST_F(AttachedEffectRegistryTest, LookupsCheckTheThingAndHandOutCopies)
{
    // Registering does not check the thing, so these bad definitions are accepted and refused only
    // at lookup.
    ASSERT_TRUE(g_attachedEffects.registerByThing(1, "bad category", 1, ThingCategory(7)));
    ASSERT_TRUE(g_attachedEffects.registerByThing(2, "past the effects", 41, ThingCategoryEffect));
    // Same category as id 1, so only the thing id of 0 explains why this lookup succeeds.
    ASSERT_TRUE(g_attachedEffects.registerByThing(3, "nothing", 0, ThingCategory(7)));
    // Effect 40 is found where 41 is not, which pins the upper bound.
    const AttachedEffectPtr def = g_attachedEffects.registerByThing(4, "spark", 40, ThingCategoryEffect);
    ASSERT_TRUE(def);

    EXPECT_FALSE(g_attachedEffects.getById(1));
    EXPECT_TRUE(logged("AttachedEffectManager::getById(1): invalid thing with id 1."));
    EXPECT_FALSE(g_attachedEffects.getById(2));
    EXPECT_TRUE(logged("AttachedEffectManager::getById(2): invalid thing with id 41."));
    EXPECT_FALSE(g_attachedEffects.getById(8));
    EXPECT_TRUE(logged("AttachedEffectManager::getById(8): not found."));

    // Thing id 0 passes and shows nothing.
    const AttachedEffectPtr empty = g_attachedEffects.getById(3);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getThingType(), nullptr);

    // The returned pointer is the stored definition itself, so copies taken from now on start with
    // this speed.
    def->setSpeed(2.0f);
    const AttachedEffectPtr a = g_attachedEffects.getById(4), b = g_attachedEffects.getById(4);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(a, def);
    EXPECT_FLOAT_EQ(a->getSpeed(), 2.0f);
    a->setSpeed(0.5f);
    EXPECT_FLOAT_EQ(def->getSpeed(), 2.0f);

    g_attachedEffects.remove(4);
    EXPECT_FALSE(g_attachedEffects.getById(4));
    // A copy outlives its definition, and the 0.5 set on its sibling has not reached it.
    EXPECT_FLOAT_EQ(b->getSpeed(), 2.0f);
}

} // namespace
