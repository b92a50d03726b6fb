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
struct Response;
} // namespace httplib

// What one answer may bring in: first the status line and the headers (interim answers
// included), then, once startBody() is called (by the request's response handler), the body as
// it comes over the wire (chunk lines, trailers and compressed bytes included). A status line
// has a bound of its own: the library matches it with a recursive regular expression, whose
// stack a line of some 30 KB overflows. So has a line of the body's framing (a chunk's size
// line with its extensions), the header bound: the library reads such a line byte by byte into
// a string that doubles as it grows, so an endless one held twice the wire bound (150 MB for a
// 64 MiB body); past it the body counts as past its bound. A chunk whose size passes what the
// wire bound has left, and a trailer section past the header bound, count so too.
//
// The framing of a chunked body is followed as it goes by, because the library lets faults
// through: a chunk's data not followed by its line end ended the body there as if whole, a
// chunk size past 64 bits, and any trailer, ended it as a failed read with the part before
// handed on. A chunk's data must end with CR LF and a chunk size is hexadecimal digits (anything
// after them up to the line end is an extension); a fault ends the read. The trailer section
// the library would refuse is read here and left out (its fields are not kept), the library
// then reading the blank line that ends it.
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

    // The body of `answer` begins; a chunked one (as the library tells it) has its framing
    // followed.
    void startBody(const httplib::Response& answer);
    // How many of `wanted` bytes a read may take now: 0, and passed() set, when the phase (or
    // the status line) has had all it may and more is asked for.
    size_t admit(size_t wanted);
    // The bytes a read took; `wanted` is what the read asked for (the library reads a line a
    // byte at a time, the data of a body in blocks). False when the read must fail: past a
    // bound (passed() tells which) or a fault of the chunked framing.
    bool count(const char* data, size_t size, size_t wanted);
    Passed passed() const { return m_passed; }

    // The last chunk's size line has been read: its trailer section comes, or has come, next.
    bool pastLastChunk() const { return m_framing == Framing::Trailer || m_framing == Framing::Done; }
    bool inTrailer() const { return m_framing == Framing::Trailer; }
    // Once the trailer section has been read: the blank line that ends it, as the library
    // reads it, then the end (0).
    size_t takeBlankLine(char* out, size_t size);

private:
    enum class Framing
    {
        None, // not chunked
        SizeStart,
        Size,
        Extension,
        Data,
        DataCr,
        DataLf,
        Trailer,
        Done,
        Broken
    };

    bool follow(const char* data, size_t size);

    uint64_t m_maxStatusLineBytes;
    uint64_t m_maxHeaderBytes;
    uint64_t m_maxWireBodyBytes;
    uint64_t m_received = 0;
    bool m_inBody = false;
    // Of the header phase: the line being read, and whether it is a status line (the first, and
    // the first after the blank line that ends an interim answer). Of the body: the bytes read
    // one at a time since the last line end or block read, and whether the trailer line being
    // read has text.
    uint64_t m_lineBytes = 0;
    bool m_lineHasText = false;
    bool m_inStatusLine = true;
    Passed m_passed = Passed::None;
    // Of a chunked body: where its framing is, the data left of the chunk being read (its size
    // while the size line is read), the bytes of the trailer section so far, and how much of
    // the blank line handed on for it the library has taken.
    Framing m_framing = Framing::None;
    uint64_t m_chunkLeft = 0;
    uint64_t m_trailerBytes = 0;
    size_t m_blankLineTaken = 0;
};

// A client for one server whose reads all go through `bound`, which must outlive it. `host` is
// a name or an address, an IPv6 one without its brackets.
std::unique_ptr<httplib::ClientImpl> makeBoundedClient(bool tls, const std::string& host, int port,
                                                       ReceiveBound& bound);
