// The thing-type model and g_things' lookups, searches, override file, static data and
// proficiency lists.

#include "appearances.pb.h"
#include "game/assettestenv.h"
#include "staticdata.pb.h"
#include "util/exception.h"
#include "support/thingtype_writer.h"

namespace sd = lumaris::protobuf::staticdata;
namespace pb = lumaris::protobuf::appearances;

namespace {

// The manager tests share a loader for small thing-type files in which an item is known by its
// position: the first entry of the list becomes item 100, the second 101. Only the attribute bytes
// differ between items, and the rest of each record keeps its defaults.
class ManagerTest : public AssetTest
{
protected:
    // A thing-type file of version 1098 with items 100..100+n-1, each with the attribute bytes.
    void loadItems(std::vector<thingfile::Bytes> items)
    {
        // The version is set before the load because it decides how raw attribute bytes are read:
        // at 1098, raw 38 becomes code 37.
        version(1098, {Lmr::FeatureWideSpriteIds});
        thingfile::File file;
        for (auto& bytes : items) {
            thingfile::Record r;
            r.attributes = bytes;
            file.items.push_back(r);
        }
        put("things/t.dat", thingfile::writeFile(file, thingfile::Layout{}));
        // ASSERT macros return from the function they stand in, so a failed load ends this helper
        // and not the test that called it.
        ASSERT_TRUE(g_things.loadDat("/things/t.dat"));
    }
};

} // namespace

TEST(ThingTypeModel, DefaultsAndNames)
{
    ThingType t;
    EXPECT_EQ(t.getCategory(), ThingInvalidCategory);
    EXPECT_TRUE(t.isNull());
    EXPECT_EQ(t.getSize(), Size(-1, -1));
    EXPECT_EQ(t.getId(), 0);
    EXPECT_EQ(t.getFlags(), 0u);
    EXPECT_EQ(t.getLight().color, 215);
    EXPECT_EQ(t.getOpacity(), 1.0f);
    EXPECT_EQ(t.getAnimationPhases(), 0);
    EXPECT_FALSE(t.hasTexture());
    // Index 3 still has a name. 4 is the first value past the names and 255 the largest byte, and
    // both must fall back to the same text.
    EXPECT_STREQ(categoryName(3), "missile");
    EXPECT_STREQ(categoryName(4), "unknown");
    EXPECT_STREQ(categoryName(255), "unknown");

    // The setter speaks of pathable and the getter of not pathable, so the value is inverted on
    // its way to the flag: false sets the mark and true clears it.
    t.setPathable(false);
    EXPECT_TRUE(t.isNotPathable());
    t.setPathable(true);
    EXPECT_FALSE(t.isNotPathable());
}

TEST(ThingTypeModel, AttributeCodesMapToTheirBits)
{
    // Each pair is an attribute code and the bit it sets, with -1 for a code that has no flag.
    // Code and bit number are separate scales that agree only in places: 8 gives bit 8, but 9
    // gives bit 10 and 37 gives bit 43.
    const std::pair<int, int> cases[] = {{0, 0},    {8, 8},    {9, 10},   {25, 26}, {36, 37}, {37, 43},
                                         {38, -1},  {39, 38},  {43, 42},  {44, 45}, {45, -1}, {250, -1},
                                         {251, 44}, {252, 48}, {253, -1}, {254, 9}, {255, -1}};
    // A code without a flag must give 0. The sign is tested before the shift because shifting by
    // -1 is undefined, and the 1 is widened to 64 bits because bits such as 43 do not fit in an
    // int.
    for (const auto& [code, bit] : cases)
        EXPECT_EQ(ThingType::flagOfAttr(static_cast<uint8_t>(code)), bit < 0 ? 0 : uint64_t(1) << bit) << code;
}

