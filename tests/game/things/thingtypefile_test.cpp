// Reading the thing-type file: attribute translation by client version, payload widths by
// feature, frame groups, limits and the load's report.

#include <functional>

#include "game/assettestenv.h"
#include "game/things/phasetimeline.h"
#include "lua/luavaluecasts.h"
#include "support/thingtype_writer.h"

using thingfile::Bytes;
using thingfile::Group;
using thingfile::Layout;
using thingfile::Record;

namespace {

// Builds thing-type files in memory, writes them into the test's asset tree and checks how loadDat
// reads them or what it logs when it cannot. A test fills Record and Group values, sets the client
// version and features, and passes the file to load(), which writes it in the layout those
// settings imply. The version must therefore be set before load() is called; loadItem() does both
// in that order. Tests of mismatched or damaged files skip load() and write their own bytes. The
// loaded types live in g_things and are replaced by the next load.
class ThingFileTest : public AssetTest
{
protected:
    // Loads a file with one item (id 100) made of the record; features by number.
    bool loadItem(uint16_t v, std::initializer_list<int> features, const Record& record)
    {
        // Must come before load(), which reads the version and features back from g_game to choose
        // the layout.
        version(v, features);
        thingfile::File file;
        file.items.push_back(record);
        return load(file);
    }

    // Derives the writer's layout from the same settings the reader consults, so the two agree by
    // construction. A file that should disagree with the reader has to be written by other means.
    bool load(const thingfile::File& file)
    {
        Layout layout;
        layout.version = g_game.getClientVersion();
        layout.u32Sprites = g_game.getFeature(Lmr::FeatureWideSpriteIds);
        layout.animations = g_game.getFeature(Lmr::FeatureThingAnimationData);
        layout.creatureGroups = g_game.getFeature(Lmr::FeatureCreatureFrameGroups);
        put("things/test.dat", thingfile::writeFile(file, layout));
        // The path is passed without its extension; loadDat adds .dat to find the file just
        // written.
        return g_things.loadDat("/things/test");
    }

    // 100 is the first item id, so the default fits a file with a single item.
    static const ThingType& item(uint16_t id = 100) { return *g_things.getThingType(id, ThingCategoryItem); }
};

// Keeps the record's default frame group, so only the attributes differ from a plain item.
Record attrs(const Bytes& bytes)
{
    Record r;
    r.attributes = bytes;
    return r;
}

} // namespace

