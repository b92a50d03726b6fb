// Links to a scripted relay on loopback: connecting, pings, the debug line, hostile frames,
// frames while not connected, the send-queue cap and terminate. The link runs on an I/O
// context of the test's own, on a thread, as the relay thread would run it.

#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <future>
#include <thread>

#include "net/proxy.h"
#include "net/relayclock.h"
#include "net/relayframes.h"
#include "support/relay_testserver.h"

namespace {

using relaytest::RelayTestServer;

// Drives real links against a scripted relay on loopback. makeLink() keeps every link in m_links
// so that the destructor can terminate it, and a thread of the fixture runs m_io. The test thread
// watches the getters with waitUntil() and calls send() and onTimer() through onRelayThread().
// m_thread is declared last, so the context and its work guard exist before run() starts; without
// the guard run() would return at once for lack of work.
class ProxyLinkTest : public ::testing::Test
{
protected:
    ProxyLinkTest() : m_thread([this] { m_io.run(); }) {}
    ~ProxyLinkTest() override
    {
        for (const auto& link : m_links)
            link->terminate();
        // One thread runs the posted handlers in order, so this empty task finishes after what
        // terminate() posted; m_io.stop() could otherwise leave that work undone.
        onRelayThread([] {}); // the terminate work has run
        m_work.reset();
        m_io.stop();
        m_thread.join();
        // Cleared after the join, when the relay thread can no longer be using this shared
        // registry, so the next test starts with none.
        runningRelayLinks().clear();
    }

    ProxyPtr makeLink(const std::string& host, uint16_t port, int64_t priority = 10)
    {
        auto link = std::make_shared<Proxy>(m_io, host, port, priority);
        m_links.push_back(link);
        return link;
    }

    // Runs `task` on the link's thread and waits for it.
    void onRelayThread(std::function<void()> task)
    {
        // The lambda may capture by reference because this call does not return before the task
        // has run. Called on the relay thread itself it would wait for ever, since that thread is
        // the one to run the task.
        std::promise<void> done;
        asio::post(m_io, [&] {
            task();
            done.set_value();
        });
        done.get_future().wait();
    }

