#include "net/connection.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <asio.hpp>

#include "core/logging/logger.h"
#include "util/stats.h"
#include "util/time.h"

namespace {

using OutputBuffer = std::shared_ptr<std::vector<uint8_t>>;

asio::io_context& ioContext()
{
    static asio::io_context context;
    return context;
}

// Finished writes hand their buffers back here, new writes draw on them, so steady traffic
// allocates nothing. Emptied at termination only.
std::deque<OutputBuffer>& bufferPool()
{
    static std::deque<OutputBuffer> pool;
    return pool;
}

int64_t g_timeoutMs = Connection::DEFAULT_TIMEOUT_MS;
Connection::NameLookup g_nameLookup;
// Connections that were closed while their last output was still leaving.
int g_lingering = 0;

bool isAborted(const std::error_code& error) { return error == asio::error::operation_aborted; }

} // namespace

struct Connection::Impl
{
    explicit Impl(asio::io_context& context)
        : connectTimer(context), writeTimer(context), delayedWriteTimer(context), resolver(context), socket(context)
    {}

    // A timer's completion may already be queued when it is cancelled or re-armed; the
    // generation tells such a stale completion apart from a real expiry.
    struct Guard
    {
        explicit Guard(asio::io_context& context) : timer(context) {}
        asio::steady_timer timer;
        uint32_t generation = 0;
    };

    Guard connectTimer; // resolve, connect and read
    Guard writeTimer;
    asio::steady_timer delayedWriteTimer;
    asio::ip::tcp::resolver resolver;
    asio::ip::tcp::socket socket;
    std::vector<asio::ip::tcp::endpoint> endpoints; // of the host being connected, in order
    OutputBuffer outputStream;                      // queued since the last flush
    std::vector<uint8_t> inputStream;
};

Connection::Connection() : m_impl(std::make_unique<Impl>(ioContext())) { m_activityTime = stdext::micros(); }

Connection::~Connection()
{
    // Pending operations hold a reference, so none is in flight here; close without waiting.
    if (m_closing)
        --g_lingering;
    std::error_code ignored;
    m_impl->resolver.cancel();
    m_impl->connectTimer.timer.cancel();
    m_impl->writeTimer.timer.cancel();
    m_impl->delayedWriteTimer.cancel();
    if (m_impl->socket.is_open()) {
        m_impl->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_impl->socket.close(ignored);
    }
}

ConnectionPtr Connection::self() { return std::static_pointer_cast<Connection>(shared_from_this()); }

void Connection::poll()
{
    StatsTimer timer(1, "PollConnection");
    auto& context = ioContext();
    context.restart();
    // A server that never pauses keeps read completions ready, and running them until none is
    // left held the frame for as long as the server went on sending. One poll runs at most
    // POLL_MAX_COMPLETIONS completions or for POLL_BUDGET_US, whichever ends first (at least
    // one completion); what is still ready waits for the next poll, so a flood slows the game
    // down instead of freezing it.
    const int64_t deadline = stdext::micros() + POLL_BUDGET_US;
    for (size_t run = 0; run < POLL_MAX_COMPLETIONS; ++run) {
        if (context.poll_one() == 0 || stdext::micros() >= deadline)
            return;
    }
}

bool Connection::hasPendingWork()
{
    // The context stops only when a poll found no work left; a poll that ended at its bound
    // leaves it running, so the loop polls again without waiting.
    return !ioContext().stopped();
}

void Connection::terminate()
{
    auto& context = ioContext();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (g_lingering > 0 && std::chrono::steady_clock::now() < deadline) {
        context.restart();
        context.run_for(std::chrono::milliseconds(10));
    }
    context.stop();
    bufferPool().clear();
}

void Connection::post(std::function<void()> task) { asio::post(ioContext(), std::move(task)); }

void Connection::setTimeout(int64_t milliseconds) { g_timeoutMs = milliseconds; }

int64_t Connection::getTimeout() { return g_timeoutMs; }

namespace {

// Arms a step's time-out; its expiry reports the timed-out error unless the step finished
// (the timer was cancelled or re-armed) first.
template<typename Report>
void armTimeout(Connection::Impl::Guard& guard, Report report)
{
    const uint32_t generation = ++guard.generation;
    guard.timer.expires_after(std::chrono::milliseconds(g_timeoutMs));
    guard.timer.async_wait([&guard, generation, report](const std::error_code& error) {
        if (isAborted(error) || generation != guard.generation)
            return;
        report();
    });
}

void disarm(Connection::Impl::Guard& guard)
{
    ++guard.generation;
    guard.timer.cancel();
}

} // namespace

