#pragma once

// A TCP socket bound to a loopback port and not listening, for as long as the object lives:
// every connection to the port is refused until the owner calls listen on `fd()`. A test that
// needs a port nothing listens at holds one of these rather than a server's port closed again:
// a closed port goes back to the system, which may hand it to the next listener on port 0 (of
// the same test or of one running beside it), and the connection meant to be refused then
// reaches that listener instead.

#include <cstdint>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

class BoundPort
{
public:
    BoundPort()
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
    ~BoundPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BoundPort(const BoundPort&) = delete;
    BoundPort& operator=(const BoundPort&) = delete;

    int fd() const { return m_fd; }
    // 0 when no socket could be bound.
    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

} // namespace nettest
