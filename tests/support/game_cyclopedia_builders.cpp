/*
 * Builds the byte strings of server messages, so that a scripted test server can send them to a
 * client. Functions in msg start a fresh buffer with the opcode, append fields through the put
 * helpers and return the buffer by value, so no state passes from one call to the next. The wire
 * carries no field names, so the order of the put calls is the format itself. Profile decides
 * about optional fields, either by feature number through has or by clientVersion. Values that
 * callers cannot set are fixed in the code, often as runs of 0xEE or as small distinct numbers
 * that a test can recognise after parsing.
 */
#include "support/game_cyclopedia_builders.h"

#include <cmath>

namespace gametest {

// The value is scaled, rounded and then shifted by 0x7FFFFFFF, so negative numbers fit an unsigned
// field. With precision 2, 1.5 becomes 150 and goes out as 0x80000095, zero as 0x7FFFFFFF, and
// -1.5 as 0x7FFFFF69.
void putCyclopediaDecimal(Bytes& out, double value, uint8_t precision)
{
    putU8(out, precision);
    // Rounding rather than truncating matters because a product such as 0.29 * 100 can land just
    // under 29 in binary floating point.
    const auto scaled = static_cast<int64_t>(std::llround(value * std::pow(10.0, precision)));
    // The sum is made in 64 bits because adding to 0x7FFFFFFF would overflow a signed 32-bit
    // integer for any positive value.
    putU32(out, uint32_t(int64_t(0x7FFFFFFF) + scaled));
}

namespace {

// The range is inserted from part into out, so the two must be different buffers; growing a vector
// from its own iterators is undefined.
void cyclopediaAppend(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

void putCyclopediaDescriptions(Bytes& out, const std::vector<std::pair<std::string, std::string>>& descriptions)
{
    // The count is one byte while the loop writes the whole list, so a list must stay within 255
    // entries for the two to agree; 256 would be announced as 0. The same holds for the other byte
    // counts taken from a size here.
    putU8(out, uint8_t(descriptions.size()));
    for (const auto& [key, value] : descriptions) {
        putString(out, key);
        putString(out, value);
    }
}

void putCyclopediaImbuements(Bytes& out, const std::vector<uint16_t>& ids)
{
    putU8(out, uint8_t(ids.size()));
    for (const uint16_t id : ids)
        putU16(out, id);
}

// The inspection after its item count.
void putCyclopediaInspection(Bytes& out, const Profile& profile, const PlayerInspectionRecord& inspection,
                             uint16_t wings, uint16_t aura, uint16_t effect, const std::string& shader)
{
    // The caller has already written the number of items, because the two messages that share this
    // body place different bytes before it. Calling this without that count shifts everything
    // after it.
    for (const InspectionItemRecord& item : inspection.items) {
        putU8(out, item.slot);
        putString(out, item.name);
        cyclopediaAppend(out, rec::item(profile, item.item));
        putCyclopediaImbuements(out, item.imbuements);
        putCyclopediaDescriptions(out, item.descriptions);
    }
    putString(out, inspection.name);
    cyclopediaAppend(out, rec::outfit(profile, inspection.outfit, false));
    // The outfit above is written with its last argument false, and these four values take their
    // place after it only with feature 118. Without the feature the arguments are dropped
    // silently.
    if (profile.has(118)) {
        putU16(out, wings);
        putU16(out, aura);
        putU16(out, effect);
        putString(out, shader);
    }
    putCyclopediaDescriptions(out, inspection.descriptions);
}

} // namespace

namespace msg {

Bytes cyclopediaHeader(uint8_t kind, uint8_t result) { return Bytes{0xDA, kind, result}; }

// Only the name and the outfit come from the caller. The vocation text, the level word of 120 and
// the title are constants that a test has to expect literally.
Bytes cyclopediaBasicInfo(const Profile& profile, const std::string& name, const OutfitRecord& outfit)
{
    Bytes out = cyclopediaHeader(0, 0);
    putString(out, name);
    putString(out, "Knight");
    putU16(out, 120);
    cyclopediaAppend(out, rec::outfit(profile, outfit, false));
    putU8(out, 1);
    if (profile.has(92))
        putU8(out, 0);
    putString(out, "title");
    return out;
}

Bytes cyclopediaGeneralStats(const Profile& profile, const GeneralStatsRecord& s)
{
    Bytes out = cyclopediaHeader(1, 0);
    putU64(out, s.experience);
    putU16(out, s.level);
    // The field changes width, not just range: with feature 131 it is a word, otherwise a byte
    // that keeps the low eight bits, so 300 would arrive as 44. A reader using the wrong width
    // misplaces all later fields.
    if (profile.has(131))
        putU16(out, s.levelPercent);
    else
        putU8(out, uint8_t(s.levelPercent));
    putU16(out, s.baseExpGain);
    // This constant does not come from the record; it only occupies the extra 32-bit field that
    // feature 92 adds.
    if (profile.has(92))
        putU32(out, 0xDEADBEEF);
    // The braces list the fields in wire order, and their element type is deduced, so all members
    // of one list must share a type. A field of another width needs its own put call.
    for (const uint16_t v : {s.lowLevelBonus, s.boostPercent, s.staminaBonus, s.boostTime})
        putU16(out, v);
    putU8(out, s.canBuyBoost);
    for (const uint32_t v : {s.health, s.maxHealth, s.mana, s.maxMana})
        putU32(out, v);
    putU8(out, s.soul);
    for (const uint16_t v : {s.stamina, s.regeneration, s.training, s.speed, s.baseSpeed})
        putU16(out, v);
    for (const uint32_t v : {s.capacity, s.baseCapacity, s.freeCapacity})
        putU32(out, v);
    putU8(out, 0xEE);
    putU8(out, 0xEE);
    for (const uint16_t v : {s.magicLevel, s.baseMagicLevel, s.loyaltyMagicLevel, s.magicLevelPercent})
        putU16(out, v);
    // Skill ids are positions in the vector, and no count goes before the rows. The record's
    // default of seven rows gives ids 0 to 6; a longer or shorter vector changes the message
    // length without telling the reader.
    uint8_t id = 0;
    for (const auto& [level, base, percent] : s.skills) {
        putU8(out, id++);
        putU16(out, level);
        putU16(out, base);
        // A filler between base and percent, so the two neighbouring record values are not
        // adjacent on the wire.
        putU16(out, 0xEEEE);
        putU16(out, percent);
    }
    putU8(out, uint8_t(s.values.size()));
    for (const auto& [k, v] : s.values) {
        putU8(out, k);
        putU16(out, v);
    }
    return out;
}

// Special skills come first and depend on the profile, then come fixed-position fields, then two
// counted lists. Each special skill value is specialBase plus its id, so a test can tell from the
// value alone which skill was read.
Bytes cyclopediaCombatStats(const Profile& profile, const CombatStatsRecord& s)
{
    Bytes out = cyclopediaHeader(2, 0);
    if (profile.has(76)) {
        for (const uint8_t id : {7, 8, 9, 10, 11, 12}) {
            // Ids 10 and 12 need feature 109 on top of feature 76. With the default base of 100,
            // feature 76 alone sends 107, 108, 109 and 111; with both features 110 and 112 join in
            // their places.
            if ((id == 10 || id == 12) && !profile.has(109))
                continue;
            putU16(out, uint16_t(s.specialBase + id));
            putU16(out, 0xEEEE);
        }
    }
    if (profile.has(126)) {
        // Client 1332 adds id 16 to this group. With base 100 the values are 113 to 115 before
        // that version and 113 to 116 from it on.
        const uint8_t last = profile.clientVersion >= 1332 ? 16 : 15;
        for (uint8_t id = 13; id <= last; ++id) {
            putU16(out, uint16_t(s.specialBase + id));
            putU16(out, 0xEEEE);
        }
    }
    for (int i = 0; i < 3; ++i)
        putU16(out, 0xEEEE);
    // No count is written for these words, so the vector must keep the length the reader expects;
    // the default holds five.
    for (const uint16_t v : s.fiveValues)
        putU16(out, v);
    putU16(out, 0xEEEE);
    putU8(out, s.haveBlessings);
    putU8(out, 0xEE);
    putU16(out, s.maxHitChance);
    putU8(out, s.element);
    putU8(out, s.elementDamage);
    putU8(out, s.elementType);
    putU16(out, s.armor);
    putU16(out, s.defense);
    putCyclopediaDecimal(out, s.mitigation);
    putU8(out, uint8_t(s.pairs.size()));
    for (const auto& [k, v] : s.pairs) {
        putU8(out, k);
        putU16(out, v);
    }
    putU8(out, uint8_t(s.wordPairs.size()));
    for (const auto& [a, b] : s.wordPairs) {
        putU16(out, a);
        putU16(out, b);
    }
    return out;
}

Bytes cyclopediaRecentDeaths(const std::vector<std::pair<uint32_t, std::string>>& deaths)
{
    Bytes out = cyclopediaHeader(3, 0);
    putU16(out, 1);
    putU16(out, 1);
    putU16(out, uint16_t(deaths.size()));
    for (const auto& [time, cause] : deaths) {
        putU32(out, time);
        putString(out, cause);
    }
    return out;
}

Bytes cyclopediaRecentKills(const std::vector<std::tuple<uint32_t, std::string, uint8_t>>& kills)
{
    Bytes out = cyclopediaHeader(4, 0);
    putU16(out, 1);
    putU16(out, 1);
    putU16(out, uint16_t(kills.size()));
    for (const auto& [time, text, status] : kills) {
        putU32(out, time);
        putString(out, text);
        putU8(out, status);
    }
    return out;
}

// The position of a list is its only identity on the wire, so lists cannot be left out, only sent
// empty.
Bytes cyclopediaItemSummary(const std::vector<std::vector<SummaryEntryRecord>>& lists)
{
    Bytes out = cyclopediaHeader(6, 0);
    // Five lists go out whatever the caller passes. Two given lists are followed by three zero
    // counts, and a sixth list would be ignored.
    for (size_t i = 0; i < 5; ++i) {
        const std::vector<SummaryEntryRecord> empty;
        const auto& list = i < lists.size() ? lists[i] : empty;
        putU16(out, uint16_t(list.size()));
        for (const SummaryEntryRecord& e : list) {
            putU16(out, e.id);
            // Nothing on the wire says whether the tier byte is there. The reader has to know it
            // from the item id, so a tier set for the wrong item shifts the amount and all that
            // follows.
            if (e.tier)
                putU8(out, *e.tier);
            putU32(out, e.amount);
        }
    }
    return out;
}

// The lists before index are sent as empty so that the reader reaches the chosen one. For index 2
// that is the header, two zero words and the large count, after which the data ends.
Bytes cyclopediaItemSummaryHuge(size_t index)
{
    Bytes out = cyclopediaHeader(6, 0);
    for (size_t i = 0; i < index; ++i)
        putU16(out, 0);
    putU16(out, 0xFFFF);
    return out;
}

Bytes cyclopediaAppearances(const std::vector<std::tuple<uint16_t, std::string, uint8_t, uint8_t, uint32_t>>& outfits,
                            const std::vector<std::tuple<uint16_t, std::string, uint8_t, uint32_t>>& mounts,
                            const std::vector<std::tuple<uint16_t, std::string, uint8_t, uint32_t>>& familiars)
{
    Bytes out = cyclopediaHeader(7, 0);
    putU16(out, uint16_t(outfits.size()));
    for (const auto& [look, name, addons, type, current] : outfits) {
        putU16(out, look);
        putString(out, name);
        putU8(out, addons);
        putU8(out, type);
        putU32(out, current);
    }
    // The colours are sent once for the whole list, not per entry, and an empty list has none.
    // Outfits use 1 to 4 and mounts 5 to 8, so mixing them up shows in the parsed values;
    // familiars have no colours at all.
    if (!outfits.empty())
        out.insert(out.end(), {1, 2, 3, 4});
    putU16(out, uint16_t(mounts.size()));
    for (const auto& [id, name, type, current] : mounts) {
        putU16(out, id);
        putString(out, name);
        putU8(out, type);
        putU32(out, current);
    }
    if (!mounts.empty())
        out.insert(out.end(), {5, 6, 7, 8});
    putU16(out, uint16_t(familiars.size()));
    for (const auto& [id, name, type, current] : familiars) {
        putU16(out, id);
        putString(out, name);
        putU8(out, type);
        putU32(out, current);
    }
    return out;
}

// Apart from values, the content is fixed, with mostly different numbers so that a field read from
// the wrong place stands out.
Bytes cyclopediaStoreSummary(const Profile& profile, const std::vector<uint8_t>& values)
{
    Bytes out = cyclopediaHeader(8, 0);
    putU32(out, 11);
    putU32(out, 22);
    putU8(out, 1);
    putString(out, "xp boost");
    putU8(out, 2);
    putU8(out, 3);
    putU8(out, 4);
    // Feature 134 inserts one byte in the middle of the run; without it the 5 directly follows the
    // 4.
    if (profile.has(134))
        putU8(out, 1);
    putU8(out, 5);
    putU8(out, 1);
    putU8(out, 6);
    putU8(out, uint8_t(values.size()));
    for (const uint8_t v : values)
        putU8(out, v);
    putU8(out, 2);
    putU8(out, 0xEE);
    putU8(out, 0xEE);
    putU16(out, 1);
    putU16(out, 77);
    putString(out, "house");
    putU8(out, 9);
    return out;
}

// Shares its body with inspectPlayer; the messages differ only in the bytes before the item count.
Bytes cyclopediaInspection(const Profile& profile, const PlayerInspectionRecord& inspection, uint16_t wings,
                           uint16_t aura, uint16_t effect, const std::string& shader)
{
    Bytes out = cyclopediaHeader(9, 0);
    putU8(out, uint8_t(inspection.items.size()));
    putCyclopediaInspection(out, profile, inspection, wings, aura, effect, shader);
    return out;
}

Bytes cyclopediaBadges(const std::vector<std::pair<uint32_t, std::string>>& badges)
{
    Bytes out = cyclopediaHeader(10, 0);
    putU8(out, 1);
    putU8(out, 2);
    putU8(out, 3);
    putString(out, "loyal");
    putU8(out, uint8_t(badges.size()));
    for (const auto& [id, name] : badges) {
        putU32(out, id);
        putString(out, name);
    }
    return out;
}

// The loop index has the same type as count and stops when it equals it, so even 255 ends without
// wrapping. All rows carry the same texts, which leaves the number of rows as the only thing to
// vary.
Bytes cyclopediaTitles(uint8_t count)
{
    Bytes out = cyclopediaHeader(11, 0);
    putU8(out, 1);
    putU8(out, count);
    for (uint8_t i = 0; i < count; ++i) {
        putString(out, "title");
        putString(out, "text");
        putU8(out, 1);
        putU8(out, 0);
    }
    return out;
}

// The decimals count up by one from base in wire order, so a skipped or swapped read gives a wrong
// number. Below client 1510 there are 27 of them, from 1510 there are 43, and from 1521 there are
// 47.
Bytes cyclopediaOffenceStats(const Profile& profile, double base)
{
    const bool wide = profile.clientVersion >= 1510;
    Bytes out = cyclopediaHeader(13, 0);
    double next = base;
    // The lambda captures next by reference and increments it after use. Adding or removing one
    // call therefore moves the expected value of all later decimals.
    const auto dbl = [&] { putCyclopediaDecimal(out, next++); };
    // Critical chance and damage: total, equipment, flat (1510+), imbuement, wheel, concoction.
    for (int group = 0; group < 2; ++group) {
        dbl();
        dbl();
        // The extra value sits in the third place of each group. With base 0 the second group
        // starts at 5 without it and at 6 with it, and the decimals after both groups start at 10
        // or 12.
        if (wide)
            dbl();
        dbl();
        dbl();
        dbl();
    }
    // Fifteen decimals in four runs of 5, 5, 4 and 1, the same for all versions; with base 0 they
    // are 10 to 24, or 12 to 26 in the wide form.
    for (int i = 0; i < 5 + 5 + 4 + 1; ++i)
        dbl();
    // The wide form adds two words at the end of this run: 10 to 14 become 10 to 16. These words
    // do not advance the decimal counter.
    for (int i = 0; i < (wide ? 7 : 5); ++i)
        putU16(out, uint16_t(10 + i));
    for (uint16_t v = 20; v < 26; ++v)
        putU16(out, v);
    putU8(out, 3);
    putU16(out, 30);
    putU16(out, 31);
    putU8(out, 4);
    dbl();
    putU8(out, 5);
    // A count of one, followed by a single entry made of the byte 6 and one decimal.
    putU8(out, 1);
    putU8(out, 6);
    dbl();
    if (wide) {
        dbl();
        putU16(out, 1);
        putString(out, "dragon");
        dbl();
        putU8(out, 1);
        putU8(out, 7);
        dbl();
        dbl();
        dbl();
        putU8(out, 1);
        putU8(out, 8);
        dbl();
        dbl();
        dbl();
        for (uint16_t v = 40; v < 44; ++v)
            putU16(out, v);
        // Each list is a count of one, an id of 50, 51 or 52, and two decimals. With base 0 the
        // pairs are 37 and 38, 39 and 40, then 41 and 42.
        for (uint8_t list = 0; list < 3; ++list) {
            putU8(out, 1);
            putU8(out, uint8_t(50 + list));
            dbl();
            dbl();
        }
    }
    // This block is appended after the wide one, which any version reaching it has also received,
    // so with base 0 its decimals are 43 to 46.
    if (profile.clientVersion >= 1521) {
        dbl();
        dbl();
        dbl();
        putU8(out, 1);
        putU8(out, 9);
        dbl();
    }
    return out;
}

// Only the resistance list comes from the caller; the values before it are constants that tests
// must match.
Bytes cyclopediaDefenceStats(const Profile& profile, const std::vector<ResistanceRecord>& resistances)
{
    Bytes out = cyclopediaHeader(14, 0);
    putCyclopediaDecimal(out, 1.5);
    putCyclopediaDecimal(out, 1);
    putCyclopediaDecimal(out, 0.5);
    putCyclopediaDecimal(out, 99);
    putCyclopediaDecimal(out, 0.25);
    putU32(out, 500);
    putU16(out, 50);
    putCyclopediaDecimal(out, 2.5);
    putU16(out, 7);
    putU16(out, 30);
    // Feature 130 adds a word between the 30 and the 40.
    if (profile.has(130))
        putU16(out, 0xEEEE);
    putU16(out, 40);
    putU16(out, 41);
    putU8(out, 6);
    putU16(out, 80);
    putU16(out, 3);
    putU16(out, 0xEEEE);
    for (int i = 0; i < 6; ++i)
        putCyclopediaDecimal(out, 10 + i);
    putU8(out, uint8_t(resistances.size()));
    for (const ResistanceRecord& r : resistances) {
        putU8(out, r.marker);
        // Only marker 4 is followed by an element and a value. Other markers are a single byte yet
        // still count as entries, so the list cannot be skipped by multiplying its count by a
        // fixed size.
        if (r.marker == 4) {
            putU8(out, r.element);
            putCyclopediaDecimal(out, r.value);
        }
    }
    return out;
}

Bytes cyclopediaMiscStats(const std::vector<std::pair<uint16_t, uint32_t>>& concoctions)
{
    Bytes out = cyclopediaHeader(15, 0);
    for (int i = 0; i < 4; ++i)
        putCyclopediaDecimal(out, 1 + i);
    // The 99 interrupts a run that otherwise goes from 1 to 4 before it and from 5 to 11 after it,
    // so a reader that treats it as part of the run ends up one place off.
    putCyclopediaDecimal(out, 99);
    for (int i = 0; i < 7; ++i)
        putCyclopediaDecimal(out, 5 + i);
    putU8(out, 1);
    putU8(out, 8);
    putU8(out, uint8_t(concoctions.size()));
    for (const auto& [id, duration] : concoctions) {
        putU16(out, id);
        // Two filler bytes separate the id from the duration.
        putU8(out, 0xEE);
        putU8(out, 0xEE);
        putU32(out, duration);
    }
    putU8(out, 0);
    // Three lists with one entry each: a count of 1, an id of 100, 101 or 102, the list's own
    // index and the decimal 0.5.
    for (uint16_t list = 0; list < 3; ++list) {
        putU8(out, 1);
        putU16(out, uint16_t(100 + list));
        putU8(out, uint8_t(list));
        putCyclopediaDecimal(out, 0.5);
    }
    return out;
}

Bytes inspectPlayer(const Profile& profile, uint32_t id, const PlayerInspectionRecord& inspection, uint16_t wings,
                    uint16_t aura, uint16_t effect, const std::string& shader)
{
    // The second byte tells the two inspection messages apart: 1 here, 0 in inspectItem.
    Bytes out{0x76, 1, 3};
    putU32(out, id);
    putU8(out, uint8_t(inspection.items.size()));
    putCyclopediaInspection(out, profile, inspection, wings, aura, effect, shader);
    return out;
}

// Describes one item in the same field order as a row of the player inspection, but without a slot
// byte. A filler stands where inspectPlayer writes its item count.
Bytes inspectItem(const Profile& profile, uint8_t type, uint32_t id, const std::string& name, const ItemRecord& item,
                  const std::vector<uint16_t>& imbuements,
                  const std::vector<std::pair<std::string, std::string>>& descriptions)
{
    Bytes out{0x76, 0, type};
    putU32(out, id);
    putU8(out, 0xEE);
    putString(out, name);
    cyclopediaAppend(out, rec::item(profile, item));
    putCyclopediaImbuements(out, imbuements);
    putCyclopediaDescriptions(out, descriptions);
    return out;
}

Bytes inspectionState(uint32_t id, uint8_t state)
{
    Bytes out{0x77};
    putU32(out, id);
    putU8(out, state);
    return out;
}

Bytes cyclopediaTracker(
    const Profile& profile, uint8_t type,
    const std::vector<std::tuple<uint16_t, uint32_t, uint16_t, uint16_t, uint16_t, uint8_t>>& entries)
{
    Bytes out{0xB9};
    // Before client 1320 there is no type byte and the count directly follows the opcode, so the
    // type argument has no effect.
    if (profile.clientVersion >= 1320)
        putU8(out, type);
    putU8(out, uint8_t(entries.size()));
    for (const auto& [race, value, a, b, c, d] : entries) {
        putU16(out, race);
        putU32(out, value);
        putU16(out, a);
        putU16(out, b);
        putU16(out, c);
        putU8(out, d);
    }
    return out;
}

Bytes bestiaryRaces(const std::vector<std::tuple<std::string, uint16_t, uint16_t>>& races)
{
    Bytes out{0xD5};
    putU16(out, uint16_t(races.size()));
    for (const auto& [name, count, unlocked] : races) {
        putString(out, name);
        putU16(out, count);
        putU16(out, unlocked);
    }
    return out;
}

// Announces 65535 races and ends there, which lets a test see how a reader copes with a count the
// data cannot satisfy.
Bytes bestiaryRacesHuge() { return Bytes{0xD5, 0xFF, 0xFF}; }

Bytes bestiaryOverview(const Profile& profile, const std::string& name,
                       const std::vector<std::tuple<uint16_t, uint8_t, uint8_t, uint16_t>>& monsters,
                       uint16_t animusPoints)
{
    // From client 1340 two things change together: a bonus word closes each monster and a total
    // closes the message.
    const bool animus = profile.clientVersion >= 1340;
    Bytes out{0xD6};
    putString(out, name);
    putU16(out, uint16_t(monsters.size()));
    for (const auto& [id, level, occurrence, bonus] : monsters) {
        putU16(out, id);
        putU8(out, level);
        // Level 0 has no occurrence byte, so entries differ in length: before client 1340 a level
        // 0 monster takes three bytes and a higher one four.
        if (level != 0)
            putU8(out, occurrence);
        if (animus)
            putU16(out, bonus);
    }
    if (animus)
        putU16(out, animusPoints);
    return out;
}

// The level opens the later blocks one on top of another: above 1 the stats, above 2 also combat
// and location, above 3 a trailer for older clients. Record fields belonging to a block that is
// not reached are ignored, so a test must raise level to send them.
Bytes bestiaryMonsterData(const Profile& profile, const MonsterDataRecord& m)
{
    Bytes out{0xD7};
    putU16(out, m.id);
    putString(out, m.className);
    putU8(out, m.level);
    if (profile.clientVersion >= 1340) {
        putU16(out, m.animusBonus);
        putU16(out, m.animusPoints);
    }
    putU32(out, m.kills);
    putU16(out, 250);
    putU16(out, 25);
    putU16(out, 5);
    putU8(out, 2);
    putU8(out, 3);
    putU8(out, uint8_t(m.loot.size()));
    for (const auto& [id, difficulty, event, name, amount] : m.loot) {
        putU16(out, id);
        putU8(out, difficulty);
        putU8(out, event);
        // An entry with id 0 ends after difficulty and event; its name and amount in the record
        // are not sent.
        if (id != 0) {
            putString(out, name);
            putU8(out, amount);
        }
    }
    if (m.level > 1) {
        putU16(out, m.charmValue);
        putU8(out, 1);
        putU8(out, 0xEE);
        putU32(out, m.maxHealth);
        putU32(out, 1000);
        putU16(out, 200);
        putU16(out, 15);
        putCyclopediaDecimal(out, m.mitigation);
    }
    if (m.level > 2) {
        putU8(out, uint8_t(m.combat.size()));
        for (const auto& [element, value] : m.combat) {
            putU8(out, element);
            putU16(out, value);
        }
        // The word is the number of location texts, here either none or one, so an empty location
        // sends no string at all.
        if (m.location.empty()) {
            putU16(out, 0);
        } else {
            putU16(out, 1);
            putString(out, m.location);
        }
    }
    // Both conditions are needed: a level 4 monster has the trailer at client 1409 but not at
    // 1410.
    if (profile.clientVersion < 1410 && m.level > 3) {
        putU8(out, m.oldTrailer);
        // The first byte decides the length of the rest: a non-zero value is followed by a filler
        // byte and a filler 32-bit value, zero by a single filler byte.
        if (m.oldTrailer != 0) {
            putU8(out, 0xEE);
            putU32(out, 0xEEEEEEEE);
        } else {
            putU8(out, 0xEE);
        }
    }
    return out;
}

// Client 1410 changes the layout throughout, including the width of the leading number and of the
// finished ids, so modern is tested again at each step.
Bytes bestiaryCharms(const Profile& profile, uint64_t pointsOrCost, const std::vector<CharmRecord>& charms,
                     uint8_t slots, const std::vector<uint32_t>& finished)
{
    const bool modern = profile.clientVersion >= 1410;
    Bytes out{0xD8};
    if (modern)
        putU64(out, pointsOrCost);
    else
        putU32(out, uint32_t(pointsOrCost));
    putU8(out, uint8_t(charms.size()));
    for (const CharmRecord& c : charms) {
        putU8(out, c.id);
        if (modern) {
            putU8(out, c.tier);
            putU8(out, c.unlocked ? 1 : 0);
        } else {
            putString(out, c.name);
            putString(out, "does things");
            putU8(out, 0xEE);
            putU16(out, c.price);
            putU8(out, c.unlocked ? 1 : 0);
        }
        // There are four endings. From 1410 an unlocked charm always has race and cost, and a
        // locked one nothing more. Before that, an unlocked charm has the assigned byte, with race
        // and cost only if it is set, and a locked one has a filler byte.
        if (c.unlocked) {
            if (!modern)
                putU8(out, c.assigned ? 1 : 0);
            if (modern || c.assigned) {
                putU16(out, c.raceId);
                putU32(out, c.removeCost);
            }
        } else if (!modern) {
            putU8(out, 0xEE);
        }
    }
    putU8(out, slots);
    putU16(out, uint16_t(finished.size()));
    // Older clients get these ids as words, so a test for them must keep ids below 65536; 70000
    // would arrive as 4464.
    for (const uint32_t id : finished) {
        if (modern)
            putU32(out, id);
        else
            putU16(out, uint16_t(id));
    }
    return out;
}

Bytes bosstiaryInfo(const Profile& profile, const std::vector<std::tuple<uint32_t, uint8_t, uint32_t, uint8_t>>& bosses)
{
    Bytes out{0x73};
    putU16(out, uint16_t(bosses.size()));
    for (const auto& [race, category, kills, tracker] : bosses) {
        putU32(out, race);
        putU8(out, category);
        putU32(out, kills);
        putU8(out, 0xEE);
        if (profile.clientVersion >= 1320)
            putU8(out, tracker);
    }
    return out;
}

Bytes bosstiarySlots(uint32_t points, const BossSlotRecord& one, const BossSlotRecord& two, const BossSlotRecord& today,
                     const std::optional<std::vector<std::pair<uint32_t, uint8_t>>>& unlocked)
{
    Bytes out{0x62};
    putU32(out, points);
    putU32(out, 1000);
    putU16(out, 25);
    putU16(out, 26);
    // The order of the pointers is the wire order, and using addresses avoids copying the records.
    for (const BossSlotRecord* slot : {&one, &two, &today}) {
        putU8(out, slot->unlocked ? 1 : 0);
        putU32(out, slot->bossId);
        // The flag and the boss id are always sent, but the details need both an unlocked slot and
        // a non-zero id. An unlocked slot without a boss is therefore just 1 and a zero id.
        if (slot->unlocked && slot->bossId != 0) {
            putU8(out, slot->race);
            putU32(out, slot->kills);
            putU16(out, 100);
            putU8(out, 5);
            putU8(out, 0);
            putU32(out, slot->removePrice);
            putU8(out, 0);
        }
    }
    // A missing list and an empty one differ on the wire: nullopt sends only 0, while an empty
    // vector sends 1 and then a zero count.
    putU8(out, unlocked ? 1 : 0);
    if (unlocked) {
        putU16(out, uint16_t(unlocked->size()));
        for (const auto& [id, race] : *unlocked) {
            putU32(out, id);
            putU8(out, race);
        }
    }
    return out;
}

Bytes bossCooldowns(const std::vector<std::pair<uint32_t, uint64_t>>& cooldowns)
{
    Bytes out{0xBD};
    putU16(out, uint16_t(cooldowns.size()));
    for (const auto& [race, time] : cooldowns) {
        putU32(out, race);
        putU64(out, time);
    }
    return out;
}

Bytes highscores(const HighscoreRecord& r)
{
    Bytes out{0xB1, r.result};
    // A non-zero result ends the message after two bytes, whatever else the record holds.
    if (r.result != 0)
        return out;
    putU8(out, 0xEE);
    putString(out, r.firstText);
    putString(out, r.secondText);
    putU8(out, r.firstByte);
    putU8(out, r.secondByte);
    // This count is taken from the record and not compared with the vocations written below, so a
    // test can send one that does not match. The "(all)" entry goes out even when the record's
    // list is empty.
    putU8(out, r.vocationCount);
    putU32(out, 0xFFFFFFFF);
    putString(out, "(all)");
    for (const auto& [id, name] : r.vocations) {
        putU32(out, id);
        putString(out, name);
    }
    putU32(out, 0xEEEEEEEE);
    putU8(out, uint8_t(r.categories.size()));
    for (const auto& [id, name] : r.categories) {
        putU8(out, id);
        putString(out, name);
    }
    putU8(out, 0xEE);
    putU16(out, r.page);
    putU16(out, r.totalPages);
    putU8(out, uint8_t(r.entries.size()));
    for (const auto& [rank, name, title, vocation, world, level, flag, points] : r.entries) {
        putU32(out, rank);
        putString(out, name);
        putString(out, title);
        putU8(out, vocation);
        putString(out, world);
        putU16(out, level);
        putU8(out, flag);
        putU64(out, points);
    }
    out.insert(out.end(), {0xEE, 0xEE, 0xEE});
    putU32(out, r.timestamp);
    return out;
}

Bytes questLog(const std::vector<std::tuple<uint16_t, std::string, bool>>& quests)
{
    Bytes out{0xF0};
    putU16(out, uint16_t(quests.size()));
    for (const auto& [id, name, done] : quests) {
        putU16(out, id);
        putString(out, name);
        putU8(out, done ? 1 : 0);
    }
    return out;
}

Bytes questLine(const Profile& profile, uint16_t questId,
                const std::vector<std::tuple<uint16_t, std::string, std::string>>& missions)
{
    Bytes out{0xF1};
    putU16(out, questId);
    putU8(out, uint8_t(missions.size()));
    for (const auto& [id, name, description] : missions) {
        // Before client 1200 a mission is only its two texts, and the id in the tuple is ignored.
        if (profile.clientVersion >= 1200)
            putU16(out, id);
        putString(out, name);
        putString(out, description);
    }
    return out;
}

Bytes questTrackerUpdate(const Profile& profile, uint16_t questId, uint16_t missionId, const std::string& first,
                         const std::string& second, const std::string& third)
{
    const bool modern = profile.clientVersion >= 1410;
    // The second byte selects the form of the 0xD0 message: 0 updates a single mission, 1 in
    // questTrackerList sends a list.
    Bytes out{0xD0, 0};
    // Here the quest id comes before the mission id, the reverse of questTrackerList. Before
    // client 1410 both the quest id and the first text are left out.
    if (modern)
        putU16(out, questId);
    putU16(out, missionId);
    if (modern)
        putString(out, first);
    putString(out, second);
    putString(out, third);
    return out;
}

Bytes questTrackerList(
    const Profile& profile, uint8_t value,
    const std::vector<std::tuple<uint16_t, uint16_t, std::string, std::string, std::string>>& missions)
{
    Bytes out{0xD0, 1, value};
    putU8(out, uint8_t(missions.size()));
    for (const auto& [mission, quest, a, b, c] : missions) {
        putU16(out, mission);
        // The quest id follows the mission id in this form. Unlike in the single update, all three
        // texts are sent to older clients too.
        if (profile.clientVersion >= 1410)
            putU16(out, quest);
        putString(out, a);
        putString(out, b);
        putString(out, c);
    }
    return out;
}

Bytes impactTracker(uint8_t kind, uint32_t amount, uint8_t detail, const std::string& text)
{
    Bytes out{0xCC, kind};
    putU32(out, amount);
    // The kind decides the tail: 1 adds the detail byte, 2 adds the detail byte and the text, and
    // other kinds stop after the amount.
    if (kind == 1 || kind == 2)
        putU8(out, detail);
    if (kind == 2)
        putString(out, text);
    return out;
}

Bytes lootTracker(const Profile& profile, const ItemRecord& item, const std::string& name)
{
    Bytes out{0xCF};
    cyclopediaAppend(out, rec::item(profile, item));
    putString(out, name);
    return out;
}

Bytes killTracker(const Profile& profile, const std::string& name, const OutfitRecord& outfit,
                  const std::vector<ItemRecord>& items)
{
    Bytes out{0xD1};
    putString(out, name);
    cyclopediaAppend(out, rec::outfit(profile, outfit, false));
    putU8(out, uint8_t(items.size()));
    for (const ItemRecord& item : items)
        cyclopediaAppend(out, rec::item(profile, item));
    return out;
}

Bytes supplyTracker(uint16_t itemId)
{
    Bytes out{0xCE};
    putU16(out, itemId);
    return out;
}

Bytes partyAnalyzer(uint32_t first, uint32_t second, uint8_t priceType, const std::vector<PartyMemberRecord>& members,
                    const std::optional<std::vector<std::pair<uint32_t, std::string>>>& names)
{
    Bytes out{0x2B};
    putU32(out, first);
    putU32(out, second);
    putU8(out, priceType);
    putU8(out, uint8_t(members.size()));
    for (const PartyMemberRecord& m : members) {
        putU32(out, m.id);
        putU8(out, m.highlight);
        putU64(out, m.loot);
        putU64(out, m.supply);
        putU64(out, m.damage);
        putU64(out, m.healing);
    }
    // The flag keeps an absent name list apart from an empty one, which sends 1 followed by a zero
    // count.
    putU8(out, names ? 1 : 0);
    if (names) {
        putU8(out, uint8_t(names->size()));
        for (const auto& [id, name] : *names) {
            putU32(out, id);
            putString(out, name);
        }
    }
    return out;
}

Bytes imbuementTracker(
    const Profile& profile,
    const std::vector<std::tuple<uint8_t, ItemRecord, std::vector<std::optional<TrackedImbuementRecord>>>>& items)
{
    Bytes out{0x5D};
    putU8(out, uint8_t(items.size()));
    for (const auto& [slot, item, slots] : items) {
        putU8(out, slot);
        cyclopediaAppend(out, rec::item(profile, item));
        // The count includes empty slots, because a slot is known only by its position. An item
        // with an empty first slot and a filled second one sends 2, then 0, then 1 and the fields,
        // so empty slots must stay in the vector as nullopt.
        putU8(out, uint8_t(slots.size()));
        for (const auto& s : slots) {
            putU8(out, s ? 1 : 0);
            if (s) {
                putString(out, s->name);
                putU16(out, s->icon);
                putU32(out, s->duration);
                putU8(out, s->state);
            }
        }
    }
    return out;
}

} // namespace msg

} // namespace gametest
