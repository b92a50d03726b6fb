#include "web/client/httprequestworker.h"

#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <utility>

#include "util/string.h"
#include "web/client/bodydecoder.h"
#include "web/client/bodyroom.h"
#include "web/client/boundedhttpclient.h"

static_assert(HttpResponse::ExceedRedirectCount == static_cast<int>(httplib::Error::ExceedRedirectCount));
static_assert(HttpResponse::Canceled == static_cast<int>(httplib::Error::Canceled));

namespace {

struct ParsedUrl
{
    bool valid = false;
    std::string scheme; // "http" or "https"
    std::string authority;
    std::string host;
    int port = 0;
    std::string target; // path and query, at least "/"
};

ParsedUrl parseUrl(const std::string& url)
{
    ParsedUrl parsed;
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return parsed;
    parsed.scheme = stdext::lowercase_copy(url.substr(0, schemeEnd));
    if (parsed.scheme != "http" && parsed.scheme != "https")
        return parsed;
    const std::string rest = url.substr(schemeEnd + 3);
    const size_t authorityEnd = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, authorityEnd);
    std::string target = authorityEnd == std::string::npos ? std::string("/") : rest.substr(authorityEnd);
    if (const size_t fragment = target.find('#'); fragment != std::string::npos)
        target.erase(fragment);
    if (target.empty() || target.front() != '/')
        target.insert(target.begin(), '/');
    if (const size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    parsed.authority = authority;

    std::string portText;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos)
            return parsed;
        parsed.host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':')
                return parsed;
            portText = authority.substr(close + 2);
        }
    } else if (const size_t colon = authority.find(':'); colon != std::string::npos) {
        parsed.host = authority.substr(0, colon);
        portText = authority.substr(colon + 1);
    } else {
        parsed.host = authority;
    }
    if (parsed.host.empty() || parsed.host == "[]")
        return parsed;
    parsed.port = parsed.scheme == "https" ? 443 : 80;
    if (!portText.empty()) {
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return parsed;
        parsed.port = std::stoi(portText);
        if (parsed.port < 1 || parsed.port > 65535)
            return parsed;
    }
    parsed.target = target;
    parsed.valid = true;
    return parsed;
}

std::string resolveLocation(const ParsedUrl& base, const std::string& location)
{
    if (location.find("://") != std::string::npos)
        return location;
    if (location.rfind("//", 0) == 0)
        return base.scheme + ":" + location;
    const std::string origin = base.scheme + "://" + base.authority;
    if (!location.empty() && location.front() == '/')
        return origin + location;
    std::string directory = base.target.substr(0, base.target.find('?'));
    directory.erase(directory.rfind('/') + 1);
    return origin + directory + location;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "64 MiB" for the bounds named in error texts; other sizes in bytes.
std::string sizeText(uint64_t bytes)
{
    static constexpr std::pair<int, const char*> kUnits[] = {{30, "GiB"}, {20, "MiB"}, {10, "KiB"}};
    for (const auto& [shift, unit] : kUnits) {
        if (bytes >= (uint64_t(1) << shift) && bytes % (uint64_t(1) << shift) == 0)
            return std::to_string(bytes >> shift) + " " + unit;
    }
    return std::to_string(bytes) + " bytes";
}

// The length an answer announces and whether its body comes as announced (no encoding that
// decodes to another size); nothing when it announces none the library takes.
struct Announced
{
    bool pastBound = false;
    std::optional<uint64_t> decodedLength; // the body's length as it reaches the caller
};

// An answer that announces more than its body may bring ends before the body is read. The
// announced length is what comes over the wire: a decoded body may be larger or smaller.
Announced announcedLength(const httplib::Response& answer, uint64_t bodyBound, uint64_t wireBound)
{
    Announced result;
    const std::string length = answer.get_header_value("Content-Length");
    uint64_t announced = 0;
    const std::errc parsed = std::from_chars(length.data(), length.data() + length.size(), announced).ec;
    if (parsed == std::errc::result_out_of_range) {
        result.pastBound = true;
        return result;
    }
    if (parsed != std::errc()) // no length, or none the library takes
        return result;
    const std::string encoding = stdext::lowercase_copy(answer.get_header_value("Content-Encoding"));
    const bool identity = encoding.empty() || encoding == "identity";
    result.pastBound = announced > (identity ? bodyBound : wireBound);
    // A chunked body goes by its chunks, whatever length it announces.
    if (identity && !result.pastBound && !answer.has_header("Transfer-Encoding"))
        result.decodedLength = announced;
    return result;
}

HttpResponse failure(int code, std::string message)
{
    HttpResponse response;
    response.errorCode = code;
    response.errorMessage = std::move(message);
    return response;
}

} // namespace

