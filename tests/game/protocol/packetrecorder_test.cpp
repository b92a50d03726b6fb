// The packet recorder on a plain protocol against a loopback server: which bytes of sent and
// received messages a record holds (before the framing, after checking, decryption and
// inflation), what is left out, the times, and the names and files it refuses.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/protocol/packetrecorder.h"
#include "game/protocol/recordfolder.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/netsettings.h"
#include "net/outputmessage.h"
#include "net/protocol.h"
#include "support/net_frames.h"
#include "support/net_testserver.h"
#include "support/netpoll.h"

namespace packetrecorder_test {

using nettest::Bytes;
using nettest::FrameOptions;
using nettest::NetTestServer;

// Counts what reaches the receive handler and reads on.
class CountingProtocol : public Protocol
{
public:
    int received = 0;
    int errors = 0;
    bool connected = false;

protected:
    void onConnect() override { connected = true; }
    void onRecv(const InputMessagePtr&) override
    {
        ++received;
        recv();
    }
    void onError(const std::error_code& error) override
    {
        ++errors;
        Protocol::onError(error);
    }
};

OutputMessagePtr messageOf(const Bytes& body)
{
    auto message = OutputMessage::create();
    message->addBytes({reinterpret_cast<const char*>(body.data()), body.size()});
    return message;
}

bool loggedText(std::string_view text)
{
    for (const auto& line : g_logger.getHistory())
        if (line.message.find(text) != std::string::npos)
            return true;
    return false;
}

class PacketRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_logger.clearHistory();
        g_clock.setMicros(1'000'000);
    }
    void TearDown() override
    {
        if (m_protocol)
            m_protocol->disconnect();
        m_protocol.reset();
        Connection::poll();
        g_netSettings.setClientVersion(0);
        g_clock.update();
    }

    std::shared_ptr<CountingProtocol> connectTo(const NetTestServer& server)
    {
        m_protocol = std::make_shared<CountingProtocol>();
        m_protocol->connect("127.0.0.1", server.port());
        EXPECT_TRUE(nettest::poll([&] { return m_protocol->connected; }));
        return m_protocol;
    }

    recordtest::WorkFolder m_folder;
    std::shared_ptr<CountingProtocol> m_protocol;
};

