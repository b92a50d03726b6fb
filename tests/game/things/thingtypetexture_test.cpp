// Thing-type atlases: layout, outfit masks, bounds, builds that stop or fail, asynchronous
// builds, the collector and what draw queues (CPU side of the pools).

#include <functional>
#include <thread>

#include "game/thingtexturetestenv.h"
#include "game/things/item.h"
#include "game/things/thing.h"
#include "game/things/thingtypemanager.h"
#include "game/things/spriteappearances.h"
#include "game/things/tile.h"
#include "graphics/image.h"

using spritefile::Pixels;
using thingfile::Bytes;
using thingfile::Group;

namespace {

// Adds a shorthand for one-cell groups and access to the shared empty texture. Comparing a result
// with that texture tells a request that built nothing from one that gave a real atlas.
class ThingTextureTest : public ThingTextureEnv
{
protected:
    // The sprite list needs one id for each phase. A test that widens the group afterwards has to
    // supply one for each cell too.
    static Group single(std::vector<uint32_t> sprites, uint8_t phases = 1)
    {
        Group g;
        g.phases = phases;
        g.sprites = std::move(sprites);
        return g;
    }

    // The shared texture handed out while a phase has none.
    static std::shared_ptr<Texture> empty() { return item().getTexture(-1); }
};

// Stands in for the light view and notes what draw hands over. Positions and intensities gather
// one entry for each light, while brightness keeps the latest value only.
struct RecordingLight : LightSink
{
    void addLightSource(const Point& position, const Light& light, float brightness) override
    {
        positions.push_back(position);
        intensities.push_back(light.intensity);
        // The parameter hides the member of the same name, hence this->.
        this->brightness = brightness;
    }
    std::vector<Point> positions;
    std::vector<int> intensities;
    float brightness = 0;
};

} // namespace

TEST_F(ThingTextureTest, BestTextureDimension)
{
    struct Case
    {
        int spriteSize, width, height, count;
        Size expected;
    };
    // Sizes are in cells and each side is a power of two. Three frames of 2x2 need 12 cells and
    // get 4x4, and 20 single cells get 4x8. At sprite size 32 the atlas stops at 32x32 = 1024
    // cells even for 5000 frames, so a caller must be ready for frames that do not fit.
    const std::vector<Case> cases = {
        {32, 1, 1, 1, {1, 1}},  {32, 2, 2, 3, {4, 4}},      {32, 1, 1, 6, {2, 4}},      {32, 3, 1, 1, {4, 1}},
        {32, 1, 1, 20, {4, 8}}, {32, 1, 1, 5000, {32, 32}}, {64, 1, 1, 2000, {32, 64}},
    };
    for (const Case& c : cases) {
        // The function reads the sprite size from the global configuration and not from an
        // argument, so it is set anew for each case.
        g_gameConfig.setSpriteSize(uint8_t(c.spriteSize));
        EXPECT_EQ(ThingType::getBestTextureDimension(c.width, c.height, c.count), c.expected)
            << c.spriteSize << ": " << c.width << "x" << c.height << " x" << c.count;
    }
}

