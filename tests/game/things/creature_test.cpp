// Creatures: their events and the values the wire can carry, appearing and disappearing on
// tiles, the shield blink, step durations, the step itself, the tile drawn on, and the jump.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "lua/luabinder.h"
#include "util/exception.h"
#include "lua/luainterface.h"
#include "game/worldtestenv.h"

using namespace world;

namespace {

class CreatureTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        registerWorldClasses();
    }

    // Records the named events of a creature, each as its name and arguments, into `log` (the
    // fixture's: events may still come while the map is cleaned after the test body).
    void record(const CreaturePtr& creature, std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const std::string event = name;
            g_lua.pushCppFunction([this, event](LuaInterface* lua) {
                std::string entry = event;
                for (int i = 2; i <= lua->stackSize(); ++i)
                    entry += " " + (lua->isTable(i) ? std::string("{}")
                                    : lua->isNil(i) ? std::string("nil")
                                                    : lua->toString(i));
                log.push_back(entry);
                return 0;
            });
            creature->luaSetField(event);
        }
    }

    static void moveTo(const CreaturePtr& c, const Position& to, bool allowWalk = true)
    {
        if (const TilePtr& from = c->getTile())
            from->removeThing(c);
        if (allowWalk)
            c->allowAppearWalk();
        tileAt(to)->addThing(c, -1);
    }

    std::vector<std::string> log;
};

