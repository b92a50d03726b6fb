// The server messages of the in-game store and the reward screens: categories, pages of
// offers (home page, product pages, search results), offer descriptions, errors, purchase
// results, coin balances, the transaction history, the reward wall, the daily reward and its
// collection state, and the reward history. Each reads exactly its message and raises one
// event of g_game. Every count is bounded by the unread bytes before anything is reserved.
// Logic-and-draw thread.

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/logging/logger.h"
#include "game/protocol/protocolcounts.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/protocol/serverreadertable.h"
#include "game/state/game.h"
#include "game/state/gameevents.h"
#include "game/state/windowrecordcasts.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "util/exception.h"

namespace {

// Client versions at which the store messages change their layout.
// From it an offer on sale carries its new-until time and base price.
constexpr uint16_t SaleDetailsVersion = 1097;
// Up to it the categories message starts with the coin balance.
constexpr uint16_t CategoriesWithBalanceVersion = 1100;
// Up to it each category carries one more string.
constexpr uint16_t CategoryDescriptionVersion = 1290;
// From it the categories message ends with a 16-bit value.
constexpr uint16_t CategoriesTrailerVersion = 1332;
// From it the transaction history names its page and page count.
constexpr uint16_t PagedHistoryVersion = 1097;

} // namespace

namespace protocolstore {

// The store's wire format changed at these client versions.
constexpr uint16_t StoreNewFormatVersion = 1291;
constexpr uint16_t StoreReasonIdVersion = 1300;
constexpr uint16_t StoreDisableReasonsVersion = 1310;

// The state of an offer that carries its new-until time and base price.
constexpr uint8_t StoreStateSale = 2;

bool storeHas(Lmr::GameFeature feature) { return g_game.getFeature(feature); }

std::vector<std::string> storeReadStrings(const InputMessagePtr& msg, size_t count)
{
    return protocolcounts::readBoundedList(msg, count, 2, [&] { return msg->getString(); });
}

// The sub-category joins one categories message may make. Every top-level category takes every
// sub-category of its name, so equal names multiply: one 64 KB message of some ten thousand
// short categories could ask for millions of copies. Real stores make a few hundred joins.
constexpr size_t MaxStoreCategoryJoins = 4096;
// And the bytes of names and icons those joins may copy. Each join copies its sub-category twice
// (into the top-level entry and as an entry of its own), so a few hundred joins of a sub-category
// with a long list of icons cost a hundred times the message: twenty messages of 63 KB once took
// 337 MB and stalled the client for most of a second each. The records themselves are bounded
// by the count of joins (some 1 MB at most); this keeps their lists to about four times the
// largest message.
constexpr size_t MaxStoreCategoryJoinBytes = 256 * 1024;

// The bytes of strings one copy of a category without sub-categories holds.
size_t storeCategoryBytes(const StoreCategory& category)
{
    size_t bytes = category.name.size() + category.parent.size();
    for (const std::string& icon : category.icons)
        bytes += sizeof(std::string) + icon.size();
    return bytes;
}

// The store's list of categories: each top-level category (no parent name) in wire order with
// its sub-categories (every category whose parent is its name, in wire order), then those
// sub-categories again as entries of their own. Top-level categories of the same name each take
// them all. A category whose parent names no top-level category is left out. Past
// MaxStoreCategoryJoins joins, or MaxStoreCategoryJoinBytes copied by them, the further joins
// are left out (the top-level entries stay), with a warning.
std::vector<StoreCategory> storeCategoryList(std::vector<StoreCategory>& read)
{
    std::vector<size_t> tops;
    std::unordered_map<std::string_view, std::vector<size_t>> subsByParent;
    for (size_t i = 0; i < read.size(); ++i) {
        if (read[i].parent.empty())
            tops.push_back(i);
        else
            subsByParent[read[i].parent].push_back(i);
    }

    // Measured once a category, not once a join.
    std::vector<size_t> bytesOf(read.size());
    for (size_t i = 0; i < read.size(); ++i)
        bytesOf[i] = storeCategoryBytes(read[i]);

    size_t joins = 0;
    size_t joinedBytes = 0;
    std::vector<size_t> joined(tops.size());
    for (size_t t = 0; t < tops.size(); ++t) {
        const auto it = subsByParent.find(read[tops[t]].name);
        if (it == subsByParent.end())
            continue;
        const std::vector<size_t>& subs = it->second;
        while (joined[t] < subs.size() && joins < MaxStoreCategoryJoins &&
               joinedBytes + 2 * bytesOf[subs[joined[t]]] <= MaxStoreCategoryJoinBytes) {
            joinedBytes += 2 * bytesOf[subs[joined[t]]];
            ++joined[t];
            ++joins;
        }
        if (joined[t] < subs.size()) {
            // At a bounded rate: a server could send such a message again and again.
            if (joins >= MaxStoreCategoryJoins)
                g_protocolErrorLog.warning(
                    "store category joins",
                    "ProtocolGame::parseStoreCategories: more than {} sub-category joins; the rest are left out",
                    MaxStoreCategoryJoins);
            else
                g_protocolErrorLog.warning("store category join bytes",
                                           "ProtocolGame::parseStoreCategories: sub-category joins would copy more "
                                           "than {} bytes; the rest are left out",
                                           MaxStoreCategoryJoinBytes);
            break;
        }
    }

    std::vector<StoreCategory> list;
    list.reserve(tops.size() + joins);
    for (size_t t = 0; t < tops.size(); ++t) {
        // Each top-level category is read once and listed once: it moves. Its sub-categories
        // may join many and are copied.
        StoreCategory top = std::move(read[tops[t]]);
        if (joined[t] == 0) {
            list.push_back(std::move(top));
            continue;
        }
        const std::vector<size_t>& subs = subsByParent.find(top.name)->second;
        top.subCategories.reserve(joined[t]);
        for (size_t k = 0; k < joined[t]; ++k)
            top.subCategories.push_back(read[subs[k]]);
        list.push_back(std::move(top));
        for (size_t k = 0; k < joined[t]; ++k)
            list.push_back(read[subs[k]]);
    }
    return list;
}

// Clients before 1291: one page of offers with their sub-offers' texts.
void storeReadOldOffers(const InputMessagePtr& msg, StoreOffersData& page)
{
    const uint16_t client = g_game.getClientVersion();
    const bool states = storeHas(Lmr::FeatureStoreStates);
    const uint16_t count = msg->getU16();
    protocolcounts::reserveBounded(page.offers, count, msg, 17);
    for (uint16_t i = 0; i < count; ++i) {
        StoreOffer offer;
        offer.id = msg->getU32();
        offer.name = msg->getString();
        offer.description = msg->getString();
        offer.price = msg->getU32();
        offer.state = msg->getU8();
        if (offer.state == StoreStateSale && states && client >= SaleDetailsVersion) {
            offer.stateNewUntil = msg->getU32();
            offer.basePrice = msg->getU32();
        }
        offer.disabled = msg->getU8() == 1;
        if (states && offer.disabled)
            offer.reasonIdDisable = msg->getString();
        const uint8_t icons = msg->getU8();
        for (uint8_t k = 0; k < icons; ++k)
            offer.icon = msg->getString();
        const uint16_t subCount = msg->getU16();
        protocolcounts::reserveBounded(offer.subOffers, subCount, msg, 7);
        for (uint16_t k = 0; k < subCount; ++k) {
            StoreSubOffer sub;
            sub.name = msg->getString();
            sub.description = msg->getString();
            sub.icons = storeReadStrings(msg, msg->getU8());
            sub.parent = msg->getString();
            offer.subOffers.push_back(std::move(sub));
        }
        page.offers.push_back(std::move(offer));
    }
}

StoreHomeOffer storeReadHomeOffer(const InputMessagePtr& msg, uint16_t client)
{
    StoreHomeOffer offer;
    offer.name = msg->getString();
    offer.unknownByte = msg->getU8();
    offer.id = msg->getU32();
    offer.unknownU16 = msg->getU16();
    offer.price = msg->getU32();
    offer.coinType = msg->getU8();
    if (msg->getU8() == 1) {
        protocolcounts::skipChecked(msg, protocolcounts::U8Size);
        if (client < StoreReasonIdVersion)
            msg->getString();
        else
            offer.disabledReasonIndex = msg->getU16();
    }
    offer.unknownByte2 = msg->getU8();
    offer.type = msg->getU8();
    switch (offer.type) {
        case StoreOfferIcon: offer.icon = msg->getString(); break;
        case StoreOfferMount: offer.mountClientId = msg->getU16(); break;
        case StoreOfferItem: offer.itemType = msg->getU16(); break;
        case StoreOfferOutfit:
            offer.sexId = msg->getU16();
            offer.outfit.lookHead = msg->getU8();
            offer.outfit.lookBody = msg->getU8();
            offer.outfit.lookLegs = msg->getU8();
            offer.outfit.lookFeet = msg->getU8();
            break;
        default: break;
    }
    offer.tryOnType = msg->getU8();
    offer.collection = msg->getU16();
    offer.popularityScore = msg->getU16();
    offer.stateNewUntil = msg->getU32();
    offer.userConfiguration = msg->getU8();
    offer.productsCapacity = msg->getU16();
    return offer;
}

StoreOffer storeReadProductOffer(const InputMessagePtr& msg, uint16_t client)
{
    StoreOffer offer;
    offer.name = msg->getString();
    const uint8_t subCount = msg->getU8();
    protocolcounts::reserveBounded(offer.subOffers, subCount, msg, 13);
    for (uint8_t i = 0; i < subCount; ++i) {
        StoreSubOffer sub;
        sub.id = msg->getU32();
        sub.count = msg->getU16();
        sub.price = msg->getU32();
        sub.coinType = msg->getU8();
        sub.disabled = msg->getU8() == 1;
        if (sub.disabled) {
            const uint8_t reasons = msg->getU8();
            for (uint8_t k = 0; k < reasons; ++k) {
                if (client >= StoreReasonIdVersion)
                    sub.reasonIdDisable = msg->getU16();
                else
                    msg->getString();
            }
        }
        sub.state = msg->getU8();
        if (sub.state == StoreStateSale) {
            sub.validUntil = msg->getU32();
            sub.basePrice = msg->getU32();
        }
        offer.subOffers.push_back(std::move(sub));
    }
    offer.type = msg->getU8();
    switch (offer.type) {
        case StoreOfferIcon: offer.icon = msg->getString(); break;
        case StoreOfferMount: offer.mountId = msg->getU16(); break;
        case StoreOfferOutfit:
            offer.outfitId = msg->getU16();
            offer.outfitHead = msg->getU8();
            offer.outfitBody = msg->getU8();
            offer.outfitLegs = msg->getU8();
            offer.outfitFeet = msg->getU8();
            break;
        case StoreOfferItem: offer.itemId = msg->getU16(); break;
        case StoreOfferHireling:
            offer.sex = msg->getU8();
            offer.maleOutfitId = msg->getU16();
            offer.femaleOutfitId = msg->getU16();
            offer.outfitHead = msg->getU8();
            offer.outfitBody = msg->getU8();
            offer.outfitLegs = msg->getU8();
            offer.outfitFeet = msg->getU8();
            break;
        default: break;
    }
    offer.tryOnType = msg->getU8();
    if (client > StoreDisableReasonsVersion)
        offer.collection = msg->getU16();
    else
        msg->getString();
    offer.popularityScore = msg->getU16();
    offer.stateNewUntil = msg->getU32();
    offer.configurable = msg->getU8() == 1;
    offer.productsCapacity = msg->getU16();
    // The product entries are not shown; each is read and dropped, so a count the message
    // cannot hold fails at the first missing entry without any room taken for it.
    for (uint16_t i = 0; i < offer.productsCapacity; ++i) {
        msg->getString();
        msg->getU8();
        msg->getU16();
    }
    return offer;
}

} // namespace protocolstore

