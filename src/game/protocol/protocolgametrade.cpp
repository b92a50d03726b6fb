// The server messages of the player's exchanges: open containers and their pages, NPC trade,
// trade with another player, the market (enter, item details, browse), the quick-loot
// containers, the supply stash and item information. Logic-and-draw thread.
//
// Every list count is checked against the unread bytes before anything is kept for it: a count
// the rest of the message cannot hold at its entries' smallest size ends the message as a read
// past the end would, so no reservation ever grows beyond the message.

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "game/protocol/protocolcounts.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/protocol/protocolversions.h"
#include "game/protocol/serverreadertable.h"
#include "game/state/game.h"
#include "game/state/gameevents.h"
#include "game/state/localplayer.h"
#include "game/things/item.h"
#include "game/things/thingtype.h"
#include "game/things/thingtypemanager.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "util/exception.h"

namespace {

// Client versions at which the container, trade and market messages change their layout.
// The tiered layout: containers carry one more byte, NPC trade a currency, the player's goods
// the bank balance and carried gold, classified items a tier, and market prices and
// statistics are 64-bit; older markets name the browse request in each offer list.
constexpr uint16_t TieredTradeVersion = 1281;
// From it an open container ends with two more bytes.
constexpr uint16_t ContainerTrailerVersion = 1340;
// From it the NPC goods count is 16-bit.
constexpr uint16_t WideNpcGoodsCountVersion = 900;
// From it the player's goods count is 16-bit.
constexpr uint16_t WidePlayerGoodsCountVersion = 1334;
// From it the market balance is 64-bit.
constexpr uint16_t WideMarketBalanceVersion = 981;
// From it the market entry no longer names the vocation (the local player's is used).
constexpr uint16_t MarketWithoutVocationVersion = 950;
// From it the loot containers carry a second 16-bit id each.
constexpr uint16_t WideLootContainersVersion = 1332;
// Below this protocol version the supply stash ends with a 16-bit value.
constexpr uint16_t StashWithoutTrailerProtocolVersion = 1410;
// From this protocol version the supply stash availability carries one more byte.
constexpr uint16_t StashAvailableTrailerProtocolVersion = 1220;

} // namespace

namespace protocoltrade {

// The request codes of the player's own offers and of the player's history.
constexpr uint16_t TradeOwnHistory = 0xFFFE;
constexpr uint16_t TradeOwnOffers = 0xFFFF;
// The description slot that is on the wire only with its feature.
constexpr int TradeOptionalSlot = 16;
constexpr int64_t TradeSecondsPerDay = 86400;
// The browse kind that names an item (with a tier byte when the item is classified); every other
// kind is itself the request code.
constexpr uint8_t TradeBrowseItemKind = 3;

bool tradeHas(Lmr::GameFeature feature) { return g_game.getFeature(feature); }

// A 16-bit count of (16-bit item id, amount) pairs, each as a row {id, amount}; the amount's
// width is that of `Amount`.
template<typename Amount>
std::vector<std::vector<Amount>> tradeReadItemAmounts(const InputMessagePtr& msg)
{
    static_assert(std::is_same_v<Amount, uint16_t> || std::is_same_v<Amount, uint32_t>);
    const uint16_t count = msg->getU16();
    std::vector<std::vector<Amount>> entries;
    protocolcounts::reserveCount(entries, count, msg, sizeof(uint16_t) + sizeof(Amount));
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        Amount amount;
        if constexpr (std::is_same_v<Amount, uint16_t>)
            amount = msg->getU16();
        else
            amount = msg->getU32();
        entries.push_back({itemId, amount});
    }
    return entries;
}

// An item made from an id and a count or subtype, as the trade lists carry them.
ItemPtr tradeItem(uint16_t id, int countOrSubType)
{
    ItemPtr item = Item::create(id);
    item->setCount(countOrSubType);
    return item;
}

// An id the thing types do not know has no classification (and is no error of theirs: the
// server names any id it likes).
bool tradeIsClassified(uint16_t itemId)
{
    if (!g_things.isValidDatId(itemId, ThingCategoryItem))
        return false;
    const ThingTypePtr& type = g_things.getThingType(itemId, ThingCategoryItem);
    return type && !type->isNull() && type->getClassification() != 0;
}

// The time stamp of every statistics row of one message: the start of the current UTC day,
// less one day.
uint64_t tradeStatisticsTimestamp()
{
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const int64_t dayStart = now - now % TradeSecondsPerDay;
    return uint64_t(std::max<int64_t>(0, dayStart - TradeSecondsPerDay));
}

