/*
 * Caps how much an HTTP transfer may read, counting at the level of the library's stream.
 * makeBoundedClient returns a plain or TLS client whose process_socket wraps the connection in a
 * BoundedStream; a read then asks admit how much it may take, reads that much and reports it to
 * count. ReceiveBound keeps the running counts for the head and, after startBody, for the body,
 * where follow parses chunked framing alongside the library. A refusal reaches the library as a
 * failed read, and m_passed names the limit if one was hit. The clients hold the bound by
 * reference, so it must outlive them.
 */
#include "web/client/boundedhttpclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>

#include <httplib.h>

#include "util/string.h"

// Switches the counts from head to body. It has to run after the head's last byte and before the
// body's first, or body bytes would be charged to the header limit. The count starts again at
// zero, so the head takes nothing from the body's allowance.
void ReceiveBound::startBody(const httplib::Response& answer)
{
    m_inBody = true;
    m_received = 0;
    m_lineBytes = 0;
    // The library's own test of a chunked body: the first such header, in any case.
    const bool chunked = ::strcasecmp(answer.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0;
    m_framing = chunked ? Framing::SizeStart : Framing::None;
}

// Returns how many of the wanted bytes may be read now: with 100 bytes left, a request for 4096
// gets 100. The limit is marked as passed only when a further read finds nothing left, so an
// answer that ends exactly on its limit is not marked by that.
size_t ReceiveBound::admit(size_t wanted)
{
    uint64_t left = 0;
    Passed passing = Passed::Body;
    if (m_inBody) {
        // The min keeps the unsigned subtraction from wrapping once the count has gone past the
        // limit.
        left = m_maxWireBodyBytes - std::min(m_received, m_maxWireBodyBytes);
        // A one-byte request is how the library reads a line, so within the body this caps a
        // single line, such as a chunk's size line, at the header limit.
        if (wanted == 1 && m_lineBytes >= m_maxHeaderBytes)
            left = 0;
    } else {
        left = m_maxHeaderBytes - std::min(m_received, m_maxHeaderBytes);
        passing = Passed::Headers;
        // The status line has its own, usually narrower limit; whichever of the two leaves less
        // decides both the allowance and the reason reported.
        if (m_inStatusLine && m_maxStatusLineBytes - std::min(m_lineBytes, m_maxStatusLineBytes) < left) {
            left = m_maxStatusLineBytes - std::min(m_lineBytes, m_maxStatusLineBytes);
            passing = Passed::StatusLine;
        }
    }
    if (left == 0 && wanted > 0)
        m_passed = passing;
    return static_cast<size_t>(std::min<uint64_t>(wanted, left));
}

// Records what a read brought; `wanted` is what the library asked for before admit cut it. False
// means that the chunked framing is broken or announces more than the limits allow. Chunk size
// lines and line ends count towards the wire limit too, not just the data.
bool ReceiveBound::count(const char* data, size_t size, size_t wanted)
{
    m_received += size;
    if (m_inBody) {
        // A block read, or a line's end, starts the count of a line again.
        if (wanted != 1 || (size == 1 && data[0] == '\n'))
            m_lineBytes = 0;
        else
            m_lineBytes += size;
        return m_framing == Framing::None || follow(data, size);
    }
    // Head bytes are looked at one by one to find line ends; a carriage return does not count as
    // text, so "\r\n" is a blank line.
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            m_lineHasText = m_lineHasText || data[i] != '\r';
            ++m_lineBytes;
            continue;
        }
        // A blank line ends an answer's head; after an interim answer's comes a status line.
        m_inStatusLine = !m_lineHasText;
        m_lineBytes = 0;
        m_lineHasText = false;
    }
    return true;
}

