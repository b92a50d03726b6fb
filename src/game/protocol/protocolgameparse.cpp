// The dispatcher of ProtocolGame and the server messages of the login and the session.
// Logic-and-draw thread.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "game/map/map.h"
#include "game/protocol/protocolfeatures.h"
#include "game/protocol/protocolcounts.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "game/state/localplayer.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "util/exception.h"
#include "util/stats.h"

namespace {

// Statistics table of the opcodes.
constexpr int OpcodeStats = 6;
// Bytes shown by the unhandled-opcode warning.
constexpr int UnhandledDumpBytes = 32;
// Bytes shown by the error line and the "packet.log" record; a hostile server could otherwise
// make every record as large as its message.
constexpr int ErrorDumpBytes = 256;
// "packet.log" is moved aside to "packet.log.1" at this size (one old file is kept).
constexpr uintmax_t PacketLogLimit = 1024 * 1024;

// The first `limit` unread bytes as "XX " each, then (when asked) how many were left out.
std::string unreadBytes(const InputMessagePtr& msg, int limit, bool countRest)
{
    const int unread = std::max(0, msg->getUnreadSize());
    const int shown = std::min(unread, limit);
    const uint8_t* data = msg->getReadBuffer();
    std::string text;
    text.reserve(size_t(shown) * 3 + 24);
    for (int i = 0; i < shown; ++i)
        fmt::format_to(std::back_inserter(text), "{:02X} ", data[i]);
    if (countRest && unread > shown)
        fmt::format_to(std::back_inserter(text), "... ({} more)", unread - shown);
    return text;
}

void appendPacketLog(const std::string& record)
{
    const std::string& dir = g_resources.getWriteDir();
    if (dir.empty())
        return;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::path(dir) / "packet.log";
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size >= PacketLogLimit) {
        std::filesystem::path old = path;
        old += ".1";
        std::filesystem::rename(path, old, ec);
    }
    std::ofstream out(path, std::ios::app | std::ios::binary);
    if (out)
        out << record;
}

void skipMessageRest(const InputMessagePtr& msg)
{
    msg->restoreView(msg->getHeaderPos(), msg->getHeaderPos() + msg->getMessageSize(), msg->getMessageSize());
}

template<typename... T>
void raiseGame(std::string_view event, const T&... args)
{
    g_lua.callGlobalField("g_game", event, args...);
}

} // namespace

// ---- dispatch ----

void ProtocolGame::parseMessage(const InputMessagePtr& msg)
{
    // Handlers may end the session and release the game's pointer to this protocol.
    const auto self = asProtocol();
    int opcode = -1;
    int previous = -1;
    try {
        while (!msg->eof()) {
            opcode = msg->getU8();

            const bool timed = !g_stats.isPaused();
            std::chrono::steady_clock::time_point start;
            if (timed)
                start = std::chrono::steady_clock::now();

            // Only the game's own session starts the game: one a script made has no game to start.
            if (!m_gameInitialized && opcode > 50 && !g_game.getFeature(FeatureLoginPending) &&
                g_game.getProtocolGame().get() == this) {
                m_gameInitialized = true;
                g_game.processGameStart();
                if (isDisconnected())
                    return;
            }

            // What Lua may change: a false answer puts all of it back.
            const uint32_t headerPos = msg->getHeaderPos();
            const uint32_t readPos = msg->getReadPos();
            const uint32_t size = msg->getMessageSize();
            bool byLua = callLuaField<bool>("onOpcode", opcode, msg);
            if (byLua) {
                // A script that reset or replaced the buffer would have this opcode read again
                // for ever.
                if (msg->getHeaderPos() != headerPos || msg->getReadPos() < readPos)
                    throw stdext::exception(fmt::format(
                        "onOpcode took opcode 0x{:02X} but left the read position at or before it", opcode));
            } else {
                msg->restoreView(headerPos, readPos, size);
                if (!dispatchOpcode(uint8_t(opcode), msg))
                    logUnhandledOpcode(uint8_t(opcode), previous, msg);
                previous = opcode;
            }

            if (timed) {
                const auto elapsed = std::chrono::steady_clock::now() - start;
                const auto micros = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000;
                g_stats.add(OpcodeStats, std::make_unique<StatsRecord>(
                                             uint64_t(micros), fmt::format("{} (0x{:02X})", opcode, opcode), ""));
            }
            // A handler ended the session (a script cancelled the login, say): nothing more.
            if (isDisconnected())
                return;
        }
    } catch (const std::exception& e) {
        reportParseError(msg, opcode, previous, e.what());
    }
}