TEST_F(CreatureTest, ServerValuesRaiseTheirEventsOnce)
{
    const auto c = creature();
    record(c, {"onHealthPercentChange", "onDeath", "onChangeName", "onSkullChange", "onSpeedChange",
               "onBaseSpeedChange", "onIconsChange"});
    c->setHealthPercent(0);
    c->setHealthPercent(0);
    c->setName("Rat");
    c->setName("Rat");
    c->setSkull(3);
    c->setSpeed(200);
    c->setBaseSpeed(180);
    c->setIcons({{1, 2, 300}, {4, 5, 6}});
    const std::vector<std::string> expected = {"onHealthPercentChange 0 101", "onDeath",
                                               "onChangeName Rat ",           "onSkullChange 3",
                                               "onSpeedChange 200 0",         "onBaseSpeedChange 180 0",
                                               "onIconsChange 1 2 300",       "onIconsChange 4 5 6"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(c->isDead());
    EXPECT_EQ(c->getIcons().size(), 2u);
}

// The covered state reaches Lua one poll later, as (new, old), and only when it changes.
TEST_F(CreatureTest, CoveredChangesReachLuaAtTheNextPoll)
{
    const auto c = creature();
    g_lua.pushCppFunction([this](LuaInterface* lua) {
        const auto text = [lua](int index) {
            return lua->isBoolean(index) ? std::string(lua->toBoolean(index) ? "true" : "false") : "?";
        };
        log.push_back("onCovered " + text(2) + " " + text(3));
        return 0;
    });
    c->luaSetField("onCovered");

    c->setCovered(false);
    drain();
    EXPECT_TRUE(log.empty());

    c->setCovered(true);
    c->setCovered(true);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(c->isCovered());
    drain();
    EXPECT_EQ(log, std::vector<std::string>{"onCovered true false"});

    c->setCovered(false);
    drain();
    EXPECT_EQ(log, (std::vector<std::string>{"onCovered true false", "onCovered false true"}));
}

TEST_F(CreatureTest, InformationColourByHealth)
{
    const auto c = creature();
    struct Case
    {
        uint8_t health;
        Color color;
    };
    const Case cases[] = {{100, Color(0, 188, 0)},  {93, Color(0, 188, 0)},   {92, Color(80, 161, 80)},
                          {60, Color(161, 161, 0)}, {30, Color(191, 10, 10)}, {8, Color(145, 15, 15)},
                          {3, Color(133, 12, 12)},  {255, Color(0, 188, 0)}};
    for (const Case& c2 : cases) {
        c->setHealthPercent(c2.health);
        EXPECT_EQ(c->getInformationColor().rgba(), c2.color.rgba()) << int(c2.health);
    }
    EXPECT_FALSE(c->isFullHealth());
}

TEST_F(CreatureTest, DirectionsAndOutfitsFromTheWire)
{
    const auto c = creature();
    c->setDirection(Lmr::SouthEast);
    EXPECT_EQ(c->getDirection(), Lmr::SouthEast);
    EXPECT_EQ(c->getPatternX(), Lmr::East);
    for (const int wire : {8, 9, 200, 255}) {
        c->setDirection(Lmr::Direction(wire));
        EXPECT_EQ(c->getDirection(), Lmr::SouthEast) << wire;
    }

    record(c, {"onOutfitChange"});
    struct Case
    {
        uint8_t category;
        uint16_t type, aux;
        bool accepted;
        uint8_t storedCategory;
    };
    const Case cases[] = {
        {4, 2, 0, true, ThingCategoryCreature},
        {4, 0, Ordinary, true, ThingCategoryItem},
        {ThingCategoryCreature, 999, 0, false, ThingCategoryItem}, // unknown look: kept the last one
        {7, 1, 0, false, ThingCategoryItem},
        {ThingCategoryEffect, 0, 3, true, ThingCategoryEffect},
    };
    size_t events = 0;
    for (const Case& k : cases) {
        Outfit o;
        o.setCategory(k.category);
        o.setId(k.type);
        o.setAuxId(k.aux);
        c->setOutfit(o);
        c->setOutfit(o);
        events += k.accepted ? 1 : 0;
        EXPECT_EQ(c->getOutfit().getCategory(), k.storedCategory) << int(k.category) << " " << k.type;
        EXPECT_EQ(log.size(), events);
    }
    EXPECT_TRUE(logged("Creature::setOutfit - Invalid thing type for creature 1073741825."));
}

// An outfit built from nothing but a look type (as a script's table is read into a new outfit)
// has no category yet: the creature takes it as a creature outfit and can be drawn.
TEST_F(CreatureTest, AnOutfitWithOnlyALookTypeDressesACreature)
{
    EXPECT_EQ(Outfit().getCategory(), ThingInvalidCategory);
    const auto c = creature();
    Outfit o;
    o.setId(2);
    c->setOutfit(o);
    EXPECT_EQ(c->getOutfit().getCategory(), ThingCategoryCreature);
    EXPECT_EQ(c->getOutfit().getId(), 2);
    EXPECT_TRUE(c->canDraw());
}

TEST_F(CreatureTest, KindsByServerType)
{
    struct Case
    {
        uint8_t type;
        bool player, monster, npc;
    };
    for (const Case c : {Case{0, true, false, false}, Case{1, false, true, false}, Case{2, false, false, true},
                         Case{3, false, true, false}, Case{5, false, true, false}}) {
        const CreaturePtr creature = createCreatureOfType(c.type);
        EXPECT_EQ(creature->isPlayer(), c.player);
        EXPECT_EQ(creature->isMonster(), c.monster);
        EXPECT_EQ(creature->isNpc(), c.npc);
        EXPECT_TRUE(creature->isCreature());
    }
    EXPECT_THROW(createCreatureOfType(6), stdext::exception);
}

TEST_F(CreatureTest, TimedSquareUsesThePalette)
{
    const auto c = creature();
    c->addTimedSquare(0);
    EXPECT_TRUE(c->isTimedSquareVisible());
    EXPECT_EQ(c->getTimedSquareColor().rgba(), Color(0, 0, 51).rgba());
    c->addTimedSquare(216);
    EXPECT_FLOAT_EQ(c->getTimedSquareColor().aF(), 0.0f);
    advance(1000);
    EXPECT_FALSE(c->isTimedSquareVisible());
    EXPECT_EQ(Color::from8bit(215).rgba(), Color(255, 255, 255).rgba());
    EXPECT_EQ(Color::from8bit(300).rgba(), Color(0, 0, 0, 0).rgba());
    EXPECT_EQ(Color::from8bit(215, 0.5f).r(), 127);
}

TEST_F(CreatureTest, AStepBetweenTilesWalksWithoutDisappearing)
{
    const auto c = creature(1, 100);
    record(c, {"onAppear", "onDisappear", "onWalk"});
    tileAt(Position(100, 100, 7))->addThing(c, -1);
    EXPECT_EQ(log, std::vector<std::string>{"onAppear"});
    EXPECT_FALSE(c->isRemoved());

    log.clear();
    moveTo(c, Position(101, 100, 7));
    drain();
    EXPECT_EQ(log, std::vector<std::string>{"onWalk {} {}"});
    EXPECT_TRUE(c->isWalking());

    // Three tiles in one update: gone and back, no walk.
    log.clear();
    moveTo(c, Position(104, 100, 7));
    EXPECT_EQ(log, (std::vector<std::string>{"onDisappear", "onAppear"}));
    EXPECT_FALSE(c->isWalking());

    // Taken off the map for good: gone at the next poll.
    log.clear();
    g_game.attack(c);
    c->getTile()->removeThing(c);
    EXPECT_TRUE(log.empty());
    drain();
    EXPECT_EQ(log, std::vector<std::string>{"onDisappear"});
    EXPECT_TRUE(c->isRemoved());
    EXPECT_FALSE(c->getPosition().isDefined());
    EXPECT_FALSE(g_game.getAttackingCreature());
}

// A creature's position is nil before it is first placed and once it has left the map, and
// "onPositionChange" hands those nils on, as the events list says.
TEST_F(CreatureTest, PositionChangesFromAndToNoPosition)
{
    const auto c = creature(1, 100);
    record(c, {"onPositionChange"});
    tileAt(Position(100, 100, 7))->addThing(c, -1);
    EXPECT_EQ(log, std::vector<std::string>{"onPositionChange {} nil"}) << "placed the first time";
    log.clear();
    c->getTile()->removeThing(c);
    drain();
    EXPECT_EQ(log, std::vector<std::string>{"onPositionChange nil {}"}) << "gone from the map";

    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/docs/lua-events.md", std::ios::binary);
    std::string row;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("| \"onPositionChange\" |", 0) == 0)
            row = line;
    EXPECT_NE(row.find("oldPos is nil the first time the creature is placed"), std::string::npos) << row;
    EXPECT_NE(row.find("newPos is nil when a creature other than the local player leaves the map"), std::string::npos)
        << row;
}

