// A relay server that lies, as the client's relay machinery meets it: a proxy manager of its own
// for each input (its relay thread started and stopped), one proxy link to a loopback relay
// server of this file, and a protocol connected through the relay. The server takes the link,
// reads its ping, answers it with a pong when the input says so (the link becomes ready and the
// session opens on it), then writes the input's bytes as relay frames: any length (below the
// minimum drops the link, past the input's end cuts the frame), pongs, closes and data frames of
// the session or of sessions that do not exist, packet ids in any order, twice or far ahead,
// acknowledgements of anything, messages whose size field lies. It reads whatever the client
// writes. The protocol may answer every message, and the manager may be cleared while frames
// arrive. Besides not crashing or hanging:
// - the link drops once its server has ended (a close or a reset);
// - the protocol receives at most one message per packet id of the session's data frames, and
//   nothing once it is disconnected.
//
// Input: byte 0 flags, then the frames.
//   flags & 1:    the server answers the first ping with a pong
//   flags & 2:    checksums, flags & 4: sequence numbers, flags & 8: XTEA (fixed key)
//   flags & 16:   client version 1405 (the newer frame layout), else 1100
//   flags & 32:   the protocol answers every message with one of its own
//   flags & 64:   the manager is cleared when half of the frames are written
//   flags & 128:  the server ends with a reset instead of a close
// A frame is a 2-byte little-endian length and the body it announces (the last one may be cut).
// A body's first four bytes name its session: 0 (a pong) stays, n > 0 becomes the session's id
// plus n - 1, so 1 is the session and 2, 3, ... sessions that do not exist.
// Threads: the target's own (the logic thread and the relay server) and the relay thread.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/logging/logger.h"
#include "inputseed.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/netsettings.h"
#include "net/outputmessage.h"
#include "net/protocol.h"
#include "net/proxy.h"
#include "net/proxymanager.h"
#include "net/relayframes.h"
#include "net/relaylink.h"

namespace {

using Clock = std::chrono::steady_clock;

// Loopback answers in microseconds; this long is a fault.
constexpr std::chrono::seconds kLimit{10};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

class FuzzProtocol : public Protocol
{
public:
    bool answer = false;
    size_t received = 0;

protected:
    void onConnect() override {}
    void onRecv(const InputMessagePtr&) override
    {
        if (isDisconnected())
            fail("a message reached a disconnected protocol");
        ++received;
        if (answer) {
            const auto out = std::make_shared<OutputMessage>();
            out->addU8(0x1E);
            out->addString("answer");
            send(out);
        }
    }
    void onError(const std::error_code&) override { disconnect(); }
};

// The relay server's listening socket, the same for every input.
int g_listener = -1;
uint16_t g_port = 0;

void closeWithReset(int fd)
{
    // A reset leaves no TIME_WAIT behind for the next of millions of inputs.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    ::close(fd);
}

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(std::min<long long>(left, 100)));
        if (ready > 0)
            return true;
    }
}

