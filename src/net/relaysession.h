#pragma once

// One game connection carried over relay links. Every outgoing message becomes one numbered
// data frame written to every link the session uses; incoming frames from any link are put
// back in order, duplicates dropped. Every 500 ms the session reviews its links against the
// running ones. Thread: start, send and close are called from the logic thread (close from any
// thread); everything else runs on the relay thread, which owns all the state below.

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "net/relaylink.h"
#include "net/transport.h"

class Session : public std::enable_shared_from_this<Session>
{
public:
    // Bounds of the two windows; passing one closes the session with timed_out.
    static constexpr uint32_t MAX_IDS_AHEAD = 4096;
    static constexpr size_t MAX_HELD_BYTES = 16u << 20;
    static constexpr size_t MAX_UNACKNOWLEDGED_FRAMES = 4096;
    static constexpr size_t MAX_UNACKNOWLEDGED_BYTES = 16u << 20;
    static constexpr int64_t TIMEOUT_MS = 30000;
    static constexpr int64_t TICK_MS = 500;
    // How much better than the worst link in use a new one must score to replace it.
    static constexpr int64_t SWAP_MARGIN = 20;

    // Makes a session with an id no live session has (the clock's low 32 bits, then the next
    // free value; never 0) and registers it for the links' frame routing.
    static std::shared_ptr<Session> create(asio::io_context& io, uint16_t port, PacketCallback onReceive,
                                           PacketCloseCallback onClose);
    // The live session with this id, or null. Any thread.
    static std::shared_ptr<Session> find(uint32_t id);

    Session(asio::io_context& io, uint32_t id, uint16_t port, PacketCallback onReceive, PacketCloseCallback onClose);
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start(int maxProxies);
    // A whole wire message, its size field first. Null, empty or too long closes with eof.
    void send(const PacketBuffer& message);
    // Once: reports the error to onClose and closes the session on its links.
    void close(const std::error_code& error);

    uint32_t getId() const { return m_id; }
    uint16_t getPort() const { return m_port; }
    bool isClosed() const { return m_closed.load(std::memory_order_acquire); }

    // Relay thread: one data frame from a link.
    void onRelayPacket(uint32_t packetId, uint32_t ack, const PacketBuffer& message);
    // Relay thread: the review tick (error set: the wait was cancelled).
    void onTimer(const std::error_code& error);
    // Relay thread: one review of the links in use.
    void selectProxies();

    // Relay thread, for inspection.
    const std::set<RelayLinkPtr>& getLinks() const { return m_links; }
    size_t getUnacknowledgedCount() const { return m_sentFrames.size(); }
    size_t getHeldCount() const { return m_receivedMessages.size(); }

private:
    void sendWork(const PacketBuffer& message);
    // Relay thread: sends what the logic thread queued, in order.
    void flushOutbox();
    void closeWork(const std::error_code& error);
    void armTimer();

    asio::io_context& m_io;
    asio::steady_timer m_timer;
    const uint32_t m_id;
    const uint16_t m_port;
    std::atomic<bool> m_closed{false};
    PacketCallback m_onReceive;
    PacketCloseCallback m_onClose;
    std::set<RelayLinkPtr> m_links;
    uint64_t m_maxProxies = 1;
    std::map<uint32_t, PacketBuffer> m_receivedMessages;
    std::map<uint32_t, PacketBuffer> m_sentFrames;
    size_t m_heldBytes = 0;
    size_t m_sentBytes = 0;
    uint32_t m_nextInId = 1;
    uint32_t m_nextOutId = 1;
    int64_t m_lastReceiveNs = 0;
    // Messages from the logic thread wait here; one hand-over to the relay thread carries a
    // whole burst, so a send costs a lock and a push in the steady state.
    std::mutex m_outboxMutex;
    std::vector<PacketBuffer> m_outbox;
    std::vector<PacketBuffer> m_flushing;
    bool m_flushPosted = false;
};

using SessionPtr = std::shared_ptr<Session>;
