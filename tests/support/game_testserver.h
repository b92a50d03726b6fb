#pragma once

// A scripted game server on 127.0.0.1: it speaks the server's side of a game session for a
// profile (client and protocol versions, game features), written from the wire layout alone.
// It checks the world-name line, decrypts the login block with OpenSSL and exposes its fields
// and XTEA key, answers a challenge, switches XTEA and sequence numbers on after the login as
// the client does, compresses bodies on request (both deflate modes), and runs a script on a
// thread of its own while the test polls the client. Builders make the server messages of the
// login and the session. The asio side stays in net_testserver.cpp, OpenSSL in this file's .cpp.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/net_frames.h"
#include "support/net_testserver.h"

namespace gametest {

using nettest::Bytes;

struct Profile
{
    uint16_t clientVersion = 1100;
    uint16_t protocolVersion = 1100;
    std::vector<uint8_t> features;

    bool has(uint8_t feature) const;
};

// 1024-bit RSA keys (128 bytes) made by OpenSSL once per process, as decimal texts for
// g_crypt's setters: the first is every server's, the second one for a server of another key.
struct RsaTestKey
{
    std::string n, e, d, p, q;
};
constexpr size_t kRsaTestKeys = 2;
const RsaTestKey& rsaTestKey(size_t index = 0);

// The login packet as the server reads it.
struct LoginPacket
{
    uint16_t os = 0;
    uint16_t protocolVersion = 0;
    std::optional<uint32_t> clientVersion;
    std::optional<std::string> clientVersionText;
    std::optional<std::string> assetHash;
    std::optional<uint16_t> contentRevision;
    Bytes block;       // from the RSA block's first byte to the end, decrypted
    Bytes blockAsSent; // the same bytes as they travelled
    std::optional<nettest::Key> xteaKey;
    std::string accountName;
    std::optional<uint32_t> accountNumber;
    std::string characterName;
    std::string password;
    std::string token;
    std::string sessionKey;
    uint32_t challengeTimestamp = 0;
    uint8_t challengeRandom = 0;
    std::string extendedData;
};

// ---- server message builders: login and session ----
namespace msg {
Bytes login(const Profile& profile, uint32_t playerId, uint16_t beat = 50, bool canReportBugs = true);
Bytes pendingGame();
Bytes enterGame();
Bytes loginError(const std::string& text);
Bytes loginAdvice(const std::string& text);
Bytes loginWait(const std::string& text, uint8_t seconds);
Bytes challenge(const Profile& profile, uint32_t timestamp, uint8_t random);
Bytes sessionEnd(uint8_t reason);
Bytes updateNeeded(const std::string& signature);
Bytes features(const std::vector<std::pair<uint8_t, uint8_t>>& pairs);
Bytes ping();     // the opcode the server pings with, for the profile's feature 24
Bytes pingBack(); // the opcode that answers the client's ping
Bytes extendedOpcode(uint8_t opcode, const std::string& buffer);
Bytes gmActions(const Profile& profile, uint8_t fill);
Bytes serverError(uint8_t code, const std::string& text);
Bytes bugReport(bool canReport);
Bytes clientEvent(uint8_t type, const Bytes& fields);
} // namespace msg

// Little helpers to write fields.
void putU8(Bytes& out, uint8_t v);
void putU16(Bytes& out, uint16_t v);
void putU32(Bytes& out, uint32_t v);
void putU64(Bytes& out, uint64_t v);
void putString(Bytes& out, const std::string& text);
Bytes cat(std::initializer_list<Bytes> parts);

class GameTestServer
{
public:
    enum class Compression
    {
        None,
        WholeStreams,     // every message one complete raw-deflate stream
        OneStream,        // one stream across messages, sync flush, marker kept
        OneStreamStripped // the same with the 00 00 FF FF marker stripped
    };

    explicit GameTestServer(Profile profile);
    ~GameTestServer();
    GameTestServer(const GameTestServer&) = delete;
    GameTestServer& operator=(const GameTestServer&) = delete;

    uint16_t port() const { return m_server.port(); }
    const Profile& profile() const { return m_profile; }
    nettest::NetTestServer& raw() { return m_server; }

    // ---- script steps (blocking, for the script thread) ----
    // The line the client sends first from client 1200 on; throws when it is not there.
    std::string worldName();
    // Reads and decodes the login packet; XTEA and sequence numbers are on afterwards.
    LoginPacket login();
    // The next client message, which must start with `opcode` (the body is kept in order).
    Bytes expect(uint8_t opcode);
    // The same, passing over client messages that start with `passed` (pings a loaded
    // machine's client may send at any time, say).
    Bytes expectPassing(uint8_t opcode, uint8_t passed);
    // Server messages in one network message (compressed as set). The session's first one
    // gets the leading byte (client 1405 on, when encrypted: unencrypted, the frame's padding
    // count is the byte dropped) or size word (feature 61) the client drops.
    void send(const std::vector<Bytes>& messages);
    // The same network message written in pieces of `chunk` bytes.
    void sendSplit(const std::vector<Bytes>& messages, size_t chunk);
    // Bytes as they are, framed by the caller (counts as the first message when it is).
    void sendRaw(const Bytes& bytes);
    void close();
    // Until the client closes its end (the server never closes first); throws after `timeout`.
    void waitForClientClose();
    void setCompression(Compression compression);
    // The frame options the client expects at this point (for hand-made frames).
    nettest::FrameOptions serverFrameOptions() const;

    // ---- running a script ----
    void run(std::function<void(GameTestServer&)> script);
    bool done() const { return m_done; }
    // Empty when the script ended without an error.
    std::string failure() const;
    // The client messages the script has read so far (bodies, in order).
    std::vector<Bytes> clientMessages() const;
    std::optional<LoginPacket> loginPacket() const;

    std::chrono::milliseconds timeout{5000};
    // Which of the test keys (rsaTestKey) decrypts the login block.
    size_t rsaKey = 0;

private:
    Bytes nextClientFrame();
    Bytes takeBytes(size_t count);
    Bytes frameFor(const std::vector<Bytes>& messages);

    Profile m_profile;
    nettest::NetTestServer m_server;
    size_t m_consumed = 0;
    nettest::FrameOptions m_fromClient;
    nettest::FrameOptions m_toClient;
    uint32_t m_sequence = 0;
    bool m_firstMessage = true;
    Compression m_compression = Compression::None;
    std::unique_ptr<nettest::Deflater> m_deflater;
    mutable std::mutex m_mutex;
    std::vector<Bytes> m_clientMessages;
    std::optional<LoginPacket> m_login;
    std::string m_failure;
    std::atomic<bool> m_done{true};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The plain way into the game: the login handshake, the player's login message (creature
// 0x10000001, speed 75) and the bug-report switch; then it waits for the client's 0xA0.
void enterGame(GameTestServer& s);

} // namespace gametest
