// The readers of ProtocolGame that every handler shares: positions, things, items, creatures,
// outfits, mapped things, icons, paperdolls and the records of the later windows. Each reads
// its whole record even when the thing it names is missing, so the next field starts where
// the server put it. Logic-and-draw thread.

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "core/logging/logger.h"
#include "game/effects/attachedeffect.h"
#include "game/effects/attachedeffectmanager.h"
#include "game/map/map.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/state/game.h"
#include "game/state/localplayer.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/paperdoll.h"
#include "game/things/thingtype.h"
#include "game/things/thingtypemanager.h"
#include "net/inputmessage.h"
#include "util/exception.h"

namespace {

// Client versions at which the thing and creature records change their layout.
// From it a creature turn carries the passable byte.
constexpr uint16_t TurnPassableVersion = 953;
// From it a new creature names its type; before it the type follows from the id's range.
constexpr uint16_t CreatureTypeFieldVersion = 910;
// From it a creature record carries the passable byte.
constexpr uint16_t CreaturePassableVersion = 854;
// The reworked creature and item records: items lose the mark byte, creatures carry their icons
// after the speed, a summon names its master, the square mark loses its 16-bit value, one more
// byte follows it, and a mount carries its four colours.
constexpr uint16_t ReworkedRecordsVersion = 1281;
// From it container kind 9 (and 11) carries a second 32-bit value.
constexpr uint16_t ContainerKind9SecondValueVersion = 1332;
// From it an imbuement has no group, premium flag, success rate or protection cost.
constexpr uint16_t ImbuementWithoutGroupVersion = 1510;

bool feature(Lmr::GameFeature f) { return g_game.getFeature(f); }

// The creature kinds of a thing record.
constexpr uint16_t CreatureNew = 0x61;
// A known record carries a single id and no name, type or master in its head, so it only works for
// a creature the map already holds.
constexpr uint16_t CreatureKnown = 0x62;
// A turn record ends after the id, the direction and, by version, the passable byte; none of the
// shared creature fields follow it.
constexpr uint16_t CreatureTurn = 0x63;

// The creature types of a creature record. From ReworkedRecordsVersion a summon names its master
// after the type; the client keeps it a summon only when it is the local player's own and turns
// it into another's summon otherwise. Without the type field the type follows from the id's range.
constexpr uint8_t CreatureTypePlayer = 0;
constexpr uint8_t CreatureTypeMonster = 1;
constexpr uint8_t CreatureTypeNpc = 2;
constexpr uint8_t CreatureTypeOwnSummon = 3;
constexpr uint8_t CreatureTypeOtherSummon = 4;
// The first ids of the player, monster and NPC ranges (ids below the players' are NPCs too).
constexpr uint32_t FirstPlayerId = 0x10000000;
// The ranges are half open: 0x3FFFFFFF is still a player and 0x40000000 is the first monster.
constexpr uint32_t FirstMonsterId = 0x40000000;
constexpr uint32_t FirstNpcId = 0x80000000;

// The attribute code of the deco-kit flag.
constexpr uint8_t DecoKitAttr = 44;
// The effect thing shown on a container of the reward kind.
constexpr uint16_t RewardContainerEffect = 252;
constexpr uint8_t RewardContainerKind = 4;

// The look an outfit of neither creature nor item falls back to (invisible).
constexpr uint16_t InvisibleAuxId = 13;

// Any byte above the last direction means none: it never reaches the model as an index.
Lmr::Direction readDirection(const InputMessagePtr& msg)
{
    return Lmr::Direction(std::min<uint8_t>(msg->getU8(), Lmr::InvalidDirection));
}

// A walking creature takes the direction when its step ends.
void turnCreature(const CreaturePtr& creature, Lmr::Direction direction)
{
    if (creature->isWalking())
        creature->setWalkTurnDirection(direction);
    else
        creature->setDirection(direction);
}

} // namespace

