/*
 * Plays the relay on an io thread of its own: links are accepted and read frame by frame, and each
 * frame is taken as a ping, a session's opening or closing, or data to be put in order for the
 * game side. Messages from the game side return through toClient, later and write. One mutex
 * guards what the test thread also reads or switches; handlers lock it, and the helpers that
 * change this state expect it held, so locking again inside them would deadlock. While the thread
 * runs, sockets are used on it alone, which is why commands that write or close are posted through
 * run.
 */
#include "relay_testserver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <asio.hpp>

namespace relaytest {

namespace {

// Appends the low bytes of the value, lowest first, whatever the host's byte order: 15 in two
// bytes becomes 0F 00. Higher bytes are left out.
void putLe(Bytes& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

uint32_t getLe32(const uint8_t* p)
{
    // Each byte is widened to uint32_t before its shift; as an int, a top byte of 0x80 or more
    // would be shifted into the sign bit. The bytes 78 56 34 12 give 0x12345678.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Packet id that closes a session, in both directions. Id 0 opens one, and data frames count up
// from 1.
constexpr uint32_t kClose = 0xFFFFFFFF;

} // namespace

// Sized first and copied into: GCC 12 sees a false out-of-bounds copy in an insert after
// push_backs when optimising.
Bytes frameBytes(uint32_t sessionId, uint32_t packetId, uint32_t ack, const Bytes& payload)
{
    Bytes out;
    out.reserve(14 + payload.size());
    // The length leaves out its own two bytes, so it is 12 for the three ids plus the payload: 3
    // payload bytes give a length of 15 in a frame of 17 bytes. The two-byte field has room for a
    // payload of up to 65523 bytes.
    putLe(out, 12 + payload.size(), 2);
    putLe(out, sessionId, 4);
    putLe(out, packetId, 4);
    putLe(out, ack, 4);
    out.resize(14 + payload.size());
    std::copy(payload.begin(), payload.end(), out.begin() + 14);
    return out;
}

Bytes gameMessage(const Bytes& body)
{
    // The size in front counts the body alone: a body of 5 bytes gives 05 00 and then the body, 7
    // bytes in all. Two bytes can state at most 65535.
    Bytes out(2 + body.size());
    out[0] = uint8_t(body.size());
    out[1] = uint8_t(body.size() >> 8);
    std::copy(body.begin(), body.end(), out.begin() + 2);
    return out;
}

struct RelayTestServer::State
{
    // One client connection. Pending handlers hold it by shared pointer, so its socket and buffers
    // outlive a drop; it also stays in the links list afterwards, with open set to false.
    struct Link
    {
        explicit Link(asio::io_context& io, size_t listener) : socket(io), listener(listener) {}
        asio::ip::tcp::socket socket;
        size_t listener;
        // Room for the two length bytes and the largest length they can state, 2 + 65535, so a
        // read needs no further bounds check.
        std::array<uint8_t, 65537> buffer{};
        // Frames waiting to be written. The front one stays here until its write completes, so a
        // non-empty queue also means that a write is running.
        std::deque<std::shared_ptr<Bytes>> out;
        std::shared_ptr<Bytes> heldBack; // reordering
        // Sessions opened on this link; data and close frames from the game side go only to links
        // that list the session.
        std::set<uint32_t> sessions;
        bool open = true;
    };
    using LinkPtr = std::shared_ptr<Link>;

    // The relay's end of one session, shared by every link that opened it, so numbering and order
    // carry on when the client changes links. In echo mode its socket stays unconnected.
    struct GameSide
    {
        explicit GameSide(asio::io_context& io) : socket(io) {}
        asio::ip::tcp::socket socket;
        bool connected = false;
        std::deque<Bytes> toGame;
        bool writing = false;
        std::array<uint8_t, 65537> buffer{};
        // The next packet id due from the client; everything below it has been passed on, so
        // nextIn - 1 is the acknowledgement to send.
        uint32_t nextIn = 1;
        uint32_t nextOut = 1;
        // Client frames that came ahead of their turn, sorted by packet id so that the first entry
        // is the next candidate.
        std::map<uint32_t, Bytes> held;
        // Every frame sent to the client, for a link that opens the session later.
        std::vector<std::shared_ptr<Bytes>> sentToClient;
    };
    using GamePtr = std::shared_ptr<GameSide>;

    explicit State(size_t listeners)
    {
        for (size_t i = 0; i < listeners; ++i) {
            acceptors.push_back(std::make_unique<asio::ip::tcp::acceptor>(
                io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)));
            ports.push_back(acceptors.back()->local_endpoint().port());
            // The switch for this listener has to exist before its accept starts, as toClient
            // looks it up by the link's listener index.
            dropToClient.push_back(false);
            accept(i);
        }
    }

    void accept(size_t listener)
    {
        auto link = std::make_shared<Link>(io, listener);
        acceptors[listener]->async_accept(link->socket, [this, link, listener](const std::error_code& error) {
            // Closing the acceptor ends the pending accept with an error. Returning without a new
            // accept ends the loop for that port.
            if (error)
                return;
            std::error_code ignored;
            link->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            {
                std::lock_guard lock(mutex);
                links.push_back(link);
            }
            readHeader(link);
            accept(listener);
        });
    }

    // Can be called again on a link already dropped: closing makes the pending read fail, and its
    // handler comes back here. The entry stays in the links list, so callers may drop links while
    // looping over it.
    void dropLink(const LinkPtr& link)
    {
        link->open = false;
        std::error_code ignored;
        link->socket.close(ignored);
    }

    // Reads one frame, length first and then exactly that many bytes, and starts over once the
    // frame is handled. There is one read at a time per link, so the buffer can be reused without
    // a copy of the whole frame.
    void readHeader(const LinkPtr& link)
    {
        asio::async_read(link->socket, asio::buffer(link->buffer.data(), 2),
                         [this, link](const std::error_code& error, size_t) {
                             if (error) {
                                 std::lock_guard lock(mutex);
                                 dropLink(link);
                                 return;
                             }
                             const size_t length = size_t(link->buffer[0]) | size_t(link->buffer[1]) << 8;
                             asio::async_read(link->socket, asio::buffer(link->buffer.data() + 2, length),
                                              [this, link, length](const std::error_code& e, size_t) {
                                                  std::lock_guard lock(mutex);
                                                  // The three ids take 12 bytes, so a shorter frame
                                                  // has no full header and costs the client its link.
                                                  // onFrame relies on this check when it reads the ids
                                                  // and subtracts 12 for the payload.
                                                  if (e || length < 12) {
                                                      dropLink(link);
                                                      return;
                                                  }
                                                  onFrame(link, length);
                                                  // Must follow onFrame, since the next read
                                                  // overwrites the buffer that the frame is parsed
                                                  // from.
                                                  readHeader(link);
                                              });
                         });
    }

    void onFrame(const LinkPtr& link, size_t length)
    {
        const uint8_t* body = link->buffer.data() + 2;
        Frame frame;
        frame.listener = link->listener;
        frame.length = uint16_t(length);
        frame.sessionId = getLe32(body);
        frame.packetId = getLe32(body + 4);
        frame.ack = getLe32(body + 8);
        frame.payload.assign(body + 12, body + length);
        // Stored as a copy before anything is decided, so ignored and duplicate frames are
        // recorded too, and moving the payload out further down leaves the record whole.
        received.push_back(frame);
        // Session 0 carries pings, with the instance id in the ack field and the round trip in the
        // first four payload bytes. A ping with a shorter payload is still answered but adds
        // nothing to roundTrips, and so nothing to pingCount.
        if (frame.sessionId == 0) {
            lastInstance = frame.ack;
            if (frame.payload.size() >= 4)
                roundTrips.push_back(getLe32(frame.payload.data()));
            if (answerPings)
                later(link, std::make_shared<Bytes>(frameBytes(0, 0, 0, {})), pongDelay);
            return;
        }
        // Takes the session off this link alone. The game side lives on, so opening the same id
        // again, here or on another link, joins it instead of starting anew.
        if (frame.packetId == kClose) {
            link->sessions.erase(frame.sessionId);
            return;
        }
        if (frame.packetId == 0) {
            link->sessions.insert(frame.sessionId);
            if (const auto known = games.find(frame.sessionId); known != games.end()) {
                // A session joining another link gets again what it may have missed.
                if (resendOnOpen)
                    for (const auto& bytes : known->second->sentToClient)
                        later(link, bytes, dataDelay);
            } else {
                // Reached when no game side exists for the id, so joining over a second link adds
                // no entry. An id opened again after its game side closed is listed a second time.
                // The ack field of an opening frame holds the game server's port.
                opened.push_back(frame.sessionId);
                if (echo)
                    games[frame.sessionId] = std::make_shared<GameSide>(io);
                else
                    openGame(frame.sessionId, uint16_t(frame.ack));
            }
            return;
        }
        const auto it = games.find(frame.sessionId);
        // Ignored frames leave nextIn where it is, so they are not acknowledged and can still be
        // accepted when the client sends them again later.
        if (it == games.end() || ignoreClientData)
            return;
        GameSide& game = *it->second;
        // Below nextIn the frame was already passed on; in held it is already waiting. Either way
        // it is a duplicate, such as the same frame sent over two links.
        if (frame.packetId < game.nextIn || game.held.contains(frame.packetId))
            return;
        game.held.emplace(frame.packetId, std::move(frame.payload));
        // Passes on the unbroken run that starts at nextIn. If packets 1, 3, 2 arrive, 1 goes out
        // at once, 3 waits because nextIn is 2, and the arrival of 2 releases 2 and then 3,
        // leaving nextIn at 4.
        while (!game.held.empty() && game.held.begin()->first == game.nextIn) {
            // Advanced before the message goes out, so that an echoed reply already acknowledges
            // the packet it answers: the echo of packet 1 carries ack 1.
            ++game.nextIn;
            if (echo) {
                toClient(game, frame.sessionId, game.held.begin()->second);
            } else {
                // The copy for forwarded() has to come first, because the next line moves the
                // message away.
                forwardedBy[frame.sessionId].push_back(game.held.begin()->second);
                toGame(it->second, std::move(game.held.begin()->second));
            }
            game.held.erase(game.held.begin());
        }
    }

    void openGame(uint32_t sessionId, uint16_t port)
    {
        auto game = std::make_shared<GameSide>(io);
        // Registered before the connection stands, so data frames that arrive meanwhile find the
        // session and queue in toGame until the connect handler starts the writing.
        games[sessionId] = game;
        game->socket.async_connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                   [this, game, sessionId](const std::error_code& error) {
                                       std::lock_guard lock(mutex);
                                       if (error) {
                                           // A refused connection looks to the client like a game
                                           // server that hung up: it gets a close frame for the
                                           // session.
                                           gameClosed(sessionId);
                                           return;
                                       }
                                       game->connected = true;
                                       writeGame(game);
                                       readGame(game, sessionId);
                                   });
    }

