// The relay-proxy link limit that scripts set with g_proxy.setMaxActiveProxies (no Lua getter).

#include <gtest/gtest.h>

#include "net/proxymanager.h"

TEST(ProxyManagerLimit, CountsBelowOneAreStoredAsOne)
{
    ProxyManager proxy;
    EXPECT_EQ(proxy.getMaxActiveProxies(), 2);
    const struct
    {
        int given, stored;
    } cases[] = {{0, 1}, {-5, 1}, {3, 3}, {1, 1}, {-2147483647 - 1, 1}};
    for (const auto& c : cases) {
        proxy.setMaxActiveProxies(c.given);
        EXPECT_EQ(proxy.getMaxActiveProxies(), c.stored) << c.given;
    }
}