void ProtocolGame::logUnhandledOpcode(uint8_t opcode, int previous, const InputMessagePtr& msg)
{
    const int unread = std::max(0, msg->getUnreadSize());
    g_logger.warning(
        "[{}] Unhandled opcode 0x{:02X} ({}) with {} unread bytes; previous opcode: {}; next bytes: {}",
        g_game.getClientVersion(), opcode, opcode, unread, opcodeText(previous), unreadBytes(msg, UnhandledDumpBytes, false));
    skipMessageRest(msg);
}

void ProtocolGame::reportParseError(const InputMessagePtr& msg, int opcode, int previous, std::string_view error)
{
    const int unread = std::max(0, msg->getUnreadSize());
    const uint32_t pos = msg->getReadPos();
    const std::string bytes = unreadBytes(msg, ErrorDumpBytes, true);
    const int protocol = g_game.getProtocolVersion();
    g_logger.error("ProtocolGame parse message exception ({} bytes, {} unread at pos {}, last opcode: {}, "
                   "prev opcode: {}, protocol: {}): {}\nNext unread bytes: {}\n",
                   msg->getMessageSize(), unread, pos, opcodeText(opcode), opcodeText(previous), protocol, error, bytes);
    appendPacketLog(fmt::format("[EXCEPTION] {} unread bytes at pos: {}, protocol: {}, current: {}, "
                                "prev: {}, error: {}\nBytes: {}\n",
                                unread, pos, protocol, opcodeText(opcode), opcodeText(previous), error, bytes));
}

