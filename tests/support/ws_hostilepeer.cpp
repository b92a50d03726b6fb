#include "support/ws_hostilepeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "support/ws_acceptkey.h"

namespace {

// A server frame (unmasked) of one opcode, announcing `length` bytes (the payload's own
// length when not given).
std::string serverFrame(uint8_t opcode, const std::string& payload, bool fin = true, uint64_t length = UINT64_MAX)
{
    if (length == UINT64_MAX)
        length = payload.size();
    std::string frame(1, static_cast<char>((fin ? 0x80 : 0) | opcode));
    if (length < 126) {
        frame += static_cast<char>(length);
    } else if (length < 65536) {
        frame += static_cast<char>(126);
        frame += static_cast<char>(length >> 8);
        frame += static_cast<char>(length & 0xff);
    } else {
        frame += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((length >> shift) & 0xff);
    }
    return frame + payload;
}

} // namespace

WsHostilePeer::WsHostilePeer()
{
    const int small = 4096;
    setsockopt(m_listener.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    listen(m_listener.fd(), 8);
    m_acceptor = std::thread([this] { acceptAll(); });
}

WsHostilePeer::~WsHostilePeer()
{
    m_stop = true;
    m_acceptor.join();
    for (std::thread& t : m_connections)
        t.join();
}

void WsHostilePeer::acceptAll()
{
    while (!m_stop) {
        pollfd entry{m_listener.fd(), POLLIN, 0};
        if (poll(&entry, 1, 50) != 1)
            continue;
        const int fd = accept(m_listener.fd(), nullptr, nullptr);
        if (fd < 0)
            continue;
        const timeval timeout{0, 100000}; // a send that waits wakes up to look at m_stop
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        m_connections.emplace_back([this, fd] {
            serve(fd);
            close(fd);
        });
    }
}

bool WsHostilePeer::sendAll(int fd, const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        if (m_stop)
            return false;
        const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n > 0)
            at += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
    }
    return true;
}

// What arrives next, appended to `in`; false once the connection ended or the peer stops.
bool WsHostilePeer::receive(int fd, std::string& in)
{
    while (!m_stop) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 50) != 1)
            continue;
        char buffer[65536];
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        in.append(buffer, static_cast<size_t>(n));
        return true;
    }
    return false;
}

