// Packet recording and replay: what recording adds to receiving 10,000 messages of 1 KiB
// (formatting the records and writing the file, closed at the end), and reading a 20 MB record
// file into a player. The files live in a temporary working folder.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "benchfiles.h"
#include "core/logging/logger.h"
#include "game/protocol/packetplayer.h"
#include "game/protocol/packetrecorder.h"
#include "game/protocol/recordfile.h"
#include "net/inputmessage.h"
#include "net/netsettings.h"

namespace {

// Enters a fresh temporary folder for the benchmark's records and removes it afterwards.
struct RecordFolder
{
    RecordFolder() : path(makeTempFolder("velmora-records-bench")), previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
        std::filesystem::create_directory("records");
    }
    ~RecordFolder()
    {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
    std::filesystem::path previous;
};

void BM_RecordReceivedMessages(benchmark::State& state)
{
    RecordFolder folder;
    g_netSettings.setClientVersion(1100);
    const auto message = InputMessage::create();
    std::string body(1024, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char(i * 37);
    message->reset();
    message->fillBuffer(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    constexpr int messages = 10'000;
    for (auto _ : state) {
        // A session records into a new file: the old one's pages are not freed on the clock.
        state.PauseTiming();
        std::filesystem::remove("records/bench.rec");
        state.ResumeTiming();
        auto recorder = PacketRecorder::open("bench.rec");
        if (!recorder) {
            state.SkipWithError("cannot open the record file");
            break;
        }
        for (int i = 0; i < messages; ++i)
            recorder->addInputPacket(message);
        recorder.reset(); // flushes and closes
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * messages * int64_t(body.size()));
    g_netSettings.setClientVersion(0);
}
BENCHMARK(BM_RecordReceivedMessages)->Unit(benchmark::kMillisecond);

// The formatting alone, into one reused line, for the same 10,000 messages: what the file
// writing adds is the difference.
void BM_FormatReceivedMessages(benchmark::State& state)
{
    std::string body(1024, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char(i * 37);
    std::string line;
    line.reserve(4096);
    constexpr int messages = 10'000;
    for (auto _ : state) {
        for (int i = 0; i < messages; ++i) {
            line.clear();
            RecordFile::append(line, '<', i, reinterpret_cast<const uint8_t*>(body.data()), body.size());
            benchmark::DoNotOptimize(line.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * messages * int64_t(body.size()));
}
BENCHMARK(BM_FormatReceivedMessages)->Unit(benchmark::kMillisecond);

void BM_ReadRecordFile(benchmark::State& state)
{
    RecordFolder folder;
    // About 20 MB: received and sent records of 1 KiB alternating, at rising times.
    std::string text;
    text.reserve(21'000'000);
    std::string payload(1024, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 13);
    int64_t time = 0;
    while (text.size() < 20'000'000) {
        RecordFile::append(text, time % 3 == 0 ? '>' : '<', time, reinterpret_cast<const uint8_t*>(payload.data()),
                           payload.size());
        time += 7;
    }
    writeNative("records/big.rec", text);
    size_t packets = 0;
    for (auto _ : state) {
        PacketPlayer player;
        player.load("big.rec");
        packets = player.pendingPackets();
        benchmark::DoNotOptimize(packets);
    }
    state.counters["records"] = double(packets);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadRecordFile)->Unit(benchmark::kMillisecond);

} // namespace
