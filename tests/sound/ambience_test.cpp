// Item ambience around the player on a driven clock and the null driver: counting by stream
// distance, the choice of the looping sound, gain and side from the closest item, following
// steps, rebuilds and resets, the "Ambient" channel, tile changes at the next tick, kept
// sources, the snapshot's item rows, the position keys and a catalogue's huge distance.
// The map is a table of item ids per position behind the tile hook; the catalogue is written
// with the generated message classes, the sounds with our Ogg writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sound/ambience.h"
#include "sound/soundchannel.h"
#include "sound/soundmanager.h"
#include "sound/soundsource.h"
#include "sounds.pb.h"
#include "soundtestenv.h"
#include "support/ogg_writer.h"

namespace {

namespace proto = lumaris::protobuf::sounds;

// Sound ids of the catalogue and the items the streams count.
enum : uint32_t
{
    SoundA = 1,
    SoundB = 2,
    SoundC = 3,
    Fire = 500,
    Water = 501,
    Plain = 502
};

struct AmbientPair
{
    uint32_t count;
    uint32_t sound;
};

struct AmbientStream
{
    uint32_t id;
    std::vector<uint32_t> items;
    uint32_t distance;
    std::vector<AmbientPair> pairs;
};

const SoundPosition kPlayer{1000, 1000, 7};

SoundPosition offset(const SoundPosition& p, int dx, int dy, int dz = 0)
{
    return SoundPosition{uint16_t(p.x + dx), uint16_t(p.y + dy), uint8_t(p.z + dz)};
}

class AmbienceTest : public soundtest::SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        std::filesystem::create_directories(m_dir / "things");
        std::filesystem::create_directories(m_dir / "sounds/1332");
        g_sounds.setProtocolVersion(1332);
        for (const char* name : {"a.ogg", "b.ogg", "c.ogg"})
            g_sounds.preload(write(std::string("sounds/1332/") + name, oggwriter::encodeSine(1, 22050, 2000)));
        g_sounds.setLocalPlayerPositionSource([this] { return m_player; });
        g_sounds.setTileItemsSource([this](const SoundPosition& position, std::vector<uint32_t>& ids) {
            const auto it = m_tiles.find(ambientKey(position));
            if (it != m_tiles.end())
                ids.insert(ids.end(), it->second.begin(), it->second.end());
        });
    }
    void TearDown() override
    {
        g_sounds.setLocalPlayerPositionSource(nullptr);
        g_sounds.setTileItemsSource(nullptr);
        g_sounds.setProtocolVersion(0);
        SoundTest::TearDown();
    }

    void catalogue(const std::vector<AmbientStream>& streams)
    {
        proto::Sounds message;
        const std::pair<uint32_t, const char*> sounds[] = {{SoundA, "a.ogg"}, {SoundB, "b.ogg"}, {SoundC, "c.ogg"}};
        for (const auto& [id, name] : sounds) {
            proto::Sound* sound = message.add_sound();
            sound->set_id(id);
            sound->set_filename(name);
        }
        for (const AmbientStream& s : streams) {
            proto::AmbienceObjectStream* stream = message.add_ambience_object_stream();
            stream->set_id(s.id);
            for (const uint32_t item : s.items)
                stream->add_counted_appearance_types(item);
            stream->set_max_sound_distance(s.distance);
            for (const AmbientPair& pair : s.pairs) {
                proto::AppearanceTypesCountSoundEffect* effect = stream->add_sound_effects();
                effect->set_count(pair.count);
                effect->set_looping_sound_id(pair.sound);
            }
        }
        write("things/sounds.bin", message.SerializeAsString());
        write("things/catalog-sound.json", R"([{"type": "sounds", "file": "sounds.bin"}])");
        ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));
    }
    // One stream of distance `distance` counting Fire, with sound A from one item on.
    void fireStream(uint32_t distance) { catalogue({{7, {Fire}, distance, {{1, SoundA}}}}); }

    void place(const SoundPosition& position, std::vector<uint32_t> items) { m_tiles[ambientKey(position)] = items; }
    // The player appears at the position; the next tick builds the ambience around it.
    void startAt(const SoundPosition& position)
    {
        m_player = position;
        g_sounds.requestAmbienceRebuild();
        tick();
        ASSERT_TRUE(g_sounds.isPlayerPositionKnown());
    }
    void moveTo(const SoundPosition& position)
    {
        const SoundPosition old = m_player.value_or(SoundPosition());
        m_player = position;
        g_sounds.onPlayerPositionChange(position, old);
    }
    static int32_t count(uint32_t stream)
    {
        const AmbienceStreamState* state = g_sounds.getAmbienceStreamState(stream);
        return state ? state->count : 0;
    }
    static std::shared_ptr<SoundSource> sourceOf(uint32_t stream)
    {
        const AmbiencePlayback* playback = g_sounds.getAmbientPlayback(stream);
        return playback ? playback->source : nullptr;
    }

    std::optional<SoundPosition> m_player;
    std::map<uint64_t, std::vector<uint32_t>> m_tiles;
};

