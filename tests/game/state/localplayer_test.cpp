// The local player: the walk check, predicted steps and their correction, the server's steps
// and refusals, a prediction blocked by another creature, auto-walk over the asynchronous path
// search with its retries, sight, and the statistics with their Lua events and getters. The
// player stands on tiles of the real map; the clock is set by the test, g_dispatcher is polled
// by it and the path search runs on the real worker pool.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/runtime/workerpool.h"
#include "game/state/container.h"
#include "game/state/localplayer.h"
#include "game/view/minimap.h"
#include "game/worldtestenv.h"
#include "support/luachunks.h"

namespace localplayertest {

using world::WorldTest;

// Item ids of this file's own thing types.
enum : uint16_t
{
    Ground = 100,         // ground speed 150
    Blocking = 101,       // not walkable
    Coins = 102,          // stackable
    Plain = 103,          // ordinary
    ExpiringHelmet = 104, // worn on slot 1, expires
    ClockRing = 105,      // worn on slot 9, expires by the clock
    PlainHelmet = 106,    // worn on slot 1, never expires
};

// Records every event its handlers are given as "name arg arg ...": tables as {k=v,...} with
// sorted keys, objects as obj. Object events drop the object itself.
constexpr const char* kRecorder = R"(
lpEvents = {}
local function show(v)
  local t = type(v)
  if t == 'table' then
    local keys = {}
    for k in pairs(v) do keys[#keys + 1] = k end
    table.sort(keys)
    local parts = {}
    for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. show(v[k]) end
    return '{' .. table.concat(parts, ',') .. '}'
  elseif t == 'userdata' then
    return 'obj'
  end
  return tostring(v)
end
local function recorder(name, first)
  return function(...)
    local parts = {name}
    for i = first, select('#', ...) do parts[#parts + 1] = show((select(i, ...))) end
    lpEvents[#lpEvents + 1] = table.concat(parts, ' ')
  end
end
function lpRecord(name) return recorder(name, 2) end
function lpRecordGlobal(name) return recorder(name, 1) end
g_game = g_game or {}
)";

using Events = std::vector<std::string>;

class LocalPlayerTest : public WorldTest
{
protected:
    static constexpr Position kStart{1000, 1000, 7};

    void SetUp() override
    {
        WorldTest::SetUp();
        registerWorldClasses();
        g_lua.registerBoundClass<LocalPlayer, Player>();
        g_lua.registerBoundClass<Container, LuaObject>();
        loadPlayerThings();
        g_minimap.init();
        g_map.init();
        g_map.setCentralPosition(kStart);
        g_map.setAwareRange({8, 6, 9, 7});
        drain();
        g_game.clearWalkCommands();
        luachunks::run(kRecorder);
    }

    void TearDown() override
    {
        stopWalkers();
        if (player)
            player->stopAutoWalk();
        // A search still on the pool delivers nothing after the dispatcher stopped.
        g_workerPool->wait();
        g_game.setWalkMaxSteps(1);
        g_game.setMapUpdateDelay(0);
        g_game.clearWalkCommands();
        g_game.processCloseContainer(0);
        g_minimap.clean();
        WorldTest::TearDown();
        g_map.resetAwareRange();
        player.reset();
    }

    void loadPlayerThings()
    {
        using thingfile::Bytes;
        thingfile::File file;
        file.items.push_back(record(Bytes().u8(0).u16(150)));       // Ground
        file.items.push_back(record(Bytes().u8(12)));               // Blocking
        file.items.push_back(record(Bytes().u8(5)));                // Coins
        file.items.push_back(record(Bytes()));                      // Plain
        file.items.push_back(record(Bytes().u8(32).u16(1).u8(41))); // ExpiringHelmet
        file.items.push_back(record(Bytes().u8(32).u16(9).u8(40))); // ClockRing
        file.items.push_back(record(Bytes().u8(32).u16(1)));        // PlainHelmet
        file.creatures.push_back(record(Bytes(), patterns(4, 1, 3)));
        thingfile::Layout layout;
        layout.version = 860;
        layout.u32Sprites = false;
        layout.animations = false;
        put("things/player.dat", thingfile::writeFile(file, layout));
        ASSERT_TRUE(g_things.loadDat("/things/player"));
    }

    // Ground on every cell of the rectangle (offsets from the start, inclusive).
    static void groundOf(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                g_map.addThing(item(Ground), kStart.translated(x, y));
    }

    // The player of the game, standing on the start tile over a ground of 7 x 7.
    void makePlayer(uint16_t speed = 0)
    {
        groundOf(-3, -3, 3, 3);
        player = creature<LocalPlayer>(0x10000001, speed);
        g_game.setLocalPlayer(player);
        g_map.addThing(player, kStart);
        drain();
    }

    // A fresh player for the next case of a table: the last one and its world go first.
    void remakePlayer(uint16_t speed)
    {
        if (player) {
            stopWalkers();
            g_map.clean();
            g_map.setCentralPosition(kStart);
            settle(2000);
        }
        makePlayer(speed);
    }

    // A walking creature and the tile it walks across hold each other: every walk ends before
    // the map lets its tiles go.
    void stopWalkers()
    {
        if (player)
            player->stopWalk();
        for (const CreaturePtr& other : others)
            other->stopWalk();
        others.clear();
    }

    // What the server does when it moves a creature one tile.
    static void serverMove(const CreaturePtr& creature, const Position& to)
    {
        ASSERT_TRUE(g_map.removeThing(creature));
        creature->allowAppearWalk();
        g_map.addThing(creature, to);
    }

    // Records the player's events from now on (what was recorded before is dropped).
    void listen(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            g_lua.evaluateExpression(fmt::format("lpRecord('{}')", name));
            player->luaSetField(name);
            // Set from here, not by a script: an event found missing before is looked up again.
            player->onLuaFieldAssigned(name);
        }
        events();
    }

    static Events events()
    {
        Events out;
        g_lua.evaluateExpression("table.concat(lpEvents, '\\n')");
        const std::string all = g_lua.popValue<std::string>();
        luachunks::run("lpEvents = {}");
        size_t start = 0;
        while (start < all.size()) {
            const size_t end = std::min(all.find('\n', start), all.size());
            out.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }

    // Moves the clock on, runs what became due, lets the path searches it started finish and
    // delivers their results.
    static void settle(int64_t ms = 0)
    {
        advance(ms);
        g_workerPool->wait();
        drain();
    }

    Position confirmed() const { return player->Thing::getPosition(); }

    LocalPlayerPtr player;
    std::vector<CreaturePtr> others;
};

// ---------------------------------------------------------------------------------------------
// walking

TEST_F(LocalPlayerTest, WalkCheckCountsUnconfirmedSteps)
{
    makePlayer(); // speed 0: a step ends at once, so only the predictions count
    struct Case
    {
        uint8_t maxSteps;
        int predictions;
        bool allowed;
    };
    const Case cases[] = {
        {2, 2, true}, {2, 3, false}, {1, 0, true}, {1, 1, true}, {1, 2, false}, {0, 0, true}, {0, 1, false},
    };
    for (const Case& c : cases) {
        settle(1000); // the correction drops what the last case predicted
        ASSERT_FALSE(player->isPreWalking());
        g_game.setWalkMaxSteps(c.maxSteps);
        for (int i = 0; i < c.predictions; ++i)
            player->preWalk(Lmr::East);
        EXPECT_EQ(player->canWalk(), c.allowed) << int(c.maxSteps) << " " << c.predictions;
        EXPECT_EQ(g_game.getLocalPlayerStepsAhead(), c.predictions);
    }
}

TEST_F(LocalPlayerTest, WalkCheckWaitsForTheStepAndRefusesTheDead)
{
    makePlayer(750); // 200 ms steps
    player->preWalk(Lmr::East);
    EXPECT_TRUE(player->isWalking());
    EXPECT_FALSE(player->canWalk()) << "a predicted step runs to its end";
    player->autoWalk(kStart.translated(3, 3));
    EXPECT_FALSE(player->canWalk()) << "a fresh auto-walk locks walking";
    EXPECT_TRUE(player->canWalk(true)) << "an auto-walk chains its steps";
    player->stopAutoWalk();
    settle(250); // the step is over and the lock gone; the correction comes at 300
    EXPECT_FALSE(player->isWalking());
    EXPECT_TRUE(player->isPreWalking());
    EXPECT_TRUE(player->canWalk());

    player->setHealthPercent(0);
    EXPECT_FALSE(player->canWalk(true));
}

TEST_F(LocalPlayerTest, AShorterLockKeepsTheLaterEnd)
{
    makePlayer();
    player->lockWalk(500);
    player->lockWalk(100);
    advance(499);
    EXPECT_TRUE(player->isWalkLocked());
    EXPECT_FALSE(player->canWalk());
    EXPECT_TRUE(player->canWalk(true));
    advance(1);
    EXPECT_FALSE(player->isWalkLocked());
    EXPECT_TRUE(player->canWalk());

    player->lockWalk(300);
    player->unlockWalk();
    EXPECT_FALSE(player->isWalkLocked());
}

TEST_F(LocalPlayerTest, PredictedStepsMoveWhatThePlayerReports)
{
    makePlayer();
    listen({"onPositionChange"});
    struct Case
    {
        int direction;
        int dx, dy;
    };
    const Case cases[] = {{Lmr::North, 0, -1},
                          {Lmr::East, 1, 0},
                          {Lmr::South, 0, 1},
                          {Lmr::West, -1, 0},
                          {Lmr::NorthEast, 1, -1},
                          {Lmr::SouthEast, 1, 1},
                          {Lmr::SouthWest, -1, 1},
                          {Lmr::NorthWest, -1, -1},
                          {Lmr::InvalidDirection, 0, 0},
                          {200, 0, 0}};
    for (const Case& c : cases) {
        settle(1000);
        events();
        player->preWalk(Lmr::Direction(c.direction));
        const Position predicted = kStart.translated(c.dx, c.dy);
        EXPECT_EQ(player->getPosition(), predicted) << c.direction;
        EXPECT_EQ(player->getLastPrediction(), predicted) << c.direction;
        EXPECT_EQ(confirmed(), kStart) << c.direction;
        EXPECT_TRUE(player->isPreWalking());
        const Events expected = {
            fmt::format("onPositionChange {{x={},y={},z=7}} {{x=1000,y=1000,z=7}}", predicted.x, predicted.y)};
        EXPECT_EQ(events(), expected) << c.direction;
    }

    // Each step starts from the newest prediction.
    settle(1000);
    player->preWalk(Lmr::East);
    player->preWalk(Lmr::South);
    EXPECT_EQ(player->getPosition(), kStart.translated(1, 1));
    EXPECT_EQ(g_game.getLocalPlayerStepsAhead(), 2);
    EXPECT_EQ(player->getLastStepFromPosition(), kStart.translated(1, 0));
}

TEST_F(LocalPlayerTest, TheServerConfirmsTheOldestPredictionOrOverrulesThemAll)
{
    makePlayer(750);
    g_game.setMapUpdateDelay(77);

    // The step the player predicted: taken off the queue, the walk goes on untouched.
    player->preWalk(Lmr::East);
    player->preWalk(Lmr::East);
    advance(50);
    serverMove(player, kStart.translated(1, 0));
    EXPECT_EQ(player->getStepsAhead(), 1);
    EXPECT_EQ(player->getPosition(), kStart.translated(2, 0));
    EXPECT_EQ(confirmed(), kStart.translated(1, 0));
    EXPECT_EQ(player->getWalkTicksElapsed(), 50) << "the walk was not restarted";
    EXPECT_FALSE(player->isServerWalking());

    // A step of the server's own: every prediction goes, and so does their correction.
    serverMove(player, kStart.translated(1, 1));
    EXPECT_FALSE(player->isPreWalking());
    EXPECT_EQ(player->getPosition(), kStart.translated(1, 1));
    EXPECT_TRUE(player->isServerWalking());
    EXPECT_EQ(player->getWalkTicksElapsed(), 0);
    EXPECT_EQ(player->getDirection(), Lmr::South);
    settle(1000);
    EXPECT_EQ(g_game.getMapUpdateDelay(), 77) << "no correction after the server's step";
    EXPECT_FALSE(player->isServerWalking()) << "the step ended";
}

TEST_F(LocalPlayerTest, TheCorrectionDelayFollowsTheStepAndThePing)
{
    struct Case
    {
        uint16_t step;
        int64_t ping;
        int delay;
    };
    const Case cases[] = {{400, 1200, 1000}, {200, 50, 300}, {0, 0, 100},    {200, 2000, 1000},
                          {150, -1, 250},    {0, 899, 999},  {0, 900, 1000}, {65535, -1, 1000}};
    for (const Case& c : cases)
        EXPECT_EQ(LocalPlayer::correctionDelay(c.step, c.ping), c.delay) << c.step << " " << c.ping;
}

TEST_F(LocalPlayerTest, AnUnconfirmedPredictionIsDroppedAfterTheCorrectionDelay)
{
    struct Case
    {
        uint16_t speed;
        int delay; // no ping measured: the step duration + 100, at most 1000
    };
    const Case cases[] = {{0, 100}, {750, 300}, {100, 1000}};
    for (const Case& c : cases) {
        remakePlayer(c.speed);
        g_game.setMapUpdateDelay(77);
        player->preWalk(Lmr::North);
        advance(c.delay - 1);
        EXPECT_TRUE(player->isPreWalking()) << c.speed;
        EXPECT_EQ(g_game.getMapUpdateDelay(), 77) << c.speed;
        advance(1);
        EXPECT_FALSE(player->isPreWalking()) << c.speed;
        EXPECT_EQ(player->getPosition(), kStart) << c.speed;
        EXPECT_EQ(g_game.getMapUpdateDelay(), 0) << c.speed;
    }

    // Every prediction re-arms it.
    settle(2000);
    player->setSpeed(0);
    player->preWalk(Lmr::North);
    advance(50);
    player->preWalk(Lmr::North);
    advance(99);
    EXPECT_EQ(player->getStepsAhead(), 2);
    advance(1);
    EXPECT_EQ(player->getStepsAhead(), 0);

    // So does a change of speed.
    player->setSpeed(100); // 1500 ms steps: 1000 ms
    player->preWalk(Lmr::North);
    advance(500);
    player->setSpeed(750); // 200 ms steps: 300 ms from now
    advance(299);
    EXPECT_EQ(player->getStepsAhead(), 1);
    advance(1);
    EXPECT_EQ(player->getStepsAhead(), 0);
}

TEST_F(LocalPlayerTest, ARefusedStepEndsTheWalkThenTellsLua)
{
    makePlayer(750);
    listen({"onWalkFinish", "onCancelWalk"});
    struct Case
    {
        int direction;
        Lmr::Direction facing;
    };
    // The player faces north after its predicted step; no direction (8) and bad bytes keep it.
    const Case cases[] = {{Lmr::East, Lmr::East}, {Lmr::InvalidDirection, Lmr::North}, {200, Lmr::North}};
    for (const Case& c : cases) {
        settle(1000);
        g_game.setMapUpdateDelay(77);
        player->preWalk(Lmr::North);
        events();
        player->cancelWalk(Lmr::Direction(c.direction));
        const Events expected = {"onWalkFinish", fmt::format("onCancelWalk {}", c.direction)};
        EXPECT_EQ(events(), expected) << c.direction;
        EXPECT_FALSE(player->isWalking());
        EXPECT_FALSE(player->isPreWalking()) << "the predictions go at once";
        EXPECT_EQ(g_game.getMapUpdateDelay(), 0);
        EXPECT_EQ(player->getDirection(), c.facing) << c.direction;
        EXPECT_TRUE(player->isWalkLocked());
        advance(250);
        EXPECT_FALSE(player->isWalkLocked());
    }
}

TEST_F(LocalPlayerTest, APredictionIntoACreatureWalkingThereIsTakenBack)
{
    struct Case
    {
        bool passable;
        bool takenBack;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        remakePlayer(750);
        listen({"onWalkFinish", "onCancelWalk"});
        const Position target = kStart.translated(1, 0);
        const auto monster = creature<Monster>(0x40000001, 750);
        others.push_back(monster);
        monster->setPassable(c.passable);
        g_map.addThing(monster, target.translated(0, -1));

        // The player's step east is drawn over the target tile from its first pixels on.
        player->preWalk(Lmr::East);
        advance(20);
        ASSERT_EQ(tileAt(target)->getWalkingCreatures(), std::vector<CreaturePtr>{player});
        // A monster steps south into the same tile, walking across it behind the player.
        serverMove(monster, target);
        advance(20);
        advance(20);
        if (!c.takenBack) {
            EXPECT_TRUE(player->isWalking());
            EXPECT_EQ(player->getPosition(), target);
            EXPECT_EQ(tileAt(target)->getWalkingCreatures(), (std::vector<CreaturePtr>{player, monster}));
            EXPECT_EQ(events(), Events{});
            continue;
        }
        // Found while the scan walked the list the cancel takes the player out of.
        EXPECT_FALSE(player->isWalking());
        EXPECT_FALSE(player->isPreWalking());
        EXPECT_EQ(player->getPosition(), kStart);
        EXPECT_EQ(tileAt(target)->getWalkingCreatures(), std::vector<CreaturePtr>{monster});
        EXPECT_EQ(events(), (Events{"onWalkFinish", "onCancelWalk 8"}));
    }
}

TEST_F(LocalPlayerTest, SightReachesTheAwareRangeLessOneFromTheConfirmedPosition)
{
    makePlayer();
    struct Case
    {
        int dx, dy, dz;
        bool seen;
    };
    const Case cases[] = {{7, 0, 0, true},  {8, 0, 0, false},  {-7, 5, 0, true},  {-7, 6, 0, false},
                          {0, -5, 0, true}, {0, -6, 0, false}, {0, 0, -1, false}, {0, 0, 0, true}};
    // A prediction west does not move the measure: 7 east of the confirmed position stays in.
    player->preWalk(Lmr::West);
    for (const Case& c : cases)
        EXPECT_EQ(player->hasSight(kStart.translated(c.dx, c.dy, int8_t(c.dz))), c.seen)
            << c.dx << "," << c.dy << "," << c.dz;

    // A range byte of 0 wraps round: every column.
    g_map.setAwareRange({0, 6, 1, 7});
    EXPECT_TRUE(player->hasSight(kStart.translated(3000, 0)));
    EXPECT_FALSE(player->hasSight(kStart.translated(0, 6)));
}

// ---------------------------------------------------------------------------------------------
// auto-walk

TEST_F(LocalPlayerTest, AutoWalkToTheOwnPositionSearchesNothing)
{
    makePlayer();
    listen({"onAutoWalkFail"});
    player->preWalk(Lmr::East); // the confirmed position counts, not the predicted one
    EXPECT_TRUE(player->autoWalk(kStart));
    EXPECT_FALSE(player->isAutoWalking());
    EXPECT_FALSE(player->isWalkLocked());
    settle();
    EXPECT_EQ(g_game.getAutoWalkCount(), 0);
    EXPECT_EQ(events(), Events{});
}

TEST_F(LocalPlayerTest, AFoundPathGoesToTheGameCutTo127Steps)
{
    makePlayer();
    groundOf(4, 0, 200, 0);
    const Position goal = kStart.translated(200, 0);
    EXPECT_TRUE(player->autoWalk(goal));
    EXPECT_TRUE(player->isAutoWalking());
    EXPECT_TRUE(player->isWalkLocked());
    settle();
    ASSERT_EQ(g_game.getAutoWalkCount(), 1);
    EXPECT_EQ(g_game.getLastAutoWalkStart(), kStart);
    EXPECT_EQ(g_game.getLastAutoWalkPath(), std::vector<Lmr::Direction>(127, Lmr::East));
    EXPECT_EQ(player->getAutoWalkDestination(), goal);

    // Reaching the goal ends the auto-walk.
    player->setPosition(goal);
    EXPECT_FALSE(player->isAutoWalking());
}

TEST_F(LocalPlayerTest, AResultForAnAbandonedGoalIsIgnored)
{
    makePlayer();
    listen({"onAutoWalkFail"});
    const Position first = kStart.translated(3, 0), second = kStart.translated(0, 3);
    g_map.addThing(item(Blocking), first); // its search fails: a failure would be heard

    player->autoWalk(first);
    player->autoWalk(second);
    settle();
    ASSERT_EQ(g_game.getAutoWalkCount(), 1);
    EXPECT_EQ(g_game.getLastAutoWalkPath(), std::vector<Lmr::Direction>(3, Lmr::South));

    player->autoWalk(first);
    player->stopAutoWalk();
    settle();
    EXPECT_EQ(g_game.getAutoWalkCount(), 1);
    EXPECT_EQ(events(), Events{});
}

// Two searches to one goal may finish in either order: only the latest one's result walks,
// whichever comes last.
TEST_F(LocalPlayerTest, OfTwoSearchesToOneGoalOnlyTheLatestCounts)
{
    makePlayer();
    listen({"onAutoWalkFail"});
    const Position goal = kStart.translated(3, 0);
    player->autoWalk(goal); // straight east
    // The way east is blocked before the second search: it goes round.
    g_map.addThing(item(Blocking), kStart.translated(1, 0));
    g_map.addThing(item(Blocking), kStart.translated(1, 1));
    player->autoWalk(goal);
    settle();
    ASSERT_EQ(g_game.getAutoWalkCount(), 1);
    EXPECT_NE(g_game.getLastAutoWalkPath(), std::vector<Lmr::Direction>(3, Lmr::East))
        << "the first search's straight path was sent";
    EXPECT_EQ(events(), Events{});
}

// The end of the game stops the auto-walk: neither a search under way nor a pending retry
// walks or raises "onAutoWalkFail" afterwards.
TEST_F(LocalPlayerTest, TheEndOfTheGameStopsTheAutoWalk)
{
    struct Case
    {
        const char* name;
        bool blockedGoal;  // the search fails: a failure would be heard
        bool retryPending; // a refused step left a retry scheduled
    };
    const Case cases[] = {
        {"search under way", false, false},
        {"failing search under way", true, false},
        {"retry pending", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remakePlayer(0);
        listen({"onAutoWalkFail"});
        const Position goal = kStart.translated(c.blockedGoal ? 2 : 3, c.blockedGoal ? 2 : 0);
        if (c.blockedGoal)
            g_map.addThing(item(Blocking), goal);
        player->autoWalk(goal);
        if (c.retryPending) {
            settle();
            ASSERT_EQ(g_game.getAutoWalkCount(), 1);
            player->cancelWalk(Lmr::East);
        }
        const int walks = g_game.getAutoWalkCount();
        // A game without a session, started and ended.
        g_game.processGameStart();
        g_game.forceLogout();
        EXPECT_FALSE(player->isAutoWalking());
        settle(2000);
        EXPECT_EQ(g_game.getAutoWalkCount(), walks);
        EXPECT_EQ(events(), Events{});
        g_game.setLocalPlayer(player);
    }
}

// A search that ends after g_dispatcher shut down delivers nothing; its callback, the last
// holder of the player, lets go of it on the pool thread, and the player's script fields are
// then given back through the Lua thread instead of being released there.
TEST_F(LocalPlayerTest, ASearchEndingAfterShutdownFreesThePlayerWithoutLua)
{
    makePlayer();
    listen({"onAutoWalkFail"}); // the player's own fields table
    const int fieldsRef = player->getFieldsTableRef();
    ASSERT_NE(fieldsRef, -1);
    const Position goal = kStart.translated(2, 2);
    g_map.addThing(item(Blocking), goal); // a failure would be heard

    // Every pool thread waits at the gate, so the search runs only after the player's other
    // holders are gone.
    std::atomic<bool> open{false};
    for (size_t i = 0; i < g_workerPool->getThreadCount(); ++i)
        g_workerPool->detach_task([&open] {
            while (!open)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    player->autoWalk(goal);
    g_dispatcher.shutdown();
    const std::weak_ptr<LocalPlayer> watch = player;
    stopWalkers();
    g_map.clean();
    g_game.setLocalPlayer(nullptr);
    player.reset();
    ASSERT_FALSE(watch.expired()) << "the search holds the player";
    open = true;
    g_workerPool->wait();
    ASSERT_TRUE(watch.expired());

    // The registry still holds the table: nothing released it on the pool thread.
    g_lua.getRef(fieldsRef);
    EXPECT_TRUE(g_lua.isTable(-1));
    g_lua.pop(1);
    g_dispatcher.poll();
    EXPECT_EQ(events(), Events{});
    g_dispatcher.init();
}

TEST_F(LocalPlayerTest, AFailedFirstSearchFailsAtOnce)
{
    makePlayer();
    listen({"onAutoWalkFail"});
    const Position goal = kStart.translated(2, 2);
    g_map.addThing(item(Blocking), goal);
    player->autoWalk(goal);
    settle();
    EXPECT_EQ(events(), Events{"onAutoWalkFail 4"});
    EXPECT_FALSE(player->isAutoWalking());
    EXPECT_EQ(g_game.getAutoWalkCount(), 0);
}

TEST_F(LocalPlayerTest, RefusedStepsOfAnAutoWalkAreRetriedFourTimes)
{
    makePlayer();
    listen({"onCancelWalk", "onAutoWalkFail"});
    const Position goal = kStart.translated(3, 0);
    player->autoWalk(goal);
    settle();
    ASSERT_EQ(g_game.getAutoWalkCount(), 1);

    for (int retry = 1; retry <= 4; ++retry) {
        player->cancelWalk(Lmr::East);
        EXPECT_EQ(player->getAutoWalkRetries(), retry);
        EXPECT_EQ(g_game.getStopCount(), retry);
        EXPECT_TRUE(player->isAutoWalking());
        settle(199);
        EXPECT_EQ(g_game.getAutoWalkCount(), retry) << "retry " << retry << " waits 200 ms";
        settle(1);
        EXPECT_EQ(g_game.getAutoWalkCount(), retry + 1) << "retry " << retry;
    }
    EXPECT_EQ(events(), Events{}) << "the retries are silent";

    player->cancelWalk(Lmr::East);
    EXPECT_FALSE(player->isAutoWalking());
    EXPECT_EQ(events(), Events{"onCancelWalk 1"});
    settle(1000);
    EXPECT_EQ(g_game.getAutoWalkCount(), 5);
}

// A failed search of a retry uses up no retry: the walk searches again at the wait of its
// retry count for as long as the goal stays blocked, silently, and walks on once it clears.
TEST_F(LocalPlayerTest, AGoalLostAfterARefusedStepIsSearchedAgainUntilItClears)
{
    for (const int refused : {1, 2, 3}) {
        SCOPED_TRACE(refused);
        if (player)
            player->stopAutoWalk();
        remakePlayer(0);
        listen({"onCancelWalk", "onAutoWalkFail"});
        const Position goal = kStart.translated(3, 0);
        const int before = g_game.getAutoWalkCount();
        player->autoWalk(goal);
        settle();
        // Refused steps before the goal is lost: the retry count, and so the wait, grows.
        for (int i = 1; i < refused; ++i) {
            player->cancelWalk(Lmr::East);
            settle(200);
        }
        const int walks = g_game.getAutoWalkCount();
        ASSERT_EQ(walks, before + refused);

        // Something now stands on the goal; the server refuses the step.
        const ItemPtr block = item(Blocking);
        g_map.addThing(block, goal);
        player->cancelWalk(Lmr::East);
        settle(200); // the retry's search fails
        const int wait = refused * 100 + 200;
        for (int search = 0; search < 6; ++search) {
            EXPECT_EQ(player->getAutoWalkRetries(), refused) << search;
            EXPECT_TRUE(player->isAutoWalking()) << search;
            settle(wait - 1);
            EXPECT_TRUE(player->isAutoWalking()) << search;
            settle(1);
        }
        EXPECT_EQ(events(), Events{});
        EXPECT_EQ(g_game.getAutoWalkCount(), walks);

        g_map.removeThing(block);
        settle(wait);
        EXPECT_EQ(g_game.getAutoWalkCount(), walks + 1);
        EXPECT_TRUE(player->isAutoWalking());
        EXPECT_EQ(events(), Events{});
    }
}

TEST_F(LocalPlayerTest, AConfirmedStepResetsTheRetries)
{
    makePlayer();
    player->autoWalk(kStart.translated(3, 0));
    settle();
    player->cancelWalk(Lmr::East);
    EXPECT_EQ(player->getAutoWalkRetries(), 1);
    serverMove(player, kStart.translated(1, 0));
    EXPECT_EQ(player->getAutoWalkRetries(), 0);
}

// ---------------------------------------------------------------------------------------------
// statistics

TEST_F(LocalPlayerTest, StatisticSettersRaiseNewThenOldOnce)
{
    makePlayer();
    struct Case
    {
        const char* event;
        std::function<void(LocalPlayer&)> set;
        const char* raised;
        bool always; // raised again for the value held
    };
    const Case cases[] = {
        {"onHealthChange", [](LocalPlayer& p) { p.setHealth(100, 150); }, "onHealthChange 100 150 0 0", false},
        {"onManaChange", [](LocalPlayer& p) { p.setMana(10, 20); }, "onManaChange 10 20 0 0", false},
        {"onManaShieldChange", [](LocalPlayer& p) { p.setManaShield(5, 6); }, "onManaShieldChange 5 6 0 0", false},
        {"onLevelChange", [](LocalPlayer& p) { p.setLevel(8, 4550); }, "onLevelChange 8 4550 0 0", false},
        {"onMagicLevelChange", [](LocalPlayer& p) { p.setMagicLevel(3, 20); }, "onMagicLevelChange 3 20 0 0", false},
        {"onBaseMagicLevelChange", [](LocalPlayer& p) { p.setBaseMagicLevel(2); }, "onBaseMagicLevelChange 2 0", false},
        {"onExperienceChange", [](LocalPlayer& p) { p.setExperience(123456789012); },
         "onExperienceChange 123456789012 0", false},
        {"onFreeCapacityChange", [](LocalPlayer& p) { p.setFreeCapacity(400); }, "onFreeCapacityChange 400 0", false},
        {"onTotalCapacityChange", [](LocalPlayer& p) { p.setTotalCapacity(500); }, "onTotalCapacityChange 500 0",
         false},
        {"onBaseCapacityChange", [](LocalPlayer& p) { p.setBaseCapacity(450); }, "onBaseCapacityChange 450", false},
        {"onSoulChange", [](LocalPlayer& p) { p.setSoul(100); }, "onSoulChange 100 0", false},
        {"onStaminaChange", [](LocalPlayer& p) { p.setStamina(2520); }, "onStaminaChange 2520 0", false},
        {"onRegenerationChange", [](LocalPlayer& p) { p.setRegenerationTime(30); }, "onRegenerationChange 30 0", false},
        {"onOfflineTrainingChange", [](LocalPlayer& p) { p.setOfflineTrainingTime(600); },
         "onOfflineTrainingChange 600 0", false},
        {"onStatesChange", [](LocalPlayer& p) { p.setStates(3); }, "onStatesChange 3 0", false},
        {"onBlessingsChange", [](LocalPlayer& p) { p.setBlessings(31, 2); }, "onBlessingsChange 31 0 2", false},
        {"onPremiumChange", [](LocalPlayer& p) { p.setPremium(true); }, "onPremiumChange true", false},
        {"onSereneChange", [](LocalPlayer& p) { p.setSerene(false); }, "onSereneChange false false", true},
        {"onHarmonyChange", [](LocalPlayer& p) { p.setHarmony(0); }, "onHarmonyChange 0 0", true},
        {"onVocationChange", [](LocalPlayer& p) { p.setVocation(4); }, "onVocationChange 4 0", false},
        {"onSkillChange", [](LocalPlayer& p) { p.setSkill(Lmr::SkillSword, 50, 30); }, "onSkillChange 2 50 30 0 0",
         false},
        {"onBaseSkillChange", [](LocalPlayer& p) { p.setBaseSkill(Lmr::SkillSword, 45); }, "onBaseSkillChange 2 45 0",
         false},
        {"onSpellsChange",
         [](LocalPlayer& p) {
             p.setSpells({1, 5});
         },
         "onSpellsChange {1=1,2=5} {}", false},
        {"onExperienceRateChange", [](LocalPlayer& p) { p.setExperienceRate(1, 150); }, "onExperienceRateChange 1 150",
         false},
        {"onCombatAbsorbValuesChange",
         [](LocalPlayer& p) {
             p.setCombatAbsorbValues({{1, 0.5}});
         },
         "onCombatAbsorbValuesChange {1=0.5}", false},
        {"onConvertedDamageChange", [](LocalPlayer& p) { p.setConvertedDamage(1.5, 3); },
         "onConvertedDamageChange 1.5 3", false},
        {"onAttackInfoChange", [](LocalPlayer& p) { p.setAttackInfo(40, 2); }, "onAttackInfoChange 40 2", false},
        {"onDefenseInfoChange", [](LocalPlayer& p) { p.setDefenseInfo(1, 2, 3, 0.25, 0.5, 6); },
         "onDefenseInfoChange 1 2 3 0.25 0.5 6", false},
        {"onFlatDamageHealingChange", [](LocalPlayer& p) { p.setFlatDamageHealing(7); }, "onFlatDamageHealingChange 7",
         false},
        {"onImbuementsChange", [](LocalPlayer& p) { p.setImbuements(0.5, 1, 1.5, 2, 2.5); },
         "onImbuementsChange 0.5 1 1.5 2 2.5", false},
        {"onForgeBonusesChange", [](LocalPlayer& p) { p.setForgeBonuses(0.25, 0.5, 0.75); },
         "onForgeBonusesChange 0.25 0.5 0.75", false},
    };
    for (const Case& c : cases) {
        listen({c.event});
        events();
        c.set(*player);
        EXPECT_EQ(events(), Events{c.raised}) << c.event;
        c.set(*player);
        EXPECT_EQ(events(), c.always ? Events{c.raised} : Events{}) << c.event;
    }

    // Either value of a pair is a change; the old values follow the new ones.
    player->setHealth(100, 160);
    player->setHealth(90, 160);
    player->setMana(10, 25);
    EXPECT_EQ(events(),
              (Events{"onHealthChange 100 160 100 150", "onHealthChange 90 160 100 160", "onManaChange 10 25 10 20"}));
    EXPECT_EQ(player->getHealth(), 90u);
    EXPECT_EQ(player->getPlayerVocation(), 4) << "the reported vocation Lua's getVocation reads";
    EXPECT_EQ(player->getMaxHealth(), 160u);
    EXPECT_EQ(player->getSkillLevel(Lmr::SkillSword), 50);
    EXPECT_EQ(player->getSkillLevelPercent(Lmr::SkillSword), 30);
    EXPECT_EQ(player->getSkillBaseLevel(Lmr::SkillSword), 45);
    EXPECT_EQ(player->getExperience(), 123456789012u);
}

TEST_F(LocalPlayerTest, OutOfRangeSkillsAndSlotsAreRefused)
{
    makePlayer();
    listen({"onSkillChange", "onBaseSkillChange", "onInventoryChange"});
    player->setSkill(Lmr::Skill(17), 5, 5);
    player->setBaseSkill(Lmr::Skill(255), 5);
    player->setInventoryItem(16, item(Plain));
    player->setInventoryItem(255, item(Plain));
    EXPECT_EQ(events(), Events{});
    EXPECT_EQ(loggedCount("invalid skill"), 2);
    EXPECT_EQ(loggedCount("invalid slot"), 2);
    for (const int skill : {17, 200, 255}) {
        EXPECT_EQ(player->getSkillLevel(Lmr::Skill(skill)), 0) << skill;
        EXPECT_EQ(player->getSkillBaseLevel(Lmr::Skill(skill)), 0) << skill;
        EXPECT_EQ(player->getSkillLevelPercent(Lmr::Skill(skill)), 0) << skill;
    }
    for (const int slot : {16, 255})
        EXPECT_FALSE(player->getInventoryItem(uint8_t(slot))) << slot;

    // The last skill and slot are kept.
    player->setSkill(Lmr::SkillTranscendence, 4, 1);
    player->setInventoryItem(15, item(Plain));
    EXPECT_EQ(player->getSkillLevel(Lmr::SkillTranscendence), 4);
    EXPECT_TRUE(player->getInventoryItem(15));
}

TEST_F(LocalPlayerTest, AFirstRateOfZeroIsStoredSilently)
{
    makePlayer();
    listen({"onExperienceRateChange"});
    player->setExperienceRate(4, 0);
    EXPECT_EQ(events(), Events{});
    EXPECT_EQ(player->getExperienceRates(), (std::map<uint8_t, uint16_t>{{4, 0}}));
    player->setExperienceRate(4, 50);
    EXPECT_EQ(events(), Events{"onExperienceRateChange 4 50"});
}

TEST_F(LocalPlayerTest, ResourceBalancesAreRaisedOnTheGame)
{
    makePlayer();
    luachunks::run("g_game.onResourcesBalanceChange = lpRecordGlobal('onResourcesBalanceChange')");
    player->setResourceBalance(Lmr::ResourceBankBalance, 1000);
    player->setResourceBalance(Lmr::ResourceGoldEquipped, 250);
    player->setResourceBalance(Lmr::ResourceGoldEquipped, 250);
    player->setResourceBalance(Lmr::ResourceTypes_t(20), 7);
    player->setResourceBalance(Lmr::ResourceTypes_t(21), 0);
    EXPECT_EQ(events(), (Events{"onResourcesBalanceChange 1000 0 0", "onResourcesBalanceChange 250 0 1",
                                "onResourcesBalanceChange 7 0 20"}));
    EXPECT_EQ(player->getTotalMoney(), 1250u);
    EXPECT_EQ(player->getResourceBalance(Lmr::ResourceTypes_t(20)), 7u);
    EXPECT_EQ(player->getResourceBalance(Lmr::ResourceTypes_t(99)), 0u);
}

TEST_F(LocalPlayerTest, DeathByTheHealthPercentStopsAPredictedStep)
{
    struct Case
    {
        uint8_t percent;
        bool predicted;
        bool stopped;
        bool locked;
    };
    const Case cases[] = {{0, true, true, true}, {50, true, false, false}, {0, false, false, true}};
    for (const Case& c : cases) {
        remakePlayer(750);
        listen({"onHealthChange", "onWalkFinish"});
        if (c.predicted)
            player->preWalk(Lmr::East);
        player->setHealthPercent(c.percent);
        player->setHealth(100, 150); // hit points left: the percent decides
        Events expected = {"onHealthChange 100 150 0 0"};
        if (c.stopped)
            expected.push_back("onWalkFinish");
        EXPECT_EQ(events(), expected) << int(c.percent) << c.predicted;
        EXPECT_EQ(player->isWalking(), c.predicted && !c.stopped) << int(c.percent) << c.predicted;
        EXPECT_EQ(player->isWalkLocked(), c.locked) << int(c.percent) << c.predicted;
        if (c.locked) {
            advance(250);
            EXPECT_FALSE(player->isWalkLocked());
        }
    }
}

TEST_F(LocalPlayerTest, StateBitFiveCatchesUpAServerStep)
{
    struct Case
    {
        uint64_t states;
        bool serverStep;
        int pixels;
    };
    // 100 ms into a 200 ms step over 32 pixels, no update run yet.
    const Case cases[] = {{32, true, 16}, {1, true, 0}, {32 | 1, false, 0}};
    for (const Case& c : cases) {
        remakePlayer(750);
        if (c.serverStep)
            serverMove(player, kStart.translated(1, 0));
        else
            player->preWalk(Lmr::East);
        ASSERT_TRUE(player->isWalking());
        at(now() + 100);
        player->setStates(c.states);
        EXPECT_EQ(player->getWalkedPixels(), c.pixels) << c.states << " " << c.serverStep;
        EXPECT_EQ(player->getStates(), c.states);
    }
}

TEST_F(LocalPlayerTest, WornItemsCountTheirDurationDownOnlyWhereTheyBelong)
{
    makePlayer();
    listen({"onInventoryChange"});
    const ItemPtr helmet = item(ExpiringHelmet);
    helmet->setDurationTime(60);
    player->setInventoryItem(Lmr::InventorySlotHead, helmet);
    player->setInventoryItem(Lmr::InventorySlotHead, helmet);
    const ItemPtr other = item(Plain);
    player->setInventoryItem(Lmr::InventorySlotHead, other);
    player->setInventoryItem(Lmr::InventorySlotHead, nullptr);
    EXPECT_EQ(events(),
              (Events{"onInventoryChange 1 obj nil", "onInventoryChange 1 obj obj", "onInventoryChange 1 nil obj"}));

    struct Case
    {
        uint16_t id;
        uint8_t slot;
        bool feature;
        uint32_t duration;
        bool runningBefore;
        bool running;
    };
    const Case cases[] = {
        {ExpiringHelmet, Lmr::InventorySlotHead, true, 60, false, true},
        {ExpiringHelmet, Lmr::InventorySlotHead, false, 60, false, false},
        {ExpiringHelmet, Lmr::InventorySlotNecklace, true, 60, false, false},
        {ExpiringHelmet, Lmr::InventorySlotHead, true, 0, false, false},
        {ClockRing, Lmr::InventorySlotRing, true, 60, false, true},
        {PlainHelmet, Lmr::InventorySlotHead, true, 60, true, false},
        {PlainHelmet, Lmr::InventorySlotNecklace, true, 60, true, true},
    };
    for (const Case& c : cases) {
        g_game.setFeature(Lmr::GameFeature(88), c.feature);
        const ItemPtr worn = item(c.id);
        worn->setDurationTime(c.duration);
        worn->setDurationRunning(c.runningBefore);
        player->setInventoryItem(c.slot, worn);
        EXPECT_EQ(worn->isDurationRunning(), c.running) << c.id << " " << int(c.slot) << " " << c.feature;
        EXPECT_EQ(player->getInventoryItem(c.slot), worn);
        player->setInventoryItem(c.slot, nullptr);
    }
}

TEST_F(LocalPlayerTest, ItemCountsPreferTheServersFigures)
{
    makePlayer();
    const auto tiered = [](uint16_t id, int count, uint8_t tier) {
        const ItemPtr i = item(id, count);
        i->setTier(tier);
        return i;
    };
    player->setInventoryItem(Lmr::InventorySlotAmmo, tiered(Coins, 30, 0));
    player->setInventoryItem(Lmr::InventorySlotLeft, tiered(Plain, 5, 0));
    g_game.processOpenContainer(0, item(Plain), "bag", 8, false, {tiered(Coins, 20, 0), tiered(Plain, 1, 2)}, true,
                                false, 2, 0);

    struct Case
    {
        uint16_t id;
        uint8_t tier;
        uint32_t count;
        bool equipped;
    };
    const Case counted[] = {
        {Coins, 0, 50, true}, {Plain, 0, 1, true}, {Plain, 2, 1, false}, {Coins, 1, 0, false}, {0, 0, 0, false}};
    for (const Case& c : counted) {
        EXPECT_EQ(player->getInventoryCount(c.id, c.tier), c.count) << c.id << " " << int(c.tier);
        EXPECT_EQ(player->hasEquippedItemId(c.id, c.tier), c.equipped) << c.id << " " << int(c.tier);
    }

    // The server's figure wins, even a 0; other keys are still counted.
    player->setInventoryCounts({{{Coins, 0}, 0}, {{Plain, 2}, 9}, {{0, 0}, 4}});
    const Case reported[] = {{Coins, 0, 0, true}, {Plain, 2, 9, false}, {Plain, 0, 1, true}, {0, 0, 0, false}};
    for (const Case& c : reported)
        EXPECT_EQ(player->getInventoryCount(c.id, c.tier), c.count) << c.id << " " << int(c.tier);
}

TEST_F(LocalPlayerTest, LevelPercentInHundredthsUnderItsFeature)
{
    makePlayer();
    player->setLevel(30, 4550);
    EXPECT_EQ(player->getLevelPercent(), 4550);
    g_game.enableFeature(Lmr::GameFeature(131));
    EXPECT_EQ(player->getLevelPercent(), 45);
}

} // namespace localplayertest
