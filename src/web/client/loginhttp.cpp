#include "web/client/loginhttp.h"

#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/runtime/eventdispatcher.h"
#include "app/runtime/workerpool.h"
#include "core/logging/logger.h"
#include "lua/luainterface.h"
#include "util/jsondepth.h"
#include "web/client/boundedhttpclient.h"
#include "web/client/http.h"
#include "web/client/httplog.h"

using json = nlohmann::json;

namespace {

// The service's own figures: a slow login server is waited for, a stalled upload is not.
constexpr time_t kConnectTimeoutSeconds = 300;
constexpr time_t kReadTimeoutSeconds = 300;
constexpr time_t kWriteTimeoutSeconds = 5;

constexpr const char* kInvalidJson = "Invalid response received from server (expected JSON).";

// A login reply holds one account's session, characters and worlds: a few kilobytes, rarely
// over a hundred. Anything past this is refused while it arrives, so a hostile service
// can neither fill the memory nor keep the pool (and with it the exit) busy parsing for long.
constexpr size_t kMaxReplyBytes = 4 * 1024 * 1024;
constexpr const char* kReplyTooLarge = "Invalid response received from server (larger than 4 MiB).";
static_assert(stdext::kMaxJsonDepth == 512, "the message below names the depth");
constexpr const char* kReplyTooDeep = "Invalid response received from server (JSON nested deeper than 512 levels).";

// The exchanges running now, by a duplicate of their socket, so termination can end them: a
// blocked connect, TLS handshake or read ends when its socket is shut down (closing it would
// not wake it, and its number could be reused at once).
struct RunningExchanges
{
    std::mutex mutex;
    std::set<int> sockets;
    bool interrupted = false;
};

RunningExchanges& runningExchanges()
{
    static RunningExchanges running;
    return running;
}

// One exchange's entry in the registry, for as long as it runs.
class RunningExchange
{
public:
    RunningExchange() = default;
    ~RunningExchange() { release(); }
    RunningExchange(const RunningExchange&) = delete;
    RunningExchange& operator=(const RunningExchange&) = delete;

    bool interrupted() const
    {
        RunningExchanges& running = runningExchanges();
        std::lock_guard lock(running.mutex);
        return running.interrupted;
    }

    // The client made its socket (before it connects).
    void attach(int fd)
    {
        RunningExchanges& running = runningExchanges();
        std::lock_guard lock(running.mutex);
        releaseLocked(running);
        m_socket = ::dup(fd);
        if (m_socket < 0)
            return;
        running.sockets.insert(m_socket);
        if (running.interrupted)
            ::shutdown(m_socket, SHUT_RDWR);
    }

    void release()
    {
        RunningExchanges& running = runningExchanges();
        std::lock_guard lock(running.mutex);
        releaseLocked(running);
    }

private:
    void releaseLocked(RunningExchanges& running)
    {
        if (m_socket < 0)
            return;
        running.sockets.erase(m_socket);
        ::close(m_socket);
        m_socket = -1;
    }

    int m_socket = -1;
};

// Bytes that would break the request line or the Host header.
bool breaksRequestLine(const std::string& text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

// "errorCode" as the service sends it: a number (a fraction cut towards zero) or a boolean.
// Anything else, or a number beyond 32 bits, is a member of the wrong type.
int readErrorCode(const json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number > uint64_t(std::numeric_limits<int32_t>::max()))
            throw std::out_of_range("errorCode out of range");
        return int(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<int64_t>();
        if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
            throw std::out_of_range("errorCode out of range");
        return int(number);
    }
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        if (!std::isfinite(number) || number < double(std::numeric_limits<int32_t>::min()) ||
            number > double(std::numeric_limits<int32_t>::max()))
            throw std::out_of_range("errorCode out of range");
        return int(number);
    }
    throw std::invalid_argument("errorCode is not a number");
}

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::strict); }