TEST_F(ThingFileTest, AttributeCodesTranslateByClientVersionBand)
{
    struct Case
    {
        const char* what;
        uint16_t version;
        std::initializer_list<int> features;
        Bytes attributes;
        std::function<void(const ThingType&)> check;
    };
    // Compares the whole mask, so a stray extra bit fails as well as a missing one. The mask is
    // captured by value because the inner lambda outlives this call.
    const auto flagsAre = [](uint64_t mask) { return [mask](const ThingType& t) { EXPECT_EQ(t.getFlags(), mask); }; };
    const Case cases[] = {
        {"1098: 16 is no-move-animation, no bit, no payload", 1098, {}, Bytes().u8(16), flagsAre(0)},
        {"1098: 35 is the default action with a u16",
         1098,
         {},
         Bytes().u8(35).u16(3),
         [](const ThingType& t) {
             EXPECT_TRUE(t.hasAction());
             EXPECT_EQ(t.getDefaultAction(), PLAYER_ACTION_OPEN);
         }},
        {"1098: 254 is usable", 1098, {}, Bytes().u8(254), flagsAre(uint64_t(1) << 35)},
        {"1098: 17 is pickupable", 1098, {}, Bytes().u8(17), flagsAre(uint64_t(1) << 17)},
        {"1098: ground speed",
         1098,
         {},
         Bytes().u8(0).u16(150),
         [](const ThingType& t) {
             EXPECT_TRUE(t.isGround());
             EXPECT_EQ(t.getGroundSpeed(), 150);
         }},
        {"1098 unsigned displacement",
         1098,
         {},
         Bytes().u8(25).u16(65531).u16(2),
         [](const ThingType& t) {
             // Without feature 116 the 16-bit value is taken as unsigned and 65531 stays as it is.
             // The next case turns the feature on, and the same bytes become 65531 - 65536 = -5.
             EXPECT_TRUE(t.hasDisplacement());
             EXPECT_EQ(t.getDisplacement(), Point(65531, 2));
         }},
        {"1098 signed displacement with feature 116",
         1098,
         {116},
         Bytes().u8(25).u16(65531).u16(65530),
         [](const ThingType& t) { EXPECT_EQ(t.getDisplacement(), Point(-5, -6)); }},
        {"900: codes unchanged, market payload",
         900,
         {},
         Bytes().u8(33).u16(7).u16(200).u16(201).str("sword").u16(5).u16(30),
         [](const ThingType& t) {
             EXPECT_TRUE(t.isMarketable());
             // The payload is read in a fixed order: category, trade-as id, show-as id, name,
             // vocation mask, level. The different numbers make a swapped pair visible.
             const MarketData& m = t.getMarketData();
             EXPECT_EQ(m.category, 7);
             EXPECT_EQ(m.tradeAs, 200);
             EXPECT_EQ(m.showAs, 201);
             EXPECT_EQ(m.name, "sword");
             EXPECT_EQ(m.restrictVocation, 5);
             EXPECT_EQ(m.requiredLevel, 30);
         }},
        {"900: light, elevation, minimap, lens help, cloth",
         900,
         {},
         Bytes().u8(21).u16(7).u16(300).u8(25).u16(16).u8(28).u16(24).u8(29).u16(1112).u8(32).u16(2),
         [](const ThingType& t) {
             EXPECT_EQ(t.getLight().intensity, 7);
             // Cut to one byte, 300 & 255 = 44.
             EXPECT_EQ(t.getLight().color, 300 & 0xff);
             EXPECT_EQ(t.getElevation(), 16);
             EXPECT_EQ(t.getMinimapColor(), 24);
             // Also cut to one byte: 1112 - 4 x 256 = 88.
             EXPECT_EQ(t.getLensHelp(), 1112 & 0xff);
             EXPECT_EQ(t.getClothSlot(), 2);
         }},
        {"800: 8 is chargeable without payload, 9 writable with one",
         800,
         {},
         Bytes().u8(8).u8(9).u16(90),
         [](const ThingType& t) {
             // Code 8 must not read a payload: if it did, it would swallow code 9 and half of the
             // 90, and everything after would be out of step.
             EXPECT_EQ(t.getFlags(), (uint64_t(1) << 9) | (uint64_t(1) << 8));
             EXPECT_EQ(t.getMaxTextLength(), 90);
         }},
        {"760: 23 is floor change", 760, {}, Bytes().u8(23), flagsAre(uint64_t(1) << 48)},
        {"750: 5 multi-use, 6 force use, 16 light",
         750,
         {},
         Bytes().u8(5).u8(6).u8(16).u16(3).u16(4),
         [](const ThingType& t) {
             // Code 16 carries light with two values here, while the first case has the same code
             // without payload at 1098. The number alone means nothing without the version.
             EXPECT_EQ(t.getFlags(), (uint64_t(1) << 7) | (uint64_t(1) << 6) | (uint64_t(1) << 22));
             EXPECT_EQ(t.getLight().intensity, 3);
         }},
        {"745: displacement reads nothing and is (8, 8); 18 is full ground",
         745,
         {},
         Bytes().u8(20).u8(18),
         [](const ThingType& t) {
             // The displacement is fixed at this version. Code 18 follows at once, so a reader
             // that expected a payload would consume it and full ground would go missing.
             EXPECT_EQ(t.getDisplacement(), Point(8, 8));
             EXPECT_TRUE(t.isFullGround());
             EXPECT_EQ(t.getNumPatternZ(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from version 0 and not from the version the previous case left behind.
        g_game.setClientVersion(0);
        // Fatal on failure, because the check would otherwise look at an item that this case did
        // not load.
        ASSERT_TRUE(loadItem(c.version, c.features, attrs(c.attributes)));
        c.check(item());
    }
}

TEST_F(ThingFileTest, SpriteIdWidthFollowsFeature18)
{
    Record r;
    // 70000 does not fit in 16 bits, so it comes back whole only if four bytes are written and
    // read.
    r.groups[0].sprites = {70000};
    ASSERT_TRUE(loadItem(1098, {18}, r));
    EXPECT_EQ(item().getSprites(), std::vector<uint32_t>{70000});

    g_game.setClientVersion(0);
    // The largest 16-bit id, which must come back as a positive number and not as -1.
    r.groups[0].sprites = {65535};
    ASSERT_TRUE(loadItem(1098, {}, r));
    EXPECT_EQ(item().getSprites(), std::vector<uint32_t>{65535});
}

TEST_F(ThingFileTest, SpriteAndAttributeLimits)
{
    struct Case
    {
        // width is used for the height as well, so 4 means 16 cells.
        int width, phases, attributes;
        bool ok;
        const char* error;
    };
    // 4 x 4 cells x 16 x 16 patterns = 4096 ids; one more phase passes the limit.
    const Case cases[] = {
        {4, 1, 0, true, ""},
        {4, 2, 0, false, "a thing type has more than 4096 sprites"},
        {1, 1, 254, true, ""},
        {1, 1, 255, false, "corrupt data (id: 100, category: 0, count: 255, lastAttr: 22)"},
    };
    for (const Case& c : cases) {
        g_game.setClientVersion(0);
        // The failure messages print the last log entry, which should belong to this case.
        g_logger.clearHistory();
        Record r;
        for (int i = 0; i < c.attributes; ++i)
            r.attributes.u8(23); // dont-hide at 1098, no payload
        r.groups[0].width = static_cast<uint8_t>(c.width);
        r.groups[0].height = static_cast<uint8_t>(c.width);
        r.groups[0].patternX = 16;
        r.groups[0].patternY = 16;
        r.groups[0].phases = static_cast<uint8_t>(c.phases);
        EXPECT_EQ(loadItem(1098, {18}, r), c.ok) << c.attributes;
        EXPECT_EQ(g_things.isDatLoaded(), c.ok);
        if (!c.ok) {
            // The item is the first record, so byte 12 is where the file's header ends.
            EXPECT_TRUE(logged("Failed to read dat '/things/test.dat': item 100 (its record starts at byte 12), at "))
                << g_logger.getHistory().back().message;
            // The attribute is reported by its translated number: code 23 in the file appears as
            // 22.
            EXPECT_TRUE(logged(c.error)) << g_logger.getHistory().back().message;
        }
    }
}

TEST_F(ThingFileTest, PhaseTotalAboveOneByteFails)
{
    version(1098, {71});
    thingfile::File file;
    Record r;
    Group a;
    // 200 + 56 = 256, one more than a byte holds, although each group's own count fits.
    a.phases = 200;
    Group b;
    b.type = 1;
    b.phases = 56;
    r.groups = {a, b};
    file.creatures.push_back(r);
    EXPECT_FALSE(load(file));
    EXPECT_TRUE(logged("more than 255 animation phases"));

    // Changes the record inside the file, since push_back stored a copy and r and b are no longer
    // connected to it. 200 + 55 = 255 is the largest total allowed.
    file.creatures[0].groups[1].phases = 55;
    EXPECT_TRUE(load(file));
    // Each phase has a single sprite, so the list is as long as the phase total.
    EXPECT_EQ(g_things.getThingType(1, ThingCategoryCreature)->getSprites().size(), 255u);
}

TEST_F(ThingFileTest, ShortFileAndMissingFileReportTheirCause)
{
    version(1098, {18});
    EXPECT_FALSE(g_things.loadDat("/things/none"));
    EXPECT_TRUE(logged("Failed to read dat '/things/none.dat': unable to open file"));

    thingfile::File file;
    file.items.push_back(Record{});
    std::string bytes = thingfile::writeFile(file, Layout{});
    // Only the final byte is missing, so the header and its counts are intact and the failure
    // comes from reading on past the end.
    bytes.pop_back();
    put("things/short.dat", bytes);
    // The path already ends in .dat here and has to be taken as it is.
    EXPECT_FALSE(g_things.loadDat("/things/short.dat"));
    EXPECT_TRUE(logged("read failed"));
}

// A file of another version or feature set reads out of step long before a read fails: the
// line names the thing, what was being read and where, and the version and features that
// shaped the reading, and ends with the cause.
TEST_F(ThingFileTest, AFileThatDoesNotReadSaysWhereAndHow)
{
    const std::string features16 =
        "18 (32-bit sprite ids) off, 59 (animation data) off, 71 (creature frame groups) off, "
        "116 (signed displacement) off";
    const std::string cause = "in file '/things/test.dat': read failed; read as client version ";
    struct Case
    {
        const char* what;
        uint16_t version;
        std::initializer_list<int> features;
        // The layout the bytes are written in, chosen apart from the version and features they are
        // read with; two of the cases fail through that difference.
        Layout written;
        Record record;
        std::string line;
    };
    // The code is at byte 12 and the category fills bytes 13 and 14, so the next value of the
    // payload is looked for at byte 15, where the file ends.
    Record market = attrs(Bytes().u8(33).u16(7));
    market.endCode = false;
    market.groups.clear();
    // A single code without payload at byte 12, so the missing second code is expected at byte 13.
    Record unended = attrs(Bytes().u8(17));
    unended.endCode = false;
    unended.groups.clear();
    // The end code is at byte 12 and seven one-byte dimensions follow, so the ids start at byte
    // 20. The file has two bytes there and the reader wants four.
    Record oneSprite;
    oneSprite.groups[0].sprites = {5};
    // With no animation data in the file, the reader takes the sprite ids from byte 20 on for it.
    // It gets six bytes far and runs short at byte 26.
    Record twoPhases;
    twoPhases.groups[0].phases = 2;
    Layout plain;
    plain.animations = false;
    const Case cases[] = {
        {"a market attribute cut short",
         900,
         {},
         thingfile::layout860(),
         market,
         "item 100 (its record starts at byte 12), at attribute #1, code 33, market (byte 15): " + cause +
             "900 with "
             "features " +
             features16},
        {"a record cut before its next code",
         1098,
         {},
         Layout{},
         unended,
         "item 100 (its record starts at byte 12), at the code of attribute #2 (byte 13): " + cause +
             "1098 with "
             "features " +
             features16},
        {"16-bit sprite ids read as 32-bit",
         1098,
         {18},
         thingfile::layout860(),
         oneSprite,
         "item 100 (its record starts at byte 12), at frame group 1 of 1: its sprite ids (1 of 4 bytes each) "
         "(byte 20): " +
             cause +
             "1098 with features 18 (32-bit sprite ids) on, 59 (animation data) off, "
             "71 (creature frame groups) off, 116 (signed displacement) off"},
        {"phases without animation data read with it",
         1098,
         {18, 59},
         plain,
         twoPhases,
         "item 100 (its record starts at byte 12), at frame group 1 of 1: its animation (byte 26): " + cause +
             "1098 with features 18 (32-bit sprite ids) on, 59 (animation data) on, 71 (creature frame groups) off, "
             "116 (signed displacement) off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_game.setClientVersion(0);
        // An earlier case may have left these on, and the expected line states all four, so they
        // are switched off before version() enables the case's own.
        for (const int f : {18, 59, 71, 116})
            g_game.disableFeature(static_cast<Lmr::GameFeature>(f));
        g_logger.clearHistory();
        version(c.version, c.features);
        thingfile::File file;
        file.items.push_back(c.record);
        put("things/test.dat", thingfile::writeFile(file, c.written));
        EXPECT_FALSE(g_things.loadDat("/things/test"));
        // Fatal, because back() on an empty history is undefined.
        ASSERT_FALSE(g_logger.getHistory().empty());
        const std::string& message = g_logger.getHistory().back().message;
        // rfind() with position 0 tests for a prefix: it returns 0 only if the message starts with
        // the expected text.
        EXPECT_EQ(message.rfind("Failed to read dat '/things/test.dat': " + c.line, 0), 0u) << message;
        // The cause has to come last, so the message must not end in a quoted path.
        EXPECT_NE(message.back(), '\'') << message;
    }
}

TEST_F(ThingFileTest, HeaderCountsAndSignature)
{
    version(1098);
    thingfile::File file;
    // 65537 needs more than 16 bits, so the check shows that the full signature is kept.
    file.signature = 65537;
    file.creatures.resize(2);
    ASSERT_TRUE(load(file));
    EXPECT_EQ(g_things.getDatSignature(), 65537u);
    // The revision is the signature's low 16 bits: 65537 & 65535 = 1.
    EXPECT_EQ(g_things.getContentRevision(), 1);
    const ThingTypeList& items = g_things.getThingTypes(ThingCategoryItem);
    // Items start at id 100, so a file without items still has slots 0 to 99.
    ASSERT_EQ(items.size(), 100u);
    // Compares pointers: the empty slots share the one null type and do not hold objects of their
    // own.
    EXPECT_TRUE(std::all_of(items.begin(), items.end(),
                            [](const ThingTypePtr& t) { return t == g_things.getNullThingType(); }));
    // Creatures start at id 1, so two of them give slots 0 to 2.
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryCreature).size(), 3u);
    EXPECT_EQ(g_things.getThingType(2, ThingCategoryCreature)->getCategory(), ThingCategoryCreature);
}

TEST_F(ThingFileTest, OnLoadDatGetsTheCompletedPath)
{
    version(1098);
    // Replaces the script's g_things table with one that has just the callback. This has to happen
    // before the load that is meant to call it.
    g_lua.loadChunk("g_things = {} function g_things.onLoadDat(p) loaded = p end", "=test");
    g_lua.safeCall(0, 0);
    ASSERT_TRUE(load(thingfile::File{}));
    g_lua.evaluateExpression("loaded");
    // load() passed the path without its extension, so the callback is seen to receive the
    // completed one.
    EXPECT_EQ(g_lua.popValue<std::string>(), "/things/test.dat");
}

TEST_F(ThingFileTest, FrameGroupsOfDifferentCellSizesArePaddedRowByRow)
{
    version(1098, {71});
    thingfile::File file;
    Record r;
    Group idle;
    // Two cells wide and one high, against the moving group's 2 x 2, so the second row has to be
    // filled in.
    idle.width = 2;
    idle.sprites = {11, 12};
    Group moving;
    moving.type = 1;
    moving.width = 2;
    moving.height = 2;
    moving.sprites = {21, 22, 23, 24};
    r.groups = {idle, moving};
    file.creatures.push_back(r);

    // A 1 x 1 group under 2 x 2 and a group of no cells at all.
    Record small = r;
    // r was copied into the file, so small and empty can vary copies of it without touching the
    // first creature.
    small.groups[0].width = 1;
    small.groups[0].sprites = {31};
    file.creatures.push_back(small);
    Record empty = r;
    empty.groups[0].width = 0;
    empty.groups[0].height = 0;
    file.creatures.push_back(empty);

    ASSERT_TRUE(load(file));
    const ThingType& a = *g_things.getThingType(1, ThingCategoryCreature);
    EXPECT_EQ(a.getSize(), Size(2, 2));
    // Idle fills the first row with 11 and 12 and gets zeros for the second. The moving ids must
    // start at index 4, or every later lookup would be shifted.
    EXPECT_EQ(a.getSprites(), (std::vector<uint32_t>{11, 12, 0, 0, 21, 22, 23, 24}));
    EXPECT_EQ(g_things.getThingType(2, ThingCategoryCreature)->getSprites(),
              (std::vector<uint32_t>{31, 0, 0, 0, 21, 22, 23, 24}));
    // A group without cells adds no padding: four ids are left, not eight.
    EXPECT_EQ(g_things.getThingType(3, ThingCategoryCreature)->getSprites(), (std::vector<uint32_t>{21, 22, 23, 24}));
}

TEST_F(ThingFileTest, AnimationsGoToTheirGroupsTimeline)
{
    version(1098, {59, 71});
    thingfile::File file;
    Record r;
    Group idle;
    idle.phases = 2;
    Group moving;
    moving.type = 1;
    moving.phases = 3;
    // The checks below tie these values to the animator: not synchronized, loop mode 2, start
    // phase -1, then a minimum and maximum duration for each phase.
    moving.animation = thingfile::Animation{0, 2, -1, {{50, 80}, {100, 100}, {70, 90}}};
    r.groups = {idle, moving};
    file.creatures.push_back(r);
    ASSERT_TRUE(load(file));
    const ThingType& t = *g_things.getThingType(1, ThingCategoryCreature);
    ASSERT_NE(t.getAnimator(), nullptr);
    ASSERT_NE(t.getIdleAnimator(), nullptr);
    // The two counts stay separate, 3 moving and 2 idle; neither getter returns the total of 5.
    EXPECT_EQ(t.getAnimationPhases(), 3);
    EXPECT_EQ(t.getIdleAnimationPhases(), 2);
    EXPECT_FALSE(t.getAnimator()->isSynchronized());
    EXPECT_EQ(t.getAnimator()->getLoopMode(), 2);
    EXPECT_EQ(t.getAnimator()->getStartPhase(), -1);
    EXPECT_EQ(t.getAnimator()->getMinDuration(), 50);
    // Texture data has one entry per phase across both groups, 2 + 3 = 5.
    EXPECT_EQ(t.getTextureData().size(), 5u);
}
