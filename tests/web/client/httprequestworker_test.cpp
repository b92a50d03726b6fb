// The request worker's bounds on what an answer brings in, against loopback peers of this test:
// answers just within a bound arrive whole, answers past it (endless bodies, lines, headers,
// decompression bombs, lengths announced past it) end with the error that names the bound and
// no body, and the worker hangs up rather than reading on. The body bound is the request's own
// (small here); the header bound is the one every request has.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "integration/loopbackhttp.h"
#include "support/heappeak.h"
#include "support/http_streampeer.h"
#include "support/residentpeak.h"
#include "support/tls_fixture.h"
#include "web/client/bodyroom.h"
#include "web/client/httprequestworker.h"

namespace {

using namespace std::chrono_literals;
using support::StreamedAnswer;

constexpr uint64_t kBound = 64 * 1024;  // the body bound of these requests
constexpr uint64_t kEndless = 64 << 20; // filler of an endless answer: far past every bound here
constexpr uint64_t kHeaderBound = HttpRequest::kMaxHeaderBytes;

// The answers of a table of cases, each under its path.
template<class Cases>
std::map<std::string, StreamedAnswer> answersByPath(const Cases& cases)
{
    std::map<std::string, StreamedAnswer> answers;
    for (const auto& c : cases)
        answers[c.path] = c.answer;
    return answers;
}

HttpResponsePtr transfer(const std::string& url, uint64_t maxBodyBytes = kBound)
{
    HttpRequestWorker worker;
    auto request = std::make_shared<HttpRequest>();
    request->url = url;
    request->connectTimeout = 10;
    request->transferTimeout = 120;
    request->maxBodyBytes = maxBodyBytes;
    std::promise<HttpResponsePtr> done;
    worker.queue(request, [&done](const HttpResponsePtr& response) { done.set_value(response); });
    std::future<HttpResponsePtr> result = done.get_future();
    if (result.wait_for(120s) != std::future_status::ready) {
        ADD_FAILURE() << url << ": no end";
        request->cancel = true;
        worker.wake();
    }
    return result.get();
}

std::string chunked(const std::string& body)
{
    std::string out;
    for (size_t at = 0; at < body.size(); at += 4096) {
        const std::string part = body.substr(at, 4096);
        char size[16];
        snprintf(size, sizeof(size), "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Header lines after `fields` and the blank line that ends them, `size` bytes in all, each line
// within the library's own bound on a line (8 KiB).
std::string fieldsOfSize(size_t size, std::string fields = {})
{
    const std::string name = "X-Pad: ";
    for (size_t left = size - 2 - fields.size(); left > 0;) {
        const size_t line = left > 8000 ? 4096 : left;
        fields += name + std::string(line - name.size() - 2, 'p') + "\r\n";
        left -= line;
    }
    return fields + "\r\n";
}

// A head of exactly `size` bytes, status line and blank line included, for a body of "ok".
std::string headOfSize(size_t size)
{
    const std::string status = "HTTP/1.1 200 OK\r\n";
    return status + fieldsOfSize(size - status.size(), "Content-Length: 2\r\n");
}

TEST(HttpRequestWorker, AnswersWithinTheBoundsArriveWholeAndOthersEndWithTheirError)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string atBound(kBound, 'x');
    const std::string bomb = support::gzipOfZeros(64 << 20);
    const std::string justGzip = support::gzipOfZeros(kBound);
    const std::string justBrotli = support::brotliOfZeros(kBound);
    const std::string brotliBomb = support::brotliOfZeros(64 << 20, true);
    const std::string chunk = "1000\r\n" + std::string(4096, 'c') + "\r\n";
    // A status line of `size` bytes, its line end included.
    const auto statusLine = [](size_t size) { return "HTTP/1.1 200 " + std::string(size - 15, 'O') + "\r\n"; };
    const std::string body = "the answer's body exceeded 64 KiB";
    const std::string headers = "the answer's headers exceeded 64 KiB";
    const std::string status = "the answer's status line exceeded 1 KiB";
    const std::string chunkedHead = ok + "Transfer-Encoding: chunked\r\n\r\n";
    constexpr int Success = HttpResponse::Success, BodyTooLarge = HttpResponse::BodyTooLarge,
                  HeadersTooLarge = HttpResponse::HeadersTooLarge, Read = static_cast<int>(httplib::Error::Read);

    struct Case
    {
        std::string path;
        StreamedAnswer answer;
        int error;
        std::string text;         // the body that arrives whole, or the error message
        bool endless;             // the worker must hang up well before the peer's end
        std::string partial = {}; // the body that comes with a failed read, as received
    };
    const std::vector<Case> cases = {
        {"/length-at-bound", {ok + "Content-Length: 65536\r\n\r\n" + atBound}, Success, atBound, false},
        {"/chunked-at-bound", {ok + "Transfer-Encoding: chunked\r\n\r\n" + chunked(atBound)}, Success, atBound, false},
        {"/close-at-bound", {ok + "Connection: close\r\n\r\n" + atBound}, Success, atBound, false},
        {"/gzip-at-bound",
         {ok + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(justGzip.size()) + "\r\n\r\n" + justGzip},
         Success,
         std::string(kBound, '\0'),
         false},
        {"/brotli-at-bound",
         {ok + "Content-Encoding: br\r\nContent-Length: " + std::to_string(justBrotli.size()) + "\r\n\r\n" +
          justBrotli},
         Success,
         std::string(kBound, '\0'),
         false},
        {"/headers-at-bound", {headOfSize(kHeaderBound) + "ok"}, Success, "ok", false},
        {"/status-line-at-bound", {statusLine(1024) + "Content-Length: 2\r\n\r\nok"}, Success, "ok", false},

        {"/length-past-bound", {ok + "Content-Length: 65537\r\n\r\n", "x", kBound + 1}, BodyTooLarge, body, false},
        {"/close-past-bound", {ok + "Connection: close\r\n\r\n" + atBound + "x"}, BodyTooLarge, body, false},
        {"/four-terabytes", {ok + "Content-Length: 4398046511104\r\n\r\n", "x", kEndless}, BodyTooLarge, body, true},
        {"/length-past-64-bits",
         {ok + "Content-Length: 99999999999999999999999\r\n\r\n", "x", kEndless},
         BodyTooLarge,
         body,
         true},
        {"/endless-chunked", {ok + "Transfer-Encoding: chunked\r\n\r\n", chunk, kEndless}, BodyTooLarge, body, true},
        {"/endless-close", {ok + "Connection: close\r\n\r\n", "x", kEndless}, BodyTooLarge, body, true},
        {"/endless-chunk-line", {ok + "Transfer-Encoding: chunked\r\n\r\n", "0", kEndless}, BodyTooLarge, body, true},
        {"/gzip-bomb",
         {ok + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) + "\r\n\r\n" + bomb},
         BodyTooLarge,
         body,
         false},
        {"/brotli-bomb",
         {ok + "Content-Encoding: br\r\nConnection: close\r\n\r\n" + brotliBomb},
         BodyTooLarge,
         body,
         false},
        // A coding that breaks ends the body as a failed read, with what was decoded before.
        {"/broken-gzip", {ok + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd"}, Read, "Read", false},
        {"/broken-brotli",
         {ok + "Content-Encoding: br\r\nConnection: close\r\n\r\n" + justBrotli + "zz"},
         Read,
         "Read",
         false,
         std::string(kBound, '\0')},

        // The chunked framing: trailers are read and left out, up to the header bound; faults
        // end the body as a failed read with what came before it.
        {"/trailers", {chunkedHead + "2\r\nok\r\n0\r\nX-T: t\r\nX-U: u\r\n\r\n"}, Success, "ok", false},
        {"/trailers-at-bound", {chunkedHead + "2\r\nok\r\n0\r\n" + fieldsOfSize(kHeaderBound)}, Success, "ok", false},
        {"/trailers-past-bound",
         {chunkedHead + "2\r\nok\r\n0\r\n" + fieldsOfSize(kHeaderBound + 1)},
         BodyTooLarge,
         body,
         false},
        {"/endless-trailer-lines",
         {chunkedHead + "2\r\nok\r\n0\r\n", "X-T: t\r\n", kEndless},
         BodyTooLarge,
         body,
         true},
        // A size past 64 bits, or past what the wire may still bring, passes the bound at once.
        {"/chunk-size-of-16-fs", {chunkedHead + "ffffffffffffffff\r\n", "x", kEndless}, BodyTooLarge, body, true},
        {"/chunk-size-of-17-fs", {chunkedHead + "fffffffffffffffff\r\n", "x", kEndless}, BodyTooLarge, body, true},
        {"/chunk-without-its-line-end", {chunkedHead + "2\r\nokXX2\r\nok\r\n0\r\n\r\n"}, Read, "Read", false, "ok"},
        {"/chunk-with-a-bare-line-end", {chunkedHead + "2\r\nok\n2\r\nok\r\n0\r\n\r\n"}, Read, "Read", false, "ok"},
        {"/chunk-size-not-hexadecimal", {chunkedHead + "2\r\nok\r\n+2\r\nok\r\n0\r\n\r\n"}, Read, "Read", false, "ok"},
        {"/cut-in-the-trailers", {chunkedHead + "2\r\nok\r\n0\r\nX-T: t\r\n"}, Read, "Read", false, "ok"},

        {"/headers-past-bound", {headOfSize(kHeaderBound + 1) + "ok"}, HeadersTooLarge, headers, false},
        {"/endless-header-line", {ok + "X-Long: ", "a", kEndless}, HeadersTooLarge, headers, true},
        {"/endless-headers", {ok, "X-A: b\r\n", kEndless}, HeadersTooLarge, headers, true},
        {"/status-line-past-bound", {statusLine(1025) + "Content-Length: 2\r\n\r\nok"}, HeadersTooLarge, status, false},
        // The library's match of a status line this long overflowed the worker's stack.
        {"/status-line-of-32-KiB", {statusLine(32 * 1024) + "\r\n"}, HeadersTooLarge, status, false},
        {"/endless-status-line", {"HTTP/1.1 200 ", "O", kEndless}, HeadersTooLarge, status, true},
        {"/interim-then-long-status-line",
         {"HTTP/1.1 100 Continue\r\n\r\n" + statusLine(1025) + "\r\n"},
         HeadersTooLarge,
         status,
         false},
    };
    support::StreamingHttpPeer peer(answersByPath(cases));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpResponsePtr response = transfer("http://127.0.0.1:" + std::to_string(peer.port()) + c.path);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->errorCode, c.error) << response->errorMessage;
        if (c.error == Success) {
            EXPECT_EQ(response->status, 200);
            EXPECT_TRUE(response->body == c.text) << response->body.size() << " bytes";
        } else {
            EXPECT_EQ(response->errorMessage, c.text);
            EXPECT_EQ(response->body, c.partial) << response->body.size() << " bytes kept";
        }
        if (c.endless) {
            EXPECT_LT(peer.fillerSent(c.path), c.answer.total / 2);
        }
    }
}

// What the worker holds on the way, at the bounds the client gives its gets and its downloads:
// a body that arrives is held once, however it comes, so the heap never rises past the bound
// and 16 MiB. A body that grew by doubling held its old room and its new one while it copied
// (96 MiB for the 64 MiB bound, 1.5 GiB for the download's 1 GiB), and a chunk's line, which
// the library reads into a string of its own, doubled up to twice the wire bound (192 MiB).
TEST(HttpRequestWorker, ABodyIsHeldOnceOnItsWay)
{
    constexpr uint64_t kGet = HttpRequest::kMaxBodyBytes;
    constexpr uint64_t kDownload = HttpRequest::kMaxDownloadBytes;
    constexpr uint64_t kMargin = uint64_t(16) << 20;
    constexpr uint64_t kFar = uint64_t(4) << 30; // past every bound here
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string bomb = support::gzipOfZeros(2 * kGet);
    const std::string chunk = "100000\r\n" + std::string(1 << 20, 'c') + "\r\n"; // 1 MiB
    std::string chunkedAtBound = ok + "Transfer-Encoding: chunked\r\n\r\n";
    for (uint64_t at = 0; at < kGet; at += 1 << 20)
        chunkedAtBound += chunk;
    chunkedAtBound += "0\r\n\r\n";
    std::string chunkedOf12Mib = ok + "Transfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 12; ++i)
        chunkedOf12Mib += chunk;
    chunkedOf12Mib += "0\r\n\r\n";
    const std::string get = "the answer's body exceeded 64 MiB";

    struct Case
    {
        std::string path;
        StreamedAnswer answer;
        uint64_t bound;
        std::string error; // empty: the body arrives whole, of `size` bytes (the bound's by default)
        uint64_t size = 0;
    };
    const std::vector<Case> cases = {
        {"/length-at-bound", {ok + "Content-Length: 67108864\r\n\r\n", "l", kGet}, kGet, ""},
        {"/chunked-at-bound", {chunkedAtBound}, kGet, ""},
        // Past the doubling and far below its bound: the room it took beyond the body goes back.
        {"/chunked-of-12-MiB", {chunkedOf12Mib}, kGet, "", uint64_t(12) << 20},
        {"/endless-close", {ok + "Connection: close\r\n\r\n", "e", kFar}, kGet, get},
        {"/endless-chunked", {ok + "Transfer-Encoding: chunked\r\n\r\n", chunk, kFar}, kGet, get},
        {"/gzip-bomb", {ok + "Content-Encoding: gzip\r\nConnection: close\r\n\r\n" + bomb}, kGet, get},
        {"/deflate-bomb", {ok + "Content-Encoding: deflate\r\nConnection: close\r\n\r\n" + bomb}, kGet, get},
        {"/endless-chunk-line", {ok + "Transfer-Encoding: chunked\r\n\r\n", "0", kFar}, kGet, get},
        {"/endless-chunk-extension", {ok + "Transfer-Encoding: chunked\r\n\r\n1;x=", "a", kFar}, kGet, get},
        {"/endless-trailer", {ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\nX-T: ", "t", kFar}, kGet, get},
        {"/endless-download",
         {ok + "Connection: close\r\n\r\n", "d", kFar},
         kDownload,
         "the answer's body exceeded 1 GiB"},
    };
    support::StreamingHttpPeer peer(answersByPath(cases));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
#if defined(__SANITIZE_THREAD__)
        // The thread sanitizer's shadow of a gigabyte written is several more.
        if (c.bound > kGet)
            continue;
#endif
        HttpResponsePtr response;
        const size_t peak = support::heapPeakDuring(
            [&] { response = transfer("http://127.0.0.1:" + std::to_string(peer.port()) + c.path, c.bound); });
        ASSERT_TRUE(response);
        if (c.error.empty()) {
            EXPECT_EQ(response->errorCode, HttpResponse::Success) << response->errorMessage;
            const uint64_t size = c.size ? c.size : c.bound;
            EXPECT_EQ(response->body.size(), size);
            EXPECT_LE(response->body.capacity(), size + (uint64_t(8) << 20)) << "the room kept past the body";
        } else {
            EXPECT_EQ(response->errorCode, HttpResponse::BodyTooLarge) << response->errorMessage;
            EXPECT_EQ(response->errorMessage, c.error);
            EXPECT_TRUE(response->body.empty());
        }
        EXPECT_LE(peak, c.bound + kMargin) << "rose by " << (peak >> 20) << " MiB";
        response.reset();
    }
}

// What a bomb holds resident on its way, at the bound the client gives its gets: the body up to
// the bound and, for brotli, the decoder's window (16 MiB), nothing more. The rooms a body grew
// through stayed touched in the worker's heap beside its bound's room (16 MiB), and so did each
// smaller window the transfer library's brotli decoder copied its window from as the blocks of
// the stream grew (16 MiB more); the heap's counters see neither, both freed.
TEST(HttpRequestWorker, ABombHoldsItsBodyAndOneWindow)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's shadow of what the body touches is resident too";
#endif
    constexpr uint64_t kGet = HttpRequest::kMaxBodyBytes;
    constexpr uint64_t kWindow = uint64_t(16) << 20;
    // Stacks and the peer's buffers; under the address sanitizer also its shadow of the blocks
    // the transfer frees (an eighth of the bound's room, the doubling rooms and the window).
    uint64_t slack = uint64_t(4) << 20;
#if defined(__SANITIZE_ADDRESS__)
    slack += (kGet + 2 * bodyroom::kDoublingBytes + kWindow) / 8;
#endif
    const std::string ok = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    const std::string gzip = support::gzipOfZeros(2 * kGet);
    struct Case
    {
        std::string path;
        StreamedAnswer answer;
        uint64_t window; // the decoder's
    };
    const std::vector<Case> cases = {
        {"/brotli-of-growing-blocks",
         {ok + "Content-Encoding: br\r\n\r\n" + support::brotliOfZeros(2 * kGet, true)},
         kWindow},
        {"/brotli", {ok + "Content-Encoding: br\r\n\r\n" + support::brotliOfZeros(2 * kGet)}, kWindow},
        {"/gzip", {ok + "Content-Encoding: gzip\r\n\r\n" + gzip}, 0},
        {"/deflate", {ok + "Content-Encoding: deflate\r\n\r\n" + gzip}, 0},
        {"/endless", {ok + "\r\n", "e", uint64_t(4) << 30}, 0},
    };
    std::map<std::string, StreamedAnswer> answers = answersByPath(cases);
    answers["/small"] = {ok + "Content-Encoding: br\r\n\r\n" + support::brotliOfZeros(kGet / 64)};
    support::StreamingHttpPeer peer(std::move(answers));
    const std::string origin = "http://127.0.0.1:" + std::to_string(peer.port());
    // A large block freed raises the allocator's threshold for blocks mapped on their own, as a
    // client's textures and earlier answers do: smaller blocks then come from the heap, which
    // keeps them touched when they are freed. What a first transfer sets up is paid here.
    void* (*volatile allocate)(size_t) = std::malloc;
    std::free(allocate(size_t(16) << 20));
    ASSERT_EQ(transfer(origin + "/small", kGet)->body.size(), kGet / 64);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpResponsePtr response;
        const uint64_t resident = support::residentPeakDuring([&] { response = transfer(origin + c.path, kGet); });
        ASSERT_TRUE(response);
        EXPECT_EQ(response->errorMessage, "the answer's body exceeded 64 MiB");
        EXPECT_LE(resident, kGet + c.window + slack) << "rose by " << (resident >> 10) << " KiB";
    }
}

TEST(HttpRequestWorker, TheBoundsHoldOverTls)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("velmora-worker-tls-" + std::to_string(::getpid()));
    const TlsFixture tls(dir);
    loopbackhttp::TrustTestCa trust(tls);
    loopbackhttp::Running<httplib::SSLServer> https(tls.serverCert.c_str(), tls.serverKey.c_str());
    https.server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(kBound, 's'), "application/octet-stream");
    });
    https.server.Get("/long-header", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Long", std::string(kHeaderBound, 'a'));
        res.set_content("x", "text/plain");
    });
    std::atomic<uint64_t> sent{0};
    https.server.Get("/endless", [&sent](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&sent](size_t offset, httplib::DataSink& sink) {
            const std::string block(16384, 'e');
            sent = offset;
            return offset < kEndless && sink.write(block.data(), block.size());
        });
    });
    https.start();
    const std::string origin = "https://localhost:" + std::to_string(https.port);

    const HttpResponsePtr small = transfer(origin + "/small");
    EXPECT_EQ(small->errorCode, HttpResponse::Success) << small->errorMessage;
    EXPECT_TRUE(small->body == std::string(kBound, 's')) << small->body.size() << " bytes";

    const HttpResponsePtr header = transfer(origin + "/long-header");
    EXPECT_EQ(header->errorCode, HttpResponse::HeadersTooLarge) << header->errorMessage;

    const HttpResponsePtr endless = transfer(origin + "/endless");
    EXPECT_EQ(endless->errorCode, HttpResponse::BodyTooLarge) << endless->errorMessage;
    EXPECT_TRUE(endless->body.empty());
    EXPECT_LT(sent.load(), kEndless / 2);
    std::filesystem::remove_all(dir);
}

} // namespace