TEST_F(ThingTextureTest, OutfitMasksKeepOnlyTheirColour)
{
    // Layer 1: red, green, blue and yellow bands, then a band of another colour.
    Pixels bands = rows(32, 0, 8, 255, 0, 0);
    const Pixels green = rows(32, 8, 16, 0, 255, 0), blue = rows(32, 16, 24, 0, 0, 255),
                 yellow = rows(32, 24, 28, 255, 255, 0), gray = rows(32, 28, 32, 90, 90, 90);
    // The bands cover different rows and are zero elsewhere, so joining them byte by byte with OR
    // gives one picture without mixing colours.
    for (size_t i = 0; i < bands.size(); ++i)
        bands[i] |= green[i] | blue[i] | yellow[i] | gray[i];
    thingfile::File file;
    Group g;
    g.layers = 2;
    // Four patterns of two layers need eight sprites: the base (1) and the mask source (2) in turn
    // for each pattern.
    g.patternX = 4;
    g.sprites = {1, 2, 1, 2, 1, 2, 1, 2};
    file.creatures.push_back(record(g));
    loadAssets({spritefile::solid(32, 40, 40, 40), bands}, file);

    ThingType& outfit = *g_things.getThingType(1, ThingCategoryCreature);
    // getTexture builds the atlas, while getPhaseTexture only hands out what has been built, so
    // the order of these two calls matters.
    ASSERT_TRUE(outfit.getTexture(0));
    const PhaseTexturePtr built = outfit.getPhaseTexture(0);
    ASSERT_TRUE(built);
    // Each of the 4 patterns has its base frame and 4 masks: 4 * 5 = 20.
    ASSERT_EQ(built->frames.size(), 20u);
    // First and last row of each mask, both included. Rows 28 to 31 hold the gray band, which
    // belongs to none of the four and must not widen a mask.
    const std::pair<int, int> maskRows[4] = {{0, 7}, {8, 15}, {16, 23}, {24, 27}};
    for (int x = 0; x < 4; ++x) {
        const FrameBounds& base = built->frames[outfit.getTextureIndex(0, x, 0, 0)];
        EXPECT_EQ(base.drawnRect, Rect(32 * x, 0, 32, 32)) << x;
        for (int m = 0; m < 4; ++m) {
            // Base frames fill the first row of the atlas and mask m the row m + 1. For m = 2 and
            // x = 1 the frame starts at (32, 96).
            const int t = 32 * (m + 1);
            const FrameBounds& mask = built->frames[outfit.getTextureIndex(m + 1, x, 0, 0)];
            EXPECT_EQ(mask.frameRect, Rect(32 * x, t, 32, 32)) << x << "/" << m;
            EXPECT_EQ(mask.drawnRect,
                      Rect(Point(32 * x, t + maskRows[m].first), Point(32 * x + 31, t + maskRows[m].second)))
                << x << "/" << m;
            // The offset counts from the frame's own corner and not from the atlas: for mask 3 it
            // is 24, although the drawn rows start at 128 + 24 = 152.
            EXPECT_EQ(mask.drawnOffset, Point(0, maskRows[m].first));
        }
    }
}

TEST_F(ThingTextureTest, ItemLayersAndCellsShareOneFrame)
{
    thingfile::File file;
    Group layered;
    // Item layers are blended into one frame, unlike the layers of a creature. One sprite fills
    // rows 0 to 9 and the other rows 20 to 31, so only both together give bounds 32 high.
    layered.layers = 2;
    layered.sprites = {1, 2};
    Group big;
    big.width = big.height = 2;
    big.sprites = {3, 0, 0, 0}; // only cell (0, 0)
    file.items = {record(layered), record(big)};
    loadAssets({rows(32, 0, 10, 255, 0, 0), rows(32, 20, 32, 0, 0, 255), spritefile::solid(32, 1, 2, 3)}, file);

    ASSERT_TRUE(item(100).getTexture(0));
    const PhaseTexturePtr blended = item(100).getPhaseTexture(0);
    ASSERT_EQ(blended->frames.size(), 1u);
    EXPECT_EQ(blended->frames[0].drawnRect, Rect(0, 0, 32, 32)) << "both layers in one frame";

    ThingType& large = item(101);
    // The exact size measures the visible part, 32, and not the 64 pixel frame. Asking for it also
    // builds the texture, which the getPhaseTexture call below depends on, as it is dereferenced
    // without a check.
    EXPECT_EQ(large.getExactSize(), 32);
    EXPECT_EQ(large.getExactFrameHeight(), 32);
    const FrameBounds& frame = large.getPhaseTexture(0)->frames[0];
    EXPECT_EQ(frame.frameRect, Rect(0, 0, 64, 64));
    // Cells are placed from the bottom right: with a width of 2, cell 0 starts at (2 - 0 - 1) * 32
    // = 32, and the same holds for the height.
    EXPECT_EQ(frame.drawnRect, Rect(32, 32, 32, 32)) << "cell (0, 0) is the bottom-right one";
    EXPECT_EQ(frame.drawnOffset, Point(32, 32));
    EXPECT_EQ(large.getExactSize(0, 5, 5, 5), 32) << "an index past the end answers for the last frame";

    // A thing answers for its own type.
    struct OnType : Thing
    {
        // A plain pointer is enough, because the type belongs to the manager and outlives this
        // object.
        ThingType* type = nullptr;
        ThingType* getThingType() const override { return type; }
    };
    auto thing = std::make_shared<OnType>();
    thing->type = &large;
    EXPECT_EQ(thing->getExactSize(), 32);
    EXPECT_EQ(thing->getExactSize(0, 5, 5, 5, 0), 32);
}