TEST_F(CreatureTest, ShieldBlinkDoesNotKeepAVanishedCreature)
{
    std::weak_ptr<Creature> weak;
    {
        const auto c = creature();
        c->setShield(2);
        c->setShieldTexture("/nothing", true);
        advance(500);
        EXPECT_FALSE(c->isShowingShieldTexture());
        advance(500);
        EXPECT_TRUE(c->isShowingShieldTexture());
        weak = c;
    }
    g_lua.collectGarbage(); // the events handed it to Lua
    EXPECT_TRUE(weak.expired());
    advance(500);
    advance(500);
}

struct DurationCase
{
    const char* name;
    uint16_t version;
    uint16_t beat;
    uint16_t speed;
    uint16_t groundSpeed; // 0: no tile at all, 100: a tile without ground
    bool forceFormula;
    uint16_t straight;
    uint16_t diagonal;
    uint16_t delay;
};

TEST_F(CreatureTest, StepDurations)
{
    const DurationCase cases[] = {
        {"v1100 beat 50", 1100, 50, 100, 150, true, 1500, 4500, 16},
        {"speed 220 rounds up", 1100, 50, 220, 150, true, 700, 2100, 16},
        {"v800 unforced", 800, 50, 220, 150, false, 681, 1362, 16},
        {"beat 0: no rounding", 1100, 0, 220, 150, true, 681, 2043, 16},
        {"no tile", 1100, 50, 100, 0, true, 1500, 4500, 16},
        {"tile without ground", 1100, 50, 100, 100, true, 1000, 3000, 16},
        {"ground of speed 0", 1100, 50, 100, SlowGround, true, 1500, 4500, 16},
        {"speed 1: clamped", 1100, 1, 1, 150, true, 65535, 65535, 16},
        {"fast: short updates", 1100, 1, 65535, 150, true, 2, 6, 0},
    };
    for (const DurationCase& k : cases) {
        SCOPED_TRACE(k.name);
        g_game.setClientVersion(k.version);
        g_game.setServerBeat(k.beat);
        g_gameConfig.reset();
        g_gameConfig.setLastSupportedVersion(1500);
        if (!k.forceFormula)
            g_gameConfig.setForceNewWalkingFormula(false);
        g_map.clean();
        const Position from(100, 100, 7), to(101, 100, 7);
        if (k.groundSpeed) {
            const uint16_t kind = k.groundSpeed == 150 ? Ground : k.groundSpeed == 100 ? Ordinary : SlowGround;
            tileAt(to)->addThing(item(kind), -1);
            tileAt(Position(101, 101, 7))->addThing(item(kind), -1);
        }
        const auto c = creature(1, k.speed);
        c->walk(from, to);
        EXPECT_EQ(c->getStepDuration(true), k.straight);
        EXPECT_EQ(c->getStepDuration(false), k.straight);
        EXPECT_EQ(c->getWalkUpdateDelay(), k.delay);
        const auto d = creature(2, k.speed);
        d->walk(from, Position(101, 101, 7));
        EXPECT_EQ(d->getStepDuration(false), k.diagonal);
        EXPECT_EQ(d->getStepDuration(true), k.straight);
        c->stopWalk();
        d->stopWalk();
    }
}

