#pragma once

// g_gameLogin: the logins and replays of g_game, which create the session's protocol on this
// floor and hand it to the session as its GameLink, and the way back from that link to the
// ProtocolGame behind it for the protocol's own code, the bindings and the tests. The bindings
// bind its members under their g_game names. Logic-and-draw thread only.

#include <memory>
#include <string_view>

class ProtocolGame;
using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;

class GameLogin
{
public:
    // Both throw stdext::exception while a protocol exists or online, or without a protocol
    // version, and the login also for a port outside 1..65535; nothing changes then. A record
    // name that cannot be recorded to logs its error, and the login goes on unrecorded.
    void loginWorld(std::string_view account, std::string_view password, std::string_view worldName,
                    std::string_view worldHost, int worldPort, std::string_view characterName,
                    std::string_view authenticatorToken, std::string_view sessionKey, std::string_view recordTo);
    void playRecord(std::string_view file);
    // Null outside a login or a replay.
    ProtocolGamePtr getProtocolGame() const;
};

extern GameLogin g_gameLogin;