// The opcode table. An opcode without a row (0x00-0x09, 0xCB, 0xDB, 0xE3, 0xF7, ...) is
// unhandled: a warning, and the rest of its network message is dropped.
bool ProtocolGame::dispatchOpcode(uint8_t opcode, const InputMessagePtr& msg)
{
    const uint16_t client = g_game.getClientVersion();
    switch (opcode) {
    case 0x0A:
        if (g_game.getFeature(FeatureLoginPending))
            parsePendingGame(msg);
        else
            parseLogin(msg);
        return true;
    case 0x0B: parseGMActions(msg); return true;
    case 0x0F: parseEnterGame(msg); return true;
    case 0x11: parseUpdateNeeded(msg); return true;
    case 0x14: parseLoginError(msg); return true;
    case 0x15: parseLoginAdvice(msg); return true;
    case 0x16: parseLoginWait(msg); return true;
    case 0x17: parseLogin(msg); return true;
    case 0x18: parseSessionEnd(msg); return true;
    case 0x1A: parseBugReport(msg); return true;
    case 0x1D:
        if (g_game.getFeature(FeatureClientPing))
            parsePing(msg);
        else
            parsePingBack(msg);
        return true;
    case 0x1E:
        if (g_game.getFeature(FeatureClientPing))
            parsePingBack(msg);
        else
            parsePing(msg);
        return true;
    case 0x1F: parseLoginChallenge(msg); return true;
    case 0x32: parseExtendedOpcode(msg); return true;
    case 0x43: parseFeatures(msg); return true;
    case 0x75: parseClientEvent(msg); return true;
    case 0xED: parseServerError(msg); return true;

    case 0x33: parseChangeMapAwareRange(msg); return true;
    case 0x37: parseMapShader(msg); return true;
    case 0x4B: parseFloorDescription(msg); return true;
    case 0x64: parseMapDescription(msg); return true;
    case 0x65: parseMapMoveNorth(msg); return true;
    case 0x66: parseMapMoveEast(msg); return true;
    case 0x67: parseMapMoveSouth(msg); return true;
    case 0x68: parseMapMoveWest(msg); return true;
    case 0x69: parseUpdateTile(msg); return true;
    case 0x6A: parseTileAddThing(msg); return true;
    case 0x6B: parseTileTransformThing(msg); return true;
    case 0x6C: parseTileRemoveThing(msg); return true;
    case 0x6D: parseCreatureMove(msg); return true;
    case 0x82: parseWorldLight(msg); return true;
    case 0x83: parseMagicEffect(msg); return true;
    case 0x84:
        if (client >= 1320)
            parseRemoveMagicEffect(msg);
        else
            parseAnimatedText(msg);
        return true;
    case 0xB5: parseCancelWalk(msg); return true;
    case 0xB6: parseWalkWait(msg); return true;
    case 0xBE: parseFloorChangeUp(msg); return true;
    case 0xBF: parseFloorChangeDown(msg); return true;
    case 0xDD: parseAutomapFlag(msg); return true;
    case 0xEF: parseWorldTime(msg); return true;

    case 0x1B: parseOfflineTrainingDialog(msg); return true;
    case 0x28: parseDeath(msg); return true;
    case 0x5E: parsePassiveData(msg); return true;
    case 0x78: parseAddInventoryItem(msg); return true;
    case 0x79: parseRemoveInventoryItem(msg); return true;
    case 0x9B: parseBlessDialog(msg); return true;
    case 0x9C: parseBlessings(msg); return true;
    case 0x9F: parsePlayerInfo(msg); return true;
    case 0xA0: parsePlayerStats(msg); return true;
    case 0xA1: parsePlayerSkills(msg); return true;
    case 0xA2: parsePlayerState(msg); return true;
    case 0xA3: parsePlayerCancelAttack(msg); return true;
    case 0xA4: parseSpellCooldown(msg); return true;
    case 0xA5: parseSpellGroupCooldown(msg); return true;
    case 0xA6: parseMultiUseCooldown(msg); return true;
    case 0xA7: parsePlayerModes(msg); return true;
    case 0xA9: parseRestingAreaState(msg); return true;
    case 0xB7: parseUnjustifiedStats(msg); return true;
    case 0xB8: parsePvpSituations(msg); return true;
    case 0xCD: parseItemPrices(msg); return true;
    case 0xDC: parseTutorialHint(msg); return true;
    case 0xDF: parseCoinBalance(msg); return true;
    case 0xEE: parseResourceBalance(msg); return true;
    case 0xF5: parsePlayerInventory(msg); return true;

    case 0x1C: parseNpcChatWindow(msg); return true;
    case 0x96: parseEditText(msg); return true;
    case 0x97: parseEditList(msg); return true;
    case 0xAA: parseTalk(msg); return true;
    case 0xAB: parseChannelList(msg); return true;
    case 0xAC: parseOpenChannel(msg); return true;
    case 0xAD: parseOpenPrivateChannel(msg); return true;
    case 0xAE: parseRuleViolationChannel(msg); return true;
    case 0xB0: parseRuleViolationCancel(msg); return true;
    case 0xB1:
        if (client >= 1310)
            parseHighscores(msg);
        else
            parseRuleViolationLock(msg);
        return true;
    case 0xB2: parseOpenOwnPrivateChannel(msg); return true;
    case 0xB3: parseCloseChannel(msg); return true;
    case 0xB4: parseTextMessage(msg); return true;
    case 0xD2: parseVipAdd(msg); return true;
    case 0xD3: parseVipState(msg); return true;
    case 0xD4: parseVipGroupData(msg); return true;
    case 0xF3: parseChannelEvent(msg); return true;
    case 0xFA: parseModalDialog(msg); return true;

    case 0x5B: parseTaskBoardData(msg); return true;
    case 0x5C: parseWeaponProficiencyExperience(msg); return true;
    case 0xBA: parseSoulsealsData(msg); return true;
    case 0xC1: parseHarmonyData(msg); return true;
    case 0xC4: parseWeaponProficiencyInfo(msg); return true;
    case 0xC8: parseOpenOutfitWindow(msg); return true;
    case 0xCA: parseExivaOptions(msg); return true;
    case 0xDE: parseDailyRewardCollectionState(msg); return true;
    case 0xE0: parseStoreError(msg); return true;
    case 0xE2: parseOpenRewardWall(msg); return true;
    case 0xE4: parseDailyReward(msg); return true;
    case 0xE5: parseRewardHistory(msg); return true;
    case 0xEA: parseStoreOfferDescription(msg); return true;
    case 0xF2: parseStoreCoinBalance(msg); return true;
    case 0xFB: parseStoreCategories(msg); return true;
    case 0xFC: parseStoreOffers(msg); return true;
    case 0xFD: parseStoreTransactionHistory(msg); return true;
    case 0xFE: parseStorePurchaseStatus(msg); return true;

    case 0x34: parseAttachedEffect(msg); return true;
    case 0x35: parseDetachEffect(msg); return true;
    case 0x36: parseCreatureShader(msg); return true;
    case 0x38: parseCreatureTyping(msg); return true;
    case 0x3C: parseAttachedPaperdoll(msg); return true;
    case 0x3D: parseDetachPaperdoll(msg); return true;
    case 0x86:
        if (client >= 1281)
            parseForgeData(msg);
        else
            parseCreatureMark(msg);
        return true;
    case 0x87:
        if (client >= 1281)
            parseOpenForge(msg);
        else
            parseTrappers(msg);
        return true;
    case 0x8B: parseCreatureData(msg); return true;
    case 0x8C: parseCreatureHealth(msg); return true;
    case 0x8D: parseCreatureLight(msg); return true;
    case 0x8E: parseCreatureOutfit(msg); return true;
    case 0x8F: parseCreatureSpeed(msg); return true;
    case 0x90: parseCreatureSkulls(msg); return true;
    case 0x91: parseCreatureShields(msg); return true;
    case 0x92: parseCreatureUnpass(msg); return true;
    case 0x93: parseCreaturesMark(msg); return true;
    case 0x94: parsePlayerHelpers(msg); return true;
    case 0x95: parseCreatureType(msg); return true;

    case 0x2B: parsePartyAnalyzer(msg); return true;
    case 0x5D: parseImbuementTracker(msg); return true;
    case 0x62: parseBosstiarySlots(msg); return true;
    case 0x73: parseBosstiaryInfo(msg); return true;
    case 0x76: parseInspectionList(msg); return true;
    case 0x77: parseInspectionState(msg); return true;
    case 0xB9: parseCyclopediaTracker(msg); return true;
    case 0xBD: parseBossCooldown(msg); return true;
    case 0xCC: parseImpactTracker(msg); return true;
    case 0xCE: parseSupplyTracker(msg); return true;
    case 0xCF: parseLootTracker(msg); return true;
    case 0xD0: parseQuestTracker(msg); return true;
    case 0xD1: parseKillTracker(msg); return true;
    case 0xD5: parseBestiaryRaces(msg); return true;
    case 0xD6: parseBestiaryOverview(msg); return true;
    case 0xD7: parseBestiaryMonsterData(msg); return true;
    case 0xD8: parseBestiaryCharmsData(msg); return true;
    case 0xDA: parseCyclopediaCharacterInfo(msg); return true;
    case 0xF0: parseQuestLog(msg); return true;
    case 0xF1: parseQuestLine(msg); return true;
    case 0x29: parseSupplyStash(msg); return true;
    case 0x2A: parseSupplyStashAvailable(msg); return true;
    case 0x6E: parseOpenContainer(msg); return true;
    case 0x6F: parseCloseContainer(msg); return true;
    case 0x70: parseContainerAddItem(msg); return true;
    case 0x71: parseContainerUpdateItem(msg); return true;
    case 0x72: parseContainerRemoveItem(msg); return true;
    case 0x7A: parseOpenNpcTrade(msg); return true;
    case 0x7B: parsePlayerGoods(msg); return true;
    case 0x7C: parseCloseNpcTrade(msg); return true;
    case 0x7D: parseOwnTrade(msg); return true;
    case 0x7E: parseCounterTrade(msg); return true;
    case 0x7F: parseCloseTrade(msg); return true;
    case 0xC0: parseLootContainers(msg); return true;
    case 0xF4: parseItemInfo(msg); return true;
    case 0xF6:
        if (client >= 1281)
            parseMarketEnter(msg);
        else
            parseMarketEnterOld(msg);
        return true;
    case 0xF8: parseMarketDetail(msg); return true;
    case 0xF9: parseMarketBrowse(msg); return true;

    case 0x19: case 0x61: case 0x63: case 0x98: case 0x9A: case 0x9D: case 0x9E: case 0xA8: case 0xBB:
    case 0xC3: case 0xC6: case 0xC7: case 0xD9: case 0xE1:
        skipRecord(opcode, msg);
        return true;
    case 0x85:
        if (!g_game.getFeature(FeatureDistanceEffectRecord)) {
            parseDistanceMissile(msg);
            return true;
        }
        skipRecord(opcode, msg);
        return true;
    case 0x8A:
        // Below 1281 the opcode stands alone.
        if (client >= 1281)
            parseForgeResult(msg);
        return true;
    case 0xAF:
        if (client < 1200) {
            parseRuleViolationRemove(msg);
            return true;
        }
        skipRecord(opcode, msg);
        return true;
    case 0xE6:
        if (!g_game.getFeature(FeaturePreyRerollRecord)) {
            parsePreyFreeRerolls(msg);
            return true;
        }
        skipRecord(opcode, msg);
        return true;

    // Forge and wheel, prey and imbuement (0x86, 0x87 and 0x8A from client 1281 above).
    case 0x5F: parseOpenWheelWindow(msg); return true;
    case 0x88: parseBrowseForgeHistory(msg); return true;
    case 0x89: parseCloseForgeWindow(msg); return true;
    case 0xE7: parsePreyTimeLeft(msg); return true;
    case 0xE8: parsePreyData(msg); return true;
    case 0xE9: parsePreyRerollPrice(msg); return true;
    case 0xEB: parseImbuementWindow(msg); return true;
    case 0xEC: parseCloseImbuementWindow(msg); return true;
    default:
        return false;
    }
}

