#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <asio.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "net/connection.h"
#include "support/heapuse.h"
#include "support/net_testserver.h"
#include "support/netpoll.h"
#include "support/textfile.h"

namespace {

using nettest::NetTestServer;
using nettest::pollUntil;

using nettest::poll;

// A connection with its error callback recording every reported error.
struct Client
{
    Client() : connection(std::make_shared<Connection>())
    {
        connection->setErrorCallback([this](const std::error_code& error) { errors.push_back(error); });
    }
    bool connectTo(const NetTestServer& server)
    {
        connection->connect("127.0.0.1", server.port(), [this] { ++connects; });
        return poll([&] { return connects > 0 || !errors.empty(); }) && connects == 1;
    }
    ConnectionPtr connection;
    std::vector<std::error_code> errors;
    int connects = 0;
};

class ConnectionTest : public ::testing::Test
{
protected:
    void TearDown() override { Connection::setTimeout(Connection::DEFAULT_TIMEOUT_MS); }
};

TEST_F(ConnectionTest, ConnectsAndReportsTheRemoteAddress)
{
    NetTestServer server;
    Client client;
    EXPECT_EQ(client.connection->getMillisSinceLastRead(), -1);
    ASSERT_TRUE(client.connectTo(server));
    EXPECT_TRUE(client.connection->isConnected());
    EXPECT_FALSE(client.connection->isConnecting());
    EXPECT_EQ(client.connection->getIp(), 0x0100007F); // 127.0.0.1, first octet lowest
    EXPECT_GE(client.connection->getMillisSinceLastRead(), 0);
    EXPECT_TRUE(client.errors.empty());
}

TEST_F(ConnectionTest, UnresolvableHostReportsTheResolverError)
{
    Client client;
    // Not a valid host name: the resolver refuses it locally, without asking any name server.
    client.connection->connect("bad host!", 7171, [&] { ++client.connects; });
    EXPECT_TRUE(client.connection->isConnecting());
    ASSERT_TRUE(poll([&] { return !client.errors.empty(); }, 20000));
    EXPECT_EQ(client.connects, 0);
    EXPECT_FALSE(client.connection->isConnected());
    EXPECT_FALSE(client.connection->isConnecting());
    EXPECT_NE(client.errors.front(), asio::error::timed_out);
}

TEST_F(ConnectionTest, RefusedConnectReportsTheError)
{
    uint16_t port;
    {
        NetTestServer closed; // a port that nobody listens on once the server is gone
        port = closed.port();
    }
    Client client;
    client.connection->connect("127.0.0.1", port, [&] { ++client.connects; });
    ASSERT_TRUE(poll([&] { return !client.errors.empty(); }));
    EXPECT_EQ(client.errors.front(), asio::error::connection_refused);
    EXPECT_FALSE(client.connection->isConnecting());
}

TEST_F(ConnectionTest, UnansweredConnectTimesOut)
{
    // A listener that never accepts, with its accept queue filled: the kernel drops further
    // connection requests, so the connect gets no answer (all on the loopback interface).
    asio::io_context context;
    asio::ip::tcp::acceptor silent(context);
    const asio::ip::tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
    silent.open(local.protocol());
    silent.bind(local);
    silent.listen(0);
    const auto endpoint = silent.local_endpoint();
    std::vector<std::unique_ptr<asio::ip::tcp::socket>> fillers;
    for (int i = 0; i < 4; ++i) {
        // Started at once and never waited for (this context never runs).
        auto socket = std::make_unique<asio::ip::tcp::socket>(context);
        socket->async_connect(endpoint, [](const std::error_code&) {});
        fillers.push_back(std::move(socket));
    }
    // The kernel finishes the fillers' handshakes in its own time: wait until the listener's
    // accept queue is over its limit (a listener's TCP_INFO holds the queue length in
    // tcpi_unacked and the limit in tcpi_sacked). From then on a new request is dropped.
    const auto queueFull = [&] {
        tcp_info info{};
        socklen_t length = sizeof info;
        return getsockopt(silent.native_handle(), IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
               info.tcpi_unacked > info.tcpi_sacked;
    };
    ASSERT_TRUE(poll(queueFull, 30000));

    Connection::setTimeout(300);
    Client client;
    client.connection->connect("127.0.0.1", endpoint.port(), [&] { ++client.connects; });
    ASSERT_TRUE(poll([&] { return !client.errors.empty() || client.connects > 0; }));
    EXPECT_EQ(client.connects, 0) << "the full queue must leave the connect unanswered";
    EXPECT_EQ(client.errors, std::vector<std::error_code>{asio::error::timed_out});
    EXPECT_FALSE(client.connection->isConnecting());
}

TEST_F(ConnectionTest, ReadsDeliverExactlyTheAskedBytes)
{
    NetTestServer server;
    Client client;
    ASSERT_TRUE(client.connectTo(server));
    server.send(std::string("abcdefghij"));

    std::vector<std::string> reads;
    auto& connection = client.connection;
    connection->read(3, [&](uint8_t* data, uint16_t size) {
        reads.emplace_back(reinterpret_cast<char*>(data), size);
        connection->read(
            7, [&](uint8_t* more, uint16_t count) { reads.emplace_back(reinterpret_cast<char*>(more), count); });
    });
    ASSERT_TRUE(poll([&] { return reads.size() == 2; }));
    EXPECT_EQ(reads, (std::vector<std::string>{"abc", "defghij"}));
}

// A read asked for while one is pending is refused: the bytes go once, to the callback of the
// read that asked for them, and the stream after them is left for the next read.
TEST_F(ConnectionTest, ASecondReadWhileOneIsPendingIsRefused)
{
    NetTestServer server;
    Client client;
    ASSERT_TRUE(client.connectTo(server));
    std::vector<std::string> first, second, after;
    auto& connection = client.connection;
    // A read still pending when the test ends must not write into these afterwards.
    struct Closer
    {
        ConnectionPtr connection;
        ~Closer() { connection->close(); }
    } closer{connection};
    connection->read(3, [&](uint8_t* data, uint16_t size) { first.emplace_back(reinterpret_cast<char*>(data), size); });
    connection->read(3,
                     [&](uint8_t* data, uint16_t size) { second.emplace_back(reinterpret_cast<char*>(data), size); });
    server.send(std::string("abcdef"));
    ASSERT_TRUE(poll([&] { return !first.empty() || !second.empty(); }));
    poll([] { return false; }, 50);
    EXPECT_EQ(first, std::vector<std::string>{"abc"});
    EXPECT_TRUE(second.empty());
    connection->read(3, [&](uint8_t* data, uint16_t size) { after.emplace_back(reinterpret_cast<char*>(data), size); });
    ASSERT_TRUE(poll([&] { return !after.empty(); }));
    EXPECT_EQ(after, std::vector<std::string>{"def"});
    EXPECT_TRUE(client.errors.empty());
}

TEST_F(ConnectionTest, WritesOfOnePassLeaveTogetherAtTheNextPoll)
{
    NetTestServer server;
    Client client;
    ASSERT_TRUE(client.connectTo(server));

    const std::string parts[] = {"one,", "two,", "three"};
    for (const auto& part : parts)
        client.connection->write(reinterpret_cast<const uint8_t*>(part.data()), part.size());
    // Nothing leaves during the pass itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(server.received().empty());

    ASSERT_TRUE(poll([&] { return server.receivedText().size() == 13; }));
    EXPECT_EQ(server.receivedText(), "one,two,three");
}

TEST_F(ConnectionTest, LargeOutputWhileAWriteIsInFlightKeepsItsOrder)
{
    NetTestServer server;
    Client client;
    ASSERT_TRUE(client.connectTo(server));
    std::string expected;
    for (int round = 0; round < 20; ++round) {
        const std::string chunk(200000, char('a' + round));
        client.connection->write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        expected += chunk;
        Connection::poll(); // a new flush may start while the previous one is still leaving
    }
    ASSERT_TRUE(poll([&] { return server.received().size() >= expected.size(); }, 20000));
    EXPECT_TRUE(server.receivedText() == expected);
}

// A peer that stops reading while the client goes on writing: once the sockets' buffers are
// full, the output gathered in the client is bounded, and past the bound the connection ends
// with one error. Before, the output grew for as long as the client wrote (a server's ping
// flood grew the client by hundreds of megabytes) until the write time-out, 30 s later.
TEST_F(ConnectionTest, OutputToAPeerThatReadsNothingIsBoundedAndEndsTheConnection)
{
    NetTestServer server;
    Client client;
    ASSERT_TRUE(client.connectTo(server));
    server.stopReading();
    const std::vector<uint8_t> chunk(64 * 1024, 'x');
    const size_t before = support::heapInUse();
    size_t peak = before;
    // At most 128 MB, far more than the sockets' buffers hold on any system.
    for (int i = 0; i < 2048 && client.errors.empty(); ++i) {
        client.connection->write(chunk.data(), chunk.size());
        Connection::poll();
        peak = std::max(peak, support::heapInUse());
    }
    ASSERT_EQ(client.errors.size(), 1u);
    EXPECT_EQ(client.errors.front(), std::errc::no_buffer_space);
    EXPECT_FALSE(client.connection->isConnected());
    // What is gathered and what is in flight, each within the bound (and the room a vector
    // grows by).
    EXPECT_LT(peak, before + 4 * Connection::MAX_QUEUED_OUTPUT) << "grew by " << (peak - before) / 1024 << " KiB";
    client.connection->write(chunk.data(), chunk.size()); // ignored
    Connection::poll();
    EXPECT_EQ(client.errors.size(), 1u);
}

TEST_F(ConnectionTest, CloseSendsQueuedOutputBeforeTheShutdown)
{
    NetTestServer server;
    Client client;
    ASSERT_TRUE(client.connectTo(server));
    const std::string logout = "logout";
    client.connection->write(reinterpret_cast<const uint8_t*>(logout.data()), logout.size());
    client.connection->close();
    EXPECT_FALSE(client.connection->isConnected());
    client.connection.reset(); // the owner lets go at once, as a protocol does

    ASSERT_TRUE(poll([&] { return server.clientClosed(); }));
    EXPECT_EQ(server.receivedText(), "logout");
    EXPECT_TRUE(client.errors.empty());
}

TEST_F(ConnectionTest, TerminationLetsClosingConnectionsFinishTheirOutput)
{
    NetTestServer server;
    Client client;
    ASSERT_TRUE(client.connectTo(server));
    const std::string last = "last words";
    client.connection->write(reinterpret_cast<const uint8_t*>(last.data()), last.size());
    client.connection->close();
    client.connection.reset();
    Connection::terminate(); // no poll in between: termination itself sends it
    ASSERT_TRUE(poll([&] { return server.clientClosed(); }));
    EXPECT_EQ(server.receivedText(), last);
}

TEST_F(ConnectionTest, ReadTimeoutReportsTimedOutAndCloses)
{
    Connection::setTimeout(200);
    NetTestServer server; // never sends
    Client client;
    ASSERT_TRUE(client.connectTo(server));
    bool called = false;
    client.connection->read(4, [&](uint8_t*, uint16_t) { called = true; });
    ASSERT_TRUE(poll([&] { return !client.errors.empty(); }));
    EXPECT_EQ(client.errors, std::vector<std::error_code>{asio::error::timed_out});
    EXPECT_FALSE(called);
    EXPECT_FALSE(client.connection->isConnected());
    EXPECT_TRUE(poll([&] { return server.clientClosed(); }));
}

// The modules guide's "A server that goes silent" gives the time and the error of that read
// (the time a connection waits, the error's text and number as the game's "onConnectionError"
// hands them on).
TEST(ConnectionGuide, SilentServerParagraphNamesTheTimeOutAndItsError)
{
    const std::string guide = support::readFile(std::filesystem::path(VELMORA_SOURCE_DIR) / "docs/modules.md");
    const size_t at = guide.find("**A server that goes silent.**");
    ASSERT_NE(at, std::string::npos);
    const std::string paragraph = guide.substr(at, guide.find("\n\n", at) - at);
    const std::string seconds = std::to_string(Connection::DEFAULT_TIMEOUT_MS / 1000) + " s";
    EXPECT_NE(paragraph.find("waits " + seconds + " for each step"), std::string::npos) << seconds;
    EXPECT_NE(paragraph.find("At " + seconds), std::string::npos) << seconds;
    const std::error_code timedOut = asio::error::timed_out;
    EXPECT_NE(paragraph.find("\"onConnectionError\"(\"" + timedOut.message() + "\", " +
                             std::to_string(timedOut.value()) + ")"),
              std::string::npos)
        << timedOut.message() << " " << timedOut.value();
}

TEST_F(ConnectionTest, PeerCloseIsReportedOnceAndCancelledWorkIsNot)
{
    NetTestServer server;
    Client client;
    ASSERT_TRUE(client.connectTo(server));
    client.connection->read(4, [](uint8_t*, uint16_t) {});
    server.closeClient();
    ASSERT_TRUE(poll([&] { return !client.errors.empty(); }));
    EXPECT_EQ(client.errors.front(), asio::error::eof);
    EXPECT_FALSE(client.connection->isConnected());
    // The cancelled timers and operations of the close never reach the callback.
    poll([] { return false; }, 100);
    EXPECT_EQ(client.errors.size(), 1u);

    // An owner's own close of a pending read reports nothing either.
    NetTestServer second;
    Client other;
    ASSERT_TRUE(other.connectTo(second));
    other.connection->read(4, [](uint8_t*, uint16_t) {});
    other.connection->close();
    poll([] { return false; }, 100);
    EXPECT_TRUE(other.errors.empty());
}

TEST_F(ConnectionTest, ReadsAndWritesWhenNotConnectedAreIgnored)
{
    Client client;
    const uint8_t byte = 1;
    client.connection->write(&byte, 1);
    bool called = false;
    client.connection->read(1, [&](uint8_t*, uint16_t) { called = true; });
    client.connection->close();
    poll([] { return false; }, 50);
    EXPECT_FALSE(called);
    EXPECT_TRUE(client.errors.empty());
}

} // namespace

namespace {

// An accepted connection counts as connecting exactly while its accept is pending: a success
// leaves it connected, a failure (the listener closed) neither connecting nor connected.
TEST_F(ConnectionTest, ListenerAcceptIsConnectingOnlyWhilePending)
{
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "accepted" : "cancelled");
        Connection::Listener listener("127.0.0.1", 0);
        const auto accepted = std::make_shared<Connection>();
        int completions = 0;
        std::error_code result;
        listener.accept(accepted, [&](const std::error_code& error) {
            ++completions;
            result = error;
        });
        EXPECT_TRUE(accepted->isConnecting());
        EXPECT_FALSE(accepted->isConnected());

        Client client;
        if (succeeds)
            client.connection->connect("127.0.0.1", listener.getPort(), [&] { ++client.connects; });
        else
            listener.close();
        ASSERT_TRUE(poll([&] { return completions > 0; }));
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(!result, succeeds) << result.message();
        EXPECT_FALSE(accepted->isConnecting());
        EXPECT_EQ(accepted->isConnected(), succeeds);
        client.connection->close();
    }
}

} // namespace
