// Relay sessions against scripted links: ordering, duplicates, acknowledgements, the review of
// the links in use, message limits, the timeout and the bounded windows. The session runs on an
// I/O context the test polls, with the relay clock under the test's control.

#include <gtest/gtest.h>

#include <asio/error.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <string>
#include <vector>

#include "net/relayclock.h"
#include "net/relayframes.h"
#include "net/relaysession.h"

namespace {

// Kept at file scope so that sessionTestNow, a plain function handed to the relay clock, can read
// it without a fixture object.
std::atomic<int64_t> g_sessionTestNowNs{0};
int64_t sessionTestNow() { return g_sessionTestNowNs.load(); }

// A link whose readiness and score the test sets; it keeps what the session gives it.
class ScriptedLink : public RelayLink
{
public:
    ScriptedLink(std::string name, int64_t score) : name(std::move(name)), score(score) {}

    bool isReady() const override { return ready; }
    int64_t getScore() const override { return score; }
    void addSession(uint32_t, uint16_t port) override { events.push_back("open " + std::to_string(port)); }
    void removeSession(uint32_t) override { events.push_back("close"); }
    void send(const PacketBuffer& frame) override
    {
        // The packet id sits at offset 6, after the 2-byte length and the 4-byte session id.
        // Writing it into the same list as opens and closes lets a test check the order of all
        // three.
        events.push_back("frame " + std::to_string(relay::readU32(frame->data() + 6)));
        frames.push_back(frame);
    }

    std::string name;
    int64_t score;
    bool ready = true;
    std::vector<std::string> events;
    std::vector<PacketBuffer> frames;
};

using ScriptedLinkPtr = std::shared_ptr<ScriptedLink>;

// Puts a little-endian size in front of the body, counting the body alone: {3, 3, 3} becomes 03 00
// 03 03 03.
PacketBuffer wireMessage(std::initializer_list<uint8_t> body)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    bytes->push_back(uint8_t(body.size()));
    bytes->push_back(uint8_t(body.size() >> 8));
    bytes->insert(bytes->end(), body);
    return bytes;
}

// The size given here is the whole message, with every byte 0x42 and no matching size field in
// front. It suits the limit tests, which look at lengths and not at content; 0 gives an empty
// message that is not null.
PacketBuffer sizedMessage(size_t size) { return std::make_shared<std::vector<uint8_t>>(size, uint8_t(0x42)); }

// Drives sessions by hand: tests set the clock, call the review tick themselves and poll the
// context after each step, so nothing depends on real time. The callbacks of every session write
// into the same two vectors, which is why tests with several rows clear closes between them.
class RelaySessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_sessionTestNowNs = 1'000'000'000'000;
        relayclock::setSource(&sessionTestNow);
    }
    void TearDown() override
    {
        // The session callbacks hold a pointer to this fixture, so sessions are closed and the
        // context polled while its members still exist. The running links and the clock source are
        // shared by the whole process and would otherwise leak into the next test.
        for (const auto& session : m_sessions)
            session->close(asio::error::eof);
        m_io.poll();
        runningRelayLinks().clear();
        relayclock::setSource(nullptr);
    }

    ScriptedLinkPtr addLink(const std::string& name, int64_t score)
    {
        auto link = std::make_shared<ScriptedLink>(name, score);
        runningRelayLinks().insert(link);
        return link;
    }

    SessionPtr startSession(int maxProxies = 2)
    {
        // Messages are copied as they are delivered, size field included, so they compare directly
        // with what wireMessage built.
        auto session = Session::create(
            m_io, 7172, [this](const PacketBuffer& message) { delivered.push_back(*message); },
            [this](const std::error_code& error) { closes.push_back(error); });
        session->start(maxProxies);
        // Runs what start queued, including the first review; links added before this call can
        // therefore be in use when it returns.
        m_io.poll();
        m_sessions.push_back(session);
        return session;
    }

    // The clock counts nanoseconds: 30,000 ms adds 30,000,000,000.
    void advanceMs(int64_t ms) { g_sessionTestNowNs += ms * 1'000'000; }
    // One review tick as the timer would run it.
    void tick(const SessionPtr& session)
    {
        // An empty error code stands for a timer that expired normally rather than one that was
        // cancelled.
        session->onTimer({});
        m_io.poll();
    }
    void send(const SessionPtr& session, const PacketBuffer& message)
    {
        session->send(message);
        m_io.poll();
    }

    asio::io_context m_io;
    // Without work left a polled context stops, and later polls would run nothing.
    asio::executor_work_guard<asio::io_context::executor_type> m_work{m_io.get_executor()};
    std::vector<std::vector<uint8_t>> delivered;
    std::vector<std::error_code> closes;

