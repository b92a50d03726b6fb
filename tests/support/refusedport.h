#pragma once

// A loopback port that refuses every connection for as long as the object lives: a TCP socket
// bound to it that does not listen. A port taken from a server and closed again goes back to
// the system, which may hand it to the next listener on port 0 (of the same test or of one
// running beside it); a connection meant to be refused then reaches that listener instead.

#include <cstdint>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

class RefusedPort
{
public:
    RefusedPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~RefusedPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    // 0 when no socket could be bound.
    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

} // namespace nettest