void ProtocolGame::skipRecord(uint8_t opcode, const InputMessagePtr& msg)
{
    const uint16_t client = g_game.getClientVersion();
    switch (opcode) {
    case 0x19: protocolcounts::skipChecked(msg, 2); break;
    case 0x61: protocolcounts::skipChecked(msg, 18 * 2); break;
    case 0x63: protocolcounts::skipChecked(msg, msg->getU32()); break;
    case 0x85:
        if (msg->getU8() <= 2)
            protocolcounts::skipChecked(msg, 2);
        break;
    case 0x98: protocolcounts::skipChecked(msg, 5); break;
    case 0x9A: break;
    case 0x9D: protocolcounts::skipChecked(msg, 4); break;
    case 0x9E:
        protocolcounts::skipChecked(msg, msg->getU8());
        if (client <= 1096)
            protocolcounts::skipChecked(msg, 1);
        break;
    case 0xA8: protocolcounts::skipChecked(msg, 1); break;
    case 0xAF: protocolcounts::skipChecked(msg, 16); break;
    case 0xBB: {
        protocolcounts::skipChecked(msg, 1);
        const uint8_t kind = msg->getU8();
        switch (kind) {
        case 0: protocolcounts::skipChecked(msg, 1 + 4); break;
        case 2:
        case 3: protocolcounts::skipChecked(msg, uint64_t(msg->getU16()) * 3 + 4); break;
        case 4: protocolcounts::skipChecked(msg, 2 + 1 + 2 + 2 + 1 + 4); break;
        case 5: protocolcounts::skipChecked(msg, 2 + 1 + 2 + 2 + (client > 1284 ? 1 : 0) + 4); break;
        default: protocolcounts::skipChecked(msg, 4); break;
        }
        break;
    }
    case 0xC3: {
        protocolcounts::skipChecked(msg, 4);
        if (msg->getU8() == 1)
            protocolcounts::skipChecked(msg, 1);
        protocolcounts::skipChecked(msg, 1);
        break;
    }
    case 0xC6:
        protocolcounts::skipChecked(msg, 4 + 7 + 4);
        protocolcounts::skipChecked(msg, uint64_t(msg->getU16()) * 4);
        break;
    case 0xC7: {
        const uint16_t count = msg->getU16();
        for (uint16_t i = 0; i < count; ++i) {
            protocolcounts::skipChecked(msg, 4 + 1);
            const uint8_t kind = msg->getU8();
            switch (kind) {
            case 0: {
                const std::string text = msg->getString();
                const uint8_t flag = msg->getU8();
                protocolcounts::skipChecked(msg, 1);
                if (!text.empty())
                    protocolcounts::skipChecked(msg, 4 + 8);
                if (flag != 0)
                    protocolcounts::skipChecked(msg, 8);
                break;
            }
            case 2:
                msg->getString();
                protocolcounts::skipChecked(msg, 4);
                if (msg->getU8() != 0)
                    protocolcounts::skipChecked(msg, 2);
                break;
            case 3: {
                msg->getString();
                protocolcounts::skipChecked(msg, 4);
                const uint8_t c = msg->getU8();
                if (c != 0)
                    protocolcounts::skipChecked(msg, 2);
                protocolcounts::skipChecked(msg, 4);
                msg->getString();
                protocolcounts::skipChecked(msg, 1 + 8);
                if (msg->getU8() != 0)
                    protocolcounts::skipChecked(msg, 2);
                if (c != 0)
                    protocolcounts::skipChecked(msg, 1);
                break;
            }
            case 4:
                msg->getString();
                protocolcounts::skipChecked(msg, 4);
                if (msg->getU8() != 0)
                    protocolcounts::skipChecked(msg, 1 + 1 + 4 + 1);
                else
                    protocolcounts::skipChecked(msg, 4);
                break;
            default: break;
            }
        }
        break;
    }
    case 0xD9: protocolcounts::skipChecked(msg, 2); break;
    case 0xE1: protocolcounts::skipChecked(msg, 5); break;
    case 0xE6: protocolcounts::skipChecked(msg, 4); break;
    default: break;
    }
}

