#pragma once

// One TCP socket, connected by name resolution and connect or accepted by a Listener:
// exact-length reads, coalesced writes, a 30-second time-out on every step, errors reported
// through a callback.
// Thread: logic-and-draw thread. All connections share one I/O context that Connection::poll
// runs (without waiting) from the application poll, so every completion and callback runs
// there. asio stays inside connection.cpp.
//
// Ownership: held through shared pointers; every pending operation holds one, so a connection
// lives until its operations have completed or been cancelled.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <system_error>

#include "lua/luaobject.h"
#include "net/declarations.h"

class Connection : public LuaObject
{
public:
    using ConnectCallback = std::function<void()>;
    using ErrorCallback = std::function<void(const std::error_code&)>;
    using RecvCallback = std::function<void(uint8_t* data, uint16_t size)>;

    // Time-out of the resolve, connect, read and write steps.
    static constexpr int64_t DEFAULT_TIMEOUT_MS = 30000;

    Connection();
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Bound of one poll: a completion is one read, write, connect or timer step, so a received
    // frame takes two. A busy area's burst on arrival is a few dozen frames and arrives within a
    // poll or two; a flood is spread over the frames.
    static constexpr size_t POLL_MAX_COMPLETIONS = 1024;
    static constexpr int64_t POLL_BUDGET_US = 4000;

    // Runs the completions that are ready, without waiting, up to the bound above; the rest
    // stay ready for the next poll.
    static void poll();
    // Whether the last poll left network work outstanding (an open socket, a pending
    // operation or timer): while it does, completions arrive without any other wake-up.
    static bool hasPendingWork();
    // At application termination: lets closing connections send what they still hold (for
    // at most a second), then stops the I/O context and empties the buffer pool.
    static void terminate();
    // Runs `task` on the logic-and-draw thread at the next poll; callable from any thread.
    static void post(std::function<void()> task);
    // Changes the time-out of every later step (tests shorten it).
    static void setTimeout(int64_t milliseconds);
    static int64_t getTimeout();

    // Resolves the host and tries each of its addresses in turn until one accepts.
    void connect(const std::string& host, uint16_t port, ConnectCallback callback);
    // Replaces name resolution with a fixed lookup of address texts ("::1", "127.0.0.1"),
    // in the order they are tried; empty restores the system resolver. For tests.
    using NameLookup = std::function<std::vector<std::string>(const std::string& host)>;
    static void setNameLookup(NameLookup lookup);
    // Ends the connection. Output queued but not yet sent goes out first (unless an error
    // ended the connection); the socket is shut down once it has been written.
    void close();

    // Output gathered while a write is in flight, that is while the peer does not take what
    // was sent, is bounded: a write past it ends the connection (with no_buffer_space, at the
    // next poll) and is dropped, as is what was gathered.
    static constexpr size_t MAX_QUEUED_OUTPUT = 4u << 20;

    // Appends bytes to the output of this logic pass; all of them leave as one socket write
    // at the next poll. Ignored when not connected, and once the output has overflowed.
    void write(const uint8_t* data, size_t size);
    // Reads exactly `size` bytes and hands them to `callback`. Ignored when not connected,
    // and (with an error in the log) while another read is pending. `reader` tags the
    // callback for forgetReader.
    void read(uint16_t size, RecvCallback callback, const void* reader = nullptr);
    // Drops the callback of the pending read (and whatever it holds) when `reader` gave it:
    // the read goes on, and its bytes are discarded. A protocol that lets go of a connection
    // calls it, so the connection no longer keeps the protocol alive.
    void forgetReader(const void* reader);

    void setErrorCallback(ErrorCallback callback) { m_errorCallback = std::move(callback); }

    // The remote IPv4 address in network byte order (first octet in the lowest byte); 0 when
    // the address cannot be read or the peer is IPv6 (said once in the log).
    int getIp();
    // Milliseconds since the last completed read (or the connect); -1 when not connected.
    int64_t getMillisSinceLastRead() const;

    // Server side: a listening IPv4 TCP socket in the connections' I/O context. It lives here
    // because its accepts complete into a Connection's socket, which only connection.cpp
    // knows. Server owns one.
    class Listener
    {
    public:
        using AcceptCallback = std::function<void(const std::error_code&)>;

        // Opens the socket on `address` (an IPv4 text) and `port` with address reuse on, binds
        // it and sets it listening; throws std::system_error (or std::invalid_argument for a
        // port outside 0..65535) when any step fails.
        Listener(const std::string& address, int port);
        ~Listener();
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;

        // Starts one asynchronous accept into `connection`, which is connecting until it ends.
        // `callback` runs once, from the network poll, when it ends: on success the connection
        // is connected before it runs; on a failure it is neither connecting nor connected; on
        // a closed listener it gets the error at once (still from the poll).
        void accept(const ConnectionPtr& connection, AcceptCallback callback);
        // Cancels a pending accept and closes the socket; throws std::system_error ("cancel",
        // "close") when either fails.
        void close();
        // The bound port (the system's choice when 0 was asked for); 0 once closed.
        uint16_t getPort() const;

    private:
        struct State;
        std::unique_ptr<State> m_state;
    };

    bool isConnected() const { return m_connected; }
    bool isConnecting() const { return m_connecting; }
    bool isReading() const { return m_reading; }
    std::error_code getError() const { return m_error; }

public:
    struct Impl; // asio state, defined in connection.cpp

private:

    ConnectionPtr self();
    void handleError(const std::error_code& error);
    void flush();
    void startWrite();
    void finishClose();
    void connectEndpoint(size_t index);
    // Never throws: it runs from destructors (a Protocol's) as well.
    void shutdownSocket();

    ConnectCallback m_connectCallback;
    ErrorCallback m_errorCallback;
    RecvCallback m_recvCallback;
    const void* m_recvReader = nullptr;
    std::unique_ptr<Impl> m_impl;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_writing = false;        // an asynchronous write is in flight
    bool m_reading = false;        // an asynchronous read is in flight
    bool m_closing = false;        // close() waits for the last output before the shutdown
    bool m_outputOverflow = false; // the output passed MAX_QUEUED_OUTPUT; the end is posted
    std::error_code m_error;
    int64_t m_activityTime = 0; // microseconds: creation, connect and read completions
};