TEST_F(PacketRecorderTest, RecordsMessagesAsTheGameSeesThem)
{
    const struct
    {
        const char* name;
        uint16_t version;
        bool checksum;
        bool sequence;
        bool compressed;
    } cases[] = {
        {"checksum and XTEA", 1100, true, false, false},
        {"sequence and inflated bodies", 1281, false, true, true},
        {"block layout", 1405, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_netSettings.setClientVersion(c.version);
        NetTestServer server;
        const auto protocol = connectTo(server);
        FrameOptions options;
        options.clientVersion = c.version;
        options.checksum = c.checksum;
        options.sequence = c.sequence;
        options.xtea = true;
        options.key = {1, 2, 3, 4};
        protocol->setXteaKey(1, 2, 3, 4);
        if (c.checksum)
            protocol->enableChecksum();
        if (c.sequence)
            protocol->enabledSequencedPackets();
        protocol->enableXteaEncryption();

        g_clock.setMicros(1'000'000);
        auto recorder = PacketRecorder::open("wire.rec");
        ASSERT_TRUE(recorder);
        protocol->setRecorder(recorder);

        // Sent before the login has passed: never written.
        protocol->send(messageOf({0x0A, 's', 'e', 'c', 'r', 'e', 't'}));
        recorder->loginSent();
        g_clock.setMicros(1'250'000);
        protocol->send(messageOf({0xA0, 1, 2}));
        // A raw message goes out as it is and is written the same way.
        protocol->send(messageOf({'l', 'i', 'n', 'e'}), true);

        protocol->recv();
        nettest::Deflater deflater(false, false);
        const Bytes body = {0x17, 0x10, 0x00};
        server.send(nettest::buildFrame(c.compressed ? deflater.compress(body) : body, options,
                                        c.compressed ? 0x80000000u : 0));
        server.send(nettest::buildFrame({0x1D}, options, 1));
        ASSERT_TRUE(nettest::poll([&] { return protocol->received == 2; }));

        // A frame the protocol rejects reaches neither the handler nor the record.
        g_clock.setMicros(1'500'000);
        FrameOptions wrongKey = options;
        wrongKey.key = {9, 9, 9, 9};
        server.send(nettest::buildFrame({0x1E, 0x55}, wrongKey, 2));
        nettest::poll([&] { return protocol->errors > 0; }, 2000);
        EXPECT_EQ(protocol->received, 2);

        protocol->setRecorder(nullptr);
        recorder.reset(); // closes the file
        m_protocol->disconnect();
        m_protocol.reset();
        EXPECT_EQ(recordtest::readText("records/wire.rec"), "> 250 a00102\n"
                                                            "> 250 6c696e65\n"
                                                            "< 250 171000\n"
                                                            "< 250 1d\n");
    }
}

// A recording is on disk up to the last poll while its session goes on, so a client that
// dies keeps it: the records of a poll reach the file at that poll's end. Before, they waited in
// the recorder's buffer until the session ended (a two-minute session left 0 bytes).
TEST_F(PacketRecorderTest, TheFileHoldsEveryPollsRecordsWhileTheSessionGoesOn)
{
    const bool wasRunning = g_dispatcher.getThreadContextCount() > 0 && !g_dispatcher.isStopped();
    g_dispatcher.init();
    g_dispatcher.poll(); // what waited before
    {
        const auto recorder = PacketRecorder::open("live.rec");
        ASSERT_TRUE(recorder);
        recorder->loginSent();
        recorder->addOutputPacket(messageOf({0x01, 0x02}));
        recorder->addOutputPacket(messageOf({0x03}));
        g_dispatcher.poll();
        EXPECT_EQ(recordtest::readText("records/live.rec"), "> 0 0102\n> 0 03\n");

        g_clock.setMicros(2'500'000);
        recorder->addOutputPacket(messageOf({0xFF}));
        g_dispatcher.poll();
        EXPECT_EQ(recordtest::readText("records/live.rec"), "> 0 0102\n> 0 03\n> 1500 ff\n");
        g_dispatcher.poll(); // a poll without records writes nothing more
        EXPECT_EQ(recordtest::readText("records/live.rec"), "> 0 0102\n> 0 03\n> 1500 ff\n");
    }
    EXPECT_EQ(recordtest::readText("records/live.rec"), "> 0 0102\n> 0 03\n> 1500 ff\n");
    if (!wasRunning)
        g_dispatcher.shutdown();
}

TEST_F(PacketRecorderTest, EmptyMessagesAreLeftOut)
{
    {
        const auto recorder = PacketRecorder::open("empty.rec");
        ASSERT_TRUE(recorder);
        recorder->loginSent();
        recorder->addOutputPacket(OutputMessage::create());
        recorder->addOutputPacket(messageOf({1}));
        recorder->addInputPacket(InputMessage::create());
    }
    EXPECT_EQ(recordtest::readText("records/empty.rec"), "> 0 01\n");
}

TEST_F(PacketRecorderTest, NamesOutsideTheFolderAndUnopenableFilesRecordNothing)
{
    std::filesystem::create_directories("records/taken.rec");
    const struct
    {
        std::string name;
        const char* error;
    } cases[] = {
        {"../x.rec", "Refusing to record to '../x.rec'"},
        {"a/../../x.rec", "Refusing to record to"},
        {(m_folder.path() / "abs.rec").string(), "Refusing to record to"},
        {"no/such/folder.rec", "Unable to open record file 'records/no/such/folder.rec'"},
        {"taken.rec", "Unable to open record file 'records/taken.rec'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_logger.clearHistory();
        EXPECT_FALSE(PacketRecorder::open(c.name));
        EXPECT_TRUE(loggedText(c.error));
        EXPECT_EQ(g_logger.getHistory().size(), 1u) << "one error line";
    }
    EXPECT_EQ(m_folder.files(), std::vector<std::string>{}) << "no file anywhere";
    EXPECT_FALSE(std::filesystem::exists(m_folder.path().parent_path() / "x.rec"));

    // An existing record is replaced; a name with a folder that exists is fine.
    std::filesystem::create_directories("records/day1");
    recordtest::writeText("records/day1/old.rec", "< 0 ff\n< 0 ff\n");
    {
        const auto recorder = PacketRecorder::open("day1/old.rec");
        ASSERT_TRUE(recorder);
        recorder->loginSent();
        recorder->addOutputPacket(messageOf({2}));
    }
    EXPECT_EQ(recordtest::readText("records/day1/old.rec"), "> 0 02\n");
}

} // namespace packetrecorder_test