// ---- login and session messages ----

void ProtocolGame::parseLogin(const InputMessagePtr& msg)
{
    const uint16_t client = g_game.getClientVersion();
    const uint32_t playerId = msg->getU32();
    const uint16_t serverBeat = msg->getU16();
    if (g_game.getFeature(FeatureNewSpeedLaw)) {
        const double a = msg->getDouble();
        const double b = msg->getDouble();
        const double c = msg->getDouble();
        g_game.setSpeedFormula(a, b, c);
    }
    bool canReportBugs = false;
    if (!g_game.getFeature(FeatureNoBugReportByte))
        canReportBugs = msg->getU8() != 0;
    if (client >= 1054)
        msg->getU8();
    if (client >= 1058)
        msg->getU8();
    if (g_game.getFeature(FeatureIngameStore)) {
        const std::string address = msg->getString();
        const uint16_t packages = msg->getU16();
        raiseGame("onStoreInit", address, int(packages));
    }
    if (client >= 1281) {
        g_game.setExivaOptions(msg->getU8() != 0);
        if (g_game.getFeature(FeatureTournamentByte))
            msg->getU8();
    }
    // A login answer in the middle of a session may give the player a new id: the map's
    // creature index must follow, or messages for the new id find nobody.
    const LocalPlayerPtr& player = localPlayer();
    const uint32_t oldId = player->getId();
    player->setId(playerId);
    if (oldId != playerId && g_map.getCreatureById(oldId) == player) {
        g_map.removeCreatureById(oldId);
        g_map.addCreature(player);
    }
    g_game.setServerBeat(serverBeat);
    g_game.setCanReportBugs(canReportBugs);
    g_game.processLogin();
}

