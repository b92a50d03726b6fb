// Connections with more than one address per host, IPv6 peers, and sockets whose close
// fails: none of them may end the program.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <asio.hpp>

#include "core/logging/logger.h"
#include "net/connection.h"
#include "net/protocol.h"
#include "support/boundport.h"
#include "support/net_testserver.h"
#include "support/netpoll.h"

namespace {

using nettest::NetTestServer;

using nettest::poll;

class ConnectionSafetyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_logger.setLevel(Fw::LogDebug);
        g_logger.clearHistory();
    }
    void TearDown() override { Connection::setNameLookup({}); }

    // Log lines at error level that contain `text`.
    static int errorsWith(const std::string& text)
    {
        int count = 0;
        g_logger.setOnLog([&](Fw::LogLevel level, std::string_view line, int64_t) {
            if (level == Fw::LogError && line.find(text) != std::string_view::npos)
                ++count;
        });
        g_logger.fireOldMessages();
        g_logger.setOnLog(nullptr);
        return count;
    }
};

TEST_F(ConnectionSafetyTest, EveryAddressOfTheHostIsTriedInTurn)
{
    NetTestServer server; // IPv4 only
    // The host gives ::1 first (nobody listens there on this port) and then 127.0.0.1.
    Connection::setNameLookup([](const std::string& host) {
        EXPECT_EQ(host, "dual.test");
        return std::vector<std::string>{"::1", "127.0.0.1"};
    });
    auto connection = std::make_shared<Connection>();
    std::vector<std::error_code> errors;
    int connects = 0;
    connection->setErrorCallback([&](const std::error_code& error) { errors.push_back(error); });
    connection->connect("dual.test", server.port(), [&] { ++connects; });
    ASSERT_TRUE(poll([&] { return connects > 0 || !errors.empty(); }));
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(errors.empty()) << errors.front().message();
    EXPECT_EQ(connection->getIp(), 0x0100007F);
    EXPECT_TRUE(server.waitAccepted());

    // When every address refuses, the last refusal is the connection's error.
    const nettest::BoundPort closed;
    ASSERT_NE(closed.port(), 0);
    const uint16_t closedPort = closed.port();
    auto refused = std::make_shared<Connection>();
    std::vector<std::error_code> refusals;
    refused->setErrorCallback([&](const std::error_code& error) { refusals.push_back(error); });
    refused->connect("dual.test", closedPort, [] {});
    ASSERT_TRUE(poll([&] { return !refusals.empty(); }));
    EXPECT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals.front(), asio::error::connection_refused);
    EXPECT_FALSE(refused->isConnecting());
}

TEST_F(ConnectionSafetyTest, RemoteAddressOfAnIpv6PeerIsZeroAndSaidOnce)
{
    asio::io_context context;
    asio::ip::tcp::acceptor acceptor(context, asio::ip::tcp::endpoint(asio::ip::make_address("::1"), 0));
    const uint16_t port = acceptor.local_endpoint().port();

    auto connection = std::make_shared<Connection>();
    int connects = 0;
    std::vector<std::error_code> errors;
    connection->setErrorCallback([&](const std::error_code& error) { errors.push_back(error); });
    connection->connect("::1", port, [&] { ++connects; });
    ASSERT_TRUE(poll([&] { return connects > 0 || !errors.empty(); }));
    ASSERT_EQ(connects, 1);
    EXPECT_EQ(connection->getIp(), 0);
    EXPECT_EQ(connection->getIp(), 0);
    EXPECT_EQ(errorsWith("Getting remote ip"), 1);
}

// The descriptor of the client socket connected to `port` on 127.0.0.1.
int clientSocketTo(uint16_t port)
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2)
            continue;
        sockaddr_in peer{};
        socklen_t size = sizeof(peer);
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == port) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

class QuietProtocol : public Protocol
{
public:
    int connects = 0;

protected:
    void onConnect() override { ++connects; }
    void onRecv(const InputMessagePtr&) override {}
    void onError(const std::error_code&) override {}
};

TEST_F(ConnectionSafetyTest, ProtocolDestructionSurvivesAFailingClose)
{
    NetTestServer server;
    {
        auto protocol = std::make_shared<QuietProtocol>();
        protocol->connect("127.0.0.1", server.port());
        ASSERT_TRUE(poll([&] { return protocol->connects > 0; }));
        // The server's accept opens a descriptor of its own: let it happen first, or it
        // could take the number freed below and the protocol's close would then succeed.
        ASSERT_TRUE(server.waitAccepted());
        // Pull the descriptor from under the socket: its close now fails (EBADF).
        const int fd = clientSocketTo(server.port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::close(fd), 0);
    } // destroying the protocol closes the connection; nothing may escape the destructor
    EXPECT_EQ(errorsWith("Failed to close connection socket"), 1);
}

} // namespace
