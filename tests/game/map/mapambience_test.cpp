// The game's side of the item ambience: the tile hook the game installs (item ids in stack
// order), the map's calls on item changes, cleans, dropped tiles and jumps, and the local
// player's moves (steps, predicted steps, jumps) reaching the sound manager. Sound runs on
// OpenAL Soft's null driver; the catalogue is written with the generated message classes and
// has no looping sounds, so only the counts are looked at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/map/soundposition.h"
#include "game/state/localplayer.h"
#include "game/view/minimap.h"
#include "game/worldtestenv.h"
#include "sound/soundmanager.h"
#include "sounds.pb.h"

namespace {

using namespace world;

constexpr uint32_t kStream = 40;

class MapAmbienceTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        registerWorldClasses();
        g_lua.registerBoundClass<LocalPlayer, Player>();
        static const bool textReady = (g_textDispatcher.init(), true);
        (void)textReady;
        g_minimap.init();
        g_map.init();
        // Each test's clock lies far beyond the previous one's, so the first sound update runs.
        s_base += 10'000'000;
        at(s_base);
        setenv("ALSOFT_DRIVERS", "null", 0);
        g_sounds.init();
        g_sounds.enableAudio();
        g_game.init();

        // Torches and ordinary items count for one stream of distance 8.
        lumaris::protobuf::sounds::Sounds sounds;
        auto* stream = sounds.add_ambience_object_stream();
        stream->set_id(kStream);
        stream->add_counted_appearance_types(Torch);
        stream->add_counted_appearance_types(Ordinary);
        stream->set_max_sound_distance(8);
        put("things/sounds.bin", sounds.SerializeAsString());
        ASSERT_TRUE(g_sounds.loadProtobufSounds("/things/", "sounds.bin"));
        g_map.setCentralPosition(kCentre);
    }

    void TearDown() override
    {
        g_game.terminate();
        g_sounds.terminate();
        g_minimap.clean();
        g_textDispatcher.poll();
        WorldTest::TearDown();
        g_map.resetAwareRange();
    }

    static constexpr Position kCentre{1000, 1000, 7};

    // Moves the clock on by one sound update interval and runs the sound update.
    static void tick()
    {
        at(now() + SoundManager::kUpdateInterval);
        g_sounds.poll();
    }
    static int32_t count()
    {
        const AmbienceStreamState* state = g_sounds.getAmbienceStreamState(kStream);
        return state ? state->count : 0;
    }
    // The local player enters the map; the next update builds the ambience around it.
    LocalPlayerPtr enter(const Position& pos)
    {
        const auto player = creature<LocalPlayer>(0x10000001);
        g_game.setLocalPlayer(player);
        g_map.addThing(player, pos);
        EXPECT_TRUE(g_sounds.isRebuildPending());
        tick();
        EXPECT_TRUE(g_sounds.isPlayerPositionKnown());
        return player;
    }

    static inline int64_t s_base = 0;
};

TEST_F(MapAmbienceTest, TheTileHookListsTheItemIdsInStackOrder)
{
    const Position pos = kCentre.translated(1, 1);
    g_map.addThing(item(Ground), pos);
    g_map.addThing(item(Ordinary), pos);
    g_map.addThing(creature(0x40000002), pos);
    g_map.addThing(item(Top), pos);
    g_map.addThing(item(Torch), pos);

    std::vector<uint32_t> ids;
    g_sounds.collectTileItems(toSoundPosition(pos), ids);
    std::vector<uint32_t> expected;
    for (const ThingPtr& thing : g_map.getTile(pos)->getThings())
        if (thing->isItem())
            expected.push_back(thing->getId());
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(ids, (std::vector<uint32_t>{Ground, Top, Torch, Ordinary}));

    for (const SoundPosition& none : {toSoundPosition(kCentre.translated(5, 5)), SoundPosition()}) {
        ids.clear();
        g_sounds.collectTileItems(none, ids);
        EXPECT_TRUE(ids.empty());
    }
}