TEST_F(ThingTextureTest, PhasesWrapInDrawAndStopAtTheEnd)
{
    thingfile::File file;
    file.items.push_back(record(single({1, 2, 3}, 3)));
    loadAssets({spritefile::solid(32, 1, 1, 1), spritefile::solid(32, 2, 2, 2), spritefile::solid(32, 3, 3, 3)}, file);
    ThingType& type = item();
    // The valid phases are 0 to 2. For others getPhaseTexture gives null, but getTexture gives the
    // shared empty texture, so its result can be used without a null test.
    for (const int phase : {3, 4, -1})
        EXPECT_FALSE(type.getPhaseTexture(phase)) << phase;
    EXPECT_EQ(type.getTexture(3), empty());
    EXPECT_TRUE(empty()->isEmpty());

    DrawPool* pool = selectPool();
    // Drawing wraps the phase where the getters refuse it: phase 4 of 3 is drawn as 4 % 3 = 1.
    type.draw(Point(0, 0), 0, 0, 0, 0, 4, Color::white);
    const auto& objects = pool->getObjects(DrawOrder::First);
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_TRUE(type.getPhaseTexture(1));
    EXPECT_EQ(objects[0].state.textureUid, type.getPhaseTexture(1)->texture->getUniqueId());
    EXPECT_FALSE(type.getPhaseTexture(0)) << "only the drawn phase was built";
}

TEST_F(ThingTextureTest, OpacityFadesTheQuadAndClearsTheOpaqueMark)
{
    thingfile::File file;
    // Items 100 and 101 use the same solid sprite, so any difference between them comes from the
    // override. Item 102 has sprite 0, which shows nothing.
    file.items = {record(single({1})), record(single({1})), record(single({0}))};
    loadAssets({spritefile::solid(32, 200, 100, 50)}, file);
    // The override is loaded before the first draw, since a type settles whether it is opaque when
    // its texture is built.
    put("o.luml", "items\n  100\n    opacity: 0.5\n");
    ASSERT_TRUE(g_things.loadLuml("/o"));

    DrawPool* pool = selectPool();
    item(100).draw(Point(0, 0), 0, 0, 0, 0, 0, Color::white);
    item(101).draw(Point(40, 0), 0, 0, 0, 0, 0, Color::white);
    item(102).draw(Point(80, 0), 0, 0, 0, 0, 0, Color::white); // nothing visible: nothing queued
    const auto& objects = pool->getObjects(DrawOrder::First);
    ASSERT_EQ(objects.size(), 2u);
    // Half opacity goes into the alpha of the queued colour, cut down to a whole number: 0.5 * 255
    // = 127.5 gives 127.
    EXPECT_EQ(objects[0].state.color, Color(255, 255, 255, 127));
    EXPECT_EQ(objects[1].state.color, Color::white);
    // The pixels are solid, but a faded item lets what lies behind it show through and must not
    // count as covering it.
    EXPECT_FALSE(item(100).isOpaque());
    EXPECT_TRUE(item(101).isOpaque());
    // The texture of item 102 does exist. Its frame has no visible pixel and so no valid drawn
    // rectangle, which is why draw queued nothing for it.
    EXPECT_FALSE(item(102).getPhaseTexture(0)->frames[0].drawnRect.isValid());
}