// A new speed during a step applies from that moment: the step updates at once and its next
// update comes a whole update delay later, not at the old cycle's next turn. Speed 100 to 200
// on ground 150 keeps the delay at 16 ms; the step's pixels change at 117.2 ms.
TEST_F(CreatureTest, ANewSpeedDuringAStepRestartsTheUpdateDelay)
{
    g_game.setClientVersion(1100);
    g_game.setServerBeat(50);
    const Position from(100, 100, 7), to(101, 100, 7);
    tileAt(to)->addThing(item(Ground), -1);
    const auto c = creature(1, 100);
    c->walk(from, to);
    ASSERT_EQ(c->getWalkUpdateDelay(), 16);
    for (int t = 0; t < 115; ++t)
        advance(1);
    c->setSpeed(200);
    ASSERT_EQ(c->getStepDuration(true), 750);
    ASSERT_EQ(c->getWalkUpdateDelay(), 16);
    EXPECT_EQ(c->getWalkedPixels(), 4); // updated at once: 115 ms of 750
    struct Step
    {
        int at; // ms since the step began
        int pixels;
    };
    // The old cycle's turns at 128 and 144 move nothing; the restarted one's at 131 and 147 do.
    for (const Step s : {Step{128, 4}, Step{130, 4}, Step{131, 5}, Step{146, 5}, Step{147, 6}}) {
        while (c->getWalkTicksElapsed() < s.at)
            advance(1);
        EXPECT_EQ(c->getWalkedPixels(), s.pixels) << s.at;
    }
    c->stopWalk();
}

// A new outfit reaches the tile's cached flags: a creature that takes a lamp's look lights its
// tile and darkens it again with its creature look.
TEST_F(CreatureTest, ANewOutfitRefreshesItsTilesFlags)
{
    const Position pos(100, 100, 7);
    const auto c = creature();
    const TilePtr tile = tileAt(pos);
    tile->addThing(c, -1);
    ASSERT_FALSE(tile->hasLight());
    Outfit lamp;
    lamp.setCategory(ThingCategoryItem);
    lamp.setAuxId(Lamp);
    c->setOutfit(lamp, false);
    ASSERT_TRUE(c->hasLight());
    EXPECT_TRUE(tile->hasLight());
    Outfit plain;
    plain.setCategory(ThingCategoryCreature);
    plain.setId(1);
    c->setOutfit(plain, false);
    EXPECT_FALSE(tile->hasLight());
}

TEST_F(CreatureTest, TheFollowedLocalPlayerWaitsForTheServer)
{
    struct Local : Player
    {
        bool isLocalPlayer() override { return true; }
    };
    g_lua.registerBoundClass<Local, Player>();
    g_game.setClientVersion(1100);
    struct Case
    {
        uint16_t speed;
        uint16_t duration;
    };
    for (const Case k : {Case{100, 1510}, Case{1, 65535}}) {
        auto player = std::make_shared<Local>();
        player->setSpeed(k.speed);
        player->setCameraFollowing(true);
        player->walk(Position(100, 100, 7), Position(101, 100, 7));
        EXPECT_EQ(player->getStepDuration(), k.duration) << k.speed;
        player->stopWalk();
    }
}