namespace protocolreaders {

Position getPosition(const InputMessagePtr& msg)
{
    // The three reads are separate statements because C++ leaves the evaluation order of function
    // arguments open; reads placed inside the constructor call could swap x, y and z.
    const uint16_t x = msg->getU16();
    const uint16_t y = msg->getU16();
    const uint8_t z = msg->getU8();
    return Position(x, y, z);
}

// Reads the leading 16-bit id and lets it choose the record: the three creature kinds go to
// getCreature, any other value is an item id. The id is passed on because it is already consumed.
ThingPtr getThing(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint16_t id = msg->getU16();
    // Zero has to be refused here: getItem and getCreature both take 0 as a request to read the id
    // themselves, and would consume two bytes of the next field.
    if (id == 0)
        throw stdext::exception("ProtocolGame::getThing: invalid thing id");
    if (id == CreatureNew || id == CreatureKnown || id == CreatureTurn)
        return getCreature(protocol, msg, id);
    return getItem(msg, id);
}

// Reads an item record whose length is stated nowhere. Which fields follow depends on the client
// version, the enabled features and the item's own type data, so a single wrong condition shifts
// everything read after it. Many values are read only to move past them.
ItemPtr getItem(const InputMessagePtr& msg, int id)
{
    const uint16_t client = g_game.getClientVersion();
    if (id == 0)
        id = msg->getU16();
    const ItemPtr item = Item::create(id);
    // Without a valid item its type data is unknown, and so is the number of bytes that follow.
    // The reader cannot skip the record and gives up on it by throwing.
    if (!item || item->getId() == 0)
        throw stdext::exception(fmt::format("ProtocolGame::getItem: unable to create item with invalid id {}", id));

    if (client < ReworkedRecordsVersion && feature(Lmr::FeatureThingMarks))
        msg->getU8();

    // One count field serves stackables, fluid containers, splashes and chargeable items alike;
    // the feature only decides whether it takes one byte or two.
    if (item->isStackable() || item->isFluidContainer() || item->isSplash() || item->isChargeable())
        item->setCount(feature(Lmr::FeatureCountU16) ? msg->getU16() : msg->getU8());

    // The phase byte is present only for items with more than one animation phase, so the loaded
    // type data must agree with the server's.
    if (feature(Lmr::FeatureItemAnimationPhase) && item->getAnimationPhases() > 1)
        msg->getU8();

    if (item->isContainer()) {
        if (feature(Lmr::FeatureContainerKinds)) {
            const uint8_t kind = msg->getU8();
            // The kind decides how many bytes follow: 4 for kinds 1, 2 and 8, then 8 for kind 3,
            // and none for the reward kind or an unlisted one.
            switch (kind) {
                case 1:
                case 2:
                case 8: msg->getU32(); break;
                case 3:
                    msg->getU32();
                    msg->getU32();
                    break;
                // Kind 11 is kind 9 with one more 32-bit value in front, hence the fall through.
                // From version 1332 it reads 12 bytes and kind 9 reads 8; before that they read 8
                // and 4.
                case 11: msg->getU32(); [[fallthrough]];
                case 9:
                    msg->getU32();
                    if (client >= ContainerKind9SecondValueVersion)
                        msg->getU32();
                    break;
                case RewardContainerKind:
                    // This kind has no further bytes, so a failed creation of the effect costs
                    // only the decoration and leaves the reading position right.
                    if (const AttachedEffectPtr effect = AttachedEffect::create(RewardContainerEffect,
                                                                                ThingCategoryEffect)) {
                        effect->setPermanent(true);
                        effect->setOnTop(true);
                        effect->setDrawOrder(4);
                        item->attachEffect(effect);
                    }
                    break;
                default: break;
            }
        } else {
            // Each flag byte is read only when its feature is on, thanks to the short circuit, and
            // the 32-bit value follows only a nonzero flag. The two features are independent, so
            // an item may carry both pairs.
            if (feature(Lmr::FeatureContainerLoot) && msg->getU8() != 0)
                msg->getU32();
            if (feature(Lmr::FeatureQuickLoot) && msg->getU8() != 0)
                msg->getU32();
        }
    }

    // A podium record varies in length. With both 16-bit values nonzero it takes 2 + 5 + 2 + 4 + 2
    // = 15 bytes; with both zero it takes 6, or 8 when the item look feature adds its value.
    if (feature(Lmr::FeaturePodiums) && item->isPodium()) {
        const uint16_t lookType = msg->getU16();
        if (lookType != 0) {
            for (int i = 0; i < 5; ++i)
                msg->getU8();
        } else if (feature(Lmr::FeaturePodiumItemLook)) {
            msg->getU16();
        }
        // The four bytes exist only behind a nonzero value, while the two closing bytes below are
        // read in either case.
        if (msg->getU16() != 0) {
            for (int i = 0; i < 4; ++i)
                msg->getU8();
        }
        msg->getU8();
        msg->getU8();
    }

    ThingType* type = item->getThingType();
    // Only classified items carry a tier byte; for the others the item keeps the tier it was
    // created with.
    if (feature(Lmr::FeatureItemTiers) && type && type->getClassification() != 0)
        item->setTier(msg->getU8());

    // Any one of the three expiry traits brings the same five bytes: the duration, which is kept,
    // and one byte that is dropped.
    if (feature(Lmr::FeatureItemDuration) && (item->hasClockExpire() || item->hasExpire() || item->hasExpireStop())) {
        item->setDurationTime(msg->getU32());
        msg->getU8();
    }

    // This block is independent of the duration block, so an item with both traits reads ten
    // bytes, duration first.
    if (feature(Lmr::FeatureWearOut) && item->hasWearout()) {
        item->setCharges(msg->getU32());
        msg->getU8();
    }

    if (feature(Lmr::FeatureDecoKit) && type && type->hasAttribute(DecoKitAttr))
        msg->getU16();

    // Unlike the fields above, the shader and tooltip strings depend on the feature alone and are
    // present for every item.
    if (feature(Lmr::FeatureItemShader))
        item->setShader(msg->getString());

    if (feature(Lmr::FeatureItemTooltip))
        item->setTooltip(msg->getString());

    return item;
}

// Reads one of three creature records. A turn is handled at once and returns early; new and known
// records differ in their head and then share one body. The body is mostly read into locals and
// applied at the end, so a creature that is not held still has its bytes consumed. The result is
// null in that case, and callers must expect it.
CreaturePtr getCreature(ProtocolGame& protocol, const InputMessagePtr& msg, int kind)
{
    const uint16_t client = g_game.getClientVersion();
    if (kind == 0)
        kind = msg->getU16();
    if (kind != CreatureNew && kind != CreatureKnown && kind != CreatureTurn)
        throw stdext::exception("ProtocolGame::getCreature: invalid creature opcode");

    // Zero means that there is no local player or that it has no id yet; the name match further
    // down relies on that.
    const uint32_t localId = protocol.getLocalPlayer() ? protocol.getLocalPlayer()->getId() : 0;

    if (kind == CreatureTurn) {
        const uint32_t id = msg->getU32();
        CreaturePtr creature = g_map.getCreatureById(id);
        // The missing creature is only logged here, since the direction and passable bytes still
        // have to be read.
        if (!creature)
            g_logger.error("ProtocolGame::getCreature: invalid creature");
        const Lmr::Direction direction = readDirection(msg);
        bool passable = false;
        const bool hasPassable = client >= TurnPassableVersion;
        // The byte is inverted: 0 on the wire means passable, any other value means blocking. The
        // shared body reads it the same way.
        if (hasPassable)
            passable = msg->getU8() == 0;
        if (creature) {
            turnCreature(creature, direction);
            // Older versions send no such byte, so a turn must leave the present state alone
            // instead of writing the default.
            if (hasPassable)
                creature->setPassable(passable);
        }
        return creature;
    }

    CreaturePtr creature;
    uint32_t masterId = 0;
    uint8_t type = 0;
    if (kind == CreatureKnown) {
        const uint32_t id = msg->getU32();
        creature = g_map.getCreatureById(id);
        if (!creature)
            g_logger.error("ProtocolGame::getCreature: server said that a creature is known, but it's not");
    } else {
        // A new record first names the creature to forget. When both ids are equal, the held
        // creature is reused if there is one; otherwise the old one is removed and an object is
        // chosen below.
        const uint32_t removeId = msg->getU32();
        const uint32_t id = msg->getU32();
        if (removeId == id)
            creature = g_map.getCreatureById(id);
        else
            g_map.removeCreatureById(removeId);

        // Without the type byte the id decides: 0x10000005 is a player, 0x40000001 a monster, and
        // both 0x80000000 and 0x00000005 are NPCs.
        if (client >= CreatureTypeFieldVersion)
            type = msg->getU8();
        else if (id < FirstPlayerId)
            type = CreatureTypeNpc;
        else if (id < FirstMonsterId)
            type = CreatureTypePlayer;
        else if (id < FirstNpcId)
            type = CreatureTypeMonster;
        else
            type = CreatureTypeNpc;

        // The master id is on the wire only for this type, so it must be read before the type is
        // rewritten. With a local id of 0x10000005, master 0x10000005 keeps the summon as own and
        // 0x10000006 makes it another's.
        if (client >= ReworkedRecordsVersion && type == CreatureTypeOwnSummon) {
            masterId = msg->getU32();
            if (masterId != localId)
                type = CreatureTypeOtherSummon;
        }

        // Cut as the creature holds it, so that the local player's own record still matches
        // its held name.
        const std::string name(Creature::cutName(g_game.capitalizeWords(msg->getString())));

        bool created = false;
        if (!creature) {
            // The local player is never created a second time. It is matched by id, or by player
            // type and name while its id is still 0; setId below then lets later records match by
            // id.
            if (protocol.getLocalPlayer() && (id == localId || (type == CreatureTypePlayer && localId == 0 &&
                                                                name == protocol.getLocalPlayer()->getName()))) {
                creature = protocol.getLocalPlayer();
            } else {
                try {
                    creature = createCreatureOfType(type);
                    created = true;
                } catch (const stdext::exception& e) {
                    // The record is still read whole below.
                    g_logger.error("{}", e.what());
                }
            }
            // Only a freshly made object gets onCreate, not the local player or a reused creature.
            // It runs before the id and name are set.
            if (created)
                creature->onCreate();
        }

        if (creature) {
            // The id is set before the creature is handed to the map, because every later record
            // finds it by that id.
            creature->setId(id);
            creature->setName(name);
            creature->setMasterId(masterId);
            g_map.addCreature(creature);
        }
    }

    // The fields every new and known record carries, read whether or not a creature is held.
    const uint8_t health = msg->getU8();
    const Lmr::Direction direction = readDirection(msg);
    const Outfit outfit = getOutfit(msg, true);
    Light light;
    light.intensity = msg->getU8();
    light.color = msg->getU8();
    const uint16_t speed = msg->getU16();
    // The call is made even without a creature, passing id 0, because it also consumes the icon
    // bytes. It applies the icons at once, ahead of the other fields.
    if (client >= ReworkedRecordsVersion)
        addCreatureIcon(msg, creature ? creature->getId() : 0);
    const uint8_t skull = msg->getU8();
    const uint8_t shield = msg->getU8();

    uint8_t emblem = 0;
    // Known records carry no emblem, so it stays 0 there and the held emblem is left unchanged.
    if (feature(Lmr::FeatureCreatureEmblems) && kind == CreatureNew)
        emblem = msg->getU8();

    // A new creature keeps the master id of its head when the fields carry none.
    uint8_t creatureType = 0;
    // For a known record the id starts at 0, so a creature whose fields name no master loses the
    // one it had when setMasterId runs below.
    uint32_t finalMasterId = kind == CreatureNew ? masterId : 0;
    if (feature(Lmr::FeatureThingMarks)) {
        creatureType = msg->getU8();
        if (client >= ReworkedRecordsVersion) {
            // The extra field depends on the type: an own summon has a 32-bit master id, a player
            // one vocation byte, the rest nothing. The test must use the type as sent, before it
            // is changed.
            if (creatureType == CreatureTypeOwnSummon) {
                finalMasterId = msg->getU32();
                if (finalMasterId != localId)
                    creatureType = CreatureTypeOtherSummon;
            } else if (creatureType == CreatureTypePlayer) {
                const uint8_t vocation = msg->getU8();
                if (creature)
                    creature->setVocation(vocation);
            }
        }
    }

    uint8_t icon = 0;
    if (feature(Lmr::FeatureCreatureIcons))
        icon = msg->getU8();

    // Being optional, it keeps "no field sent", which leaves the square untouched, apart from the
    // value 255, which hides it.
    std::optional<uint8_t> square;
    if (feature(Lmr::FeatureThingMarks)) {
        square = msg->getU8();
        if (client < ReworkedRecordsVersion)
            msg->getU16();
    }

    if (client >= ReworkedRecordsVersion)
        msg->getU8();

    // Below version 854 this default is applied as it is, so each new or known record makes the
    // creature blocking.
    bool passable = false;
    if (client >= CreaturePassableVersion)
        passable = msg->getU8() == 0;

    if (feature(Lmr::FeaturePaperdolls)) {
        const uint8_t count = msg->getU8();
        for (uint8_t i = 0; i < count; ++i) {
            // An unregistered paperdoll comes back as null with its bytes already consumed, so the
            // loop simply goes on to the next one.
            const PaperdollPtr paperdoll = getPaperdoll(msg);
            if (paperdoll && creature)
                creature->attachPaperdoll(paperdoll);
        }
    }

    std::string shader;
    if (feature(Lmr::FeatureCreatureShader))
        shader = msg->getString();

    // The ids are only collected here; attaching has to wait until the creature's earlier
    // temporary effects are cleared.
    std::vector<uint16_t> effects;
    if (feature(Lmr::FeatureCreatureAttachedEffects)) {
        const uint8_t count = msg->getU8();
        effects.reserve(count);
        for (uint8_t i = 0; i < count; ++i)
            effects.push_back(msg->getU16());
    }

    // This test stands after the last read on purpose: returning any earlier would leave the rest
    // of the record to be taken for the next field.
    if (!creature)
        return nullptr;

    creature->setHealthPercent(health);
    turnCreature(creature, direction);
    creature->setOutfit(outfit);
    creature->setSpeed(speed);
    creature->setSkull(skull);
    creature->setShield(shield);
    creature->setPassable(passable);
    creature->setLight(light);
    // Replaces the id set from the head. For a new summon whose fields name no master it is the
    // same id again.
    creature->setMasterId(finalMasterId);
    creature->setShader(shader);
    // Clearing first drops temporary effects that the server no longer lists. What remains
    // attached is skipped by id in the loop, so it is not attached twice.
    creature->clearTemporaryAttachedEffects();
    for (const uint16_t id : effects) {
        if (creature->getAttachedEffectById(id))
            continue;
        // The registry hands out a copy of its definition.
        if (const AttachedEffectPtr effect = g_attachedEffects.getById(id)) {
            // Marks the effect as temporary, so that the next record's clearing removes it.
            effect->setPermanent(false);
            creature->attachEffect(effect);
        }
    }
    if (square) {
        if (*square == 255)
            creature->hideStaticSquare();
        else
            creature->showStaticSquare(Color::from8bit(*square));
    }
    // For emblem, type and icon, zero covers both "not sent" and a sent 0, and leaves the
    // creature's value as it is. Since the player type is 0, setType is not called for it.
    if (emblem != 0)
        creature->setEmblem(emblem);
    if (creatureType != 0)
        creature->setType(creatureType);
    if (icon != 0)
        creature->setIcon(icon);

    // The first full record of the local player marks it as known; later records find the flag
    // set.
    if (creature == protocol.getLocalPlayer() && !protocol.getLocalPlayer()->isKnown())
        protocol.getLocalPlayer()->setKnown(true);
    return creature;
}

// Reads an outfit in one of two shapes: a creature look with its colours, or, when the look type
// is 0, an item look. The caller must know whether mount, wings and auras follow and says so
// through withExtras.
Outfit getOutfit(const InputMessagePtr& msg, bool withExtras)
{
    Outfit outfit;
    const uint16_t lookType = feature(Lmr::FeatureLooktypeU16) ? msg->getU16() : msg->getU8();
    if (lookType != 0) {
        outfit.setCategory(ThingCategoryCreature);
        const uint8_t head = msg->getU8();
        const uint8_t body = msg->getU8();
        const uint8_t legs = msg->getU8();
        const uint8_t feet = msg->getU8();
        const uint8_t addons = feature(Lmr::FeatureOutfitAddons) ? msg->getU8() : 0;
        // An unknown look is logged and replaced by 0, so an id without type data does not get
        // into the outfit. The colours were read before this test and are kept.
        if (g_things.isValidDatId(lookType, ThingCategoryCreature)) {
            outfit.setId(lookType);
        } else {
            g_logger.error("invalid outfit looktype {}", lookType);
            outfit.setId(0);
        }
        outfit.setHead(head);
        outfit.setBody(body);
        outfit.setLegs(legs);
        outfit.setFeet(feet);
        outfit.setAddons(addons);
    } else {
        // Look type 0 is followed by a second 16-bit id in place of the colours; if that is 0 too,
        // the creature is shown as invisible.
        const uint16_t lookTypeEx = msg->getU16();
        if (lookTypeEx == 0) {
            outfit.setCategory(ThingCategoryEffect);
            outfit.setAuxId(InvisibleAuxId);
        } else {
            outfit.setCategory(ThingCategoryItem);
            if (g_things.isValidDatId(lookTypeEx, ThingCategoryItem)) {
                outfit.setAuxId(lookTypeEx);
            } else {
                g_logger.error("invalid outfit looktypeex {}", lookTypeEx);
                outfit.setAuxId(0);
            }
        }
    }

    if (withExtras && feature(Lmr::FeatureOutfitMount)) {
        const uint16_t mount = msg->getU16();
        // A mount of 0 has no colours even in the reworked records, so the field takes 2 bytes
        // without a mount and 6 with one.
        if (g_game.getClientVersion() >= ReworkedRecordsVersion && mount != 0) {
            for (int i = 0; i < 4; ++i)
                msg->getU8();
        }
        outfit.setMount(mount);
    }

    if (withExtras && feature(Lmr::FeatureOutfitWingsAndAuras)) {
        outfit.setWings(msg->getU16());
        outfit.setAura(msg->getU16());
        outfit.setEffect(msg->getU16());
        outfit.setShader(msg->getString());
    }
    return outfit;
}

// Finds a thing the server names either by creature id or by map place. Both forms take six bytes.
// The result is null when nothing is found, which is logged, so callers have to check it.
ThingPtr getMappedThing(const InputMessagePtr& msg)
{
    const uint16_t x = msg->getU16();
    // An x of 0xFFFF is no coordinate but the mark that a 32-bit creature id follows.
    if (x == 0xFFFF) {
        const uint32_t id = msg->getU32();
        CreaturePtr creature = g_map.getCreatureById(id);
        if (!creature)
            g_logger.error("ProtocolGame::getMappedThing: no creature with id {}", id);
        return creature;
    }
    const uint16_t y = msg->getU16();
    const uint8_t z = msg->getU8();
    const uint8_t stackPos = msg->getU8();
    ThingPtr thing = g_map.getThing(Position(x, y, z), stackPos);
    if (!thing)
        g_logger.error("no thing at pos:{},{},{}, stackpos:{}", x, y, int(z), stackPos);
    return thing;
}

// Reads a count and four bytes per icon, then hands the creature the whole list at once; a count
// of 0 hands over an empty list.
void addCreatureIcon(const InputMessagePtr& msg, uint32_t creatureId)
{
    const uint8_t count = msg->getU8();
    std::vector<Creature::IconEntry> icons;
    icons.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        // Separate statements fix the order of the reads, which arguments inside emplace_back
        // would not.
        const uint8_t a = msg->getU8();
        const uint8_t b = msg->getU8();
        const uint16_t c = msg->getU16();
        icons.emplace_back(a, b, c);
    }
    // The lookup comes after the loop so that the icons of a creature that is not held are still
    // consumed.
    const CreaturePtr creature = g_map.getCreatureById(creatureId);
    if (!creature) {
        g_logger.debug("ProtocolGame::addCreatureIcon: could not get creature with id {}", creatureId);
        return;
    }
    creature->setIcons(icons);
}

