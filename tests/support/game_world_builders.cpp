// The scripted server's builders of world records and creature messages, written from the wire
// layout alone.

#include "support/game_world_builders.h"

namespace gametest {

// Five bytes in all: two words and the floor byte.
void putPosition(Bytes& out, uint16_t x, uint16_t y, uint8_t z)
{
    putU16(out, x);
    putU16(out, y);
    putU8(out, z);
}

namespace {

void append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

// Missing values read as zero, so a record may list fewer values than its kind needs and the field
// still has its full length.
uint32_t valueAt(const std::vector<uint32_t>& values, size_t index)
{
    return index < values.size() ? values[index] : 0;
}

} // namespace

namespace rec {

// The record's traits stand in for what the client knows about the item id. They must agree with
// the client's own thing types, because the client decides from those which fields to read. Most
// optional fields need both the trait and the profile's feature.
Bytes item(const Profile& profile, const ItemRecord& item)
{
    const uint16_t client = profile.clientVersion;
    const ItemTraits& t = item.traits;
    Bytes out;
    putU16(out, item.id);
    // The mark needs feature 41 and a client below 1281; from 1281 the feature alone no longer
    // brings it.
    if (client < 1281 && profile.has(41))
        putU8(out, item.mark);
    if (t.countable) {
        if (profile.has(104))
            putU16(out, item.count);
        else
            putU8(out, uint8_t(item.count));
    }
    if (profile.has(15) && t.animated)
        putU8(out, item.phase);
    if (t.container) {
        const ContainerFields& c = item.container;
        // Feature 106 replaces the two flagged values of features 83 and 84, so those are not
        // written beside it. The kind fixes how many 32-bit values follow: kind 11 on client 1332
        // with values {7} writes 7, 0, 0, while client 1331 gets 7, 0. Kinds not listed carry
        // none.
        if (profile.has(106)) {
            putU8(out, c.kind);
            size_t values = 0;
            switch (c.kind) {
                case 1:
                case 2:
                case 8: values = 1; break;
                case 3: values = 2; break;
                case 9: values = client >= 1332 ? 2 : 1; break;
                case 11: values = client >= 1332 ? 3 : 2; break;
                default: break;
            }
            for (size_t i = 0; i < values; ++i)
                putU32(out, valueAt(c.values, i));
        } else {
            // Each value has a presence byte ahead of it, which is sent even when the value is
            // absent. With both features and no values set, that makes two zero bytes.
            if (profile.has(83)) {
                putU8(out, c.lootValue ? 1 : 0);
                if (c.lootValue)
                    putU32(out, *c.lootValue);
            }
            if (profile.has(84)) {
                putU8(out, c.quickLootValue ? 1 : 0);
                if (c.quickLootValue)
                    putU32(out, *c.quickLootValue);
            }
        }
    }
    if (profile.has(85) && t.podium) {
        const PodiumFields& p = item.podium;
        putU16(out, p.lookType);
        // The look type and the mount each govern the fields after them, so zero leaves their
        // colours out. With look type 0, feature 89 and mount 0 the podium takes 8 bytes; with
        // look type 128 and mount 0 it takes 11.
        if (p.lookType != 0) {
            for (const uint8_t v : {p.head, p.body, p.legs, p.feet, p.addons})
                putU8(out, v);
        } else if (profile.has(89)) {
            putU16(out, p.lookTypeEx);
        }
        putU16(out, p.mount);
        if (p.mount != 0) {
            for (const uint8_t v : {p.mountHead, p.mountBody, p.mountLegs, p.mountFeet})
                putU8(out, v);
        }
        putU8(out, p.direction);
        putU8(out, p.visible);
    }
    if (profile.has(86) && t.classified)
        putU8(out, item.tier);
    if (profile.has(88) && t.expiring) {
        putU32(out, item.duration);
        putU8(out, item.durationFlag);
    }
    if (profile.has(87) && t.wearOut) {
        putU32(out, item.charges);
        putU8(out, item.chargesFlag);
    }
    if (profile.has(112) && t.decoKit)
        putU16(out, item.decoKitValue);
    // The two texts depend on the feature alone, not on a trait, so plain items carry them too,
    // even when empty.
    if (profile.has(101))
        putString(out, item.shader);
    if (profile.has(117))
        putString(out, item.tooltip);
    return out;
}

// Without extras the outfit ends before the mount and the feature 118 fields, whatever the profile
// has. The creature messages here ask for them.
Bytes outfit(const Profile& profile, const OutfitRecord& outfit, bool withExtras)
{
    Bytes out;
    if (profile.has(42))
        putU16(out, outfit.lookType);
    else
        putU8(out, uint8_t(outfit.lookType));
    // A zero look type means the creature is shown as an item: its id replaces the colours and
    // addons, and the mount fields may still follow.
    if (outfit.lookType != 0) {
        for (const uint8_t v : {outfit.head, outfit.body, outfit.legs, outfit.feet})
            putU8(out, v);
        if (profile.has(44))
            putU8(out, outfit.addons);
    } else {
        putU16(out, outfit.lookTypeEx);
    }
    if (withExtras && profile.has(12)) {
        putU16(out, outfit.mount);
        // Mount colours need a mount as well as client 1281; a zero mount is a bare word.
        if (profile.clientVersion >= 1281 && outfit.mount != 0) {
            for (const uint8_t v : outfit.mountColours)
                putU8(out, v);
        }
    }
    if (withExtras && profile.has(118)) {
        putU16(out, outfit.wings);
        putU16(out, outfit.aura);
        putU16(out, outfit.effect);
        putString(out, outfit.shader);
    }
    return out;
}

Bytes paperdoll(const PaperdollRecord& paperdoll)
{
    Bytes out;
    putU16(out, paperdoll.id);
    for (const uint8_t v :
         {paperdoll.priority, paperdoll.colour, paperdoll.head, paperdoll.body, paperdoll.legs, paperdoll.feet})
        putU8(out, v);
    putString(out, paperdoll.shader);
    return out;
}

// Each icon takes four bytes after the count byte, so two icons make nine bytes.
Bytes icons(const std::vector<IconRecord>& icons)
{
    Bytes out;
    putU8(out, uint8_t(icons.size()));
    for (const auto& [a, b, c] : icons) {
        putU8(out, a);
        putU8(out, b);
        putU16(out, c);
    }
    return out;
}

// The kind word comes first because it selects the layout. A turn is a short form of its own, a
// known creature is named by id alone, and any other kind introduces the creature with its name.
// The last two share the long tail from the health on.
Bytes creature(const Profile& profile, const CreatureRecord& c)
{
    const uint16_t client = profile.clientVersion;
    Bytes out;
    putU16(out, c.kind);
    if (c.kind == CreatureRecord::Turn) {
        putU32(out, c.id);
        putU8(out, c.direction);
        if (client >= 953)
            putU8(out, c.unpassable);
        return out;
    }
    if (c.kind == CreatureRecord::Known) {
        putU32(out, c.id);
    } else {
        // The id to forget goes before the new id. Swapping the two would make the client drop the
        // creature being introduced.
        putU32(out, c.removeId);
        putU32(out, c.id);
        if (client >= 910)
            putU8(out, c.type);
        // This test uses `type`, while the later one uses `creatureType`, and each has its own
        // master id. For a new creature with a master on client 1281, a test must fill both pairs;
        // a known creature has only the later one.
        if (client >= 1281 && c.type == 3)
            putU32(out, c.masterId);
        putString(out, c.name);
    }
    putU8(out, c.health);
    putU8(out, c.direction);
    append(out, outfit(profile, c.outfit, true));
    putU8(out, c.lightIntensity);
    putU8(out, c.lightColour);
    putU16(out, c.speed);
    if (client >= 1281)
        append(out, icons(c.icons));
    putU8(out, c.skull);
    putU8(out, c.shield);
    // The emblem goes only with a new creature, so one set on a known record has no effect.
    if (profile.has(14) && c.kind == CreatureRecord::New)
        putU8(out, c.emblem);
    if (profile.has(41)) {
        putU8(out, c.creatureType);
        // From client 1281 the type decides what follows: 3 brings a 4-byte master id, 0 a
        // vocation byte, and other values nothing.
        if (client >= 1281) {
            if (c.creatureType == 3)
                putU32(out, c.typeMasterId);
            else if (c.creatureType == 0)
                putU8(out, c.vocation);
        }
    }
    if (profile.has(54))
        putU8(out, c.icon);
    if (profile.has(41)) {
        putU8(out, c.square);
        // The two zero bytes after the square belong to the older layout. From 1281 a single zero
        // byte is written below instead, and that one does not depend on feature 41.
        if (client < 1281)
            putU16(out, 0);
    }
    if (client >= 1281)
        putU8(out, 0);
    // The limit here is 854, whereas the turn form above starts sending this byte only at 953.
    if (client >= 854)
        putU8(out, c.unpassable);
    if (profile.has(128)) {
        putU8(out, uint8_t(c.paperdolls.size()));
        for (const PaperdollRecord& p : c.paperdolls)
            append(out, paperdoll(p));
    }
    if (profile.has(102))
        putString(out, c.shader);
    if (profile.has(103)) {
        putU8(out, uint8_t(c.effects.size()));
        for (const uint16_t e : c.effects)
            putU16(out, e);
    }
    return out;
}

// 0xFFFF stands where mappedThing puts the x coordinate, which is how the two ways of naming a
// creature differ. A real position must therefore not use that x.
Bytes mappedCreature(uint32_t id)
{
    Bytes out;
    putU16(out, 0xFFFF);
    putU32(out, id);
    return out;
}

Bytes mappedThing(uint16_t x, uint16_t y, uint8_t z, uint8_t stackPos)
{
    Bytes out;
    putPosition(out, x, y, z);
    putU8(out, stackPos);
    return out;
}

} // namespace rec

namespace msg {

namespace {

// Opcode and creature id open nearly all messages below; withByte adds the one-byte value that
// many of them need.
Bytes head(uint8_t opcode, uint32_t id)
{
    Bytes out{opcode};
    putU32(out, id);
    return out;
}

Bytes withByte(uint8_t opcode, uint32_t id, uint8_t value)
{
    Bytes out = head(opcode, id);
    putU8(out, value);
    return out;
}

} // namespace

// The fields are appended untouched, so the caller must lay them out to suit the kind.
Bytes creatureData(uint32_t id, uint8_t kind, const Bytes& fields)
{
    Bytes out = withByte(0x8B, id, kind);
    append(out, fields);
    return out;
}

Bytes creatureHealth(uint32_t id, uint8_t percent) { return withByte(0x8C, id, percent); }

Bytes creatureLight(uint32_t id, uint8_t intensity, uint8_t colour)
{
    Bytes out = withByte(0x8D, id, intensity);
    putU8(out, colour);
    return out;
}

Bytes creatureOutfit(const Profile& profile, uint32_t id, const OutfitRecord& outfit)
{
    Bytes out = head(0x8E, id);
    append(out, rec::outfit(profile, outfit, true));
    return out;
}

Bytes creatureSpeed(const Profile& profile, uint32_t id, uint16_t baseSpeed, uint16_t speed)
{
    Bytes out = head(0x8F, id);
    // The base speed comes first from client 1059 on; earlier clients get one word, and the base
    // speed passed in is ignored.
    if (profile.clientVersion >= 1059)
        putU16(out, baseSpeed);
    putU16(out, speed);
    return out;
}

Bytes creatureSkull(uint32_t id, uint8_t skull) { return withByte(0x90, id, skull); }
Bytes creatureShield(uint32_t id, uint8_t shield) { return withByte(0x91, id, shield); }
Bytes creatureUnpass(uint32_t id, uint8_t unpassable) { return withByte(0x92, id, unpassable); }
Bytes creatureMark(uint32_t id, uint8_t colour) { return withByte(0x86, id, colour); }

Bytes creaturesMark(const Profile& profile, uint32_t id, uint8_t kind, uint8_t colour)
{
    Bytes out = head(0x93, id);
    // Before client 1076 the kind is left out, and the colour directly follows the id.
    if (profile.clientVersion >= 1076)
        putU8(out, kind);
    putU8(out, colour);
    return out;
}

Bytes playerHelpers(uint32_t id, uint16_t helpers)
{
    Bytes out = head(0x94, id);
    putU16(out, helpers);
    return out;
}

Bytes creatureType(uint32_t id, uint8_t type) { return withByte(0x95, id, type); }
Bytes creatureTyping(uint32_t id, uint8_t typing) { return withByte(0x38, id, typing); }

Bytes creatureShader(uint32_t id, const std::string& shader)
{
    Bytes out = head(0x36, id);
    putString(out, shader);
    return out;
}

Bytes trappers(const std::vector<uint32_t>& ids)
{
    // The count is a byte, so the list is limited to 255 ids; an empty list gives just the opcode
    // and a zero.
    Bytes out{0x87, uint8_t(ids.size())};
    for (const uint32_t id : ids)
        putU32(out, id);
    return out;
}

Bytes attachedEffect(uint32_t id, uint16_t effectId)
{
    Bytes out = head(0x34, id);
    putU16(out, effectId);
    return out;
}

Bytes detachEffect(uint32_t id, uint16_t effectId)
{
    Bytes out = head(0x35, id);
    putU16(out, effectId);
    return out;
}

Bytes attachedPaperdoll(uint32_t id, const PaperdollRecord& paperdoll)
{
    Bytes out = head(0x3C, id);
    append(out, rec::paperdoll(paperdoll));
    return out;
}

// The value is a word whatever `byPriority` says, so the message length stays at eight bytes.
Bytes detachPaperdoll(uint32_t id, uint8_t byPriority, uint16_t value)
{
    Bytes out = withByte(0x3D, id, byPriority);
    putU16(out, value);
    return out;
}

Bytes worldTime(uint8_t hour, uint8_t minute) { return Bytes{0xEF, hour, minute}; }

} // namespace msg

} // namespace gametest
