// Loading the appearances catalogue: the asset catalogue and its sheets, thing types from
// appearances (groups, sizes, re-layout, flags) and the feature-100 flag mode.

#include <google/protobuf/descriptor.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "appearances.pb.h"
#include "game/assettestenv.h"
#include "game/things/phasetimeline.h"
#include "support/json_nesting.h"
#include "util/jsondepth.h"

namespace pb = lumaris::protobuf::appearances;

namespace {

// Writes small asset trees (a JSON catalogue, a serialized appearances message, sometimes a hash
// file), loads them through g_things and checks what lands in the thing lists, the sprite sheets
// and the log. A test builds its message with add() and group(), stores it with writeAssets() or
// put(), and then calls loadAppearances(); whatever shapes the load, such as features or sprite
// size, must be set before that call. The results sit in globals, so a second load within a test
// meets the state left by the first. Two tests use the feature-100 mode, which takes a file path
// instead of a directory. The last one loads nothing and compares the guide, the schema and the
// flag reader's source text.
class CatalogTest : public AssetTest
{
protected:
    void SetUp() override
    {
        AssetTest::SetUp();
        version(1098);
    }

    // The catalogue text with the given entries, one appearances file and a 32 x 32 sheet
    // covering ids 1..144.
    void writeAssets(const pb::Appearances& appearances, const std::string& extraEntries = {})
    {
        // extraEntries is pasted in just before the closing bracket, so a non-empty value has to
        // begin with its own comma.
        put("assets/catalog-content.json",
            R"([{"type":"appearances","file":"appearances.dat"},)"
            R"({"type":"sprite","file":"s1.bmp.lzma","spritetype":0,"firstspriteid":1,"lastspriteid":144})" +
                extraEntries + "]");
        put("assets/appearances.dat", appearances.SerializeAsString());
    }

    // The reference stays good while more entries are added, because a RepeatedPtrField allocates
    // each message separately. It ends with the entry's removal, as with RemoveLast().
    static pb::Appearance& add(google::protobuf::RepeatedPtrField<pb::Appearance>* list, uint32_t id)
    {
        pb::Appearance* a = list->Add();
        a->set_id(id);
        return *a;
    }

    // Appends one frame group whose sprite ids run upwards from firstSprite without gaps, so a
    // test can tell from an id where it came from. Patterns 2 x 1 x 1 with 2 layers and 3 phases
    // give 12 ids, 1 to 12.
    static pb::SpriteInfo& group(pb::Appearance& a, pb::FIXED_FRAME_GROUP kind, int px, int py, int pz, int layers,
                                 int phases, uint32_t firstSprite = 1)
    {
        pb::FrameGroup* g = a.add_frame_group();
        g->set_fixed_frame_group(kind);
        pb::SpriteInfo* info = g->mutable_sprite_info();
        info->set_pattern_width(px);
        info->set_pattern_height(py);
        info->set_pattern_depth(pz);
        info->set_layers(layers);
        // Zero phases still count as one when the ids are laid out, while zero layers or a zero
        // pattern leave the group without ids.
        const int count = px * py * pz * layers * std::max(1, phases);
        for (int i = 0; i < count; ++i)
            info->add_sprite_id(firstSprite + i);
        // mutable_animation() creates the animation message on the first pass, so a group of one
        // phase carries one too and a group of zero phases has none. Equal minimum and maximum
        // keep the durations fixed.
        for (int p = 0; p < phases; ++p) {
            auto* phase = info->mutable_animation()->add_sprite_phase();
            phase->set_duration_min(100);
            phase->set_duration_max(100);
        }
        return *info;
    }

    // Dereferences without a check. A gap inside a list is fine, since it yields a thing type
    // whose isNull() is true.
    static const ThingType& type(uint16_t id, ThingCategory c = ThingCategoryItem)
    {
        return *g_things.getThingType(id, c);
    }
};

} // namespace