// A player's items of a trade offer: the count, then that many items.
std::vector<ItemPtr> tradeReadItems(const InputMessagePtr& msg)
{
    return protocolcounts::readCheckedList(msg, msg->getU8(), 2, [&] { return protocolreaders::getItem(msg); });
}

} // namespace protocoltrade

// ---- containers ----

namespace protocolreaders {

// Every list count is checked against the unread bytes first: one the message cannot hold
// throws "InputMessage eof reached" before anything is reserved for it.

namespace {

void parseOpenContainer(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocoltrade;
    const uint16_t client = g_game.getClientVersion();
    const uint8_t containerId = msg->getU8();
    const ItemPtr containerItem = getItem(msg);
    const std::string name = msg->getString();
    const uint8_t capacity = msg->getU8();
    const bool hasParent = msg->getU8() != 0;
    if (client >= TieredTradeVersion)
        msg->getU8();
    bool unlocked = true;
    bool hasPages = false;
    uint16_t size = 0;
    uint16_t firstIndex = 0;
    if (tradeHas(Lmr::FeatureContainerPagination)) {
        unlocked = msg->getU8() != 0;
        hasPages = msg->getU8() != 0;
        size = msg->getU16();
        firstIndex = msg->getU16();
    }
    const std::vector<ItemPtr> items = protocolcounts::readCheckedList(msg, msg->getU8(), 2,
                                                                       [&] { return getItem(msg); });
    if (tradeHas(Lmr::FeatureContainerSeekFlag)) {
        msg->getU8();
        const uint8_t pairs = msg->getU8();
        protocolcounts::requireCount(pairs, msg, 3);
        for (uint8_t i = 0; i < pairs; ++i) {
            msg->getU8();
            msg->getString();
        }
    }
    if (client >= ContainerTrailerVersion) {
        msg->getU8();
        msg->getU8();
    }
    g_game.processOpenContainer(containerId, containerItem, name, capacity, hasParent, items, unlocked, hasPages, size,
                                firstIndex);
}

void parseCloseContainer(ProtocolGame&, const InputMessagePtr& msg) { g_game.processCloseContainer(msg->getU8()); }

void parseContainerAddItem(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t containerId = msg->getU8();
    const uint16_t slot = protocoltrade::tradeHas(Lmr::FeatureContainerPagination) ? msg->getU16() : 0;
    const ItemPtr item = getItem(msg);
    g_game.processContainerAddItem(containerId, item, slot);
}

void parseContainerUpdateItem(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t containerId = msg->getU8();
    const uint16_t slot = protocoltrade::tradeHas(Lmr::FeatureContainerPagination) ? msg->getU16() : msg->getU8();
    const ItemPtr item = getItem(msg);
    g_game.processContainerUpdateItem(containerId, slot, item);
}

void parseContainerRemoveItem(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t containerId = msg->getU8();
    uint16_t slot = 0;
    ItemPtr lastItem;
    if (protocoltrade::tradeHas(Lmr::FeatureContainerPagination)) {
        slot = msg->getU16();
        const uint16_t itemId = msg->getU16();
        if (itemId != 0)
            lastItem = getItem(msg, itemId);
    } else {
        slot = msg->getU8();
    }
    g_game.processContainerRemoveItem(containerId, slot, lastItem);
}

// ---- NPC trade ----

void parseOpenNpcTrade(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocoltrade;
    const uint16_t client = g_game.getClientVersion();
    if (tradeHas(Lmr::FeatureNpcTradeName))
        msg->getString();
    if (client >= TieredTradeVersion) {
        msg->getU16();
        msg->getString();
    }
    const uint16_t count = client < WideNpcGoodsCountVersion ? msg->getU8() : msg->getU16();
    std::vector<std::tuple<ItemPtr, std::string, uint32_t, uint32_t, uint32_t>> goods;
    // id, subtype, an empty name and three prices.
    protocolcounts::reserveCount(goods, count, msg, 2 + 1 + 2 + 12);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        const uint8_t countOrSubType = msg->getU8();
        std::string name = msg->getString();
        const uint32_t weight = msg->getU32();
        uint32_t buyPrice = msg->getU32();
        uint32_t sellPrice = msg->getU32();
        if (buyPrice == 0xFFFFFFFF)
            buyPrice = 0;
        if (sellPrice == 0xFFFFFFFF)
            sellPrice = 0;
        goods.emplace_back(tradeItem(itemId, countOrSubType), std::move(name), weight, buyPrice, sellPrice);
    }
    g_game.processOpenNpcTrade(goods);
}

// From client 1281 the money is the local player's bank balance and carried gold.
void parsePlayerGoods(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    using namespace protocoltrade;
    const uint16_t client = g_game.getClientVersion();
    uint64_t money = 0;
    if (client >= TieredTradeVersion) {
        const LocalPlayerPtr& player = protocol.localPlayer();
        money = player->getResourceBalance(Lmr::ResourceBankBalance) +
                player->getResourceBalance(Lmr::ResourceGoldEquipped);
    } else {
        money = tradeHas(Lmr::FeaturePlayerMoneyU64) ? msg->getU64() : msg->getU32();
    }
    const uint16_t count = client < WidePlayerGoodsCountVersion ? msg->getU8() : msg->getU16();
    const bool wideAmount = tradeHas(Lmr::FeatureNpcTradeAmountU16);
    std::vector<std::tuple<ItemPtr, uint16_t>> goods;
    protocolcounts::reserveCount(goods, count, msg, wideAmount ? 4 : 3);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        const uint16_t amount = wideAmount ? msg->getU16() : msg->getU8();
        goods.emplace_back(Item::create(itemId), amount);
    }
    g_game.processPlayerGoods(money, goods);
}

