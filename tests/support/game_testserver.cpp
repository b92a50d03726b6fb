/*
 * Plays the server side of the game protocol for client tests: a script runs on its own thread,
 * reads the client's frames, checks their opcodes and sends back messages built as plain byte
 * strings. The builders put an opcode first and then the fields that the profile's client version
 * and features call for. Reading the login packet comes first in a session, because it yields the
 * XTEA key and switches the frame options for both directions. Every framed send passes through
 * one function that adds the first-message prefix, compression and the sequence number. Results
 * read from other threads (failure text, client messages, login packet) are guarded by one mutex.
 */
#include "game_testserver.h"

#include <algorithm>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace gametest {

namespace {

// Owns one generated RSA key pair and its numbers as decimal text. The private key stays here for
// decrypting login blocks; the texts are what rsaTestKey hands out.
struct KeyHolder
{
    KeyHolder()
    {
        // Has to come before the decimal() calls, which read from this key. With 1024 bits the
        // modulus, and so a login block, is 128 bytes.
        key.reset(EVP_RSA_gen(1024), EVP_PKEY_free);
        if (!key)
            throw std::runtime_error("EVP_RSA_gen");
        texts.n = decimal(OSSL_PKEY_PARAM_RSA_N);
        texts.e = decimal(OSSL_PKEY_PARAM_RSA_E);
        texts.d = decimal(OSSL_PKEY_PARAM_RSA_D);
        texts.p = decimal(OSSL_PKEY_PARAM_RSA_FACTOR1);
        texts.q = decimal(OSSL_PKEY_PARAM_RSA_FACTOR2);
    }

    // Exports one key component as a decimal string, throwing if the key does not have it.
    std::string decimal(const char* name) const
    {
        // Starting from null makes OpenSSL allocate the number, so this function owns both it and
        // the text from BN_bn2dec and frees each with its matching call.
        BIGNUM* bn = nullptr;
        if (EVP_PKEY_get_bn_param(key.get(), name, &bn) != 1)
            throw std::runtime_error("EVP_PKEY_get_bn_param");
        char* text = BN_bn2dec(bn);
        std::string result(text);
        OPENSSL_free(text);
        BN_free(bn);
        return result;
    }

    // Raw RSA without padding removal: the result is the whole block, including its leading 0,
    // which login() checks itself.
    Bytes decrypt(const Bytes& in) const
    {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                        EVP_PKEY_CTX_free);
        if (EVP_PKEY_decrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) != 1)
            throw std::runtime_error("EVP_PKEY_decrypt_init");
        Bytes out(in.size());
        size_t size = out.size();
        if (EVP_PKEY_decrypt(ctx.get(), out.data(), &size, in.data(), in.size()) != 1)
            throw std::runtime_error("RSA decryption of the login block failed");
        out.resize(size);
        // Raw RSA drops leading zero bytes of the number; the block keeps its length.
        if (out.size() < in.size())
            out.insert(out.begin(), in.size() - out.size(), 0);
        return out;
    }

    std::shared_ptr<EVP_PKEY> key;
    RsaTestKey texts;
};

// All keys are generated together on the first call and live until the program ends, so the
// returned references stay valid and the same index gives the same key throughout a run.
const KeyHolder& keyHolder(size_t index)
{
    static const std::array<KeyHolder, kRsaTestKeys> holders;
    if (index >= holders.size())
        throw std::out_of_range("no such RSA test key");
    return holders[index];
}

