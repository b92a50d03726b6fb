#pragma once

// g_http: HTTP(S) gets, posts and downloads and websockets for Lua modules. Every call returns an
// operation id at once (ids from 1, one counter for all kinds, -1 for a refusal); progress and
// results reach fields of the Lua table "g_http" through events posted to g_dispatcher.
// Threads: the calls and every event run on the logic thread. One request worker performs the
// transfers one at a time, first in first out, and calls the progress and completion callbacks;
// its watchdog stops a cancelled or overdue transfer. Websockets run on the web I/O thread.
// `m_mutex` guards the operation, websocket and download tables only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

#include "util/constanttext.h"

class HttpRequestWorker;
class WebSocketClient;

// The words of the websocket's unread-bound error around the numbers of its bounds.
namespace httptexts {
inline constexpr std::string_view kWsUnreadStart = "more than ";
inline constexpr std::string_view kWsUnreadMiddle = " messages or ";
inline constexpr std::string_view kWsUnreadRest = " MiB waited unread";
} // namespace httptexts

// One transfer as the worker performs it. Written on the calling thread before it is queued;
// afterwards only `cancel` changes.
struct HttpRequest
{
    using Progress = std::function<bool(int64_t current, int64_t total)>;

    // What one answer may bring in; the worker ends a transfer past a bound with an error that
    // names it. A status line; the status line and headers together; the body as it reaches the
    // caller (decoded), and on the wire, framing and compressed bytes included, an eighth more.
    static constexpr uint64_t kMaxStatusLineBytes = uint64_t(1) << 10;
    static constexpr uint64_t kMaxHeaderBytes = uint64_t(64) << 10;
    static constexpr uint64_t kMaxBodyBytes = uint64_t(64) << 20; // gets and posts
    // A download is held in memory (the download store) until it is written.
    static constexpr uint64_t kMaxDownloadBytes = uint64_t(1) << 30;

    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers; // names unique without regard to case
    std::string body;
    int connectTimeout = 2;     // seconds
    int transferTimeout = 1800; // seconds, the whole transfer
    bool followRedirects = true;
    uint64_t maxBodyBytes = kMaxBodyBytes;
    Progress progress; // false stops the transfer
    std::atomic<bool> cancel{false};

    void setHeader(const std::string& name, const std::string& value);
};
using HttpRequestPtr = std::shared_ptr<HttpRequest>;

// What came back: a status when a response arrived, else an error code and its name.
struct HttpResponse
{
    // The worker's error codes: the transfer library's own, plus a few of its own past them.
    enum Error : int
    {
        Success = 0,
        ExceedRedirectCount = 6,
        Canceled = 7,
        InvalidUrl = 100,
        InsecureRedirect = 101,
        HeadersTooLarge = 102,
        BodyTooLarge = 103,
    };

    int status = 0;
    int errorCode = Success;
    std::string errorMessage;
    std::string body;
};
using HttpResponsePtr = std::shared_ptr<HttpResponse>;

struct HttpResult
{
    std::string url;
    int operationId = 0;
    int status = 0;
    int64_t size = 0;
    std::atomic<int> progress{0};
    std::atomic<int64_t> speed{0};
    std::atomic<bool> connected{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> canceled{false};
    std::string postData;
    std::string response;
    std::string error;
    HttpRequestPtr request;
};
using HttpResultPtr = std::shared_ptr<HttpResult>;

class Http
{
public:
    static constexpr const char* kDefaultUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
        "Safari/537.36";
    static constexpr int kMaxRedirects = 5;
    // A websocket's messages reach Lua in batches, one a pass of the loop (each socket its own):
    // at most kWsMessagesPerPass, and none after kWsBytesPerPass have been handed over or
    // kWsPassBudgetUs have passed (at least one a pass); the rest waits, in order, for the next
    // pass. A socket whose unread messages would pass kWsMaxUnreadMessages or kWsMaxUnreadBytes
    // ends with the error kWsUnreadError; what it took before is still raised, then the error.
    static constexpr size_t kWsMessagesPerPass = 256;
    static constexpr size_t kWsBytesPerPass = 1024 * 1024;
    static constexpr int64_t kWsPassBudgetUs = 4000;
    static constexpr size_t kWsMaxUnreadMessages = 100000;
    static constexpr size_t kWsMaxUnreadBytes = 64u * 1024 * 1024;
    static_assert(kWsMaxUnreadBytes % (1024 * 1024) == 0, "the error names the bound in whole MiB");
    static constexpr std::string_view kWsUnreadError =
        stdext::joined_text<httptexts::kWsUnreadStart, stdext::decimal_text<kWsMaxUnreadMessages>::value,
                            httptexts::kWsUnreadMiddle, stdext::decimal_text<kWsMaxUnreadBytes / (1024 * 1024)>::value,
                            httptexts::kWsUnreadRest>::value;

