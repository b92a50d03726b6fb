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
#include "game/protocol/protocolcounts.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/protocol/serverreadertable.h"
#include "game/state/game.h"
#include "game/state/gameevents.h"
#include "game/state/localplayer.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "util/exception.h"
#include "util/stats.h"

namespace {

// Client versions at which the session messages change their layout.
constexpr uint16_t LoginFirstDroppedByteVersion = 1054;
constexpr uint16_t LoginSecondDroppedByteVersion = 1058;
// From this version the login carries an option byte, and one more byte when tournament coins are
// enabled.
constexpr uint16_t LoginExivaOptionsVersion = 1281;
constexpr uint16_t LoginErrorTrailerVersion = 1523;
constexpr uint16_t ChallengeTrailerVersion = 1405;
// From this version the GM actions arrive as one string, which is read and dropped.
constexpr uint16_t GMActionsAsTextVersion = 1200;
// The flag list of the GM actions: 32 entries, 23 from GMActions23Version, 20 from GMActions20Version.
constexpr uint16_t GMActions23Version = 840;
// Tested before GMActions23Version because it is the higher bound: a client at 860 passes both
// tests and must get 20 entries.
constexpr uint16_t GMActions20Version = 850;
constexpr int GMActionsOldest = 32;
constexpr int GMActions23 = 23;
constexpr int GMActions20 = 20;
// Up to this version the client event is a screenshot request alone.
constexpr uint16_t ScreenshotOnlyClientEventVersion = 1520;
// Client event 1 carries a screenshot kind up to this value, any other value is a plain event.
constexpr uint8_t LastScreenshotKind = 8;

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
    // Clamped at zero because the count is converted to size_t below, where a negative value would
    // become a huge reservation.
    const int unread = std::max(0, msg->getUnreadSize());
    const int shown = std::min(unread, limit);
    const uint8_t* data = msg->getReadBuffer();
    std::string text;
    // Three characters per byte shown, plus room for the "... (N more)" tail, which takes at most
    // 21 characters with a ten-digit count.
    text.reserve(size_t(shown) * 3 + 24);
    for (int i = 0; i < shown; ++i)
        fmt::format_to(std::back_inserter(text), "{:02X} ", data[i]);
    if (countRest && unread > shown)
        fmt::format_to(std::back_inserter(text), "... ({} more)", unread - shown);
    return text;
}

// Appends one record and gives up silently when there is no write directory or the file cannot be
// opened. The size is tested before the write, so the file can pass the limit by the length of its
// last record.
void appendPacketLog(const std::string& record)
{
    const std::string& dir = g_resources.getWriteDir();
    if (dir.empty())
        return;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::path(dir) / "packet.log";
    // A missing file sets the error code, which skips the rotation, and the append below then
    // creates the file.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size >= PacketLogLimit) {
        std::filesystem::path old = path;
        old += ".1";
        // A failed rename is ignored: the record then goes to the end of the full file instead of
        // being lost.
        std::filesystem::rename(path, old, ec);
    }
    std::ofstream out(path, std::ios::app | std::ios::binary);
    if (out)
        out << record;
}

// Moves the read position to the end of the message (header position plus message size), so the
// loop in parseMessage finds nothing more to read and stops.
void skipMessageRest(const InputMessagePtr& msg)
{
    msg->restoreView(msg->getHeaderPos(), msg->getHeaderPos() + msg->getMessageSize(), msg->getMessageSize());
}

} // namespace

// ---- dispatch ----

