// Thing-type loading figures: a generated thing-type file and a generated appearances
// catalogue of 30,000 types each, loaded through g_things from a temporary work directory.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "benchfiles.h"

#include "appearances.pb.h"
#include "core/resources/resourcemanager.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/spriteappearances.h"
#include "game/things/thingtypemanager.h"
#include "support/thingtype_writer.h"

namespace fs = std::filesystem;
namespace pb = lumaris::protobuf::appearances;

namespace {

// Generates the same numbers of items, outfits, effects and missiles in two formats and times how
// long g_things takes to load each. The first use of Assets builds both inputs, writes them to a
// temporary folder and starts the global managers; the two benchmarks then share that setup. Each
// benchmark fetches Assets before its loop, so generation and file writing stay out of the
// measured time. The counts below drive both generators and the "types" counter, so the two
// results stay comparable.
constexpr int ItemCount = 24000, OutfitCount = 3000, EffectCount = 2000, MissileCount = 1000;

// 30,000 types of every category (raw codes of client version 1098): items with typical attributes, outfits of two frame groups
// (idle, and moving with 3 phases), 2 layers and 4 directions, animated effects, missiles.
std::string makeThingFile()
{
    thingfile::Layout layout;
    layout.creatureGroups = true;
    thingfile::File file;
    for (int i = 0; i < ItemCount; ++i) {
        thingfile::Record r;
        // The four cases take turns, so each shape covers 6,000 of the 24,000 items; the default
        // case carries no attributes and has a 2 x 2 group instead.
        switch (i % 4) {
            case 0: r.attributes.u8(0).u16(150); break;                      // ground
            case 1: r.attributes.u8(5).u8(17).u8(22).u16(4).u16(215); break; // stackable, pickupable, light
            case 2: r.attributes.u8(34).u16(3).u16(0).u16(0).str("market item").u16(0).u16(8); break;
            default:
                r.groups[0].width = 2;
                r.groups[0].height = 2;
                r.groups[0].exactSize = 64;
                break;
        }
        file.items.push_back(std::move(r));
    }
    for (int i = 0; i < OutfitCount; ++i) {
        thingfile::Record r;
        thingfile::Group idle;
        idle.layers = 2;
        idle.patternX = 4;
        // Copied after the layers and patterns are set, so the moving group inherits 2 layers and
        // 4 directions and changes only its type and phase count.
        thingfile::Group moving = idle;
        moving.type = 1;
        moving.phases = 3;
        r.groups = {idle, moving};
        file.creatures.push_back(std::move(r));
    }
    for (int i = 0; i < EffectCount; ++i) {
        thingfile::Record r;
        r.groups[0].phases = 6;
        file.effects.push_back(std::move(r));
    }
    for (int i = 0; i < MissileCount; ++i) {
        thingfile::Record r;
        r.groups[0].patternX = 3;
        r.groups[0].patternY = 3;
        file.missiles.push_back(std::move(r));
    }
    return thingfile::writeFile(file, layout);
}

// Adds one frame group and hands out its sprite ids from a counter the caller owns, so consecutive
// groups continue where the last one stopped.
void addGroup(pb::Appearance& a, pb::FIXED_FRAME_GROUP kind, int px, int layers, int phases, uint32_t& sprite)
{
    pb::FrameGroup* g = a.add_frame_group();
    g->set_fixed_frame_group(kind);
    pb::SpriteInfo* info = g->mutable_sprite_info();
    info->set_pattern_width(px);
    info->set_pattern_height(1);
    info->set_pattern_depth(1);
    info->set_layers(layers);
    // One id per pattern, layer and phase: a moving outfit takes 4 * 2 * 3 = 24. The modulo keeps
    // ids within 1 to 100000, so after 100,000 sprites the numbering starts again at 1.
    for (int i = 0; i < px * layers * phases; ++i)
        info->add_sprite_id(sprite++ % 100000 + 1);
    // A single-phase group gets no animation message; otherwise there is one duration entry for
    // each phase counted in the sprite ids above.
    if (phases > 1)
        for (int p = 0; p < phases; ++p) {
            auto* phase = info->mutable_animation()->add_sprite_phase();
            phase->set_duration_min(100);
            phase->set_duration_max(150);
        }
}

std::string makeAppearances()
{
    pb::Appearances apps;
    // Shared by all four categories. Items use 24,000 ids and each outfit 8 + 24 = 32, so the ids
    // wrap at outfit index 2375.
    uint32_t sprite = 0;
    for (int i = 0; i < ItemCount; ++i) {
        pb::Appearance* a = apps.add_object();
        // Item ids run from 100 to 24099, while the other three categories start at 1.
        a->set_id(100 + i);
        a->set_name("item");
        pb::AppearanceFlags* f = a->mutable_flags();
        if (i % 2)
            f->mutable_bank()->set_waypoints(150);
        else
            f->mutable_market()->set_category(pb::ITEM_CATEGORY_SWORDS);
        f->set_take(true);
        addGroup(*a, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, 1, 1, 1, sprite);
    }
    for (int i = 0; i < OutfitCount; ++i) {
        pb::Appearance* a = apps.add_outfit();
        a->set_id(1 + i);
        addGroup(*a, pb::FIXED_FRAME_GROUP_OUTFIT_IDLE, 4, 2, 1, sprite);
        addGroup(*a, pb::FIXED_FRAME_GROUP_OUTFIT_MOVING, 4, 2, 3, sprite);
    }
    for (int i = 0; i < EffectCount; ++i) {
        pb::Appearance* a = apps.add_effect();
        a->set_id(1 + i);
        addGroup(*a, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, 1, 1, 6, sprite);
    }
    for (int i = 0; i < MissileCount; ++i) {
        pb::Appearance* a = apps.add_missile();
        a->set_id(1 + i);
        addGroup(*a, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, 3, 1, 1, sprite);
    }
    return apps.SerializeAsString();
}

// Owns the generated files and the lifetime of the managers that read them.
class Assets
{
public:
    static Assets& get()
    {
        // Built on the first call and destroyed at program exit, so both benchmarks reuse one set
        // of files.
        static Assets assets;
        return assets;
    }