TEST_F(CatalogTest, SheetsAndSlots)
{
    pb::Appearances apps;
    // The ids come in descending order on purpose: the list has to be sized by the highest id, not
    // by the last one or by the number of entries.
    add(apps.mutable_object(), 100);
    add(apps.mutable_object(), 5);
    add(apps.mutable_outfit(), 70000); // stored under its 16-bit id
    // Besides the second sheet there is a repeated appearances entry, an entry of unknown type and
    // one with no type. The load has to succeed in spite of them.
    writeAssets(apps,
                R"(,{"type":"sprite","file":"s2.bmp.lzma","spritetype":0,"firstspriteid":145,"lastspriteid":300},)"
                R"({"type":"appearances","file":"appearances.dat"},{"type":"other"},{"file":"no type"})");
    put("assets/assets.json.sha256", "abc123");
    ASSERT_TRUE(g_things.loadAppearances("/assets/"));

    const auto& sheets = g_spriteAppearances.getSheets();
    ASSERT_EQ(sheets.size(), 2u);
    // The first id is 145 and a sheet of 32 x 32 sprites holds 144, so the last usable id is 145 +
    // 143 = 288, not the 300 that the entry claims.
    EXPECT_EQ(sheets[1]->lastId, 288); // clamped to the sheet's capacity
    // One more than the highest id after clamping, so the count can serve as an exclusive upper
    // bound for ids.
    EXPECT_EQ(g_spriteAppearances.getSpritesCount(), 289);
    EXPECT_EQ(g_spriteAppearances.getPath(), "/assets/");
    EXPECT_EQ(g_things.getAppearancesHash(), "abc123");

    // Slots 0 to 100, indexed directly by id; the unused ones in between answer as null types.
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryItem).size(), 101u);
    EXPECT_EQ(type(5).getId(), 5);
    EXPECT_TRUE(type(6).isNull());
    // 70000 - 65536 = 4464, so the list has 4465 slots and the outfit is found under 4464.
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryCreature).size(), size_t(70000 % 65536) + 1);
    EXPECT_EQ(type(4464, ThingCategoryCreature).getCategory(), ThingCategoryCreature);
    // A category without entries still has its slot 0.
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryEffect).size(), 1u);
    EXPECT_TRUE(g_things.isDatLoaded());

    bool busy = false;
    EXPECT_EQ(g_spriteAppearances.getSheetBySpriteId(0, busy, false), nullptr);
    EXPECT_EQ(g_spriteAppearances.getSheetBySpriteId(200, busy, false), sheets[1]);
    // 289 lies inside the range the catalogue declared but past the clamped end, so no sheet may
    // claim it.
    EXPECT_EQ(g_spriteAppearances.getSheetBySpriteId(289, busy, false), nullptr);
}

// A missing hash file is logged and leaves the hash empty, but does not fail the load.
TEST_F(CatalogTest, CatalogueIsReadOncePerDirectoryAndHashMayBeMissing)
{
    pb::Appearances apps;
    add(apps.mutable_object(), 100);
    writeAssets(apps);
    ASSERT_TRUE(g_things.loadAppearances("/assets/"));
    EXPECT_EQ(g_things.getAppearancesHash(), "");
    EXPECT_TRUE(logged("Cannot load asset hash identifier from assets.json.sha256"));

    // The catalogue on disk is now broken, so the second load can succeed only if it does not
    // parse the text again for the same directory.
    put("assets/catalog-content.json", "not json at all");
    EXPECT_TRUE(g_things.loadAppearances("/assets/"));
}

TEST_F(CatalogTest, BadCataloguesFailTheLoad)
{
    // Each text breaks a different rule, and one bad entry is enough to fail the whole load.
    const char* catalogs[] = {
        R"([{"type":"sprite","file":"s.lzma","spritetype":0,"firstspriteid":1}])", // key missing
        R"([{"type":"appearances","file":7}])",                                    // wrong type
        R"([5])",                                                                  // not an object
        R"([{"type":"appearances","file":"x.dat"}] // comment)",                   // comments refused
    };
    int n = 0;
    for (const char* catalog : catalogs) {
        // A directory per case keeps the once-per-directory reading out of play. It also makes the
        // logged path unique, so a line from an earlier case cannot satisfy a later check.
        const std::string dir = "c" + std::to_string(n++) + "/";
        put(dir + "catalog-content.json", catalog);
        EXPECT_FALSE(g_things.loadAppearances("/" + dir)) << catalog;
        EXPECT_TRUE(logged("Failed to load '/" + dir + "' (Appearances): ")) << catalog;
    }
    // The catalogue itself is well formed here, which leaves the appearances file as the cause of
    // the failure.
    put("bad/catalog-content.json", R"([{"type":"appearances","file":"a.dat"}])");
    put("bad/a.dat", std::string("\x0a\x05", 2)); // a length running past the end
    EXPECT_FALSE(g_things.loadAppearances("/bad/"));
    EXPECT_TRUE(logged("Couldn't parse appearances lib."));
}

