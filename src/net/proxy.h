#pragma once

// The TCP link to one relay proxy server: connects on its own, pings every 2.5 s and measures
// the round trip, drops the link on timeouts and errors and reconnects at the next check,
// writes queued frames one at a time and routes the frames it reads to their sessions.
// Thread: every handler runs on the relay thread; start and terminate hand their work to it.
// The manager's queries (ping, counters, resolved address) may read from the logic thread,
// so those fields are atomic or locked.

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "net/relayframes.h"
#include "net/relaylink.h"

class Proxy : public RelayLink, public std::enable_shared_from_this<Proxy>
{
public:
    enum State
    {
        Disconnected = 0,
        Connecting = 1,
        Connected = 2,
        Ready = 3
    };

    static constexpr int64_t CHECK_MS = 2500;
    static constexpr int64_t CONNECT_TIMEOUT_MS = 12500;
    static constexpr int64_t PING_TIMEOUT_MS = 7500;
    static constexpr int32_t LOST_PING_MS = 5000;
    // A relay that stops reading must not make us queue without end.
    static constexpr size_t MAX_QUEUED_BYTES = 4u << 20;

    Proxy(asio::io_context& io, std::string host, uint16_t port, int64_t priority);
    ~Proxy() override;

    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    void start();
    // Once: leaves the running links, closes the link and ends the check loop. Completions
    // still under way end quietly.
    void terminate();

    void send(const PacketBuffer& frame) override;
    void addSession(uint32_t sessionId, uint16_t port) override;
    void removeSession(uint32_t sessionId) override;
    bool isReady() const override;
    int64_t getScore() const override;

    const std::string& getHost() const { return m_host; }
    uint16_t getPort() const { return m_port; }
    int64_t getPriority() const { return m_priority; }
    uint32_t getPing() const { return uint32_t(m_ping.load(std::memory_order_relaxed)); }
    int getState() const { return m_state.load(std::memory_order_relaxed); }
    bool isStopped() const { return m_stopped.load(std::memory_order_acquire); }
    // "P: <score> RP: <ping> In: <frames> (<bytes>)  Out: <frames> (<bytes>) Conns: <n> Sess: <n> R: <address>"
    std::string getDebugInfo() const;

    // Relay thread: the 2.5 s check (error set: the wait was cancelled).
    void onTimer(const std::error_code& error);

private:
    void connect();
    void onResolve(uint64_t generation, const std::error_code& error,
                   const asio::ip::tcp::resolver::results_type& results);
    void onConnect(uint64_t generation, const std::error_code& error);
    void readHeader();
    void onHeader(uint64_t generation, const std::error_code& error, size_t n);
    void onFrame(uint64_t generation, const std::error_code& error, size_t n);
    void onPong();
    void sendPing();
    void writeFront();
    void onWrite(uint64_t generation, const std::error_code& error, size_t n);
    void disconnect();
    // A completion of an earlier connection, or one after terminate: nothing to do.
    bool isStale(uint64_t generation) const { return generation != m_generation || isStopped(); }

    asio::io_context& m_io;
    asio::steady_timer m_timer;
    asio::ip::tcp::socket m_socket;
    asio::ip::tcp::resolver m_resolver;
    std::atomic<int> m_state{Disconnected};
    const std::string m_host;
    const uint16_t m_port;
    std::atomic<bool> m_stopped{false};
    std::array<uint8_t, relay::MAX_BODY> m_readBuffer;
    std::deque<PacketBuffer> m_sendQueue;
    size_t m_queuedBytes = 0;
    bool m_pingInFlight = false;
    std::atomic<int32_t> m_ping{0};
    const int64_t m_priority;
    int64_t m_lastPingSentNs = 0;
    uint64_t m_generation = 0;
    std::atomic<uint32_t> m_framesRead{0};
    std::atomic<uint32_t> m_framesWritten{0};
    std::atomic<uint32_t> m_bytesRead{0};
    std::atomic<uint32_t> m_bytesWritten{0};
    std::atomic<uint32_t> m_connectCount{0};
    std::atomic<int32_t> m_sessionCount{0};
    mutable std::mutex m_addressMutex;
    std::string m_resolvedAddress;
};

using ProxyPtr = std::shared_ptr<Proxy>;
