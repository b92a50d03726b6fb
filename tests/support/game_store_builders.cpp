// The store, reward, task-board and feature-window messages of the scripted game server.

#include "support/game_store_builders.h"

#include <fmt/format.h>

namespace gametest {

namespace {

// The count is one byte, so lists must stay within 255 strings; putStrings16 is the form for
// fields with a 16-bit count. An empty list is just the zero count.
void putStrings8(Bytes& out, const std::vector<std::string>& list)
{
    putU8(out, uint8_t(list.size()));
    for (const std::string& s : list)
        putString(out, s);
}

void putStrings16(Bytes& out, const std::vector<std::string>& list)
{
    putU16(out, uint16_t(list.size()));
    for (const std::string& s : list)
        putString(out, s);
}

// Writes exactly four bytes whatever the size of the vector: missing colours become 0 and extra
// ones are ignored, so {10, 20} gives 10 20 0 0. The fixed size keeps the fields after it in
// place.
void putColours(Bytes& out, const std::vector<uint8_t>& colours)
{
    for (size_t i = 0; i < 4; ++i)
        putU8(out, i < colours.size() ? colours[i] : 0);
}

// Common start of the two newer 0xFC pages, called by storeProductPage and storeHomePage right
// after the opcode; storeOldPage has a simpler layout and does not use it.
void putPageHeader(Bytes& out, const Profile& profile, const StorePageHeader& header)
{
    putString(out, header.category);
    putU32(out, header.redirectId);
    putU8(out, 0);
    putStrings8(out, header.menuFilter);
    // The length can be set apart from the bytes that follow it, so a test can announce more or
    // fewer than are present. Left unset, it is the real size.
    putU16(out, header.skippedLength.value_or(uint16_t(header.skipped.size())));
    out.insert(out.end(), header.skipped.begin(), header.skipped.end());
    // The list of reasons exists from client 1310 on; for older clients header.disableReasons is
    // ignored.
    if (profile.clientVersion >= 1310)
        putStrings16(out, header.disableReasons);
}

// The mode byte selects the layout: 1 is a choice among weighted items, 2 a bundle of typed
// entries. For another mode the byte stands alone and the vectors are ignored.
void putCollection(Bytes& out, const RewardCollectionRecord& c)
{
    putU8(out, c.mode);
    if (c.mode == 1) {
        putU8(out, c.itemsToSelect);
        putU8(out, uint8_t(c.selectable.size()));
        for (const auto& [id, name, weight] : c.selectable) {
            putU16(out, id);
            putString(out, name);
            putU32(out, weight);
        }
    } else if (c.mode == 2) {
        putU8(out, uint8_t(c.bundle.size()));
        // The type decides which tuple members are sent: 1 takes id, name and count, 2 only the
        // count, 3 only the id. Members that a type does not use can hold anything, and an unknown
        // type writes its byte alone.
        for (const auto& [type, id, name, count] : c.bundle) {
            putU8(out, type);
            if (type == 1) {
                putU16(out, id);
                putString(out, name);
                putU8(out, count);
            } else if (type == 2) {
                putU8(out, count);
            } else if (type == 3) {
                putU16(out, id);
            }
        }
    }
}

} // namespace

namespace msg {

Bytes storeCategories(const Profile& profile, const std::vector<StoreCategoryRecord>& categories,
                      std::optional<uint16_t> count)
{
    Bytes out{0xFB};
    if (profile.clientVersion <= 1100) {
        // The coin block: flag 1, coins 100, transferable 40.
        putU8(out, 1);
        putU32(out, 100);
        putU32(out, 40);
    }
    // An explicit count replaces only this number; the loop still writes the categories given. A
    // count of 3 with one category thus makes a message that ends early.
    putU16(out, count.value_or(uint16_t(categories.size())));
    for (const StoreCategoryRecord& c : categories) {
        putString(out, c.name);
        // The fixed text fills a field that clients up to 1290 read between the name and the
        // state.
        if (profile.clientVersion <= 1290)
            putString(out, "description");
        if (profile.has(74))
            putU8(out, c.state);
        putStrings8(out, c.icons);
        putString(out, c.parent);
    }
    if (profile.clientVersion > 1331) {
        putU8(out, 0);
        putU8(out, 0);
    }
    return out;
}

Bytes storeOldPage(const Profile& profile, const std::string& category, const std::vector<OldStoreOfferRecord>& offers)
{
    Bytes out{0xFC};
    putString(out, category);
    putU16(out, uint16_t(offers.size()));
    for (const OldStoreOfferRecord& o : offers) {
        putU32(out, o.id);
        putString(out, o.name);
        putString(out, o.description);
        putU32(out, o.price);
        putU8(out, o.state);
        // The two sale fields need state 2, feature 74 and client 1097 or later all at once.
        // Writing them in another case would push the disabled flag and the rest of the offer out
        // of place.
        if (o.state == 2 && profile.has(74) && profile.clientVersion >= 1097) {
            putU32(out, o.newUntil);
            putU32(out, o.basePrice);
        }
        putU8(out, o.disabled ? 1 : 0);
        // The disabled flag is sent in any case, but the reason needs feature 74 as well.
        if (profile.has(74) && o.disabled)
            putString(out, o.reason);
        putStrings8(out, o.icons);
        putU16(out, uint16_t(o.subOffers.size()));
        for (const auto& [name, description, icons, parent] : o.subOffers) {
            putString(out, name);
            putString(out, description);
            putStrings8(out, icons);
            putString(out, parent);
        }
    }
    return out;
}

// Builds the page where an offer holds its own list of sub-offers, each with its id, price and
// state, followed by how the offer is shown and its products. Many fields depend on a byte written
// just before them, so that byte and its branch must change together.
Bytes storeProductPage(const Profile& profile, const StorePageHeader& header,
                       const std::vector<StoreProductOfferRecord>& offers, std::optional<bool> tooManyResults)
{
    Bytes out{0xFC};
    putPageHeader(out, profile, header);
    putU16(out, uint16_t(offers.size()));
    for (const StoreProductOfferRecord& o : offers) {
        putString(out, o.name);
        putU8(out, uint8_t(o.subOffers.size()));
        for (const StoreSubOfferRecord& s : o.subOffers) {
            putU32(out, s.id);
            putU16(out, s.count);
            putU32(out, s.price);
            putU8(out, s.coinType);
            putU8(out, s.disabled ? 1 : 0);
            // The reasons and their count exist only for a disabled sub-offer; an enabled one goes
            // straight from the flag to the state.
            if (s.disabled) {
                putU8(out, uint8_t(s.reasons.size()));
                for (const uint16_t r : s.reasons) {
                    // From client 1300 a reason is a 16-bit number. Older clients get text made
                    // from the same number, so reason 7 arrives as "r7" and a test can use one
                    // record for both.
                    if (profile.clientVersion >= 1300)
                        putU16(out, r);
                    else
                        putString(out, fmt::format("r{}", r));
                }
            }
            putU8(out, s.state);
            // State 2 brings the end time and base price with no client or feature test, unlike in
            // storeOldPage.
            if (s.state == 2) {
                putU32(out, s.validUntil);
                putU32(out, s.basePrice);
            }
        }
        putU8(out, o.type);
        // The display type determines the fields after it: an icon name, an id, an id with
        // colours, or a sex with two outfits and colours. For an unknown type nothing follows, and
        // the try-on type comes next.
        switch (o.type) {
            case 0: putString(out, o.icon); break;
            case 1:
            case 3: putU16(out, o.id); break;
            case 2:
                putU16(out, o.id);
                putColours(out, o.colours);
                break;
            case 4:
                putU8(out, o.sex);
                putU16(out, o.maleOutfit);
                putU16(out, o.femaleOutfit);
                putColours(out, o.colours);
                break;
            default: break;
        }
        putU8(out, o.tryOnType);
        // The limit is above 1310, so client 1310 itself still gets the text form although it
        // already has the header's disable reasons.
        if (profile.clientVersion > 1310)
            putU16(out, o.collection);
        else
            putString(out, "c");
        putU16(out, o.popularity);
        putU32(out, o.newUntil);
        putU8(out, o.configurable ? 1 : 0);
        putU16(out, o.productsCapacity);
        // The announced capacity and the number of products written can differ: capacity 3 with
        // productsWritten 1 sends one product and leaves the reader two short. By default they
        // agree.
        for (uint16_t i = 0; i < o.productsWritten.value_or(o.productsCapacity); ++i) {
            putString(out, "p");
            putU8(out, 1);
            putU16(out, 2);
        }
    }
    // An unset value leaves the byte out altogether, which is not the same as false, which writes
    // a 0.
    if (tooManyResults)
        putU8(out, *tooManyResults ? 1 : 0);
    return out;
}

// Offers here are flat, with a single id and price and no sub-offers. Fields that the record does
// not cover get small fixed numbers, mostly different from each other, so a read that is one field
// off tends to show a wrong value.
Bytes storeHomePage(const Profile& profile, const StorePageHeader& header,
                    const std::vector<StoreHomeOfferRecord>& offers, const std::vector<StoreBannerRecord>& banners,
                    uint8_t bannerDelay)
{
    Bytes out{0xFC};
    putPageHeader(out, profile, header);
    putU16(out, uint16_t(offers.size()));
    for (const StoreHomeOfferRecord& o : offers) {
        putString(out, o.name);
        putU8(out, 7);
        putU32(out, o.id);
        putU16(out, 8);
        putU32(out, o.price);
        putU8(out, o.coinType);
        putU8(out, o.disabled ? 1 : 0);
        if (o.disabled) {
            putU8(out, 0);
            // The same change at client 1300 as in storeProductPage: text before it, a 16-bit
            // index from it on. The zero byte above comes first in both forms.
            if (profile.clientVersion < 1300)
                putString(out, "why");
            else
                putU16(out, o.reasonIndex);
        }
        putU8(out, 9);
        putU8(out, o.type);
        // Types 0 to 3 match the product page, but the outfit pair of type 4 has no case here and
        // would add no fields.
        switch (o.type) {
            case 0: putString(out, o.icon); break;
            case 1:
            case 3: putU16(out, o.id16); break;
            case 2:
                putU16(out, o.id16);
                putColours(out, o.colours);
                break;
            default: break;
        }
        putU8(out, 1);  // try-on type
        putU16(out, 2); // collection
        putU16(out, 3); // popularity
        putU32(out, 4); // new until
        putU8(out, 5);  // user configuration
        // Only the capacity is sent; no product records follow it as they do in storeProductPage,
        // and the next offer or the banner count comes directly after.
        putU16(out, o.productsCapacity);
    }
    putU8(out, uint8_t(banners.size()));
    for (const StoreBannerRecord& b : banners) {
        putString(out, b.image);
        putU8(out, b.type);
        putU32(out, b.offerId);
        putU8(out, 0);
        putU8(out, 0);
    }
    putU8(out, bannerDelay);
    return out;
}

Bytes storeOfferDescription(uint32_t offerId, const std::string& text)
{
    Bytes out{0xEA};
    putU32(out, offerId);
    putString(out, text);
    return out;
}

Bytes storeError(uint8_t type, const std::string& text)
{
    Bytes out{0xE0, type};
    putString(out, text);
    return out;
}

Bytes storeCoinBalance(const Profile& profile, bool flag, uint32_t coins, uint32_t transferable)
{
    Bytes out{0xF2};
    // Clients up to 1290 get the single byte 1, whatever the arguments are. storePurchaseStatus
    // carries the two coin amounts for these versions.
    if (profile.clientVersion <= 1290) {
        putU8(out, 1);
        return out;
    }
    putU8(out, flag ? 1 : 0);
    // With the flag off the message ends here, two bytes long, and both amounts are ignored.
    if (!flag)
        return out;
    putU8(out, 0);
    putU8(out, 0);
    putU32(out, coins);
    putU32(out, transferable);
    putU32(out, 0);
    if (profile.has(92))
        putU32(out, 0);
    return out;
}

Bytes storePurchaseStatus(const Profile& profile, const std::string& text, uint32_t coins, uint32_t transferable)
{
    Bytes out{0xFE, 0};
    putString(out, text);
    // Balances travel with the purchase result only up to client 1290; for later clients
    // storeCoinBalance is the builder that sends them.
    if (profile.clientVersion <= 1290) {
        putU32(out, coins);
        putU32(out, transferable);
    }
    return out;
}

Bytes storeHistory(const Profile& profile, uint32_t page, uint32_t pages, const std::vector<StoreHistoryEntry>& entries)
{
    Bytes out{0xFD};
    // Above client 1096 both numbers take 32 bits. Older clients read a 16-bit page and an 8-bit
    // page count, so 300 pages would be sent as 44.
    if (profile.clientVersion > 1096) {
        putU32(out, page);
        putU32(out, pages);
    } else {
        putU16(out, uint16_t(page));
        putU8(out, uint8_t(pages));
    }
    putU8(out, uint8_t(entries.size()));
    for (const auto& [time, kind, amount, coinType, description] : entries) {
        // The old entry has no coin type, so that member is ignored. The newer one also gains a
        // leading 32-bit zero and a closing zero byte, which keeps the shared fields in the same
        // order.
        if (profile.clientVersion <= 1290) {
            putU32(out, time);
            putU8(out, kind);
            putU32(out, amount);
            putString(out, description);
        } else {
            putU32(out, 0);
            putU32(out, time);
            putU8(out, kind);
            putU32(out, amount);
            putU8(out, coinType);
            putString(out, description);
            putU8(out, 0);
        }
    }
    return out;
}

// The value of d picks one of two middle parts, and h closes the message in both. With d at 0,
// message and showE are ignored; otherwise g and f are.
Bytes rewardWall(uint8_t a, uint32_t b, uint8_t c, uint8_t d, const std::string& message, bool showE, uint16_t e,
                 uint8_t g, uint32_t f, uint16_t h)
{
    Bytes out{0xE2, a};
    putU32(out, b);
    putU8(out, c);
    putU8(out, d);
    if (d != 0) {
        putString(out, message);
        putU8(out, showE ? 1 : 0);
        // In this branch e is sent only behind a set flag, while the other branch sends it
        // unconditionally.
        if (showE)
            putU16(out, e);
    } else {
        putU8(out, g);
        putU32(out, f);
        putU16(out, e);
    }
    putU16(out, h);
    return out;
}

Bytes dailyReward(const std::vector<std::pair<RewardCollectionRecord, RewardCollectionRecord>>& days,
                  const std::vector<std::pair<std::string, uint8_t>>& bonuses, uint8_t maxDragons)
{
    Bytes out{0xE4};
    putU8(out, uint8_t(days.size()));
    // A day is two complete collections, free first, and each carries its own mode, so the two may
    // differ in layout and length.
    for (const auto& [free, premium] : days) {
        putCollection(out, free);
        putCollection(out, premium);
    }
    putU8(out, uint8_t(bonuses.size()));
    for (const auto& [name, id] : bonuses) {
        putString(out, name);
        putU8(out, id);
    }
    putU8(out, maxDragons);
    return out;
}

Bytes dailyRewardState(uint8_t state) { return Bytes{0xDE, state}; }

Bytes rewardHistory(const std::vector<std::tuple<uint32_t, uint8_t, std::string, uint16_t>>& entries)
{
    Bytes out{0xE5};
    putU8(out, uint8_t(entries.size()));
    for (const auto& [time, flag, description, value] : entries) {
        putU32(out, time);
        putU8(out, flag);
        putString(out, description);
        putU16(out, value);
    }
    return out;
}

// Puts the opcode and subtype in front of fields built elsewhere. bountyTasks passes subtype 0,
// weeklyTasks 1 and huntingShop 2; a test can also pass raw bytes to make a body that those
// builders would not produce.
Bytes taskBoard(uint8_t subtype, const Bytes& fields) { return cat({Bytes{0x5B, subtype}, fields}); }

// The buffer starts empty, without an opcode, because taskBoard adds the two leading bytes at the
// end.
Bytes bountyTasks(const BountyPageRecord& page)
{
    Bytes out;
    putU8(out, uint8_t(page.tasks.size()));
    for (const BountyTaskRecord& t : page.tasks) {
        putU8(out, t.index);
        putU16(out, t.raceId);
        putU16(out, t.totalKills);
        putU32(out, t.rewardXp);
        putU8(out, t.rewardPoints);
        putU16(out, t.currentKills);
        putU8(out, t.state);
        putU8(out, t.rarity);
    }
    putU8(out, page.rerollPoints);
    putU8(out, page.claimDaily);
    putU8(out, page.difficulty);
    // Four talismans are written with no count: missing ones are sent as default records and those
    // past the fourth are ignored. The constant 0xEE takes up a byte that the record has no member
    // for.
    for (size_t i = 0; i < 4; ++i) {
        const TalismanRecord t = i < page.talismans.size() ? page.talismans[i] : TalismanRecord{};
        putU8(out, t.level);
        putU8(out, 0xEE);
        putU8(out, t.active);
        putU16(out, t.cost);
    }
    putU8(out, uint8_t(page.slots.size()));
    for (const auto& [locked, preferred, unwanted] : page.slots) {
        putU8(out, locked);
        putU16(out, preferred);
        putU16(out, unwanted);
    }
    return taskBoard(0, out);
}

Bytes weeklyTasks(const WeeklyPageRecord& page)
{
    Bytes out;
    putU16(out, page.a);
    putU16(out, page.b);
    putU8(out, uint8_t(page.kills.size()));
    for (const auto& [race, total, current] : page.kills) {
        putU16(out, race);
        putU16(out, total);
        putU16(out, current);
    }
    putU8(out, uint8_t(page.deliveries.size()));
    for (const auto& [slot, item, total, current, claimed] : page.deliveries) {
        putU8(out, slot);
        putU16(out, item);
        // Fills a field between the item and the totals that the record does not provide. The
        // totals after it are 32 bits wide, while those of the kill tasks above are 16.
        putU16(out, 0xEEEE);
        putU32(out, total);
        putU32(out, current);
        putU8(out, claimed);
    }
    putU8(out, page.difficulty);
    putU32(out, page.maxExperience);
    putU32(out, page.maxDeliveryExperience);
    putU8(out, page.completedKills);
    putU8(out, page.completedDeliveries);
    putU8(out, page.progressFinished);
    putU8(out, page.unlocked);
    putU32(out, page.expiry);
    putU8(out, page.extraSlot);
    putU32(out, page.points);
    putU32(out, page.soulseals);
    return taskBoard(1, out);
}

Bytes huntingShop(const std::vector<HuntingShopOfferRecord>& offers)
{
    Bytes out;
    putU8(out, uint8_t(offers.size()));
    for (const HuntingShopOfferRecord& o : offers) {
        putU8(out, o.type);
        // Type 4 has a short form: no title or description, and the value cut to 16 bits. The
        // continue skips the longer layout below.
        if (o.type == 4) {
            putU16(out, uint16_t(o.value));
            putU32(out, o.price);
            putU8(out, o.status);
            continue;
        }
        putString(out, o.title);
        putString(out, o.description);
        putU32(out, o.value);
        // Type 2 adds one byte here and type 3 four fixed bytes, while other types go straight on
        // to the price. The branch must stay between value and price, since the reader knows from
        // the type what to expect.
        if (o.type == 2)
            putU8(out, o.addons);
        else if (o.type == 3)
            putU32(out, 0xDDDDDDDD);
        putU32(out, o.price);
        putU8(out, o.status);
    }
    return taskBoard(2, out);
}

Bytes soulseals(const std::vector<uint16_t>& raceIds)
{
    Bytes out{0xBA};
    putU16(out, uint16_t(raceIds.size()));
    for (const uint16_t id : raceIds)
        putU16(out, id);
    return out;
}

// Shares opcode 0xBA with soulseals but has another layout, in which only the counts matter and
// the contents are filler. With 2 pairs and 1 record the size is 1 + 2 + 6 + 1 + 10 = 20 bytes.
Bytes soulsealsOld(uint16_t pairs, uint8_t records)
{
    Bytes out{0xBA};
    putU16(out, pairs);
    out.insert(out.end(), size_t(pairs) * 3, 0x11);
    putU8(out, records);
    out.insert(out.end(), size_t(records) * 10, 0x22);
    return out;
}

Bytes outfitWindow(const Profile& profile, const OutfitWindowRecord& w)
{
    // Marks the layout used from client 1281 on: 16-bit list counts, a mode for each outfit and
    // mount, and several extra fields.
    const bool wide = profile.clientVersion >= 1281;
    Bytes out{0xC8};
    if (profile.has(42))
        putU16(out, w.lookType);
    else
        putU8(out, uint8_t(w.lookType));
    // A look type is followed by four colour bytes and, with feature 44, an addon byte. Look type
    // 0 has a 16-bit field in their place, so the two cases differ in length.
    if (w.lookType != 0) {
        out.insert(out.end(), {1, 2, 3, 4});
        if (profile.has(44))
            putU8(out, 0);
    } else {
        putU16(out, 0);
    }
    if (profile.has(12)) {
        putU16(out, w.mount);
        if (wide && w.mount != 0)
            out.insert(out.end(), {5, 6, 7, 8});
    }
    if (profile.has(118)) {
        putU16(out, 0);
        putU16(out, 0);
        putU16(out, 0);
        putString(out, "");
    }
    if (wide) {
        // With feature 12 the four bytes tied to the mount are sent once in the wide layout: right
        // after the mount id when it is not 0, or here when it is.
        if (w.mount == 0)
            putU32(out, 0xCCCCCCCC);
        putU16(out, 0xCCCC);
    }
    // Feature 49 sends a list of named outfits. Without it the message gives only the first and
    // last look type, in the same width as the current look type at the start.
    if (profile.has(49)) {
        if (wide)
            putU16(out, uint16_t(w.outfits.size()));
        else
            putU8(out, uint8_t(w.outfits.size()));
        for (const auto& [look, name, addons, mode] : w.outfits) {
            putU16(out, look);
            putString(out, name);
            putU8(out, addons);
            if (wide) {
                putU8(out, mode);
                // Mode 1 brings four more bytes, in mounts and familiars as well. Leaving them out
                // would make a reader take the next entry's id for part of this one.
                if (mode == 1)
                    putU32(out, 0xABABABAB);
            }
        }
    } else if (profile.has(42)) {
        putU16(out, w.range.first);
        putU16(out, w.range.second);
    } else {
        putU8(out, uint8_t(w.range.first));
        putU8(out, uint8_t(w.range.second));
    }
    if (profile.has(12)) {
        if (wide)
            putU16(out, uint16_t(w.mounts.size()));
        else
            putU8(out, uint8_t(w.mounts.size()));
        for (const auto& [id, name, mode] : w.mounts) {
            putU16(out, id);
            putString(out, name);
            if (wide) {
                putU8(out, mode);
                if (mode == 1)
                    putU32(out, 0xABABABAB);
            }
        }
    }
    // Familiars have a 16-bit count and a mode whatever the client version; the wide flag is not
    // consulted here.
    if (profile.has(123)) {
        putU16(out, uint16_t(w.familiars.size()));
        for (const auto& [id, name, mode] : w.familiars) {
            putU16(out, id);
            putString(out, name);
            putU8(out, mode);
            if (mode == 1)
                putU32(out, 0xABABABAB);
        }
    }
    if (wide)
        out.insert(out.end(), {0xCD, 0xCD, 0xCD});
    // Feature 118 has a second part at the very end, after the three filler bytes. The number of
    // lists is not sent, but an empty list still writes its zero count.
    if (profile.has(118)) {
        for (const auto& list : w.extras) {
            putU8(out, uint8_t(list.size()));
            for (const auto& [id, name] : list) {
                putU16(out, id);
                putString(out, name);
            }
        }
    }
    return out;
}

// Six flags and four lists are written whatever the caller gives: gaps are filled with 0 and empty
// lists, and extras are dropped. Two empty arguments therefore give 1 + 6 + 4 * 2 = 15 bytes.
Bytes exivaOptions(const std::vector<uint8_t>& flags, const std::vector<std::vector<std::string>>& lists)
{
    Bytes out{0xCA};
    for (size_t i = 0; i < 6; ++i)
        putU8(out, i < flags.size() ? flags[i] : 0);
    for (size_t i = 0; i < 4; ++i)
        putStrings16(out, i < lists.size() ? lists[i] : std::vector<std::string>{});
    return out;
}

// Works like taskBoard: the caller supplies the fields that belong to the kind, and they are
// appended unchecked.
Bytes harmony(uint8_t kind, const Bytes& fields) { return cat({Bytes{0xC1, kind}, fields}); }

Bytes proficiencyExperience(uint16_t itemId, uint32_t experience, uint8_t flag)
{
    Bytes out{0x5C};
    putU16(out, itemId);
    putU32(out, experience);
    putU8(out, flag);
    return out;
}

Bytes proficiencyInfo(uint16_t itemId, uint32_t experience, const std::vector<std::pair<uint8_t, uint8_t>>& perks)
{
    Bytes out{0xC4};
    putU16(out, itemId);
    putU32(out, experience);
    // Perks are counted in one byte; with none, the message ends at this zero after eight bytes.
    putU8(out, uint8_t(perks.size()));
    for (const auto& [a, b] : perks) {
        putU8(out, a);
        putU8(out, b);
    }
    return out;
}

} // namespace msg

} // namespace gametest
