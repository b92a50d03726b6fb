// The packet player on its own: which recorded messages each delivery pass hands over and
// when, the end of a replay, the logout, oversized and hostile records, and record files that
// cannot be read. The clock is held still and g_dispatcher polled by the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include <asio/error.hpp>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/protocol/packetplayer.h"
#include "game/protocol/recordfile.h"
#include "game/protocol/recordfolder.h"
#include "net/inputmessage.h"
#include "net/netsettings.h"
#include "net/outputmessage.h"

namespace packetplayer_test {

using Bytes = std::vector<uint8_t>;

// The clock starts away from zero, so mixing up clock time and time since the start shows: a
// record at 0 delivered in the first pass has clock time 10050 but is noted as 50.
constexpr int64_t kStart = 10'000;

// One message handed over, with the time in ms since the start. The default comparison lets a test
// compare a list of deliveries in one step.
struct Delivery
{
    int64_t at;
    Bytes bytes;
    bool operator==(const Delivery&) const = default;
};

// gtest finds this through the argument's namespace. It prints the size instead of the content,
// which keeps failures readable for messages of many thousand bytes.
void PrintTo(const Delivery& d, std::ostream* os) { *os << "@" << d.at << " (" << d.bytes.size() << " bytes)"; }

// Gives the text of one record through RecordFile::append, so tests build a whole recording by
// joining strings. '<' marks a message to be delivered, while '>' records are passed over.
std::string record(char direction, int64_t time, const Bytes& bytes)
{
    std::string out;
    RecordFile::append(out, direction, time, bytes.data(), bytes.size());
    return out;
}

// Wraps raw bytes as a message sent by the client. The first byte is the opcode that the player
// looks at.
OutputMessagePtr messageOf(const Bytes& body)
{
    auto message = OutputMessage::create();
    message->addBytes({reinterpret_cast<const char*>(body.data()), body.size()});
    return message;
}

class PacketPlayerTest : public ::testing::Test
{
protected:
    // The clock is fixed before a player starts, so due times are exact. The client version
    // matters because it decides how long a message may be.
    void SetUp() override
    {
        g_dispatcher.init();
        at(kStart);
        g_logger.clearHistory();
        g_netSettings.setClientVersion(1100);
    }
    void TearDown() override
    {
        // The player goes first, because its pending pass is held by the dispatcher that is shut
        // down next. The final update() ends the fixed time for whatever runs afterwards.
        m_player.reset();
        g_dispatcher.shutdown();
        g_netSettings.setClientVersion(0);
        g_clock.update();
    }

    // The clock is set in microseconds, so `ms` has to stay below a thousandth of the 64-bit
    // range.
    static void at(int64_t ms) { g_clock.setMicros(ms * 1000); }
    // Moves the clock to `ms` after the start and polls.
    static void pollAt(int64_t ms)
    {
        at(kStart + ms);
        g_dispatcher.poll();
    }

    // Starts a new replay and lets go of the player held before. The recorded results are not
    // cleared, so a test that plays several texts does this itself. The callbacks copy the bytes
    // and note the time since kStart, not since this call.
    PacketPlayer& play(const std::string& text)
    {
        m_player = std::make_shared<PacketPlayer>();
        m_player->loadText(text);
        m_player->start(
            [this](const PacketBuffer& bytes) {
                delivered.push_back({g_clock.millis() - kStart, *bytes});
            },
            [this](const std::error_code& error) {
                ends.push_back(error);
                endedAt = g_clock.millis() - kStart;
            });
        return *m_player;
    }

