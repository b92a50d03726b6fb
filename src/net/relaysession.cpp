#include "net/relaysession.h"

#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/error.hpp>

#include <mutex>
#include <unordered_map>
#include <utility>

#include "net/relayclock.h"
#include "net/relayframes.h"

namespace {

// Sessions by id, for the links' frame routing. Ids are handed out on the logic thread and
// looked up on the relay thread, hence the lock.
struct SessionRegistry
{
    std::mutex mutex;
    std::unordered_map<uint32_t, std::weak_ptr<Session>> byId;
};

// Never destroyed: g_proxy's I/O context, constructed before any of these, destroys its
// pending handlers (and with them the last sessions and links) after them at exit.
SessionRegistry& registry()
{
    static auto* instance = new SessionRegistry;
    return *instance;
}

} // namespace

std::set<RelayLinkPtr>& runningRelayLinks()
{
    static auto* links = new std::set<RelayLinkPtr>;
    return *links;
}

std::shared_ptr<Session> Session::create(asio::io_context& io, uint16_t port, PacketCallback onReceive,
                                         PacketCloseCallback onClose)
{
    SessionRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    // Two sessions made within the same clock tick (or 2^32 ns apart) would draw the same
    // id and get each other's messages: the next free value is taken instead.
    uint32_t id = uint32_t(relayclock::nowNanos());
    for (;;) {
        if (id != 0) {
            const auto it = reg.byId.find(id);
            if (it == reg.byId.end() || it->second.expired())
                break;
        }
        ++id;
    }
    auto session = std::make_shared<Session>(io, id, port, std::move(onReceive), std::move(onClose));
    reg.byId[id] = session;
    return session;
}

std::shared_ptr<Session> Session::find(uint32_t id)
{
    SessionPtr session;
    {
        // The last reference may go here: the destructor takes the lock, so not under it.
        SessionRegistry& reg = registry();
        std::lock_guard lock(reg.mutex);
        const auto it = reg.byId.find(id);
        if (it == reg.byId.end())
            return nullptr;
        session = it->second.lock();
    }
    if (session && session->isClosed())
        return nullptr;
    return session;
}

Session::Session(asio::io_context& io, uint32_t id, uint16_t port, PacketCallback onReceive,
                 PacketCloseCallback onClose)
    : m_io(io), m_timer(io), m_id(id), m_port(port), m_onReceive(std::move(onReceive)), m_onClose(std::move(onClose)),
      m_lastReceiveNs(relayclock::nowNanos())
{}

Session::~Session()
{
    SessionRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    const auto it = reg.byId.find(m_id);
    if (it != reg.byId.end() && it->second.expired())
        reg.byId.erase(it);
}

void Session::start(int maxProxies)
{
    m_maxProxies = maxProxies < 1 ? 1 : uint64_t(maxProxies);
    asio::dispatch(m_io, [self = shared_from_this()] {
        self->m_lastReceiveNs = relayclock::nowNanos();
        self->onTimer({});
    });
}

void Session::send(const PacketBuffer& message)
{
    if (!message || message->empty() || message->size() > relay::MAX_PAYLOAD) {
        close(asio::error::eof);
        return;
    }
    if (m_io.get_executor().running_in_this_thread()) {
        flushOutbox();
        sendWork(message);
        return;
    }
    bool post = false;
    {
        std::lock_guard lock(m_outboxMutex);
        m_outbox.push_back(message);
        post = !std::exchange(m_flushPosted, true);
    }
    if (post)
        asio::post(m_io, [self = shared_from_this()] { self->flushOutbox(); });
}

void Session::flushOutbox()
{
    {
        std::lock_guard lock(m_outboxMutex);
        m_flushing.swap(m_outbox);
        m_flushPosted = false;
    }
    for (const PacketBuffer& message : m_flushing)
        sendWork(message);
    m_flushing.clear();
}

void Session::sendWork(const PacketBuffer& message)
{
    if (isClosed())
        return;
    const uint32_t packetId = m_nextOutId++;
    PacketBuffer frame = relay::dataFrame(m_id, packetId, m_nextInId - 1, message->data(), message->size());
    m_sentBytes += frame->size();
    m_sentFrames.emplace_hint(m_sentFrames.end(), packetId, frame);
    // A relay that acknowledges nothing would have us keep every frame forever.
    if (m_sentFrames.size() > MAX_UNACKNOWLEDGED_FRAMES || m_sentBytes > MAX_UNACKNOWLEDGED_BYTES) {
        close(asio::error::timed_out);
        return;
    }
    for (const RelayLinkPtr& link : m_links)
        link->send(frame);
}

