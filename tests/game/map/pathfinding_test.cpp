/*
 * Searches paths over small floors laid around one fixed origin, with a creature or a blocking
 * item put in the way where a case needs it. The same map is asked in three ways: findPath answers
 * at once, findEveryPath lists the positions it can reach, and findPathAsync searches on the
 * worker pool. An asynchronous result is delivered only when g_dispatcher is polled, so those
 * tests keep polling until it arrives. The map, minimap, dispatcher and pool are globals, which is
 * why the fixture sets up and cleans the map state around each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/runtime/workerpool.h"
#include "game/view/minimap.h"
#include "game/worldtestenv.h"

using namespace world;

namespace {

using Steps = std::vector<Lmr::Direction>;

class PathSearchTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        registerWorldClasses();
        g_minimap.init();
        g_map.init();
        // Set before a test lays its floor, as the centre decides which positions lie within the
        // aware range.
        g_map.setCentralPosition(kOrigin);
        drain();
    }

    void TearDown() override
    {
        // The tests reuse the same origin, so tiles the minimap remembered from one test would
        // count as seen in the next and change the results for unseen tiles.
        g_minimap.clean();
        WorldTest::TearDown();
        g_map.resetAwareRange();
    }

    static constexpr Position kOrigin{1000, 1000, 7};

    // Ground on every cell of the rectangle (inclusive) around the origin.
    static void floorOf(int x0, int y0, int x1, int y1, uint16_t ground = Ground)
    {
        // Both ends count: -3, -3, 3, 3 lays 7 x 7 = 49 tiles. The ground is added to whatever a
        // tile already holds, so laying a floor twice stacks it.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                g_map.addThing(item(ground), kOrigin.translated(x, y));
    }

    // Runs the asynchronous search and polls g_dispatcher until its callback ran (at most 10 s).
    static std::vector<PathFindResultPtr> searchAsync(const Position& start, const Position& goal)
    {
        std::vector<PathFindResultPtr> results;
        std::thread::id callbackThread;
        // The callback writes to locals of this function by reference, so the function must not
        // return while a result may still be delivered; the wait and the last poll below see to
        // that.
        g_map.findPathAsync(start, goal, [&](const PathFindResultPtr& result) {
            results.push_back(result);
            callbackThread = std::this_thread::get_id();
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Without polling here the result would never be delivered, since it is this thread that
        // runs the callback. The deadline turns a lost result into an empty list, which the
        // callers' size check reports, instead of a hang.
        while (results.empty() && std::chrono::steady_clock::now() < deadline) {
            g_dispatcher.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Nothing more arrives: exactly one call.
        g_workerPool->wait();
        // Once the pool is idle, a wrongly repeated result would be queued by now; this poll
        // delivers it and the callers see a size of 2.
        g_dispatcher.poll();
        if (!results.empty()) {
            EXPECT_EQ(callbackThread, std::this_thread::get_id());
        }
        return results;
    }
};

TEST_F(PathSearchTest, EarlyOutcomesOfTheSynchronousSearch)
{
    floorOf(-3, -3, 3, 3);
    g_map.addThing(item(Blocking), kOrigin.translated(2, 0));
    struct Case
    {
        const char* name;
        Position goal;
        int complexity;
        int flags;
        Lmr::PathFindResult result;
    };
    // The floor spans -3 to 3, so the goal at 5 has no tile although it is in view, and that makes
    // it unreachable. The goal at 2 holds the blocking item and is accepted only with the flag for
    // non-walkable tiles. A budget of 0 gives up even on the neighbouring tile.
    const Case cases[] = {
        {"same position", kOrigin, 1000, 0, Lmr::PathFindResultSamePosition},
        {"other floor", Position(kOrigin.x, kOrigin.y, 6), 1000, 0, Lmr::PathFindResultDifferentFloor},
        {"no budget", kOrigin.translated(1, 0), 0, 0, Lmr::PathFindResultTooComplex},
        {"unwalkable goal", kOrigin.translated(2, 0), 1000, 0, Lmr::PathFindResultUnreachable},
        {"unwalkable goal allowed", kOrigin.translated(2, 0), 1000, Lmr::PathFindAllowNonWalkable,
         Lmr::PathFindResultOk},
        {"no tile in view", kOrigin.translated(5, 0), 1000, 0, Lmr::PathFindResultUnreachable},
        {"reachable", kOrigin.translated(3, 3), 1000, 0, Lmr::PathFindResultOk},
    };
    for (const Case& c : cases) {
        const auto [steps, result] = g_map.findPath(kOrigin, c.goal, c.complexity, c.flags);
        EXPECT_EQ(result, c.result) << c.name;
        // Steps come with an Ok result and with no other; even the same position yields an empty
        // path under its own result code.
        EXPECT_EQ(steps.empty(), result != Lmr::PathFindResultOk) << c.name;
    }
}

TEST_F(PathSearchTest, ADiagonalStepCostsThreeStraightOnes)
{
    struct Case
    {
        uint16_t ground;
        Position goal;
        Steps steps;
    };
    // Over even ground two straight steps (2 x 1.5) beat one diagonal (3 x 1.5).
    const Case cases[] = {
        {Ground, kOrigin.translated(1, 1), {Lmr::East, Lmr::South}},
        {Ground, kOrigin.translated(3, 0), {Lmr::East, Lmr::East, Lmr::East}},
        {Ground, kOrigin.translated(-2, -2), {Lmr::West, Lmr::North, Lmr::West, Lmr::North}},
    };
    for (const Case& c : cases) {
        // Each case lays its floor anew with its own ground, so the tiles of the case before have
        // to go first.
        g_map.clean();
        g_map.setCentralPosition(kOrigin);
        floorOf(-3, -3, 3, 3, c.ground);
        const auto [steps, result] = g_map.findPath(kOrigin, c.goal, 10000, 0);
        EXPECT_EQ(result, Lmr::PathFindResultOk);
        // With the length equal, the four counts below also rule out diagonals: a single diagonal
        // step would leave one of the straight counts short.
        ASSERT_EQ(steps.size(), c.steps.size()) << c.goal.x << "," << c.goal.y;
        // Equal costs leave the order of the straight steps open: compare their counts.
        for (const Lmr::Direction d : {Lmr::North, Lmr::East, Lmr::South, Lmr::West})
            EXPECT_EQ(std::count(steps.begin(), steps.end(), d), std::count(c.steps.begin(), c.steps.end(), d))
                << c.goal.x << "," << c.goal.y << " direction " << int(d);
    }
}

TEST_F(PathSearchTest, CreaturesAndUnseenTilesBlockUnlessFlagged)
{
    // A corridor one tile wide with a creature in it.
    floorOf(0, 0, 4, 0);
    const CreaturePtr blocker = creature(0x40000077);
    g_map.addThing(blocker, kOrigin.translated(2, 0));
    const Position goal = kOrigin.translated(4, 0);
    // The creature stands at 2 and nothing is laid beside the corridor, so there is no way round
    // to the goal at 4.
    EXPECT_EQ(g_map.findPath(kOrigin, goal, 1000, 0).second, Lmr::PathFindResultUnreachable);
    // A creature also makes its tile unwalkable unless creatures are ignored.
    EXPECT_EQ(g_map.findPath(kOrigin, goal, 1000, Lmr::PathFindAllowCreatures).second, Lmr::PathFindResultUnreachable);
    EXPECT_EQ(g_map.findPath(kOrigin, goal, 1000, Lmr::PathFindAllowCreatures | Lmr::PathFindAllowNonWalkable).second,
              Lmr::PathFindResultOk);
    // Ignoring creatures is enough by itself, whereas allowing them needs the non-walkable flag as
    // well.
    EXPECT_EQ(g_map.findPath(kOrigin, goal, 1000, Lmr::PathFindIgnoreCreatures).second, Lmr::PathFindResultOk);

    // Beyond the aware range only the minimap counts: unseen tiles need flag 1.
    const Position far = kOrigin.translated(30, 0);
    g_map.setCentralPosition(far);
    // These are x 1018 and 1010 with the centre at 1030: a stretch that was never given a tile.
    // The flag opens it, and the path is the 8 straight steps west between the two.
    const Position start = far.translated(-12, 0), end = far.translated(-20, 0);
    EXPECT_EQ(g_map.findPath(start, end, 100000, 0).second, Lmr::PathFindResultUnreachable);
    const auto [steps, result] = g_map.findPath(start, end, 100000, Lmr::PathFindAllowNotSeenTiles);
    EXPECT_EQ(result, Lmr::PathFindResultOk);
    EXPECT_EQ(steps, Steps(8, Lmr::West));
}

TEST_F(PathSearchTest, EveryPathReadsItsParametersAsText)
{
    floorOf(0, 0, 12, 0);
    g_map.addThing(creature(0x40000078), kOrigin.translated(3, 0));
    // Gives the largest x offset whose "x,y,z" key is in the result, or -1 if none is. It does not
    // notice gaps before that offset.
    const auto reached = [](const std::map<std::string, std::string>& params, int maxDistance = 12) {
        const auto out = g_map.findEveryPath(kOrigin, maxDistance, params);
        int furthest = -1;
        for (int x = 0; x <= 12; ++x) {
            if (out.contains(fmt::format("{},{},{}", kOrigin.x + x, kOrigin.y, kOrigin.z)))
                furthest = x;
        }
        return furthest;
    };
    struct Case
    {
        std::map<std::string, std::string> params;
        int maxDistance;
        int furthest;
    };
    // The creature stands at 3, so a search that respects it ends at 2, and ignoreLastCreature
    // gets onto its tile but no further. An empty value or "0" leaves ignoreCreatures off, while
    // other text turns it on, even "false". The destination 1006 is offset 6; a margin key lets
    // the search run on to 6 + 4 = 10, unless the maximum distance of 8 ends it sooner. The fourth
    // number of maxDistanceFrom is the limit, here 4. A negative maximum distance still yields the
    // start.
    const Case cases[] = {
        {{}, 12, 2},
        {{{"ignoreCreatures", "0"}}, 12, 2},
        {{{"ignoreCreatures", ""}}, 12, 2},
        {{{"ignoreCreatures", "false"}}, 12, 12},
        {{{"ignoreCreatures", "1"}}, 5, 5},
        {{{"ignoreLastCreature", "1"}}, 12, 3},
        {{{"ignoreCreatures", "1"}, {"destination", "1006,1000,7"}}, 12, 6},
        // Past the destination by up to four steps with a margin key.
        {{{"ignoreCreatures", "1"}, {"destination", "1006,1000,7"}, {"marginMin", ""}}, 12, 10},
        {{{"ignoreCreatures", "1"}, {"destination", "1006,1000,7"}, {"marginMax", "x"}}, 8, 8},
        // Malformed destinations and limits are ignored.
        {{{"ignoreCreatures", "1"}, {"destination", "1006,1000"}}, 12, 12},
        {{{"ignoreCreatures", "1"}, {"destination", "10x6,1000,7"}}, 12, 12},
        {{{"ignoreCreatures", "1"}, {"maxDistanceFrom", "1000,1000,7,4"}}, 12, 4},
        {{{"ignoreCreatures", "1"}, {"maxDistanceFrom", "1000,1000,7"}}, 12, 12},
        {{{"ignoreCreatures", "1"}, {"maxDistanceFrom", "a,b,c,d"}}, 12, 12},
        {{{"ignoreCreatures", "1"}}, -5, 0},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const auto& [k, v] : c.params)
            text += k + "=" + v + " ";
        EXPECT_EQ(reached(c.params, c.maxDistance), c.furthest) << text << c.maxDistance;
    }

    // Each entry: cost, steps, direction and the previous position.
    const auto out = g_map.findEveryPath(kOrigin, 2, {});
    // The two steps over equal ground cost 150 each, hence 300. The previous position is itself a
    // key of the result, so a path is read backwards from its end until the start, which has
    // direction -1 and an empty previous key.
    const auto& [cost, steps, direction, previous] = out.at("1002,1000,7");
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(direction, int(Lmr::East));
    EXPECT_EQ(previous, "1001,1000,7");
    EXPECT_EQ(cost, 300);
    EXPECT_EQ(std::get<2>(out.at("1000,1000,7")), -1);
    EXPECT_EQ(std::get<3>(out.at("1000,1000,7")), "");
}

TEST_F(PathSearchTest, AsyncSearchesCallBackOnceOnTheLogicThread)
{
    floorOf(-3, -3, 3, 3);
    g_map.addThing(item(Blocking), kOrigin.translated(2, 0));
    struct Case
    {
        const char* name;
        Position goal;
        Lmr::PathFindResult status;
    };
    // Unlike findPath, the asynchronous search reports a goal on another floor as unreachable and
    // has no separate result for it.
    const Case cases[] = {
        {"same position", kOrigin, Lmr::PathFindResultSamePosition},
        {"other floor", Position(kOrigin.x, kOrigin.y, 6), Lmr::PathFindResultUnreachable},
        {"unwalkable goal", kOrigin.translated(2, 0), Lmr::PathFindResultUnreachable},
        {"no tile in view", kOrigin.translated(5, 0), Lmr::PathFindResultUnreachable},
        {"reachable", kOrigin.translated(3, 0), Lmr::PathFindResultOk},
    };
    for (const Case& c : cases) {
        const auto results = searchAsync(kOrigin, c.goal);
        // Has to stop the test on failure, because the first element is read right after.
        ASSERT_EQ(results.size(), 1u) << c.name;
        const PathFindResult& r = *results[0];
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.start, kOrigin) << c.name;
        // Start and goal are filled in for failed searches too, so a callback can tell which
        // request it is answering.
        EXPECT_EQ(r.destination, c.goal) << c.name;
        EXPECT_EQ(r.path.empty(), c.status != Lmr::PathFindResultOk) << c.name;
        if (c.status != Lmr::PathFindResultOk)
            EXPECT_EQ(r.complexity, 0) << c.name;
        else
            EXPECT_GT(r.complexity, 0) << c.name;
    }
}

TEST_F(PathSearchTest, AnAsyncPathEndsBeforeTheFirstUnseenTile)
{
    floorOf(0, 0, 3, 0);
    // The goal lies outside the aware range, where nothing was ever seen.
    const Position goal = kOrigin.translated(16, 0);
    const auto results = searchAsync(kOrigin, goal);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->status, Lmr::PathFindResultOk);
    // The floor ends at 3 and the goal is at 16, yet the status is Ok: the path holds only the 3
    // steps over known ground. Ok therefore does not mean that the last step arrives at the goal.
    EXPECT_EQ(results[0]->path, Steps(3, Lmr::East));
}

TEST_F(PathSearchTest, NoResultArrivesAfterTheDispatcherStopped)
{
    floorOf(0, 0, 3, 0);
    int calls = 0;
    // Stopped before either search is started. The second search has equal start and goal, so the
    // case that needs no searching must stay silent as well.
    g_dispatcher.shutdown();
    g_map.findPathAsync(kOrigin, kOrigin.translated(3, 0), [&](const PathFindResultPtr&) { ++calls; });
    g_map.findPathAsync(kOrigin, kOrigin, [&](const PathFindResultPtr&) { ++calls; });
    // Gives a late result every chance to arrive before the count is checked, and lets the workers
    // finish while the counter the callbacks refer to still exists.
    g_workerPool->wait();
    g_dispatcher.poll();
    EXPECT_EQ(calls, 0);
}

// The worker reads only its snapshot and minimap copies while this thread changes the map,
// the minimap and the centre (ThreadSanitizer's build runs this too).
TEST_F(PathSearchTest, AsyncSearchesRunBesideMapChanges)
{
    // Covers 18 x 14 cells, exactly the range the goals below are drawn from.
    floorOf(-8, -6, 9, 7);
    // A plain int is enough, as the callbacks run inside g_dispatcher.poll() on this thread.
    int delivered = 0;
    const int searches = 200;
    for (int i = 0; i < searches; ++i) {
        // Walks the floor row by row: search 0 aims at -8,-6 and search 199 at -7,5. Search 116
        // hits the origin itself, and the same position has to be answered like the others.
        const Position goal = kOrigin.translated(-8 + i % 18, -6 + (i / 18) % 14);
        g_map.findPathAsync(kOrigin, goal, [&](const PathFindResultPtr& r) {
            EXPECT_TRUE(r);
            ++delivered;
        });
        // A new id each round, so no walker is mistaken for an earlier one.
        const CreaturePtr walker = creature(0x40000200 + uint32_t(i));
        g_map.addCreature(walker);
        g_map.addThing(walker, kOrigin.translated(i % 5, 2));
        // These items are never removed, so seven stacks keep growing while searches are under
        // way.
        g_map.addThing(item(Ordinary), kOrigin.translated(-(i % 7), -3));
        g_map.setCentralPosition(kOrigin.translated(i % 3, 0));
        g_map.removeThing(walker);
        g_dispatcher.poll();
    }
    // Bounds the wait, so a lost result fails the count below instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (delivered < searches && std::chrono::steady_clock::now() < deadline) {
        g_dispatcher.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g_workerPool->wait();
    // Delivers whatever the idle pool left behind; a search answered twice would push the count
    // above 200.
    g_dispatcher.poll();
    EXPECT_EQ(delivered, searches);
}

} // namespace