void ProtocolGame::parsePendingGame(const InputMessagePtr& /*msg*/) { g_game.processPendingGame(); }

void ProtocolGame::parseEnterGame(const InputMessagePtr& /*msg*/)
{
    g_game.processEnterGame();
    // Its handler may have ended the session.
    if (isDisconnected() || m_gameInitialized || g_game.getProtocolGame().get() != this)
        return;
    m_gameInitialized = true;
    g_game.processGameStart();
}

void ProtocolGame::parseLoginError(const InputMessagePtr& msg)
{
    const std::string error = msg->getString();
    if (g_game.getClientVersion() >= 1523 && msg->getUnreadSize() > 0)
        msg->getU8();
    g_game.processLoginError(error);
}

void ProtocolGame::parseLoginAdvice(const InputMessagePtr& msg) { g_game.processLoginAdvice(msg->getString()); }

void ProtocolGame::parseLoginWait(const InputMessagePtr& msg)
{
    const std::string message = msg->getString();
    const uint8_t seconds = msg->getU8();
    g_game.processLoginWait(message, seconds);
}

void ProtocolGame::parseLoginChallenge(const InputMessagePtr& msg)
{
    const uint32_t timestamp = msg->getU32();
    const uint8_t random = msg->getU8();
    if (g_game.getClientVersion() >= 1405)
        msg->getU8();
    sendLoginPacket(timestamp, random);
}