void Session::onRelayPacket(uint32_t packetId, uint32_t ack, const PacketBuffer& message)
{
    if (isClosed() || packetId < m_nextInId)
        return;
    // A gap this wide is no reordering any relay does: holding frames behind it would grow
    // without bound.
    if (uint64_t(packetId) >= uint64_t(m_nextInId) + MAX_IDS_AHEAD) {
        close(asio::error::timed_out);
        return;
    }
    while (!m_sentFrames.empty() && m_sentFrames.begin()->first <= ack) {
        m_sentBytes -= m_sentFrames.begin()->second->size();
        m_sentFrames.erase(m_sentFrames.begin());
    }
    m_lastReceiveNs = relayclock::nowNanos();
    const auto [it, inserted] = m_receivedMessages.try_emplace(packetId, message);
    if (!inserted)
        return;
    m_heldBytes += message->size();
    if (packetId != m_nextInId) {
        if (m_heldBytes > MAX_HELD_BYTES)
            close(asio::error::timed_out);
        return;
    }
    while (!m_receivedMessages.empty() && m_receivedMessages.begin()->first == m_nextInId) {
        ++m_nextInId;
        const PacketBuffer next = std::move(m_receivedMessages.begin()->second);
        m_receivedMessages.erase(m_receivedMessages.begin());
        m_heldBytes -= next->size();
        if (m_onReceive)
            m_onReceive(next);
        if (isClosed())
            return;
    }
}

void Session::onTimer(const std::error_code& error)
{
    if (error || isClosed())
        return;
    const int64_t elapsedMs = (relayclock::nowNanos() - m_lastReceiveNs) / 1000000;
    if (elapsedMs > TIMEOUT_MS) {
        close(asio::error::timed_out);
        return;
    }
    selectProxies();
    armTimer();
}

void Session::armTimer()
{
    m_timer.expires_after(std::chrono::milliseconds(TICK_MS));
    m_timer.async_wait([self = shared_from_this()](const std::error_code& error) { self->onTimer(error); });
}

void Session::selectProxies()
{
    const std::set<RelayLinkPtr>& running = runningRelayLinks();
    // A link that is no longer ready leaves, and so does one the manager removed: kept, it
    // would count toward the limit while it can deliver nothing.
    for (auto it = m_links.begin(); it != m_links.end();) {
        if (!(*it)->isReady() || !running.contains(*it))
            it = m_links.erase(it);
        else
            ++it;
    }

    RelayLinkPtr candidate, best, worst;
    int64_t candidateScore = 0, bestScore = 0, worstScore = 0;
    for (const RelayLinkPtr& link : running) {
        if (!link->isReady())
            continue;
        const int64_t score = link->getScore();
        if (!m_links.contains(link)) {
            if (!candidate || score < candidateScore) {
                candidate = link;
                candidateScore = score;
            }
            continue;
        }
        if (!best || score < bestScore) {
            best = link;
            bestScore = score;
        }
        if (!worst || score > worstScore) {
            worst = link;
            worstScore = score;
        }
    }
    if (!candidate)
        return;

    const bool swap = worst && worst != best && worstScore > candidateScore + SWAP_MARGIN;
    if (m_links.size() != m_maxProxies || swap) {
        candidate->addSession(m_id, m_port);
        m_links.insert(candidate);
        for (const auto& [packetId, frame] : m_sentFrames)
            candidate->send(frame);
    }
    if (m_links.size() > m_maxProxies && worst) {
        worst->removeSession(m_id);
        m_links.erase(worst);
    }
}

void Session::close(const std::error_code& error)
{
    if (m_closed.exchange(true, std::memory_order_acq_rel))
        return;
    asio::dispatch(m_io, [self = shared_from_this(), error] { self->closeWork(error); });
}

void Session::closeWork(const std::error_code& error)
{
    {
        SessionRegistry& reg = registry();
        std::lock_guard lock(reg.mutex);
        const auto it = reg.byId.find(m_id);
        if (it != reg.byId.end() && it->second.lock().get() == this)
            reg.byId.erase(it);
    }
    if (m_onClose)
        m_onClose(error);
    for (const RelayLinkPtr& link : m_links)
        link->removeSession(m_id);
    m_links.clear();
    m_sentFrames.clear();
    m_receivedMessages.clear();
    m_sentBytes = m_heldBytes = 0;
    // The tick would end the chain anyway; cancelling lets the relay thread run out at once.
    m_timer.cancel();
}
