#pragma once

// Loopback servers for the tests that run the client against HTTP(S) services: an httplib
// server on its own thread, a socket that never speaks, a server that takes a request and
// never answers, a raw server that answers every
// request with fixed bytes (status lines httplib would not write), and the trust scope of the
// test CA.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "support/http_streampeer.h"
#include "support/tls_fixture.h"

namespace loopbackhttp {

using namespace std::chrono_literals;

inline int listenOnLoopback(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    listen(fd, 8);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A listening socket that never accepts: connections complete and then hear nothing.
struct SilentServer
{
    SilentServer() { fd = listenOnLoopback(port); }
    ~SilentServer() { close(fd); }
    int fd = -1;
    int port = 0;
};

// A server that reads one request, writes `marker` once it has, and never answers: the request
// can then end only by its own time-out or by the client. It notes the client's hang-up.
struct HoldingServer
{
    explicit HoldingServer(std::string marker) : m_marker(std::move(marker))
    {
        m_fd = listenOnLoopback(port);
        m_thread = std::thread([this] {
            m_client = accept(m_fd, nullptr, nullptr);
            if (m_client < 0)
                return;
            support::readHttpRequest(m_client);
            FILE* file = std::fopen(m_marker.c_str(), "w");
            if (file)
                std::fclose(file);
            asked = true;
            char byte = 0;
            while (recv(m_client, &byte, 1, 0) > 0) {
            }
            hungUp = true;
        });
    }
    ~HoldingServer()
    {
        shutdown(m_fd, SHUT_RDWR); // ends a wait for the connection
        if (m_client >= 0)
            shutdown(m_client, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_client >= 0)
            close(m_client);
        close(m_fd);
    }
    // Waits for the client to hang up: once its process has ended, that has happened.
    void waitForHangUp()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    int port = 0;
    std::atomic<bool> asked{false};
    std::atomic<bool> hungUp{false};

private:
    std::string m_marker;
    int m_fd = -1;
    std::atomic<int> m_client{-1};
    std::thread m_thread;
};

// Serves one request on a throwaway server, once per process, before the first test server
// starts. httplib builds part of its request handling once per process, on the first request
// thread that reaches it, and hands it to the later request threads in its own code, which
// ThreadSanitizer does not see: two request threads of one server look like a race inside the
// library. Built here, on a thread that is joined before any test server's threads exist, it
// is ordered before all of them.
inline void serveOneRequestFirst()
{
    static std::once_flag once;
    std::call_once(once, [] {
        httplib::Server server;
        server.Post(R"(/w/(\d+))",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
        const int port = server.bind_to_any_port("127.0.0.1");
        std::thread thread([&server] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(1ms);
        httplib::Client("127.0.0.1", port).Post("/w/1", R"({"a":1})", "application/json");
        server.stop();
        thread.join();
    });
}

// An httplib server on its own thread. Construction binds the port; routes are added before
// start(), because the server thread reads them without a lock.
template<typename S>
struct Running
{
    template<typename... A>
    explicit Running(A&&... args) : server(std::forward<A>(args)...)
    {
        port = server.bind_to_any_port("127.0.0.1");
    }
    void start()
    {
        serveOneRequestFirst();
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~Running()
    {
        server.stop();
        if (thread.joinable())
            thread.join();
    }
    S server;
    int port = 0;
    std::thread thread;
};

// A scope in which the client trusts the test CA only.
struct TrustTestCa
{
    explicit TrustTestCa(const TlsFixture& tls) { setenv("SSL_CERT_FILE", tls.caFile.c_str(), 1); }
    ~TrustTestCa() { unsetenv("SSL_CERT_FILE"); }
};

// Answers every request with `reply`, byte for byte, then closes the connection.
class RawHttpServer
{
public:
    explicit RawHttpServer(std::string reply) : m_reply(std::move(reply))
    {
        m_fd = listenOnLoopback(port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RawHttpServer()
    {
        m_stopping = true;
        shutdown(m_fd, SHUT_RDWR); // wakes the accept
        m_thread.join();
        close(m_fd);
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int port = 0;

private:
    void serve()
    {
        while (!m_stopping) {
            const int client = accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            support::readHttpRequest(client);
            send(client, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
            shutdown(client, SHUT_WR);
            close(client);
        }
    }

    std::string m_reply;
    int m_fd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace loopbackhttp
