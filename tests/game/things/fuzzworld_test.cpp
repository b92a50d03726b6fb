// The game-session fuzz targets' world (tests/fuzz/session_things.h) as the client reads it: in
// each thing-type file layout with the appearances file's flags laid over it, and as the whole
// catalogue, every item type has the kind the seed writer gives its records, so the seeds'
// items carry exactly the fields the item reader takes.

#include <cstdint>
#include <string>

#include "game/assettestenv.h"
#include "fuzz/session_things.h"
#include "game/things/item.h"
#include "game/things/thingtype.h"

namespace {

class FuzzWorldTest : public AssetTest
{};

} // namespace

TEST_F(FuzzWorldTest, EveryItemHasTheKindTheSeedsWriteItsRecordsFor)
{
    struct Case
    {
        uint16_t version;
        bool legacy;
    };
    // A version of each file layout (attribute codes, pattern depth), and the catalogue.
    for (const Case c : {Case{740, true}, Case{760, true}, Case{800, true}, Case{900, true}, Case{1100, true},
                         Case{1281, true}, Case{1281, false}}) {
        g_things.terminate();
        g_things.init();
        g_game.setClientVersion(0);
        version(c.version);
        const std::string tag = std::to_string(c.version);
        if (c.legacy) {
            g_game.enableFeature(Lmr::FeatureLegacyAssetFiles);
            thingfile::Layout layout;
            layout.version = c.version;
            layout.u32Sprites = false;
            layout.animations = false;
            put("things" + tag + ".dat", fuzzsession::thingFile(layout));
            put("overlay.dat", fuzzsession::appearancesFile(false));
            ASSERT_TRUE(g_things.loadDat("/things" + tag)) << tag;
            ASSERT_TRUE(g_things.loadAppearances("/overlay")) << tag;
        } else {
            put("catalogue/catalog-content.json", fuzzsession::catalogueIndex);
            put("catalogue/appearances.dat", fuzzsession::appearancesFile(true));
            ASSERT_TRUE(g_things.loadAppearances("/catalogue/")) << tag;
        }
        for (uint16_t id = fuzzsession::FirstItem; id < fuzzsession::ItemEnd; ++id) {
            const fuzzsession::ItemKind kind = fuzzsession::itemKind(id, c.version, c.legacy);
            const ItemPtr item = Item::create(id);
            ASSERT_TRUE(item) << tag << " " << id;
            const ThingType* type = item->getThingType();
            const std::string where = tag + (c.legacy ? " file" : " catalogue") + " item " + std::to_string(id);
            EXPECT_EQ(kind.countable,
                      item->isStackable() || item->isFluidContainer() || item->isSplash() || item->isChargeable())
                << where;
            EXPECT_EQ(kind.animated, item->getAnimationPhases() > 1) << where;
            EXPECT_EQ(kind.container, item->isContainer()) << where;
            EXPECT_EQ(kind.podium, item->isPodium()) << where;
            EXPECT_EQ(kind.classified, type && type->getClassification() != 0) << where;
            EXPECT_EQ(kind.expiring, item->hasClockExpire() || item->hasExpire() || item->hasExpireStop()) << where;
            EXPECT_EQ(kind.wearOut, item->hasWearout()) << where;
            EXPECT_EQ(kind.decoKit, type && type->hasAttribute(fuzzsession::attr::DecoKit)) << where;
        }
    }
}