private:
    // Declared after the context, so the sessions are released before the context they run on is
    // destroyed.
    std::vector<SessionPtr> m_sessions;
};

TEST_F(RelaySessionTest, DeliversInOrderOnceEach)
{
    const SessionPtr session = startSession();
    const PacketBuffer one = wireMessage({1}), two = wireMessage({2, 2}), three = wireMessage({3, 3, 3});
    // Packet ids start at 1, so 3 has to wait for both 1 and 2.
    session->onRelayPacket(3, 0, three);
    EXPECT_TRUE(delivered.empty());
    session->onRelayPacket(1, 0, one);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], *one);
    // The body differs from the first copy on purpose: delivered[2] must still equal three, which
    // shows that a held packet is not replaced by a later one with the same id.
    session->onRelayPacket(3, 0, wireMessage({9})); // a copy over another link while 3 waits
    // Filling the gap releases 2 and the waiting 3 in one call, and leaves nothing held.
    session->onRelayPacket(2, 0, two);
    session->onRelayPacket(2, 0, two); // late copies
    session->onRelayPacket(1, 0, one);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[1], *two);
    EXPECT_EQ(delivered[2], *three);
    EXPECT_EQ(session->getHeldCount(), 0u);
    EXPECT_TRUE(closes.empty());
}

TEST_F(RelaySessionTest, AcknowledgementsReleaseAPrefix)
{
    const SessionPtr session = startSession();
    // No link is running yet, so the ten frames, ids 1 to 10, are just kept.
    for (int i = 0; i < 10; ++i)
        send(session, wireMessage({uint8_t(i)}));
    EXPECT_EQ(session->getUnacknowledgedCount(), 10u);
    session->onRelayPacket(1, 0, wireMessage({1})); // ack 0 releases nothing
    EXPECT_EQ(session->getUnacknowledgedCount(), 10u);
    // An ack covers every id up to its own: 7 releases 1 to 7 and leaves 8, 9 and 10.
    session->onRelayPacket(2, 7, wireMessage({2}));
    EXPECT_EQ(session->getUnacknowledgedCount(), 3u);
    session->onRelayPacket(1, 10, wireMessage({1})); // an old id: its ack is not looked at
    EXPECT_EQ(session->getUnacknowledgedCount(), 3u);
    // Frames after these acknowledge what arrived in order.
    const ScriptedLinkPtr link = addLink("a", 10);
    // The tick brings in the new link, which is sent the three kept frames, starting with id 8.
    tick(session);
    ASSERT_EQ(link->frames.size(), 3u);
    EXPECT_EQ(relay::readU32(link->frames[0]->data() + 6), 8u);
    send(session, wireMessage({0xEE}));
    // The ack field is at offset 10, after the length, the session id and the packet id. It is 2
    // because packets 1 and 2 have been delivered.
    EXPECT_EQ(relay::readU32(link->frames.back()->data() + 10), 2u) << "the ack of a new frame";
}

