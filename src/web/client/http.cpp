#include "web/client/http.h"

#include <csignal>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "lua/luainterface.h"
#include "util/crypt.h"
#include "util/string.h"
#include "util/time.h"
#include "web/client/httprequestworker.h"
#include "web/client/websocketclient.h"

Http g_http;

namespace {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Header names compare without regard to case: a later value replaces an earlier one.
void setHeaderIn(HeaderList& headers, const std::string& name, const std::string& value)
{
    const std::string key = stdext::lowercase_copy(name);
    for (auto& [existing, existingValue] : headers) {
        if (stdext::lowercase_copy(existing) == key) {
            existing = name;
            existingValue = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

constexpr std::chrono::milliseconds kWebSocketCloseGrace{500};

// The messages of one websocket on their way to Lua, then its last event. The web I/O thread
// appends; the logic thread raises them, a batch a pass of the loop (Http's bounds), through
// one drain event posted while something waits. A peer that floods small messages once
// posted one event per message, and a pass ran every event posted since the last: millions of
// messages reached Lua in seconds, the queue grew by hundreds of megabytes and a pass took up
// to two seconds. The two vectors trade places, so a steady stream allocates nothing.
struct WsInbox
{
    std::mutex mutex;
    // Under the lock:
    std::vector<std::string> arrived;
    size_t unreadCount = 0; // arrived plus what the logic thread took and has not yet raised
    size_t unreadBytes = 0;
    bool draining = false;           // a drain event is posted or running
    std::function<void()> lastEvent; // the close or error, raised after every message
    // Logic thread only:
    std::vector<std::string> taken;
    size_t next = 0; // the first of `taken` not yet raised
};
using WsInboxPtr = std::shared_ptr<WsInbox>;

void postDrain(const WsInboxPtr& inbox, const HttpResultPtr& result);

// Logic thread: one pass's batch, then the last event once nothing else waits.
void drainInbox(const WsInboxPtr& inbox, const HttpResultPtr& result)
{
    size_t count = 0;
    size_t bytes = 0;
    const int64_t deadline = stdext::micros() + Http::kWsPassBudgetUs;
    while (count < Http::kWsMessagesPerPass && bytes < Http::kWsBytesPerPass &&
           (count == 0 || stdext::micros() < deadline)) {
        if (inbox->next == inbox->taken.size()) {
            inbox->taken.clear();
            inbox->next = 0;
            std::lock_guard lock(inbox->mutex);
            inbox->taken.swap(inbox->arrived);
            if (inbox->taken.empty())
                break;
        }
        std::string message = std::move(inbox->taken[inbox->next++]);
        ++count;
        bytes += message.size();
        g_lua.callGlobalField("g_http", "onWsMessage", result->operationId, message);
    }
    std::function<void()> last;
    bool again = false;
    {
        std::lock_guard lock(inbox->mutex);
        inbox->unreadCount -= count;
        inbox->unreadBytes -= bytes;
        if (inbox->next < inbox->taken.size() || !inbox->arrived.empty())
            again = true;
        else if (inbox->lastEvent)
            last = std::move(inbox->lastEvent);
        inbox->draining = again;
    }
    if (again)
        postDrain(inbox, result);
    else if (last)
        last();
}

void postDrain(const WsInboxPtr& inbox, const HttpResultPtr& result)
{
    g_dispatcher.addEvent([inbox, result] { drainInbox(inbox, result); });
}

// Web I/O thread: the socket's last event, behind its messages.
void queueLastEvent(const WsInboxPtr& inbox, const HttpResultPtr& result, std::function<void()> event)
{
    bool post = false;
    {
        std::lock_guard lock(inbox->mutex);
        inbox->lastEvent = std::move(event);
        post = !inbox->draining;
        inbox->draining = true;
    }
    if (post)
        postDrain(inbox, result);
}

// A line break would end the header early and start another one of the caller's making.
bool breaksHeaderBlock(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

void HttpRequest::setHeader(const std::string& name, const std::string& value) { setHeaderIn(headers, name, value); }

Http::Http() = default;

void Http::setUserAgent(const std::string& userAgent)
{
    if (breaksHeaderBlock(userAgent)) {
        g_logger.error("Http::setUserAgent refused: the text holds a line break or a zero byte");
        return;
    }
    m_userAgent = userAgent;
}

void Http::addCustomHeader(const std::string& name, const std::string& value)
{
    if (name.empty() || breaksHeaderBlock(name) || breaksHeaderBlock(value) || name.find(':') != std::string::npos) {
        g_logger.error("Http::addCustomHeader refused: a header name or value that breaks the header block");
        return;
    }
    m_customHeaders[name] = value;
}

Http::~Http()
{
    // A process ending without terminate still stops the threads first (a joinable thread
    // destroyed would end it through std::terminate), and leaves no hook to a dead store.
    if (m_running.exchange(false))
        g_resources.hooks().downloadLookup = nullptr;
    stopThreads();
}

void Http::init()
{
    if (m_running.load())
        return;
    // OpenSSL writes to sockets whose peer may have gone: a broken pipe must be an error, not
    // the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (!m_worker)
        m_worker = std::make_unique<HttpRequestWorker>();
    if (!m_webSockets)
        m_webSockets = WebSocketClient::create();
    g_resources.hooks().downloadLookup = [this](const std::string& name) -> DownloadedFilePtr {
        const HttpResultPtr result = getFile(name);
        return result ? DownloadedFilePtr(result, &result->response) : nullptr;
    };
    m_running = true;
}

void Http::terminate()
{
    if (!m_running.exchange(false))
        return;
    std::vector<HttpRequestPtr> requests;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, result] : m_operations) {
            result->canceled = true;
            if (result->request)
                requests.push_back(result->request);
        }
        m_websockets.clear();
        m_operations.clear();
        m_downloads.clear();
    }
    for (const HttpRequestPtr& request : requests)
        request->cancel = true;
    g_resources.hooks().downloadLookup = nullptr;
    stopThreads();
}

void Http::stopThreads()
{
    // The websockets first: their servers get the closing handshake while the worker stops.
    if (m_webSockets) {
        m_webSockets->shutdown(m_running.load() ? std::chrono::milliseconds(0) : kWebSocketCloseGrace);
        m_webSockets.reset();
    }
    if (m_worker) {
        m_worker->stop();
        m_worker.reset();
    }
}

std::pair<HttpResultPtr, int> Http::createOperation(const std::string& url)
{
    const int id = m_nextOperationId.fetch_add(1);
    auto result = std::make_shared<HttpResult>();
    result->url = url;
    result->operationId = id;
    std::lock_guard lock(m_mutex);
    m_operations[id] = result;
    return {result, id};
}

HttpRequestPtr Http::prepareRequest(const std::string& url, const std::string& method, int timeout)
{
    auto request = std::make_shared<HttpRequest>();
    request->url = url;
    request->method = method;
    request->connectTimeout = timeout;
    if (m_enableTimeOutOnReadWrite)
        request->transferTimeout = timeout;
    request->followRedirects = true;
    request->headers = handshakeHeaders();
    return request;
}

std::vector<std::pair<std::string, std::string>> Http::handshakeHeaders() const
{
    HeaderList headers;
    setHeaderIn(headers, "User-Agent", m_userAgent);
    for (const auto& [name, value] : m_customHeaders)
        setHeaderIn(headers, name, value);
    return headers;
}

void Http::removeOperation(int operationId)
{
    std::lock_guard lock(m_mutex);
    m_operations.erase(operationId);
}

HttpResultPtr Http::getFile(std::string path)
{
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    std::lock_guard lock(m_mutex);
    const auto it = m_downloads.find(path);
    return it == m_downloads.end() ? nullptr : it->second;
}

std::string Http::errorText(const HttpResponse* response, bool canceled)
{
    if (!response)
        return "http_error::no_response";
    if (response->errorCode == HttpResponse::Canceled || canceled)
        return "canceled";
    if (response->errorCode != HttpResponse::Success)
        return response->errorMessage.empty() ? fmt::format("http_error_code::{}", response->errorCode)
                                              : response->errorMessage;
    if (response->status >= 200 && response->status <= 299)
        return {};
    if (!response->errorMessage.empty())
        return fmt::format("http_status::{} {}", response->status, response->errorMessage);
    return fmt::format("http_status::{}", response->status);
}

int Http::calcProgress(int64_t current, int64_t total)
{
    if (total <= 0)
        return 0;
    const double percent = static_cast<double>(current) / static_cast<double>(total) * 100.0;
    if (!(percent > 0))
        return 0;
    return percent >= 100 ? 100 : static_cast<int>(percent);
}

bool Http::shouldReportProgress(int64_t& lastReport, int progress, int64_t now)
{
    if (progress < 100 && lastReport != 0 && now - lastReport < 100)
        return false;
    lastReport = now > 0 ? now : 1; // 0 means "never reported"
    return true;
}

int64_t Http::calcSpeed(int64_t bytes, int64_t sampleBytes, int64_t elapsedMs, int64_t previous)
{
    if (elapsedMs <= 0)
        return previous;
    return (bytes - sampleBytes) * 1000 / elapsedMs;
}

int Http::get(const std::string& url, int timeout)
{
    if (!m_running.load() || !m_worker) {
        g_logger.error("Http::get called while the client is not running ({})", url);
        return -1;
    }
    auto [result, id] = createOperation(url);
    result->request = prepareRequest(url, "GET", timeout > 0 ? timeout : 2);
    return start(Kind::Get, result, id, {});
}

int Http::post(const std::string& url, const std::string& data, int timeout, bool isJson, bool)
{
    if (data.empty()) {
        g_logger.error("Invalid post request for {}, empty data, use get instead", url);
        return -1;
    }
    if (!m_running.load() || !m_worker) {
        g_logger.error("Http::post called while the client is not running ({})", url);
        return -1;
    }
    auto [result, id] = createOperation(url);
    result->postData = data;
    HttpRequestPtr request = prepareRequest(url, "POST", timeout > 0 ? timeout : 2);
    request->body = data;
    request->setHeader("Accept", "*/*");
    request->setHeader("Connection", "close");
    request->setHeader("Content-Type", isJson ? "application/json" : "application/x-www-form-urlencoded");
    result->request = std::move(request);
    return start(Kind::Post, result, id, {});
}

int Http::download(const std::string& url, const std::string& path, int timeout)
{
    if (!m_running.load() || !m_worker) {
        g_logger.error("Http::download called while the client is not running ({})", url);
        return -1;
    }
    auto [result, id] = createOperation(url);
    result->request = prepareRequest(url, "GET", timeout > 0 ? timeout : 2);
    result->request->maxBodyBytes = HttpRequest::kMaxDownloadBytes;
    return start(Kind::Download, result, id, path);
}

HttpRequest::Progress Http::makeProgressCallback(const HttpResultPtr& result, Kind kind)
{
    // Worker thread, every call of the same transfer: no lock, nothing allocated unless a
    // report goes out.
    // The record holds its request, which holds this callback: a weak reference, or neither
    // would ever be freed. The completion job holds the record while the transfer runs.
    return [weak = std::weak_ptr<HttpResult>(result), kind, lastReport = int64_t(0), sampleTime = stdext::millis(),
            sampleBytes = int64_t(0)](int64_t current, int64_t total) mutable {
        const int64_t now = stdext::millis();
        const int progress = calcProgress(current, total);
        const HttpResultPtr result = weak.lock();
        if (!result || result->finished.load() || result->canceled.load())
            return false;
        int64_t speed = 0;
        if (kind == Kind::Download) {
            speed = calcSpeed(current, sampleBytes, now - sampleTime, result->speed.load());
            if (now - sampleTime > 0) {
                sampleTime = now;
                sampleBytes = current;
            }
            result->speed = speed;
        }
        result->progress = progress;
        if (shouldReportProgress(lastReport, progress, now)) {
            g_dispatcher.addEvent([result, kind, progress, speed] {
                if (result->finished.load() || result->canceled.load())
                    return;
                if (kind == Kind::Download)
                    g_lua.callGlobalField("g_http", "onDownloadProgress", result->operationId, result->url, progress,
                                          speed);
                else
                    g_lua.callGlobalField("g_http", kind == Kind::Get ? "onGetProgress" : "onPostProgress",
                                          result->operationId, result->url, progress);
            });
        }
        return true;
    };
}

int Http::start(Kind kind, const HttpResultPtr& result, int operationId, const std::string& path)
{
    result->request->progress = makeProgressCallback(result, kind);

    // Worker thread (or the calling thread for a refusal): the record is complete before the
    // event is posted.
    auto finish = [this, result, kind, path](HttpResponse* response, bool refused) {
        result->finished = true;
        if (response) {
            result->status = response->status;
            // Moved, not copied: a body may be as large as its bound.
            result->response = std::move(response->body);
            result->size = static_cast<int64_t>(result->response.size());
            result->progress = 100;
        }
        result->error = refused ? std::string("http_error::queue") : errorText(response, result->canceled.load());
        std::string checksum;
        if (kind == Kind::Download)
            checksum = g_crypt.crc32(result->response, false);
        removeOperation(result->operationId);
        g_dispatcher.addEvent([this, result, kind, path, checksum = std::move(checksum)] {
            if (kind != Kind::Download) {
                g_lua.callGlobalField("g_http", kind == Kind::Get ? "onGet" : "onPost", result->operationId,
                                      result->url, result->error, result->response);
                return;
            }
            if (result->error.empty()) {
                std::string key = path;
                if (!key.empty() && key.front() == '/')
                    key.erase(0, 1);
                std::lock_guard lock(m_mutex);
                m_downloads[key] = result;
            }
            g_lua.callGlobalField("g_http", "onDownload", result->operationId, result->url, result->error, path,
                                  checksum);
        });
    };

    if (!m_worker->queue(result->request, [finish](const HttpResponsePtr& response) { finish(response.get(), false); }))
        finish(nullptr, true); // only while the worker stops
    return operationId;
}

int Http::ws(const std::string& url, int timeout)
{
    if (!m_running.load() || !m_webSockets) {
        g_logger.error("Http::ws called while the client is not running ({})", url);
        return -1;
    }
    // Named copies, not a structured binding: the handlers below capture them, which clang
    // before 16 refuses for binding names.
    const std::pair<HttpResultPtr, int> operation = createOperation(url);
    const HttpResultPtr& result = operation.first;
    const int operationId = operation.second;

    // Web I/O thread: only the tables, under the lock, and posts.
    WebSocketClient::Events events;
    events.open = [result] {
        result->connected = true;
        g_dispatcher.addEvent([result] {
            g_lua.callGlobalField("g_http", "onWsOpen", result->operationId, std::string("code::websocket_open"));
        });
    };
    auto inbox = std::make_shared<WsInbox>();
    events.message = [result, inbox](std::string message) -> std::string_view {
        bool post = false;
        {
            std::lock_guard lock(inbox->mutex);
            if (inbox->unreadCount >= kWsMaxUnreadMessages || inbox->unreadBytes + message.size() > kWsMaxUnreadBytes)
                return kWsUnreadError;
            ++inbox->unreadCount;
            inbox->unreadBytes += message.size();
            inbox->arrived.push_back(std::move(message));
            post = !inbox->draining;
            inbox->draining = true;
        }
        if (post)
            postDrain(inbox, result);
        return {};
    };
    auto forget = [this, operationId] {
        std::lock_guard lock(m_mutex);
        m_websockets.erase(operationId);
        m_operations.erase(operationId);
    };
    events.error = [result, inbox, forget](const std::string& reason) {
        result->error = reason;
        std::string text = "close_code::error " + reason;
        forget();
        queueLastEvent(inbox, result, [result, text = std::move(text)] {
            g_lua.callGlobalField("g_http", "onWsError", result->operationId, text);
        });
    };
    events.close = [result, inbox, forget](const std::string& breach) {
        forget();
        std::string text = breach.empty() ? std::string("close_code::normal") : "close_code::" + breach;
        queueLastEvent(inbox, result, [result, text = std::move(text)] {
            g_lua.callGlobalField("g_http", "onWsClose", result->operationId, text);
        });
    };

    const int seconds = timeout > 0 ? timeout : 2;
    // The lock spans the start so that an early failure finds the table entry to remove.
    std::lock_guard lock(m_mutex);
    m_websockets[operationId] = m_webSockets->open(url, std::chrono::seconds(seconds), handshakeHeaders(),
                                                   std::move(events));
    return operationId;
}

bool Http::wsSend(int operationId, const std::string& message)
{
    uint64_t socket = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_websockets.find(operationId);
        if (it == m_websockets.end())
            return false;
        socket = it->second;
    }
    if (m_webSockets)
        m_webSockets->send(socket, message);
    return true;
}

bool Http::wsClose(int operationId)
{
    cancel(operationId);
    return true;
}

bool Http::cancel(int operationId)
{
    std::optional<uint64_t> socket;
    HttpRequestPtr request;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_websockets.find(operationId); it != m_websockets.end())
            socket = it->second;
        if (const auto it = m_operations.find(operationId); it != m_operations.end()) {
            if (!it->second->canceled.exchange(true))
                request = it->second->request;
        }
    }
    if (socket && m_webSockets)
        m_webSockets->close(*socket, WebSocketClient::kNormalClosure, "Normal closure");
    if (request) {
        request->cancel = true;
        if (m_worker)
            m_worker->wake();
    }
    return true;
}
