/*
 * Turns the received records of a text into a queue of timed messages and hands them out through a
 * chain of one-shot dispatcher events, where a pass that meets a message not yet due schedules its
 * successor. Records must be queued before the first pass runs, because a pass that finds nothing
 * ends the replay. The drained queue and the client's logout both end in finish, whose flag keeps
 * a second end from being reported.
 */
#include "game/protocol/packetplayer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <asio/error.hpp>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/protocol/recordfile.h"
#include "net/inputmessage.h"
#include "net/netsettings.h"
#include "net/outputmessage.h"

namespace {

constexpr uint8_t kLogoutOpcode = 0x14;

// An addition overflows only when both operands have the same sign, so the sign of b alone tells
// which limit was crossed.
int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

// Here overflow needs operands of opposite sign: subtracting -1 from the largest value stays at
// the largest value.
int64_t saturatingSub(int64_t a, int64_t b)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return difference;
}

} // namespace

PacketPlayer::~PacketPlayer() { stop(); }

void PacketPlayer::load(std::string_view name)
{
    std::string reason;
    const auto path = RecordFile::resolve(name, reason);
    if (!path) {
        g_logger.error("Refusing to play the record '{}': {}", name, reason);
        return;
    }
    // Only a regular file: a folder opens on some systems and reports a nonsense size.
    std::error_code error;
    std::FILE* file = std::filesystem::is_regular_file(*path, error) ? std::fopen(path->c_str(), "r") : nullptr;
    if (!file) {
        g_logger.error("Unable to open record file '{}'", path->string());
        return;
    }
    std::string text;
    // The size only saves reallocations; the loop below reads until fread returns 0, so a failed
    // query loses nothing.
    const auto size = std::filesystem::file_size(*path, error);
    if (!error)
        text.reserve(size_t(size));
    char chunk[64 * 1024];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, count);
    std::fclose(file);
    loadText(text);
}

void PacketPlayer::loadText(std::string_view text)
{
    RecordFile::Reader reader(text);
    RecordFile::Entry entry;
    while (reader.next(entry)) {
        if (entry.direction != RecordFile::Direction::Received)
            continue;
        auto bytes = std::make_shared<std::vector<uint8_t>>(RecordFile::decodedSize(entry.payload));
        RecordFile::decode(entry.payload, bytes->data());
        // Order is kept, not sorted by time: with times 100 and 40, the second message waits
        // behind the first and follows it in the same pass.
        m_packets.push_back({entry.time, std::move(bytes)});
    }
}

void PacketPlayer::start(PacketCallback onPacket, PacketCloseCallback onClose)
{
    m_startTime = g_clock.millis();
    m_onPacket = std::move(onPacket);
    m_onClose = std::move(onClose);
    m_ended = false;
    schedule(FIRST_PASS_DELAY);
}

void PacketPlayer::schedule(int64_t delay)
{
    // An overdue message gives a negative delay, which becomes 0. A wait cut at the upper limit
    // just leads to a pass that schedules again.
    const int wait = int(std::clamp<int64_t>(delay, 0, std::numeric_limits<int32_t>::max()));
    std::weak_ptr<PacketPlayer> weak = weak_from_this();
    m_event = g_dispatcher.scheduleEvent(
        [weak] {
            if (const auto self = weak.lock())
                self->deliverDuePackets();
        },
        wait);
}

void PacketPlayer::deliverDuePackets()
{
    // The callbacks only post to the network poll, but keep this alive through them anyway.
    const auto self = shared_from_this();
    // Bytes an input message holds after the header reserve of the current client version.
    const size_t capacity = InputMessage::BUFFER_MAXSIZE - g_netSettings.headerReserve();
    while (!m_packets.empty() && !m_ended) {
        // With a start of 1000 and a record time of 500, a clock of 1499 leaves 1 and delivers
        // now, while 1498 leaves 2 and waits.
        const int64_t remaining = saturatingSub(saturatingAdd(m_startTime, m_packets.front().time), g_clock.millis());
        if (remaining > 1) {
            schedule(remaining);
            return;
        }
        const PacketBuffer bytes = std::move(m_packets.front().bytes);
        m_packets.pop_front();
        if (bytes->size() > capacity) {
            g_logger.error("Skipping a recorded message of {} bytes: a message holds at most {}", bytes->size(),
                           capacity);
            continue;
        }
        if (m_onPacket)
            m_onPacket(bytes);
    }
    finish();
}

void PacketPlayer::onOutputPacket(const OutputMessagePtr& message)
{
    // An empty message has no opcode, so it is no logout.
    if (!message || message->getMessageSize() == 0)
        return;
    if (uint8_t(message->getBuffer()[0]) == kLogoutOpcode)
        finish();
}

void PacketPlayer::finish()
{
    if (m_ended)
        return;
    // Set before the callback, so a finish reached from inside it returns at once.
    m_ended = true;
    if (m_onClose)
        m_onClose(asio::error::make_error_code(asio::error::eof));
    stop();
}

// Leaves the queue and m_ended alone and does not call m_onClose, so destroying the player reports
// no end.
void PacketPlayer::stop()
{
    if (m_event) {
        m_event->cancel();
        m_event.reset();
    }
}
