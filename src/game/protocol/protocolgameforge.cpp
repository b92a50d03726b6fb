// The messages of the forge window (prices and rates, the offer when it opens, a result, the
// history) and of the wheel of destiny. Each handler reads its whole message into plain records
// and then raises one g_game event; none changes the game state, the Lua modules own the
// windows. Logic-and-draw thread.

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/logging/logger.h"
#include "game/protocol/protocolcounts.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/protocol/protocolversions.h"
#include "game/protocol/serverreadertable.h"
#include "game/state/game.h"
#include "game/state/gameevents.h"
#include "game/state/gamerecordcasts.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"

namespace {

// Client and protocol versions at which the forge and wheel messages change their layout.
// From it the two dust maxima of the forge data are 16-bit.
constexpr uint16_t WideDustMaximaVersion = 1316;
// From this protocol version the wheel's scrolls carry their points.
constexpr uint16_t WheelScrollPointsProtocolVersion = 1500;
// From this protocol version the wheel may end with the earned points.
constexpr uint16_t WheelEarnedPointsProtocolVersion = 1510;

} // namespace

namespace protocolforge {

// How many trailing wheel bytes the hex warning shows, as the unhandled-opcode line does.
constexpr int WheelDumpBytes = 32;
// The wheel has this many slots of invested points.
constexpr int WheelSlotCount = 36;

ForgeItem forgeReadItem(const InputMessagePtr& msg)
{
    ForgeItem item;
    item.id = msg->getU16();
    item.tier = msg->getU8();
    item.count = msg->getU16();
    return item;
}

// An 8-bit count of (tier, price) entries.
std::vector<ForgeTierPrice> forgeReadTierPrices(const InputMessagePtr& msg)
{
    return protocolcounts::readBoundedList(msg, msg->getU8(), 9, [&] {
        ForgeTierPrice price;
        price.tier = msg->getU8();
        price.price = msg->getU64();
        return price;
    });
}

// A donor list (items with tiers) and a receiver list (items without; tier 0).
ForgeTransfer forgeReadTransfer(const InputMessagePtr& msg)
{
    ForgeTransfer transfer;
    transfer.donors = protocolcounts::readBoundedList(msg, msg->getU16(), 5, [&] { return forgeReadItem(msg); });
    transfer.receivers = protocolcounts::readBoundedList(msg, msg->getU16(), 4, [&] {
        ForgeItem item;
        item.id = msg->getU16();
        item.count = msg->getU16();
        return item;
    });
    return transfer;
}

std::vector<ForgeTransfer> forgeReadTransfers(const InputMessagePtr& msg)
{
    return protocolcounts::readBoundedList(msg, msg->getU8(), 4, [&] { return forgeReadTransfer(msg); });
}

// Position-value pairs; a repeated position keeps its last value.
std::map<uint8_t, uint8_t> wheelReadUpgrades(const InputMessagePtr& msg, const char* kind)
{
    const uint8_t count = msg->getU8();
    g_logger.debug("[ProtocolGame::parseOpenWheelWindow] {} upgrades: {}", kind, count);
    std::map<uint8_t, uint8_t> upgrades;
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t position = msg->getU8();
        const uint8_t value = msg->getU8();
        g_logger.debug("[ProtocolGame::parseOpenWheelWindow] {} upgrade at {}: {}", kind, position, value);
        upgrades[position] = value;
    }
    return upgrades;
}

// The first WheelDumpBytes unread bytes as "xx " each.
std::string wheelHexDump(const InputMessagePtr& msg)
{
    const int shown = std::min(std::max(0, msg->getUnreadSize()), WheelDumpBytes);
    const uint8_t* data = msg->getReadBuffer();
    std::string text;
    text.reserve(size_t(shown) * 3);
    for (int i = 0; i < shown; ++i)
        fmt::format_to(std::back_inserter(text), "{:02x} ", data[i]);
    return text;
}

} // namespace protocolforge