void ProtocolGame::parseSessionEnd(const InputMessagePtr& msg) { g_game.processSessionEnd(msg->getU8()); }

void ProtocolGame::parseUpdateNeeded(const InputMessagePtr& msg) { g_game.processUpdateNeeded(msg->getString()); }

void ProtocolGame::parseFeatures(const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    // All pairs must be there before any applies.
    if (uint32_t(count) * 2 > uint32_t(std::max(0, msg->getUnreadSize())))
        throw stdext::exception("InputMessage eof reached");
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t feature = msg->getU8();
        const bool enabled = msg->getU8() != 0;
        if (feature >= Lmr::LastGameFeature) {
            g_logger.warning("The server names game feature {}, which does not exist; skipped", feature);
            continue;
        }
        g_game.setFeature(Lmr::GameFeature(feature), enabled);
    }
}

void ProtocolGame::parsePing(const InputMessagePtr& /*msg*/) { g_game.processPing(); }

void ProtocolGame::parsePingBack(const InputMessagePtr& /*msg*/) { g_game.processPingBack(); }

void ProtocolGame::parseExtendedOpcode(const InputMessagePtr& msg)
{
    const uint8_t opcode = msg->getU8();
    const std::string buffer = msg->getString();
    if (opcode == 0)
        m_extendedOpcodesEnabled = true;
    else if (opcode == 2)
        parsePingBack(msg);
    else
        callLuaField("onExtendedOpcode", int(opcode), buffer);
}

void ProtocolGame::parseGMActions(const InputMessagePtr& msg)
{
    const uint16_t client = g_game.getClientVersion();
    if (client >= 1200) {
        msg->getString();
        return;
    }
    const int count = client >= 850 ? 20 : client >= 840 ? 23 : 32;
    std::vector<uint8_t> actions;
    actions.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        actions.push_back(msg->getU8());
    g_game.processGMActions(actions);
}

void ProtocolGame::parseServerError(const InputMessagePtr& msg)
{
    const uint8_t code = msg->getU8();
    const std::string message = msg->getString();
    raiseGame("onServerError", int(code), message);
}

void ProtocolGame::parseBugReport(const InputMessagePtr& msg) { g_game.setCanReportBugs(msg->getU8() != 0); }

void ProtocolGame::parseClientEvent(const InputMessagePtr& msg)
{
    if (g_game.getClientVersion() <= 1520) {
        const uint8_t type = msg->getU8();
        localPlayer()->takeScreenshot(type);
        return;
    }
    const int type = msg->getU8();
    switch (type) {
    case 1: {
        const uint8_t value = msg->getU8();
        if (value <= 8)
            localPlayer()->takeScreenshot(value);
        else
            raiseGame("onClientEvent", type, int(value));
        break;
    }
    case 2:
    case 3: raiseGame("onClientEvent", type, msg->getString()); break;
    case 4:
    case 11:
    case 12: raiseGame("onClientEvent", type, int(msg->getU16())); break;
    case 5: {
        const uint8_t a = msg->getU8();
        const uint16_t b = msg->getU16();
        raiseGame("onClientEvent", type, int(a), int(b));
        break;
    }
    case 6:
    case 7: {
        const uint16_t a = msg->getU16();
        const uint8_t b = msg->getU8();
        raiseGame("onClientEvent", type, int(a), int(b));
        break;
    }
    case 8: {
        const std::string s = msg->getString();
        const uint8_t a = msg->getU8();
        raiseGame("onClientEvent", type, s, int(a));
        break;
    }
    case 9: {
        const uint16_t a = msg->getU16();
        const std::string s = msg->getString();
        const uint8_t b = msg->getU8();
        raiseGame("onClientEvent", type, int(a), s, int(b));
        break;
    }
    case 10: {
        const uint16_t a = msg->getU16();
        const std::string s = msg->getString();
        raiseGame("onClientEvent", type, int(a), s);
        break;
    }
    case 13: raiseGame("onClientEvent", type, double(msg->getU32())); break;
    default:
        // An unknown layout: the bytes after it are never read as further server messages.
        g_logger.warning("[ProtocolGame::parseClientEvent] Unknown event type {}", type);
        skipMessageRest(msg);
        break;
    }
}