LoginHttp::Outcome failure(std::string message, int code)
{
    LoginHttp::Outcome outcome;
    outcome.message = std::move(message);
    outcome.code = code;
    return outcome;
}

} // namespace

LoginHttp::~LoginHttp() = default;

void LoginHttp::httpLogin(const std::string& host, const std::string& path, uint16_t port, const std::string& email,
                          const std::string& password, int requestId, bool plainHttp, const std::string& token)
{
    // OpenSSL writes to sockets whose peer may have gone: a broken pipe must be an error, not
    // the end of the process.
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });

    Login login{host, path, port, email, password, requestId, plainHttp, token};
    if (m_busy) {
        m_waiting.push_back(std::move(login));
        return;
    }
    m_busy = true;
    start(std::move(login));
}

void LoginHttp::start(Login login)
{
    auto self = std::static_pointer_cast<LoginHttp>(shared_from_this());
    if (!g_workerPool) {
        // The program is ending (the pool is gone): nothing is sent.
        const int requestId = login.requestId;
        g_dispatcher.addEvent([self = std::move(self), requestId] {
            self->finish(requestId, failure("Failed to connect to login server.", -1));
        });
        return;
    }
    g_workerPool->detach_task(
        [self = std::move(self), login = std::move(login)]() mutable { runTask(std::move(self), login); });
}

void LoginHttp::runTask(LoginHttpPtr self, const Login& login)
{
    Outcome outcome;
    try {
        outcome = self->perform(login);
    } catch (const std::exception& e) {
        g_logger.error("Login failed: {}", e.what());
        outcome = failure("Failed to connect to login server.", -1);
    }
    // The event takes the task's reference: the object is released on the logic thread. Only
    // a dispatcher already shut down (the program ends) refuses it; the pool's own wait then
    // orders this release before the Lua state closes.
    const int requestId = login.requestId;
    g_dispatcher.addEvent(
        [self = std::move(self), requestId, outcome = std::move(outcome)] { self->finish(requestId, outcome); });
}

LoginHttp::Outcome LoginHttp::perform(const Login& login)
{
    errorMessage.clear();
    const bool https = !login.plainHttp;
    const std::optional<std::string> body = requestBody(login.email, login.password, login.token, https);
    if (!body)
        return failure("Invalid characters in e-mail, password or token.", -1);

    const HttpResponse response = https ? loginHttpsJson(login, *body) : loginHttpJson(login, *body);
    // A 200 reply the exchange already refused (too large) leaves its reason in errorMessage.
    if (response.received && response.status == 200 && errorMessage.empty() && parseJsonResponse(response.body)) {
        Outcome outcome;
        outcome.success = true;
        outcome.session = sessionJson;
        outcome.worlds = worldsJson;
        outcome.characters = charactersJson;
        return outcome;
    }
    auto [message, code] = failureOf(response);
    return failure(std::move(message), code);
}

void LoginHttp::finish(int requestId, const Outcome& outcome)
{
    if (!m_waiting.empty()) {
        Login next = std::move(m_waiting.front());
        m_waiting.pop_front();
        start(std::move(next));
    } else {
        m_busy = false;
    }
    if (outcome.success)
        g_lua.callGlobalField("EnterGame", "loginSuccess", requestId, outcome.session, outcome.worlds,
                              outcome.characters);
    else
        g_lua.callGlobalField("EnterGame", "loginFailed", requestId, outcome.message, outcome.code);
}