// Walks a chunked body's framing through the bytes just read, keeping its place in m_framing and
// m_chunkLeft so that a read may end at any point. "1a\r\n" gives 1, then 1 * 16 + 10 = 26 data
// bytes to come. It refuses a chunk from its announced size, before the data is read.
bool ReceiveBound::follow(const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        switch (m_framing) {
            case Framing::SizeStart:
                m_chunkLeft = 0;
                m_framing = Framing::Size;
                // A size line needs at least one digit; without this test an empty line would read
                // as size 0 and end the body. The digit itself is then handled by the case below.
                if (stdext::hex_digit(c) < 0) {
                    m_framing = Framing::Broken;
                    return false;
                }
                [[fallthrough]];
            case Framing::Size:
                if (const int digit = stdext::hex_digit(c); digit >= 0) {
                    // Stopped as soon as it passes what the wire may still bring, it never
                    // overflows.
                    m_chunkLeft = m_chunkLeft * 16 + uint64_t(digit);
                    if (m_chunkLeft > m_maxWireBodyBytes - std::min(m_received, m_maxWireBodyBytes)) {
                        m_passed = Passed::Body;
                        return false;
                    }
                    break;
                }
                // The first byte that is no digit ends the size and is looked at again below,
                // since it may already be the line's end.
                m_framing = Framing::Extension;
                [[fallthrough]];
            case Framing::Extension:
                if (c == '\n') {
                    // Size 0 is the last chunk, after which trailer lines follow instead of data.
                    m_framing = m_chunkLeft == 0 ? Framing::Trailer : Framing::Data;
                    m_trailerBytes = 0;
                    m_lineHasText = false;
                }
                break;
            case Framing::Data: {
                // Skips the data in one stride. With 26 bytes left and 10 in the block, 16 remain
                // and i moves by 9, the loop's own increment making the tenth. m_chunkLeft is
                // above 0 in this state, so at least one byte is taken and the subtraction of 1
                // cannot wrap.
                const uint64_t taken = std::min<uint64_t>(m_chunkLeft, size - i);
                m_chunkLeft -= taken;
                i += static_cast<size_t>(taken) - 1;
                if (m_chunkLeft == 0)
                    m_framing = Framing::DataCr;
                break;
            }
            case Framing::DataCr:
            case Framing::DataLf:
                // Exactly one "\r\n" must follow the data; anything else means that the announced
                // size and the data disagree.
                if (c != (m_framing == Framing::DataCr ? '\r' : '\n')) {
                    m_framing = Framing::Broken;
                    return false;
                }
                m_framing = m_framing == Framing::DataCr ? Framing::DataLf : Framing::SizeStart;
                break;
            case Framing::Trailer:
                // The trailer section as a whole gets the header limit, since many short lines
                // would slip past a limit per line.
                if (++m_trailerBytes > m_maxHeaderBytes) {
                    m_passed = Passed::Body;
                    return false;
                }
                if (c == '\n') {
                    // A line with no text ends the trailer, and with it the body.
                    if (!m_lineHasText)
                        m_framing = Framing::Done;
                    m_lineHasText = false;
                } else if (c != '\r') {
                    m_lineHasText = true;
                }
                break;
            case Framing::None:
            case Framing::Done:
            case Framing::Broken:
                // Nothing is read past the body's end.
                m_framing = Framing::Broken;
                return false;
        }
    }
    return true;
}

// Hands out "\r\n" in as many parts as the reader asks for: two one-byte reads get '\r' and '\n',
// and later ones get 0, which reads as the end of the stream.
size_t ReceiveBound::takeBlankLine(char* out, size_t size)
{
    static constexpr char kBlankLine[] = "\r\n";
    const size_t taken = std::min(size, sizeof(kBlankLine) - 1 - m_blankLineTaken);
    std::memcpy(out, kBlankLine + m_blankLineTaken, taken);
    m_blankLineTaken += taken;
    return taken;
}

namespace {

// A stream of the library that counts what it reads against the transfer's bound.
class BoundedStream final : public httplib::Stream
{
public:
    BoundedStream(httplib::Stream& inner, ReceiveBound& bound) : m_inner(inner), m_bound(bound) {}