TEST_F(ManagerTest, AccessorsReadTheirOwnBits)
{
    // Codes at 1098: raw 254 is usable (34), raw 9 writable once, raw 37 is 36 (unwrapable).
    loadItems({thingfile::Bytes().u8(38), thingfile::Bytes().u8(40), thingfile::Bytes().u8(9).u16(5),
               thingfile::Bytes().u8(26).u16(8)});
    const auto t = [](uint16_t id) { return g_things.getThingType(id, ThingCategoryItem); };
    EXPECT_TRUE(t(100)->isTopEffect()); // code 37
    EXPECT_FALSE(t(100)->isUnwrapable());
    EXPECT_TRUE(t(101)->hasWearOut()); // code 39
    EXPECT_FALSE(t(101)->hasClockExpire());
    EXPECT_TRUE(t(102)->isWritableOnce());
    // The argument is the attribute code after translation, neither the raw byte (26) nor the bit
    // (26). Code 25 is the one that maps to bit 26.
    EXPECT_TRUE(t(103)->hasAttribute(25)); // elevation
    EXPECT_TRUE(t(103)->hasElevation());
    EXPECT_FALSE(t(103)->hasAttribute(38));

    // The search takes a code as well: 37 finds item 100, whose raw byte was 38.
    const ThingTypeList found = g_things.findThingTypeByAttr(37, ThingCategoryItem);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->getId(), 100);
    // Code 38 has no flag, whereas bit 38 belongs to code 39, which item 101 carries. A search
    // that took its argument for a bit number would find 101 here.
    EXPECT_TRUE(g_things.findThingTypeByAttr(38, ThingCategoryItem).empty());
    // An invalid category gives an empty list here, while getThingTypes throws for it.
    EXPECT_TRUE(g_things.findThingTypeByAttr(37, ThingInvalidCategory).empty());
}

TEST_F(ManagerTest, LookupsOutsideTheListsLogAndGiveTheNullType)
{
    loadItems({thingfile::Bytes()});
    // Id 0 gives the null type without a log line. Any other id outside the list, such as 101
    // below, gives the same type but is reported.
    EXPECT_EQ(g_things.getThingType(0, ThingCategoryItem), g_things.getNullThingType());
    EXPECT_FALSE(logged("Invalid thing type"));
    EXPECT_EQ(g_things.getThingType(101, ThingCategoryItem), g_things.getNullThingType());
    EXPECT_EQ(loggedCount("Invalid thing type client id 101 in category 0"), 1);
    // The raw lookup answers a bad category with nullptr and not with the null type, so its
    // callers have to test the pointer.
    EXPECT_EQ(g_things.getRawThingType(1, ThingInvalidCategory), nullptr);
    EXPECT_THROW(g_things.getThingTypes(ThingInvalidCategory), stdext::exception);
    EXPECT_TRUE(g_things.isValidDatId(100, ThingCategoryItem));
    EXPECT_FALSE(g_things.isValidDatId(0, ThingCategoryItem));
    EXPECT_FALSE(g_things.isValidDatId(101, ThingCategoryItem));
}

TEST_F(ManagerTest, MeanPriceAndSizes)
{
    pb::Appearances apps;
    for (const uint32_t id : {3043u, 200u, 201u}) {
        pb::Appearance* a = apps.add_object();
        a->set_id(id);
        // Every object first gets two sale entries, 10 and 15, so that the differences below come
        // from the id or from a missing list.
        a->mutable_flags()->add_npcsaledata()->set_buy_price(10);
        a->mutable_flags()->add_npcsaledata()->set_buy_price(15);
    }
    // Index 2 is the object with id 201, which is left without sale entries.
    apps.mutable_object(2)->mutable_flags()->clear_npcsaledata();
    put("a/catalog-content.json", R"([{"type":"appearances","file":"a.dat"}])");
    put("a/a.dat", apps.SerializeAsString());
    version(1098);
    ASSERT_TRUE(g_things.loadAppearances("/a/"));
    // The entries of 3043 would average 12 like those of 200, so the 10000 comes from the id
    // itself and takes precedence over the list.
    EXPECT_EQ(g_things.getThingType(3043, ThingCategoryItem)->getMeanPrice(), 10000);
    // The mean is an integer division: (10 + 15) / 2 = 12, with the half dropped.
    EXPECT_EQ(g_things.getThingType(200, ThingCategoryItem)->getMeanPrice(), 12);
    // Without entries the price is 0, and there must be no division by the number of entries.
    EXPECT_EQ(g_things.getThingType(201, ThingCategoryItem)->getMeanPrice(), 0);
}

