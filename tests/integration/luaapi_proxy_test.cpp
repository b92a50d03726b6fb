// g_proxy in the real client: links to relays that answer, to one that never answers its
// pings and to an address that may never accept, and an exit that does not wait for them.

#include <gtest/gtest.h>

#include <cstdio>

#include "clientrun.h"
#include "support/relay_testserver.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified

TEST(LuaApiProxy, LinksComeUpAndTheExitDoesNotWaitForThem)
{
    REQUIRE_DISPLAY();
    relaytest::RelayTestServer relay(1);
    relaytest::RelayTestServer silent(1);
    silent.setAnswerPings(false);
    std::string script = R"lua(
g_proxy.setMaxActiveProxies(2)
g_proxy.addProxy('127.0.0.1', READY, 5)
g_proxy.addProxy('127.0.0.1', SILENT, 0)
g_proxy.addProxy('10.255.255.1', 7100, 0)
local ev
ev = g_dispatcher.cycleEvent(function()
  local info = g_proxy.getProxiesDebugInfo()['127.0.0.1:READY']
  -- A frame counts at its header and its bytes once its body is read: wait for the whole one.
  if info and info:find('In: 1 (14)', 1, true) then
    ev:cancel()
    print('DEBUG ' .. info)
    print('EXITING')
    io.stdout:flush()
    g_app.exit()
  end
end, 10)
)lua";
    script = clientrun::withValue(script, "READY", std::to_string(relay.port()));
    script = clientrun::withValue(script, "SILENT", std::to_string(silent.port()));
    const auto [r, exitMs] = clientrun::runUntilExit(script);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.output;
    ASSERT_GE(exitMs, 0) << r.output;
    // The score is the priority plus the measured round trip.
    unsigned score = 0, roundTrip = 0;
    const size_t line = r.output.find("DEBUG P: ");
    ASSERT_NE(line, std::string::npos) << r.output;
    ASSERT_EQ(std::sscanf(r.output.c_str() + line, "DEBUG P: %u RP: %u ", &score, &roundTrip), 2) << r.output;
    EXPECT_EQ(score, 5 + roundTrip);
    EXPECT_NE(r.output.find(" In: 1 (14)  Out: 1 (18) Conns: 1 Sess: 0 R: 127.0.0.1\n"), std::string::npos) << r.output;
    EXPECT_TRUE(relay.waitFor([&] { return silent.linkCount() + relay.linkCount() == 0; }))
        << "every link is closed at the exit";
    // The relay thread gets under a second; the bound leaves room for a sanitizer build's own
    // shut-down on a busy machine, which is not what is measured.
    RecordProperty("exit_ms", static_cast<int>(exitMs));
    EXPECT_LT(exitMs, 10000);
}

} // namespace
