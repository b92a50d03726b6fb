// The socket library needs C++17 and asio's older names: this file alone is built that way and
// shows nothing of the library through its header.
// Thread: every socket, timer and event on the web I/O thread; the public calls post to it.

#include "web/client/websocketclient.h"

#include <atomic>
#include <chrono>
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

#include "web/client/tcpacks.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// An open socket's timer: it watches the sending once a tick and pings every kPingInterval.
constexpr std::chrono::seconds kTickInterval{1};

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

// What one connection has waiting to be sent: the frames the library queued and has not yet
// written. The library lets a frame go once the transport wrote it, so a frame counts from its
// making to its release. The pongs among them are counted so that a peer's ping that a waiting pong
// already answers gets none of its own: a peer that pings without end and reads nothing made
// one queued pong per ping, a growth of some 120 MB a second.
// Thread: the web I/O thread; frames a connection still holds when the client is destroyed are
// released after that thread ended.
struct Outbox
{
    size_t frames = 0;
    size_t pongs = 0;      // pongs queued (counted when the ping handler lets one be made)
    uint64_t released = 0; // frames let go, ever: a change shows the peer took something
};

// A frame to send, counted in its connection's outbox while it lives.
template<typename Message>
class CountedFrame final : public Message
{
public:
    CountedFrame(const typename Message::con_msg_man_ptr& manager, std::shared_ptr<Outbox> outbox)
        : Message(manager), m_outbox(std::move(outbox))
    {
        // The library sets the opcode when it prepares the frame; one that fails to be
        // prepared still reads a valid value here.
        this->set_opcode(websocketpp::frame::opcode::continuation);
        ++m_outbox->frames;
    }
    ~CountedFrame()
    {
        --m_outbox->frames;
        ++m_outbox->released;
        if (this->get_opcode() == websocketpp::frame::opcode::pong && m_outbox->pongs > 0)
            --m_outbox->pongs;
    }

private:
    std::shared_ptr<Outbox> m_outbox;
};

// The connection's message manager. The library makes the frames it sends with get_message()
// and the messages it receives (and the text it is given to send, before its frame is made)
// with the sized one, so the first kind alone is counted. The library constructs the manager
// inside get_connection, on the I/O thread: it takes the outbox of the socket being connected
// from t_connectingOutbox, set around that call.
thread_local std::shared_ptr<Outbox> t_connectingOutbox;

template<typename Message>
class CountingManager : public std::enable_shared_from_this<CountingManager<Message>>
{
public:
    using type = CountingManager<Message>;
    using ptr = std::shared_ptr<CountingManager>;
    using weak_ptr = std::weak_ptr<CountingManager>;
    using message_ptr = typename Message::ptr;

    CountingManager() : m_outbox(t_connectingOutbox ? t_connectingOutbox : std::make_shared<Outbox>()) {}

    message_ptr get_message() { return std::make_shared<CountedFrame<Message>>(this->shared_from_this(), m_outbox); }
    message_ptr get_message(websocketpp::frame::opcode::value op, size_t size)
    {
        return std::make_shared<Message>(this->shared_from_this(), op, size);
    }
    bool recycle(Message*) { return false; }

private:
    std::shared_ptr<Outbox> m_outbox;
};