TEST_F(CreatureTest, SpeedFormulaAndItsGuards)
{
    g_game.setClientVersion(1100);
    g_game.enableFeature(Lmr::FeatureSpeedFormula);
    tileAt(Position(101, 100, 7))->addThing(item(Ground), -1);

    // Before the first speed under the formula the plain speed is used.
    g_game.setSpeedFormula(857.36, 261.29, -4795.01);
    const auto c = creature(1);
    g_game.setSpeedFormula(0, 0, 0);
    c->setSpeed(220);
    g_game.setSpeedFormula(857.36, 261.29, -4795.01);
    c->walk(Position(100, 100, 7), Position(101, 100, 7));
    EXPECT_EQ(c->getCalculatedSpeed(), 0);
    EXPECT_EQ(c->getStepDuration(true), 700);
    c->stopWalk();

    // The formula's result stays within 1..65535.
    struct Case
    {
        double a, b, c;
        uint16_t speed;
        uint16_t calculated;
    };
    const Case cases[] = {
        {857.36, 261.29, -4795.01, 220, 500},
        {1.0, -500.0, 1.0, 200, 1}, // ln of a negative: 1
        {-1e9, 1.0, 1.0, 200, 1},
        {1e9, 1.0, 1.0, 200, 65535},
    };
    for (const Case& k : cases) {
        g_game.setSpeedFormula(k.a, k.b, k.c);
        const auto d = creature(2);
        d->setSpeed(k.speed);
        EXPECT_EQ(d->getCalculatedSpeed(), k.calculated) << k.a;
    }
}

TEST_F(CreatureTest, DiagonalFactorThatIsNoNumberGivesZero)
{
    g_game.setClientVersion(1100);
    for (const double factor : {-2.0, std::numeric_limits<double>::quiet_NaN(), 1e9}) {
        g_gameConfig.setDiagonalWalkSpeeds(factor, factor);
        const auto c = creature(1, 100);
        c->walk(Position(100, 100, 7), Position(101, 101, 7));
        EXPECT_EQ(c->getStepDuration(false), factor > 1 ? 65535 : 0) << factor;
        c->stopWalk();
    }
}

TEST_F(CreatureTest, AStepSlidesPixelByPixelAndEnds)
{
    g_game.setClientVersion(1100);
    tileAt(Position(100, 100, 7))->addThing(item(Ground), -1);
    tileAt(Position(101, 100, 7))->addThing(item(Ground), -1);
    const auto c = creature(1, 100);
    tileAt(Position(100, 100, 7))->addThing(c, -1);
    moveTo(c, Position(101, 100, 7));
    ASSERT_TRUE(c->isWalking());
    EXPECT_EQ(c->getDirection(), Lmr::East);
    EXPECT_EQ(c->getWalkOffset(), Point(-32, 0));

    advance(750);
    EXPECT_EQ(c->getWalkedPixels(), 16);
    EXPECT_EQ(c->getWalkOffset(), Point(-16, 0));
    EXPECT_NEAR(c->getStepProgress(), 0.5f, 0.001f);
    advance(760);
    EXPECT_FALSE(c->isWalking());
    EXPECT_EQ(c->getWalkOffset(), Point(0, 0));
    EXPECT_FALSE(tileAt(Position(101, 100, 7))->hasWalkingCreatures());
    EXPECT_FALSE(tileAt(Position(100, 100, 7))->hasWalkingCreatures());

    // Speed 0: the step is over at its first update.
    const auto still = creature(2);
    still->walk(Position(100, 100, 7), Position(100, 101, 7));
    EXPECT_FALSE(still->isWalking());
    EXPECT_EQ(still->getStepDuration(), 0);

    // A step that only changes the floor faces east.
    const auto diver = creature(3, 100);
    diver->setDirection(Lmr::North);
    diver->walk(Position(100, 100, 7), Position(100, 100, 8));
    EXPECT_EQ(diver->getDirection(), Lmr::East);
    EXPECT_TRUE(diver->isWalking());
    diver->stopWalk();
}

