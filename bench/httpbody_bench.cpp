// What the web client's request worker holds while an answer's body comes in, at the bounds the
// client gives its gets and posts (64 MiB) and its downloads (1 GiB): the peak of the heap over
// what it held before the transfer, one row a kind of answer from the tests' streaming peer on
// loopback (tests/support/http_streampeer.h), endless ones and bombs among them. The heap is what
// operator new handed out (alloccount.h's live bytes, every thread's), so a copy's moment of
// holding two blocks counts; what zlib allocates itself (some 300 KiB) does not. Room reserved
// counts whole there, touched or not; the resident peak (the kernel's high-water mark of the
// process's memory, reset before each transfer) counts only what was touched.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <string>

#define VELMORA_ALLOC_LIVE_BYTES
#include "alloccount.h"
#include "support/http_streampeer.h"
#include "support/residentpeak.h"
#include "web/client/httprequestworker.h"

namespace {

constexpr uint64_t kGet = HttpRequest::kMaxBodyBytes;
constexpr uint64_t kDownload = HttpRequest::kMaxDownloadBytes;
constexpr uint64_t kFar = uint64_t(8) << 30; // filler past every bound

const std::string kOk = "HTTP/1.1 200 OK\r\n";

// The peer and its answers, made once (the bombs take a few seconds to compress).
support::StreamingHttpPeer& peer()
{
    static const std::unique_ptr<support::StreamingHttpPeer> instance = [] {
        const std::string chunk = "100000\r\n" + std::string(1 << 20, 'c') + "\r\n"; // 1 MiB
        std::string chunkedAtBound = kOk + "Transfer-Encoding: chunked\r\n\r\n";
        for (uint64_t at = 0; at < kGet; at += 1 << 20)
            chunkedAtBound += chunk;
        chunkedAtBound += "0\r\n\r\n";
        std::string chunkedOf12Mib = kOk + "Transfer-Encoding: chunked\r\n\r\n";
        for (int i = 0; i < 12; ++i)
            chunkedOf12Mib += chunk;
        chunkedOf12Mib += "0\r\n\r\n";
        const std::string bomb = support::gzipOfZeros(2 * kGet);
        const std::string bigBomb = support::gzipOfZeros(2 * kDownload);
        const std::string brotliBomb = support::brotliOfZeros(kDownload);
        const std::string growingBrotliBomb = support::brotliOfZeros(kDownload, true);
        const std::string chunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";
        std::map<std::string, support::StreamedAnswer> answers = {
            {"/endless", {kOk + "Connection: close\r\n\r\n", "e", kFar}},
            {"/length-at-bound", {kOk + "Content-Length: 67108864\r\n\r\n", "l", kGet}},
            {"/chunked-at-bound", {chunkedAtBound}},
            {"/chunked-of-12-MiB", {chunkedOf12Mib}},
            {"/gzip-bomb", {kOk + "Content-Encoding: gzip\r\nConnection: close\r\n\r\n" + bomb}},
            {"/deflate-bomb", {kOk + "Content-Encoding: deflate\r\nConnection: close\r\n\r\n" + bomb}},
            {"/brotli-bomb", {kOk + "Content-Encoding: br\r\nConnection: close\r\n\r\n" + brotliBomb}},
            {"/brotli-bomb-growing", {kOk + "Content-Encoding: br\r\nConnection: close\r\n\r\n" + growingBrotliBomb}},
            {"/endless-chunk-line", {chunked, "0", kFar}},
            {"/endless-chunk-extension", {chunked + "1;x=", "a", kFar}},
            {"/endless-trailer", {chunked + "1\r\nx\r\n0\r\nX-T: ", "t", kFar}},
            {"/download-gzip-bomb", {kOk + "Content-Encoding: gzip\r\nConnection: close\r\n\r\n" + bigBomb}},
        };
        return std::make_unique<support::StreamingHttpPeer>(std::move(answers));
    }();
    return *instance;
}

void BM_HttpBodyPeak(benchmark::State& state, const std::string& path, uint64_t bound)
{
    support::StreamingHttpPeer& server = peer();
    HttpRequestWorker worker;
    double peakMb = 0;
    double residentMb = 0;
    size_t bodyBytes = 0;
    size_t bodyRoom = 0;
    std::string error;
    for (auto _ : state) {
        auto request = std::make_shared<HttpRequest>();
        request->url = "http://127.0.0.1:" + std::to_string(server.port()) + path;
        request->connectTimeout = 10;
        request->transferTimeout = 600;
        request->maxBodyBytes = bound;
        HttpResponsePtr response;
        int64_t before = 0;
        const uint64_t resident = support::residentPeakDuring([&] {
            before = g_liveBytes.load();
            g_peakLiveBytes = before;
            std::promise<HttpResponsePtr> done;
            worker.queue(request, [&done](const HttpResponsePtr& response) { done.set_value(response); });
            response = done.get_future().get();
        });
        peakMb = std::max(peakMb, static_cast<double>(g_peakLiveBytes.load() - before) / (1 << 20));
        residentMb = std::max(residentMb, static_cast<double>(resident) / (1 << 20));
        bodyBytes = response->body.size();
        bodyRoom = response->body.capacity();
        error = response->errorMessage;
    }
    state.counters["peak_mib"] = peakMb;
    state.counters["resident_peak_mib"] = residentMb;
    state.counters["body_mib"] = static_cast<double>(bodyBytes) / (1 << 20);
    state.counters["room_kept_mib"] = static_cast<double>(bodyRoom) / (1 << 20);
    state.SetLabel(error.empty() ? "whole" : error);
}

// Each row is one transfer (a peak is not averaged).
#define BODY_ROW(name, path, bound)                                                                                    \
    BENCHMARK_CAPTURE(BM_HttpBodyPeak, name, std::string(path), bound)                                                 \
        ->Iterations(1)                                                                                                \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->UseRealTime()
BODY_ROW(get_endless, "/endless", kGet);
BODY_ROW(get_length_at_bound, "/length-at-bound", kGet);
BODY_ROW(get_chunked_at_bound, "/chunked-at-bound", kGet);
BODY_ROW(get_chunked_12_mib, "/chunked-of-12-MiB", kGet);
BODY_ROW(download_chunked_12_mib, "/chunked-of-12-MiB", kDownload);
BODY_ROW(get_gzip_bomb, "/gzip-bomb", kGet);
BODY_ROW(get_deflate_bomb, "/deflate-bomb", kGet);
BODY_ROW(get_brotli_bomb, "/brotli-bomb", kGet);
BODY_ROW(get_brotli_bomb_growing_blocks, "/brotli-bomb-growing", kGet);
BODY_ROW(get_endless_chunk_line, "/endless-chunk-line", kGet);
BODY_ROW(get_endless_chunk_extension, "/endless-chunk-extension", kGet);
BODY_ROW(get_endless_trailer, "/endless-trailer", kGet);
BODY_ROW(download_endless, "/endless", kDownload);
BODY_ROW(download_gzip_bomb, "/download-gzip-bomb", kDownload);

} // namespace
