// The messages of the prey window (its slots in each of their states, free rerolls, time left,
// the reroll price) and of the imbuement window (open, item, scroll, close). Each handler
// reads its whole message and then raises one g_game event; the game state is not changed.
// Logic-and-draw thread.

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/logging/logger.h"
#include "game/protocol/protocolcounts.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/protocol/serverreadertable.h"
#include "game/state/game.h"
#include "game/state/gamecasts.h"
#include "game/state/gameevents.h"
#include "game/state/gamerecordcasts.h"
#include "game/things/item.h"
#include "game/things/thingtype.h"
#include "game/things/thingtypemanager.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "util/exception.h"

namespace {

// Client versions at which the prey and imbuement messages change their layout.
// From it the reroll time of a prey slot is 32-bit and followed by one more byte.
constexpr uint16_t WidePreyRerollTimeVersion = 1150;
// From this protocol version the reroll price carries two card prices.
constexpr uint16_t PreyCardPricesProtocolVersion = 1230;
// From it the imbuement window names its type, carries more bytes per slot and refuses
// item ids without a thing type.
constexpr uint16_t TypedImbuementWindowVersion = 1510;

} // namespace

namespace protocolprey {

// The smallest imbuement record on the wire (from client 1510: the tier byte for the group,
// no premium flag, no rate and protection cost).
constexpr size_t PreyImbuementMinBytes = 20;

// The rest of the network message is never read as further server messages: its layout is
// unknown after a selector this client does not know.
void preyDropRest(const InputMessagePtr& msg)
{
    msg->restoreView(msg->getHeaderPos(), msg->getHeaderPos() + msg->getMessageSize(), msg->getMessageSize());
}

// The time until the next free reroll and the trailing byte that close every prey form.
struct PreyRerollTail
{
    uint32_t time = 0;
    uint8_t trailing = 0;
};

PreyRerollTail preyReadTail(const InputMessagePtr& msg)
{
    PreyRerollTail tail;
    if (g_game.getClientVersion() >= WidePreyRerollTimeVersion) {
        tail.time = msg->getU32();
        tail.trailing = msg->getU8();
    } else {
        tail.time = msg->getU16();
    }
    return tail;
}

std::vector<uint16_t> preyReadRaceIds(const InputMessagePtr& msg)
{
    return protocolcounts::readBoundedList(msg, msg->getU16(), 2, [&] { return msg->getU16(); });
}

// Lua takes a creature list as two parallel lists.
std::pair<std::vector<std::string>, std::vector<Outfit>> preySplit(std::vector<PreyMonster> monsters)
{
    std::pair<std::vector<std::string>, std::vector<Outfit>> lists;
    lists.first.reserve(monsters.size());
    lists.second.reserve(monsters.size());
    for (PreyMonster& monster : monsters) {
        lists.first.push_back(std::move(monster.name));
        lists.second.push_back(std::move(monster.outfit));
    }
    return lists;
}

// The needed items of an imbuement window: a 32-bit count of (item id, count) pairs.
std::vector<ItemPtr> preyReadNeededItems(const InputMessagePtr& msg)
{
    return protocolcounts::readBoundedList(msg, msg->getU32(), 4, [&] {
        const uint16_t id = msg->getU16();
        const uint16_t amount = msg->getU16();
        ItemPtr item = Item::create(id);
        item->setCount(amount);
        return item;
    });
}

// The item type of an id, or null when there is none; no lookup error line (the window's
// item may be one this client does not know).
const ThingType* preyItemType(uint16_t id)
{
    if (!g_things.isValidDatId(id, ThingCategoryItem))
        return nullptr;
    const ThingType* type = g_things.getRawThingType(id, ThingCategoryItem);
    return type && !type->isNull() ? type : nullptr;
}

} // namespace protocolprey

