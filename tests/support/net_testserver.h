#pragma once

// A scripted game server on 127.0.0.1 for the network tests. It runs its own asio context on
// its own thread (the client side runs on Connection::poll in the test's thread), accepts one
// client, records every byte it receives and sends what the test tells it to.
// Header-only: test programs that link the network library already have asio.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

namespace nettest {

class NetTestServer
{
public:
    NetTestServer() : m_acceptor(m_context, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
    {
        m_port = m_acceptor.local_endpoint().port();
        m_acceptor.async_accept(m_client, [this](const std::error_code& error) {
            if (error)
                return;
            std::error_code ignored;
            m_client.set_option(asio::ip::tcp::no_delay(true), ignored);
            {
                std::lock_guard lock(m_mutex);
                m_accepted = true;
            }
            m_changed.notify_all();
            readMore();
        });
        m_thread = std::thread([this] { m_context.run(); });
    }

    ~NetTestServer()
    {
        asio::post(m_context, [this] {
            std::error_code ignored;
            m_acceptor.close(ignored);
            m_client.close(ignored);
        });
        m_work.reset();
        m_context.stop();
        m_thread.join();
    }

    NetTestServer(const NetTestServer&) = delete;
    NetTestServer& operator=(const NetTestServer&) = delete;

    uint16_t port() const { return m_port; }

    // Sends bytes to the accepted client (queued in order). The client's connect can
    // complete before the server has taken the connection, so this waits for the accept.
    void send(std::vector<uint8_t> bytes)
    {
        waitAccepted();
        asio::post(m_context, [this, bytes = std::move(bytes)]() mutable {
            auto data = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
            asio::async_write(m_client, asio::buffer(*data), [data](const std::error_code&, size_t) {});
        });
    }
    void send(const std::string& text) { send(std::vector<uint8_t>(text.begin(), text.end())); }

    bool waitAccepted(std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_accepted; });
    }

    // Closes the server's end of the connection.
    void closeClient()
    {
        waitAccepted();
        asio::post(m_context, [this] {
            std::error_code ignored;
            m_client.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            m_client.close(ignored);
        });
    }

    // Resets the connection: the client's next read fails with "connection reset" instead of
    // seeing an orderly end of file.
    void resetClient()
    {
        waitAccepted();
        asio::post(m_context, [this] {
            std::error_code ignored;
            m_client.set_option(asio::socket_base::linger(true, 0), ignored);
            m_client.close(ignored);
        });
    }

    std::vector<uint8_t> received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    std::string receivedText() const
    {
        const auto bytes = received();
        return {bytes.begin(), bytes.end()};
    }
    bool accepted() const
    {
        std::lock_guard lock(m_mutex);
        return m_accepted;
    }
    // The client's end was closed (the read saw end of file or an error).
    bool clientClosed() const
    {
        std::lock_guard lock(m_mutex);
        return m_clientClosed;
    }

private:
    void readMore()
    {
        m_client.async_read_some(asio::buffer(m_chunk), [this](const std::error_code& error, size_t count) {
            {
                std::lock_guard lock(m_mutex);
                m_received.insert(m_received.end(), m_chunk.begin(), m_chunk.begin() + long(count));
                if (error)
                    m_clientClosed = true;
            }
            m_changed.notify_all();
            if (!error)
                readMore();
        });
    }

    asio::io_context m_context;
    asio::executor_work_guard<asio::io_context::executor_type> m_work{m_context.get_executor()};
    asio::ip::tcp::acceptor m_acceptor;
    asio::ip::tcp::socket m_client{m_context};
    uint16_t m_port = 0;
    std::array<uint8_t, 65536> m_chunk{};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint8_t> m_received;
    bool m_accepted = false;
    bool m_clientClosed = false;
    std::thread m_thread;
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