namespace protocolreaders {

// Each reads its whole message, then raises one g_game event; a cut message raises none.

namespace {

void parseForgeData(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolforge;
    const uint16_t client = g_game.getClientVersion();
    ForgeData data;
    data.classPrices = protocolcounts::readBoundedList(msg, msg->getU8(), 2, [&] {
        ForgeClassPrices prices;
        prices.classId = msg->getU8();
        prices.tiers = forgeReadTierPrices(msg);
        return prices;
    });

    const bool convergence = g_game.getFeature(Lmr::FeatureForgeConvergence);
    data.hasConvergence = convergence;
    if (g_game.getFeature(Lmr::FeatureForgeGrades)) {
        data.fusionGrades = protocolcounts::readBoundedList(msg, msg->getU8(), 2, [&] {
            ForgeFusionGrade grade;
            grade.tier = msg->getU8();
            grade.exaltedCores = msg->getU8();
            return grade;
        });
        if (convergence) {
            data.convergenceFusionPrices = forgeReadTierPrices(msg);
            data.convergenceTransferPrices = forgeReadTierPrices(msg);
        }
        data.dustPercent = msg->getU8();
        data.dustToSliver = msg->getU8();
        data.sliverToCore = msg->getU8();
        data.dustPercentUpgrade = msg->getU8();
        if (client < WideDustMaximaVersion) {
            data.maxDustLevel = msg->getU8();
            data.maxDustCap = msg->getU8();
        } else {
            data.maxDustLevel = msg->getU16();
            data.maxDustCap = msg->getU16();
        }
        data.normalDustFusion = msg->getU8();
        if (convergence)
            data.convergenceDustFusion = msg->getU8();
        data.normalDustTransfer = msg->getU8();
        if (convergence)
            data.convergenceDustTransfer = msg->getU8();
        data.fusionChanceBase = msg->getU8();
        data.fusionChanceImproved = msg->getU8();
        data.fusionReduceTierLoss = msg->getU8();
    } else {
        // The same block's bytes, unread: the four dust rates, the two dust maxima (one byte each
        // in older clients), the dust fusion and transfer (each twice with convergence) and the
        // three fusion chances.
        using protocolcounts::U8Size;
        const uint64_t maximumSize = client < WideDustMaximaVersion ? U8Size : protocolcounts::U16Size;
        const uint64_t skipped = 4 * U8Size + 2 * maximumSize + (convergence ? 4 : 2) * U8Size + 3 * U8Size;
        for (uint64_t i = 0; i < skipped; ++i)
            msg->getU8();
    }
    gameevents::raise("forgeData", data);
}

void parseOpenForge(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolforge;
    ForgeOpenData data;
    data.fusionItems = protocolcounts::readBoundedList(msg, msg->getU16(), 6, [&] {
        msg->getU8();
        return forgeReadItem(msg);
    });
    data.convergenceFusion = protocolcounts::readBoundedList(msg, msg->getU16(), 1, [&] {
        return protocolcounts::readBoundedList(msg, msg->getU8(), 5, [&] { return forgeReadItem(msg); });
    });
    data.transfers = forgeReadTransfers(msg);
    data.convergenceTransfers = forgeReadTransfers(msg);
    data.dustLevel = msg->getU16();
    gameevents::raise("onOpenForge", data);
}

void parseBrowseForgeHistory(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolforge;
    const uint16_t page = msg->getU16();
    const uint16_t lastPage = msg->getU16();
    const uint8_t count = msg->getU8();
    const std::vector<ForgeHistoryEntry> entries = protocolcounts::readBoundedList(msg, count, 8, [&] {
        ForgeHistoryEntry entry;
        entry.createdAt = msg->getU32();
        entry.actionType = msg->getU8();
        entry.description = msg->getString();
        entry.bonus = msg->getU8();
        return entry;
    });
    gameevents::raise("onBrowseForgeHistory", page, lastPage, count, entries);
}

void parseCloseForgeWindow(ProtocolGame&, const InputMessagePtr& /*msg*/)
{
    gameevents::raise("onCloseForgeCloseWindows");
}

void parseForgeResult(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolforge;
    ForgeResultData result;
    result.actionType = msg->getU8();
    result.convergence = msg->getU8() == 1;
    result.success = msg->getU8() == 1;
    result.leftItemId = msg->getU16();
    result.leftTier = msg->getU8();
    result.rightItemId = msg->getU16();
    result.rightTier = msg->getU8();
    if (result.actionType == 1) {
        msg->getU8();
    } else {
        result.bonus = msg->getU8();
        if (result.bonus == 2) {
            result.coreCount = msg->getU8();
        } else if (result.bonus >= 4 && result.bonus <= 8) {
            result.leftItemId = msg->getU16();
            result.leftTier = msg->getU8();
        }
    }
    gameevents::raise("forgeResultData", result);
}

// Takes every byte left after its layout (two bounded warning lines).
void parseOpenWheelWindow(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolforge;
    // Debug lines go through the formatting forms only: nothing is formatted while the debug
    // level is off.
    const uint32_t playerId = msg->getU32();
    g_logger.debug("[ProtocolGame::parseOpenWheelWindow] player id: {}", playerId);
    const uint8_t canView = msg->getU8();
    g_logger.debug("[ProtocolGame::parseOpenWheelWindow] can view: {}", canView);
    if (canView == 0) {
        g_logger.debug("[ProtocolGame::parseOpenWheelWindow] player {} may not open the wheel", playerId);
        gameevents::raise("onDestinyWheel", playerId, canView, 0, 0, 0, 0, std::vector<uint16_t>{},
                          std::vector<uint16_t>{}, std::vector<uint16_t>{}, std::vector<WheelGem>{},
                          std::map<uint8_t, uint8_t>{}, std::map<uint8_t, uint8_t>{}, 0);
        return;
    }

    const uint8_t changeState = msg->getU8();
    const uint8_t vocation = msg->getU8();
    g_logger.debug("[ProtocolGame::parseOpenWheelWindow] change state: {}, vocation: {}", changeState, vocation);
    const uint16_t points = msg->getU16();
    const uint16_t extraPoints = msg->getU16();
    g_logger.debug("[ProtocolGame::parseOpenWheelWindow] points: {}, extra points: {}", points, extraPoints);

    std::vector<uint16_t> slots;
    slots.reserve(WheelSlotCount);
    g_logger.debug("[ProtocolGame::parseOpenWheelWindow] slots: {}", WheelSlotCount);
    for (int i = 0; i < WheelSlotCount; ++i) {
        slots.push_back(msg->getU16());
        g_logger.debug("[ProtocolGame::parseOpenWheelWindow] slot {}: {}", i, slots.back());
    }

    const bool scrollPoints = g_game.getProtocolVersion() >= WheelScrollPointsProtocolVersion;
    const uint16_t scrollCount = msg->getU16();
    g_logger.debug("[ProtocolGame::parseOpenWheelWindow] scrolls: {}", scrollCount);
    std::vector<uint16_t> scrolls;
    protocolcounts::reserveBounded(scrolls, scrollCount, msg, 2);
    for (uint16_t i = 0; i < scrollCount; ++i) {
        const uint16_t id = msg->getU16();
        int extra = 0;
        // The last scroll may come without its byte.
        if (scrollPoints && msg->getUnreadSize() > 0)
            extra = msg->getU8();
        g_logger.debug("[ProtocolGame::parseOpenWheelWindow] scroll {}: extra points {}", id, extra);
        scrolls.push_back(id);
    }

    if (g_game.getFeature(Lmr::FeatureMonk) && msg->getUnreadSize() > 0) {
        const uint8_t monkQuest = msg->getU8();
        g_logger.debug("[ProtocolGame::parseOpenWheelWindow] monk quest: {}", monkQuest);
    }
    if (g_game.getFeature(Lmr::FeatureSoulseals))
        msg->getU16();

    const uint8_t activeCount = msg->getU8();
    g_logger.debug("[ProtocolGame::parseOpenWheelWindow] active gems: {}", activeCount);
    std::vector<uint16_t> activeGems;
    protocolcounts::reserveBounded(activeGems, activeCount, msg, 2);
    for (uint8_t i = 0; i < activeCount; ++i) {
        activeGems.push_back(msg->getU16());
        g_logger.debug("[ProtocolGame::parseOpenWheelWindow] active gem: {}", activeGems.back());
    }

    const uint16_t gemCount = msg->getU16();
    g_logger.debug("[ProtocolGame::parseOpenWheelWindow] revealed gems: {}", gemCount);
    std::vector<WheelGem> gems;
    protocolcounts::reserveBounded(gems, gemCount, msg, 6);
    for (uint16_t i = 0; i < gemCount; ++i) {
        WheelGem gem;
        gem.gemID = msg->getU16();
        gem.locked = msg->getU8();
        gem.gemDomain = msg->getU8();
        gem.gemType = msg->getU8();
        gem.lesserBonus = msg->getU8();
        if (gem.gemType >= 1)
            gem.regularBonus = msg->getU8();
        if (gem.gemType >= 2)
            gem.supremeBonus = msg->getU8();
        g_logger.debug("[ProtocolGame::parseOpenWheelWindow] gem {}: locked {}, domain {}, type {}, bonuses {} {} {}",
                       gem.gemID, gem.locked, gem.gemDomain, gem.gemType, gem.lesserBonus, gem.regularBonus,
                       gem.supremeBonus);
        gems.push_back(gem);
    }

    const std::map<uint8_t, uint8_t> basicUpgrades = wheelReadUpgrades(msg, "basic");
    const std::map<uint8_t, uint8_t> supremeUpgrades = wheelReadUpgrades(msg, "supreme");

    if (g_game.getProtocolVersion() >= WheelEarnedPointsProtocolVersion && msg->getUnreadSize() > 0) {
        const uint8_t earned = msg->getU8();
        g_logger.debug("[ProtocolGame::parseOpenWheelWindow] earned from achievements: {}", earned);
    }

    // Bytes of a newer layout are taken here, so the dispatch never runs them as messages. The
    // hex line is bounded: a large tail would otherwise write a huge line for every message.
    if (const int trailing = msg->getUnreadSize(); trailing > 0) {
        g_logger.warning("[ProtocolGame::parseOpenWheelWindow] {} trailing bytes discarded", trailing);
        g_logger.warning("[ProtocolGame::parseOpenWheelWindow] trailing bytes{}: {}",
                         trailing > WheelDumpBytes ? fmt::format(" (first {} of {})", WheelDumpBytes, trailing) : "",
                         wheelHexDump(msg));
        for (int left = trailing; left > 0; left = msg->getUnreadSize())
            msg->skipBytes(uint16_t(std::min(left, 0xFFFF)));
    }

    gameevents::raise("onDestinyWheel", playerId, canView, changeState, vocation, points, extraPoints, slots, scrolls,
                      activeGems, gems, basicUpgrades, supremeUpgrades, 0);
}

} // namespace

} // namespace protocolreaders