namespace protocolreaders {

namespace {

void parseStoreCategories(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    using namespace protocolstore;
    const uint16_t client = g_game.getClientVersion();
    if (client <= CategoriesWithBalanceVersion)
        parseCoinBalance(protocol, msg);
    const uint16_t count = msg->getU16();
    const bool states = storeHas(Lmr::FeatureStoreStates);
    std::vector<StoreCategory> read;
    protocolcounts::reserveBounded(read, count, msg, client <= CategoryDescriptionVersion ? 7 : 5);
    for (uint16_t i = 0; i < count; ++i) {
        StoreCategory category;
        category.name = msg->getString();
        if (client <= CategoryDescriptionVersion)
            msg->getString();
        category.state = states ? msg->getU8() : 0;
        category.icons = storeReadStrings(msg, msg->getU8());
        category.parent = msg->getString();
        read.push_back(std::move(category));
    }
    if (client >= CategoriesTrailerVersion)
        protocolcounts::skipChecked(msg, protocolcounts::U16Size);
    gameevents::raise("onParseStoreGetCategories", storeCategoryList(read));
}

// The page named exactly "Home" is the home page; any other a product page.
void parseStoreOffers(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolstore;
    const uint16_t client = g_game.getClientVersion();
    StoreOffersData page;
    page.categoryName = msg->getString();
    if (client < StoreNewFormatVersion) {
        storeReadOldOffers(msg, page);
        gameevents::raise("onParseStoreCreateProducts", page);
        return;
    }

    page.redirectId = msg->getU32();
    protocolcounts::skipChecked(msg, protocolcounts::U8Size);
    page.menuFilter = storeReadStrings(msg, msg->getU8());
    // A block the client does not read; its length is checked against the message.
    protocolcounts::skipChecked(msg, msg->getU16());
    if (client >= StoreDisableReasonsVersion)
        page.disableReasons = storeReadStrings(msg, msg->getU16());
    const uint16_t count = msg->getU16();

    if (page.categoryName == "Home") {
        page.homeOffers = protocolcounts::readBoundedList(msg, count, 29,
                                                          [&] { return storeReadHomeOffer(msg, client); });
        page.banners = protocolcounts::readBoundedList(msg, msg->getU8(), 9, [&] {
            StoreBanner banner;
            banner.image = msg->getString();
            banner.bannerType = msg->getU8();
            banner.offerId = msg->getU32();
            banner.unknownByte1 = msg->getU8();
            banner.unknownByte2 = msg->getU8();
            return banner;
        });
        page.bannerDelay = msg->getU8();
        gameevents::raise("onParseStoreCreateHome", page);
        return;
    }

    page.offers = protocolcounts::readBoundedList(msg, count, 16, [&] { return storeReadProductOffer(msg, client); });
    if (page.categoryName == "Search")
        page.tooManyResults = msg->getU8() == 1;
    gameevents::raise("onParseStoreCreateProducts", page);
}

void parseStoreOfferDescription(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint32_t offerId = msg->getU32();
    const std::string description = msg->getString();
    gameevents::raise("onParseStoreOfferDescriptions", offerId, description);
}

void parseStoreError(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t errorType = msg->getU8();
    const std::string message = msg->getString();
    gameevents::raise("onParseStoreError", message, errorType);
}

void parseStoreCoinBalance(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolstore;
    if (g_game.getClientVersion() < StoreNewFormatVersion) {
        msg->getU8();
        return;
    }
    if (msg->getU8() == 0)
        return;
    protocolcounts::skipChecked(msg, 2 * protocolcounts::U8Size);
    const uint32_t coins = msg->getU32();
    const uint32_t transferable = msg->getU32();
    msg->getU32();
    if (storeHas(Lmr::FeatureTournamentCoins))
        msg->getU32();
    gameevents::raise("onParseStoreGetCoin", coins, transferable);
}

void parseStorePurchaseStatus(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolstore;
    msg->getU8();
    const std::string message = msg->getString();
    if (g_game.getClientVersion() < StoreNewFormatVersion) {
        const uint32_t coins = msg->getU32();
        const uint32_t transferable = msg->getU32();
        gameevents::raise("onParseStoreGetCoin", coins, transferable);
    }
    gameevents::raise("onParseStoreGetPurchaseStatus", message);
}

void parseStoreTransactionHistory(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolstore;
    const uint16_t client = g_game.getClientVersion();
    uint32_t currentPage = 0;
    uint32_t pageCount = 0;
    if (client >= PagedHistoryVersion) {
        currentPage = msg->getU32();
        pageCount = msg->getU32();
    } else {
        msg->getU16();
        msg->getU8();
    }
    const bool newFormat = client >= StoreNewFormatVersion;
    const uint8_t count = msg->getU8();
    // Time, kind, amount (signed: a spending is negative), coin type, description.
    std::vector<std::tuple<uint32_t, uint8_t, int32_t, uint8_t, std::string>> entries;
    protocolcounts::reserveBounded(entries, count, msg, newFormat ? 17 : 11);
    for (uint8_t i = 0; i < count; ++i) {
        if (newFormat) {
            msg->getU32();
            const uint32_t time = msg->getU32();
            const uint8_t kind = msg->getU8();
            const auto amount = int32_t(msg->getU32());
            const uint8_t coinType = msg->getU8();
            std::string description = msg->getString();
            msg->getU8();
            entries.emplace_back(time, kind, amount, coinType, std::move(description));
        } else {
            const uint32_t time = msg->getU32();
            const uint8_t kind = msg->getU8();
            const auto amount = int32_t(msg->getU32());
            std::string description = msg->getString();
            entries.emplace_back(time, kind, amount, uint8_t(1), std::move(description));
        }
    }
    gameevents::raise("onParseStoreGetHistory", currentPage, pageCount, entries);
}

void parseOpenRewardWall(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t a = msg->getU8();
    const uint32_t b = msg->getU32();
    const uint8_t c = msg->getU8();
    const uint8_t d = msg->getU8();
    std::string message;
    uint16_t e = 0;
    uint32_t f = 0;
    uint8_t g = 0;
    if (d != 0) {
        message = msg->getString();
        if (msg->getU8() != 0)
            e = msg->getU16();
    } else {
        g = msg->getU8();
        f = msg->getU32();
        e = msg->getU16();
    }
    const uint16_t h = msg->getU16();
    gameevents::raise("onOpenRewardWall", a, b, c, d, message, e, f, h, g);
}

// One collection of the daily reward message.
DailyRewardRedeem parseRewardCollection(const InputMessagePtr& msg)
{
    using namespace protocolstore;
    DailyRewardRedeem redeem;
    redeem.redeemMode = msg->getU8();
    switch (redeem.redeemMode) {
        case 1: {
            redeem.itemsToSelect = msg->getU8();
            redeem.selectableItems = protocolcounts::readBoundedList(msg, msg->getU8(), 8, [&] {
                DailyRewardSelectableItem item;
                item.itemId = msg->getU16();
                item.name = msg->getString();
                item.weight = msg->getU32();
                return item;
            });
            break;
        }
        case 2: {
            const uint8_t count = msg->getU8();
            protocolcounts::reserveBounded(redeem.bundleItems, count, msg, 1);
            for (uint8_t i = 0; i < count; ++i) {
                DailyRewardBundleItem item;
                item.bundleType = msg->getU8();
                switch (item.bundleType) {
                    case 1:
                        item.itemId = msg->getU16();
                        item.name = msg->getString();
                        item.count = msg->getU8();
                        break;
                    case 2:
                        item.count = msg->getU8();
                        item.name = "Prey Wildcards";
                        break;
                    case 3:
                        item.itemId = msg->getU16();
                        item.name = "XP Boost";
                        break;
                    default: break;
                }
                redeem.bundleItems.push_back(std::move(item));
            }
            break;
        }
        default: break;
    }
    return redeem;
}

void parseDailyReward(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolstore;
    DailyRewardData data;
    data.days = msg->getU8();
    protocolcounts::reserveBounded(data.freeRewards, data.days, msg, 2);
    protocolcounts::reserveBounded(data.premiumRewards, data.days, msg, 2);
    for (uint8_t day = 0; day < data.days; ++day) {
        data.freeRewards.push_back(parseRewardCollection(msg));
        data.premiumRewards.push_back(parseRewardCollection(msg));
    }
    data.bonuses = protocolcounts::readBoundedList(msg, msg->getU8(), 3, [&] {
        DailyRewardBonus bonus;
        bonus.name = msg->getString();
        bonus.id = msg->getU8();
        return bonus;
    });
    data.maxUnlockableDragons = msg->getU8();
    gameevents::raise("onDailyReward", data);
}

void parseDailyRewardCollectionState(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t state = msg->getU8();
    gameevents::raise("onDailyRewardCollectionState", state);
}

void parseRewardHistory(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolstore;
    const std::vector<std::tuple<uint32_t, bool, std::string, uint16_t>> entries =
        protocolcounts::readBoundedList(msg, msg->getU8(), 9, [&] {
            const uint32_t time = msg->getU32();
            const bool flag = msg->getU8() != 0;
            std::string description = msg->getString();
            const uint16_t value = msg->getU16();
            return std::tuple{time, flag, std::move(description), value};
        });
    gameevents::raise("onRewardHistory", entries);
}

} // namespace

} // namespace protocolreaders

// ---- the reader table ----

void registerStoreReaders(ServerReaderTable& table)
{
    table.add(ServerOpcode::DailyRewardCollectionState, &protocolreaders::parseDailyRewardCollectionState);
    table.add(ServerOpcode::StoreError, &protocolreaders::parseStoreError);
    table.add(ServerOpcode::OpenRewardWall, &protocolreaders::parseOpenRewardWall);
    table.add(ServerOpcode::DailyReward, &protocolreaders::parseDailyReward);
    table.add(ServerOpcode::RewardHistory, &protocolreaders::parseRewardHistory);
    table.add(ServerOpcode::StoreOfferDescription, &protocolreaders::parseStoreOfferDescription);
    table.add(ServerOpcode::StoreCoinBalance, &protocolreaders::parseStoreCoinBalance);
    table.add(ServerOpcode::StoreCategories, &protocolreaders::parseStoreCategories);
    table.add(ServerOpcode::StoreOffers, &protocolreaders::parseStoreOffers);
    table.add(ServerOpcode::StoreTransactionHistory, &protocolreaders::parseStoreTransactionHistory);
    table.add(ServerOpcode::StorePurchaseStatus, &protocolreaders::parseStorePurchaseStatus);
}