void parseCloseNpcTrade(ProtocolGame&, const InputMessagePtr& /*msg*/) { g_game.processCloseNpcTrade(); }

// ---- player trade ----

void parseOwnTrade(ProtocolGame&, const InputMessagePtr& msg)
{
    const std::string name = g_game.capitalizeWords(msg->getString());
    const std::vector<ItemPtr> items = protocoltrade::tradeReadItems(msg);
    g_game.processOwnTrade(name, items);
}

void parseCounterTrade(ProtocolGame&, const InputMessagePtr& msg)
{
    const std::string name = g_game.capitalizeWords(msg->getString());
    const std::vector<ItemPtr> items = protocoltrade::tradeReadItems(msg);
    g_game.processCounterTrade(name, items);
}

void parseCloseTrade(ProtocolGame&, const InputMessagePtr& /*msg*/) { g_game.processCloseTrade(); }

// ---- market ----

// A tier byte only from client 1281 and for an item type with a classification; else 0.
uint8_t readItemTier(const InputMessagePtr& msg, uint16_t itemId, uint16_t clientVersion)
{
    if (clientVersion >= TieredTradeVersion && protocoltrade::tradeIsClassified(itemId))
        return msg->getU8();
    return 0;
}

void parseMarketEnter(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocoltrade;
    const uint16_t client = g_game.getClientVersion();
    const uint8_t activeOffers = msg->getU8();
    const uint16_t count = msg->getU16();
    std::vector<std::vector<uint16_t>> entries;
    protocolcounts::reserveCount(entries, count, msg, 4);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        const uint8_t tier = readItemTier(msg, itemId, client);
        const uint16_t amount = msg->getU16();
        entries.push_back({itemId, uint16_t(tier), amount});
    }
    gameevents::raise("onMarketEnter", entries, activeOffers, int32_t(-1), int32_t(-1));
}

void parseMarketEnterOld(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    using namespace protocoltrade;
    const uint16_t client = g_game.getClientVersion();
    const uint64_t balance = client < WideMarketBalanceVersion ? msg->getU32() : msg->getU64();
    const uint8_t vocation = client < MarketWithoutVocationVersion ? msg->getU8()
                                                                   : protocol.localPlayer()->getPlayerVocation();
    const uint8_t activeOffers = msg->getU8();
    const auto entries = tradeReadItemAmounts<uint16_t>(msg);
    gameevents::raise("onMarketEnter", entries, activeOffers, balance, vocation);
}

// The item's texts keyed by their slot (1 upwards); empty slots are absent.
std::map<int32_t, std::string> readMarketDescriptions(const InputMessagePtr& msg, uint16_t clientVersion)
{
    std::map<int32_t, std::string> descriptions;
    const int slots = getMarketDetailCount(clientVersion);
    const bool withOptional = protocoltrade::tradeHas(Lmr::FeatureMarketDetailSlot16);
    for (int index = 1; index <= slots; ++index) {
        if (index == protocoltrade::TradeOptionalSlot && !withOptional)
            continue;
        if (msg->peekU16() != 0)
            descriptions[index] = msg->getString();
        else
            msg->getU16();
    }
    return descriptions;
}

