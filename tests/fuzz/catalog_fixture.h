#pragma once

// The asset catalogue of the catalogue fuzz target, shared by the target (the parts an input
// does not replace) and the seed writer: the catalogue index, an appearances file of a few
// items, an outfit, an effect and a missile, and a static-data file of monsters, a boss,
// achievements, houses and quests.

#include <cstdint>
#include <string>

#include "appearances.pb.h"
#include "staticdata.pb.h"

namespace fuzzcatalog {

inline const char* const index =
    R"([{"type":"appearances","file":"appearances.dat"},{"type":"staticdata","file":"staticdata.dat"},)"
    R"({"type":"sprite","file":"sheet-1.bmp.lzma","spritetype":0,"firstspriteid":1,"lastspriteid":400}])";

inline void addGroup(lumaris::protobuf::appearances::Appearance& appearance,
                     lumaris::protobuf::appearances::FIXED_FRAME_GROUP kind, int patterns, int phases)
{
    auto* group = appearance.add_frame_group();
    group->set_fixed_frame_group(kind);
    auto* info = group->mutable_sprite_info();
    info->set_pattern_width(uint32_t(patterns));
    info->set_pattern_height(1);
    info->set_pattern_depth(1);
    info->set_layers(1);
    for (int i = 0; i < patterns * phases; ++i)
        info->add_sprite_id(uint32_t(1 + i));
    if (phases > 1)
        for (int p = 0; p < phases; ++p) {
            auto* phase = info->mutable_animation()->add_sprite_phase();
            phase->set_duration_min(100);
            phase->set_duration_max(200);
        }
}

inline std::string appearances()
{
    namespace pb = lumaris::protobuf::appearances;
    pb::Appearances apps;
    for (uint32_t id = 100; id < 106; ++id) {
        pb::Appearance* item = apps.add_object();
        item->set_id(id);
        addGroup(*item, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, id == 102 ? 4 : 1, id == 103 ? 3 : 1);
        pb::AppearanceFlags* flags = item->mutable_flags();
        if (id == 100)
            flags->mutable_bank()->set_waypoints(150);
        if (id == 101)
            flags->set_container(true);
        if (id == 102)
            flags->set_cumulative(true);
        if (id == 104)
            flags->mutable_market()->set_name("ware");
    }
    pb::Appearance* outfit = apps.add_outfit();
    outfit->set_id(1);
    addGroup(*outfit, pb::FIXED_FRAME_GROUP_OUTFIT_IDLE, 4, 1);
    addGroup(*outfit, pb::FIXED_FRAME_GROUP_OUTFIT_MOVING, 4, 2);
    pb::Appearance* effect = apps.add_effect();
    effect->set_id(1);
    addGroup(*effect, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, 1, 4);
    pb::Appearance* missile = apps.add_missile();
    missile->set_id(1);
    addGroup(*missile, pb::FIXED_FRAME_GROUP_OBJECT_INITIAL, 3, 1);
    return apps.SerializeAsString();
}

inline std::string staticData()
{
    namespace sd = lumaris::protobuf::staticdata;
    sd::Staticdata data;
    sd::Creature* rat = data.add_monsters();
    rat->set_raceid(21);
    rat->set_name("rat");
    rat->mutable_outfit()->set_looktype(21);
    rat->mutable_outfit()->mutable_colors()->set_head(3);
    sd::Creature* chest = data.add_monsters();
    chest->set_raceid(22);
    chest->set_name("mimic");
    chest->mutable_outfit()->set_lookitem(101);
    sd::Creature* boss = data.add_bosses();
    boss->set_raceid(1000);
    boss->set_name("boss");
    boss->set_category(2);
    sd::Achievement* achievement = data.add_achievements();
    achievement->set_id(1);
    achievement->set_name("first");
    achievement->set_grade(1);
    sd::House* house = data.add_houses();
    house->set_id(7);
    house->set_name("cottage");
    house->set_rent(100);
    house->mutable_position()->set_x(100);
    house->mutable_position()->set_y(100);
    house->mutable_position()->set_z(7);
    sd::Quest* quest = data.add_quests();
    quest->set_id(3);
    quest->set_name("errand");
    return data.SerializeAsString();
}

} // namespace fuzzcatalog