void Connection::setNameLookup(NameLookup lookup) { g_nameLookup = std::move(lookup); }

void Connection::connect(const std::string& host, uint16_t port, ConnectCallback callback)
{
    m_connected = false;
    m_connecting = true;
    m_error.clear();
    m_outputOverflow = false;
    m_connectCallback = std::move(callback);

    auto self = this->self();
    if (g_nameLookup) {
        std::vector<asio::ip::tcp::endpoint> endpoints;
        for (const std::string& text : g_nameLookup(host)) {
            std::error_code error;
            const asio::ip::address address = asio::ip::make_address(text, error);
            if (!error)
                endpoints.emplace_back(address, port);
        }
        asio::post(ioContext(), [self, endpoints = std::move(endpoints)]() mutable {
            if (!self->m_connecting)
                return;
            if (endpoints.empty()) {
                self->handleError(asio::error::host_not_found);
                return;
            }
            self->m_impl->endpoints = std::move(endpoints);
            self->connectEndpoint(0);
        });
        return;
    }
    m_impl->resolver.async_resolve(
        host, std::to_string(port),
        [self](const std::error_code& error, const asio::ip::tcp::resolver::results_type& results) {
            Impl& impl = *self->m_impl;
            disarm(impl.connectTimer);
            if (isAborted(error) || !self->m_connecting)
                return;
            if (error) {
                self->handleError(error);
                return;
            }
            if (results.empty()) {
                self->handleError(asio::error::host_not_found);
                return;
            }
            impl.endpoints.clear();
            for (const auto& entry : results)
                impl.endpoints.push_back(entry.endpoint());
            self->connectEndpoint(0);
        });
    armTimeout(m_impl->connectTimer, [self] { self->handleError(asio::error::timed_out); });
}

// One address of the host: a refusal or a time-out moves on to the next one (a host name that
// gives ::1 first must still reach a server listening on 127.0.0.1 only); the last one's
// error is the connection's.
void Connection::connectEndpoint(size_t index)
{
    Impl& impl = *m_impl;
    const asio::ip::tcp::endpoint endpoint = impl.endpoints[index];
    const bool last = index + 1 >= impl.endpoints.size();
    // A fresh socket per attempt: the protocol may differ, and a failed connect leaves the
    // socket in an unspecified state.
    std::error_code ignored;
    if (impl.socket.is_open())
        impl.socket.close(ignored);
    std::error_code openError;
    impl.socket.open(endpoint.protocol(), openError);
    if (!openError && endpoint.protocol() == asio::ip::tcp::v6())
        impl.socket.set_option(asio::ip::v6_only(false), ignored);
    if (openError) {
        if (last)
            handleError(openError);
        else
            connectEndpoint(index + 1);
        return;
    }
    auto self = this->self();
    impl.socket.async_connect(endpoint, [self, index, last](const std::error_code& connectError) {
        // An aborted attempt (closed, or given up for the next address) must not disarm the
        // time-out of whatever runs now.
        if (isAborted(connectError))
            return;
        disarm(self->m_impl->connectTimer);
        self->m_activityTime = stdext::micros();
        if (!self->m_connecting)
            return;
        if (connectError) {
            if (!last) {
                self->connectEndpoint(index + 1);
                return;
            }
            self->handleError(connectError);
        } else {
            self->m_connected = true;
            std::error_code optionError;
            self->m_impl->socket.set_option(asio::ip::tcp::no_delay(true), optionError);
            if (optionError) {
                self->handleError(optionError);
                return;
            }
            if (self->m_connectCallback)
                self->m_connectCallback();
        }
        self->m_connecting = false;
    });
    armTimeout(impl.connectTimer, [self, index, last] {
        if (last) {
            self->handleError(asio::error::timed_out);
        } else {
            self->connectEndpoint(index + 1);
        }
    });
}