std::optional<std::string> LoginHttp::requestBody(const std::string& email, const std::string& password,
                                                  const std::string& token, bool https)
{
    json body = json::object();
    body["email"] = email;
    body["password"] = password;
    body["stayloggedin"] = true;
    body["type"] = "login";
    if (!token.empty()) {
        body["token"] = token;
        if (https)
            body["authenticatorToken"] = token;
    }
    try {
        return compact(body);
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

LoginHttp::HttpResponse LoginHttp::loginHttpJson(const Login& login, const std::string& body)
{
    // Refusing would break services that speak plain HTTP only; the player's log says so.
    g_logger.warning("Logging in over plain HTTP to {}:{}: the password travels unencrypted", login.host, login.port);
    return exchange(login, body, false);
}

LoginHttp::HttpResponse LoginHttp::loginHttpsJson(const Login& login, const std::string& body)
{
    return exchange(login, body, true);
}

LoginHttp::HttpResponse LoginHttp::exchange(const Login& login, const std::string& body, bool https)
{
    const char* scheme = https ? "HTTPS" : "HTTP";
    const auto noReply = [&](const std::string& reason) {
        g_logger.warning("{} error: {}", scheme, reason);
        errorMessage = fmt::format("Failed to connect to server ({}). Check the address and port.", scheme);
        return HttpResponse{};
    };
    if (breaksRequestLine(login.host) || breaksRequestLine(login.path))
        return noReply("InvalidRequest");

    RunningExchange running;
    if (running.interrupted())
        return noReply(httplib::to_string(httplib::Error::Canceled));

    // Trust: the system's certificate authorities (SSL_CERT_FILE and SSL_CERT_DIR name others);
    // the chain and the host name are checked. Nothing is read from the working directory.
    // The status line and headers are bounded as the library reads them, as for g_http: an
    // endless header line grew its buffer without end, and a long status line overflowed the
    // stack of its match. The body's own bound is below; on the wire it may be an eighth more.
    ReceiveBound bound(HttpRequest::kMaxStatusLineBytes, HttpRequest::kMaxHeaderBytes,
                       kMaxReplyBytes + kMaxReplyBytes / 8);
    const std::unique_ptr<httplib::ClientImpl> client = makeBoundedClient(https, login.host, login.port, bound);
    client->enable_server_certificate_verification(true);
    client->set_connection_timeout(kConnectTimeoutSeconds, 0);
    client->set_read_timeout(kReadTimeoutSeconds, 0);
    client->set_write_timeout(kWriteTimeoutSeconds, 0);
    client->set_follow_location(false);
    client->set_keep_alive(false);
    client->set_socket_options([&running](socket_t fd) { running.attach(fd); });

    // The body is taken here rather than by the library, so a reply past kMaxReplyBytes ends
    // the exchange as soon as it says so (its Content-Length) or grows past it.
    std::string received;
    bool tooLarge = false;
    client->set_logger([&received](const httplib::Request& sentRequest, const httplib::Response& answer) {
        if (!g_logger.isLogged(Fw::LogDebug))
            return;
        httplib::Response logged = answer;
        logged.body = received;
        logHttpExchange(sentRequest, logged);
    });

    httplib::Request request;
    request.method = "POST";
    request.path = login.path;
    request.headers.emplace("User-Agent", "Mozilla/5.0");
    request.headers.emplace("Content-Type", "application/json");
    request.body = body;
    request.response_handler = [&tooLarge, &bound](const httplib::Response& answer) {
        bound.startBody(answer);
        const std::string length = answer.get_header_value("Content-Length");
        uint64_t announced = 0;
        const std::errc parsed = std::from_chars(length.data(), length.data() + length.size(), announced).ec;
        // A length that is no number is left to the library, which refuses it.
        tooLarge = parsed == std::errc::result_out_of_range || (parsed == std::errc() && announced > kMaxReplyBytes);
        return !tooLarge;
    };
    request.content_receiver = [&received, &tooLarge](const char* data, size_t length, uint64_t, uint64_t) {
        if (length > kMaxReplyBytes - received.size()) {
            tooLarge = true;
            return false;
        }
        received.append(data, length);
        return true;
    };
    httplib::Response reply;
    httplib::Error error = httplib::Error::Success;
    const bool sent = client->send(request, reply, error);
    running.release();
    // A reply that arrived as the program ends is not read: the exit waits for this task.
    if (running.interrupted())
        return noReply(httplib::to_string(httplib::Error::Canceled));
    if (bound.passed() == ReceiveBound::Passed::StatusLine || bound.passed() == ReceiveBound::Passed::Headers)
        return noReply("the reply's status line or headers were too long");
    tooLarge = tooLarge || bound.passed() == ReceiveBound::Passed::Body;
    if (tooLarge && reply.status > 0) {
        // The status arrived; the body is dropped unread.
        g_logger.warning("{} reply refused: larger than {} bytes", scheme, kMaxReplyBytes);
        received.clear();
    } else if (!sent || error != httplib::Error::Success) {
        return noReply(httplib::to_string(error));
    }

    HttpResponse response;
    response.received = true;
    response.status = reply.status;
    response.reason = reply.reason;
    response.body = std::move(received);
    if (tooLarge && response.status == 200) {
        errorMessage = kReplyTooLarge;
        return response;
    }
    if (response.status == 200) {
        g_logger.debug("{} status: HTTP {}", scheme, response.status);
    } else {
        g_logger.warning("{} request returned HTTP {} {}", scheme, response.status, response.reason);
        errorMessage = "HTTP " + std::to_string(response.status);
        if (!response.reason.empty())
            errorMessage += " - " + response.reason;
    }
    return response;
}

bool LoginHttp::parseJsonResponse(const std::string& body)
{
    // Refused before parsing: writing the texts back would recurse once per level.
    if (!stdext::json_depth_within(body)) {
        g_logger.warning("Failed to parse json response");
        errorMessage = kReplyTooDeep;
        return false;
    }
    try {
        const json reply = json::parse(body);
        if (reply.is_object() && reply.contains("errorCode")) {
            const int code = readErrorCode(reply.at("errorCode"));
            if (code != 0) {
                errorMessage = reply.contains("errorMessage") ? reply.at("errorMessage").get<std::string>()
                                                              : std::string("Authenticator token required.");
                g_logger.debug("Error code: {}, message: {}", code, errorMessage);
                return false;
            }
        }
        if (!reply.is_object() || !reply.contains("session") || !reply.contains("playdata")) {
            errorMessage = "Missing session or playdata.";
            return false;
        }
        const json& playdata = reply.at("playdata");
        if (!playdata.is_object() || !playdata.contains("characters") || !playdata.contains("worlds")) {
            errorMessage = "Missing characters or worlds.";
            return false;
        }
        std::string session = compact(reply.at("session"));
        std::string characters = compact(playdata.at("characters"));
        std::string worlds = compact(playdata.at("worlds"));
        sessionJson = std::move(session);
        charactersJson = std::move(characters);
        worldsJson = std::move(worlds);
        return true;
    } catch (const std::exception&) {
        g_logger.warning("Failed to parse json response");
        errorMessage = kInvalidJson;
        return false;
    }
}

std::pair<std::string, int> LoginHttp::failureOf(const HttpResponse& response) const
{
    if (!response.received)
        return {errorMessage.empty() ? std::string("Failed to connect to login server.") : errorMessage, -1};

    std::string message = errorMessage;
    int code = response.status;
    try {
        stdext::require_json_depth(response.body);
        const json reply = json::parse(response.body);
        if (!reply.is_object())
            throw std::invalid_argument("not an object");
        if (message.empty() && reply.contains("errorMessage"))
            message = reply.at("errorMessage").get<std::string>();
        if (reply.contains("errorCode"))
            code = readErrorCode(reply.at("errorCode"));
    } catch (const std::exception&) {
        // Not JSON, nested too deep, not an object or a member of the wrong type: what was read
        // so far stands.
    }
    if (message.empty()) {
        if (code == 200)
            message = kInvalidJson;
        else
            message = fmt::format("HTTP {} - {}", code, response.reason.empty() ? "Unknown status" : response.reason);
    }
    return {message, code};
}

void LoginHttp::interruptAll()
{
    RunningExchanges& running = runningExchanges();
    std::lock_guard lock(running.mutex);
    running.interrupted = true;
    for (const int fd : running.sockets)
        ::shutdown(fd, SHUT_RDWR);
}
