/*
 * Tests Protocol sessions from connect to disconnect, mostly against a loopback server whose
 * framing helpers are separate from the session's own. TestProtocol records connects, message
 * bodies and errors, and the tests poll until the expected event has been recorded. The cases
 * cover the frame layouts in both directions, exact bytes, frames that must end the session, and
 * the relay, recorder and player that can stand beside or in place of the socket. Client version,
 * checksum, sequence and XTEA settings have to match on both sides before a frame is exchanged.
 * The fixture keeps every protocol it makes, so that it can end them all.
 */
#include <gtest/gtest.h>

#include <asio/error.hpp>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/logging/logger.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/netsettings.h"
#include "net/outputmessage.h"
#include "net/protocol.h"
#include "support/net_frames.h"
#include "support/net_testserver.h"
#include "support/netpoll.h"

namespace {

using nettest::Bytes;
using nettest::FrameOptions;
using nettest::NetTestServer;

using nettest::poll;

// Records the session's events instead of raising them in Lua; reads on after each message.
class TestProtocol : public Protocol
{
public:
    std::vector<Bytes> bodies;
    std::vector<std::error_code> errors;
    int connects = 0;
    // Off by default, so that a connect changes no settings and a test switches on just what it
    // needs. The world name test turns it on to get the base class's own work at connect.
    bool baseConnect = false;

protected:
    void onConnect() override
    {
        ++connects;
        if (baseConnect)
            Protocol::onConnect();
    }
    void onRecv(const InputMessagePtr& message) override
    {
        // Copies from the read position on, so size, checksum and other header bytes already read
        // are not part of the recorded body.
        Bytes body(message->getReadBuffer(), message->getReadBuffer() + message->getUnreadSize());
        bodies.push_back(std::move(body));
        // Without another recv a socket session would deliver one message and then stop.
        recv();
    }
    void onError(const std::error_code& error) override
    {
        errors.push_back(error);
        Protocol::onError(error);
    }
};

using TestProtocolPtr = std::shared_ptr<TestProtocol>;

// Random bodies come out the same on each run, as the generator is seeded and its output is fixed
// by the standard. Compressible ones repeat eight letters, moved up by one each 4096 bytes so that
// a long body is not the same throughout; the seed has no effect on them.
Bytes pattern(size_t size, uint32_t seed, bool compressible)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = compressible ? uint8_t("velmora "[i % 8] + (i / 4096)) : uint8_t(random());
    return bytes;
}

OutputMessagePtr messageOf(const Bytes& body)
{
    auto message = OutputMessage::create();
    message->addBytes({reinterpret_cast<const char*>(body.data()), body.size()});
    return message;
}

// Looks for the text anywhere in a logged line. The history is cleared before each test, so a line
// from an earlier test cannot match.
bool logged(std::string_view text)
{
    for (const auto& line : g_logger.getHistory())
        if (line.message.find(text) != std::string::npos)
            return true;
    return false;
}

class ProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override { g_logger.clearHistory(); }
    void TearDown() override
    {
        // A session that is still reading holds itself through its read callback until the
        // connection ends; end every session the test made.
        for (const auto& protocol : m_protocols)
            protocol->disconnect();
        m_protocols.clear();
        // Runs handlers that the disconnects left queued, so they do not run during the next
        // test's polls.
        Connection::poll();
        g_netSettings.setClientVersion(0);
    }

    TestProtocolPtr make()
    {
        // The fixture keeps its own pointer as well, so a protocol whose test has let go of it is
        // still disconnected at the end.
        auto protocol = std::make_shared<TestProtocol>();
        m_protocols.push_back(protocol);
        return protocol;
    }

    TestProtocolPtr connectTo(const NetTestServer& server)
    {
        auto protocol = make();
        protocol->connect("127.0.0.1", server.port());
        // Waits for an error too, so that a failed connect ends the wait at once and then fails
        // the check below.
        EXPECT_TRUE(poll([&] { return protocol->connects > 0 || !protocol->errors.empty(); }));
        EXPECT_TRUE(protocol->isConnected());
        return protocol;
    }

private:
    std::vector<TestProtocolPtr> m_protocols;
};

// ---- round trips of both layouts against the server-side framing in the test ----

enum class Compression
{
    None,
    WholeStreams,
    SyncFlushStripped,
    // Sets neither of the Deflater's two flags; WholeStreams sets the first and SyncFlushStripped
    // the second.
    SyncFlushKept
};