    void toGame(const GamePtr& game, Bytes bytes)
    {
        game->toGame.push_back(std::move(bytes));
        writeGame(game);
    }

    void writeGame(const GamePtr& game)
    {
        // Called whenever something might have become writable; it starts a write only if the
        // socket is connected, none is running and a message waits. Two overlapping writes could
        // mix their bytes in the stream.
        if (!game->connected || game->writing || game->toGame.empty())
            return;
        game->writing = true;
        asio::async_write(game->socket, asio::buffer(game->toGame.front()),
                          [this, game](const std::error_code& error, size_t) {
                              std::lock_guard lock(mutex);
                              game->writing = false;
                              if (error)
                                  return;
                              // Popped only after the write is done, as the write reads straight
                              // from the front element. Adding to the back of a deque meanwhile
                              // does not move that element.
                              game->toGame.pop_front();
                              writeGame(game);
                          });
    }

    void readGame(const GamePtr& game, uint32_t sessionId)
    {
        asio::async_read(game->socket, asio::buffer(game->buffer.data(), 2),
                         [this, game, sessionId](const std::error_code& error, size_t) {
                             if (error) {
                                 std::lock_guard lock(mutex);
                                 gameClosed(sessionId);
                                 return;
                             }
                             const size_t size = size_t(game->buffer[0]) | size_t(game->buffer[1]) << 8;
                             asio::async_read(
                                 game->socket, asio::buffer(game->buffer.data() + 2, size),
                                 [this, game, sessionId, size](const std::error_code& e, size_t) {
                                     std::lock_guard lock(mutex);
                                     if (e) {
                                         gameClosed(sessionId);
                                         return;
                                     }
                                     // The message goes on with its two size bytes still in front,
                                     // as the game server sent it.
                                     toClient(*game, sessionId,
                                              Bytes(game->buffer.begin(), game->buffer.begin() + long(size + 2)));
                                     readGame(game, sessionId);
                                 });
                         });
    }