// Rows {timestamp, offer kind, transactions, three prices}.
std::vector<std::vector<uint64_t>> readMarketStatistics(const InputMessagePtr& msg, uint8_t offerKind,
                                                        uint64_t timestamp, bool wideValues)
{
    const uint8_t count = msg->getU8();
    std::vector<std::vector<uint64_t>> rows;
    protocolcounts::reserveCount(rows, count, msg, wideValues ? 28 : 16);
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t transactions = msg->getU32();
        std::vector<uint64_t> row{timestamp, offerKind, transactions};
        for (int v = 0; v < 3; ++v)
            row.push_back(wideValues ? msg->getU64() : msg->getU32());
        rows.push_back(std::move(row));
    }
    return rows;
}

void parseMarketDetail(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint16_t client = g_game.getClientVersion();
    const uint16_t itemId = msg->getU16();
    const uint8_t tier = readItemTier(msg, itemId, client);
    const std::map<int32_t, std::string> descriptions = readMarketDescriptions(msg, client);
    const uint64_t timestamp = protocoltrade::tradeStatisticsTimestamp();
    const bool wide = client >= TieredTradeVersion;
    const auto purchases = readMarketStatistics(msg, 0, timestamp, wide);
    const auto sales = readMarketStatistics(msg, 1, timestamp, wide);
    gameevents::raise("onMarketDetail", itemId, descriptions, purchases, sales, tier);
}

// One offer of a market browse.
struct MarketOffer
{
    uint32_t timestamp = 0;
    uint16_t counter = 0;
    uint8_t action = 0; // 0 buy, 1 sell
    uint16_t itemId = 0;
    uint16_t amount = 0;
    uint64_t price = 0;
    std::string playerName;
    uint8_t state = 0;
    uint16_t requestCode = 0; // the browse request the offer answers
    uint8_t tier = 0;
};

// Reads one offer.
MarketOffer parseMarketOffer(const InputMessagePtr& msg, uint8_t action, uint16_t requestCode)
{
    using namespace protocoltrade;
    const uint16_t client = g_game.getClientVersion();
    MarketOffer offer;
    offer.action = action;
    offer.requestCode = requestCode;
    offer.timestamp = msg->getU32();
    offer.counter = msg->getU16();
    if (requestCode == TradeOwnHistory || requestCode == TradeOwnOffers || requestCode == 1 || requestCode == 2) {
        offer.itemId = msg->getU16();
        offer.tier = readItemTier(msg, offer.itemId, client);
    } else {
        offer.itemId = requestCode;
    }
    offer.amount = msg->getU16();
    offer.price = client < TieredTradeVersion ? msg->getU32() : msg->getU64();
    if (requestCode == TradeOwnOffers || requestCode == 1)
        offer.state = msg->getU8();
    else if (requestCode != TradeOwnHistory && requestCode != 2)
        offer.playerName = msg->getString();
    return offer;
}

// Raises "onMarketReadOffer" per offer, then "onMarketBrowse"; a handler that ends the
// session stops it there.
void parseMarketBrowse(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    using namespace protocoltrade;
    const uint16_t client = g_game.getClientVersion();
    uint16_t requestCode = 0;
    if (client < TieredTradeVersion) {
        requestCode = msg->getU16();
    } else {
        const uint8_t kind = msg->getU8();
        requestCode = kind;
        if (kind == TradeBrowseItemKind) {
            requestCode = msg->getU16();
            if (tradeIsClassified(requestCode))
                msg->getU8();
        }
    }
    // The smallest offer: time stamp, counter, amount and price.
    using protocolcounts::U16Size;
    using protocolcounts::U32Size;
    const uint64_t minOffer = U32Size + U16Size + U16Size +
                              (client < TieredTradeVersion ? U32Size : protocolcounts::U64Size);
    std::vector<std::vector<uint64_t>> rows;
    std::vector<std::string> names;
    for (uint8_t action = 0; action < 2; ++action) {
        const uint32_t count = msg->getU32();
        protocolcounts::requireCount(count, msg, minOffer);
        rows.reserve(rows.size() + count);
        names.reserve(names.size() + count);
        for (uint32_t i = 0; i < count; ++i) {
            MarketOffer offer = parseMarketOffer(msg, action, requestCode);
            // A handler that ended the session: nothing more of this message is read.
            if (!gameevents::raiseIn(protocol.asGameLink(), "onMarketReadOffer", offer.action, offer.amount,
                                     offer.counter, offer.itemId, offer.playerName, offer.price, offer.state,
                                     offer.timestamp, offer.requestCode, offer.tier))
                return;
            rows.push_back({offer.action, offer.amount, offer.counter, offer.itemId, offer.price, offer.state,
                            offer.timestamp, offer.requestCode, offer.tier});
            names.push_back(std::move(offer.playerName));
        }
    }
    gameevents::raise("onMarketBrowse", rows, names);
}