TEST_F(ThingTextureTest, LightIsAddedAtTheCentre)
{
    thingfile::File file;
    // Attribute 22 carries two 16-bit values, the intensity 5 and the colour 200. The second item
    // has no light, and drawing it must add none.
    file.items = {record(single({1}), Bytes().u8(22).u16(5).u16(200)), record(single({1}))};
    loadAssets({spritefile::solid(32, 1, 1, 1)}, file);
    selectPool();
    RecordingLight light;
    item(100).draw(Point(10, 10), 0, 0, 0, 0, 0, Color::white, false, &light);
    item(101).draw(Point(10, 10), 0, 0, 0, 0, 0, Color::white, true, &light);
    ASSERT_EQ(light.positions.size(), 1u);
    // A 32 pixel item drawn at 10 covers 10 to 41, and the middle in whole numbers is (10 + 41) /
    // 2 = 25.
    EXPECT_EQ(light.positions[0], Point(25, 25));
    EXPECT_EQ(light.intensities[0], 5);
    EXPECT_EQ(light.brightness, 1.0f);
}

TEST_F(ThingTextureTest, BuildsThatCannotFinishLeaveNoTexture)
{
    thingfile::File file;
    Group big;
    big.width = big.height = 2;
    big.sprites = {1, 1, 1, 1};
    file.items = {record(single({1})), record(big), record(single({1}))};
    loadAssets({spritefile::solid(32, 1, 1, 1)}, file);

    // Busy sprite file: nothing now, built on the next request.
    {
        // The lease keeps the sprite file busy until the end of this block, where it is given back
        // and the next request can build.
        const SpriteManager::SlotLease held = g_sprites.leaseSlot();
        EXPECT_EQ(item(100).getTexture(0), empty());
        EXPECT_FALSE(item(100).hasTexture());
        // The loading mark has to be dropped when a build gives up. If it stayed, later requests
        // would wait for a build that is no longer running.
        EXPECT_FALSE(item(100).isLoading());
    }
    EXPECT_NE(item(100).getTexture(0), empty());
    EXPECT_TRUE(item(100).hasTexture());

    // A custom image smaller than the frame is used as it is and scanned inside itself.
    Pixels small = spritefile::solid(8, 9, 9, 9);
    // Byte 3 is the alpha of the first pixel. One transparent corner pixel does not shrink the
    // bounds, since other pixels still reach the same edges.
    small[3] = 0;
    put("img/small.png", spritefile::png(8, 8, small));
    put("o.luml", "items\n  101\n    image: /img/small\n  102\n    image: /img/none\n");
    ASSERT_TRUE(g_things.loadLuml("/o"));
    ASSERT_TRUE(item(101).getTexture(0));
    const FrameBounds& frame = item(101).getPhaseTexture(0)->frames[0];
    // The frame keeps the size of the item's 2x2 cells, while the scan for visible pixels has to
    // stay within the 8x8 image and not read past its data.
    EXPECT_EQ(frame.frameRect, Rect(0, 0, 64, 64));
    EXPECT_EQ(frame.drawnRect, Rect(0, 0, 8, 8));

    // An unreadable one fails, logged, and the next request tries again.
    g_logger.clearHistory();
    EXPECT_EQ(item(102).getTexture(0), empty());
    EXPECT_FALSE(item(102).isLoading());
    item(102).getTexture(0);
    // Two requests give two log lines: a failure is not remembered as final, so the image is tried
    // again each time.
    EXPECT_EQ(loggedCount("Failed to build the texture of thing"), 2);
    EXPECT_FALSE(item(102).hasTexture());
}

TEST_F(ThingTextureTest, SheetSpriteMissingFailsEveryRequest)
{
    thingfile::File file;
    file.items.push_back(record(single({77})));
    loadAssets({}, file);
    // From protocol 1281 on, sprites come from the sheets and no longer from the sprite file. No
    // sheet provides id 77.
    g_game.setProtocolVersion(1281);
    item().getTexture(0);
    item().getTexture(0);
    EXPECT_EQ(loggedCount("Failed to fetch sprite id 77 for thing  (100, item), layer 0, pattern 0x0x0, frame 0"), 2);
    EXPECT_FALSE(item().hasTexture());
}