void setCreatureVocation(const InputMessagePtr& msg, uint32_t creatureId)
{
    // Read outside the condition, so the byte is consumed even when the creature is missing.
    const uint8_t vocation = msg->getU8();
    if (const CreaturePtr creature = g_map.getCreatureById(creatureId))
        creature->setVocation(vocation);
}

// Reads one imbuement in either layout. Values that the newer layout lacks are filled in, so users
// of the record need not know the version.
Imbuement getImbuementInfo(const InputMessagePtr& msg)
{
    const uint16_t client = g_game.getClientVersion();
    Imbuement imbuement;
    imbuement.id = msg->getU32();
    imbuement.name = msg->getString();
    imbuement.description = msg->getString();
    if (client < ImbuementWithoutGroupVersion) {
        imbuement.group = msg->getString();
    } else {
        static constexpr const char* Groups[] = {"Basic", "Intricate", "Powerful"};
        const uint8_t tier = msg->getU8();
        // Tiers 0 to 2 index the table; a tier of 3 or more becomes "Unknown" instead of reading
        // past its end.
        imbuement.group = tier < std::size(Groups) ? Groups[tier] : "Unknown";
    }
    imbuement.imageId = msg->getU16();
    imbuement.duration = msg->getU32();
    // The version test must come first: its short circuit keeps the byte from being read in the
    // newer layout, where it does not exist.
    imbuement.premiumOnly = client < ImbuementWithoutGroupVersion && msg->getU8() != 0;
    const uint8_t sources = msg->getU8();
    for (uint8_t i = 0; i < sources; ++i) {
        const uint16_t id = msg->getU16();
        std::string description = msg->getString();
        const uint16_t count = msg->getU16();
        const ItemPtr item = Item::create(id);
        item->setCount(count);
        imbuement.sources.push_back({item, std::move(description)});
    }
    imbuement.cost = msg->getU32();
    if (client >= ImbuementWithoutGroupVersion) {
        // The newer layout ends with the cost, so certain success and free protection are set here
        // without reading.
        imbuement.successRate = 100;
        imbuement.protectionCost = 0;
    } else {
        imbuement.successRate = msg->getU8();
        imbuement.protectionCost = msg->getU32();
    }
    return imbuement;
}

