#pragma once

// The thing types of the game-session fuzz targets' world, shared by the targets (which write
// and load them) and the seed writer (which writes items with the fields their types give
// them): a thing-type file of our writer in the layout of a client version, the appearance
// flags laid over it from an appearances file, and the same world as a whole appearances
// catalogue for clients without the legacy asset files.
//
// Items from id 100: by turns a ground, a container, a stackable, a fluid container, a splash, a
// writable and a plain item up to 159, so most small ids a message names are valid; from 160
// one item of each kind the tiles, the item records and the drawing tell apart (borders,
// bottom and top items, hooks, lights, corpses, animations, podiums, tiers, expiry, wear-out,
// decoration kits, ...). Creatures 1-20 with four directions and addon layers, effects and
// missiles 1-20.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "appearances.pb.h"
#include "staticdata.pb.h"
#include "support/thingtype_writer.h"

namespace fuzzsession {

// The item kinds from id 160.
enum SpecialItem : uint16_t
{
    ItemGroundBorder = 160,
    ItemBlocking, // on bottom, not walkable, not moveable, blocks missiles
    ItemOnTop,
    ItemHookSouth, // hangable, hooks south
    ItemHookEast,  // hooks east, rotates
    ItemLight,
    ItemTranslucent,   // don't hide, translucent, pickupable
    ItemElevated,      // displacement and elevation
    ItemCorpse,        // lying corpse and container
    ItemAnimateAlways, // three phases
    ItemMinimap,       // minimap colour and lens help
    ItemFullGround,
    ItemCloth,  // ignore look, cloth
    ItemMarket, // market data, usable
    ItemWrap,   // wrapable and unwrapable
    ItemTopEffect,
    ItemWearOut,
    ItemClockExpire,
    ItemExpire,
    ItemExpireStop,
    ItemPodium,
    ItemDecoKit,
    ItemDefaultAction,
    ItemFloorChange,
    ItemNoMoveAnimation, // and force use, multi use
    ItemChargeable,
    ItemAnimated,      // four phases, pickupable
    ItemTiered,        // a classification (the appearances say so)
    ItemAnimatedStack, // stackable with two phases
    ItemWritableOnce,
    ItemTieredContainer,
    ItemNotPathable,
    ItemEnd
};

inline constexpr uint16_t FirstItem = 100;
inline constexpr int ThingsPerCategory = 20; // creatures, effects, missiles

// What an item's type gives its records (the seed writer's item fields follow them).
struct ItemKind
{
    bool countable = false; // stackable, fluid container, splash or chargeable
    bool animated = false;  // more than one phase
    bool container = false;
    bool podium = false;
    bool classified = false;
    bool expiring = false;
    bool wearOut = false;
    bool decoKit = false;
};

// The internal attribute codes of the thing-type reader (the layout of client 860).
namespace attr {
enum : uint8_t
{
    Ground = 0,
    GroundBorder,
    OnBottom,
    OnTop,
    Container,
    Stackable,
    ForceUse,
    MultiUse,
    Writable,
    WritableOnce,
    FluidContainer,
    Splash,
    NotWalkable,
    NotMoveable,
    BlockProjectile,
    NotPathable,
    Pickupable,
    Hangable,
    HookSouth,
    HookEast,
    Rotateable,
    Light,
    DontHide,
    Translucent,
    Displacement,
    Elevation,
    LyingCorpse,
    AnimateAlways,
    MinimapColor,
    LensHelp,
    FullGround,
    IgnoreLook,
    Cloth,
    Market,
    Usable,
    Wrapable,
    Unwrapable,
    TopEffect,
    WearOut = 39,
    ClockExpire,
    Expire,
    ExpireStop,
    Podium,
    DecoKit,
    DefaultAction = 251,
    FloorChange,
    NoMoveAnimation,
    Chargeable
};
} // namespace attr

// The code a client version's thing-type file writes for an internal code; none when the
// version's layout has no code for it.
inline std::optional<uint8_t> fileAttrCode(uint8_t code, uint16_t version)
{
    if (version >= 1000) {
        if (code < 16)
            return code;
        if (code == attr::NoMoveAnimation)
            return 16;
        if (code == attr::Usable)
            return 254;
        if (code == attr::DefaultAction)
            return 35;
        if (code == attr::Chargeable)
            return std::nullopt;
        return uint8_t(code + 1);
    }
    if (version >= 860)
        return code;
    if (version >= 780) {
        if (code < 8)
            return code;
        if (code == attr::Chargeable)
            return 8;
        return uint8_t(code + 1);
    }
    if (version >= 755) {
        if (code == attr::FloorChange)
            return 23;
        if (code == 23)
            return std::nullopt;
        return code;
    }
    static constexpr uint8_t table[29] = {0,  2,  3,   4,  5,  7,  6,  8,  9,  10, 11, 12, 13, 14, 15,
                                          16, 21, 252, 30, 25, 24, 21, 28, 20, 26, 17, 18, 19, 27};
    for (uint8_t raw = 0; raw < 29; ++raw)
        if (table[raw] == code)
            return raw;
    if (code >= 29 && code != 255)
        return code;
    return std::nullopt;
}

// One item type: its attributes (internal codes with their payloads), frame group and the
// appearance flags of the same type.
struct ItemPlan
{
    struct Attribute
    {
        uint8_t code;
        std::vector<uint16_t> values;
        std::string text; // the market name
    };
    std::vector<Attribute> attributes;
    uint8_t patternX = 1, patternY = 1, phases = 1;
    uint32_t classification = 0;
    bool has(uint8_t code) const
    {
        for (const Attribute& a : attributes)
            if (a.code == code)
                return true;
        return false;
    }
};

inline ItemPlan itemPlan(uint16_t id)
{
    using A = ItemPlan::Attribute;
    ItemPlan plan;
    if (id < ItemGroundBorder) {
        const int i = id - FirstItem;
        switch (i % 7) {
            case 0: plan.attributes = {A{attr::Ground, {uint16_t(100 + i)}, {}}}; break;
            case 1: plan.attributes = {A{attr::Container, {}, {}}}; break;
            case 2: plan.attributes = {A{attr::Stackable, {}, {}}}, plan.patternX = 4, plan.patternY = 2; break;
            case 3: plan.attributes = {A{attr::FluidContainer, {}, {}}}, plan.patternX = 4, plan.patternY = 2; break;
            case 4: plan.attributes = {A{attr::Splash, {}, {}}}; break;
            case 5: plan.attributes = {A{attr::Writable, {200}, {}}}; break;
            default: break;
        }
        return plan;
    }
    switch (id) {
        case ItemGroundBorder: plan.attributes = {A{attr::GroundBorder, {}, {}}}; break;
        case ItemBlocking:
            plan.attributes = {A{attr::OnBottom, {}, {}}, A{attr::NotWalkable, {}, {}}, A{attr::NotMoveable, {}, {}},
                               A{attr::BlockProjectile, {}, {}}};
            break;
        case ItemOnTop: plan.attributes = {A{attr::OnTop, {}, {}}}; break;
        case ItemHookSouth: plan.attributes = {A{attr::Hangable, {}, {}}, A{attr::HookSouth, {}, {}}}; break;
        case ItemHookEast: plan.attributes = {A{attr::HookEast, {}, {}}, A{attr::Rotateable, {}, {}}}; break;
        case ItemLight: plan.attributes = {A{attr::Light, {3, 215}, {}}}; break;
        case ItemTranslucent:
            plan.attributes = {A{attr::DontHide, {}, {}}, A{attr::Translucent, {}, {}}, A{attr::Pickupable, {}, {}}};
            break;
        case ItemElevated: plan.attributes = {A{attr::Displacement, {8, 8}, {}}, A{attr::Elevation, {8}, {}}}; break;
        case ItemCorpse: plan.attributes = {A{attr::Container, {}, {}}, A{attr::LyingCorpse, {}, {}}}; break;
        case ItemAnimateAlways: plan.attributes = {A{attr::AnimateAlways, {}, {}}}, plan.phases = 3; break;
        case ItemMinimap: plan.attributes = {A{attr::MinimapColor, {30}, {}}, A{attr::LensHelp, {1100}, {}}}; break;
        case ItemFullGround: plan.attributes = {A{attr::Ground, {150}, {}}, A{attr::FullGround, {}, {}}}; break;
        case ItemCloth: plan.attributes = {A{attr::IgnoreLook, {}, {}}, A{attr::Cloth, {1}, {}}}; break;
        case ItemMarket: plan.attributes = {A{attr::Market, {5, id, id, 0, 8}, "ware"}, A{attr::Usable, {}, {}}}; break;
        case ItemWrap: plan.attributes = {A{attr::Wrapable, {}, {}}, A{attr::Unwrapable, {}, {}}}; break;
        case ItemTopEffect: plan.attributes = {A{attr::TopEffect, {}, {}}}; break;
        case ItemWearOut: plan.attributes = {A{attr::WearOut, {}, {}}, A{attr::Pickupable, {}, {}}}; break;
        case ItemClockExpire: plan.attributes = {A{attr::ClockExpire, {}, {}}}; break;
        case ItemExpire: plan.attributes = {A{attr::Expire, {}, {}}}; break;
        case ItemExpireStop: plan.attributes = {A{attr::ExpireStop, {}, {}}}; break;
        case ItemPodium: plan.attributes = {A{attr::Podium, {}, {}}}; break;
        case ItemDecoKit: plan.attributes = {A{attr::DecoKit, {}, {}}}; break;
        case ItemDefaultAction: plan.attributes = {A{attr::DefaultAction, {2}, {}}}; break;
        case ItemFloorChange: plan.attributes = {A{attr::FloorChange, {}, {}}}; break;
        case ItemNoMoveAnimation:
            plan.attributes = {A{attr::NoMoveAnimation, {}, {}}, A{attr::ForceUse, {}, {}}, A{attr::MultiUse, {}, {}}};
            break;
        case ItemChargeable: plan.attributes = {A{attr::Chargeable, {}, {}}}; break;
        case ItemAnimated: plan.attributes = {A{attr::Pickupable, {}, {}}}, plan.phases = 4; break;
        case ItemTiered: plan.attributes = {A{attr::Pickupable, {}, {}}}, plan.classification = 2; break;
        case ItemAnimatedStack: plan.attributes = {A{attr::Stackable, {}, {}}}, plan.phases = 2; break;
        case ItemWritableOnce: plan.attributes = {A{attr::WritableOnce, {100}, {}}}; break;
        case ItemTieredContainer: plan.attributes = {A{attr::Container, {}, {}}}, plan.classification = 3; break;
        case ItemNotPathable: plan.attributes = {A{attr::NotPathable, {}, {}}}; break;
        default: break;
    }
    return plan;
}

// What the item's records carry, with the thing-type file (legacy) or the catalogue: a kind the
// version's file has no code for is not there, and the catalogue knows no chargeable items.
inline ItemKind itemKind(uint16_t id, uint16_t version, bool legacy)
{
    ItemKind kind;
    if (id < FirstItem || id >= ItemEnd)
        return kind;
    const ItemPlan plan = itemPlan(id);
    const auto on = [&](uint8_t code) {
        if (!plan.has(code))
            return false;
        if (!legacy)
            return code != attr::Chargeable;
        return fileAttrCode(code, version).has_value();
    };
    kind.countable = on(attr::Stackable) || on(attr::FluidContainer) || on(attr::Splash) || on(attr::Chargeable);
    kind.animated = plan.phases > 1;
    kind.container = on(attr::Container);
    kind.podium = plan.has(attr::Podium);
    kind.classified = plan.classification != 0;
    kind.expiring = plan.has(attr::ClockExpire) || plan.has(attr::Expire) || plan.has(attr::ExpireStop);
    kind.wearOut = plan.has(attr::WearOut);
    kind.decoKit = plan.has(attr::DecoKit);
    return kind;
}

// The thing-type file of the world in the layout of the version and the file features.
inline std::string thingFile(const thingfile::Layout& layout)
{
    thingfile::File file;
    for (uint16_t id = FirstItem; id < ItemEnd; ++id) {
        const ItemPlan plan = itemPlan(id);
        thingfile::Record record;
        for (const ItemPlan::Attribute& a : plan.attributes) {
            const std::optional<uint8_t> code = fileAttrCode(a.code, layout.version);
            if (!code)
                continue;
            // Before 755 the displacement has no values.
            if (a.code == attr::Displacement && layout.version < 755) {
                record.attributes.u8(*code);
                continue;
            }
            record.attributes.u8(*code);
            for (size_t v = 0; v < a.values.size(); ++v) {
                record.attributes.u16(a.values[v]);
                if (a.code == attr::Market && v == 2)
                    record.attributes.str(a.text);
            }
        }
        record.groups[0].patternX = plan.patternX;
        record.groups[0].patternY = plan.patternY;
        record.groups[0].phases = plan.phases;
        file.items.push_back(record);
    }
    for (int i = 0; i < ThingsPerCategory; ++i) {
        thingfile::Record outfit;
        outfit.groups[0].patternX = 4;
        outfit.groups[0].layers = uint8_t(1 + i % 2);
        outfit.groups[0].phases = uint8_t(1 + i % 3);
        if (layout.creatureGroups && i % 2 == 0) {
            thingfile::Group moving = outfit.groups[0];
            moving.type = 1;
            moving.phases = 4;
            outfit.groups.push_back(moving);
        }
        file.creatures.push_back(outfit);
    }
    for (int i = 0; i < ThingsPerCategory; ++i) {
        thingfile::Record effect;
        effect.groups[0].phases = uint8_t(1 + i % 4);
        file.effects.push_back(effect);
        thingfile::Record missile;
        missile.groups[0].patternX = 3;
        missile.groups[0].patternY = 3;
        file.missiles.push_back(missile);
    }
    return thingfile::writeFile(file, layout);
}

namespace pb = lumaris::protobuf::appearances;

// The appearance flags of an item type, as the catalogue gives them.
inline void appearanceFlags(const ItemPlan& plan, pb::AppearanceFlags& f)
{
    for (const ItemPlan::Attribute& a : plan.attributes) {
        const auto value = [&](size_t i) { return i < a.values.size() ? uint32_t(a.values[i]) : 0u; };
        switch (a.code) {
            case attr::Ground: f.mutable_bank()->set_waypoints(value(0)); break;
            case attr::GroundBorder: f.set_clip(true); break;
            case attr::OnBottom: f.set_bottom(true); break;
            case attr::OnTop: f.set_top(true); break;
            case attr::Container: f.set_container(true); break;
            case attr::Stackable: f.set_cumulative(true); break;
            case attr::ForceUse: f.set_forceuse(true); break;
            case attr::MultiUse: f.set_multiuse(true); break;
            case attr::Writable: f.mutable_write()->set_max_text_length(value(0)); break;
            case attr::WritableOnce: f.mutable_write_once()->set_max_text_length_once(value(0)); break;
            case attr::FluidContainer: f.set_liquidcontainer(true); break;
            case attr::Splash: f.set_liquidpool(true); break;
            case attr::NotWalkable: f.set_unpass(true); break;
            case attr::NotMoveable: f.set_unmove(true); break;
            case attr::BlockProjectile: f.set_unsight(true); break;
            case attr::NotPathable: f.set_avoid(true); break;
            case attr::Pickupable: f.set_take(true); break;
            case attr::Hangable: f.set_hang(true); break;
            case attr::HookSouth: f.mutable_hook()->set_south(pb::HOOK_TYPE_SOUTH); break;
            case attr::HookEast: f.mutable_hook()->set_east(pb::HOOK_TYPE_EAST); break;
            case attr::Rotateable: f.set_rotate(true); break;
            case attr::Light:
                f.mutable_light()->set_brightness(value(0));
                f.mutable_light()->set_color(value(1));
                break;
            case attr::DontHide: f.set_dont_hide(true); break;
            case attr::Translucent: f.set_translucent(true); break;
            case attr::Displacement:
                f.mutable_shift()->set_x(value(0));
                f.mutable_shift()->set_y(value(1));
                break;
            case attr::Elevation: f.mutable_height()->set_elevation(value(0)); break;
            case attr::LyingCorpse: f.set_lying_object(true); break;
            case attr::AnimateAlways: f.set_animate_always(true); break;
            case attr::MinimapColor: f.mutable_automap()->set_color(value(0)); break;
            case attr::LensHelp: f.mutable_lenshelp()->set_id(value(0)); break;
            case attr::FullGround: f.set_fullbank(true); break;
            case attr::IgnoreLook: f.set_ignore_look(true); break;
            case attr::Cloth: f.mutable_clothes()->set_slot(value(0)); break;
            case attr::Market: {
                pb::AppearanceFlagMarket* market = f.mutable_market();
                market->set_category(pb::ITEM_CATEGORY_DECORATION);
                market->set_trade_as_object_id(value(1));
                market->set_show_as_object_id(value(2));
                market->set_name(a.text);
                market->add_restrict_to_profession(pb::PLAYER_PROFESSION_KNIGHT);
                market->set_minimum_level(value(4));
                auto* npc = f.add_npcsaledata();
                npc->set_name("Ada");
                npc->set_location("Velm");
                npc->set_sale_price(10);
                npc->set_buy_price(20);
                break;
            }
            case attr::Usable: f.set_usable(true); break;
            case attr::Wrapable: f.set_wrap(true); break;
            case attr::Unwrapable: f.set_unwrap(true); break;
            case attr::TopEffect: f.set_topeffect(true); break;
            case attr::WearOut: f.set_wearout(true); break;
            case attr::ClockExpire: f.set_clockexpire(true); break;
            case attr::Expire: f.set_expire(true); break;
            case attr::ExpireStop: f.set_expirestop(true); break;
            case attr::Podium: f.set_show_off_socket(true); break;
            case attr::DecoKit: f.set_deco_kit(true); break;
            case attr::DefaultAction: f.mutable_default_action()->set_action(pb::PLAYER_ACTION(value(0))); break;
            default: break;
        }
    }
    if (plan.classification != 0)
        f.mutable_upgradeclassification()->set_upgrade_classification(plan.classification);
}

inline void addFrameGroup(pb::Appearance& appearance, pb::FIXED_FRAME_GROUP kind, int patternX, int patternY,
                          int layers, int phases, uint32_t& nextSprite)
{
    pb::FrameGroup* group = appearance.add_frame_group();
    group->set_fixed_frame_group(kind);
    group->set_id(uint32_t(appearance.frame_group_size() - 1));
    pb::SpriteInfo* info = group->mutable_sprite_info();
    info->set_pattern_width(uint32_t(patternX));
    info->set_pattern_height(uint32_t(patternY));
    info->set_pattern_depth(1);
    info->set_layers(uint32_t(layers));
    for (int i = 0; i < patternX * patternY * layers * phases; ++i)
        info->add_sprite_id(nextSprite++);
    if (phases > 1) {
        pb::SpriteAnimation* animation = info->mutable_animation();
        animation->set_synchronized(phases % 2 == 0);
        animation->set_loop_type(phases == 3 ? pb::ANIMATION_LOOP_TYPE_PINGPONG : pb::ANIMATION_LOOP_TYPE_INFINITE);
        for (int p = 0; p < phases; ++p) {
            pb::SpritePhase* phase = animation->add_sprite_phase();
            phase->set_duration_min(100);
            phase->set_duration_max(200);
        }
    }
}

// The items' appearance flags alone (laid over the thing-type file), or the whole world as a
// catalogue with frame groups, animations, outfits, effects and missiles.
inline std::string appearancesFile(bool whole)
{
    pb::Appearances apps;
    uint32_t nextSprite = 1;
    for (uint16_t id = FirstItem; id < ItemEnd; ++id) {
        const ItemPlan plan = itemPlan(id);
        pb::Appearance* item = apps.add_object();
        item->set_id(id);
        item->set_name("item " + std::to_string(id));
        appearanceFlags(plan, *item->mutable_flags());
        if (whole)
            addFrameGroup(*item, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, plan.patternX, plan.patternY, 1, plan.phases,
                          nextSprite);
    }
    if (whole) {
        for (int i = 1; i <= ThingsPerCategory; ++i) {
            pb::Appearance* outfit = apps.add_outfit();
            outfit->set_id(uint32_t(i));
            addFrameGroup(*outfit, pb::FIXED_FRAME_GROUP_OUTFIT_IDLE, 4, 1, 1 + i % 2, 1 + i % 3, nextSprite);
            addFrameGroup(*outfit, pb::FIXED_FRAME_GROUP_OUTFIT_MOVING, 4, 1, 1 + i % 2, 4, nextSprite);
            pb::Appearance* effect = apps.add_effect();
            effect->set_id(uint32_t(i));
            addFrameGroup(*effect, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, 1, 1, 1, 1 + i % 4, nextSprite);
            pb::Appearance* missile = apps.add_missile();
            missile->set_id(uint32_t(i));
            addFrameGroup(*missile, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, 3, 3, 1, 1, nextSprite);
        }
    }
    return apps.SerializeAsString();
}

// The catalogue's index: the appearances file alone (no sprite sheets).
inline const char* const catalogueIndex = R"([{"type":"appearances","file":"appearances.dat"}])";

// The monster and boss races the task, soulseal and bestiary readers look up, loaded from a
// static-data file of their own: races 1-5 and 21-22 (the ids the seeds name), with and without
// a bestiary category, outfits and an item look, two bosses, and ids the task lists leave out
// (0 and past 16 bits).
inline const char* const racesIndex = R"([{"type":"staticdata","file":"races.dat"}])";

inline std::string racesFile()
{
    namespace sd = lumaris::protobuf::staticdata;
    sd::Staticdata data;
    const auto add = [](sd::Creature* race, uint32_t id, const char* name, int category, uint32_t lookType) {
        race->set_raceid(id);
        race->set_name(name);
        if (category >= 0)
            race->set_category(uint32_t(category));
        if (lookType != 0) {
            race->mutable_outfit()->set_looktype(int32_t(lookType));
            race->mutable_outfit()->set_lookaddons(int32_t(id % 4));
            race->mutable_outfit()->mutable_colors()->set_head(int32_t(id));
        } else {
            race->mutable_outfit()->set_lookitem(FirstItem + 6);
        }
    };
    add(data.add_monsters(), 1, "Bird", 1, 3);
    add(data.add_monsters(), 2, "Rat", 0, 4);
    add(data.add_monsters(), 3, "Wolf", 3, 0);
    add(data.add_monsters(), 4, "Ghost", -1, 5);
    add(data.add_monsters(), 5, "Troll", 2, 6);
    add(data.add_monsters(), 21, "Cave Rat", 2, 7);
    add(data.add_monsters(), 22, "Bat", 4, 8);
    add(data.add_monsters(), 0, "Nothing", 1, 9);
    add(data.add_monsters(), 70000, "Far", 1, 10);
    add(data.add_bosses(), 1000, "Rat King", 5, 11);
    add(data.add_bosses(), 2, "Rat Boss", 1, 12);
    return data.SerializeAsString();
}

} // namespace fuzzsession