TEST_F(RelaySessionTest, ALinkJoiningGetsTheOpenThenEveryKeptFrame)
{
    const SessionPtr session = startSession();
    for (int i = 0; i < 4; ++i)
        send(session, wireMessage({uint8_t(i)}));
    // The ack of 2 drops frames 1 and 2, so the joining link must get 3 and 4 and nothing older.
    // The open has to come first, ahead of any frame of the session.
    session->onRelayPacket(1, 2, wireMessage({1}));
    const ScriptedLinkPtr link = addLink("a", 10);
    tick(session);
    EXPECT_EQ(link->events, (std::vector<std::string>{"open 7172", "frame 3", "frame 4"}));
    send(session, wireMessage({5}));
    EXPECT_EQ(link->events.back(), "frame 5");
}

TEST_F(RelaySessionTest, ReviewAddsTheBestAndSwapsOnlyBeyondTheMargin)
{
    // A lower score is better. A review adds at most one link, so filling two places takes the one
    // at the start and one tick.
    const ScriptedLinkPtr a = addLink("30", 30), b = addLink("40", 40), c = addLink("100", 100);
    const SessionPtr session = startSession(2); // the first review ran at the start
    auto uses = [&](std::initializer_list<ScriptedLinkPtr> links) {
        std::set<RelayLinkPtr> expected(links.begin(), links.end());
        return session->getLinks() == expected;
    };
    EXPECT_TRUE(uses({a}));
    tick(session);
    EXPECT_TRUE(uses({a, b}));
    tick(session);
    EXPECT_TRUE(uses({a, b})) << "the 100 link waits";
    // With both places taken, the worst link in use gives way only if its score is above the best
    // waiting score plus 20. At 120 against 100 + 20 it stays; at 121 it is replaced, while the 30
    // link is kept.
    b->score = 120;
    tick(session);
    EXPECT_TRUE(uses({a, b})) << "120 is not worse than 100 + 20";
    b->score = 121;
    tick(session);
    EXPECT_TRUE(uses({a, c}));
    // A swap closes the session on the link that leaves and opens it on the one that joins.
    EXPECT_EQ(b->events.back(), "close");
    EXPECT_EQ(c->events.front(), "open 7172");
}

TEST_F(RelaySessionTest, ScoresCompareSignedWithoutWrapping)
{
    // 2^40 has 32 zero bits at its low end. Cut down to 32 bits it would be 0 and beat 3, and its
    // negative would tie with 0; 2^32 would likewise beat 2^32 - 1.
    const int64_t huge = int64_t(1) << 40;
    const struct
    {
        const char* name;
        int64_t first, second;
        const char* chosen;
    } cases[] = {
        {"a negative priority ranks first", -5, 10, "second"},
        {"beyond 32 bits", huge, 3, "second"},
        {"32-bit edge", int64_t(UINT32_MAX) + 1, int64_t(UINT32_MAX), "second"},
        {"most negative", -huge, 0, "second"},
    };
    for (const auto& c : cases) {
        runningRelayLinks().clear();
        // The larger score goes to the link named first and the smaller to the one named second,
        // whichever way round the row lists them, so second must win in each row.
        const ScriptedLinkPtr other = addLink("first", c.first > c.second ? c.first : c.second);
        const ScriptedLinkPtr best = addLink("second", c.first > c.second ? c.second : c.first);
        const SessionPtr session = startSession(1);
        ASSERT_EQ(session->getLinks().size(), 1u) << c.name;
        EXPECT_EQ(*session->getLinks().begin(), best) << c.name;
        session->close(asio::error::eof);
        m_io.poll();
    }
}

TEST_F(RelaySessionTest, OneLinkIsNeverSwappedWhileReady)
{
    const ScriptedLinkPtr slow = addLink("slow", 500);
    const SessionPtr session = startSession(1);
    const ScriptedLinkPtr fast = addLink("fast", 1);
    // With a single place even a gap of 500 to 1 causes no swap; the margin rule applies just
    // where another link stays in use.
    for (int i = 0; i < 3; ++i)
        tick(session);
    EXPECT_EQ(session->getLinks(), std::set<RelayLinkPtr>{slow});
    // Once the link is not ready, one tick both drops it and takes the waiting one.
    slow->ready = false;
    tick(session);
    EXPECT_EQ(session->getLinks(), std::set<RelayLinkPtr>{fast});
    EXPECT_EQ(slow->events, std::vector<std::string>{"open 7172"}) << "a link no longer ready gets nothing";
}

