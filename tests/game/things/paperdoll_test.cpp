// Paperdolls: their values (saturating speed and opacity, addons, directions, reset, clones
// with fields of their own), the registry's answers and log lines, a thing-type reload, and the
// creature's list (priority order, events, detaching, turning).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/effects/attachedeffect.h"
#include "game/things/paperdoll.h"
#include "game/worldtestenv.h"

namespace {

// Checks paperdolls on their own, through the global registry and in a creature's list. Tests
// either build them with made(), outside the registry and without a thing id, or register them and
// look them up by id, which also resolves their thing type. Lua handlers installed by recordEvent
// append to the events list, which shows what was raised and in which order. Attach events are
// posted and arrive only with drain(), while detach events arrive during the call itself.
class PaperdollTest : public world::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        registerWorldClasses();
        // Paperdolls carry Lua fields and are handed to Lua handlers, so their class has to be
        // bound on top of the world's classes.
        g_lua.registerBoundClass<Paperdoll, LuaObject>();
    }
    void TearDown() override
    {
        // The registry is global and refuses an id it already holds, so an id left here would make
        // the next test's registration fail.
        g_paperdolls.clear();
        events.clear();
        WorldTest::TearDown();
    }

    // Records "name:<paperdoll id>" for the paperdoll's event; the creature must come along.
    void recordEvent(const PaperdollPtr& paperdoll, const std::string& name)
    {
        // The handler captures the id and not the paperdoll: it is stored in a field of that
        // paperdoll, and a shared pointer inside it would keep the paperdoll alive through itself.
        const uint16_t id = paperdoll->getId();
        g_lua.pushCppFunction([this, name, id](LuaInterface* lua) {
            events.push_back(name + ":" + std::to_string(id) +
                             (lua->stackSize() >= 2 && !lua->isNil(2) ? "" : " alone"));
            return 0;
        });
        // Stores the function just pushed as the field that the event is looked up by.
        paperdoll->luaSetField(name);
    }

    static PaperdollPtr made(uint16_t id, uint8_t priority)
    {
        auto p = std::make_shared<Paperdoll>();
        p->setId(id);
        p->setPriority(priority);
        return p;
    }

    static std::vector<uint16_t> ids(const CreaturePtr& c)
    {
        // Keeps the list's own order, so comparing the result checks the order as well as the
        // content.
        std::vector<uint16_t> out;
        for (const PaperdollPtr& p : c->getPaperdolls())
            out.push_back(p->getId());
        return out;
    }

    std::vector<std::string> events;
};

TEST_F(PaperdollTest, SpeedAndOpacitySaturateAsAttachedEffectsDo)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float factor;
        float speed;     // getSpeed after setSpeed
        uint8_t opacity; // getOpacity after setOpacity
    };
    // Speed is held between 0 and 2.55, opacity between 0 and 100 percent, so 3.0 gives 2.55 and
    // 100. NaN counts as 0. Converting NaN or 1e30 to an integer is undefined in C++, so the
    // bounds have to apply before any conversion.
    const Case cases[] = {{1.5f, 1.5f, 100}, {3.0f, 2.55f, 100}, {0.5f, 0.5f, 50},
                          {-1.0f, 0.0f, 0},  {nan, 0.0f, 0},     {1e30f, 2.55f, 100}};
    for (const Case& c : cases) {
        Paperdoll p;
        AttachedEffect e;
        p.setSpeed(c.factor);
        p.setOpacity(c.factor);
        e.setSpeed(c.factor);
        e.setOpacity(c.factor);
        EXPECT_FLOAT_EQ(p.getSpeed(), c.speed) << c.factor;
        EXPECT_EQ(p.getOpacity(), c.opacity) << c.factor;
        // Compares the two classes with each other, so a change to the bounds of one alone is
        // noticed.
        EXPECT_FLOAT_EQ(e.getSpeed(), p.getSpeed()) << c.factor;
        EXPECT_EQ(e.getOpacity(), p.getOpacity()) << c.factor;
    }
}

TEST_F(PaperdollTest, AddonsAndReset)
{
    Paperdoll p;
    // Addons are bits, and hasAddon wants all of the bits asked for: with only 1 set, 3 is
    // refused. Adding 2 makes 3, and removing 1 then leaves 2.
    p.setAddon(1);
    EXPECT_FALSE(p.hasAddon(3));
    EXPECT_TRUE(p.hasAddon(1));
    p.setAddon(2);
    EXPECT_TRUE(p.hasAddon(3));
    p.removeAddon(1);
    EXPECT_EQ(p.getAddons(), 2u);

    // The values set here differ from the ones expected after the reset, so a field the reset
    // passes over shows up.
    p.setPriority(4);
    p.setColor(7);
    p.setOnlyAddon(true);
    p.setCanDrawOnUI(false);
    p.setSizeFactor(2.0f);
    p.setOffset(5, 6);
    p.setOnTop(false);
    p.reset();
    EXPECT_EQ(p.getAddons(), 0u);
    EXPECT_FALSE(p.isOnlyAddon());
    EXPECT_TRUE(p.canDrawOnUI());
    EXPECT_FLOAT_EQ(p.getSizeFactor(), 1.0f);
    const Paperdoll::DirEntry& e = p.getDirEntry(false, Lmr::South);
    EXPECT_TRUE(e.onTop);
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.y, 0);
    // Priority and colours stay.
    EXPECT_EQ(p.getPriority(), 4);
    EXPECT_EQ(p.getFeetColor(), 7);
}

