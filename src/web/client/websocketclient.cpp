// The socket library needs C++17 and asio's older names: this file alone is built that way and
// shows nothing of the library through its header.
// Thread: every socket, timer and event on the web I/O thread; the public calls post to it.

#include "web/client/websocketclient.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <asio/ssl/host_name_verification.hpp>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>
#include <websocketpp/utf8_validator.hpp>

namespace {

// The answer to the upgrade, read by the library's parser once its status line passed a check
// of ours. The parser casts whatever number the line holds to its status enumeration, whose
// values end at 511: a server's "HTTP/1.1 1101 ..." or "-1" made an undefined value of it. A
// code must be three digits that the enumeration holds; any other fails the upgrade as the
// parser's own refusals do (an http::exception, which the connection reads as a generic error).
// Thread: the web I/O thread, as every connection's parser.
class CheckedResponse : public websocketpp::http::parser::response
{
public:
    using response::consume;

    size_t consume(char const* buf, size_t len)
    {
        if (!m_statusChecked) {
            m_statusLine.append(buf, len);
            const size_t end = m_statusLine.find("\r\n");
            if (end != std::string::npos) {
                checkStatusLine(std::string_view(m_statusLine).substr(0, end));
                m_statusChecked = true;
                std::string().swap(m_statusLine);
            } else if (m_statusLine.size() > websocketpp::http::max_header_size) {
                throw websocketpp::http::exception("Maximum header size exceeded.",
                                                   websocketpp::http::status_code::request_header_fields_too_large);
            }
        }
        return response::consume(buf, len);
    }

private:
    static void checkStatusLine(std::string_view line)
    {
        // A line without two spaces the parser refuses itself.
        const size_t first = line.find(' ');
        const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos)
            return;
        const std::string_view code = line.substr(first + 1, second - first - 1);
        bool valid = code.size() == 3;
        int value = 0;
        for (size_t i = 0; valid && i < code.size(); ++i) {
            valid = code[i] >= '0' && code[i] <= '9';
            value = value * 10 + (code[i] - '0');
        }
        if (!valid || value > static_cast<int>(websocketpp::http::status_code::network_authentication_required))
            throw websocketpp::http::exception("Invalid response code", websocketpp::http::status_code::bad_request);
    }

    bool m_statusChecked = false;
    std::string m_statusLine; // the answer's first bytes until its status line is whole
};

// The library's client configurations with the checked answer parser.
template<typename Base>
struct CheckedConfig : Base
{
    using type = CheckedConfig;
    using response_type = CheckedResponse;
    struct transport_config : Base::transport_config
    {
        using response_type = CheckedResponse;
    };
    using transport_type = websocketpp::transport::asio::endpoint<transport_config>;
};

using PlainEndpoint = websocketpp::client<CheckedConfig<websocketpp::config::asio_client>>;
using TlsEndpoint = websocketpp::client<CheckedConfig<websocketpp::config::asio_tls_client>>;

struct Socket
{
    uint64_t id = 0;
    WebSocketClient::Events events;
    bool tls = false;
    websocketpp::connection_hdl handle;
    std::unique_ptr<asio::steady_timer> deadline;
    std::unique_ptr<asio::steady_timer> ping;
    bool opened = false;
    bool closeAsked = false; // a close asked before the socket opened reads as a close, not an error
};
using SocketPtr = std::shared_ptr<Socket>;

class AsioWebSocketClient final : public WebSocketClient
{
public:
    AsioWebSocketClient()
    {
        setUp(m_plain);
        setUp(m_tls);
        m_tls.set_tls_init_handler([this](websocketpp::connection_hdl) { return makeTlsContext(); });
    }

    ~AsioWebSocketClient() override { shutdown(std::chrono::milliseconds(0)); }

    uint64_t open(const std::string& url, std::chrono::milliseconds timeout, const Headers& headers,
                  Events events) override
    {
        const uint64_t id = m_nextId.fetch_add(1);
        post([this, id, url, timeout, headers, events = std::move(events)]() mutable {
            start(id, url, timeout, headers, std::move(events));
        });
        return id;
    }