struct WireCase
{
    const char* name;
    // From 1405 on the size field counts blocks of 8 bytes instead of bytes.
    uint16_t version;
    // No case in the table sets both this and the sequence: both are 4-byte fields at the same
    // place in the frame.
    bool checksum;
    bool sequence;
    bool xtea; // switched on after the first (login) message, as the game does
    Compression compression;
};

class WireRoundTrip : public ProtocolTest, public ::testing::WithParamInterface<WireCase>
{};

TEST_P(WireRoundTrip, MessagesSurviveBothDirections)
{
    const WireCase& c = GetParam();
    g_netSettings.setClientVersion(c.version);
    NetTestServer server;
    auto protocol = connectTo(server);

    FrameOptions options;
    options.clientVersion = c.version;
    options.checksum = c.checksum;
    options.sequence = c.sequence;
    options.key = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
    // The key is set in each case, also those without XTEA, where it must have no effect until
    // encryption is switched on.
    protocol->setXteaKey(options.key[0], options.key[1], options.key[2], options.key[3]);
    if (c.checksum)
        protocol->enableChecksum();
    if (c.sequence)
        protocol->enabledSequencedPackets();

    // Client to server: the login goes out before XTEA, the rest after.
    const std::vector<Bytes> sent = {pattern(40, 1, false), pattern(1, 2, false), pattern(5, 3, false),
                                     pattern(8, 4, false), pattern(3000, 5, false)};
    // Framed with encryption still off; the switch follows at once, before any poll, so the first
    // message must keep the settings it was sent with.
    protocol->send(messageOf(sent[0]));
    if (c.xtea)
        protocol->enableXteaEncryption();
    for (size_t i = 1; i < sent.size(); ++i)
        protocol->send(messageOf(sent[i]));

    Bytes stream;
    std::vector<nettest::ParsedFrame> frames;
    ASSERT_TRUE(poll([&] {
        // TCP may hand over the stream in pieces, so each round parses everything received so far
        // from the start and gives up until the next round when a frame is incomplete.
        stream = server.received();
        frames.clear();
        Bytes rest = stream;
        for (size_t i = 0; i < sent.size(); ++i) {
            FrameOptions frameOptions = options;
            frameOptions.xtea = c.xtea && i > 0;
            auto frame = nettest::parseClientFrame(rest, frameOptions);
            if (!frame)
                return false;
            frames.push_back(*frame);
        }
        // Bytes left over after the last expected frame mean that more was sent than asked for.
        return rest.empty();
    }));
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(frames[i].body, sent[i]) << "client message " << i;
        if (c.sequence) {
            ASSERT_TRUE(frames[i].sequence.has_value());
            // The client numbers its own messages from 0, one up for each.
            EXPECT_EQ(*frames[i].sequence, uint32_t(i));
        }
    }

    // Server to client, compressed and plain bodies interleaved.
    options.xtea = c.xtea;
    std::unique_ptr<nettest::Deflater> deflater;
    // One Deflater serves all messages of a case, so any state it carries from one message to the
    // next is tested along with them.
    if (c.compression != Compression::None)
        deflater = std::make_unique<nettest::Deflater>(c.compression == Compression::WholeStreams,
                                                       c.compression == Compression::SyncFlushStripped);
    const std::vector<Bytes> bodies = {pattern(1, 10, false),   pattern(7, 11, true),     pattern(8, 12, false),
                                       pattern(1000, 13, true), pattern(20000, 14, true), pattern(600, 15, true)};
    protocol->recv();
    for (size_t i = 0; i < bodies.size(); ++i) {
        // Messages 1, 3 and 5 are compressed and the others go plain, so the session must decide
        // message by message.
        const bool compress = deflater && i % 2 == 1;
        const Bytes payload = compress ? deflater->compress(bodies[i]) : bodies[i];
        // The top bit of the sequence marks a compressed body: message 1 goes out as 0x80000065,
        // which is 101 with that bit set. Without a sequence field there is no place for the mark,
        // so the compressed cases all use one.
        const uint32_t sequence = uint32_t(100 + i) | (compress ? 0x80000000u : 0);
        server.send(nettest::buildFrame(payload, options, sequence));
    }
    // An error ends the wait as well, so a refused frame is reported at once by the check that
    // follows.
    ASSERT_TRUE(poll([&] { return protocol->bodies.size() == bodies.size() || !protocol->errors.empty(); }));
    EXPECT_TRUE(protocol->errors.empty());
    ASSERT_EQ(protocol->bodies.size(), bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(protocol->bodies[i], bodies[i]) << "server message " << i;
    EXPECT_TRUE(protocol->isConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WireRoundTrip,
    ::testing::Values(WireCase{"plain", 1100, false, false, false, Compression::None},
                      WireCase{"checksum", 1100, true, false, false, Compression::None},
                      WireCase{"checksumXtea", 1100, true, false, true, Compression::None},
                      WireCase{"sequenceXtea", 1100, false, true, true, Compression::None},
                      WireCase{"sequenceWholeStreams", 1100, false, true, true, Compression::WholeStreams},
                      WireCase{"sequenceSyncStripped", 1100, false, true, false, Compression::SyncFlushStripped},
                      WireCase{"sequenceXteaSyncStripped", 1100, false, true, true, Compression::SyncFlushStripped},
                      WireCase{"sequenceXteaSyncKept", 1300, false, true, true, Compression::SyncFlushKept},
                      WireCase{"blocksChecksumXtea", 1405, true, false, true, Compression::None},
                      WireCase{"blocksSequenceXtea", 1405, false, true, true, Compression::None},
                      WireCase{"blocksSequenceXteaSyncStripped", 1405, false, true, true,
                               Compression::SyncFlushStripped},
                      WireCase{"blocksSequenceXteaWholeStreams", 1410, false, true, true, Compression::WholeStreams}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- exact bytes on the wire ----

TEST_F(ProtocolTest, SmallMessageWithChecksumAndXteaIsFourteenBytes)
{
    g_netSettings.setClientVersion(1100);
    NetTestServer server;
    auto protocol = connectTo(server);
    const nettest::Key key = {1, 2, 3, 4};
    protocol->setXteaKey(1, 2, 3, 4);
    protocol->enableChecksum();
    protocol->enableXteaEncryption();
    protocol->send(messageOf({'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(poll([&] { return server.received().size() >= 14; }));
    Bytes wire = server.received();
    // 2 bytes of size, 4 of checksum and one XTEA block of 8. The size field holds 12, as it does
    // not count itself.
    ASSERT_EQ(wire.size(), 14u);
    EXPECT_EQ(wire[0], 12);
    EXPECT_EQ(wire[1], 0);
    // The checksum covers the encrypted bytes, so it has to be compared before the next line
    // decrypts them in place.
    EXPECT_EQ(nettest::le32(wire.data() + 2), nettest::adler(wire.data() + 6, 8));
    nettest::referenceXteaBytes(wire.data() + 6, 8, key, false);
    // Inside the block stand a 2-byte length and the 5 letters, 7 bytes in all, so one padding
    // byte fills it to 8.
    EXPECT_EQ(Bytes(wire.begin() + 6, wire.end()), (Bytes{5, 0, 'h', 'e', 'l', 'l', 'o', 0}));
}

TEST_F(ProtocolTest, WorldNameLineGoesOutBareBeforeTheFirstFrame)
{
    g_netSettings.setClientVersion(1200);
    g_netSettings.setWorldName("Aldora");
    NetTestServer server;
    auto protocol = make();
    protocol->baseConnect = true;
    protocol->connect("127.0.0.1", server.port());
    ASSERT_TRUE(poll([&] { return protocol->connects == 1; }));
    protocol->send(messageOf({9}));
    protocol->send(messageOf({8}));
    // The name with its newline is 7 bytes. Each frame is 7 as well: 2 of size, 4 of sequence and
    // a body of one byte.
    ASSERT_TRUE(poll([&] { return server.received().size() >= 7 + 2 * 7; }));
    const Bytes wire = server.received();
    EXPECT_EQ(std::string(wire.begin(), wire.begin() + 7), "Aldora\n");
    // The name line has no size field of its own and must be cut off first, or the parser would
    // take its first letters for one.
    Bytes rest(wire.begin() + 7, wire.end());
    FrameOptions options;
    options.clientVersion = 1200;
    options.sequence = true; // switched on by the connect
    for (uint32_t expected : {0u, 1u}) {
        auto frame = nettest::parseClientFrame(rest, options);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->sequence, expected);
    }
    // The settings are global and TearDown resets only the version, so a name left here would be
    // sent by later tests that use the base connect.
    g_netSettings.setWorldName("");
}

TEST_F(ProtocolTest, LargestBlockFrameIsAccepted)
{
    g_netSettings.setClientVersion(1405);
    NetTestServer server;
    auto protocol = connectTo(server);
    protocol->enabledSequencedPackets();
    protocol->enableXteaEncryption();
    FrameOptions options;
    options.clientVersion = 1405;
    options.sequence = true;
    options.xtea = true;
    const Bytes body = pattern(65527, 7, false); // 1 + 65527 bytes = 8191 blocks
    const Bytes frame = nettest::buildFrame(body, options, 1);
    // 8191 blocks is the most that fits: one more would need 8192 * 8 = 65536 bytes before any
    // header is counted.
    ASSERT_EQ(frame[0] | frame[1] << 8, 8191);
    protocol->recv();
    server.send(frame);
    ASSERT_TRUE(poll([&] { return !protocol->bodies.empty() || !protocol->errors.empty(); }));
    ASSERT_EQ(protocol->bodies.size(), 1u);
    EXPECT_EQ(protocol->bodies[0], body);
}

// ---- frames the session must refuse: an error event and a disconnect, never a silent stall ----

struct BadFrameCase
{
    const char* name;
    FrameOptions options;
    std::function<std::vector<Bytes>()> frames; // the last one is the bad one
    // Part of the expected log line. The error code is the same for all of these frames, so the
    // log is what shows that the frame was refused for the right reason.
    const char* logText;
};

FrameOptions opts(uint16_t version, bool checksum, bool sequence, bool xtea)
{
    FrameOptions options;
    options.clientVersion = version;
    options.checksum = checksum;
    options.sequence = sequence;
    options.xtea = xtea;
    // The same key as in the hand-encrypted frames below; with another one they would decrypt to
    // noise and not to the bad value meant.
    options.key = {5, 6, 7, 8};
    return options;
}

Bytes withLength(Bytes frame) // recomputes the size field of a hand-made frame (below 1405)
{
    // The size field does not count its own two bytes.
    const size_t size = frame.size() - 2;
    frame[0] = uint8_t(size);
    frame[1] = uint8_t(size >> 8);
    return frame;
}

const std::vector<BadFrameCase>& badFrameCases()
{
    // Built at the first call and kept. The tests and their names pick entries by index, so both
    // must see the same table.
    static const std::vector<BadFrameCase> cases = {
        {"zero size", opts(1100, false, false, false),
         [] {
             return std::vector<Bytes>{{0, 0}};
         },
         "invalid packet size = 0"},
        {"block count past the buffer", opts(1405, true, false, true),
         [] {
             // The count is 0x2000 = 8192 blocks, and 8192 * 8 plus 4 header bytes is 65540, more
             // than the buffer holds. Two bytes are the whole input: the session must refuse on
             // the size alone and not wait for a body.
             return std::vector<Bytes>{{0x00, 0x20}};
         },
         "invalid packet size = 65540"},
        {"checksum mismatch", opts(1100, true, false, false),
         [] {
             Bytes frame = nettest::buildFrame({1, 2, 3}, opts(1100, true, false, false));
             // Changed after the frame was built, so the checksum in it no longer fits. The logged
             // header 07 00 is the size: 4 bytes of checksum and 3 of body.
             frame.back() ^= 0xFF;
             return std::vector<Bytes>{frame};
         },
         "got a network message with invalid checksum, header: 07 00 "},
        {"frame shorter than its checksum", opts(1100, true, false, false),
         [] {
             // The size field is true, but the 2 bytes it announces cannot hold a 4-byte checksum.
             return std::vector<Bytes>{{2, 0, 1, 2}};
         },
         "InputMessage eof reached"},
        {"encrypted part not whole blocks", opts(1100, false, false, true),
         [] { return std::vector<Bytes>{withLength(Bytes(2 + 12, 0))}; }, "invalid encrypted network message"},
        {"inner length past the block", opts(1100, false, false, true),
         [] {
             // The first two bytes are filled in by withLength. Behind them an inner length of 100
             // is claimed inside a block of 8, and it is encrypted properly so that only the
             // length is wrong.
             Bytes frame = {0, 0, 100, 0, 1, 2, 3, 4, 5, 6};
             nettest::referenceXteaBytes(frame.data() + 2, 8, {5, 6, 7, 8}, true);
             return std::vector<Bytes>{withLength(frame)};
         },
         "invalid decrypted network message"},
        {"padding amount above seven", opts(1405, false, true, true),
         [] {
             // The first byte is the padding amount. More than 7 would mean a whole block of
             // nothing but padding, and 9 is also more than the block has.
             Bytes inner = {9, 1, 2, 3, 4, 5, 6, 7};
             nettest::referenceXteaBytes(inner.data(), 8, {5, 6, 7, 8}, true);
             // A block count of 1 and a sequence of 0, laid out by hand because the frame builder
             // would write a valid amount.
             Bytes frame = {1, 0, 0, 0, 0, 0};
             frame.insert(frame.end(), inner.begin(), inner.end());
             return std::vector<Bytes>{frame};
         },
         "invalid decrypted network message"},
        {"corrupt compressed body", opts(1100, false, true, false),
         [] {
             // Marked as compressed by the top bit of the sequence. The first byte 0xFF asks for
             // block type 3, which deflate reserves, so inflating fails at the start.
             return std::vector<Bytes>{
                 nettest::buildFrame({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, opts(1100, false, true, false), 0x80000000u)};
         },
         "failed to decompress message - "},
        {"inflated body larger than the buffer", opts(1100, false, true, false),
         [] {
             nettest::Deflater deflater(true, false);
             // Zeros shrink to a small frame that passes every size check; only the inflated 65536
             // bytes are too many, as the message keeps its header reserve in front of them.
             const Bytes huge(65536, 0);
             return std::vector<Bytes>{
                 nettest::buildFrame(deflater.compress(huge), opts(1100, false, true, false), 0x80000000u)};
         },
         "InputMessage max buffer size reached"},
        {"whole-stream mode then a broken stream", opts(1100, false, true, false),
         [] {
             nettest::Deflater deflater(true, false);
             const auto options = opts(1100, false, true, false);
             // A good message comes first, so the second must fail in a session that has already
             // inflated a complete stream. Cutting the second in half leaves it without an end.
             Bytes good = deflater.compress(pattern(500, 1, true));
             Bytes broken = deflater.compress(pattern(500, 2, true));
             broken.resize(broken.size() / 2);
             return std::vector<Bytes>{nettest::buildFrame(good, options, 0x80000001u),
                                       nettest::buildFrame(broken, options, 0x80000002u)};
         },
         "failed to decompress message - "},
    };
    return cases;
}

// The parameter is an index into the table and not the case itself, which keeps the entries with
// their functions in one place.
class BadFrame : public ProtocolTest, public ::testing::WithParamInterface<size_t>
{};

TEST_P(BadFrame, RaisesTheErrorEventAndDisconnects)
{
    const BadFrameCase& c = badFrameCases()[GetParam()];
    g_netSettings.setClientVersion(c.options.clientVersion);
    NetTestServer server;
    auto protocol = connectTo(server);
    protocol->setXteaKey(c.options.key[0], c.options.key[1], c.options.key[2], c.options.key[3]);
    if (c.options.checksum)
        protocol->enableChecksum();
    if (c.options.sequence)
        protocol->enabledSequencedPackets();
    if (c.options.xtea)
        protocol->enableXteaEncryption();

    const auto frames = c.frames();
    // Reading starts before the frames are sent, and onRecv asks for the next one, so a case with
    // two frames needs no second call here.
    protocol->recv();
    for (const auto& frame : frames)
        server.send(frame);
    ASSERT_TRUE(poll([&] { return !protocol->errors.empty(); })) << c.name;
    // The frames before the bad one arrive as bodies, and the bad one must not, not even in part.
    EXPECT_EQ(protocol->bodies.size(), frames.size() - 1);
    // Compares the whole list, so a second error event for the same frame would fail too.
    EXPECT_EQ(protocol->errors, std::vector<std::error_code>{std::make_error_code(std::errc::bad_message)});
    EXPECT_FALSE(protocol->isConnected());
    EXPECT_EQ(protocol->getConnection(), nullptr);
    EXPECT_TRUE(logged(c.logText)) << c.logText;
    // The refusal must also close the socket; a session that only forgot its connection would
    // leave the server waiting.
    EXPECT_TRUE(poll([&] { return server.clientClosed(); }));
}

INSTANTIATE_TEST_SUITE_P(Frames, BadFrame, ::testing::Range<size_t>(0, badFrameCases().size()), [](const auto& info) {
    std::string name = badFrameCases()[info.param].name;
    // GoogleTest takes only letters, digits and underscores in these names, so "zero size" becomes
    // "zero_size". Two names that differ only in such characters would clash.
    for (auto& ch : name)
        if (!isalnum(uint8_t(ch)))
            ch = '_';
    return name;
});

TEST_F(ProtocolTest, ServerCloseReachesTheErrorEvent)
{
    g_netSettings.setClientVersion(1100);
    NetTestServer server;
    auto protocol = connectTo(server);
    protocol->recv();
    server.closeClient();
    ASSERT_TRUE(poll([&] { return !protocol->errors.empty(); }));
    EXPECT_EQ(protocol->errors.size(), 1u);
    // The close must not look like a bad frame. Which network error it is stays open.
    EXPECT_NE(protocol->errors.front(), std::make_error_code(std::errc::bad_message));
    EXPECT_FALSE(protocol->isConnected());
}

// A script that asks for the next message while the protocol already waits for it (an extra
// recv in its handler) gets every message once, whole and in order.
TEST_F(ProtocolTest, AnExtraRecvWhileReadingChangesNothing)
{
    g_netSettings.setClientVersion(1100);
    NetTestServer server;
    auto protocol = connectTo(server);
    protocol->recv();
    protocol->recv();
    const FrameOptions plain = opts(1100, false, false, false);
    Bytes frames = nettest::buildFrame({1, 2, 3, 4, 5}, plain);
    const Bytes second = nettest::buildFrame({6, 7}, plain);
    // Both frames go out in one send. If each recv started its own read, the two would share out
    // the bytes between them and the size field of one frame could be taken from the middle of
    // another.
    frames.insert(frames.end(), second.begin(), second.end());
    server.send(frames);
    ASSERT_TRUE(poll([&] { return protocol->bodies.size() >= 2 || !protocol->errors.empty(); }));
    // The condition is never true, so this only keeps handling events until its time is up, giving
    // a message delivered twice the chance to appear.
    poll([] { return false; }, 50);
    EXPECT_EQ(protocol->bodies, (std::vector<Bytes>{{1, 2, 3, 4, 5}, {6, 7}}));
    EXPECT_TRUE(protocol->errors.empty());
    EXPECT_TRUE(protocol->isConnected());
}

TEST_F(ProtocolTest, DisconnectSendsWhatWasQueuedFirst)
{
    g_netSettings.setClientVersion(1100);
    NetTestServer server;
    auto protocol = connectTo(server);
    protocol->send(messageOf({'b', 'y', 'e'}));
    // There is no poll between the send and the disconnect, so the bytes are still queued here.
    // Closing the socket at once would lose them.
    protocol->disconnect();
    protocol.reset();
    ASSERT_TRUE(poll([&] { return server.clientClosed(); }));
    EXPECT_EQ(server.received(), (Bytes{3, 0, 'b', 'y', 'e'}));
}

// ---- the relay, recorder and player seams ----

struct FakeRelay : RelayTransport
{
    bool isActive() const override { return active; }
    uint32_t addSession(uint16_t port, PacketCallback onPacket, PacketCloseCallback onClose) override
    {
        this->port = port;
        // The callbacks are copied here and moved into the list below, in that order; after the
        // move the parameters are empty. These two fields follow the newest session, the list
        // keeps them all.
        packet = onPacket;
        close = onClose;
        sessions.push_back({std::move(onPacket), std::move(onClose)});
        // The session has just been stored, so the first id is 6 + 1 = 7 and the second 8. It is
        // never 0, the id a protocol shows when it has no relay session.
        return uint32_t(6 + sessions.size());
    }
    // Copies the bytes out of the shared buffer, so that what was sent can be compared later.
    void send(uint32_t sessionId, const PacketBuffer& frame) override { sent.emplace_back(sessionId, *frame); }
    void removeSession(uint32_t sessionId) override { removed.push_back(sessionId); }

    bool active = true;
    uint16_t port = 0;
    PacketCallback packet;
    PacketCloseCallback close;
    // The callbacks of every session, the first (id 7) first.
    std::vector<std::pair<PacketCallback, PacketCloseCallback>> sessions;
    std::vector<std::pair<uint32_t, Bytes>> sent;
    std::vector<uint32_t> removed;
};

struct FakeRecorder : PacketRecorderBase
{
    void addOutputPacket(const OutputMessagePtr& message) override
    {
        // The view points into the message itself, so its bytes are copied while they are still
        // unframed.
        const auto view = message->getBuffer();
        output.emplace_back(view.begin(), view.end());
    }
    void addInputPacket(const InputMessagePtr& message) override
    {
        input.emplace_back(message->getReadBuffer(), message->getReadBuffer() + message->getUnreadSize());
    }
    std::vector<Bytes> output, input;
};

struct FakePlayer : PacketPlayerBase
{
    // Only keeps the callbacks; the test plays a record by calling them itself.
    void start(PacketCallback onPacket, PacketCloseCallback onClose) override
    {
        packet = std::move(onPacket);
        close = std::move(onClose);
    }
    void onOutputPacket(const OutputMessagePtr& message) override
    {
        const auto view = message->getBuffer();
        output.emplace_back(view.begin(), view.end());
    }
    PacketCallback packet;
    PacketCloseCallback close;
    std::vector<Bytes> output;
};

TEST_F(ProtocolTest, RelaySessionCarriesFramesBothWays)
{
    g_netSettings.setClientVersion(1100);
    FakeRelay relay;
    // The transport is a plain pointer shared by all protocols, and the fake lives on this test's
    // stack, so the former one is put back at the end.
    RelayTransport* const programRelay = Protocol::getRelayTransport();
    Protocol::setRelayTransport(&relay);
    auto protocol = make();
    protocol->connect("127.0.0.1", 7172); // loopback goes through an active relay
    // No poll is needed: connecting through the relay raises the event inside the call.
    EXPECT_EQ(protocol->connects, 1);
    EXPECT_EQ(relay.port, 7172);
    EXPECT_TRUE(protocol->isConnected());
    EXPECT_FALSE(protocol->isConnecting());

    protocol->enableChecksum();
    protocol->send(messageOf({1, 2}));
    ASSERT_EQ(relay.sent.size(), 1u);
    EXPECT_EQ(relay.sent[0].first, 7u);
    // The relay gets the complete frame, with size and checksum, just as a socket would.
    EXPECT_EQ(relay.sent[0].second, nettest::buildFrame({1, 2}, opts(1100, true, false, false)));

    // Packets arrive on the relay's own thread and are handled at the next poll.
    std::thread([&] {
        relay.packet(std::make_shared<Bytes>(nettest::buildFrame({4, 5, 6}, opts(1100, true, false, false))));
    }).join();
    // The thread has finished, so the packet is handed over by now, yet nothing may be handled
    // outside a poll. Nobody called recv either: relay packets come without being asked for.
    EXPECT_TRUE(protocol->bodies.empty());
    ASSERT_TRUE(poll([&] { return protocol->bodies.size() == 1; }));
    EXPECT_EQ(protocol->bodies[0], (Bytes{4, 5, 6}));

    protocol->disconnect();
    EXPECT_FALSE(protocol->isConnected());
    // The id can still be read after the disconnect, although the session has been removed.
    EXPECT_EQ(protocol->getRelaySessionId(), 7u);
    EXPECT_EQ(relay.removed, std::vector<uint32_t>{7});

    // A close after the disconnect raises nothing.
    relay.close(std::make_error_code(std::errc::connection_reset));
    poll([] { return false; }, 50);
    EXPECT_TRUE(protocol->errors.empty());
    Protocol::setRelayTransport(programRelay);
}

// A protocol that connects again keeps nothing of its earlier relay session: that session is
// ended, what it delivers or reports from then on (also what it handed over before the connect
// and the poll has not run yet) reaches nobody, and a direct connection after it is direct.
TEST_F(ProtocolTest, AReconnectLeavesTheEarlierRelaySessionBehind)
{
    enum class Then
    {
        // No disconnect here, so the connect itself has to end the earlier session.
        ConnectAgain,
        DisconnectThenConnect,
        DisconnectThenConnectDirectly
    };
    const struct
    {
        const char* name;
        Then then;
    } cases[] = {
        {"connects again while relayed", Then::ConnectAgain},
        {"disconnects and connects before the next poll", Then::DisconnectThenConnect},
        {"disconnects and connects directly", Then::DisconnectThenConnectDirectly},
    };
    g_netSettings.setClientVersion(1100);
    RelayTransport* const programRelay = Protocol::getRelayTransport();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRelay relay;
        Protocol::setRelayTransport(&relay);
        NetTestServer server;
        auto protocol = make();
        protocol->connect("proxy", 7172);
        ASSERT_EQ(protocol->getRelaySessionId(), 7u);
        // Copies of the callbacks, not references: the second connect adds to the list and may
        // move its entries. The threads below copy them once more by name, since C++17 does not
        // let a lambda capture a structured binding.
        const auto [earlierPacket, earlierClose] = relay.sessions[0];
        // Handed over on the relay's thread, not yet handled: the next poll would.
        std::thread([&, packet = earlierPacket] {
            packet(std::make_shared<Bytes>(nettest::buildFrame({1, 1}, opts(1100, false, false, false))));
        }).join();

        if (c.then != Then::ConnectAgain)
            protocol->disconnect();
        if (c.then == Then::DisconnectThenConnectDirectly) {
            // With the relay inactive, the loopback address is connected by socket.
            relay.active = false;
            protocol->connect("127.0.0.1", server.port());
            // The relay connect was the first of the two, so 2 means that the direct one has
            // succeeded.
            ASSERT_TRUE(poll([&] { return protocol->connects == 2; }));
        } else {
            protocol->connect("proxy", 7172);
            EXPECT_EQ(protocol->getRelaySessionId(), 8u);
        }
        // Exactly one removal however the session was left; a disconnect followed by a connect
        // must not remove it twice.
        EXPECT_EQ(relay.removed, std::vector<uint32_t>{7});
        // The earlier session's ending (the eof its removal gives) and a late message of it.
        std::thread([&, packet = earlierPacket, close = earlierClose] {
            close(asio::error::eof);
            packet(std::make_shared<Bytes>(nettest::buildFrame({2, 2}, opts(1100, false, false, false))));
        }).join();
        // Lets all that the earlier session handed over run, both the packet from before the
        // reconnect and the two calls just made.
        poll([] { return false; }, 50);
        EXPECT_TRUE(protocol->bodies.empty());
        EXPECT_TRUE(protocol->errors.empty());
        EXPECT_TRUE(protocol->isConnected());

        relay.sent.clear();
        protocol->send(messageOf({5}));
        const Bytes frame = nettest::buildFrame({5}, opts(1100, false, false, false));
        if (c.then == Then::DisconnectThenConnectDirectly) {
            // An id of 0 says that the protocol holds no relay session; a 7 left here would send
            // the frame the wrong way.
            EXPECT_EQ(protocol->getRelaySessionId(), 0u);
            EXPECT_TRUE(relay.sent.empty());
            EXPECT_TRUE(poll([&] { return server.received() == frame; }));
            // A direct connection delivers only after a recv, unlike the relay branch, which calls
            // the second session's callback.
            protocol->recv();
            server.send(nettest::buildFrame({6}, opts(1100, false, false, false)));
            ASSERT_TRUE(poll([&] { return protocol->bodies.size() == 1; }));
        } else {
            EXPECT_EQ(relay.sent, (std::vector<std::pair<uint32_t, Bytes>>{{8u, frame}}));
            relay.sessions[1].first(std::make_shared<Bytes>(nettest::buildFrame({6}, opts(1100, false, false, false))));
            ASSERT_TRUE(poll([&] { return protocol->bodies.size() == 1; }));
        }
        // Only the new session's body is there, neither {1, 1} nor {2, 2} from the earlier one.
        EXPECT_EQ(protocol->bodies, std::vector<Bytes>{Bytes{6}});
        protocol->disconnect();
        Protocol::setRelayTransport(programRelay);
    }
}

TEST_F(ProtocolTest, RecorderSeesMessagesBeforeFramingAndAfterDecoding)
{
    g_netSettings.setClientVersion(1100);
    NetTestServer server;
    auto protocol = connectTo(server);
    auto recorder = std::make_shared<FakeRecorder>();
    protocol->setRecorder(recorder);
    protocol->enableChecksum();
    protocol->enableXteaEncryption();
    // The key may follow the switch, as long as it is set before the first frame; it matches the
    // one opts() gives the server's frame.
    protocol->setXteaKey(5, 6, 7, 8);
    protocol->send(messageOf({7, 7}));
    // Recorded inside send, with no poll between, and without size, checksum or encryption.
    EXPECT_EQ(recorder->output, std::vector<Bytes>{Bytes({7, 7})});
    protocol->recv();
    server.send(nettest::buildFrame({3, 1, 4}, opts(1100, true, false, true)));
    ASSERT_TRUE(poll([&] { return protocol->bodies.size() == 1; }));
    // The incoming message is recorded after the checksum, the decryption and the inner length
    // have been dealt with, so just the body is left.
    EXPECT_EQ(recorder->input, std::vector<Bytes>{Bytes({3, 1, 4})});
}

TEST_F(ProtocolTest, PlayerReplaysPlainMessagesAndTakesTheOutput)
{
    g_netSettings.setClientVersion(1100);
    auto player = std::make_shared<FakePlayer>();
    auto protocol = make();
    // Switched on to show that it does not matter: a played packet is a bare body, and reading a
    // checksum from its 3 bytes would fail.
    protocol->enableChecksum();
    protocol->playRecord(player);
    EXPECT_EQ(protocol->connects, 1);

    player->packet(std::make_shared<Bytes>(Bytes{0x0A, 1, 2}));
    ASSERT_TRUE(poll([&] { return protocol->bodies.size() == 1; }));
    EXPECT_EQ(protocol->bodies[0], (Bytes{0x0A, 1, 2}));

    protocol->send(messageOf({20}));
    EXPECT_EQ(player->output, std::vector<Bytes>{Bytes{20}}); // handed over unframed

    player->close(std::make_error_code(std::errc::connection_aborted));
    ASSERT_TRUE(poll([&] { return !protocol->errors.empty(); }));
    // The player's own code arrives unchanged, and only at a poll, like the packets.
    EXPECT_EQ(protocol->errors.front(), std::make_error_code(std::errc::connection_aborted));
}

} // namespace
