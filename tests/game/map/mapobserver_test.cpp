// What the map and its tiles announce to a listener registered with Map::addObserver, the way
// the minimap, the sound ambience and the game map panel's texts hear of the world, and what
// the map recalls of positions it holds no tile for.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/map/mapobserver.h"
#include "game/worldtestenv.h"

namespace {

using namespace world;
using Strings = std::vector<std::string>;

// The floor is left out, so 1001,1001,7 reads "1001,1001" and positions that differ only in z give
// the same text.
std::string text(const Position& pos) { return std::to_string(pos.x) + "," + std::to_string(pos.y); }

// Writes down every announcement in order; remembers one position when asked to.
class Recorder final : public MapObserver
{
public:
    void onMapInit() override { heard.push_back("init"); }
    void onTileUpdate(const Position& pos, const ThingPtr& thing, int operation) override
    {
        // The operation is written as its bare number: in the cases below adding gives 0, removing
        // 1 and cleaning 2. The word " thing" appears only for a non-null pointer, which is how a
        // cleaned tile is told from a removed item.
        heard.push_back("tile " + text(pos) + " " + std::to_string(operation) + (thing ? " thing" : ""));
    }
    void onTileForgotten(const Position& pos) override { heard.push_back("forgotten " + text(pos)); }
    void onAmbientTileChange(const Position& pos) override { heard.push_back("ambient " + text(pos)); }
    void onAmbienceRebuild() override { heard.push_back("rebuild"); }
    void onAmbienceReset() override { heard.push_back("silence"); }
    void onTileTextChange(const TilePtr& tile, bool add) override
    {
        heard.push_back(std::string(add ? "text+ " : "text- ") + text(tile->getPosition()));
    }
    bool recallTile(const Position& pos, MinimapTile& out) override
    {
        // On false the output tile stays untouched, and the map is then expected to answer with
        // the blank one.
        if (!remembers || pos != remembered)
            return false;
        out = MinimapTile{MinimapFlagSeen, 77, 10};
        return true;
    }

    Strings heard;
    bool remembers = false;
    Position remembered;
};

class MapObserverTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        enterMapWorld();
        g_map.init();
        g_map.setCentralPosition(kCentre);
        drain();
        // Registered last, so the announcements of the init and of the centre change above never
        // reach the recorder.
        Map::addObserver(&recorder);
    }

    void TearDown() override
    {
        // The map was given the address of a fixture member, so it has to let go of it before the
        // fixture is destroyed. Doing it first also keeps the teardown's own map changes out of
        // the recorder.
        Map::removeObserver(&recorder);
        g_textDispatcher.poll();
        WorldTest::TearDown();
        g_map.resetAwareRange();
    }

    static constexpr Position kCentre{1000, 1000, 7};
    Recorder recorder;
};

TEST_F(MapObserverTest, TheWorldsChangesAreAnnouncedInOrder)
{
    const Position spot = kCentre.translated(1, 1);
    const Position bare = kCentre.translated(2, 1); // same tile block, never a tile
    const std::string s = text(spot), b = text(bare);
    const ItemPtr ground = item(Ground);
    const ItemPtr torch = item(Torch);
    const CreaturePtr monster = creature(0x40000002);
    struct Case
    {
        const char* what;
        std::function<void()> act;
        Strings heard;
    };
    // The rows share one map and run in order, each relying on the state the earlier ones left:
    // the centre must be back before items are laid at the spot, and the torch and the monster can
    // only go because they came before.
    const Case cases[] = {
        {"a step keeps the ambience", [&] { g_map.setCentralPosition(kCentre.translated(1, 1)); }, {}},
        {"a jump gathers it afresh", [&] { g_map.setCentralPosition(kCentre.translated(40, 0)); }, {"rebuild"}},
        {"and back", [&] { g_map.setCentralPosition(kCentre); }, {"rebuild"}},
        {"an item comes", [&] { g_map.addThing(ground, spot); }, {"tile " + s + " 0 thing", "ambient " + s}},
        {"a second item", [&] { g_map.addThing(torch, spot); }, {"tile " + s + " 0 thing", "ambient " + s}},
        {"a creature is no item", [&] { g_map.addThing(monster, spot); }, {"tile " + s + " 0 thing"}},
        {"an item goes", [&] { g_map.removeThing(torch); }, {"tile " + s + " 1 thing", "ambient " + s}},
        {"a creature goes", [&] { g_map.removeThing(monster); }, {"tile " + s + " 1 thing"}},
        {"a tile is cleaned", [&] { g_map.cleanTile(spot); }, {"tile " + s + " 2", "ambient " + s}},
        {"a position without a tile is cleaned", [&] { g_map.cleanTile(bare); }, {"forgotten " + b}},
        {"a world reset silences it", [&] { g_map.resetWorld(); }, {"silence"}},
        {"a clean silences it twice", [&] { g_map.clean(); }, {"silence", "silence"}},
        {"every init is told", [&] { g_map.init(); }, {"init"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied before each act, so a row is compared with its own announcements alone.
        recorder.heard.clear();
        c.act();
        // The whole list is compared, so a surplus announcement fails as well as a missing one,
        // and the tile update has to come before the ambient change.
        EXPECT_EQ(recorder.heard, c.heard);
    }
}

TEST_F(MapObserverTest, ATilesTextIsAnnouncedOneServerBeatLaterAndWithdrawnByClean)
{
    const Position spot = kCentre.translated(-1, 2);
    g_map.addThing(item(Ground), spot);
    const TilePtr tile = g_map.getTile(spot);
    ASSERT_TRUE(tile);
    // Laying the ground was announced too; dropping that leaves the list empty until the text is
    // heard.
    recorder.heard.clear();
    tile->setText("hello", Color::white);
    // One short of the 50 at which the text is announced: 49 must still be silent, and the 1 that
    // follows completes the delay.
    advance(49);
    EXPECT_TRUE(recorder.heard.empty());
    advance(1);
    EXPECT_EQ(recorder.heard, Strings{"text+ " + text(spot)});
    // A second text on the same tile is no new announcement.
    tile->setText("again", Color::white);
    // A full delay passes again, so a late second announcement would show up as a second entry in
    // the list, which was not cleared.
    advance(50);
    EXPECT_EQ(recorder.heard, Strings{"text+ " + text(spot)});
    recorder.heard.clear();
    tile->clean();
    advance(50);
    // Cleaning the tile directly announces only the withdrawn text, with no "tile" entry such as
    // g_map.cleanTile gives.
    EXPECT_EQ(recorder.heard, Strings{"text- " + text(spot)});
}

TEST_F(MapObserverTest, PositionsWithoutATileAreRecalledFromTheListener)
{
    // Far from anything the other tests show the minimap.
    const Position known{30000, 30000, 3};
    // Nobody remembers: the blank tile.
    EXPECT_EQ(g_map.recallTile(known), MinimapTile{});
    EXPECT_EQ(g_map.getMinimapColor(known), MinimapTile{}.color);
    recorder.remembers = true;
    recorder.remembered = known;
    EXPECT_EQ(g_map.recallTile(known), (MinimapTile{MinimapFlagSeen, 77, 10}));
    // The colour alone comes from the same recalled tile: 77 is the second value the recorder
    // fills in.
    EXPECT_EQ(g_map.getMinimapColor(known), 77);
    EXPECT_EQ(g_map.recallTile(known.translated(1, 0)), MinimapTile{});
}

} // namespace