namespace protocolreaders {

// Each reads its whole message, then raises one g_game event; a cut message raises none.

namespace {

void parsePreyFreeRerolls(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t slot = msg->getU8();
    const uint16_t value = msg->getU16();
    gameevents::raise("onPreyFreeRerolls", slot, value);
}

void parsePreyTimeLeft(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t slot = msg->getU8();
    const uint16_t timeLeft = msg->getU16();
    gameevents::raise("onPreyTimeLeft", slot, timeLeft);
}

void parsePreyRerollPrice(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolprey;
    const uint32_t price = msg->getU32();
    uint8_t first = 0;
    uint8_t second = 0;
    if (g_game.getProtocolVersion() >= PreyCardPricesProtocolVersion) {
        first = msg->getU8();
        second = msg->getU8();
        if (!g_game.getFeature(Lmr::FeatureSoulseals)) {
            msg->getU32();
            msg->getU32();
            msg->getU8();
            msg->getU8();
        }
    }
    gameevents::raise("onPreyRerollPrice", price, first, second);
}

// A state above 6: a warning, and the rest of the network message is dropped.
void parsePreyData(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolprey;
    const uint8_t slot = msg->getU8();
    const uint8_t state = msg->getU8();
    switch (state) {
        case 0: {
            const uint8_t unlockState = msg->getU8();
            const PreyRerollTail tail = preyReadTail(msg);
            gameevents::raise("onPreyLocked", slot, unlockState, tail.time, tail.trailing);
            break;
        }
        case 1: {
            const PreyRerollTail tail = preyReadTail(msg);
            gameevents::raise("onPreyInactive", slot, tail.time, tail.trailing);
            break;
        }
        case 2: {
            const PreyMonster monster = getPreyMonster(msg);
            const uint8_t firstDetail = msg->getU8();
            const uint16_t detailValue = msg->getU16();
            const uint8_t secondDetail = msg->getU8();
            const uint16_t timeLeft = msg->getU16();
            const PreyRerollTail tail = preyReadTail(msg);
            gameevents::raise("onPreyActive", slot, monster.name, monster.outfit, firstDetail, detailValue,
                              secondDetail, timeLeft, tail.time, uint8_t(0), tail.trailing);
            break;
        }
        case 3: {
            const auto [names, outfits] = preySplit(getPreyMonsters(msg));
            const PreyRerollTail tail = preyReadTail(msg);
            gameevents::raise("onPreySelection", slot, names, outfits, tail.time, tail.trailing);
            break;
        }
        case 4: {
            const uint8_t firstDetail = msg->getU8();
            const uint16_t detailValue = msg->getU16();
            const uint8_t secondDetail = msg->getU8();
            const auto [names, outfits] = preySplit(getPreyMonsters(msg));
            const PreyRerollTail tail = preyReadTail(msg);
            gameevents::raise("onPreySelectionChangeMonster", slot, names, outfits, firstDetail, detailValue,
                              secondDetail, tail.time, tail.trailing);
            break;
        }
        case 5: {
            const std::vector<uint16_t> races = preyReadRaceIds(msg);
            const PreyRerollTail tail = preyReadTail(msg);
            gameevents::raise("onPreyListSelection", slot, races, tail.time, tail.trailing);
            break;
        }
        case 6: {
            msg->getU8();
            msg->getU16();
            msg->getU8();
            const std::vector<uint16_t> races = preyReadRaceIds(msg);
            const PreyRerollTail tail = preyReadTail(msg);
            gameevents::raise("onPreyWildcardSelection", slot, races, tail.time, tail.trailing);
            break;
        }
        default:
            // The bytes after an unknown state have a layout this client cannot know.
            g_logger.warning("[ProtocolGame::parsePreyData] opcode 0xE8: unknown prey state {}", state);
            preyDropRest(msg);
            break;
    }
}

// A window type above 2: a warning, and the rest of the network message is dropped; from
// client 1510 an item id without a thing type throws.
void parseImbuementWindow(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolprey;
    const uint16_t client = g_game.getClientVersion();
    uint8_t windowType = 1;
    if (client >= TypedImbuementWindowVersion) {
        windowType = msg->getU8();
        if (windowType > 2) {
            // The bytes after an unknown window type have a layout this client cannot know.
            g_logger.warning("ProtocolGame::parseImbuementWindow: unexpected windowType {}", windowType);
            preyDropRest(msg);
            return;
        }
    }

    const auto readImbuements = [&] {
        return protocolcounts::readBoundedList(msg, msg->getU16(), PreyImbuementMinBytes,
                                               [&] { return getImbuementInfo(msg); });
    };

    switch (windowType) {
        case 0: {
            msg->getU8();
            const uint16_t itemId = msg->getU16();
            const uint32_t value = msg->getU32();
            gameevents::raise("onOpenImbuementWindow", itemId, value);
            break;
        }
        case 1: {
            if (client >= TypedImbuementWindowVersion)
                msg->getU8();
            const uint16_t itemId = msg->getU16();
            const ThingType* type = preyItemType(itemId);
            if (!type && client >= TypedImbuementWindowVersion)
                throw stdext::exception(fmt::format(
                    "ProtocolGame::parseImbuementWindow: unable to resolve thing type for item id {}", itemId));
            const uint8_t tier = type && type->getClassification() > 0 ? msg->getU8() : 0;
            const uint8_t slotCount = msg->getU8();
            std::map<int, std::tuple<Imbuement, uint32_t, uint32_t>> slots;
            for (uint8_t index = 0; index < slotCount; ++index) {
                if (msg->getU8() != 1)
                    continue;
                Imbuement imbuement = getImbuementInfo(msg);
                const uint32_t first = msg->getU32();
                const uint32_t second = msg->getU32();
                slots.emplace(int(index), std::make_tuple(std::move(imbuement), first, second));
            }
            const std::vector<Imbuement> available = readImbuements();
            const std::vector<ItemPtr> needed = preyReadNeededItems(msg);
            gameevents::raise("onImbuementItem", itemId, tier, slotCount, slots, available, needed);
            break;
        }
        default: {
            msg->getU8();
            msg->getU8();
            if (client >= TypedImbuementWindowVersion)
                msg->getU8();
            const std::vector<Imbuement> available = readImbuements();
            const std::vector<ItemPtr> needed = preyReadNeededItems(msg);
            gameevents::raise("onImbuementScroll", available, needed);
            break;
        }
    }
}

void parseCloseImbuementWindow(ProtocolGame&, const InputMessagePtr& /*msg*/)
{
    gameevents::raise("onCloseImbuementWindow");
}

} // namespace

} // namespace protocolreaders

// ---- the reader table ----

namespace {

// With the prey reroll record feature 0xE6 is a 32-bit record the client skips.
void readPreyFreeRerollsOrRecord(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    if (!g_game.getFeature(Lmr::FeaturePreyRerollRecord)) {
        protocolreaders::parsePreyFreeRerolls(protocol, msg);
        return;
    }
    protocolcounts::skipChecked(msg, protocolcounts::U32Size);
}

} // namespace

void registerPreyReaders(ServerReaderTable& table)
{
    table.add(ServerOpcode::PreyFreeRerolls, &readPreyFreeRerollsOrRecord);
    table.add(ServerOpcode::PreyTimeLeft, &protocolreaders::parsePreyTimeLeft);
    table.add(ServerOpcode::PreyData, &protocolreaders::parsePreyData);
    table.add(ServerOpcode::PreyRerollPrice, &protocolreaders::parsePreyRerollPrice);
    table.add(ServerOpcode::ImbuementWindow, &protocolreaders::parseImbuementWindow);
    table.add(ServerOpcode::CloseImbuementWindow, &protocolreaders::parseCloseImbuementWindow);
}
