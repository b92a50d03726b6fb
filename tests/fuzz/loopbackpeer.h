#pragma once

// A blocking loopback connection for the peers of the listener fuzz target. A long run makes
// millions of them: a connect can be refused or time out for a moment (a backlog full under
// load) or find no local port free (the peers' ended connections wait out their time in
// TIME_WAIT), so it is tried again for a while before it gives up with the error. The sockets
// reuse their addresses, so those waiting connections do not keep a later listener from its port.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace fuzzinput {

// The connected socket, or -1 with the last connect's errno in `error`.
inline int connectLoopback(uint16_t port, int& error, std::chrono::milliseconds patience = std::chrono::seconds(2))
{
    constexpr auto kPause = std::chrono::milliseconds(10);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = errno;
            return -1;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            return fd;
        error = errno;
        ::close(fd);
        const bool passing = error == ECONNREFUSED || error == ETIMEDOUT || error == EAGAIN || error == EADDRNOTAVAIL ||
                             error == EINTR;
        if (!passing || std::chrono::steady_clock::now() + kPause > deadline)
            return -1;
        std::this_thread::sleep_for(kPause);
    }
}

// "Connection refused (errno 111)" and the like.
inline std::string errorText(int error)
{
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

} // namespace fuzzinput