// A catalogue nested past the bound is refused before it is parsed.
TEST_F(CatalogTest, CataloguesNestedPastTheBoundFailTheLoad)
{
    pb::Appearances apps;
    add(apps.mutable_object(), 100);
    struct Case
    {
        std::string extra; // an entry of the list, which is the second level
        bool loaded;
    };
    // The surrounding list counts as one level. With a limit of 512, 511 nested objects reach
    // exactly 512 and load, while 512 nested arrays reach 513 and are refused.
    const size_t limit = stdext::kMaxJsonDepth;
    int n = 0;
    for (const Case& c : {Case{jsontest::nestedObjects(limit - 1), true}, Case{jsontest::nestedArrays(limit), false},
                          Case{jsontest::nestedObjects(100000), false}}) {
        // Traces the length and not the text, which would flood the output for 100000 nested
        // objects.
        SCOPED_TRACE(c.extra.size());
        const std::string dir = "deep" + std::to_string(n++) + "/";
        put(dir + "catalog-content.json", R"([{"type":"appearances","file":"appearances.dat"},)" + c.extra + "]");
        put(dir + "appearances.dat", apps.SerializeAsString());
        EXPECT_EQ(g_things.loadAppearances("/" + dir), c.loaded);
        // Checks both ways: a refused case must log the depth message, and an accepted one must
        // not.
        EXPECT_EQ(logged("Failed to load '/" + dir + "' (Appearances): JSON nested deeper than 512 levels"), !c.loaded);
    }
}