// ---- quick loot, supply stash, item information ----

void parseLootContainers(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocoltrade;
    const bool wide = g_game.getClientVersion() >= WideLootContainersVersion;
    const bool fallback = msg->getU8() != 0;
    const uint8_t count = msg->getU8();
    std::vector<std::tuple<uint8_t, uint16_t, uint16_t>> entries;
    protocolcounts::reserveCount(entries, count, msg, wide ? 5 : 3);
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t category = msg->getU8();
        const uint16_t itemId = msg->getU16();
        const uint16_t secondId = wide ? msg->getU16() : 0;
        entries.emplace_back(category, itemId, secondId);
    }
    gameevents::raise("onQuickLootContainers", fallback, entries);
}

void parseSupplyStash(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocoltrade;
    const auto entries = tradeReadItemAmounts<uint32_t>(msg);
    if (g_game.getProtocolVersion() < StashWithoutTrailerProtocolVersion)
        msg->getU16();
    gameevents::raise("onSupplyStashEnter", entries);
}

void parseSupplyStashAvailable(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const bool available = msg->getU8() != 0;
    if (g_game.getProtocolVersion() >= StashAvailableTrailerProtocolVersion)
        msg->getU8();
    protocol.localPlayer()->setSupplyStashAvailable(available);
}

void parseItemInfo(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocoltrade;
    const bool wide = tradeHas(Lmr::FeatureCountU16);
    const uint8_t count = msg->getU8();
    std::vector<std::tuple<ItemPtr, std::string>> entries;
    protocolcounts::reserveCount(entries, count, msg, wide ? 6 : 5);
    for (uint8_t i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        const uint16_t countOrSubType = wide ? msg->getU16() : msg->getU8();
        ItemPtr item = tradeItem(itemId, countOrSubType);
        entries.emplace_back(std::move(item), msg->getString());
    }
    gameevents::raise("onItemInfo", entries);
}

} // namespace

} // namespace protocolreaders

// ---- the reader table ----

namespace {

void readMarketEnterForVersion(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    if (g_game.getClientVersion() >= protocolversions::ForgeVersion)
        protocolreaders::parseMarketEnter(protocol, msg);
    else
        protocolreaders::parseMarketEnterOld(protocol, msg);
}

} // namespace

void registerTradeReaders(ServerReaderTable& table)
{
    table.add(ServerOpcode::SupplyStash, &protocolreaders::parseSupplyStash);
    table.add(ServerOpcode::SupplyStashAvailable, &protocolreaders::parseSupplyStashAvailable);
    table.add(ServerOpcode::OpenContainer, &protocolreaders::parseOpenContainer);
    table.add(ServerOpcode::CloseContainer, &protocolreaders::parseCloseContainer);
    table.add(ServerOpcode::ContainerAddItem, &protocolreaders::parseContainerAddItem);
    table.add(ServerOpcode::ContainerUpdateItem, &protocolreaders::parseContainerUpdateItem);
    table.add(ServerOpcode::ContainerRemoveItem, &protocolreaders::parseContainerRemoveItem);
    table.add(ServerOpcode::OpenNpcTrade, &protocolreaders::parseOpenNpcTrade);
    table.add(ServerOpcode::PlayerGoods, &protocolreaders::parsePlayerGoods);
    table.add(ServerOpcode::CloseNpcTrade, &protocolreaders::parseCloseNpcTrade);
    table.add(ServerOpcode::OwnTrade, &protocolreaders::parseOwnTrade);
    table.add(ServerOpcode::CounterTrade, &protocolreaders::parseCounterTrade);
    table.add(ServerOpcode::CloseTrade, &protocolreaders::parseCloseTrade);
    table.add(ServerOpcode::LootContainers, &protocolreaders::parseLootContainers);
    table.add(ServerOpcode::ItemInfo, &protocolreaders::parseItemInfo);
    table.add(ServerOpcode::MarketEnter, &readMarketEnterForVersion);
    table.add(ServerOpcode::MarketDetail, &protocolreaders::parseMarketDetail);
    table.add(ServerOpcode::MarketBrowse, &protocolreaders::parseMarketBrowse);
}