TEST_F(ThingTextureTest, SpriteSizeZeroBuildsNothing)
{
    thingfile::File file;
    file.items.push_back(record(single({1})));
    loadAssets({spritefile::solid(32, 1, 1, 1)}, file);
    // The size drops to 0 after the assets were read with 32 pixel sprites. The texture code then
    // has no cell to lay out, and every request has to end early with the empty texture or a size
    // of 0.
    g_gameConfig.setSpriteSize(0);
    DrawPool* pool = selectPool();
    EXPECT_EQ(item().getTexture(0), empty());
    item().draw(Point(0, 0), 0, 0, 0, 0, 0, Color::white);
    EXPECT_EQ(item().getExactSize(), 0);
    EXPECT_EQ(item().getExactFrameHeight(), 0);
    EXPECT_FALSE(item().hasTexture());
    EXPECT_TRUE(pool->getObjects(DrawOrder::First).empty());
}

TEST_F(ThingTextureTest, FramesBeyondTheLargestAtlasAreLeftOut)
{
    thingfile::File file;
    Group wide; // wider than the largest atlas (32 cells): no frame fits a row
    // A frame is not split over rows, and 40 cells exceed the 32 of the widest row, so this one
    // has no place at all.
    wide.width = 40;
    wide.sprites.assign(40, 1);
    Group many; // 1600 frames of one cell: only 1024 fit
    many.patternX = 40;
    many.patternY = 40;
    many.sprites.assign(1600, 1);
    file.items = {record(wide), record(many)};
    loadAssets({spritefile::solid(32, 1, 1, 1)}, file);

    // Leaving frames out does not fail the build: the texture is a real one, and only the
    // rectangle of the missing frame is invalid.
    ASSERT_NE(item(100).getTexture(0), empty());
    EXPECT_FALSE(item(100).getPhaseTexture(0)->frames[0].frameRect.isValid());
    ASSERT_NE(item(101).getTexture(0), empty());
    const auto& frames = item(101).getPhaseTexture(0)->frames;
    // The list keeps an entry for all 1600 frames, so an index worked out from the patterns stays
    // within it even when its frame was left out.
    ASSERT_EQ(frames.size(), 1600u);
    // Frame 1023 = 31 * 32 + 31 takes the last cell of the last row, and 1024 is the first one
    // without a place.
    EXPECT_EQ(frames[1023].drawnRect, Rect(31 * 32, 31 * 32, 32, 32));
    EXPECT_FALSE(frames[1024].frameRect.isValid());
}

