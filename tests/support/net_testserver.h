#pragma once

// A scripted game server on 127.0.0.1 for the network tests. It runs its own asio context on
// its own thread (the client side runs on Connection::poll in the test's thread), accepts one
// client, records every byte it receives and sends what the test tells it to.
// The asio side lives in net_testserver.cpp, so test files that include this stay light.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

class NetTestServer
{
public:
    NetTestServer();
    ~NetTestServer();

    NetTestServer(const NetTestServer&) = delete;
    NetTestServer& operator=(const NetTestServer&) = delete;

    uint16_t port() const;

    // Sends bytes to the accepted client (queued in order). The client's connect can
    // complete before the server has taken the connection, so this waits for the accept.
    void send(std::vector<uint8_t> bytes);
    void send(const std::string& text) { send(std::vector<uint8_t>(text.begin(), text.end())); }

    bool waitAccepted(std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

    // Closes the server's end of the connection.
    void closeClient();

    // Resets the connection: the client's next read fails with "connection reset" instead of
    // seeing an orderly end of file.
    void resetClient();

    // Stops reading after the read under way (as a server busy elsewhere would): what the
    // client sends then waits in the sockets' buffers, and beyond them in the client.
    void stopReading();

    std::vector<uint8_t> received() const;
    std::string receivedText() const
    {
        const auto bytes = received();
        return {bytes.begin(), bytes.end()};
    }
    bool accepted() const;
    // The client's end was closed (the read saw end of file or an error).
    bool clientClosed() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Runs the client's network completions until `done` answers true or the time is up.
template<typename Poll, typename Pred>
bool pollUntil(Poll poll, Pred done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace nettest
