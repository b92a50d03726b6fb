/*
 * Runs a one-client TCP server on the loopback address, its socket work done by handlers on a
 * thread of its own. The test's thread posts writes and closes to the asio context, and reads the
 * recorded bytes and flags under a mutex the handlers also take. Each read handler starts the next
 * read, and writes drain a queue one buffer at a time.
 */
#include "net_testserver.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <asio.hpp>

namespace nettest {

struct NetTestServer::State
{
    State() : acceptor(context, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
    {
        port = acceptor.local_endpoint().port();
    }

    void readMore()
    {
        client.async_read_some(asio::buffer(chunk), [this](const std::error_code& error, size_t count) {
            {
                // The last bytes and the closed flag change under one lock, so a test that sees
                // clientClosed() finds the bytes read before it already in received().
                std::lock_guard lock(mutex);
                received.insert(received.end(), chunk.begin(), chunk.begin() + long(count));
                if (error)
                    clientClosed = true;
            }
            changed.notify_all();
            // The flag is looked at when a read completes, so the pending read still records its
            // bytes. With no further read started, a later close by the client does not set
            // clientClosed.
            if (!error && !stopped)
                readMore();
        });
    }

    // One write at a time, in the order sent: two async_writes under way on the socket at once
    // (a message larger than the socket takes in one go, a client slow to read) interleave
    // their pieces, and the client then reads a stream that was never sent. Context thread.
    void writeNext()
    {
        if (writing || outgoing.empty())
            return;
        writing = true;
        // The buffer points into the front element. Pushing at the back of a deque leaves that
        // element in place, and it is popped once the write has ended.
        asio::async_write(client, asio::buffer(outgoing.front()), [this](const std::error_code& error, size_t) {
            outgoing.pop_front();
            writing = false;
            if (error)
                outgoing.clear();
            else
                writeNext();
        });
    }

    asio::io_context context;
    // Keeps run() from returning while no handler is pending, as after stopReading, so later posts
    // still run.
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    asio::ip::tcp::acceptor acceptor;
    asio::ip::tcp::socket client{context};
    uint16_t port = 0;
    std::array<uint8_t, 65536> chunk{};
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t> received;
    bool accepted = false;
    bool clientClosed = false;
    std::atomic<bool> stopped{false}; // reading, after stopReading
    std::thread thread;
    std::deque<std::vector<uint8_t>> outgoing; // context thread
    bool writing = false;                      // context thread
};

NetTestServer::NetTestServer() : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    state.acceptor.async_accept(state.client, [&state](const std::error_code& error) {
        if (error)
            return;
        std::error_code ignored;
        state.client.set_option(asio::ip::tcp::no_delay(true), ignored);
        {
            std::lock_guard lock(state.mutex);
            state.accepted = true;
        }
        state.changed.notify_all();
        state.readMore();
    });
    state.thread = std::thread([&state] { state.context.run(); });
}

NetTestServer::~NetTestServer()
{
    State& state = *m_state;
    asio::post(state.context, [&state] {
        std::error_code ignored;
        state.acceptor.close(ignored);
        state.client.close(ignored);
    });
    // stop() makes run() return without waiting for pending handlers, perhaps before the posted
    // close; the sockets then close with the state, which must outlive the thread.
    state.work.reset();
    state.context.stop();
    state.thread.join();
}

uint16_t NetTestServer::port() const { return m_state->port; }

void NetTestServer::send(std::vector<uint8_t> bytes)
{
    // Blocks the calling thread, which must not be the context's own: the accept handler that ends
    // the wait runs there.
    waitAccepted();
    State& state = *m_state;
    asio::post(state.context, [&state, bytes = std::move(bytes)]() mutable {
        state.outgoing.push_back(std::move(bytes));
        state.writeNext();
    });
}

bool NetTestServer::waitAccepted(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, limit, [this] { return m_state->accepted; });
}

void NetTestServer::closeClient()
{
    waitAccepted();
    State& state = *m_state;
    asio::post(state.context, [&state] {
        std::error_code ignored;
        state.client.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        state.client.close(ignored);
    });
}

void NetTestServer::resetClient()
{
    waitAccepted();
    State& state = *m_state;
    asio::post(state.context, [&state] {
        std::error_code ignored;
        // Lingering for zero seconds makes close() drop the connection with a reset.
        state.client.set_option(asio::socket_base::linger(true, 0), ignored);
        state.client.close(ignored);
    });
}

void NetTestServer::stopReading() { m_state->stopped = true; }

std::vector<uint8_t> NetTestServer::received() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->received;
}

bool NetTestServer::accepted() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->accepted;
}

bool NetTestServer::clientClosed() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->clientClosed;
}

} // namespace nettest
