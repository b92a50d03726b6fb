#pragma once

// Writes the message stream of one game session into a record file (see recordfile.h): every
// message the protocol accepts from the server, from the first, as the game's parser reads it
// (the framing and the game's own head of a message taken off: a replay hands the bodies
// straight to the parser), and every message it sends, each with its time since the recorder
// was made. Logic-and-draw thread, where the protocol sends and receives.
//
// The sent messages up to and including the login are never written: they carry the account,
// the password or the session key (in clear without login encryption), and from client 1200 on
// the world-name line goes out before the login. The game protocol tells the recorder when its
// login has passed (loginSent).
//
// Records are formatted into one reused buffer that goes to the file every 256 KiB and at the
// end of the logic thread's poll that wrote them (a deferred event of g_dispatcher), so the
// file holds the session up to its last pass if the client dies; nothing is flushed per
// record. Before, records waited in the buffer until the session ended: a recording of two
// minutes stayed at 0 bytes, and a crash or a kill lost it whole. The rest is written and the
// file closed when the recorder goes, with the protocol that holds it.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "net/transport.h"

class PacketRecorder : public PacketRecorderBase, public std::enable_shared_from_this<PacketRecorder>
{
public:
    // Opens "records/<name>" for writing (truncated), making the folder "records" when it is
    // missing. A name that leaves the folder, or a file that cannot be opened, logs one error
    // and gives nothing: the session then goes on unrecorded.
    static std::shared_ptr<PacketRecorder> open(std::string_view name);

    explicit PacketRecorder(std::FILE* file);
    ~PacketRecorder() override;
    PacketRecorder(const PacketRecorder&) = delete;
    PacketRecorder& operator=(const PacketRecorder&) = delete;

    void addOutputPacket(const OutputMessagePtr& message) override;
    void addInputPacket(const InputMessagePtr& message) override;

    // The login message has been handed to addOutputPacket: the sent messages after it are
    // written. A protocol without a login calls it at once.
    void loginSent() { m_loginPending = false; }
    bool isLoginPending() const { return m_loginPending; }

private:
    // Skips empty messages: a record without payload could not be read back.
    void write(char direction, const uint8_t* bytes, size_t size);
    // Hands the gathered records to the file.
    void flush();
    // The first record since the last flush asks for one at the end of this poll.
    void flushAfterPoll();

    int64_t m_startTime;
    std::FILE* m_file;
    std::string m_pending;
    bool m_loginPending = true;
    bool m_flushPosted = false;
};
