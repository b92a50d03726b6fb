#pragma once

// g_proxy: the relay proxy servers that scripts configure, the relay sessions that game
// connections use, and the relay thread that runs every link and session. Protocols reach it
// through the RelayTransport interface. Thread: Lua and protocol calls on the logic thread,
// init and terminate on the main thread; the links and sessions run on the relay thread.
// asio stays in proxymanager.cpp.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "net/transport.h"

class ProxyManager : public RelayTransport
{
public:
    ProxyManager();
    ~ProxyManager() override;

    ProxyManager(const ProxyManager&) = delete;
    ProxyManager& operator=(const ProxyManager&) = delete;

    // Starts the relay thread and offers the relay to protocols.
    void init();
    // Ends every session and link and joins the relay thread, within a second even with
    // resolves, connects or live links under way.
    void terminate();
    bool isStarted() const { return m_started; }

    // Wide parameters: a script's 70000 must not wrap to a valid port.
    void addProxy(const std::string& host, int64_t port, int64_t priority);
    void removeProxy(const std::string& host, int64_t port);
    void clear();

    // The number of links one relayed game connection uses at once; never below 1.
    void setMaxActiveProxies(int count) { m_maxActiveProxies = count < 1 ? 1 : count; }
    int getMaxActiveProxies() const { return m_maxActiveProxies; }

    // Keys "host:port".
    std::map<std::string, uint32_t> getProxies();
    std::map<std::string, std::string> getProxiesDebugInfo();
    // The smallest non-zero ping of the live links, 0 when there is none.
    uint32_t getPing();

    bool isActive() const override;
    uint32_t addSession(uint16_t port, PacketCallback onPacket, PacketCloseCallback onClose) override;
    void send(uint32_t sessionId, const PacketBuffer& frame) override;
    void removeSession(uint32_t sessionId) override;

    // Runs `task` on the relay thread (at once when called there). Tests use it to look at
    // links and sessions.
    void dispatch(std::function<void()> task);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_started = false;
    int m_maxActiveProxies = 2;
};

extern ProxyManager g_proxy;