// Reads fields of a client message; running past its end throws.
class Reader
{
public:
    // Keeps a reference to the bytes, not a copy, so they must outlive the reader. login() passes
    // position 1 to skip the opcode.
    Reader(const Bytes& bytes, size_t pos = 0) : m_bytes(bytes), m_pos(pos) {}
    uint8_t u8() { return uint8_t(take(1)); }
    uint16_t u16() { return uint16_t(take(2)); }
    uint32_t u32() { return uint32_t(take(4)); }
    // Reads a 16-bit length, then that many bytes. The length is checked before the copy, so a
    // prefix larger than the rest throws instead of reading past the end.
    std::string str()
    {
        const size_t length = u16();
        need(length);
        std::string text(m_bytes.begin() + long(m_pos), m_bytes.begin() + long(m_pos + length));
        m_pos += length;
        return text;
    }
    size_t pos() const { return m_pos; }
    size_t left() const { return m_bytes.size() - m_pos; }
    // Also true when nothing is left.
    bool onlyZerosLeft() const
    {
        return std::all_of(m_bytes.begin() + long(m_pos), m_bytes.end(), [](uint8_t b) { return b == 0; });
    }

private:
    void need(size_t count) const
    {
        if (m_pos + count > m_bytes.size())
            throw std::runtime_error("the client message ends early");
    }
    // Assembles a little-endian number: bytes 34 12 give 0x1234. The position moves only after the
    // bounds check has passed.
    uint64_t take(size_t count)
    {
        need(count);
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i)
            value |= uint64_t(m_bytes[m_pos + i]) << (8 * i);
        m_pos += count;
        return value;
    }

    const Bytes& m_bytes;
    size_t m_pos;
};

} // namespace

const RsaTestKey& rsaTestKey(size_t index) { return keyHolder(index).texts; }

bool Profile::has(uint8_t feature) const
{
    return std::find(features.begin(), features.end(), feature) != features.end();
}