// The library's client configurations with the checked answer parser and the counted frames.
template<typename Base>
struct CheckedConfig : Base
{
    using type = CheckedConfig;
    using message_type = websocketpp::message_buffer::message<CountingManager>;
    using con_msg_manager_type = CountingManager<message_type>;
    using endpoint_msg_manager_type = websocketpp::message_buffer::alloc::endpoint_msg_manager<con_msg_manager_type>;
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
    std::unique_ptr<asio::steady_timer> tick; // once a second while open: the send watch, the ping
    int ticks = 0;
    std::shared_ptr<Outbox> outbox = std::make_shared<Outbox>();
    // The send watch's last look: the outbox's releases and the peer's acknowledged bytes then,
    // and since when frames waited with neither moving.
    uint64_t releasedSeen = 0;
    uint64_t ackedSeen = 0;
    SteadyClock::time_point stalledSince;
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
            if (s->tls)
                sendText(m_tls, *s, message);
            else
                sendText(m_plain, *s, message);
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
    void sendText(Endpoint& endpoint, Socket& s, const std::string& message)
    {
        std::error_code ec;
        const auto con = endpoint.get_con_from_hdl(s.handle, ec);
        if (!con)
            return;
        con->send(message, websocketpp::frame::opcode::text);
        if (con->get_buffered_amount() + s.outbox->frames * kSendFrameCost > kMaxSendBacklog)
            fail(s, kSendBacklogError);
    }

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
        t_connectingOutbox = s->outbox;
        auto con = endpoint.get_connection(uri, ec);
        t_connectingOutbox.reset();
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
            const SocketPtr socket = find(id);
            if (!socket || m_silent || !socket->events.message)
                return;
            if (const std::string_view refusal = socket->events.message(std::move(message->get_raw_payload()));
                !refusal.empty())
                fail(*socket, refusal);
        });
        // A ping that a waiting pong already answers gets none of its own.
        con->set_ping_handler([outbox = s->outbox](websocketpp::connection_hdl, const std::string&) {
            if (outbox->pongs > 0)
                return false;
            ++outbox->pongs; // the library makes the pong once this returns
            return true;
        });
        con->set_fail_handler([this, id, &endpoint](websocketpp::connection_hdl handle) {
            std::error_code lookup;
            const auto failed = endpoint.get_con_from_hdl(handle, lookup);
            std::string reason = failed ? failed->get_ec().message() : std::string();
            // A close asked while connecting reads as a normal close.
            if (const SocketPtr socket = find(id))
                end(*socket, socket->closeAsked, socket->closeAsked ? std::string() : reason);
        });
        con->set_close_handler([this, id, &endpoint](websocketpp::connection_hdl handle) {
            std::error_code lookup;
            const auto closed = endpoint.get_con_from_hdl(handle, lookup);
            const std::string breach = closed ? breachOf(*closed) : std::string();
            if (const SocketPtr socket = find(id))
                end(*socket, true, breach);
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

    // The close the client sent on its own for a breach of the protocol: the library sends such
    // a close (1002, 1007, 1009, ...) and drops the connection at once, so no answer of the peer
    // comes in; an echo of the peer's own close carries the peer's code. Empty for any other end.
    template<typename Connection>
    static std::string breachOf(const Connection& con)
    {
        const auto code = con.get_local_close_code();
        if (!websocketpp::close::status::terminal(code) || code == con.get_remote_close_code())
            return {};
        return std::to_string(code) + " " + con.get_local_close_reason();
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
        s->stalledSince = SteadyClock::now();
        scheduleTick(id);
        if (!m_silent && s->events.open)
            s->events.open();
        if (s->closeAsked)
            closeSocket(*s, kNormalClosure, "Normal closure");
    }

    void scheduleTick(uint64_t id)
    {
        const SocketPtr s = find(id);
        if (!s)
            return;
        s->tick = std::make_unique<asio::steady_timer>(m_io, kTickInterval);
        s->tick->async_wait([this, id](const std::error_code& ec) {
            if (ec)
                return;
            const SocketPtr socket = find(id);
            if (!socket)
                return;
            if (socket->tls ? watchSending(m_tls, *socket) : watchSending(m_plain, *socket))
                return;
            if (++socket->ticks % (kPingInterval / kTickInterval) == 0) {
                std::error_code sendEc;
                if (socket->tls)
                    m_tls.ping(socket->handle, std::string(), sendEc);
                else
                    m_plain.ping(socket->handle, std::string(), sendEc);
            }
            scheduleTick(id);
        });
    }

    // The send watch: frames that wait while the peer takes nothing, neither a whole frame nor a
    // byte of one, for kSendStallLimit end the socket. A slow peer's acknowledgements keep a
    // large frame that is still being written alive. True when it ended the socket.
    template<typename Endpoint>
    bool watchSending(Endpoint& endpoint, Socket& s)
    {
        std::error_code ec;
        const auto con = endpoint.get_con_from_hdl(s.handle, ec);
        if (!con)
            return false;
        const auto now = SteadyClock::now();
        const uint64_t acked = stdext::tcpBytesAcknowledged(con->get_raw_socket().native_handle());
        const bool moved = acked != s.ackedSeen || s.outbox->released != s.releasedSeen;
        s.ackedSeen = acked;
        s.releasedSeen = s.outbox->released;
        if (s.outbox->frames == 0 || moved) {
            s.stalledSince = now;
            return false;
        }
        if (now - s.stalledSince < kSendStallLimit)
            return false;
        fail(s, kSendStallError);
        return true;
    }

    // Ends an open socket at once with an error event of `reason` (a bound it passed), without a
    // closing handshake: its peer reads nothing, or sends more than the client takes. The
    // socket leaves the table first, so the library's handlers that run afterwards, and the
    // messages of a read already under way, find nothing. The connection is dropped from a
    // handler of its own, since this may run inside one of the library's.
    void fail(Socket& s, std::string_view reason)
    {
        const SocketPtr keep = find(s.id);
        if (!keep)
            return;
        end(s, false, std::string(reason));
        asio::post(m_io, [this, keep] {
            if (keep->tls)
                terminate(m_tls, *keep);
            else
                terminate(m_plain, *keep);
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

    // The socket's last event: it leaves the table first. `reason` is the error's, or a close's
    // breach (empty for a normal close).
    void end(Socket& s, bool closed, const std::string& reason)
    {
        const SocketPtr keep = find(s.id);
        m_sockets.erase(s.id);
        --m_open;
        if (s.deadline)
            s.deadline->cancel();
        if (s.tick)
            s.tick->cancel();
        if (m_silent)
            return;
        if (closed) {
            if (s.events.close)
                s.events.close(reason);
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
