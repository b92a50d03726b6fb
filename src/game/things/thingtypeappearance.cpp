// The ThingType readers of the appearances catalogue; kept apart so that only this file and
// the manager's catalogue loader see the generated message classes.

#include <algorithm>

#include "appearances.pb.h"
#include "game/values/gamefeatures.h"
#include "game/values/gameconfig.h"
#include "game/things/phasetimeline.h"
#include "game/things/spriteappearances.h"
#include "game/things/opacityepoch.h"
#include "game/things/thingtype.h"
#include "util/exception.h"

namespace pb = lumaris::protobuf::appearances;

namespace {


// Several weapon types share a number: bow, crossbow and throw all give 19. A type without a case
// gives 0, the same value m_weaponType has when the message names no weapon type at all.
uint32_t weaponCategory(pb::WEAPON_TYPE type)
{
    switch (type) {
        case pb::WEAPON_TYPE_SWORD: return 20;
        case pb::WEAPON_TYPE_AXE: return 17;
        case pb::WEAPON_TYPE_CLUB: return 18;
        case pb::WEAPON_TYPE_FIST: return 27;
        case pb::WEAPON_TYPE_BOW:
        case pb::WEAPON_TYPE_CROSSBOW:
        case pb::WEAPON_TYPE_THROW: return 19;
        case pb::WEAPON_TYPE_WAND_ROD: return 21;
        default: return 0;
    }
}

// Where one frame group's ids lie in m_sprites and how they are divided. The counts are kept per
// group because the members of the type hold just one set, which the next group overwrites.
struct GroupLayout
{
    // Index in m_sprites of the group's first id; the group's ids follow without a gap.
    size_t start;
    int x, y, z, layers, phases;
};

} // namespace

