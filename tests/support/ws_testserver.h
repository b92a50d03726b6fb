#pragma once

// A websocket server on a loopback port for the web client's tests, plain or TLS, on a thread
// of its own. It echoes every message with its opcode, except the commands "close4001" (it
// closes with 4001 "bye"), "ping" (it sends a ping) and "burst:N" (it sends N text messages of
// 64 bytes). It records the close code and reason
// each client sent. The interface has only standard types: the library builds in its own file.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class WsTestServer
{
public:
    // certFile/keyFile empty: plain ws.
    static std::unique_ptr<WsTestServer> start(const std::string& certFile = {}, const std::string& keyFile = {});
    virtual ~WsTestServer() = default;
    virtual int port() const = 0;
    // (code, reason) of every close frame a client sent, in order.
    virtual std::vector<std::pair<int, std::string>> clientCloses() const = 0;
    // The same once `count` connections have ended on the server's side (it notes a close as
    // its connection ends, which may come after the client has gone), or once `limit` has
    // passed, which only ends a failing wait.
    virtual std::vector<std::pair<int, std::string>> clientClosesOnce(size_t count,
                                                                      std::chrono::seconds limit) const = 0;
};