TEST_F(MapAmbienceTest, ItemChangesOnTheMapAreCountedAtTheNextUpdate)
{
    enter(kCentre);
    const Position spot = kCentre.translated(2, -3);
    g_map.addThing(item(Ground), spot);
    const ItemPtr torch = item(Torch);
    g_map.addThing(torch, spot);
    EXPECT_EQ(g_sounds.getDirtyAmbientTileCount(), 1u);
    EXPECT_EQ(count(), 0);
    tick();
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(g_sounds.getAmbienceStreamState(kStream)->closestPosition, toSoundPosition(spot));

    // A creature is no item: nothing to re-scan.
    g_map.addThing(creature(0x40000003), spot.translated(1, 0));
    EXPECT_EQ(g_sounds.getDirtyAmbientTileCount(), 0u);

    g_map.addThing(item(Ordinary), spot);
    tick();
    EXPECT_EQ(count(), 2);
    ASSERT_TRUE(g_map.removeThing(torch));
    tick();
    EXPECT_EQ(count(), 1);
    g_map.cleanTile(spot);
    tick();
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(g_sounds.getTileAmbience(toSoundPosition(spot)));
}

TEST_F(MapAmbienceTest, CleansResetAndDroppedTilesRebuild)
{
    struct Case
    {
        const char* what;
        void (*clean)();
    };
    const Case cases[] = {
        {"clean", [] { g_map.clean(); }},
        {"resetWorld", [] { g_map.resetWorld(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_map.setCentralPosition(kCentre);
        enter(kCentre);
        g_map.addThing(item(Torch), kCentre.translated(0, 2));
        tick();
        ASSERT_EQ(count(), 1);
        c.clean();
        EXPECT_FALSE(g_sounds.isPlayerPositionKnown());
        EXPECT_FALSE(g_sounds.isRebuildPending());
        EXPECT_EQ(count(), 0);
    }

    // A step of the centre that drops a tile beyond the aware range rebuilds.
    g_map.setCentralPosition(kCentre);
    enter(kCentre);
    g_map.addThing(item(Ground), kCentre.translated(10, 1));
    tick();
    g_map.setCentralPosition(kCentre.translated(0, 1));
    ASSERT_FALSE(g_map.getTile(kCentre.translated(10, 1)));
    EXPECT_TRUE(g_sounds.isRebuildPending());
}

TEST_F(MapAmbienceTest, TheLocalPlayersMovesReachTheAmbience)
{
    const LocalPlayerPtr player = enter(kCentre);
    g_map.addThing(item(Torch), kCentre.translated(-8, 0)); // the west edge
    g_map.addThing(item(Torch), kCentre.translated(9, 0));  // beyond the east edge
    tick();
    ASSERT_EQ(count(), 1);

    // A step is followed at once: the west edge goes, the east one comes.
    player->setPosition(kCentre.translated(1, 0));
    EXPECT_FALSE(g_sounds.isRebuildPending());
    EXPECT_EQ(g_sounds.getAmbiencePlayerPosition(), toSoundPosition(kCentre.translated(1, 0)));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(g_sounds.getAmbienceStreamState(kStream)->closestPosition, toSoundPosition(kCentre.translated(9, 0)));

    // Another creature's moves are not the player's.
    const auto other = creature(0x40000004);
    g_map.addThing(other, kCentre.translated(3, 3));
    other->setPosition(kCentre.translated(20, 3));
    EXPECT_FALSE(g_sounds.isRebuildPending());
    EXPECT_EQ(g_sounds.getAmbiencePlayerPosition(), toSoundPosition(kCentre.translated(1, 0)));

    // A jump rebuilds at the next update; an invalid position resets.
    player->setPosition(kCentre.translated(8, 0));
    EXPECT_TRUE(g_sounds.isRebuildPending());
    tick();
    EXPECT_EQ(g_sounds.getAmbiencePlayerPosition(), toSoundPosition(player->getPosition()));
    player->setPosition(Position());
    EXPECT_FALSE(g_sounds.isPlayerPositionKnown());
    EXPECT_EQ(count(), 0);

    // Back on the map, a predicted step is followed like a confirmed one.
    player->setPosition(kCentre);
    EXPECT_TRUE(g_sounds.isRebuildPending());
    tick();
    player->preWalk(Lmr::East);
    EXPECT_FALSE(g_sounds.isRebuildPending());
    EXPECT_EQ(g_sounds.getAmbiencePlayerPosition(), toSoundPosition(kCentre.translated(1, 0)));
    EXPECT_DOUBLE_EQ(g_sounds.getAmbienceStreamState(kStream)->closestDistance, 8.0);
}

} // namespace
