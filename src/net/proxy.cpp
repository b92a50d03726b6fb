/*
 * Runs the connection to one relay as a chain of asio completions driven by a periodic check.
 * onTimer starts an attempt, which passes through resolve and connect to Connected, and the first
 * pong makes it Ready. From then on a read loop (readHeader, onHeader, onFrame) and a write loop
 * (writeFront, onWrite) run side by side while the timer sends pings and enforces deadlines.
 * Completions carry the generation they were started under, and connect and disconnect both
 * advance it, so a late one cannot touch a newer connection. Queue, generation and ping time are
 * plain fields: use them on the relay thread alone.
 */
#include "net/proxy.h"

#include <asio/connect.hpp>
#include <asio/dispatch.hpp>
#include <asio/error.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <fmt/format.h>

#include <algorithm>

#include "net/relayclock.h"
#include "net/relaysession.h"

namespace {
// Scripts can pass any priority; kept within this range, priority plus ping cannot overflow.
constexpr int64_t PRIORITY_LIMIT = int64_t(1) << 62;

// A separate load and store instead of an atomic increment is enough because the callers run on
// the relay thread, while other threads just read. A second writing thread would lose counts. The
// sum wraps at 2^32.
void addRelaxed(std::atomic<uint32_t>& counter, uint32_t n)
{
    counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}
} // namespace

Proxy::Proxy(asio::io_context& io, std::string host, uint16_t port, int64_t priority)
    : m_io(io), m_timer(io), m_socket(io), m_resolver(io), m_host(std::move(host)), m_port(port),
      m_priority(std::clamp(priority, -PRIORITY_LIMIT, PRIORITY_LIMIT))
{}

Proxy::~Proxy()
{
    std::error_code ignored;
    m_socket.close(ignored);
}

void Proxy::start()
{
    // The object must already be owned by a shared_ptr. ProxyManager keeps weak pointers, so the
    // reference held by the pending timer wait is what keeps the link alive until terminate ends
    // the loop.
    asio::dispatch(m_io, [self = shared_from_this()] {
        // terminate may have come first. Registering the link then would leave it registered,
        // since a second terminate returns at once.
        if (self->isStopped())
            return;
        runningRelayLinks().insert(self);
        self->onTimer({});
    });
}

void Proxy::terminate()
{
    // The flag is raised on the calling thread before the task is handed over, so completions that
    // run in between already count as stale.
    if (m_stopped.exchange(true, std::memory_order_acq_rel))
        return;
    asio::dispatch(m_io, [self = shared_from_this()] {
        runningRelayLinks().erase(self);
        self->disconnect();
        self->m_timer.cancel();
    });
}

// The stop flag is checked too because terminate raises it before the relay thread gets to reset
// the state.
bool Proxy::isReady() const { return getState() == Ready && !isStopped(); }

int64_t Proxy::getScore() const { return m_priority + m_ping.load(std::memory_order_relaxed); }

std::string Proxy::getDebugInfo() const
{
    std::string address;
    {
        // The lock covers just the copy of the address. The numbers are separate relaxed loads, so
        // a pong arriving in between can make the score and the ping disagree.
        std::lock_guard lock(m_addressMutex);
        address = m_resolvedAddress;
    }
    return fmt::format("P: {} RP: {} In: {} ({})  Out: {} ({}) Conns: {} Sess: {} R: {}", getScore(),
                       m_ping.load(std::memory_order_relaxed), m_framesRead.load(std::memory_order_relaxed),
                       m_bytesRead.load(std::memory_order_relaxed), m_framesWritten.load(std::memory_order_relaxed),
                       m_bytesWritten.load(std::memory_order_relaxed), m_connectCount.load(std::memory_order_relaxed),
                       m_sessionCount.load(std::memory_order_relaxed), address);
}

void Proxy::onTimer(const std::error_code& error)
{
    if (error || isStopped())
        return;
    const int state = getState();
    if (state == Disconnected) {
        connect();
    } else {
        const int64_t elapsedMs = (relayclock::nowNanos() - m_lastPingSentNs) / 1000000;
        if (state == Connecting) {
            // The 50 ms of slack keep a deadline from slipping by a whole check. If resolving took
            // 30 ms, the fifth check sees about 12470 ms; 12470 + 50 exceeds 12500 and the attempt
            // ends there, not 2.5 s later.
            if (elapsedMs + 50 > CONNECT_TIMEOUT_MS)
                disconnect();
        } else if (m_pingInFlight) {
            // The first ping of a connection gets 12.5 s, later ones 7.5 s. A ping sent at one
            // check is given up at about the third check after it; the checks between send
            // nothing, as one ping is in flight.
            if (elapsedMs + 50 > (state == Connected ? CONNECT_TIMEOUT_MS : PING_TIMEOUT_MS))
                disconnect();
        } else if (state == Ready) {
            sendPing();
        }
    }
    m_timer.expires_after(std::chrono::milliseconds(CHECK_MS));
    m_timer.async_wait([self = shared_from_this()](const std::error_code& e) { self->onTimer(e); });
}