// The relay server's end of the link: a blocking socket whose reads wait with a deadline.
class Link
{
public:
    explicit Link(int fd) : m_fd(fd)
    {
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    ~Link()
    {
        if (m_fd >= 0)
            closeWithReset(m_fd);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Reads exactly `size` bytes; false on the client's end or the deadline.
    bool read(uint8_t* out, size_t size, Clock::time_point deadline)
    {
        while (size > 0) {
            if (!waitFor(m_fd, POLLIN, deadline))
                return false;
            const ssize_t got = ::recv(m_fd, out, size, 0);
            if (got <= 0)
                return false;
            out += got;
            size -= size_t(got);
        }
        return true;
    }
    // Whatever the client wrote meanwhile, thrown away, so that its writes never wait on us.
    void drain()
    {
        uint8_t buffer[4096];
        while (::recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
        }
    }
    // False once the client has dropped the link.
    bool write(const uint8_t* bytes, size_t size)
    {
        while (size > 0) {
            drain();
            if (!waitFor(m_fd, POLLOUT, Clock::now() + kLimit))
                fail("the relay server could not write to the link");
            const ssize_t sent = ::send(m_fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (sent <= 0)
                return false;
            bytes += sent;
            size -= size_t(sent);
        }
        return true;
    }
    void end(bool reset)
    {
        if (reset) {
            closeWithReset(m_fd);
            m_fd = -1;
        } else {
            ::shutdown(m_fd, SHUT_WR);
        }
    }
    // After the client has dropped the link (or without its end): nothing waits on it.
    bool clientEnded(Clock::time_point deadline)
    {
        if (m_fd < 0)
            return true;
        uint8_t buffer[4096];
        for (;;) {
            if (!waitFor(m_fd, POLLIN, deadline))
                return false;
            if (::recv(m_fd, buffer, sizeof(buffer), 0) <= 0)
                return true;
        }
    }

private:
    int m_fd;
};

// Asks the relay thread whether some running link is in the state the predicate wants.
bool anyLink(ProxyManager& manager, bool (*wanted)(const Proxy&))
{
    std::promise<bool> answer;
    std::future<bool> result = answer.get_future();
    manager.dispatch([&answer, wanted] {
        bool any = false;
        for (const RelayLinkPtr& link : runningRelayLinks())
            if (const auto proxy = std::dynamic_pointer_cast<Proxy>(link); proxy && wanted(*proxy))
                any = true;
        answer.set_value(any);
    });
    return result.get();
}

bool isReady(const Proxy& proxy) { return proxy.isReady(); }
bool isUp(const Proxy& proxy) { return proxy.getState() != Proxy::Disconnected; }

// The frames of the input with their session ids made real; the distinct packet ids of the data
// frames of the session (`id`) come back in `packetIds`.
std::vector<uint8_t> rewriteFrames(const uint8_t* data, size_t size, uint32_t id, std::set<uint32_t>& packetIds)
{
    std::vector<uint8_t> out(data, data + size);
    size_t at = 0;
    while (out.size() - at >= relay::LENGTH_SIZE) {
        const size_t length = std::min<size_t>(relay::readU16(out.data() + at), out.size() - at - relay::LENGTH_SIZE);
        uint8_t* body = out.data() + at + relay::LENGTH_SIZE;
        if (length >= 4 && relay::readU32(body) != 0) {
            const uint32_t named = relay::readU32(body) - 1 + id;
            for (int i = 0; i < 4; ++i)
                body[i] = uint8_t(named >> (8 * i));
        }
        // Only whole frames of the announced length reach a session.
        if (length == relay::readU16(out.data() + at) && length >= relay::MIN_BODY) {
            const relay::FrameBody frame = relay::readFrameBody(body, length);
            if (frame.kind == relay::FrameBody::Data && frame.sessionId == id)
                packetIds.insert(frame.packetId);
        }
        at += relay::LENGTH_SIZE + length;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Bad frames are expected here; their lines only slow the run.
    g_logger.setLevel(Fw::LogFatal);
    g_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (g_listener < 0 || ::bind(g_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(g_listener, 4) != 0 || ::getsockname(g_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("the relay server could not listen");
    g_port = ntohs(address.sin_port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzinput::seedRandom(data, size);
    const uint8_t flags = data[0];
    g_netSettings.setClientVersion((flags & 16) ? 1405 : 1100);
    const auto deadline = Clock::now() + kLimit;

    ProxyManager manager;
    manager.init();
    manager.addProxy("127.0.0.1", g_port, 0);
    if (!waitFor(g_listener, POLLIN, deadline))
        fail("the proxy link did not connect");
    auto link = std::make_unique<Link>(::accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC));

    uint8_t ping[relay::FRAME_HEADER + 4];
    if (!link->read(ping, sizeof(ping), deadline) || relay::readU16(ping) != relay::MIN_BODY + 4)
        fail("the proxy link sent no ping");
    if (flags & 1) {
        const uint8_t pong[relay::FRAME_HEADER] = {relay::MIN_BODY};
        if (!link->write(pong, sizeof(pong)))
            fail("the proxy link dropped before its pong");
        while (!anyLink(manager, isReady)) {
            if (Clock::now() > deadline)
                fail("the proxy link did not become ready on its pong");
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    const auto protocol = std::make_shared<FuzzProtocol>();
    protocol->answer = (flags & 32) != 0;
    protocol->setXteaKey(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
    if (flags & 2)
        protocol->enableChecksum();
    if (flags & 4)
        protocol->enabledSequencedPackets();
    if (flags & 8)
        protocol->enableXteaEncryption();
    protocol->connect("proxy", 7171);
    const uint32_t sessionId = protocol->getRelaySessionId();
    if (sessionId == 0)
        fail("the protocol did not take the relay");

    std::set<uint32_t> packetIds;
    const std::vector<uint8_t> frames = rewriteFrames(data + 1, size - 1, sessionId, packetIds);
    const size_t half = frames.size() / 2;
    bool linkUp = link->write(frames.data(), half);
    Connection::poll();
    if (flags & 64)
        manager.clear();
    linkUp = linkUp && link->write(frames.data() + half, frames.size() - half);
    (void)linkUp;
    link->end((flags & 128) != 0);

    // The link drops on the server's end (or earlier, on a frame it refuses).
    while (anyLink(manager, isUp)) {
        Connection::poll();
        if (Clock::now() > deadline)
            fail("the proxy link is still up after its server ended");
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // What the session passed on before the drop reaches the protocol at the network poll.
    Connection::poll();
    if (protocol->received > packetIds.size())
        fail("the protocol received more messages than the session has packet ids");
    protocol->disconnect();
    if (!link->clientEnded(deadline))
        fail("the proxy link's socket stayed open after the link dropped");
    link.reset();
    manager.terminate();
    Connection::poll();
    return 0;
}