void WsHostilePeer::idle()
{
    while (!m_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

namespace {

// Sends `count` messages (0: until the connection ends), each made by `make(n)` for n from 1,
// in writes of about 64 KiB.
template<typename Send, typename Make>
bool sendMessages(Send send, int64_t count, Make make)
{
    std::string chunk;
    for (int64_t n = 1; count == 0 || n <= count; ++n) {
        chunk += make(n);
        if (chunk.size() >= 65536 || n == count) {
            if (!send(chunk))
                return false;
            chunk.clear();
        }
    }
    return true;
}

} // namespace

bool WsHostilePeer::sendPings(int fd, int count)
{
    const std::string ping = serverFrame(0x9, {});
    return sendMessages([&](const std::string& bytes) { return sendAll(fd, bytes); }, count,
                        [&](int64_t) { return ping; });
}

// Reads the client's (masked) frames up to its text "done"; the pongs before it, -1 when the
// connection ended first.
int64_t WsHostilePeer::countPongsUntilDone(int fd)
{
    std::string in;
    int64_t pongs = 0;
    for (;;) {
        size_t at = 0;
        while (in.size() - at >= 2) {
            const uint8_t opcode = static_cast<uint8_t>(in[at]) & 0x0f;
            uint64_t length = static_cast<uint8_t>(in[at + 1]) & 0x7f;
            size_t header = 2;
            if (length == 126 || length == 127) {
                const size_t bytes = length == 126 ? 2 : 8;
                if (in.size() - at < 2 + bytes)
                    break;
                length = 0;
                for (size_t i = 0; i < bytes; ++i)
                    length = length << 8 | static_cast<uint8_t>(in[at + 2 + i]);
                header += bytes;
            }
            header += 4; // the mask key: client frames are masked
            if (in.size() - at < header + length)
                break;
            if (opcode == 0xA)
                ++pongs;
            if (opcode == 0x1) {
                std::string text = in.substr(at + header, length);
                for (size_t i = 0; i < text.size(); ++i)
                    text[i] = static_cast<char>(text[i] ^ in[at + header - 4 + i % 4]);
                if (text == "done")
                    return pongs;
            }
            at += header + length;
        }
        in.erase(0, at);
        if (!receive(fd, in))
            return -1;
    }
}

void WsHostilePeer::serve(int fd)
{
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (!receive(fd, request))
            return;
    }
    const size_t pathStart = request.find(' ') + 1;
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    const std::string name = "Sec-WebSocket-Key: ";
    const size_t at = request.find(name);
    if (at == std::string::npos)
        return;
    const std::string key = request.substr(at + name.size(), request.find("\r\n", at) - at - name.size());
    if (!sendAll(fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Accept: " +
                         wstest::acceptKeyOf(key) + "\r\n\r\n"))
        return;
    const auto sender = [this, fd](const std::string& bytes) { return sendAll(fd, bytes); };
    const auto readAll = [this, fd] {
        std::string ignored;
        while (receive(fd, ignored))
            ignored.clear();
    };

    if (path == "/pings-then-read") {
        if (!sendPings(fd, 200000) || !sendAll(fd, serverFrame(0x1, "done")))
            return;
        m_pongs = countPongsUntilDone(fd);
        sendAll(fd, serverFrame(0x1, "counted"));
        readAll();
    } else if (path.rfind("/pings:", 0) == 0) {
        if (sendPings(fd, std::stoi(path.substr(7))))
            idle();
    } else if (path == "/no-read") {
        idle();
    } else if (path.rfind("/slow-read:", 0) == 0) {
        const size_t wanted = std::stoul(path.substr(11));
        size_t got = 0;
        while (got < wanted && !m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(6));
            char buffer[8192];
            const ssize_t n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return;
            got += n > 0 ? static_cast<size_t>(n) : 0;
        }
        sendAll(fd, serverFrame(0x1, "read"));
        readAll();
    } else if (path.rfind("/burst:", 0) == 0) {
        if (!sendMessages(sender, std::stoi(path.substr(7)),
                          [](int64_t n) { return serverFrame(0x1, std::to_string(n)); }))
            return;
        sendAll(fd, serverFrame(0x8, std::string("\x03\xe8", 2)));
        readAll();
    } else if (path.rfind("/flood:", 0) == 0) {
        const size_t colon = path.find(':', 7);
        const size_t size = std::stoul(path.substr(colon + 1));
        if (!sendMessages(sender, std::stoi(path.substr(7, colon - 7)), [size](int64_t n) {
                std::string text = std::to_string(n);
                if (text.size() < size)
                    text.resize(size, '.');
                return serverFrame(0x1, text);
            }))
            return;
        readAll();
    } else if (path == "/length63") {
        sendAll(fd, serverFrame(0x1, {}, true, (uint64_t(1) << 63) - 1));
        idle();
    } else if (path == "/big") {
        constexpr uint64_t kSize = 64u * 1024 * 1024;
        if (!sendAll(fd, serverFrame(0x1, {}, true, kSize)))
            return;
        const std::string slice(65536, 'b');
        for (uint64_t sent = 0; sent < kSize; sent += slice.size()) {
            if (!sendAll(fd, slice))
                return;
        }
        idle();
    } else if (path == "/fragments") {
        const std::string slice(65536, 'f');
        if (!sendAll(fd, serverFrame(0x1, slice, false)))
            return;
        for (int i = 1; i < 48 * 16; ++i) {
            if (!sendAll(fd, serverFrame(0x0, slice, false)))
                return;
        }
        idle();
    }
}
