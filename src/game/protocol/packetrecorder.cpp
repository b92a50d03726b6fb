#include "game/protocol/packetrecorder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/protocol/recordfile.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"

namespace {

// Records gather in the recorder's own buffer and go to the file in pieces of about this size
// (a 1 KiB message makes a 2 KiB line); the file itself is unbuffered, so no byte is copied
// twice on the way.
constexpr size_t kWriteSize = 256 * 1024;

} // namespace

std::shared_ptr<PacketRecorder> PacketRecorder::open(std::string_view name)
{
    std::string reason;
    const auto path = RecordFile::resolve(name, reason);
    if (!path) {
        g_logger.error("Refusing to record to '{}': {}", name, reason);
        return nullptr;
    }
    std::error_code ignored; // the folder usually exists; opening the file tells what matters
    std::filesystem::create_directory(RecordFile::FOLDER, ignored);
    std::FILE* file = std::fopen(path->c_str(), "w");
    if (!file) {
        g_logger.error("Unable to open record file '{}': {}", path->string(), std::strerror(errno));
        return nullptr;
    }
    return std::make_shared<PacketRecorder>(file);
}

PacketRecorder::PacketRecorder(std::FILE* file) : m_startTime(g_clock.millis()), m_file(file)
{
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    m_pending.reserve(kWriteSize + 4096);
}

PacketRecorder::~PacketRecorder()
{
    flush();
    std::fclose(m_file);
}

void PacketRecorder::flush()
{
    if (!m_pending.empty())
        std::fwrite(m_pending.data(), 1, m_pending.size(), m_file);
    m_pending.clear();
}

void PacketRecorder::addOutputPacket(const OutputMessagePtr& message)
{
    if (m_loginPending || !message)
        return;
    const std::string_view bytes = message->getBuffer();
    write('>', reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void PacketRecorder::addInputPacket(const InputMessagePtr& message)
{
    if (!message)
        return;
    // The protocol has consumed the framing: the body runs from the read position.
    const int unread = message->getUnreadSize();
    if (unread > 0)
        write('<', message->getReadBuffer(), size_t(unread));
}

void PacketRecorder::flushAfterPoll()
{
    if (m_flushPosted)
        return;
    // A recorder not held by a shared pointer writes at its buffer's size and at its end only.
    std::weak_ptr<PacketRecorder> self = weak_from_this();
    if (self.expired())
        return;
    const uint64_t queued = EventDispatcher::deferredSequence();
    g_dispatcher.deferEvent([self = std::move(self)] {
        if (const auto recorder = self.lock()) {
            recorder->m_flushPosted = false;
            recorder->flush();
        }
    });
    // A dispatcher that is stopped (or not yet started) queues nothing: ask again next time.
    m_flushPosted = EventDispatcher::deferredSequence() != queued;
}

void PacketRecorder::write(char direction, const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return;
    RecordFile::append(m_pending, direction, g_clock.millis() - m_startTime, bytes, size);
    if (m_pending.size() >= kWriteSize)
        flush();
    else
        flushAfterPoll();
}
