// The web client's pure rules: error texts, progress percentages, the progress throttle and
// download speeds (64-bit: sizes past 2 GiB must not wrap).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "web/client/http.h"

namespace {

// Builds a response field by field. With the default error code, response(404) is a completed
// exchange with a bad status, while the cases that pass status 0 and a code are failures of the
// transfer itself.
HttpResponse response(int status, int errorCode = HttpResponse::Success, std::string message = {})
{
    HttpResponse r;
    r.status = status;
    r.errorCode = errorCode;
    r.errorMessage = std::move(message);
    return r;
}

TEST(Http, ErrorTexts)
{
    struct Case
    {
        // Empty means that no response exists at all; the loop below turns it into a null pointer
        // for errorText.
        std::optional<HttpResponse> response;
        bool canceled;
        std::string text;
    } cases[] = {
        {std::nullopt, false, "http_error::no_response"},
        {response(200), false, ""},
        {response(204), false, ""},
        {response(299), false, ""},
        {response(404), false, "http_status::404"},
        {response(302), false, "http_status::302"},
        {response(200), true, "canceled"},
        {response(0, HttpResponse::Canceled, "Canceled"), false, "canceled"},
        {response(0, 1, "Connection"), false, "Connection"},
        {response(0, 10, "SSLServerVerification"), false, "SSLServerVerification"},
        {response(0, 4, ""), false, "http_error_code::4"},
        {response(0, HttpResponse::InsecureRedirect, "InsecureRedirect"), false, "InsecureRedirect"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Http::errorText(c.response ? &*c.response : nullptr, c.canceled), c.text) << c.text;
}

TEST(Http, ProgressPercent)
{
    // A total of zero or less gives 0, fractions are cut off (2 of 3 is 66, not 67), and results
    // are held within 0 to 100. The last case is 6 GiB of 8 GiB, which no 32-bit count could hold.
    struct Case
    {
        int64_t current, total;
        int percent;
    } cases[] = {
        {5, 0, 0},     {5, -1, 0},  {0, 10, 0},
        {1, 3, 33},    {2, 3, 66},  {10, 10, 100},
        {20, 10, 100}, {-5, 10, 0}, {int64_t(3) << 31, int64_t(4) << 31, 75},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Http::calcProgress(c.current, c.total), c.percent) << c.current << "/" << c.total;
}

TEST(Http, ProgressThrottle)
{
    // (progress, time of the call, reported?) in order, one operation.
    struct Step
    {
        int progress;
        int64_t now;
        bool reported;
    } steps[] = {
        {10, 5000, true},                     // the first always
        {40, 5050, false},                    // 50 ms later
        {45, 5099, false}, {50, 5100, true},  // 100 ms after the last report
        {60, 5150, false}, {100, 5151, true}, // 100 % always
        {100, 5152, true},
    };
    // Carried from step to step, so the order of the steps matters. Only a reported call may move
    // it: after the report at 5000, the refused calls at 5050 and 5099 must leave it alone, or the
    // one at 5100 would not be 100 ms later.
    int64_t last = 0;
    for (const Step& s : steps)
        EXPECT_EQ(Http::shouldReportProgress(last, s.progress, s.now), s.reported) << s.progress << "@" << s.now;
}

TEST(Http, DownloadSpeed)
{
    // 1000 bytes in 500 ms are 1000 * 1000 / 500 = 2000 a second; the earlier speed, 7, plays no
    // part once time has passed.
    EXPECT_EQ(Http::calcSpeed(1000, 0, 500, 7), 2000);
    EXPECT_EQ(Http::calcSpeed(1000, 0, 0, 7), 7); // no time passed: the earlier speed
    // 3 GiB in 1 s: bytes times 1000 must not overflow, nor the result wrap.
    const int64_t threeGiB = int64_t(3) << 30;
    EXPECT_EQ(Http::calcSpeed(threeGiB, 0, 1000, 0), threeGiB);
}

TEST(Http, RefusalsBeforeInitUseNoId)
{
    Http http;
    EXPECT_EQ(http.post("http://127.0.0.1:9/", "", 1, false, false), -1);
    EXPECT_EQ(http.get("http://127.0.0.1:9/", 1), -1);
    EXPECT_EQ(http.download("http://127.0.0.1:9/", "/a", 1), -1);
    EXPECT_EQ(http.ws("ws://127.0.0.1:9/", 1), -1);
    // The first id is still 1, so none of the four refused calls above used one up.
    EXPECT_EQ(http.createOperation("x").second, 1);
}

TEST(Http, HeadersThatWouldBreakTheHeaderBlockAreRefused)
{
    Http http;
    http.addCustomHeader("X-Kept", "1");
    http.addCustomHeader("user-agent", "mine/1"); // replaces the default, whatever its case
    // The NUL case gives its length, 3, because a string built from the bare literal would end at
    // the NUL and arrive as a harmless "a".
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"X-Bad", "a\r\nInjected: 1"},
                                                                                      {"X-Bad", "a\nb"},
                                                                                      {"X-Bad\r\nInjected", "1"},
                                                                                      {"X-Bad", std::string("a\0b", 3)},
                                                                                      {"X:Bad", "1"},
                                                                                      {"", "1"}})
        http.addCustomHeader(name, value);
    // Refused as well, so "mine/1" set above must survive.
    http.setUserAgent("agent\r\nInjected: 1");
    const auto headers = http.prepareRequest("http://127.0.0.1/", "GET", 2)->headers;
    // Compares the whole list, so order counts: the replaced header comes before X-Kept though it
    // was set later.
    EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{{"user-agent", "mine/1"}, {"X-Kept", "1"}}));
}

TEST(Http, DestroyedWithoutTerminateStopsItsThreads)
{
    // A listener that never accepts: the get and the websocket both hang in their transfers.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one, and getsockname below reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    // The system completes connections into the backlog without an accept, so both clients connect
    // and then wait for an answer.
    ASSERT_EQ(listen(fd, 8), 0);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string origin = "127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    {
        Http http;
        http.init();
        EXPECT_EQ(http.get("http://" + origin, 30), 1);
        EXPECT_EQ(http.ws("ws://" + origin, 30), 2);
        // Gives both transfers time to start, so that the destructor meets them while they hang.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } // no terminate: the destructor must stop the worker and the web I/O thread
    // Closed only after the inner scope: closing sooner could reset the waiting connections and
    // end the transfers by itself.
    close(fd);
}

} // namespace
