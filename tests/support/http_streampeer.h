#pragma once

// A loopback HTTP peer for tests of what a client receives: every request is answered, by its
// path, with a head written as it stands and then a filler written again and again until a
// total of filler bytes went out or the client hung up. A total far past what the client should
// take makes an endless answer for a client that has its bound, and a finite one for a client
// without, which then runs into the peer's end rather than the machine's.
// Threads: its own, serving one connection at a time; fillerSent from any thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace support {

struct StreamedAnswer
{
    StreamedAnswer() = default;
    StreamedAnswer(std::string head, std::string filler = {}, uint64_t total = 0)
        : head(std::move(head)), filler(std::move(filler)), total(total)
    {}

    std::string head;
    std::string filler;
    uint64_t total = 0; // bytes of filler at most
};

// Reads one request off a connection: its header block, then as many body bytes as it
// announces. What came before the connection ended when it ends early.
std::string readHttpRequest(int fd);

// A gzip stream of `count` zero bytes (made by zlib): a small answer that inflates to any size.
std::string gzipOfZeros(uint64_t count);
// A brotli stream of `count` zero bytes (made by the brotli encoder) in its largest window
// (16 MiB), which the decoder fills once the output passes it. With `growingBlocks` the stream
// is flushed after 1 KiB, 2 KiB, 4 KiB ... of zeros, so that the window the decoder needs for
// its blocks grows with them (to 16 MiB).
std::string brotliOfZeros(uint64_t count, bool growingBlocks = false);

class StreamingHttpPeer
{
public:
    // A path not in the table is answered with an empty 404.
    explicit StreamingHttpPeer(std::map<std::string, StreamedAnswer> answers);
    ~StreamingHttpPeer();
    StreamingHttpPeer(const StreamingHttpPeer&) = delete;
    StreamingHttpPeer& operator=(const StreamingHttpPeer&) = delete;

    int port() const { return m_port; }
    // The filler bytes the last answer to `path` wrote before it ended (0 before any).
    uint64_t fillerSent(const std::string& path) const;

private:
    void serve();
    void answer(int client);

    std::map<std::string, StreamedAnswer> m_answers;
    std::map<std::string, uint64_t> m_sent;
    mutable std::mutex m_mutex;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace support
