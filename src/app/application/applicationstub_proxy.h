#pragma once

// The relay-proxy manager (g_proxy) without relays: no I/O thread is started and no proxy link
// exists. The link limit is kept for real; adding or removing a proxy is refused with an error
// line. Thread: the logic-and-draw (Lua) thread.

#include <cstdint>
#include <map>
#include <string>

#include "core/logging/logger.h"

class ProxyManager
{
public:
    void init() {}
    void terminate() {}

    void addProxy(const std::string& host, uint16_t port, int /*priority*/)
    {
        g_logger.error("ProxyManager::addProxy is not available in this build: the relay proxy is not built yet ({}:{})",
                       host, port);
    }
    void removeProxy(const std::string& host, uint16_t port)
    {
        g_logger.error(
            "ProxyManager::removeProxy is not available in this build: the relay proxy is not built yet ({}:{})", host,
            port);
    }
    void clear() {}

    // The number of links one relayed game connection uses at once; never below 1.
    void setMaxActiveProxies(int count) { m_maxActiveProxies = count < 1 ? 1 : count; }
    int getMaxActiveProxies() const { return m_maxActiveProxies; }

    std::map<std::string, uint32_t> getProxies() { return {}; }
    std::map<std::string, std::string> getProxiesDebugInfo() { return {}; }
    int getPing() { return 0; }

private:
    int m_maxActiveProxies = 2;
};

inline ProxyManager g_proxy;