TEST_F(AmbienceTest, ItemsCountWithinTheirStreamsDistanceAndTilesKeepTheirRecord)
{
    struct Case
    {
        const char* what;
        uint32_t distance; // in the catalogue
        int dx, dy;
        std::vector<uint32_t> items;
        int32_t expected;
        bool record; // the tile keeps a record
    };
    const Case cases[] = {
        {"0 reads 8: at 8", 0, 8, 0, {Fire}, 1, true},
        {"0 reads 8: beyond the scan radius", 0, 6, 6, {Fire}, 0, false},
        {"two at 3 of 5", 5, 3, 0, {Fire, Fire}, 2, true},
        {"two at 6 of 5", 5, 6, 0, {Fire, Fire}, 0, true},
        {"3 still scans 8", 3, 0, -7, {Fire}, 0, true},
        {"only counted items", 5, 1, 1, {Plain, Fire, Water, Plain}, 1, true},
        {"no counted item", 5, 1, 1, {Plain, Water}, 0, false},
        {"under the player", 5, 0, 0, {Fire}, 1, true},
        {"another floor", 5, 1, 0, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_tiles.clear();
        fireStream(c.distance);
        place(offset(kPlayer, c.dx, c.dy), c.items);
        place(offset(kPlayer, c.dx, c.dy, -1), {Fire, Fire, Fire}); // the floor above never counts
        startAt(kPlayer);
        EXPECT_EQ(count(7), c.expected);
        const TileAmbience* record = g_sounds.getTileAmbience(offset(kPlayer, c.dx, c.dy));
        EXPECT_EQ(record != nullptr, c.record);
        if (record) {
            EXPECT_EQ(record->countOf(7), c.expected);
        }
        EXPECT_FALSE(g_sounds.getTileAmbience(offset(kPlayer, c.dx, c.dy, -1)));
        EXPECT_EQ(sourceOf(7) != nullptr, c.expected > 0);
    }
}

TEST_F(AmbienceTest, TheGreatestPairNotAboveTheCountChoosesTheLoop)
{
    struct Case
    {
        std::vector<AmbientPair> pairs;
        int items;
        uint32_t sound; // 0: silent
    };
    const Case cases[] = {
        {{{1, SoundA}, {3, SoundB}}, 1, SoundA},
        {{{1, SoundA}, {3, SoundB}}, 2, SoundA},
        {{{1, SoundA}, {3, SoundB}}, 3, SoundB},
        {{{1, SoundA}, {3, SoundB}}, 5, SoundB},
        {{{3, SoundB}, {1, SoundA}}, 4, SoundB},
        {{{2, SoundA}, {2, SoundB}}, 2, SoundB},
        {{{2, SoundA}}, 1, 0},
        {{}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items");
        m_tiles.clear();
        catalogue({{7, {Fire}, 5, c.pairs}});
        for (int i = 0; i < c.items; ++i)
            place(offset(kPlayer, i, 1), {Fire});
        startAt(kPlayer);
        EXPECT_EQ(count(7), c.items);
        const AmbiencePlayback* playback = g_sounds.getAmbientPlayback(7);
        EXPECT_EQ(playback ? playback->soundId : 0u, c.sound);
        if (playback) {
            ASSERT_TRUE(playback->source);
            EXPECT_TRUE(playback->source->isPlaying());
            EXPECT_TRUE(playback->source->isLooping());
            EXPECT_TRUE(playback->source->isRelative());
            EXPECT_EQ(playback->source->getChannel(), SoundManager::kAmbientChannel);
            const char* files[] = {"", "a.ogg", "b.ogg", "c.ogg"};
            EXPECT_NE(playback->source->getName().find(std::string("/sounds/1332/") + files[c.sound]),
                      std::string::npos)
                << playback->source->getName();
        }
    }
}

TEST_F(AmbienceTest, TheClosestItemSetsGainAndSide)
{
    struct Case
    {
        int dx, dy;
        float gain; // of the channel's
        float pan;  // towards the closest item's side
    };
    // Stream distance 10; the channel at gain 0.5.
    const Case cases[] = {
        {0, 0, 1.0f, 0.0f}, {9, 0, 0.1f, 0.9f},  {10, 0, 0.1f, 1.0f},  {-10, 0, 0.1f, -1.0f},
        {5, 0, 0.5f, 0.5f}, {0, -6, 0.4f, 0.0f}, {-6, 8, 0.1f, -0.6f}, {3, 4, 0.5f, 0.3f},
    };
    g_sounds.getChannel(SoundManager::kAmbientChannel)->setGain(0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        m_tiles.clear();
        fireStream(10);
        place(offset(kPlayer, c.dx, c.dy), {Fire});
        place(offset(kPlayer, c.dx * 2 + (c.dx == 0 ? 12 : 0), 0), {Fire}); // farther: never the closest
        startAt(kPlayer);
        const auto source = sourceOf(7);
        ASSERT_TRUE(source);
        EXPECT_NEAR(source->getGain(), c.gain * 0.5f, 1e-5f);
        // Placed on the unit circle in front of the listener; the reported point truncates.
        EXPECT_NEAR(source->getPan(), c.pan, 1e-5f);
        EXPECT_EQ(source->getPosition(), Point(static_cast<int>(c.pan), 0));
        ALfloat x = 0, y = 0, z = 0;
        alGetSource3f(source->getSourceId(), AL_POSITION, &x, &y, &z);
        EXPECT_NEAR(x, c.pan, 1e-5f);
        EXPECT_NEAR(z, -std::sqrt(1.0f - c.pan * c.pan), 1e-5f);
        EXPECT_EQ(g_sounds.getAmbienceStreamState(7)->closestPosition, offset(kPlayer, c.dx, c.dy));
    }
}

TEST_F(AmbienceTest, AStepWithdrawsTheTrailingEdgeScansTheLeadingOneAndKeepsTheLoop)
{
    fireStream(8);
    place(offset(kPlayer, -8, 0), {Fire});      // the west edge
    place(offset(kPlayer, 9, 0), {Fire});       // just beyond the east edge
    place(offset(kPlayer, 2, 0), {Fire, Fire}); // stays in range
    place(offset(kPlayer, -6, 6), {Fire});      // in range only after the diagonal step
    startAt(kPlayer);
    ASSERT_EQ(count(7), 3);
    const auto source = sourceOf(7);
    ASSERT_TRUE(source);
    const float gainBefore = source->getGain();

    moveTo(offset(kPlayer, 1, 0));
    EXPECT_FALSE(g_sounds.isRebuildPending());
    EXPECT_EQ(g_sounds.getAmbiencePlayerPosition(), offset(kPlayer, 1, 0));
    EXPECT_FALSE(g_sounds.getTileAmbience(offset(kPlayer, -8, 0)));
    ASSERT_TRUE(g_sounds.getTileAmbience(offset(kPlayer, 9, 0)));
    EXPECT_EQ(count(7), 3);
    EXPECT_EQ(g_sounds.getAmbienceStreamState(7)->closestPosition, offset(kPlayer, 2, 0));
    EXPECT_DOUBLE_EQ(g_sounds.getAmbienceStreamState(7)->closestDistance, 1.0);
    // The same loop goes on in the same source, louder now.
    EXPECT_EQ(sourceOf(7), source);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_GT(source->getGain(), gainBefore);
    EXPECT_NEAR(source->getGain(), 1.0f - 1.0f / 8, 1e-5f);

    // A diagonal step south-west drops the east tile and scans the south-west corner.
    moveTo(offset(kPlayer, 0, 1));
    EXPECT_FALSE(g_sounds.isRebuildPending());
    EXPECT_FALSE(g_sounds.getTileAmbience(offset(kPlayer, 9, 0)));
    EXPECT_FALSE(g_sounds.getTileAmbience(offset(kPlayer, -8, 0))); // 8.06 away
    ASSERT_TRUE(g_sounds.getTileAmbience(offset(kPlayer, -6, 6)));
    EXPECT_EQ(g_sounds.getTileAmbience(offset(kPlayer, -6, 6))->countOf(7), 1);
    EXPECT_EQ(count(7), 3);
    EXPECT_EQ(g_sounds.getAmbienceStreamState(7)->closestPosition, offset(kPlayer, 2, 0));
    EXPECT_EQ(sourceOf(7), source);
}

TEST_F(AmbienceTest, JumpsFloorChangesAndInvalidPositionsRebuildOrReset)
{
    struct Case
    {
        const char* what;
        SoundPosition to;
        bool rebuild;  // pending until the next tick
        int32_t after; // the count once it is done
    };
    const SoundPosition invalid;
    const Case cases[] = {
        {"two tiles", offset(kPlayer, 2, 0), true, 2},
        {"a knight's move", offset(kPlayer, 2, 1), true, 2},
        {"a floor up", offset(kPlayer, 0, 0, -1), true, 3},
        {"invalid", invalid, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_tiles.clear();
        fireStream(5);
        place(offset(kPlayer, -4, 0), {Fire});
        place(offset(kPlayer, 6, 0), {Fire, Fire});
        place(offset(kPlayer, 1, 0, -1), {Fire, Fire, Fire}); // the floor above
        startAt(kPlayer);
        ASSERT_EQ(count(7), 1);
        ASSERT_TRUE(sourceOf(7));

        moveTo(c.to);
        EXPECT_EQ(g_sounds.isRebuildPending(), c.rebuild);
        if (c.rebuild) {
            EXPECT_EQ(count(7), 1); // nothing changes before the tick
        } else {
            EXPECT_FALSE(g_sounds.isPlayerPositionKnown());
        }
        tick();
        EXPECT_FALSE(g_sounds.isRebuildPending());
        EXPECT_EQ(count(7), c.after);
        EXPECT_EQ(sourceOf(7) != nullptr, c.after > 0);
        EXPECT_EQ(g_sounds.isPlayerPositionKnown(), c.rebuild);
    }
}

TEST_F(AmbienceTest, DisablingTheAmbientChannelStopsEveryAmbientSourceAtTheNextUpdate)
{
    catalogue({{7, {Fire}, 5, {{1, SoundA}}}, {8, {Water}, 5, {{1, SoundB}}}});
    place(offset(kPlayer, 1, 0), {Fire, Water});
    startAt(kPlayer);
    const auto fire = sourceOf(7);
    const auto water = sourceOf(8);
    ASSERT_TRUE(fire && water);

    const auto channel = g_sounds.getChannel(SoundManager::kAmbientChannel);
    channel->setEnabled(false);
    tick();
    EXPECT_EQ(g_sounds.getAmbientPlaybackCount(), 0u);
    EXPECT_FALSE(fire->isPlaying());
    EXPECT_FALSE(water->isPlaying());
    EXPECT_EQ(count(7), 1); // the counts go on

    channel->setEnabled(true);
    tick();
    EXPECT_EQ(g_sounds.getAmbientPlaybackCount(), 2u);
    ASSERT_TRUE(sourceOf(7));
    EXPECT_TRUE(sourceOf(7)->isPlaying());

    // A new channel gain reaches the kept sources at the next update.
    const auto kept = sourceOf(7);
    const float gain = kept->getGain();
    channel->setGain(0.25f);
    tick();
    EXPECT_EQ(sourceOf(7), kept);
    EXPECT_NEAR(kept->getGain(), gain * 0.25f, 1e-5f);
}

TEST_F(AmbienceTest, ATileChangeIsHeardAtTheNextTick)
{
    fireStream(5);
    startAt(kPlayer);
    EXPECT_FALSE(sourceOf(7));

    // Dropped in range: heard from the next update on, within 100 ms.
    const SoundPosition spot = offset(kPlayer, 2, -1);
    place(spot, {Plain, Fire});
    g_sounds.onAmbientTileChange(spot);
    EXPECT_EQ(count(7), 0);
    setClock(m_now + SoundManager::kUpdateInterval);
    g_sounds.poll();
    EXPECT_EQ(count(7), 1);
    ASSERT_TRUE(sourceOf(7));
    EXPECT_TRUE(sourceOf(7)->isPlaying());

    // A second item on the tile keeps the loop; taking both away stops it.
    const auto source = sourceOf(7);
    place(spot, {Plain, Fire, Fire});
    g_sounds.onAmbientTileChange(spot);
    tick();
    EXPECT_EQ(count(7), 2);
    EXPECT_EQ(sourceOf(7), source);
    place(spot, {Plain});
    g_sounds.onAmbientTileChange(spot);
    tick();
    EXPECT_EQ(count(7), 0);
    EXPECT_FALSE(g_sounds.getTileAmbience(spot));
    EXPECT_FALSE(sourceOf(7));
    EXPECT_FALSE(source->isPlaying());

    // Ignored while a rebuild is pending (it covers the tile) and for an invalid position.
    g_sounds.onAmbientTileChange(SoundPosition());
    g_sounds.requestAmbienceRebuild();
    g_sounds.onAmbientTileChange(spot);
    EXPECT_EQ(g_sounds.getDirtyAmbientTileCount(), 0u);
}

TEST_F(AmbienceTest, ANewLoopReplacesTheSourceAndResetStopsEverything)
{
    catalogue({{7, {Fire}, 5, {{1, SoundA}, {2, SoundB}}}});
    const SoundPosition spot = offset(kPlayer, 0, 3);
    place(spot, {Fire});
    startAt(kPlayer);
    const auto first = sourceOf(7);
    ASSERT_TRUE(first);
    place(spot, {Fire, Fire});
    g_sounds.onAmbientTileChange(spot);
    tick();
    const auto second = sourceOf(7);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->isPlaying());
    EXPECT_EQ(g_sounds.getAmbientPlayback(7)->soundId, SoundB);

    g_sounds.resetAmbience();
    EXPECT_FALSE(second->isPlaying());
    EXPECT_EQ(g_sounds.getAmbientPlaybackCount(), 0u);
    EXPECT_FALSE(g_sounds.getAmbienceStreamState(7));
    EXPECT_FALSE(g_sounds.isPlayerPositionKnown());
    tick(); // nothing comes back by itself
    EXPECT_EQ(g_sounds.getAmbientPlaybackCount(), 0u);
}

TEST_F(AmbienceTest, TheSnapshotListsTheStreamsByDistanceThenCount)
{
    catalogue({{7, {Fire}, 8, {{1, SoundA}}},
               {8, {Water, Fire}, 8, {{1, SoundB}, {3, SoundC}}},
               {9, {Plain}, 8, {{1, SoundC}}}});
    place(offset(kPlayer, 3, 0), {Plain, Water, Fire}); // 9 and 8 (its first item is water) at 3
    place(offset(kPlayer, 0, 2), {Fire});               // 7 and 8 at 2
    place(offset(kPlayer, 0, -5), {Fire});
    startAt(kPlayer);

    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    struct Row
    {
        uint32_t effect;
        uint16_t item;
        uint32_t count;
        float distance;
        uint32_t audio;
        std::string file;
    };
    const Row expected[] = {
        {8, Fire, 4, 2.0f, SoundC, "c.ogg"},
        {7, Fire, 3, 2.0f, SoundA, "a.ogg"},
        {9, Plain, 1, 3.0f, SoundC, "c.ogg"},
    };
    ASSERT_EQ(snapshot.items.size(), std::size(expected));
    for (size_t i = 0; i < snapshot.items.size(); ++i) {
        SCOPED_TRACE(i);
        const SoundDebugItem& row = snapshot.items[i];
        EXPECT_EQ(row.effectId, expected[i].effect);
        EXPECT_EQ(row.itemId, expected[i].item);
        EXPECT_EQ(row.itemCount, expected[i].count);
        EXPECT_FLOAT_EQ(row.distance, expected[i].distance);
        EXPECT_EQ(row.audioFileId, expected[i].audio);
        EXPECT_EQ(row.fileName, expected[i].file);
    }
    EXPECT_EQ(snapshot.items[2].position, offset(kPlayer, 3, 0));

    // The water on the far tile is the first item stream 8 counts there.
    m_tiles.erase(ambientKey(offset(kPlayer, 0, 2)));
    g_sounds.onAmbientTileChange(offset(kPlayer, 0, 2));
    tick();
    const SoundDebugSnapshot later = g_sounds.getDebugSnapshot();
    const auto row8 = std::find_if(later.items.begin(), later.items.end(),
                                   [](const SoundDebugItem& r) { return r.effectId == 8; });
    ASSERT_NE(row8, later.items.end());
    EXPECT_EQ(row8->itemId, Water);
    EXPECT_EQ(row8->itemCount, 3u);
    EXPECT_EQ(row8->position, offset(kPlayer, 3, 0));

    // Every ambient source is listed as an item's; a plain one on the channel is not.
    const auto plain = g_sounds.playOnChannel(SoundManager::kAmbientChannel, "/sounds/1332/a.ogg", 0, 1, 1);
    ASSERT_TRUE(plain);
    int ambient = 0, other = 0;
    for (const SoundDebugSource& source : g_sounds.getDebugSnapshot().sources)
        (source.kind == "item-ambient" ? ambient : other) += 1;
    EXPECT_EQ(ambient, 3);
    EXPECT_EQ(other, 1);
}

TEST_F(AmbienceTest, PositionKeysAreDistinctWhereThePackedFormulaWraps)
{
    // Pairs the 32-bit packing ((x * 8192 + y) * 16 + z) maps to one value.
    const std::pair<SoundPosition, SoundPosition> pairs[] = {
        {{100, 100, 7}, {32868, 100, 7}},
        {{16384, 0, 7}, {49152, 0, 7}},
        {{1, 8192, 7}, {2, 0, 7}},
    };
    for (const auto& [a, b] : pairs) {
        EXPECT_NE(ambientKey(a), ambientKey(b));
        EXPECT_EQ(ambientKeyPosition(ambientKey(a)), a);
        EXPECT_EQ(ambientKeyPosition(ambientKey(b)), b);
    }
    // Far out on the map the ambience counts as near the origin.
    fireStream(5);
    const SoundPosition far{60000, 50000, 7};
    place(offset(far, 1, 0), {Fire});
    place(offset(far, -1, 0), {Fire});
    startAt(far);
    EXPECT_EQ(count(7), 2);
    moveTo(offset(far, 1, 1));
    EXPECT_EQ(count(7), 2);
}

TEST_F(AmbienceTest, AHugeCatalogueDistanceCountsAs64)
{
    fireStream(4000000000u);
    EXPECT_EQ(g_sounds.getMaxAmbientDistance(), 64u);
    place(offset(kPlayer, 64, 0), {Fire});
    place(offset(kPlayer, 0, -65), {Fire});
    place(offset(kPlayer, 46, 46), {Fire}); // 65.05 away
    startAt(kPlayer);
    EXPECT_EQ(count(7), 1);
    ASSERT_TRUE(sourceOf(7));
    EXPECT_NEAR(sourceOf(7)->getGain(), 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(sourceOf(7)->getPan(), 1.0f);
    // At the map's edge the scan stays on the map.
    m_tiles.clear();
    place(SoundPosition{1, 65534, 7}, {Fire});
    startAt(SoundPosition{0, 65533, 7});
    EXPECT_EQ(count(7), 1);
}

} // namespace
