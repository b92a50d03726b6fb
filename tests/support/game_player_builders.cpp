/*
 * Turns plain records into the byte strings a server would send about the local player and the
 * chat. A builder starts its Bytes with the opcode, appends the fields one after another and
 * returns the result; no state is kept between calls. The sequence of put calls is the message
 * layout, so moving or dropping one shifts what a reader takes for the fields after it. Helpers in
 * the unnamed namespace hold encodings whose size or form varies, and their callers pass the
 * profile through where it decides the width. Values are narrowed by plain casts, so callers keep
 * them within the width their profile selects.
 */
#include "support/game_player_builders.h"

#include <cmath>

namespace gametest {

namespace {

// A protocol double: precision, then the value times 10^precision biased by 0x7FFFFFFF.
void putDecimal(Bytes& out, double value, uint8_t precision = 2)
{
    // The precision byte goes first because it gives the scale of the number after it; one double
    // therefore takes five bytes.
    putU8(out, precision);
    // Rounding matters because 0.29 * 100 is slightly below 29 in binary and a plain cast would
    // give 28. The bias is added in 64 bits, so negative values work too: 0.5 at precision 2
    // becomes 50 + 0x7FFFFFFF = 0x80000031, and -0.5 becomes 0x7FFFFFCD.
    putU32(out, uint32_t(int64_t(std::llround(value * std::pow(10.0, precision))) + 0x7FFFFFFF));
}

// Used for health, mana and mana shield, which feature 28 widens together. Without it only the low
// 16 bits go out, so 70000 would be sent as 4464.
void putWide(Bytes& out, const Profile& profile, uint32_t value)
{
    if (profile.has(28))
        putU32(out, value);
    else
        putU16(out, uint16_t(value));
}

// The first byte tells the length: below 0x40 it is the count itself, from 0x40 to 0x7F it starts
// a two-byte form, and 0x80 announces three more bytes. The value goes high byte first and has
// room for 24 bits at most.
void putVariableCount(Bytes& out, uint32_t count)
{
    if (count < 0x40) {
        putU8(out, uint8_t(count));
    } else if (count < 0x4000) {
        // The count is below 0x4000 here, so its high part is at most 0x3F and the sum stays under
        // 0x80, clear of the long form's marker. For example 300 (0x12C) is written as 0x41 0x2C.
        putU8(out, uint8_t(0x40 + (count >> 8)));
        putU8(out, uint8_t(count));
    } else {
        putU8(out, 0x80);
        putU8(out, uint8_t(count >> 16));
        putU8(out, uint8_t(count >> 8));
        putU8(out, uint8_t(count));
    }
}

} // namespace

void putWirePosition(Bytes& out, const WirePosition& pos)
{
    putU16(out, pos.x);
    putU16(out, pos.y);
    putU8(out, pos.z);
}

namespace msg {

Bytes playerInfo(const Profile& profile, bool premium, uint8_t vocation, const std::vector<uint16_t>& spells)
{
    Bytes out{0x9F};
    putU8(out, premium ? 1 : 0);
    if (profile.has(57))
        putU32(out, 0);
    putU8(out, vocation);
    if (profile.has(82))
        putU8(out, 0);
    // The number of spells takes 16 bits even when the ids below are single bytes.
    putU16(out, uint16_t(spells.size()));
    for (const uint16_t id : spells) {
        // Feature 91 widens spell ids; spellCooldown makes the same choice, so both messages name
        // a spell in the same width for a given profile.
        if (profile.has(91))
            putU16(out, id);
        else
            putU8(out, uint8_t(id));
    }
    if (profile.clientVersion > 1280)
        putU8(out, 0);
    return out;
}

Bytes playerStats(const Profile& profile, const PlayerStatsRecord& s)
{
    const uint16_t client = profile.clientVersion;
    Bytes out{0xA0};
    putWide(out, profile, s.health);
    putWide(out, profile, s.maxHealth);
    if (profile.has(6))
        putU32(out, s.freeCapacity);
    else
        putU16(out, uint16_t(s.freeCapacity));
    // Total capacity is here only below client 1281; playerSkills has its own total capacity
    // field, under feature 127.
    if (client < 1281 && profile.has(8))
        putU32(out, s.totalCapacity);
    if (profile.has(7))
        putU64(out, s.experience);
    else
        putU32(out, uint32_t(s.experience));
    if (profile.has(78))
        putU16(out, s.level);
    else
        putU8(out, uint8_t(s.level));
    if (profile.has(131))
        putU16(out, s.levelPercent);
    else
        putU8(out, uint8_t(s.levelPercent));
    if (profile.has(66)) {
        // Up to client 1096 the rate is one biased double of five bytes. Later clients get the
        // plain 16-bit rates, as many as the vector holds and with no count before them, so the
        // caller must supply the number the client expects; an empty vector writes nothing.
        if (client <= 1096) {
            putDecimal(out, s.experienceRate);
        } else {
            for (const uint16_t rate : s.experienceRates)
                putU16(out, rate);
        }
    }
    putWide(out, profile, s.mana);
    putWide(out, profile, s.maxMana);
    // The magic level fields leave this message at client 1281, the same version from which
    // playerSkills starts with them. The two conditions have to stay complementary, or the level
    // would be sent twice or not at all.
    if (client < 1281) {
        putU8(out, s.magicLevel);
        if (profile.has(9))
            putU8(out, s.baseMagicLevel);
        putU8(out, s.magicLevelPercent);
    }
    if (profile.has(79))
        putU8(out, s.soul);
    if (profile.has(43))
        putU16(out, s.stamina);
    if (profile.has(9))
        putU16(out, s.baseSpeed);
    if (profile.has(10))
        putU16(out, s.regeneration);
    if (profile.has(20))
        putU16(out, s.training);
    if (client > 1096) {
        putU16(out, s.expBoostTime);
        putU8(out, 0);
    }
    // Written through putWide, so the shield values follow the width of health and mana.
    if (client > 1280) {
        putWide(out, profile, s.manaShield);
        putWide(out, profile, s.maxManaShield);
    }
    return out;
}

Bytes playerSkills(const Profile& profile, const PlayerSkillsRecord& s)
{
    const uint16_t client = profile.clientVersion;
    Bytes out{0xA1};
    // Counterpart of the magic level bytes that playerStats writes for older clients; the base
    // level fills two fields in a row.
    if (client > 1280) {
        putU16(out, s.magicLevel);
        putU16(out, s.baseMagicLevel);
        putU16(out, s.baseMagicLevel);
        putU16(out, s.magicPercent);
    }
    // No count is written, so the size of the vector decides how many skills are sent; the
    // record's default of seven keeps the layout whole.
    for (const auto& [level, base, percent] : s.skills) {
        if (profile.has(29))
            putU16(out, level);
        else
            putU8(out, uint8_t(level));
        if (profile.has(9)) {
            // Feature 53 only widens the base level; without feature 9 there is no base level to
            // widen.
            if (profile.has(53))
                putU16(out, base);
            else
                putU8(out, uint8_t(base));
        }
        if (client < 1281) {
            putU8(out, uint8_t(percent));
        } else {
            putU16(out, 0);
            // From client 1281 the percent is sent in hundredths, after an extra 16-bit field: 45
            // becomes 4500. The product must fit 16 bits, so percent can be at most 655.
            putU16(out, uint16_t(percent * 100));
        }
    }
    if (profile.has(76)) {
        const size_t count = profile.has(109) ? 6 : 4;
        // The second test stops at the end of a shorter vector instead of reading past it. Nothing
        // on the wire records the number written, so a short vector gives a shorter block.
        for (size_t i = 0; i < count && i < s.special.size(); ++i) {
            putU16(out, s.special[i].first);
            putU16(out, s.special[i].second);
        }
    }
    if (profile.has(94))
        putU8(out, 0);
    if (profile.has(126)) {
        // Client 1332 takes a fourth pair; for 1331 the last of the record's four default pairs is
        // left out.
        const size_t count = client >= 1332 ? 4 : 3;
        for (size_t i = 0; i < count && i < s.forge.size(); ++i) {
            putU16(out, s.forge[i].first);
            putU16(out, s.forge[i].second);
        }
        putU32(out, s.forgeTotalCapacity);
        putU32(out, 0);
    }
    // Apart from the two capacities this block holds fixed sample values, so tests that check them
    // depend on these numbers and their order.
    if (profile.has(127)) {
        putU32(out, s.totalCapacity);
        putU32(out, s.baseCapacity);
        putU16(out, 7);  // flat damage and healing
        putU16(out, 30); // attack
        putU8(out, 1);
        putDecimal(out, 0.5);
        putU8(out, 2);
        // Gives 0.01, 0.02 and so on up to 0.05, five different values that show up a reader
        // taking them in the wrong order.
        for (int i = 0; i < 5; ++i)
            putDecimal(out, 0.01 * (i + 1));
        putU16(out, 20); // defense
        putU16(out, 15); // armour
        if (profile.has(130))
            putU16(out, 3);
        putDecimal(out, 0.1);
        putDecimal(out, 0.2);
        putU16(out, 4);
        putU8(out, 2); // absorb pairs
        putU8(out, 1);
        putDecimal(out, 0.05);
        putU8(out, 3);
        putDecimal(out, 0.1);
        for (int i = 0; i < 3; ++i)
            putDecimal(out, 0.25);
    }
    return out;
}

Bytes playerModes(const Profile& profile, uint8_t fight, uint8_t chase, uint8_t safe, uint8_t pvp)
{
    Bytes out{0xA7};
    // This form drops the fight mode and sends pvp without asking for feature 50, hence the early
    // return.
    if (profile.has(136)) {
        putU8(out, chase);
        putU8(out, safe);
        putU8(out, pvp);
        return out;
    }
    putU8(out, fight);
    putU8(out, chase);
    putU8(out, safe);
    if (profile.has(50))
        putU8(out, pvp);
    return out;
}

Bytes inventoryList(const Profile& profile, const std::vector<InventoryEntry>& entries, std::optional<uint16_t> count)
{
    Bytes out{0xF5};
    putU16(out, count.value_or(uint16_t(entries.size())));
    for (const InventoryEntry& e : entries) {
        putU16(out, e.id);
        putU8(out, e.tier);
        // The protocol version decides here, not the client version that most builders test.
        if (profile.protocolVersion >= 1500)
            putVariableCount(out, e.count);
        else
            putU16(out, uint16_t(e.count));
    }
    return out;
}

Bytes talk(const Profile& profile, const TalkLine& line)
{
    Bytes out{0xAA};
    if (profile.has(45))
        putU32(out, line.statement);
    putString(out, line.name);
    // The extra byte needs both a non-zero statement and client 1281 or later; a line with
    // statement 0 goes without it.
    if (line.statement != 0 && profile.clientVersion >= 1281)
        putU8(out, 0);
    if (profile.has(46))
        putU16(out, line.level);
    putU8(out, line.code);
    // Presence alone decides these three fields; they are not checked against the mode code. The
    // caller sets the ones its mode carries, and if several are set they go out in this order.
    if (line.position)
        putWirePosition(out, *line.position);
    if (line.channel)
        putU16(out, *line.channel);
    if (line.extra)
        putU32(out, *line.extra);
    putString(out, line.text);
    return out;
}

Bytes textMessage(uint8_t code, const std::string& text)
{
    Bytes out{0xB4};
    putU8(out, code);
    putString(out, text);
    return out;
}

Bytes textMessageNumbers(uint8_t code, const WirePosition& pos, const std::vector<std::pair<uint64_t, uint8_t>>& values,
                         const std::string& text, bool wide)
{
    Bytes out{0xB4};
    putU8(out, code);
    putWirePosition(out, pos);
    // No pair count is sent, so the number of values given must be the one that the code's layout
    // calls for.
    for (const auto& [value, colour] : values) {
        if (wide)
            putU64(out, value);
        else
            putU32(out, uint32_t(value));
        putU8(out, colour);
    }
    putString(out, text);
    return out;
}

Bytes channelList(const std::vector<std::pair<uint16_t, std::string>>& channels, std::optional<uint8_t> count)
{
    Bytes out{0xAB};
    putU8(out, count.value_or(uint8_t(channels.size())));
    for (const auto& [id, name] : channels) {
        putU16(out, id);
        putString(out, name);
    }
    return out;
}

Bytes openChannel(const Profile& profile, uint16_t id, const std::string& name)
{
    Bytes out{0xAC};
    putU16(out, id);
    putString(out, name);
    // With feature 11 the message goes on with a list of one name, "joined", and an empty second
    // list.
    if (profile.has(11)) {
        putU16(out, 1);
        putString(out, "joined");
        putU16(out, 0);
    }
    return out;
}

Bytes openPrivateChannel(const std::string& name)
{
    Bytes out{0xAD};
    putString(out, name);
    return out;
}

Bytes vipAdd(const Profile& profile, const VipRecord& vip)
{
    Bytes out{0xD2};
    putU32(out, vip.id);
    putString(out, vip.name);
    if (profile.has(52)) {
        putString(out, vip.description);
        putU32(out, vip.icon);
        putU8(out, vip.notify ? 1 : 0);
    }
    putU8(out, vip.status);
    if (profile.has(96)) {
        putU8(out, uint8_t(vip.groups.size()));
        for (const uint8_t g : vip.groups)
            putU8(out, g);
    }
    return out;
}

Bytes vipState(const Profile& profile, uint32_t id, uint8_t status)
{
    Bytes out{0xD3};
    putU32(out, id);
    // Without feature 35 the message ends after the id and the status argument is ignored.
    if (profile.has(35))
        putU8(out, status);
    return out;
}

Bytes vipLogout(uint32_t id)
{
    Bytes out{0xD4};
    putU32(out, id);
    return out;
}

Bytes modalDialog(const ModalDialogRecord& d)
{
    Bytes out{0xFA};
    putU32(out, d.id);
    putString(out, d.title);
    putString(out, d.message);
    // Both lists have the same element type, so one loop over their addresses writes them alike,
    // buttons first. Entries go as text and then id, the reverse of npcChatWindow.
    for (const auto* list : {&d.buttons, &d.choices}) {
        putU8(out, uint8_t(list->size()));
        for (const auto& [text, id] : *list) {
            putString(out, text);
            putU8(out, id);
        }
    }
    putU8(out, d.firstButton);
    putU8(out, d.secondButton);
    putU8(out, d.priority ? 1 : 0);
    return out;
}

Bytes blessDialog(const BlessDialogRecord& d)
{
    Bytes out{0x9B};
    putU8(out, d.total);
    for (const auto& [bit, held, store] : d.entries) {
        putU16(out, bit);
        putU8(out, held);
        putU8(out, store);
    }
    // Sent without a count, so the vector should keep its default nine values for the logs to
    // start where a reader looks for them.
    for (const uint8_t value : d.values)
        putU8(out, value);
    putU8(out, uint8_t(d.logs.size()));
    for (const auto& [timestamp, colour, text] : d.logs) {
        putU32(out, timestamp);
        putU8(out, colour);
        putString(out, text);
    }
    return out;
}

Bytes resourceBalance(uint8_t type, uint64_t value)
{
    Bytes out{0xEE};
    putU8(out, type);
    // Types listed here carry 32 bits and lose the upper half of a larger value; other types,
    // including unknown ones, take the 64-bit default.
    switch (type) {
        case 30:
        case 31:
        case 32:
        case 33:
        case 86:
        case 87: putU32(out, uint32_t(value)); break;
        default: putU64(out, value); break;
    }
    return out;
}

Bytes coinBalance(const std::vector<uint32_t>& values)
{
    Bytes out{0xDF};
    putU8(out, values.empty() ? 0 : 1);
    for (const uint32_t value : values)
        putU32(out, value);
    return out;
}

Bytes death(const Profile& profile, uint8_t type, uint8_t penalty)
{
    Bytes out{0x28};
    if (profile.has(70))
        putU8(out, type);
    // A penalty follows when no type was sent or when the type is 0. With features 4 and 70 and
    // type 1, the message is 0x28 0x01, plus the closing zero above client 1280.
    if (profile.has(4) && (!profile.has(70) || type == 0))
        putU8(out, penalty);
    if (profile.clientVersion > 1280)
        putU8(out, 0);
    return out;
}

Bytes cancelAttack(const Profile& profile, uint32_t sequence)
{
    Bytes out{0xA3};
    if (profile.has(32))
        putU32(out, sequence);
    return out;
}

Bytes spellCooldown(const Profile& profile, uint16_t spell, uint32_t duration)
{
    Bytes out{0xA4};
    if (profile.has(91))
        putU16(out, spell);
    else
        putU8(out, uint8_t(spell));
    putU32(out, duration);
    return out;
}

Bytes spellGroupCooldown(uint8_t group, uint32_t duration)
{
    Bytes out{0xA5};
    putU8(out, group);
    putU32(out, duration);
    return out;
}

Bytes multiUseCooldown(uint32_t duration)
{
    Bytes out{0xA6};
    putU32(out, duration);
    return out;
}

Bytes passiveData(uint32_t first, uint32_t second, bool third)
{
    Bytes out{0x5E, 0, 0};
    putU32(out, first);
    putU32(out, second);
    putU8(out, third ? 1 : 0);
    return out;
}

Bytes itemPrices(const Profile& profile, const std::vector<ItemPriceEntry>& entries)
{
    Bytes out{0xCD};
    putU16(out, uint16_t(entries.size()));
    for (const ItemPriceEntry& e : entries) {
        putU16(out, e.id);
        if (profile.clientVersion < 1281) {
            putU32(out, uint32_t(e.price));
            continue;
        }
        // No flag marks a missing tier, so the caller sets it for exactly those items whose tier
        // the client expects to read. Below client 1281 the loop has moved on already and a tier
        // is ignored.
        if (e.tier)
            putU8(out, *e.tier);
        putU64(out, e.price);
    }
    return out;
}

Bytes editText(const Profile& profile, const EditTextRecord& e)
{
    Bytes out{0x96};
    putU32(out, e.windowId);
    putU16(out, e.itemId);
    // Feature 101 makes the id an item, which then carries its (empty) shader name.
    if (profile.has(101))
        putString(out, "");
    putU16(out, e.maxLength);
    putString(out, e.text);
    putString(out, e.writer);
    if (profile.clientVersion > 1280)
        putU8(out, 0);
    if (profile.has(51))
        putString(out, e.date);
    return out;
}

Bytes editList(uint8_t doorId, uint32_t windowId, const std::string& text)
{
    Bytes out{0x97};
    putU8(out, doorId);
    putU32(out, windowId);
    putString(out, text);
    return out;
}

Bytes npcChatWindow(const std::vector<uint32_t>& npcIds, const std::vector<std::pair<uint8_t, std::string>>& buttons)
{
    Bytes out{0x1C, 0};
    putU8(out, uint8_t(npcIds.size()));
    for (const uint32_t id : npcIds)
        putU32(out, id);
    putU8(out, uint8_t(buttons.size()));
    for (const auto& [id, text] : buttons) {
        putU8(out, id);
        putString(out, text);
    }
    return out;
}

Bytes channelEvent(uint16_t id, const std::string& name, uint8_t type)
{
    Bytes out{0xF3};
    putU16(out, id);
    putString(out, name);
    putU8(out, type);
    return out;
}

} // namespace msg

} // namespace gametest