    void gameClosed(uint32_t sessionId)
    {
        // The first call for a session removes its game side and announces the close; a further
        // call finds nothing and sends nothing.
        if (!games.erase(sessionId))
            return;
        const auto frame = std::make_shared<Bytes>(frameBytes(sessionId, kClose, 0, {}));
        for (const LinkPtr& link : links)
            if (link->open && link->sessions.erase(sessionId))
                write(link, frame);
    }

    void toClient(GameSide& game, uint32_t sessionId, const Bytes& message)
    {
        const uint32_t ack = withholdAcks ? 0 : game.nextIn - 1;
        const auto frame = std::make_shared<Bytes>(frameBytes(sessionId, game.nextOut++, ack, message));
        // Kept before the links are looked at: a frame that is dropped, or that finds no link,
        // still uses up its number and can be sent again to a link that opens the session later.
        game.sentToClient.push_back(frame);
        for (const LinkPtr& link : links) {
            if (!link->open || !link->sessions.contains(sessionId) || dropToClient[link->listener])
                continue;
            std::vector<std::shared_ptr<Bytes>> batch{frame};
            if (reorder) {
                // The first frame of a pair waits for the next one on the same link, of whichever
                // session. Frames 1, 2, 3 go out as 2, 1, while 3 stays back until a fourth comes.
                if (!link->heldBack) {
                    link->heldBack = frame;
                    continue;
                }
                batch.push_back(std::move(link->heldBack));
                link->heldBack.reset();
            }
            // Doubling happens after swapping, so with both switches on the pair 1, 2 leaves as 2,
            // 2, 1, 1.
            for (const auto& bytes : batch)
                for (int copy = 0; copy < (duplicate ? 2 : 1); ++copy)
                    later(link, bytes, dataDelay);
        }
    }