TEST_F(PaperdollTest, DiagonalsCollapseAndInvalidDirectionsAreRefused)
{
    Paperdoll p;
    // Only four entries exist for each of the mounted and unmounted states. North-east and
    // south-east share east's, south-west and north-west share west's.
    p.setDirOffset(Lmr::NorthEast, 3, 4, false); // east's entry
    EXPECT_EQ(p.getDirEntry(false, Lmr::East).x, 3);
    EXPECT_FALSE(p.getDirEntry(false, Lmr::East).onTop);
    p.setMountOnTopByDir(Lmr::SouthWest, false); // west's mounted entry
    EXPECT_FALSE(p.getDirEntry(true, Lmr::West).onTop);
    // The unmounted entry keeps its value, as the two states are stored apart.
    EXPECT_TRUE(p.getDirEntry(false, Lmr::West).onTop);

    // The count below covers the whole log history, so earlier lines have to go first.
    g_logger.clearHistory();
    // 8 is the first value past the eight directions. Each refused call logs one line and writes
    // nothing; used as an index it would reach beyond the four entries.
    p.setDirOffset(Lmr::Direction(8), 9, 9, false);
    p.setOnTopByDir(Lmr::Direction(200), false);
    EXPECT_EQ(loggedCount("is not a direction"), 2);
    for (int d = 0; d < 4; ++d)
        EXPECT_NE(p.getDirEntry(false, Lmr::Direction(d)).x, 9);

    p.setDirection(Lmr::SouthEast);
    EXPECT_EQ(p.getDirection(), Lmr::East);
    p.setDirection(Lmr::Direction(200)); // ignored
    EXPECT_EQ(p.getDirection(), Lmr::East);
}

TEST_F(PaperdollTest, RegistryAnswersAndLogs)
{
    const PaperdollPtr first = g_paperdolls.registerPaperdoll(5, 1);
    ASSERT_TRUE(first);
    // A second registration of an id answers null and leaves the first one in place, as the lookup
    // below shows.
    EXPECT_FALSE(g_paperdolls.registerPaperdoll(5, 2));
    EXPECT_TRUE(logged("PaperdollManager::register(5, 2): has already been registered."));
    EXPECT_EQ(g_paperdolls.getById(5), first); // the registered one itself
    EXPECT_EQ(first->getThingId(), 1);
    ASSERT_NE(first->getThingType(), nullptr);
    EXPECT_EQ(first->getThingType(), g_things.getThingType(1, ThingCategoryCreature).get());

    EXPECT_FALSE(g_paperdolls.getById(9));
    EXPECT_TRUE(logged("PaperdollManager::getById(9): not found."));

    // The fixture has creature types 1 and 2.
    ASSERT_TRUE(g_paperdolls.registerPaperdoll(6, 3));
    EXPECT_FALSE(g_paperdolls.getById(6));
    EXPECT_TRUE(logged("PaperdollManager::getById(6): invalid thing with id 3."));

    // Thing id 0 is allowed and means no thing type: the lookup succeeds, so callers have to
    // expect a null type from a valid paperdoll.
    ASSERT_TRUE(g_paperdolls.registerPaperdoll(7, 0));
    const PaperdollPtr none = g_paperdolls.getById(7);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->getThingType(), nullptr);

    // Removal drops only the registry's reference; the test's shared pointer keeps the object.
    g_paperdolls.remove(5);
    EXPECT_FALSE(g_paperdolls.getById(5));
    EXPECT_EQ(first->getId(), 5); // lives on while held
}

TEST_F(PaperdollTest, AReloadOfThingTypesLeavesNoPaperdollOnAFreedType)
{
    ASSERT_TRUE(g_paperdolls.registerPaperdoll(1, 2));
    const PaperdollPtr p = g_paperdolls.getById(1);
    ThingType* old = p->getThingType();
    ASSERT_NE(old, nullptr);
    // Loads the thing types anew while the paperdoll still points at one of the former set.
    loadWorld();
    // Still the old type, alive (the sanitizer would see a freed one) until looked up again.
    EXPECT_EQ(p->getThingType()->getCategory(), ThingCategoryCreature);
    EXPECT_EQ(p->getThingType()->getAnimationPhases(), 1);
    EXPECT_EQ(g_paperdolls.getById(1)->getThingType(), g_things.getThingType(2, ThingCategoryCreature).get());
}

