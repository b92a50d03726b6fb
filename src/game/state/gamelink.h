#pragma once

// What the session (g_game) itself asks of its connection to the game world. The game protocol
// on the floor above implements it (ProtocolGame) and creates the session's link when it logs in
// or replays (protocol/gamelogin.cpp); the session holds the link through this interface, so no
// session file needs a header or a symbol of the protocol. The player's commands, which write
// the protocol's other messages, are defined on the protocol floor too
// (protocol/gamecommands.cpp, protocol/gamepanelcommands.cpp). Logic-and-draw thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/values/position.h"

class GameLink
{
public:
    virtual ~GameLink() = default;

    // ---- the connection ----
    virtual void disconnect() = 0;
    virtual bool isConnected() = 0;
    // True once the link was closed (disconnect(), or the peer closed it): its session has ended.
    virtual bool isClosed() const = 0;
    // True while a recording plays in place of a connection (nothing goes to any host).
    virtual bool isPlayingRecord() const = 0;
    // -1 without a connected connection.
    virtual int64_t getMillisSinceLastRead() = 0;
    virtual uint32_t getRecivedPacketsCount() const = 0;
    virtual uint32_t getRecivedPacketsSize() const = 0;

    // ---- what the session sends ----
    virtual void sendEnterGame() = 0;
    virtual void sendLogout() = 0;
    virtual void sendPing() = 0;
    virtual void sendPingBack() = 0;
    virtual void sendChangeFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode) = 0;
    virtual void sendAttack(uint32_t creatureId, uint32_t seq) = 0;
    virtual void sendFollow(uint32_t creatureId, uint32_t seq) = 0;
    virtual void sendCancelAttackAndFollow() = 0;
    virtual void sendAutoWalk(const std::vector<Lmr::Direction>& path) = 0;
    virtual void sendStop() = 0;
    virtual void sendTyping(bool typing) = 0;

    // ---- what the session tells the protocol floor outside any one link ----
    // Each hook is installed from the start-up of the protocol file that keeps what it changes,
    // so a program with that file has it before main; a program without the file has nothing
    // that would read the change, and the call does nothing.
    using VersionHook = void (*)(uint16_t version);
    using ResetHook = void (*)();
    // The protocol version changed: the wire codes of the message modes follow it.
    static void installVersionHook(VersionHook hook);
    static void protocolVersionChanged(uint16_t version);
    // The session's state was reset: a new session's protocol faults are counted afresh.
    static void installResetHook(ResetHook hook);
    static void sessionReset();
    // Whether a line of `kind` that a server's message made the session log is written now, and
    // what it ends with when some like it were left out: the protocol's error log keeps the rate
    // of such lines bounded. Without the hook every line is written and `suffix` stays empty.
    using LineHook = bool (*)(std::string_view kind, std::string& suffix);
    static void installLineHook(LineHook hook);
    static bool admitLine(std::string_view kind, std::string& suffix);
};

using GameLinkPtr = std::shared_ptr<GameLink>;
