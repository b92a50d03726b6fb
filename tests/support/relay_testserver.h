#pragma once

// A scripted relay proxy server on 127.0.0.1 for the relay tests. It listens on one or more
// ports (one relay reachable over several links shares its sessions, as a relay farm would),
// answers pings, opens a TCP connection to 127.0.0.1:<port> of an open-session frame (the
// scripted game server) and carries messages both ways: the client's data frames are put back
// in order, duplicates dropped, and forwarded; the game server's messages go back as data
// frames, numbered per session, on every link the session opened. Switches delay, duplicate,
// reorder and drop frames, withhold acknowledgements and pongs, drop links and send
// earlier frames again on a link that opens the session; raw bytes make hostile frames.
// Written from the frame layout alone (not with src/net's builders). Runs its own asio context
// on its own thread; every query is safe from the test thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace relaytest {

using Bytes = std::vector<uint8_t>;

struct Frame
{
    size_t listener = 0; // which port the link came in on
    uint16_t length = 0;
    uint32_t sessionId = 0;
    uint32_t packetId = 0;
    uint32_t ack = 0;
    Bytes payload;
};

// A frame as the layout has it: length, session id, packet id, ack, payload.
Bytes frameBytes(uint32_t sessionId, uint32_t packetId, uint32_t ack, const Bytes& payload);
// A game message on a direct connection: its 2-byte size, then the body.
Bytes gameMessage(const Bytes& body);

class RelayTestServer
{
public:
    explicit RelayTestServer(size_t listeners = 1);
    ~RelayTestServer();

    RelayTestServer(const RelayTestServer&) = delete;
    RelayTestServer& operator=(const RelayTestServer&) = delete;

    uint16_t port(size_t listener = 0) const;

    // Behaviour, settable at any time.
    void setAnswerPings(bool answer);
    void setPongDelay(std::chrono::milliseconds delay);
    void setDataDelay(std::chrono::milliseconds delay); // every data frame to the client waits
    void setDuplicate(bool duplicate);                  // every data frame to the client goes twice
    void setReorder(bool reorder);                      // data frames to the client go in swapped pairs
    void setWithholdAcks(bool withhold);                // the acks sent stay 0
    void setIgnoreClientData(bool ignore);              // the client's data frames are not forwarded
    void setDropToClient(size_t listener, bool drop);   // data frames to links of that port vanish
    // Sessions opened from now on reach no game server: each message comes straight back.
    void setEcho(bool echo);
    // A link opening a session the relay already carries gets, after the open, every frame
    // sent to the client on that session so far, numbered as before (acknowledged or not: a
    // relay may send more than it must).
    void setResendOnOpen(bool resend);

    // Closes the port and the links that came in on it: the client's link there is lost.
    void closeListener(size_t listener);
    // Drops the links of that port but goes on accepting: the client's link there reconnects.
    void dropLinks(size_t listener);
    // Writes bytes as they are to every link (of one port when given).
    void sendRaw(const Bytes& bytes);
    void sendRaw(size_t listener, const Bytes& bytes);
    // A close-session frame for the session on every link.
    void closeSession(uint32_t sessionId);

    size_t linkCount() const;
    size_t pingCount() const;
    std::vector<uint32_t> pingRoundTrips() const; // the round-trip field of every ping
    uint32_t lastInstanceId() const;
    std::vector<Frame> frames() const;      // every frame received, pings included
    std::vector<uint32_t> sessions() const; // ids of the sessions opened, in order
    // The messages forwarded to the game server for a session, in order.
    std::vector<Bytes> forwarded(uint32_t sessionId) const;

    // Waits until `done` answers true or the time is up.
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace relaytest
