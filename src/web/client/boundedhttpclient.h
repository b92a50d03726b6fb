#pragma once

// Clients of the transfer library (cpp-httplib, plain and TLS) whose every read of an answer is
// counted against a bound. The library grows its line buffer and its header table without end
// (an endless header line took the client to gigabytes), and the body it hands on only after
// decoding; the count here is of what the library reads off the connection, so a read past the
// bound fails and ends the transfer before anything more is kept.
// Used by g_http's request worker and by the login's exchange.
// Threads: one transfer's, on the thread that sends it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace httplib {
class ClientImpl;
}

// What one answer may bring in: first the status line and the headers (interim answers
// included), then, once startBody() is called (by the request's response handler), the body as
// it comes over the wire (chunk lines, trailers and compressed bytes included). A status line
// has a bound of its own: the library matches it with a recursive regular expression, whose
// stack a line of some 30 KB overflows. So has a line of the body's framing (a chunk's size
// line with its extensions, a trailer), the header bound: the library reads such a line byte by
// byte into a string that doubles as it grows, so an endless one held twice the wire bound
// (150 MB for a 64 MiB body); past it the body counts as past its bound.
class ReceiveBound
{
public:
    enum class Passed
    {
        None,
        StatusLine,
        Headers,
        Body
    };

    ReceiveBound(uint64_t maxStatusLineBytes, uint64_t maxHeaderBytes, uint64_t maxWireBodyBytes)
        : m_maxStatusLineBytes(maxStatusLineBytes), m_maxHeaderBytes(maxHeaderBytes),
          m_maxWireBodyBytes(maxWireBodyBytes)
    {}

    void startBody()
    {
        m_inBody = true;
        m_received = 0;
        m_lineBytes = 0;
    }
    // How many of `wanted` bytes a read may take now: 0, and passed() set, when the phase (or
    // the status line) has had all it may and more is asked for.
    size_t admit(size_t wanted);
    // The bytes a read took; `wanted` is what the read asked for (the library reads a line a
    // byte at a time, the data of a body in blocks).
    void count(const char* data, size_t size, size_t wanted);
    Passed passed() const { return m_passed; }

private:
    uint64_t m_maxStatusLineBytes;
    uint64_t m_maxHeaderBytes;
    uint64_t m_maxWireBodyBytes;
    uint64_t m_received = 0;
    bool m_inBody = false;
    // Of the header phase: the line being read, and whether it is a status line (the first, and
    // the first after the blank line that ends an interim answer). Of the body: the bytes read
    // one at a time since the last line end or block read.
    uint64_t m_lineBytes = 0;
    bool m_lineHasText = false;
    bool m_inStatusLine = true;
    Passed m_passed = Passed::None;
};

// A client for one server whose reads all go through `bound`, which must outlive it. `host` is
// a name or an address, an IPv6 one without its brackets.
std::unique_ptr<httplib::ClientImpl> makeBoundedClient(bool tls, const std::string& host, int port,
                                                       ReceiveBound& bound);
