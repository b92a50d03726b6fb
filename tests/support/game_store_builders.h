#pragma once

// Builders of the scripted game server for the store and reward messages, the task board, the
// soulseal list, the outfit window and the other feature messages (exiva options, harmony,
// weapon proficiency). Which optional fields go on the wire follows the profile's client
// version and features; counts are written as given, so a test can send a count the entries
// do not fill.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/game_testserver.h"

namespace gametest {

// ---- store ----

struct StoreCategoryRecord
{
    std::string name;
    uint8_t state = 0; // feature 74
    std::vector<std::string> icons;
    std::string parent;
};

// An offer of a page before client 1291.
struct OldStoreOfferRecord
{
    uint32_t id = 0;
    std::string name, description;
    uint32_t price = 0;
    uint8_t state = 0;
    uint32_t newUntil = 0, basePrice = 0; // state 2, feature 74, client >= 1097
    bool disabled = false;
    std::string reason; // feature 74, while disabled
    std::vector<std::string> icons;
    // Sub-offers: name, description, icons, parent.
    std::vector<std::tuple<std::string, std::string, std::vector<std::string>, std::string>> subOffers;
};

struct StoreSubOfferRecord
{
    uint32_t id = 0;
    uint16_t count = 0;
    uint32_t price = 0;
    uint8_t coinType = 0;
    bool disabled = false;
    std::vector<uint16_t> reasons; // while disabled: ids from client 1300, else strings "r<id>"
    uint8_t state = 0;
    uint32_t validUntil = 0, basePrice = 0; // state 2
};

struct StoreProductOfferRecord
{
    std::string name;
    std::vector<StoreSubOfferRecord> subOffers;
    uint8_t type = 0;
    std::string icon; // type 0
    uint16_t id = 0;  // mount (1), outfit (2) or item (3) id
    uint8_t sex = 0;  // type 4
    uint16_t maleOutfit = 0, femaleOutfit = 0;
    std::vector<uint8_t> colours{0, 0, 0, 0}; // types 2 and 4
    uint8_t tryOnType = 0;
    uint16_t collection = 0; // client > 1310, else the string "c"
    uint16_t popularity = 0;
    uint32_t newUntil = 0;
    bool configurable = false;
    uint16_t productsCapacity = 0;           // that many entries {"p", 1, 2} follow
    std::optional<uint16_t> productsWritten; // fewer entries than the capacity says
};

struct StoreHomeOfferRecord
{
    std::string name;
    uint32_t id = 0;
    uint32_t price = 0;
    uint8_t coinType = 0;
    bool disabled = false;
    uint16_t reasonIndex = 0; // client 1300 on; before it the string "why"
    uint8_t type = 0;
    std::string icon;                         // type 0
    uint16_t id16 = 0;                        // mount (1), sex (2) or item (3)
    std::vector<uint8_t> colours{0, 0, 0, 0}; // type 2
    uint16_t productsCapacity = 0;
};

struct StoreBannerRecord
{
    std::string image;
    uint8_t type = 0;
    uint32_t offerId = 0;
};

// The page header from client 1291: category, redirect id, menu filter, the skipped block,
// disable reasons (client 1310 on).
struct StorePageHeader
{
    std::string category;
    uint32_t redirectId = 0;
    std::vector<std::string> menuFilter;
    Bytes skipped;
    std::optional<uint16_t> skippedLength; // another length than the block's
    std::vector<std::string> disableReasons;
};

// Time, kind, amount, coin type, description.
using StoreHistoryEntry = std::tuple<uint32_t, uint8_t, uint32_t, uint8_t, std::string>;

// A daily-reward collection: mode 1 selectable items (id, name, weight), mode 2 bundle entries
// (type, id, name, count) written as their type says.
struct RewardCollectionRecord
{
    uint8_t mode = 0;
    uint8_t itemsToSelect = 0;
    std::vector<std::tuple<uint16_t, std::string, uint32_t>> selectable;
    std::vector<std::tuple<uint8_t, uint16_t, std::string, uint8_t>> bundle;
};

// ---- task board ----

struct BountyTaskRecord
{
    uint8_t index = 0;
    uint16_t raceId = 0, totalKills = 0;
    uint32_t rewardXp = 0;
    uint8_t rewardPoints = 0;
    uint16_t currentKills = 0;
    uint8_t state = 0, rarity = 0;
};

struct TalismanRecord
{
    uint8_t level = 0;
    uint8_t active = 0;
    uint16_t cost = 0;
};

struct BountyPageRecord
{
    std::vector<BountyTaskRecord> tasks;
    uint8_t rerollPoints = 0, claimDaily = 0, difficulty = 0;
    std::vector<TalismanRecord> talismans = std::vector<TalismanRecord>(4);
    // Locked byte, preferred, unwanted.
    std::vector<std::tuple<uint8_t, uint16_t, uint16_t>> slots;
};

struct WeeklyPageRecord
{
    uint16_t a = 0, b = 0;
    // Race id, total, current.
    std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> kills;
    // Slot index, item id, total, current, claimed.
    std::vector<std::tuple<uint8_t, uint16_t, uint32_t, uint32_t, uint8_t>> deliveries;
    uint8_t difficulty = 0;
    uint32_t maxExperience = 0, maxDeliveryExperience = 0;
    uint8_t completedKills = 0, completedDeliveries = 0, progressFinished = 0, unlocked = 0;
    uint32_t expiry = 0;
    uint8_t extraSlot = 0;
    uint32_t points = 0, soulseals = 0;
};

// A hunting-shop offer: type 4 writes c (as value), cost and status; the others title,
// description, value, (type 2: addons; type 3: an ignored word), price and status.
struct HuntingShopOfferRecord
{
    uint8_t type = 0;
    std::string title, description;
    uint32_t value = 0;
    uint8_t addons = 0;
    uint32_t price = 0;
    uint8_t status = 0;
};

// ---- outfit window ----

struct OutfitWindowRecord
{
    uint16_t lookType = 0; // the current outfit, colours 1 2 3 4, addons (feature 44) 0
    uint16_t mount = 0;    // feature 12
    // Look type, name, addons, mode (client 1281 on; mode 1 adds a word).
    std::vector<std::tuple<uint16_t, std::string, uint8_t, uint8_t>> outfits;
    std::pair<uint16_t, uint16_t> range{0, 0}; // without feature 49
    // Id, name, mode.
    std::vector<std::tuple<uint16_t, std::string, uint8_t>> mounts;
    std::vector<std::tuple<uint16_t, std::string, uint8_t>> familiars; // feature 123
    // Wings, auras, effects, shaders (feature 118): id, name.
    std::vector<std::pair<uint16_t, std::string>> extras[4];
};

namespace msg {
Bytes storeCategories(const Profile& profile, const std::vector<StoreCategoryRecord>& categories,
                      std::optional<uint16_t> count = std::nullopt);
Bytes storeOldPage(const Profile& profile, const std::string& category, const std::vector<OldStoreOfferRecord>& offers);
Bytes storeProductPage(const Profile& profile, const StorePageHeader& header,
                       const std::vector<StoreProductOfferRecord>& offers, std::optional<bool> tooManyResults = {});
Bytes storeHomePage(const Profile& profile, const StorePageHeader& header,
                    const std::vector<StoreHomeOfferRecord>& offers, const std::vector<StoreBannerRecord>& banners,
                    uint8_t bannerDelay);
Bytes storeOfferDescription(uint32_t offerId, const std::string& text);
Bytes storeError(uint8_t type, const std::string& text);
// Before 1291 the one discarded byte; flag 0 writes nothing more.
Bytes storeCoinBalance(const Profile& profile, bool flag, uint32_t coins, uint32_t transferable);
Bytes storePurchaseStatus(const Profile& profile, const std::string& text, uint32_t coins, uint32_t transferable);
Bytes storeHistory(const Profile& profile, uint32_t page, uint32_t pages,
                   const std::vector<StoreHistoryEntry>& entries);
// d non-zero: the message and, when showE, e; d zero: g, f, e. Then h.
Bytes rewardWall(uint8_t a, uint32_t b, uint8_t c, uint8_t d, const std::string& message, bool showE, uint16_t e,
                 uint8_t g, uint32_t f, uint16_t h);
// Days: free then premium collection.
Bytes dailyReward(const std::vector<std::pair<RewardCollectionRecord, RewardCollectionRecord>>& days,
                  const std::vector<std::pair<std::string, uint8_t>>& bonuses, uint8_t maxDragons);
Bytes dailyRewardState(uint8_t state);
// Time, flag, description, value.
Bytes rewardHistory(const std::vector<std::tuple<uint32_t, uint8_t, std::string, uint16_t>>& entries);

Bytes bountyTasks(const BountyPageRecord& page);
Bytes weeklyTasks(const WeeklyPageRecord& page);
Bytes huntingShop(const std::vector<HuntingShopOfferRecord>& offers);
Bytes taskBoard(uint8_t subtype, const Bytes& fields);
// With feature 134 the ids; without it pairs (u16, u8) and records of ten bytes.
Bytes soulseals(const std::vector<uint16_t>& raceIds);
Bytes soulsealsOld(uint16_t pairs, uint8_t records);
Bytes outfitWindow(const Profile& profile, const OutfitWindowRecord& window);
Bytes exivaOptions(const std::vector<uint8_t>& flags, const std::vector<std::vector<std::string>>& lists);
Bytes harmony(uint8_t kind, const Bytes& fields);
Bytes proficiencyExperience(uint16_t itemId, uint32_t experience, uint8_t flag);
Bytes proficiencyInfo(uint16_t itemId, uint32_t experience, const std::vector<std::pair<uint8_t, uint8_t>>& perks);
} // namespace msg

} // namespace gametest