// Works through the message field by field, and an absent field leaves the bit and value from an
// earlier reader standing. Single values are overwritten, whereas NPC sale entries and vocations
// are appended, so applying the same message twice would list them twice.
void ThingType::applyAppearanceFlags(const pb::AppearanceFlags& f)
{
    // The one is widened to 64 bits before the shift because the flags run past bit 31;
    // FlagImbuable, for example, is bit 52.
    const auto set = [this](ThingFlag flag) { m_flags |= uint64_t(1) << flag; };
    // A field that is present but false changes nothing; it does not take back a bit that is
    // already set.
    const auto setIf = [&](bool present, bool value, ThingFlag flag) {
        if (present && value)
            set(flag);
    };

    if (f.has_bank()) {
        set(FlagGround);
        m_groundSpeed = static_cast<uint16_t>(f.bank().waypoints());
    }
    setIf(f.has_clip(), f.clip(), FlagGroundBorder);
    if (f.has_bottom())
        set(FlagOnBottom);
    if (f.has_top())
        set(FlagOnTop);
    setIf(f.has_container(), f.container(), FlagContainer);
    setIf(f.has_cumulative(), f.cumulative(), FlagStackable);
    setIf(f.has_forceuse(), f.forceuse(), FlagForceUse);
    setIf(f.has_multiuse(), f.multiuse(), FlagMultiUse);
    if (f.has_write()) {
        set(FlagWritable);
        m_maxTextLength = static_cast<uint16_t>(f.write().max_text_length());
    }
    // Shares m_maxTextLength with the write block above. If a message carries both, both bits are
    // set and the length given here is the one that stays.
    if (f.has_write_once()) {
        set(FlagWritableOnce);
        m_maxTextLength = static_cast<uint16_t>(f.write_once().max_text_length_once());
    }
    setIf(f.has_liquidcontainer(), f.liquidcontainer(), FlagFluidContainer);
    setIf(f.has_liquidpool(), f.liquidpool(), FlagSplash);
    setIf(f.has_unpass(), f.unpass(), FlagNotWalkable);
    setIf(f.has_unmove(), f.unmove(), FlagNotMoveable);
    setIf(f.has_unsight(), f.unsight(), FlagBlockProjectile);
    setIf(f.has_avoid(), f.avoid(), FlagNotPathable);
    setIf(f.has_take(), f.take(), FlagPickupable);
    setIf(f.has_hang(), f.hang(), FlagHangable);
    if (f.has_hook()) {
        const pb::AppearanceFlagHook& hook = f.hook();
        // The value decides the bit, not the field it came in: a south field holding
        // HOOK_TYPE_EAST sets FlagHookEast. Any other hook type sets neither bit.
        for (const auto& [present, value] :
             {std::pair{hook.has_south(), hook.south()}, std::pair{hook.has_east(), hook.east()}}) {
            if (!present)
                continue;
            if (value == pb::HOOK_TYPE_SOUTH)
                set(FlagHookSouth);
            else if (value == pb::HOOK_TYPE_EAST)
                set(FlagHookEast);
        }
    }
    setIf(f.has_rotate(), f.rotate(), FlagRotateable);
    if (f.has_light()) {
        set(FlagLight);
        m_light.intensity = static_cast<uint8_t>(f.light().brightness());
        m_light.color = static_cast<uint8_t>(f.light().color());
    }
    setIf(f.has_dont_hide(), f.dont_hide(), FlagDontHide);
    setIf(f.has_translucent(), f.translucent(), FlagTranslucent);
    if (f.has_shift()) {
        set(FlagDisplacement);
        m_displacement = {static_cast<int>(f.shift().x()), static_cast<int>(f.shift().y())};
    }
    if (f.has_height()) {
        set(FlagElevation);
        m_elevation = static_cast<uint8_t>(f.height().elevation());
    }
    setIf(f.has_lying_object(), f.lying_object(), FlagLyingCorpse);
    setIf(f.has_animate_always(), f.animate_always(), FlagAnimateAlways);
    if (f.has_automap()) {
        set(FlagMinimapColor);
        m_minimapColor = static_cast<uint8_t>(f.automap().color());
    }
    if (f.has_lenshelp()) {
        set(FlagLensHelp);
        m_lensHelp = static_cast<uint8_t>(f.lenshelp().id());
    }
    setIf(f.has_fullbank(), f.fullbank(), FlagFullGround);
    setIf(f.has_ignore_look(), f.ignore_look(), FlagIgnoreLook);
    if (f.has_clothes()) {
        set(FlagCloth);
        m_clothSlot = static_cast<uint8_t>(f.clothes().slot());
    }
    if (f.has_market()) {
        const pb::AppearanceFlagMarket& market = f.market();
        set(FlagMarket);
        m_marketData.category = static_cast<uint8_t>(market.category());
        m_marketData.tradeAs = static_cast<uint16_t>(market.trade_as_object_id());
        m_marketData.showAs = static_cast<uint16_t>(market.show_as_object_id());
        m_marketData.requiredLevel = static_cast<uint16_t>(market.minimum_level());
        // Vocation v becomes bit v - 1, so professions 1 and 4 give 0x1 | 0x8 = 9. Values outside
        // 1 to 16 are skipped: they have no bit in the 16-bit mask, and zero or a negative number
        // would make the shift count invalid.
        for (const int profession : market.restrict_to_profession())
            if (profession > 0 && profession <= 16)
                m_marketData.restrictVocation =
                    static_cast<uint16_t>(m_marketData.restrictVocation | (1u << (profession - 1)));
        // With legacy asset files, a market name that was already read wins and the message only
        // fills an empty one. Otherwise the type's own name is used, so m_name has to be set
        // before this method runs.
        if (g_gameFeatures.getFeature(Lmr::FeatureLegacyAssetFiles)) {
            if (m_marketData.name.empty() && !market.name().empty())
                m_marketData.name = market.name();
        } else {
            m_marketData.name = m_name;
        }
    }
    setIf(f.has_usable(), f.usable(), FlagUsable);
    setIf(f.has_wrap(), f.wrap(), FlagWrapable);
    setIf(f.has_unwrap(), f.unwrap(), FlagUnwrapable);
    setIf(f.has_wearout(), f.wearout(), FlagWearOut);
    setIf(f.has_clockexpire(), f.clockexpire(), FlagClockExpire);
    setIf(f.has_expire(), f.expire(), FlagExpire);
    setIf(f.has_expirestop(), f.expirestop(), FlagExpireStop);
    setIf(f.has_show_off_socket(), f.show_off_socket(), FlagPodium);
    setIf(f.has_topeffect(), f.topeffect(), FlagTopEffect);
    setIf(f.has_deco_kit(), f.deco_kit(), FlagDecoKit);
    if (f.npcsaledata_size() > 0) {
        set(FlagNpcSaleData);
        // Counts the entries already there, since the loop appends to them. The initializer below
        // follows the field order of NPCData; sale and buy price have the same type, so swapping
        // them would still compile.
        m_npcSaleData.reserve(m_npcSaleData.size() + static_cast<size_t>(f.npcsaledata_size()));
        for (const pb::AppearanceFlagNPC& npc : f.npcsaledata())
            m_npcSaleData.push_back({npc.name(), npc.location(), npc.sale_price(), npc.buy_price(),
                                     npc.currency_object_type_id(), npc.currency_quest_flag_display_name()});
    }
    setIf(f.has_ammo(), f.ammo(), FlagAmmo);
    setIf(f.has_dual_wielding(), f.dual_wielding(), FlagDualWield);
    if (f.has_skillwheel_gem()) {
        set(FlagSkillWheelGem);
        m_skillWheelGemQualityId = f.skillwheel_gem().gem_quality_id();
        m_skillWheelGemVocationId = f.skillwheel_gem().vocation_id();
    }
    // Without the feature, both the bit and the id keep their earlier state, even when the message
    // has the field.
    if (f.has_proficiency() && g_gameFeatures.getFeature(Lmr::FeatureProficiencyLists)) {
        set(FlagProficiency);
        m_proficiencyId = f.proficiency().proficiency_id();
    }
    if (f.has_imbueable()) {
        set(FlagImbuable);
        m_imbueSlots = f.imbueable().slot_count();
    }
    // The mask keeps the low byte, which is what the enum's uint8_t can hold. Numbers without an
    // enumerator are stored as they are.
    if (f.has_default_action())
        m_defaultAction = static_cast<PLAYER_ACTION>(f.default_action().action() & 0xff);
    if (f.has_cyclopediaitem())
        m_cyclopediaType = f.cyclopediaitem().cyclopedia_type();
    if (f.has_upgradeclassification())
        m_classification = static_cast<uint16_t>(f.upgradeclassification().upgrade_classification());
    // Kept as plain numbers, unlike the bit mask of the market data. A negative value wraps, so -1
    // is stored as 4294967295.
    for (const int vocation : f.restrict_to_vocation())
        m_restrictVocation.push_back(static_cast<uint32_t>(vocation));
    if (f.has_minimum_level())
        m_minimumLevel = f.minimum_level();
    if (f.has_weapon_type())
        m_weaponType = weaponCategory(f.weapon_type());
}