void putU8(Bytes& out, uint8_t v) { out.push_back(v); }
void putU16(Bytes& out, uint16_t v) { nettest::appendLe16(out, v); }
void putU32(Bytes& out, uint32_t v) { nettest::appendLe32(out, v); }
// Low half first, which keeps all eight bytes little-endian.
void putU64(Bytes& out, uint64_t v)
{
    putU32(out, uint32_t(v));
    putU32(out, uint32_t(v >> 32));
}
// The length prefix has 16 bits, so text may be at most 65535 bytes for the prefix to match what
// follows.
void putString(Bytes& out, const std::string& text)
{
    putU16(out, uint16_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// ---- builders ----
namespace msg {

Bytes login(const Profile& profile, uint32_t playerId, uint16_t beat, bool canReportBugs)
{
    Bytes out{0x17};
    putU32(out, playerId);
    putU16(out, beat);
    if (profile.has(36)) {
        for (uint32_t raw : {0x7FFFFFFFu + 85736u, 0x7FFFFFFFu + 261290u, 0x7FFFFFFFu - 261416u}) {
            putU8(out, 3);
            putU32(out, raw);
        }
    }
    if (!profile.has(111))
        putU8(out, canReportBugs ? 1 : 0);
    // This check and the next are independent: version 1054 gets one zero byte, version 1058 gets
    // two.
    if (profile.clientVersion >= 1054)
        putU8(out, 0);
    if (profile.clientVersion >= 1058)
        putU8(out, 0);
    if (profile.has(73)) {
        putString(out, "https://store.invalid/");
        putU16(out, 25);
    }
    if (profile.clientVersion >= 1281) {
        putU8(out, 1);
        if (profile.has(92))
            putU8(out, 0);
    }
    return out;
}
Bytes pendingGame() { return {0x0A}; }
Bytes enterGame() { return {0x0F}; }
Bytes loginError(const std::string& text)
{
    Bytes out{0x14};
    putString(out, text);
    return out;
}
Bytes loginAdvice(const std::string& text)
{
    Bytes out{0x15};
    putString(out, text);
    return out;
}
Bytes loginWait(const std::string& text, uint8_t seconds)
{
    Bytes out{0x16};
    putString(out, text);
    putU8(out, seconds);
    return out;
}
Bytes challenge(const Profile& profile, uint32_t timestamp, uint8_t random)
{
    Bytes out{0x1F};
    putU32(out, timestamp);
    putU8(out, random);
    if (profile.clientVersion >= 1405)
        putU8(out, 0);
    return out;
}
Bytes sessionEnd(uint8_t reason) { return {0x18, reason}; }
Bytes updateNeeded(const std::string& signature)
{
    Bytes out{0x11};
    putString(out, signature);
    return out;
}
Bytes features(const std::vector<std::pair<uint8_t, uint8_t>>& pairs)
{
    Bytes out{0x43};
    putU16(out, uint16_t(pairs.size()));
    for (const auto& [feature, state] : pairs) {
        putU8(out, feature);
        putU8(out, state);
    }
    return out;
}
Bytes ping() { return {0x1E}; }
Bytes pingBack() { return {0x1D}; }
Bytes extendedOpcode(uint8_t opcode, const std::string& buffer)
{
    Bytes out{0x32, opcode};
    putString(out, buffer);
    return out;
}
// From version 1200 on the body is a string and fill is not used. Below that it is a run of fill
// bytes whose length depends on the version: 845 gives 23 of them, 860 gives 20.
Bytes gmActions(const Profile& profile, uint8_t fill)
{
    Bytes out{0x0B};
    if (profile.clientVersion >= 1200) {
        putString(out, "gm");
        return out;
    }
    const int count = profile.clientVersion >= 850 ? 20 : profile.clientVersion >= 840 ? 23 : 32;
    out.insert(out.end(), size_t(count), fill);
    return out;
}
Bytes serverError(uint8_t code, const std::string& text)
{
    Bytes out{0xED, code};
    putString(out, text);
    return out;
}
Bytes bugReport(bool canReport) { return {0x1A, uint8_t(canReport ? 1 : 0)}; }
Bytes clientEvent(uint8_t type, const Bytes& fields) { return cat({{0x75, type}, fields}); }

} // namespace msg

// ---- the server ----

GameTestServer::GameTestServer(Profile profile) : m_profile(std::move(profile))
{
    // Encryption is not turned on here, since the key is known only once login() has read it.
    // Until then both directions share these options.
    m_fromClient.clientVersion = m_profile.clientVersion;
    m_fromClient.checksum = m_profile.has(1);
    m_fromClient.sequence = m_profile.clientVersion >= 1200;
    m_toClient = m_fromClient;
}

GameTestServer::~GameTestServer()
{
    // Set before the join so that a script polling in takeBytes or waitForClientClose throws at
    // its next check and the thread can end.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// Runs one script at a time: a second call first waits for the earlier script to finish.
void GameTestServer::run(std::function<void(GameTestServer&)> script)
{
    if (m_thread.joinable())
        m_thread.join();
    m_done = false;
    m_thread = std::thread([this, script = std::move(script)] {
        try {
            script(*this);
        } catch (const std::exception& e) {
            // An exception must not leave the thread function, which would terminate the process,
            // so its text is kept for failure().
            std::lock_guard lock(m_mutex);
            m_failure = e.what();
        }
        // Set last, on success and failure alike, after any failure text has been stored.
        m_done = true;
    });
}

std::string GameTestServer::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

std::vector<Bytes> GameTestServer::clientMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_clientMessages;
}

std::optional<LoginPacket> GameTestServer::loginPacket() const
{
    std::lock_guard lock(m_mutex);
    return m_login;
}

// Waits until count unread bytes have arrived. m_consumed is the offset of the first unread byte
// in everything received: with 2 consumed and 4 wanted, it waits for a total of 6. The deadline
// starts once the client is connected.
Bytes GameTestServer::takeBytes(size_t count)
{
    if (!m_server.waitAccepted(timeout))
        throw std::runtime_error("no client connected");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_stop) {
        const Bytes all = m_server.received();
        if (all.size() >= m_consumed + count) {
            Bytes out(all.begin() + long(m_consumed), all.begin() + long(m_consumed + count));
            m_consumed += count;
            return out;
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("timed out waiting for the client");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    throw std::runtime_error("stopped");
}

std::string GameTestServer::worldName()
{
    std::string line;
    while (true) {
        // One byte at a time, so nothing of the frame behind the newline is consumed.
        const Bytes byte = takeBytes(1);
        if (byte[0] == '\n')
            return line;
        line.push_back(char(byte[0]));
        if (line.size() > 1024)
            throw std::runtime_error("no world-name line");
    }
}

// Reads exactly one frame, parses it with the current client options and records its body. The
// recording happens before expect() looks at the opcode, so an unexpected message still shows up
// in clientMessages().
Bytes GameTestServer::nextClientFrame()
{
    const Bytes head = takeBytes(2);
    const size_t field = size_t(head[0] | head[1] << 8);
    // In the block layout the field counts 8-byte blocks and leaves out 4 further bytes: a field
    // of 3 means 28 bytes follow. Otherwise it is the byte count itself.
    const size_t size = nettest::blockLayout(m_fromClient) ? field * 8 + 4 : field;
    Bytes stream = head;
    const Bytes rest = takeBytes(size);
    stream.insert(stream.end(), rest.begin(), rest.end());
    auto parsed = nettest::parseClientFrame(stream, m_fromClient);
    if (!parsed)
        throw std::runtime_error("incomplete client frame");
    // Callers read body[0] without a check of their own and rely on this.
    if (parsed->body.empty())
        throw std::runtime_error("empty client message");
    std::lock_guard lock(m_mutex);
    m_clientMessages.push_back(parsed->body);
    return parsed->body;
}

Bytes GameTestServer::expect(uint8_t opcode)
{
    Bytes body = nextClientFrame();
    if (body[0] != opcode)
        throw std::runtime_error("expected client opcode " + std::to_string(opcode) + ", got " +
                                 std::to_string(body[0]));
    return body;
}

// Skips any number of messages with the passed opcode; a third opcode throws.
Bytes GameTestServer::expectPassing(uint8_t opcode, uint8_t passed)
{
    for (;;) {
        Bytes body = nextClientFrame();
        if (body[0] == opcode)
            return body;
        if (body[0] != passed)
            throw std::runtime_error("expected client opcode " + std::to_string(opcode) + ", got " +
                                     std::to_string(body[0]));
    }
}

// Reads the client's first message field by field in wire order, so each condition must match what
// the client writes for the same profile; one wrong branch shifts all later fields.
LoginPacket GameTestServer::login()
{
    // Nothing consumed means the script has not read the world-name line itself, so it is not read
    // twice.
    if (m_profile.clientVersion >= 1200 && m_consumed == 0)
        worldName();
    const Bytes body = expect(0x0A);
    const Profile& p = m_profile;
    Reader r(body, 1);
    LoginPacket packet;
    packet.os = r.u16();
    packet.protocolVersion = r.u16();
    if (p.has(64))
        packet.clientVersion = r.u32();
    if (p.clientVersion >= 1281)
        packet.clientVersionText = r.str();
    if (p.clientVersion >= 1334)
        packet.assetHash = r.str();
    else if (p.has(65))
        packet.contentRevision = r.u16();
    // Read only to move past it, like the byte before the account fields below.
    if (p.has(62))
        r.u8();

    packet.blockAsSent.assign(body.begin() + long(r.pos()), body.end());
    packet.block = p.has(63) ? keyHolder(rsaKey).decrypt(packet.blockAsSent) : packet.blockAsSent;
    Reader b(packet.block);
    if (p.has(63)) {
        // The leading 0 keeps the block's number below the modulus. Decryption with a different
        // key would rarely produce it, so this catches a key mismatch early.
        if (b.u8() != 0)
            throw std::runtime_error("the RSA block does not start with 0");
        nettest::Key key;
        for (auto& word : key)
            word = b.u32();
        packet.xteaKey = key;
    }
    b.u8();
    if (p.has(69)) {
        packet.sessionKey = b.str();
        packet.characterName = b.str();
    } else {
        if (p.has(2))
            packet.accountName = b.str();
        else
            packet.accountNumber = b.u32();
        packet.characterName = b.str();
        packet.password = b.str();
        if (p.has(67))
            packet.token = b.str();
    }
    if (p.has(3)) {
        packet.challengeTimestamp = b.u32();
        packet.challengeRandom = b.u8();
    }
    // Leftover zeros are taken as padding, not as an empty string; a string needs at least its two
    // length bytes.
    if (b.left() >= 2 && !b.onlyZerosLeft())
        packet.extendedData = b.str();

    // The login frame itself was read without XTEA; frames after it use the key in both
    // directions. A reply framed before this point would go out unencrypted.
    if (p.has(63)) {
        m_fromClient.xtea = m_toClient.xtea = true;
        m_fromClient.key = m_toClient.key = *packet.xteaKey;
    }
    if (p.has(90))
        m_fromClient.sequence = m_toClient.sequence = true;
    std::lock_guard lock(m_mutex);
    m_login = packet;
    return packet;
}

nettest::FrameOptions GameTestServer::serverFrameOptions() const { return m_toClient; }

void GameTestServer::setCompression(Compression compression)
{
    m_compression = compression;
    m_deflater.reset();
    if (compression != Compression::None)
        m_deflater = std::make_unique<nettest::Deflater>(compression == Compression::WholeStreams,
                                                         compression == Compression::OneStreamStripped);
}

// Joins the messages into one frame and uses up a sequence number, so frames must be sent in the
// order they are built.
Bytes GameTestServer::frameFor(const std::vector<Bytes>& messages)
{
    Bytes body;
    // The first message of a session carries a leading byte from client 1405 on, and its own
    // size with feature 61 below that. Unencrypted, the frame's padding count is that byte.
    if (m_firstMessage) {
        m_firstMessage = false;
        if (m_profile.clientVersion >= 1405) {
            if (m_toClient.xtea)
                body.push_back(0);
        } else if (m_profile.has(61)) {
            // Messages of 3 and 5 bytes give a prefix of 8, which does not count its own two
            // bytes.
            size_t size = 0;
            for (const Bytes& message : messages)
                size += message.size();
            putU16(body, uint16_t(size));
        }
    }
    for (const Bytes& message : messages)
        body.insert(body.end(), message.begin(), message.end());
    uint32_t sequence = m_sequence++;
    // The top bit of the sequence number marks a compressed body, so number 5 goes out as
    // 0x80000005; without sequence numbers there would be nowhere to put the mark. The
    // first-message prefix is compressed along with the rest.
    if (m_deflater) {
        if (!m_toClient.sequence)
            throw std::runtime_error("compression needs sequence numbers");
        body = m_deflater->compress(body);
        sequence |= 0x80000000u;
    }
    return nettest::buildFrame(body, m_toClient, sequence);
}

void GameTestServer::send(const std::vector<Bytes>& messages) { m_server.send(frameFor(messages)); }

// Sends one frame in pieces: 10 bytes with a chunk of 4 go out as 4, 4 and 2. The chunk must be at
// least 1, as it is the loop's step. The pause makes it likely that the client sees separate
// reads.
void GameTestServer::sendSplit(const std::vector<Bytes>& messages, size_t chunk)
{
    const Bytes frame = frameFor(messages);
    for (size_t at = 0; at < frame.size(); at += chunk) {
        m_server.send(Bytes(frame.begin() + long(at), frame.begin() + long(std::min(frame.size(), at + chunk))));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Bypasses framing and leaves the sequence number alone, but counts as the first message, so a
// later send() adds no prefix.
void GameTestServer::sendRaw(const Bytes& bytes)
{
    m_firstMessage = false;
    m_server.send(bytes);
}

void GameTestServer::close() { m_server.closeClient(); }

void GameTestServer::waitForClientClose()
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_server.clientClosed()) {
        if (m_stop || std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the client kept the connection open");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Brings a client into the game. login() must run first because it sets up the keys for the two
// frames that follow; the wait for 0xA0 then shows that the client has responded.
void enterGame(GameTestServer& s)
{
    s.login();
    s.send({msg::login(s.profile(), 0x10000001, 75)});
    s.send({{0x9A}, msg::bugReport(true)});
    s.expect(0xA0);
}

} // namespace gametest