HttpRequestWorker::HttpRequestWorker()
{
    m_thread = std::thread([this] { run(); });
    m_watchdog = std::thread([this] { watch(); });
}

HttpRequestWorker::~HttpRequestWorker() { stop(); }

bool HttpRequestWorker::queue(HttpRequestPtr request, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_queue.emplace_back(std::move(request), std::move(done));
    }
    m_queueChanged.notify_one();
    return true;
}

void HttpRequestWorker::wake()
{
    std::lock_guard lock(m_mutex);
    m_watchChanged.notify_all();
}

void HttpRequestWorker::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stopping = true;
        m_queue.clear();
    }
    m_queueChanged.notify_all();
    m_watchChanged.notify_all();
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // Only a fatal exit from inside a callback gets here: nothing may wait for itself.
        m_thread.detach();
        m_watchdog.detach();
        return;
    }
    m_thread.join();
    {
        std::lock_guard lock(m_mutex);
        m_watchExit = true;
    }
    m_watchChanged.notify_all();
    m_watchdog.join();
}

void HttpRequestWorker::run()
{
    for (;;) {
        std::pair<HttpRequestPtr, Done> job;
        {
            std::unique_lock lock(m_mutex);
            m_queueChanged.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_current = job.first;
            m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(job.first->transferTimeout);
            m_aborted = false;
        }
        m_watchChanged.notify_all();

        auto response = std::make_shared<HttpResponse>();
        if (job.first->cancel.load())
            *response = failure(HttpResponse::Canceled, "Canceled"); // cancelled while queued: never sent
        else
            *response = perform(*job.first);

        bool stopping = false;
        {
            std::lock_guard lock(m_mutex);
            m_current.reset();
            stopping = m_stopping;
        }
        if (!stopping && job.second)
            job.second(response);
    }
}

void HttpRequestWorker::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_watchExit) {
        if (m_current && !m_aborted.load() &&
            (m_stopping || m_current->cancel.load() || std::chrono::steady_clock::now() >= m_deadline)) {
            m_aborted = true;
            if (m_socket >= 0)
                ::shutdown(m_socket, SHUT_RDWR);
        }
        if (m_current && !m_aborted.load())
            m_watchChanged.wait_until(lock, m_deadline);
        else
            m_watchChanged.wait(lock);
    }
}