void ProtocolGame::parseMessage(const InputMessagePtr& msg)
{
    // Handlers may end the session and release the game's pointer to this protocol.
    const auto self = asProtocol();
    // -1 means that no opcode has been read yet. The reports then print a placeholder, and
    // endLoginAtOpcode does nothing.
    int opcode = -1;
    int previous = -1;
    // Refilled once per network message, so all the opcodes packed into one message draw on the
    // same budget.
    m_outfitRangeBudget = OutfitRangeBudget;
    // Captures opcode by reference, so a call names the opcode being handled at that moment, not
    // the -1 it held when the lambda was made.
    const auto endLoginAtOpcode = [this, &opcode] {
        if (opcode >= 0 && endsLoginWhenUnreadable())
            endUnreadableLogin(fmt::format("the server's message (opcode 0x{:02X})", opcode));
    };
    // One try block covers the whole message. After a failed read the start of the next opcode is
    // unknown, so the remaining bytes are abandoned rather than parsed out of step.
    try {
        while (!msg->eof()) {
            opcode = msg->getU8();

            // Sampled once per opcode: if a handler pauses or resumes the statistics, the end of
            // the measurement still agrees with its start.
            const bool timed = !g_stats.isPaused();
            std::chrono::steady_clock::time_point start;
            if (timed)
                start = std::chrono::steady_clock::now();

            // Only the game's own session starts the game: one a script made has no game to start.
            if (!m_gameInitialized && opcode > 50 && !g_game.getFeature(Lmr::FeaturePendingLogin) && isGameSession()) {
                // Set before the call, so a nested or later check does not start the game a second
                // time. When the start is refused, this opcode and the rest of the message are
                // dropped.
                m_gameInitialized = true;
                if (!g_game.processGameStart())
                    return;
            }

            // What Lua may change: a false answer puts all of it back.
            const uint32_t headerPos = msg->getHeaderPos();
            // Taken after the opcode byte, so a script that accepts an opcode without a body may
            // leave the position exactly here. Only a position before this one is refused.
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
                // The script may have read some fields before it declined. The native reader has
                // to begin at the first byte after the opcode.
                msg->restoreView(headerPos, readPos, size);
                if (!dispatchOpcode(uint8_t(opcode), msg)) {
                    // Logging also skips the rest of the message, so an unknown opcode ends the
                    // loop without an exception.
                    logUnhandledOpcode(uint8_t(opcode), previous, msg);
                    endLoginAtOpcode();
                }
                // Updated on the native path only, so the "previous opcode" in the reports is the
                // last one that Lua did not take.
                previous = opcode;
            }

            if (timed) {
                // The measured time includes the Lua hook and a game start triggered by this
                // opcode. An opcode whose reader throws leaves no record, because the catch block
                // is outside the loop.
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
        // The read position is still where the failing read left it, and the report uses it to
        // show the next unread bytes.
        reportParseError(msg, opcode, previous, e.what());
        endLoginAtOpcode();
    }
}

void ProtocolGame::logUnhandledOpcode(uint8_t opcode, int previous, const InputMessagePtr& msg)
{
    const int unread = std::max(0, msg->getUnreadSize());
    // One kind per opcode: a server repeating one unknown opcode gets a bounded number of lines.
    char kind[] = "unhandled opcode 00";
    // The array ends in "00" and its terminator, so size minus 3 is the first of the two digits.
    // Opcode 0xCB gives "unhandled opcode CB", and the terminator stays in place.
    fmt::format_to(kind + sizeof(kind) - 3, "{:02X}", opcode);
    g_protocolErrorLog.warning(
        kind, "[{}] Unhandled opcode 0x{:02X} ({}) with {} unread bytes; previous opcode: {}; next bytes: {}",
        g_game.getClientVersion(), opcode, opcode, unread, opcodeText(previous),
        unreadBytes(msg, UnhandledDumpBytes, false));
    // Must come after the warning, which takes the unread count and the dumped bytes from the
    // current read position.
    skipMessageRest(msg);
}

void ProtocolGame::reportParseError(const InputMessagePtr& msg, int opcode, int previous, std::string_view error)
{
    // One kind per opcode: the line and its packet.log record are written at a bounded rate, so
    // a server repeating one faulty message cannot fill the disk (the record has its own cap).
    char kind[] = "parse error at opcode none";
    // Size minus 5 is the start of "none". Two hex digits and a new terminator replace it, so
    // opcode 0x6A gives "parse error at opcode 6A". Without an opcode the word "none" stays.
    if (opcode >= 0)
        *fmt::format_to(kind + sizeof(kind) - 5, "{:02X}", opcode) = '\0';
    std::string suffix;
    // This one decision covers both outputs below, so a suppressed error costs neither a log line
    // nor a disk write, and its bytes are not formatted either.
    if (!g_protocolErrorLog.admit(kind, suffix))
        return;
    const int unread = std::max(0, msg->getUnreadSize());
    const uint32_t pos = msg->getReadPos();
    const std::string bytes = unreadBytes(msg, ErrorDumpBytes, true);
    const int protocol = g_game.getProtocolVersion();
    g_logger.error("ProtocolGame parse message exception ({} bytes, {} unread at pos {}, last opcode: {}, "
                   "prev opcode: {}, protocol: {}): {}{}\nNext unread bytes: {}\n",
                   msg->getMessageSize(), unread, pos, opcodeText(opcode), opcodeText(previous), protocol, error,
                   suffix, bytes);
    appendPacketLog(fmt::format("[EXCEPTION] {} unread bytes at pos: {}, protocol: {}, current: {}, "
                                "prev: {}, error: {}\nBytes: {}\n",
                                unread, pos, protocol, opcodeText(opcode), opcodeText(previous), error, bytes));
}

// An opcode without a reader (0x00-0x09, 0xCB, 0xDB, 0xE3, 0xF7, ...) is unhandled: a
// warning, and the rest of its network message is dropped.
bool ProtocolGame::dispatchOpcode(uint8_t opcode, const InputMessagePtr& msg)
{
    // The reference is bound on the first call, which also builds the table. Later calls are a
    // plain lookup by opcode.
    static const ServerReaderTable& readers = serverReaders();
    const ServerReaderTable::Reader reader = readers.find(opcode);
    if (!reader)
        return false;
    reader(*this, msg);
    return true;
}

// Gives an opcode its reader. A second reader for the same opcode throws instead of replacing the
// first, so a clash between two register functions cannot go unnoticed.
void ServerReaderTable::add(ServerOpcode opcode, Reader reader)
{
    Reader& row = m_readers[uint8_t(opcode)];
    if (row)
        throw stdext::exception(fmt::format("server opcode 0x{:02X} has two readers", uint8_t(opcode)));
    row = reader;
}

// Builds the table on first use and hands out the same constant one afterwards. The order of the
// register calls does not matter, since no entry may overwrite another. As the table is built
// once, a choice that depends on version or features belongs inside a reader, not in the
// registration.
const ServerReaderTable& serverReaders()
{
    static const ServerReaderTable table = [] {
        ServerReaderTable readers;
        registerSessionReaders(readers);
        registerMapReaders(readers);
        registerCreatureReaders(readers);
        registerPlayerReaders(readers);
        registerChatReaders(readers);
        registerTradeReaders(readers);
        registerStoreReaders(readers);
        registerTaskReaders(readers);
        registerForgeReaders(readers);
        registerPreyReaders(readers);
        registerCyclopediaReaders(readers);
        registerBestiaryReaders(readers);
        return readers;
    }();
    return table;
}

// ---- login and session messages ----

namespace protocolreaders {

namespace {

// Reads the login fields in wire order. Speed formula, store event and exiva option take effect
// while reading; player id, server beat and bug-report right are applied only after the last field
// has been read, so a short message leaves those three untouched.
void parseLogin(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint16_t client = g_game.getClientVersion();
    const uint32_t playerId = msg->getU32();
    const uint16_t serverBeat = msg->getU16();
    if (g_game.getFeature(Lmr::FeatureSpeedFormula)) {
        // Read into separate variables because C++ does not fix the order in which function
        // arguments are evaluated. Three reads inside the call could swap the values. The other
        // readers name their fields for the same reason.
        const double a = msg->getDouble();
        const double b = msg->getDouble();
        const double c = msg->getDouble();
        g_game.setSpeedFormula(a, b, c);
    }
    bool canReportBugs = false;
    // Without the byte on the wire the right to report bugs is taken as false.
    if (!g_game.getFeature(Lmr::FeatureNoBugReportByte))
        canReportBugs = msg->getU8() != 0;
    // These bytes are unused but must be consumed, or the fields after them would shift. Clients
    // 1054 to 1057 read one of them, clients from 1058 on read both.
    if (client >= LoginFirstDroppedByteVersion)
        msg->getU8();
    if (client >= LoginSecondDroppedByteVersion)
        msg->getU8();
    if (g_game.getFeature(Lmr::FeatureIngameStore)) {
        const std::string address = msg->getString();
        const uint16_t packages = msg->getU16();
        gameevents::raise("onStoreInit", address, int(packages));
    }
    if (client >= LoginExivaOptionsVersion) {
        g_game.setExivaOptions(msg->getU8() != 0);
        if (g_game.getFeature(Lmr::FeatureTournamentCoins))
            msg->getU8();
    }
    // A login answer in the middle of a session may give the player a new id: the map's
    // creature index must follow, or messages for the new id find nobody.
    const LocalPlayerPtr& player = protocol.localPlayer();
    const uint32_t oldId = player->getId();
    player->setId(playerId);
    // Only moves the index entry when the old id really leads to this player. A player who is not
    // on the map yet, or an id held by another creature, is left alone.
    if (oldId != playerId && g_map.getCreatureById(oldId) == player) {
        // The old entry must be removed by the remembered id, because the player already carries
        // the new one.
        g_map.removeCreatureById(oldId);
        g_map.addCreature(player);
    }
    g_game.setServerBeat(serverBeat);
    g_game.setCanReportBugs(canReportBugs);
    // Last, so that whatever runs on login already finds the new id, server beat and bug-report
    // right in place.
    g_game.processLogin();
}

void parsePendingGame(ProtocolGame&, const InputMessagePtr& /*msg*/) { g_game.processPendingGame(); }

void parseLoginError(ProtocolGame&, const InputMessagePtr& msg)
{
    const std::string error = msg->getString();
    // The trailing byte is optional: a message that ends right after the text is accepted as well.
    if (g_game.getClientVersion() >= LoginErrorTrailerVersion && msg->getUnreadSize() > 0)
        msg->getU8();
    g_game.processLoginError(error);
}

void parseLoginAdvice(ProtocolGame&, const InputMessagePtr& msg) { g_game.processLoginAdvice(msg->getString()); }

void parseLoginWait(ProtocolGame&, const InputMessagePtr& msg)
{
    const std::string message = msg->getString();
    const uint8_t seconds = msg->getU8();
    g_game.processLoginWait(message, seconds);
}

// Answers the challenge at once with the login packet, which takes the timestamp and the random
// byte. From ChallengeTrailerVersion on, one unused byte is consumed first.
void parseLoginChallenge(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint32_t timestamp = msg->getU32();
    const uint8_t random = msg->getU8();
    if (g_game.getClientVersion() >= ChallengeTrailerVersion)
        msg->getU8();
    protocol.sendLoginPacket(timestamp, random);
}

void parseSessionEnd(ProtocolGame&, const InputMessagePtr& msg) { g_game.processSessionEnd(msg->getU8()); }

void parseUpdateNeeded(ProtocolGame&, const InputMessagePtr& msg) { g_game.processUpdateNeeded(msg->getString()); }

void parseFeatures(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    // Pairs apply in wire order: those before a short read stay applied (the read throws).
    for (uint16_t i = 0; i < count; ++i) {
        // Both bytes of a pair are read before the range test, so skipping an unknown feature
        // leaves the next pair aligned.
        const uint8_t feature = msg->getU8();
        const bool enabled = msg->getU8() != 0;
        // The test has to precede the cast, which would otherwise produce an enum value outside
        // the known features.
        if (feature >= Lmr::GameFeatureCount) {
            g_logger.warning("The server names game feature {}, which does not exist; skipped", feature);
            continue;
        }
        g_game.setFeature(Lmr::GameFeature(feature), enabled);
    }
}

void parsePing(ProtocolGame&, const InputMessagePtr& /*msg*/) { g_game.processPing(); }

void parsePingBack(ProtocolGame&, const InputMessagePtr& /*msg*/) { g_game.processPingBack(); }

// Opcode 0 turns the extended opcodes on, 2 counts as a ping answer and the others go to the Lua
// hook. The string is read in all three cases, so the message stays aligned even when its text is
// not used.
void parseExtendedOpcode(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint8_t opcode = msg->getU8();
    const std::string buffer = msg->getString();
    if (opcode == 0)
        protocol.enableExtendedOpcodes(true);
    else if (opcode == 2)
        parsePingBack(protocol, msg);
    else
        protocol.callLuaField("onExtendedOpcode", int(opcode), buffer);
}

void parseGMActions(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint16_t client = g_game.getClientVersion();
    if (client >= GMActionsAsTextVersion) {
        msg->getString();
        return;
    }
    // The message has no count of its own, so the version alone decides how many bytes belong to
    // it. Client 800 reads 32, client 845 reads 23 and client 860 reads 20.
    const int count = client >= GMActions20Version   ? GMActions20
                      : client >= GMActions23Version ? GMActions23
                                                     : GMActionsOldest;
    std::vector<uint8_t> actions;
    actions.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        actions.push_back(msg->getU8());
    g_game.processGMActions(actions);
}

void parseServerError(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t code = msg->getU8();
    const std::string message = msg->getString();
    gameevents::raise("onServerError", int(code), message);
}

void parseBugReport(ProtocolGame&, const InputMessagePtr& msg) { g_game.setCanReportBugs(msg->getU8() != 0); }

// Up to version 1520 the message is a single screenshot kind. Later versions put an event type
// first, and each type has its own layout. The fields are passed to onClientEvent in wire order,
// after the type.
void parseClientEvent(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    if (g_game.getClientVersion() <= ScreenshotOnlyClientEventVersion) {
        const uint8_t type = msg->getU8();
        protocol.localPlayer()->takeScreenshot(type);
        return;
    }
    const int type = msg->getU8();
    switch (type) {
        case 1: {
            const uint8_t value = msg->getU8();
            // A value of 8 still takes a screenshot, while 9 is raised as the event (1, 9).
            if (value <= LastScreenshotKind)
                protocol.localPlayer()->takeScreenshot(value);
            else
                gameevents::raise("onClientEvent", type, int(value));
            break;
        }
        case 2:
        case 3: gameevents::raise("onClientEvent", type, msg->getString()); break;
        case 4:
        case 11:
        case 12: gameevents::raise("onClientEvent", type, int(msg->getU16())); break;
        // A byte and then 16 bits; types 6 and 7 below have the same sizes in the opposite order,
        // so the cases cannot be merged.
        case 5: {
            const uint8_t a = msg->getU8();
            const uint16_t b = msg->getU16();
            gameevents::raise("onClientEvent", type, int(a), int(b));
            break;
        }
        case 6:
        case 7: {
            const uint16_t a = msg->getU16();
            const uint8_t b = msg->getU8();
            gameevents::raise("onClientEvent", type, int(a), int(b));
            break;
        }
        case 8: {
            const std::string s = msg->getString();
            const uint8_t a = msg->getU8();
            gameevents::raise("onClientEvent", type, s, int(a));
            break;
        }
        case 9: {
            const uint16_t a = msg->getU16();
            const std::string s = msg->getString();
            const uint8_t b = msg->getU8();
            gameevents::raise("onClientEvent", type, int(a), s, int(b));
            break;
        }
        case 10: {
            const uint16_t a = msg->getU16();
            const std::string s = msg->getString();
            gameevents::raise("onClientEvent", type, int(a), s);
            break;
        }
        // A double holds any 32-bit unsigned value exactly, whereas an int would turn 3000000000
        // into a negative number.
        case 13: gameevents::raise("onClientEvent", type, double(msg->getU32())); break;
        default:
            // An unknown layout: the bytes after it are never read as further server messages.
            g_logger.warning("[ProtocolGame::parseClientEvent] Unknown event type {}", type);
            skipMessageRest(msg);
            break;
    }
}

} // namespace

} // namespace protocolreaders

// Second way to start the game, beside the opcode test in parseMessage; m_gameInitialized keeps
// the two from both doing it. processEnterGame comes first in the condition, so it runs even when
// the game has already started.
void ProtocolGame::parseEnterGame(const InputMessagePtr& /*msg*/)
{
    // Its handler may have ended the session.
    if (!g_game.processEnterGame() || m_gameInitialized || !isGameSession())
        return;
    m_gameInitialized = true;
    g_game.processGameStart();
}

// ---- records the client reads past without using them ----

namespace {

// A typed record: a byte, a kind, the kind's fields and a final 32-bit value.
constexpr uint16_t TypedRecordTierVersion = 1284; // kind 5 carries one more byte above it
// 0x9E carries one more byte up to this client version.
constexpr uint16_t IgnoredRecord9ETrailerVersion = 1096;

using protocolcounts::U16Size;
using protocolcounts::U32Size;
using protocolcounts::U64Size;
using protocolcounts::U8Size;

void skipIgnoredRecord19(ProtocolGame&, const InputMessagePtr& msg) { protocolcounts::skipChecked(msg, U16Size); }
void skipIgnoredRecord61(ProtocolGame&, const InputMessagePtr& msg) { protocolcounts::skipChecked(msg, 18 * U16Size); }
// The record begins with its own 32-bit length, which is read before the skip and is not part of
// the count.
void skipIgnoredRecord63(ProtocolGame&, const InputMessagePtr& msg) { protocolcounts::skipChecked(msg, msg->getU32()); }
void skipIgnoredRecord98(ProtocolGame&, const InputMessagePtr& msg)
{
    protocolcounts::skipChecked(msg, U32Size + U8Size);
}
// The record has no body, but it still needs a reader: an opcode without one makes the dispatcher
// drop the rest of the message.
void skipIgnoredRecord9A(ProtocolGame&, const InputMessagePtr&) {}
void skipIgnoredRecord9D(ProtocolGame&, const InputMessagePtr& msg) { protocolcounts::skipChecked(msg, U32Size); }
// A length byte, that many bytes, and one more byte for clients up to 1096.
void skipIgnoredRecord9E(ProtocolGame&, const InputMessagePtr& msg)
{
    protocolcounts::skipChecked(msg, msg->getU8());
    if (g_game.getClientVersion() <= IgnoredRecord9ETrailerVersion)
        protocolcounts::skipChecked(msg, U8Size);
}
void skipIgnoredRecordA8(ProtocolGame&, const InputMessagePtr& msg) { protocolcounts::skipChecked(msg, U8Size); }
void skipIgnoredRecordD9(ProtocolGame&, const InputMessagePtr& msg) { protocolcounts::skipChecked(msg, U16Size); }
void skipIgnoredRecordE1(ProtocolGame&, const InputMessagePtr& msg)
{
    protocolcounts::skipChecked(msg, U32Size + U8Size);
}

// Skips one leading byte, then a length chosen by the kind. The sizes must match the wire exactly,
// because the next byte is taken as a new opcode.
void skipTypedRecord(ProtocolGame&, const InputMessagePtr& msg)
{
    protocolcounts::skipChecked(msg, U8Size);
    const uint8_t kind = msg->getU8();
    switch (kind) {
        case 0: protocolcounts::skipChecked(msg, U8Size + U32Size); break;
        case 2:
        // A 16-bit count of three-byte entries, then the final value: a count of 2 skips 2 * 3 + 4
        // = 10 bytes.
        case 3: protocolcounts::skipChecked(msg, msg->getU16() * (U16Size + U8Size) + U32Size); break;
        case 4: protocolcounts::skipChecked(msg, U16Size + U8Size + U16Size + U16Size + U8Size + U32Size); break;
        case 5:
            // 11 bytes up to and including version 1284, and 12 above it.
            protocolcounts::skipChecked(msg, U16Size + U8Size + U16Size + U16Size +
                                                 (g_game.getClientVersion() > TypedRecordTierVersion ? U8Size : 0) +
                                                 U32Size);
            break;
        // Other kinds have no fields of their own, only the final 32-bit value.
        default: protocolcounts::skipChecked(msg, U32Size); break;
    }
}

// Takes 6 bytes, or 7 when the flag is exactly 1; other flag values add nothing.
void skipIgnoredRecordC3(ProtocolGame&, const InputMessagePtr& msg)
{
    protocolcounts::skipChecked(msg, U32Size);
    if (msg->getU8() == 1)
        protocolcounts::skipChecked(msg, U8Size);
    protocolcounts::skipChecked(msg, U8Size);
}

// A fixed part of 15 bytes, then a 16-bit count of 32-bit values. A count of 3 makes 15 + 2 + 12 =
// 29 bytes in all.
void skipIgnoredRecordC6(ProtocolGame&, const InputMessagePtr& msg)
{
    protocolcounts::skipChecked(msg, U32Size + 7 * U8Size + U32Size);
    protocolcounts::skipChecked(msg, msg->getU16() * U32Size);
}

// A list of entries, each a 32-bit value, a byte and a kind with the kind's fields.
void skipIgnoredRecordC7(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    for (uint16_t i = 0; i < count; ++i) {
        protocolcounts::skipChecked(msg, U32Size + U8Size);
        const uint8_t kind = msg->getU8();
        switch (kind) {
            case 0: {
                const std::string text = msg->getString();
                // Kept in a variable because the fields it announces come last, after those that
                // depend on the text.
                const uint8_t flag = msg->getU8();
                protocolcounts::skipChecked(msg, U8Size);
                // The text itself decides the layout: only a non-empty one is followed by these 12
                // bytes.
                if (!text.empty())
                    protocolcounts::skipChecked(msg, U32Size + U64Size);
                if (flag != 0)
                    protocolcounts::skipChecked(msg, U64Size);
                break;
            }
            case 2:
                msg->getString();
                protocolcounts::skipChecked(msg, U32Size);
                if (msg->getU8() != 0)
                    protocolcounts::skipChecked(msg, U16Size);
                break;
            case 3: {
                msg->getString();
                protocolcounts::skipChecked(msg, U32Size);
                // Governs two optional fields: 16 bits right after it and one byte at the very end
                // of the entry. The flag read in between is independent and controls only its own
                // 16 bits.
                const uint8_t c = msg->getU8();
                if (c != 0)
                    protocolcounts::skipChecked(msg, U16Size);
                protocolcounts::skipChecked(msg, U32Size);
                msg->getString();
                protocolcounts::skipChecked(msg, U8Size + U64Size);
                if (msg->getU8() != 0)
                    protocolcounts::skipChecked(msg, U16Size);
                if (c != 0)
                    protocolcounts::skipChecked(msg, U8Size);
                break;
            }
            case 4:
                msg->getString();
                protocolcounts::skipChecked(msg, U32Size);
                // Both branches skip something: 7 bytes when the flag is set, 4 when it is not.
                if (msg->getU8() != 0)
                    protocolcounts::skipChecked(msg, U8Size + U8Size + U32Size + U8Size);
                else
                    protocolcounts::skipChecked(msg, U32Size);
                break;
            // Other kinds carry no fields, so the next entry starts directly after the kind byte.
            default: break;
        }
    }
}

// 0x0A is the pending-game answer while the login is pending, else the login itself.
void readLoginOrPendingGame(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    // Tested for each message, since the server can switch features during the session through
    // parseFeatures.
    if (g_game.getFeature(Lmr::FeaturePendingLogin))
        protocolreaders::parsePendingGame(protocol, msg);
    else
        protocolreaders::parseLogin(protocol, msg);
}

// A client that pings the server (feature 24) swaps the meaning of 0x1D and 0x1E.
void readPingOpcode(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    if (g_game.getFeature(Lmr::FeatureClientPings))
        protocolreaders::parsePing(protocol, msg);
    else
        protocolreaders::parsePingBack(protocol, msg);
}

// The mirror of readPingOpcode. The two tests must stay opposite, so that under either setting one
// opcode is the ping and the other its answer.
void readPingBackOpcode(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    if (g_game.getFeature(Lmr::FeatureClientPings))
        protocolreaders::parsePingBack(protocol, msg);
    else
        protocolreaders::parsePing(protocol, msg);
}

} // namespace

// Connects the opcodes of this group to their readers. Adding an opcode that another group already
// holds throws while the table is being built.
void registerSessionReaders(ServerReaderTable& table)
{
    table.add(ServerOpcode::Login, &readLoginOrPendingGame);
    table.add(ServerOpcode::GMActions, &protocolreaders::parseGMActions);
    // This reader is a member of ProtocolGame, so it goes through the template form of add; the
    // others are free functions passed by pointer.
    table.add<&ProtocolGame::parseEnterGame>(ServerOpcode::EnterGame);
    table.add(ServerOpcode::UpdateNeeded, &protocolreaders::parseUpdateNeeded);
    table.add(ServerOpcode::LoginError, &protocolreaders::parseLoginError);
    table.add(ServerOpcode::LoginAdvice, &protocolreaders::parseLoginAdvice);
    table.add(ServerOpcode::LoginWait, &protocolreaders::parseLoginWait);
    // Goes straight to parseLogin, so the full login can still be received while opcode 0x0A
    // stands for the pending game.
    table.add(ServerOpcode::LoginSuccess, &protocolreaders::parseLogin);
    table.add(ServerOpcode::SessionEnd, &protocolreaders::parseSessionEnd);
    table.add(ServerOpcode::BugReport, &protocolreaders::parseBugReport);
    table.add(ServerOpcode::Ping, &readPingOpcode);
    table.add(ServerOpcode::PingBack, &readPingBackOpcode);
    table.add(ServerOpcode::LoginChallenge, &protocolreaders::parseLoginChallenge);
    table.add(ServerOpcode::ExtendedOpcode, &protocolreaders::parseExtendedOpcode);
    table.add(ServerOpcode::Features, &protocolreaders::parseFeatures);
    table.add(ServerOpcode::ClientEvent, &protocolreaders::parseClientEvent);
    table.add(ServerOpcode::ServerError, &protocolreaders::parseServerError);

    // These records change nothing in the client. They are registered so that their length is
    // known and the opcodes behind them in the same message are still read.
    table.add(ServerOpcode::IgnoredRecord19, &skipIgnoredRecord19);
    table.add(ServerOpcode::IgnoredRecord61, &skipIgnoredRecord61);
    table.add(ServerOpcode::IgnoredRecord63, &skipIgnoredRecord63);
    table.add(ServerOpcode::IgnoredRecord98, &skipIgnoredRecord98);
    table.add(ServerOpcode::IgnoredRecord9A, &skipIgnoredRecord9A);
    table.add(ServerOpcode::IgnoredRecord9D, &skipIgnoredRecord9D);
    table.add(ServerOpcode::IgnoredRecord9E, &skipIgnoredRecord9E);
    table.add(ServerOpcode::IgnoredRecordA8, &skipIgnoredRecordA8);
    table.add(ServerOpcode::TypedRecord, &skipTypedRecord);
    table.add(ServerOpcode::IgnoredRecordC3, &skipIgnoredRecordC3);
    table.add(ServerOpcode::IgnoredRecordC6, &skipIgnoredRecordC6);
    table.add(ServerOpcode::IgnoredRecordC7, &skipIgnoredRecordC7);
    table.add(ServerOpcode::IgnoredRecordD9, &skipIgnoredRecordD9);
    table.add(ServerOpcode::IgnoredRecordE1, &skipIgnoredRecordE1);
}