PreyMonster getPreyMonster(const InputMessagePtr& msg)
{
    PreyMonster monster;
    monster.name = msg->getString();
    // Prey monsters carry no mount, wings or aura fields, so the extras must stay off or the next
    // monster's bytes would be consumed.
    monster.outfit = getOutfit(msg, false);
    return monster;
}

std::vector<PreyMonster> getPreyMonsters(const InputMessagePtr& msg)
{
    const uint8_t count = msg->getU8();
    std::vector<PreyMonster> monsters;
    monsters.reserve(count);
    for (uint8_t i = 0; i < count; ++i)
        monsters.push_back(getPreyMonster(msg));
    return monsters;
}

// Counts started days, so anything still running shows at least 1. An end time of 0, or one that
// has been reached, gives 0.
uint8_t getDaysLeft(uint32_t endTime, int64_t nowSeconds)
{
    if (endTime == 0 || int64_t(endTime) <= nowSeconds)
        return 0;
    constexpr int64_t Day = 86400;
    // Adding Day - 1 rounds the division up: 1 second left gives 1, 86400 give 1 and 86401 give 2.
    // The 64-bit arithmetic keeps the difference from wrapping.
    const int64_t days = (int64_t(endTime) - nowSeconds + Day - 1) / Day;
    // The cap comes before the narrowing cast; without it 256 days would turn into 0.
    return uint8_t(std::min<int64_t>(days, 255));
}