    static bool logged(std::string_view text)
    {
        for (const auto& line : g_logger.getHistory())
            if (line.message.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::shared_ptr<PacketPlayer> m_player;
    std::vector<Delivery> delivered;
    // A list instead of a flag, so that an end reported twice is noticed.
    std::vector<std::error_code> ends;
    int64_t endedAt = -1;
};

TEST_F(PacketPlayerTest, DeliversAtTheRecordedPaceAndEndsWithTheLastPass)
{
    // The pass at 50 hands over the records at 0, 0 and 40 together and skips the sent one at 20.
    // The record at 3000 is not yet due and gets a pass of its own.
    play(record('<', 0, {1}) + record('<', 0, {2}) + record('>', 20, {9}) + record('<', 40, {3}) +
         record('<', 3000, {4}));
    pollAt(49);
    EXPECT_TRUE(delivered.empty()) << "the first pass runs 50 ms after the start";
    pollAt(50);
    EXPECT_EQ(delivered, (std::vector<Delivery>{{50, {1}}, {50, {2}}, {50, {3}}}));
    EXPECT_TRUE(ends.empty());
    pollAt(2998);
    pollAt(2999); // the next pass is due at 3000
    EXPECT_EQ(delivered.size(), 3u);
    pollAt(3000);
    EXPECT_EQ(delivered.size(), 4u);
    EXPECT_EQ(delivered.back(), (Delivery{3000, {4}}));
    EXPECT_EQ(ends, std::vector<std::error_code>{asio::error::make_error_code(asio::error::eof)});
    EXPECT_EQ(endedAt, 3000) << "the end comes in the pass that delivers the last record";
    EXPECT_TRUE(m_player->hasEnded());
    // Much later polls must not report the end a second time.
    pollAt(10'000);
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(PacketPlayerTest, RecordsOutOfOrderFollowTheirPredecessor)
{
    // File order wins over the recorded time: the record at 100 stands behind the one at 500 and
    // waits for it instead of overtaking.
    play(record('<', 500, {1}) + record('<', 100, {2}) + record('<', 501, {3}) + record('<', 700, {4}));
    pollAt(50);
    EXPECT_TRUE(delivered.empty());
    pollAt(499);
    EXPECT_TRUE(delivered.empty());
    pollAt(500); // 501 is within 1 ms and comes along
    EXPECT_EQ(delivered, (std::vector<Delivery>{{500, {1}}, {500, {2}}, {500, {3}}}));
    pollAt(700);
    EXPECT_EQ(delivered.size(), 4u);
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(PacketPlayerTest, ReplaysWithoutReceivedRecordsEndInTheFirstPass)
{
    // Four texts without anything to deliver: sent records only, a line of another kind, an empty
    // text, and a line with a malformed time, after which the next line is not expected either.
    // Each still reports its end, at 50 and not during start().
    for (const std::string& text : {record('>', 0, {1}) + record('>', 5000, {2}), std::string("# 1 00\n"),
                                    std::string(), std::string("< abc 01\n< 1 02\n")}) {
        SCOPED_TRACE(text);
        delivered.clear();
        ends.clear();
        // The round before left the clock at 50, so it is set back for the pass to fall due at 50
        // again.
        at(kStart);
        play(text);
        pollAt(49);
        EXPECT_TRUE(ends.empty());
        pollAt(50);
        EXPECT_TRUE(delivered.empty());
        EXPECT_EQ(ends.size(), 1u);
        EXPECT_EQ(endedAt, 50);
    }
}

TEST_F(PacketPlayerTest, TheLogoutEndsTheReplayAtOnce)
{
    PacketPlayer& player = play(record('<', 0, {1}) + record('<', 100, {2}));
    // A message with another opcode leaves the replay running.
    player.onOutputPacket(messageOf({0xA0, 1, 2}));
    // An empty message has no opcode: no logout, whatever its buffer held before (a sent
    // message is reset after sending and may be filled again).
    const auto emptied = messageOf({0x14});
    emptied->reset();
    player.onOutputPacket(emptied);
    player.onOutputPacket(nullptr);
    EXPECT_TRUE(ends.empty());
    pollAt(50);
    EXPECT_EQ(delivered.size(), 1u);

    // The clock moves without a poll, so an end noted at 60 can only come from inside the
    // onOutputPacket() call.
    at(kStart + 60);
    player.onOutputPacket(messageOf({0x14}));
    EXPECT_EQ(ends, std::vector<std::error_code>{asio::error::make_error_code(asio::error::eof)});
    EXPECT_EQ(endedAt, 60);
    // A second logout must not report a second end, and the record at 100 stays undelivered
    // although its time has passed.
    player.onOutputPacket(messageOf({0x14}));
    pollAt(200);
    EXPECT_EQ(delivered.size(), 1u) << "nothing is delivered after the logout";
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(PacketPlayerTest, StopAndDestructionCancelThePendingPass)
{
    play(record('<', 0, {1}));
    // Stopping is silent: neither a delivery nor an end is reported.
    m_player->stop();
    pollAt(100);
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(ends.empty());

    // The clock now stands at 100, so this replay's first pass would fall due at 150. Polling at
    // 200 shows that the destroyed player's pass is gone.
    play(record('<', 0, {1}));
    m_player.reset();
    pollAt(200);
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(ends.empty());
}

TEST_F(PacketPlayerTest, MessagesLongerThanAnInputMessageHoldsAreSkipped)
{
    const struct
    {
        uint16_t clientVersion;
        // The limit depends on the client version: 8 bytes less than the buffer for 1100 and 7
        // less for 1405.
        size_t holds; // the buffer less the header reserve
    } cases[] = {{1100, InputMessage::BUFFER_MAXSIZE - 8}, {1405, InputMessage::BUFFER_MAXSIZE - 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clientVersion);
        g_netSettings.setClientVersion(c.clientVersion);
        g_logger.clearHistory();
        delivered.clear();
        ends.clear();
        at(kStart);
        // Tests both sides of the limit: holds + 1 bytes are skipped with a log line, while
        // exactly `holds` bytes pass. The short record at the end shows that a skipped one does
        // not stop the replay, so three of the five arrive.
        play(record('<', 0, {1}) + record('<', 0, Bytes(c.holds + 1, 0xEE)) + record('<', 0, Bytes(c.holds, 0xDD)) +
             record('<', 0, Bytes(100'000, 0x77)) + record('<', 0, {2}));
        pollAt(50);
        ASSERT_EQ(delivered.size(), 3u);
        EXPECT_EQ(delivered[0].bytes, Bytes{1});
        EXPECT_EQ(delivered[1].bytes.size(), c.holds);
        EXPECT_EQ(delivered[2].bytes, Bytes{2});
        EXPECT_EQ(ends.size(), 1u);
        EXPECT_TRUE(logged(std::to_string(c.holds + 1) + " bytes"));
        EXPECT_TRUE(logged("100000 bytes"));
    }
}

TEST_F(PacketPlayerTest, HostileTimesSaturateAndWaitAtMostTheLongestDelay)
{
    // 2147483647 ms, about 24.8 days, is the longest single wait. A record further away is reached
    // through several passes, each scheduling the next.
    constexpr int64_t longest = std::numeric_limits<int32_t>::max();
    // A record near 2^63 is never due; one near -2^63 is due at once. Neither wraps around.
    play(record('<', std::numeric_limits<int64_t>::min(), {1}) + record('<', std::numeric_limits<int64_t>::max(), {2}));
    pollAt(50);
    EXPECT_EQ(delivered, (std::vector<Delivery>{{50, {1}}}));
    pollAt(50); // gathers the next pass
    EXPECT_EQ(g_dispatcher.nextDueMillis(), kStart + 50 + longest);
    // The first poll runs the pass, which finds nothing due, and the second gathers the one it
    // scheduled. Its due time is therefore two full waits after 50.
    pollAt(50 + longest);
    pollAt(50 + longest);
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(g_dispatcher.nextDueMillis(), kStart + 50 + 2 * longest);

    // The same from a clock near the top of 64 bits.
    delivered.clear();
    // The largest time that at() can turn into microseconds, less 1000 ms of room for the step of
    // 50 below. Adding the record's time to this start would exceed 64 bits, and a wrapped sum
    // would look long overdue.
    const int64_t late = std::numeric_limits<int64_t>::max() / 1000 - 1000;
    at(late);
    m_player = std::make_shared<PacketPlayer>();
    m_player->loadText(record('<', std::numeric_limits<int64_t>::max() - 5, {3}));
    m_player->start(
        [this](const PacketBuffer& bytes) {
            delivered.push_back({0, *bytes});
        },
        [](const std::error_code&) {});
    at(late + 50);
    g_dispatcher.poll();
    EXPECT_TRUE(delivered.empty());
}

// Uses load() with a file name instead of a ready text and counts the queued packets without
// starting the replay.
TEST_F(PacketPlayerTest, RecordFilesOutsideTheFolderOrUnreadableGiveAnEmptyReplay)
{
    recordtest::WorkFolder folder;
    recordtest::writeText("records/good.rec", record('<', 0, {7}));
    recordtest::writeText("outside.rec", record('<', 0, {8}));
    // A folder with a record's name: it exists but cannot be read as a file.
    std::filesystem::create_directories("records/folder.rec");
    // A relative path that climbs out and an absolute path are refused, even though the file they
    // name exists and holds a valid record. The absolute path changes with the work folder, so
    // only the start of its message is compared.
    const struct
    {
        std::string name;
        size_t packets;
        const char* error; // nullptr: none
    } cases[] = {
        {"good.rec", 1, nullptr},
        {"../outside.rec", 0, "Refusing to play the record '../outside.rec'"},
        {(folder.path() / "outside.rec").string(), 0, "Refusing to play the record"},
        {"missing.rec", 0, "Unable to open record file 'records/missing.rec'"},
        {"folder.rec", 0, "Unable to open record file 'records/folder.rec'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_logger.clearHistory();
        PacketPlayer player;
        player.load(c.name);
        EXPECT_EQ(player.pendingPackets(), c.packets);
        if (c.error) {
            EXPECT_TRUE(logged(c.error));
            // The history is cleared for each case, so this counts the lines of one load() alone.
            EXPECT_EQ(g_logger.getHistory().size(), 1u) << "one error line";
        } else {
            EXPECT_TRUE(g_logger.getHistory().empty());
        }
    }
}

} // namespace packetplayer_test