    // Writes after a delay (at once without one), keeping the order of equal delays.
    void later(const LinkPtr& link, const std::shared_ptr<Bytes>& bytes, std::chrono::milliseconds delay)
    {
        if (delay.count() <= 0) {
            write(link, bytes);
            return;
        }
        auto timer = std::make_shared<asio::steady_timer>(io, delay);
        // The handler holds its own timer; without that the timer would be destroyed on return
        // from this function and the wait cancelled.
        timer->async_wait([this, link, bytes, timer](const std::error_code& error) {
            std::lock_guard lock(mutex);
            if (!error)
                write(link, bytes);
        });
    }

    void write(const LinkPtr& link, const std::shared_ptr<Bytes>& bytes)
    {
        // Checked at the time of writing, so a delayed frame whose link was dropped in the
        // meantime is discarded.
        if (!link->open)
            return;
        link->out.push_back(bytes);
        // Size 1 means the queue was empty and no write is running. Otherwise the handler in
        // writeFront gets to this frame in its turn.
        if (link->out.size() == 1)
            writeFront(link);
    }

    void writeFront(const LinkPtr& link)
    {
        asio::async_write(link->socket, asio::buffer(*link->out.front()),
                          [this, link](const std::error_code& error, size_t) {
                              std::lock_guard lock(mutex);
                              if (error) {
                                  dropLink(link);
                                  link->out.clear();
                                  return;
                              }
                              link->out.pop_front();
                              if (!link->out.empty())
                                  writeFront(link);
                          });
    }

    // Hands work from the test thread to the io thread and runs it there with the mutex held. It
    // returns before the work is done, so a test has to wait for the effect.
    template<typename F>
    void run(F&& f)
    {
        asio::post(io, [this, f = std::forward<F>(f)]() mutable {
            std::lock_guard lock(mutex);
            f();
        });
    }

    // Declared first and so destroyed last: the acceptors, links and game sides below have sockets
    // that belong to it.
    asio::io_context io;
    // Keeps io.run from returning when nothing is pending, for instance after every port and link
    // was closed; work posted later would otherwise not run.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors;
    std::vector<uint16_t> ports;
    mutable std::mutex mutex;
    std::vector<LinkPtr> links;
    std::map<uint32_t, GamePtr> games;
    // Not cleared when a session closes, so a test can still ask for its messages afterwards.
    // Echoed messages are not entered here.
    std::map<uint32_t, std::vector<Bytes>> forwardedBy;
    std::vector<Frame> received;
    std::vector<uint32_t> roundTrips;
    std::vector<uint32_t> opened;
    std::vector<bool> dropToClient;
    uint32_t lastInstance = 0;
    bool answerPings = true;
    bool duplicate = false;
    bool reorder = false;
    bool withholdAcks = false;
    bool ignoreClientData = false;
    bool echo = false;
    bool resendOnOpen = false;
    std::chrono::milliseconds pongDelay{0};
    std::chrono::milliseconds dataDelay{0};
    std::thread thread;
};

RelayTestServer::RelayTestServer(size_t listeners) : m_state(std::make_unique<State>(listeners))
{
    // The ports are bound and listening by now, as State's constructor does that, so port() can be
    // used at once.
    m_state->thread = std::thread([this] { m_state->io.run(); });
}

RelayTestServer::~RelayTestServer()
{
    // The thread must have ended before State goes, since its handlers use State, and a
    // std::thread destroyed while joinable ends the process.
    m_state->io.stop();
    m_state->thread.join();
}

// Read without the mutex because ports is not changed after construction. The number stays
// available once the listener is closed.
uint16_t RelayTestServer::port(size_t listener) const { return m_state->ports.at(listener); }

void RelayTestServer::setAnswerPings(bool answer)
{
    std::lock_guard lock(m_state->mutex);
    m_state->answerPings = answer;
}

void RelayTestServer::setPongDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_state->mutex);
    m_state->pongDelay = delay;
}