TEST_F(ThingTextureTest, AsynchronousBuildsAndTheCollector)
{
    thingfile::File file;
    file.items = {record(single({1, 1}, 2)), record(single({1}))};
    // No sprites are given here, because the pixels are to come from the sheet once the protocol
    // is 1281.
    loadAssets({}, file);
    // Sheet sprite 1: its top four rows transparent.
    Pixels sheetPixels(size_t(384) * 384 * 4, 0);
    // A sheet of 384 x 384 pixels holds 12 x 12 = 144 sprites, which matches the ids 1 to 144
    // below. Only the alpha byte of rows 4 to 31 in the first cell is set, so sprite 1 is visible
    // over 28 rows.
    for (int y = 4; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            sheetPixels[(size_t(y) * 384 + x) * 4 + 3] = 255;
    put("assets/s.bin", spritefile::writeSheet(spritefile::sheetBitmap(sheetPixels)));
    const auto sheet = std::make_shared<SpriteSheet>(1, 144, 0, "s.bin");
    g_spriteAppearances.setSheets({sheet}, 145, "/assets/");
    g_game.setProtocolVersion(1281);
    // The query is a lambda without captures, so the flag must be static, and it is atomic so that
    // other threads can read it as well.
    static std::atomic<bool> async{true};
    // A static is initialised once for the whole run, so the value is set again in case the test
    // is repeated.
    async = true;
    assetloading::setAsyncTextureQuery([] { return async.load(); });

    // While the sheet is busy in another thread, the frame height is 0 and not kept.
    sheet->state = 1;
    // The 0 means that the height is not known yet. It must not be stored, or the 28 expected
    // further down would not appear.
    EXPECT_EQ(item(100).getExactFrameHeight(), 0);
    // Waiting for the pool lets any task started above finish while the sheet is still marked
    // busy, so the state is not changed under a running build.
    g_workerPool->wait();
    EXPECT_FALSE(item(100).hasTexture());
    sheet->state = 0;

    EXPECT_EQ(item(100).getTexture(0), empty()) << "the first request only starts the build";
    g_workerPool->wait();
    EXPECT_FALSE(item(100).isLoading());
    EXPECT_TRUE(item(100).getPhaseTexture(1)) << "one task builds every phase";
    EXPECT_NE(item(100).getTexture(0), empty());
    EXPECT_EQ(item(100).getExactFrameHeight(), 28);
    item(101).getTexture(0);
    g_workerPool->wait();
    ASSERT_TRUE(item(101).hasTexture());

    // Drawn into the user interface, sheet sprites are built at once.
    item(101).unloadTextures();
    selectPool(DrawPoolType::Foreground);
    EXPECT_NE(item(101).getTexture(0), empty());

    // At the collection, item 100 was last used 59 + 2 = 61 seconds ago and item 101 only 2, so
    // the time limit has to lie between the two.
    advanceSeconds(59);
    item(101).getTexture(0);
    advanceSeconds(2);
    g_things.collectUnusedTextures();
    EXPECT_FALSE(item(100).hasTexture()) << "unused for 61 s";
    // The collector releases all phases of a type together, including phase 1, which was built but
    // not asked for through getTexture.
    EXPECT_FALSE(item(100).getPhaseTexture(1));
    EXPECT_TRUE(item(101).hasTexture()) << "used 2 s ago";

    // Back on the map pool, builds are asynchronous again, so the first request after the
    // collection gives the empty texture.
    selectPool(DrawPoolType::Map);
    EXPECT_EQ(item(100).getTexture(0), empty());
    g_workerPool->wait();
    EXPECT_TRUE(item(100).hasTexture()) << "rebuilt on request";
}

TEST_F(ThingTextureTest, DrawingABuiltPhaseKeepsItFromTheCollector)
{
    // A draw of a phase already built takes it without asking for the texture again: it must
    // still count as a use, or the collector drops the textures of a map in plain view.
    thingfile::File file;
    file.items = {record(single({1})), record(single({1}))};
    loadAssets({spritefile::solid(32, 1, 2, 3)}, file);
    selectPool();
    for (const uint16_t id : {100, 101})
        item(id).draw(Point(0, 0), 0, 0, 0, 0, 0, Color::white);
    // Both phases must exist before the clock moves. Otherwise the second draw of item 100 would
    // build its texture and not take the path for a finished phase.
    ASSERT_TRUE(item(100).hasTexture());
    ASSERT_TRUE(item(101).hasTexture());

    advanceSeconds(59);
    item(100).draw(Point(0, 0), 0, 0, 0, 0, 0, Color::white);
    advanceSeconds(2);
    g_things.collectUnusedTextures();
    EXPECT_TRUE(item(100).hasTexture()) << "drawn 2 s ago";
    EXPECT_FALSE(item(101).hasTexture()) << "drawn 61 s ago";
}

TEST_F(ThingTextureTest, CollectorWalksCategoriesInBatches)
{
    thingfile::File file;
    // 600 items take the ids 100 to 699, so the last one falls into the second batch of 500 ids.
    for (int i = 0; i < 600; ++i)
        file.items.push_back(record(single({1})));
    file.effects.push_back(record(single({1})));
    loadAssets({spritefile::solid(32, 1, 1, 1)}, file);
    ThingType& last = item(699);
    ThingType& effect = *g_things.getThingType(1, ThingCategoryEffect);
    last.getTexture(0);
    effect.getTexture(0);
    // Both textures are past the limit from here on, so what decides when each is dropped is the
    // collector's position alone.
    advanceSeconds(61);

    g_things.collectUnusedTextures(); // items 0..499
    EXPECT_TRUE(last.hasTexture());
    g_things.collectUnusedTextures(); // items 500..700
    EXPECT_FALSE(last.hasTexture());
    // A call does not go on into the next category when it has room left. Creatures take a call of
    // their own even though the file has none, and the effect has to wait for the fourth.
    g_things.collectUnusedTextures(); // creatures
    EXPECT_TRUE(effect.hasTexture());
    g_things.collectUnusedTextures(); // effects
    EXPECT_FALSE(effect.hasTexture());
}

// A tile keeps what the map view's covered and shade tests ask of its stack: the answers must
// follow a type that learns its opacity only when its texture is built, and every change of
// the stack.
TEST_F(ThingTextureTest, TileAnswersAnewWhenATypeLearnsItsOpacityOrTheStackChanges)
{
    thingfile::File file;
    Group tall = single({1, 1, 1, 1});
    // The group becomes 2x2 cells, which is why it was given four sprites. This size sets item 102
    // apart from 103, a ground of a single cell.
    tall.width = tall.height = 2;
    file.items = {record(single({1})), record(single({2})), record(tall, Bytes().u8(0).u16(100)),
                  record(single({1}), Bytes().u8(0).u16(100))};
    // Sprite 2 covers only its top rows: a type of it is not opaque.
    loadAssets({spritefile::solid(32, 200, 100, 50), rows(32, 0, 8, 255, 0, 0)}, file);
    selectPool();

    const auto tile = std::make_shared<Tile>(Position(100, 100, 7));
    const ItemPtr solid = Item::create(100), clear = Item::create(101);
    tile->addThing(solid, -1);
    tile->addThing(clear, -1);
    // Asking now makes the tile store an answer while neither type is known, and an unknown
    // opacity counts as not opaque. The later checks need that stored answer to be replaced.
    EXPECT_FALSE(tile->isFullyOpaque()) << "no texture built yet: opacity unknown";
    // The type is drawn directly and not through the tile, so the tile's stack does not change and
    // the tile has to notice the change in the type itself.
    item(101).draw(Point(0, 0), 0, 0, 0, 0, 0, Color::white);
    ASSERT_FALSE(item(101).isOpaque());
    EXPECT_FALSE(tile->isFullyOpaque()) << "the transparent type learned its opacity";
    item(100).draw(Point(0, 0), 0, 0, 0, 0, 0, Color::white);
    ASSERT_TRUE(item(100).isOpaque());
    EXPECT_TRUE(tile->isFullyOpaque()) << "the opaque type learned its opacity";

    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool opaque, tallGround;
    };
    // Neither ground type is drawn, so their opacity stays unknown. In the steps below,
    // isFullyOpaque therefore depends only on whether the solid item is on the tile.
    const ItemPtr tallGround = Item::create(102), flatGround = Item::create(103);
    // The steps run in order on the same tile, each starting from the stack the one before left.
    // The first one starts with the solid and the clear item.
    const std::vector<Step> steps = {
        {"opaque item removed", [&] { tile->removeThing(solid); }, false, false},
        {"tall ground added", [&] { tile->addThing(tallGround, -1); }, false, true},
        {"opaque item back", [&] { tile->addThing(solid, -1); }, true, true},
        {"tall ground removed", [&] { tile->removeThing(tallGround); }, true, false},
        {"flat ground added", [&] { tile->addThing(flatGround, -1); }, true, false},
        {"cleaned", [&] { tile->clean(); }, false, false},
        {"tall ground alone", [&] { tile->addThing(tallGround, -1); }, false, true},
        {"the opaque item alone", [&] { tile->clean(), tile->addThing(solid, -1); }, true, false},
        {"the last thing removed", [&] { tile->removeThing(solid); }, false, false},
    };
    for (const Step& step : steps) {
        step.change();
        // Asking after every step is part of the test: it stores an answer that the next change of
        // the stack must discard.
        EXPECT_EQ(tile->isFullyOpaque(), step.opaque) << step.what;
        EXPECT_EQ(tile->hasTallGround(false), step.tallGround) << step.what;
        // Both arguments are asked each time, so an answer kept for one of them cannot go stale
        // unnoticed.
        EXPECT_EQ(tile->hasTallGround(true), step.tallGround) << step.what;
    }
}