    bool is_readable() const override { return m_inner.is_readable(); }
    bool is_writable() const override { return m_inner.is_writable(); }
    ssize_t read(char* ptr, size_t size) override
    {
        if (m_bound.pastLastChunk()) {
            // The library asks for the line after the last chunk: the trailer section is read
            // here, a byte at a time as the library reads a line, and it gets the blank line
            // that ended it.
            while (m_bound.inTrailer()) {
                char byte = 0;
                if (readCounted(&byte, 1) <= 0)
                    return -1;
            }
            return static_cast<ssize_t>(m_bound.takeBlankLine(ptr, size));
        }
        return readCounted(ptr, size);
    }
    ssize_t write(const char* ptr, size_t size) override { return m_inner.write(ptr, size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { m_inner.get_remote_ip_and_port(ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { m_inner.get_local_ip_and_port(ip, port); }
    socket_t socket() const override { return m_inner.socket(); }

private:
    // The one way to the inner stream's read: admission first, then the read, then the count.
    ssize_t readCounted(char* ptr, size_t size)
    {
        const size_t admitted = m_bound.admit(size);
        if (admitted == 0 && size > 0)
            return -1;
        const ssize_t n = m_inner.read(ptr, admitted);
        // count gets the size asked for and not the admitted one: a block read that the limit cut
        // to one byte must not pass for a line read.
        if (n > 0 && !m_bound.count(ptr, static_cast<size_t>(n), size))
            return -1;
        return n;
    }

    httplib::Stream& m_inner;
    ReceiveBound& m_bound;
};

// Converts the library's time-outs for poll: 5 s and 250000 µs give 5250. The sum is made in 64
// bits and clamped, because a negative value would make poll wait without end.
int milliseconds(time_t seconds, time_t microseconds)
{
    const int64_t ms = static_cast<int64_t>(seconds) * 1000 + static_cast<int64_t>(microseconds) / 1000;
    return static_cast<int>(std::clamp<int64_t>(ms, 0, INT_MAX));
}

// True when the descriptor is ready, which includes an error or hang-up; the read or write that
// follows then reports it. A signal only restarts the wait.
bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd watched{fd, events, 0};
    int ready = 0;
    do
        ready = ::poll(&watched, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Leaves ip and port as they were when the socket has no such address; for a family other than
// IPv4 and IPv6, ip becomes empty and port stays.
void addressOf(int fd, bool peer, std::string& ip, int& port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(fd, generic, &length) : ::getsockname(fd, generic, &length)) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// The records of a TLS connection the library has opened and verified. The library's own TLS
// stream is not part of its interface, and its TLS client hands none out to a derived class:
// this one reads and writes the same connection, each step waiting at most the transfer's read
// or write time-out for the socket.
class TlsStream final : public httplib::Stream
{
public:
    // Borrows the socket and the TLS connection; closing them is left to the client.
    TlsStream(int fd, SSL* ssl, int readTimeoutMs, int writeTimeoutMs)
        : m_fd(fd), m_ssl(ssl), m_readTimeoutMs(readTimeoutMs), m_writeTimeoutMs(writeTimeoutMs)
    {}

    // OpenSSL may already hold bytes it took from the socket, which poll cannot see, so they are
    // asked for first.
    bool is_readable() const override { return SSL_has_pending(m_ssl) || waitFor(m_fd, POLLIN, m_readTimeoutMs); }
    bool is_writable() const override { return waitFor(m_fd, POLLOUT, m_writeTimeoutMs); }
    ssize_t read(char* ptr, size_t size) override
    {
        // SSL_read takes an int length; a larger request simply gets a shorter read.
        const int length = static_cast<int>(std::min<size_t>(size, INT_MAX));
        return retry(POLLIN, [&] { return SSL_read(m_ssl, ptr, length); });
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        const int length = static_cast<int>(std::min<size_t>(size, INT_MAX));
        // A repeated SSL_write must get the same buffer and length as the attempt before, which
        // the captured values ensure.
        return retry(POLLOUT, [&] { return SSL_write(m_ssl, ptr, length); });
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(m_fd, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(m_fd, false, ip, port); }
    socket_t socket() const override { return m_fd; }

private:
    // Repeats the call while the connection wants to read or write first: bytes transferred,
    // 0 at the peer's orderly close, -1 for an error or a time-out.
    template<typename Call>
    ssize_t retry(short events, Call call)
    {
        for (;;) {
            const bool buffered = events == POLLIN && SSL_has_pending(m_ssl);
            // The time-out follows the event waited for and not the operation, so a write that has
            // to read first waits with the read time-out.
            if (!buffered && !waitFor(m_fd, events, events == POLLIN ? m_readTimeoutMs : m_writeTimeoutMs))
                return -1;
            const int n = call();
            if (n > 0)
                return n;
            // A TLS read may need to write and a write to read, during a key update for example,
            // so the wanted direction replaces `events` for the next round.
            switch (SSL_get_error(m_ssl, n)) {
                case SSL_ERROR_WANT_READ: events = POLLIN; break;
                case SSL_ERROR_WANT_WRITE: events = POLLOUT; break;
                case SSL_ERROR_ZERO_RETURN: return 0;
                default: return -1;
            }
        }
    }

    int m_fd;
    SSL* m_ssl;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
};

// Overrides the point where the library turns a connected socket into a stream. The wrapper lives
// for one call, while the counts live in the bound and carry on across calls.
class BoundedPlainClient final : public httplib::ClientImpl
{
public:
    BoundedPlainClient(const std::string& host, int port, ReceiveBound& bound) : ClientImpl(host, port), m_bound(bound)
    {}

private:
    bool process_socket(const Socket& socket, std::function<bool(httplib::Stream&)> callback) override
    {
        // What the library's own client does, with its stream wrapped (the header declares it).
        return httplib::detail::process_client_socket(socket.sock, read_timeout_sec_, read_timeout_usec_,
                                                      write_timeout_sec_, write_timeout_usec_,
                                                      [&](httplib::Stream& stream) {
                                                          BoundedStream bounded(stream, m_bound);
                                                          return callback(bounded);
                                                      });
    }

    ReceiveBound& m_bound;
};

class BoundedTlsClient final : public httplib::SSLClient
{
public:
    BoundedTlsClient(const std::string& host, int port, ReceiveBound& bound) : SSLClient(host, port), m_bound(bound) {}

private:
    bool process_socket(const Socket& socket, std::function<bool(httplib::Stream&)> callback) override
    {
        // Without a TLS session the call fails rather than going on over the bare socket.
        if (!socket.ssl)
            return false;
        // The time-outs are read for each call, so ones set on the client after its construction
        // apply.
        TlsStream tls(socket.sock, socket.ssl, milliseconds(read_timeout_sec_, read_timeout_usec_),
                      milliseconds(write_timeout_sec_, write_timeout_usec_));
        BoundedStream bounded(tls, m_bound);
        return callback(bounded);
    }

    ReceiveBound& m_bound;
};

} // namespace

// The caller sets up and uses either kind through the library's common base class.
std::unique_ptr<httplib::ClientImpl> makeBoundedClient(bool tls, const std::string& host, int port, ReceiveBound& bound)
{
    if (tls)
        return std::make_unique<BoundedTlsClient>(host, port, bound);
    return std::make_unique<BoundedPlainClient>(host, port, bound);
}