TEST_F(RelaySessionTest, ARemovedLinkLeavesAtTheNextReview)
{
    const ScriptedLinkPtr removed = addLink("removed", 1), other = addLink("other", 50);
    const SessionPtr session = startSession(1);
    ASSERT_EQ(session->getLinks(), std::set<RelayLinkPtr>{removed});
    // The link still reports ready, so it is its absence from the running links that makes the
    // review drop it.
    runningRelayLinks().erase(removed); // as the link's terminate does; it may still look ready
    tick(session);
    EXPECT_EQ(session->getLinks(), std::set<RelayLinkPtr>{other});
    send(session, wireMessage({1}));
    EXPECT_EQ(removed->frames.size(), 0u);
    EXPECT_EQ(other->frames.size(), 1u);
}

// A message that cannot be framed closes the session with eof instead of being cut or skipped. The
// largest one allowed fills a frame exactly: 2 + 12 + 65521 = 65535 bytes.
TEST_F(RelaySessionTest, MessageSizeLimits)
{
    const struct
    {
        const char* name;
        PacketBuffer message;
        bool closes;
    } cases[] = {
        {"65,521 bytes", sizedMessage(65521), false},
        {"65,522 bytes", sizedMessage(65522), true},
        {"empty", sizedMessage(0), true},
        {"null", nullptr, true},
    };
    for (const auto& c : cases) {
        closes.clear();
        runningRelayLinks().clear();
        const ScriptedLinkPtr link = addLink("a", 1);
        const SessionPtr session = startSession(1);
        send(session, c.message);
        if (c.closes) {
            EXPECT_EQ(closes.size(), 1u) << c.name;
            // EXPECT_EQ does not stop the test, so reading closes[0] needs this guard when no
            // close was reported.
            if (!closes.empty()) {
                EXPECT_EQ(closes[0], asio::error::eof) << c.name;
            }
            EXPECT_EQ(link->events.back(), "close") << c.name;
        } else {
            EXPECT_TRUE(closes.empty()) << c.name;
            ASSERT_EQ(link->frames.size(), 1u) << c.name;
            EXPECT_EQ(link->frames[0]->size(), 65535u) << c.name;
            EXPECT_EQ(relay::readU16(link->frames[0]->data()), 65533u) << c.name;
        }
        // Closing and polling here makes a late close report land before the next row clears the
        // list.
        session->close(asio::error::eof);
        m_io.poll();
    }
}

TEST_F(RelaySessionTest, SilenceClosesAfterThirtySeconds)
{
    const SessionPtr session = startSession();
    advanceMs(20000);
    // A received packet restarts the silence count. The next check comes 50,000 ms after the start
    // but exactly 30,000 ms after this packet, and the limit has to be exceeded, so it takes one
    // more millisecond to close.
    session->onRelayPacket(1, 0, wireMessage({1}));
    advanceMs(30000);
    tick(session);
    EXPECT_TRUE(closes.empty()) << "30,000 ms keeps the session";
    advanceMs(1);
    tick(session);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0], asio::error::timed_out);
    // The session has already closed itself; a second close must not report again or replace the
    // first error.
    session->close(asio::error::eof);
    m_io.poll();
    EXPECT_EQ(closes.size(), 1u) << "onClose once";
}