    static bool waitUntil(const std::function<bool()>& done, int ms = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    ProxyPtr readyLink(const RelayTestServer& relay)
    {
        ProxyPtr link = makeLink("127.0.0.1", relay.port());
        link->start();
        // EXPECT, since ASSERT needs a function returning void; on a timeout the caller goes on
        // with a link that is not ready.
        EXPECT_TRUE(waitUntil([&] { return link->isReady(); }));
        return link;
    }

    asio::io_context m_io;

private:
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work{m_io.get_executor()};
    std::vector<ProxyPtr> m_links;
    std::thread m_thread;
};

TEST_F(ProxyLinkTest, DebugLineOfANewLink)
{
    const ProxyPtr link = makeLink("relay.invalid", 7100, 10);
    EXPECT_EQ(link->getDebugInfo(), "P: 10 RP: 0 In: 0 (0)  Out: 0 (0) Conns: 0 Sess: 0 R: ");
    // With no ping measured the score is the priority alone, and it may be negative.
    EXPECT_EQ(makeLink("relay.invalid", 7100, -7)->getScore(), -7);
}

TEST_F(ProxyLinkTest, ConnectsAtStartAndAnswersThePing)
{
    for (const char* host : {"127.0.0.1", "localhost"}) {
        RelayTestServer relay;
        relay.setPongDelay(std::chrono::milliseconds(30));
        const ProxyPtr link = makeLink(host, relay.port(), 10);
        link->start();
        ASSERT_TRUE(waitUntil([&] { return link->isReady(); })) << host;
        const std::vector<uint32_t> roundTrips = relay.pingRoundTrips();
        ASSERT_FALSE(roundTrips.empty()) << host;
        EXPECT_EQ(roundTrips[0], 0u) << host << ": a new link has measured nothing";
        EXPECT_EQ(relay.lastInstanceId(), relay::clientInstanceId()) << host;
        // The relay holds the pong for 30 ms, which gives the ping a lower bound. The score adds
        // the ping to the priority, so a ping of 31 scores 41.
        EXPECT_GE(link->getPing(), 30u) << host;
        EXPECT_EQ(link->getScore(), 10 + int64_t(link->getPing())) << host;
        const std::string info = link->getDebugInfo();
        EXPECT_NE(info.find(" Conns: 1 Sess: 0 R: "), std::string::npos) << info;
        EXPECT_NE(info.find("Out: 1 (18)"), std::string::npos) << info;
        link->terminate();
    }
}

TEST_F(ProxyLinkTest, HostileFramesDropTheLinkAndItReconnects)
{
    // Each case breaks one size rule. The first two bytes of a raw frame are its length, low byte
    // first: 0x0B, 0x00 announces 11 bytes and 11 follow. In the last two cases the size inside
    // the body is too large: 0x10, 0x00 claims 16 bytes where 3 follow.
    const struct
    {
        const char* name;
        relaytest::Bytes bytes;
    } cases[] = {
        {"length 11", {0x0B, 0x00, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"data body of 13 bytes", {0x0D, 0x00, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x05}},
        {"message size past the body", relaytest::frameBytes(1, 1, 0, {0x10, 0x00, 1, 2, 3})},
        {"message size 0xFFFF", relaytest::frameBytes(1, 1, 0, {0xFF, 0xFF})},
    };
    for (const auto& c : cases) {
        RelayTestServer relay;
        const ProxyPtr link = readyLink(relay);
        relay.sendRaw(c.bytes);
        // A link that stays up fails this case alone. It is terminated here because the relay ends
        // with this pass while m_links keeps the link.
        if (!waitUntil([&] { return link->getState() == Proxy::Disconnected; }, 1000)) {
            ADD_FAILURE() << c.name << ": the link stays";
            link->terminate();
            continue;
        }
        EXPECT_EQ(link->getPing(), 5000u) << c.name;
        EXPECT_TRUE(relay.waitFor([&] { return relay.linkCount() == 0; })) << c.name;
        onRelayThread([&] { link->onTimer({}); }); // the next check
        EXPECT_TRUE(waitUntil([&] { return link->isReady(); })) << c.name << ": the link comes back";
        EXPECT_NE(link->getDebugInfo().find("Conns: 2"), std::string::npos) << c.name;
        link->terminate();
    }
}

TEST_F(ProxyLinkTest, FramesWhileNotConnectedAreDropped)
{
    // Written on the unconnected socket, the frame would fail and drop the link (ping 5000).
    const ProxyPtr link = makeLink("127.0.0.1", 9);
    onRelayThread([&] { link->send(relay::closeFrame(5)); });
    onRelayThread([] {});
    EXPECT_EQ(link->getPing(), 0u);
    EXPECT_NE(link->getDebugInfo().find("Out: 0 (0)"), std::string::npos);
}

TEST_F(ProxyLinkTest, ASendQueuePastFourMebibytesDropsTheLink)
{
    RelayTestServer relay;
    const ProxyPtr link = readyLink(relay);
    const std::vector<uint8_t> payload(60000, 1);
    const PacketBuffer frame = relay::dataFrame(1, 1, 0, payload.data(), payload.size());
    bool stillReady = false;
    // The loop stops when one more frame would pass the cap, so the send after it is the first to
    // do so: with frames of a little over 60,000 bytes and a cap of 4,194,304, 69 fit and the 70th
    // crosses.
    onRelayThread([&] {
        // Queued in one go, before any write can finish.
        for (size_t queued = 0; queued + frame->size() <= Proxy::MAX_QUEUED_BYTES; queued += frame->size())
            link->send(frame);
        stillReady = link->isReady();
        link->send(frame);
    });
    EXPECT_TRUE(stillReady);
    // Read without waiting, so the drop has to happen inside send().
    EXPECT_EQ(link->getState(), Proxy::Disconnected);
    EXPECT_EQ(link->getPing(), 5000u);
}

// Atomic because the test thread moves it while the relay thread reads it.
std::atomic<int64_t> g_linkTestNowNs{0};
int64_t linkTestNow() { return g_linkTestNowNs.load(); }

TEST_F(ProxyLinkTest, AnUnansweredPingDropsTheLinkAtTheThirdCheck)
{
    RelayTestServer relay;
    const ProxyPtr link = readyLink(relay);
    relay.setAnswerPings(false);
    g_linkTestNowNs = relayclock::steadyNanos();
    relayclock::setSource(&linkTestNow);
    // Declared after the link, so the real clock is back before the relay and the fixture are torn
    // down, whichever way the test ends.
    struct Restore
    {
        ~Restore() { relayclock::setSource(nullptr); }
    } restore;
    const size_t pingsBefore = relay.pingCount();
    onRelayThread([&] { link->onTimer({}); }); // the check at T sends a ping
    EXPECT_TRUE(relay.waitFor([&] { return relay.pingCount() == pingsBefore + 1; }));
    // The clock moves first, then the check runs: one and two periods after the ping the link
    // still stands, at three it drops.
    for (int check = 1; check <= 3; ++check) {
        g_linkTestNowNs += Proxy::CHECK_MS * 1'000'000;
        onRelayThread([&] { link->onTimer({}); });
        EXPECT_EQ(link->isReady(), check < 3) << "check " << check << " after the ping";
    }
    EXPECT_EQ(link->getPing(), 5000u);
}

TEST_F(ProxyLinkTest, TerminateEndsTheLinkOnce)
{
    RelayTestServer relay;
    const ProxyPtr link = readyLink(relay);
    onRelayThread([&] { EXPECT_TRUE(runningRelayLinks().contains(link)); });
    link->terminate();
    link->terminate();
    onRelayThread([&] {
        EXPECT_FALSE(runningRelayLinks().contains(link));
        link->onTimer({}); // a late check connects nothing
    });
    EXPECT_FALSE(link->isReady());
    EXPECT_TRUE(relay.waitFor([&] { return relay.linkCount() == 0; }));
    EXPECT_NE(link->getDebugInfo().find("Conns: 1"), std::string::npos);
}

} // namespace