void Proxy::connect()
{
    ++m_generation;
    m_sendQueue.clear();
    m_queuedBytes = 0;
    m_pingInFlight = false;
    m_state = Connecting;
    addRelaxed(m_connectCount, 1);
    m_sessionCount.store(0, std::memory_order_relaxed);
    // While connecting, this field holds the start of the attempt, which onTimer measures its
    // timeout from.
    m_lastPingSentNs = relayclock::nowNanos();
    // The port as a numeric service: a named one needs a services file that small systems lack.
    m_resolver.async_resolve(m_host, std::to_string(m_port),
                             [self = shared_from_this(), generation = m_generation](
                                 const std::error_code& error, const asio::ip::tcp::resolver::results_type& results) {
                                 self->onResolve(generation, error, results);
                             });
}

void Proxy::onResolve(uint64_t generation, const std::error_code& error,
                      const asio::ip::tcp::resolver::results_type& results)
{
    if (isStale(generation))
        return;
    asio::ip::tcp::endpoint endpoint;
    if (error || results.empty()) {
        std::error_code parseError;
        // When the resolver fails, a host written as a dotted IPv4 address can still be used.
        // Otherwise the state returns to Disconnected and the next check tries again.
        const auto address = asio::ip::make_address_v4(m_host, parseError);
        if (parseError) {
            m_state = Disconnected;
            return;
        }
        endpoint = asio::ip::tcp::endpoint(address, m_port);
    } else {
        endpoint = results.begin()->endpoint();
        endpoint.port(m_port);
    }
    {
        std::lock_guard lock(m_addressMutex);
        m_resolvedAddress = endpoint.address().to_string();
    }
    std::error_code ignored;
    m_socket.close(ignored);
    m_socket = asio::ip::tcp::socket(m_io);
    // Restarts the timeout, so time spent resolving is not taken from the TCP connect.
    m_lastPingSentNs = relayclock::nowNanos();
    m_socket.async_connect(endpoint, [self = shared_from_this(), generation](const std::error_code& e) {
        self->onConnect(generation, e);
    });
}

void Proxy::onConnect(uint64_t generation, const std::error_code& error)
{
    if (isStale(generation))
        return;
    if (error) {
        m_state = Disconnected;
        return;
    }
    std::error_code ignored;
    m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    m_socket.set_option(asio::socket_base::send_buffer_size(65536), ignored);
    m_socket.set_option(asio::socket_base::receive_buffer_size(65536), ignored);
    // Must come before sendPing, because send drops frames in the Disconnected and Connecting
    // states.
    m_state = Connected;
    readHeader();
    sendPing();
}

void Proxy::readHeader()
{
    asio::async_read(m_socket, asio::buffer(m_readBuffer.data(), relay::LENGTH_SIZE),
                     [self = shared_from_this(), generation = m_generation](const std::error_code& e, size_t n) {
                         self->onHeader(generation, e, n);
                     });
}

void Proxy::onHeader(uint64_t generation, const std::error_code& error, size_t n)
{
    if (isStale(generation))
        return;
    if (error || n != relay::LENGTH_SIZE) {
        disconnect();
        return;
    }
    addRelaxed(m_framesRead, 1);
    addRelaxed(m_bytesRead, 2);
    const size_t length = relay::readU16(m_readBuffer.data());
    if (length < relay::MIN_BODY) {
        disconnect();
        return;
    }
    asio::async_read(m_socket, asio::buffer(m_readBuffer.data(), length),
                     [self = shared_from_this(), generation](const std::error_code& e, size_t n) {
                         self->onFrame(generation, e, n);
                     });
}