uint8_t getDaysLeft(uint32_t endTime)
{
    // The end time has to count seconds from the system clock's epoch, or the comparison means
    // nothing.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return getDaysLeft(endTime, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

int getMarketDetailCount(uint16_t clientVersion)
{
    // The first client version with each count, newest first.
    struct DetailCount
    {
        uint16_t version;
        int count;
    };
    // The first row not above the version wins, so the descending order matters: 1300 passes 1510
    // and 1500 and stops at 1282 with 23, while 1099 matches no row and gets 15.
    static constexpr DetailCount Counts[] = {{1510, 26}, {1500, 25}, {1282, 23}, {1270, 22}, {1100, 17}};
    constexpr int OldestCount = 15;
    for (const DetailCount& entry : Counts)
        if (clientVersion >= entry.version)
            return entry.count;
    return OldestCount;
}

// Reads a paperdoll record whole, then looks up its id, so null for an unregistered one leaves the
// message at the next field.
PaperdollPtr getPaperdoll(const InputMessagePtr& msg)
{
    const uint16_t id = msg->getU16();
    const uint8_t priority = msg->getU8();
    const uint8_t colour = msg->getU8();
    const uint8_t head = msg->getU8();
    const uint8_t body = msg->getU8();
    const uint8_t legs = msg->getU8();
    const uint8_t feet = msg->getU8();
    const std::string shader = msg->getString();
    const PaperdollPtr registered = g_paperdolls.getById(id);
    if (!registered)
        return nullptr;
    // The registered paperdoll stays as it is; the creature wears a dressed copy.
    const PaperdollPtr paperdoll = registered->clone();
    // Priority uses 255 for "keep the registered value", because 0 is a priority that can be sent;
    // the colours below use 0 for it.
    if (priority != 255)
        paperdoll->setPriority(priority);
    if (colour != 0)
        paperdoll->setColor(colour);
    if (head != 0)
        paperdoll->setHeadColor(head);
    if (body != 0)
        paperdoll->setBodyColor(body);
    if (legs != 0)
        paperdoll->setLegsColor(legs);
    if (feet != 0)
        paperdoll->setFeetColor(feet);
    if (!shader.empty())
        paperdoll->setShader(shader);
    return paperdoll;
}

} // namespace protocolreaders