void Connection::write(const uint8_t* data, size_t size)
{
    if (!m_connected || m_outputOverflow)
        return;
    Impl& impl = *m_impl;
    if (impl.outputStream && impl.outputStream->size() + size > MAX_QUEUED_OUTPUT) {
        // A peer that reads nothing while it makes the client answer (pings, say) grew the
        // output without end. The error is posted: the writer is in the middle of its work
        // (a message handler), which the error's callback must not end under its feet.
        g_logger.error("The connection's output passed {} bytes while the peer read nothing; the connection ends",
                       MAX_QUEUED_OUTPUT);
        m_outputOverflow = true;
        impl.outputStream.reset();
        asio::post(ioContext(), [self = self()] {
            if (self->m_connected)
                self->handleError(std::make_error_code(std::errc::no_buffer_space));
        });
        return;
    }
    if (!impl.outputStream) {
        auto& pool = bufferPool();
        if (pool.empty()) {
            impl.outputStream = std::make_shared<std::vector<uint8_t>>();
        } else {
            impl.outputStream = std::move(pool.front());
            pool.pop_front();
        }
        // Everything written until this fires (at the next poll) leaves in one socket write.
        impl.delayedWriteTimer.expires_after(std::chrono::milliseconds(0));
        impl.delayedWriteTimer.async_wait([self = self()](const std::error_code& error) {
            if (isAborted(error) || !self->m_connected)
                return;
            self->flush();
        });
    }
    impl.outputStream->insert(impl.outputStream->end(), data, data + size);
}

void Connection::flush()
{
    // One write at a time: two composed writes on one socket could interleave their bytes.
    // While one is in flight the output keeps gathering, and its completion sends it.
    if (m_writing || !m_impl->outputStream)
        return;
    startWrite();
}

void Connection::startWrite()
{
    Impl& impl = *m_impl;
    OutputBuffer buffer = std::move(impl.outputStream);
    impl.outputStream = nullptr;
    m_writing = true;
    auto self = this->self();
    asio::async_write(impl.socket, asio::buffer(*buffer), [self, buffer](const std::error_code& error, size_t) {
        disarm(self->m_impl->writeTimer);
        self->m_writing = false;
        if (isAborted(error))
            return;
        buffer->clear();
        bufferPool().push_back(buffer);
        if (error) {
            self->handleError(error);
            return;
        }
        if (self->m_closing) {
            if (self->m_impl->outputStream && !self->m_impl->outputStream->empty())
                self->startWrite();
            else
                self->finishClose();
        } else if (self->m_connected && self->m_impl->outputStream) {
            self->startWrite();
        }
    });
    armTimeout(impl.writeTimer, [self] { self->handleError(asio::error::timed_out); });
}

void Connection::forgetReader(const void* reader)
{
    if (reader && m_recvReader == reader) {
        m_recvCallback = nullptr;
        m_recvReader = nullptr;
    }
}

void Connection::read(uint16_t size, RecvCallback callback, const void* reader)
{
    if (!m_connected)
        return;
    // One read at a time: a second one would read into the same buffer, and both completions
    // would call the callback stored last, each with the other's bytes or with both (a
    // script's extra recv, a handler that reads on as its caller does).
    if (m_reading) {
        g_logger.traceError("a read is already pending on this connection; the second one is ignored");
        return;
    }
    m_reading = true;
    m_recvCallback = std::move(callback);
    m_recvReader = reader;
    Impl& impl = *m_impl;
    if (impl.inputStream.size() < size)
        impl.inputStream.resize(65536);
    auto self = this->self();
    asio::async_read(impl.socket, asio::buffer(impl.inputStream.data(), size),
                     [self](const std::error_code& error, size_t transferred) {
                         disarm(self->m_impl->connectTimer);
                         self->m_activityTime = stdext::micros();
                         self->m_reading = false;
                         if (isAborted(error))
                             return;
                         if (!self->m_connected)
                             return;
                         if (error) {
                             self->handleError(error);
                             return;
                         }
                         if (self->m_recvCallback) {
                             // The callback may start the next read, which replaces the
                             // callback; keep this one alive until it returns.
                             RecvCallback callback = self->m_recvCallback;
                             callback(self->m_impl->inputStream.data(), uint16_t(transferred));
                         }
                     });
    armTimeout(impl.connectTimer, [self] { self->handleError(asio::error::timed_out); });
}

void Connection::handleError(const std::error_code& error)
{
    if (isAborted(error))
        return;
    m_error = error;
    if (m_errorCallback) {
        ErrorCallback callback = m_errorCallback;
        callback(error);
    }
    if (m_connected || m_connecting)
        close();
    else if (m_closing)
        finishClose();
}

