#pragma once

// The websockets of the web client: every socket runs on one web I/O thread, started with the
// first socket. Calls may come from any thread; they are handed to the I/O thread, so the
// events of one socket come in the order they happened. The interface carries only standard
// types: the socket library compiles in its own translation unit.
// Thread: any caller; the event callbacks run on the web I/O thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/constanttext.h"

// The words of the socket's error texts around the numbers of their bounds.
namespace websockettexts {
inline constexpr std::string_view kMoreThan = "more than ";
inline constexpr std::string_view kBacklogRest = " MiB waited to be sent";
inline constexpr std::string_view kStallStart = "the peer read nothing for ";
inline constexpr std::string_view kStallRest = " s while frames waited to be sent";
} // namespace websockettexts

class WebSocketClient
{
public:
    struct Events
    {
        std::function<void()> open;
        // Every message, in order. An empty answer takes it; a reason refuses it (the receiver
        // holds too much unread), and the socket then ends at once with an error event of that
        // reason, which must outlive the socket (a constant).
        std::function<std::string_view(std::string message)> message;
        // A socket that could not connect, failed its TLS or upgrade, or broke: the reason.
        std::function<void(const std::string& reason)> error;
        // A socket closed by either side. `breach` is empty for a normal end: the peer's close,
        // whatever its code, or one asked of the client. When the client closed the socket itself
        // because the peer broke the protocol (a message past kMaxMessageSize, a length past
        // any message, a frame the protocol forbids) or because a message to send was not
        // UTF-8, it is the code and the reason the client sent: "1009 A message was too large".
        std::function<void(const std::string& breach)> close;
    };

    using Headers = std::vector<std::pair<std::string, std::string>>;

    static constexpr uint16_t kNormalClosure = 1000;
    static constexpr uint16_t kInvalidPayload = 1007;
    static constexpr size_t kMaxMessageSize = 32u * 1024 * 1024;
    // The client pings every kPingInterval. A peer's ping gets a pong, unless an earlier pong
    // still waits to be sent: that one answers it.
    static constexpr std::chrono::seconds kPingInterval{10};

    // What may wait to be sent on one socket: the payloads of its queued frames plus
    // kSendFrameCost for every frame queued or being written (a frame's own record), so that
    // many empty frames count too. Past it the socket ends with the error kSendBacklogError.
    static constexpr size_t kMaxSendBacklog = 16u * 1024 * 1024;
    static constexpr size_t kSendFrameCost = 256;
    static_assert(kMaxSendBacklog % (1024 * 1024) == 0, "the error names the backlog in whole MiB");
    static constexpr std::string_view kSendBacklogError =
        stdext::joined_text<websockettexts::kMoreThan, stdext::decimal_text<kMaxSendBacklog / (1024 * 1024)>::value,
                            websockettexts::kBacklogRest>::value;
    // A socket whose frames wait while the peer takes no byte for this long ends with the error
    // kSendStallError (checked once a second).
    static constexpr std::chrono::seconds kSendStallLimit{10};
    static constexpr std::string_view kSendStallError =
        stdext::joined_text<websockettexts::kStallStart, stdext::decimal_text<uint64_t(kSendStallLimit.count())>::value,
                            websockettexts::kStallRest>::value;

    static std::unique_ptr<WebSocketClient> create();
    virtual ~WebSocketClient() = default;

    // Starts a socket to a ws:// or wss:// URL; connect, TLS and upgrade must end within
    // `timeout`. wss checks the peer's chain against the system trust store (OpenSSL's
    // SSL_CERT_FILE / SSL_CERT_DIR name another) and its host name. Returns the socket's handle;
    // a URL the library refuses ends in an error event.
    virtual uint64_t open(const std::string& url, std::chrono::milliseconds timeout, const Headers& headers,
                          Events events) = 0;
    // A text message; text that is not valid UTF-8 closes the socket with 1007.
    virtual void send(uint64_t socket, std::string message) = 0;
    virtual void close(uint64_t socket, uint16_t code, std::string reason) = 0;
    // Closes every socket with 1000 "Normal closure", gives their closing handshakes up to
    // `grace`, then stops the I/O thread. No event is raised afterwards.
    virtual void shutdown(std::chrono::milliseconds grace) = 0;
};
