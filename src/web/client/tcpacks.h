#pragma once

// What a TCP peer has taken of a stream: the bytes it acknowledged. A peer that reads slowly
// still acknowledges; one that reads nothing stops once its receive window is full.
// A file of its own: the kernel's header that declares the counter clashes with the C
// library's, which the socket libraries include.
// Thread: any.

#include <cstdint>

namespace stdext {

// The kernel's count for the connected socket `fd`; 0 when it cannot be read.
uint64_t tcpBytesAcknowledged(int fd);

} // namespace stdext