// No link runs here, so sent frames pile up without an ack. Each window is tested just inside and
// just beyond its limit where it counts ids or frames; going beyond closes the session with
// timed_out rather than dropping data.
TEST_F(RelaySessionTest, WindowsAreBounded)
{
    const size_t bigBody = 60000;
    const struct
    {
        const char* name;
        std::function<void(const SessionPtr&)> act;
        bool closes;
    } cases[] = {
        {"4,095 ids ahead waits", [](const SessionPtr& s) { s->onRelayPacket(1 + 4095, 0, wireMessage({1})); }, false},
        {"4,096 ids ahead", [](const SessionPtr& s) { s->onRelayPacket(1 + 4096, 0, wireMessage({1})); }, true},
        {"far ahead", [](const SessionPtr& s) { s->onRelayPacket(0xFFFFFFFE, 0, wireMessage({1})); }, true},
        {"16 MiB held back",
         [&](const SessionPtr& s) {
             // 16 MiB is 16,777,216 bytes, and dividing by 60,000 gives 279. One more makes 280
             // messages, ids 2 to 281, or 16,800,000 bytes. Id 1 never comes, so all of them are
             // held, and 280 ids are far inside the id window, which leaves the byte limit as the
             // cause.
             for (uint32_t id = 2; id < 2 + (16u << 20) / bigBody + 1; ++id)
                 s->onRelayPacket(id, 0, sizedMessage(bigBody));
         },
         true},
        {"4,096 unacknowledged frames",
         [this](const SessionPtr& s) {
             for (int i = 0; i < 4096; ++i)
                 send(s, wireMessage({1}));
         },
         false},
        {"4,097 unacknowledged frames",
         [this](const SessionPtr& s) {
             for (int i = 0; i < 4097; ++i)
                 send(s, wireMessage({1}));
         },
         true},
        {"16 MiB unacknowledged",
         [&](const SessionPtr& s) {
             // Again 280 messages, 16,800,000 bytes in total, well below the 4,096 frame limit.
             for (size_t i = 0; i < (16u << 20) / bigBody + 1; ++i)
                 send(s, sizedMessage(bigBody));
         },
         true},
    };
    for (const auto& c : cases) {
        closes.clear();
        const SessionPtr session = startSession();
        c.act(session);
        m_io.poll();
        if (c.closes) {
            EXPECT_EQ(closes.size(), 1u) << c.name;
            if (!closes.empty()) {
                EXPECT_EQ(closes[0], asio::error::timed_out) << c.name;
            }
        } else {
            EXPECT_TRUE(closes.empty()) << c.name;
        }
        session->close(asio::error::eof);
        m_io.poll();
    }
}

TEST_F(RelaySessionTest, IdsAreUniqueAmongLiveSessions)
{
    // Every session made at the same moment; one at a multiple of 2^32 ns would draw 0.
    g_sessionTestNowNs = int64_t(1) << 36;
    const SessionPtr first = startSession(), second = startSession(), third = startSession();
    // Id 0 must not be given out, because readFrameBody takes a frame with session 0 for a pong.
    EXPECT_NE(first->getId(), 0u);
    EXPECT_NE(first->getId(), second->getId());
    EXPECT_NE(second->getId(), third->getId());
    EXPECT_NE(first->getId(), third->getId());
    EXPECT_EQ(Session::find(second->getId()), second);
    // Packet ids count separately in each session, so 1 is the next expected id here whatever the
    // others have received.
    second->onRelayPacket(1, 0, wireMessage({2}));
    EXPECT_EQ(delivered.size(), 1u);
    first->close(asio::error::eof);
    m_io.poll();
    // The fixture still holds a pointer to the first session, so it is the close that takes it out
    // of the lookup, not its destruction.
    EXPECT_EQ(Session::find(first->getId()), nullptr);
    EXPECT_EQ(Session::find(second->getId()), second);
}

TEST_F(RelaySessionTest, CloseTellsEveryLinkOnce)
{
    const ScriptedLinkPtr a = addLink("a", 1), b = addLink("b", 2);
    const SessionPtr session = startSession(2);
    // The start took one link; the second joins at this review.
    tick(session);
    ASSERT_EQ(session->getLinks().size(), 2u);
    session->close(asio::error::eof);
    // Both calls come before the poll, yet the first one decides: a single report, with eof.
    session->close(asio::error::timed_out);
    m_io.poll();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0], asio::error::eof);
    for (const auto& link : {a, b})
        EXPECT_EQ(link->events.back(), "close") << link->name;
    EXPECT_TRUE(session->getLinks().empty());
}

} // namespace