void RelayTestServer::setDataDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_state->mutex);
    m_state->dataDelay = delay;
}

void RelayTestServer::setDuplicate(bool duplicate)
{
    std::lock_guard lock(m_state->mutex);
    m_state->duplicate = duplicate;
}

void RelayTestServer::setReorder(bool reorder)
{
    std::lock_guard lock(m_state->mutex);
    m_state->reorder = reorder;
}

void RelayTestServer::setWithholdAcks(bool withhold)
{
    std::lock_guard lock(m_state->mutex);
    m_state->withholdAcks = withhold;
}

void RelayTestServer::setIgnoreClientData(bool ignore)
{
    std::lock_guard lock(m_state->mutex);
    m_state->ignoreClientData = ignore;
}

void RelayTestServer::setDropToClient(size_t listener, bool drop)
{
    std::lock_guard lock(m_state->mutex);
    m_state->dropToClient.at(listener) = drop;
}

void RelayTestServer::setEcho(bool echo)
{
    std::lock_guard lock(m_state->mutex);
    m_state->echo = echo;
}

void RelayTestServer::setResendOnOpen(bool resend)
{
    std::lock_guard lock(m_state->mutex);
    m_state->resendOnOpen = resend;
}

void RelayTestServer::dropLinks(size_t listener)
{
    State& state = *m_state;
    state.run([&state, listener] {
        for (const auto& link : state.links)
            if (link->listener == listener)
                state.dropLink(link);
    });
}

void RelayTestServer::closeListener(size_t listener)
{
    State& state = *m_state;
    state.run([&state, listener] {
        std::error_code ignored;
        state.acceptors.at(listener)->close(ignored);
        for (const auto& link : state.links)
            if (link->listener == listener)
                state.dropLink(link);
    });
}

void RelayTestServer::sendRaw(const Bytes& bytes)
{
    State& state = *m_state;
    // The bytes are copied because the posted work runs after the caller's reference may have
    // ended. All links then share this one buffer.
    const auto shared = std::make_shared<Bytes>(bytes);
    state.run([&state, shared] {
        for (const auto& link : state.links)
            state.write(link, shared);
    });
}

void RelayTestServer::sendRaw(size_t listener, const Bytes& bytes)
{
    State& state = *m_state;
    const auto shared = std::make_shared<Bytes>(bytes);
    state.run([&state, shared, listener] {
        for (const auto& link : state.links)
            if (link->listener == listener)
                state.write(link, shared);
    });
}

void RelayTestServer::closeSession(uint32_t sessionId)
{
    // Sends the frame to every open link, whether or not it opened the session. The game side and
    // the links' session lists stay as they are.
    State& state = *m_state;
    state.run([&state, sessionId] {
        const auto frame = std::make_shared<Bytes>(frameBytes(sessionId, kClose, 0, {}));
        for (const auto& link : state.links)
            state.write(link, frame);
    });
}

size_t RelayTestServer::linkCount() const
{
    std::lock_guard lock(m_state->mutex);
    size_t count = 0;
    // Dropped links remain in the list, so its size would count past connections as well.
    for (const auto& link : m_state->links)
        count += link->open ? 1 : 0;
    return count;
}

size_t RelayTestServer::pingCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->roundTrips.size();
}

std::vector<uint32_t> RelayTestServer::pingRoundTrips() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->roundTrips;
}

uint32_t RelayTestServer::lastInstanceId() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastInstance;
}

std::vector<Frame> RelayTestServer::frames() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->received;
}

std::vector<uint32_t> RelayTestServer::sessions() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->opened;
}

std::vector<Bytes> RelayTestServer::forwarded(uint32_t sessionId) const
{
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->forwardedBy.find(sessionId);
    return it == m_state->forwardedBy.end() ? std::vector<Bytes>{} : it->second;
}

bool RelayTestServer::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The mutex is not held here, since the condition usually calls queries that lock it
    // themselves. The condition is tested before the clock, so it gets at least one try even with
    // a limit of zero.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace relaytest
