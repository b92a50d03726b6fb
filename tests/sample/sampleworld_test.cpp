// The made files of the shipped game module: the committed copies in data/ are what the
// generator writes today (so a change to either shows as a failure here until make_sample is
// run again), and every line of the recording is a record, in time order, that the replay
// takes. That the client draws them is the shipped-sample run's test (tests/integration).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/protocol/packetplayer.h"
#include "game/protocol/recordfile.h"
#include "sample/sampleworld.h"

namespace {

std::string committed(const std::string& name)
{
    std::ifstream in(std::filesystem::path(VELMORA_SOURCE_DIR) / "data" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SampleWorld, CommittedFilesAreWhatTheGeneratorWrites)
{
    for (const auto& [name, bytes] : sampleworld::files()) {
        SCOPED_TRACE(name);
        const std::string shipped = committed(name);
        ASSERT_FALSE(shipped.empty()) << "data/" << name << " is missing: run make_sample";
        EXPECT_EQ(shipped.size(), bytes.size()) << "run make_sample and commit data/";
        EXPECT_TRUE(shipped == bytes) << "data/" << name << " differs from what make_sample writes";
    }
}

TEST(SampleWorld, TheRecordingIsReadWholeInTimeOrder)
{
    for (const auto& [name, bytes] : sampleworld::files()) {
        if (name != "records/sample.rec")
            continue;
        RecordFile::Reader reader(bytes);
        RecordFile::Entry entry;
        int64_t last = 0;
        size_t records = 0, lines = 0;
        for (const char c : bytes)
            lines += c == '\n';
        while (reader.next(entry)) {
            ++records;
            EXPECT_EQ(entry.direction, RecordFile::Direction::Received);
            EXPECT_GE(entry.time, last) << "the replay would hold back every record after one out of order";
            last = entry.time;
        }
        EXPECT_EQ(records, lines);
        EXPECT_GE(last, 10000) << "the session lasts long enough to watch";

        PacketPlayer player;
        player.loadText(bytes);
        EXPECT_EQ(player.pendingPackets(), records);
    }
}

} // namespace