TEST_F(CreatureTest, WalkAnimationPhasesByTheAnimationFeature)
{
    // Look type 1 has 3 phases; a 1500 ms step. Without enhanced animations one phase is left
    // out and each lasts 205 ms; with them all three cycle at 80 ms.
    struct Case
    {
        bool enhanced;
        std::set<int> phases;
        int64_t firstChange;
    };
    g_game.setClientVersion(1100);
    for (const Case& k : {Case{false, {1, 2}, 205}, Case{true, {1, 2, 3}, 80}}) {
        g_game.setFeature(Lmr::FeatureThingAnimationData, k.enhanced);
        const auto c = creature(1, 100);
        c->walk(Position(100, 100, 7), Position(101, 100, 7));
        std::set<int> seen;
        int64_t firstChange = -1;
        const int start = c->getWalkAnimationPhase();
        for (int64_t t = 1; t <= 1400; ++t) {
            advance(1);
            if (firstChange < 0 && c->getWalkAnimationPhase() != start)
                firstChange = t;
            if (firstChange >= 0)
                seen.insert(c->getWalkAnimationPhase());
        }
        EXPECT_EQ(seen, k.phases) << k.enhanced;
        // Updates come every 16 ms: the first change falls within one update of the interval.
        EXPECT_GE(firstChange, k.firstChange) << k.enhanced;
        EXPECT_LT(firstChange, k.firstChange + 17) << k.enhanced;
        c->stopWalk();
    }
    g_game.setFeature(Lmr::FeatureThingAnimationData, false);
}

TEST_F(CreatureTest, TheTileDrawnOnDuringASouthEastStep)
{
    g_game.setClientVersion(1100);
    const Position from(100, 100, 7), to(101, 101, 7);
    tileAt(from)->addThing(item(Ground), -1);
    tileAt(to)->addThing(item(Ground), -1);
    const auto c = creature(1, 100);
    tileAt(from)->addThing(c, -1);
    moveTo(c, to);
    // The first half: on the tile north-west of the new position.
    EXPECT_EQ(c->getWalkingTile(), tileAt(from));
    EXPECT_EQ(tileAt(from)->getWalkingCreatures(), std::vector<CreaturePtr>{c});
    advance(800);
    EXPECT_EQ(c->getWalkingTile(), tileAt(to));
    EXPECT_TRUE(tileAt(from)->getWalkingCreatures().empty());
    advance(800);
    EXPECT_FALSE(c->getWalkingTile());
}

TEST_F(CreatureTest, JumpRisesAndFalls)
{
    const auto c = creature();
    c->jump(30, 600);
    EXPECT_FLOAT_EQ(c->getJumpOffset(), 0.0f);
    advance(300);
    EXPECT_NEAR(c->getJumpOffset(), 30.0f, 0.01f);
    advance(150);
    EXPECT_NEAR(c->getJumpOffset(), 22.5f, 0.01f);
    // A second jump while one runs is ignored.
    c->jump(100, 100);
    advance(150);
    EXPECT_FLOAT_EQ(c->getJumpOffset(), 0.0f);
    advance(100);
    EXPECT_FLOAT_EQ(c->getJumpOffset(), 0.0f);

    for (const auto& [height, duration] : {std::pair{0, 600}, {30, 0}, {30, -5}}) {
        c->jump(height, duration);
        advance(10);
        EXPECT_FLOAT_EQ(c->getJumpOffset(), 0.0f) << height << " " << duration;
    }
}

TEST_F(CreatureTest, WalkAnimationSwitchCounts)
{
    const auto c = creature();
    EXPECT_EQ(c->setDisableWalkAnimation(true), 1);
    EXPECT_EQ(c->setDisableWalkAnimation(true), 2);
    EXPECT_EQ(c->setDisableWalkAnimation(false), 1);
    EXPECT_EQ(c->setDisableWalkAnimation(false), 0);
    EXPECT_EQ(c->setDisableWalkAnimation(false), 0);
    EXPECT_FALSE(c->isDisabledWalkAnimation());
}

} // namespace