// The upgrade classification, which decides whether an item record carries a tier, has no
// attribute in a thing-type file; in feature-100 mode a catalogue of flags alone adds it to the
// file's items. Without an asset-hash file beside it the load warns and goes on.
TEST_F(ManagerTest, FlagsOnlyCatalogueGivesThingFileItemsTheirClassification)
{
    // The two items get ids 100 and 101, the same ids the catalogue below uses to find them.
    loadItems({thingfile::Bytes(), thingfile::Bytes()});
    EXPECT_EQ(g_things.getThingType(100, ThingCategoryItem)->getClassification(), 0);
    // This comes after loadItems, which sets the version together with a feature list of its own.
    g_game.enableFeature(Lmr::FeatureLegacyAssetFiles);
    pb::Appearances apps;
    pb::Appearance* tiered = apps.add_object();
    tiered->set_id(100);
    tiered->mutable_flags()->mutable_upgradeclassification()->set_upgrade_classification(2);
    // An object without a classification leaves its item at 0, so the value of 100 cannot spill
    // over to its neighbour.
    apps.add_object()->set_id(101);
    put("things/appearances.dat", apps.SerializeAsString());
    // The path names a file without its .dat extension, which the loader adds. The other tests
    // pass a directory ending in a slash and go through its catalog-content.json.
    ASSERT_TRUE(g_things.loadAppearances("/things/appearances"));
    EXPECT_EQ(g_things.getThingType(100, ThingCategoryItem)->getClassification(), 2);
    EXPECT_EQ(g_things.getThingType(101, ThingCategoryItem)->getClassification(), 0);
    // The catalogue adds to the items read from the thing-type file and does not replace them, so
    // the file still counts as loaded.
    EXPECT_TRUE(g_things.isDatLoaded());
    EXPECT_TRUE(logged("Cannot load asset hash identifier from assets.json.sha256"));
    EXPECT_EQ(g_things.getAppearancesHash(), "");
}

TEST_F(ManagerTest, OverrideFile)
{
    loadItems({thingfile::Bytes(), thingfile::Bytes().u8(31)}); // 101 is full ground (raw 31 -> 30)
    // The id 00100 is read as decimal 100 despite its leading zeros, the unknown key is skipped
    // without failing the file, and opacity 2.5 is limited to 1.0.
    put("o/ok.luml",
        "items\n  00100\n    opacity: 2.5\n    image: /images/x\n    other: 1\n  101\n    full-ground: false\n");
    // The .luml extension may be left out, as here, or given, as in the second load.
    ASSERT_TRUE(g_things.loadLuml("/o/ok"));
    // The reference is kept across the second load, which shows that overrides change the existing
    // type in place.
    const auto& a = g_things.getThingType(100, ThingCategoryItem);
    EXPECT_EQ(a->getOpacity(), 1.0f);
    EXPECT_EQ(a->getCustomImage(), "/images/x");
    EXPECT_FALSE(g_things.getThingType(101, ThingCategoryItem)->isFullGround());

    // The second file tests the other directions: it sets a flag the item did not have, and
    // opacity -1 is raised to 0.
    put("o/on.luml", "items\n  100\n    full-ground: true\n    opacity: -1\n");
    ASSERT_TRUE(g_things.loadLuml("/o/on.luml"));
    EXPECT_TRUE(a->isFullGround());
    EXPECT_EQ(a->getOpacity(), 0.0f);

    // Each with how its line ends: the reason, then the closing quote.
    const std::pair<const char*, const char*> failures[] = {
        {"item\n  100\n    opacity: 1\n", ": not a valid thing category'"},
        {"items\n  100a\n    opacity: 1\n", ": failed to cast node value '100a' to type 'uint16_t''"},
        {"items\n  99\n    opacity: 0.5\n", ": thing not found'"},
        {"items\n  70000\n    opacity: 0.5\n", ": failed to cast node value '70000' to type 'uint16_t''"},
    };
    // The ids fail for different reasons: 100a is not a number as a whole, 70000 exceeds the 65535
    // a uint16_t can hold, and 99 is a proper number just below the first item.
    for (const auto& [text, error] : failures) {
        put("o/bad.luml", text);
        // The history is emptied for each case, so the count below sees the lines of this load
        // alone.
        g_logger.clearHistory();
        EXPECT_FALSE(g_things.loadLuml("/o/bad"));
        // One line: the file, the reason and the closing quote after it.
        const std::string prefix = "Failed to read dat luml '/o/bad.luml': ";
        std::vector<std::string> lines;
        for (const auto& line : g_logger.getHistory())
            if (line.message.rfind(prefix, 0) == 0)
                lines.push_back(line.message);
        // This has to stop the test, since lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << text;
        const std::string_view end(error);
        EXPECT_TRUE(lines[0].size() > end.size() && lines[0].substr(lines[0].size() - end.size()) == end) << lines[0];
    }
    // Lookups that miss all share the null type. The 0.5 given for the missing item 99 must not be
    // written into it, or every failed lookup would show that opacity.
    EXPECT_EQ(g_things.getNullThingType()->getOpacity(), 1.0f);
}