    void send(uint64_t socket, std::string message) override
    {
        post([this, socket, message = std::move(message)] {
            const SocketPtr s = find(socket);
            if (!s || !s->opened)
                return;
            if (!websocketpp::utf8_validator::validate(message)) {
                closeSocket(*s, kInvalidPayload, "Invalid frame payload data");
                return;
            }
            std::error_code ec;
            if (s->tls)
                m_tls.send(s->handle, message, websocketpp::frame::opcode::text, ec);
            else
                m_plain.send(s->handle, message, websocketpp::frame::opcode::text, ec);
        });
    }

    void close(uint64_t socket, uint16_t code, std::string reason) override
    {
        post([this, socket, code, reason = std::move(reason)] {
            if (const SocketPtr s = find(socket))
                closeSocket(*s, code, reason);
        });
    }

    void shutdown(std::chrono::milliseconds grace) override
    {
        {
            std::lock_guard lock(m_startMutex);
            if (!m_thread.joinable() || m_shuttingDown)
                return;
            m_shuttingDown = true;
        }
        if (grace.count() == 0)
            m_silent = true;
        asio::post(m_io, [this] {
            // A socket still connecting ends at once and leaves the table: walk a copy.
            std::vector<SocketPtr> sockets;
            for (const auto& [id, s] : m_sockets)
                sockets.push_back(s);
            for (const SocketPtr& s : sockets)
                closeSocket(*s, kNormalClosure, "Normal closure");
        });
        const auto until = std::chrono::steady_clock::now() + grace;
        while (m_open.load() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        m_silent = true;
        m_work.reset();
        m_io.stop();
        m_thread.join();
    }

private:
    template<typename Endpoint>
    void setUp(Endpoint& endpoint)
    {
        endpoint.clear_access_channels(websocketpp::log::alevel::all);
        endpoint.clear_error_channels(websocketpp::log::elevel::all);
        endpoint.init_asio(&m_io);
    }

    // Called while the connection is made, before it knows its URL: the host comes from
    // m_connectingHost.
    std::shared_ptr<asio::ssl::context> makeTlsContext()
    {
        auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
        std::error_code ec;
        context->set_options(
            asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3, ec);
        context->set_default_verify_paths(ec);
        context->set_verify_mode(asio::ssl::verify_peer, ec);
        context->set_verify_callback(asio::ssl::host_name_verification(m_connectingHost), ec);
        return context;
    }

    template<typename F>
    void post(F&& work)
    {
        {
            std::lock_guard lock(m_startMutex);
            if (m_shuttingDown)
                return;
            if (!m_thread.joinable()) {
                m_work.emplace(m_io.get_executor());
                m_thread = std::thread([this] { m_io.run(); });
            }
        }
        asio::post(m_io, std::forward<F>(work));
    }

    SocketPtr find(uint64_t id) const
    {
        const auto it = m_sockets.find(id);
        return it == m_sockets.end() ? nullptr : it->second;
    }

    void start(uint64_t id, const std::string& url, std::chrono::milliseconds timeout, const Headers& headers,
               Events events)
    {
        auto s = std::make_shared<Socket>();
        s->id = id;
        s->events = std::move(events);
        m_sockets[id] = s;
        ++m_open;
        if (m_shuttingDown) {
            end(*s, false, "shutting down");
            return;
        }
        auto uri = std::make_shared<websocketpp::uri>(url);
        if (!uri->get_valid()) {
            end(*s, false, "Invalid URI");
            return;
        }
        s->tls = uri->get_secure();
        if (s->tls)
            connect(m_tls, s, uri, timeout, headers);
        else
            connect(m_plain, s, uri, timeout, headers);
    }

    template<typename Endpoint>
    void connect(Endpoint& endpoint, const SocketPtr& s, const websocketpp::uri_ptr& uri,
                 std::chrono::milliseconds timeout, const Headers& headers)
    {
        std::error_code ec;
        m_connectingHost = uri->get_host();
        auto con = endpoint.get_connection(uri, ec);
        if (ec || !con) {
            end(*s, false, ec ? ec.message() : "Invalid URI");
            return;
        }
        for (const auto& [name, value] : headers)
            con->replace_header(name, value);
        con->set_max_message_size(kMaxMessageSize);
        con->set_open_handshake_timeout(static_cast<long>(timeout.count()));
        con->set_close_handshake_timeout(1000);
        const uint64_t id = s->id;
        con->set_open_handler([this, id](websocketpp::connection_hdl) { onOpen(id); });
        con->set_message_handler([this, id](websocketpp::connection_hdl, typename Endpoint::message_ptr message) {
            if (const SocketPtr socket = find(id); socket && !m_silent && socket->events.message)
                socket->events.message(std::move(message->get_raw_payload()));
        });
        con->set_fail_handler([this, id, &endpoint](websocketpp::connection_hdl handle) {
            std::error_code lookup;
            const auto failed = endpoint.get_con_from_hdl(handle, lookup);
            std::string reason = failed ? failed->get_ec().message() : std::string();
            if (const SocketPtr socket = find(id))
                end(*socket, socket->closeAsked, reason);
        });
        con->set_close_handler([this, id](websocketpp::connection_hdl) {
            if (const SocketPtr socket = find(id))
                end(*socket, true, {});
        });
        s->handle = con->get_handle();
        s->deadline = std::make_unique<asio::steady_timer>(m_io, timeout);
        s->deadline->async_wait([this, id, &endpoint](const std::error_code& waitEc) {
            if (waitEc)
                return;
            const SocketPtr socket = find(id);
            if (!socket || socket->opened)
                return;
            terminate(endpoint, *socket);
        });
        endpoint.connect(con);
    }

    template<typename Endpoint>
    void terminate(Endpoint& endpoint, Socket& s)
    {
        std::error_code ec;
        const auto con = endpoint.get_con_from_hdl(s.handle, ec);
        if (!con)
            return;
        con->terminate(websocketpp::error::make_error_code(websocketpp::error::open_handshake_timeout));
        con->get_raw_socket().close(ec);
    }

    void onOpen(uint64_t id)
    {
        const SocketPtr s = find(id);
        if (!s)
            return;
        s->opened = true;
        if (s->deadline)
            s->deadline->cancel();
        schedulePing(id);
        if (!m_silent && s->events.open)
            s->events.open();
        if (s->closeAsked)
            closeSocket(*s, kNormalClosure, "Normal closure");
    }

    void schedulePing(uint64_t id)
    {
        const SocketPtr s = find(id);
        if (!s)
            return;
        s->ping = std::make_unique<asio::steady_timer>(m_io, kPingInterval);
        s->ping->async_wait([this, id](const std::error_code& ec) {
            if (ec)
                return;
            const SocketPtr socket = find(id);
            if (!socket)
                return;
            std::error_code sendEc;
            if (socket->tls)
                m_tls.ping(socket->handle, std::string(), sendEc);
            else
                m_plain.ping(socket->handle, std::string(), sendEc);
            schedulePing(id);
        });
    }

    void closeSocket(Socket& s, uint16_t code, const std::string& reason)
    {
        std::error_code ec;
        if (!s.opened) {
            // Still connecting: stop the attempt; the failure it causes reads as a close.
            s.closeAsked = true;
            if (s.tls)
                terminate(m_tls, s);
            else
                terminate(m_plain, s);
            return;
        }
        if (s.tls)
            m_tls.close(s.handle, code, reason, ec);
        else
            m_plain.close(s.handle, code, reason, ec);
    }

    // The socket's last event: it leaves the table first.
    void end(Socket& s, bool closed, const std::string& reason)
    {
        const SocketPtr keep = find(s.id);
        m_sockets.erase(s.id);
        --m_open;
        if (s.deadline)
            s.deadline->cancel();
        if (s.ping)
            s.ping->cancel();
        if (m_silent)
            return;
        if (closed) {
            if (s.events.close)
                s.events.close();
        } else if (s.events.error) {
            s.events.error(reason);
        }
    }

    asio::io_context m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    PlainEndpoint m_plain;
    TlsEndpoint m_tls;
    std::unordered_map<uint64_t, SocketPtr> m_sockets; // I/O thread only
    std::string m_connectingHost;                      // I/O thread only
    std::atomic<uint64_t> m_nextId{1};
    std::atomic<int> m_open{0};
    std::atomic<bool> m_silent{false};
    std::mutex m_startMutex;
    std::atomic<bool> m_shuttingDown{false};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<WebSocketClient> WebSocketClient::create() { return std::make_unique<AsioWebSocketClient>(); }