void Proxy::onFrame(uint64_t generation, const std::error_code& error, size_t n)
{
    if (isStale(generation))
        return;
    if (error || n < relay::MIN_BODY) {
        disconnect();
        return;
    }
    addRelaxed(m_bytesRead, uint32_t(n));
    const relay::FrameBody body = relay::readFrameBody(m_readBuffer.data(), n);
    switch (body.kind) {
        case relay::FrameBody::Malformed: disconnect(); return;
        case relay::FrameBody::Pong:
            readHeader();
            onPong();
            return;
        case relay::FrameBody::Close:
            if (const SessionPtr session = Session::find(body.sessionId))
                session->close(asio::error::eof);
            break;
        case relay::FrameBody::Data:
            // A frame for an unknown session is skipped and the link reads on. The message is
            // copied because the next read overwrites m_readBuffer.
            if (const SessionPtr session = Session::find(body.sessionId))
                session->onRelayPacket(
                    body.packetId, body.ack,
                    std::make_shared<std::vector<uint8_t>>(body.message, body.message + body.messageSize));
            break;
    }
    // A session's handler may have ended this link (or terminate ran on this thread).
    if (!isStale(generation))
        readHeader();
}

void Proxy::onPong()
{
    // A connected socket alone does not make the link ready: the relay has to answer one ping
    // first.
    if (getState() == Connected)
        m_state = Ready;
    m_pingInFlight = false;
    m_ping.store(int32_t((relayclock::nowNanos() - m_lastPingSentNs) / 1000000), std::memory_order_relaxed);
}

void Proxy::sendPing()
{
    m_lastPingSentNs = relayclock::nowNanos();
    // Set before send, which may disconnect on a full queue and clear the flag again.
    m_pingInFlight = true;
    send(relay::pingFrame(relay::clientInstanceId(), getPing()));
}

void Proxy::addSession(uint32_t sessionId, uint16_t port)
{
    // Shares the queue with data, so the open frame goes out ahead of what the session sends over
    // this link afterwards.
    send(relay::openFrame(sessionId, port));
    m_sessionCount.fetch_add(1, std::memory_order_relaxed);
}

void Proxy::removeSession(uint32_t sessionId)
{
    send(relay::closeFrame(sessionId));
    m_sessionCount.fetch_sub(1, std::memory_order_relaxed);
}

void Proxy::send(const PacketBuffer& frame)
{
    // Written on a socket that is not connected, the frame would fail and drop the link, and
    // with it a reconnect under way.
    const int state = getState();
    if (state != Connected && state != Ready)
        return;
    // Reaching exactly 4 MiB (4194304 bytes) is allowed. With 4194300 bytes queued, a 10-byte
    // frame would make 4194310, so the link is dropped along with its queue.
    if (m_queuedBytes + frame->size() > MAX_QUEUED_BYTES) {
        disconnect();
        return;
    }
    m_sendQueue.push_back(frame);
    m_queuedBytes += frame->size();
    // The frame being written stays at the front, so a size of 1 means no write is pending. With
    // more queued, onWrite starts the next one; two overlapping writes could mix their bytes on
    // the stream.
    if (m_sendQueue.size() == 1)
        writeFront();
}

void Proxy::writeFront()
{
    // The handler holds the frame: a disconnect empties the queue while the write is pending.
    const PacketBuffer& frame = m_sendQueue.front();
    asio::async_write(m_socket, asio::buffer(*frame),
                      [self = shared_from_this(), generation = m_generation,
                       frame](const std::error_code& e, size_t n) { self->onWrite(generation, e, n); });
}

void Proxy::onWrite(uint64_t generation, const std::error_code& error, size_t n)
{
    // Has to precede the pop: after a disconnect the queue may be empty or hold frames of the next
    // connection.
    if (isStale(generation))
        return;
    if (error) {
        disconnect();
        return;
    }
    addRelaxed(m_framesWritten, 1);
    addRelaxed(m_bytesWritten, uint32_t(n));
    m_queuedBytes -= m_sendQueue.front()->size();
    m_sendQueue.pop_front();
    if (!m_sendQueue.empty())
        writeFront();
}

// Can be called in any state and does not reconnect itself; onTimer does so at its next check
// unless the link is stopped. Queued frames are discarded, not carried over to the next
// connection.
void Proxy::disconnect()
{
    // Completions of this connection still queued find another generation and end quietly.
    ++m_generation;
    std::error_code ignored;
    m_socket.close(ignored);
    m_resolver.cancel();
    m_sendQueue.clear();
    m_queuedBytes = 0;
    m_pingInFlight = false;
    // Stands in for a measurement until the next pong: with priority 100 the score becomes 5100.
    m_ping.store(LOST_PING_MS, std::memory_order_relaxed);
    m_state = Disconnected;
}