TEST_F(ManagerTest, StaticDataRaces)
{
    sd::Staticdata data;
    // The returned pointer belongs to the message, so further fields can be set on the creature
    // after it was added.
    const auto creature = [](google::protobuf::RepeatedPtrField<sd::Creature>* list, uint32_t id, const char* name) {
        sd::Creature* c = list->Add();
        c->set_raceid(id);
        c->set_name(name);
        return c;
    };
    sd::Creature* rat = creature(data.mutable_monsters(), 21, "rat");
    // Setting the field to 0 still makes it present. hasCategory follows presence and not the
    // value, which is why race 22, with no category set, gives false.
    rat->set_category(0);
    rat->mutable_outfit()->set_looktype(21);
    rat->mutable_outfit()->set_lookaddons(3);
    rat->mutable_outfit()->mutable_colors()->set_head(19);
    // A creature that looks like an item has its item id in the outfit's auxiliary id, and the
    // outfit's own id stays 0.
    creature(data.mutable_monsters(), 22, "cave rat")->mutable_outfit()->set_lookitem(100);
    creature(data.mutable_monsters(), 23, "Rat King")->mutable_outfit()->set_looktype(22);
    // The boss reuses race id 21. Both entries are kept, which makes four races, and the lookup by
    // id returns the monster.
    creature(data.mutable_bosses(), 21, "rat boss");
    // Two entries name static data and old.dat is not written here, so the load succeeds only if
    // the later entry is the one used.
    put("s/catalog-content.json", R"([{"type":"staticdata","file":"old.dat"},{"type":"staticdata","file":"sd.dat"}])");
    put("s/sd.dat", data.SerializeAsString());
    ASSERT_TRUE(g_things.loadStaticData("/s/"));

    ASSERT_EQ(g_things.getRaces().size(), 4u);
    const RaceType first = g_things.getRaceData(21);
    EXPECT_FALSE(first.boss);
    EXPECT_TRUE(first.hasCategory);
    EXPECT_EQ(first.outfit.getId(), 21);
    EXPECT_EQ(first.outfit.getAddons(), 3);
    EXPECT_EQ(first.outfit.getHead(), 19);
    EXPECT_EQ(first.outfit.getHeadColor(), getOutfitColor(19));
    const RaceType item = g_things.getRaceData(22);
    EXPECT_EQ(item.outfit.getAuxId(), 100);
    EXPECT_EQ(item.outfit.getId(), 0);
    EXPECT_FALSE(item.hasCategory);
    // An unknown id gives a race whose raceId is 0, which is how a caller recognises a miss.
    EXPECT_EQ(g_things.getRaceData(99).raceId, 0u);
    // Names match on any part and by case: "rat", "cave rat" and "rat boss" count, "Rat King" does
    // not.
    EXPECT_EQ(g_things.getRacesByName("rat").size(), 3u);
    EXPECT_EQ(g_things.getRacesByName("").size(), 4u);

    // A catalogue without a staticdata entry makes the load fail, and the races of the earlier
    // load must survive that.
    put("s2/catalog-content.json", R"([{"type":"appearances","file":"a"}])");
    EXPECT_FALSE(g_things.loadStaticData("/s2/"));
    EXPECT_TRUE(logged("Failed to load '/s2/' (StaticData): "));
    EXPECT_EQ(g_things.getRaces().size(), 4u);
}

TEST_F(ManagerTest, ProficiencyFileAndItems)
{
    put("p/catalog-content.json",
        R"([{"type":"proficiencies","file":"prof.json"},{"type":"appearances","file":"a.dat"}])");
    put("p/prof.json", "{}");
    // The catalogue and the file are both in place, yet the call refuses until
    // FeatureProficiencyLists is enabled.
    EXPECT_FALSE(g_things.resolveProficienciesFile("/p/"));
    EXPECT_EQ(g_things.getProficienciesFile(), "");

    version(1098, {Lmr::FeatureProficiencyLists});
    ASSERT_TRUE(g_things.resolveProficienciesFile("/p/"));
    EXPECT_EQ(g_things.getProficienciesFile(), "/p/prof.json");
    // A failed resolve also drops the path found before, so a stale file is not used for other
    // assets.
    EXPECT_FALSE(g_things.resolveProficienciesFile("/nowhere/"));
    EXPECT_EQ(g_things.getProficienciesFile(), "");

    // Each call rewrites the same catalogue file with two objects, of which only the first has a
    // proficiency. The list should therefore hold one item after a load.
    const auto load = [&](uint32_t id) {
        pb::Appearances apps;
        pb::Appearance* a = apps.add_object();
        a->set_id(id);
        a->mutable_flags()->mutable_proficiency()->set_proficiency_id(3);
        apps.add_object()->set_id(id + 1);
        put("p/a.dat", apps.SerializeAsString());
        ASSERT_TRUE(g_things.loadAppearances("/p/"));
    };
    load(100);
    ASSERT_EQ(g_things.getProficiencyThings().size(), 1u);
    EXPECT_EQ(g_things.getProficiencyThings()[0]->getId(), 100);
    // The second load must rebuild the list. If it appended, there would be two entries and the
    // first would still be item 100.
    load(200);
    ASSERT_EQ(g_things.getProficiencyThings().size(), 1u);
    EXPECT_EQ(g_things.getProficiencyThings()[0]->getId(), 200);
    EXPECT_EQ(g_things.getCyclopediaItemName(5), "");
}