// Fills the type in two stages: names and flags first, then sprite layout, animation and texture
// slots from the frame groups. Ids of all groups go into m_sprites one group after another, and
// are laid out again at the end if the groups differ in shape.
void ThingType::unserializeAppearance(uint16_t id, ThingCategory category, const pb::Appearance& appearance)
{
    m_id = id;
    m_category = category;
    m_null = false;
    // Must precede applyAppearanceFlags, which may copy m_name into the market data.
    m_name = appearance.name();
    m_description = appearance.description();
    applyAppearanceFlags(appearance.flags());

    // With legacy asset files, just the names and flags come from the catalogue; size, patterns,
    // sprites, animators and texture slots stay as they were.
    if (g_gameFeatures.getFeature(Lmr::FeatureLegacyAssetFiles))
        return;

    // Each group adds its phases to this count, and both the new layout and the texture slots
    // below rely on the sum over all groups.
    m_animationPhases = 0;
    const int groupCount = appearance.frame_group_size();
    std::vector<GroupLayout> layouts;
    layouts.reserve(static_cast<size_t>(groupCount));
    const int spriteSize = g_gameConfig.getSpriteSize();
    // Index in m_sprites where the next group's ids begin.
    size_t s = 0;

    for (const pb::FrameGroup& group : appearance.frame_group()) {
        const pb::SpriteInfo& info = group.sprite_info();
        const pb::SpriteAnimation& animation = info.animation();

        // These members describe the group being read, so after the loop they hold the last
        // group's values. That is right when all groups agree; otherwise the new layout replaces
        // them with the maxima.
        m_numPatternX = static_cast<uint8_t>(info.pattern_width());
        m_numPatternY = static_cast<uint8_t>(info.pattern_height());
        m_numPatternZ = static_cast<uint8_t>(info.pattern_depth());
        m_layers = static_cast<uint8_t>(info.layers());
        // The last group decides, as each one overwrites the mark.
        m_opaque = info.is_opaque() ? 1 : 0;
        announceThingOpacityChange();

        // A group without animation phases still has one still image, so it counts as one phase.
        const int phases = std::max(1, animation.sprite_phase_size());
        addAnimationPhases(static_cast<unsigned>(phases));

        bool busy = false;
        const uint32_t firstSprite = info.sprite_id_size() > 0 ? info.sprite_id(0) : 0;
        // The first sprite's sheet gives the size in cells: 64 x 64 pixels with a sprite size of
        // 32 make 2 x 2. Without a sheet, or with a sprite size of 0, which would divide by zero,
        // m_size keeps its previous value.
        if (const SpriteSheetPtr sheet = g_spriteAppearances.getSheetBySpriteId(static_cast<int>(firstSprite), busy,
                                                                                false);
            sheet && spriteSize > 0) {
            const Size px = sheet->getSpriteSize();
            m_size = {px.width() / spriteSize, px.height() / spriteSize};
        }

        // A single phase needs no timeline. Only the moving outfit group feeds m_animator; any
        // other animated group goes to m_idleAnimator, where a later one replaces an earlier one.
        if (animation.sprite_phase_size() > 1) {
            auto timeline = std::make_unique<PhaseTimeline>();
            timeline->readFromCatalogue(animation);
            if (group.fixed_frame_group() == pb::FIXED_FRAME_GROUP_OUTFIT_MOVING)
                m_animator = std::move(timeline);
            else
                m_idleAnimator = std::move(timeline);
        }

        // Starting with a 64-bit factor keeps the whole product in 64 bits. The limit applies to
        // all groups together and is tested before the resize, so excessive counts cannot cause a
        // huge allocation.
        const uint64_t count = uint64_t(m_layers) * m_numPatternZ * m_numPatternY * m_numPatternX * phases;
        if (s + count > MaxSprites)
            throwTooManySprites();
        const size_t e = s + static_cast<size_t>(count);
        m_sprites.resize(e);
        // Surplus ids are ignored. If there are too few, the remaining places keep the 0 that
        // resize gave them, so the next group still starts at its computed index.
        const size_t given = std::min<size_t>(count, static_cast<size_t>(info.sprite_id_size()));
        std::copy_n(info.sprite_id().begin(), given, m_sprites.begin() + static_cast<std::ptrdiff_t>(s));

        layouts.push_back({s, m_numPatternX, m_numPatternY, m_numPatternZ, m_layers, phases});
        s = e;
    }

    // Groups of different pattern counts or layers are laid out again on the largest of each;
    // a smaller group repeats its last pattern or layer.
    bool same = true;
    // Phases are not compared, because groups simply follow one another in phase order. With no
    // groups the body never runs, so layouts[0] is not touched.
    for (const GroupLayout& g : layouts)
        same &= g.x == layouts[0].x && g.y == layouts[0].y && g.z == layouts[0].z && g.layers == layouts[0].layers;
    if (layouts.size() >= 2 && !same) {
        int X = 1, Y = 1, Z = 1, L = 1;
        for (const GroupLayout& g : layouts) {
            X = std::max(X, g.x);
            Y = std::max(Y, g.y);
            Z = std::max(Z, g.z);
            L = std::max(L, g.layers);
        }
        // Can exceed the limit even though the groups passed it before. Four x patterns with 2
        // layers and 1 phase, plus four with 1 layer and 8 phases, hold 8 + 32 = 40 ids, but 2 * 9
        // * 4 = 72 afterwards.
        const uint64_t total = uint64_t(L) * m_animationPhases * Z * Y * X;
        if (total > MaxSprites)
            throwTooManySprites();
        std::vector<uint32_t> laid;
        laid.reserve(static_cast<size_t>(total));
        for (const GroupLayout& g : layouts) {
            const size_t groupEnd = g.start + size_t(g.x) * g.y * g.z * g.layers * g.phases;
            // The nesting fixes the order of the new list: layer changes fastest, then x, y, z and
            // finally phase, matching the order the index below assumes for the old one.
            for (int a = 0; a < g.phases; ++a)
                for (int z = 0; z < Z; ++z)
                    for (int y = 0; y < Y; ++y)
                        for (int x = 0; x < X; ++x)
                            for (int l = 0; l < L; ++l) {
                                // A group with a zero count has no entry to repeat.
                                if (g.x == 0 || g.y == 0 || g.z == 0 || g.layers == 0) {
                                    // Zeros still fill the group's share, so the phases of later
                                    // groups keep their positions.
                                    laid.push_back(0);
                                    continue;
                                }
                                // The minimums do the repeating. With start 8, four x patterns and
                                // 1 layer, phase 2, x 3, layer 1 gives 8 + (2 * 4 + 3) * 1 + 0 =
                                // 19, the same id as layer 0.
                                const size_t index =
                                    g.start +
                                    ((((size_t(a) * g.z + std::min(z, g.z - 1)) * g.y + std::min(y, g.y - 1)) * g.x +
                                      std::min(x, g.x - 1)) *
                                         g.layers +
                                     std::min(l, g.layers - 1));
                                laid.push_back(index < groupEnd ? m_sprites[index] : 0);
                            }
        }
        // Replaced only now, since the loops above still read the old list.
        m_sprites = std::move(laid);
        m_numPatternX = static_cast<uint8_t>(X);
        m_numPatternY = static_cast<uint8_t>(Y);
        m_numPatternZ = static_cast<uint8_t>(Z);
        m_layers = static_cast<uint8_t>(L);
    }

    // One empty slot per phase of all groups together; any earlier slots are dropped. With no
    // frame groups the count is 0 and hasTexture stays false.
    m_textureData.resize(m_animationPhases);
}