// ---- the reader table ----

namespace {

// Below ForgeVersion 0x86 and 0x87 are creature messages, and 0x8A stands alone.
void readForgeDataOrCreatureMark(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    if (g_game.getClientVersion() >= protocolversions::ForgeVersion)
        protocolreaders::parseForgeData(protocol, msg);
    else
        protocolreaders::parseCreatureMark(protocol, msg);
}

void readOpenForgeOrTrappers(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    if (g_game.getClientVersion() >= protocolversions::ForgeVersion)
        protocolreaders::parseOpenForge(protocol, msg);
    else
        protocolreaders::parseTrappers(protocol, msg);
}

void readForgeResultForVersion(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    if (g_game.getClientVersion() >= protocolversions::ForgeVersion)
        protocolreaders::parseForgeResult(protocol, msg);
}

} // namespace

void registerForgeReaders(ServerReaderTable& table)
{
    table.add(ServerOpcode::OpenWheelWindow, &protocolreaders::parseOpenWheelWindow);
    table.add(ServerOpcode::ForgeData, &readForgeDataOrCreatureMark);
    table.add(ServerOpcode::OpenForge, &readOpenForgeOrTrappers);
    table.add(ServerOpcode::BrowseForgeHistory, &protocolreaders::parseBrowseForgeHistory);
    table.add(ServerOpcode::CloseForgeWindow, &protocolreaders::parseCloseForgeWindow);
    table.add(ServerOpcode::ForgeResult, &readForgeResultForVersion);
}