TEST_F(PaperdollTest, AcloneHasItsOwnCopyOfTheLuaFields)
{
    const PaperdollPtr p = made(3, 2);
    p->setAddons(5);
    p->setDirOffset(Lmr::West, 1, 2, false);
    p->setLuaField("tag", std::string("original"));
    const PaperdollPtr copy = p->clone();
    EXPECT_EQ(copy->getId(), 3);
    EXPECT_EQ(copy->getPriority(), 2);
    EXPECT_EQ(copy->getAddons(), 5u);
    EXPECT_EQ(copy->getDirEntry(false, Lmr::West).y, 2);
    EXPECT_EQ(copy->getLuaField<std::string>("tag"), "original");
    // Written on the copy first and on the original below: if both shared one Lua table, each
    // change would show on the other side.
    copy->setLuaField("tag", std::string("copy"));
    EXPECT_EQ(p->getLuaField<std::string>("tag"), "original");
    p->setLuaField("other", 1);
    EXPECT_FALSE(copy->hasLuaField("other"));
}

TEST_F(PaperdollTest, CreatureKeepsPriorityOrderAndPostsOnAttach)
{
    const CreaturePtr c = std::make_shared<Creature>();
    c->setDirection(Lmr::NorthWest);
    const PaperdollPtr a = made(1, 2), b = made(2, 1), d = made(3, 2), e = made(4, 1);
    // The handlers go in before anything is attached, so that each of the four attachments finds
    // its own.
    for (const PaperdollPtr& p : {a, b, d, e})
        recordEvent(p, "onAttach");
    for (const PaperdollPtr& p : {a, b, d, e})
        c->attachPaperdoll(p);
    // Ascending priority, with equal ones in the order they were attached. Step by step the list
    // is 1, then 2 1, then 2 1 3, then 2 4 1 3.
    EXPECT_EQ(ids(c), (std::vector<uint16_t>{2, 4, 1, 3}));
    // The creature's direction, collapsed as its x pattern.
    EXPECT_EQ(a->getDirection(), Lmr::West);
    EXPECT_TRUE(events.empty());
    drain();
    // The events come in the order of the attach calls, not in that of the sorted list.
    EXPECT_EQ(events, (std::vector<std::string>{"onAttach:1", "onAttach:2", "onAttach:3", "onAttach:4"}));

    EXPECT_TRUE(c->hasPaperdoll(3));
    EXPECT_EQ(c->getPaperdollById(4), e);
    EXPECT_FALSE(c->hasPaperdoll(9));
    EXPECT_EQ(c->getPaperdollById(9), nullptr);
}

TEST_F(PaperdollTest, DetachingRaisesOnDetachOnTheRemovedOnly)
{
    const CreaturePtr c = std::make_shared<Creature>();
    const PaperdollPtr a = made(1, 1), b = made(2, 2), d = made(3, 2), e = made(4, 3);
    for (const PaperdollPtr& p : {a, b, d, e}) {
        recordEvent(p, "onDetach");
        c->attachPaperdoll(p);
    }
    // Runs the events posted by attaching. These paperdolls have only an onDetach handler, so the
    // list stays empty.
    drain();

    EXPECT_FALSE(c->detachPaperdollById(9));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(c->detachPaperdollById(1));
    // No drain is needed: onDetach has already run when the call returns.
    EXPECT_EQ(events, (std::vector<std::string>{"onDetach:1"}));
    EXPECT_FALSE(c->detachPaperdollByPriority(7));
    // Takes out all paperdolls of that priority, here 2 and 3, and raises their events in list
    // order. A priority that none has answers false.
    EXPECT_TRUE(c->detachPaperdollByPriority(2));
    EXPECT_EQ(ids(c), (std::vector<uint16_t>{4}));
    EXPECT_EQ(events, (std::vector<std::string>{"onDetach:1", "onDetach:2", "onDetach:3"}));
    c->clearPaperdolls();
    EXPECT_TRUE(c->getPaperdolls().empty());
    EXPECT_EQ(events.back(), "onDetach:4");
}

TEST_F(PaperdollTest, TurningTurnsThePaperdollsThatHaveAThingType)
{
    ASSERT_TRUE(g_paperdolls.registerPaperdoll(1, 1));
    ASSERT_TRUE(g_paperdolls.registerPaperdoll(2, 0));
    const PaperdollPtr typed = g_paperdolls.getById(1), untyped = g_paperdolls.getById(2);
    const CreaturePtr c = std::make_shared<Creature>();
    c->attachPaperdoll(typed);
    c->attachPaperdoll(untyped);
    // Attaching hands over the creature's direction, which is still south for a new creature.
    EXPECT_EQ(typed->getDirection(), Lmr::South);
    c->setDirection(Lmr::NorthEast);
    EXPECT_EQ(typed->getDirection(), Lmr::East);
    // Without a thing type the paperdoll is passed over when the creature turns, so it keeps
    // south.
    EXPECT_EQ(untyped->getDirection(), Lmr::South);
    // An invalid direction must not reach the paperdolls; the typed one stays at east.
    c->setDirection(Lmr::Direction(200));
    EXPECT_EQ(typed->getDirection(), Lmr::East);
    // Runs the attach events still waiting, while the creature and its paperdolls are alive.
    drain();
}

} // namespace
