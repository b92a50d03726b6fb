// The relay manager end to end: a protocol connected to "proxy" reaches the scripted game
// server through the scripted relay, over one or two links, while links are lost or removed,
// frames are duplicated or reordered, and the relay sends hostile frames.

#include <gtest/gtest.h>

#include <asio/error.hpp>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/logging/logger.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"
#include "net/protocol.h"
#include "net/proxymanager.h"
#include "support/net_frames.h"
#include "support/net_testserver.h"
#include "support/netpoll.h"
#include "support/relay_testserver.h"

namespace {

using nettest::NetTestServer;
using relaytest::RelayTestServer;
using GameBytes = std::vector<uint8_t>;

// Records what reaches a protocol connected through the relay, so that the tests can compare it
// with what was sent. ProxyManagerTest builds the path around it: connect() configures links to
// the ports of a scripted relay, starts the manager and connects the protocol to a scripted game
// server. Most tests wait for the open frames, then send messages or disturb the relay.
// clientGot() returns as soon as enough has come, so tests that look for late repeats sleep and
// poll once more before comparing.
class RelayedProtocol : public Protocol
{
public:
    std::vector<GameBytes> bodies;
    std::vector<std::error_code> errors;
    int connects = 0;

protected:
    void onConnect() override { ++connects; }
    void onRecv(const InputMessagePtr& message) override
    {
        bodies.emplace_back(message->getReadBuffer(), message->getReadBuffer() + message->getUnreadSize());
    }
    void onError(const std::error_code& error) override
    {
        errors.push_back(error);
        Protocol::onError(error);
    }
};

// Bytes count up from the tag and wrap at 256: bodyOf(254, 4) is 254, 255, 0, 1. Giving each
// message its own tag makes a swapped, lost or repeated one show in a comparison.
GameBytes bodyOf(uint8_t tag, size_t size)
{
    GameBytes body(size);
    for (size_t i = 0; i < size; ++i)
        body[i] = uint8_t(tag + i);
    return body;
}

class ProxyManagerTest : public ::testing::Test
{
protected:
    // Disconnects the protocol before the manager stops, then polls for what both left to this
    // thread. Tests that loop over cases call it themselves, so it must bear a second run, with or
    // without a protocol.
    void TearDown() override
    {
        if (m_protocol)
            m_protocol->disconnect();
        m_manager.terminate();
        Connection::poll();
    }

    // A protocol relayed to the game server over every port of the relay.
    void connect(NetTestServer& game, const RelayTestServer& relay, size_t links, int maxLinks = 2)
    {
        m_manager.setMaxActiveProxies(maxLinks);
        for (size_t i = 0; i < links; ++i)
            m_manager.addProxy("127.0.0.1", relay.port(i), 0);
        m_manager.init();
        m_protocol = std::make_shared<RelayedProtocol>();
        m_protocol->connect("proxy", game.port());
        // onConnect() has run by the time connect() returns; only waitAccepted() proves that the
        // path reaches the game server.
        EXPECT_EQ(m_protocol->connects, 1);
        EXPECT_TRUE(game.waitAccepted());
    }

    // Open frames for the session have come in on `links` ports.
    bool opened(const RelayTestServer& relay, size_t links)
    {
        // Packet id 0 marks an open frame. A set of ports counts two opens on one port once, and
        // the test is for equality: with one link wanted, a session open on both ports does not
        // pass.
        return relay.waitFor([&] {
            std::set<size_t> ports;
            for (const auto& frame : relay.frames())
                if (frame.sessionId == m_protocol->getRelaySessionId() && frame.packetId == 0)
                    ports.insert(frame.listener);
            return ports.size() == links;
        });
    }

    void sendToGame(const GameBytes& body)
    {
        auto message = OutputMessage::create();
        message->addBytes({reinterpret_cast<const char*>(body.data()), body.size()});
        m_protocol->send(message);
    }

