/*
 * Runs Server, Connection and Protocol over real loopback sockets, with a Lua handler recording
 * what it is told. A test calls makeServer(), connects clients through connectClient(), asks for
 * connections one at a time with acceptNext(), and then reads the Lua globals back through small
 * helpers. Socket results arrive only while polling, so each wait is a poll() on a condition. The
 * Lua globals and m_server are shared by the helpers, and the accept count keeps growing for the
 * whole of a test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/logging/logger.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "net/protocol.h"
#include "web/client/server.h"
#include "support/net_testserver.h"
#include "support/netpoll.h"

namespace {

using nettest::poll;

// A server whose "onAccept" handler stores its arguments in the globals acceptedConn,
// acceptedText and acceptedCode, counting the events in accepts.
class ServerTest : public ::testing::Test
{
protected:
    // The Lua state and the class registrations must exist before makeServer() pushes a Server.
    // Setting accepts to 0 lets globalInteger("accepts") read a number before the first event.
    void SetUp() override
    {
        g_lua.init();
        g_lua.registerClass<Server>("Server");
        g_lua.registerClass<Connection>("Connection");
        g_lua.registerClass<Protocol>("Protocol");
        g_lua.bindClassMemberFunction<Protocol>("recv", &Protocol::recv);
        run("accepts = 0");
    }
    void TearDown() override
    {
        // The order matters: sockets are closed first, then one poll lets the handlers ended by
        // that run while the Lua state they report to still exists, and only then is Lua
        // terminated. Resetting m_server drops just the test's reference, since the Lua global may
        // hold another.
        for (const auto& client : m_clients)
            client->close();
        m_clients.clear();
        m_server.reset();
        Connection::poll();
        g_lua.terminate();
    }

    void run(std::string_view code)
    {
        g_lua.loadChunk(code, "server_test");
        g_lua.safeCall(0, 0);
    }
    int64_t globalInteger(std::string_view name)
    {
        // getGlobal pushes the value and popInteger takes it off again, so the Lua stack is left
        // as it was found.
        g_lua.getGlobal(name);
        return g_lua.popInteger();
    }
    std::string globalText(std::string_view name)
    {
        g_lua.getGlobal(name);
        // A nil global is reported as the text "nil", which keeps it apart from an empty string.
        // That branch has to pop the value itself, because popString does not run there.
        return g_lua.isNil(-1) ? (g_lua.pop(), std::string("nil")) : g_lua.popString();
    }
    ConnectionPtr acceptedConnection()
    {
        // The object is taken from the stack before the pop, and the returned pointer holds its
        // own reference, so it stays valid when a later event overwrites the global. An object of
        // another class gives null.
        g_lua.getGlobal("acceptedConn");
        const auto object = g_lua.toObject(-1);
        g_lua.pop(1);
        return std::dynamic_pointer_cast<Connection>(object);
    }

    void makeServer(int port = 0, const std::string& address = {})
    {
        // Port 0 lets the system pick a free port, so callers read the real one from getPort().
        m_server = Server::create(port, address);
        ASSERT_TRUE(m_server);
        g_lua.pushObject(m_server);
        g_lua.setGlobal("server");
        // The handler belongs to this server object, while accepts is one global that is not reset
        // here. A test that makes several servers therefore sees one running count.
        run(R"(
            function server.onAccept(self, conn, text, code)
                accepts = accepts + 1
                acceptedConn, acceptedText, acceptedCode = conn, text, code
            end
        )");
    }
    bool waitAccepts(int count)
    {
        // The count is the total since SetUp, not the number of new events: after two accepts, the
        // next wait is for 3.
        return poll([&] { return globalInteger("accepts") >= count; });
    }

    // A client connection to host:port; errors are counted in `clientErrors`.
    ConnectionPtr connectClient(const std::string& host, uint16_t port)
    {
        auto client = std::make_shared<Connection>();
        client->setErrorCallback([this](const std::error_code&) { ++clientErrors; });
        client->connect(host, port, [] {});
        // The list keeps the connection alive for callers that ignore the returned pointer, and
        // lets TearDown close it. The connect callback is empty because tests look at
        // isConnected() instead.
        m_clients.push_back(client);
        return client;
    }

    ServerPtr m_server;
    std::vector<ConnectionPtr> m_clients;
    int clientErrors = 0;
};

TEST_F(ServerTest, AcceptsOneConnectionPerAcceptNextAndReportsFailedAccepts)
{
    makeServer();
    EXPECT_TRUE(m_server->isOpen());
    ASSERT_NE(m_server->getPort(), 0);

    // Both clients get connected before acceptNext() is called at all: the system completes the
    // handshakes for a listening socket and queues the connections.
    const auto first = connectClient("127.0.0.1", m_server->getPort());
    const auto second = connectClient("127.0.0.1", m_server->getPort());
    ASSERT_TRUE(poll([&] { return first->isConnected() && second->isConnected(); }));
    m_server->acceptNext();
    ASSERT_TRUE(waitAccepts(1));
    EXPECT_EQ(globalInteger("acceptedCode"), 0);
    EXPECT_NE(globalText("acceptedText"), "nil");
    const auto accepted = acceptedConnection();
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(accepted->isConnected());
    EXPECT_FALSE(accepted->isConnecting());
    // The first octet sits in the lowest byte, as "iptostring" reads it.
    EXPECT_EQ(uint32_t(accepted->getIp()), 0x0100007Fu);

    // The second client waits in the backlog until the script asks again.
    for (int i = 0; i < 20; ++i)
        Connection::poll();
    // The polls above give an accept nobody asked for the chance to show up, as a bare check right
    // after the first event would prove little.
    EXPECT_EQ(globalInteger("accepts"), 1);
    m_server->acceptNext();
    ASSERT_TRUE(waitAccepts(2));
    EXPECT_EQ(globalInteger("acceptedCode"), 0);
    EXPECT_NE(acceptedConnection(), accepted);

    // A pending accept ends with the cancel; one asked for after the close ends at once.
    m_server->acceptNext();
    m_server->close();
    EXPECT_FALSE(m_server->isOpen());
    EXPECT_EQ(m_server->getPort(), 0);
    // The cancelled accept reports through the same handler, with a code other than 0, and still
    // counts as an event. Hence the totals of 3 here and 4 below.
    ASSERT_TRUE(waitAccepts(3));
    EXPECT_NE(globalInteger("acceptedCode"), 0);
    m_server->acceptNext();
    ASSERT_TRUE(waitAccepts(4));
    EXPECT_NE(globalInteger("acceptedCode"), 0);
    EXPECT_NE(globalText("acceptedText"), "");
    // Even a failed accept hands the script a connection object rather than nil, but one that is
    // neither connected nor connecting and has address 0.
    ASSERT_TRUE(acceptedConnection());
    EXPECT_FALSE(acceptedConnection()->isConnected());
    EXPECT_FALSE(acceptedConnection()->isConnecting());
    EXPECT_EQ(acceptedConnection()->getIp(), 0);
}

TEST_F(ServerTest, DroppedServerWithAPendingAcceptStillAnswersTheNextClient)
{
    makeServer();
    // The port has to be read while the test still holds the server.
    const uint16_t port = m_server->getPort();
    m_server->acceptNext();
    // Every reference of the script and of the test goes; a full collection runs.
    m_server.reset();
    // Two collections run because Lua calls an object's finalizer in one cycle and frees its
    // memory in a later one. After them only the pending accept can keep the listener working.
    run("server = nil; collectgarbage(); collectgarbage()");
    connectClient("127.0.0.1", port);
    ASSERT_TRUE(waitAccepts(1));
    EXPECT_EQ(globalInteger("acceptedCode"), 0);
    ASSERT_TRUE(acceptedConnection());
    EXPECT_TRUE(acceptedConnection()->isConnected());
    EXPECT_FALSE(acceptedConnection()->isConnecting());
}

TEST_F(ServerTest, ListensOnLoopbackUnlessTheScriptNamesAnAddress)
{
    struct Case
    {
        std::string address;
        std::string host;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"", "127.0.0.1", true},
        {"", "127.0.0.2", false},
        {"127.0.0.1", "127.0.0.2", false},
        {"0.0.0.0", "127.0.0.2", true},
    };
    // Mirrors the Lua count, which runs on across the servers of this loop: the first accepted
    // case waits for 1, the last for 2.
    int accepts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " <- " + c.host);
        makeServer(0, c.address);
        const int errorsBefore = clientErrors;
        const auto client = connectClient(c.host, m_server->getPort());
        // Either outcome ends the wait. clientErrors is never reset, so a refusal shows as growth
        // over the value taken before connecting.
        ASSERT_TRUE(poll([&] { return client->isConnected() || clientErrors > errorsBefore; }));
        EXPECT_EQ(client->isConnected(), c.accepted);
        if (c.accepted) {
            m_server->acceptNext();
            ASSERT_TRUE(waitAccepts(++accepts));
            EXPECT_EQ(globalInteger("acceptedCode"), 0);
        }
        m_server->close();
    }
}

TEST_F(ServerTest, CreateFailuresLogAndGiveNil)
{
    makeServer();
    const int busyPort = m_server->getPort();
    // In turn: the port already in use, on the same and on the wildcard address, ports above 65535
    // and below 0, text that is no address, and an IPv6 address.
    const std::vector<std::pair<int, std::string>> cases = {
        {busyPort, ""}, {busyPort, "0.0.0.0"}, {70000, ""}, {-1, ""}, {0, "not-an-address"}, {0, "::1"},
    };
    for (const auto& [port, address] : cases) {
        SCOPED_TRACE(std::to_string(port) + " " + address);
        // Clearing first makes the size check below count the messages of this case only.
        g_logger.clearHistory();
        EXPECT_FALSE(Server::create(port, address));
        const auto history = g_logger.getHistory();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].level, Fw::LogError);
        EXPECT_EQ(history[0].message.rfind("Failed to initialize server: ", 0), 0u) << history[0].message;
    }
    EXPECT_TRUE(m_server->isOpen());
}

// A protocol given an accepted connection reads from it and learns of its end.
TEST_F(ServerTest, ProtocolOnAcceptedConnectionReportsThePeerClose)
{
    makeServer();
    const auto client = connectClient("127.0.0.1", m_server->getPort());
    m_server->acceptNext();
    ASSERT_TRUE(waitAccepts(1));

    const auto protocol = Protocol::create();
    g_lua.pushObject(protocol);
    g_lua.setGlobal("session");
    run(R"(
        errors = 0
        function session.onError(self, text, code) errors = errors + 1; errorCode = code end
    )");
    // A connection the protocol has released no longer speaks for it.
    nettest::NetTestServer other;
    const auto released = connectClient("127.0.0.1", other.port());
    ASSERT_TRUE(poll([&] { return released->isConnected(); }));
    protocol->setConnection(released);
    // A read is started on the first connection before it is replaced, so that closing its peer
    // later would reach session.onError if the protocol still listened to it.
    protocol->recv();
    protocol->setConnection(acceptedConnection());
    EXPECT_TRUE(protocol->isConnected());
    protocol->recv();
    other.closeClient();
    ASSERT_TRUE(poll([&] { return !released->isConnected(); }));
    EXPECT_EQ(globalInteger("errors"), 0);
    EXPECT_TRUE(protocol->isConnected());

    client->close();
    ASSERT_TRUE(poll([&] { return globalInteger("errors") > 0; }));
    // The end of the connection is reported once, and by then the protocol has let go of it.
    EXPECT_EQ(globalInteger("errors"), 1);
    EXPECT_NE(globalInteger("errorCode"), 0);
    EXPECT_FALSE(protocol->isConnected());
    EXPECT_FALSE(protocol->getConnection());
}

} // namespace
