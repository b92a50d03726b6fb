#include "support/http_streampeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <utility>

namespace support {

std::string readHttpRequest(int fd)
{
    std::string request;
    char buffer[4096];
    size_t bodyStart = std::string::npos;
    size_t length = 0;
    while (bodyStart == std::string::npos || request.size() < bodyStart + length) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        request.append(buffer, size_t(n));
        if (bodyStart != std::string::npos)
            continue;
        const size_t end = request.find("\r\n\r\n");
        if (end == std::string::npos)
            continue;
        bodyStart = end + 4;
        const size_t field = request.find("Content-Length: ");
        if (field != std::string::npos && field < end)
            length = std::stoul(request.substr(field + 16));
    }
    return request;
}

std::string gzipOfZeros(uint64_t count)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    std::string buffer(1 << 16, '\0');
    for (uint64_t left = count;;) {
        const size_t part = size_t(std::min<uint64_t>(left, zeros.size()));
        left -= part;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = uInt(part);
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
        if (status == Z_STREAM_END)
            break;
    }
    deflateEnd(&stream);
    return out;
}

std::string brotliOfZeros(uint64_t count, bool growingBlocks)
{
    BrotliEncoderState* encoder = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(encoder, BROTLI_PARAM_QUALITY, 5);
    BrotliEncoderSetParameter(encoder, BROTLI_PARAM_LGWIN, BROTLI_MAX_WINDOW_BITS);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    std::string buffer(1 << 16, '\0');
    uint64_t block = 1024; // of a growing stream, the zeros before its next flush
    for (uint64_t left = count; left > 0 || !BrotliEncoderIsFinished(encoder);) {
        const size_t part = size_t(std::min<uint64_t>({left, zeros.size(), growingBlocks ? block : left}));
        left -= part;
        BrotliEncoderOperation operation = BROTLI_OPERATION_PROCESS;
        if (left == 0)
            operation = BROTLI_OPERATION_FINISH;
        else if (growingBlocks && part == block)
            operation = BROTLI_OPERATION_FLUSH;
        if (growingBlocks && part == block)
            block = std::min<uint64_t>(block * 2, zeros.size());
        size_t availableIn = part;
        const auto* nextIn = reinterpret_cast<const uint8_t*>(zeros.data());
        do {
            size_t availableOut = buffer.size();
            auto* nextOut = reinterpret_cast<uint8_t*>(buffer.data());
            BrotliEncoderCompressStream(encoder, operation, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
            out.append(buffer.data(), buffer.size() - availableOut);
        } while (availableIn > 0 || BrotliEncoderHasMoreOutput(encoder));
    }
    BrotliEncoderDestroyInstance(encoder);
    return out;
}

StreamingHttpPeer::StreamingHttpPeer(std::map<std::string, StreamedAnswer> answers) : m_answers(std::move(answers))
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_fd, 8) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

StreamingHttpPeer::~StreamingHttpPeer()
{
    m_stopping = true;
    ::shutdown(m_fd, SHUT_RDWR); // wakes the accept
    if (const int client = m_client.load(); client >= 0)
        ::shutdown(client, SHUT_RDWR); // ends an answer in progress
    m_thread.join();
    ::close(m_fd);
}

uint64_t StreamingHttpPeer::fillerSent(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sent.find(path);
    return it == m_sent.end() ? 0 : it->second;
}

void StreamingHttpPeer::serve()
{
    while (!m_stopping) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        m_client = client;
        if (!m_stopping)
            answer(client);
        m_client = -1;
        ::close(client);
    }
}

void StreamingHttpPeer::answer(int client)
{
    const std::string request = readHttpRequest(client);
    if (request.find("\r\n\r\n") == std::string::npos)
        return;
    const size_t pathStart = request.find(' ') + 1;
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);

    const auto it = m_answers.find(path);
    const StreamedAnswer notFound{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", {}, 0};
    const StreamedAnswer& reply = it == m_answers.end() ? notFound : it->second;
    const auto sendAll = [client](const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(client, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    };
    if (!sendAll(reply.head.data(), reply.head.size()))
        return;

    // The filler in blocks of whole fillers, so the total ends on a filler's end.
    std::string block;
    while (!reply.filler.empty() && block.size() < 256 * 1024)
        block += reply.filler;
    uint64_t sent = 0;
    {
        std::lock_guard lock(m_mutex);
        m_sent[path] = 0;
    }
    while (!m_stopping && sent < reply.total && !block.empty()) {
        const size_t part = size_t(std::min<uint64_t>(block.size(), reply.total - sent));
        if (!sendAll(block.data(), part))
            break;
        sent += part;
        std::lock_guard lock(m_mutex);
        m_sent[path] = sent;
    }
    ::shutdown(client, SHUT_WR);
    // Until the client closes: what it still sends is read and dropped.
    char buffer[4096];
    while (::recv(client, buffer, sizeof(buffer), 0) > 0) {
    }
}

} // namespace support