    Http();
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    void init();
    void terminate();
    bool isRunning() const { return m_running.load(); }

    // Settings, logic thread only.
    // A name or value that would break the header block (CR, LF, NUL) is refused with an error.
    void setUserAgent(const std::string& userAgent);
    const std::string& getUserAgent() const { return m_userAgent; }
    void setEnableTimeOutOnReadWrite(bool on) { m_enableTimeOutOnReadWrite = on; }
    void addCustomHeader(const std::string& name, const std::string& value);

    int get(const std::string& url, int timeout);
    int post(const std::string& url, const std::string& data, int timeout, bool isJson, bool checkContentLength);
    int download(const std::string& url, const std::string& path, int timeout);
    int ws(const std::string& url, int timeout);
    bool wsSend(int operationId, const std::string& message);
    bool wsClose(int operationId);
    bool cancel(int operationId);

    // The download store, by path with or without its leading "/".
    HttpResultPtr getFile(std::string path);

    // Shared steps of the operations.
    std::pair<HttpResultPtr, int> createOperation(const std::string& url);
    HttpRequestPtr prepareRequest(const std::string& url, const std::string& method, int timeout);
    void removeOperation(int operationId);
    static std::string errorText(const HttpResponse* response, bool canceled);
    static int calcProgress(int64_t current, int64_t total);
    // The throttle of progress events: at most one per 100 ms below 100 %, the first and 100 %
    // always. `lastReport` is the operation's own (milliseconds, 0 before the first report).
    static bool shouldReportProgress(int64_t& lastReport, int progress, int64_t now);
    // Speed in bytes per second between two samples; the earlier speed when no time passed.
    static int64_t calcSpeed(int64_t bytes, int64_t sampleBytes, int64_t elapsedMs, int64_t previous);

    enum class Kind
    {
        Get,
        Post,
        Download
    };
    // The worker's progress callback of one transfer: stores the percentage (and the speed of a
    // download) and posts a throttled progress event; false once the operation finished or was
    // cancelled.
    static HttpRequest::Progress makeProgressCallback(const HttpResultPtr& result, Kind kind);

private:
    int start(Kind kind, const HttpResultPtr& result, int operationId, const std::string& path);
    std::vector<std::pair<std::string, std::string>> handshakeHeaders() const;
    void stopThreads();

    std::atomic<bool> m_running{false};
    bool m_enableTimeOutOnReadWrite = false;
    std::atomic<int> m_nextOperationId{1};
    std::unordered_map<int, HttpResultPtr> m_operations;
    std::unordered_map<int, uint64_t> m_websockets; // operation id -> socket of the web I/O thread
    std::unordered_map<std::string, HttpResultPtr> m_downloads;
    std::string m_userAgent = kDefaultUserAgent;
    std::map<std::string, std::string> m_customHeaders;
    std::mutex m_mutex;
    std::unique_ptr<HttpRequestWorker> m_worker;
    std::unique_ptr<WebSocketClient> m_webSockets;
};

extern Http g_http;
