#include "net/proxymanager.h"

#include <asio/dispatch.hpp>
#include <asio/error.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/logging/logger.h"
#include "net/protocol.h"
#include "net/proxy.h"
#include "net/relaysession.h"

ProxyManager g_proxy;

namespace {
// How long terminate lets the relay thread run out on its own before stopping it.
constexpr auto RUN_OUT_LIMIT = std::chrono::milliseconds(900);
} // namespace

struct ProxyManager::Impl
{
    using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

    Impl() : workGuard(asio::make_work_guard(io)) {}

    asio::io_context io;
    std::optional<WorkGuard> workGuard;
    std::thread thread;
    std::future<void> runOut;
    std::vector<std::weak_ptr<Proxy>> proxies;
    std::vector<std::weak_ptr<Session>> sessions;
};

// g_proxy is the protocols' relay from its construction (static, before main) to its
// destruction, whatever its state: a connection to the relay host before init or after terminate
// gets a session whose work waits in the context until a relay thread runs it. Another manager
// (a test's own) is the relay from its init to its terminate, then hands it back to g_proxy.
ProxyManager::ProxyManager() : m_impl(std::make_unique<Impl>())
{
    if (this == &g_proxy && !Protocol::getRelayTransport())
        Protocol::setRelayTransport(this);
}

ProxyManager::~ProxyManager()
{
    if (Protocol::getRelayTransport() == this)
        Protocol::setRelayTransport(this == &g_proxy ? nullptr : &g_proxy);
    // Static teardown: a test or a failed start-up may leave the thread running.
    if (m_impl->thread.joinable()) {
        m_impl->io.stop();
        m_impl->thread.join();
    }
}

void ProxyManager::init()
{
    if (m_started)
        return;
    Impl& impl = *m_impl;
    if (impl.thread.joinable())
        impl.thread.join();
    if (impl.io.stopped())
        impl.io.restart();
    if (!impl.workGuard)
        impl.workGuard.emplace(asio::make_work_guard(impl.io));
    std::promise<void> done;
    impl.runOut = done.get_future();
    impl.thread = std::thread([&impl, done = std::move(done)]() mutable {
        // A handler's exception is logged and the relay thread runs on.
        for (;;) {
            try {
                impl.io.run();
                break;
            } catch (const std::exception& e) {
                g_logger.error("relay proxy handler failed: {}", e.what());
            }
        }
        done.set_value();
    });
    m_started = true;
    Protocol::setRelayTransport(this);
}

void ProxyManager::terminate()
{
    if (!m_started)
        return;
    m_started = false;
    if (Protocol::getRelayTransport() == this && this != &g_proxy)
        Protocol::setRelayTransport(&g_proxy);
    clear();
    Impl& impl = *m_impl;
    impl.workGuard.reset();
    // Closed links and sessions run out at once; a resolve still asking the system's resolver
    // would not, so after a while the context is stopped instead.
    if (impl.runOut.wait_for(RUN_OUT_LIMIT) != std::future_status::ready)
        impl.io.stop();
    impl.thread.join();
}

void ProxyManager::dispatch(std::function<void()> task) { asio::dispatch(m_impl->io, std::move(task)); }

void ProxyManager::addProxy(const std::string& host, int64_t port, int64_t priority)
{
    if (port < 1 || port > 65535) {
        g_logger.error("g_proxy.addProxy: port {} of {} is outside 1..65535", port, host);
        return;
    }
    for (const auto& weak : m_impl->proxies) {
        const ProxyPtr proxy = weak.lock();
        if (proxy && proxy->getHost() == host && proxy->getPort() == port)
            return;
    }
    auto proxy = std::make_shared<Proxy>(m_impl->io, host, uint16_t(port), priority);
    proxy->start();
    m_impl->proxies.push_back(proxy);
}

void ProxyManager::removeProxy(const std::string& host, int64_t port)
{
    auto& proxies = m_impl->proxies;
    for (auto it = proxies.begin(); it != proxies.end();) {
        const ProxyPtr proxy = it->lock();
        if (!proxy) {
            it = proxies.erase(it);
        } else if (proxy->getHost() == host && proxy->getPort() == port) {
            proxy->terminate();
            it = proxies.erase(it);
        } else {
            ++it;
        }
    }
}

void ProxyManager::clear()
{
    auto sessions = std::move(m_impl->sessions);
    m_impl->sessions.clear();
    for (const auto& weak : sessions)
        if (const SessionPtr session = weak.lock())
            session->close(asio::error::eof);
    auto proxies = std::move(m_impl->proxies);
    m_impl->proxies.clear();
    for (const auto& weak : proxies)
        if (const ProxyPtr proxy = weak.lock())
            proxy->terminate();
}

std::map<std::string, uint32_t> ProxyManager::getProxies()
{
    std::map<std::string, uint32_t> result;
    for (const auto& weak : m_impl->proxies)
        if (const ProxyPtr proxy = weak.lock())
            result[fmt::format("{}:{}", proxy->getHost(), proxy->getPort())] = proxy->getPing();
    return result;
}

std::map<std::string, std::string> ProxyManager::getProxiesDebugInfo()
{
    std::map<std::string, std::string> result;
    for (const auto& weak : m_impl->proxies)
        if (const ProxyPtr proxy = weak.lock())
            result[fmt::format("{}:{}", proxy->getHost(), proxy->getPort())] = proxy->getDebugInfo();
    return result;
}

uint32_t ProxyManager::getPing()
{
    uint32_t result = 0;
    for (const auto& weak : m_impl->proxies) {
        if (const ProxyPtr proxy = weak.lock()) {
            const uint32_t ping = proxy->getPing();
            if (ping != 0 && (result == 0 || ping < result))
                result = ping;
        }
    }
    return result;
}

bool ProxyManager::isActive() const { return !m_impl->proxies.empty(); }

uint32_t ProxyManager::addSession(uint16_t port, PacketCallback onPacket, PacketCloseCallback onClose)
{
    const SessionPtr session = Session::create(m_impl->io, port, std::move(onPacket), std::move(onClose));
    session->start(m_maxActiveProxies);
    m_impl->sessions.push_back(session);
    return session->getId();
}

void ProxyManager::send(uint32_t sessionId, const PacketBuffer& frame)
{
    for (const auto& weak : m_impl->sessions) {
        if (const SessionPtr session = weak.lock(); session && session->getId() == sessionId) {
            session->send(frame);
            return;
        }
    }
}

void ProxyManager::removeSession(uint32_t sessionId)
{
    auto& sessions = m_impl->sessions;
    for (auto it = sessions.begin(); it != sessions.end();) {
        const SessionPtr session = it->lock();
        if (!session) {
            it = sessions.erase(it);
        } else if (session->getId() == sessionId) {
            session->close(asio::error::eof);
            it = sessions.erase(it);
        } else {
            ++it;
        }
    }
}
