/*
 * Turns plain records into the bytes of the server messages for containers, trades, the market and
 * the stash. Fields are appended to one buffer strictly in wire order, and items are handed to
 * rec::item, so an item looks the same in each of these messages. The wire has no field tags here,
 * so a version or feature test that disagrees with the client shifts the fields after it. Nothing
 * is kept between calls. For a market listing, marketBrowse works out one request code first, and
 * marketOffer then uses it to choose the fields of each offer.
 */
#include "support/game_trade_builders.h"

namespace gametest {

namespace {

void tradeAppend(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Both sides of a player trade share this layout and differ only in the opcode. The count is one
// byte, so a list must stay within 255 items for the count to match what follows.
Bytes tradeOffer(const Profile& profile, uint8_t opcode, const std::string& name, const std::vector<ItemRecord>& items)
{
    Bytes out{opcode};
    putString(out, name);
    putU8(out, uint8_t(items.size()));
    for (const ItemRecord& item : items)
        tradeAppend(out, rec::item(profile, item));
    return out;
}

// A row takes 4 + 3 * 4 = 16 bytes up to client 1280 and 4 + 3 * 8 = 28 bytes from 1281. The row
// count is a byte in both cases.
void tradeStatistics(Bytes& out, const Profile& profile, const std::vector<MarketStatisticsRow>& rows)
{
    putU8(out, uint8_t(rows.size()));
    for (const MarketStatisticsRow& row : rows) {
        putU32(out, row.transactions);
        for (const uint64_t v : {row.first, row.second, row.third}) {
            if (profile.clientVersion > 1280)
                putU64(out, v);
            else
                putU32(out, uint32_t(v));
        }
    }
}

} // namespace

uint16_t marketRequestCode(const Profile& profile, const MarketBrowseRecord& browse)
{
    // From client 1281 kind 3 browses one item, and the item id itself becomes the code: request 3
    // with item 3031 gives 3031. Client 1280 with the same record gives 3, since there the request
    // already is the code.
    if (profile.clientVersion >= 1281 && browse.request == 3)
        return browse.itemId;
    return browse.request;
}

namespace trade {

Bytes openContainer(const Profile& profile, const ContainerOpenRecord& c)
{
    Bytes out{0x6E, c.id};
    tradeAppend(out, rec::item(profile, c.item));
    putString(out, c.name);
    putU8(out, c.capacity);
    putU8(out, c.hasParent ? 1 : 0);
    if (profile.clientVersion > 1280)
        putU8(out, 0);
    // The size and first index come from the record and are not checked against the items. A
    // second page can thus be written as size 40, first index 20 and only the 20 items in view.
    if (profile.has(40)) {
        putU8(out, c.unlocked ? 1 : 0);
        putU8(out, c.hasPages ? 1 : 0);
        putU16(out, c.size);
        putU16(out, c.firstIndex);
    }
    putU8(out, uint8_t(c.items.size()));
    for (const ItemRecord& item : c.items)
        tradeAppend(out, rec::item(profile, item));
    // The leading byte is fixed at 1, and the pairs follow it even when there are none, as a zero
    // count.
    if (profile.has(113)) {
        putU8(out, 1);
        putU8(out, uint8_t(c.seekPairs.size()));
        for (const auto& [value, text] : c.seekPairs) {
            putU8(out, value);
            putString(out, text);
        }
    }
    if (profile.clientVersion >= 1340) {
        putU8(out, 0);
        putU8(out, 0);
    }
    return out;
}

Bytes closeContainer(uint8_t id) { return Bytes{0x6F, id}; }

Bytes containerAdd(const Profile& profile, uint8_t id, uint16_t slot, const ItemRecord& item)
{
    Bytes out{0x70, id};
    // Without feature 40 the slot is not sent at all, unlike in containerUpdate, where it shrinks
    // to a byte.
    if (profile.has(40))
        putU16(out, slot);
    tradeAppend(out, rec::item(profile, item));
    return out;
}

Bytes containerUpdate(const Profile& profile, uint8_t id, uint16_t slot, const ItemRecord& item)
{
    Bytes out{0x71, id};
    // The slot is a word with feature 40 and otherwise a byte, so it must be below 256 there: slot
    // 300 would go out as 44.
    if (profile.has(40))
        putU16(out, slot);
    else
        putU8(out, uint8_t(slot));
    tradeAppend(out, rec::item(profile, item));
    return out;
}

Bytes containerRemove(const Profile& profile, uint8_t id, uint16_t slot, const std::optional<ItemRecord>& moved)
{
    Bytes out{0x72, id};
    // The short form ends after three bytes: opcode, container id and slot. An item passed in
    // `moved` is ignored here.
    if (!profile.has(40)) {
        putU8(out, uint8_t(slot));
        return out;
    }
    putU16(out, slot);
    // An item record begins with its id word, so a lone zero word takes that place and no other
    // item field follows it. The whole message is then six bytes.
    if (moved)
        tradeAppend(out, rec::item(profile, *moved));
    else
        putU16(out, 0);
    return out;
}

Bytes npcTrade(const Profile& profile, const std::string& npcName, const std::vector<NpcTradeEntry>& entries,
               std::optional<uint16_t> count)
{
    Bytes out{0x7A};
    if (profile.has(5))
        putString(out, npcName);
    // These two fields are fixed, so a caller cannot choose them. They stand between the name and
    // the count, and older clients must not get them.
    if (profile.clientVersion > 1280) {
        putU16(out, 0);
        putString(out, "gold coin");
    }
    // A given count replaces only the number on the wire. Count 5 with two entries writes 5 and
    // then two entries, which makes a message that ends too early.
    const uint16_t n = count.value_or(uint16_t(entries.size()));
    if (profile.clientVersion < 900)
        putU8(out, uint8_t(n));
    else
        putU16(out, n);
    for (const NpcTradeEntry& e : entries) {
        putU16(out, e.itemId);
        putU8(out, e.countOrSubType);
        putString(out, e.name);
        putU32(out, e.weight);
        putU32(out, e.buyPrice);
        putU32(out, e.sellPrice);
    }
    return out;
}

Bytes playerGoods(const Profile& profile, uint64_t money, const std::vector<std::pair<uint16_t, uint16_t>>& entries,
                  std::optional<uint16_t> count)
{
    Bytes out{0x7B};
    // The width of the money depends on feature 98, not on the version. Without the feature only
    // the low 32 bits are sent.
    if (profile.clientVersion < 1281) {
        if (profile.has(98))
            putU64(out, money);
        else
            putU32(out, uint32_t(money));
    }
    const uint16_t n = count.value_or(uint16_t(entries.size()));
    if (profile.clientVersion < 1334)
        putU8(out, uint8_t(n));
    else
        putU16(out, n);
    for (const auto& [id, amount] : entries) {
        putU16(out, id);
        // Without feature 39 the amount is a byte, so amounts above 255 do not survive: 256 would
        // be written as 0.
        if (profile.has(39))
            putU16(out, amount);
        else
            putU8(out, uint8_t(amount));
    }
    return out;
}

Bytes closeNpcTrade() { return Bytes{0x7C}; }

Bytes ownTrade(const Profile& profile, const std::string& name, const std::vector<ItemRecord>& items)
{
    return tradeOffer(profile, 0x7D, name, items);
}

Bytes counterTrade(const Profile& profile, const std::string& name, const std::vector<ItemRecord>& items)
{
    return tradeOffer(profile, 0x7E, name, items);
}

Bytes closeTrade() { return Bytes{0x7F}; }

// With no profile to test, the caller must choose between this and marketEnterOld by client
// version. Both use opcode 0xF6 but lay out the fields after it differently.
Bytes marketEnter(uint8_t activeOffers, const std::vector<MarketDepotEntry>& entries)
{
    Bytes out{0xF6, activeOffers};
    putU16(out, uint16_t(entries.size()));
    for (const MarketDepotEntry& e : entries) {
        putU16(out, e.itemId);
        if (e.tier)
            putU8(out, *e.tier);
        putU16(out, e.amount);
    }
    return out;
}

Bytes marketEnterOld(const Profile& profile, uint64_t balance, uint8_t vocation, uint8_t activeOffers,
                     const std::vector<MarketDepotEntry>& entries)
{
    Bytes out{0xF6};
    // Two limits give three layouts: below 950 a 4-byte balance and the vocation, from 950 to 980
    // a 4-byte balance alone, from 981 an 8-byte balance alone.
    if (profile.clientVersion < 981)
        putU32(out, uint32_t(balance));
    else
        putU64(out, balance);
    if (profile.clientVersion < 950)
        putU8(out, vocation);
    putU8(out, activeOffers);
    putU16(out, uint16_t(entries.size()));
    for (const MarketDepotEntry& e : entries) {
        putU16(out, e.itemId);
        putU16(out, e.amount);
    }
    return out;
}

Bytes marketDetail(const Profile& profile, const MarketDetailRecord& detail)
{
    Bytes out{0xF8};
    putU16(out, detail.itemId);
    if (detail.tier)
        putU8(out, *detail.tier);
    // No count precedes the texts, so a slot is known only by its position. Leaving one out in the
    // middle moves the later texts, and then the statistics, out of place.
    for (const std::string& text : detail.descriptions)
        putString(out, text); // an empty text is the zero word
    tradeStatistics(out, profile, detail.purchases);
    tradeStatistics(out, profile, detail.sales);
    return out;
}

Bytes marketOffer(const Profile& profile, uint16_t requestCode, const MarketOfferRecord& offer)
{
    Bytes out;
    putU32(out, offer.timestamp);
    putU16(out, offer.counter);
    // The code sorts offers into three shapes. 0xFFFF and 1 carry the item and the state; 0xFFFE
    // and 2 carry the item but neither state nor name; other codes carry no item and end with the
    // player name.
    if (requestCode == 0xFFFE || requestCode == 0xFFFF || requestCode == 1 || requestCode == 2) {
        putU16(out, offer.itemId);
        if (offer.tier)
            putU8(out, *offer.tier);
    }
    putU16(out, offer.amount);
    if (profile.clientVersion < 1281)
        putU32(out, uint32_t(offer.price));
    else
        putU64(out, offer.price);
    if (requestCode == 0xFFFF || requestCode == 1)
        putU8(out, offer.state);
    else if (requestCode != 0xFFFE && requestCode != 2)
        putString(out, offer.playerName);
    return out;
}

Bytes marketBrowse(const Profile& profile, const MarketBrowseRecord& browse)
{
    Bytes out{0xF9};
    if (profile.clientVersion < 1281) {
        putU16(out, browse.request);
    } else {
        // The request must fit a byte from client 1281 on, while older clients get the full word,
        // which leaves room for codes such as 0xFFFE.
        putU8(out, uint8_t(browse.request));
        if (browse.request == 3) {
            putU16(out, browse.itemId);
            if (browse.tier)
                putU8(out, *browse.tier);
        }
    }
    // One code serves both lists, so buy and sell offers of a message have the same shape.
    const uint16_t code = marketRequestCode(profile, browse);
    putU32(out, browse.buyCount.value_or(uint32_t(browse.buyOffers.size())));
    for (const MarketOfferRecord& offer : browse.buyOffers)
        tradeAppend(out, marketOffer(profile, code, offer));
    putU32(out, browse.sellCount.value_or(uint32_t(browse.sellOffers.size())));
    for (const MarketOfferRecord& offer : browse.sellOffers)
        tradeAppend(out, marketOffer(profile, code, offer));
    return out;
}

Bytes lootContainers(const Profile& profile, bool fallback,
                     const std::vector<std::tuple<uint8_t, uint16_t, uint16_t>>& entries)
{
    Bytes out{0xC0, uint8_t(fallback ? 1 : 0), uint8_t(entries.size())};
    for (const auto& [category, id, second] : entries) {
        putU8(out, category);
        putU16(out, id);
        // An entry is three bytes before client 1332 and five from then on; the third tuple value
        // is dropped for older clients.
        if (profile.clientVersion >= 1332)
            putU16(out, second);
    }
    return out;
}

Bytes supplyStash(const Profile& profile, const std::vector<std::pair<uint16_t, uint32_t>>& entries,
                  std::optional<uint16_t> count)
{
    Bytes out{0x29};
    putU16(out, count.value_or(uint16_t(entries.size())));
    for (const auto& [id, amount] : entries) {
        putU16(out, id);
        putU32(out, amount);
    }
    // This tail and the one in supplyStashAvailable depend on the protocol version, not on the
    // client version tested elsewhere here. A profile with differing versions must set both.
    if (profile.protocolVersion < 1410)
        putU16(out, 0);
    return out;
}

Bytes supplyStashAvailable(const Profile& profile, bool available)
{
    Bytes out{0x2A, uint8_t(available ? 1 : 0)};
    if (profile.protocolVersion >= 1220)
        putU8(out, 0);
    return out;
}

Bytes itemInfo(const Profile& profile, const std::vector<ItemInfoEntry>& entries)
{
    Bytes out{0xF4, uint8_t(entries.size())};
    for (const ItemInfoEntry& e : entries) {
        putU16(out, e.itemId);
        // The count byte grows to a word with feature 104, the same feature that widens an item's
        // count in rec::item.
        if (profile.has(104))
            putU16(out, e.countOrSubType);
        else
            putU8(out, uint8_t(e.countOrSubType));
        putString(out, e.description);
    }
    return out;
}

} // namespace trade

} // namespace gametest
