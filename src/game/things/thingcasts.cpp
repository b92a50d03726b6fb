/*
 * Converts positions, outfits and lights to Lua tables and back. Each push leaves one value on the
 * Lua stack and returns that count; each cast reads named keys from the value at the index and
 * answers false, with the target untouched, when it is no table. The key names are the only link
 * between the two directions, so a key renamed in a push has to be renamed in its cast.
 */
#include "game/things/thingcasts.h"

#include <cstdint>
#include <limits>

#include "game/things/luafields.h"
#include "game/values/gamefeatures.h"

namespace {

using recordfields::set;

} // namespace

int luavalue_push(const Position& pos)
{
    // Nil is a result too, so this path also returns 1.
    if (!pos.isDefined()) {
        g_lua.pushNil();
        return 1;
    }
    g_lua.createTable(0, 3);
    set("x", pos.x);
    set("y", pos.y);
    set("z", pos.z);
    return 1;
}

bool luavalue_cast(int index, Position& pos)
{
    if (!g_lua.isTable(index))
        return false;
    // Read in 64 bits so that the range check sees the number before it is narrowed: a z of 256
    // would otherwise become 0.
    const int64_t x = recordfields::integer(index, "x");
    const int64_t y = recordfields::integer(index, "y");
    const int64_t z = recordfields::integer(index, "z");
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    if (x < lo || x > hi || y < lo || y > hi || z < 0 || z > 255)
        return false;
    // Assigned only after all three numbers have passed, so a refused table leaves the caller's
    // position as it was.
    pos = Position(int32_t(x), int32_t(y), uint8_t(z));
    return true;
}

int luavalue_push(const Outfit& outfit)
{
    // 14 is reserved room, not a count: 13 keys are written with all four features on, 6 with
    // none.
    g_lua.createTable(0, 14);
    set("type", outfit.getId());
    set("auxType", outfit.getAuxId());
    if (g_gameFeatures.getFeature(Lmr::FeatureOutfitAddons))
        set("addons", outfit.getAddons());
    set("head", outfit.getHead());
    set("body", outfit.getBody());
    set("legs", outfit.getLegs());
    set("feet", outfit.getFeet());
    if (g_gameFeatures.getFeature(Lmr::FeatureOutfitMount))
        set("mount", outfit.getMount());
    if (g_gameFeatures.getFeature(Lmr::FeatureOutfitFamiliar))
        set("familiar", outfit.getFamiliar());
    if (g_gameFeatures.getFeature(Lmr::FeatureOutfitWingsAndAuras)) {
        set("wings", outfit.getWings());
        set("effects", outfit.getEffect());
        set("auras", outfit.getAura());
        set("shaders", outfit.getShader());
    }
    return 1;
}

// Fills the given outfit field by field. Where a feature is off the setter is not called, so the
// outfit keeps the value it already held.
bool luavalue_cast(int index, Outfit& outfit)
{
    if (!g_lua.isTable(index))
        return false;
    outfit.setId(uint16_t(recordfields::integer(index, "type")));
    outfit.setAuxId(uint16_t(recordfields::integer(index, "auxType")));
    if (g_gameFeatures.getFeature(Lmr::FeatureOutfitAddons))
        outfit.setAddons(uint8_t(recordfields::integer(index, "addons")));
    outfit.setHead(int(recordfields::integer(index, "head")));
    outfit.setBody(int(recordfields::integer(index, "body")));
    outfit.setLegs(int(recordfields::integer(index, "legs")));
    outfit.setFeet(int(recordfields::integer(index, "feet")));
    if (g_gameFeatures.getFeature(Lmr::FeatureOutfitMount))
        outfit.setMount(uint16_t(recordfields::integer(index, "mount")));
    if (g_gameFeatures.getFeature(Lmr::FeatureOutfitFamiliar))
        outfit.setFamiliar(uint16_t(recordfields::integer(index, "familiar")));
    if (g_gameFeatures.getFeature(Lmr::FeatureOutfitWingsAndAuras)) {
        outfit.setWings(uint16_t(recordfields::integer(index, "wings")));
        outfit.setEffect(uint16_t(recordfields::integer(index, "effects")));
        outfit.setAura(uint16_t(recordfields::integer(index, "auras")));
        outfit.setShader(recordfields::text(index, "shaders"));
    }
    return true;
}

int luavalue_push(const Light& light)
{
    g_lua.createTable(0, 2);
    set("color", light.color);
    set("intensity", light.intensity);
    return 1;
}

// Both fields are overwritten from any table: {color = 215} sets the intensity to 0 instead of
// keeping the old one.
bool luavalue_cast(int index, Light& light)
{
    if (!g_lua.isTable(index))
        return false;
    light.color = static_cast<uint8_t>(recordfields::integer(index, "color"));
    light.intensity = static_cast<uint8_t>(recordfields::integer(index, "intensity"));
    return true;
}
