/*
 * Runs a Protocol whose events are handled by Lua functions, over a loopback connection to a test
 * server. Each test puts the protocol in the global "session", adds handlers to it from a script,
 * connects, and polls the connection until the handlers have left their results in Lua globals.
 * The handlers must be in place before the connect, and each must call recv again for the next
 * message. The second test follows ownership: who keeps the protocol alive once the script has
 * dropped it.
 */
#include <gtest/gtest.h>

#include <string>

#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/netsettings.h"
#include "net/protocol.h"
#include "support/net_frames.h"
#include "support/net_testserver.h"

namespace {

// A plain Protocol driven by script handlers, as a module would use one: the session's
// events arrive as "onConnect", "onRecv" (with the message) and "onError" (text and code).
class ProtocolLuaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_netSettings.setClientVersion(1100);
        g_lua.init();
        // The classes are registered before their member functions are bound to them.
        g_lua.registerClass<Protocol>("Protocol");
        g_lua.registerClass<Connection>("Connection");
        g_lua.registerClass<InputMessage>("InputMessage");
        g_lua.bindClassMemberFunction<InputMessage>("getU8", &InputMessage::getU8);
        g_lua.bindClassMemberFunction<InputMessage>("getString", &InputMessage::getString);
        g_lua.bindClassMemberFunction<Protocol>("recv", &Protocol::recv);
        g_lua.bindClassMemberFunction<Protocol>("disconnect", &Protocol::disconnect);
        g_lua.bindClassMemberFunction<Protocol>("setConnection", &Protocol::setConnection);
    }
    void TearDown() override
    {
        if (m_protocol)
            m_protocol->disconnect();
        m_protocol.reset();
        // Runs what the disconnect left queued while the Lua state still exists; handlers that ran
        // after terminate would have no state to call into.
        Connection::poll();
        g_lua.terminate();
        g_netSettings.setClientVersion(0);
    }

    void run(std::string_view code)
    {
        g_lua.loadChunk(code, "protocol_lua_test");
        g_lua.safeCall(0, 0);
    }
    std::string globalText(std::string_view name)
    {
        g_lua.getGlobal(name);
        // Both branches take the value off the stack again, which matters because this is called
        // on every round of a poll. An unset global reads as "nil", the text the tests wait to see
        // change.
        return g_lua.isNil(-1) ? (g_lua.pop(), std::string("nil")) : g_lua.popString();
    }

    ProtocolPtr m_protocol;
};

TEST_F(ProtocolLuaTest, SessionEventsReachScriptHandlers)
{
    nettest::NetTestServer server;
    m_protocol = Protocol::create();
    // The handlers become fields of this object, which is how the protocol finds them when an
    // event arrives.
    g_lua.pushObject(m_protocol);
    g_lua.setGlobal("session");
    run(R"(
        function session.onConnect(self) connected = "yes"; self:recv() end
        function session.onRecv(self, msg) received = tostring(msg:getU8()) .. ":" .. msg:getString(); self:recv() end
        function session.onError(self, text, code) failed = type(text) .. ":" .. tostring(code ~= 0) end
    )");

    m_protocol->connect("127.0.0.1", server.port());
    auto poll = [](std::function<bool()> done) { return nettest::pollUntil([] { Connection::poll(); }, done); };
    ASSERT_TRUE(poll([&] { return globalText("connected") == "yes"; }));

    // The body is the byte 42, then a string as 2-byte length (2, 0) and text, so the handler's
    // two reads give "42:hi".
    server.send(nettest::buildFrame({42, 2, 0, 'h', 'i'}, nettest::FrameOptions{}));
    ASSERT_TRUE(poll([&] { return globalText("received") != "nil"; }));
    EXPECT_EQ(globalText("received"), "42:hi");

    server.closeClient();
    ASSERT_TRUE(poll([&] { return globalText("failed") != "nil"; }));
    // The handler got a text and a code other than zero; the code's value is left open.
    EXPECT_EQ(globalText("failed"), "string:true");
    EXPECT_FALSE(m_protocol->isConnected());
}

// A protocol scripts let go of while it waits on a read: a connected one lives on while its
// connection is open (its handlers still run); one that was disconnected or let go of its
// connection is freed at once, without waiting for the peer to close.
TEST_F(ProtocolLuaTest, DroppedProtocolLivesOnlyWhileItsConnectionIsOpen)
{
    struct Case
    {
        const char* name;
        const char* beforeDrop;
        bool livesOn;
    };
    const Case cases[] = {
        {"connected", "", true},
        {"disconnected", "session:disconnect()", false},
        {"connection released", "session:setConnection(nil)", false},
    };
    auto poll = [](std::function<bool()> done) { return nettest::pollUntil([] { Connection::poll(); }, done); };
    // The handlers' calls leave userdata of the protocol behind until Lua collects them.
    const auto freed = [](const std::weak_ptr<Protocol>& weak) {
        g_lua.collectGarbage();
        return weak.expired();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nettest::NetTestServer server;
        // Only a weak pointer is kept. The strong one ends with the inner block, so the test
        // itself never keeps the protocol alive while it asks whether it was freed.
        std::weak_ptr<Protocol> weak;
        {
            const ProtocolPtr protocol = Protocol::create();
            weak = protocol;
            g_lua.pushObject(protocol);
            g_lua.setGlobal("session");
        }
        // The Lua state is shared by the cases, so the globals are cleared first; a "yes" left by
        // the case before would end the wait for the connect at once.
        run(R"(
            connected, received = nil, nil
            function session.onConnect(self) connected = "yes"; self:recv() end
            function session.onRecv(self, msg) received = msg:getString(); self:recv() end
        )");
        weak.lock()->connect("127.0.0.1", server.port());
        ASSERT_TRUE(poll([&] { return globalText("connected") == "yes"; }));

        // Dropping the global is not enough, as Lua lets go of the object only when its userdata
        // is collected. Lua finalizes in one cycle and frees the memory in the next, hence the two
        // calls.
        run(std::string(c.beforeDrop) + "\nsession = nil collectgarbage() collectgarbage()");
        if (!c.livesOn) {
            // The server has not closed its side here, so the protocol must go without help from
            // the peer.
            EXPECT_TRUE(poll([&] { return freed(weak); }));
            continue;
        }
        server.send(nettest::buildFrame({2, 0, 'o', 'k'}, nettest::FrameOptions{}));
        ASSERT_TRUE(poll([&] { return globalText("received") != "nil"; }));
        EXPECT_EQ(globalText("received"), "ok");
        // Still alive after a full collection: no script variable refers to it, so the open
        // connection's pending read is what holds it. The server's close ends that read and lets
        // it go.
        EXPECT_FALSE(freed(weak));
        server.closeClient();
        EXPECT_TRUE(poll([&] { return freed(weak); }));
    }
}

} // namespace