TEST(GameVersions, VersionsAndFeatures)
{
    // With 740 as the last supported version, 739 is too low and 741 too high, so 740 is the one
    // nonzero version of the three that passes.
    g_gameConfig.setLastSupportedVersion(740);
    EXPECT_THROW(g_game.setClientVersion(739), stdext::exception);
    EXPECT_THROW(g_game.setClientVersion(741), stdext::exception);
    g_game.setClientVersion(740);
    // Feature 137 is the last one that fits and 138 the first that does not. The range check is
    // that of the bitset, which throws std::out_of_range.
    g_game.enableFeature(static_cast<Lmr::GameFeature>(137));
    EXPECT_TRUE(g_game.getFeature(static_cast<Lmr::GameFeature>(137)));
    try {
        g_game.enableFeature(static_cast<Lmr::GameFeature>(138));
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid bitset position");
    }
    g_game.setClientVersion(740); // the same version keeps the features
    EXPECT_TRUE(g_game.getFeature(static_cast<Lmr::GameFeature>(137)));
    // Version 0 is accepted although it lies below 740, and unlike setting the same version again
    // it clears the features.
    g_game.setClientVersion(0);
    EXPECT_FALSE(g_game.getFeature(static_cast<Lmr::GameFeature>(137)));

    // The limit of 740 set above lies below the protocol versions tried next.
    g_gameConfig.setLastSupportedVersion(1500);
    g_game.setProtocolVersion(1281);
    EXPECT_TRUE(g_game.isUsingProtobuf());
    // The legacy feature overrides the protocol: at 1281 it alone turns protobuf off.
    g_game.enableFeature(Lmr::FeatureLegacyAssetFiles);
    EXPECT_FALSE(g_game.isUsingProtobuf());
    // The feature is disabled first, so that the answer at 1280 depends on the version alone, one
    // below the first that uses protobuf.
    g_game.disableFeature(Lmr::FeatureLegacyAssetFiles);
    g_game.setProtocolVersion(1280);
    EXPECT_FALSE(g_game.isUsingProtobuf());
    // g_game outlives this test, so the protocol is put back to 0.
    g_game.setProtocolVersion(0);
}

TEST(OutfitColors, PaletteAndSetters)
{
    // The mask drops alpha. Red sits in the lowest byte, green in the next and blue above it, as
    // the shifts further down show.
    const auto rgb = [](const Color& c) { return c.rgba() & 0xffffff; };
    EXPECT_EQ(rgb(getOutfitColor(0)), 0xffffffu);
    // Indices past the palette give the same white as index 0.
    EXPECT_EQ(rgb(getOutfitColor(133)), 0xffffffu);
    EXPECT_EQ(rgb(getOutfitColor(255)), 0xffffffu);
    // Index 19 starts the row after 0 to 18 and is a gray with 218 in all three channels. For
    // index 1, fractions are cut off: 0.8333 * 255 = 212.5 gives 212 and 0.75 * 255 = 191.25 gives
    // 191.
    EXPECT_EQ(rgb(getOutfitColor(19)), 218u * 0x010101u);
    // Hue 1/18 of row 0: red 1.0, green 0.75 + 0.25 / 3, blue 0.75.
    EXPECT_EQ(rgb(getOutfitColor(1)), 255u | (212u << 8) | (191u << 16));

    Outfit outfit;
    outfit.setHead(1);
    EXPECT_EQ(outfit.getHead(), 1);
    // A value out of range sets the head to 0 and does not leave the earlier 1 in place, and the
    // stored colour must change along with the index.
    outfit.setHead(256);
    EXPECT_EQ(outfit.getHead(), 0);
    EXPECT_EQ(outfit.getHeadColor(), getOutfitColor(0));
}