    // Sizes of the two generated inputs, kept for the throughput figures.
    size_t datBytes = 0;
    size_t appearanceBytes = 0;

private:
    Assets()
    {
        m_root = makeTempFolder("velmora-bench");
        const std::string dat = makeThingFile();
        datBytes = dat.size();
        writeNative(m_root / "things.dat", dat);
        std::string catalog = "[{\"type\":\"appearances\",\"file\":\"appearances.dat\"}";
        // 700 sheets of 144 sprites cover ids 1 to 100800, which includes every id addGroup can
        // produce. Raising its modulo beyond that would need more sheets here.
        for (int sheet = 0; sheet < 700; ++sheet)
            catalog += ",{\"type\":\"sprite\",\"file\":\"sheet-" + std::to_string(sheet) +
                       ".bmp.lzma\",\"spritetype\":0,\"firstspriteid\":" + std::to_string(1 + sheet * 144) +
                       ",\"lastspriteid\":" + std::to_string(144 + sheet * 144) + "}";
        writeNative(m_root / "catalog-content.json", catalog + "]");
        const std::string apps = makeAppearances();
        appearanceBytes = apps.size();
        writeNative(m_root / "appearances.dat", apps);
        writeNative(m_root / "assets.json.sha256", "0123abcd");

        g_resources.init("bench");
        g_resources.addSearchPath(m_root.generic_string() + "/", false);
        g_gameConfig.setLastSupportedVersion(1500);
        g_game.setClientVersion(1098);
        // The generated file stores outfits with frame groups, so the creature group feature has
        // to agree with layout.creatureGroups in makeThingFile.
        g_game.enableFeature(Lmr::FeatureWideSpriteIds);
        g_game.enableFeature(Lmr::FeatureThingAnimationData);
        g_game.enableFeature(Lmr::FeatureCreatureFrameGroups);
        g_spriteAppearances.init();
        g_things.init();
    }
    // Shuts the managers down in the reverse order of their start, then deletes the folder. The
    // error_code overload keeps a failed delete from throwing out of the destructor.
    ~Assets()
    {
        g_things.terminate();
        g_spriteAppearances.terminate();
        g_resources.terminate();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path m_root;
};

void BM_LoadDat30k(benchmark::State& state)
{
    Assets& assets = Assets::get();
    for (auto _ : state) {
        if (!g_things.loadDat("/things.dat"))
            state.SkipWithError("loadDat failed");
    }
    // Iterations times file size gives the bytes per second of the whole load.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(assets.datBytes));
    state.counters["types"] = ItemCount + OutfitCount + EffectCount + MissileCount;
}
BENCHMARK(BM_LoadDat30k)->Unit(benchmark::kMillisecond);

void BM_LoadAppearances30k(benchmark::State& state)
{
    Assets& assets = Assets::get();
    for (auto _ : state) {
        if (!g_things.loadAppearances("/"))
            state.SkipWithError("loadAppearances failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(assets.appearanceBytes));
    state.counters["types"] = ItemCount + OutfitCount + EffectCount + MissileCount;
}
BENCHMARK(BM_LoadAppearances30k)->Unit(benchmark::kMillisecond);

} // namespace