// A sheet's number outside the 32-bit range fails the load: cast, it would wrap into another
// sprite id (4294967441 into 145), or be undefined for a float.
TEST_F(CatalogTest, NumbersOutsideTheIntegerRangeFailTheLoad)
{
    struct Case
    {
        // Kept as text so that each number enters the JSON exactly as spelled, including the
        // exponent and the decimal point.
        const char* first;
        const char* last;
        bool loads;
    };
    // The negative case is the mirror of the wrapping one: -4294967151 + 4294967296 is also 145.
    // 300.0 shows that a number written as a float is accepted when its value fits.
    const Case cases[] = {
        {"145", "1e39", false},
        {"145", "4294967441", false},
        {"-4294967151", "300", false},
        {"145", "300.0", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string dir = "range" + std::to_string(n++) + "/";
        put(dir + "catalog-content.json",
            std::string(R"([{"type":"appearances","file":"appearances.dat"},)") +
                R"({"type":"sprite","file":"s.bmp.lzma","spritetype":0,"firstspriteid":)" + c.first +
                R"(,"lastspriteid":)" + c.last + "}]");
        // An empty message is a valid appearances file, so the sheet's numbers are all that can
        // decide the outcome.
        put(dir + "appearances.dat", pb::Appearances().SerializeAsString());
        EXPECT_EQ(g_things.loadAppearances("/" + dir), c.loads) << c.first << ".." << c.last;
        EXPECT_EQ(logged("Failed to load '/" + dir + "' (Appearances): catalog value"), !c.loads)
            << c.first << ".." << c.last;
    }
}

TEST_F(CatalogTest, FrameGroupsSizesAndAnimators)
{
    pb::Appearances apps;
    pb::Appearance& item = add(apps.mutable_object(), 100);
    item.set_name("torch");
    // 2 patterns x 2 layers x 3 phases = 12 ids. The opaque mark belongs to the sprite info, not
    // to the flags.
    group(item, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, 2, 1, 1, 2, 3).set_is_opaque(true);

    pb::Appearance& outfit = add(apps.mutable_outfit(), 1);
    group(outfit, pb::FIXED_FRAME_GROUP_OUTFIT_IDLE, 4, 1, 1, 1, 1, 1);
    // 4 x 1 x 2 patterns x 2 phases = 16 ids, 10 to 25. The depth of 2 differs from the idle
    // group's 1, which forces the idle group to be re-laid.
    group(outfit, pb::FIXED_FRAME_GROUP_OUTFIT_MOVING, 4, 1, 2, 1, 2, 10);

    pb::Appearance& big = add(apps.mutable_effect(), 1);
    group(big, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, 4, 4, 16, 16, 1); // 4096 ids
    // Effect 1 sits exactly on the limit. Effect 2 adds a second group with a single id, 4097 in
    // all, so the limit is seen to apply to the sum over the groups.
    pb::Appearance& bigger = add(apps.mutable_effect(), 2);
    group(bigger, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, 4, 4, 16, 16, 1);
    group(bigger, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, 1, 1, 1, 1, 1);
    writeAssets(apps,
                R"(,{"type":"sprite","file":"big.lzma","spritetype":3,"firstspriteid":1000,"lastspriteid":1035})");
    EXPECT_FALSE(g_things.loadAppearances("/assets/"));
    EXPECT_TRUE(logged("a thing type has more than 4096 sprites"));

    // Drops effect 2, so the reference `bigger` must not be used from here on. Effect 1 stays, and
    // the load below proves that 4096 ids are accepted.
    apps.mutable_effect()->RemoveLast();
    pb::Appearance& large = add(apps.mutable_missile(), 1);
    // Id 1000 falls in the second sheet, whose sprites are larger than those of the first.
    group(large, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, 1, 1, 1, 1, 1, 1000);
    writeAssets(apps,
                R"(,{"type":"sprite","file":"big.lzma","spritetype":3,"firstspriteid":1000,"lastspriteid":1035})");
    ASSERT_TRUE(g_things.loadAppearances("/assets/"));

    const ThingType& torch = type(100);
    EXPECT_EQ(torch.getSprites().size(), 12u);
    EXPECT_EQ(torch.getAnimationPhases(), 3);
    // The animation of a lone initial group goes to the idle animator, and the other animator
    // stays null.
    EXPECT_NE(torch.getIdleAnimator(), nullptr);
    EXPECT_EQ(torch.getAnimator(), nullptr);
    EXPECT_TRUE(torch.isOpaque());
    EXPECT_EQ(torch.getSize(), Size(1, 1));
    EXPECT_EQ(torch.getName(), "torch");

    // The idle group repeats its only z for the moving group's second one.
    const ThingType& walker = type(1, ThingCategoryCreature);
    EXPECT_EQ(walker.getNumPatternZ(), 2);
    // Counts the moving group's phases only, although the sprite list holds three phases, one idle
    // and two moving.
    EXPECT_EQ(walker.getAnimationPhases(), 2);
    // Idle ids 1 to 4 appear twice, once for each z, and the 16 moving ids follow: 4 patterns x 2
    // depths x 3 phases = 24.
    EXPECT_EQ(walker.getSprites(), (std::vector<uint32_t>{1,  2,  3,  4,  1,  2,  3,  4,  10, 11, 12, 13,
                                                          14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}));
    EXPECT_NE(walker.getAnimator(), nullptr);

    // The size is counted in tiles and comes from the sheet that holds the sprite: 64 / 32 = 2
    // each way.
    EXPECT_EQ(type(1, ThingCategoryMissile).getSize(), Size(2, 2)); // 64 x 64 sprites
}

TEST_F(CatalogTest, ReLayoutStaysBoundedAndZeroSpriteSizeKeepsTheSize)
{
    pb::Appearances apps;
    pb::Appearance& a = add(apps.mutable_outfit(), 1);
    // With a layer count of 0 the helper adds no sprite ids, so re-laying finds nothing to copy
    // for this group.
    group(a, pb::FIXED_FRAME_GROUP_OUTFIT_IDLE, 1, 1, 1, 0, 1); // no layers
    group(a, pb::FIXED_FRAME_GROUP_OUTFIT_MOVING, 2, 1, 1, 1, 1, 7);
    pb::Appearance& b = add(apps.mutable_outfit(), 2);
    // The groups bring only 256 and 16 ids, far below the limit. Common dimensions would need 16 x
    // 16 x 16 x 2 = 8192, so the bound has to cover the re-laid total as well as the ids read.
    group(b, pb::FIXED_FRAME_GROUP_OUTFIT_IDLE, 16, 16, 1, 1, 1);
    group(b, pb::FIXED_FRAME_GROUP_OUTFIT_MOVING, 1, 1, 16, 1, 1); // re-laid: 16 x 16 x 16 x 2 phases
    writeAssets(apps);
    EXPECT_FALSE(g_things.loadAppearances("/assets/"));
    EXPECT_TRUE(logged("a thing type has more than 4096 sprites"));

    apps.mutable_outfit()->RemoveLast();
    writeAssets(apps);
    g_gameConfig.setSpriteSize(0);
    ASSERT_TRUE(g_things.loadAppearances("/assets/"));
    const ThingType& t = *g_things.getThingType(1, ThingCategoryCreature);
    // The idle phase takes the moving group's shape of two patterns and is filled with id 0; the
    // moving ids 7 and 8 follow unchanged.
    EXPECT_EQ(t.getSprites(), (std::vector<uint32_t>{0, 0, 7, 8}));
    // No tile count can be worked out from a sprite size of 0, so the size keeps its unset value.
    EXPECT_EQ(t.getSize(), Size(-1, -1));
}

TEST_F(CatalogTest, FlagsSetBitsAndValues)
{
    pb::Appearances apps;
    pb::AppearanceFlags* f = add(apps.mutable_object(), 100).mutable_flags();
    // Bottom and container are both present with the value false, yet the checks expect only
    // bottom to be set: its presence counts, while container goes by its value.
    f->set_bottom(false);
    f->set_container(false);
    f->set_take(true);
    // The value given to the hook decides the side, so south stored in the field named east has to
    // yield a south hook.
    f->mutable_hook()->set_east(pb::HOOK_TYPE_SOUTH);
    f->mutable_bank()->set_waypoints(120);
    f->mutable_light()->set_brightness(5);
    f->mutable_light()->set_color(300);
    f->mutable_shift()->set_x(8);
    f->mutable_market()->set_category(pb::ITEM_CATEGORY_SWORDS);
    f->mutable_market()->add_restrict_to_profession(pb::PLAYER_PROFESSION_KNIGHT);
    f->mutable_market()->add_restrict_to_profession(pb::PLAYER_PROFESSION_PROMOTED);
    // The appearance's own name, set further down, wins over this one in the market data.
    f->mutable_market()->set_name("market name");
    auto* npc = f->add_npcsaledata();
    npc->set_name("Ann");
    npc->set_buy_price(4000000000u);
    // Two prices of 4000000000 add up to 8000000000, past 32 bits, so the sum needs a wider type
    // before it is halved. The mean is again 4000000000, which the expectation casts to int as the
    // getter returns it.
    f->add_npcsaledata()->set_buy_price(4000000000u);
    f->mutable_proficiency()->set_proficiency_id(9);
    f->set_weapon_type(pb::WEAPON_TYPE_CROSSBOW);
    f->mutable_default_action()->set_action(pb::PLAYER_ACTION_USE);
    f->add_restrict_to_vocation(pb::PLAYER_PROFESSION_DRUID);
    f->mutable_upgradeclassification()->set_upgrade_classification(4);
    apps.mutable_object(0)->set_name("blade");
    writeAssets(apps);
    ASSERT_TRUE(g_things.loadAppearances("/assets/"));

    const ThingType& t = type(100);
    EXPECT_TRUE(t.isOnBottom());
    EXPECT_FALSE(t.isContainer());
    EXPECT_TRUE(t.isPickupable());
    EXPECT_TRUE(t.isHookSouth());
    EXPECT_FALSE(t.isHookEast());
    EXPECT_EQ(t.getGroundSpeed(), 120);
    // One byte of the colour is kept: 300 & 255 = 44.
    EXPECT_EQ(t.getLight().color, 300 & 0xff);
    // Only x was set, and the unset y reads as the protobuf default of 0.
    EXPECT_EQ(t.getDisplacement(), Point(8, 0));
    EXPECT_EQ(t.getMarketData().category, 20);
    // The market's professions are folded into one bit mask, 1 + 512 = 513.
    EXPECT_EQ(t.getMarketData().restrictVocation, 1 | (1 << 9));
    EXPECT_EQ(t.getMarketData().name, "blade");
    EXPECT_TRUE(t.hasFlag(FlagNpcSaleData));
    EXPECT_EQ(t.getNpcSaleData()[0].name, "Ann");
    EXPECT_EQ(t.getMeanPrice(), static_cast<int>(4000000000u)); // summed without overflow
    EXPECT_EQ(t.getProficiencyId(), 0u);                        // feature 135 is off
    EXPECT_EQ(t.getWeaponType(), 19u);
    EXPECT_EQ(t.getDefaultAction(), PLAYER_ACTION_USE);
    EXPECT_FALSE(t.hasAction());
    // Unlike the market's mask, this restriction stays a list of the schema's plain numbers.
    EXPECT_EQ(t.getRestrictVocation(), std::vector<uint32_t>{4});
    EXPECT_EQ(t.getClassification(), 4);
}

TEST_F(CatalogTest, FeatureHundredOnlyAddsFlagsToTheThingFileTypes)
{
    g_game.enableFeature(Lmr::FeatureLegacyAssetFiles);
    EXPECT_FALSE(g_things.loadDat("/no-such-file")); // leaves the registry marked not loaded
    pb::Appearances apps;
    add(apps.mutable_object(), 100).mutable_flags()->mutable_market()->set_name("from market");
    // An id without a thing type is logged and skipped, and the load still returns true.
    add(apps.mutable_object(), 500).mutable_flags()->set_take(true); // no such item
    put("flags/appearances.dat", apps.SerializeAsString());
    // Without a thing-type file only the null slot 0 exists: id 100 is missing too.
    EXPECT_TRUE(g_things.loadAppearances("/flags/appearances"));
    EXPECT_TRUE(logged("Invalid thing type client id 500 in category 0"));
    // Success in this mode does not mark the thing types as loaded; that state remains as loadDat
    // left it.
    EXPECT_FALSE(g_things.isDatLoaded());
    // The appearances file is read directly, with no catalogue, so no sheets are registered.
    EXPECT_TRUE(g_spriteAppearances.getSheets().empty());
}

namespace {

// Returns an empty string when the file cannot be opened. Callers have to notice that themselves,
// which they do by asserting on a text they search for.
std::string catalogGuideFile(const std::string& path)
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The guide's section on the feature-100 mode, from the fields' anchor to the next heading.
std::string appearancesFieldsSection()
{
    const std::string page = catalogGuideFile("docs/files.md");
    const size_t start = page.find("<a id=\"appearances-fields\"></a>");
    if (start == std::string::npos)
        return "";
    // Without a further heading find() returns npos, and substr() cuts the huge length down to the
    // rest of the page, so the last section works too.
    return page.substr(start, page.find("\n#", start) - start);
}

} // namespace

// What a missing file logs is the resource error; a file that is no message is told apart.
TEST_F(CatalogTest, FeatureHundredTellsAMissingFileFromAnUnreadableOne)
{
    g_game.enableFeature(Lmr::FeatureLegacyAssetFiles);
    std::string page = catalogGuideFile("docs/files.md");
    // The guide wraps its lines, so newlines become spaces before whole sentences are searched
    // for.
    std::replace(page.begin(), page.end(), '\n', ' ');
    // One string serves for the log and for the guide, so a change of wording in either place
    // fails the test.
    const std::string missing = "Failed to load '/things/1310/appearances' (Appearances): unable to open file "
                                "'/things/1310/appearances.dat': not found";
    g_logger.clearHistory();
    EXPECT_FALSE(g_things.loadAppearances("/things/1310/appearances"));
    EXPECT_TRUE(logged(missing));
    EXPECT_NE(page.find("\"" + missing + "\""), std::string::npos) << "the guide gives the line";

    put("things/1310/appearances.dat", std::string("\xff\xff\xff", 3));
    // Cleared so that the next check sees only lines from the load of the unreadable file.
    g_logger.clearHistory();
    EXPECT_FALSE(g_things.loadAppearances("/things/1310/appearances"));
    EXPECT_TRUE(logged("Failed to load '/things/1310/appearances' (Appearances): Couldn't parse appearances.dat."));
    EXPECT_NE(page.find("not such a message it is \"Couldn't parse appearances.dat.\""), std::string::npos);
}

// The guide's table of the flag fields the client reads in the feature-100 mode holds every
// field the flag reader asks for, each with its number in the schema (and those of the fields
// inside it that it names), and no other.
TEST(AppearancesGuide, ListsTheFlagFieldsTheClientReadsWithTheirNumbers)
{
    using google::protobuf::Descriptor;
    using google::protobuf::FieldDescriptor;
    const std::string section = appearancesFieldsSection();
    ASSERT_FALSE(section.empty());

    // The messages around the flags.
    const struct
    {
        const Descriptor* message;
        const char* field;
        const char* phrase; // with {} for the number
    } outer[] = {
        {pb::Appearances::descriptor(), "object", "`object` entries (field {};"},
        {pb::Appearance::descriptor(), "id", "`id` ({})"},
        {pb::Appearance::descriptor(), "flags", "`flags` ({})"},
    };
    // Flattened for the phrases only. The section itself keeps its newlines, because the table is
    // read line by line further down.
    std::string prose = section;
    std::replace(prose.begin(), prose.end(), '\n', ' ');
    for (const auto& o : outer) {
        const FieldDescriptor* field = o.message->FindFieldByName(o.field);
        ASSERT_NE(field, nullptr) << o.field;
        std::string phrase = o.phrase;
        // Needs {} in the phrase: without it find() gives npos and replace() throws.
        phrase.replace(phrase.find("{}"), 2, std::to_string(field->number()));
        EXPECT_NE(prose.find(phrase), std::string::npos) << phrase;
    }

    std::set<std::string> listed;
    // Matches rows with a back-quoted name, a number and a text. The table's heading and separator
    // lines do not fit the pattern and are skipped.
    const std::regex row(R"(^\| `([a-z_]+)` \| (\d+) \| (.*) \|$)");
    const std::regex inner(R"(`([a-z_]+)` \((\d+)\))");
    std::istringstream lines(section);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row))
            continue;
        const std::string name = m[1];
        listed.insert(name);
        const FieldDescriptor* field = pb::AppearanceFlags::descriptor()->FindFieldByName(name);
        ASSERT_NE(field, nullptr) << name << " is no flag field";
        EXPECT_EQ(std::to_string(field->number()), m[2].str()) << name;
        const std::string text = m[3];
        for (auto it = std::sregex_iterator(text.begin(), text.end(), inner); it != std::sregex_iterator(); ++it) {
            // message_type() is null for a field that is not a message, so a row that lists inner
            // fields for a plain number or flag fails here instead of being dereferenced.
            const Descriptor* type = field->message_type();
            ASSERT_NE(type, nullptr) << name << " has no fields";
            const FieldDescriptor* sub = type->FindFieldByName((*it)[1].str());
            ASSERT_NE(sub, nullptr) << name << "." << (*it)[1];
            EXPECT_EQ(std::to_string(sub->number()), (*it)[2].str()) << name << "." << (*it)[1];
        }
    }

    // The fields the reader asks for: `f.name()`, `f.has_name()` and `f.name_size()` in it.
    const std::string source = catalogGuideFile("src/game/things/thingtypeappearance.cpp");
    const size_t start = source.find("void ThingType::applyAppearanceFlags(");
    ASSERT_NE(start, std::string::npos);
    // The body ends at the first closing brace in column 0. This relies on the source's
    // indentation, where inner braces never start a line.
    const std::string body = source.substr(start, source.find("\n}\n", start) - start);
    std::set<std::string> read;
    // The name is matched lazily so that the optional suffix is split off: f.npcsaledata_size()
    // gives npcsaledata, and f.has_name() gives name. It depends on the reader's parameter being
    // called f; after a rename nothing would match.
    const std::regex use(R"(\bf\.(?:has_)?([a-z_]+?)(?:_size)?\(\))");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), use); it != std::sregex_iterator(); ++it)
        read.insert((*it)[1]);
    // Guards the comparison below: if neither pattern matched anything, two empty sets would count
    // as equal.
    EXPECT_TRUE(read.count("upgradeclassification"));
    // Equality works in both directions, so a field read but not listed fails just as one listed
    // but not read.
    EXPECT_EQ(listed, read);
}
