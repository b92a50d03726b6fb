// Pushing game records to Lua as event arguments: one outfit with every feature on, a store
// page of 200 offers with three sub-offers each (what one store message raises), and the
// widest record, the character's offence figures with a few entries in each of its lists.

#include <benchmark/benchmark.h>

#include <string>

#include "game/state/game.h"
#include "game/state/gamecasts.h"
#include "game/state/windowrecordcasts.h"
#include "lua/luainterface.h"

namespace {

// Ties the shared g_lua to a scope. Each benchmark here declares one as its first local, so Lua is
// up before anything is pushed and goes down last, after the records are destroyed. Two must not
// be alive at once, since both would start and stop the same g_lua.
struct LuaScope
{
    LuaScope() { g_lua.init(); }
    ~LuaScope() { g_lua.terminate(); }
};

void BM_PushOutfitEveryFeature(benchmark::State& state)
{
    LuaScope lua;
    // These switches live in g_game and outlast this function, so the loop after the timing turns
    // the same four off again. Keep both lists equal, or a feature stays on for later benchmarks
    // in the run.
    for (const auto feature : {Lmr::FeatureOutfitAddons, Lmr::FeatureOutfitMount, Lmr::FeatureOutfitFamiliar,
                               Lmr::FeatureOutfitWingsAndAuras})
        g_game.enableFeature(feature);
    Outfit outfit;
    outfit.setId(128);
    outfit.setAddons(3);
    outfit.setHead(78);
    outfit.setMount(368);
    outfit.setFamiliar(994);
    outfit.setWings(5);
    outfit.setShader("outline");
    for (auto _ : state) {
        luavalue_push(outfit);
        // Takes the pushed value off again, so the stack is as high after an iteration as before
        // it. Without this it would grow by one value per iteration. The pop is part of the
        // measured time.
        g_lua.pop(1);
    }
    for (const auto feature : {Lmr::FeatureOutfitAddons, Lmr::FeatureOutfitMount, Lmr::FeatureOutfitFamiliar,
                               Lmr::FeatureOutfitWingsAndAuras})
        g_game.disableFeature(feature);
}
BENCHMARK(BM_PushOutfitEveryFeature);

void BM_PushStorePage(benchmark::State& state)
{
    LuaScope lua;
    StoreOffersData page;
    page.categoryName = "Premium Time";
    page.menuFilter = {"all", "new", "sale"};
    // Built once, outside the timed loop. Types cycle through 0 to 4, so offer 7 gets type 2, and
    // the page ends up with 600 sub-offers.
    for (int i = 0; i < 200; ++i) {
        StoreOffer offer;
        offer.name = "Offer " + std::to_string(i);
        offer.type = static_cast<uint8_t>(i % 5);
        offer.icon = "offer.png";
        offer.subOffers.resize(3);
        for (StoreSubOffer& sub : offer.subOffers) {
            sub.id = static_cast<uint32_t>(i);
            sub.price = 250;
        }
        page.offers.push_back(std::move(offer));
    }
    for (auto _ : state) {
        luavalue_push(page);
        g_lua.pop(1);
    }
}
BENCHMARK(BM_PushStorePage)->Unit(benchmark::kMicrosecond);

void BM_PushOffenceStats(benchmark::State& state)
{
    LuaScope lua;
    CyclopediaCharacterOffenceStats stats;
    stats.critChanceTotal = 12.5;
    stats.perfectShotDamage = {10, 20, 30, 40, 50};
    stats.weaponAccuracy = {{1, 0.9}, {2, 0.8}, {3, 0.7}};
    stats.damageSpecificTargets = {{"dragons", 0.1}, {"demons", 0.2}};
    stats.damageElements = {{0, 0.1}, {1, 0.2}, {2, 0.3}};
    // A copy, so damageElements must be filled first; the same holds for elementalPierce below.
    // All three lists then carry three entries.
    stats.critDamageElements = stats.damageElements;
    stats.extraDamageSkills = {{1, 0.5, 0.25}};
    stats.extraDamageSpells = {{2, 0.5, 0.25}};
    stats.extraHealingSpells = {{3, 0.5, 0.25}};
    stats.elementalPierce = stats.damageElements;
    for (auto _ : state) {
        luavalue_push(stats);
        g_lua.pop(1);
    }
}
BENCHMARK(BM_PushOffenceStats);

} // namespace
