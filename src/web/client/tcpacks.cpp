/*
 * Reads a socket's acknowledged byte count from the kernel's TCP_INFO record.
 */
#include "web/client/tcpacks.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

#include <linux/tcp.h>

namespace stdext {

uint64_t tcpBytesAcknowledged(int fd)
{
    tcp_info info{};
    socklen_t size = sizeof(info);
    // An older kernel may fill a shorter record: one ending before the counter's last byte gives
    // 0.
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked))
        return 0;
    return info.tcpi_bytes_acked;
}

} // namespace stdext
