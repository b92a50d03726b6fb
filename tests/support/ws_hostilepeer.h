#pragma once

// A websocket peer on a loopback port that tries to pile work on the client: it answers the
// upgrade by hand and then, by the path of the upgrade request, floods pings, reads nothing,
// floods messages or sends frames past the message size. Every connection runs on a thread
// of its own. The listener's small receive buffer, which accepted sockets inherit, makes a
// peer that reads nothing stop taking the client's bytes after a few kilobytes.
//   /pings-then-read  200,000 pings and a text "done" without reading, then reads the client's
//                     frames up to its text "done", counts the pongs before it, sends "counted"
//   /pings:N          N pings (0: without end), then reads nothing
//   /no-read          reads nothing
//   /slow-read:N      reads at most 8 KiB every 6 ms (under a megabyte a second); once N
//                     bytes came, sends "read"
//   /burst:N          N text messages "1" .. "N", then a close frame 1000
//   /flood:N:S        N text messages (0: without end) numbered from 1, padded with dots to S
//                     bytes when S is larger
//   /length63         a frame header announcing 2^63-1 bytes
//   /big              a 64 MiB text message
//   /fragments        an unfinished text message of 64 KiB fragments, 48 MiB in all
// A connection ends when the client ends it or the peer is destroyed.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/boundport.h"

class WsHostilePeer
{
public:
    WsHostilePeer();
    ~WsHostilePeer();
    WsHostilePeer(const WsHostilePeer&) = delete;
    WsHostilePeer& operator=(const WsHostilePeer&) = delete;

    int port() const { return m_listener.port(); }
    // The pongs a /pings-then-read connection read before the client's "done"; -1 before.
    int64_t pongsBeforeDone() const { return m_pongs.load(); }

private:
    void acceptAll();
    void serve(int fd);
    bool sendAll(int fd, const std::string& bytes);
    bool receive(int fd, std::string& in);
    void idle();
    bool sendPings(int fd, int count);
    int64_t countPongsUntilDone(int fd);

    nettest::BoundPort m_listener;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_pongs{-1};
    std::thread m_acceptor;
    std::vector<std::thread> m_connections; // the acceptor's until it has ended
};
