// Built as C++17 (the websocket library needs it); see ws_testserver.h.

#include "support/ws_testserver.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <websocketpp/config/asio.hpp>
#include <websocketpp/server.hpp>

namespace {

template<typename Config, bool Tls>
class Server final : public WsTestServer
{
public:
    using Endpoint = websocketpp::server<Config>;

    Server(const std::string& certFile, const std::string& keyFile)
    {
        m_server.clear_access_channels(websocketpp::log::alevel::all);
        m_server.clear_error_channels(websocketpp::log::elevel::all);
        m_server.init_asio();
        m_server.set_reuse_addr(true);
        if constexpr (Tls) {
            m_server.set_tls_init_handler([certFile, keyFile](websocketpp::connection_hdl) {
                auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
                context->use_certificate_chain_file(certFile);
                context->use_private_key_file(keyFile, asio::ssl::context::pem);
                return context;
            });
        } else {
            (void)certFile;
            (void)keyFile;
        }
        m_server.set_message_handler(
            [this](websocketpp::connection_hdl handle, typename Endpoint::message_ptr message) {
                std::error_code ec;
                const std::string& payload = message->get_payload();
                if (payload.rfind("burst:", 0) == 0) {
                    const std::string bytes(64, 'm');
                    for (int i = std::stoi(payload.substr(6)); i > 0; --i)
                        m_server.send(handle, bytes, websocketpp::frame::opcode::text, ec);
                } else if (payload == "close4001")
                    m_server.close(handle, 4001, "bye", ec);
                else if (payload == "ping")
                    m_server.ping(handle, std::string(), ec);
                else
                    m_server.send(handle, message->get_payload(), message->get_opcode(), ec);
            });
        m_server.set_close_handler([this](websocketpp::connection_hdl handle) {
            std::error_code ec;
            const auto con = m_server.get_con_from_hdl(handle, ec);
            if (!con)
                return;
            {
                std::lock_guard lock(m_mutex);
                m_closes.emplace_back(con->get_remote_close_code(), con->get_remote_close_reason());
            }
            m_closed.notify_all();
        });
        m_server.listen(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        std::error_code ec;
        m_port = m_server.get_local_endpoint(ec).port();
        m_server.start_accept();
        m_thread = std::thread([this] { m_server.run(); });
    }

    ~Server() override
    {
        // Only stopping the loop may be done from another thread: the acceptor is closed once
        // the server's thread has ended.
        m_server.stop();
        m_thread.join();
        std::error_code ec;
        m_server.stop_listening(ec);
    }

    int port() const override { return m_port; }

    std::vector<std::pair<int, std::string>> clientCloses() const override
    {
        std::lock_guard lock(m_mutex);
        return m_closes;
    }

    std::vector<std::pair<int, std::string>> clientClosesOnce(size_t count, std::chrono::seconds limit) const override
    {
        std::unique_lock lock(m_mutex);
        m_closed.wait_for(lock, limit, [&] { return m_closes.size() >= count; });
        return m_closes;
    }

private:
    Endpoint m_server;
    int m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_closed;
    std::vector<std::pair<int, std::string>> m_closes;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<WsTestServer> WsTestServer::start(const std::string& certFile, const std::string& keyFile)
{
    if (certFile.empty())
        return std::make_unique<Server<websocketpp::config::asio, false>>(certFile, keyFile);
    return std::make_unique<Server<websocketpp::config::asio_tls, true>>(certFile, keyFile);
}
