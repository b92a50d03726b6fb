// The web client's websockets against a loopback server that answers the upgrade with a
// status line of the test's choosing: a code the socket library cannot hold must fail the
// upgrade with an error event (it once became an undefined value of the library's status type).

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "integration/loopbackhttp.h"
#include "support/ws_acceptkey.h"
#include "web/client/http.h"
#include "web/client/websocketclient.h"

namespace {

// Accepts one connection, reads the upgrade request and answers with `statusLine` and the
// headers of a proper upgrade, then waits for the client to hang up.
class OneAnswerServer
{
public:
    explicit OneAnswerServer(std::string statusLine) : m_statusLine(std::move(statusLine))
    {
        m_listener = loopbackhttp::listenOnLoopback(m_port);
        m_thread = std::thread([this] { serve(); });
    }

    ~OneAnswerServer()
    {
        m_thread.join();
        close(m_listener);
    }

    int port() const { return m_port; }

private:
    void serve()
    {
        pollfd entry{m_listener, POLLIN, 0};
        if (poll(&entry, 1, 5000) != 1)
            return;
        const int peer = accept(m_listener, nullptr, nullptr);
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = recv(peer, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<size_t>(got));
        }
        const std::string name = "Sec-WebSocket-Key: ";
        const size_t at = request.find(name);
        const std::string key = at == std::string::npos
                                    ? std::string()
                                    : request.substr(at + name.size(), request.find("\r\n", at) - at - name.size());
        const std::string answer = m_statusLine +
                                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                                   wstest::acceptKeyOf(key) + "\r\n\r\n";
        send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
        // Until the client sends its close frame or hangs up (it fails an answer it refused).
        entry = pollfd{peer, POLLIN, 0};
        if (poll(&entry, 1, 5000) == 1)
            recv(peer, buffer, sizeof(buffer), 0);
        close(peer);
    }

    std::string m_statusLine;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

struct Outcome
{
    bool opened = false;
    bool ended = false;
    std::string error; // the reason of an error event
};

} // namespace

TEST(WebSocketClient, UpgradeAnswersByStatusLine)
{
    struct Case
    {
        const char* statusLine;
        bool opens;
    };
    const Case cases[] = {
        {"HTTP/1.1 101 Switching Protocols", true},
        {"HTTP/1.1 200 OK", false},
        // Codes past the largest the socket library's status type holds (511), negative or of
        // another length than three digits.
        {"HTTP/1.1 1101 Switching Protocols", false},
        {"HTTP/1.1 999 Nine", false},
        {"HTTP/1.1 -1 Minus", false},
        {"HTTP/1.1 2147483647 Largest", false},
        {"HTTP/1.1 0101 Switching Protocols", false},
        {"HTTP/1.1 101abc Switching Protocols", false},
    };
    const auto client = WebSocketClient::create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statusLine);
        OneAnswerServer server(c.statusLine);
        std::mutex mutex;
        std::condition_variable changed;
        Outcome outcome;
        WebSocketClient::Events events;
        events.open = [&] {
            std::lock_guard lock(mutex);
            outcome.opened = true;
            changed.notify_all();
        };
        events.error = [&](const std::string& reason) {
            std::lock_guard lock(mutex);
            outcome.error = reason.empty() ? "(no reason)" : reason;
            outcome.ended = true;
            changed.notify_all();
        };
        events.close = [&](const std::string&) {
            std::lock_guard lock(mutex);
            outcome.ended = true;
            changed.notify_all();
        };
        const uint64_t socket = client->open("ws://127.0.0.1:" + std::to_string(server.port()) + "/",
                                             std::chrono::seconds(5), {}, events);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return outcome.opened || outcome.ended; }));
        EXPECT_EQ(outcome.opened, c.opens);
        if (c.opens) {
            client->close(socket, WebSocketClient::kNormalClosure, "Normal closure");
        } else {
            EXPECT_TRUE(outcome.ended);
            EXPECT_FALSE(outcome.error.empty());
        }
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return outcome.ended; }));
    }
    client->shutdown(std::chrono::milliseconds(0));
}

// The reference gives the errors of the socket's bounds as the client makes them.
TEST(WebSocketClient, TheReferenceGivesTheBoundsErrors)
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/docs/lua-api.descriptions", std::ios::binary);
    std::string ws, wsSend;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("g_http.ws(", 0) == 0)
            ws = line;
        else if (line.rfind("g_http.wsSend(", 0) == 0)
            wsSend = line;
    }
    const auto error = [](std::string_view text) {
        return "onWsError(id, \"close_code::error " + std::string(text) + "\")";
    };
    EXPECT_NE(ws.find(error(Http::kWsUnreadError)), std::string::npos) << ws;
    EXPECT_NE(wsSend.find(error(WebSocketClient::kSendBacklogError)), std::string::npos) << wsSend;
    EXPECT_NE(wsSend.find(error(WebSocketClient::kSendStallError)), std::string::npos) << wsSend;
}