void Connection::close()
{
    if (!m_connected && !m_connecting)
        return;
    Impl& impl = *m_impl;
    // Output queued in this pass (a logout message) must reach the server: unless an error
    // ended the connection, the socket is shut down only after it has been written.
    const bool pendingOutput = impl.outputStream && !impl.outputStream->empty();
    const bool linger = m_connected && !m_error && (m_writing || pendingOutput);

    m_connected = false;
    m_connecting = false;
    m_connectCallback = nullptr;
    m_errorCallback = nullptr;
    m_recvCallback = nullptr;
    m_recvReader = nullptr;
    impl.resolver.cancel();
    disarm(impl.connectTimer);
    impl.delayedWriteTimer.cancel();

    if (linger) {
        m_closing = true;
        ++g_lingering;
        if (!m_writing)
            startWrite();
        return;
    }
    disarm(impl.writeTimer);
    shutdownSocket();
}

void Connection::finishClose()
{
    if (!m_closing)
        return;
    m_closing = false;
    --g_lingering;
    disarm(m_impl->writeTimer);
    shutdownSocket();
}

void Connection::shutdownSocket()
{
    auto& socket = m_impl->socket;
    if (!socket.is_open())
        return;
    std::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    std::error_code error;
    socket.close(error);
    if (error)
        g_logger.error("Failed to close connection socket: {}", error.message());
}

int Connection::getIp()
{
    std::error_code error;
    const auto endpoint = m_impl->socket.remote_endpoint(error);
    if (error) {
        g_logger.log(Fw::LogError, "Getting remote ip");
        return 0;
    }
    asio::ip::address_v4 v4;
    if (endpoint.address().is_v4()) {
        v4 = endpoint.address().to_v4();
    } else if (endpoint.address().to_v6().is_v4_mapped()) {
        v4 = asio::ip::make_address_v4(asio::ip::v4_mapped, endpoint.address().to_v6());
    } else {
        // The script interface has room for IPv4 only; said once, not on every call.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            g_logger.error("Getting remote ip: the peer {} is not an IPv4 address", endpoint.address().to_string());
        return 0;
    }
    const auto bytes = v4.to_bytes();
    return int(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

int64_t Connection::getMillisSinceLastRead() const
{
    if (!m_connected)
        return -1;
    return (stdext::micros() - m_activityTime) / 1000;
}

// ---- server side ----

struct Connection::Listener::State
{
    explicit State(asio::io_context& context) : acceptor(context) {}
    asio::ip::tcp::acceptor acceptor;
};

Connection::Listener::Listener(const std::string& address, int port) : m_state(std::make_unique<State>(ioContext()))
{
    if (port < 0 || port > 65535)
        throw std::invalid_argument("port " + std::to_string(port) + " out of range");
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4(address), uint16_t(port));
    auto& acceptor = m_state->acceptor;
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
}

Connection::Listener::~Listener()
{
    // A pending accept completes with operation_aborted; its handler holds only the connection.
    std::error_code ignored;
    m_state->acceptor.close(ignored);
}

void Connection::Listener::accept(const ConnectionPtr& connection, AcceptCallback callback)
{
    connection->m_connected = false;
    connection->m_connecting = true; // until the accept ends, either way
    connection->m_error.clear();
    connection->m_outputOverflow = false;
    // The handler holds the connection: its socket is the target of the accept.
    m_state->acceptor.async_accept(
        connection->m_impl->socket, [connection, callback = std::move(callback)](const std::error_code& error) {
            connection->m_connecting = false;
            if (!error) {
                connection->m_connected = true;
                connection->m_activityTime = stdext::micros();
                std::error_code ignored;
                connection->m_impl->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            }
            if (callback)
                callback(error);
        });
}

void Connection::Listener::close()
{
    auto& acceptor = m_state->acceptor;
    std::error_code error;
    acceptor.cancel(error);
    if (error)
        throw std::system_error(error, "cancel");
    acceptor.close(error);
    if (error)
        throw std::system_error(error, "close");
}

uint16_t Connection::Listener::getPort() const
{
    std::error_code error;
    const auto endpoint = m_state->acceptor.local_endpoint(error);
    return error ? 0 : endpoint.port();
}