void HttpRequestWorker::registerSocket(int fd)
{
    std::lock_guard lock(m_mutex);
    if (m_socket >= 0)
        ::close(m_socket);
    // A duplicate of our own: its number cannot be reused by another socket while we hold it.
    m_socket = ::dup(fd);
    if (m_aborted.load() && m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

void HttpRequestWorker::releaseSocket()
{
    std::lock_guard lock(m_mutex);
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

bool HttpRequestWorker::aborted(const HttpRequest& request) const { return m_aborted.load() || request.cancel.load(); }

HttpResponse HttpRequestWorker::perform(HttpRequest& request)
{
    std::string url = request.url;
    std::string method = request.method;
    std::string body = request.body;
    int redirects = 0;
    for (;;) {
        const ParsedUrl parsed = parseUrl(url);
        if (!parsed.valid)
            return failure(HttpResponse::InvalidUrl, "InvalidURL");

        // The library takes an IPv6 literal without its brackets.
        const bool bracketed = parsed.host.front() == '[';
        const std::string host = bracketed ? parsed.host.substr(1, parsed.host.size() - 2) : parsed.host;
        const uint64_t wireBound = request.maxBodyBytes + request.maxBodyBytes / 8;
        ReceiveBound bound(HttpRequest::kMaxStatusLineBytes, HttpRequest::kMaxHeaderBytes, wireBound);
        const std::unique_ptr<httplib::ClientImpl> client = makeBoundedClient(parsed.scheme == "https", host,
                                                                              parsed.port, bound);
        client->set_connection_timeout(request.connectTimeout, 0);
        client->set_read_timeout(request.transferTimeout, 0);
        client->set_write_timeout(request.transferTimeout, 0);
        client->set_follow_location(false);
        client->set_keep_alive(false);
        client->enable_server_certificate_verification(true);
        client->set_socket_options([this](socket_t fd) { registerSocket(fd); });
        // The body is decoded here: the library's brotli decoder grew its window by copies and
        // kept every smaller one resident beside the body.
        client->set_decompress(false);

        HttpResponse result;
        bool bodyTooLarge = false;
        std::unique_ptr<BodyDecoder> decoder;
        httplib::Request req;
        req.method = method;
        req.path = parsed.target;
        for (const auto& [name, value] : request.headers)
            req.headers.emplace(name, value);
        req.body = body;
        req.response_handler = [&](const httplib::Response& answer) {
            bound.startBody(answer);
            const Announced announced = announcedLength(answer, request.maxBodyBytes, wireBound);
            bodyTooLarge = announced.pastBound;
            if (announced.decodedLength)
                result.body.reserve(static_cast<size_t>(*announced.decodedLength));
            decoder = std::make_unique<BodyDecoder>(answer.get_header_value("Content-Encoding"));
            return !bodyTooLarge;
        };
        // The body as decoded: a small compressed answer can inflate to any size, and stops at
        // the bound, not after.
        const BodyDecoder::Sink keep = [&](const char* data, size_t length) {
            if (length > request.maxBodyBytes - result.body.size()) {
                bodyTooLarge = true;
                return false;
            }
            bodyroom::makeRoom(result.body, length, request.maxBodyBytes);
            result.body.append(data, length);
            return true;
        };
        req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
            return !aborted(request) && decoder && decoder->decode(data, length, keep);
        };
        req.progress = [&](uint64_t current, uint64_t total) {
            if (aborted(request))
                return false;
            return !request.progress || request.progress(static_cast<int64_t>(current), static_cast<int64_t>(total));
        };

        httplib::Response res;
        httplib::Error error = httplib::Error::Success;
        client->send(req, res, error);
        releaseSocket();

        if (request.cancel.load())
            error = httplib::Error::Canceled;
        else if (bound.passed() == ReceiveBound::Passed::StatusLine)
            return failure(HttpResponse::HeadersTooLarge,
                           "the answer's status line exceeded " + sizeText(HttpRequest::kMaxStatusLineBytes));
        else if (bound.passed() == ReceiveBound::Passed::Headers)
            return failure(HttpResponse::HeadersTooLarge,
                           "the answer's headers exceeded " + sizeText(HttpRequest::kMaxHeaderBytes));
        else if (bodyTooLarge || bound.passed() == ReceiveBound::Passed::Body) {
            // The part of the body already received goes with `result`, at once.
            HttpResponse tooLarge = failure(HttpResponse::BodyTooLarge,
                                            "the answer's body exceeded " + sizeText(request.maxBodyBytes));
            tooLarge.status = res.status > 0 ? res.status : 0;
            return tooLarge;
        }
        // A broken coding ends as a failed read, as the library's own decoding did.
        if (!request.cancel.load() && decoder && decoder->broken())
            error = httplib::Error::Read;
        if (error != httplib::Error::Success) {
            result.errorCode = static_cast<int>(error);
            result.errorMessage = httplib::to_string(error);
            result.status = res.status > 0 ? res.status : 0;
            bodyroom::fitRoom(result.body, request.maxBodyBytes);
            return result;
        }
        result.status = res.status;
        const std::string location = res.get_header_value("Location");
        if (!request.followRedirects || !isRedirect(res.status) || location.empty()) {
            bodyroom::fitRoom(result.body, request.maxBodyBytes);
            return result;
        }

        if (++redirects > Http::kMaxRedirects)
            return failure(HttpResponse::ExceedRedirectCount, "ExceedRedirectCount");
        const std::string next = resolveLocation(parsed, location);
        // Custom headers and bodies must not go out in clear after a TLS start.
        if (parsed.scheme == "https" && stdext::lowercase_copy(next.substr(0, 7)) == "http://")
            return failure(HttpResponse::InsecureRedirect, "InsecureRedirect");
        if (res.status == 303 && method != "GET") {
            method = "GET";
            body.clear();
        }
        url = next;
    }
}