    // The bodies the game server got, once `count` have come.
    std::vector<GameBytes> gameGot(NetTestServer& game, size_t count)
    {
        std::vector<GameBytes> bodies;
        // received() gives the whole stream since the connection began, so each round clears the
        // list and parses from the start; otherwise bodies would count twice. On a timeout the
        // list is short and the caller's comparison fails.
        nettest::poll([&] {
            bodies.clear();
            nettest::Bytes rest = game.received();
            while (auto frame = nettest::parseClientFrame(rest, nettest::FrameOptions{}))
                bodies.push_back(frame->body);
            return bodies.size() >= count;
        });
        return bodies;
    }

    bool clientGot(size_t count)
    {
        // An error ends the wait too, so a broken session does not use up the time limit. True
        // therefore does not prove that the bodies came; callers compare them.
        return nettest::poll([&] { return m_protocol->bodies.size() >= count || !m_protocol->errors.empty(); });
    }

    ProxyManager m_manager;
    std::shared_ptr<RelayedProtocol> m_protocol;
};

TEST_F(ProxyManagerTest, ASessionOverTwoLinksSurvivesLosingOne)
{
    NetTestServer game;
    RelayTestServer relay(2);
    connect(game, relay, 2);
    ASSERT_TRUE(opened(relay, 2));

    std::vector<GameBytes> up, down;
    for (uint8_t i = 0; i < 3; ++i) {
        up.push_back(bodyOf(i, 10 + i));
        sendToGame(up.back());
        down.push_back(bodyOf(uint8_t(100 + i), 20 + i));
        game.send(nettest::buildFrame(down.back(), nettest::FrameOptions{}));
    }
    EXPECT_EQ(gameGot(game, 3), up);
    ASSERT_TRUE(clientGot(3));
    EXPECT_EQ(m_protocol->bodies, down);

    // From here on the session has port 1 alone.
    relay.closeListener(0);
    for (uint8_t i = 3; i < 6; ++i) {
        up.push_back(bodyOf(i, 10 + i));
        sendToGame(up.back());
        down.push_back(bodyOf(uint8_t(100 + i), 20 + i));
        game.send(nettest::buildFrame(down.back(), nettest::FrameOptions{}));
    }
    EXPECT_EQ(gameGot(game, 6), up);
    ASSERT_TRUE(clientGot(6));
    // clientGot() returned at the sixth body; a late copy gets 100 ms to arrive and would make a
    // seventh.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Connection::poll();
    EXPECT_EQ(m_protocol->bodies, down) << "nothing lost or repeated";
    EXPECT_TRUE(m_protocol->errors.empty());
}

TEST_F(ProxyManagerTest, DuplicatedDelayedAndReorderedFramesArriveOnceInOrder)
{
    NetTestServer game;
    RelayTestServer relay(1);
    relay.setDuplicate(true);
    relay.setReorder(true);
    relay.setDataDelay(std::chrono::milliseconds(20));
    connect(game, relay, 1);
    ASSERT_TRUE(opened(relay, 1));
    std::vector<GameBytes> down;
    for (uint8_t i = 0; i < 6; ++i) {
        down.push_back(bodyOf(i, 5 + 3 * i));
        game.send(nettest::buildFrame(down.back(), nettest::FrameOptions{}));
    }
    ASSERT_TRUE(clientGot(6));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Connection::poll();
    EXPECT_EQ(m_protocol->bodies, down);
}

// A link lost part-way through a session reconnects and the session opens on it again; the relay
// sends on it every frame of the session so far, numbered as before. Each message still reaches
// the protocol once, in order, whether its copy on the new link follows the one counted on the
// old link, one the other link brought, or is the only one (sent while the link was down).
TEST_F(ProxyManagerTest, ALinkThatReconnectsPartWayDeliversEachMessageOnce)
{
    // With one link, the messages sent while it is down can only come from the resend. With two,
    // the other link can bring them first, and the resent ones are repeats to discard.
    const struct
    {
        const char* name;
        size_t links;
        bool duplicateAndReorder;
    } cases[] = {
        {"the only link", 1, false},
        {"one of two links", 2, false},
        {"one of two links, frames duplicated and reordered", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetTestServer game;
        RelayTestServer relay(c.links);
        relay.setResendOnOpen(true);
        relay.setDuplicate(c.duplicateAndReorder);
        relay.setReorder(c.duplicateAndReorder);
        connect(game, relay, c.links);
        ASSERT_TRUE(opened(relay, c.links));
        const uint32_t id = m_protocol->getRelaySessionId();
        // Counts how often this session was opened on port 0: 1 after connecting, 2 once the link
        // is back and the session has been opened on it again.
        auto opensOnFirstPort = [&] {
            size_t n = 0;
            for (const auto& frame : relay.frames())
                n += frame.sessionId == id && frame.packetId == 0 && frame.listener == 0;
            return n;
        };

        std::vector<GameBytes> down;
        auto gameSends = [&](uint8_t from, uint8_t to) {
            for (uint8_t i = from; i < to; ++i) {
                down.push_back(bodyOf(uint8_t(40 * i), 3 + i));
                game.send(nettest::buildFrame(down.back(), nettest::FrameOptions{}));
            }
        };
        gameSends(0, 4);
        ASSERT_TRUE(clientGot(4));
        relay.dropLinks(0);
        gameSends(4, 6); // while the link is down
        // A dropped link connects again at a later timer check, so this wait gets 10 seconds.
        ASSERT_TRUE(relay.waitFor([&] { return opensOnFirstPort() == 2; }, std::chrono::milliseconds(10000)));
        gameSends(6, 8);
        ASSERT_TRUE(clientGot(8));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Connection::poll();
        EXPECT_EQ(m_protocol->bodies, down);
        EXPECT_TRUE(m_protocol->errors.empty());
        // The links end before this pass's relay and game server do, and the next case starts with
        // no links and no protocol. Its connect() runs init() on the same manager, which must
        // therefore start again after terminate().
        TearDown();
        m_protocol.reset();
        m_manager.clear();
    }
}

// A protocol told to connect again while its relay session runs ends that session: the relay
// hears the close, and what the earlier game server sends reaches nobody.
TEST_F(ProxyManagerTest, ConnectingAgainEndsTheEarlierSession)
{
    NetTestServer firstGame, secondGame;
    RelayTestServer relay(1);
    connect(firstGame, relay, 1);
    ASSERT_TRUE(opened(relay, 1));
    const uint32_t first = m_protocol->getRelaySessionId();
    m_protocol->connect("proxy", secondGame.port());
    EXPECT_TRUE(secondGame.waitAccepted());
    EXPECT_NE(m_protocol->getRelaySessionId(), first);
    // 0xFFFFFFFF in place of a packet number is the close of a session, looked for here under the
    // old id.
    EXPECT_TRUE(relay.waitFor([&] {
        for (const auto& frame : relay.frames())
            if (frame.sessionId == first && frame.packetId == 0xFFFFFFFF)
                return true;
        return false;
    }));
    // The old server sends first and gets 100 ms, so a body leaking from the ended session would
    // stand ahead of the new one in the list.
    firstGame.send(nettest::buildFrame(bodyOf(1, 5), nettest::FrameOptions{}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    secondGame.send(nettest::buildFrame(bodyOf(2, 6), nettest::FrameOptions{}));
    ASSERT_TRUE(clientGot(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Connection::poll();
    EXPECT_EQ(m_protocol->bodies, std::vector<GameBytes>{bodyOf(2, 6)});
    EXPECT_TRUE(m_protocol->errors.empty());
}

TEST_F(ProxyManagerTest, RemovingALinkInUseLeavesTheSessionOnTheOther)
{
    NetTestServer game;
    RelayTestServer relay(2);
    connect(game, relay, 2);
    ASSERT_TRUE(opened(relay, 2));
    // The session is open on both ports at this point, so the removed link is one that carries it.
    m_manager.removeProxy("127.0.0.1", relay.port(0));
    EXPECT_EQ(m_manager.getProxies().size(), 1u);
    sendToGame(bodyOf(1, 8));
    game.send(nettest::buildFrame(bodyOf(2, 9), nettest::FrameOptions{}));
    EXPECT_EQ(gameGot(game, 1), std::vector<GameBytes>{bodyOf(1, 8)});
    ASSERT_TRUE(clientGot(1));
    EXPECT_EQ(m_protocol->bodies, std::vector<GameBytes>{bodyOf(2, 9)});
    EXPECT_TRUE(m_protocol->errors.empty());
}

TEST_F(ProxyManagerTest, EndingsReachTheProtocolAsErrors)
{
    const uint32_t farAhead = 100000;
    // Each case ends a running session in another way, and the protocol must hear of it through
    // onError(). A close, from the manager or from the relay, arrives as eof; a packet id far
    // beyond the next one arrives as timed_out.
    const struct
    {
        const char* name;
        std::function<void(ProxyManager&, RelayTestServer&, uint32_t)> act;
        std::error_code error;
    } cases[] = {
        {"clear", [](ProxyManager& m, RelayTestServer&, uint32_t) { m.clear(); }, asio::error::eof},
        {"the relay closes the session", [](ProxyManager&, RelayTestServer& r, uint32_t id) { r.closeSession(id); },
         asio::error::eof},
        {"a frame ids far ahead",
         [farAhead](ProxyManager&, RelayTestServer& r, uint32_t id) {
             // The frame is well formed; only its id is wrong, 100000 where the session has
             // received no data yet.
             r.sendRaw(relaytest::frameBytes(id, farAhead, 0, relaytest::gameMessage({1})));
         },
         asio::error::timed_out},
    };
    for (const auto& c : cases) {
        NetTestServer game;
        RelayTestServer relay(1);
        connect(game, relay, 1);
        ASSERT_TRUE(opened(relay, 1)) << c.name;
        c.act(m_manager, relay, m_protocol->getRelaySessionId());
        ASSERT_TRUE(nettest::poll([&] { return !m_protocol->errors.empty(); })) << c.name;
        EXPECT_EQ(m_protocol->errors[0], c.error) << c.name;
        EXPECT_FALSE(m_protocol->isConnected()) << c.name;
        TearDown();
        m_protocol.reset();
        m_manager.clear();
    }
}

TEST_F(ProxyManagerTest, UnacknowledgedFramesGoAgainOnTheNextLink)
{
    NetTestServer game;
    RelayTestServer relay(2);
    relay.setWithholdAcks(true);
    connect(game, relay, 2, 1);
    ASSERT_TRUE(opened(relay, 1));
    const uint32_t id = m_protocol->getRelaySessionId();
    // With at most one active link, either port may have been picked, so the open frame tells
    // which one it was.
    size_t first = 0;
    for (const auto& frame : relay.frames())
        if (frame.sessionId == id && frame.packetId == 0)
            first = frame.listener;
    const std::vector<GameBytes> up = {bodyOf(1, 4), bodyOf(2, 5), bodyOf(3, 6)};
    for (const auto& body : up)
        sendToGame(body);
    // The relay has passed all three on but acknowledged none, so the client must still hold them
    // for resending.
    EXPECT_EQ(gameGot(game, 3), up);
    game.send(nettest::buildFrame(bodyOf(9, 3), nettest::FrameOptions{})); // acknowledging nothing
    ASSERT_TRUE(clientGot(1));

    relay.closeListener(first);
    const size_t second = 1 - first;
    auto dataOnSecond = [&] {
        std::vector<uint32_t> ids;
        for (const auto& frame : relay.frames())
            if (frame.listener == second && frame.sessionId == id && frame.packetId != 0 &&
                frame.packetId != 0xFFFFFFFF)
                ids.push_back(frame.packetId);
        return ids;
    };
    ASSERT_TRUE(relay.waitFor([&] { return dataOnSecond().size() == 3; }, std::chrono::milliseconds(10000)));
    // They go again under their first numbers, which lets the receiving side recognise messages it
    // has already passed on.
    EXPECT_EQ(dataOnSecond(), (std::vector<uint32_t>{1, 2, 3}));
    sendToGame(bodyOf(4, 7));
    EXPECT_EQ(gameGot(game, 4), (std::vector<GameBytes>{up[0], up[1], up[2], bodyOf(4, 7)})) << "nothing repeated";
    EXPECT_TRUE(m_protocol->errors.empty());
}

TEST_F(ProxyManagerTest, AHostileFrameDropsOnlyTheLink)
{
    NetTestServer game;
    RelayTestServer relay(2);
    connect(game, relay, 2);
    ASSERT_TRUE(opened(relay, 2));
    const uint32_t id = m_protocol->getRelaySessionId();
    // The body claims a message of 64 bytes (0x40) and holds 2. It goes out on port 0 alone, so
    // the link to port 1 does not see it.
    relay.sendRaw(0, relaytest::frameBytes(id, 1, 0, {0x40, 0x00, 1, 2})); // size past the body
    ASSERT_TRUE(relay.waitFor([&] { return relay.linkCount() == 1; }));
    game.send(nettest::buildFrame(bodyOf(7, 7), nettest::FrameOptions{}));
    ASSERT_TRUE(clientGot(1));
    EXPECT_EQ(m_protocol->bodies, std::vector<GameBytes>{bodyOf(7, 7)});
    EXPECT_TRUE(m_protocol->errors.empty());
}

TEST_F(ProxyManagerTest, ConfiguresOneLinkPerHostAndPort)
{
    const struct
    {
        const char* host;
        // Wider than a port, so that bad values reach addProxy() unchanged; 70000 cut to 16 bits
        // would become 4464 and look valid.
        int64_t port;
    } calls[] = {{"a", 7100}, {"a", 7100}, {"a", 7200}, {"b", 7100}, {"a", 70000}, {"a", 0}, {"a", -1}, {"a", 65535}};
    for (const auto& call : calls)
        m_manager.addProxy(call.host, call.port, 5);
    const auto proxies = m_manager.getProxies();
    std::vector<std::string> keys;
    for (const auto& [key, ping] : proxies) {
        keys.push_back(key);
        EXPECT_EQ(ping, 0u) << key;
    }
    // Four of the eight calls count: the repeated a:7100 and the ports 70000, 0 and -1 add
    // nothing, while 65535 is still taken. Keys sort as text, so a:65535 comes before a:7100.
    EXPECT_EQ(keys, (std::vector<std::string>{"a:65535", "a:7100", "a:7200", "b:7100"}));
    EXPECT_EQ(m_manager.getPing(), 0u);
    EXPECT_TRUE(m_manager.isActive());
    m_manager.removeProxy("a", 7100);
    EXPECT_EQ(m_manager.getProxies().size(), 3u);
    EXPECT_EQ(m_manager.getProxiesDebugInfo().at("b:7100"), "P: 5 RP: 0 In: 0 (0)  Out: 0 (0) Conns: 0 Sess: 0 R: ");
    m_manager.clear();
    EXPECT_FALSE(m_manager.isActive());
}

TEST_F(ProxyManagerTest, QueriesReadLinksWhileTheyRun)
{
    // The queries run on this thread while the relay thread connects, pings and drops links;
    // the ThreadSanitizer build checks that they do not race.
    RelayTestServer relay(2);
    // Makes a measured ping at least 3 ms, which tells it from the 0 of a link not yet measured.
    relay.setPongDelay(std::chrono::milliseconds(3));
    m_manager.addProxy("127.0.0.1", relay.port(0), 1);
    m_manager.addProxy("127.0.0.1", relay.port(1), 2);
    m_manager.init();
    bool measured = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until) {
        const auto pings = m_manager.getProxies();
        const auto lines = m_manager.getProxiesDebugInfo();
        EXPECT_EQ(pings.size(), 2u);
        EXPECT_EQ(lines.size(), 2u);
        // Stays true once set. From then on port 0 is closed while the queries continue, so they
        // also meet a link being dropped; a lost link stays configured, hence two entries
        // throughout.
        measured = measured || m_manager.getPing() >= 3;
        if (measured)
            relay.closeListener(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(measured);
    EXPECT_TRUE(
        nettest::poll([&] { return m_manager.getProxies().at("127.0.0.1:" + std::to_string(relay.port(0))) == 5000; }));
}

TEST_F(ProxyManagerTest, AFailingHandlerIsLoggedAndTheRelayThreadRunsOn)
{
    // The history outlives a single test, so a line left by an earlier one could pass for this
    // one.
    g_logger.clearHistory();
    m_manager.init();
    m_manager.dispatch([] { throw std::runtime_error("handler broke"); });
    std::promise<void> ran;
    // Runs only if the thread outlived the exception, and after the failing handler, so the log
    // line is there when the wait ends.
    m_manager.dispatch([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    bool logged = false;
    for (const auto& line : g_logger.getHistory())
        logged = logged || line.message.find("relay proxy handler failed: handler broke") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(ProxyManagerTest, TerminateReturnsWithinASecond)
{
    m_manager.terminate(); // without init: nothing
    RelayTestServer silentRelay;
    silentRelay.setAnswerPings(false);
    m_manager.addProxy("127.0.0.1", silentRelay.port(), 0); // a live link waiting for its pong
    m_manager.addProxy("10.255.255.1", 7100, 0);            // a connect that may never complete
    m_manager.addProxy("relay.invalid", 7100, 0);           // a resolve
    m_manager.init();
    m_protocol = std::make_shared<RelayedProtocol>();
    m_protocol->connect("proxy", 7172);
    // Makes sure that terminate() meets a link that is up, besides the two that cannot finish
    // connecting.
    ASSERT_TRUE(silentRelay.waitFor([&] { return silentRelay.linkCount() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    m_manager.terminate();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(m_manager.isStarted());
}

// g_proxy takes connections to the relay host in every state: before init the session waits and
// starts with the relay thread; after terminate it is accepted and nothing runs.
TEST(ProxyManagerStates, TheRelayHostIsTakenBeforeInitAndAfterTerminate)
{
    NetTestServer game;
    RelayTestServer relay(1);
    // g_proxy is global and no fixture looks after it, so this test stops and clears it itself.
    g_proxy.addProxy("127.0.0.1", relay.port(0), 0);
    auto before = std::make_shared<RelayedProtocol>();
    before->connect("proxy", game.port());
    EXPECT_EQ(before->connects, 1);
    EXPECT_TRUE(before->errors.empty());
    EXPECT_NE(before->getRelaySessionId(), 0u);
    g_proxy.init();
    // The waiting session starts with init() and needs no second connect().
    EXPECT_TRUE(game.waitAccepted());
    before->disconnect();
    g_proxy.terminate();

    // After terminate() the protocol still sees a normal connect, with a session id and no error,
    // but the test expects no traffic from it.
    auto after = std::make_shared<RelayedProtocol>();
    after->connect("proxy", game.port());
    EXPECT_EQ(after->connects, 1);
    EXPECT_TRUE(after->errors.empty());
    EXPECT_NE(after->getRelaySessionId(), 0u);
    after->disconnect();
    g_proxy.clear();
    Connection::poll();
}

} // namespace
